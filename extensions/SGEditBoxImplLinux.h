// The desktop implementation of the edit box: two labels show the text (or the placeholder) while the box
// is inactive; while editing, a field drawn inside the box (text, caret, underlined provisional text)
// takes typed text from the text-input dispatcher, which the platform layer feeds from SDL text input.
#pragma once

#include <string>

#include "SGEditBox.h"
#include "SGEditBoxText.h"

namespace sg2d {
class SGLabelTTF;
class SGLayerColor;
}  // namespace sg2d

namespace sg2d::extension {

class SGEditBoxImplLinux;

// The field shown while editing; attached to the text-input dispatcher for as long as it edits.
class SGEditBoxFieldLinux : public SGNode, public SGIMEDelegate {
public:
    static constexpr float kInset = 5.f;

    explicit SGEditBoxFieldLinux(SGEditBoxImplLinux* owner);
    ~SGEditBoxFieldLinux() override;
    bool initField();

    bool canAttachToIME() override { return true; }
    bool canDetachFromIME() override { return true; }
    void onDetachedFromIME() override;
    void insertText(const char* text, int length) override;
    void deleteBackward() override;
    void setMarkedText(const char* text, int length) override;
    void onEditingKey(SGIMEEditingKey key) override;
    const char* getContentText() override { return m_text.text().c_str(); }

    bool isEditing() const { return m_editing; }
    // Starts editing: attaches, opens text input; false when the dispatcher refuses.
    bool beginEditing();
    // Ends editing as the return key does (callbacks included); nothing when not editing.
    void endEditing();
    // Detaches without callbacks (the box is going away).
    void abandon();

    SGEditBoxText& model() { return m_text; }
    // Lays out text, caret and underline for the current text, size, font and secure flag.
    void refresh();

    SGLabelTTF* getTextLabel() const { return m_label; }
    SGLayerColor* getCaret() const { return m_caret; }
    SGLayerColor* getUnderline() const { return m_underline; }
    // The caret's x in the field and how far the text is scrolled left to keep it in view.
    float caretX() const { return m_caretX; }
    float scroll() const { return m_scroll; }

private:
    float measure(const std::string& text);
    void textChanged();

    SGEditBoxImplLinux* m_owner;
    SGEditBoxText m_text;
    bool m_editing = false;
    SGLabelTTF* m_label = nullptr;
    SGLabelTTF* m_measure = nullptr;
    SGLayerColor* m_caret = nullptr;
    SGLayerColor* m_underline = nullptr;
    float m_caretX = 0.f;
    float m_scroll = 0.f;
};

class SGEditBoxImplLinux : public SGEditBoxImpl {
public:
    static constexpr Color3B kPlaceholderColour{166, 166, 166};
    // Tag of the view's keyboard move on the running scene.
    static constexpr int kKeyboardMoveTag = 0x5E1D0001;

    explicit SGEditBoxImplLinux(SGEditBox* editBox);
    ~SGEditBoxImplLinux() override;
    static SGEditBoxImplLinux* create(SGEditBox* editBox);

    bool initWithSize(const SGSize& size) override;
    void setFont(const char* name, int size) override;
    void setFontColor(const Color3B& colour) override;
    void setPlaceholderFont(const char* name, int size) override;
    void setPlaceholderFontColor(const Color3B& colour) override;
    void setInputMode(EditBoxInputMode mode) override { m_inputMode = mode; }
    void setInputFlag(EditBoxInputFlag flag) override;
    void setMaxLength(int length) override;
    int getMaxLength() override { return m_maxLength; }
    void setReturnType(KeyboardReturnType type) override { m_returnType = type; }
    bool isEditing() override;
    void setText(const char* text) override;
    const char* getText() override;
    void setPlaceHolder(const char* text) override;
    void doAnimationWhenKeyboardMove(float duration, float distance) override;
    void openKeyboard() override;
    void closeKeyboard() override;
    void setPosition(const SGPoint& position) override;
    void setVisible(bool visible) override { (void)visible; }
    void setContentSize(const SGSize& size) override;
    void setAnchorPoint(const SGPoint& anchor) override;
    void visit() override {}
    void onEnter() override;
    void onEndEditing() override;

    // Called by the field.
    void fieldBeganEditing();
    void fieldEndedEditing();
    void fieldTextChanged();
    // The box in frame pixels (y down), handed to the view for the input method.
    SGRect boxInFramePixels();

    bool isSecure() const { return m_secure; }
    const std::string& fontName() const { return m_fontName; }
    int fontSize() const { return m_fontSize; }
    Color3B fontColour() const { return m_fontColour; }
    const SGSize& contentSize() const { return m_contentSize; }
    SGLabelTTF* getLabel() const { return m_label; }
    SGLabelTTF* getPlaceholderLabel() const { return m_placeholderLabel; }
    SGEditBoxFieldLinux* getField() const { return m_field; }
    EditBoxInputMode getInputMode() const { return m_inputMode; }
    KeyboardReturnType getReturnType() const { return m_returnType; }

private:
    void createLabels(const SGSize& size);
    void showInactiveText(const std::string& text);
    void placeLabels();

    SGLabelTTF* m_label = nullptr;
    SGLabelTTF* m_placeholderLabel = nullptr;
    SGSize m_contentSize;
    SGPoint m_position;
    SGPoint m_anchorPoint{0.5f, 0.5f};
    SGEditBoxFieldLinux* m_field = nullptr;
    int m_maxLength = -1;
    bool m_secure = false;
    EditBoxInputMode m_inputMode = kEditBoxInputModeAny;
    KeyboardReturnType m_returnType = kKeyboardReturnTypeDefault;
    std::string m_fontName;
    int m_fontSize = 0;
    Color3B m_fontColour = sgWHITE;
};

}  // namespace sg2d::extension
