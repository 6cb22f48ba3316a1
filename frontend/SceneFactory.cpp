#include "SceneFactory.h"

#include <map>

#include "ControllersManager.h"
#include "EmuCommands.h"
#include "SGScene.h"
#include "sgLog.h"
#include "vexa_emulator.h"

namespace SceneFactory {

namespace {
std::map<int, Creator>& installed() {
  static std::map<int, Creator> table;
  return table;
}

sg2d::SGScene* fromInstalled(int id) {
  const auto it = installed().find(id);
  return it == installed().end() || !it->second ? nullptr : it->second();
}
}  // namespace

void installScene(int id, Creator creator) {
  if (creator)
    installed()[id] = std::move(creator);
  else
    installed().erase(id);
}

bool bootTitleRomSet() {
  // The facade holds no state of its own (the machine's is file-scope) and the host only keeps a pointer to
  // it, so one object serves every boot instead of one left behind per boot.
  static VexaEmulator facade;
  if (!postEmulatorBootCmd(&facade, kTitleRomSet)) {
    sg2d::sgLog("SceneFactory: the ROM set \"%s\" did not boot", kTitleRomSet);
    return false;
  }
  return true;
}

sg2d::SGScene* createScene(int id) {
  sg2d::SGScene* scene = nullptr;
  switch (id) {
    case kSceneIntro:
      if (!bootTitleRomSet()) return nullptr;
      scene = fromInstalled(kSceneIntro);
      break;
    case kSceneGame:
    case kSceneGameResume:
      // The caller of the resumed game has set "pauseGame" before.
      scene = fromInstalled(kSceneGame);
      break;
    case kSceneControls:
      scene = fromInstalled(ControllersManager::getInstance()->hasExternalController() ? kSceneControllerRemap
                                                                                       : kSceneControls);
      break;
    case kSceneTapToStart:
    case kSceneMainMenu:
    case kSceneSettings:
    case kSceneLanguage:
    case kSceneVideoOptions:
    case kScenePlayerSelect:
    case kSceneMissionSelect:
    case kSceneMultiplayerLobby:
    case kSceneGameCenter:
      scene = fromInstalled(id);
      break;
    default:
      break;  // 7 to 11, 18 to 22 and any other id: no screen in this build
  }
  if (scene == nullptr) sg2d::sgLog("SceneFactory: no screen for scene %d", id);
  return scene;
}

}  // namespace SceneFactory
