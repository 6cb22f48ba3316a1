/*
 * Drives the intro layer through a fixed order of steps. init schedules startSession for the next
 * frame, which starts the single-player session and registers the layer as the emulator's event
 * handler. The emulator's emuStart then applies the stored display settings and starts the intro.
 * emuEndIntro schedules leave, which picks the next screen. onExit removes the layer as handler.
 */
#include "IntroScene.h"

#include "AppBridge.h"
#include "EmuCommands.h"
#include "GameManager.h"
#include "SGDirector.h"
#include "SGScene.h"
#include "SceneFactory.h"
#include "platform_profile.h"
#include "settings_keys.h"
#include "sgLog.h"

using namespace sg2d;

SGScene* IntroScene::scene() {
  IntroScene* layer = create();
  if (layer == nullptr) return nullptr;
  SGScene* scene = SGScene::create();
  scene->addChild(layer);
  return scene;
}

IntroScene* IntroScene::create() {
  auto* layer = new IntroScene();
  if (!layer->init()) {
    delete layer;
    return nullptr;
  }
  layer->autorelease();
  return layer;
}

bool IntroScene::init() {
  if (!SGLayer::init()) return false;
  scheduleOnce(schedule_selector(IntroScene::startSession), 0);
  return true;
}

void IntroScene::startSession(float) {
  postEmulatorStartSinglePlayerCmd();
  setEmulatorEventHandler(this);
  stopEmulationIfStarted(0);
  AppBridge::enterGameScreen();
  sessionStarted_ = true;
}

void IntroScene::emuStart() {
  // The aspect ratio defaults to 2 when unset, and filtering is on only for the stored value 2.
  const int aspect = userDefaultsGetIntOr(settings::kAspectRatioState.name, 2);
  const int scanlines = userDefaultsGetInt(settings::kScanlinesID.name);
  const int filtering = userDefaultsGetInt(settings::kFilteringState.name);
  GameManager* host = GameManager::getInstance();
  host->setFilteringEnabled(filtering == 2);
  host->setScanlineMode(scanlines);
  host->setAspectRatioMode(aspect);
  postEmulatorStartIntroCmd();
  introStarted_ = true;
}

void IntroScene::emuEndIntro(int skipped) {
  // Scene changes never happen inside the event's delivery: one frame later.
  if (ended_) return;
  // ended_ makes repeated end events schedule leave only once.
  ended_ = true;
  skipped_ = skipped != 0;
  scheduleOnce(schedule_selector(IntroScene::leave), 0);
}

void IntroScene::leave(float) {
  const int app = PlatformProfile::getInstance().getAppId();
  // App 16 always goes to the press-start screen, and apps 18 and 19 always go to the main menu.
  // Any other app goes to the press-start screen unless the intro was skipped.
  if (app == 16 || (app != 18 && app != 19 && !skipped_))
    goToTapToStart();
  else
    goToMainMenu();
}

bool IntroScene::goTo(int sceneId) {
  SGScene* next = SceneFactory::createScene(sceneId);
  if (next == nullptr) return false;
  removeAllChildrenWithCleanup(true);
  SGDirector::sharedDirector()->replaceScene(next);
  return true;
}

void IntroScene::goToTapToStart() { goTo(kSceneTapToStart); }

void IntroScene::goToMainMenu() {
  userDefaultsSetBool(settings::kIsFirstLaunch.name, true);
  goTo(kSceneMainMenu);
}

void IntroScene::onExit() {
  clearEmulatorEventHandler(this);
  SGLayer::onExit();
}
