// Immediate drawing of points, lines, rectangles, polygons, circles, Bezier curves and splines in one
// colour, for a node's draw step (the current model-view matrix applies). All of them share the built-in
// uniform-colour program, a drawing colour and a point size. GL thread only.
#pragma once

#include "SGGeometry.h"
#include "sgTypes.h"

namespace sg2d {

class SGPointArray;

void drawPrimitivesInit();
// Releases the program; the next drawing call initialises again. Colour and point size are kept.
void drawPrimitivesFree();

void drawPoint(const SGPoint& point);
void drawPoints(const SGPoint* points, unsigned int count);
void drawLine(const SGPoint& origin, const SGPoint& destination);
void drawRect(const SGPoint& origin, const SGPoint& destination);
// In the given colour for this call only; the drawing colour stays as it was.
void drawSolidRect(const SGPoint& origin, const SGPoint& destination, const Color4F& colour);
void drawSolidPoly(const SGPoint* points, unsigned int count, const Color4F& colour);
void drawPoly(const SGPoint* points, unsigned int count, bool closed);
// Angle in radians. Fewer than one segment draws nothing.
void drawCircleScaled(const SGPoint& centre, float radius, float angle, int segments, bool drawLineToCenter,
                      float scaleX, float scaleY);
void drawCircle(const SGPoint& centre, float radius, float angle, int segments, bool drawLineToCenter);
// Negative segment counts draw nothing; 0 draws the destination alone.
void drawQuadBezier(const SGPoint& origin, const SGPoint& control, const SGPoint& destination, int segments);
void drawCubicBezier(const SGPoint& origin, const SGPoint& control1, const SGPoint& control2,
                     const SGPoint& destination, int segments);
// Nothing for a null or empty array or a negative segment count; 0 segments draws the curve's end alone.
void drawCardinalSplinePoints(const SGPoint* points, unsigned int count, float tension, int segments);
// The same over a control-point array; defined with the point arrays, in the actions library.
void drawCardinalSpline(const SGPointArray* config, float tension, int segments);
void drawCatmullRom(const SGPointArray* points, int segments);

void drawColor4F(float r, float g, float b, float a);
void drawColor4B(SGubyte r, SGubyte g, SGubyte b, SGubyte a);
// In points: the pixel size is this times the director's content scale factor.
void drawPointSize(float size);

// The current drawing colour and point size in pixels (tests and callers that restore them).
Color4F drawCurrentColor();
float drawCurrentPointSize();

}  // namespace sg2d
