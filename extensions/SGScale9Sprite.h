// An image drawn at any size without stretching its borders: the source is cut into a 3 x 3 grid whose
// corners keep their size, whose edges stretch along one axis and whose centre stretches along both. The
// nine parts are sprites of one batch node, so the whole frame is one draw call.
#pragma once

#include "SGNode.h"

namespace sg2d {
class SGSprite;
class SGSpriteBatchNode;
class SGSpriteFrame;
}  // namespace sg2d

namespace sg2d::extension {

// Keeps its own opacity, colour and opacity-modifies-colour values in fields of this class: the
// inline getters return these fields rather than asking the base class or the parts.
class SGScale9Sprite : public SGNodeRGBA {
public:
    // Tags of the parts inside the batch node.
    enum PartTag { kCentre = 0, kTop, kLeft, kRight, kBottom, kTopRight, kTopLeft, kBottomRight, kBottomLeft };

    SGScale9Sprite();
    ~SGScale9Sprite() override;

    static SGScale9Sprite* createEmpty();
    static SGScale9Sprite* create(const char* file);
    static SGScale9Sprite* createWithFileRect(const char* file, const SGRect& rect);
    static SGScale9Sprite* createWithFileRectInsets(const char* file, const SGRect& rect, const SGRect& capInsets);
    static SGScale9Sprite* createWithInsetsAndFile(const SGRect& capInsets, const char* file);
    static SGScale9Sprite* createWithSpriteFrame(SGSpriteFrame* frame);
    static SGScale9Sprite* createWithSpriteFrameInsets(SGSpriteFrame* frame, const SGRect& capInsets);
    static SGScale9Sprite* createWithSpriteFrameName(const char* name);
    static SGScale9Sprite* createWithSpriteFrameNameInsets(const char* name, const SGRect& capInsets);

    bool init() override;
    void setContentSize(const SGSize& size) override;
    void visit() override;

    // Returns the stored value, which starts at 255.
    SGubyte getOpacity() override { return m_opacity; }
    void setOpacity(SGubyte opacity) override;
    void updateDisplayedOpacity(SGubyte parentOpacity) override;
    // Returns the stored colour, which starts as sgWHITE.
    const Color3B& getColor() override { return m_colour; }
    void setColor(const Color3B& colour) override;
    void updateDisplayedColor(const Color3B& parentColour) override;
    void setOpacityModifiesColor(bool modify) override;
    bool isOpacityModifyingColor() override { return m_opacityModifiesColour; }

    // The original and the preferred size are held apart, and both getters return copies.
    virtual SGSize getOriginalSize() const { return m_originalSize; }
    virtual SGSize getPreferredSize() const { return m_preferredSize; }
    virtual void setPreferredSize(const SGSize& size);
    // The cap-inset rectangle and the four single inset values below live in separate fields, each
    // with its own setter.
    virtual SGRect getCapInsets() const { return m_capInsets; }
    virtual void setCapInsets(const SGRect& capInsets);
    // Each inset getter returns its own float, which starts at zero.
    virtual float getInsetLeft() const { return m_insetLeft; }
    virtual void setInsetLeft(float value);
    virtual float getInsetTop() const { return m_insetTop; }
    virtual void setInsetTop(float value);
    virtual float getInsetRight() const { return m_insetRight; }
    virtual void setInsetRight(float value);
    virtual float getInsetBottom() const { return m_insetBottom; }
    virtual void setInsetBottom(float value);

    virtual bool initWithBatchNodeRotated(SGSpriteBatchNode* batch, const SGRect& rect, bool rotated,
                                          const SGRect& capInsets);
    virtual bool initWithBatchNode(SGSpriteBatchNode* batch, const SGRect& rect, const SGRect& capInsets);
    virtual bool initWithFileRectInsets(const char* file, const SGRect& rect, const SGRect& capInsets);
    virtual bool initWithFileRect(const char* file, const SGRect& rect);
    virtual bool initWithInsetsAndFile(const SGRect& capInsets, const char* file);
    virtual bool initWithFile(const char* file);
    virtual bool initWithSpriteFrameInsets(SGSpriteFrame* frame, const SGRect& capInsets);
    virtual bool initWithSpriteFrame(SGSpriteFrame* frame);
    virtual bool initWithSpriteFrameNameInsets(const char* name, const SGRect& capInsets);
    virtual bool initWithSpriteFrameName(const char* name);
    virtual bool updateWithBatchNode(SGSpriteBatchNode* batch, const SGRect& rect, bool rotated,
                                     const SGRect& capInsets);
    virtual void setSpriteFrame(SGSpriteFrame* frame);

    // A new nine-slice sprite over the same region, sliced with other insets; null before any slicing.
    SGScale9Sprite* resizableCopyWithInsets(const SGRect& capInsets);

    // Inspection (tests, the button's layout).
    SGSpriteBatchNode* getBatchNode() const { return m_batch; }
    // Takes one of the PartTag values.
    SGSprite* getPart(PartTag tag) const;
    // Held in m_usedInsets, apart from m_capInsets.
    SGRect getUsedInsets() const { return m_usedInsets; }
    // The source region and its rotation flag are kept in m_spriteRect and m_spriteFrameRotated.
    SGRect getSourceRect() const { return m_spriteRect; }
    bool isSourceRotated() const { return m_spriteFrameRotated; }

protected:
    void rebuildCapInsets();
    void layoutParts();

    SGSize m_originalSize;
    SGSize m_preferredSize;
    SGRect m_capInsets;
    float m_insetLeft = 0.f;
    float m_insetTop = 0.f;
    float m_insetRight = 0.f;
    float m_insetBottom = 0.f;
    // Starts false, as do m_spriteFrameRotated and m_positionsDirty.
    bool m_partsGenerated = false;
    SGRect m_spriteRect;
    bool m_spriteFrameRotated = false;
    SGRect m_usedInsets;
    bool m_positionsDirty = false;
    // Null until set; getBatchNode returns this pointer as it stands.
    SGSpriteBatchNode* m_batch = nullptr;
    // Empty braces zero every slot, so each of the nine part pointers starts null.
    SGSprite* m_parts[9] = {};
    bool m_opacityModifiesColour = false;
    // Full opacity by default.
    SGubyte m_opacity = 255;
    Color3B m_colour = sgWHITE;
};

}  // namespace sg2d::extension
