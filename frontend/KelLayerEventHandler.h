// The base of every screen that wants the emulation host's events while it is on stage: it registers itself as
// the one emulator event handler when it enters and unregisters when it leaves, and answers a two-player
// connection, a lobby error and an exit the same way on every such screen.
#pragma once

#include "EmuEvents.h"
#include "KelLayer.h"

class KelLayerEventHandler : public KelLayer, public EmulatorHandler {
 public:
  bool init() override;
  void onEnter() override;
  void onExit() override;

  // Double dispatch of a delivered event to the emu operation of its type; anything else is ignored.
  virtual void handle(EmuEvent* event);
  void emuConnect(const char* peerName, int playerNumber) override;
  void emuLobbyError() override;
  void emuExit() override;
  virtual void startAsFirstPlayer();
  virtual void startAsSecondPlayer();
  const char* getHandlerName() override { return "KelLayerEventHandler"; }

 private:
  using EmulatorHandler::handle;
};
