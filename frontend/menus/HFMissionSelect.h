// The sibling family's mission selection: as many missions as the build sets (kHFMissionCount, 1..127),
// opened one by one through the "missionunlock" flag file, shown one at a time with cross-fades.
#pragma once

#include <string>
#include <vector>

#include "GenericMPScene.h"
#include "MissionSelect.h"
#include "hf_mission_count.h"
#include "save_data.h"

namespace sg2d {
class SGLabelTTF;
class SGMenuItemImage;
}  // namespace sg2d

class HFMissionSelect : public GenericMPScene {
 public:
  // Flag n of the unlock file opens mission n: its last flag is the last mission that can open.
  static constexpr int kMaxMissionCount = kSaveFlagCount - 1;
  static constexpr int kMissionCount = kHFMissionCount;
  static_assert(kMissionCount <= kMaxMissionCount);
  static constexpr float kFadeSeconds = 0.5f;

  static HFMissionSelect* create();
  static sg2d::SGScene* scene();
  // How many of `count` missions are open: the highest flag k from count down to 2 that is set opens missions
  // 1 to k. Only the flags the file holds are asked; a count outside 1..127 is taken as the nearest bound.
  static int openStageCount(int count = kMissionCount);
  // The picture of mission i (0-based) of `count`: numbered, the last one "hf_missionfinal".
  static std::string missionImage(int index, int count = kMissionCount);

  bool init() override;
  virtual void goBack(sg2d::SGObject* sender = nullptr);
  virtual void showNextStage(sg2d::SGObject* sender = nullptr);
  virtual void showPreviousStage(sg2d::SGObject* sender = nullptr);
  void startGame(sg2d::SGObject* sender = nullptr);

  void moveFocusLeft() override { showPreviousStage(); }
  void moveFocusRight() override { showNextStage(); }
  void moveFocusUp() override {}
  void moveFocusDown() override {}
  void activateFocused() override { startGame(); }
  void onBackKey() override;

  int getSelectedStage() const { return selected_; }
  int stageCount() const { return int(stages_.size()); }
  const StageEntry& stage(int index) const { return stages_[size_t(index)]; }
  sg2d::SGMenuItemImage* stageButton(int index) const { return buttons_[size_t(index)]; }
  sg2d::SGMenuItem* startButton() const { return start_; }
  sg2d::SGMenuItem* leftButton() const { return left_; }
  sg2d::SGMenuItem* rightButton() const { return right_; }
  sg2d::SGLabelTTF* descriptionLabel() const { return description_; }

 private:
  void showStage(int step);

  std::vector<StageEntry> stages_;
  std::vector<sg2d::SGMenuItemImage*> buttons_;
  int selected_ = 0;
  sg2d::SGMenuItem* start_ = nullptr;
  sg2d::SGMenuItem* left_ = nullptr;
  sg2d::SGMenuItem* right_ = nullptr;
  sg2d::SGLabelTTF* description_ = nullptr;
};
