// The list menu the front-end screens attach for key navigation: one selected item, scrolling with wrap-around,
// an optional label showing the selected item's description, and the two interface sounds; and the text item
// that zooms while selected.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "SGMenu.h"
#include "SGMenuItem.h"

namespace sg2d {
class SGLabelTTF;
}

class KelMenu : public sg2d::SGMenu {
 public:
  static constexpr const char* kPreSelectSound = "preSelectEffect.mp3";
  static constexpr const char* kSelectSound = "selectEffect.mp3";

  // Items up to the first null; the menu is autoreleased, so its creator holds no reference of its own.
  static KelMenu* create(bool horizontal, sg2d::SGMenuItem* first, ...);
  static KelMenu* createWithItems(bool horizontal, const std::vector<sg2d::SGMenuItem*>& items);
  // Items each with the string-table key of their description (an empty key: no description).
  static KelMenu* createWithDescriptions(bool horizontal, sg2d::SGLabelTTF* descriptionLabel,
                                         const std::vector<std::pair<sg2d::SGMenuItem*, std::string>>& items);
  ~KelMenu() override;

  void onExit() override;
  bool onTouchBegan(sg2d::SGTouch* touch, sg2d::SGEvent* event) override;
  void onTouchMoved(sg2d::SGTouch* touch, sg2d::SGEvent* event) override;
  void onTouchEnded(sg2d::SGTouch* touch, sg2d::SGEvent* event) override;

  void scrollSelection(int delta);
  void activateSelected();
  void setDescription(const std::string& key);
  // The first enabled item, in child order, whose own rectangle holds the touch.
  sg2d::SGMenuItem* itemForTouch(sg2d::SGTouch* touch);

  bool isHorizontal() const { return horizontal_; }
  sg2d::SGLabelTTF* getDescriptionLabel() const { return descriptionLabel_; }
  // The description an item carries (null: none).
  static const std::string* descriptionOf(sg2d::SGNode* item);

  // Where the menu's sounds go; the engine audio when unset (tests record them).
  using SoundPlayer = std::function<void(const std::string&)>;
  static void setSoundPlayer(SoundPlayer player);

 private:
  KelMenu() = default;
  bool initWithItems(bool horizontal, sg2d::SGLabelTTF* descriptionLabel,
                     const std::vector<std::pair<sg2d::SGMenuItem*, std::string>>& items);
  static void play(const char* sound);
  void freeDescriptions();

  bool horizontal_ = false;
  sg2d::SGLabelTTF* descriptionLabel_ = nullptr;  // retained
  sg2d::SGMenuItem* lastDescribed_ = nullptr;     // compared only, never dereferenced
  sg2d::SGMenuItem* previousSelected_ = nullptr;  // compared only, never dereferenced
  std::vector<sg2d::SGMenuItem*> described_;      // items whose user data holds a description we own
};

class KelMenuItemLabel : public sg2d::SGMenuItemLabel {
 public:
  static constexpr float kZoomedScale = 1.2f;
  static constexpr float kZoomSeconds = 0.1f;

  static KelMenuItemLabel* create(sg2d::SGNode* label, sg2d::SGObject* target, sg2d::MenuSelector selector);
  void select() override;
  void unselect() override;
};
