// A grid of equal tiles cut from one texture, drawn from a texture atlas and tinted through a colour uniform.
#pragma once

#include "SGNode.h"
#include "SGRenderProtocols.h"

namespace sg2d {

class SGTextureAtlas;

class SGAtlasNode : public SGNodeRGBA, public SGTextureProtocol {
public:
    ~SGAtlasNode() override;

    static SGAtlasNode* create(const char* tile, unsigned int tileWidth, unsigned int tileHeight,
                               unsigned int itemsToRender);
    bool initWithTileFile(const char* tile, unsigned int tileWidth, unsigned int tileHeight,
                          unsigned int itemsToRender);
    // Fails without a texture, with a zero tile size, with a tile larger than the texture and when the atlas
    // cannot be made: such a node would have no cell to show.
    bool initWithTexture(SGTexture2D* texture, unsigned int tileWidth, unsigned int tileHeight,
                         unsigned int itemsToRender);

    virtual SGTextureAtlas* getTextureAtlas() { return m_textureAtlas; }
    virtual void setTextureAtlas(SGTextureAtlas* atlas);
    BlendFunc getBlendFunc() override { return m_blendFunc; }
    void setBlendFunc(BlendFunc blendFunc) override { m_blendFunc = blendFunc; }
    virtual unsigned int getQuadsToDraw() { return m_quadsToDraw; }
    virtual void setQuadsToDraw(unsigned int quads) { m_quadsToDraw = quads; }
    virtual void updateAtlasValues() {}
    SGTexture2D* getTexture() override;
    void setTexture(SGTexture2D* texture) override;

    void draw() override;
    void setOpacity(SGubyte opacity) override;
    const Color3B& getColor() override;
    void setColor(const Color3B& color) override;
    void setOpacityModifiesColor(bool modify) override;
    bool isOpacityModifyingColor() override { return m_opacityModifyRGB; }

    void setIgnoreContentScaleFactor(bool ignore) { m_ignoreContentScaleFactor = ignore; }
    unsigned int getItemsPerRow() const { return m_itemsPerRow; }
    unsigned int getItemsPerColumn() const { return m_itemsPerColumn; }

protected:
    void calculateMaxItems();
    void updateBlendFunc();
    void updateOpacityModifiesColor();

    unsigned int m_itemsPerRow = 0;
    unsigned int m_itemsPerColumn = 0;
    unsigned int m_itemWidth = 0;
    unsigned int m_itemHeight = 0;
    Color3B m_colorUnmodified = sgWHITE;
    SGTextureAtlas* m_textureAtlas = nullptr;
    bool m_opacityModifyRGB = false;
    BlendFunc m_blendFunc;
    unsigned int m_quadsToDraw = 0;
    int m_uniformColor = -1;
    bool m_ignoreContentScaleFactor = false;
};

}  // namespace sg2d
