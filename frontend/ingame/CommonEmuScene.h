// The scenes that are current while the game runs share this base: it registers for the emulator's events,
// brings in the game layer, starts the emulation on the start event, and owns the in-game menu (resume, sound
// volume, key configuration, video options, quit) shown on a pause. Scene changes never happen inside an event
// handler: the handler schedules a one-shot step that makes them on the next frame.
#pragma once

#include <array>
#include <string>

#include "EmuEvents.h"
#include "KelLayer.h"
#include "settings_keys.h"
#include "sgTypes.h"

namespace sg2d {
class SGLabelTTF;
class SGMenu;
class SGMenuItem;
class SGScene;
}  // namespace sg2d

class CommonEmuScene : public KelLayer, public EmulatorHandler {
 public:
  static constexpr int kItemCount = 5;
  enum Item { kResume = 1, kSoundVolume = 2, kKeyConfiguration = 3, kVideoOptions = 4, kQuit = 5 };
  static constexpr int kVolumeOff = settings::kVolumeOff;
  static constexpr float kTouchReenableSeconds = 0.35f;
  // The high-score file holds one entry per difficulty.
  static constexpr int kHighScoreEntries = 8;
  static constexpr const char* kBackSound = "backButtonEffect.mp3";
  static constexpr const char* kPreSelectSound = "preSelectEffect.mp3";
  static const sg2d::Color3B kFocusedColour;
  static const sg2d::Color3B kItemColour;

  bool init() override;
  void onEnter() override;
  void onExit() override;
  void visit() override;
  void onBackKey() override;
  void moveFocusDown() override;
  void moveFocusUp() override;
  void activateFocused() override;

  virtual void buildMenu() = 0;
  virtual void resumeGame();
  virtual void showMenu();
  const char* getHandlerName() override { return "CommonEmuScene"; }
  virtual void onEmuStart();
  virtual void onEmuExit();
  virtual void onEmuGameOver();
  virtual void onEmuPause();
  virtual void onEmuLobbyError();
  virtual void onMultiplayerStarted() {}

  // The emulator's events reach the operations above.
  void emuStart() override { onEmuStart(); }
  void emuExit() override { onEmuExit(); }
  void emuGameOver() override { onEmuGameOver(); }
  void emuPause() override { onEmuPause(); }
  void emuLobbyError() override { onEmuLobbyError(); }

  // Menu actions (the items' targets).
  void menuResume(sg2d::SGObject* sender);
  void menuSoundVolume(sg2d::SGObject* sender);
  void menuKeyConfiguration(sg2d::SGObject* sender);
  void menuVideoOptions(sg2d::SGObject* sender);
  void menuQuit(sg2d::SGObject* sender);

  // "volume" as the menu counts it, 1..5 and 6 off (settings::volumeStep).
  static int storedVolume();
  // The emulator's sound level for a volume: 0 for off, else volume x 20.
  static int emulatorLevel(int volume);
  // Music and effects volume for a volume: 0 for off, else volume x 0.2.
  static float mixerVolume(int volume);
  // The high-score file for the stored touch-control mode.
  static const char* highScoreFile();

  // What tests and the screens read.
  int getVolume() const { return volume_; }
  int getFocusIndex() const { return focusIndex_; }
  bool isMenuOpen() const { return menuOpen_; }
  bool isStarted() const { return started_; }
  bool isGameOver() const { return gameOver_; }
  sg2d::SGMenu* getMenu() const { return menu_; }
  sg2d::SGMenuItem* getMenuItem(int item) const;
  sg2d::SGLabelTTF* getItemLabel(int item) const;
  sg2d::SGLabelTTF* getVolumeLabel() const { return volumeLabel_; }
  sg2d::SGLabelTTF* getDescriptionLabel() const { return descriptionLabel_; }

  // Scheduled steps (one-shot selectors).
  void startCallback(float dt);
  void showMenuCallback(float dt);
  void enableMenuTouches(float dt);
  void returnToMainMenuWithDisconnect(float dt);
  void returnToMainMenu(float dt);
  void checkHighScore(float dt);

 protected:
  // Shows the text of `key` in the description label.
  void describe(const std::string& key);
  void setFocus(int index);
  void applyEmulatorVolume();
  void goToMainMenu(bool disconnect);
  // Replaces the running scene; a null scene (no screen for it in this build) is refused and nothing changes.
  bool changeScene(sg2d::SGScene* scene);
  void leaveForScene(int sceneId);

  std::array<sg2d::SGMenuItem*, kItemCount> menuItems_{};
  std::array<sg2d::SGLabelTTF*, kItemCount> itemLabels_{};
  sg2d::SGMenu* menu_ = nullptr;
  sg2d::SGLabelTTF* volumeLabel_ = nullptr;
  std::string volumeText_;
  sg2d::SGLabelTTF* descriptionLabel_ = nullptr;
  int volume_ = 3;
  int focusIndex_ = -1;
  bool menuOpen_ = false;
  bool started_ = false;
  bool gameOver_ = false;
  int touchControlState_ = 3;
};
