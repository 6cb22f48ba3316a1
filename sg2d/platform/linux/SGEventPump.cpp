/*
 * Drains SDL's event queue on each pumpEvents call and turns each event into engine input. Fingers
 * and the left mouse button become touches on the shared view. Keys go to the keypad, keyboard or
 * text-input paths. Window events resize the view and post application lifecycle events, and quit
 * or close ends the director. File-scope state carries the mouse press, the keys that edited text
 * and the minimised flag between calls, so events must be handled in the order SDL delivers them.
 * The sg_event_injection functions build SDL events addressed to the shared view's window and push
 * them onto the same queue, so injected input takes the same path as real input.
 */
#include "SGEventPump.h"

#include <SDL.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "SGApplication.h"
#include "SGDirector.h"
#include "SGDirectorCaller.h"
#include "SGEGLView.h"
#include "SGGameControllersSDL.h"
#include "SGIMEDispatcher.h"
#include "SGKeyCodes.h"
#include "SGKeyDispatchers.h"
#include "SGTextInput.h"
#include "SGTextInputSwitch.h"

namespace sg2d {

namespace {

// The value passed to the keypad dispatcher when Escape is pressed.
constexpr unsigned int kKeypadBack = 1;

// SDL keys and the engine's key codes (the codes the key bindings and their labels use).
struct KeyEntry {
    SDL_Keycode sdl;
    int code;
};
namespace kc = keycode;
// Searched linearly by engineKeyCode, and the first match wins. SDL keys not listed here reach no
// keyboard binding; Escape is handled separately in handleKey.
constexpr KeyEntry kKeyTable[] = {
    {SDLK_0, kc::digit(0)},  {SDLK_1, kc::digit(1)},  {SDLK_2, kc::digit(2)},  {SDLK_3, kc::digit(3)},
    {SDLK_4, kc::digit(4)},  {SDLK_5, kc::digit(5)},  {SDLK_6, kc::digit(6)},  {SDLK_7, kc::digit(7)},
    {SDLK_8, kc::digit(8)},  {SDLK_9, kc::digit(9)},
    {SDLK_a, kc::letter('a')}, {SDLK_b, kc::letter('b')}, {SDLK_c, kc::letter('c')}, {SDLK_d, kc::letter('d')},
    {SDLK_e, kc::letter('e')}, {SDLK_f, kc::letter('f')}, {SDLK_g, kc::letter('g')}, {SDLK_h, kc::letter('h')},
    {SDLK_i, kc::letter('i')}, {SDLK_j, kc::letter('j')}, {SDLK_k, kc::letter('k')}, {SDLK_l, kc::letter('l')},
    {SDLK_m, kc::letter('m')}, {SDLK_n, kc::letter('n')}, {SDLK_o, kc::letter('o')}, {SDLK_p, kc::letter('p')},
    {SDLK_q, kc::letter('q')}, {SDLK_r, kc::letter('r')}, {SDLK_s, kc::letter('s')}, {SDLK_t, kc::letter('t')},
    {SDLK_u, kc::letter('u')}, {SDLK_v, kc::letter('v')}, {SDLK_w, kc::letter('w')}, {SDLK_x, kc::letter('x')},
    {SDLK_y, kc::letter('y')}, {SDLK_z, kc::letter('z')},
    {SDLK_F1, kc::function(1)},   {SDLK_F2, kc::function(2)},   {SDLK_F3, kc::function(3)},
    {SDLK_F4, kc::function(4)},   {SDLK_F5, kc::function(5)},   {SDLK_F6, kc::function(6)},
    {SDLK_F7, kc::function(7)},   {SDLK_F8, kc::function(8)},   {SDLK_F9, kc::function(9)},
    {SDLK_F10, kc::function(10)}, {SDLK_F11, kc::function(11)}, {SDLK_F12, kc::function(12)},
    {SDLK_F13, kc::function(13)}, {SDLK_F14, kc::function(14)}, {SDLK_F15, kc::function(15)},
    {SDLK_F16, kc::function(16)}, {SDLK_F17, kc::function(17)}, {SDLK_F18, kc::function(18)},
    {SDLK_F19, kc::function(19)}, {SDLK_F20, kc::function(20)},
    {SDLK_KP_0, kc::keypad(0)}, {SDLK_KP_1, kc::keypad(1)}, {SDLK_KP_2, kc::keypad(2)}, {SDLK_KP_3, kc::keypad(3)},
    {SDLK_KP_4, kc::keypad(4)}, {SDLK_KP_5, kc::keypad(5)}, {SDLK_KP_6, kc::keypad(6)}, {SDLK_KP_7, kc::keypad(7)},
    {SDLK_KP_8, kc::keypad(8)}, {SDLK_KP_9, kc::keypad(9)},
    {SDLK_KP_PERIOD, kc::kKeypadPeriod},     {SDLK_KP_DIVIDE, kc::kKeypadDivide}, {SDLK_KP_ENTER, kc::kKeypadEnter},
    {SDLK_KP_MINUS, kc::kKeypadMinus},       {SDLK_KP_MULTIPLY, kc::kKeypadMultiply},
    {SDLK_KP_PLUS, kc::kKeypadPlus},
    {SDLK_UP, kc::kUp},             {SDLK_RIGHT, kc::kRight},         {SDLK_DOWN, kc::kDown},
    {SDLK_LEFT, kc::kLeft},         {SDLK_HOME, kc::kHome},           {SDLK_LALT, kc::kLeftAlt},
    {SDLK_LSHIFT, kc::kLeftShift},  {SDLK_RSHIFT, kc::kRightShift},   {SDLK_SPACE, kc::kSpace},
    {SDLK_TAB, kc::kTab},           {SDLK_RETURN, kc::kEnter},        {SDLK_LCTRL, kc::kLeftCtrl},
    {SDLK_CAPSLOCK, kc::kCapsLock}, {SDLK_LGUI, kc::kCommand},        {SDLK_RCTRL, kc::kRightCtrl},
    {SDLK_DELETE, kc::kDelete},     {SDLK_END, kc::kEnd},             {SDLK_RALT, kc::kRightAlt},
};

// True from a left-button press until its release or a cancel, so motion becomes a touch move only
// while a press is in progress.
bool s_mouseDown = false;
// Typed and provisional text on their way to the attached text-input delegate.
SGTextInputResponder s_textInput;
// Keys pressed while text input was open, until released.
std::set<SDL_Keycode> s_textKeys;
float s_mouseX = 0.f;  // last position of the mouse touch, in pixels
float s_mouseY = 0.f;
// Set on minimise or hide and cleared on restore, show or maximise, so DidEnterBackground and
// WillEnterForeground are posted once per transition, even when SDL sends both MINIMIZED and
// HIDDEN.
bool s_minimised = false;

// Returns the view that should get an event from windowId, or null when there is no view or a
// window view belongs to another window; an id of 0 is never rejected.
SGEGLView* viewFor(Uint32 windowId) {
    SGEGLView* view = SGEGLView::sharedOpenGLView();
    if (view == nullptr) return nullptr;
    // Headless views take every event (they are how tests drive input); a window only its own.
    if (!view->isHeadless() && windowId != 0 && windowId != view->windowId()) return nullptr;
    return view;
}

// Phase 0 begins, 1 moves, 2 ends, and any other value cancels a single touch with the given id at
// x, y.
void touch(SGEGLView* view, int phase, int id, float x, float y) {
    switch (phase) {
        case 0: view->handleTouchesBegin(1, &id, &x, &y); break;
        case 1: view->handleTouchesMove(1, &id, &x, &y); break;
        case 2: view->handleTouchesEnd(1, &id, &x, &y); break;
        default: view->handleTouchesCancel(1, &id, &x, &y); break;
    }
}

int fingerIdentity(SDL_FingerID finger) {
    // The low 31 bits; never the mouse's identity.
    const int id = static_cast<int>(static_cast<std::uint64_t>(finger) & 0x7fffffffu);
    // A finger whose masked id equals kMouseTouchId is reported as kMouseTouchId + 1.
    return id == SGEventPump::kMouseTouchId ? id + 1 : id;
}

void handleFinger(const SDL_TouchFingerEvent& e) {
    SGEGLView* view = viewFor(e.windowID);
    if (view == nullptr) return;
    // Finger positions are fractions of the window; the engine wants drawable pixels.
    const SGSize& frame = view->getFrameSize();
    const float x = e.x * frame.width;
    const float y = e.y * frame.height;
    // Anything other than down or motion is treated as an up, because handleEvent routes only the
    // three finger types here; fingers never produce a cancel.
    const int phase = e.type == SDL_FINGERDOWN ? 0 : e.type == SDL_FINGERMOTION ? 1 : 2;
    touch(view, phase, fingerIdentity(e.fingerId), x, y);
}

void handleMouse(const SDL_Event& e) {
    Uint32 which = 0, windowId = 0;
    int x = 0, y = 0;
    int phase = -1;
    if (e.type == SDL_MOUSEMOTION) {
        which = e.motion.which;
        windowId = e.motion.windowID;
        x = e.motion.x;
        y = e.motion.y;
        // Motion counts only while a press that started here is in progress and the left button is
        // still held; plain hovering is ignored.
        if (s_mouseDown && (e.motion.state & SDL_BUTTON_LMASK) != 0) phase = 1;
    } else {
        which = e.button.which;
        windowId = e.button.windowID;
        x = e.button.x;
        y = e.button.y;
        // Only the left button makes touches. A second down during a press, or an up without a
        // down, leaves phase at -1 and is dropped below.
        if (e.button.button != SDL_BUTTON_LEFT) return;
        if (e.type == SDL_MOUSEBUTTONDOWN && !s_mouseDown) phase = 0;
        if (e.type == SDL_MOUSEBUTTONUP && s_mouseDown) phase = 2;
    }
    // Touch screens also send made-up mouse events; the finger events already carry those touches.
    if (which == SDL_TOUCH_MOUSEID || phase < 0) return;
    SGEGLView* view = viewFor(windowId);
    if (view == nullptr) return;
    const float scale = view->getContentScaleFactor();
    // The press flag changes only after a view is found, so an event for another window leaves the
    // press state alone.
    s_mouseDown = phase != 2;
    // SDL gives mouse positions in window points, and the content scale turns them into drawable
    // pixels, e.g. (100, 50) at scale 2 becomes (200, 100). The position is kept for a later
    // cancel.
    s_mouseX = static_cast<float>(x) * scale;
    s_mouseY = static_cast<float>(y) * scale;
    touch(view, phase, SGEventPump::kMouseTouchId, s_mouseX, s_mouseY);
}

// Ends an in-progress mouse press as a cancel at its last position. It runs on focus loss,
// minimise and hide, so the game is not left with a touch held down.
void cancelMouseTouch() {
    if (!s_mouseDown) return;
    s_mouseDown = false;
    if (SGEGLView* view = SGEGLView::sharedOpenGLView()) {
        int id = SGEventPump::kMouseTouchId;
        view->handleTouchesCancel(1, &id, &s_mouseX, &s_mouseY);
    }
}

void handleKey(const SDL_KeyboardEvent& e) {
    if (e.repeat != 0) return;  // a held key is one press for the game
    const bool down = e.type == SDL_KEYDOWN;
    // Without a director there are no dispatchers, so every key, Escape included, is dropped.
    if (!SGDirector::hasSharedDirector()) return;
    SGDirector* director = SGDirector::sharedDirector();
    // Escape never reaches the keyboard dispatcher or an edit box: its press becomes the keypad
    // back event and its release is ignored.
    if (e.keysym.sym == SDLK_ESCAPE) {
        if (down && director->getKeypadDispatcher() != nullptr) {
            director->getKeypadDispatcher()->dispatchKeypadEvent(kKeypadBack);
        }
        return;
    }
    SGEGLView* view = viewFor(e.windowID);
    // The release of a key that edited text goes nowhere either, even when editing ended meanwhile (Return).
    if (!down && s_textKeys.erase(e.keysym.sym) != 0) return;
    if (view != nullptr && view->isIMEKeyboardOpen()) {
        // While an edit box takes text, keys edit it and do not reach the game. A key pressed before the box
        // opened still ends its hold where it began, or it would stay down there.
        if (!down) {
            const std::optional<int> held = SGEventPump::engineKeyCode(e.keysym.sym);
            // A release is sent only for a key the dispatcher still reports as held, so no stray
            // release reaches the game.
            if (held && director->getKeyboardDispatcher() != nullptr &&
                director->getKeyboardDispatcher()->isKeyHeld(*held))
                director->getKeyboardDispatcher()->dispatchKeyboardEvent(*held, false, nullptr);
            return;
        }
        // Recorded so that its later release is swallowed by the erase above, even if the box has
        // closed by then.
        s_textKeys.insert(e.keysym.sym);
        SGIMEDispatcher* ime = SGIMEDispatcher::sharedDispatcher();
        switch (e.keysym.sym) {
            case SDLK_BACKSPACE: s_textInput.deleteBackward(); break;
            case SDLK_RETURN:
            case SDLK_KP_ENTER: s_textInput.insertText("\n"); break;
            case SDLK_DELETE: ime->dispatchEditingKey(kSGIMEKeyDelete); break;
            case SDLK_LEFT: ime->dispatchEditingKey(kSGIMEKeyLeft); break;
            case SDLK_RIGHT: ime->dispatchEditingKey(kSGIMEKeyRight); break;
            case SDLK_HOME: ime->dispatchEditingKey(kSGIMEKeyHome); break;
            case SDLK_END: ime->dispatchEditingKey(kSGIMEKeyEnd); break;
            case SDLK_v:
                // A paste is one insertion, so a length limit takes or refuses it whole.
                if ((e.keysym.mod & KMOD_CTRL) != 0 && SDL_HasClipboardText()) {
                    // SDL allocates the clipboard string, so it is freed here whether or not it
                    // was empty.
                    if (char* clip = SDL_GetClipboardText()) {
                        if (clip[0] != '\0') s_textInput.insertText(clip);
                        SDL_free(clip);
                    }
                }
                break;
            default: break;
        }
        return;
    }
    const std::optional<int> code = SGEventPump::engineKeyCode(e.keysym.sym);
    if (!code || director->getKeyboardDispatcher() == nullptr) return;
    // Keys missing from the table, or a missing keyboard dispatcher, drop the event; otherwise the
    // key goes out with its down or up state.
    director->getKeyboardDispatcher()->dispatchKeyboardEvent(*code, down, nullptr);
}

void handleText(const SDL_TextInputEvent& e) {
    // SDL's text field is a fixed array, so strnlen bounds the length by its size in case no
    // terminator is present.
    const int length = static_cast<int>(strnlen(e.text, sizeof e.text));
    SGEGLView* view = viewFor(e.windowID);
    // While the edit box is open, typed text goes to it and nowhere else.
    if (view != nullptr && view->isIMEKeyboardOpen()) {
        s_textInput.insertText(std::string(e.text, static_cast<std::size_t>(length)));
        return;
    }
    // Letters typed into an edit box are never the arcade cabinet's.
    if (SGIMEDispatcher::sharedDispatcher()->attachedDelegate() != nullptr) return;
    // Outside an edit box, text reaches the reader only when the reader has claimed text input;
    // otherwise it is dropped.
    if (!SGTextInputSwitch::isClaimed(SGTextInputSwitch::kReader)) return;
    const std::string text(e.text, static_cast<size_t>(length));
    SGTextInputSwitch::deliverToReader(text.c_str());
}

// A composing input method's provisional text.
void handleEditing(const SDL_TextEditingEvent& e) {
    SGEGLView* view = viewFor(e.windowID);
    if (view == nullptr || !view->isIMEKeyboardOpen()) return;
    // The whole provisional string is passed on each editing event, and it may be empty.
    s_textInput.setMarkedText(std::string(e.text, strnlen(e.text, sizeof e.text)));
}

// WillTerminate is posted before anything is ended. With no director, only the loop is stopped.
void endTheProgram() {
    SGApplication::postEvent(SGAppEvent::WillTerminate);
    if (SGDirector::hasSharedDirector()) {
        // The director's end closes the view and then the loop.
        SGDirector::sharedDirector()->end();
    } else {
        SGDirectorCaller::sharedDirectorCaller()->stop();
    }
}

void handleWindow(const SDL_WindowEvent& e) {
    switch (e.event) {
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            // handleResize re-reads the drawable size and returns early when it is zero or
            // unchanged.
            if (SGEGLView* view = viewFor(e.windowID)) view->handleResize();
            break;
        case SDL_WINDOWEVENT_MINIMIZED:
        case SDL_WINDOWEVENT_HIDDEN:
            // Any press in progress is cancelled first, so no touch stays held while the window is
            // away.
            cancelMouseTouch();
            if (!s_minimised) {
                s_minimised = true;
                SGApplication::postEvent(SGAppEvent::DidEnterBackground);
            }
            break;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_MAXIMIZED:
            if (s_minimised) {
                s_minimised = false;
                SGApplication::postEvent(SGAppEvent::WillEnterForeground);
            }
            if (SGEGLView* view = viewFor(e.windowID)) view->handleResize();
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            cancelMouseTouch();
            SGApplication::postEvent(SGAppEvent::WillResignActive);
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            SGApplication::postEvent(SGAppEvent::DidBecomeActive);
            break;
        case SDL_WINDOWEVENT_EXPOSED:
            // While the animation runs the next frame repaints anyway; while it is stopped the window is
            // drawn once more as it was.
            if (viewFor(e.windowID) != nullptr && SGDirector::hasSharedDirector()) {
                // Only the display-link director reports a stopped animation. For any other
                // director type the cast yields null and nothing is redrawn.
                auto* director = dynamic_cast<SGDisplayLinkDirector*>(SGDirector::sharedDirector());
                if (director != nullptr && director->isAnimationStopped()) {
                    if (SGEGLView* view = SGEGLView::sharedOpenGLView()) view->makeCurrent();
                    director->redrawFrame();
                }
            }
            break;
        case SDL_WINDOWEVENT_CLOSE:
            endTheProgram();
            break;
        default:
            break;
    }
}

// Any event type not listed here is ignored.
void handleEvent(const SDL_Event& e) {
    switch (e.type) {
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP:
            handleFinger(e.tfinger);
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
        case SDL_MOUSEMOTION:
            handleMouse(e);
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            handleKey(e.key);
            break;
        case SDL_TEXTINPUT:
            handleText(e.text);
            break;
        case SDL_TEXTEDITING:
            handleEditing(e.edit);
            break;
        case SDL_WINDOWEVENT:
            handleWindow(e.window);
            break;
        case SDL_CONTROLLERDEVICEADDED:
        case SDL_CONTROLLERDEVICEREMOVED:
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
        case SDL_CONTROLLERAXISMOTION:
            sgHandleGameControllerEvent(e);
            break;
        case SDL_APP_LOWMEMORY:
            // Cached data is purged only when a director exists, but LowMemory is posted either
            // way.
            if (SGDirector::hasSharedDirector()) SGDirector::sharedDirector()->purgeCachedData();
            SGApplication::postEvent(SGAppEvent::LowMemory);
            break;
        case SDL_QUIT:
            endTheProgram();
            break;
        default:
            break;
    }
}

// Starts SDL's event subsystem on first use, so pumping and injection work before any window
// exists. It returns false only if that start fails.
bool ensureEvents() {
    return SDL_WasInit(SDL_INIT_EVENTS) != 0 || SDL_InitSubSystem(SDL_INIT_EVENTS) == 0;
}

}  // namespace

void SGEventPump::pumpEvents() {
    // If events cannot be started the pump does nothing. Otherwise every queued event is handled
    // before returning, so a tick sees all input that arrived while waiting.
    if (!ensureEvents()) return;
    SDL_Event e;
    while (SDL_PollEvent(&e) != 0) handleEvent(e);
}

// Returns no value for keys the table does not list, and callers then drop the key.
std::optional<int> SGEventPump::engineKeyCode(std::int32_t sdlKey) {
    for (const KeyEntry& entry : kKeyTable) {
        if (entry.sdl == sdlKey) return entry.code;
    }
    return std::nullopt;
}

namespace sg_event_injection {

namespace {
// Injected events carry the shared view's window id so viewFor accepts them. With no view they
// carry 0, which viewFor also accepts.
Uint32 currentWindowId() {
    SGEGLView* view = SGEGLView::sharedOpenGLView();
    return view != nullptr ? view->windowId() : 0;
}
bool push(SDL_Event& e) {
    // SDL_PushEvent returns 1 when the event was queued; 0 (filtered out) or a negative error both
    // count as failure.
    return ensureEvents() && SDL_PushEvent(&e) == 1;
}
}  // namespace

bool pushFinger(int phase, std::int64_t fingerId, float x, float y) {
    SDL_Event e{};
    // Phase 0 pushes a down, 1 a motion, and any other value an up; pressure is 0 only on the up.
    e.type = phase == 0 ? SDL_FINGERDOWN : phase == 1 ? SDL_FINGERMOTION : SDL_FINGERUP;
    e.tfinger.fingerId = fingerId;
    // x and y are fractions of the window, from 0 to 1, because handleFinger multiplies them by
    // the frame size.
    e.tfinger.x = x;
    e.tfinger.y = y;
    e.tfinger.pressure = phase == 2 ? 0.f : 1.f;
    e.tfinger.windowID = currentWindowId();
    return push(e);
}

// button uses SDL's numbering, so only SDL_BUTTON_LEFT makes touches. which stays 0, not the touch
// mouse id, so handleMouse does not drop the event as a touch screen's copy.
bool pushMouseButton(bool down, int button, int x, int y) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = static_cast<Uint8>(button);
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    e.button.x = x;
    e.button.y = y;
    e.button.windowID = currentWindowId();
    return push(e);
}

bool pushMouseMotion(int x, int y, bool leftHeld) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = x;
    e.motion.y = y;
    // Without leftHeld, handleMouse drops the motion even during a press.
    e.motion.state = leftHeld ? SDL_BUTTON_LMASK : 0;
    e.motion.windowID = currentWindowId();
    return push(e);
}

bool pushKey(bool down, std::int32_t sdlKey, bool repeat) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    // A nonzero repeat makes handleKey drop the event.
    e.key.repeat = repeat ? 1 : 0;
    e.key.keysym.sym = sdlKey;
    // The scancode is derived from the key so the event carries both fields, as one from SDL
    // would.
    e.key.keysym.scancode = SDL_GetScancodeFromKey(sdlKey);
    e.key.windowID = currentWindowId();
    return push(e);
}

bool pushText(const char* utf8) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    // Text longer than SDL's fixed buffer is truncated to fit; null is sent as an empty string.
    std::snprintf(e.text.text, sizeof e.text.text, "%s", utf8 != nullptr ? utf8 : "");
    e.text.windowID = currentWindowId();
    return push(e);
}

bool pushTextEditing(const char* utf8) {
    SDL_Event e{};
    e.type = SDL_TEXTEDITING;
    std::snprintf(e.edit.text, sizeof e.edit.text, "%s", utf8 != nullptr ? utf8 : "");
    e.edit.start = 0;
    e.edit.length = 0;
    e.edit.windowID = currentWindowId();
    return push(e);
}

// Unlike pushKey, this sets modifiers, such as KMOD_CTRL for the paste shortcut, and never marks a
// repeat.
bool pushKeyWithModifiers(bool down, std::int32_t sdlKey, std::uint16_t modifiers) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.sym = sdlKey;
    e.key.keysym.scancode = SDL_GetScancodeFromKey(sdlKey);
    e.key.keysym.mod = modifiers;
    e.key.windowID = currentWindowId();
    return push(e);
}

bool setClipboardText(const char* utf8) {
    // Null becomes an empty string. The result is true only when the event subsystem is up and SDL
    // accepts the text.
    return ensureEvents() && SDL_SetClipboardText(utf8 != nullptr ? utf8 : "") == 0;
}

// data1 and data2 ride along with the event, but handleWindow reads only the event kind and the
// window id.
bool pushWindowEvent(int sdlWindowEvent, int data1, int data2) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = static_cast<Uint8>(sdlWindowEvent);
    e.window.data1 = data1;
    e.window.data2 = data2;
    e.window.windowID = currentWindowId();
    return push(e);
}

// A quit event carries no window, and handleEvent ends the program for it just as for a window
// close.
bool pushQuit() {
    SDL_Event e{};
    e.type = SDL_QUIT;
    return push(e);
}

}  // namespace sg_event_injection

}  // namespace sg2d
