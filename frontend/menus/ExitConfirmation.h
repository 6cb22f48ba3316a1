// The "quit the game?" question over a menu screen's background: a panel, the question, and "yes" and "no" in a
// horizontal list. The focus starts on "no", so the key that brought the question up, pressed again, never
// answers yes; quitting takes a move onto "yes" first, or a tap on it.
#pragma once

#include "SGMenuItem.h"

namespace sg2d {
class SGLabelTTF;
}

class KelLayer;
class KelMenu;

class ExitConfirmation {
 public:
  struct Tags {
    int panel, label, menu, yes, no;
  };
  explicit ExitConfirmation(const Tags& tags) : tags_(tags) {}

  // Builds it on the layer's background; "yes" and "no" call the layer's selectors. The caller dims what lies
  // under it. False when it is shown already or there is no background.
  bool show(KelLayer* layer, sg2d::MenuSelector onYes, sg2d::MenuSelector onNo);
  // Takes it off the background and out of the layer's key navigation.
  void hide(KelLayer* layer);
  // For a layer that removed all its children itself.
  void forget();
  void focusYes(bool yes);

  bool isShown() const { return shown_; }
  bool isYesFocused() const { return yesFocused_; }

 private:
  void colour();

  Tags tags_;
  KelMenu* menu_ = nullptr;
  sg2d::SGLabelTTF* yesLabel_ = nullptr;
  sg2d::SGLabelTTF* noLabel_ = nullptr;
  bool shown_ = false;
  bool yesFocused_ = false;
};
