/*
 * Base layer for the menu screens: keyboard focus moves across registered nodes along four
 * neighbour links, and menu helpers are layered on top. A pressed key goes through handleKey,
 * which maps it with keyAction against each player's keyboard bindings to a focus move, an
 * activation or the back action. The focus map retains every registered node and every neighbour
 * link, and these references are dropped on unregister, on detach, on releaseFocusMap and in the
 * destructor. The keyboard delegate is registered only while the layer runs, from
 * onEnterTransitionDidFinish until onExit. An attached KelMenu is retained, and it scrolls and
 * activates alongside the focus. Factory helpers build sprites, localised labels in the layer's
 * font and menu buttons through the toolkit.
 */
#include "KelLayer.h"

#include <utility>
#include <vector>

#include "ControllersManager.h"
#include "KelMenu.h"
#include "KeyBindings.h"
#include "SGArray.h"
#include "SGDirector.h"
#include "SGLabelTTF.h"
#include "SGMenuItem.h"
#include "SGScene.h"
#include "SGScheduler.h"
#include "SGSprite.h"
#include "StringsLoader.h"
#include "sgLog.h"

using namespace sg2d;

namespace {
// Null-tolerant retain and release, used for the neighbour links, which are often null.
void retainIf(SGNode* node) {
  if (node) node->retain();
}
void releaseIf(SGNode* node) {
  if (node) node->release();
}
// Looks a display string up by key in the shared strings table.
std::string text(const std::string& key) { return StringsLoader::getInstance().getString(key); }
}  // namespace

KelLayer::KelLayer() = default;

KelLayer::~KelLayer() {
  // Skipped when no shared director exists.
  if (SGDirector::hasSharedDirector()) SGDirector::sharedDirector()->getScheduler()->unscheduleAllForTarget(this);
  // Takes the layer off the keyboard dispatcher if it is still registered, before the focus
  // references and the attached list are dropped.
  setNavigationEnabled(false);
  releaseFocusMap();
  setAttachedListRetained(nullptr);
}

bool KelLayer::init() {
  if (!SGLayerRGBA::init()) return false;
  setKeypadEnabled(true);
  return true;
}

void KelLayer::onEnter() { SGLayerRGBA::onEnter(); }

void KelLayer::onEnterTransitionDidFinish() {
  SGLayerRGBA::onEnterTransitionDidFinish();
  // Runs after the base class, so isRunning is true and setKeyboardEnabled really registers the
  // delegate.
  setNavigationEnabled(true);
}

void KelLayer::onExit() {
  // Runs before the base onExit, while isRunning is still true; afterwards setKeyboardEnabled
  // would only clear the flag and leave the delegate registered.
  setNavigationEnabled(false);
  SGLayerRGBA::onExit();
}

void KelLayer::visit() { SGLayerRGBA::visit(); }

void KelLayer::onBackKey() {
  // Popping the only scene would end the director, and with it the program, on a key press.
  SGDirector* director = SGDirector::sharedDirector();
  if (director->getSceneStackCount() <= 1) {
    sgLog("KelLayer: back on the first screen; nothing to go back to");
    return;
  }
  director->popScene();
}

void KelLayer::onLobbyInvitationDuringParty() { sgLogDebug("onLobbyInvitationDuringParty"); }

// ---- Navigation and keys ----------------------------------------------------------------------------------

void KelLayer::setNavigationEnabled(bool enabled) {
  // Repeated calls with the same value change nothing.
  if (enabled == navigationEnabled_) return;
  navigationEnabled_ = enabled;
  setKeyboardEnabled(enabled);
}

// Reports the stored flag, which can be true even when no delegate was registered because the
// layer was not running.
bool KelLayer::isKeyboardEnabled() { return keyboardEnabled_; }

void KelLayer::setKeyboardEnabled(bool enabled) {
  if (enabled == keyboardEnabled_) return;
  keyboardEnabled_ = enabled;
  // When not running or without a director, only the flag changes.
  if (!isRunning() || !SGDirector::hasSharedDirector()) return;
  SGKeyboardDispatcher* dispatcher = SGDirector::sharedDirector()->getKeyboardDispatcher();
  if (dispatcher == nullptr) return;
  if (enabled)
    dispatcher->addDelegate(this);
  else
    dispatcher->removeDelegate(this);
}

void KelLayer::onKeyPressed(int keyCode) { handleKey(keyCode, true, 0); }
void KelLayer::onKeyReleased(int keyCode) { handleKey(keyCode, false, 0); }

// The first match wins, with players in order from 0 and, within a player, bindings in kOrder. If
// player 1 alone binds the key to kA, the result is kActivate with *player = 1. With no match the
// result is kNone and *player is -1.
KelLayer::KeyAction KelLayer::keyAction(int keyCode, int* player) {
  if (player != nullptr) *player = -1;
  // The store holds two players; the stored count is limited to that.
  const int players = KeyBindings::simultaneousPlayers();
  // Two inputs map to activation (A and C) and two to back (Pause and D).
  static constexpr std::pair<int, KeyAction> kOrder[] = {
      {KeyBindings::kUp, KeyAction::kUp},       {KeyBindings::kDown, KeyAction::kDown},
      {KeyBindings::kLeft, KeyAction::kLeft},   {KeyBindings::kRight, KeyAction::kRight},
      {KeyBindings::kA, KeyAction::kActivate},  {KeyBindings::kC, KeyAction::kActivate},
      {KeyBindings::kPause, KeyAction::kBack},  {KeyBindings::kD, KeyAction::kBack}};
  for (int p = 0; p < players; ++p) {
    // Bindings are fetched again on every key, so a rebinding applies to the next press.
    const KeyBindings::BindingMap bindings =
        KeyBindings::getInstance().currentBindings(p, KeyBindings::kKindKeyboard);
    for (const auto& [bit, action] : kOrder) {
      const auto it = bindings.find(bit);
      // An unbound input matches no key (a key whose code is 0 must not act as every missing binding).
      if (it == bindings.end() || it->second != keyCode) continue;
      if (player != nullptr) *player = p;
      return action;
    }
  }
  return KeyAction::kNone;
}

void KelLayer::handleKey(int keyCode, bool pressed, int /*device*/) {
  // Releases and the device argument are ignored, so each action fires once per press.
  if (!pressed) return;
  // lastInputPlayer_ is overwritten on every press, even with -1 when nothing matches.
  const KeyAction action = keyAction(keyCode, &lastInputPlayer_);
  // Keep the layer alive through whatever the action does (a scene change may drop the last reference).
  retain();
  switch (action) {
    case KeyAction::kUp: moveFocusUp(); break;
    case KeyAction::kDown: moveFocusDown(); break;
    case KeyAction::kLeft: moveFocusLeft(); break;
    case KeyAction::kRight: moveFocusRight(); break;
    case KeyAction::kActivate: activateFocused(); break;
    case KeyAction::kBack: onBackKey(); break;
    case KeyAction::kNone: break;
  }
  release();
}

// ---- Focus ------------------------------------------------------------------------------------------------

void KelLayer::selectItem(SGNode* node) {
  // Nodes that are not menu items can be registered, but selecting, unselecting or activating them
  // does nothing.
  if (auto* item = dynamic_cast<SGMenuItem*>(node)) item->select();
}
void KelLayer::unselectItem(SGNode* node) {
  if (auto* item = dynamic_cast<SGMenuItem*>(node)) item->unselect();
}
void KelLayer::activateItem(SGNode* node) {
  if (auto* item = dynamic_cast<SGMenuItem*>(node)) item->activate();
}

void KelLayer::registerFocusNode(SGNode* node, const Neighbours& neighbours, bool makeCurrent) {
  if (node == nullptr) return;
  // The new links are retained before the old ones are released, so a neighbour present in both
  // keeps a net count that has not changed.
  for (SGNode* n : {neighbours.left, neighbours.right, neighbours.up, neighbours.down}) retainIf(n);
  auto it = focusMap_.find(node);
  if (it == focusMap_.end()) {
    // The map holds one reference per registered node, taken only the first time it is registered.
    node->retain();
    it = focusMap_.emplace(node, neighbours).first;
  } else {
    const Neighbours old = it->second;
    it->second = neighbours;
    for (SGNode* n : {old.left, old.right, old.up, old.down}) releaseIf(n);
  }
  // The first node registered becomes the focus by itself. makeCurrent moves the focus without
  // unselecting the previous node.
  if (makeCurrent || focusMap_.size() == 1) {
    focus_ = node;
    selectItem(node);
  }
}

void KelLayer::unregisterFocusNode(SGNode* node) {
  auto it = focusMap_.find(node);
  if (it == focusMap_.end()) return;
  const Neighbours old = it->second;
  focusMap_.erase(it);
  // The focus falls to the first remaining entry, or to null when the map is empty.
  if (focus_ == node) focus_ = focusMap_.empty() ? nullptr : focusMap_.begin()->first;
  // The links are released only after the entry is erased, and the node itself last.
  for (SGNode* n : {old.left, old.right, old.up, old.down}) releaseIf(n);
  node->release();
}

bool KelLayer::focusNode(SGNode* node) {
  // Returns false and leaves the focus alone for a node that is not registered.
  if (focusMap_.count(node) == 0) return false;
  focus_ = node;
  selectItem(node);
  return true;
}

void KelLayer::moveFocus(SGNode* from, SGNode* to) {
  // `to` may be dropped from the map by a selection callback; hold it for the move.
  retainIf(to);
  unselectItem(from);
  selectItem(to);
  // The focus ends up null if `to` is no longer registered after the selection callbacks.
  focus_ = focusMap_.count(to) ? to : nullptr;
  releaseIf(to);
}

void KelLayer::moveFocusDown() {
  // A focus move and a list scroll can both happen on the same press. A vertical list scrolls +1
  // on down and -1 on up.
  if (focus_ != nullptr && focusMap_[focus_].down != nullptr) moveFocus(focus_, focusMap_[focus_].down);
  if (attachedList_ != nullptr && !attachedList_->isHorizontal()) attachedList_->scrollSelection(1);
}

void KelLayer::moveFocusUp() {
  if (focus_ != nullptr && focusMap_[focus_].up != nullptr) moveFocus(focus_, focusMap_[focus_].up);
  if (attachedList_ != nullptr && !attachedList_->isHorizontal()) attachedList_->scrollSelection(-1);
}

void KelLayer::moveFocusLeft() {
  if (focus_ != nullptr && focusMap_[focus_].left != nullptr) moveFocus(focus_, focusMap_[focus_].left);
  // A horizontal list scrolls +1 on left and -1 on right.
  if (attachedList_ != nullptr && attachedList_->isHorizontal()) attachedList_->scrollSelection(1);
}

void KelLayer::moveFocusRight() {
  if (focus_ != nullptr && focusMap_[focus_].right != nullptr) moveFocus(focus_, focusMap_[focus_].right);
  if (attachedList_ != nullptr && attachedList_->isHorizontal()) attachedList_->scrollSelection(-1);
}

void KelLayer::activateFocused() {
  // Activation may replace the scene and free this layer's children; both stay alive for the call.
  KelMenu* list = attachedList_;
  SGNode* focused = focus_;
  retainIf(list);
  retainIf(focused);
  activateItem(focused);
  // The focused item is activated first and then the list's own selection.
  if (list != nullptr) list->activateSelected();
  releaseIf(focused);
  releaseIf(list);
}

void KelLayer::detachFromNavigation(SGNode* node) {
  if (node == nullptr) return;
  // Children are detached first, depth first, so the whole subtree leaves the navigation before
  // the node itself.
  if (SGArray* children = node->getChildren()) {
    std::vector<SGNode*> kids;
    for (unsigned i = 0; i < children->count(); ++i)
      if (auto* child = dynamic_cast<SGNode*>(children->objectAtIndex(i))) kids.push_back(child);
    for (SGNode* child : kids) detachFromNavigation(child);
  }
  // Every neighbour slot that points at the node is cleared and drops the reference it held, one
  // per slot.
  for (auto& [key, links] : focusMap_) {
    for (SGNode** slot : {&links.left, &links.right, &links.up, &links.down}) {
      if (*slot == node) {
        *slot = nullptr;
        node->release();
      }
    }
  }
  unregisterFocusNode(node);
  // The attached list is released if it is this node.
  if (attachedList_ == node) setAttachedListRetained(nullptr);
}

void KelLayer::releaseFocusMap() {
  // The map is moved out before anything is released, so callbacks run by the releases see an
  // empty map. clear() then leaves the moved-from map in a known empty state.
  auto map = std::move(focusMap_);
  focusMap_.clear();
  focus_ = nullptr;
  for (auto& [node, links] : map) {
    for (SGNode* n : {links.left, links.right, links.up, links.down}) releaseIf(n);
    node->release();
  }
}

// ---- Background and layout --------------------------------------------------------------------------------

void KelLayer::setBackground(const std::string& imageName) {
  // If no sprite is made, the old background stays as it is.
  SGSprite* sprite = toolkit_.createFittedBackground(imageName, this);
  if (sprite == nullptr) {
    sgLog("KelLayer: no background image \"%s\"", imageName.c_str());
    return;
  }
  // The old background is removed only while it is still this layer's child; it leaves the
  // navigation first so no focus links point into it.
  if (background_ != nullptr && background_->getParent() == this) {
    detachFromNavigation(background_);
    removeChildWithCleanup(background_, true);
  }
  background_ = sprite;
  // Records whichever child has tag 99 at this moment.
  tag99Child_ = getChildByTag(99);
  addChildWithZOrder(background_, 0);
  const SGRect box = background_->getBoundingBox();
  // Dividing by the scale gives the unscaled size: a box 640 wide at scale 2 gives 320.
  // addControllerHints spaces its hints from these values.
  backgroundWidth_ = box.size.width / background_->getScaleX();
  backgroundHeight_ = box.size.height / background_->getScaleY();
}

void KelLayer::setAttachedListRetained(KelMenu* list) {
  // Passing the current list changes nothing; otherwise the new list is retained before the old
  // one is released.
  if (list == attachedList_) return;
  if (list) list->retain();
  if (attachedList_) attachedList_->release();
  attachedList_ = list;
}

KelMenu* KelLayer::setAttachedList(SGNode* node) {
  // Any node that is not a KelMenu leaves the attached list as it was and returns null.
  auto* list = dynamic_cast<KelMenu*>(node);
  if (list != nullptr) setAttachedListRetained(list);
  return list;
}

void KelLayer::addToBackground(SGNode* node) {
  if (node == nullptr || background_ == nullptr) return;
  // Any menu added to the background becomes the attached list, replacing the previous one.
  setAttachedList(node);
  background_->addChild(node);
}

void KelLayer::addToBackgroundWithZOrder(SGNode* node, int z) {
  if (node == nullptr || background_ == nullptr) return;
  setAttachedList(node);
  background_->addChildWithZOrder(node, z);
}

void KelLayer::addToBackgroundAt(SGNode* node, float x, float y) {
  if (node == nullptr) return;
  // The position is set even when there is no background, in which case the node is not added.
  node->setPosition(SGPoint(x, y));
  addToBackground(node);
}

void KelLayer::addToBackgroundAtWithZOrder(SGNode* node, int z, float x, float y) {
  if (node == nullptr) return;
  node->setPosition(SGPoint(x, y));
  addToBackgroundWithZOrder(node, z);
}

void KelLayer::removeFromBackground(SGNode* node) {
  if (node == nullptr || background_ == nullptr || node->getParent() != background_) return;
  // Holds the node while detaching and removing drop the other references, so it cannot be freed
  // partway through.
  node->retain();
  detachFromNavigation(node);
  background_->removeChildWithCleanup(node, true);
  node->release();
}

void KelLayer::centreChild(SGNode* parent, SGNode* child) {
  if (parent == nullptr || child == nullptr) return;
  // Uses the parent's content coordinates and leaves the child's anchor as it is.
  const SGSize size = parent->getContentSize();
  child->setPosition(SGPoint(size.width / 2, size.height / 2));
}

void KelLayer::setLabelFont(const std::string& fontName, int size) {
  // Applies only to labels created after this call.
  labelFont_ = fontName;
  labelFontSize_ = size;
}

bool KelLayer::replaceScene(SGScene* scene) {
  if (scene == nullptr) {
    sgLog("KelLayer: no scene to replace this screen with; staying");
    return false;
  }
  SGDirector::sharedDirector()->replaceScene(scene);
  return true;
}

bool KelLayer::clearAndReplaceScene(SGScene* scene) {
  if (scene == nullptr) return false;
  // The caller may be a callback of a node removed here (a menu item): the layer outlives the call.
  retain();
  setNavigationEnabled(false);
  // Removes every child, including the background, hence the pointer reset below.
  removeAllChildrenWithCleanup(true);
  releaseFocusMap();
  background_ = nullptr;
  replaceScene(scene);
  release();
  return true;
}

bool KelLayer::pushScene(SGScene* scene) {
  if (scene == nullptr) {
    sgLog("KelLayer: no scene to push; staying");
    return false;
  }
  SGDirector::sharedDirector()->pushScene(scene);
  return true;
}

// The scene argument is not used.
void KelLayer::popToRootScene(SGScene*) { SGDirector::sharedDirector()->popToRootScene(); }

// ---- Factories --------------------------------------------------------------------------------------------

SGSprite* KelLayer::createSprite(const std::string& imageName) { return toolkit_.createSprite(imageName); }

SGSprite* KelLayer::createSpriteAt(const std::string& imageName, float x, float y) {
  SGSprite* sprite = createSprite(imageName);
  if (sprite) sprite->setPosition(SGPoint(x, y));
  return sprite;
}

SGSprite* KelLayer::createSpriteAtPoint(const std::string& imageName, const SGPoint& p) {
  return createSpriteAt(imageName, p.x, p.y);
}

SGLabelTTF* KelLayer::createLabel(const std::string& key) {
  // Uses the font and size set at the moment of the call.
  return SGLabelTTF::create(text(key).c_str(), labelFont_.c_str(), float(labelFontSize_));
}

SGLabelTTF* KelLayer::createLabelAt(const std::string& key, float x, float y) {
  SGLabelTTF* label = createLabel(key);
  if (label) label->setPosition(SGPoint(x, y));
  return label;
}

SGLabelTTF* KelLayer::createLabelAtPoint(const std::string& key, const SGPoint& p) {
  return createLabelAt(key, p.x, p.y);
}

SGLabelTTF* KelLayer::createFittedLabelAt(const std::string& key, float x, float y, float width, float height) {
  SGLabelTTF* label = createLabel(key);
  if (label == nullptr) return nullptr;
  // Shrinks the label to fit the given box before positioning it.
  UiToolkit::shrinkLabelToFit(label, width, height, 0.85f, 0.38f);
  label->setPosition(SGPoint(x, y));
  return label;
}

SGMenuItemSprite* KelLayer::initButton(MenuSelector selector, SGMenuItemSprite* item, const std::string& imageName) {
  // The callback target is this layer; the labelled variants take an explicit target.
  return UiToolkit::initMenuItem(item, imageName, this, selector);
}

SGMenuItemSprite* KelLayer::initButtonAt(MenuSelector selector, SGMenuItemSprite* item, const std::string& imageName,
                                         float x, float y) {
  SGMenuItemSprite* result = initButton(selector, item, imageName);
  if (result) result->setPosition(SGPoint(x, y));
  return result;
}

SGMenuItemSprite* KelLayer::initButtonAtPoint(MenuSelector selector, SGMenuItemSprite* item,
                                              const std::string& imageName, const SGPoint& p) {
  return initButtonAt(selector, item, imageName, p.x, p.y);
}

SGMenuItemSprite* KelLayer::createButton(MenuSelector selector, const std::string& imageName) {
  return UiToolkit::createMenuItem(imageName, this, selector);
}

SGMenuItemSprite* KelLayer::createButtonAt(MenuSelector selector, const std::string& imageName, float x, float y) {
  SGMenuItemSprite* item = createButton(selector, imageName);
  if (item) item->setPosition(SGPoint(x, y));
  return item;
}

SGMenuItemSprite* KelLayer::createButtonAtPoint(MenuSelector selector, const std::string& imageName,
                                                const SGPoint& p) {
  return createButtonAt(selector, imageName, p.x, p.y);
}

void KelLayer::placeButtonLabel(SGMenuItemSprite* item, const std::string& key, const Color3B* colour,
                                const std::string& imageName) {
  // The label is centred on the item, with z 0 and tag kButtonLabelTag. Without a colour, the
  // label keeps the colour it was created with.
  SGLabelTTF* label = createLabel(key);
  if (label == nullptr) return;
  if (colour) label->setColor(*colour);
  UiToolkit::outlineOnPlate(label, imageName);
  centreChild(item, label);
  item->addChildWithZOrderAndTag(label, 0, kButtonLabelTag);
}

SGMenuItemSprite* KelLayer::initLabelledButton(SGObject* target, MenuSelector selector, SGMenuItemSprite* item,
                                               const std::string& imageName, const std::string& key) {
  SGMenuItemSprite* result = UiToolkit::initMenuItem(item, imageName, target, selector);
  if (result) placeButtonLabel(result, key, nullptr, imageName);
  return result;
}

SGMenuItemSprite* KelLayer::initLabelledButtonAt(SGObject* target, MenuSelector selector, SGMenuItemSprite* item,
                                                 const std::string& imageName, const std::string& key, float x,
                                                 float y) {
  SGMenuItemSprite* result = initLabelledButton(target, selector, item, imageName, key);
  if (result) result->setPosition(SGPoint(x, y));
  return result;
}

SGMenuItemSprite* KelLayer::initLabelledButtonAtPoint(SGObject* target, MenuSelector selector,
                                                      SGMenuItemSprite* item, const std::string& imageName,
                                                      const std::string& key, const SGPoint& p) {
  return initLabelledButtonAt(target, selector, item, imageName, key, p.x, p.y);
}

SGMenuItemSprite* KelLayer::createLabelledButton(SGObject* target, MenuSelector selector,
                                                 const std::string& imageName, const std::string& key) {
  SGMenuItemSprite* item = UiToolkit::createMenuItem(imageName, target, selector);
  // The label is added only when the item has a normal image.
  if (item && item->getNormalImage()) placeButtonLabel(item, key, nullptr, imageName);
  return item;
}

SGMenuItemSprite* KelLayer::createLabelledButtonAt(SGObject* target, MenuSelector selector,
                                                   const std::string& imageName, const std::string& key, float x,
                                                   float y) {
  SGMenuItemSprite* item = createLabelledButton(target, selector, imageName, key);
  if (item) item->setPosition(SGPoint(x, y));
  return item;
}

SGMenuItemSprite* KelLayer::createLabelledButtonAtPoint(SGObject* target, MenuSelector selector,
                                                        const std::string& imageName, const std::string& key,
                                                        const SGPoint& p) {
  return createLabelledButtonAt(target, selector, imageName, key, p.x, p.y);
}

namespace {
Color3B colourOf(unsigned bgr) {
  // The lowest byte fills the first component and the highest byte the third: 0x102030 gives
  // (0x30, 0x20, 0x10).
  return Color3B{static_cast<SGubyte>(bgr & 0xFF), static_cast<SGubyte>((bgr >> 8) & 0xFF),
                 static_cast<SGubyte>((bgr >> 16) & 0xFF)};
}
}  // namespace

SGMenuItemSprite* KelLayer::initColouredLabelledButtonAt(MenuSelector selector, SGMenuItemSprite* item,
                                                         const std::string& imageName, const std::string& key,
                                                         unsigned colour, float x, float y) {
  SGMenuItemSprite* result = UiToolkit::initMenuItem(item, imageName, this, selector);
  // A failed toolkit init returns null, and no label is made.
  if (result == nullptr) return nullptr;
  const Color3B c = colourOf(colour);
  placeButtonLabel(result, key, &c, imageName);
  result->setPosition(SGPoint(x, y));
  return result;
}

SGMenuItemSprite* KelLayer::initColouredLabelledButtonAtPoint(MenuSelector selector, SGMenuItemSprite* item,
                                                              const std::string& imageName, const std::string& key,
                                                              unsigned colour, const SGPoint& p) {
  return initColouredLabelledButtonAt(selector, item, imageName, key, colour, p.x, p.y);
}

SGMenuItemSprite* KelLayer::createColouredLabelledButtonAt(MenuSelector selector, const std::string& imageName,
                                                           const std::string& key, unsigned colour, float x,
                                                           float y) {
  SGMenuItemSprite* item = UiToolkit::createMenuItem(imageName, this, selector);
  if (item == nullptr) return nullptr;
  if (item->getNormalImage()) {
    const Color3B c = colourOf(colour);
    placeButtonLabel(item, key, &c, imageName);
  }
  item->setPosition(SGPoint(x, y));
  return item;
}

SGMenuItemSprite* KelLayer::createColouredLabelledButtonAtPoint(MenuSelector selector, const std::string& imageName,
                                                                const std::string& key, unsigned colour,
                                                                const SGPoint& p) {
  return createColouredLabelledButtonAt(selector, imageName, key, colour, p.x, p.y);
}

KelMenuItemLabel* KelLayer::createLabelItem(MenuSelector selector, const std::string& key) {
  SGLabelTTF* label = createLabel(key);
  return label ? KelMenuItemLabel::create(label, this, selector) : nullptr;
}

KelMenuItemLabel* KelLayer::createLabelItemAt(MenuSelector selector, const std::string& key, float x, float y) {
  KelMenuItemLabel* item = createLabelItem(selector, key);
  if (item) item->setPosition(SGPoint(x, y));
  return item;
}

KelMenuItemLabel* KelLayer::createFittedLabelItemAt(MenuSelector selector, const std::string& key, float x, float y,
                                                    float width, float height) {
  SGLabelTTF* label = createLabel(key);
  if (label == nullptr) return nullptr;
  UiToolkit::shrinkLabelToFit(label, width, height, 0.85f, 0.38f);
  KelMenuItemLabel* item = KelMenuItemLabel::create(label, this, selector);
  if (item) item->setPosition(SGPoint(x, y));
  return item;
}

KelMenuItemLabel* KelLayer::createAlignedLabelItemAt(MenuSelector selector, const std::string& key,
                                                     TextAlignment alignment, float x, float y) {
  // Zero dimensions with an explicit alignment, unlike the plain createLabel.
  SGLabelTTF* label = SGLabelTTF::createWithDimensions(text(key).c_str(), labelFont_.c_str(), SGSize(0, 0), alignment,
                                                       float(labelFontSize_));
  if (label == nullptr) return nullptr;
  KelMenuItemLabel* item = KelMenuItemLabel::create(label, this, selector);
  if (item) item->setPosition(SGPoint(x, y));
  return item;
}

void KelLayer::addControllerHints(float x, float y) {
  // Hints are added only for controller kind 9.
  if (ControllersManager::getInstance()->getControllerKind() != 9) return;
  // On a background 800 wide, dx is 32: each label starts 32 units right of its icon, and the
  // second row sits dy below the first.
  const float dx = backgroundWidth_ / 25, dy = backgroundHeight_ / 20;
  struct Hint {
    const char* image;
    const char* key;
    float y;
  };
  for (const Hint& h : {Hint{"OUYA_O", "select", y}, Hint{"OUYA_A", "back", y - dy}}) {
    if (SGSprite* sprite = createSpriteAt(h.image, x, h.y)) {
      sprite->setScale(0.3f);
      addToBackgroundWithZOrder(sprite, kControllerHintZ);
    }
    if (SGLabelTTF* label = createLabelAt(h.key, x + dx, h.y)) {
      // A left-centre anchor makes the label start at x + dx instead of being centred there.
      label->setAnchorPoint(SGPoint(0, 0.5f));
      addToBackgroundWithZOrder(label, kControllerHintZ);
    }
  }
}
