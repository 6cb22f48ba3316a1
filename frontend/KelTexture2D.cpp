/*
 * Implements the screen's immediate-mode draws: each public draw works out four corner positions
 * and four texture coordinates and hands them to drawQuad, which enables the position and
 * texture-coordinate attributes, binds the texture and draws a four-vertex strip. drawSubRect and
 * drawAtPoint take y from the top and flip it through screenHeight, while drawInRect takes GL
 * coordinates as given. The string initialisers only reorder arguments for the engine texture's
 * own initialiser.
 */
#include "KelTexture2D.h"

#include "SGGLStateCache.h"
#include "platform_profile.h"

namespace {
using namespace sg2d;
}

float KelTexture2D::screenHeight() {
  // The host copies its screen sides from the device information at boot; read them at the source.
  const auto landscape = DeviceInfo::getInstance().getLandscapeScreenSize();
  // With a landscape pair of, say, (1024, 768), the flag value 1 gives 768 and any other value, 0
  // or 2 alike, gives 1024.
  return static_cast<float>(PlatformProfile::getInstance().isLandscape() == 1 ? landscape.second : landscape.first);
}

void KelTexture2D::drawQuad(const float* vertices, const float* coordinates) {
  // Corner order bottom-left, bottom-right, top-left, top-right lets the strip's two triangles
  // cover the rectangle. GL reads the client arrays at glDrawArrays, so callers' local arrays are
  // still alive when they are used.
  glStateEnableVertexAttribs(kVertexAttribFlag_Position | kVertexAttribFlag_TexCoords);
  glStateBindTexture2D(getGLName());
  glVertexAttribPointer(kVertexAttrib_Position, 2, GL_FLOAT, GL_FALSE, 0, vertices);
  glVertexAttribPointer(kVertexAttrib_TexCoords, 2, GL_FLOAT, GL_FALSE, 0, coordinates);
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

void KelTexture2D::drawSubRect(float sx, float sy, float sw, float sh, float dx, float dy, float dw, float dh) {
  const float pw = static_cast<float>(getPixelsWide());
  const float ph = static_cast<float>(getPixelsHigh());
  if (pw <= 0 || ph <= 0) return;  // nothing to sample from
  // Texel positions are scaled by the used fraction of the texture. For example, with 512 pixels
  // wide, maxS 0.5, sx 64 and sw 128, left is 0.0625 and right is 0.1875.
  const float left = getMaxS() * sx / pw;
  const float right = left + getMaxS() * sw / pw;
  const float top = getMaxT() * sy / ph;
  const float bottom = top + getMaxT() * sh / ph;
  const float h = screenHeight();
  // For example, with screen height 768, dy 100 and dh 50, the quad spans GL y 618 to 668.
  const float glBottom = h - dy - dh;
  const float glTop = h - dy;
  const float vertices[] = {dx, glBottom, dx + dw, glBottom, dx, glTop, dx + dw, glTop};
  // The bottom vertices take the source's larger t, so the image stays upright after the y flip.
  const float coordinates[] = {left, bottom, right, bottom, left, top, right, top};
  drawQuad(vertices, coordinates);
}

void KelTexture2D::drawInRect(float x, float y, float w, float h) {
  const float vertices[] = {x, y, x + w, y, x, y + h, x + w, y + h};
  const float coordinates[] = {0, getMaxT(), getMaxS(), getMaxT(), 0, 0, getMaxS(), 0};
  drawQuad(vertices, coordinates);
}

void KelTexture2D::drawAtPoint(float x, float y) {
  // The used fraction times the full pixel size gives the drawn size in pixels.
  const float w = getMaxS() * static_cast<float>(getPixelsWide());
  const float h = getMaxT() * static_cast<float>(getPixelsHigh());
  const float top = screenHeight() - y;
  const float vertices[] = {x, top - h, x + w, top - h, x, top, x + w, top};
  const float coordinates[] = {0, getMaxT(), getMaxS(), getMaxT(), 0, 0, getMaxS(), 0};
  drawQuad(vertices, coordinates);
}

bool KelTexture2D::initWithString(const char* text, const char* fontName, float fontSize) {
  return initWithStringAndDimensions(text, fontName, SGSize(0, 0), kTextAlignmentCenter, kVerticalTextAlignmentTop,
                                     fontSize);
}

bool KelTexture2D::initWithStringAndDimensions(const char* text, const char* fontName, const SGSize& dimensions,
                                               TextAlignment hAlignment, VerticalTextAlignment vAlignment,
                                               float fontSize) {
  return SGTexture2D::initWithStringAndDimensions(text, fontName, fontSize, dimensions, hAlignment, vAlignment);
}
