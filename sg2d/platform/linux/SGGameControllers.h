// Game controllers through SDL, told to one listener in SDL-free terms: a controller came or went, its
// d-pad or left stick moved (x, y with up positive), a button changed (value and pressed flag), its start
// button was pressed. The event pump feeds it; controllers present when it starts arrive as connections on
// the following pumps.
#pragma once

#include <string>
#include <vector>

namespace sg2d {

enum class SGPadButton : int {
    A,
    B,
    X,
    Y,
    LeftShoulder,
    RightShoulder,
    LeftTrigger,
    RightTrigger,
};

class SGGameControllerListener {
public:
    virtual void controllerConnected(int controllerId) = 0;
    // Called while the controller can still be asked for its name.
    virtual void controllerDisconnected(int controllerId) = 0;
    // D-pad: x and y in {-1, 0, 1}. Left stick: -1..1, exactly 0 inside the dead zone.
    virtual void directionChanged(int controllerId, float x, float y) = 0;
    virtual void buttonChanged(int controllerId, SGPadButton button, float value, bool pressed) = 0;
    // Start: a press only, releases are not reported.
    virtual void pausePressed(int controllerId) = 0;

protected:
    virtual ~SGGameControllerListener() = default;
};

namespace SGGameControllers {

// Stick values at or inside this fraction of the travel read as 0: sticks seldom rest exactly at the centre.
constexpr float kStickDeadZone = 0.2f;

// Opens SDL's game-controller system and reports to `listener` from then on. False with the reason when
// SDL refuses; a second start replaces the listener.
bool start(SGGameControllerListener* listener, std::string* error);
// Closes every controller and the system; nothing is reported afterwards.
void stop();
bool isStarted();

// The controllers open now, in the order they came.
std::vector<int> connectedControllers();
// The controller's name ("" when unknown), and a line describing it for logs.
std::string name(int controllerId);
std::string description(int controllerId);
// The player index SDL holds for the controller; -1 when none or unknown.
int playerIndex(int controllerId);
void setPlayerIndex(int controllerId, int index);

// Keeps the screen awake from now on (a game played by controller touches no key or mouse).
void disableScreenSaver();

// A stick axis in SDL's -32768..32767 as -1..1, 0 inside the dead zone.
float stickValue(int raw);
// A trigger axis in SDL's 0..32767: pressed from a quarter of its travel.
bool triggerPressed(int raw);

}  // namespace SGGameControllers

}  // namespace sg2d
