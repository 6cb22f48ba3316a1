// Every screen change goes through the scene factory by scene id. Screens that live in this library have
// their rows in the factory's table; screens built elsewhere (the in-game scenes of the emulation host) are
// installed at start-up. An id without a screen gives null, and callers stay where they are.
#pragma once

#include <functional>

namespace sg2d {
class SGScene;
}

enum SceneId : int {
  kSceneIntro = 1,
  kSceneTapToStart = 2,
  kSceneMainMenu = 3,
  kSceneSettings = 4,
  kSceneLanguage = 5,
  kSceneVideoOptions = 6,
  kSceneId7 = 7,
  kSceneId8 = 8,
  kSceneId9 = 9,
  kSceneId10 = 10,
  kSceneId11 = 11,
  kScenePlayerSelect = 12,
  kSceneMissionSelect = 13,
  kSceneGame = 14,
  kSceneGameResume = 15,
  kSceneId16 = 16,
  kSceneControls = 17,
  kSceneId18 = 18,
  kSceneId19 = 19,
  kSceneId20 = 20,
  kSceneId21 = 21,
  kSceneId22 = 22,
  kSceneMultiplayerLobby = 23,
  // The Game Center section the main menu opens (built with the online screens and installed at start-up).
  kSceneGameCenter = kSceneId16,
  // Not a scene id of its own: where kSceneControls leads while an external controller is in use (the button
  // remapping screen rather than the touch-layout editor).
  kSceneControllerRemap = 1017,
};

namespace SceneFactory {

// The ROM set scene 1 boots.
inline constexpr const char* kTitleRomSet = "corvane";

// A new autoreleased scene for the id, or null (logged) when this build has no screen for it. Scene 1 first
// boots the title's ROM set synchronously on the emulation thread.
sg2d::SGScene* createScene(int id);

// A screen built outside this library; a null creator removes it. The game scene's creator serves both the
// game and the resumed game.
using Creator = std::function<sg2d::SGScene*()>;
void installScene(int id, Creator creator);

// What scene 1 runs before its screen: creates the machine facade, hands it to the emulation host with the
// boot command and waits for the boot (one facade serves every boot). False (logged) when the set does not boot.
bool bootTitleRomSet();

}  // namespace SceneFactory
