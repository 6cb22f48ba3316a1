// The sibling family's replay player: the chosen recording ("recordFile") runs in the game screen; a pause
// brings a small menu (resume, sound volume, quit), and the end of the recording or quit returns to the list.
#pragma once

#include <array>
#include <string>

#include "EmuEvents.h"
#include "KelLayer.h"

namespace sg2d {
class SGLabelTTF;
class SGMenu;
class SGScene;
}  // namespace sg2d
class KelMenuItemLabel;

class HFReplayScene : public KelLayer, public EmulatorHandler {
 public:
  static constexpr int kVolumeOff = 6;
  static constexpr float kMenuEnableSeconds = 0.35f;
  enum Item { kResume = 1, kVolume = 2, kQuit = 3 };

  static HFReplayScene* create();
  static sg2d::SGScene* scene();
  // The stored "volume" as a step 1..5, or kVolumeOff (settings::volumeStep).
  static int volumeStep(int stored);

  ~HFReplayScene() override;
  bool init() override;
  void onEnter() override;
  void onExit() override;

  virtual void resume(sg2d::SGObject* sender = nullptr);
  virtual const char* getName() { return "ReplayScene"; }
  void emuStart() override;
  void emuExit() override;
  void emuPause() override;
  const char* getHandlerName() override { return getName(); }

  void startReplay(float dt);
  void showMenu(float dt);
  void enableMenu(float dt);
  void cycleVolume(sg2d::SGObject* sender = nullptr);
  void quitToList(sg2d::SGObject* sender = nullptr);
  void setVolumeText(int step);

  void moveFocusDown() override;
  void moveFocusUp() override;
  void moveFocusLeft() override {}
  void moveFocusRight() override {}
  void activateFocused() override;
  void onBackKey() override { resume(); }

  int getVolumeStep() const { return step_; }
  int getKeyFocus() const { return focus_; }
  bool isMenuShown() const { return menuShown_; }
  sg2d::SGMenu* getMenu() const { return menu_; }
  KelMenuItemLabel* item(int which) const { return which >= 1 && which <= 3 ? items_[which - 1] : nullptr; }

 private:
  void scheduleQuit(float) { quitToList(); }
  void focusItem(int which);
  void leaveForMainMenu();
  bool leaveFor(sg2d::SGScene* next);

  int step_ = kVolumeOff;
  std::string volumePrefix_;
  std::array<KelMenuItemLabel*, 3> items_{};
  sg2d::SGLabelTTF* description_ = nullptr;
  sg2d::SGMenu* menu_ = nullptr;
  bool menuShown_ = false;
  bool leaving_ = false;
  int focus_ = 0;
};
