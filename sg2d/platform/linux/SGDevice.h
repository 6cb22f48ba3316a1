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

// A question with buttons over the window: the index of the chosen button, or -1 when no box can be shown
// (no window, headless, no display) or it was closed without a choice. Escape answers cancelIndex.
int sgMessageBoxChoice(const char* title, const char* message, const char* const* buttons, int count,
                       int cancelIndex);

}  // namespace sg2d
