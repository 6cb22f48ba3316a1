// The sibling family's language selection: the same three pages on bars, the stored language coloured, and
// a page that follows the stored language when the screen was last left by its back button. Nothing in this
// title opens it.
#pragma once

#include <array>

#include "KelLayerEventHandler.h"

namespace sg2d {
class SGMenu;
}
class KelMenuItemLabel;

class HFLanguageSettings : public KelLayerEventHandler {
 public:
  static sg2d::SGScene* scene();
  static HFLanguageSettings* create();
  bool init() override;
  void onBackKey() override;
  void moveFocusDown() override;
  void moveFocusUp() override;
  void activateFocused() override;
  virtual void goBack();

  void chooseFirst(sg2d::SGObject* sender);
  void chooseSecond(sg2d::SGObject* sender);
  void chooseThird(sg2d::SGObject* sender);
  void nextPage(sg2d::SGObject* sender);
  void backPressed(sg2d::SGObject*) { goBack(); }

  // The page holding a language: 4, 7 and 11 on page 1, 6 on page 2, any other on page 0.
  static int pageOfLanguage(int language);
  // The entry (1..3) of a language, 0 for none.
  static int entryOfLanguage(int language);
  static int getPage();
  static void setPage(int page);

  // What tests read. Entries 1..4 (4 the page entry).
  int getFocus() const { return focus_; }
  KelMenuItemLabel* getEntry(int n) const { return entries_[n - 1]; }
  sg2d::SGMenuItemSprite* getBar(int n) const { return bars_[n - 1]; }
  sg2d::SGMenuItemSprite* getBackButton() const { return back_; }
  sg2d::SGLabelTTF* getDescriptionLabel() const { return description_; }

 private:
  void choose(int entry);
  void focusEntry(int entry);
  void colourOnly(int white);
  void rebuild();
  void forgetChildren();

  float width_ = 0, height_ = 0;
  int language_ = 1;
  int focus_ = 0;
  std::array<sg2d::SGMenuItemSprite*, 4> bars_{};
  std::array<KelMenuItemLabel*, 4> entries_{};
  sg2d::SGMenuItemSprite* back_ = nullptr;
  sg2d::SGLabelTTF* description_ = nullptr;
};
