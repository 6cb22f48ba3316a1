/*
 * Text drawn as a sprite: each label keeps its string and font settings and renders them into a
 * new texture whenever one of them changes. The create functions wrap an init call through
 * makeLabel, which autoreleases a label that initialised and releases one that failed. Every init
 * path sets the shader, stores the settings and then calls setString, so the first render already
 * uses them. Setters compare with the stored value and skip rendering when nothing changed.
 * Shadow, stroke and fill take an update flag, so several changes can be stored and rendered once.
 */
#include "SGLabelTTF.h"

#include <cstdio>

#include "SGGLProgram.h"
#include "SGShaderCache.h"
#include "SGSpriteFrame.h"

namespace sg2d {

namespace {
// Init is any callable that takes the new label and returns whether its setup worked; on false the
// label is released instead of autoreleased and null is returned.
template <class Init>
SGLabelTTF* makeLabel(Init init) {
    auto* label = new SGLabelTTF();
    if (init(label)) {
        label->autorelease();
        return label;
    }
    label->release();
    return nullptr;
}
}  // namespace

SGLabelTTF* SGLabelTTF::createDefault() {
    return makeLabel([](SGLabelTTF* l) { return l->init(); });
}
// Unlike initWithString, which aligns left, this factory centres the text horizontally and passes
// a zero size for the dimensions.
SGLabelTTF* SGLabelTTF::create(const char* text, const char* fontName, float fontSize) {
    return createWithDimensionsAndAlignments(text, fontName, SGSize(0, 0), kTextAlignmentCenter,
                                             kVerticalTextAlignmentTop, fontSize);
}
SGLabelTTF* SGLabelTTF::createWithDimensions(const char* text, const char* fontName, const SGSize& dimensions,
                                             TextAlignment hAlignment, float fontSize) {
    return createWithDimensionsAndAlignments(text, fontName, dimensions, hAlignment, kVerticalTextAlignmentTop,
                                             fontSize);
}
SGLabelTTF* SGLabelTTF::createWithDimensionsAndAlignments(const char* text, const char* fontName,
                                                          const SGSize& dimensions, TextAlignment hAlignment,
                                                          VerticalTextAlignment vAlignment, float fontSize) {
    return makeLabel([&](SGLabelTTF* l) {
        return l->initWithStringDimensionsAndAlignments(text, fontName, dimensions, hAlignment, vAlignment, fontSize);
    });
}
SGLabelTTF* SGLabelTTF::createWithFontDefinition(const char* text, const FontDefinition& definition) {
    return makeLabel([&](SGLabelTTF* l) { return l->initWithStringAndTextDefinition(text, definition); });
}

// The text is empty, and m_string also starts empty, so setString finds no change and renders
// nothing here: renderCount stays 0.
bool SGLabelTTF::init() {
    return initWithStringDimensionsAndAlignments("", "Helvetica", SGSize(0, 0), kTextAlignmentLeft,
                                                 kVerticalTextAlignmentTop, 12.f);
}
bool SGLabelTTF::initWithString(const char* text, const char* fontName, float fontSize) {
    return initWithStringDimensionsAndAlignments(text, fontName, SGSize(0, 0), kTextAlignmentLeft,
                                                 kVerticalTextAlignmentTop, fontSize);
}
bool SGLabelTTF::initWithStringAndDimensions(const char* text, const char* fontName, const SGSize& dimensions,
                                             TextAlignment hAlignment, float fontSize) {
    return initWithStringDimensionsAndAlignments(text, fontName, dimensions, hAlignment, kVerticalTextAlignmentTop,
                                                 fontSize);
}

bool SGLabelTTF::initWithStringDimensionsAndAlignments(const char* text, const char* fontName,
                                                       const SGSize& dimensions, TextAlignment hAlignment,
                                                       VerticalTextAlignment vAlignment, float fontSize) {
    // The base sprite must initialise first; its failure is passed up, so makeLabel releases the
    // label.
    if (!SGSprite::init()) return false;
    setShaderProgram(SGShaderCache::sharedShaderCache()->programForKey(kShader_PositionTextureColor));
    // Every setting is stored before setString so that its single render uses them; a null font
    // name is kept as an empty string.
    m_dimensions = dimensions;
    m_hAlignment = hAlignment;
    m_vAlignment = vAlignment;
    m_fontName = fontName != nullptr ? fontName : "";
    m_fontSize = fontSize;
    setString(text);
    return true;
}

bool SGLabelTTF::initWithStringAndTextDefinition(const char* text, const FontDefinition& definition) {
    if (!SGSprite::init()) return false;
    setShaderProgram(SGShaderCache::sharedShaderCache()->programForKey(kShader_PositionTextureColor));
    // Passing false keeps the definition from rendering, so setString below does the only render.
    updateWithTextDefinition(definition, false);
    setString(text);
    return true;
}

void SGLabelTTF::setString(const char* text) {
    // Null counts as empty text; an unchanged string returns before any render, so repeated calls
    // with the same text cost nothing.
    if (text == nullptr) text = "";
    if (m_string == text) return;
    m_string = text;
    updateTexture();
}

void SGLabelTTF::setHorizontalAlignment(TextAlignment alignment) {
    if (alignment == m_hAlignment) return;
    m_hAlignment = alignment;
    // With an empty string nothing is rendered; the stored alignment is used by the next render.
    if (!m_string.empty()) updateTexture();
}
void SGLabelTTF::setVerticalAlignment(VerticalTextAlignment alignment) {
    if (alignment == m_vAlignment) return;
    m_vAlignment = alignment;
    if (!m_string.empty()) updateTexture();
}
void SGLabelTTF::setDimensions(const SGSize& dimensions) {
    // Sizes are compared field by field; an equal size changes nothing.
    if (dimensions.width == m_dimensions.width && dimensions.height == m_dimensions.height) return;
    m_dimensions = dimensions;
    if (!m_string.empty()) updateTexture();
}
void SGLabelTTF::setFontSize(float size) {
    if (size == m_fontSize) return;
    m_fontSize = size;
    if (!m_string.empty()) updateTexture();
}
void SGLabelTTF::setFontName(const char* name) {
    // A null name is ignored and the current font kept; an equal name also skips the render.
    if (name == nullptr || m_fontName == name) return;
    m_fontName = name;
    if (!m_string.empty()) updateTexture();
}

void SGLabelTTF::enableShadow(const SGSize& offset, float opacity, float blur, bool update) {
    // changed is worked out against the old values before they are overwritten, so enabling again
    // with the same offset, opacity and blur renders nothing, even with update set.
    bool changed = !m_shadowEnabled;
    m_shadowEnabled = true;
    if (offset.width != m_shadowOffset.width || offset.height != m_shadowOffset.height) changed = true;
    if (opacity != m_shadowOpacity) changed = true;
    if (blur != m_shadowBlur) changed = true;
    m_shadowOffset = offset;
    m_shadowOpacity = opacity;
    m_shadowBlur = blur;
    // With update false the values are only stored for a later render; updateWithTextDefinition
    // depends on this to render once.
    if (changed && update) updateTexture();
}
void SGLabelTTF::disableShadow(bool update) {
    // Disabling keeps the stored offset, opacity and blur; a later enableShadow with the same
    // values still renders, because turning the flag on counts as a change.
    if (!m_shadowEnabled) return;
    m_shadowEnabled = false;
    if (update) updateTexture();
}
void SGLabelTTF::enableStroke(const Color3B& colour, float size, bool update) {
    bool changed = !m_strokeEnabled;
    m_strokeEnabled = true;
    // A difference in any colour channel or in the size forces a render when update is set.
    if (!(colour == m_strokeColor) || size != m_strokeSize) changed = true;
    m_strokeColor = colour;
    m_strokeSize = size;
    if (changed && update) updateTexture();
}
void SGLabelTTF::disableStroke(bool update) {
    if (!m_strokeEnabled) return;
    m_strokeEnabled = false;
    if (update) updateTexture();
}
void SGLabelTTF::setFontFillColor(const Color3B& colour, bool update) {
    // An equal colour returns at once, even with update set.
    if (colour == m_textFillColor) return;
    m_textFillColor = colour;
    if (update) updateTexture();
}

void SGLabelTTF::setTextDefinition(const FontDefinition* definition) {
    // A null definition changes nothing; otherwise every setting is replaced and the label is
    // rendered once.
    if (definition != nullptr) updateWithTextDefinition(*definition, true);
}

void SGLabelTTF::updateWithTextDefinition(const FontDefinition& definition, bool update) {
    // Fields are assigned directly, without the setters' comparisons, so nothing renders before
    // the end; the definition's integer font size becomes a float.
    m_dimensions = definition.m_dimensions;
    m_hAlignment = definition.m_alignment;
    m_vAlignment = definition.m_vertAlignment;
    m_fontName = definition.m_fontName;
    m_fontSize = float(definition.m_fontSize);
    // A definition with shadow or stroke off leaves the label's current shadow or stroke as it is;
    // only enabled ones are applied, each with update false.
    if (definition.m_shadow.m_shadowEnabled) {
        enableShadow(definition.m_shadow.m_shadowOffset, definition.m_shadow.m_shadowOpacity,
                     definition.m_shadow.m_shadowBlur, false);
    }
    if (definition.m_stroke.m_strokeEnabled) {
        enableStroke(definition.m_stroke.m_strokeColor, definition.m_stroke.m_strokeSize, false);
    }
    setFontFillColor(definition.m_fontFillColor, false);
    if (update) updateTexture();
}

FontDefinition SGLabelTTF::prepareTextDefinition(bool adjust) {
    // The scale is the content scale when adjusting and 1 otherwise, so getTextDefinition reports
    // points and updateTexture sends scaled values.
    const float s = adjust ? sgContentScale() : 1.f;
    FontDefinition d;
    // The font size is truncated after scaling: 12.5 at scale 2 gives 25, and 12.3 at scale 2
    // gives 24.
    d.m_fontSize = int(m_fontSize * s);
    d.m_fontName = m_fontName;
    d.m_alignment = m_hAlignment;
    d.m_vertAlignment = m_vAlignment;
    d.m_dimensions = SGSize(m_dimensions.width * s, m_dimensions.height * s);
    d.m_stroke.m_strokeEnabled = m_strokeEnabled;
    if (m_strokeEnabled) {
        d.m_stroke.m_strokeColor = m_strokeColor;
        // Stroke size and shadow offset are scaled, while shadow blur and opacity are copied
        // unscaled; a disabled effect leaves the record's own defaults.
        d.m_stroke.m_strokeSize = m_strokeSize * s;
    }
    d.m_shadow.m_shadowEnabled = m_shadowEnabled;
    if (m_shadowEnabled) {
        d.m_shadow.m_shadowBlur = m_shadowBlur;
        d.m_shadow.m_shadowOpacity = m_shadowOpacity;
        d.m_shadow.m_shadowOffset = SGSize(m_shadowOffset.width * s, m_shadowOffset.height * s);
    }
    d.m_fontFillColor = m_textFillColor;
    return d;
}

bool SGLabelTTF::updateTexture() {
    // Each call makes a new texture from the scaled definition; the counter below counts these
    // renders.
    auto* texture = new SGTexture2D();
    const FontDefinition definition = prepareTextDefinition(true);
    texture->initWithStringFontDefinition(m_string.c_str(), definition);
    ++m_renderCount;
    setTexture(texture);
    texture->release();
    // The rect keeps its default origin and takes the texture's content size, so the sprite shows
    // the whole rendered text.
    SGRect rect;
    rect.size = texture->getContentSize();
    setTextureRect(rect);
    // Always returns true.
    return true;
}

std::string SGLabelTTF::description() const {
    // snprintf truncates to fit the 256-byte buffer, so a very long font name is cut short in the
    // description.
    char text[256];
    std::snprintf(text, sizeof text, "<SGLabelTTF | FontName = %s, FontSize = %.1f>", m_fontName.c_str(),
                  double(m_fontSize));
    return text;
}

}  // namespace sg2d
