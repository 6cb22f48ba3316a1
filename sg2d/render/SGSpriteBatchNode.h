// Draws every sprite of its subtree that shares its texture with one draw call, keeping one atlas quad per
// sprite in drawing order.
#pragma once

#include "SGNode.h"
#include "SGRenderProtocols.h"

namespace sg2d {

class SGArray;
class SGSprite;
class SGTextureAtlas;

constexpr unsigned int kSGDefaultSpriteBatchCapacity = 29;

class SGSpriteBatchNode : public SGNode, public SGTextureProtocol {
public:
    ~SGSpriteBatchNode() override;

    static SGSpriteBatchNode* createWithTexture(SGTexture2D* texture, unsigned int capacity);
    static SGSpriteBatchNode* create(const char* fileImage, unsigned int capacity);
    bool initWithTexture(SGTexture2D* texture, unsigned int capacity);
    bool initWithFile(const char* fileImage, unsigned int capacity);
    bool init() override;

    SGTexture2D* getTexture() override;
    void setTexture(SGTexture2D* texture) override;
    void setBlendFunc(BlendFunc blendFunc) override { m_blendFunc = blendFunc; }
    BlendFunc getBlendFunc() override { return m_blendFunc; }

    void addChild(SGNode* child) override;
    void addChildWithZOrder(SGNode* child, int z) override;
    // Only sprites on this batch's texture are taken; anything else is refused with a log line.
    void addChildWithZOrderAndTag(SGNode* child, int z, int tag) override;
    void removeChildWithCleanup(SGNode* child, bool cleanup) override;
    void removeChildAtIndex(unsigned int index, bool cleanup);
    void removeAllChildrenWithCleanup(bool cleanup) override;
    void reorderChild(SGNode* child, int z) override;
    void sortAllChildren() override;
    void draw() override;
    void visit() override;

    // False when the atlas cannot grow for the sprite (or a descendant): the subtree is then not batched.
    bool appendChild(SGSprite* sprite);
    void removeSpriteFromAtlas(SGSprite* sprite);
    void reorderBatch(bool reorder) { m_reorderChildDirty = reorder; }
    bool increaseAtlasCapacity();
    void swap(unsigned int oldIndex, unsigned int newIndex);
    void updateAtlasIndex(SGSprite* sprite, unsigned int* currentIndex);
    unsigned int rebuildIndexInOrder(SGSprite* parent, unsigned int index);
    unsigned int highestAtlasIndexInChild(SGSprite* sprite);
    unsigned int lowestAtlasIndexInChild(SGSprite* sprite);
    unsigned int atlasIndexForChild(SGSprite* sprite, int z);
    bool insertChild(SGSprite* sprite, unsigned int index);
    bool insertQuadFromSprite(SGSprite* sprite, unsigned int index);
    bool updateQuadFromSprite(SGSprite* sprite, unsigned int index);
    SGSpriteBatchNode* addSpriteWithoutQuad(SGSprite* sprite, unsigned int z, int tag);

    SGTextureAtlas* getTextureAtlas() const { return m_textureAtlas; }
    SGArray* getDescendants() const { return m_descendants; }
    // Whether a node may join this batch (a sprite on the batch's texture); logs why not.
    bool acceptsChild(SGNode* child, const char* where);

protected:
    void updateBlendFunc();

    SGTextureAtlas* m_textureAtlas = nullptr;
    BlendFunc m_blendFunc;
    SGArray* m_descendants = nullptr;
};

}  // namespace sg2d
