/*
 * Connects a button-based edit box to a platform implementation. Initialisation builds the button,
 * creates the implementation through sgCreateEditBoxImpl, and routes touch-up-inside to onTapped,
 * which opens the keyboard. Most setters keep their own copy of the value and pass it on only when
 * the implementation exists. Node overrides run the button's version first and the
 * implementation's second. Keyboard notifications work out how far the keyboard covers the box,
 * ask the implementation to shift the view up by that much, and later shift it back by the same
 * amount.
 */
#include "SGEditBox.h"

#include "SGAffineTransform.h"
#include "SGScale9Sprite.h"

namespace sg2d::extension {

SGEditBox::SGEditBox() = default;

// The box owns the implementation by itself, so it deletes it here before clearing the script
// handler id.
SGEditBox::~SGEditBox() {
    delete m_impl;
    m_impl = nullptr;
    removeScriptHandler();
}

SGEditBox* SGEditBox::create(const SGSize& size, SGScale9Sprite* normal, SGScale9Sprite* highlighted,
                             SGScale9Sprite* disabled) {
    // Until autorelease is called the box belongs only to this function, so a failed init deletes
    // it directly.
    auto* box = new SGEditBox();
    if (!box->initWithSizeAndBackgroundSprite(size, normal)) {
        delete box;
        return nullptr;
    }
    // The highlighted and disabled backgrounds are optional; a null one leaves that state unset.
    if (highlighted != nullptr) box->setBackgroundSpriteForState(highlighted, kControlStateHighlighted);
    if (disabled != nullptr) box->setBackgroundSpriteForState(disabled, kControlStateDisabled);
    box->autorelease();
    return box;
}

bool SGEditBox::initWithSizeAndBackgroundSprite(const SGSize& size, SGScale9Sprite* background) {
    if (!SGControlButton::initWithBackgroundSprite(background)) return false;
    // The implementation is created before setPreferredSize and setPosition so that their
    // overrides already reach it. If creation or initWithSize fails, create deletes the box, and
    // that also deletes the implementation.
    m_impl = sgCreateEditBoxImpl(this);
    if (m_impl == nullptr || !m_impl->initWithSize(size)) return false;
    setZoomOnTouchDown(false);
    setPreferredSize(size);
    setPosition(SGPoint(0, 0));
    // A tap that ends inside the box calls onTapped, which opens the keyboard.
    addTargetActionForEvent(this, sgcontrol_selector(SGEditBox::onTapped), kControlEventTouchUpInside);
    return true;
}

void SGEditBox::onTapped(SGObject*, ControlEvent) {
    if (m_impl != nullptr) m_impl->openKeyboard();
}

void SGEditBox::setDelegate(SGEditBoxDelegate* delegate) {
    m_delegate = delegate;
    if (m_impl != nullptr) m_impl->setDelegate(delegate);
}

void SGEditBox::setText(const char* text) {
    // A null text is ignored and the previous text stays.
    if (text == nullptr) return;
    m_text = text;
    if (m_impl != nullptr) m_impl->setText(text);
}

// Never returns null: with no implementation, or when the implementation returns null, the result
// is an empty string.
const char* SGEditBox::getText() {
    if (m_impl != nullptr) {
        if (const char* text = m_impl->getText()) return text;
    }
    return "";
}

void SGEditBox::setPlaceHolder(const char* text) {
    if (text == nullptr) return;
    m_placeHolder = text;
    if (m_impl != nullptr) m_impl->setPlaceHolder(text);
}

void SGEditBox::setFont(const char* name, int size) {
    // A null name is stored as empty and is not passed on, but the size is still kept.
    m_fontName = name != nullptr ? name : "";
    m_fontSize = size;
    if (name != nullptr && m_impl != nullptr) m_impl->setFont(name, size);
}

void SGEditBox::setFontName(const char* name) {
    m_fontName = name != nullptr ? name : "";
    // The font reaches the implementation only once both a name and a size are known. For example,
    // setFontName("Arial") while the size is still -1 only stores the name; a later
    // setFontSize(20) then sends ("Arial", 20).
    if (m_fontSize != -1 && m_impl != nullptr) m_impl->setFont(m_fontName.c_str(), m_fontSize);
}

void SGEditBox::setFontSize(int size) {
    m_fontSize = size;
    if (!m_fontName.empty() && m_impl != nullptr) m_impl->setFont(m_fontName.c_str(), m_fontSize);
}

void SGEditBox::setFontColor(const Color3B& colour) {
    if (m_impl != nullptr) m_impl->setFontColor(colour);
}

// The placeholder font follows the same rules as the text font, using its own stored name and
// size.
void SGEditBox::setPlaceholderFont(const char* name, int size) {
    m_placeholderFontName = name != nullptr ? name : "";
    m_placeholderFontSize = size;
    if (name != nullptr && m_impl != nullptr) m_impl->setPlaceholderFont(name, size);
}

void SGEditBox::setPlaceholderFontName(const char* name) {
    m_placeholderFontName = name != nullptr ? name : "";
    if (m_placeholderFontSize != -1 && m_impl != nullptr) {
        m_impl->setPlaceholderFont(m_placeholderFontName.c_str(), m_placeholderFontSize);
    }
}

void SGEditBox::setPlaceholderFontSize(int size) {
    m_placeholderFontSize = size;
    if (!m_placeholderFontName.empty() && m_impl != nullptr) {
        m_impl->setPlaceholderFont(m_placeholderFontName.c_str(), m_placeholderFontSize);
    }
}

void SGEditBox::setPlaceholderFontColor(const Color3B& colour) {
    if (m_impl != nullptr) m_impl->setPlaceholderFontColor(colour);
}

void SGEditBox::setInputMode(EditBoxInputMode mode) {
    m_inputMode = mode;
    if (m_impl != nullptr) m_impl->setInputMode(mode);
}

void SGEditBox::setInputFlag(EditBoxInputFlag flag) {
    m_inputFlag = flag;
    if (m_impl != nullptr) m_impl->setInputFlag(flag);
}

void SGEditBox::setMaxLength(int length) {
    m_maxLength = length;
    if (m_impl != nullptr) m_impl->setMaxLength(length);
}

void SGEditBox::setReturnType(KeyboardReturnType type) {
    m_returnType = type;
    if (m_impl != nullptr) m_impl->setReturnType(type);
}

void SGEditBox::setPosition(const SGPoint& position) {
    // The button moves first, then the implementation gets the same position.
    SGControlButton::setPosition(position);
    if (m_impl != nullptr) m_impl->setPosition(position);
}

void SGEditBox::setAnchorPoint(const SGPoint& anchor) {
    SGControlButton::setAnchorPoint(anchor);
    if (m_impl != nullptr) m_impl->setAnchorPoint(anchor);
}

void SGEditBox::setContentSize(const SGSize& size) {
    SGControlButton::setContentSize(size);
    if (m_impl != nullptr) m_impl->setContentSize(size);
}

void SGEditBox::setVisible(bool visible) {
    SGControlButton::setVisible(visible);
    if (m_impl != nullptr) m_impl->setVisible(visible);
}

void SGEditBox::visit() {
    // The implementation's visit runs after the button and its children have been visited.
    SGControlButton::visit();
    if (m_impl != nullptr) m_impl->visit();
}

void SGEditBox::onEnter() {
    SGControlButton::onEnter();
    if (m_impl != nullptr) m_impl->onEnter();
}

// On leaving the scene the keyboard is closed, which ends any editing in progress; onExit itself
// is not passed to the implementation.
void SGEditBox::onExit() {
    SGControlButton::onExit();
    if (m_impl != nullptr) m_impl->closeKeyboard();
}

void SGEditBox::keyboardWillShow(SGIMEKeyboardNotificationInfo& info) {
    // The box rectangle is taken into world coordinates so it can be compared with the keyboard's
    // end frame.
    SGRect rect(0, 0, m_contentSize.width, m_contentSize.height);
    rect = sgRectApplyAffineTransform(rect, getNodeToWorldTransform());
    // A small margin between the keyboard and the box.
    rect.origin.y -= 4;
    // If the keyboard does not cover the box, nothing moves and m_adjustHeight keeps whatever
    // value it had before.
    if (!rect.intersectsRect(info.end)) return;
    // The rise is the keyboard's top minus the box's bottom. Example: a keyboard top of 300 and a
    // box bottom of 254, which becomes 250 after the 4-point margin, give a rise of 50.
    m_adjustHeight = info.end.getMaxY() - rect.getMinY();
    if (m_impl != nullptr) m_impl->doAnimationWhenKeyboardMove(info.duration, m_adjustHeight);
}

// The did-show and did-hide notifications need no work.
void SGEditBox::keyboardDidShow(SGIMEKeyboardNotificationInfo&) {}

void SGEditBox::keyboardWillHide(SGIMEKeyboardNotificationInfo& info) {
    // Moves the view back by the negative of the last stored rise.
    if (m_impl != nullptr) m_impl->doAnimationWhenKeyboardMove(info.duration, -m_adjustHeight);
}

void SGEditBox::keyboardDidHide(SGIMEKeyboardNotificationInfo&) {}

}  // namespace sg2d::extension
