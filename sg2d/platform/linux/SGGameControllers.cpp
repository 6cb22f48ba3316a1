/*
 * Keeps a list of open SDL game controllers and turns the SDL controller events handed to
 * sgHandleGameControllerEvent into calls on the one listener set by start. Device events grow and
 * shrink the list. Button and axis events are routed to the Pad with the event's instance id. That
 * Pad keeps the d-pad flags, the last stick values and the trigger states, so only changes are
 * reported. Events that arrive before start or after stop are claimed but dropped. All state is
 * file-static, and connectedControllers, name and the other queries read the same list the events
 * change.
 */
#include "SGGameControllers.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

#include "SGGameControllersSDL.h"
#include "sgLog.h"

namespace sg2d {

namespace {

// Per-controller state. The d-pad flags and stick values are kept because SDL reports each button
// and axis on its own, while a report needs the whole direction.
struct Pad {
    SDL_JoystickID id = -1;
    SDL_GameController* controller = nullptr;
    bool up = false, down = false, left = false, right = false;
    float stickX = 0.f, stickY = 0.f;  // as last reported
    // Whether each trigger is past its press point, so that only crossings are reported.
    bool leftTrigger = false, rightTrigger = false;
};

bool s_started = false;
SGGameControllerListener* s_listener = nullptr;
// Pads are listed in connection order. A pointer from find stays valid only until the next
// push_back or erase.
std::vector<Pad> s_pads;

// Linear search by SDL instance id; null when the id is not listed.
Pad* find(SDL_JoystickID id) {
    for (Pad& pad : s_pads) {
        if (pad.id == id) return &pad;
    }
    return nullptr;
}

// Opens the device at SDL's device index when SDL maps it as a game controller and its instance id
// is not already listed. The listener is given the instance id, not the device index.
void connect(int deviceIndex) {
    if (!SDL_IsGameController(deviceIndex)) return;
    const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(deviceIndex);
    // The start's own device-added events and a hot-plug can name the same device twice.
    if (id < 0 || find(id) != nullptr) return;
    // A device that cannot be opened is logged and left out of the list.
    SDL_GameController* controller = SDL_GameControllerOpen(deviceIndex);
    if (controller == nullptr) {
        sgLog("game controller %d: cannot open it: %s", deviceIndex, SDL_GetError());
        return;
    }
    Pad pad;
    pad.id = id;
    pad.controller = controller;
    s_pads.push_back(pad);
    if (s_listener != nullptr) s_listener->controllerConnected(id);
}

// Reports the loss before closing, so the listener can still ask for the name. Ids that are not
// listed are ignored.
void disconnect(SDL_JoystickID id) {
    if (find(id) == nullptr) return;
    if (s_listener != nullptr) s_listener->controllerDisconnected(id);
    // The listener may have changed the list: look again.
    auto it = std::find_if(s_pads.begin(), s_pads.end(), [id](const Pad& p) { return p.id == id; });
    if (it == s_pads.end()) return;
    SDL_GameControllerClose(it->controller);
    s_pads.erase(it);
}

// Turns the four flags into axes. Right alone gives x = 1, left and right together cancel to x =
// 0, and up alone gives y = 1.
void reportDpad(const Pad& pad) {
    const float x = static_cast<float>(static_cast<int>(pad.right) - static_cast<int>(pad.left));
    const float y = static_cast<float>(static_cast<int>(pad.up) - static_cast<int>(pad.down));
    if (s_listener != nullptr) s_listener->directionChanged(pad.id, x, y);
}

// Face and shoulder buttons report a value of 1 or 0 together with the pressed flag. D-pad buttons
// set their flag and then report the whole direction. Start reports presses only. Any other button
// is dropped.
void button(Pad& pad, Uint8 which, bool down) {
    const SDL_JoystickID id = pad.id;
    auto report = [&](SGPadButton b) {
        if (s_listener != nullptr) s_listener->buttonChanged(id, b, down ? 1.f : 0.f, down);
    };
    switch (which) {
        case SDL_CONTROLLER_BUTTON_A: report(SGPadButton::A); break;
        case SDL_CONTROLLER_BUTTON_B: report(SGPadButton::B); break;
        case SDL_CONTROLLER_BUTTON_X: report(SGPadButton::X); break;
        case SDL_CONTROLLER_BUTTON_Y: report(SGPadButton::Y); break;
        case SDL_CONTROLLER_BUTTON_LEFTSHOULDER: report(SGPadButton::LeftShoulder); break;
        case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER: report(SGPadButton::RightShoulder); break;
        case SDL_CONTROLLER_BUTTON_DPAD_UP: pad.up = down; reportDpad(pad); break;
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN: pad.down = down; reportDpad(pad); break;
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT: pad.left = down; reportDpad(pad); break;
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: pad.right = down; reportDpad(pad); break;
        case SDL_CONTROLLER_BUTTON_START:
            if (down && s_listener != nullptr) s_listener->pausePressed(id);
            break;
        default: break;
    }
}

void axis(Pad& pad, Uint8 which, Sint16 value) {
    switch (which) {
        case SDL_CONTROLLER_AXIS_LEFTX:
        case SDL_CONTROLLER_AXIS_LEFTY: {
            // Starts from the stored values, so the axis not named by this event keeps its last
            // value.
            float x = pad.stickX, y = pad.stickY;
            // SDL's y grows downwards; the handlers take up as positive.
            if (which == SDL_CONTROLLER_AXIS_LEFTX) x = SGGameControllers::stickValue(value);
            else y = -SGGameControllers::stickValue(value);
            if (x == pad.stickX && y == pad.stickY) return;  // noise inside the dead zone
            pad.stickX = x;
            pad.stickY = y;
            if (s_listener != nullptr) s_listener->directionChanged(pad.id, x, y);
            break;
        }
        case SDL_CONTROLLER_AXIS_TRIGGERLEFT:
        case SDL_CONTROLLER_AXIS_TRIGGERRIGHT: {
            const bool left = which == SDL_CONTROLLER_AXIS_TRIGGERLEFT;
            bool& held = left ? pad.leftTrigger : pad.rightTrigger;
            const bool pressed = SGGameControllers::triggerPressed(value);
            if (pressed == held) return;  // only crossing the press point is a change of the button
            held = pressed;
            if (s_listener != nullptr) {
                // The value is the raw travel over 32767 (16384 gives about 0.5), and negative raw
                // values count as 0.
                s_listener->buttonChanged(pad.id, left ? SGPadButton::LeftTrigger : SGPadButton::RightTrigger,
                                          static_cast<float>(std::max<int>(value, 0)) / 32767.f, pressed);
            }
            break;
        }
        default: break;
    }
}

}  // namespace

// Claims every controller event type and returns true even before start, when it only drops the
// event. Any other event gives false.
bool sgHandleGameControllerEvent(const SDL_Event& e) {
    switch (e.type) {
        case SDL_CONTROLLERDEVICEADDED:
            if (s_started) connect(e.cdevice.which);
            return true;
        case SDL_CONTROLLERDEVICEREMOVED:
            if (s_started) disconnect(e.cdevice.which);
            return true;
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
            if (Pad* pad = s_started ? find(e.cbutton.which) : nullptr) {
                button(*pad, e.cbutton.button, e.type == SDL_CONTROLLERBUTTONDOWN);
            }
            return true;
        case SDL_CONTROLLERAXISMOTION:
            if (Pad* pad = s_started ? find(e.caxis.which) : nullptr) axis(*pad, e.caxis.axis, e.caxis.value);
            return true;
        default:
            return false;
    }
}

namespace SGGameControllers {

// Initialises the subsystem only on the first start; later starts just swap the listener. A failed
// init leaves the state stopped and the listener unchanged.
bool start(SGGameControllerListener* listener, std::string* error) {
    if (!s_started) {
        if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
            if (error != nullptr) *error = std::string("SDL game controllers: ") + SDL_GetError();
            return false;
        }
        s_started = true;
    }
    s_listener = listener;
    return true;
}

// Clears the listener first, then closes each controller and empties the list before the subsystem
// quits. The controllers are closed here, and no disconnection is reported.
void stop() {
    if (!s_started) return;
    s_listener = nullptr;
    for (Pad& pad : s_pads) SDL_GameControllerClose(pad.controller);
    s_pads.clear();
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    s_started = false;
}

bool isStarted() { return s_started; }

std::vector<int> connectedControllers() {
    std::vector<int> ids;
    for (const Pad& pad : s_pads) ids.push_back(pad.id);
    return ids;
}

// Empty for an unknown id, or when SDL has no name.
std::string name(int controllerId) {
    const Pad* pad = find(controllerId);
    const char* text = pad != nullptr ? SDL_GameControllerName(pad->controller) : nullptr;
    return text != nullptr ? text : "";
}

// An unknown id gives a line such as "controller 3". A listed one quotes its name and adds its
// instance id and SDL's player index.
std::string description(int controllerId) {
    const Pad* pad = find(controllerId);
    if (pad == nullptr) return "controller " + std::to_string(controllerId);
    return "\"" + name(controllerId) + "\" (instance " + std::to_string(controllerId) + ", player index " +
           std::to_string(SDL_GameControllerGetPlayerIndex(pad->controller)) + ")";
}

int playerIndex(int controllerId) {
    const Pad* pad = find(controllerId);
    return pad != nullptr ? SDL_GameControllerGetPlayerIndex(pad->controller) : -1;
}

void setPlayerIndex(int controllerId, int index) {
    if (const Pad* pad = find(controllerId)) SDL_GameControllerSetPlayerIndex(pad->controller, index);
}

void disableScreenSaver() { SDL_DisableScreenSaver(); }

// Scales by 32767 and clamps, so -32768 becomes exactly -1. For example, 8000 reads 0.244, past
// the 0.2 dead zone, while 6000 reads 0.183 and gives 0.
float stickValue(int raw) {
    const float v = std::clamp(static_cast<float>(raw) / 32767.f, -1.f, 1.f);
    return std::fabs(v) <= kStickDeadZone ? 0.f : v;
}

// Pressed from a quarter of 32767: 8192 * 4 = 32768 passes, while 8191 * 4 = 32764 does not.
bool triggerPressed(int raw) { return raw * 4 >= 32767; }

}  // namespace SGGameControllers

}  // namespace sg2d
