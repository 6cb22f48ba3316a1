/*
 * Implements the menu item family. The base item runs a target selector and a script tap handler
 * on activation. Label items zoom while pressed and turn grey when disabled, sprite items switch
 * between normal, selected and disabled image children, and a toggle shows one sub-item at a time
 * and steps to the next one on each activation. A menu calls select and unselect as a finger
 * enters and leaves an item and calls activate on release; each subclass adds its visuals on top
 * of the base flags and then calls the base class. Every create function builds with new, runs an
 * init and passes the result through finishCreate. Font items read their defaults from file-level
 * state shared by every SGMenuItemFont.
 */
#include "SGMenuItem.h"

#include "SGActionProperty.h"
#include "SGArray.h"
#include "SGLabelAtlas.h"
#include "SGLabelTTF.h"
#include "SGRenderProtocols.h"
#include "SGScriptSupport.h"
#include "SGSprite.h"
#include "SGSpriteFrame.h"
#include "sgLog.h"

namespace sg2d {

namespace {

// The shared end of the create functions: a failed object was never autoreleased, so it is deleted
// directly and null is returned.
template <class T>
T* finishCreate(T* object, bool ok) {
    if (!ok) {
        delete object;
        return nullptr;
    }
    object->autorelease();
    return object;
}

// A function-local static builds the default name on first use. It and s_defaultFontSize are
// shared by all font items and are read only when an item is created.
std::string& defaultFontName() {
    static std::string name = "Marker Felt";
    return name;
}
unsigned int s_defaultFontSize = 32;

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// SGMenuItem

SGMenuItem::~SGMenuItem() { unregisterScriptTapHandler(); }

SGMenuItem* SGMenuItem::create() { return createWithTarget(nullptr, nullptr); }

SGMenuItem* SGMenuItem::createWithTarget(SGObject* target, MenuSelector selector) {
    auto* item = new SGMenuItem();
    return finishCreate(item, item->initWithTarget(target, selector));
}

bool SGMenuItem::initWithTarget(SGObject* target, MenuSelector selector) {
    // Sets a centred anchor, which SGMenuItemToggle relies on when it centres a sub-item at half
    // its size. Nothing here retains the target, and the init always succeeds.
    setAnchorPoint(SGPoint(0.5f, 0.5f));
    m_target = target;
    m_selector = selector;
    m_enabled = true;
    m_selected = false;
    return true;
}

SGRect SGMenuItem::rect() {
    // Gives the item's box in its parent's space from position, anchor and content size, ignoring
    // scale. Example: position (100, 50), size 40 by 20 and anchor (0.5, 0.5) give a rect at (80,
    // 40) sized 40 by 20.
    return SGRect(m_position.x - m_contentSize.width * m_anchorPoint.x,
                  m_position.y - m_contentSize.height * m_anchorPoint.y, m_contentSize.width, m_contentSize.height);
}

void SGMenuItem::setTarget(SGObject* target, MenuSelector selector) {
    m_target = target;
    m_selector = selector;
}

void SGMenuItem::activate() {
    // The retain keeps the item alive while its callbacks run, since a callback may remove it from
    // its menu. A disabled item runs neither callback. An enabled one runs the target selector
    // first and then the script engine, when a script type is set and an engine is installed.
    retain();
    if (m_enabled) {
        if (m_target != nullptr && m_selector != nullptr) (m_target->*m_selector)(this);
        if (m_scriptType != kSGScriptTypeNone) {
            if (SGScriptEngineProtocol* engine = SGScriptEngineManager::installedEngine()) {
                engine->executeMenuItemEvent(this);
            }
        }
    }
    release();
}

void SGMenuItem::select() { m_selected = true; }
void SGMenuItem::unselect() { m_selected = false; }

void SGMenuItem::registerScriptTapHandler(int handler) {
    // Any earlier handler is removed first, so the engine does not keep a handler the item no
    // longer refers to; 0 means no handler.
    unregisterScriptTapHandler();
    m_scriptTapHandler = handler;
}

void SGMenuItem::unregisterScriptTapHandler() {
    // Without an installed engine, the handler is only forgotten locally.
    if (m_scriptTapHandler == 0) return;
    if (SGScriptEngineProtocol* engine = SGScriptEngineManager::installedEngine()) {
        engine->removeScriptHandler(m_scriptTapHandler);
    }
    m_scriptTapHandler = 0;
}

bool SGMenuItem::isEnabled() { return m_enabled; }
void SGMenuItem::setEnabled(bool enabled) { m_enabled = enabled; }
bool SGMenuItem::isSelected() { return m_selected; }

// ---------------------------------------------------------------------------------------------------------
// SGMenuItemLabel

SGMenuItemLabel* SGMenuItemLabel::create(SGNode* label, SGObject* target, MenuSelector selector) {
    auto* item = new SGMenuItemLabel();
    return finishCreate(item, item->initWithLabel(label, target, selector));
}

SGMenuItemLabel* SGMenuItemLabel::createWithLabel(SGNode* label) { return create(label, nullptr, nullptr); }

bool SGMenuItemLabel::initWithLabel(SGNode* label, SGObject* target, MenuSelector selector) {
    // The base init always succeeds, and initWithLabel reports success even when setLabel refuses
    // the label.
    SGMenuItem::initWithTarget(target, selector);
    m_originalScale = 1.f;
    m_colorBackup = sgWHITE;
    // Disabled labels are tinted grey; m_colorBackup holds the colour restored on re-enable.
    m_disabledColor = Color3B(126, 126, 126);
    setLabel(label);
    setCascadeColorEnabled(true);
    setCascadeOpacityEnabled(true);
    return true;
}

void SGMenuItemLabel::setString(const char* text) {
    // Only labels that implement SGLabelProtocol take the text, but any label resizes the item to
    // its current content size.
    if (auto* label = dynamic_cast<SGLabelProtocol*>(m_label)) label->setString(text);
    if (m_label != nullptr) setContentSize(m_label->getContentSize());
}

const Color3B& SGMenuItemLabel::getDisabledColor() { return m_disabledColor; }
void SGMenuItemLabel::setDisabledColor(const Color3B& color) { m_disabledColor = color; }
SGNode* SGMenuItemLabel::getLabel() { return m_label; }

void SGMenuItemLabel::setLabel(SGNode* label) {
    if (label == m_label) return;
    if (label != nullptr && label->getParent() != nullptr) {
        // Adding it would be refused; removing the old label anyway would leave the item inconsistent.
        sgLog("SGMenuItemLabel: the label already has a parent");
        return;
    }
    // The new label is attached before the old one is removed. It is anchored at its corner, so it
    // fills the item's content box from the origin. A null label removes the old one but leaves
    // the content size unchanged.
    if (label != nullptr) {
        addChild(label);
        label->setAnchorPoint(SGPoint(0.f, 0.f));
        setContentSize(label->getContentSize());
    }
    if (m_label != nullptr) removeChildWithCleanup(m_label, true);
    m_label = label;
}

void SGMenuItemLabel::activate() {
    // Disabled items skip even the base activation. The running zoom is stopped and the scale
    // reset first, so the callback sees the item at its unpressed size.
    if (!m_enabled) return;
    stopAllActions();
    setScale(m_originalScale);
    SGMenuItem::activate();
}

void SGMenuItemLabel::select() {
    if (!m_enabled) return;
    SGMenuItem::select();
    // Reselected mid-zoom: the zoom restarts from where it is, towards the same target.
    if (SGAction* zoom = getActionByTag(kSGZoomActionTag)) {
        stopAction(zoom);
    } else {
        m_originalScale = getScale();
    }
    // Pressing zooms to 1.2 times the unpressed scale over 0.1 seconds, so a scale of 1 grows to
    // 1.2. The tag lets unselect and activate find the zoom and stop it.
    SGAction* zoomIn = SGScaleTo::create(0.1f, m_originalScale * 1.2f);
    zoomIn->setTag(kSGZoomActionTag);
    runAction(zoomIn);
}

void SGMenuItemLabel::unselect() {
    // Disabled items ignore selection changes, so they neither zoom nor record a scale.
    if (!m_enabled) return;
    SGMenuItem::unselect();
    stopActionByTag(kSGZoomActionTag);
    // Shrinks back to the recorded unpressed scale over the same 0.1 seconds, replacing any zoom
    // in progress.
    SGAction* zoomOut = SGScaleTo::create(0.1f, m_originalScale);
    zoomOut->setTag(kSGZoomActionTag);
    runAction(zoomOut);
}

void SGMenuItemLabel::setEnabled(bool enabled) {
    // Colours swap only on a real change, so a repeated setEnabled(false) does not overwrite the
    // backup with the grey. Labels without SGRGBAProtocol keep their colour; the flag changes
    // either way.
    if (m_enabled != enabled) {
        if (auto* label = dynamic_cast<SGRGBAProtocol*>(m_label)) {
            if (!enabled) {
                m_colorBackup = label->getColor();
                label->setColor(m_disabledColor);
            } else {
                label->setColor(m_colorBackup);
            }
        }
    }
    SGMenuItem::setEnabled(enabled);
}

// ---------------------------------------------------------------------------------------------------------
// SGMenuItemAtlasFont

SGMenuItemAtlasFont* SGMenuItemAtlasFont::create(const char* text, const char* charMapFile, int itemWidth,
                                                 int itemHeight, char startCharMap) {
    return createWithTarget(text, charMapFile, itemWidth, itemHeight, startCharMap, nullptr, nullptr);
}

SGMenuItemAtlasFont* SGMenuItemAtlasFont::createWithTarget(const char* text, const char* charMapFile, int itemWidth,
                                                           int itemHeight, char startCharMap, SGObject* target,
                                                           MenuSelector selector) {
    auto* item = new SGMenuItemAtlasFont();
    return finishCreate(item,
                        item->initWithString(text, charMapFile, itemWidth, itemHeight, startCharMap, target, selector));
}

bool SGMenuItemAtlasFont::initWithString(const char* text, const char* charMapFile, int itemWidth, int itemHeight,
                                         char startCharMap, SGObject* target, MenuSelector selector) {
    // The label is handed to the autorelease pool once it is built, and initWithLabel then makes
    // it a child of the item.
    auto* label = new SGLabelAtlas();
    // A character map that cannot be read leaves an empty label; the item still works.
    label->initWithStringAndFile(text, charMapFile, static_cast<unsigned int>(itemWidth),
                                 static_cast<unsigned int>(itemHeight),
                                 static_cast<unsigned char>(startCharMap));
    label->autorelease();
    initWithLabel(label, target, selector);
    return true;
}

// ---------------------------------------------------------------------------------------------------------
// SGMenuItemFont

SGMenuItemFont* SGMenuItemFont::create(const char* text) { return createWithTarget(text, nullptr, nullptr); }

SGMenuItemFont* SGMenuItemFont::createWithTarget(const char* text, SGObject* target, MenuSelector selector) {
    auto* item = new SGMenuItemFont();
    return finishCreate(item, item->initWithString(text, target, selector));
}

bool SGMenuItemFont::initWithString(const char* text, SGObject* target, MenuSelector selector) {
    // Each item copies the current defaults, so later changes to the defaults reach only items
    // created afterwards. A null text gives an empty label.
    m_fontName = defaultFontName();
    m_fontSize = s_defaultFontSize;
    SGLabelTTF* label = SGLabelTTF::create(text != nullptr ? text : "", m_fontName.c_str(), float(m_fontSize));
    initWithLabel(label, target, selector);
    return true;
}

// These four static functions change the shared defaults, not any existing item; a null name
// becomes an empty one.
void SGMenuItemFont::setFontSize(unsigned int size) { s_defaultFontSize = size; }
unsigned int SGMenuItemFont::fontSize() { return s_defaultFontSize; }
void SGMenuItemFont::setFontName(const char* name) { defaultFontName() = name != nullptr ? name : ""; }
const char* SGMenuItemFont::fontName() { return defaultFontName().c_str(); }

void SGMenuItemFont::setFontSizeObj(unsigned int size) {
    // The per-item setters change this item's own font and then rebuild its label.
    m_fontSize = size;
    recreateLabel();
}

void SGMenuItemFont::setFontNameObj(const char* name) {
    m_fontName = name != nullptr ? name : "";
    recreateLabel();
}

void SGMenuItemFont::recreateLabel() {
    // The text is copied into a std::string before setLabel runs, because setLabel removes the old
    // label and its string may not outlive it. A label without SGLabelProtocol, or one with a null
    // string, gives an empty text.
    auto* text = dynamic_cast<SGLabelProtocol*>(m_label);
    const std::string current = text != nullptr && text->getString() != nullptr ? text->getString() : "";
    setLabel(SGLabelTTF::create(current.c_str(), m_fontName.c_str(), float(m_fontSize)));
}

// ---------------------------------------------------------------------------------------------------------
// SGMenuItemSprite

SGMenuItemSprite* SGMenuItemSprite::createWithThreeImages(SGNode* normal, SGNode* selected, SGNode* disabled) {
    return createWithThreeImagesAndTarget(normal, selected, disabled, nullptr, nullptr);
}

SGMenuItemSprite* SGMenuItemSprite::createWithThreeImagesAndTarget(SGNode* normal, SGNode* selected,
                                                                   SGNode* disabled, SGObject* target,
                                                                   MenuSelector selector) {
    auto* item = new SGMenuItemSprite();
    return finishCreate(item, item->initWithNormalSprite(normal, selected, disabled, target, selector));
}

SGMenuItemSprite* SGMenuItemSprite::createWithImagesAndTarget(SGNode* normal, SGNode* selected, SGObject* target,
                                                              MenuSelector selector) {
    return createWithThreeImagesAndTarget(normal, selected, nullptr, target, selector);
}

bool SGMenuItemSprite::initWithNormalSprite(SGNode* normal, SGNode* selected, SGNode* disabled, SGObject* target,
                                            MenuSelector selector) {
    // Images are attached in the order normal, selected, disabled. setNormalImage has already
    // sized the item, and the size is set again here from the normal image when there is one.
    SGMenuItem::initWithTarget(target, selector);
    setNormalImage(normal);
    setSelectedImage(selected);
    setDisabledImage(disabled);
    if (m_normalImage != nullptr) setContentSize(m_normalImage->getContentSize());
    setCascadeColorEnabled(true);
    setCascadeOpacityEnabled(true);
    return true;
}

SGNode* SGMenuItemSprite::getNormalImage() { return m_normalImage; }
SGNode* SGMenuItemSprite::getSelectedImage() { return m_selectedImage; }
SGNode* SGMenuItemSprite::getDisabledImage() { return m_disabledImage; }

void SGMenuItemSprite::setNormalImage(SGNode* image) {
    if (image == m_normalImage) return;
    if (image != nullptr && image->getParent() != nullptr) {
        sgLog("SGMenuItemSprite: the normal image already has a parent");
        return;
    }
    if (image != nullptr) {
        // Tags identify the three slots among the children; every image gets z order 0 and a
        // corner anchor, so it covers the item's box from its origin.
        addChildWithZOrderAndTag(image, 0, kNormalTag);
        image->setAnchorPoint(SGPoint(0.f, 0.f));
    }
    if (m_normalImage != nullptr) removeChildWithCleanup(m_normalImage, true);
    m_normalImage = image;
    // Without a normal image the item keeps its size rather than taking one from nothing.
    if (m_normalImage != nullptr) setContentSize(m_normalImage->getContentSize());
    updateImagesVisibility();
}

void SGMenuItemSprite::setSelectedImage(SGNode* image) { replaceImage(&m_selectedImage, image, kSelectedTag); }
void SGMenuItemSprite::setDisabledImage(SGNode* image) { replaceImage(&m_disabledImage, image, kDisabledTag); }

void SGMenuItemSprite::replaceImage(SGNode** slot, SGNode* image, int tag) {
    // An image that is already the normal image, or already in this slot, is ignored, so one node
    // never fills two slots.
    if (image == m_normalImage || image == *slot) return;
    if (image != nullptr && image->getParent() != nullptr) {
        sgLog("SGMenuItemSprite: the image already has a parent");
        return;
    }
    if (image != nullptr) {
        addChildWithZOrderAndTag(image, 0, tag);
        image->setAnchorPoint(SGPoint(0.f, 0.f));
    }
    // The old image is removed with cleanup only after the new one is attached.
    if (*slot != nullptr) removeChildWithCleanup(*slot, true);
    *slot = image;
    updateImagesVisibility();
}

void SGMenuItemSprite::updateImagesVisibility() {
    // Enabled items show the normal image. Disabled items show the disabled image when there is
    // one and keep the normal image otherwise. The selected image is always hidden here; only
    // select shows it.
    const bool showDisabled = !m_enabled && m_disabledImage != nullptr;
    if (m_normalImage != nullptr) m_normalImage->setVisible(!showDisabled);
    if (m_selectedImage != nullptr) m_selectedImage->setVisible(false);
    if (m_disabledImage != nullptr) m_disabledImage->setVisible(showDisabled);
}

void SGMenuItemSprite::select() {
    SGMenuItem::select();
    // Without a normal image, only the flag changes. Otherwise the selected image replaces the
    // normal one when present, and when absent the normal image stays up as the pressed look.
    if (m_normalImage == nullptr) return;
    if (m_disabledImage != nullptr) m_disabledImage->setVisible(false);
    if (m_selectedImage != nullptr) {
        m_normalImage->setVisible(false);
        m_selectedImage->setVisible(true);
    } else {
        m_normalImage->setVisible(true);
    }
}

void SGMenuItemSprite::unselect() {
    SGMenuItem::unselect();
    if (m_normalImage == nullptr) return;
    m_normalImage->setVisible(true);
    if (m_selectedImage != nullptr) m_selectedImage->setVisible(false);
    if (m_disabledImage != nullptr) m_disabledImage->setVisible(false);
}

void SGMenuItemSprite::setEnabled(bool enabled) {
    // A repeated value is ignored; a change reapplies the visibility rules.
    if (m_enabled == enabled) return;
    SGMenuItem::setEnabled(enabled);
    updateImagesVisibility();
}

// ---------------------------------------------------------------------------------------------------------
// SGMenuItemImage

SGMenuItemImage* SGMenuItemImage::create() {
    auto* item = new SGMenuItemImage();
    return finishCreate(item, item->init());
}

SGMenuItemImage* SGMenuItemImage::createWithImages(const char* normal, const char* selected) {
    return createWithThreeImagesAndTarget(normal, selected, nullptr, nullptr, nullptr);
}

SGMenuItemImage* SGMenuItemImage::createWithThreeImages(const char* normal, const char* selected,
                                                        const char* disabled) {
    return createWithThreeImagesAndTarget(normal, selected, disabled, nullptr, nullptr);
}

SGMenuItemImage* SGMenuItemImage::createWithImagesAndTarget(const char* normal, const char* selected,
                                                            SGObject* target, MenuSelector selector) {
    return createWithThreeImagesAndTarget(normal, selected, nullptr, target, selector);
}

SGMenuItemImage* SGMenuItemImage::createWithThreeImagesAndTarget(const char* normal, const char* selected,
                                                                 const char* disabled, SGObject* target,
                                                                 MenuSelector selector) {
    auto* item = new SGMenuItemImage();
    return finishCreate(item, item->initWithNormalImage(normal, selected, disabled, target, selector));
}

bool SGMenuItemImage::init() { return initWithNormalSprite(nullptr, nullptr, nullptr, nullptr, nullptr); }

bool SGMenuItemImage::initWithNormalImage(const char* normal, const char* selected, const char* disabled,
                                          SGObject* target, MenuSelector selector) {
    // A null file name leaves that slot empty; initWithNormalSprite does the rest and always
    // reports success.
    SGNode* normalSprite = normal != nullptr ? SGSprite::create(normal) : nullptr;
    SGNode* selectedSprite = selected != nullptr ? SGSprite::create(selected) : nullptr;
    SGNode* disabledSprite = disabled != nullptr ? SGSprite::create(disabled) : nullptr;
    return initWithNormalSprite(normalSprite, selectedSprite, disabledSprite, target, selector);
}

void SGMenuItemImage::setNormalSpriteFrame(SGSpriteFrame* frame) {
    // Each frame setter wraps the frame in a new sprite and passes it to the matching image
    // setter; a null frame passes null.
    setNormalImage(frame != nullptr ? SGSprite::createWithSpriteFrame(frame) : nullptr);
}

void SGMenuItemImage::setSelectedSpriteFrame(SGSpriteFrame* frame) {
    setSelectedImage(frame != nullptr ? SGSprite::createWithSpriteFrame(frame) : nullptr);
}

void SGMenuItemImage::setDisabledSpriteFrame(SGSpriteFrame* frame) {
    setDisabledImage(frame != nullptr ? SGSprite::createWithSpriteFrame(frame) : nullptr);
}

// ---------------------------------------------------------------------------------------------------------
// SGMenuItemToggle

SGMenuItemToggle::~SGMenuItemToggle() { SG_SAFE_RELEASE(m_subItems); }

// An empty toggle refuses every index in setSelectedIndex, so it shows nothing and selectedItem
// returns null.
SGMenuItemToggle* SGMenuItemToggle::create() { return createWithItem(nullptr); }

SGMenuItemToggle* SGMenuItemToggle::createWithItem(SGMenuItem* item) {
    auto* toggle = new SGMenuItemToggle();
    return finishCreate(toggle, toggle->initWithItem(item));
}

SGMenuItemToggle* SGMenuItemToggle::createWithTarget(SGObject* target, MenuSelector selector, SGMenuItem* item, ...) {
    va_list args;
    va_start(args, item);
    auto* toggle = new SGMenuItemToggle();
    const bool ok = toggle->initWithTarget(target, selector, item, args);
    va_end(args);
    return finishCreate(toggle, ok);
}

SGMenuItemToggle* SGMenuItemToggle::createWithTargetAndArray(SGObject* target, MenuSelector selector,
                                                             SGArray* items) {
    // Built without an init function and never fails. Only the SGMenuItem elements of the array
    // are kept, in array order; the list is retained here and released by the destructor.
    auto* toggle = new SGMenuItemToggle();
    toggle->SGMenuItem::initWithTarget(target, selector);
    toggle->m_subItems = SGArray::create();
    toggle->m_subItems->retain();
    if (items != nullptr) {
        for (SGObject* object : *items) {
            if (dynamic_cast<SGMenuItem*>(object) != nullptr) toggle->m_subItems->addObject(object);
        }
    }
    // The index starts at a value no real index equals, so setSelectedIndex(0) is not skipped as
    // unchanged and shows the first item. With no items that call is refused, and the index keeps
    // this value.
    toggle->m_selectedIndex = 0xFFFFFFFFu;
    toggle->setSelectedIndex(0);
    toggle->autorelease();
    return toggle;
}

// Items are read until the first null argument. Any earlier list is released first, so a second
// init does not leak it.
bool SGMenuItemToggle::initWithTarget(SGObject* target, MenuSelector selector, SGMenuItem* item, va_list args) {
    SGMenuItem::initWithTarget(target, selector);
    SG_SAFE_RELEASE(m_subItems);
    m_subItems = SGArray::create();
    m_subItems->retain();
    for (SGMenuItem* next = item; next != nullptr; next = va_arg(args, SGMenuItem*)) m_subItems->addObject(next);
    m_selectedIndex = 0xFFFFFFFFu;
    setSelectedIndex(0);
    return true;
}

bool SGMenuItemToggle::initWithItem(SGMenuItem* item) {
    SGMenuItem::initWithTarget(nullptr, nullptr);
    // setSubItems retains the new array. initWithItem never fails, and a null item leaves the
    // toggle empty.
    setSubItems(SGArray::create());
    if (item != nullptr) m_subItems->addObject(item);
    m_selectedIndex = 0xFFFFFFFFu;
    setSelectedIndex(0);
    setCascadeColorEnabled(true);
    setCascadeOpacityEnabled(true);
    return true;
}

void SGMenuItemToggle::addSubItem(SGMenuItem* item) {
    // A null item is ignored. Appending does not change what is shown; the new item appears once
    // the index reaches it.
    if (item == nullptr) return;
    if (m_subItems == nullptr) setSubItems(SGArray::create());
    m_subItems->addObject(item);
}

SGMenuItem* SGMenuItemToggle::selectedItem() {
    // Returns null for an empty toggle or for an index that was never set.
    if (m_subItems == nullptr || m_selectedIndex >= m_subItems->count()) return nullptr;
    return static_cast<SGMenuItem*>(m_subItems->objectAtIndex(m_selectedIndex));
}

unsigned int SGMenuItemToggle::getSelectedIndex() { return m_selectedIndex; }

void SGMenuItemToggle::setSelectedIndex(unsigned int index) {
    // The same index, a missing list or an index past the list leaves everything as it is.
    if (index == m_selectedIndex || m_subItems == nullptr || index >= m_subItems->count()) return;
    m_selectedIndex = index;
    // The old sub-item is removed without cleanup, so it stays usable when the index comes back to
    // it.
    if (SGNode* shown = getChildByTag(kSGCurrentItemTag)) removeChildWithCleanup(shown, false);
    auto* item = static_cast<SGMenuItem*>(m_subItems->objectAtIndex(index));
    addChildWithZOrderAndTag(item, 0, kSGCurrentItemTag);
    // The toggle takes the shown item's size and centres it, which matches the centred anchor
    // SGMenuItem::initWithTarget gives every item. Example: an item 80 by 30 sits at (40, 15).
    const SGSize size = item->getContentSize();
    setContentSize(size);
    item->setPosition(SGPoint(size.width / 2, size.height / 2));
}

SGArray* SGMenuItemToggle::getSubItems() { return m_subItems; }

void SGMenuItemToggle::setSubItems(SGArray* items) {
    SG_SAFE_RETAIN(items);
    SG_SAFE_RELEASE(m_subItems);
    m_subItems = items;
}

void SGMenuItemToggle::activate() {
    // Steps forward before the base activation, so the callback already sees the new index.
    // Example: with 3 items, index 2 goes to 0; from the unset index, the sum wraps to 0 when
    // unsigned int is 32 bits, so the first item is shown.
    if (m_enabled && m_subItems != nullptr && m_subItems->count() > 0) {
        setSelectedIndex((m_selectedIndex + 1) % m_subItems->count());
    }
    SGMenuItem::activate();
}

void SGMenuItemToggle::select() {
    // The toggle's own flag changes, and the pressed look is passed on only to the shown sub-item.
    SGMenuItem::select();
    if (SGMenuItem* item = selectedItem()) item->select();
}

void SGMenuItemToggle::unselect() {
    SGMenuItem::unselect();
    if (SGMenuItem* item = selectedItem()) item->unselect();
}

void SGMenuItemToggle::setEnabled(bool enabled) {
    // A repeated value is ignored. A change reaches every sub-item, shown or not, so the next one
    // shown already has the right state.
    if (m_enabled == enabled) return;
    SGMenuItem::setEnabled(enabled);
    if (m_subItems == nullptr) return;
    for (SGObject* object : *m_subItems) static_cast<SGMenuItem*>(object)->setEnabled(enabled);
}

}  // namespace sg2d
