// Text drawn from a character map: one cell per byte, cells in character-code order from a first character.
#pragma once

#include <string>

#include "SGAtlasNode.h"

namespace sg2d {

class SGDictionary;

// The values of a character-map property list; false (nothing set) when one is missing, mistyped or not a
// positive size. The image name is relative to the list's folder.
struct SGCharMapInfo {
    std::string textureFilename;
    int itemWidth = 0;
    int itemHeight = 0;
    int firstChar = 0;
};
bool sgReadCharMap(SGDictionary* dict, SGCharMapInfo* info);

class SGLabelAtlas : public SGAtlasNode, public SGLabelProtocol {
public:
    static SGLabelAtlas* create(const char* text, const char* charMapFile, unsigned int itemWidth,
                                unsigned int itemHeight, unsigned int startCharMap);
    static SGLabelAtlas* createWithPlist(const char* text, const char* plistFile);
    bool initWithStringAndFile(const char* text, const char* charMapFile, unsigned int itemWidth,
                               unsigned int itemHeight, unsigned int startCharMap);
    bool initWithStringAndTexture(const char* text, SGTexture2D* texture, unsigned int itemWidth,
                                  unsigned int itemHeight, unsigned int startCharMap);
    // False when the property list, one of its values or its image is missing: the label then stays empty
    // and draws nothing.
    bool initWithStringAndPlist(const char* text, const char* plistFile);

    void updateAtlasValues() override;
    void setString(const char* label) override;
    const char* getString() override { return m_string.c_str(); }

private:
    std::string m_string;
    unsigned int m_mapStartChar = 0;
};

}  // namespace sg2d
