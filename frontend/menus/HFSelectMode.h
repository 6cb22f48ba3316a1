// The sibling family's mode selection: one of four difficulties, then arcade or mission play, each plate armed
// by a first tap and opened by a second. Where arcade play leads depends on the title.
#pragma once

#include "GenericMPScene.h"

namespace sg2d {
class SGLabelTTF;
class SGMenuItem;
}  // namespace sg2d
class KelMenuItemLabel;

class HFSelectMode : public GenericMPScene {
 public:
  enum Focus { kFocusNone = 0, kFocusArcade, kFocusMission };
  // Where an opened arcade plate leads: a scene id, or the how-to-play demonstration.
  struct ArcadeNext {
    int sceneId;  // -1: the how-to-play demonstration
    Move move;
  };
  static ArcadeNext arcadeNext(int titleId, bool multiplayer);

  static HFSelectMode* create();
  static sg2d::SGScene* scene();

  bool init() override;
  virtual void goBack(sg2d::SGObject* sender = nullptr);

  void chooseEasy(sg2d::SGObject* = nullptr) { chooseDifficulty(0); }
  void chooseMedium(sg2d::SGObject* = nullptr) { chooseDifficulty(1); }
  void chooseHard(sg2d::SGObject* = nullptr) { chooseDifficulty(2); }
  void chooseVeryHard(sg2d::SGObject* = nullptr) { chooseDifficulty(3); }
  void selectArcade(sg2d::SGObject* sender = nullptr);
  void selectMission(sg2d::SGObject* sender = nullptr);

  void moveFocusDown() override;
  void moveFocusUp() override;
  void moveFocusLeft() override;
  void moveFocusRight() override;
  void activateFocused() override;
  void onBackKey() override;

  int getDifficulty() const { return difficulty_; }
  int getDifficultyIndex() const { return difficultyIndex_; }
  int getKeyFocus() const { return focus_; }
  bool isArcadeArmed() const { return arcadeArmed_; }
  bool isMissionArmed() const { return missionArmed_; }
  KelMenuItemLabel* difficultyEntry(int index) const { return index >= 0 && index < 4 ? entries_[index] : nullptr; }
  sg2d::SGMenuItem* arcadePlate() const { return arcade_; }
  sg2d::SGMenuItem* missionPlate() const { return mission_; }
  KelMenuItemLabel* arcadeLabel() const { return arcadeLabel_; }
  KelMenuItemLabel* missionLabel() const { return missionLabel_; }
  sg2d::SGLabelTTF* descriptionLabel() const { return description_; }

 private:
  void chooseDifficulty(int index);
  void arm(int focus);
  void openByFocus();
  void setDescription(const std::string& key);

  KelMenuItemLabel* entries_[4] = {};
  sg2d::SGMenuItem* arcade_ = nullptr;
  sg2d::SGMenuItem* mission_ = nullptr;
  KelMenuItemLabel* arcadeLabel_ = nullptr;
  KelMenuItemLabel* missionLabel_ = nullptr;
  sg2d::SGLabelTTF* description_ = nullptr;
  int difficulty_ = 2;
  int difficultyIndex_ = 1;
  int focus_ = kFocusNone;
  bool arcadeArmed_ = false;
  bool missionArmed_ = false;
};
