// A single-line text input drawn in the scene: a button whose background is a nine-slice sprite. A tap
// starts editing through the platform implementation; the box decides when the view must make room for an
// on-screen keyboard.
#pragma once

#include <string>

#include "SGControlButton.h"
#include "SGIMEDispatcher.h"

namespace sg2d::extension {

// Stored by SGEditBox and passed unchanged to the implementation through setInputMode.
enum EditBoxInputMode : int {
    kEditBoxInputModeAny = 0,
    kEditBoxInputModeEmailAddr = 1,
    kEditBoxInputModeNumeric = 2,
    kEditBoxInputModePhoneNumber = 3,
    kEditBoxInputModeUrl = 4,
    kEditBoxInputModeDecimal = 5,
    kEditBoxInputModeSingleLine = 6,
};

// The Linux implementation acts only on kEditBoxInputFlagPassword, which turns on dotted display;
// the other flags have no effect there.
enum EditBoxInputFlag : int {
    kEditBoxInputFlagPassword = 0,
    kEditBoxInputFlagSensitive = 1,
    kEditBoxInputFlagInitialCapsWord = 2,
    kEditBoxInputFlagInitialCapsSentence = 3,
    kEditBoxInputFlagInitialCapsAllCharacters = 4,
};

// Stored by SGEditBox and passed to the implementation through setReturnType.
enum KeyboardReturnType : int {
    kKeyboardReturnTypeDefault = 0,
    kKeyboardReturnTypeDone = 1,
    kKeyboardReturnTypeSend = 2,
    kKeyboardReturnTypeSearch = 3,
    kKeyboardReturnTypeGo = 4,
};

class SGEditBox;

// Receives editing events. The begin, end and text-change hooks do nothing by default. onReturnKey
// is pure, so every delegate must define it; on Linux it is called at the end of every edit, right
// after onEditingEnded.
class SGEditBoxDelegate {
public:
    virtual ~SGEditBoxDelegate() = default;
    virtual void onEditingBegan(SGEditBox* editBox) { (void)editBox; }
    virtual void onEditingEnded(SGEditBox* editBox) { (void)editBox; }
    // On Linux the text passed here is the model's full current text, read back through getText.
    virtual void onTextChanged(SGEditBox* editBox, const std::string& text) {
        (void)editBox;
        (void)text;
    }
    virtual void onReturnKey(SGEditBox* editBox) = 0;
};

// The platform side of an edit box.
class SGEditBoxImpl {
public:
    // Keeps the box it serves but does not own it; the box owns and deletes the implementation.
    explicit SGEditBoxImpl(SGEditBox* editBox) : m_editBox(editBox) {}
    virtual ~SGEditBoxImpl() = default;

    virtual bool initWithSize(const SGSize& size) = 0;
    virtual void setFont(const char* name, int size) = 0;
    virtual void setFontColor(const Color3B& colour) = 0;
    virtual void setPlaceholderFont(const char* name, int size) = 0;
    virtual void setPlaceholderFontColor(const Color3B& colour) = 0;
    virtual void setInputMode(EditBoxInputMode mode) = 0;
    virtual void setInputFlag(EditBoxInputFlag flag) = 0;
    virtual void setMaxLength(int length) = 0;
    // SGEditBox::getMaxLength reads the box's own stored copy, not this method.
    virtual int getMaxLength() = 0;
    virtual void setReturnType(KeyboardReturnType type) = 0;
    virtual bool isEditing() = 0;
    virtual void setText(const char* text) = 0;
    // May return null; SGEditBox::getText turns null into an empty string.
    virtual const char* getText() = 0;
    virtual void setPlaceHolder(const char* text) = 0;
    // Moves the drawn view up by distance while editing; a distance at or below 0 always brings it back.
    virtual void doAnimationWhenKeyboardMove(float duration, float distance) = 0;
    // openKeyboard is called from a tap on the box, and closeKeyboard from SGEditBox::onExit.
    virtual void openKeyboard() = 0;
    virtual void closeKeyboard() = 0;
    virtual void setPosition(const SGPoint& position) = 0;
    virtual void setVisible(bool visible) = 0;
    virtual void setContentSize(const SGSize& size) = 0;
    virtual void setAnchorPoint(const SGPoint& anchor) = 0;
    virtual void visit() = 0;
    virtual void onEnter() = 0;
    virtual void onEndEditing() = 0;

    // A plain pointer with no ownership; SGEditBox::setDelegate keeps it in step with the box's
    // own delegate pointer.
    void setDelegate(SGEditBoxDelegate* delegate) { m_delegate = delegate; }
    SGEditBoxDelegate* getDelegate() const { return m_delegate; }
    SGEditBox* getEditBox() const { return m_editBox; }

protected:
    SGEditBoxDelegate* m_delegate = nullptr;
    SGEditBox* m_editBox;
};

// The implementation of this platform for a box.
SGEditBoxImpl* sgCreateEditBoxImpl(SGEditBox* editBox);

// Combines a control button, whose background is a nine-slice sprite, with an IME delegate that
// receives keyboard show and hide notices. It owns m_impl and forwards layout, visibility and text
// settings to it.
class SGEditBox : public SGControlButton, public SGIMEDelegate {
public:
    SGEditBox();
    ~SGEditBox() override;

    static SGEditBox* create(const SGSize& size, SGScale9Sprite* normal, SGScale9Sprite* highlighted = nullptr,
                             SGScale9Sprite* disabled = nullptr);
    bool initWithSizeAndBackgroundSprite(const SGSize& size, SGScale9Sprite* background);

    // Each of these overrides calls the SGControlButton version before the implementation's.
    void setPosition(const SGPoint& position) override;
    void setAnchorPoint(const SGPoint& anchor) override;
    void setContentSize(const SGSize& size) override;
    void setVisible(bool visible) override;
    void onEnter() override;
    void onExit() override;
    void visit() override;

    // Only the will-show and will-hide notifications do anything; they move the view by
    // m_adjustHeight and then back.
    void keyboardWillShow(SGIMEKeyboardNotificationInfo& info) override;
    void keyboardDidShow(SGIMEKeyboardNotificationInfo& info) override;
    void keyboardWillHide(SGIMEKeyboardNotificationInfo& info) override;
    void keyboardDidHide(SGIMEKeyboardNotificationInfo& info) override;

    void onTapped(SGObject* sender, ControlEvent event);
    void setDelegate(SGEditBoxDelegate* delegate);
    SGEditBoxDelegate* getDelegate() const { return m_delegate; }
    void setText(const char* text);
    const char* getText();
    void setPlaceHolder(const char* text);
    // The pointer stays valid only until the next setPlaceHolder changes m_placeHolder.
    const char* getPlaceHolder() const { return m_placeHolder.c_str(); }
    void setFont(const char* name, int size);
    void setFontName(const char* name);
    void setFontSize(int size);
    void setFontColor(const Color3B& colour);
    void setPlaceholderFont(const char* name, int size);
    void setPlaceholderFontName(const char* name);
    void setPlaceholderFontSize(int size);
    void setPlaceholderFontColor(const Color3B& colour);
    void setInputMode(EditBoxInputMode mode);
    void setInputFlag(EditBoxInputFlag flag);
    void setMaxLength(int length);
    int getMaxLength() const { return m_maxLength; }
    void setReturnType(KeyboardReturnType type);
    // The id is only stored here; 0 means no handler, and removeScriptHandler and the destructor
    // both reset it to 0.
    void setScriptHandler(int handler) { m_scriptHandlerId = handler; }
    void removeScriptHandler() { m_scriptHandlerId = 0; }
    int getScriptHandler() const { return m_scriptHandlerId; }

    SGEditBoxImpl* getImpl() const { return m_impl; }
    // The rise worked out by the last keyboardWillShow that found the keyboard covering the box.
    float getAdjustHeight() const { return m_adjustHeight; }
    EditBoxInputMode getInputMode() const { return m_inputMode; }
    EditBoxInputFlag getInputFlag() const { return m_inputFlag; }

private:
    // Created in initWithSizeAndBackgroundSprite and deleted in the destructor.
    SGEditBoxImpl* m_impl = nullptr;
    SGEditBoxDelegate* m_delegate = nullptr;
    EditBoxInputMode m_inputMode = kEditBoxInputModeSingleLine;
    EditBoxInputFlag m_inputFlag = kEditBoxInputFlagInitialCapsAllCharacters;
    KeyboardReturnType m_returnType = kKeyboardReturnTypeDefault;
    // Written by setText only; getText reads the text from the implementation, not from this copy.
    std::string m_text;
    std::string m_placeHolder;
    std::string m_fontName;
    std::string m_placeholderFontName;
    // -1 means the size is not set yet. The font setters pass a name and size on only when both
    // are known.
    int m_fontSize = -1;
    int m_placeholderFontSize = -1;
    int m_maxLength = 0;
    float m_adjustHeight = 0.f;
    int m_scriptHandlerId = 0;
};

}  // namespace sg2d::extension
