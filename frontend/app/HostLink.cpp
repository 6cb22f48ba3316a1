#include "HostLink.h"

#include "AppBridge.h"
#include "EmuEvents.h"
#include "GameManager.h"
#include "MusicTracks.h"

void installGameManagerHostLink() {
  EmulationHostLink link;
  link.requestPause = [] { GameManager::getInstance()->requestPause(); };
  link.pauseEmulation = [] { GameManager::getInstance()->pauseEmulation(); };
  link.resumeEmulation = [] { GameManager::getInstance()->resumeEmulation(); };
  link.pumpEvents = [] { pumpEmulatorEvents(); };
  link.saveReplay = [] { GameManager::getInstance()->saveReplay(); };
  link.pauseMusic = [] { pauseMusicTrack(); };
  link.resumeMusic = [] { resumeMusicTrack(); };
  link.shutdown = [] { GameManager::getInstance()->stopEmulationThread(); };
  // The in-game layer comes with the game screen; until then there is none to add.
  link.createGameLayer = [] { return static_cast<sg2d::SGNode*>(nullptr); };
  installEmulationHostLink(std::move(link));
  setLeaveGameScreenCallback([](bool offerReplaySave) { AppBridge::leaveGameScreen(offerReplaySave); });
}
