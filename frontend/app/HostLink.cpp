/*
 * Builds the EmulationHostLink, whose entries forward to the GameManager singleton, the
 * music-track functions and the emulator event pump, and installs it. It also registers the host's
 * callback that leaves the game screen.
 */
#include "HostLink.h"

#include <atomic>

#include "AppBridge.h"
#include "EmuEvents.h"
#include "GameManager.h"
#include "MusicTracks.h"
#include "SGGameLayer.h"

namespace {
// Set once the shell has stopped the thread; the manager itself is made on first use, never by a launch.
std::atomic<bool> g_threadStopped{false};
}  // namespace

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
    // The flag is set before stopping so that a later restartThread starts the thread again; only
    // this entry also releases graphics.
    g_threadStopped.store(true);
    GameManager::getInstance()->stopEmulationThread();
    GameManager::getInstance()->releaseGraphics();
  };
  link.stopThread = [] {
    g_threadStopped.store(true);
    GameManager::getInstance()->stopEmulationThread();
  };
  link.restartThread = [] {
    // exchange clears the flag and restarts only after a stop, so a first launch never touches the
    // manager.
    if (g_threadStopped.exchange(false)) GameManager::getInstance()->restartEmulationThread();
  };
  link.createGameLayer = [] { return static_cast<sg2d::SGNode*>(SGGameLayer::create()); };
  installEmulationHostLink(std::move(link));
  setLeaveGameScreenCallback([](bool offerReplaySave) { AppBridge::leaveGameScreen(offerReplaySave); });
}
