/*
 * Builds KelMenu from item lists and drives its selection by touch and by scrollSelection and
 * activateSelected from the key navigation. With a description label, a tap on a described item
 * other than the last described one shows its text with the pre-select sound, and any other tap
 * activates the item. Without a label, the end of a touch is left to SGMenu. The menu owns each
 * description string, holds a reference to each described item in described_, and frees both in
 * the destructor. Sounds go through one process-wide player that can be replaced.
 */
#include "KelMenu.h"

#include <cstdarg>

#include "AppBridge.h"
#include "SGActionProperty.h"
#include "SGArray.h"
#include "SGLabelTTF.h"
#include "SGTouch.h"
#include "StringsLoader.h"

using namespace sg2d;

namespace {
// Empty until setSoundPlayer is called, and play falls back to the engine effect while it is
// empty.
KelMenu::SoundPlayer& soundPlayer() {
  static KelMenu::SoundPlayer player;
  return player;
}

// Keeps only children that are SGMenuItem, in child order. A menu with no child array gives an
// empty list.
std::vector<SGMenuItem*> menuItems(SGNode* menu) {
  std::vector<SGMenuItem*> items;
  if (SGArray* children = menu->getChildren()) {
    for (unsigned i = 0; i < children->count(); ++i)
      if (auto* item = dynamic_cast<SGMenuItem*>(children->objectAtIndex(i))) items.push_back(item);
  }
  return items;
}
}  // namespace

void KelMenu::setSoundPlayer(SoundPlayer player) { soundPlayer() = std::move(player); }

void KelMenu::play(const char* sound) {
  if (soundPlayer())
    soundPlayer()(sound);
  else
    SoundHelper::playEffect(sound);
}

KelMenu* KelMenu::create(bool horizontal, SGMenuItem* first, ...) {
  std::vector<SGMenuItem*> items;
  va_list args;
  va_start(args, first);
  // The arguments must be SGMenuItem pointers ending with nullptr. The null stops the loop and is
  // not added.
  for (SGMenuItem* item = first; item != nullptr; item = va_arg(args, SGMenuItem*)) items.push_back(item);
  va_end(args);
  return createWithItems(horizontal, items);
}

KelMenu* KelMenu::createWithItems(bool horizontal, const std::vector<SGMenuItem*>& items) {
  std::vector<std::pair<SGMenuItem*, std::string>> plain;
  for (SGMenuItem* item : items) plain.emplace_back(item, std::string());
  auto* menu = new KelMenu();
  // On failure the menu is not yet autoreleased, so it is deleted directly.
  if (!menu->initWithItems(horizontal, nullptr, plain)) {
    delete menu;
    return nullptr;
  }
  menu->autorelease();
  return menu;
}

KelMenu* KelMenu::createWithDescriptions(bool horizontal, SGLabelTTF* descriptionLabel,
                                         const std::vector<std::pair<SGMenuItem*, std::string>>& items) {
  auto* menu = new KelMenu();
  if (!menu->initWithItems(horizontal, descriptionLabel, items)) {
    delete menu;
    return nullptr;
  }
  menu->autorelease();
  return menu;
}

bool KelMenu::initWithItems(bool horizontal, SGLabelTTF* descriptionLabel,
                            const std::vector<std::pair<SGMenuItem*, std::string>>& items) {
  SGArray* array = SGArray::create();
  for (const auto& [item, key] : items) {
    // A null item ends the list, here and in the description loop, so any pairs after it are
    // ignored.
    if (item == nullptr) break;
    array->addObject(item);
  }
  if (!initWithArray(array)) return false;
  horizontal_ = horizontal;
  descriptionLabel_ = descriptionLabel;
  if (descriptionLabel_ != nullptr) {
    // Retained to match the release in freeDescriptions.
    descriptionLabel_->retain();
    for (const auto& [item, key] : items) {
      if (item == nullptr) break;
      // An empty key leaves the item's user data untouched and keeps the item out of described_.
      if (key.empty()) continue;
      // The item keeps a pointer to our copy; the item is held until the copy is freed.
      item->setUserData(new std::string(StringsLoader::getInstance().getString(key)));
      item->retain();
      described_.push_back(item);
    }
  }
  return true;
}

KelMenu::~KelMenu() { freeDescriptions(); }

void KelMenu::freeDescriptions() {
  for (SGMenuItem* item : described_) {
    // The user data is cleared before the item is released, so the item never points at the freed
    // string.
    delete static_cast<std::string*>(item->getUserData());
    item->setUserData(nullptr);
    item->release();
  }
  described_.clear();
  if (descriptionLabel_) descriptionLabel_->release();
  descriptionLabel_ = nullptr;
}

const std::string* KelMenu::descriptionOf(SGNode* item) {
  // Found through the parent. An item whose menu has no description label has none, even when its
  // user data is set.
  auto* menu = item ? dynamic_cast<KelMenu*>(item->getParent()) : nullptr;
  if (menu == nullptr || menu->descriptionLabel_ == nullptr) return nullptr;
  // Only items in described_ have user data that this menu created as a string.
  for (SGMenuItem* described : menu->described_)
    if (described == item) return static_cast<const std::string*>(item->getUserData());
  return nullptr;
}

void KelMenu::onExit() { SGMenu::onExit(); }

SGMenuItem* KelMenu::itemForTouch(SGTouch* touch) {
  if (touch == nullptr) return nullptr;
  const SGPoint location = touch->getLocation();
  for (SGMenuItem* item : menuItems(this)) {
    // Hidden items are not tapped either.
    if (!item->isEnabled() || !item->isVisible()) continue;
    const SGPoint local = item->convertToNodeSpace(location);
    const SGSize size = item->getContentSize();
    // The bounds are inclusive. On a 100x40 item, the local point (100, 40) still hits.
    if (local.x >= 0 && local.y >= 0 && local.x <= size.width && local.y <= size.height) return item;
  }
  return nullptr;
}

bool KelMenu::onTouchBegan(SGTouch* touch, SGEvent*) {
  // Refused unless the menu is waiting, visible and enabled, and every ancestor is visible.
  if (m_state != kSGMenuStateWaiting || !isVisible() || !m_enabled) return false;
  for (SGNode* ancestor = getParent(); ancestor != nullptr; ancestor = ancestor->getParent())
    if (!ancestor->isVisible()) return false;
  // Held across setSelectedItem so that unselect can still be called on it.
  SGMenuItem* previous = m_selectedItem;
  if (previous) previous->retain();
  previousSelected_ = previous;
  setSelectedItem(itemForTouch(touch));
  bool claimed = false;
  if (m_selectedItem != nullptr) {
    m_state = kSGMenuStateTrackingTouch;
    m_selectedItem->select();
    // Only a different, enabled previous item is unselected, so tapping the same item keeps it
    // selected.
    if (previous != nullptr && previous != m_selectedItem && previous->isEnabled()) previous->unselect();
    claimed = true;
  } else if (previous != nullptr && previous->isEnabled()) {
    previous->unselect();
  }
  if (previous) previous->release();
  return claimed;
}

void KelMenu::onTouchMoved(SGTouch* touch, SGEvent*) {
  SGMenuItem* item = itemForTouch(touch);
  // A move within the same item, or one that stays off every item, changes nothing.
  if (item == m_selectedItem) return;
  if (SGMenuItem* old = m_selectedItem) {
    old->retain();
    old->unselect();
    old->release();
  }
  setSelectedItem(item);
  if (m_selectedItem != nullptr) m_selectedItem->select();
}

void KelMenu::onTouchEnded(SGTouch* touch, SGEvent* event) {
  if (descriptionLabel_ == nullptr) {
    SGMenu::onTouchEnded(touch, event);
    return;
  }
  // Tracking ends even when the touch is released over no item.
  m_state = kSGMenuStateWaiting;
  SGMenuItem* item = m_selectedItem;
  if (item == nullptr) return;
  item->retain();  // activation may change the scene and free the menu's children
  retain();
  const std::string* description = descriptionOf(item);
  // Item A, with a description, on its first tap shows its text and is recorded. A second tap
  // activates A. A tap on B then shows B's text.
  if (description != nullptr && item != lastDescribed_) {
    play(kPreSelectSound);
    descriptionLabel_->setString(description->c_str());
    lastDescribed_ = item;
  } else {
    play(kSelectSound);
    item->activate();
  }
  release();
  item->release();
}

void KelMenu::scrollSelection(int delta) {
  const std::vector<SGMenuItem*> items = menuItems(this);
  const int n = int(items.size());
  if (n == 0) return;
  // With no current selection, delta 1 starts from -1 and lands on item 0, and delta -1 starts
  // from 0 and lands on the last item.
  int start = delta >= 0 ? -1 : 0;
  for (int i = 0; i < n; ++i) {
    if (items[size_t(i)] == m_selectedItem) {
      m_selectedItem->unselect();
      start = i;
      break;
    }
  }
  // Wraps both ways. With n=4, start 3 and delta 1 give 0, and start 0 and delta -1 give -1, then
  // 3.
  int index = (start + delta) % n;
  if (index < 0) index += n;
  SGMenuItem* next = items[size_t(index)];
  setSelectedItem(next);
  next->select();
  // The description is updated without a sound and the item is marked as last described, so the
  // next tap on it activates.
  if (const std::string* description = descriptionOf(next)) {
    descriptionLabel_->setString(description->c_str());
    lastDescribed_ = next;
  }
}

void KelMenu::activateSelected() {
  SGMenuItem* item = m_selectedItem;
  if (item == nullptr) return;
  // Held across activate, as in onTouchEnded.
  item->retain();
  play(kSelectSound);
  item->activate();
  item->release();
}

void KelMenu::setDescription(const std::string& key) {
  if (descriptionLabel_ == nullptr) return;
  // The next tap on any described item shows its description again before it can activate.
  lastDescribed_ = nullptr;
  descriptionLabel_->setString(StringsLoader::getInstance().getString(key).c_str());
}

// ---- KelMenuItemLabel -------------------------------------------------------------------------------------

KelMenuItemLabel* KelMenuItemLabel::create(SGNode* label, SGObject* target, MenuSelector selector) {
  auto* item = new KelMenuItemLabel();
  if (!item->initWithLabel(label, target, selector)) {
    delete item;
    return nullptr;
  }
  item->autorelease();
  return item;
}

void KelMenuItemLabel::select() {
  // A disabled item neither selects nor zooms.
  if (!m_enabled) return;
  SGMenuItem::select();
  // If a zoom is still running, the scale from before it is kept, not the scale partway through.
  if (getActionByTag(kSGZoomActionTag) != nullptr)
    stopActionByTag(kSGZoomActionTag);
  else
    m_originalScale = getScale();
  SGAction* zoom = SGScaleTo::create(kZoomSeconds, kZoomedScale);
  zoom->setTag(kSGZoomActionTag);
  runAction(zoom);
}

void KelMenuItemLabel::unselect() {
  if (!m_enabled) return;
  SGMenuItem::unselect();
  stopActionByTag(kSGZoomActionTag);
  // Unselect zooms back to 1.0, not to m_originalScale.
  SGAction* zoom = SGScaleTo::create(kZoomSeconds, 1.0f);
  zoom->setTag(kSGZoomActionTag);
  runAction(zoom);
}
