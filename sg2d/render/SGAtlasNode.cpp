/*
 * Draws a run of equal tiles from one texture through an SGTextureAtlas, tinted by a colour
 * uniform. Initialisation takes or loads the texture, builds the atlas and picks the blending mode
 * and the opacity-to-colour behaviour from whether the texture has premultiplied alpha. It also
 * counts how many tiles fit per row and per column. The colour setters keep the untinted colour
 * aside, so opacity can be folded into RGB for premultiplied textures and later undone. draw sends
 * the displayed colour and opacity as u_color and draws the first m_quadsToDraw quads.
 */
#include "SGAtlasNode.h"

#include "sgLog.h"

#include <cstdio>

#include "SGGLProgram.h"
#include "SGGLStateCache.h"
#include "SGShaderCache.h"
#include "SGTexture2D.h"
#include "SGTextureAtlas.h"
#include "SGTextureCache.h"

namespace sg2d {

SGAtlasNode::~SGAtlasNode() {
    if (m_textureAtlas != nullptr) m_textureAtlas->release();
}

SGAtlasNode* SGAtlasNode::create(const char* tile, unsigned int tileWidth, unsigned int tileHeight,
                                 unsigned int itemsToRender) {
    auto* node = new SGAtlasNode();
    if (node->initWithTileFile(tile, tileWidth, tileHeight, itemsToRender)) {
        node->autorelease();
        return node;
    }
    // A failed init drops the only reference, so the caller gets null.
    node->release();
    return nullptr;
}

bool SGAtlasNode::initWithTileFile(const char* tile, unsigned int tileWidth, unsigned int tileHeight,
                                   unsigned int itemsToRender) {
    SGTexture2D* texture = SGTextureCache::sharedTextureCache()->addImage(tile);
    return initWithTexture(texture, tileWidth, tileHeight, itemsToRender);
}

bool SGAtlasNode::initWithTexture(SGTexture2D* texture, unsigned int tileWidth, unsigned int tileHeight,
                                  unsigned int itemsToRender) {
    if (texture == nullptr) return false;
    if (!SGNodeRGBA::init()) return false;
    m_itemWidth = tileWidth;
    m_itemHeight = tileHeight;
    m_colorUnmodified = sgWHITE;
    m_opacityModifyRGB = true;
    // The default blend suits premultiplied alpha; updateBlendFunc switches it for straight-alpha
    // textures.
    m_blendFunc = BlendFunc{GL_ONE, GL_ONE_MINUS_SRC_ALPHA};
    auto* atlas = new SGTextureAtlas();
    if (!atlas->initWithTexture(texture, itemsToRender)) {
        atlas->release();
        return false;
    }
    setTextureAtlas(atlas);
    // setTextureAtlas has retained the atlas, so this drops the reference from new.
    atlas->release();
    updateBlendFunc();
    updateOpacityModifiesColor();
    calculateMaxItems();
    // For example, a 64-pixel-wide texture with 100-pixel tiles gives 0 per row. The node then
    // releases its atlas and init fails.
    if (m_itemsPerRow == 0 || m_itemsPerColumn == 0) {
        sgLog("SGAtlasNode: tiles of %u x %u do not fit the texture", tileWidth, tileHeight);
        setTextureAtlas(nullptr);
        return false;
    }
    m_quadsToDraw = itemsToRender;
    setShaderProgram(SGShaderCache::sharedShaderCache()->programForKey(kShader_PositionTexture_uColor));
    // Read after the program is set; -1 when no program was found.
    m_uniformColor = getShaderProgram() != nullptr
                         ? glGetUniformLocation(getShaderProgram()->getProgram(), "u_color")
                         : -1;
    return true;
}

// Counts whole tiles by truncation. For example, a 256×128 texture with 32×32 tiles gives 8 per
// row and 4 per column, and a width of 100 with 32-wide tiles gives 3. The flag chooses pixel size
// instead of content size.
void SGAtlasNode::calculateMaxItems() {
    SGTexture2D* texture = m_textureAtlas != nullptr ? m_textureAtlas->getTexture() : nullptr;
    if (texture == nullptr || m_itemWidth == 0 || m_itemHeight == 0) {
        m_itemsPerRow = m_itemsPerColumn = 0;
        return;
    }
    const SGSize size = m_ignoreContentScaleFactor ? texture->getContentSizeInPixels() : texture->getContentSize();
    m_itemsPerRow = unsigned(size.width / float(m_itemWidth));
    m_itemsPerColumn = unsigned(size.height / float(m_itemHeight));
}

void SGAtlasNode::setTextureAtlas(SGTextureAtlas* atlas) {
    if (atlas == m_textureAtlas) return;
    if (atlas != nullptr) atlas->retain();
    if (m_textureAtlas != nullptr) m_textureAtlas->release();
    m_textureAtlas = atlas;
}

SGTexture2D* SGAtlasNode::getTexture() {
    return m_textureAtlas != nullptr ? m_textureAtlas->getTexture() : nullptr;
}

void SGAtlasNode::setTexture(SGTexture2D* texture) {
    if (m_textureAtlas == nullptr) return;
    m_textureAtlas->setTexture(texture);
    updateBlendFunc();
    updateOpacityModifiesColor();
}

// Only switches to straight-alpha blending. For a premultiplied texture the current function,
// including one set by setBlendFunc, is left as it is.
void SGAtlasNode::updateBlendFunc() {
    SGTexture2D* texture = getTexture();
    if (texture != nullptr && !texture->hasPremultipliedAlpha()) {
        m_blendFunc = BlendFunc{GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA};
    }
}

void SGAtlasNode::updateOpacityModifiesColor() {
    SGTexture2D* texture = getTexture();
    m_opacityModifyRGB = texture != nullptr && texture->hasPremultipliedAlpha();
}

// With opacity folded in, each channel is scaled as an integer. For example, red 200 at opacity
// 128 becomes 200*128/255 = 100. The untinted colour is kept for getColor.
void SGAtlasNode::setColor(const Color3B& color) {
    Color3B tmp = color;
    m_colorUnmodified = color;
    if (m_opacityModifyRGB) {
        tmp.r = SGubyte(unsigned(tmp.r) * m_displayedOpacity / 255);
        tmp.g = SGubyte(unsigned(tmp.g) * m_displayedOpacity / 255);
        tmp.b = SGubyte(unsigned(tmp.b) * m_displayedOpacity / 255);
    }
    SGNodeRGBA::setColor(tmp);
}

const Color3B& SGAtlasNode::getColor() {
    if (m_opacityModifyRGB) return m_colorUnmodified;
    return SGNodeRGBA::getColor();
}

void SGAtlasNode::setOpacity(SGubyte opacity) {
    SGNodeRGBA::setOpacity(opacity);
    // Setting the untinted colour again rescales the stored RGB by the opacity now in effect.
    if (m_opacityModifyRGB) setColor(m_colorUnmodified);
}

void SGAtlasNode::setOpacityModifiesColor(bool modify) {
    // The colour is read before the flag flips, so the untinted value carries over the switch.
    const Color3B old = getColor();
    m_opacityModifyRGB = modify;
    setColor(old);
}

void SGAtlasNode::draw() {
    // A node without an atlas (failed set-up) draws nothing.
    if (m_textureAtlas == nullptr || getShaderProgram() == nullptr || m_quadsToDraw == 0) return;
    glStateEnable(m_glServerState);
    getShaderProgram()->use();
    getShaderProgram()->setUniformsForBuiltins();
    glStateBlendFunc(m_blendFunc.src, m_blendFunc.dst);
    // Scales colour and opacity from 0–255 to the 0–1 range that the uniform takes.
    const GLfloat colour[4] = {m_displayedColor.r / 255.f, m_displayedColor.g / 255.f, m_displayedColor.b / 255.f,
                               m_displayedOpacity / 255.f};
    getShaderProgram()->setUniformLocationWith4fv(m_uniformColor, colour, 1);
    m_textureAtlas->drawNumberOfQuads(m_quadsToDraw, 0);
}

}  // namespace sg2d
