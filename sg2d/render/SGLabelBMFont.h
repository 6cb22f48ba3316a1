// Text from a bitmap font: a .fnt description (glyph rectangles, advances, kerning) over one page image,
// laid out as one sprite per character in a batch node.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "SGSpriteBatchNode.h"
#include "SGTexture2D.h"

namespace sg2d {

class SGSprite;

// One glyph from a char line. rect is in page-image pixels; the offsets place the glyph relative
// to the pen and the line top; xAdvance moves the pen. The three shorts are wrapped to 16 bits.
struct BMFontCharDefinition {
    unsigned int charID = 0;
    SGRect rect;
    short xOffset = 0;
    short yOffset = 0;
    short xAdvance = 0;
};

// Read from the info line in top, right, bottom, left order; it defaults to zeros when absent.
struct BMFontPadding {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

// A parsed .fnt file, shared between labels through the cache and kept alive by reference
// counting.
class SGBMFontConfiguration : public SGObject {
public:
    static SGBMFontConfiguration* create(const char* fntFile);
    bool initWithFNTfile(const char* fntFile);
    // Parses .fnt text; fntFile names the file the page image is looked up beside.
    void parseConfigText(const std::string& text, const char* fntFile);

    // Ids that have a definition. The label checks membership here before calling definitionFor.
    const std::set<unsigned int>& getCharacterSet() const { return m_characterSet; }
    const BMFontCharDefinition* definitionFor(unsigned int id) const;
    // The key is first << 16 | second; returns 0 when the pair has no entry.
    int kerningAmount(unsigned int key) const;
    std::string description() const;

    // Line height in pixels, held within the 16-bit signed range.
    int m_commonHeight = 0;
    BMFontPadding m_padding;
    // Full path of the page image, resolved beside the .fnt file.
    std::string m_atlasName;
    std::unordered_map<unsigned int, BMFontCharDefinition> m_fontDefs;
    std::unordered_map<unsigned int, int> m_kerning;
    std::set<unsigned int> m_characterSet;
};

// Returns the cached or newly parsed configuration without an added reference, or null for a null
// name or an unreadable file.
SGBMFontConfiguration* sgLoadFontConfiguration(const char* fntFile);
void sgPurgeFontConfigurationCache();

class SGLabelBMFont : public SGSpriteBatchNode, public SGLabelProtocol, public SGRGBAProtocol {
public:
    ~SGLabelBMFont() override;

    static SGLabelBMFont* createDefault();
    static SGLabelBMFont* create(const char* text, const char* fntFile);
    static SGLabelBMFont* createWithWidth(const char* text, const char* fntFile, float width);
    static SGLabelBMFont* createWithWidthAndAlignment(const char* text, const char* fntFile, float width,
                                                      TextAlignment alignment);
    static SGLabelBMFont* createWithFullOptions(const char* text, const char* fntFile, float width,
                                                TextAlignment alignment, const SGPoint& imageOffset);
    static void purgeCachedData();

    bool init() override;
    bool initWithString(const char* text, const char* fntFile, float width, TextAlignment alignment,
                        const SGPoint& imageOffset);

    void setString(const char* text) override;
    // Returns the UTF-8 text as last set, without the breaks the layout inserts.
    const char* getString() override { return m_initialStringUTF8.c_str(); }
    // With false, only the displayed text is replaced; the initial text and the wrap step are left
    // as they were.
    virtual void setStringUpdate(const char* text, bool needUpdateLabel);
    virtual void setCString(const char* text) { setString(text); }
    virtual void updateLabel();
    virtual void setAlignment(TextAlignment alignment);
    virtual void setWidth(float width);
    virtual void setLineBreakWithoutSpace(bool breakWithoutSpace);
    virtual void setUTF16String(const std::vector<unsigned short>& text, bool needUpdateLabel);

    void setScaleX(float s) override;
    void setScaleY(float s) override;
    void setScale(float s) override;
    void setAnchorPoint(const SGPoint& p) override;

    bool isOpacityModifyingColor() override { return m_isOpacityModifyRGB; }
    void setOpacityModifiesColor(bool modify) override;
    SGubyte getOpacity() override { return m_realOpacity; }
    SGubyte getDisplayedOpacity() override { return m_displayedOpacity; }
    void setOpacity(SGubyte opacity) override;
    void updateDisplayedOpacity(SGubyte parentOpacity) override;
    bool isCascadeOpacityEnabled() override { return false; }
    void setCascadeOpacityEnabled(bool enabled) override { m_cascadeOpacityEnabled = enabled; }
    const Color3B& getColor() override { return m_realColor; }
    const Color3B& getDisplayedColor() override { return m_displayedColor; }
    void setColor(const Color3B& color) override;
    void updateDisplayedColor(const Color3B& parentColor) override;
    bool isCascadeColorEnabled() override { return false; }
    void setCascadeColorEnabled(bool enabled) override { m_cascadeColorEnabled = enabled; }

    void setFntFile(const char* fntFile);
    const char* getFntFile() const { return m_fntFile.c_str(); }
    SGBMFontConfiguration* getConfiguration() const { return m_configuration; }
    int kerningAmountForFirst(unsigned short first, unsigned short second);
    float getLetterPosXLeft(SGSprite* sprite);
    float getLetterPosXRight(SGSprite* sprite);
    // The displayed text, with the line breaks the layout inserted.
    const std::vector<unsigned short>& getDisplayedText() const { return m_string; }

private:
    void createFontChars();

    // The displayed UTF-16 text. Each character's index here is the tag of its sprite.
    std::vector<unsigned short> m_string;
    std::string m_fntFile;
    // The text as set, and the starting point of every relayout.
    std::vector<unsigned short> m_initialString;
    std::string m_initialStringUTF8;
    // initWithString always overwrites this, and the create helpers pass left alignment unless
    // told otherwise.
    TextAlignment m_alignment = kTextAlignmentCenter;
    // Zero or below turns wrapping off.
    float m_width = -1.f;
    // Retained by the label and released on replacement or destruction.
    SGBMFontConfiguration* m_configuration = nullptr;
    bool m_lineBreakWithoutSpaces = false;
    SGPoint m_imageOffset;
    SGubyte m_displayedOpacity = 255;
    SGubyte m_realOpacity = 255;
    Color3B m_displayedColor = sgWHITE;
    Color3B m_realColor = sgWHITE;
    bool m_cascadeColorEnabled = true;
    bool m_cascadeOpacityEnabled = true;
    bool m_isOpacityModifyRGB = false;
    // A conversion buffer reused across calls, so it only allocates when a longer text arrives.
    std::vector<unsigned short> m_conversion;
};

}  // namespace sg2d
