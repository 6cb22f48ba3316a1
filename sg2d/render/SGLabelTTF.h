// Text in a system font: a sprite whose texture is the text rendered into an image, re-rendered whenever the
// text or a rendering setting changes.
#pragma once

#include <string>

#include "SGSprite.h"
#include "SGTexture2D.h"

namespace sg2d {

// A sprite whose texture is its own rendered text; setString and getString override base
// declarations.
class SGLabelTTF : public SGSprite, public SGLabelProtocol {
public:
    // Each factory returns an autoreleased label, or null when its init fails; createDefault gives
    // empty text in Helvetica at 12.
    static SGLabelTTF* createDefault();
    static SGLabelTTF* create(const char* text, const char* fontName, float fontSize);
    static SGLabelTTF* createWithDimensions(const char* text, const char* fontName, const SGSize& dimensions,
                                            TextAlignment hAlignment, float fontSize);
    static SGLabelTTF* createWithDimensionsAndAlignments(const char* text, const char* fontName,
                                                         const SGSize& dimensions, TextAlignment hAlignment,
                                                         VerticalTextAlignment vAlignment, float fontSize);
    static SGLabelTTF* createWithFontDefinition(const char* text, const FontDefinition& definition);

    // Every init stores its settings first and then sets the text, so a non-empty text renders
    // once with those settings.
    bool init() override;
    bool initWithString(const char* text, const char* fontName, float fontSize);
    bool initWithStringAndDimensions(const char* text, const char* fontName, const SGSize& dimensions,
                                     TextAlignment hAlignment, float fontSize);
    bool initWithStringDimensionsAndAlignments(const char* text, const char* fontName, const SGSize& dimensions,
                                               TextAlignment hAlignment, VerticalTextAlignment vAlignment,
                                               float fontSize);
    bool initWithStringAndTextDefinition(const char* text, const FontDefinition& definition);

    // Renders only when the text changes; null counts as empty.
    void setString(const char* text) override;
    const char* getString() override { return m_string.c_str(); }

    TextAlignment getHorizontalAlignment() const { return m_hAlignment; }
    // Each of these setters stores a changed value and re-renders only when the text is not empty.
    void setHorizontalAlignment(TextAlignment alignment);
    VerticalTextAlignment getVerticalAlignment() const { return m_vAlignment; }
    void setVerticalAlignment(VerticalTextAlignment alignment);
    const SGSize& getDimensions() const { return m_dimensions; }
    void setDimensions(const SGSize& dimensions);
    float getFontSize() const { return m_fontSize; }
    void setFontSize(float size);
    const char* getFontName() const { return m_fontName.c_str(); }
    void setFontName(const char* name);

    // With update false these only store their values, and a later render draws them.
    void enableShadow(const SGSize& offset, float opacity, float blur, bool update);
    void disableShadow(bool update);
    void enableStroke(const Color3B& colour, float size, bool update);
    void disableStroke(bool update);
    void setFontFillColor(const Color3B& colour, bool update);
    // Null is ignored; otherwise all settings are replaced and the text is rendered once.
    void setTextDefinition(const FontDefinition* definition);
    // The settings in points (unscaled); the caller owns the record.
    FontDefinition getTextDefinition() { return prepareTextDefinition(false); }
    // The settings as sent to the renderer: scaled to pixels when adjusting.
    FontDefinition prepareTextDefinition(bool adjustForResolution);
    std::string description() const;

    // Textures rendered by this label so far (tests show that unchanged settings render nothing).
    unsigned int renderCount() const { return m_renderCount; }

private:
    // Renders the current text with scaled settings into a new texture and sets it as the sprite's
    // texture and rect.
    bool updateTexture();
    // Assigns the definition's settings, and renders only when updateTexture is true.
    void updateWithTextDefinition(const FontDefinition& definition, bool updateTexture);

    // Kept in points; prepareTextDefinition scales these for rendering.
    SGSize m_dimensions;
    // Defaults before init; each init path overwrites them.
    TextAlignment m_hAlignment = kTextAlignmentCenter;
    VerticalTextAlignment m_vAlignment = kVerticalTextAlignmentTop;
    std::string m_fontName;
    float m_fontSize = 0.f;
    std::string m_string;
    // Shadow and stroke values are kept while disabled and are passed to rendering only when
    // enabled.
    bool m_shadowEnabled = false;
    SGSize m_shadowOffset;
    float m_shadowOpacity = 0.f;
    float m_shadowBlur = 0.f;
    bool m_strokeEnabled = false;
    Color3B m_strokeColor{0, 0, 0};
    float m_strokeSize = 0.f;
    // Compared before each change, so setting an equal fill colour skips the render.
    Color3B m_textFillColor = sgWHITE;
    // Incremented once per updateTexture call.
    unsigned int m_renderCount = 0;
};

}  // namespace sg2d
