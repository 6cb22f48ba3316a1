/*
 * Draws part of a sprite, either as a pie sweeping round a midpoint or as a bar growing from it.
 * It builds a small vertex list in unit-square coordinates and maps each point onto the sprite's
 * quad for position and texture. Changes to type, direction, sprite or midpoint drop the list, and
 * updateProgress rebuilds it for the current percentage. Colour is copied from the sprite's quad
 * into every vertex. draw hands the list to GL as a triangle fan for the radial type, or as one or
 * two triangle strips for the bar.
 */
#include "SGProgressTimer.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdlib>

#include "SGDirector.h"
#include "SGGLProgram.h"
#include "SGGLStateCache.h"
#include "SGShaderCache.h"
#include "SGSprite.h"
#include "SGTexture2D.h"
#include "sgMacros.h"

namespace sg2d {

namespace {

constexpr float kTwoPi = 6.2831855f;
// Corners of the unit square as bit pairs: clockwise from the top-right, or read backwards, counter-clockwise
// from the top-left.
constexpr unsigned char kCornerBits = 0x4B;

// alpha 0 gives a and alpha 1 gives b.
SGPoint lerp(const SGPoint& a, const SGPoint& b, float alpha) {
    return a * (1.f - alpha) + b * alpha;
}

// The point at fractions alpha.x, alpha.y of the way from the min corner to the max corner.
SGPoint mixCorners(const SGPoint& min, const SGPoint& max, const SGPoint& alpha) {
    return SGPoint(min.x * (1.f - alpha.x) + max.x * alpha.x, min.y * (1.f - alpha.y) + max.y * alpha.y);
}

}  // namespace

// The vertex list is freed to match the calloc in resizeVertexData, and the reference taken in
// setSprite is dropped.
SGProgressTimer::~SGProgressTimer() {
    std::free(m_vertexData);
    SG_SAFE_RELEASE(m_sprite);
}

SGProgressTimer* SGProgressTimer::create(SGSprite* sprite) {
    auto* timer = new SGProgressTimer();
    // On failure the timer is deleted outright rather than released; on success it is
    // autoreleased.
    if (!timer->initWithSprite(sprite)) {
        delete timer;
        return nullptr;
    }
    timer->autorelease();
    return timer;
}

bool SGProgressTimer::initWithSprite(SGSprite* sprite) {
    m_percentage = 0.f;
    // Dropping any old list makes the first updateProgress build a full one.
    discardVertexData();
    setAnchorPoint(SGPoint(0.5f, 0.5f));
    m_type = kSGProgressTimerTypeRadial;
    m_reverseDirection = false;
    m_midpoint = SGPoint(0.5f, 0.5f);
    m_barChangeRate = SGPoint(1.f, 1.f);
    // setSprite sizes the node to the sprite but builds no geometry.
    setSprite(sprite);
    setShaderProgram(SGShaderCache::sharedShaderCache()->programForKey(kShader_PositionTextureColor));
    return true;
}

// ---------------------------------------------------------------------------------------------------------
// Settings

void SGProgressTimer::setPercentage(float percentage) {
    // Not a number would pass any clamp and reach the geometry as NaN.
    if (std::isnan(percentage)) percentage = 0.f;
    if (percentage == m_percentage) return;
    // Clamped before rebuilding: −5 stores 0 and 130 stores 100.
    m_percentage = std::min(100.f, std::max(0.f, percentage));
    updateProgress();
}

void SGProgressTimer::setSprite(SGSprite* sprite) {
    if (sprite == m_sprite) return;
    // The new sprite is retained before the old one is released; the same sprite returns above, so
    // it is never released first.
    SG_SAFE_RETAIN(sprite);
    SG_SAFE_RELEASE(m_sprite);
    m_sprite = sprite;
    if (m_sprite != nullptr) setContentSize(m_sprite->getContentSize());
    // The old list came from the previous sprite's quad; it is dropped and rebuilt on the next
    // updateProgress.
    discardVertexData();
}

void SGProgressTimer::setType(SGProgressTimerType type) {
    if (type == m_type) return;
    // Only drops the list; draw shows nothing until updateProgress rebuilds it.
    discardVertexData();
    m_type = type;
}

void SGProgressTimer::setReverseProgress(bool reverse) {
    if (reverse == m_reverseDirection) return;
    m_reverseDirection = reverse;
    discardVertexData();
}

void SGProgressTimer::setMidpoint(const SGPoint& midpoint) {
    const SGPoint clamped(std::min(1.f, std::max(0.f, midpoint.x)), std::min(1.f, std::max(0.f, midpoint.y)));
    if (clamped.x == m_midpoint.x && clamped.y == m_midpoint.y) return;
    m_midpoint = clamped;
    // The radial rebuild rewrites only the last vertex when the count stays the same, which would keep the
    // old centre: a new midpoint builds the whole list again.
    if (m_vertexData != nullptr) {
        discardVertexData();
        updateProgress();
    }
}

const Color3B& SGProgressTimer::getColor() {
    // With a sprite, its colour is reported; without one, the node's own.
    return m_sprite != nullptr ? m_sprite->getColor() : SGNodeRGBA::getColor();
}

SGubyte SGProgressTimer::getOpacity() {
    return m_sprite != nullptr ? m_sprite->getOpacity() : SGNodeRGBA::getOpacity();
}

void SGProgressTimer::setColor(const Color3B& color) {
    if (m_sprite != nullptr) m_sprite->setColor(color);
    // updateColor then copies the colour of the sprite's quad into the vertex list.
    updateColor();
}

void SGProgressTimer::setOpacity(SGubyte opacity) {
    if (m_sprite != nullptr) m_sprite->setOpacity(opacity);
    updateColor();
}

// ---------------------------------------------------------------------------------------------------------
// Geometry

void SGProgressTimer::discardVertexData() {
    std::free(m_vertexData);
    m_vertexData = nullptr;
    m_vertexDataCount = 0;
}

bool SGProgressTimer::resizeVertexData(int count) {
    discardVertexData();
    // calloc zero-fills, so unwritten vertices sit at the origin with zero colour; on failure the
    // list stays null with count 0 and the callers return.
    m_vertexData = static_cast<V2F_C4B_T2F*>(std::calloc(std::size_t(count), sizeof(V2F_C4B_T2F)));
    if (m_vertexData == nullptr) return false;
    m_vertexDataCount = count;
    return true;
}

Tex2F SGProgressTimer::textureCoordFromAlphaPoint(SGPoint alpha) {
    Tex2F result;
    // Without a sprite a default Tex2F is returned.
    if (m_sprite == nullptr) return result;
    const V3F_C4B_T2F_Quad& quad = m_sprite->getQuad();
    const SGPoint min(quad.bl.texCoords.u, quad.bl.texCoords.v);
    const SGPoint max(quad.tr.texCoords.u, quad.tr.texCoords.v);
    // When the sprite's texture rect is rotated, the point's x and y are swapped before mixing the
    // bottom-left and top-right texture coordinates.
    if (m_sprite->isTextureRectRotated()) alpha = SGPoint(alpha.y, alpha.x);
    const SGPoint mixed = mixCorners(min, max, alpha);
    result.u = mixed.x;
    result.v = mixed.y;
    return result;
}

Vertex2F SGProgressTimer::vertexFromAlphaPoint(SGPoint alpha) {
    Vertex2F result;
    if (m_sprite == nullptr) return result;
    const V3F_C4B_T2F_Quad& quad = m_sprite->getQuad();
    const SGPoint min(quad.bl.vertices.x, quad.bl.vertices.y);
    const SGPoint max(quad.tr.vertices.x, quad.tr.vertices.y);
    // Linear between the quad's bottom-left and top-right positions: (0.5, 0.5) gives the quad's
    // centre.
    const SGPoint mixed = mixCorners(min, max, alpha);
    result.x = mixed.x;
    result.y = mixed.y;
    return result;
}

SGPoint SGProgressTimer::boundaryTexCoord(char index) const {
    // Out-of-range indexes give the origin; the radial builder asks only for 0 to 3.
    if (index < 0 || index >= 4) return SGPoint(0.f, 0.f);
    const int i = index;
    // Reading the bit pairs from the high end makes reverse index i give the same corner as
    // forward index 3 − i, so the sweep runs the other way round.
    if (m_reverseDirection) {
        return SGPoint(float((kCornerBits >> (7 - 2 * i)) & 1), float((kCornerBits >> (6 - 2 * i)) & 1));
    }
    return SGPoint(float((kCornerBits >> (2 * i + 1)) & 1), float((kCornerBits >> (2 * i)) & 1));
}

void SGProgressTimer::updateProgress() {
    if (m_sprite == nullptr) return;
    if (m_type == kSGProgressTimerTypeRadial) {
        updateRadial();
    } else if (m_type == kSGProgressTimerTypeBar) {
        updateBar();
    }
}

void SGProgressTimer::updateRadial() {
    if (m_sprite == nullptr) return;
    const float alpha = m_percentage / 100.f;
    // The angle is a fraction of a full turn: the remaining part going forward and the done part
    // in reverse, so 30% forward gives 2π × 0.7.
    const float angle = kTwoPi * (m_reverseDirection ? alpha : 1.f - alpha);
    const SGPoint topMid(m_midpoint.x, 1.f);
    // The ray from the midpoint through this rotated top-mid marks where the sweep ends.
    const SGPoint percentagePoint = sgPointRotateByAngle(topMid, m_midpoint, angle);

    // Without a hit (a degenerate ray) the sweep ends where it starts, with no corner.
    int index = 0;
    SGPoint hit = topMid;
    // 0% and 100% are set directly, both ending at top-mid: no corners at 0%, and all four at
    // 100%, which closes the fan.
    if (alpha == 0.f) {
        hit = topMid;
        index = 0;
    } else if (alpha == 1.f) {
        hit = topMid;
        index = 4;
    } else {
        float minT = FLT_MAX;
        // Edge i runs from corner i to the corner before it (3 for i 0 and 4); for i 0 and 4 one
        // end is moved along it to a fraction 1 − midpoint.x of the way.
        for (int i = 0; i <= 4; ++i) {
            const int previous = (i + 3) % 4;
            SGPoint edgeA = boundaryTexCoord(char(i % 4));
            SGPoint edgeB = boundaryTexCoord(char(previous));
            // The top edge is split at top-mid: its two halves are the first and the last edge of the sweep.
            if (i == 0) {
                edgeB = lerp(edgeA, edgeB, 1.f - m_midpoint.x);
            } else if (i == 4) {
                edgeA = lerp(edgeA, edgeB, 1.f - m_midpoint.x);
            }
            float s = 0.f;
            float t = 0.f;
            if (!sgPointLineIntersect(edgeA, edgeB, m_midpoint, percentagePoint, &s, &t)) continue;
            // On the two split halves the hit must fall within the half itself (s in 0..1); other
            // edges accept the intersection as found.
            if ((i == 0 || i == 4) && !(s >= 0.f && s <= 1.f)) continue;
            // The nearest hit ahead of the midpoint (smallest non-negative t) wins; the strict
            // test keeps the earlier edge on a tie.
            if (t >= 0.f && t < minT) {
                minT = t;
                index = i;
            }
        }
        // The hit lies at parameter t along the ray from the midpoint through percentagePoint.
        if (minT < FLT_MAX) hit = m_midpoint + (percentagePoint - m_midpoint) * minT;
    }

    // The fan holds the midpoint, top-mid, the index corners passed and the hit: ending on edge 2
    // gives 5 vertices, and 100% gives 7.
    const int count = index + 3;
    // With the same count, the corners passed are unchanged, so only the hit vertex is rewritten;
    // a new count rebuilds the whole list.
    bool sameCount = count == m_vertexDataCount && m_vertexData != nullptr;
    if (!sameCount) {
        if (!resizeVertexData(count)) return;
        m_vertexData[0].texCoords = textureCoordFromAlphaPoint(m_midpoint);
        m_vertexData[0].vertices = vertexFromAlphaPoint(m_midpoint);
        m_vertexData[1].texCoords = textureCoordFromAlphaPoint(topMid);
        m_vertexData[1].vertices = vertexFromAlphaPoint(topMid);
        for (int i = 0; i < index; ++i) {
            const SGPoint corner = boundaryTexCoord(char(i));
            m_vertexData[i + 2].texCoords = textureCoordFromAlphaPoint(corner);
            m_vertexData[i + 2].vertices = vertexFromAlphaPoint(corner);
        }
    }
    m_vertexData[count - 1].texCoords = textureCoordFromAlphaPoint(hit);
    m_vertexData[count - 1].vertices = vertexFromAlphaPoint(hit);
    // Colour is copied last, so new vertices from calloc also get the sprite's colour.
    updateColor();
}

void SGProgressTimer::updateBar() {
    if (m_sprite == nullptr) return;
    const float alpha = m_percentage / 100.f;
    // Half-size of the bar on each axis: rate 1 makes that axis grow with the percentage, and rate
    // 0 keeps it full. With rate (1, 0), midpoint (0, 0.5) and 40%, offset is (0.2, 0.5); min.x of
    // −0.2 shifts to 0 and max.x to 0.4, so the bar runs from the left edge over the full height.
    const SGPoint offset(0.5f * (1.f - m_barChangeRate.x + alpha * m_barChangeRate.x),
                         0.5f * (1.f - m_barChangeRate.y + alpha * m_barChangeRate.y));
    SGPoint min = m_midpoint - offset;
    SGPoint max = m_midpoint + offset;
    // Shifted back into the unit square, keeping the bar's length.
    if (min.x < 0.f) {
        max.x += -min.x;
        min.x = 0.f;
    }
    if (max.x > 1.f) {
        min.x -= max.x - 1.f;
        max.x = 1.f;
    }
    if (min.y < 0.f) {
        max.y += -min.y;
        min.y = 0.f;
    }
    if (max.y > 1.f) {
        min.y -= max.y - 1.f;
        max.y = 1.f;
    }

    auto put = [this](int slot, const SGPoint& p) {
        m_vertexData[slot].texCoords = textureCoordFromAlphaPoint(p);
        m_vertexData[slot].vertices = vertexFromAlphaPoint(p);
    };
    // Forward, four strip vertices cover the bar rectangle and are rewritten on every call.
    if (!m_reverseDirection) {
        if (m_vertexData == nullptr || m_vertexDataCount != 4) {
            if (!resizeVertexData(4)) return;
        }
        put(0, SGPoint(min.x, max.y));
        put(1, SGPoint(min.x, min.y));
        put(2, SGPoint(max.x, max.y));
        put(3, SGPoint(max.x, min.y));
    } else {
        // In reverse, eight vertices form two strips. Slots 0, 1, 6 and 7 hold the square's left
        // and right edges, are fixed, and are written only when the list is made. Slots 2 to 5
        // follow the bar's sides, so what is drawn lies left and right of the bar.
        if (m_vertexData == nullptr || m_vertexDataCount != 8) {
            if (!resizeVertexData(8)) return;
            put(0, SGPoint(0.f, 1.f));
            put(1, SGPoint(0.f, 0.f));
            put(6, SGPoint(1.f, 1.f));
            put(7, SGPoint(1.f, 0.f));
        }
        put(2, SGPoint(min.x, max.y));
        put(3, SGPoint(min.x, min.y));
        put(4, SGPoint(max.x, max.y));
        put(5, SGPoint(max.x, min.y));
    }
    updateColor();
}

void SGProgressTimer::updateColor() {
    if (m_sprite == nullptr || m_vertexData == nullptr) return;
    // Every vertex takes the colour of the sprite quad's top-left corner.
    const Color4B colour = m_sprite->getQuad().tl.colors;
    for (int i = 0; i < m_vertexDataCount; ++i) m_vertexData[i].colors = colour;
}

void SGProgressTimer::draw() {
    // Nothing is drawn until a vertex list exists.
    if (m_vertexData == nullptr || m_sprite == nullptr || getShaderProgram() == nullptr) return;
    SGTexture2D* texture = m_sprite->getTexture();
    glStateEnable(m_glServerState);
    getShaderProgram()->use();
    getShaderProgram()->setUniformsForBuiltins();
    const BlendFunc blend = m_sprite->getBlendFunc();
    glStateBlendFunc(blend.src, blend.dst);
    glStateEnableVertexAttribs(kVertexAttribFlag_PosColorTex);
    // A sprite without a texture binds name 0.
    glStateBindTexture2D(texture != nullptr ? texture->getGLName() : 0);

    const auto* base = reinterpret_cast<const unsigned char*>(m_vertexData);
    // All three attributes read from one interleaved array with a 20-byte stride, each at its
    // field's offset.
    constexpr GLsizei stride = sizeof(V2F_C4B_T2F);
    glVertexAttribPointer(kVertexAttrib_Position, 2, GL_FLOAT, GL_FALSE, stride,
                          base + offsetof(V2F_C4B_T2F, vertices));
    glVertexAttribPointer(kVertexAttrib_TexCoords, 2, GL_FLOAT, GL_FALSE, stride,
                          base + offsetof(V2F_C4B_T2F, texCoords));
    glVertexAttribPointer(kVertexAttrib_Color, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                          base + offsetof(V2F_C4B_T2F, colors));

    if (m_type == kSGProgressTimerTypeRadial) {
        glDrawArrays(GL_TRIANGLE_FAN, 0, m_vertexDataCount);
        ++sgDrawCallCount;
    } else if (m_type == kSGProgressTimerTypeBar) {
        if (!m_reverseDirection) {
            glDrawArrays(GL_TRIANGLE_STRIP, 0, m_vertexDataCount);
            ++sgDrawCallCount;
        } else {
            // Two strips of 4 vertices each, from slots 0 and 4, one for each side, counted as two
            // draw calls.
            glDrawArrays(GL_TRIANGLE_STRIP, 0, m_vertexDataCount / 2);
            glDrawArrays(GL_TRIANGLE_STRIP, 4, m_vertexDataCount / 2);
            sgDrawCallCount += 2;
        }
    }
}

}  // namespace sg2d
