/*
 * Keeps each sprite of its subtree as one quad in a shared texture atlas and draws them all with
 * one drawQuads call. m_descendants lists the batched sprites in atlas order, so a sprite's slot
 * there, its atlas index and its quad's position must agree; append, insert, remove and swap each
 * keep all three in step. Adding a child grows the atlas first and refuses sprites on another
 * texture or subtrees that cannot fit. visit sorts children while m_reorderChildDirty is set and
 * renumbers the tree so negative-z children come before their parent and the rest after it; only
 * then does draw push the quads.
 */
#include "SGSpriteBatchNode.h"

#include "sgLog.h"

#include <cstdio>
#include <functional>

#include "SGArray.h"
#include "SGGLProgram.h"
#include "SGGLStateCache.h"
#include "SGShaderCache.h"
#include "SGSprite.h"
#include "SGTexture2D.h"
#include "SGTextureAtlas.h"
#include "SGTextureCache.h"
#include "sgGLMatrix.h"

namespace sg2d {

namespace {

// Sprites in a subtree, the root included (what appending it puts into the atlas).
unsigned int subtreeSpriteCount(SGSprite* sprite) {
    // Starts at 1 for the root; the loop stops at the first child that is not a sprite, the same
    // place appendChild stops, so the count matches what appending puts into the atlas.
    unsigned int count = 1;
    if (SGArray* children = sprite->getChildren()) {
        for (unsigned int i = 0; i < children->count(); ++i) {
            auto* child = dynamic_cast<SGSprite*>(children->objectAtIndex(i));
            if (child == nullptr) break;
            count += subtreeSpriteCount(child);
        }
    }
    return count;
}

}  // namespace

SGSpriteBatchNode::~SGSpriteBatchNode() {
    // A sprite held elsewhere (a letter of a label kept to animate it) outlives the batch: it draws on its own
    // from now on instead of writing into the atlas freed below.
    if (m_descendants != nullptr) {
        for (unsigned int i = 0; i < m_descendants->count(); ++i) {
            auto* sprite = static_cast<SGSprite*>(m_descendants->objectAtIndex(i));
            // Only sprites still pointing at this batch are detached, so one already moved to
            // another batch keeps its link.
            if (sprite != nullptr && sprite->getBatchNode() == this) sprite->setBatchNode(nullptr);
        }
    }
    if (m_textureAtlas != nullptr) m_textureAtlas->release();
    if (m_descendants != nullptr) m_descendants->release();
}

SGSpriteBatchNode* SGSpriteBatchNode::createWithTexture(SGTexture2D* texture, unsigned int capacity) {
    auto* batch = new SGSpriteBatchNode();
    // The init result is not checked; the node is returned autoreleased either way.
    batch->initWithTexture(texture, capacity);
    batch->autorelease();
    return batch;
}

SGSpriteBatchNode* SGSpriteBatchNode::create(const char* fileImage, unsigned int capacity) {
    auto* batch = new SGSpriteBatchNode();
    batch->initWithFile(fileImage, capacity);
    batch->autorelease();
    return batch;
}

bool SGSpriteBatchNode::init() {
    // A fresh empty texture, so the batch has an atlas even without an image.
    auto* texture = new SGTexture2D();
    texture->autorelease();
    return initWithTexture(texture, 0);
}

bool SGSpriteBatchNode::initWithFile(const char* fileImage, unsigned int capacity) {
    return initWithTexture(SGTextureCache::sharedTextureCache()->addImage(fileImage), capacity);
}

bool SGSpriteBatchNode::initWithTexture(SGTexture2D* texture, unsigned int capacity) {
    // Defaults to premultiplied-alpha blending; updateBlendFunc below switches to plain alpha
    // blending if the texture lacks premultiplied alpha.
    m_blendFunc = BlendFunc{GL_ONE, GL_ONE_MINUS_SRC_ALPHA};
    // Capacity 0 means the default of 29; anything above the atlas maximum is clamped to it.
    if (capacity == 0) capacity = kSGDefaultSpriteBatchCapacity;
    if (capacity > kSGTextureAtlasMaxQuads) capacity = kSGTextureAtlasMaxQuads;
    if (m_textureAtlas != nullptr) m_textureAtlas->release();
    m_textureAtlas = new SGTextureAtlas();
    m_textureAtlas->initWithTexture(texture, capacity);
    updateBlendFunc();
    // The child array is kept if it already exists, while the descendant list is always rebuilt to
    // match the new, empty atlas.
    if (m_children == nullptr) {
        m_children = new SGArray(capacity);
    }
    if (m_descendants != nullptr) m_descendants->release();
    m_descendants = new SGArray(capacity);
    setShaderProgram(SGShaderCache::sharedShaderCache()->programForKey(kShader_PositionTextureColor));
    return true;
}

SGTexture2D* SGSpriteBatchNode::getTexture() { return m_textureAtlas->getTexture(); }

void SGSpriteBatchNode::setTexture(SGTexture2D* texture) {
    m_textureAtlas->setTexture(texture);
    updateBlendFunc();
}

void SGSpriteBatchNode::updateBlendFunc() {
    SGTexture2D* texture = m_textureAtlas->getTexture();
    // A missing texture also gets plain alpha blending, since there is nothing to say its alpha is
    // premultiplied.
    if (texture == nullptr || !texture->hasPremultipliedAlpha()) m_blendFunc = BlendFunc{GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA};
}

bool SGSpriteBatchNode::acceptsChild(SGNode* child, const char* where) {
    auto* sprite = dynamic_cast<SGSprite*>(child);
    if (sprite == nullptr) {
        sgLog("SGSpriteBatchNode: a %s only takes sprites as children; refused", where);
        return false;
    }
    SGTexture2D* mine = getTexture();
    SGTexture2D* theirs = sprite->getTexture();
    // Textures are compared by GL name, with a missing texture counted as 0, so a sprite with no
    // texture matches a batch with no texture.
    const unsigned int myName = mine != nullptr ? mine->getGLName() : 0;
    const unsigned int theirName = theirs != nullptr ? theirs->getGLName() : 0;
    if (myName != theirName) {
        sgLog("SGSpriteBatchNode: a sprite on another texture cannot join the batch; refused");
        return false;
    }
    return true;
}

void SGSpriteBatchNode::addChild(SGNode* child) { SGNode::addChild(child); }
void SGSpriteBatchNode::addChildWithZOrder(SGNode* child, int z) { SGNode::addChildWithZOrder(child, z); }

void SGSpriteBatchNode::addChildWithZOrderAndTag(SGNode* child, int z, int tag) {
    // Null, the batch itself and nodes that already have a parent are ignored without a log line.
    if (child == nullptr || child == this || child->getParent() != nullptr) return;
    if (!acceptsChild(child, "batch node")) return;
    auto* sprite = static_cast<SGSprite*>(child);
    // Room first, so that a refused add leaves the tree untouched.
    const unsigned int needed = m_textureAtlas->getTotalQuads() + subtreeSpriteCount(sprite);
    // Grows step by step until the whole subtree fits, e.g. 29 quads in use with room for 29,
    // adding a sprite with 2 sprite children needs 32, and one growth to 40 is enough.
    while (needed > m_textureAtlas->getCapacity()) {
        if (!increaseAtlasCapacity()) {
            sgLog("SGSpriteBatchNode: the atlas cannot hold %u quads; sprite refused", needed);
            return;
        }
    }
    SGNode::addChildWithZOrderAndTag(child, z, tag);
    appendChild(sprite);
}

bool SGSpriteBatchNode::increaseAtlasCapacity() {
    const unsigned int capacity = m_textureAtlas->getCapacity();
    // Grows by about a third: 29 becomes 30*4/3 = 40, and 0 becomes 1.
    unsigned int grown = (capacity + 1) * 4 / 3;
    // Below the maximum, growth is clamped to the maximum so a nearly full atlas still reaches it.
    if (capacity < kSGTextureAtlasMaxQuads && grown > kSGTextureAtlasMaxQuads) grown = kSGTextureAtlasMaxQuads;
    // Integer rounding that yields no growth reports failure instead of resizing to the same size.
    if (grown <= capacity) return false;
    return m_textureAtlas->resizeCapacity(grown);
}

bool SGSpriteBatchNode::appendChild(SGSprite* sprite) {
    const unsigned int needed = m_textureAtlas->getTotalQuads() + subtreeSpriteCount(sprite);
    while (needed > m_textureAtlas->getCapacity()) {
        if (!increaseAtlasCapacity()) {
            sgLog("SGSpriteBatchNode: the atlas cannot hold %u quads; sprite refused", needed);
            return false;
        }
    }
    // Appending puts the subtree at the end of the atlas regardless of z, so the next visit must
    // re-sort it into drawing order.
    m_reorderChildDirty = true;
    sprite->setBatchNode(this);
    sprite->setDirty(true);
    m_descendants->addObject(sprite);
    // The sprite's atlas index is its slot in m_descendants, which must match the quad's position
    // in the atlas.
    const unsigned int index = m_descendants->count() - 1;
    sprite->setAtlasIndex(index);
    const V3F_C4B_T2F_Quad quad = sprite->getQuad();
    m_textureAtlas->insertQuad(&quad, index);
    // Children follow their parent, depth first, each getting the next index; a non-sprite child
    // ends the walk.
    if (SGArray* children = sprite->getChildren()) {
        for (unsigned int i = 0; i < children->count(); ++i) {
            auto* child = dynamic_cast<SGSprite*>(children->objectAtIndex(i));
            if (child == nullptr) break;
            appendChild(child);
        }
    }
    return true;
}

void SGSpriteBatchNode::removeSpriteFromAtlas(SGSprite* sprite) {
    if (sprite == nullptr) return;
    const unsigned int atlasIndex = sprite->getAtlasIndex();
    // Holds the sprite across its removal from m_descendants and the walk of its children,
    // balanced by the release at the end.
    sprite->retain();
    if (atlasIndex != kSGSpriteIndexNotInitialized) m_textureAtlas->removeQuadAtIndex(atlasIndex);
    sprite->setBatchNode(nullptr);
    const unsigned int i = m_descendants->indexOfObject(sprite);
    if (i != 0xFFFFFFFFu) {
        m_descendants->removeObjectAtIndex(i);
        // Every descendant after the removed slot moves down by one: with indices 0 to 4, removing
        // 2 turns 3 and 4 into 2 and 3.
        for (unsigned int j = i; j < m_descendants->count(); ++j) {
            auto* later = static_cast<SGSprite*>(m_descendants->objectAtIndex(j));
            later->setAtlasIndex(later->getAtlasIndex() - 1);
        }
    }
    // Each sprite descendant is taken out of the atlas too, since the whole subtree leaves the
    // batch.
    if (SGArray* children = sprite->getChildren()) {
        for (unsigned int k = 0; k < children->count(); ++k) {
            auto* child = dynamic_cast<SGSprite*>(children->objectAtIndex(k));
            if (child == nullptr) break;
            removeSpriteFromAtlas(child);
        }
    }
    sprite->release();
}

void SGSpriteBatchNode::removeChildWithCleanup(SGNode* child, bool cleanup) {
    if (child == nullptr || child->getParent() != this) return;
    // The quads go before the node is detached, while the sprite's children can still be walked.
    if (auto* sprite = dynamic_cast<SGSprite*>(child)) removeSpriteFromAtlas(sprite);
    SGNode::removeChildWithCleanup(child, cleanup);
}

void SGSpriteBatchNode::removeChildAtIndex(unsigned int index, bool cleanup) {
    if (m_children == nullptr || index >= m_children->count()) return;
    removeChildWithCleanup(static_cast<SGNode*>(m_children->objectAtIndex(index)), cleanup);
}

void SGSpriteBatchNode::removeAllChildrenWithCleanup(bool cleanup) {
    // Every batched sprite loses its link to this batch before the tree and the atlas are emptied;
    // a null entry ends the walk.
    for (unsigned int i = 0; i < m_descendants->count(); ++i) {
        auto* sprite = static_cast<SGSprite*>(m_descendants->objectAtIndex(i));
        if (sprite == nullptr) break;
        sprite->setBatchNode(nullptr);
    }
    SGNode::removeAllChildrenWithCleanup(cleanup);
    m_descendants->removeAllObjects();
    m_textureAtlas->removeAllQuads();
}

void SGSpriteBatchNode::reorderChild(SGNode* child, int z) {
    // Null and an unchanged z do nothing, so no re-sort is triggered for them.
    if (child == nullptr || z == child->getZOrder()) return;
    SGNode::reorderChild(child, z);
}

void SGSpriteBatchNode::sortAllChildren() {
    // Does nothing until an add, reorder or reorderBatch sets the flag, so an unchanged tree costs
    // nothing per frame.
    if (!m_reorderChildDirty) return;
    SGNode::sortAllChildren();
    if (m_children != nullptr && m_children->count() > 0) {
        for (unsigned int i = 0; i < m_children->count(); ++i) {
            // Each child sorts its own children first, because updateAtlasIndex reads them in
            // order to decide where the parent goes.
            static_cast<SGNode*>(m_children->objectAtIndex(i))->sortAllChildren();
        }
        unsigned int index = 0;
        for (unsigned int i = 0; i < m_children->count(); ++i) {
            auto* sprite = dynamic_cast<SGSprite*>(m_children->objectAtIndex(i));
            if (sprite == nullptr) break;
            // Renumbers from 0 in drawing order, swapping quads into place as it goes; a
            // non-sprite child ends the walk.
            updateAtlasIndex(sprite, &index);
        }
    }
    m_reorderChildDirty = false;
}

void SGSpriteBatchNode::updateAtlasIndex(SGSprite* sprite, unsigned int* currentIndex) {
    // Gives the sprite the next index and, if its quad sat elsewhere, swaps it with whatever
    // occupies that slot.
    auto place = [&]() {
        const unsigned int old = sprite->getAtlasIndex();
        sprite->setAtlasIndex(*currentIndex);
        sprite->setOrderOfArrival(0);
        // The sprite already holds its new index, so swap only needs to move the other sprite to
        // the old one.
        if (old != *currentIndex) swap(old, *currentIndex);
        ++*currentIndex;
    };
    SGArray* children = sprite->getChildren();
    const unsigned int count = children != nullptr ? children->count() : 0;
    if (count == 0) {
        place();
        return;
    }
    bool placed = false;
    // Children are sorted by z, so a non-negative first child means no child draws behind the
    // parent and it is placed first.
    if (static_cast<SGNode*>(children->objectAtIndex(0))->getZOrder() >= 0) {
        place();
        placed = true;
    }
    for (unsigned int i = 0; i < count; ++i) {
        auto* child = dynamic_cast<SGSprite*>(children->objectAtIndex(i));
        if (child == nullptr) break;
        // The parent goes just before its first non-negative child: with children A at z -1 and B
        // at z 2, starting at 0, A gets 0, the parent 1 and B 2.
        if (!placed && child->getZOrder() >= 0) {
            place();
            placed = true;
        }
        updateAtlasIndex(child, currentIndex);
    }
    // All children were negative, so the parent draws after all of them.
    if (!placed) place();
}

void SGSpriteBatchNode::swap(unsigned int oldIndex, unsigned int newIndex) {
    const unsigned int count = m_descendants->count();
    // Indices outside the descendant list do nothing, leaving list and atlas unchanged.
    if (oldIndex >= count || newIndex >= count) return;
    V3F_C4B_T2F_Quad* quads = m_textureAtlas->getQuads();
    // Read before the exchange, because afterwards that slot holds the sprite being placed.
    auto* other = static_cast<SGSprite*>(m_descendants->objectAtIndex(newIndex));
    m_descendants->exchangeObjectAtIndex(oldIndex, newIndex);
    // Quads move with their sprites so the atlas order keeps matching m_descendants.
    std::swap(quads[oldIndex], quads[newIndex]);
    other->setAtlasIndex(oldIndex);
}

void SGSpriteBatchNode::draw() {
    // Nothing is drawn for an empty atlas or without a shader program.
    if (m_textureAtlas->getTotalQuads() == 0 || getShaderProgram() == nullptr) return;
    glStateEnable(m_glServerState);
    getShaderProgram()->use();
    getShaderProgram()->setUniformsForBuiltins();
    if (m_children != nullptr) {
        for (unsigned int i = 0; i < m_children->count(); ++i) {
            auto* sprite = dynamic_cast<SGSprite*>(m_children->objectAtIndex(i));
            // Non-sprite children are skipped here rather than ending the loop.
            if (sprite == nullptr) continue;
            sprite->updateTransform();
        }
    }
    glStateBlendFunc(m_blendFunc.src, m_blendFunc.dst);
    // One draw call for every quad in the atlas, in atlas order.
    m_textureAtlas->drawQuads();
}

void SGSpriteBatchNode::visit() {
    if (!m_visible) return;
    sgmGLPushMatrix();
    const bool gridActive = m_grid != nullptr && m_grid->isActive();
    if (gridActive) {
        m_grid->beforeDraw();
        transformAncestors();
    }
    // Sorting comes before transform and draw so the quads are already in drawing order when the
    // atlas is drawn.
    sortAllChildren();
    transform();
    draw();
    if (gridActive) m_grid->afterDraw(this);
    sgmGLPopMatrix();
    setOrderOfArrival(0);
}

// Numbers a subtree in drawing order and returns the next free index: starting at 5, a child at z
// -1 gets 5, the parent 6 and a child at z 1 gets 7, returning 8.
unsigned int SGSpriteBatchNode::rebuildIndexInOrder(SGSprite* parent, unsigned int index) {
    SGArray* children = parent->getChildren();
    if (children != nullptr) {
        for (unsigned int i = 0; i < children->count(); ++i) {
            auto* child = dynamic_cast<SGSprite*>(children->objectAtIndex(i));
            if (child != nullptr && child->getZOrder() < 0) index = rebuildIndexInOrder(child, index);
        }
    }
    if (static_cast<SGNode*>(parent) != static_cast<SGNode*>(this)) {
        parent->setAtlasIndex(index);
        ++index;
    }
    if (children != nullptr) {
        for (unsigned int i = 0; i < children->count(); ++i) {
            auto* child = dynamic_cast<SGSprite*>(children->objectAtIndex(i));
            if (child != nullptr && child->getZOrder() >= 0) index = rebuildIndexInOrder(child, index);
        }
    }
    return index;
}

unsigned int SGSpriteBatchNode::highestAtlasIndexInChild(SGSprite* sprite) {
    SGArray* children = sprite->getChildren();
    // Follows the last child down to the deepest last descendant, taking it to hold the subtree's
    // highest index since children follow their parent in z order.
    if (children == nullptr || children->count() == 0) return sprite->getAtlasIndex();
    auto* last = dynamic_cast<SGSprite*>(children->lastObject());
    return last != nullptr ? highestAtlasIndexInChild(last) : sprite->getAtlasIndex();
}

unsigned int SGSpriteBatchNode::lowestAtlasIndexInChild(SGSprite* sprite) {
    SGArray* children = sprite->getChildren();
    // Follows the first child down in the same way, taking the deepest first descendant as the
    // lowest index.
    if (children == nullptr || children->count() == 0) return sprite->getAtlasIndex();
    auto* first = dynamic_cast<SGSprite*>(children->objectAtIndex(0));
    return first != nullptr ? lowestAtlasIndexInChild(first) : sprite->getAtlasIndex();
}

// Picks where a sprite's quad belongs from its place among its siblings, without changing
// anything.
unsigned int SGSpriteBatchNode::atlasIndexForChild(SGSprite* sprite, int z) {
    SGNode* parent = sprite->getParent();
    SGArray* brothers = parent != nullptr ? parent->getChildren() : nullptr;
    const unsigned int i = brothers != nullptr ? brothers->indexOfObject(sprite) : 0xFFFFFFFFu;
    SGSprite* previous = nullptr;
    if (i > 0 && i < 0xFFFFFFFFu) previous = dynamic_cast<SGSprite*>(brothers->objectAtIndex(i - 1));
    if (parent == this) {
        // A first direct child of the batch starts the atlas; later ones go after the previous
        // sibling's whole subtree.
        if (i == 0 || previous == nullptr) return 0;
        return highestAtlasIndexInChild(previous) + 1;
    }
    auto* parentSprite = dynamic_cast<SGSprite*>(parent);
    if (parentSprite == nullptr) return 0;
    if (i == 0 || previous == nullptr) {
        // A first child with negative z takes its parent's slot, pushing the parent back, e.g.
        // parent at 4 gives 4; otherwise it goes right after, at 5.
        return z < 0 ? parentSprite->getAtlasIndex() : parentSprite->getAtlasIndex() + 1;
    }
    // On the same side of zero as the previous sibling, the sprite follows that sibling's whole
    // subtree.
    if ((previous->getZOrder() < 0 && z < 0) || (previous->getZOrder() >= 0 && z >= 0)) {
        return highestAtlasIndexInChild(previous) + 1;
    }
    // The first non-negative child after negative ones goes right after its parent.
    return parentSprite->getAtlasIndex() + 1;
}

bool SGSpriteBatchNode::insertChild(SGSprite* sprite, unsigned int index) {
    // Only one growth is tried, for this sprite's own quad; each child checks again in its own
    // recursive call.
    if (m_textureAtlas->getTotalQuads() == m_textureAtlas->getCapacity() && !increaseAtlasCapacity()) {
        sgLog("SGSpriteBatchNode: the atlas is full; sprite not inserted");
        return false;
    }
    // An index past the end is clamped to the end so no gap opens in the atlas.
    if (index > m_descendants->count()) index = m_descendants->count();
    sprite->setBatchNode(this);
    sprite->setAtlasIndex(index);
    sprite->setDirty(true);
    const V3F_C4B_T2F_Quad quad = sprite->getQuad();
    m_textureAtlas->insertQuad(&quad, index);
    m_descendants->insertObject(sprite, index);
    // Every descendant after the inserted slot moves up by one: inserting at 2 into 5 descendants
    // makes the old 2 to 4 become 3 to 5.
    for (unsigned int j = index + 1; j < m_descendants->count(); ++j) {
        auto* later = static_cast<SGSprite*>(m_descendants->objectAtIndex(j));
        later->setAtlasIndex(later->getAtlasIndex() + 1);
    }
    if (SGArray* children = sprite->getChildren()) {
        for (unsigned int i = 0; i < children->count(); ++i) {
            auto* child = dynamic_cast<SGSprite*>(children->objectAtIndex(i));
            if (child == nullptr) break;
            // Each child is placed by z relative to its parent and siblings; the first failure
            // stops the walk and returns false.
            if (!insertChild(child, atlasIndexForChild(child, child->getZOrder()))) return false;
        }
    }
    return true;
}

bool SGSpriteBatchNode::insertQuadFromSprite(SGSprite* sprite, unsigned int index) {
    // Growth that fails (or cannot reach the index) stops here instead of retrying for ever.
    while (index >= m_textureAtlas->getCapacity() || m_textureAtlas->getCapacity() == m_textureAtlas->getTotalQuads()) {
        if (!increaseAtlasCapacity()) {
            sgLog("SGSpriteBatchNode: the atlas cannot grow to index %u; quad not inserted", index);
            return false;
        }
    }
    // Clamped to the quad count so the atlas stays without gaps; m_descendants is not touched
    // here.
    if (index > m_textureAtlas->getTotalQuads()) index = m_textureAtlas->getTotalQuads();
    sprite->setBatchNode(this);
    sprite->setAtlasIndex(index);
    const V3F_C4B_T2F_Quad quad = sprite->getQuad();
    m_textureAtlas->insertQuad(&quad, index);
    sprite->setDirty(true);
    // The quad is inserted first, then the sprite is marked dirty and refreshed through
    // updateTransform.
    sprite->updateTransform();
    return true;
}

bool SGSpriteBatchNode::updateQuadFromSprite(SGSprite* sprite, unsigned int index) {
    // Asks for the same room as an insert, though no quad is added.
    while (index >= m_textureAtlas->getCapacity() || m_textureAtlas->getCapacity() == m_textureAtlas->getTotalQuads()) {
        if (!increaseAtlasCapacity()) {
            sgLog("SGSpriteBatchNode: the atlas cannot grow to index %u; quad not updated", index);
            return false;
        }
    }
    sprite->setBatchNode(this);
    // The slot is taken over as given, without a clamp or shift of other sprites, and then filled
    // through updateTransform.
    sprite->setAtlasIndex(index);
    sprite->setDirty(true);
    sprite->updateTransform();
    return true;
}

SGSpriteBatchNode* SGSpriteBatchNode::addSpriteWithoutQuad(SGSprite* sprite, unsigned int z, int tag) {
    // The z value doubles as the atlas index; no quad is written here.
    sprite->setAtlasIndex(z);
    unsigned int i = 0;
    // Keeps m_descendants ordered by atlas index: with indices 0, 1 and 4, z 3 goes in at slot 2,
    // before the 4.
    while (i < m_descendants->count()) {
        auto* existing = static_cast<SGSprite*>(m_descendants->objectAtIndex(i));
        if (existing == nullptr || existing->getAtlasIndex() >= z) break;
        ++i;
    }
    m_descendants->insertObject(sprite, i);
    SGNode::addChildWithZOrderAndTag(sprite, int(z), tag);
    // Clears the reorder flag that adding the child may have raised, leaving the given indices as
    // they are.
    m_reorderChildDirty = false;
    return this;
}

}  // namespace sg2d
