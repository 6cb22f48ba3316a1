/*
 * Implements a node that shows one textured quad. The quad is drawn either by the sprite itself or
 * by a batch node whose texture atlas holds a copy of it. The create functions wrap an init
 * function, and every init path ends in initWithTextureRectRotated, which resets all state. A
 * texture rect becomes quad vertices through setVertexRect and texture coordinates through
 * setTextureCoords, and m_offsetPosition places the trimmed rect inside the content size. When the
 * sprite is batched, transform and colour setters only mark it dirty; updateTransform later
 * recomputes the quad in batch space and writes it to the atlas slot at m_atlasIndex.
 */
#include "SGSprite.h"

#include <cstdio>
#include <cstring>

#include "SGAnimation.h"
#include "SGArray.h"
#include "SGDirector.h"
#include "SGGLProgram.h"
#include "SGGLStateCache.h"
#include "SGImage.h"
#include "SGShaderCache.h"
#include "SGSpriteBatchNode.h"
#include "SGSpriteFrame.h"
#include "SGTexture2D.h"
#include "SGTextureCache.h"

namespace sg2d {

namespace {

// On success the new sprite is autoreleased. On failure the only reference is released and null is
// returned.
template <class Init>
SGSprite* makeSprite(Init init) {
    auto* sprite = new SGSprite();
    if (init(sprite)) {
        sprite->autorelease();
        return sprite;
    }
    sprite->release();
    return nullptr;
}

// Builds the fallback texture once and stores it in the texture cache under kSGWhiteTextureKey;
// later calls return the cached one. The image is 16 bytes of 0xFF for 2×2 pixels, four bytes
// each. If image init fails, the result is null.
SGTexture2D* whiteTexture() {
    SGTextureCache* cache = SGTextureCache::sharedTextureCache();
    if (SGTexture2D* texture = cache->textureForKey(kSGWhiteTextureKey)) return texture;
    unsigned char pixels[16];
    std::memset(pixels, 0xFF, sizeof pixels);
    auto* image = new SGImage();
    SGTexture2D* texture = nullptr;
    if (image->initWithImageData(pixels, sizeof pixels, SGImage::kImageFormatRawData, 2, 2, 8)) {
        texture = cache->addUIImage(image, kSGWhiteTextureKey);
    }
    image->release();
    return texture;
}

}  // namespace

SGSprite::SGSprite() {
    // Zeroes the quad so vertices, colours and texture coordinates start from a known state before
    // any init runs.
    m_quad = V3F_C4B_T2F_Quad{};
}

SGSprite::~SGSprite() {
    if (m_texture != nullptr) m_texture->release();
}

SGSprite* SGSprite::createDefault() {
    return makeSprite([](SGSprite* s) { return s->init(); });
}
SGSprite* SGSprite::createWithTexture(SGTexture2D* texture) {
    return makeSprite([&](SGSprite* s) { return s->initWithTexture(texture); });
}
SGSprite* SGSprite::createWithTextureRect(SGTexture2D* texture, const SGRect& rect) {
    return makeSprite([&](SGSprite* s) { return s->initWithTextureRect(texture, rect); });
}
SGSprite* SGSprite::create(const char* fileName) {
    return makeSprite([&](SGSprite* s) { return s->initWithFile(fileName); });
}
SGSprite* SGSprite::createWithFileRect(const char* fileName, const SGRect& rect) {
    return makeSprite([&](SGSprite* s) { return s->initWithFileRect(fileName, rect); });
}
SGSprite* SGSprite::createWithSpriteFrame(SGSpriteFrame* frame) {
    // Returns null before allocating anything, so an unknown frame name passed through
    // createWithSpriteFrameName costs no sprite.
    if (frame == nullptr) return nullptr;
    return makeSprite([&](SGSprite* s) { return s->initWithSpriteFrame(frame); });
}
SGSprite* SGSprite::createWithSpriteFrameName(const char* frameName) {
    return createWithSpriteFrame(SGSpriteFrameCache::sharedSpriteFrameCache()->spriteFrameByName(frameName));
}

// A null texture makes setTexture substitute the white texture, and the zero rect gives an empty
// quad.
bool SGSprite::init() { return initWithTextureRect(nullptr, SGRect()); }

bool SGSprite::initWithTexture(SGTexture2D* texture) {
    SGRect rect;
    // The rect starts at the origin and covers the whole texture; a null texture leaves it empty.
    if (texture != nullptr) rect.size = texture->getContentSize();
    return initWithTextureRect(texture, rect);
}

bool SGSprite::initWithTextureRect(SGTexture2D* texture, const SGRect& rect) {
    return initWithTextureRectRotated(texture, rect, false);
}

bool SGSprite::initWithTextureRectRotated(SGTexture2D* texture, const SGRect& rect, bool rotated) {
    // Order matters below. m_batchNode is cleared before setTexture because setTexture ignores
    // calls while batched. The texture is set before the rect because setTextureCoords reads
    // m_texture. The blend function set here is replaced by updateBlendFunc once a new texture is
    // stored.
    if (!SGNodeRGBA::init()) return false;
    m_batchNode = nullptr;
    m_recursiveDirty = false;
    setDirty(false);
    m_opacityModifyRGB = true;
    m_flipX = m_flipY = false;
    m_blendFunc = BlendFunc{GL_ONE, GL_ONE_MINUS_SRC_ALPHA};
    setAnchorPoint(SGPoint(0.5f, 0.5f));
    m_offsetPosition = SGPoint(0, 0);
    m_hasChildren = false;
    m_quad = V3F_C4B_T2F_Quad{};
    const Color4B white(255, 255, 255, 255);
    m_quad.bl.colors = m_quad.br.colors = m_quad.tl.colors = m_quad.tr.colors = white;
    // The shader program is looked up from the shared cache, which builds the built-in programs on
    // first use.
    setShaderProgram(SGShaderCache::sharedShaderCache()->programForKey(kShader_PositionTextureColor));
    setTexture(texture);
    setTextureRectRotated(rect, rotated, rect.size);
    // Resets the atlas index and writes the unbatched vertex positions.
    setBatchNode(nullptr);
    return true;
}

bool SGSprite::initWithSpriteFrame(SGSpriteFrame* frame) {
    if (frame == nullptr) return false;
    // After the plain init, setDisplayFrame applies the frame's offset, rotation and original
    // size. The result returned is that of the init.
    const bool ok = initWithTextureRect(frame->getTexture(), frame->getRect());
    setDisplayFrame(frame);
    return ok;
}

bool SGSprite::initWithSpriteFrameName(const char* frameName) {
    SGSpriteFrame* frame = SGSpriteFrameCache::sharedSpriteFrameCache()->spriteFrameByName(frameName);
    if (frame == nullptr) return false;
    return initWithSpriteFrame(frame);
}

bool SGSprite::initWithFile(const char* fileName) {
    // Loads or reuses the texture through the texture cache; a file that cannot be loaded fails
    // the init.
    SGTexture2D* texture = SGTextureCache::sharedTextureCache()->addImage(fileName);
    if (texture == nullptr) return false;
    SGRect rect;
    rect.size = texture->getContentSize();
    return initWithTextureRect(texture, rect);
}

bool SGSprite::initWithFileRect(const char* fileName, const SGRect& rect) {
    SGTexture2D* texture = SGTextureCache::sharedTextureCache()->addImage(fileName);
    if (texture == nullptr) return false;
    return initWithTextureRect(texture, rect);
}

void SGSprite::setTexture(SGTexture2D* texture) {
    // A batched sprite draws from its batch node's atlas texture, so its own texture cannot be
    // changed.
    if (m_batchNode != nullptr) return;
    if (texture == nullptr) texture = whiteTexture();
    if (texture == m_texture) return;
    // The new texture is retained before the old one is released.
    if (texture != nullptr) texture->retain();
    if (m_texture != nullptr) m_texture->release();
    m_texture = texture;
    updateBlendFunc();
}

void SGSprite::updateBlendFunc() {
    // Premultiplied textures blend with ONE as the source factor and let opacity scale RGB; other
    // textures use SRC_ALPHA and leave RGB alone.
    if (m_texture != nullptr && m_texture->hasPremultipliedAlpha()) {
        m_blendFunc = BlendFunc{GL_ONE, GL_ONE_MINUS_SRC_ALPHA};
        setOpacityModifiesColor(true);
    } else {
        m_blendFunc = BlendFunc{GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA};
        setOpacityModifiesColor(false);
    }
}

void SGSprite::setTextureRect(const SGRect& rect) {
    setTextureRectRotated(rect, false, rect.size);
}

// Positions are local to the sprite, starting at the offset. For example, offset (2, 3) with a
// 10×20 rect gives bl (2, 3) and tr (12, 23).
void SGSprite::setSelfRenderedPositions() {
    const float x1 = m_offsetPosition.x;
    const float y1 = m_offsetPosition.y;
    const float x2 = x1 + m_rect.size.width;
    const float y2 = y1 + m_rect.size.height;
    m_quad.bl.vertices = Vertex3F{x1, y1, 0.f};
    m_quad.br.vertices = Vertex3F{x2, y1, 0.f};
    m_quad.tl.vertices = Vertex3F{x1, y2, 0.f};
    m_quad.tr.vertices = Vertex3F{x2, y2, 0.f};
}

void SGSprite::setTextureRectRotated(const SGRect& rect, bool rotated, const SGSize& untrimmedSize) {
    m_rectRotated = rotated;
    setContentSize(untrimmedSize);
    setVertexRect(rect);
    setTextureCoords(rect);
    // m_offsetPosition centres the rect in the untrimmed content size, then adds the frame offset,
    // mirrored on flipped axes. For example, content 100×80, rect 60×40, offset (5, -2) and flipX
    // give x = -5 + 20 = 15 and y = -2 + 20 = 18.
    SGPoint relative = m_unflippedOffsetPositionFromCenter;
    if (m_flipX) relative.x = -relative.x;
    if (m_flipY) relative.y = -relative.y;
    m_offsetPosition.x = relative.x + (m_contentSize.width - m_rect.size.width) / 2;
    m_offsetPosition.y = relative.y + (m_contentSize.height - m_rect.size.height) / 2;
    // A batched sprite's quad is recomputed in updateTransform, so it is only marked dirty here.
    if (m_batchNode != nullptr) {
        setDirty(true);
    } else {
        setSelfRenderedPositions();
    }
}

void SGSprite::setTextureCoords(SGRect rect) {
    // The rect is in points and is scaled to texture pixels by the content scale before dividing
    // by the texture's pixel size.
    const float s = sgContentScale();
    rect = SGRect(rect.origin.x * s, rect.origin.y * s, rect.size.width * s, rect.size.height * s);
    SGTexture2D* texture = m_batchNode != nullptr && m_textureAtlas != nullptr ? m_textureAtlas->getTexture() : m_texture;
    if (texture == nullptr) return;
    const float W = float(texture->getPixelsWide());
    const float H = float(texture->getPixelsHigh());
    // A texture with no pixels would make the divisions below meaningless, so the coordinates are
    // left unchanged.
    if (W <= 0.f || H <= 0.f) return;
    float left, right, top, bottom;
    // A rotated rect is stored turned in the texture. Its width and height therefore swap in the
    // extents, and each flip swaps the other axis.
    if (m_rectRotated) {
        left = rect.origin.x / W;
        right = (rect.origin.x + rect.size.height) / W;
        top = rect.origin.y / H;
        bottom = (rect.origin.y + rect.size.width) / H;
        if (m_flipX) std::swap(top, bottom);
        if (m_flipY) std::swap(left, right);
        m_quad.bl.texCoords = Tex2F{left, top};
        m_quad.br.texCoords = Tex2F{left, bottom};
        m_quad.tl.texCoords = Tex2F{right, top};
        m_quad.tr.texCoords = Tex2F{right, bottom};
    } else {
        // For example, a 256×128 texture with rect (64, 32, 32, 16) at scale 1 gives left 0.25,
        // right 0.375, top 0.25 and bottom 0.375.
        left = rect.origin.x / W;
        right = (rect.origin.x + rect.size.width) / W;
        top = rect.origin.y / H;
        bottom = (rect.origin.y + rect.size.height) / H;
        if (m_flipX) std::swap(left, right);
        if (m_flipY) std::swap(top, bottom);
        m_quad.bl.texCoords = Tex2F{left, bottom};
        m_quad.br.texCoords = Tex2F{right, bottom};
        m_quad.tl.texCoords = Tex2F{left, top};
        m_quad.tr.texCoords = Tex2F{right, top};
    }
}

void SGSprite::setFlipX(bool flip) {
    // Re-running the rect path with the current values updates both the texture coordinates and
    // the mirrored offset.
    if (flip == m_flipX) return;
    m_flipX = flip;
    setTextureRectRotated(m_rect, m_rectRotated, m_contentSize);
}

void SGSprite::setFlipY(bool flip) {
    if (flip == m_flipY) return;
    m_flipY = flip;
    setTextureRectRotated(m_rect, m_rectRotated, m_contentSize);
}

void SGSprite::setDisplayFrame(SGSpriteFrame* frame) {
    if (frame == nullptr) return;
    // The offset is stored first because setTextureRectRotated reads it.
    m_unflippedOffsetPositionFromCenter = frame->getOffset();
    SGTexture2D* texture = frame->getTexture();
    if (texture != m_texture) setTexture(texture);
    m_rectRotated = frame->isRotated();
    setTextureRectRotated(frame->getRect(), frame->isRotated(), frame->getOriginalSize());
}

bool SGSprite::isFrameDisplayed(SGSpriteFrame* frame) {
    if (frame == nullptr || m_texture == nullptr) return false;
    SGTexture2D* texture = frame->getTexture();
    // Textures are compared by GL name, so two texture objects for the same GL texture count as a
    // match.
    return frame->getRect().equals(m_rect) && texture != nullptr && texture->getGLName() == m_texture->getGLName() &&
           frame->getOffset().equals(m_unflippedOffsetPositionFromCenter);
}

SGSpriteFrame* SGSprite::getDisplayFrame() {
    const float s = sgContentScale();
    // The frame is built in pixels, so each value is multiplied by the content scale. At scale 2,
    // a 10×10 rect becomes 20×20.
    return SGSpriteFrame::createWithTextureInPixels(
        m_texture, SGRect(m_rect.origin.x * s, m_rect.origin.y * s, m_rect.size.width * s, m_rect.size.height * s),
        m_rectRotated,
        SGPoint(m_unflippedOffsetPositionFromCenter.x * s, m_unflippedOffsetPositionFromCenter.y * s),
        SGSize(m_contentSize.width * s, m_contentSize.height * s));
}

void SGSprite::setDisplayFrameWithAnimationName(const char* animationName, int frameIndex) {
    // An unknown animation or an index past its frames (a format-2 animation may have none) changes nothing.
    SGAnimation* animation = SGAnimationCache::sharedAnimationCache()->animationByName(animationName);
    if (animation == nullptr || animation->getFrames() == nullptr || frameIndex < 0) return;
    SGArray* frames = animation->getFrames();
    if (unsigned(frameIndex) >= frames->count()) return;
    // An entry that is not an animation frame changes nothing.
    auto* frame = dynamic_cast<SGAnimationFrame*>(frames->objectAtIndex(unsigned(frameIndex)));
    if (frame == nullptr || frame->getSpriteFrame() == nullptr) return;
    setDisplayFrame(frame->getSpriteFrame());
}

void SGSprite::setBatchNode(SGSpriteBatchNode* batchNode) {
    m_batchNode = batchNode;
    // Leaving a batch gives the sprite no atlas slot and switches it back to self-rendered local
    // positions.
    if (batchNode == nullptr) {
        m_atlasIndex = kSGSpriteIndexNotInitialized;
        m_textureAtlas = nullptr;
        m_recursiveDirty = false;
        setDirty(false);
        setSelfRenderedPositions();
    } else {
        // The identity transform stands in until the first updateTransform computes the real one.
        m_transformToBatch = sgAffineTransformMakeIdentity();
        m_textureAtlas = batchNode->getTextureAtlas();
    }
}

void SGSprite::markBatchedDirty() {
    // Marks the sprite only while it is batched. The m_recursiveDirty guard stops repeated setter
    // calls in one frame from walking the children again.
    if (m_batchNode != nullptr && !m_recursiveDirty) {
        m_recursiveDirty = true;
        setDirty(true);
        if (m_hasChildren) setDirtyRecursively(true);
    }
}

void SGSprite::setDirtyRecursively(bool value) {
    m_recursiveDirty = value;
    setDirty(value);
    if (m_hasChildren && m_children != nullptr) {
        for (unsigned int i = 0; i < m_children->count(); ++i) {
            if (auto* child = dynamic_cast<SGSprite*>(m_children->objectAtIndex(i))) child->setDirtyRecursively(true);
        }
    }
}

void SGSprite::setReorderChildDirtyRecursively() {
    // The early return ends the upward walk once an ancestor is already marked.
    if (m_reorderChildDirty) return;
    m_reorderChildDirty = true;
    SGNode* node = m_parent;
    // Climbs through sprite parents, stopping at the batch node or at the first parent that is not
    // a sprite.
    while (node != nullptr && node != m_batchNode) {
        auto* sprite = dynamic_cast<SGSprite*>(node);
        if (sprite == nullptr) break;
        sprite->setReorderChildDirtyRecursively();
        node = node->getParent();
    }
}

// Each transform setter forwards to SGNode and then marks a batched sprite dirty, so
// updateTransform recomputes its atlas quad.
void SGSprite::setVertexZ(float z) { SGNode::setVertexZ(z); markBatchedDirty(); }
void SGSprite::setScaleX(float s) { SGNode::setScaleX(s); markBatchedDirty(); }
void SGSprite::setScaleY(float s) { SGNode::setScaleY(s); markBatchedDirty(); }
void SGSprite::setScale(float s) { SGNode::setScale(s); markBatchedDirty(); }
void SGSprite::setPosition(const SGPoint& p) { SGNode::setPosition(p); markBatchedDirty(); }
void SGSprite::setSkewX(float d) { SGNode::setSkewX(d); markBatchedDirty(); }
void SGSprite::setSkewY(float d) { SGNode::setSkewY(d); markBatchedDirty(); }
void SGSprite::setAnchorPoint(const SGPoint& p) { SGNode::setAnchorPoint(p); markBatchedDirty(); }
void SGSprite::setVisible(bool v) { SGNode::setVisible(v); markBatchedDirty(); }
void SGSprite::setRotation(float d) { SGNode::setRotation(d); markBatchedDirty(); }
void SGSprite::setRotationX(float d) { SGNode::setRotationX(d); markBatchedDirty(); }
void SGSprite::setRotationY(float d) { SGNode::setRotationY(d); markBatchedDirty(); }
void SGSprite::setIgnoreAnchorPointForPosition(bool ignore) { SGNode::setIgnoreAnchorPointForPosition(ignore); }

void SGSprite::addChild(SGNode* child) { SGNode::addChild(child); }
void SGSprite::addChildWithZOrder(SGNode* child, int z) { SGNode::addChildWithZOrder(child, z); }

void SGSprite::addChildWithZOrderAndTag(SGNode* child, int z, int tag) {
    // Null, self, and nodes that already have a parent are ignored.
    if (child == nullptr || child == this || child->getParent() != nullptr) return;
    if (m_batchNode != nullptr) {
        if (!m_batchNode->acceptsChild(child, "batched sprite")) return;
        auto* sprite = static_cast<SGSprite*>(child);
        // If the batch node refuses the child, the method returns before the node tree is touched,
        // so the tree and the atlas stay matched.
        if (!m_batchNode->appendChild(sprite)) return;
        if (!m_reorderChildDirty) setReorderChildDirtyRecursively();
    }
    SGNode::addChildWithZOrderAndTag(child, z, tag);
    m_hasChildren = true;
}

void SGSprite::reorderChild(SGNode* child, int z) {
    // Setting the child's current z again is a no-op.
    if (child == nullptr || z == child->getZOrder()) return;
    if (m_batchNode != nullptr && !m_reorderChildDirty) {
        setReorderChildDirtyRecursively();
        m_batchNode->reorderBatch(true);
    }
    SGNode::reorderChild(child, z);
}

void SGSprite::removeChildWithCleanup(SGNode* child, bool cleanup) {
    // Only this sprite's own children are removed.
    if (child == nullptr || child->getParent() != this) return;
    if (m_batchNode != nullptr) {
        // A batched child's quad is taken out of the atlas before the node is detached.
        if (auto* sprite = dynamic_cast<SGSprite*>(child)) m_batchNode->removeSpriteFromAtlas(sprite);
    }
    SGNode::removeChildWithCleanup(child, cleanup);
}

void SGSprite::removeAllChildrenWithCleanup(bool cleanup) {
    if (m_batchNode != nullptr && m_children != nullptr) {
        for (unsigned int i = 0; i < m_children->count(); ++i) {
            auto* sprite = dynamic_cast<SGSprite*>(m_children->objectAtIndex(i));
            if (sprite == nullptr) break;
            m_batchNode->removeSpriteFromAtlas(sprite);
        }
    }
    SGNode::removeAllChildrenWithCleanup(cleanup);
    m_hasChildren = false;
}

void SGSprite::sortAllChildren() {
    // Nothing is sorted while the children are unchanged.
    if (!m_reorderChildDirty) return;
    SGNode::sortAllChildren();
    m_reorderChildDirty = true;
    // A batched sprite also sorts each child's children, since all of them share one atlas
    // ordering.
    if (m_batchNode != nullptr && m_children != nullptr) {
        for (unsigned int i = 0; i < m_children->count(); ++i) {
            static_cast<SGNode*>(m_children->objectAtIndex(i))->sortAllChildren();
        }
    }
    m_reorderChildDirty = false;
}

void SGSprite::updateTransform() {
    if (m_dirty) {
        // A parent that is the batch node itself, or that is not a sprite, counts as no parent
        // sprite.
        auto* parentSprite = m_parent != nullptr && m_parent != m_batchNode ? dynamic_cast<SGSprite*>(m_parent) : nullptr;
        // Hidden sprites, or children of a hidden sprite, get all four vertices collapsed to the
        // origin, so the atlas draws nothing for them.
        if (!m_visible || (parentSprite != nullptr && parentSprite->m_shouldBeHidden)) {
            m_quad.br.vertices = m_quad.tl.vertices = m_quad.tr.vertices = m_quad.bl.vertices = Vertex3F{0, 0, 0};
            m_shouldBeHidden = true;
        } else {
            m_shouldBeHidden = false;
            if (m_parent == nullptr || m_parent == m_batchNode || parentSprite == nullptr) {
                m_transformToBatch = getNodeToParentTransform();
            } else {
                // Nested sprites chain onto the parent's batch-space transform, which must already
                // be current for this frame.
                m_transformToBatch = sgAffineTransformConcat(getNodeToParentTransform(), parentSprite->m_transformToBatch);
            }
            const SGAffineTransform& t = m_transformToBatch;
            const float x1 = m_offsetPosition.x;
            const float y1 = m_offsetPosition.y;
            const float x2 = x1 + m_rect.size.width;
            const float y2 = y1 + m_rect.size.height;
            auto map = [&](float px, float py) {
                // Applies the affine transform: x' = a·x + c·y + tx and y' = b·x + d·y + ty, with
                // z taken from the node.
                return Vertex3F{t.a * px + t.c * py + t.tx, t.b * px + t.d * py + t.ty, m_vertexZ};
            };
            m_quad.bl.vertices = map(x1, y1);
            m_quad.br.vertices = map(x2, y1);
            m_quad.tr.vertices = map(x2, y2);
            m_quad.tl.vertices = map(x1, y2);
        }
        // Writes the finished quad into this sprite's atlas slot; an unbatched sprite has no
        // atlas.
        if (m_textureAtlas != nullptr) m_textureAtlas->updateQuad(&m_quad, m_atlasIndex);
        m_recursiveDirty = false;
        setDirty(false);
    }
    SGNode::updateTransform();
}

void SGSprite::draw() {
    if (m_texture == nullptr || getShaderProgram() == nullptr) return;
    glStateEnable(m_glServerState);
    getShaderProgram()->use();
    getShaderProgram()->setUniformsForBuiltins();
    glStateBlendFunc(m_blendFunc.src, m_blendFunc.dst);
    glStateBindTexture2D(m_texture->getGLName());
    glStateEnableVertexAttribs(kVertexAttribFlag_PosColorTex);
    // The attribute pointers read straight from m_quad in client memory. The stride is one vertex,
    // and each attribute starts at its field offset.
    const auto* base = reinterpret_cast<const unsigned char*>(&m_quad);
    glVertexAttribPointer(kVertexAttrib_Position, 3, GL_FLOAT, GL_FALSE, sizeof(V3F_C4B_T2F),
                          base + offsetof(V3F_C4B_T2F, vertices));
    glVertexAttribPointer(kVertexAttrib_TexCoords, 2, GL_FLOAT, GL_FALSE, sizeof(V3F_C4B_T2F),
                          base + offsetof(V3F_C4B_T2F, texCoords));
    // GL_TRUE normalises the byte colours, so 255 reaches the shader as 1.0.
    glVertexAttribPointer(kVertexAttrib_Color, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(V3F_C4B_T2F),
                          base + offsetof(V3F_C4B_T2F, colors));
    // The quad's four vertices are drawn as one triangle strip, which counts as one draw call.
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    ++sgDrawCallCount;
}

void SGSprite::updateColor() {
    Color4B colour(m_displayedColor.r, m_displayedColor.g, m_displayedColor.b, m_displayedOpacity);
    // Premultiplies RGB by opacity with truncation. For example, colour (200, 100, 50) at opacity
    // 128 gives f ≈ 0.502 and (100, 50, 25).
    if (m_opacityModifyRGB) {
        const float f = float(m_displayedOpacity) / 255.f;
        colour.r = SGubyte(f * float(colour.r));
        colour.g = SGubyte(f * float(colour.g));
        colour.b = SGubyte(f * float(colour.b));
    }
    m_quad.bl.colors = m_quad.br.colors = m_quad.tl.colors = m_quad.tr.colors = colour;
    if (m_batchNode != nullptr) {
        // With a slot, the atlas is updated now; without one, the sprite is marked so
        // updateTransform writes the quad later.
        if (m_atlasIndex != kSGSpriteIndexNotInitialized && m_textureAtlas != nullptr) {
            m_textureAtlas->updateQuad(&m_quad, m_atlasIndex);
        } else {
            setDirty(true);
        }
    }
}

// Every colour or opacity change rebuilds the four vertex colours through updateColor.
void SGSprite::setOpacity(SGubyte opacity) { SGNodeRGBA::setOpacity(opacity); updateColor(); }
void SGSprite::updateDisplayedOpacity(SGubyte p) { SGNodeRGBA::updateDisplayedOpacity(p); updateColor(); }
void SGSprite::setColor(const Color3B& color) { SGNodeRGBA::setColor(color); updateColor(); }
void SGSprite::updateDisplayedColor(const Color3B& p) { SGNodeRGBA::updateDisplayedColor(p); updateColor(); }

void SGSprite::setOpacityModifiesColor(bool modify) {
    // Skipping an unchanged value avoids recolouring the quad and touching the atlas.
    if (m_opacityModifyRGB == modify) return;
    m_opacityModifyRGB = modify;
    updateColor();
}

}  // namespace sg2d
