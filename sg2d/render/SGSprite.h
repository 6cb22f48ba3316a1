// A node showing one rectangle of a texture as a single quad, drawn on its own or through a batch node.
#pragma once

#include <string>

#include "SGAffineTransform.h"
#include "SGNode.h"
#include "SGRenderProtocols.h"
#include "SGTextureAtlas.h"

namespace sg2d {

class SGSpriteBatchNode;
class SGSpriteFrame;

// Marks a sprite with no atlas slot: m_atlasIndex starts at this value, and the batch node skips
// removing a quad for a sprite that still holds it.
constexpr unsigned int kSGSpriteIndexNotInitialized = 0xFFFFFFFFu;
inline constexpr const char* kSGWhiteTextureKey = "sg_2x2_white_image";

// Holds its own quad and, once a batch node takes it, an index into that batch's atlas; the batch
// copies the quad in when it places the sprite and keeps the index in step with the sprite's slot
// in its descendant list.
class SGSprite : public SGNodeRGBA, public SGTextureProtocol {
public:
    SGSprite();
    ~SGSprite() override;

    static SGSprite* createDefault();
    static SGSprite* createWithTexture(SGTexture2D* texture);
    static SGSprite* createWithTextureRect(SGTexture2D* texture, const SGRect& rect);
    static SGSprite* create(const char* fileName);
    static SGSprite* createWithFileRect(const char* fileName, const SGRect& rect);
    static SGSprite* createWithSpriteFrame(SGSpriteFrame* frame);
    static SGSprite* createWithSpriteFrameName(const char* frameName);

    bool init() override;
    virtual bool initWithTexture(SGTexture2D* texture);
    virtual bool initWithTextureRect(SGTexture2D* texture, const SGRect& rect);
    virtual bool initWithTextureRectRotated(SGTexture2D* texture, const SGRect& rect, bool rotated);
    virtual bool initWithSpriteFrame(SGSpriteFrame* frame);
    virtual bool initWithSpriteFrameName(const char* frameName);
    virtual bool initWithFile(const char* fileName);
    virtual bool initWithFileRect(const char* fileName, const SGRect& rect);

    void setTexture(SGTexture2D* texture) override;
    SGTexture2D* getTexture() override { return m_texture; }
    void setBlendFunc(BlendFunc blendFunc) override { m_blendFunc = blendFunc; }
    BlendFunc getBlendFunc() override { return m_blendFunc; }
    virtual SGSpriteBatchNode* getBatchNode() { return m_batchNode; }
    virtual void setBatchNode(SGSpriteBatchNode* batchNode);
    virtual void setTextureRect(const SGRect& rect);
    virtual void setTextureRectRotated(const SGRect& rect, bool rotated, const SGSize& untrimmedSize);
    // Only m_rect changes, the same field getTextureRect returns; nothing else is recomputed here.
    virtual void setVertexRect(const SGRect& rect) { m_rect = rect; }
    virtual void setDisplayFrame(SGSpriteFrame* frame);
    virtual bool isFrameDisplayed(SGSpriteFrame* frame);
    virtual SGSpriteFrame* getDisplayFrame();
    virtual void setDisplayFrameWithAnimationName(const char* animationName, int frameIndex);
    virtual bool isDirty() { return m_dirty; }
    // The batch node sets this to true each time it places the sprite's quad in its atlas.
    virtual void setDirty(bool dirty) { m_dirty = dirty; }
    virtual void setTextureCoords(SGRect rect);
    virtual void updateBlendFunc();
    virtual void setReorderChildDirtyRecursively();
    virtual void setDirtyRecursively(bool value);

    void setVertexZ(float z) override;
    void setScaleX(float s) override;
    void setScaleY(float s) override;
    void setScale(float s) override;
    void setPosition(const SGPoint& p) override;
    void setSkewX(float degrees) override;
    void setSkewY(float degrees) override;
    void setAnchorPoint(const SGPoint& p) override;
    void setVisible(bool visible) override;
    void setRotation(float degrees) override;
    void setRotationX(float degrees) override;
    void setRotationY(float degrees) override;
    void setIgnoreAnchorPointForPosition(bool ignore) override;
    void addChild(SGNode* child) override;
    void addChildWithZOrder(SGNode* child, int z) override;
    void addChildWithZOrderAndTag(SGNode* child, int z, int tag) override;
    void removeChildWithCleanup(SGNode* child, bool cleanup) override;
    void removeAllChildrenWithCleanup(bool cleanup) override;
    void reorderChild(SGNode* child, int z) override;
    void sortAllChildren() override;
    void draw() override;
    void updateTransform() override;

    void setOpacity(SGubyte opacity) override;
    void updateDisplayedOpacity(SGubyte parentOpacity) override;
    void setColor(const Color3B& color) override;
    void updateDisplayedColor(const Color3B& parentColor) override;
    void setOpacityModifiesColor(bool modify) override;
    bool isOpacityModifyingColor() override { return m_opacityModifyRGB; }

    bool isFlipX() const { return m_flipX; }
    void setFlipX(bool flip);
    bool isFlipY() const { return m_flipY; }
    void setFlipY(bool flip);

    unsigned int getAtlasIndex() const { return m_atlasIndex; }
    // The batch removes the quad at this index and moves descendants by position, so a value out
    // of step with the sprite's slot in the batch's descendant list makes it act on the wrong
    // quad.
    void setAtlasIndex(unsigned int index) { m_atlasIndex = index; }
    SGTextureAtlas* getTextureAtlas() const { return m_textureAtlas; }
    void setTextureAtlas(SGTextureAtlas* atlas) { m_textureAtlas = atlas; }
    const SGPoint& getOffsetPosition() const { return m_offsetPosition; }
    // The batch copies this quad into its atlas when it appends or inserts the sprite.
    const V3F_C4B_T2F_Quad& getQuad() const { return m_quad; }
    const SGRect& getTextureRect() const { return m_rect; }
    bool isTextureRectRotated() const { return m_rectRotated; }
    bool shouldBeHidden() const { return m_shouldBeHidden; }
    bool isReorderChildDirty() const { return m_reorderChildDirty; }

protected:
    void updateColor();
    void markBatchedDirty();
    void setSelfRenderedPositions();

    SGTextureAtlas* m_textureAtlas = nullptr;
    // Position of this sprite's quad in its batch's atlas; rewritten by the batch on every append,
    // insert, removal of an earlier sprite, swap and reorder.
    unsigned int m_atlasIndex = kSGSpriteIndexNotInitialized;
    // Not owned: set by the batch on append or insert, and set back to null when the batch removes
    // the sprite, removes all children or is destroyed.
    SGSpriteBatchNode* m_batchNode = nullptr;
    bool m_dirty = false;
    bool m_recursiveDirty = false;
    bool m_hasChildren = false;
    bool m_shouldBeHidden = false;
    SGAffineTransform m_transformToBatch;
    BlendFunc m_blendFunc;
    SGTexture2D* m_texture = nullptr;
    SGRect m_rect;
    bool m_rectRotated = false;
    SGPoint m_offsetPosition;
    SGPoint m_unflippedOffsetPositionFromCenter;
    V3F_C4B_T2F_Quad m_quad;
    bool m_opacityModifyRGB = false;
    bool m_flipX = false;
    bool m_flipY = false;
};

}  // namespace sg2d
