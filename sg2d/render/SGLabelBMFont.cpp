/*
 * Parses bitmap-font description text into glyph rectangles, offsets, advances and kerning pairs,
 * and caches one parsed configuration per file name in a shared dictionary. A label built on it
 * lays out one sprite per UTF-16 character inside a sprite batch node. Setting text converts UTF-8
 * to UTF-16 and stores it as the initial string. updateLabel then copies that into the displayed
 * string, rebuilds sprites through createFontChars, inserts line breaks to fit a positive width,
 * and shifts each line for center or right alignment. Sprites are tagged with their index in the
 * displayed string, and every later layout step finds glyphs by that tag.
 */
#include "SGLabelBMFont.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "SGArray.h"
#include "SGDictionary.h"
#include "SGFileUtils.h"
#include "SGSprite.h"
#include "SGSpriteFrame.h"
#include "SGString.h"
#include "SGTextureAtlas.h"
#include "SGTextureCache.h"
#include "sgUTF.h"

namespace sg2d {

// ---- configuration ----

namespace {

// Configurations keyed by the file name exactly as passed; created on first load and emptied only
// by sgPurgeFontConfigurationCache.
SGDictionary* s_configurations = nullptr;

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Start of the value of "key=" when the key begins a word of the line; npos when the line lacks it.
std::size_t findKey(const std::string& line, const char* key) {
    const std::size_t length = std::strlen(key);
    std::size_t pos = 0;
    while ((pos = line.find(key, pos)) != std::string::npos) {
        // A match that is the tail of a longer word is skipped, and the search resumes one
        // character later, so each key is only found where it starts a word.
        if (pos == 0 || isBlank(line[pos - 1])) return pos + length;
        pos += 1;
    }
    return std::string::npos;
}

// The value text of a key, up to the next blank (or carriage return); empty when missing.
std::string valueOf(const std::string& line, const char* key) {
    // For the line `char id=65 x=10 y=4`, valueOf(line, "x=") finds the value start after "x=" and
    // stops at the blank, returning "10".
    const std::size_t start = findKey(line, key);
    if (start == std::string::npos) return {};
    std::size_t end = start;
    while (end < line.size() && !isBlank(line[end]) && line[end] != '\r') ++end;
    return line.substr(start, end - start);
}

// Missing or malformed numbers read as 0.
long intOf(const std::string& line, const char* key) {
    const std::string text = valueOf(line, key);
    // strtol stops at the first non-digit, so "12abc" reads as 12 and "abc" reads as 0.
    return text.empty() ? 0 : std::strtol(text.c_str(), nullptr, 10);
}
float floatOf(const std::string& line, const char* key) {
    const std::string text = valueOf(line, key);
    return text.empty() ? 0.f : std::strtof(text.c_str(), nullptr);
}
// Line heights and kerning amounts past 16 bits cannot be drawn in any texture; they are held to that range
// so that the layout's sums stay defined.
int boundedOf(const std::string& line, const char* key) {
    // For example, a lineHeight of 100000 is stored as 32767 and one of -50000 is stored as
    // -32768.
    return int(std::clamp(intOf(line, key), -32768L, 32767L));
}
short shortOf(const std::string& line, const char* key) {
    // Values wrap modulo 65536 instead of clamping: 70000 becomes 4464 and 40000 becomes -25536.
    return static_cast<short>(static_cast<std::uint16_t>(intOf(line, key) & 0xFFFF));
}

bool startsWith(const std::string& line, const char* prefix) {
    return line.compare(0, std::strlen(prefix), prefix) == 0;
}

}  // namespace

SGBMFontConfiguration* SGBMFontConfiguration::create(const char* fntFile) {
    auto* config = new SGBMFontConfiguration();
    if (config->initWithFNTfile(fntFile)) {
        config->autorelease();
        return config;
    }
    config->release();
    return nullptr;
}

bool SGBMFontConfiguration::initWithFNTfile(const char* fntFile) {
    m_fontDefs.clear();
    m_kerning.clear();
    m_characterSet.clear();
    if (fntFile == nullptr) return false;
    const std::string path = SGFileUtils::sharedFileUtils()->fullPathForFilename(fntFile);
    SGString* contents = SGString::createWithContentsOfFile(path.c_str());
    if (contents == nullptr) return false;
    parseConfigText(contents->getString(), fntFile);
    return true;
}

// Lines are split on '\n' only. A trailing '\r' is left in the line, but valueOf stops before it,
// so CRLF files read the same as LF files.
void SGBMFontConfiguration::parseConfigText(const std::string& text, const char* fntFile) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t end = text.find('\n', begin);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(begin, end - begin);
        begin = end + 1;
        if (startsWith(line, "info face")) {
            const std::string padding = valueOf(line, "padding=");
            int values[4] = {0, 0, 0, 0};
            // Padding is comma separated in top, right, bottom, left order. When fewer than four
            // numbers parse, the rest stay 0.
            if (!padding.empty()) std::sscanf(padding.c_str(), "%d,%d,%d,%d", &values[0], &values[1], &values[2], &values[3]);
            m_padding.top = values[0];
            m_padding.right = values[1];
            m_padding.bottom = values[2];
            m_padding.left = values[3];
        } else if (startsWith(line, "common lineHeight")) {
            m_commonHeight = boundedOf(line, "lineHeight=");
        } else if (startsWith(line, "page id")) {
            // The file name sits between quotes; unquoted names run to the next blank.
            std::string name;
            const std::size_t open = line.find('"');
            // If there is only an opening quote, close stays npos and the raw "file=" value is
            // used instead.
            const std::size_t close = open == std::string::npos ? std::string::npos : line.find('"', open + 1);
            if (close != std::string::npos) {
                name = line.substr(open + 1, close - open - 1);
            } else {
                name = valueOf(line, "file=");
            }
            if (!name.empty() && fntFile != nullptr) {
                // The image path is resolved beside the .fnt file. With a null fntFile,
                // m_atlasName keeps its previous value.
                m_atlasName = SGFileUtils::sharedFileUtils()->fullPathFromRelativeFile(name.c_str(), fntFile);
            }
        } else if (startsWith(line, "chars c")) {
            continue;
        } else if (startsWith(line, "char")) {
            // A line without an id defines nothing.
            if (findKey(line, "id=") == std::string::npos) continue;
            BMFontCharDefinition def;
            // Ids are kept as full unsigned values, but the label looks glyphs up by 16-bit UTF-16
            // units, so an id above 0xFFFF is stored yet never drawn.
            def.charID = unsigned(std::strtoul(valueOf(line, "id=").c_str(), nullptr, 10));
            def.rect = SGRect(floatOf(line, "x="), floatOf(line, "y="), floatOf(line, "width="), floatOf(line, "height="));
            // The negated comparisons also catch NaN from strtof, which fails every comparison.
            if (!(def.rect.size.width >= 0.f) || !(def.rect.size.height >= 0.f)) def.rect.size = SGSize(0, 0);
            def.xOffset = shortOf(line, "xoffset=");
            def.yOffset = shortOf(line, "yoffset=");
            def.xAdvance = shortOf(line, "xadvance=");
            m_fontDefs[def.charID] = def;  // a later definition of the same id wins
            m_characterSet.insert(def.charID);
        } else if (startsWith(line, "kerning first")) {
            if (findKey(line, "first=") == std::string::npos || findKey(line, "second=") == std::string::npos) continue;
            const auto first = unsigned(intOf(line, "first="));
            const auto second = unsigned(intOf(line, "second="));
            // The key packs first into the high 16 bits and second into the low 16. For example,
            // first 65 and second 86 give 0x00410056. A repeated pair keeps the last amount.
            m_kerning[(first << 16) | (second & 0xFFFF)] = boundedOf(line, "amount=");
        }
    }
}

// The returned pointer stays valid until the entry is erased or the map is cleared, as
// initWithFNTfile does when it reparses.
const BMFontCharDefinition* SGBMFontConfiguration::definitionFor(unsigned int id) const {
    auto it = m_fontDefs.find(id);
    return it == m_fontDefs.end() ? nullptr : &it->second;
}

int SGBMFontConfiguration::kerningAmount(unsigned int key) const {
    auto it = m_kerning.find(key);
    return it == m_kerning.end() ? 0 : it->second;
}

std::string SGBMFontConfiguration::description() const {
    char text[1024];
    std::snprintf(text, sizeof text, "<SGBMFontConfiguration = %08zX | Glphys:%d Kernings:%d | Image = %s>",
                  reinterpret_cast<std::size_t>(this), int(m_fontDefs.size()), int(m_kerning.size()),
                  m_atlasName.c_str());
    return text;
}

// Returns the cached object without adding a reference; callers that keep it must retain it, as
// the label does.
SGBMFontConfiguration* sgLoadFontConfiguration(const char* fntFile) {
    if (fntFile == nullptr) return nullptr;
    if (s_configurations == nullptr) s_configurations = new SGDictionary();
    // A key holding some other object type casts to null and is replaced by a fresh load.
    if (auto* cached = dynamic_cast<SGBMFontConfiguration*>(s_configurations->objectForKey(fntFile))) return cached;
    SGBMFontConfiguration* config = SGBMFontConfiguration::create(fntFile);
    // Failed loads are not cached, so a missing file is read again on each request.
    if (config != nullptr) s_configurations->setObject(config, fntFile);
    return config;
}

// Labels that retained a configuration keep it alive after the purge. Only the cache's references
// are dropped.
void sgPurgeFontConfigurationCache() {
    if (s_configurations != nullptr) {
        s_configurations->removeAllObjects();
        s_configurations->release();
        s_configurations = nullptr;
    }
}

// ---- label ----

namespace {
// Runs init on a new label. On success the label is autoreleased and returned; on failure it is
// released and null is returned.
template <class Init>
SGLabelBMFont* makeLabel(Init init) {
    auto* label = new SGLabelBMFont();
    if (init(label)) {
        label->autorelease();
        return label;
    }
    label->release();
    return nullptr;
}
}  // namespace

SGLabelBMFont::~SGLabelBMFont() {
    if (m_configuration != nullptr) m_configuration->release();
}

SGLabelBMFont* SGLabelBMFont::createDefault() {
    return makeLabel([](SGLabelBMFont* l) { return l->init(); });
}
SGLabelBMFont* SGLabelBMFont::create(const char* text, const char* fntFile) {
    // A width of -1 disables wrapping, because updateLabel wraps only when the width is above
    // zero.
    return createWithFullOptions(text, fntFile, -1.f, kTextAlignmentLeft, SGPoint(0, 0));
}
SGLabelBMFont* SGLabelBMFont::createWithWidth(const char* text, const char* fntFile, float width) {
    return createWithFullOptions(text, fntFile, width, kTextAlignmentLeft, SGPoint(0, 0));
}
SGLabelBMFont* SGLabelBMFont::createWithWidthAndAlignment(const char* text, const char* fntFile, float width,
                                                          TextAlignment alignment) {
    return createWithFullOptions(text, fntFile, width, alignment, SGPoint(0, 0));
}
SGLabelBMFont* SGLabelBMFont::createWithFullOptions(const char* text, const char* fntFile, float width,
                                                    TextAlignment alignment, const SGPoint& imageOffset) {
    return makeLabel([&](SGLabelBMFont* l) { return l->initWithString(text, fntFile, width, alignment, imageOffset); });
}

void SGLabelBMFont::purgeCachedData() { sgPurgeFontConfigurationCache(); }

bool SGLabelBMFont::init() {
    // With no font file, the label gets an empty placeholder texture and empty text.
    return initWithString(nullptr, nullptr, -1.f, kTextAlignmentLeft, SGPoint(0, 0));
}

bool SGLabelBMFont::initWithString(const char* text, const char* fntFile, float width, TextAlignment alignment,
                                   const SGPoint& imageOffset) {
    SGTexture2D* texture = nullptr;
    if (fntFile != nullptr) {
        SGBMFontConfiguration* config = sgLoadFontConfiguration(fntFile);
        // A font that fails to load returns false before any label state is changed.
        if (config == nullptr) return false;
        // The new configuration is retained before the old one is released, so reloading the same
        // configuration never drops its count to zero in between.
        config->retain();
        if (m_configuration != nullptr) m_configuration->release();
        m_configuration = config;
        m_fntFile = fntFile;
        texture = SGTextureCache::sharedTextureCache()->addImage(m_configuration->m_atlasName.c_str());
    }
    // The texture is null without a font, or when the cache cannot load the page image. A blank
    // texture keeps the batch node usable in both cases.
    if (texture == nullptr) {
        texture = new SGTexture2D();
        texture->autorelease();
    }
    if (text == nullptr) text = "";
    // The batch capacity is the UTF-8 byte count, which is never less than the UTF-16 unit count
    // that sets the number of sprites.
    SGSpriteBatchNode::initWithTexture(texture, unsigned(std::strlen(text)));
    m_width = width;
    m_alignment = alignment;
    m_displayedOpacity = m_realOpacity = 255;
    m_displayedColor = m_realColor = sgWHITE;
    m_cascadeOpacityEnabled = m_cascadeColorEnabled = true;
    m_contentSize = SGSize(0, 0);
    m_isOpacityModifyRGB = getTexture() != nullptr && getTexture()->hasPremultipliedAlpha();
    m_anchorPoint = SGPoint(0.5f, 0.5f);
    m_imageOffset = imageOffset;
    // Passing true stores this text as the initial string and runs the full layout, including wrap
    // and alignment.
    setStringUpdate(text, true);
    return true;
}

void SGLabelBMFont::setString(const char* text) { setStringUpdate(text, true); }

void SGLabelBMFont::setStringUpdate(const char* text, bool needUpdateLabel) {
    if (text == nullptr) text = "";
    // With false, the UTF-8 copy returned by getString is left unchanged.
    if (needUpdateLabel) m_initialStringUTF8 = text;
    // Converted into a buffer kept between calls: no allocation once it is large enough.
    const std::size_t bytes = std::strlen(text);
    // A UTF-16 result never has more units than the input has bytes; for example, "héllo" is 6
    // bytes and 5 units. So bytes is a sufficient output limit.
    m_conversion.resize(bytes + 1);
    const UTF8* src = reinterpret_cast<const UTF8*>(text);
    UTF16* dst = m_conversion.data();
    if (ConvertUTF8toUTF16(&src, src + bytes, &dst, m_conversion.data() + bytes, lenientConversion) != conversionOK) {
        // A failed conversion rewinds the output to its start, so invalid input becomes empty
        // text.
        dst = m_conversion.data();
    }
    m_conversion.resize(std::size_t(dst - m_conversion.data()));
    setUTF16String(m_conversion, needUpdateLabel);
}

void SGLabelBMFont::setUTF16String(const std::vector<unsigned short>& text, bool needUpdateLabel) {
    // With true, only m_initialString changes here. updateLabel later calls back with false, which
    // copies it into m_string and lays it out.
    if (needUpdateLabel) {
        m_initialString.assign(text.begin(), text.end());
    } else {
        m_string.assign(text.begin(), text.end());
    }
    // Every existing glyph is hidden first. createFontChars shows only the sprites whose tags it
    // reuses, so glyphs left over from a longer earlier string stay hidden.
    if (m_children != nullptr) {
        for (unsigned int i = 0; i < m_children->count(); ++i) {
            static_cast<SGNode*>(m_children->objectAtIndex(i))->setVisible(false);
        }
    }
    createFontChars();
    if (needUpdateLabel) updateLabel();
}

void SGLabelBMFont::createFontChars() {
    const auto n = unsigned(m_string.size());
    if (n == 0 || m_configuration == nullptr) {
        setContentSize(SGSize(0, 0));
        return;
    }
    const float scale = sgContentScale();
    unsigned int lines = 1;
    // A newline in the last position does not add a line.
    for (unsigned int i = 0; i + 1 < n; ++i) {
        if (m_string[i] == '\n') ++lines;
    }
    // 64 bits: a long text of tall lines or wide advances stays defined.
    const long long H = m_configuration->m_commonHeight;
    const long long totalHeight = H * (long long)lines;
    long long nextX = 0;
    // Y runs upward, so the first line sits highest. For example, with H = 32 and 3 lines, the
    // total height is 96 and the first line's nextY is 64.
    long long nextY = totalHeight - H;
    unsigned short previous = 0xFFFF;
    long long longestLine = 0;
    const BMFontCharDefinition* last = nullptr;
    SGTexture2D* texture = getTexture();
    for (unsigned int i = 0; i < n; ++i) {
        const unsigned short c = m_string[i];
        if (c == '\n') {
            nextX = 0;
            nextY -= H;
            continue;
        }
        const BMFontCharDefinition* def =
            m_configuration->m_characterSet.count(c) != 0 ? m_configuration->definitionFor(c) : nullptr;
        // Characters without a glyph, including newlines, get no sprite. This leaves gaps in the
        // tag numbering, which updateLabel steps over.
        if (def == nullptr) continue;
        // previous starts at 0xFFFF, so the first glyph's kerning key has 0xFFFF in its high half.
        const long long kerning = kerningAmountForFirst(previous, c);
        // The glyph rectangle is converted from image pixels to points by the content scale, then
        // shifted by the image offset.
        SGRect rect(def->rect.origin.x / scale + m_imageOffset.x, def->rect.origin.y / scale + m_imageOffset.y,
                    def->rect.size.width / scale, def->rect.size.height / scale);
        // Each sprite's tag and z order equal its character index, so a later layout reuses the
        // sprite at the same index.
        auto* sprite = static_cast<SGSprite*>(getChildByTag(int(i)));
        if (sprite != nullptr) {
            sprite->setVisible(true);
        } else {
            sprite = new SGSprite();
            sprite->initWithTextureRect(texture, rect);
            addChildWithZOrderAndTag(sprite, int(i), int(i));
            const bool taken = sprite->getParent() == this;
            sprite->release();  // a refused sprite goes here
            // Stopping here leaves the later characters without sprites. The content size then
            // covers only the glyphs placed.
            if (!taken) break;  // the atlas cannot take more characters
            sprite->setOpacityModifiesColor(m_isOpacityModifyRGB);
            sprite->updateDisplayedColor(m_displayedColor);
            sprite->updateDisplayedOpacity(m_displayedOpacity);
        }
        sprite->setTextureRectRotated(rect, false, rect.size);
        // This is the glyph center in pixels. For example, nextX 100, xOffset 2, width 20 and
        // kerning -3 give 100 + 2 + 10 - 3 = 109.
        const float x = float(nextX + def->xOffset) + def->rect.size.width * 0.5f + float(kerning);
        // yOffset is measured down from the line top, so it is subtracted from the top before
        // moving down half the glyph height.
        const float y = float(nextY + (H - def->yOffset)) - rect.size.height * 0.5f * scale;
        sprite->setPosition(SGPoint(x / scale, y / scale));
        nextX += def->xAdvance + kerning;
        previous = c;
        // This is the widest pen position over all lines, which becomes the content width.
        longestLine = std::max(longestLine, nextX);
        last = def;
    }
    float width = float(longestLine);
    if (last != nullptr && last->rect.size.width > float(last->xAdvance)) {
        width = float(longestLine) + last->rect.size.width - float(last->xAdvance);
    }
    setContentSize(SGSize(width / scale, float(totalHeight) / scale));
}

void SGLabelBMFont::updateLabel() {
    // Each update restarts from the text as set, so breaks inserted by an earlier wrap are
    // discarded.
    setUTF16String(m_initialString, false);
    // Wrapping walks the sprites in tag order alongside m_string. Each glyph is appended to the
    // current word, and a '\n' is inserted where a glyph's right edge passes m_width from the line
    // start. The result is laid out again.
    if (m_width > 0.f && m_children != nullptr) {
        const auto length = unsigned(m_string.size());
        std::vector<unsigned short> lastWord;
        std::vector<unsigned short> result;
        lastWord.reserve(length);
        result.reserve(length * 2);
        unsigned int i = 0;
        unsigned int skip = 0;
        float startOfWord = -1.f;
        float startOfLine = -1.f;
        bool startOfWordSet = false;
        bool startOfLineSet = false;
        const unsigned int childCount = m_children->count();
        for (int j = 0; j < int(childCount); ++j) {
            SGSprite* sprite = nullptr;
            unsigned int k = 0;
            // k counts the missing tags before the next sprite, such as a newline or a character
            // without a glyph. skip keeps the running total, so j + skip + k is the string index
            // of the sprite found.
            while (unsigned(j) + skip + k <= length) {
                sprite = static_cast<SGSprite*>(getChildByTag(int(unsigned(j) + skip + k)));
                if (sprite != nullptr) break;
                ++k;
            }
            if (sprite == nullptr) break;
            skip += k;
            // Hidden sprites belong to text longer than the current one and are passed over
            // without consuming a character.
            if (!sprite->isVisible()) continue;
            if (i >= length) break;
            unsigned short c = m_string[i];
            if (!startOfWordSet) {
                // Edges include the node's x scale, so m_width is compared in scaled units. This
                // is why the scale setters run the layout again.
                startOfWord = getLetterPosXLeft(sprite);
                startOfWordSet = true;
            }
            // This glyph opens the line: nothing may break before it.
            bool firstOnLine = !startOfLineSet;
            if (!startOfLineSet) {
                startOfLine = startOfWord;
                startOfLineSet = true;
            }
            if (c == '\n') {
                sgUTF16TrimTrailingSpaces(lastWord);
                lastWord.push_back('\n');
                result.insert(result.end(), lastWord.begin(), lastWord.end());
                lastWord.clear();
                // The gap k covers the newline itself, so i moves on to the character of the
                // sprite just found.
                i += k;
                if (i >= length) break;
                c = m_string[i];
                // This glyph starts the new line.
                startOfWord = getLetterPosXLeft(sprite);
                startOfLine = startOfWord;
                firstOnLine = true;
            }
            // A space ends the word: the word and the space are committed to result together.
            if (sgIsUnicodeSpace(c)) {
                lastWord.push_back(c);
                result.insert(result.end(), lastWord.begin(), lastWord.end());
                lastWord.clear();
                startOfWordSet = false;
                startOfWord = -1.f;
                ++i;
                continue;
            }
            // The first glyph on a line is never moved, so a glyph wider than m_width stays put
            // instead of breaking forever.
            if (getLetterPosXRight(sprite) - startOfLine > m_width && !firstOnLine) {
                // Breaking at spaces keeps the unfinished word in lastWord. Trailing spaces are
                // trimmed from result before the new line, so the whole word moves down. The next
                // glyph then resets the line start to the word's start.
                if (!m_lineBreakWithoutSpaces) {
                    lastWord.push_back(c);
                    // If result holds only spaces, it is emptied, so the text does not begin with
                    // a blank line.
                    if (sgUTF16FindLastNotChar(result, ' ') != -1) {
                        sgUTF16TrimTrailingSpaces(result);
                    } else {
                        result.clear();
                    }
                    if (!result.empty()) result.push_back('\n');
                    startOfLineSet = false;
                    startOfLine = -1.f;
                    ++i;
                } else {
                    sgUTF16TrimTrailingSpaces(lastWord);
                    lastWord.push_back('\n');
                    result.insert(result.end(), lastWord.begin(), lastWord.end());
                    lastWord.clear();
                    startOfWordSet = startOfLineSet = false;
                    startOfWord = startOfLine = -1.f;
                    if (i >= length) break;
                    // i is not advanced. The same sprite is handled again as firstOnLine, so it
                    // cannot break a second time.
                    --j;  // the same glyph opens the next line
                }
                continue;
            }
            lastWord.push_back(c);
            ++i;
        }
        result.insert(result.end(), lastWord.begin(), lastWord.end());
        // The false flag lays out the wrapped text without calling updateLabel again.
        setUTF16String(result, false);
    }

    // Alignment finds each line's last glyph by tag and moves the whole line so its right edge
    // lines up with the content width, either centered or flush right.
    if (m_alignment != kTextAlignmentLeft) {
        int i = 0;
        int lineNumber = 0;
        std::vector<unsigned short> lastLine;
        const auto length = int(m_string.size());
        for (int ctr = 0; ctr <= length; ++ctr) {
            if (ctr == length || m_string[std::size_t(ctr)] == '\n') {
                const int lineLength = int(lastLine.size());
                if (lineLength == 0) {
                    ++lineNumber;
                    continue;
                }
                // i counts the characters in earlier lines and lineNumber counts the newlines
                // passed, so their sum is the string index. For "ab\ncd", the second line gives 2
                // + 2 - 1 + 1 = 4, the tag of 'd'.
                const int index = i + lineLength - 1 + lineNumber;
                if (index < 0) continue;
                auto* lastChar = static_cast<SGSprite*>(getChildByTag(index));
                if (lastChar == nullptr) continue;
                // The line width is the last glyph's right edge, assuming the glyph is centered on
                // its position.
                const float lineWidth = lastChar->getPosition().x + lastChar->getContentSize().width / 2.f;
                float shift = 0.f;
                if (m_alignment == kTextAlignmentCenter) {
                    // For example, a content width of 200 and a line width of 120 shift the line
                    // by 40 when centered, or by 80 when right aligned.
                    shift = getContentSize().width / 2.f - lineWidth / 2.f;
                } else if (m_alignment == kTextAlignmentRight) {
                    shift = getContentSize().width - lineWidth;
                }
                if (shift != 0.f) {
                    for (int j = 0; j < lineLength; ++j) {
                        auto* character = static_cast<SGSprite*>(getChildByTag(i + lineNumber + j));
                        if (character != nullptr) {
                            character->setPosition(SGPoint(character->getPosition().x + shift,
                                                           character->getPosition().y));
                        }
                    }
                }
                i += lineLength;
                ++lineNumber;
                lastLine.clear();
                continue;
            }
            lastLine.push_back(m_string[std::size_t(ctr)]);
        }
    }
}

void SGLabelBMFont::setAlignment(TextAlignment alignment) {
    m_alignment = alignment;
    updateLabel();
}
void SGLabelBMFont::setWidth(float width) {
    m_width = width;
    updateLabel();
}
void SGLabelBMFont::setLineBreakWithoutSpace(bool breakWithoutSpace) {
    m_lineBreakWithoutSpaces = breakWithoutSpace;
    updateLabel();
}
void SGLabelBMFont::setScaleX(float s) { SGNode::setScaleX(s); updateLabel(); }
void SGLabelBMFont::setScaleY(float s) { SGNode::setScaleY(s); updateLabel(); }
void SGLabelBMFont::setScale(float s) { SGNode::setScale(s); updateLabel(); }
void SGLabelBMFont::setAnchorPoint(const SGPoint& p) {
    // An unchanged anchor skips the relayout.
    if (p.equals(m_anchorPoint)) return;
    SGNode::setAnchorPoint(p);
    updateLabel();
}

void SGLabelBMFont::setFntFile(const char* fntFile) {
    // Comparing against the stored name avoids reloading the current font.
    if (fntFile == nullptr || m_fntFile == fntFile) return;
    SGBMFontConfiguration* config = sgLoadFontConfiguration(fntFile);
    if (config == nullptr) return;
    m_fntFile = fntFile;
    config->retain();
    if (m_configuration != nullptr) m_configuration->release();
    m_configuration = config;
    setTexture(SGTextureCache::sharedTextureCache()->addImage(m_configuration->m_atlasName.c_str()));
    // The current displayed text, with any breaks it already has, is laid out with the new
    // metrics. Wrapping and alignment are not rerun.
    createFontChars();
}

int SGLabelBMFont::kerningAmountForFirst(unsigned short first, unsigned short second) {
    if (m_configuration == nullptr) return 0;
    // Uses the same packing as the parser: first in the high 16 bits and second in the low 16.
    return m_configuration->kerningAmount((unsigned(first) << 16) | unsigned(second));
}

float SGLabelBMFont::getLetterPosXLeft(SGSprite* sprite) {
    // The same anchor fraction is used on both sides, so the span from left to right edge is
    // symmetric about the position.
    return sprite->getPosition().x * m_scaleX - sprite->getContentSize().width * m_scaleX * sprite->getAnchorPoint().x;
}
float SGLabelBMFont::getLetterPosXRight(SGSprite* sprite) {
    return sprite->getPosition().x * m_scaleX + sprite->getContentSize().width * m_scaleX * sprite->getAnchorPoint().x;
}

void SGLabelBMFont::setOpacityModifiesColor(bool modify) {
    m_isOpacityModifyRGB = modify;
    if (m_children == nullptr) return;
    for (unsigned int i = 0; i < m_children->count(); ++i) {
        if (auto* rgba = dynamic_cast<SGRGBAProtocol*>(m_children->objectAtIndex(i))) rgba->setOpacityModifiesColor(modify);
    }
}

void SGLabelBMFont::setOpacity(SGubyte opacity) {
    m_displayedOpacity = m_realOpacity = opacity;
    if (m_cascadeOpacityEnabled) {
        SGubyte parentOpacity = 255;
        auto* parent = dynamic_cast<SGRGBAProtocol*>(m_parent);
        if (parent != nullptr && parent->isCascadeOpacityEnabled()) parentOpacity = parent->getDisplayedOpacity();
        // The parent's displayed opacity counts only when the parent cascades; otherwise 255
        // leaves the real value unchanged.
        updateDisplayedOpacity(parentOpacity);
    }
}

void SGLabelBMFont::updateDisplayedOpacity(SGubyte parentOpacity) {
    // For example, real opacity 200 under a parent at 128 gives 200 × 128 / 255 ≈ 100.4, truncated
    // to 100.
    m_displayedOpacity = SGubyte(double(m_realOpacity) * double(parentOpacity) / 255.0);
    if (m_children == nullptr) return;
    for (unsigned int i = 0; i < m_children->count(); ++i) {
        if (auto* sprite = dynamic_cast<SGSprite*>(m_children->objectAtIndex(i))) {
            sprite->updateDisplayedOpacity(m_displayedOpacity);
        }
    }
}

void SGLabelBMFont::setColor(const Color3B& color) {
    m_displayedColor = m_realColor = color;
    if (m_cascadeColorEnabled) {
        Color3B parentColor = sgWHITE;
        auto* parent = dynamic_cast<SGRGBAProtocol*>(m_parent);
        if (parent != nullptr && parent->isCascadeColorEnabled()) parentColor = parent->getDisplayedColor();
        updateDisplayedColor(parentColor);
    }
}

void SGLabelBMFont::updateDisplayedColor(const Color3B& parentColor) {
    // Each channel is scaled the same way as opacity: real value times parent value over 255,
    // truncated.
    m_displayedColor.r = SGubyte(double(m_realColor.r) * double(parentColor.r) / 255.0);
    m_displayedColor.g = SGubyte(double(m_realColor.g) * double(parentColor.g) / 255.0);
    m_displayedColor.b = SGubyte(double(m_realColor.b) * double(parentColor.b) / 255.0);
    if (m_children == nullptr) return;
    for (unsigned int i = 0; i < m_children->count(); ++i) {
        if (auto* sprite = dynamic_cast<SGSprite*>(m_children->objectAtIndex(i))) {
            sprite->updateDisplayedColor(m_displayedColor);
        }
    }
}

}  // namespace sg2d
