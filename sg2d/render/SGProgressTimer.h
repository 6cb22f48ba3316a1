// Shows part of a sprite by a percentage: a pie sweeping around a midpoint (radial) or a rectangle growing
// from a midpoint (bar). The timer draws a small vertex list built from the sprite's quad.
#pragma once

#include "SGNode.h"
#include "SGTextureAtlas.h"

namespace sg2d {

class SGSprite;

struct Vertex2F {
    GLfloat x = 0.f, y = 0.f;
};

struct V2F_C4B_T2F {
    Vertex2F vertices;
    Color4B colors;
    Tex2F texCoords;
};
static_assert(sizeof(V2F_C4B_T2F) == 20, "the timer hands its vertices to GL with a stride of 20 bytes");

enum SGProgressTimerType : int {
    kSGProgressTimerTypeRadial = 0,
    kSGProgressTimerTypeBar = 1,
};

class SGProgressTimer : public SGNodeRGBA {
public:
    SGProgressTimer() = default;
    ~SGProgressTimer() override;

    static SGProgressTimer* create(SGSprite* sprite);
    bool initWithSprite(SGSprite* sprite);

    virtual const Color3B& getColor() override;
    virtual SGubyte getOpacity() override;
    virtual SGPoint getMidpoint() const { return m_midpoint; }
    // Each coordinate clamped to 0..1.
    virtual void setMidpoint(const SGPoint& midpoint);
    virtual SGPoint getBarChangeRate() const { return m_barChangeRate; }
    virtual void setBarChangeRate(const SGPoint& rate) { m_barChangeRate = rate; }

    void setColor(const Color3B& color) override;
    void setOpacity(SGubyte opacity) override;
    void draw() override;

    SGProgressTimerType getType() const { return m_type; }
    void setType(SGProgressTimerType type);
    float getPercentage() const { return m_percentage; }
    // Clamped to 0..100 (not a number counts as 0); rebuilds the geometry when the value changes.
    void setPercentage(float percentage);
    SGSprite* getSprite() const { return m_sprite; }
    void setSprite(SGSprite* sprite);
    bool isReverseDirection() const { return m_reverseDirection; }
    void setReverseProgress(bool reverse);
    void setReverseDirection(bool reverse) { setReverseProgress(reverse); }

    // The current vertex list (null until built) and its length.
    const V2F_C4B_T2F* getVertexData() const { return m_vertexData; }
    int getVertexDataCount() const { return m_vertexDataCount; }

    // Unit-square point to the sprite quad's position and texture coordinates.
    Tex2F textureCoordFromAlphaPoint(SGPoint alpha);
    Vertex2F vertexFromAlphaPoint(SGPoint alpha);
    // Corners of the unit square in sweep order (index 0-3; past them the origin).
    SGPoint boundaryTexCoord(char index) const;

protected:
    void updateProgress();
    void updateRadial();
    void updateBar();
    void updateColor();
    void discardVertexData();
    bool resizeVertexData(int count);

    SGProgressTimerType m_type = kSGProgressTimerTypeRadial;
    float m_percentage = 0.f;
    SGSprite* m_sprite = nullptr;
    int m_vertexDataCount = 0;
    V2F_C4B_T2F* m_vertexData = nullptr;
    SGPoint m_midpoint;
    SGPoint m_barChangeRate;
    bool m_reverseDirection = false;
};

}  // namespace sg2d
