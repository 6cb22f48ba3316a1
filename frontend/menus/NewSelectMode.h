// The single-player mode selection: difficulty, touch-control kind and autofire, then arcade or mission play.
#pragma once

#include "GenericMPScene.h"

namespace sg2d {
class SGLabelTTF;
class SGMenuItemSprite;
}  // namespace sg2d

class NewSelectMode : public GenericMPScene {
 public:
  enum Focus { kFocusNone = 0, kFocusDifficulty, kFocusTouch, kFocusAutofire, kFocusArcade, kFocusMission };
  static constexpr int kListTag = 100;

  static NewSelectMode* create();
  static sg2d::SGScene* scene();

  bool init() override;
  virtual void goBack(sg2d::SGObject* sender = nullptr);

  void cycleDifficulty(sg2d::SGObject* sender = nullptr);
  void cycleTouchControl(sg2d::SGObject* sender = nullptr);
  // Pad control and arcade touch only.
  void cyclePadAndArcadeTouch(sg2d::SGObject* sender = nullptr);
  void toggleAutofire(sg2d::SGObject* sender = nullptr);
  void startArcade(sg2d::SGObject* sender = nullptr);
  void startMission(sg2d::SGObject* sender = nullptr);

  void moveFocusDown() override;
  void moveFocusUp() override;
  void activateFocused() override;
  void onBackKey() override;
  void refreshFocus();

  int getDifficulty() const { return difficulty_; }
  int getTouchControlKind() const { return touchKind_; }
  bool isAutofireOn() const { return autofire_; }
  int getKeyFocus() const { return focus_; }
  // The labelled element of a focus value (1 to 5), or null.
  sg2d::SGMenuItemSprite* element(int focus) const;
  static sg2d::SGLabelTTF* labelOf(sg2d::SGNode* box);

 private:
  void applyTouchKind(int kind);
  void setBoxText(int focus, const std::string& key);
  void setDescription(const std::string& key);

  int difficulty_ = 2;
  int touchKind_ = 3;
  bool autofire_ = true;
  int focus_ = kFocusNone;
  sg2d::SGMenuItemSprite* elements_[6] = {};  // children of the list, by focus value
  sg2d::SGLabelTTF* description_ = nullptr;   // a child of the background
};
