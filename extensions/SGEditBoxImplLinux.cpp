/*
 * Supplies the Linux edit box. It is built from an SGEditBoxFieldLinux node placed on the box at z
 * 10000, which draws live text, a caret and an underline for marked IME text from an SGEditBoxText
 * model, plus two left-anchored labels at z 9999 that show the stored text or the placeholder when
 * not editing. openKeyboard hides the labels and starts the field. The field attaches to the IME,
 * and fieldBeganEditing turns the IME keyboard state on and reports the box's frame rectangle. IME
 * calls change the model and redraw the field, and the end of editing returns through
 * fieldEndedEditing to the labels and the delegate. Keyboard moves slide the running scene.
 */
#include "SGEditBoxImplLinux.h"

#include <algorithm>
#include <cmath>

#include "SGActionProperty.h"
#include "SGAffineTransform.h"
#include "SGDirector.h"
#include "SGEGLViewProtocol.h"
#include "SGLabelTTF.h"
#include "SGLayer.h"
#include "SGScene.h"

namespace sg2d::extension {

namespace {

// Characters rendered around the caret (and at the start of an inactive text): enough to fill any box,
// few enough that a long paste never asks for a texture wider than GL can make.
constexpr std::size_t kRenderedCharacters = 160;

// UTF-8 continuation bytes have 10 as their top two bits, so the character walkers below never
// stop inside a multi-byte character.
bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Byte offset `count` characters before `from` (or 0).
std::size_t backCharacters(const std::string& s, std::size_t from, std::size_t count) {
    // Each outer step moves back to the previous lead byte and never goes below 0. Example: for
    // "aé" (bytes 61 C3 A9), from 3 with count 1 passes A9 and stops at C3, returning 1.
    std::size_t i = from;
    while (count > 0 && i > 0) {
        do {
            --i;
        } while (i > 0 && isContinuation(static_cast<unsigned char>(s[i])));
        --count;
    }
    return i;
}

// The mirror of backCharacters; the result is never past s.size(). Example: for "éa" (bytes C3 A9
// 61), from 0 with count 1 skips A9 and returns 2.
std::size_t forwardCharacters(const std::string& s, std::size_t from, std::size_t count) {
    std::size_t i = from;
    while (count > 0 && i < s.size()) {
        do {
            ++i;
        } while (i < s.size() && isContinuation(static_cast<unsigned char>(s[i])));
        --count;
    }
    return i;
}

// Shows at most `width` points of the label's text, from `left` on.
void clipLabel(SGLabelTTF* label, float left, float width) {
    SGRect rect = label->getTextureRect();
    const float full = rect.size.width;
    // Text that already starts at 0 and fits is left untouched.
    if (left <= 0.f && full <= width) return;
    rect.origin.x = left;
    // The window is cut to what remains after left. Example: a 300-wide texture, left 120 and
    // width 200 give a width of min(200, 180) = 180; a left at or past the end gives 0.
    rect.size.width = std::max(0.f, std::min(width, full - left));
    label->setTextureRect(rect);
}

}  // namespace

// ---- field ----

SGEditBoxFieldLinux::SGEditBoxFieldLinux(SGEditBoxImplLinux* owner) : m_owner(owner) {}

// Only the two labels were retained in initField; the caret and underline are kept alive only as
// children.
SGEditBoxFieldLinux::~SGEditBoxFieldLinux() {
    if (m_label != nullptr) m_label->release();
    if (m_measure != nullptr) m_measure->release();
}

bool SGEditBoxFieldLinux::initField() {
    if (!SGNode::init()) return false;
    m_label = SGLabelTTF::create("", m_owner->fontName().c_str(), float(m_owner->fontSize()));
    // m_measure is not added as a child here; it is used only to measure text widths.
    m_measure = SGLabelTTF::create("", m_owner->fontName().c_str(), float(m_owner->fontSize()));
    m_caret = SGLayerColor::createWithColorAndSize(Color4B(255, 255, 255, 255), 2, 1);
    m_underline = SGLayerColor::createWithColorAndSize(Color4B(255, 255, 255, 255), 1, 1);
    // Returning here leaves the labels unretained, so the destructor does not release them.
    if (m_label == nullptr || m_measure == nullptr || m_caret == nullptr || m_underline == nullptr) return false;
    m_label->retain();
    m_measure->retain();
    m_label->setAnchorPoint(SGPoint(0.f, 0.5f));
    addChild(m_label);
    addChild(m_caret);
    addChild(m_underline);
    // The field stays hidden until beginEditing.
    setVisible(false);
    return true;
}

float SGEditBoxFieldLinux::measure(const std::string& text) {
    if (text.empty()) return 0.f;
    // The font is set again on every call because the owner's font can change while editing.
    m_measure->setFontName(m_owner->fontName().c_str());
    m_measure->setFontSize(float(m_owner->fontSize()));
    m_measure->setString(text.c_str());
    return m_measure->getContentSize().width;
}

void SGEditBoxFieldLinux::refresh() {
    const SGSize box = m_owner->contentSize();
    // The text area is the box width minus kInset on each side, and never below 0.
    const float available = std::max(0.f, box.width - 2 * kInset);
    // A size of at least 1 keeps the caret and the vertical centring positive.
    const float fontSize = float(std::max(m_owner->fontSize(), 1));
    setPosition(SGPoint(kInset, 0));

    std::size_t caret = 0, markedStart = 0, markedEnd = 0;
    // Gets the text as displayed, using the secure flag, and writes the caret and marked-range
    // byte offsets in that text into the three outputs.
    const std::string display = m_text.display(m_owner->isSecure(), &caret, &markedStart, &markedEnd);
    // Up to kRenderedCharacters characters on each side of the caret are drawn, so caret - from is
    // the caret's byte offset inside shown.
    const std::size_t from = backCharacters(display, caret, kRenderedCharacters);
    const std::size_t to = forwardCharacters(display, caret, kRenderedCharacters);
    const std::string shown = display.substr(from, to - from);

    m_label->setFontName(m_owner->fontName().c_str());
    m_label->setFontSize(fontSize);
    m_label->setColor(m_owner->fontColour());
    m_label->setString(shown.c_str());
    m_label->setPosition(SGPoint(0, box.height / 2));

    // The caret's x position is the drawn width of the shown text that comes before it.
    m_caretX = measure(display.substr(from, caret - from));
    // Keep the caret in view: the text slides left once the caret passes the right edge.
    m_scroll = std::max(0.f, m_caretX - available);
    // Example: available 200 and a caret at 260 give a scroll of 60, so the label shows from 60 to
    // 260. The caret is then placed at min(200, 198) = 198, which keeps its 2-point width inside
    // the area.
    clipLabel(m_label, m_scroll, available);

    // The baseline for the caret and underline, chosen so a caret of fontSize height is centred
    // vertically in the box.
    const float lineBottom = box.height / 2 - fontSize / 2;
    m_caret->changeWidthAndHeight(2, fontSize);
    m_caret->setPosition(SGPoint(std::min(m_caretX - m_scroll, std::max(0.f, available - 2)), lineBottom));

    if (markedEnd > markedStart) {
        // The underline runs from the start of the marked text to the caret, and both ends are
        // clamped to the visible area.
        const float left = measure(display.substr(from, markedStart - from)) - m_scroll;
        const float right = m_caretX - m_scroll;
        const float clippedLeft = std::clamp(left, 0.f, available);
        const float clippedRight = std::clamp(right, 0.f, available);
        m_underline->changeWidthAndHeight(std::max(0.f, clippedRight - clippedLeft), 1);
        m_underline->setPosition(SGPoint(clippedLeft, lineBottom - 1));
        m_underline->setVisible(clippedRight > clippedLeft);
    } else {
        m_underline->setVisible(false);
    }
}

// Calling this again while editing does nothing. It fails only when attaching to the IME fails,
// and it clears any leftover marked text before showing and redrawing the field.
bool SGEditBoxFieldLinux::beginEditing() {
    if (m_editing) return true;
    if (!attachToIME()) return false;
    m_editing = true;
    m_text.setMarked("");
    setVisible(true);
    refresh();
    m_owner->fieldBeganEditing();
    return true;
}

void SGEditBoxFieldLinux::endEditing() {
    if (!m_editing) return;
    m_editing = false;
    // The field detaches before telling the owner; the owner then hides the field through
    // onEndEditing and notifies the delegate.
    detachFromIME();
    m_text.setMarked("");
    m_owner->fieldEndedEditing();
}

// Used by the implementation's destructor. It ends editing without calling the owner, so no
// delegate hook fires, and it turns the IME keyboard state off itself.
void SGEditBoxFieldLinux::abandon() {
    if (!m_editing) return;
    m_editing = false;
    detachFromIME();
    if (SGDirector::hasSharedDirector()) {
        if (SGEGLViewProtocol* view = SGDirector::sharedDirector()->getOpenGLView()) view->setIMEKeyboardState(false);
    }
}

void SGEditBoxFieldLinux::onDetachedFromIME() {
    // Another field took the text input: this one's editing ends.
    if (m_editing) endEditing();
}

void SGEditBoxFieldLinux::textChanged() {
    // The field is redrawn before the owner reports the change to the delegate.
    refresh();
    m_owner->fieldTextChanged();
}

void SGEditBoxFieldLinux::insertText(const char* text, int length) {
    if (!m_editing || text == nullptr || length <= 0) return;
    // length is a byte count, so text does not need to end with a null byte.
    std::string typed(text, static_cast<std::size_t>(length));
    if (typed == "\n") {
        // The return key ends editing.
        endEditing();
        return;
    }
    // A single line: line breaks inside a paste are dropped.
    typed.erase(std::remove_if(typed.begin(), typed.end(), [](char c) { return c == '\n' || c == '\r'; }), typed.end());
    if (m_text.insert(typed)) {
        textChanged();
    } else {
        refresh();  // the provisional text is gone either way
    }
}

void SGEditBoxFieldLinux::deleteBackward() {
    if (!m_editing) return;
    if (m_text.deleteBackward()) textChanged();
}

void SGEditBoxFieldLinux::setMarkedText(const char* text, int length) {
    if (!m_editing) return;
    // A null or empty text clears the marked text.
    m_text.setMarked(text != nullptr && length > 0 ? std::string(text, static_cast<std::size_t>(length)) : "");
    refresh();
}

void SGEditBoxFieldLinux::onEditingKey(SGIMEEditingKey key) {
    if (!m_editing) return;
    switch (key) {
        case kSGIMEKeyDelete:
            // Delete returns early because textChanged has already redrawn the field. Caret moves,
            // and any key not listed here, fall through to a single refresh.
            if (m_text.deleteForward()) textChanged();
            return;
        case kSGIMEKeyLeft: m_text.left(); break;
        case kSGIMEKeyRight: m_text.right(); break;
        case kSGIMEKeyHome: m_text.home(); break;
        case kSGIMEKeyEnd: m_text.end(); break;
    }
    refresh();
}

// ---- implementation ----

SGEditBoxImpl* sgCreateEditBoxImpl(SGEditBox* editBox) { return SGEditBoxImplLinux::create(editBox); }

SGEditBoxImplLinux::SGEditBoxImplLinux(SGEditBox* editBox) : SGEditBoxImpl(editBox) {}

SGEditBoxImplLinux::~SGEditBoxImplLinux() {
    if (m_field != nullptr) {
        // Abandoning rather than ending keeps delegate hooks from running while the implementation
        // is being destroyed.
        m_field->abandon();
        m_field->release();
    }
}

SGEditBoxImplLinux* SGEditBoxImplLinux::create(SGEditBox* editBox) {
    // A null box gives a null implementation, which makes SGEditBox initialisation fail.
    if (editBox == nullptr) return nullptr;
    return new SGEditBoxImplLinux(editBox);
}

bool SGEditBoxImplLinux::initWithSize(const SGSize& size) {
    m_field = new SGEditBoxFieldLinux(this);
    // The default font size is two-thirds of the box height; for example, a height of 30 gives 20.
    m_fontSize = static_cast<int>(size.height * 2 / 3);
    m_contentSize = size;
    if (!m_field->initField()) {
        m_field->release();
        m_field = nullptr;
        return false;
    }
    // The field is placed above the labels, which sit at z 9999.
    m_editBox->addChildWithZOrder(m_field, 10000);
    createLabels(size);
    if (m_label == nullptr || m_placeholderLabel == nullptr) return false;
    setContentSize(size);
    return true;
}

void SGEditBoxImplLinux::createLabels(const SGSize& size) {
    // The labels start with an empty font, which setFont below replaces.
    m_label = SGLabelTTF::create("", "", 0);
    m_placeholderLabel = SGLabelTTF::create("", "", 0);
    if (m_label == nullptr || m_placeholderLabel == nullptr) return;
    m_label->setAnchorPoint(SGPoint(0.f, 0.5f));
    m_label->setColor(sgWHITE);
    // Only the placeholder shows at first; the text label appears once there is text.
    m_label->setVisible(false);
    m_editBox->addChildWithZOrder(m_label, 9999);
    m_placeholderLabel->setAnchorPoint(SGPoint(0.f, 0.5f));
    m_placeholderLabel->setColor(kPlaceholderColour);
    m_editBox->addChildWithZOrder(m_placeholderLabel, 9999);
    const int fontSize = static_cast<int>(size.height * 2 / 3);
    setFont("", fontSize);
    setPlaceholderFont("", fontSize);
}

void SGEditBoxImplLinux::setFont(const char* name, int size) {
    m_fontName = name != nullptr ? name : "";
    m_fontSize = size;
    // Both labels get the font. The field redraws only while editing, because it is hidden
    // otherwise.
    for (SGLabelTTF* label : {m_label, m_placeholderLabel}) {
        if (label == nullptr) continue;
        label->setFontName(m_fontName.c_str());
        label->setFontSize(float(size));
    }
    if (m_field != nullptr && m_field->isEditing()) m_field->refresh();
}

void SGEditBoxImplLinux::setFontColor(const Color3B& colour) {
    m_fontColour = colour;
    if (m_label != nullptr) m_label->setColor(colour);
    if (m_field != nullptr && m_field->isEditing()) m_field->refresh();
}

void SGEditBoxImplLinux::setPlaceholderFont(const char*, int) {}

void SGEditBoxImplLinux::setPlaceholderFontColor(const Color3B& colour) {
    if (m_placeholderLabel != nullptr) m_placeholderLabel->setColor(colour);
}

void SGEditBoxImplLinux::setInputFlag(EditBoxInputFlag flag) {
    // Capitalisation and correction only pick an on-screen keyboard's layout, which a desktop has not.
    if (flag == kEditBoxInputFlagPassword) m_secure = true;
}

void SGEditBoxImplLinux::setMaxLength(int length) {
    m_maxLength = length;
    // The limit is passed to the text model as well as being stored here.
    if (m_field != nullptr) m_field->model().setMaxLength(length);
}

bool SGEditBoxImplLinux::isEditing() { return m_field != nullptr && m_field->isEditing(); }

void SGEditBoxImplLinux::setText(const char* text) {
    if (m_field == nullptr) return;
    m_field->model().setText(text != nullptr ? text : "");
    // While editing only the field is redrawn; the inactive labels are updated when editing ends.
    if (m_field->isEditing()) {
        m_field->refresh();
        return;
    }
    // The label shows the text read back from the model, not the argument as passed.
    const std::string& current = m_field->model().text();
    showInactiveText(current);
    m_label->setVisible(!current.empty());
    m_placeholderLabel->setVisible(current.empty());
}

// Points into the model's string, so it stays valid only until the model's text changes.
const char* SGEditBoxImplLinux::getText() { return m_field != nullptr ? m_field->model().text().c_str() : nullptr; }

void SGEditBoxImplLinux::setPlaceHolder(const char* text) {
    if (m_placeholderLabel != nullptr) m_placeholderLabel->setString(text != nullptr ? text : "");
}

void SGEditBoxImplLinux::showInactiveText(const std::string& text) {
    if (m_label == nullptr) return;
    // In secure mode one dot is shown for each character.
    std::string shown = m_secure ? SGEditBoxText::dots(SGEditBoxText::characterCount(text)) : text;
    // Only the start can show; the rest is never rendered.
    shown.resize(forwardCharacters(shown, 0, kRenderedCharacters));
    m_label->setString(shown.c_str());
    // The limit leaves 5 points on each side, matching the x of 5 set in placeLabels. For example,
    // a width of 200 gives 190.
    const float limit = m_contentSize.width - 10.f;
    if (m_label->getTextureRect().size.width > limit) clipLabel(m_label, 0.f, std::max(0.f, limit));
}

void SGEditBoxImplLinux::placeLabels() {
    const SGPoint at(5.f, m_contentSize.height / 2);
    if (m_label != nullptr) m_label->setPosition(at);
    if (m_placeholderLabel != nullptr) m_placeholderLabel->setPosition(at);
}

// Only stores the position; the field and labels are children of the box, so they move with it.
void SGEditBoxImplLinux::setPosition(const SGPoint& position) { m_position = position; }

void SGEditBoxImplLinux::setAnchorPoint(const SGPoint& anchor) {
    m_anchorPoint = anchor;
    // Applies the stored position again after the anchor changes.
    setPosition(m_position);
}

void SGEditBoxImplLinux::setContentSize(const SGSize& size) {
    m_contentSize = size;
    placeLabels();
    if (m_field != nullptr && m_field->isEditing()) m_field->refresh();
}

void SGEditBoxImplLinux::onEnter() {
    // When the box enters the scene, the inactive label is rebuilt from the model's text.
    if (const char* text = getText()) showInactiveText(text);
}

SGRect SGEditBoxImplLinux::boxInFramePixels() {
    SGRect rect(0, 0, m_editBox->getContentSize().width, m_editBox->getContentSize().height);
    // Without a director or a view, the result stays in world coordinates.
    rect = sgRectApplyAffineTransform(rect, m_editBox->getNodeToWorldTransform());
    if (!SGDirector::hasSharedDirector()) return rect;
    SGEGLViewProtocol* view = SGDirector::sharedDirector()->getOpenGLView();
    if (view == nullptr) return rect;
    const SGRect viewport = view->getViewPortRect();
    const float left = rect.origin.x * view->getScaleX() + viewport.origin.x;
    const float top = rect.getMaxY() * view->getScaleY() + viewport.origin.y;
    const float width = rect.size.width * view->getScaleX();
    const float height = rect.size.height * view->getScaleY();
    // The rect is scaled into frame pixels and flipped so that y counts from the top. Example:
    // scaleY 2, viewport y 0 and a top of 100 give 200; with a frame height of 600, y becomes 400.
    return SGRect(left, view->getFrameSize().height - top, width, height);
}

void SGEditBoxImplLinux::openKeyboard() {
    if (m_field == nullptr) return;
    // The labels are hidden before the field appears; if the field cannot start, onEndEditing
    // shows them again.
    m_label->setVisible(false);
    m_placeholderLabel->setVisible(false);
    if (!m_field->beginEditing()) onEndEditing();
}

void SGEditBoxImplLinux::closeKeyboard() {
    if (m_field != nullptr) m_field->endEditing();
}

void SGEditBoxImplLinux::fieldBeganEditing() {
    if (SGDirector::hasSharedDirector()) {
        if (SGEGLViewProtocol* view = SGDirector::sharedDirector()->getOpenGLView()) {
            view->setIMEKeyboardState(true);
            // Tells the view where the box lies in frame pixels.
            view->setIMERect(boxInFramePixels());
        }
    }
    if (m_delegate != nullptr) m_delegate->onEditingBegan(m_editBox);
}

void SGEditBoxImplLinux::fieldEndedEditing() {
    if (SGDirector::hasSharedDirector()) {
        if (SGEGLViewProtocol* view = SGDirector::sharedDirector()->getOpenGLView()) view->setIMEKeyboardState(false);
    }
    // The box may be released by a delegate below; keep it until the labels are shown again.
    m_editBox->retain();
    // Applies the model's own text again so the inactive label and placeholder match it.
    setText(getText());
    // Every end of editing calls both hooks: the return key, another field taking the IME, and
    // closeKeyboard.
    if (m_delegate != nullptr) {
        m_delegate->onEditingEnded(m_editBox);
        m_delegate->onReturnKey(m_editBox);
    }
    onEndEditing();
    m_editBox->release();
}

void SGEditBoxImplLinux::fieldTextChanged() {
    if (m_delegate != nullptr) m_delegate->onTextChanged(m_editBox, getText());
}

void SGEditBoxImplLinux::onEndEditing() {
    // The field is hidden and exactly one of the two labels is shown, depending on whether there
    // is text.
    if (m_field != nullptr) m_field->setVisible(false);
    const char* text = getText();
    const bool hasText = text != nullptr && text[0] != '\0';
    m_label->setVisible(hasText);
    m_placeholderLabel->setVisible(!hasText);
    if (hasText) showInactiveText(text);
}

void SGEditBoxImplLinux::doAnimationWhenKeyboardMove(float duration, float distance) {
    // When not editing, only a negative distance acts, which is the move back from
    // keyboardWillHide.
    if (!isEditing() && !(distance < 0.f)) return;
    if (!SGDirector::hasSharedDirector()) return;
    SGScene* scene = SGDirector::sharedDirector()->getRunningScene();
    if (scene == nullptr) return;
    // The drawn view slides up by the distance; zero or less brings it back to rest.
    const SGPoint target(0.f, distance > 0.f ? distance : 0.f);
    // Any earlier keyboard move is stopped by its tag first, so two moves never run at once.
    scene->stopActionByTag(kKeyboardMoveTag);
    // A duration of zero, a negative one or NaN jumps straight to the target.
    if (!(duration > 0.f)) {
        scene->setPosition(target);
        return;
    }
    SGAction* move = SGMoveTo::create(duration, target);
    move->setTag(kKeyboardMoveTag);
    scene->runAction(move);
}

}  // namespace sg2d::extension
