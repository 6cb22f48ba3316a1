// The sibling family's mode selection: the two-player mode selection's difficulties, keys and back button in
// the family's pictures; a first tap on a plate lights its label, the second opens it, and where arcade play
// leads depends on the title.
#pragma once

#include "SelectMode.h"

class HFSelectMode : public SelectMode {
 public:
  // Where an opened arcade plate leads: a scene id, or the how-to-play demonstration.
  struct ArcadeNext {
    int sceneId;  // -1: the how-to-play demonstration
    Move move;
  };
  static ArcadeNext arcadeNext(int titleId, bool multiplayer);

  static HFSelectMode* create();
  static sg2d::SGScene* scene();

  bool init() override;
  void selectArcade(sg2d::SGObject* sender = nullptr) override;
  void selectMission(sg2d::SGObject* sender = nullptr) override;
  void onBackKey() override;

  sg2d::SGMenuItem* arcadePlate() const { return arcade_; }
  sg2d::SGMenuItem* missionPlate() const { return mission_; }
  KelMenuItemLabel* arcadeLabel() const { return arcadeLabel_; }
  KelMenuItemLabel* missionLabel() const { return missionLabel_; }
  sg2d::SGLabelTTF* descriptionLabel() const { return description_; }

 private:
  void arm(int focus);

  KelMenuItemLabel* arcadeLabel_ = nullptr;
  KelMenuItemLabel* missionLabel_ = nullptr;
};
