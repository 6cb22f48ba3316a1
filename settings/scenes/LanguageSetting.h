// The language selection: seven languages on three pages of three buttons and a page button. A choice loads
// its string table at once, stores it, and rebuilds the screen in the new language. The page is kept for the
// life of the process.
#pragma once

#include "KelLayer.h"

namespace sg2d {
class SGMenu;
}

class LanguageSetting : public KelLayer {
 public:
  static constexpr int kPageCount = 3;
  // The language of page p, button b (0-based); 0 for the empty slots.
  static constexpr int kLanguages[kPageCount][3] = {{1, 2, 3}, {4, 11, 7}, {6, 0, 0}};
  static constexpr const char* kNames[kPageCount][3] = {{"english_button", "french_button", "japanese_button"},
                                                        {"chinese_button", "korean_button", "spanish_button"},
                                                        {"italian_button", "", ""}};

  static sg2d::SGScene* scene();
  static LanguageSetting* create();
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
  void backButtonPressed(sg2d::SGObject*) { goBack(); }
  void focusButton(int button);

  static int getPage();
  static void setPage(int page);

  // What tests read. Buttons 1..4 (4 the page button).
  int getFocus() const { return focus_; }
  sg2d::SGMenuItemSprite* getButton(int n) const { return buttons_[n - 1]; }
  sg2d::SGLabelTTF* getButtonLabel(int n) const { return labels_[n - 1]; }
  sg2d::SGLabelTTF* getDescriptionLabel() const { return description_; }
  sg2d::SGMenuItemSprite* getBackButton() const { return backButton_; }
  sg2d::SGSprite* getScreenBackground() const { return screenBackground_; }

 private:
  void choose(int button);
  void rebuild();
  void forgetChildren();

  float width_ = 0, height_ = 0;
  sg2d::SGSprite* screenBackground_ = nullptr;
  sg2d::SGLabelTTF* description_ = nullptr;
  sg2d::SGLabelTTF* labels_[4] = {};
  sg2d::SGMenuItemSprite* buttons_[4] = {};
  sg2d::SGMenuItemSprite* backButton_ = nullptr;
  int focus_ = 0;
};
