// The settings screens' shared pieces: their installation into the scene factory, the sounds they play, and
// the stored settings read back within their ranges (the store is a file the user can edit).
#pragma once

#include <functional>
#include <string>

#include "SGScene.h"
#include "InitialisedLayer.h"
#include "settings_keys.h"

class KelLayer;
namespace sg2d {
class SGSprite;
}

namespace SettingsScenes {

// Installs the settings menu (4), the language selection (5), the video options (6), the control layout
// editor (17) and the controller remapping screen.
void install();

// A new autoreleased layer, null when its init fails; and a new scene holding one.
template <class Layer>
Layer* createLayer() {
  return createInitialisedLayer<Layer>();
}
template <class Layer>
sg2d::SGScene* sceneHolding() {
  Layer* layer = Layer::create();
  sg2d::SGScene* scene = layer ? sg2d::SGScene::create() : nullptr;
  if (scene == nullptr) return nullptr;
  scene->addChild(layer);
  return scene;
}

// Leaves the layer's screen for `next`: navigation off, every child removed, then `beforeReplacing`, then the
// scene change. False, with nothing changed, when there is no next scene.
bool leaveFor(KelLayer* layer, sg2d::SGScene* next, const std::function<void()>& beforeReplacing);

// Loads the language's table and stores it as the user's choice.
void chooseLanguage(int language);

// Adds the background at z 0 of the layer and gives its own (unscaled) width and height; false without one.
bool addBackground(sg2d::SGNode* layer, sg2d::SGSprite* background, float* width, float* height);
// The sibling family's title: the text of the key, large and orange, centred at the top of the background.
void addSiblingTitle(sg2d::SGNode* background, const std::string& key, float width, float height);

// Hands the video settings to the host and stores them: filtering only when it is 1 or 2.
void applyVideoSettings(int aspectRatio, int filtering, int scanlines);

// Where the screens' sounds go: the engine's effects unless a test records them.
using SoundPlayer = std::function<void(const std::string&)>;
void setSoundPlayer(SoundPlayer player);
void playSound(const char* name);

inline constexpr const char* kSelectSound = "selectEffect.mp3";
inline constexpr const char* kPreSelectSound = "preSelectEffect.mp3";
inline constexpr const char* kBackSound = "backButtonEffect.mp3";

// "volume" as the settings menu counts it: 0 off, 1..5 (settings::volumeLevel).
int storedVolumeLevel();
// "volume" as the sibling family counts it: 1..5, 6 off (settings::volumeStep).
int storedSiblingVolumeLevel();
// "aspectRatioState" 1..3 (absent or 0: 1).
int storedAspectRatio();
// "filteringState" 1 or 2 (anything else: 2, as the first run makes it).
int storedFilteringState();
// "scanlinesID" 0..2.
int storedScanlineMode();
// "language" 1..11 (anything else: English).
int storedLanguage();
// A stored size percentage or opacity of the touch controls within their ranges (settings::controlsSizePercent
// and settings::controlsOpacity); absent or out of range, the fallback and 0.5.
int storedControlsSizePercent(const char* key, int fallback = settings::kControlsSizeMax);
float storedControlsOpacity(const char* key);

// The touch controls' size and opacity back at their references ("OriginalSizePercent", "OriginalOpacity",
// read within range): stored as "ControlsSizePercent" and "Opacity" (each flushed) and the opacity handed to
// the host. The values set.
struct ControlsLook {
  int sizePercent;
  float opacity;
};
ControlsLook resetControlsLook();

// A button's label is its last child.
void setItemLabel(sg2d::SGNode* item, const std::string& text);

// Applies a level (either count) to the music, the effects and the emulator.
void applyVolume(int level);

}  // namespace SettingsScenes
