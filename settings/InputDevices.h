// The application's outside input devices: the arcade-cabinet reader, active from the start, and the game
// controllers. Installed into the shell, which starts them after the engine's launch and stops them at its end.
#pragma once

class GameControllerManager;
class iCadeReader;

void installInputDevices();

// The running devices, or null before the start and after the stop.
iCadeReader* runningICadeReader();
GameControllerManager* runningGameControllerManager();
