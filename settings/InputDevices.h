// The application's outside input devices: the arcade-cabinet reader, active from the start, and the game
// controllers. Installed into the shell, which starts them after the engine's launch and stops them at its end.
#pragma once

#include <functional>

// What the shell starts once the engine has launched and stops at its end. The program's main installs
// it; empty entries do nothing.
struct InputDeviceLink {
  std::function<void()> start;
  std::function<void()> activateICade;  // shows the reader again and makes it take the text input
  std::function<void()> stop;
};
void installInputDeviceLink(InputDeviceLink link);
const InputDeviceLink& inputDeviceLink();

class GameControllerManager;
class iCadeReader;

void installInputDevices();

// The running devices, or null before the start and after the stop.
iCadeReader* runningICadeReader();
GameControllerManager* runningGameControllerManager();
