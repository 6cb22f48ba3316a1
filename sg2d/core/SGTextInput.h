// The view side of text input, kept free of any window system: provisional (composing) text and the
// conversion of the on-screen keyboard's frames into design coordinates. The platform layer calls these
// from its text and keyboard events.
#pragma once

#include <string>

#include "SGGeometry.h"
#include "SGIMEDispatcher.h"

namespace sg2d {

class SGTextInputResponder {
public:
    // Typed text replaces any provisional text.
    void insertText(const std::string& utf8);
    void deleteBackward();
    // A composing input method's provisional text, shown by the attached delegate; empty clears it.
    void setMarkedText(const std::string& utf8);
    // Commits the provisional text as typed text.
    void unmarkText();
    bool hasMarkedText() const { return m_hasMarkedText; }
    const std::string& markedText() const { return m_markedText; }

private:
    std::string m_markedText;
    bool m_hasMarkedText = false;
};

// Interface orientations of the platform's status bar.
enum SGInterfaceOrientation : int {
    kSGOrientationPortrait = 1,
    kSGOrientationPortraitUpsideDown = 2,
    kSGOrientationLandscapeRight = 3,
    kSGOrientationLandscapeLeft = 4,
};

struct SGKeyboardFrameInput {
    SGRect begin;  // view coordinates, y down
    SGRect end;
    float duration = 0.f;
    SGSize viewSize;
    int orientation = kSGOrientationPortrait;
    float contentScaleFactor = 1.f;
    float viewportOriginY = 0.f;  // pixels; negative when the design area overflows vertically
    float scaleX = 1.f;
    float scaleY = 1.f;
};

// Keyboard frames in design points with the origin at the bottom left of the design area.
SGIMEKeyboardNotificationInfo sgKeyboardNotificationInfo(const SGKeyboardFrameInput& in);

}  // namespace sg2d
