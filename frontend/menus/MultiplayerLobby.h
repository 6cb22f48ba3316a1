// The two-player lobby: a matching button that asks the emulation thread to start a network session (the
// match transport then finds the peer), and the way on once the peer is connected: player 1 to the mode
// selection, player 2 to the ship selection. Back is refused while matching; a lobby error ends matching.
#pragma once

#include "EmuEvents.h"
#include "KelLayer.h"

namespace sg2d {
class SGLabelTTF;
class SGMenuItem;
class SGScene;
}  // namespace sg2d

class MultiplayerLobby : public KelLayer, public EmulatorHandler {
 public:
  static MultiplayerLobby* create();
  static sg2d::SGScene* scene();

  ~MultiplayerLobby() override;
  bool init() override;
  void onExit() override;

  virtual const char* getName() { return "MultiplayerLobby"; }
  // The emulator events, forwarded by the handler side.
  void emuConnect(const char* peerName, int playerNumber) override;
  void emuLobbyError() override;
  void emuExit() override;
  const char* getHandlerName() override { return getName(); }

  void startMatching(sg2d::SGObject* sender = nullptr);
  void goBack(sg2d::SGObject* sender = nullptr);
  void setStartFocus(int focus);
  void moveFocusDown() override;
  void moveFocusUp() override;
  void moveFocusLeft() override {}
  void moveFocusRight() override {}
  void activateFocused() override;
  void onBackKey() override { goBack(); }

  void enterAsFirstPlayer(float dt);
  void enterAsSecondPlayer(float dt);
  void returnToMainMenu(float dt);

  bool isMatching() const { return matching_; }
  int getKeyFocus() const { return focus_; }
  sg2d::SGMenuItem* matchingButton() const { return matchingButton_; }
  sg2d::SGLabelTTF* warningLabel() const { return warning_; }

 private:
  void scheduleOnceOnDirector(sg2d::SGScheduleSelector selector);
  bool leaveFor(sg2d::SGScene* next);

  sg2d::SGMenuItem* matchingButton_ = nullptr;
  sg2d::SGLabelTTF* warning_ = nullptr;  // a child of the background
  bool matching_ = false;
  int focus_ = 0;
};
