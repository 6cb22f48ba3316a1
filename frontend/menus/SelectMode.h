// The two-player mode selection: one of four difficulties, then arcade or mission play, each button armed by
// a first tap and opened by a second.
#pragma once

#include "GenericMPScene.h"

namespace sg2d {
class SGLabelTTF;
class SGMenuItem;
}  // namespace sg2d
class KelMenuItemLabel;

// Its entry points are the menu selectors set up in init and the key-focus overrides.
class SelectMode : public GenericMPScene {
 public:
  // kFocusNone holds only until the first arcade or mission call; the up and down keys never
  // return to it.
  enum Focus { kFocusNone = 0, kFocusArcade, kFocusMission };

  static SelectMode* create();
  static sg2d::SGScene* scene();

  bool init() override;
  virtual void goBack(sg2d::SGObject* sender = nullptr);

  void chooseEasy(sg2d::SGObject* = nullptr) { chooseDifficulty(0); }
  void chooseMedium(sg2d::SGObject* = nullptr) { chooseDifficulty(1); }
  void chooseHard(sg2d::SGObject* = nullptr) { chooseDifficulty(2); }
  void chooseVeryHard(sg2d::SGObject* = nullptr) { chooseDifficulty(3); }
  virtual void selectArcade(sg2d::SGObject* sender = nullptr);
  virtual void selectMission(sg2d::SGObject* sender = nullptr);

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
  // An index outside 0 to 3 gives null rather than reading past the array.
  KelMenuItemLabel* difficultyEntry(int index) const { return index >= 0 && index < 4 ? entries_[index] : nullptr; }
  sg2d::SGMenuItem* arcadeButton() const { return arcade_; }
  sg2d::SGMenuItem* missionButton() const { return mission_; }

 protected:
  void chooseDifficulty(int index);
  void openByFocus();
  void setDescription(const std::string& key);

  // Entries are indexed by difficulty, from easy (0) to very hard (3), and stay null until init
  // creates them.
  KelMenuItemLabel* entries_[4] = {};
  sg2d::SGMenuItem* arcade_ = nullptr;
  sg2d::SGMenuItem* mission_ = nullptr;
  sg2d::SGLabelTTF* description_ = nullptr;
  // chooseDifficulty applies this colour; init highlights the starting entry with SelectMode.cpp's
  // kHighlight, which has the same values.
  sg2d::Color3B chosenColour_{0, 179, 255};  // the chosen difficulty's; the others are white
  // chooseDifficulty keeps difficulty_ equal to difficultyIndex_ + 1, starting at medium.
  int difficulty_ = 2;
  int difficultyIndex_ = 1;
  int focus_ = kFocusNone;
  // At most one of the two is armed: arming either one clears the other.
  bool arcadeArmed_ = false;
  bool missionArmed_ = false;
};
