/*
 * Implements the view side of text input: a responder that tracks provisional composing text and
 * forwards inserts, deletions and marked text to the shared IME dispatcher, plus a pure conversion
 * of keyboard frames into design points. The conversion runs in a fixed order: reorient by
 * interface orientation, scale points to pixels, apply a negative viewport origin (given in
 * pixels), then divide by the design scale.
 */
#include "SGTextInput.h"

#include <utility>

namespace sg2d {

void SGTextInputResponder::insertText(const std::string& utf8) {
    m_markedText.clear();
    m_hasMarkedText = false;
    SGIMEDispatcher::sharedDispatcher()->dispatchInsertText(utf8.data(), static_cast<int>(utf8.size()));
}

void SGTextInputResponder::deleteBackward() {
    m_markedText.clear();
    m_hasMarkedText = false;
    SGIMEDispatcher::sharedDispatcher()->dispatchDeleteBackward();
}

void SGTextInputResponder::setMarkedText(const std::string& utf8) {
    m_markedText = utf8;
    // An empty string counts as no marked text, so a later unmarkText does nothing.
    m_hasMarkedText = !utf8.empty();
    SGIMEDispatcher::sharedDispatcher()->dispatchMarkedText(utf8.data(), static_cast<int>(utf8.size()));
}

void SGTextInputResponder::unmarkText() {
    if (!m_hasMarkedText) return;
    // The moved-from string is cleared explicitly, and the state is reset before dispatching, so
    // the responder shows no marked text while the commit is delivered.
    const std::string text = std::move(m_markedText);
    m_markedText.clear();
    m_hasMarkedText = false;
    SGIMEDispatcher::sharedDispatcher()->dispatchInsertText(text.data(), static_cast<int>(text.size()));
}

SGIMEKeyboardNotificationInfo sgKeyboardNotificationInfo(const SGKeyboardFrameInput& in) {
    SGRect begin = in.begin;
    SGRect end = in.end;
    SGSize viewSize = in.viewSize;
    switch (in.orientation) {
        case kSGOrientationPortrait:
            // Flips y from top-down to bottom-up: with a view height of 480, a frame 216 high at y
            // 264 gets y 0.
            begin.origin.y = viewSize.height - begin.origin.y - begin.size.height;
            end.origin.y = viewSize.height - end.origin.y - end.size.height;
            break;
        case kSGOrientationPortraitUpsideDown:
            // Mirrors x across the view width; y is left unchanged.
            begin.origin.x = viewSize.width - (begin.origin.x + begin.size.width);
            end.origin.x = viewSize.width - (end.origin.x + end.size.width);
            break;
        case kSGOrientationLandscapeLeft:
        case kSGOrientationLandscapeRight: {
            // The view size is swapped as well, so the y expression below uses the rotated height.
            std::swap(begin.size.width, begin.size.height);
            std::swap(end.size.width, end.size.height);
            std::swap(viewSize.width, viewSize.height);
            const bool left = in.orientation == kSGOrientationLandscapeLeft;
            for (SGRect* r : {&begin, &end}) {
                const float x = r->origin.x;
                const float y = r->origin.y;
                r->origin.x = y;
                // For landscape left, y is measured from the rotated view height; for landscape
                // right, the old x is used as is.
                r->origin.y = left ? viewSize.height - x - r->size.height : x;
            }
            break;
        }
        default:
            break;
    }
    // This must run before the viewport step, because viewportOriginY is in pixels.
    const float cs = in.contentScaleFactor;
    for (SGRect* r : {&begin, &end}) {
        r->origin.x *= cs;
        r->origin.y *= cs;
        r->size.width *= cs;
        r->size.height *= cs;
    }
    // With an origin of -20, begin's y drops by 20 and both heights grow by 20; end's y is left
    // unchanged.
    if (in.viewportOriginY < 0.f) {
        begin.origin.y += in.viewportOriginY;
        begin.size.height -= in.viewportOriginY;
        end.size.height -= in.viewportOriginY;
    }
    for (SGRect* r : {&begin, &end}) {
        r->origin.x /= in.scaleX;
        r->size.width /= in.scaleX;
        r->origin.y /= in.scaleY;
        r->size.height /= in.scaleY;
    }
    SGIMEKeyboardNotificationInfo info;
    info.begin = begin;
    info.end = end;
    info.duration = in.duration;
    return info;
}

}  // namespace sg2d
