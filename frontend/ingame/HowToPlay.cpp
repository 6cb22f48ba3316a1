/*
 * Runs the how-to-play demonstration. init schedules enterDemo, which registers for emulator
 * events and opens the game screen. The start event applies the stored video settings and starts
 * the demonstration. The end event schedules leaveDemo, which slides in the next screen with a
 * kTransitionSeconds transition.
 */
#include "HowToPlay.h"

#include "AppBridge.h"
#include "EmuCommands.h"
#include "GameManager.h"
#include "MusicTracks.h"
#include "SGDirector.h"
#include "SGScene.h"
#include "SGTransition.h"
#include "SceneFactory.h"
#include "platform_profile.h"
#include "settings_keys.h"

using namespace sg2d;

HowToPlay* HowToPlay::create() {
  auto* layer = new HowToPlay();
  if (!layer->init()) {
    delete layer;
    return nullptr;
  }
  layer->autorelease();
  return layer;
}

SGScene* HowToPlay::scene() {
  SGScene* scene = SGScene::create();
  HowToPlay* layer = scene != nullptr ? create() : nullptr;
  if (layer == nullptr) return nullptr;
  scene->addChild(layer);
  return scene;
}

bool HowToPlay::init() {
  if (!KelLayer::init()) return false;
  scheduleOnce(schedule_selector(HowToPlay::enterDemo), 0);
  return true;
}

void HowToPlay::enterDemo(float) {
  setEmulatorEventHandler(this);
  stopEmulationIfStarted(0);
  AppBridge::enterGameScreen();
}

void HowToPlay::onExit() {
  clearEmulatorEventHandler(this);
  KelLayer::onExit();
}

void HowToPlay::emuStart() {
  GameManager* manager = GameManager::getInstance();
  // Filtering is on only when the stored state is 2.
  manager->setFilteringEnabled(userDefaultsGetInt(settings::kFilteringState.name) == 2);
  manager->setScanlineMode(userDefaultsGetInt(settings::kScanlinesID.name));
  manager->setAspectRatioMode(userDefaultsGetInt(settings::kAspectRatioState.name));
  postEmulatorStartHowToPlayCmd();
}

void HowToPlay::emuEndHowToPlay(int) { scheduleOnce(schedule_selector(HowToPlay::leaveDemo), 0); }

int HowToPlay::nextSceneId(int appId) {
  // App ids 3, 12 and 16 to 19 go straight to the game scene; all others go to player select.
  return appId == 3 || appId == 12 || (appId >= 16 && appId <= 19) ? kSceneGame : kScenePlayerSelect;
}

void HowToPlay::leaveDemo(float) {
  SGScene* next = SceneFactory::createScene(nextSceneId(PlatformProfile::getInstance().getAppId()));
  if (next == nullptr) return;  // no such screen in this build: stay
  // The retain keeps the layer alive through the scene replacement, and the release at the end
  // balances it.
  retain();
  removeAllChildrenWithCleanup(true);
  releaseFocusMap();
  background_ = nullptr;
  stopMusicTrack();
  setKeyboardEnabled(false);
  SGDirector::sharedDirector()->replaceScene(SGTransitionMoveInR::create(kTransitionSeconds, next));
  release();
}
