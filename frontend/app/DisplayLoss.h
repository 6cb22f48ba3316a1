// The window system's connection going away (the X server ends, a remote session drops). Xlib's own
// answer is to exit at once, which runs the static destructors while the emulation thread and the
// engine still run; instead the program ends in order and with status 1.
#pragma once

#include <functional>

// From now on a lost display connection prints a message, runs `endInOrder` (stop the threads, flush
// what is stored; nothing that draws) and ends the process with status 1. Without X11 it does nothing.
void watchDisplayConnection(std::function<void()> endInOrder);
