// Small platform services: the screen's DPI and the message box.
#pragma once

namespace sg2d {

class SGDevice {
public:
    // Dots per inch of the display the window is on, from SDL; computed once. 160 when SDL cannot say.
    static int getDPI();
    // Forgets the cached value (tests, and a window moved to another display).
    static void resetDPI();
};

// Shows a message with an OK button over the window. Without a window (headless, or no display) the message
// is logged instead; it never blocks then. Either text may be null.
void sgMessageBox(const char* message, const char* title);

}  // namespace sg2d
