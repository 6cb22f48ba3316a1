/*
 * Shared base of the mode, ship and mission screens. init makes the screen the emulator event
 * handler, and onExit or the destructor drops it. leaveFor can wrap the next scene in a slide
 * before the whole stage is replaced with it. scheduleReturnToMainMenu defers returnToMainMenu to
 * a later scheduler pass.
 */
#include "GenericMPScene.h"

#include "AppBridge.h"
#include "SGDirector.h"
#include "SGScene.h"
#include "SGScheduler.h"
#include "SGTransition.h"
#include "SceneFactory.h"
#include "settings_keys.h"

using namespace sg2d;

SGScene* sceneHolding(SGNode* layer) {
  if (layer == nullptr) return nullptr;
  SGScene* scene = SGScene::create();
  if (scene != nullptr) scene->addChild(layer);
  return scene;
}

// The handler is cleared both here and in onExit, so the screen stops receiving events at
// whichever comes first.
GenericMPScene::~GenericMPScene() { clearEmulatorEventHandler(this); }

bool GenericMPScene::init() {
  setEmulatorEventHandler(this);
  return true;
}

void GenericMPScene::onExit() {
  KelLayer::onExit();
  clearEmulatorEventHandler(this);
}

void GenericMPScene::scheduleReturnToMainMenu() {
  // Once, on the next scheduler pass: never from inside the event delivery that asked for it.
  SGDirector::sharedDirector()->getScheduler()->scheduleSelector(schedule_selector(GenericMPScene::returnToMainMenu),
                                                                  this, 0, 0, 0, false);
}

void GenericMPScene::returnToMainMenu(float) {
  userDefaultsSetBool(settings::kIsFirstLaunch.name, true);
  leaveFor(SceneFactory::createScene(kSceneMainMenu), Move::kNone);
}

// kFromTop gives a 0.3 s (kMoveSeconds) slide from the top. kNone hands back the scene itself,
// unwrapped.
SGScene* GenericMPScene::withMove(SGScene* next, Move move) {
  if (next == nullptr) return nullptr;
  switch (move) {
    case Move::kFromTop: return SGTransitionMoveInT::create(kMoveSeconds, next);
    case Move::kFromBottom: return SGTransitionMoveInB::create(kMoveSeconds, next);
    case Move::kNone: break;
  }
  return next;
}

bool GenericMPScene::leaveFor(SGScene* next, Move move) {
  return clearAndReplaceScene(withMove(next, move));
}
