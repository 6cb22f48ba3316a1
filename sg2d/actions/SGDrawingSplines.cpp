// The spline drawing functions over control-point arrays: the arrays live here, above the rendering library
// that draws the curve.
#include "SGActionCatmullRom.h"
#include "SGDrawingPrimitives.h"

namespace sg2d {

void drawCardinalSpline(const SGPointArray* config, float tension, int segments) {
    if (config == nullptr || config->count() == 0) return;
    const std::vector<SGPoint>& points = config->getControlPoints();
    drawCardinalSplinePoints(points.data(), config->count(), tension, segments);
}

void drawCatmullRom(const SGPointArray* points, int segments) {
    drawCardinalSpline(points, 0.5f, segments);
}

}  // namespace sg2d
