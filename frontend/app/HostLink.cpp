#include "HostLink.h"

#include "AppBridge.h"
#include "EmuEvents.h"
#include "GameManager.h"
#include "MusicTracks.h"
#include "SGGameLayer.h"

void installGameManagerHostLink() {
  EmulationHostLink link;
  link.requestPause = [] { GameManager::getInstance()->requestPause(); };
  link.pauseEmulation = [] { GameManager::getInstance()->pauseEmulation(); };
  link.resumeEmulation = [] { GameManager::getInstance()->resumeEmulation(); };
  link.pumpEvents = [] { pumpEmulatorEvents(); };
  link.saveReplay = [] { GameManager::getInstance()->saveReplay(); };
  link.pauseMusic = [] { pauseMusicTrack(); };
  link.resumeMusic = [] { resumeMusicTrack(); };
  link.shutdown = [] {
    GameManager::getInstance()->stopEmulationThread();
    GameManager::getInstance()->releaseGraphics();
  };
  link.stopThread = [] { GameManager::getInstance()->stopEmulationThread(); };
  link.createGameLayer = [] { return static_cast<sg2d::SGNode*>(SGGameLayer::create()); };
  installEmulationHostLink(std::move(link));
  setLeaveGameScreenCallback([](bool offerReplaySave) { AppBridge::leaveGameScreen(offerReplaySave); });
}
