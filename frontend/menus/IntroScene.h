// The title's attract sequence after the splash: the game layer alone on the scene, a single-player session
// on the emulation thread, the stored intro played by the host; its end leads to the press-start screen, or
// straight to the main menu when the player cut it short.
#pragma once

#include "EmuEvents.h"
#include "SGLayer.h"
#include "UiToolkit.h"

namespace sg2d {
class SGScene;
}

class IntroScene : public sg2d::SGLayer, public EmulatorHandler {
 public:
  static sg2d::SGScene* scene();
  static IntroScene* create();
  bool init() override;
  void onExit() override;

  const char* getHandlerName() override { return "IntroScene"; }
  void emuStart() override;
  void emuEndIntro(int skipped) override;

  // Scheduled steps.
  void startSession(float dt);
  void leave(float dt);
  void goToTapToStart();
  void goToMainMenu();

  bool isSessionStarted() const { return sessionStarted_; }
  bool isIntroStarted() const { return introStarted_; }

 private:
  // Replaces the scene with the screen of the id; the game layer goes first. False (staying) when none.
  bool goTo(int sceneId);

  UiToolkit toolkit_;
  bool sessionStarted_ = false;
  bool introStarted_ = false;
  bool ended_ = false;
  bool skipped_ = false;
};
