// The one SDL event pump: fingers and the left mouse button become engine touches, Escape the keypad's back,
// other keys go to the keyboard dispatcher through one table, typed text to the IME dispatcher (or, with no
// edit box, to the key-input reader), game-controller events to the game controllers, and window events to
// the view (size) and the application (life cycle).
#pragma once

#include <cstdint>
#include <optional>

namespace sg2d {

class SGEventPump {
public:
    // Handles every event waiting in SDL's queue.
    static void pumpEvents();

    // The engine key code of an SDL key (SDL_Keycode), or none for keys the engine has no code for.
    static std::optional<int> engineKeyCode(std::int32_t sdlKey);

    // The touch identity of the left mouse button (no finger has it).
    static constexpr int kMouseTouchId = 0x7fff0001;
};

// Puts real SDL events into SDL's queue, as the devices would (tests and the app's end-to-end checks).
// Positions: fingers in 0..1 of the window, the mouse in window points.
namespace sg_event_injection {
bool pushFinger(int phase, std::int64_t fingerId, float x, float y);  // phase: 0 down, 1 motion, 2 up
bool pushMouseButton(bool down, int button, int x, int y);           // button: 1 left, 3 right
bool pushMouseMotion(int x, int y, bool leftHeld);
bool pushKey(bool down, std::int32_t sdlKey, bool repeat = false);
bool pushText(const char* utf8);
bool pushTextEditing(const char* utf8);  // a composing input method's provisional text
bool pushKeyWithModifiers(bool down, std::int32_t sdlKey, std::uint16_t modifiers);  // SDL KMOD_* bits
bool setClipboardText(const char* utf8);
bool pushWindowEvent(int sdlWindowEvent, int data1 = 0, int data2 = 0);
bool pushQuit();
}  // namespace sg_event_injection

}  // namespace sg2d
