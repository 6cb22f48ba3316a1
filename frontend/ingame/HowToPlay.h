// The how-to-play demonstration: the machine plays a stored game while this layer waits for its end, then
// goes on to the player selection.
#pragma once

#include "EmuEvents.h"
#include "KelLayer.h"

namespace sg2d {
class SGScene;
}

class HowToPlay : public KelLayer, public EmulatorHandler {
 public:
  static constexpr float kTransitionSeconds = 0.3f;

  static sg2d::SGScene* scene();
  static HowToPlay* create();

  bool init() override;
  void onExit() override;
  void onBackKey() override {}
  const char* getHandlerName() override { return "HowToPlay"; }
  void emuStart() override;
  void emuEndHowToPlay(int skipped) override;

  // The scene id the demonstration leaves for (player select, or 14 for some titles).
  static int nextSceneId(int appId);

  void enterDemo(float dt);
  void leaveDemo(float dt);
};
