#include "ExitConfirmation.h"

#include "KelLayer.h"
#include "KelMenu.h"
#include "MainMenu.h"
#include "SGLabelTTF.h"
#include "SGSprite.h"

using namespace sg2d;

// Puts the exit question on a KelLayer's background and finds its pieces again by the caller's
// tags. hide and focusYes do nothing until show has succeeded. forget resets the state without
// touching the scene graph.
bool ExitConfirmation::show(KelLayer* layer, MenuSelector onYes, MenuSelector onNo) {
  SGSprite* background = layer->getBackground();
  // The shown_ check stops a second show from adding a second set of nodes.
  if (shown_ || background == nullptr) return false;
  const float W = layer->getBackgroundWidth();
  const float H = layer->getBackgroundHeight();
  layer->setLabelFont(UiToolkit::getDefaultFontName(), UiToolkit::getHugeFontSize() - 10);
  SGMenuItemSprite* yes =
      layer->createLabelledButtonAt(layer, onYes, "box_select_mode", "yes", W / 2.7f, H / 2.6f);
  SGMenuItemSprite* no =
      layer->createLabelledButtonAt(layer, onNo, "box_select_mode", "no", W - W / 2.7f, H / 2.6f);
  // Without its answers the question could never be closed.
  if (yes == nullptr || no == nullptr) return false;
  if (SGSprite* panel = layer->createSprite("cn_bg_settings")) {
    panel->setPosition(SGPoint(W / 2, H / 2));
    // The panel sits at z 5; the question and the menu go at 6, above it.
    background->addChildWithZOrderAndTag(panel, 5, tags_.panel);
  }
  if (SGLabelTTF* label = layer->createLabelAt("exit_confirmation", W / 2, H / 1.7f)) {
    label->setColor(MainMenu::kEntryColour);
    background->addChildWithZOrderAndTag(label, 6, tags_.label);
  }
  yes->setTag(tags_.yes);
  yes->setScale(0.7f);
  no->setTag(tags_.no);
  no->setScale(0.7f);
  // dynamic_cast gives null when the tagged child is not a label, and colour then skips it.
  yesLabel_ = dynamic_cast<SGLabelTTF*>(yes->getChildByTag(KelLayer::kButtonLabelTag));
  noLabel_ = dynamic_cast<SGLabelTTF*>(no->getChildByTag(KelLayer::kButtonLabelTag));
  menu_ = KelMenu::create(true, yes, no, nullptr);
  menu_->setTag(tags_.menu);
  layer->addToBackgroundAtWithZOrder(menu_, 6, 0, 0);
  shown_ = true;
  // Focus starts on "no", so colour paints "no" in the selected colour.
  yesFocused_ = false;
  colour();
  return true;
}

void ExitConfirmation::hide(KelLayer* layer) {
  if (!shown_) return;
  if (SGSprite* background = layer->getBackground()) {
    if (SGNode* panel = background->getChildByTag(tags_.panel)) background->removeChildWithCleanup(panel, true);
    if (SGNode* label = background->getChildByTag(tags_.label)) background->removeChildWithCleanup(label, true);
    if (menu_ != nullptr) {
      // The list may be delivering this very tap: it lives to the end of the frame.
      menu_->retain();
      menu_->autorelease();
      layer->removeFromBackground(menu_);
    }
  }
  // Only the pointers and flags are cleared here; the menu lives on through its autorelease.
  forget();
}

void ExitConfirmation::forget() {
  menu_ = nullptr;
  yesLabel_ = noLabel_ = nullptr;
  shown_ = false;
  yesFocused_ = false;
}

void ExitConfirmation::focusYes(bool yes) {
  if (!shown_) return;
  yesFocused_ = yes;
  colour();
}

void ExitConfirmation::colour() {
  // Exactly one answer is painted in the selected colour at a time.
  if (yesLabel_ != nullptr) yesLabel_->setColor(yesFocused_ ? MainMenu::kSelectedColour : MainMenu::kEntryColour);
  if (noLabel_ != nullptr) noLabel_->setColor(yesFocused_ ? MainMenu::kEntryColour : MainMenu::kSelectedColour);
}
