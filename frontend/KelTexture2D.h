// An engine texture with the immediate-mode draws the game screen uses outside the scene graph: one
// textured quad per call with whatever shader program the caller made current.
#pragma once

#include "SGTexture2D.h"

class KelTexture2D : public sg2d::SGTexture2D {
 public:
  // Source in texels from the texture's top-left; destination in screen units with y from the top.
  void drawSubRect(float sx, float sy, float sw, float sh, float dx, float dy, float dw, float dh);
  // The whole used area into a rectangle in GL coordinates, not flipped.
  void drawInRect(float x, float y, float w, float h);
  // The whole used area at its own size, top-left corner at the point (y from the top).
  void drawAtPoint(float x, float y);
  bool initWithString(const char* text, const char* fontName, float fontSize);
  bool initWithStringAndDimensions(const char* text, const char* fontName, const sg2d::SGSize& dimensions,
                                   sg2d::TextAlignment hAlignment, sg2d::VerticalTextAlignment vAlignment,
                                   float fontSize);

  // The screen height that turns a y from the top into GL's upward y: the short side in landscape
  // (profile flag exactly 1), else the long side.
  static float screenHeight();

 private:
  void drawQuad(const float* vertices, const float* coordinates);
};
