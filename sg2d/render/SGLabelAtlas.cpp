/*
 * Builds a single-line text label from a grid of equal character cells in one texture, with one
 * textured quad per byte of text. The cell size and first character come either from arguments or
 * from a character-map dictionary file. setString stores the text, makes sure the atlas is large
 * enough and calls updateAtlasValues. That method maps each byte to a cell by subtracting the
 * start character and lays the quads out left to right from the origin.
 */
#include "SGLabelAtlas.h"

#include "sgLog.h"

#include <cstdio>
#include <cstring>

#include "SGDictionary.h"
#include "SGFileUtils.h"
#include "SGSpriteFrame.h"
#include "SGString.h"
#include "SGTexture2D.h"
#include "SGTextureAtlas.h"
#include "SGTextureCache.h"

namespace sg2d {

SGLabelAtlas* SGLabelAtlas::create(const char* text, const char* charMapFile, unsigned int itemWidth,
                                   unsigned int itemHeight, unsigned int startCharMap) {
    auto* label = new SGLabelAtlas();
    if (label->initWithStringAndFile(text, charMapFile, itemWidth, itemHeight, startCharMap)) {
        label->autorelease();
        return label;
    }
    // When init fails the object is released and null is returned, unlike createWithPlist.
    label->release();
    return nullptr;
}

SGLabelAtlas* SGLabelAtlas::createWithPlist(const char* text, const char* plistFile) {
    auto* label = new SGLabelAtlas();
    // A failed init still yields a usable label object, so this never returns null because of bad
    // input.
    if (!label->initWithStringAndPlist(text, plistFile)) {
        // Still a label, but an empty one that draws nothing.
        label->SGNodeRGBA::init();
    }
    label->autorelease();
    return label;
}

bool SGLabelAtlas::initWithStringAndFile(const char* text, const char* charMapFile, unsigned int itemWidth,
                                         unsigned int itemHeight, unsigned int startCharMap) {
    SGTexture2D* texture = SGTextureCache::sharedTextureCache()->addImage(charMapFile);
    return initWithStringAndTexture(text, texture, itemWidth, itemHeight, startCharMap);
}

bool SGLabelAtlas::initWithStringAndTexture(const char* text, SGTexture2D* texture, unsigned int itemWidth,
                                            unsigned int itemHeight, unsigned int startCharMap) {
    if (text == nullptr) text = "";
    // The atlas capacity starts at the initial text's byte count; a null text counts as empty.
    if (!SGAtlasNode::initWithTexture(texture, itemWidth, itemHeight, unsigned(std::strlen(text)))) return false;
    // This is set before setString because the quad update there reads it.
    m_mapStartChar = startCharMap;
    setString(text);
    return true;
}

bool SGLabelAtlas::initWithStringAndPlist(const char* text, const char* plistFile) {
    if (plistFile == nullptr) return false;
    const std::string path = SGFileUtils::sharedFileUtils()->fullPathForFilename(plistFile);
    SGDictionary* dict = SGDictionary::createWithContentsOfFile(path.c_str());
    if (dict == nullptr) {
        sgLog("SGLabelAtlas: cannot read the character map %s", plistFile);
        return false;
    }
    const std::size_t slash = path.rfind('/');
    // The texture file named in the map is looked up in the same folder as the map file.
    const std::string folder = (slash == std::string::npos ? path : path.substr(0, slash)) + "/";
    SGCharMapInfo info;
    if (!sgReadCharMap(dict, &info)) {
        sgLog("SGLabelAtlas: the character map %s lacks a value", plistFile);
        return false;
    }
    const std::string image = folder + info.textureFilename;
    const float scale = sgContentScale();
    // The map gives cell sizes in pixels, and they are stored in points. For example, 32 pixels at
    // content scale 2 becomes 16 points, and updateAtlasValues multiplies by the scale again for
    // texture coordinates.
    const auto itemWidth = unsigned(float(info.itemWidth) / scale);
    const auto itemHeight = unsigned(float(info.itemHeight) / scale);
    return initWithStringAndTexture(text, SGTextureCache::sharedTextureCache()->addImage(image.c_str()), itemWidth,
                                    itemHeight, unsigned(info.firstChar));
}

bool sgReadCharMap(SGDictionary* dict, SGCharMapInfo* info) {
    if (dict == nullptr || info == nullptr) return false;
    const SGString* textureName = dict->valueForKey("textureFilename");
    const SGString* width = dict->valueForKey("itemWidth");
    const SGString* height = dict->valueForKey("itemHeight");
    const SGString* first = dict->valueForKey("firstChar");
    // All four keys must be non-empty and both sizes must be positive; firstChar may be any
    // integer and is not checked.
    if (textureName->length() == 0 || width->length() == 0 || height->length() == 0 || first->length() == 0) {
        return false;
    }
    const int w = width->intValue();
    const int h = height->intValue();
    if (w <= 0 || h <= 0) return false;
    info->textureFilename = textureName->getString();
    info->itemWidth = w;
    info->itemHeight = h;
    info->firstChar = first->intValue();
    return true;
}

void SGLabelAtlas::updateAtlasValues() {
    // Returning here when there are no cells per row keeps the division and modulo below from
    // using zero.
    if (m_textureAtlas == nullptr || m_itemsPerRow == 0) return;
    const auto n = unsigned(m_string.size());
    SGTexture2D* texture = m_textureAtlas->getTexture();
    const float W = float(texture->getPixelsWide());
    const float H = float(texture->getPixelsHigh());
    float cellW = float(m_itemWidth);
    float cellH = float(m_itemHeight);
    if (!m_ignoreContentScaleFactor) {
        cellW *= sgContentScale();
        cellH *= sgContentScale();
    }
    V3F_C4B_T2F_Quad* quads = m_textureAtlas->getQuads();
    // When there are no quads or the text exceeds capacity, nothing is changed.
    if (quads == nullptr || n > m_textureAtlas->getCapacity()) return;
    const Color4B colour(m_displayedColor.r, m_displayedColor.g, m_displayedColor.b, m_displayedOpacity);
    for (unsigned int i = 0; i < n; ++i) {
        // The cell index is the byte minus the start character, wrapped to 0–255. For example,
        // with start '0' and ten cells per row, '7' is column 7 of row 0 and ':' is cell 10, which
        // is column 0 of row 1.
        const auto a = static_cast<unsigned char>(static_cast<unsigned char>(m_string[i]) - (m_mapStartChar & 0xFF));
        const unsigned int column = a % m_itemsPerRow;
        const unsigned int row = a / m_itemsPerRow;
        // Texture coordinates are fractions of the texture's pixel size. A 16-pixel cell in column
        // 7 of a 256-pixel-wide texture spans 0.4375 to 0.5.
        const float left = cellW * float(column) / W;
        const float right = left + cellW / W;
        const float top = cellH * float(row) / H;
        const float bottom = top + cellH / H;
        V3F_C4B_T2F_Quad& q = quads[i];
        // Row 0 starts at v = 0, and that edge goes to the top corners, whose vertices sit at y =
        // itemHeight.
        q.tl.texCoords = Tex2F{left, top};
        q.tr.texCoords = Tex2F{right, top};
        q.bl.texCoords = Tex2F{left, bottom};
        q.br.texCoords = Tex2F{right, bottom};
        // Positions use the unscaled item size in points, while the texture coordinates use the
        // scaled size.
        const float x0 = float(i * m_itemWidth);
        const float x1 = float((i + 1) * m_itemWidth);
        const float y1 = float(m_itemHeight);
        q.bl.vertices = Vertex3F{x0, 0.f, 0.f};
        q.br.vertices = Vertex3F{x1, 0.f, 0.f};
        q.tl.vertices = Vertex3F{x0, y1, 0.f};
        q.tr.vertices = Vertex3F{x1, y1, 0.f};
        q.tl.colors = q.tr.colors = q.bl.colors = q.br.colors = colour;
    }
    if (n > 0) {
        m_textureAtlas->setDirty(true);
        const unsigned int total = m_textureAtlas->getTotalQuads();
        // The quad count only grows here. A shorter string leaves extra quads, and m_quadsToDraw,
        // set by setString, limits drawing to the string's length.
        if (total < n) m_textureAtlas->increaseTotalQuadsWith(n - total);
    }
}

void SGLabelAtlas::setString(const char* label) {
    if (label == nullptr) label = "";
    const auto n = unsigned(std::strlen(label));
    if (m_textureAtlas == nullptr) return;
    // The atlas is resized only when the text is longer than both its current quad count and its
    // capacity.
    if (n > m_textureAtlas->getTotalQuads() && n > m_textureAtlas->getCapacity()) {
        if (!m_textureAtlas->resizeCapacity(n)) {
            // Too long for one atlas: keep what was shown.
            sgLog("SGLabelAtlas: %u characters do not fit one atlas", n);
            return;
        }
    }
    m_string = label;
    updateAtlasValues();
    // For example, "12:30" with 16-point cells is 80 points wide and one cell high.
    setContentSize(SGSize(float(n * m_itemWidth), float(m_itemHeight)));
    m_quadsToDraw = n;
}

}  // namespace sg2d
