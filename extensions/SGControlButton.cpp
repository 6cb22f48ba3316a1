/*
 * Builds a button from a title label node and a nine-slice background, storing a title string, a
 * title colour, a label and a background for each control state in four dictionaries. A state
 * without its own entry falls back to the Normal state's entry. Each setter stores an entry and
 * redraws if it belongs to the current state. updateLayout picks the current state's entries,
 * shows only those, and sizes the button to the union of label and background. Touch callbacks
 * turn finger movement into highlight changes and control events, and highlighting starts a short
 * zoom action.
 */
#include "SGControlButton.h"

#include "SGActionProperty.h"
#include "SGColor3bObject.h"
#include "SGControlHelpers.h"
#include "SGDictionary.h"
#include "SGLabelBMFont.h"
#include "SGLabelTTF.h"
#include "SGScale9Sprite.h"
#include "SGString.h"

namespace sg2d::extension {

namespace {

// Two-phase creation: a failed init deletes the button, and a successful one hands it back
// autoreleased.
template <class Init>
SGControlButton* made(Init init) {
    auto* button = new SGControlButton();
    if (!init(button)) {
        delete button;
        return nullptr;
    }
    button->autorelease();
    return button;
}

template <class T>
void assign(T*& slot, T* value) {
    // Equal pointers return early. Otherwise the new value is retained before the old is released,
    // so a value the old one was keeping alive is not freed in between.
    if (slot == value) return;
    if (value != nullptr) value->retain();
    if (slot != nullptr) slot->release();
    slot = value;
}

bool isZeroSize(const SGSize& s) { return s.width == 0.f && s.height == 0.f; }

}  // namespace

SGControlButton::SGControlButton() = default;

SGControlButton::~SGControlButton() {
    // Each pointer released here was retained through assign, so the button owns one reference to
    // each.
    if (m_currentTitle != nullptr) m_currentTitle->release();
    if (m_titleLabel != nullptr) m_titleLabel->release();
    for (SGDictionary* table : {m_titleTable, m_titleColourTable, m_titleLabelTable, m_backgroundTable}) {
        if (table != nullptr) table->release();
    }
    if (m_backgroundSprite != nullptr) m_backgroundSprite->release();
}

SGControlButton* SGControlButton::createEmpty() {
    return made([](SGControlButton* b) { return b->init(); });
}
SGControlButton* SGControlButton::create(SGNode* label, SGScale9Sprite* background) {
    return made([&](SGControlButton* b) { return b->initWithLabelAndBackgroundSprite(label, background); });
}
SGControlButton* SGControlButton::createWithTitle(const char* title, const char* fontName, float fontSize) {
    return made([&](SGControlButton* b) { return b->initWithTitleAndFontNameAndFontSize(title, fontName, fontSize); });
}
SGControlButton* SGControlButton::createWithBackgroundSprite(SGScale9Sprite* background) {
    return made([&](SGControlButton* b) { return b->initWithBackgroundSprite(background); });
}

bool SGControlButton::init() {
    // The default button has a Helvetica 12 label with no text and an empty nine-slice background.
    return initWithLabelAndBackgroundSprite(SGLabelTTF::create("", "Helvetica", 12), SGScale9Sprite::createEmpty());
}

bool SGControlButton::initWithTitleAndFontNameAndFontSize(const char* title, const char* fontName, float fontSize) {
    return initWithLabelAndBackgroundSprite(SGLabelTTF::create(title != nullptr ? title : "", fontName, fontSize),
                                            SGScale9Sprite::createEmpty());
}

bool SGControlButton::initWithBackgroundSprite(SGScale9Sprite* background) {
    // Here the label uses Arial at size 30.
    return initWithLabelAndBackgroundSprite(SGLabelTTF::create("", "Arial", 30), background);
}

bool SGControlButton::initWithLabelAndBackgroundSprite(SGNode* label, SGScale9Sprite* background) {
    // The label must implement both the label and the RGBA protocols, because its text and colour
    // seed the Normal state. These checks come before the base init, so a rejected label leaves
    // the button untouched.
    auto* text = dynamic_cast<SGLabelProtocol*>(label);
    auto* rgba = dynamic_cast<SGRGBAProtocol*>(label);
    if (text == nullptr || rgba == nullptr || background == nullptr) return false;
    if (!SGControl::init()) return false;
    // The flag is raised only after SGControl::init returns. Layout calls made while it is still
    // down return at once, before the tables below exist.
    m_layoutEnabled = true;
    // Each dictionary is autoreleased by create and kept by the setter's retain.
    setTitleDispatchTable(SGDictionary::create());
    setTitleColorDispatchTable(SGDictionary::create());
    setTitleLabelDispatchTable(SGDictionary::create());
    setBackgroundSpriteDispatchTable(SGDictionary::create());
    setTouchEnabled(true);
    m_pushed = false;
    m_zoomOnTouchDown = true;
    assign<SGString>(m_currentTitle, nullptr);
    m_adjustBackground = true;
    setPreferredSize(SGSizeZero);
    m_zoomOnTouchDown = true;
    setIgnoreAnchorPointForPosition(false);
    setAnchorPoint(SGPoint(0.5f, 0.5f));
    setTitleLabel(label);
    setBackgroundSprite(background);
    setColor(sgWHITE);
    setOpacity(255);
    setOpacityModifiesColor(true);
    // The Normal entries are seeded from the given label's current text and colour, so other
    // states inherit them until they get their own.
    setTitleForState(SGString::create(text->getString()), kControlStateNormal);
    setTitleColorForState(rgba->getColor(), kControlStateNormal);
    setTitleLabelForState(label, kControlStateNormal);
    setBackgroundSpriteForState(background, kControlStateNormal);
    setLabelAnchorPoint(SGPoint(0.5f, 0.5f));
    updateLayout();
    return true;
}

void SGControlButton::setTable(SGDictionary*& slot, SGDictionary* table) { assign(slot, table); }
void SGControlButton::setTitleDispatchTable(SGDictionary* table) { setTable(m_titleTable, table); }
void SGControlButton::setTitleColorDispatchTable(SGDictionary* table) { setTable(m_titleColourTable, table); }
void SGControlButton::setTitleLabelDispatchTable(SGDictionary* table) { setTable(m_titleLabelTable, table); }
void SGControlButton::setBackgroundSpriteDispatchTable(SGDictionary* table) { setTable(m_backgroundTable, table); }

void SGControlButton::setTitleLabel(SGNode* label) { assign(m_titleLabel, label); }
void SGControlButton::setBackgroundSprite(SGScale9Sprite* sprite) { assign(m_backgroundSprite, sprite); }

SGObject* SGControlButton::entryForState(SGDictionary* table, ControlState state) {
    if (table == nullptr) return nullptr;
    // An entry for the state wins. Otherwise the Normal entry is used, and a missing Normal entry
    // gives null.
    if (SGObject* entry = table->objectForIntKey(static_cast<std::intptr_t>(state))) return entry;
    return table->objectForIntKey(kControlStateNormal);
}

SGString* SGControlButton::getTitleForState(ControlState state) {
    // Without a table this returns a newly created string object rather than null.
    if (m_titleTable == nullptr) return SGString::create("");
    return static_cast<SGString*>(entryForState(m_titleTable, state));
}

void SGControlButton::setTitleForState(SGString* title, ControlState state) {
    if (m_titleTable == nullptr) return;
    // Kept alive across the removal: the title given may be the one stored.
    if (title != nullptr) title->retain();
    m_titleTable->removeObjectForIntKey(state);
    // A null title only removes the entry, so the state falls back to Normal's title.
    if (title != nullptr) {
        m_titleTable->setObjectForIntKey(title, state);
        title->release();
    }
    if (getState() == state) updateLayout();
}

Color3B SGControlButton::getTitleColorForState(ControlState state) {
    if (auto* colour = static_cast<SGColor3bObject*>(entryForState(m_titleColourTable, state))) return colour->value;
    return sgWHITE;
}

void SGControlButton::setTitleColorForState(const Color3B& colour, ControlState state) {
    if (m_titleColourTable == nullptr) return;
    m_titleColourTable->removeObjectForIntKey(state);
    // The colour is wrapped in an object because the dictionary stores objects.
    m_titleColourTable->setObjectForIntKey(SGColor3bObject::create(colour), state);
    if (getState() == state) updateLayout();
}

SGNode* SGControlButton::getTitleLabelForState(ControlState state) {
    return static_cast<SGNode*>(entryForState(m_titleLabelTable, state));
}

void SGControlButton::setTitleLabelForState(SGNode* label, ControlState state) {
    if (m_titleLabelTable == nullptr) return;
    // The new label is held first: it may be the very label the state holds, which the removal below
    // would otherwise free.
    if (label != nullptr) label->retain();
    if (auto* previous = static_cast<SGNode*>(m_titleLabelTable->objectForIntKey(state))) {
        // The replaced label is also taken off the node tree, with cleanup.
        removeChildWithCleanup(previous, true);
        m_titleLabelTable->removeObjectForIntKey(state);
    }
    if (label != nullptr) {
        m_titleLabelTable->setObjectForIntKey(label, state);
        // Labels start hidden. updateLayout shows only the current state's label, so other states'
        // labels stay in the tree but hidden.
        label->setVisible(false);
        label->setAnchorPoint(SGPoint(0.5f, 0.5f));
        addChildWithZOrder(label, 1);
        label->release();
    }
    if (getState() == state) updateLayout();
}

void SGControlButton::setTitleTTFForState(const char* fontName, ControlState state) {
    SGString* title = getTitleForState(state);
    // The text is the state's title, or Normal's through the fallback. The new TTF label is always
    // size 12.
    setTitleLabelForState(SGLabelTTF::create(title != nullptr ? title->getCString() : "", fontName, 12), state);
}

std::string SGControlButton::getTitleTTFForState(ControlState state) {
    // A label of another kind gives the empty result.
    if (auto* label = dynamic_cast<SGLabelTTF*>(getTitleLabelForState(state))) return label->getFontName();
    return "";
}

void SGControlButton::setTitleTTFSizeForState(float size, ControlState state) {
    if (auto* label = dynamic_cast<SGLabelTTF*>(getTitleLabelForState(state))) label->setFontSize(size);
}

float SGControlButton::getTitleTTFSizeForState(ControlState state) {
    if (auto* label = dynamic_cast<SGLabelTTF*>(getTitleLabelForState(state))) return label->getFontSize();
    return 0.f;
}

void SGControlButton::setTitleBMFontForState(const char* fntFile, ControlState state) {
    SGString* title = getTitleForState(state);
    SGLabelBMFont* label = SGLabelBMFont::create(title != nullptr ? title->getCString() : "", fntFile);
    // If the font label cannot be made, the state keeps its current label.
    if (label != nullptr) setTitleLabelForState(label, state);
}

std::string SGControlButton::getTitleBMFontForState(ControlState state) {
    if (auto* label = dynamic_cast<SGLabelBMFont*>(getTitleLabelForState(state))) return label->getFntFile();
    return "";
}

SGScale9Sprite* SGControlButton::getBackgroundSpriteForState(ControlState state) {
    return static_cast<SGScale9Sprite*>(entryForState(m_backgroundTable, state));
}

void SGControlButton::setBackgroundSpriteForState(SGScale9Sprite* sprite, ControlState state) {
    if (m_backgroundTable == nullptr) return;
    if (sprite != nullptr) sprite->retain();  // as for the labels: it may be the sprite being replaced
    if (auto* previous = static_cast<SGNode*>(m_backgroundTable->objectForIntKey(state))) {
        removeChildWithCleanup(previous, true);
        m_backgroundTable->removeObjectForIntKey(state);
    }
    if (sprite != nullptr) {
        m_backgroundTable->setObjectForIntKey(sprite, state);
        sprite->setVisible(false);
        sprite->setAnchorPoint(SGPoint(0.5f, 0.5f));
        addChild(sprite);
        // A preferred size is pushed only when the button has a non-zero preferred size. Otherwise
        // the sprite keeps its own.
        if (!isZeroSize(m_preferredSize)) {
            const SGSize held = sprite->getPreferredSize();
            if (held.width == m_preferredSize.width && held.height == m_preferredSize.height) {
                // The same size again would not count as a change: step aside first.
                sprite->setPreferredSize(SGSize(m_preferredSize.width + 1, m_preferredSize.height + 1));
            }
            sprite->setPreferredSize(m_preferredSize);
        }
        sprite->release();
    }
    if (getState() == state) updateLayout();
}

void SGControlButton::setBackgroundSpriteFrameForState(SGSpriteFrame* frame, ControlState state) {
    if (SGScale9Sprite* sprite = SGScale9Sprite::createWithSpriteFrame(frame)) setBackgroundSpriteForState(sprite, state);
}

void SGControlButton::setPreferredSize(const SGSize& size) {
    // A zero size switches back to fitting the background around the title. A non-zero size goes
    // to every state's background and turns fitting off.
    if (isZeroSize(size)) {
        m_adjustBackground = true;
    } else {
        m_adjustBackground = false;
        SGDictElement* element = nullptr;
        SGDICT_FOREACH(m_backgroundTable, element) {
            static_cast<SGScale9Sprite*>(element->getObject())->setPreferredSize(size);
        }
    }
    m_preferredSize = size;
    updateLayout();
}

void SGControlButton::setMargins(int horizontal, int vertical) {
    // Margins apply only while the background is fitted to the title, adding twice each value to
    // that axis.
    m_marginH = horizontal;
    m_marginV = vertical;
    updateLayout();
}

void SGControlButton::setAdjustBackground(bool adjust) {
    m_adjustBackground = adjust;
    updateLayout();
}

void SGControlButton::setLabelAnchorPoint(const SGPoint& anchor) {
    m_labelAnchorPoint = anchor;
    // The anchor is stored so that updateLayout can reapply it to whichever label becomes current.
    if (m_titleLabel != nullptr) m_titleLabel->setAnchorPoint(anchor);
}

void SGControlButton::setEnabled(bool enabled) {
    SGControl::setEnabled(enabled);
    updateLayout();
}

void SGControlButton::setSelected(bool selected) {
    SGControl::setSelected(selected);
    updateLayout();
}

void SGControlButton::setHighlighted(bool highlighted) {
    // A disabled button stays disabled whatever its highlight.
    if (isEnabled()) {
        // The state is set before the base setter because that setter calls updateLayout, which
        // draws from m_state.
        m_state = highlighted ? kControlStateHighlighted : kControlStateNormal;
    } else {
        m_state = kControlStateDisabled;
    }
    SGControl::setHighlighted(highlighted);
    // Any running zoom is stopped first, so only one scale action runs at a time.
    if (getActionByTag(kZoomActionTag) != nullptr) stopActionByTag(kZoomActionTag);
    updateLayout();
    if (m_zoomOnTouchDown) {
        // The zoom reaches 1.1 only while the button is highlighted, enabled and not selected. Any
        // other case eases back to 1.0 over 0.05 seconds.
        const float scale = isHighlighted() && isEnabled() && !isSelected() ? 1.1f : 1.0f;
        SGAction* zoom = SGScaleTo::create(0.05f, scale);
        zoom->setTag(kZoomActionTag);
        runAction(zoom);
    }
}

SGubyte SGControlButton::getOpacity() { return SGLayerRGBA::getOpacity(); }
const Color3B& SGControlButton::getColor() { return SGLayerRGBA::getColor(); }

void SGControlButton::setOpacity(SGubyte opacity) {
    SGLayerRGBA::setOpacity(opacity);
    SGDictElement* element = nullptr;
    // Every state's background receives the opacity, not only the shown one, so switching state
    // keeps the look. Colour below works the same way.
    SGDICT_FOREACH(m_backgroundTable, element) {
        static_cast<SGScale9Sprite*>(element->getObject())->setOpacity(opacity);
    }
}

void SGControlButton::setColor(const Color3B& colour) {
    SGLayerRGBA::setColor(colour);
    SGDictElement* element = nullptr;
    SGDICT_FOREACH(m_backgroundTable, element) {
        static_cast<SGScale9Sprite*>(element->getObject())->setColor(colour);
    }
}

bool SGControlButton::onTouchBegan(SGTouch* touch, SGEvent*) {
    // Returning false leaves the touch unclaimed. The button claims it only when the touch is
    // inside, the button is enabled and visible, and every ancestor is visible.
    if (!isTouchInside(touch) || !isEnabled() || !isVisible() || !parentsAreVisible()) return false;
    m_pushed = true;
    setHighlighted(true);
    sendActionsForEvents(kControlEventTouchDown);
    return true;
}

void SGControlButton::onTouchMoved(SGTouch* touch, SGEvent*) {
    // A disabled, unpushed or selected button only drops its highlight and sends nothing.
    if (!isEnabled() || !m_pushed || isSelected()) {
        if (isHighlighted()) setHighlighted(false);
        return;
    }
    const bool inside = isTouchInside(touch);
    // For example, a drag leaving a highlighted button sends DragExit and drops the highlight. A
    // later move still outside sends DragOutside, and coming back sends DragEnter.
    if (inside && !isHighlighted()) {
        setHighlighted(true);
        sendActionsForEvents(kControlEventTouchDragEnter);
    } else if (inside) {
        sendActionsForEvents(kControlEventTouchDragInside);
    } else if (isHighlighted()) {
        setHighlighted(false);
        sendActionsForEvents(kControlEventTouchDragExit);
    } else {
        sendActionsForEvents(kControlEventTouchDragOutside);
    }
}

void SGControlButton::onTouchEnded(SGTouch* touch, SGEvent*) {
    m_pushed = false;
    setHighlighted(false);
    // The event is chosen by where the touch ends, even if it had left the button along the way.
    sendActionsForEvents(isTouchInside(touch) ? kControlEventTouchUpInside : kControlEventTouchUpOutside);
}

void SGControlButton::onTouchCancelled(SGTouch*, SGEvent*) {
    m_pushed = false;
    setHighlighted(false);
    sendActionsForEvents(kControlEventTouchCancel);
}

void SGControlButton::updateLayout() {
    // The current label and background are hidden before the state's entries replace them, so the
    // old pair does not stay shown.
    if (!m_layoutEnabled) return;
    if (m_titleLabel != nullptr) m_titleLabel->setVisible(false);
    if (m_backgroundSprite != nullptr) m_backgroundSprite->setVisible(false);
    setLabelAnchorPoint(m_labelAnchorPoint);

    assign(m_currentTitle, getTitleForState(m_state));
    m_currentTitleColour = getTitleColorForState(m_state);

    setTitleLabel(getTitleLabelForState(m_state));
    // The centre comes from the old content size. The label is placed there so that its bounding
    // box can be measured.
    const SGPoint centre(m_contentSize.width / 2, m_contentSize.height / 2);
    if (m_titleLabel != nullptr) {
        if (auto* text = dynamic_cast<SGLabelProtocol*>(m_titleLabel); text != nullptr && m_currentTitle != nullptr) {
            text->setString(m_currentTitle->getCString());
        }
        if (auto* rgba = dynamic_cast<SGRGBAProtocol*>(m_titleLabel)) rgba->setColor(m_currentTitleColour);
        m_titleLabel->setPosition(centre);
    }
    setBackgroundSprite(getBackgroundSpriteForState(m_state));
    if (m_backgroundSprite != nullptr) m_backgroundSprite->setPosition(centre);

    SGSize titleSize;
    if (m_titleLabel != nullptr) titleSize = m_titleLabel->getBoundingBox().size;
    if (m_backgroundSprite != nullptr) {
        if (m_adjustBackground) {
            // For example, a title box of 80x20 with margins 10 and 5 gives a 100x30 background.
            m_backgroundSprite->setContentSize(
                SGSize(titleSize.width + 2.f * m_marginH, titleSize.height + 2.f * m_marginV));
        } else {
            SGSize preferred = m_backgroundSprite->getPreferredSize();
            // A non-positive preferred axis falls back to the title's extent on that axis.
            if (preferred.width <= 0) preferred.width = titleSize.width;
            if (preferred.height <= 0) preferred.height = titleSize.height;
            m_backgroundSprite->setContentSize(preferred);
        }
    }
    const SGRect labelBox = m_titleLabel != nullptr ? m_titleLabel->getBoundingBox() : SGRectZero;
    const SGRect backgroundBox = m_backgroundSprite != nullptr ? m_backgroundSprite->getBoundingBox() : SGRectZero;
    const SGRect both = SGControlHelpers::rectUnion(labelBox, backgroundBox);
    // The button takes the size of the union of the label and background boxes, so the centre
    // moves and both are placed again below.
    setContentSize(both.size);

    const SGPoint middle(m_contentSize.width / 2, m_contentSize.height / 2);
    if (m_titleLabel != nullptr) {
        m_titleLabel->setPosition(middle);
        m_titleLabel->setVisible(true);
    }
    if (m_backgroundSprite != nullptr) {
        m_backgroundSprite->setPosition(middle);
        m_backgroundSprite->setVisible(true);
    }
}

}  // namespace sg2d::extension
