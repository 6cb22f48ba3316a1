/*
 * Builds a nine-slice sprite: one texture region is cut into a 3×3 grid of sprites held in a
 * private batch node. When drawn, the corners keep their natural size, the edges stretch along one
 * axis and the centre along both to fill the content size. Every init and setter that changes the
 * source or the insets goes through updateWithBatchNode, which rebuilds all nine parts.
 * Content-size changes only mark the layout dirty, and visit lays the parts out before drawing.
 * Colour and opacity are pushed to the parts inside the batch node.
 */
#include "SGScale9Sprite.h"

#include <algorithm>

#include "SGAffineTransform.h"
#include "SGArray.h"
#include "SGSprite.h"
#include "SGSpriteBatchNode.h"
#include "SGSpriteFrame.h"
#include "SGTexture2D.h"
#include "sgLog.h"

namespace sg2d::extension {

namespace {

// A failed init deletes the object outright; only a fully initialised sprite is autoreleased and
// returned, so every create function returns null on failure.
template <class Init>
SGScale9Sprite* made(Init init) {
    auto* sprite = new SGScale9Sprite();
    if (!init(sprite)) {
        delete sprite;
        return nullptr;
    }
    sprite->autorelease();
    return sprite;
}

bool isZero(const SGRect& r) { return r.equals(SGRectZero); }

// Parts in the order they join the batch node, with their z.
struct PartOrder {
    SGScale9Sprite::PartTag tag;
    int z;
};
// Centre at z 0, edges at 1, corners at 2, so within the batch the corners draw above the edges
// and the edges above the centre.
constexpr PartOrder kCreationOrder[9] = {
    {SGScale9Sprite::kCentre, 0},     {SGScale9Sprite::kTop, 1},        {SGScale9Sprite::kBottom, 1},
    {SGScale9Sprite::kLeft, 1},       {SGScale9Sprite::kRight, 1},      {SGScale9Sprite::kTopLeft, 2},
    {SGScale9Sprite::kTopRight, 2},   {SGScale9Sprite::kBottomLeft, 2}, {SGScale9Sprite::kBottomRight, 2},
};

// Applies f to each child of node that implements SGRGBAProtocol and skips the rest; a null node
// does nothing.
template <class F>
void forEachRGBAChild(SGNode* node, F f) {
    if (node == nullptr) return;
    SGArray* children = node->getChildren();
    SGObject* object = nullptr;
    SGARRAY_FOREACH(children, object) {
        if (auto* rgba = dynamic_cast<SGRGBAProtocol*>(object)) f(rgba);
    }
}

}  // namespace

SGScale9Sprite::SGScale9Sprite() = default;

// Each part pointer holds the reference from new, and m_batch holds the one taken in
// updateWithBatchNode, so both are released here.
SGScale9Sprite::~SGScale9Sprite() {
    for (SGSprite*& part : m_parts) {
        if (part != nullptr) part->release();
        part = nullptr;
    }
    if (m_batch != nullptr) m_batch->release();
}

SGScale9Sprite* SGScale9Sprite::createEmpty() {
    return made([](SGScale9Sprite* s) { return s->init(); });
}
SGScale9Sprite* SGScale9Sprite::create(const char* file) {
    return made([&](SGScale9Sprite* s) { return s->initWithFile(file); });
}
SGScale9Sprite* SGScale9Sprite::createWithFileRect(const char* file, const SGRect& rect) {
    return made([&](SGScale9Sprite* s) { return s->initWithFileRect(file, rect); });
}
SGScale9Sprite* SGScale9Sprite::createWithFileRectInsets(const char* file, const SGRect& rect, const SGRect& insets) {
    return made([&](SGScale9Sprite* s) { return s->initWithFileRectInsets(file, rect, insets); });
}
SGScale9Sprite* SGScale9Sprite::createWithInsetsAndFile(const SGRect& insets, const char* file) {
    return made([&](SGScale9Sprite* s) { return s->initWithInsetsAndFile(insets, file); });
}
SGScale9Sprite* SGScale9Sprite::createWithSpriteFrame(SGSpriteFrame* frame) {
    return made([&](SGScale9Sprite* s) { return s->initWithSpriteFrame(frame); });
}
SGScale9Sprite* SGScale9Sprite::createWithSpriteFrameInsets(SGSpriteFrame* frame, const SGRect& insets) {
    return made([&](SGScale9Sprite* s) { return s->initWithSpriteFrameInsets(frame, insets); });
}
SGScale9Sprite* SGScale9Sprite::createWithSpriteFrameName(const char* name) {
    SGScale9Sprite* sprite = made([&](SGScale9Sprite* s) { return s->initWithSpriteFrameName(name); });
    if (sprite == nullptr) sgLog("Could not allocate SGScale9Sprite()");
    return sprite;
}
SGScale9Sprite* SGScale9Sprite::createWithSpriteFrameNameInsets(const char* name, const SGRect& insets) {
    return made([&](SGScale9Sprite* s) { return s->initWithSpriteFrameNameInsets(name, insets); });
}

bool SGScale9Sprite::init() { return initWithBatchNode(nullptr, SGRectZero, SGRectZero); }

// A null batch still succeeds and leaves an empty sprite with no parts; layoutParts then returns
// early because the parts are null.
bool SGScale9Sprite::initWithBatchNodeRotated(SGSpriteBatchNode* batch, const SGRect& rect, bool rotated,
                                              const SGRect& capInsets) {
    if (batch != nullptr) {
        updateWithBatchNode(batch, rect, rotated, capInsets);
        setAnchorPoint(SGPoint(0.5f, 0.5f));
    }
    m_positionsDirty = true;
    return true;
}

bool SGScale9Sprite::initWithBatchNode(SGSpriteBatchNode* batch, const SGRect& rect, const SGRect& capInsets) {
    return initWithBatchNodeRotated(batch, rect, false, capInsets);
}

bool SGScale9Sprite::initWithFileRectInsets(const char* file, const SGRect& rect, const SGRect& capInsets) {
    // The batch node is sized for nine children, one per part; a null file or a failed load makes
    // init fail.
    SGSpriteBatchNode* batch = file != nullptr ? SGSpriteBatchNode::create(file, 9) : nullptr;
    if (batch == nullptr) return false;
    return initWithBatchNode(batch, rect, capInsets);
}

bool SGScale9Sprite::initWithFileRect(const char* file, const SGRect& rect) {
    return initWithFileRectInsets(file, rect, SGRectZero);
}
bool SGScale9Sprite::initWithInsetsAndFile(const SGRect& capInsets, const char* file) {
    return initWithFileRectInsets(file, SGRectZero, capInsets);
}
bool SGScale9Sprite::initWithFile(const char* file) { return initWithFileRectInsets(file, SGRectZero, SGRectZero); }

bool SGScale9Sprite::initWithSpriteFrameInsets(SGSpriteFrame* frame, const SGRect& capInsets) {
    if (frame == nullptr) return false;
    SGTexture2D* texture = frame->getTexture();
    if (texture == nullptr) return false;
    SGSpriteBatchNode* batch = SGSpriteBatchNode::createWithTexture(texture, 9);
    if (batch == nullptr) return false;
    // The frame's rect and rotation select the region inside the texture, and the insets are
    // applied to that region.
    return initWithBatchNodeRotated(batch, frame->getRect(), frame->isRotated(), capInsets);
}

bool SGScale9Sprite::initWithSpriteFrame(SGSpriteFrame* frame) { return initWithSpriteFrameInsets(frame, SGRectZero); }

bool SGScale9Sprite::initWithSpriteFrameNameInsets(const char* name, const SGRect& capInsets) {
    if (name == nullptr) return false;
    SGSpriteFrame* frame = SGSpriteFrameCache::sharedSpriteFrameCache()->spriteFrameByName(name);
    if (frame == nullptr) return false;
    return initWithSpriteFrameInsets(frame, capInsets);
}

bool SGScale9Sprite::initWithSpriteFrameName(const char* name) {
    return initWithSpriteFrameNameInsets(name, SGRectZero);
}

SGSprite* SGScale9Sprite::getPart(PartTag tag) const { return m_parts[tag]; }

bool SGScale9Sprite::updateWithBatchNode(SGSpriteBatchNode* batch, const SGRect& givenRect, bool rotated,
                                         const SGRect& capInsets) {
    if (batch == nullptr) return false;
    m_spriteFrameRotated = rotated;
    // Opacity and colour are saved before the parts are torn down and are reapplied only when
    // parts existed before, so a first build keeps the parts' own defaults.
    const SGubyte opacity = m_opacity;
    const Color3B colour = m_colour;

    removeAllChildrenWithCleanup(true);
    for (SGSprite*& part : m_parts) {
        if (part != nullptr) part->release();
        part = nullptr;
    }
    // When the batch is the current one its reference is kept as is; otherwise the new one is
    // retained and the old one released. setCapInsets passes m_batch back in this way.
    if (batch != m_batch) {
        batch->retain();
        if (m_batch != nullptr) m_batch->release();
        m_batch = batch;
    }
    m_batch->removeAllChildrenWithCleanup(true);

    m_capInsets = capInsets;
    SGTexture2D* texture = m_batch->getTexture();
    SGRect rect = givenRect;
    // A zero rect means the whole texture.
    if (isZero(rect) && texture != nullptr) {
        const SGSize whole = texture->getContentSize();
        rect = SGRect(0, 0, whole.width, whole.height);
    }
    m_spriteRect = rect;
    m_originalSize = rect.size;
    m_preferredSize = rect.size;

    const float W = std::max(rect.size.width, 0.f);
    const float H = std::max(rect.size.height, 0.f);
    SGRect used = capInsets;
    // Zero insets mean an even split into thirds: a 90×30 source gives L 30, T 10, CW 30, CH 10,
    // leaving R 30 and B 10.
    if (isZero(used)) used = SGRect(W / 3, H / 3, W / 3, H / 3);
    // Insets reaching outside the source would give parts of negative size: keep them inside it.
    const float L = std::clamp(used.origin.x, 0.f, W);
    const float T = std::clamp(used.origin.y, 0.f, H);
    // CW and CH are clamped against what remains after L and T, so R and B cannot go negative:
    // insets (10, 5, 200, 5) on 90×30 give CW 80 and R 0.
    const float CW = std::clamp(used.size.width, 0.f, W - L);
    const float CH = std::clamp(used.size.height, 0.f, H - T);
    m_usedInsets = SGRect(L, T, CW, CH);
    const float R = W - (L + CW);
    const float B = H - (T + CH);

    SGRect regions[9];
    // Regions are in the source's own top-down coordinates, with the top row at y 0; they are
    // moved onto the texture below.
    regions[kCentre] = SGRect(L, T, CW, CH);
    regions[kTop] = SGRect(L, 0, CW, T);
    regions[kLeft] = SGRect(0, T, L, CH);
    regions[kRight] = SGRect(L + CW, T, R, CH);
    regions[kBottom] = SGRect(L, T + CH, CW, B);
    regions[kTopRight] = SGRect(L + CW, 0, R, T);
    regions[kTopLeft] = SGRect(0, 0, L, T);
    regions[kBottomRight] = SGRect(L + CW, T + CH, R, B);
    regions[kBottomLeft] = SGRect(0, T + CH, L, B);

    if (!rotated) {
        const SGAffineTransform t = sgAffineTransformTranslate(SGAffineTransformIdentity, rect.origin.x, rect.origin.y);
        for (SGRect& r : regions) r = sgRectApplyAffineTransform(r, t);
    } else {
        // The region is stored turned a quarter clockwise: its top-left lands at the texture's top-right.
        SGAffineTransform t = sgAffineTransformTranslate(SGAffineTransformIdentity, rect.size.height + rect.origin.x,
                                                         rect.origin.y);
        t = sgAffineTransformRotate(t, 1.57079633f);
        for (SGRect& r : regions) {
            const SGRect moved = sgRectApplyAffineTransform(r, t);
            // Only the origin comes from the transform; width and height stay the upright size of
            // the region.
            r = SGRect(moved.origin.x, moved.origin.y, r.size.width, r.size.height);
        }
    }
    for (const PartOrder& p : kCreationOrder) {
        auto* part = new SGSprite();
        if (rotated) {
            part->initWithTextureRectRotated(texture, regions[p.tag], true);
        } else {
            part->initWithTextureRect(texture, regions[p.tag]);
        }
        // Each part is tagged with its PartTag, so the batch children and m_parts are indexed the
        // same way.
        m_batch->addChildWithZOrderAndTag(part, p.z, p.tag);
        m_parts[p.tag] = part;  // the reference of new
    }

    // Setting the content size marks the layout dirty, so the new parts are positioned on the next
    // visit.
    setContentSize(rect.size);
    addChild(m_batch);
    if (m_partsGenerated) {
        setOpacity(opacity);
        setColor(colour);
    }
    m_partsGenerated = true;
    return true;
}

void SGScale9Sprite::setSpriteFrame(SGSpriteFrame* frame) {
    if (frame == nullptr || frame->getTexture() == nullptr) return;
    SGSpriteBatchNode* batch = SGSpriteBatchNode::createWithTexture(frame->getTexture(), 9);
    if (batch == nullptr) return;
    updateWithBatchNode(batch, frame->getRect(), frame->isRotated(), SGRectZero);
    // The frame replaces any insets, so the side insets are zeroed to match the default thirds
    // split; a later setInset call starts from zero.
    m_insetLeft = m_insetTop = m_insetRight = m_insetBottom = 0.f;
}

SGScale9Sprite* SGScale9Sprite::resizableCopyWithInsets(const SGRect& capInsets) {
    // Returns null when this sprite has no texture yet; the copy gets a fresh batch over the same
    // texture, so the two do not share parts.
    if (m_batch == nullptr || m_batch->getTexture() == nullptr) return nullptr;
    SGSpriteBatchNode* batch = SGSpriteBatchNode::createWithTexture(m_batch->getTexture(), 9);
    if (batch == nullptr) return nullptr;
    // A rotated source stays rotated in the copy, or the copy would cut the wrong part of the texture.
    const SGRect rect = m_spriteRect;
    const bool rotated = m_spriteFrameRotated;
    return made([&](SGScale9Sprite* s) { return s->initWithBatchNodeRotated(batch, rect, rotated, capInsets); });
}

void SGScale9Sprite::setPreferredSize(const SGSize& size) {
    setContentSize(size);
    m_preferredSize = size;
}

void SGScale9Sprite::setContentSize(const SGSize& size) {
    SGNode::setContentSize(size);
    m_positionsDirty = true;
}

void SGScale9Sprite::setCapInsets(const SGRect& capInsets) {
    if (m_batch == nullptr) return;
    // updateWithBatchNode resets the content size to the source rect, so the current size is saved
    // and put back.
    const SGSize size = m_contentSize;
    updateWithBatchNode(m_batch, m_spriteRect, m_spriteFrameRotated, capInsets);
    setContentSize(size);
}

void SGScale9Sprite::setInsetLeft(float value) {
    m_insetLeft = value;
    rebuildCapInsets();
}
void SGScale9Sprite::setInsetTop(float value) {
    m_insetTop = value;
    rebuildCapInsets();
}
void SGScale9Sprite::setInsetRight(float value) {
    m_insetRight = value;
    rebuildCapInsets();
}
void SGScale9Sprite::setInsetBottom(float value) {
    m_insetBottom = value;
    rebuildCapInsets();
}

void SGScale9Sprite::rebuildCapInsets() {
    SGRect insets = SGRectZero;
    // All four at zero fall back to zero insets and so to the thirds split. Otherwise the centre
    // is what the four sides leave: a 90×30 source with left 10, right 20, top 5 and bottom 5
    // gives (10, 5, 60, 20).
    if (m_insetLeft != 0.f || m_insetTop != 0.f || m_insetRight != 0.f || m_insetBottom != 0.f) {
        // The slicing works in the source's own upright space for rotated sources too, so the sides map
        // the same way for both.
        const float w = m_spriteRect.size.width;
        const float h = m_spriteRect.size.height;
        insets = SGRect(m_insetLeft, m_insetTop, w - m_insetLeft - m_insetRight, h - m_insetTop - m_insetBottom);
    }
    setCapInsets(insets);
}

void SGScale9Sprite::visit() {
    // Layout waits until drawing, so several size or inset changes in one frame lay the parts out
    // once.
    if (m_positionsDirty) {
        layoutParts();
        m_positionsDirty = false;
    }
    SGNode::visit();
}

void SGScale9Sprite::layoutParts() {
    SGSprite* topLeft = m_parts[kTopLeft];
    SGSprite* topRight = m_parts[kTopRight];
    SGSprite* bottomRight = m_parts[kBottomRight];
    SGSprite* bottomLeft = m_parts[kBottomLeft];
    SGSprite* centre = m_parts[kCentre];
    // Without the four corners and the centre there is nothing to lay out, as after an init with
    // no batch.
    if (!topLeft || !topRight || !bottomRight || !bottomLeft || !centre) return;
    const SGSize size = m_contentSize;
    const SGSize centreSize = centre->getContentSize();
    // The stretchable span is the content size minus the fixed corners: content 200×60 with 30×10
    // corners and centre gives 140 and 40, so the centre scales by about 4.67 and by 4.
    const float sizableWidth = size.width - topLeft->getContentSize().width - topRight->getContentSize().width;
    const float sizableHeight = size.height - topLeft->getContentSize().height - bottomRight->getContentSize().height;
    // A centre without width or height has nothing to stretch: scale it by 0, never by 1 / 0.
    const float horizontal = centreSize.width > 0.f ? sizableWidth / centreSize.width : 0.f;
    const float vertical = centreSize.height > 0.f ? sizableHeight / centreSize.height : 0.f;
    centre->setScaleX(horizontal);
    centre->setScaleY(vertical);
    const float rescaledWidth = centreSize.width * horizontal;
    const float rescaledHeight = centreSize.height * vertical;
    const float leftWidth = bottomLeft->getContentSize().width;
    const float bottomHeight = bottomLeft->getContentSize().height;

    // Anchors go to the bottom-left so positions are corners, with y growing upward: the bottom
    // row sits at 0 and the top row at bottomHeight plus the stretched height, 50 in the example
    // above.
    for (SGSprite* part : m_parts) {
        if (part != nullptr) part->setAnchorPoint(SGPointZero);
    }
    bottomLeft->setPosition(SGPoint(0, 0));
    bottomRight->setPosition(SGPoint(leftWidth + rescaledWidth, 0));
    topLeft->setPosition(SGPoint(0, bottomHeight + rescaledHeight));
    topRight->setPosition(SGPoint(leftWidth + rescaledWidth, bottomHeight + rescaledHeight));
    // Edges scale along one axis only and keep their thickness; each side is checked for null on
    // its own, apart from the corners and centre.
    if (SGSprite* left = m_parts[kLeft]) {
        left->setPosition(SGPoint(0, bottomHeight));
        left->setScaleY(vertical);
    }
    if (SGSprite* right = m_parts[kRight]) {
        right->setPosition(SGPoint(leftWidth + rescaledWidth, bottomHeight));
        right->setScaleY(vertical);
    }
    if (SGSprite* bottom = m_parts[kBottom]) {
        bottom->setPosition(SGPoint(leftWidth, 0));
        bottom->setScaleX(horizontal);
    }
    if (SGSprite* top = m_parts[kTop]) {
        top->setPosition(SGPoint(leftWidth, bottomHeight + rescaledHeight));
        top->setScaleX(horizontal);
    }
    centre->setPosition(SGPoint(leftWidth, bottomHeight));
}

void SGScale9Sprite::setOpacity(SGubyte opacity) {
    // Before the parts are built the call is ignored and the value is not stored.
    if (!m_partsGenerated) return;
    m_opacity = opacity;
    forEachRGBAChild(m_batch, [opacity](SGRGBAProtocol* child) { child->setOpacity(opacity); });
}

void SGScale9Sprite::updateDisplayedOpacity(SGubyte parentOpacity) {
    // The base update runs first, then the parent's opacity is pushed straight to every part and
    // stored as this sprite's opacity.
    SGNodeRGBA::updateDisplayedOpacity(parentOpacity);
    setOpacity(parentOpacity);
}

void SGScale9Sprite::setColor(const Color3B& colour) {
    if (!m_partsGenerated) return;
    m_colour = colour;
    forEachRGBAChild(m_batch, [&colour](SGRGBAProtocol* child) { child->setColor(colour); });
}

void SGScale9Sprite::updateDisplayedColor(const Color3B& parentColour) {
    // Works like the opacity update: the parent's colour replaces this sprite's colour on every
    // part.
    SGNodeRGBA::updateDisplayedColor(parentColour);
    setColor(parentColour);
}

void SGScale9Sprite::setOpacityModifiesColor(bool modify) {
    // As with setOpacity and setColor, nothing is stored until the parts exist.
    if (!m_partsGenerated) return;
    m_opacityModifiesColour = modify;
    forEachRGBAChild(m_batch, [modify](SGRGBAProtocol* child) { child->setOpacityModifiesColor(modify); });
}

}  // namespace sg2d::extension
