// The mission selection: seven stages, opened one by one as the player progresses (the "missionunlock" flag
// file), shown one at a time with cross-fades; start opens the ship selection for the chosen stage.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "GenericMPScene.h"

namespace sg2d {
class SGLabelTTF;
class SGMenuItemImage;
}  // namespace sg2d

class StageEntry {
 public:
  StageEntry(const char* image, bool locked) : locked_(locked ? 1 : 0), image_(image) {}
  void setLocked(bool locked) { locked_ = locked ? 1 : 0; }
  bool isLocked() const { return locked_ != 0; }
  const std::string& getImage() const { return image_; }
  // The stage's button: its picture when open, the locked picture of the application otherwise.
  sg2d::SGMenuItemImage* createButton(sg2d::SGObject* target, sg2d::MenuSelector selector);
  // The picture a locked stage shows for the application id.
  static std::string lockedImage(int appId, const std::string& stageImage);

 private:
  std::uint8_t locked_;
  std::string image_;
  UiToolkit loader_;
};

class MissionSelect : public GenericMPScene {
 public:
  static constexpr int kStageCount = 7;
  static constexpr const char* kUnlockFile = "missionunlock";
  static constexpr float kFadeSeconds = 0.5f;

  static MissionSelect* create();
  static sg2d::SGScene* scene();
  // How many stages are open (1 to 7) by the flag file's bits 7 down to 2.
  static int openStageCount();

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
  const StageEntry& stage(int index) const { return stages_[index]; }
  sg2d::SGMenuItemImage* stageButton(int index) const { return buttons_[index]; }
  sg2d::SGLabelTTF* descriptionLabel() const { return description_; }

 private:
  void showStage(int step);

  std::array<StageEntry, kStageCount> stages_{{{"stage1", false},
                                               {"stage2", true},
                                               {"stage3", true},
                                               {"stage4", true},
                                               {"stage5", true},
                                               {"stage6", true},
                                               {"stage7", true}}};
  int selected_ = 0;
  std::array<sg2d::SGMenuItemImage*, kStageCount> buttons_{};
  sg2d::SGLabelTTF* description_ = nullptr;
};
