#include "SGImage.h"

namespace sg2d {

bool SGImage::initWithString(const char* text, int width, int height, ImageTextAlign alignMask, const char* fontName,
                             int size) {
    return initWithStringShadowStroke(text, width, height, alignMask, fontName, size, 1, 1, 1, false, 0, 0, 0, 0,
                                      false, 1, 1, 1, 1);
}

bool SGImage::initWithStringShadowStroke(const char*, int, int, ImageTextAlign, const char*, int, float, float, float,
                                         bool, float, float, float, float, bool, float, float, float, float) {
    return fail("text rendering is not built yet");
}

}  // namespace sg2d
