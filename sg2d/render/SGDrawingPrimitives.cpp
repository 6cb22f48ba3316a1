/*
 * Draws points, lines, polygons, circles, Bézier curves and cardinal splines with one shared
 * shader program that takes colour and point size as uniforms. All state lives in one
 * function-local static: the program, its uniform locations, the current colour and the point
 * size. The program is fetched from the shader cache and retained on the first draw or on
 * drawPrimitivesInit, and drawPrimitivesFree drops it so the next draw fetches it again. Curves
 * are sampled into a temporary vector, and each shape goes out as glDrawArrays calls from client
 * memory. drawColor4F, drawColor4B and drawPointSize only change the state that later calls use.
 */
#include "SGDrawingPrimitives.h"

#include <cmath>
#include <cstdint>
#include <cstddef>
#include <new>
#include <vector>

#include "SGDirector.h"
#include "SGGLProgram.h"
#include "SGGLStateCache.h"
#include "SGShaderCache.h"

namespace sg2d {

// Vertices go to GL with stride 0, which relies on each SGPoint being exactly two packed floats.
static_assert(sizeof(SGPoint) == 2 * sizeof(GLfloat), "points go to GL as two floats each");

namespace {

constexpr float kTwoPi = 6.2831855f;

struct PrimitivesState {
    bool initialised = false;
    SGGLProgram* program = nullptr;
    GLint colourLocation = -1;
    GLint pointSizeLocation = -1;
    Color4F colour{1.f, 1.f, 1.f, 1.f};
    float pointSize = 1.f;
};

PrimitivesState& state() {
    static PrimitivesState s;
    return s;
}

// Once initialised, reports whether a program is held. When the shader cache has no program,
// initialised stays false and later calls try again.
bool lazyInit() {
    PrimitivesState& s = state();
    if (s.initialised) return s.program != nullptr;
    SGGLProgram* program = SGShaderCache::sharedShaderCache()->programForKey(kShader_Position_uColor);
    if (program == nullptr) return false;
    program->retain();
    s.program = program;
    s.colourLocation = glGetUniformLocation(program->getProgram(), "u_color");
    s.pointSizeLocation = glGetUniformLocation(program->getProgram(), "u_pointSize");
    s.initialised = true;
    return true;
}

// A non-positive count or a missing program draws nothing. Each call that draws adds one to
// sgDrawCallCount.
void drawArrays(GLenum mode, const void* vertices, GLsizei count, const Color4F& colour, bool points) {
    if (count <= 0 || !lazyInit()) return;
    PrimitivesState& s = state();
    if (points) glStateEnableVertexAttribs(kVertexAttribFlag_Position);
    s.program->use();
    s.program->setUniformsForBuiltins();
    const GLfloat rgba[4] = {colour.r, colour.g, colour.b, colour.a};
    s.program->setUniformLocationWith4fv(s.colourLocation, rgba, 1);
    if (points) s.program->setUniformLocationWith1f(s.pointSizeLocation, s.pointSize);
    if (!points) glStateEnableVertexAttribs(kVertexAttribFlag_Position);
    // Points at client memory, so the vertices only need to stay valid until glDrawArrays returns.
    glVertexAttribPointer(kVertexAttrib_Position, 2, GL_FLOAT, GL_FALSE, 0, vertices);
    glDrawArrays(mode, 0, count);
    ++sgDrawCallCount;
}

// Room for segments + extra vertices, or false when that many cannot be held (the call then draws nothing).
bool reserveVertices(std::vector<SGPoint>* vertices, int segments, int extra) {
    // Negative segment counts are refused here, so callers need no check of their own.
    if (segments < 0) return false;
    const std::size_t count = std::size_t(segments) + std::size_t(extra);
    if (count > std::size_t(INT32_MAX)) return false;
    try {
        vertices->resize(count);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

}  // namespace

void drawPrimitivesInit() {
    lazyInit();
}

// Resets the program and uniform locations so the next draw fetches them again; the colour and
// point size are kept.
void drawPrimitivesFree() {
    PrimitivesState& s = state();
    if (s.program != nullptr) s.program->release();
    s.program = nullptr;
    s.colourLocation = -1;
    s.pointSizeLocation = -1;
    s.initialised = false;
}

void drawPoint(const SGPoint& point) {
    drawArrays(GL_POINTS, &point, 1, state().colour, true);
}

void drawPoints(const SGPoint* points, unsigned int count) {
    if (points == nullptr || count == 0 || count > unsigned(INT32_MAX)) return;
    drawArrays(GL_POINTS, points, GLsizei(count), state().colour, true);
}

void drawLine(const SGPoint& origin, const SGPoint& destination) {
    const SGPoint vertices[2] = {origin, destination};
    drawArrays(GL_LINES, vertices, 2, state().colour, false);
}

// Four separate line draws, so four draw calls.
void drawRect(const SGPoint& o, const SGPoint& d) {
    drawLine(SGPoint(o.x, o.y), SGPoint(d.x, o.y));
    drawLine(SGPoint(d.x, o.y), SGPoint(d.x, d.y));
    drawLine(SGPoint(d.x, d.y), SGPoint(o.x, d.y));
    drawLine(SGPoint(o.x, d.y), SGPoint(o.x, o.y));
}

void drawSolidRect(const SGPoint& o, const SGPoint& d, const Color4F& colour) {
    // Fan order o, (d.x,o.y), d, (o.x,d.y) covers the rectangle with two triangles.
    const SGPoint vertices[4] = {o, SGPoint(d.x, o.y), d, SGPoint(o.x, d.y)};
    drawSolidPoly(vertices, 4, colour);
}

void drawSolidPoly(const SGPoint* points, unsigned int count, const Color4F& colour) {
    if (points == nullptr || count == 0 || count > unsigned(INT32_MAX)) return;
    drawArrays(GL_TRIANGLE_FAN, points, GLsizei(count), colour, false);
}

void drawPoly(const SGPoint* points, unsigned int count, bool closed) {
    if (points == nullptr || count == 0 || count > unsigned(INT32_MAX)) return;
    drawArrays(closed ? GL_LINE_LOOP : GL_LINE_STRIP, points, GLsizei(count), state().colour, false);
}

// Fills segments+1 rim points, the last one back at the start angle plus 2π, and puts the centre
// in the next slot. For example, segments 4 fills 6 slots and draws 5, or 6 when drawLineToCenter
// is set.
void drawCircleScaled(const SGPoint& centre, float radius, float angle, int segments, bool drawLineToCenter,
                      float scaleX, float scaleY) {
    // No segment has no step angle (a division by zero).
    if (segments < 1) return;
    std::vector<SGPoint> vertices;
    if (!reserveVertices(&vertices, segments, 2)) return;
    const float coef = kTwoPi / float(segments);
    for (int j = 0; j <= segments; ++j) {
        const float a = coef * float(j) + angle;
        vertices[std::size_t(j)] = SGPoint(radius * std::cos(a) * scaleX + centre.x,
                                           radius * std::sin(a) * scaleY + centre.y);
    }
    vertices[std::size_t(segments) + 1] = centre;
    const GLsizei count = drawLineToCenter ? GLsizei(segments) + 2 : GLsizei(segments) + 1;
    drawArrays(GL_LINE_STRIP, vertices.data(), count, state().colour, false);
}

void drawCircle(const SGPoint& centre, float radius, float angle, int segments, bool drawLineToCenter) {
    drawCircleScaled(centre, radius, angle, segments, drawLineToCenter, 1.f, 1.f);
}

// Samples segments points at t = i/segments and then places the destination exactly, because t
// summed in float steps may not reach 1. segments 0 gives a single vertex at the destination.
void drawQuadBezier(const SGPoint& origin, const SGPoint& control, const SGPoint& destination, int segments) {
    std::vector<SGPoint> vertices;
    if (!reserveVertices(&vertices, segments, 1)) return;
    float t = 0.f;
    for (int i = 0; i < segments; ++i) {
        const float u = 1.f - t;
        vertices[std::size_t(i)] = origin * (u * u) + control * (2.f * t * u) + destination * (t * t);
        t += 1.f / float(segments);
    }
    vertices[std::size_t(segments)] = destination;
    drawArrays(GL_LINE_STRIP, vertices.data(), GLsizei(segments) + 1, state().colour, false);
}

// Same sampling as drawQuadBezier, with cubic Bernstein weights over two control points.
void drawCubicBezier(const SGPoint& origin, const SGPoint& control1, const SGPoint& control2,
                     const SGPoint& destination, int segments) {
    std::vector<SGPoint> vertices;
    if (!reserveVertices(&vertices, segments, 1)) return;
    float t = 0.f;
    for (int i = 0; i < segments; ++i) {
        const float u = 1.f - t;
        vertices[std::size_t(i)] = origin * (u * u * u) + control1 * (3.f * t * u * u) +
                                   control2 * (3.f * t * t * u) + destination * (t * t * t);
        t += 1.f / float(segments);
    }
    vertices[std::size_t(segments)] = destination;
    drawArrays(GL_LINE_STRIP, vertices.data(), GLsizei(segments) + 1, state().colour, false);
}

void drawCardinalSplinePoints(const SGPoint* points, unsigned int count, float tension, int segments) {
    // No point to look up (the lookup of index -1 would read far before or past the array).
    if (points == nullptr || count == 0) return;
    std::vector<SGPoint> vertices;
    if (!reserveVertices(&vertices, segments, 1)) return;
    const unsigned int n = count;
    // Past the end (also p - 1 = -1 as an unsigned index) the lookup answers with the last point.
    auto at = [&](unsigned int index) { return points[index < n ? index : n - 1]; };
    // Splits [0,1] into count spans of width delta. For example, count 4, segments 8 and i=3 give
    // d=0.375, span p=1 and local lt=0.5.
    const float delta = 1.f / float(n);
    // Tension 0 gives s=0.5, the Catmull-Rom weighting; tension 1 gives s=0, a pure Hermite curve
    // with zero tangents.
    const float s = (1.f - tension) / 2.f;
    for (int i = 0; i <= segments; ++i) {
        // With segments 0 the single vertex is the last point.
        const float d = segments == 0 ? 1.f : float(i) / float(segments);
        unsigned int p = 0;
        float lt = 0.f;
        // d=1 would give span n, past the last point, so it is pinned to the last span at its end.
        if (d == 1.f) {
            p = n - 1;
            lt = 1.f;
        } else {
            p = static_cast<unsigned int>(d / delta);
            lt = (d - delta * float(p)) / delta;
        }
        const SGPoint p0 = at(p - 1u), p1 = at(p), p2 = at(p + 1u), p3 = at(p + 2u);
        const float t2 = lt * lt, t3 = t2 * lt;
        const float b1 = s * (-t3 + 2.f * t2 - lt);
        const float b2 = s * (-t3 + t2) + (2.f * t3 - 3.f * t2 + 1.f);
        const float b3 = s * (t3 - 2.f * t2 + lt) + (-2.f * t3 + 3.f * t2);
        const float b4 = s * (t3 - t2);
        vertices[std::size_t(i)] = p0 * b1 + p1 * b2 + p2 * b3 + p3 * b4;
    }
    drawArrays(GL_LINE_STRIP, vertices.data(), GLsizei(segments) + 1, state().colour, false);
}

void drawColor4F(float r, float g, float b, float a) {
    state().colour = Color4F(r, g, b, a);
}

void drawColor4B(SGubyte r, SGubyte g, SGubyte b, SGubyte a) {
    state().colour = Color4F(float(r) / 255.f, float(g) / 255.f, float(b) / 255.f, float(a) / 255.f);
}

void drawPointSize(float size) {
    // Scales by the content scale factor when a director exists, so the size given is in points
    // rather than pixels.
    const float scale = SGDirector::hasSharedDirector() ? SGDirector::sharedDirector()->getContentScaleFactor() : 1.f;
    state().pointSize = size * scale;
}

Color4F drawCurrentColor() {
    return state().colour;
}

float drawCurrentPointSize() {
    return state().pointSize;
}

}  // namespace sg2d
