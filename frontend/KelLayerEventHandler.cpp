/*
 * Registers the screen as the emulator event handler from onEnter to onExit, and turns a
 * two-player connection into a role and a scene change. emuConnect first queues the guest
 * multiplayer start command, then picks the first or second player path by the peer's number. Both
 * paths store the role in user defaults and stop the music, then the title id chooses the next
 * scene.
 */
#include "KelLayerEventHandler.h"

#include "AppBridge.h"
#include "EmuCommands.h"
#include "MusicTracks.h"
#include "SceneFactory.h"
#include "platform_profile.h"
#include "settings_keys.h"

bool KelLayerEventHandler::init() { return KelLayer::init(); }

void KelLayerEventHandler::onEnter() {
  KelLayer::onEnter();
  setEmulatorEventHandler(this);
}

void KelLayerEventHandler::onExit() {
  // Clears only our own registration: a screen that entered meanwhile keeps receiving.
  clearEmulatorEventHandler(this);
  KelLayer::onExit();
}

void KelLayerEventHandler::handle(EmuEvent* event) { handleEvent(event); }

void KelLayerEventHandler::emuConnect(const char*, int playerNumber) {
  pushEmuCommand(new EmulatorStartGuestMultiPlayerCmd);
  // Any player number other than 1, zero and negatives included, takes the second-player path.
  if (playerNumber == 1)
    startAsFirstPlayer();
  else
    startAsSecondPlayer();
}

void KelLayerEventHandler::emuLobbyError() {}

void KelLayerEventHandler::emuExit() { replaceScene(SceneFactory::createScene(kSceneMainMenu)); }

void KelLayerEventHandler::startAsFirstPlayer() {
  userDefaultsSetBool(settings::kIsFirstPlayer.name, true);
  stopMusicTrack();
  const int title = PlatformProfile::getInstance().getTitleId();
  // Titles 3 to 8 post no character select and go to kSceneId10 instead of the game.
  if (title >= 3 && title <= 8) {
    replaceScene(SceneFactory::createScene(kSceneId10));
    return;
  }
  postEmulatorCharacterSelectCmd(0, true, false, 1);
  replaceScene(SceneFactory::createScene(kSceneGame));
}

void KelLayerEventHandler::startAsSecondPlayer() {
  userDefaultsSetBool(settings::kIsFirstPlayer.name, false);
  stopMusicTrack();
  const int title = PlatformProfile::getInstance().getTitleId();
  // Only titles 3, 15, 19, 20 and 21 post the character select and replace with the game scene.
  if (title != 3 && title != 15 && title != 19 && title != 20 && title != 21) {
    // Pushed, so that going back returns here.
    pushScene(SceneFactory::createScene(kScenePlayerSelect));
    return;
  }
  postEmulatorCharacterSelectCmd(0, true, false, 1);
  replaceScene(SceneFactory::createScene(kSceneGame));
}
