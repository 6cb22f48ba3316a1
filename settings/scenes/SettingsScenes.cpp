/*
 * Holds the helpers shared by the settings screens. install registers a factory lambda per scene
 * id, and each scene is built only when asked for. leaveFor fixes the order of a screen change:
 * retain, navigation off, children removed, caller's callback, replacement, release. The stored*
 * readers fetch a key from user defaults with a fallback and force the result into range, either
 * directly or through the settings:: mappers. The setters write the host state and the store
 * together. playSound goes through a replaceable function-local player.
 */
#include "SettingsScenes.h"

#include <algorithm>

#include "AppBridge.h"
#include "EmuCommands.h"
#include "GameManager.h"
#include "KelLayer.h"
#include "LanguageSetting.h"
#include "MusicTracks.h"
#include "SGArray.h"
#include "SGLabelTTF.h"
#include "SGScene.h"
#include "SGSprite.h"
#include "StringsLoader.h"
#include "UiToolkit.h"
#include "SceneFactory.h"
#include "CVControllersConfig.h"
#include "KeyConfiguration.h"
#include "Settings.h"
#include "VideoOptions.h"
#include "settings_keys.h"

namespace SettingsScenes {

namespace {
SoundPlayer& soundPlayer() {
  // A function-local static, so it exists on first use. It stays empty until setSoundPlayer gives
  // it a function.
  static SoundPlayer player;
  return player;
}
}  // namespace

void install() {
  // Only the lambdas are stored here; no scene is built until SceneFactory::createScene asks for
  // one.
  SceneFactory::installScene(kSceneSettings, [] { return sceneHolding<Settings>(); });
  SceneFactory::installScene(kSceneLanguage, [] { return LanguageSetting::scene(); });
  SceneFactory::installScene(kSceneVideoOptions, [] { return sceneHolding<VideoOptions>(); });
  SceneFactory::installScene(kSceneControls, [] { return KeyConfiguration::scene(); });
  SceneFactory::installScene(kSceneControllerRemap, [] { return CVControllersConfig::scene(); });
}

bool leaveFor(KelLayer* layer, sg2d::SGScene* next, const std::function<void()>& beforeReplacing) {
  if (next == nullptr) return false;  // no such screen in this build: stay as we are
  layer->retain();  // the layer may lose its last reference in the change
  layer->setNavigationEnabled(false);
  // Children go before the callback runs, so callers must null any raw pointers they keep to them
  // inside it.
  layer->removeAllChildrenWithCleanup(true);
  // An empty function is allowed and is skipped.
  if (beforeReplacing) beforeReplacing();
  layer->replaceScene(next);
  // This release balances the retain above. It comes after replaceScene, so the layer is still
  // alive while the callback touches its fields.
  layer->release();
  return true;
}

void chooseLanguage(int language) {
  // The table is loaded before the choice is stored.
  StringsLoader::getInstance().loadLanguage(language);
  userDefaultsSetInt(settings::kLanguage.name, language);
}

// When background is null, false is returned and width and height are left unwritten. Otherwise
// both pointers must be valid.
bool addBackground(sg2d::SGNode* layer, sg2d::SGSprite* background, float* width, float* height) {
  if (background == nullptr) return false;
  layer->addChildWithZOrder(background, 0);
  const sg2d::SGRect box = background->getBoundingBox();
  *width = box.size.width / background->getScaleX();
  *height = box.size.height / background->getScaleY();
  return true;
}

void addSiblingTitle(sg2d::SGNode* background, const std::string& key, float width, float height) {
  sg2d::SGLabelTTF* title = sg2d::SGLabelTTF::create(StringsLoader::getInstance().getString(key).c_str(),
                                                     UiToolkit::getDefaultFontName().c_str(),
                                                     float(UiToolkit::getHugeFontSize()));
  if (title == nullptr) return;
  // The title is centred horizontally. With a height of 760 it sits at y = 760 - 80 = 680.
  title->setPosition(sg2d::SGPoint(width / 2, height - height / 9.5f));
  title->setColor(sg2d::Color3B{220, 130, 0});
  background->addChildWithZOrder(title, 1);
}

void applyVideoSettings(int aspectRatio, int filtering, int scanlines) {
  GameManager* host = GameManager::getInstance();
  // A value of 2 enables filtering and 1 disables it. Any other value leaves the host untouched,
  // yet it is still stored below.
  if (filtering == 1 || filtering == 2) host->setFilteringEnabled(filtering == 2);
  host->setScanlineMode(scanlines);
  host->setAspectRatioMode(aspectRatio);
  userDefaultsSetInt(settings::kAspectRatioState.name, aspectRatio);
  userDefaultsSetInt(settings::kScanlinesID.name, scanlines);
  userDefaultsSetInt(settings::kFilteringState.name, filtering);
  // One flush covers all three writes.
  userDefaultsFlush();
}

void setSoundPlayer(SoundPlayer player) { soundPlayer() = std::move(player); }

void playSound(const char* name) {
  // An empty std::function tests false, so the engine effect plays unless a player was installed.
  if (soundPlayer())
    soundPlayer()(name);
  else
    SoundHelper::playEffect(name);
}

int storedVolumeLevel() {
  return settings::volumeLevel(userDefaultsGetIntOr(settings::kVolume.name, settings::kVolumeDefault));
}

int storedSiblingVolumeLevel() {
  // The same "volume" key feeds both counts; only the mapping differs.
  return settings::volumeStep(userDefaultsGetIntOr(settings::kVolume.name, settings::kVolumeDefault));
}

// A stored 0 or a missing key becomes 1, and 7 becomes 3.
int storedAspectRatio() { return std::clamp(userDefaultsGetIntOr(settings::kAspectRatioState.name, 1), 1, 3); }

int storedFilteringState() {
  return settings::firstRunFilteringState(userDefaultsGetIntOr(settings::kFilteringState.name, 2));
}

int storedScanlineMode() { return std::clamp(userDefaultsGetIntOr(settings::kScanlinesID.name, 0), 0, 2); }

int storedLanguage() {
  const int v = userDefaultsGetIntOr(settings::kLanguage.name, 1);
  // Values such as 0 or 12 fall back to 1.
  return v >= 1 && v <= 11 ? v : 1;
}

int storedControlsSizePercent(const char* key, int fallback) {
  // The fallback serves twice: as the value for a missing key and as what controlsSizePercent
  // returns for a stored value out of range.
  return settings::controlsSizePercent(userDefaultsGetIntOr(key, fallback), fallback);
}

float storedControlsOpacity(const char* key) {
  return settings::controlsOpacity(userDefaultsGetFloatOr(key, settings::kControlsOpacityDefault));
}

ControlsLook resetControlsLook() {
  const ControlsLook look{storedControlsSizePercent(settings::kOriginalSizePercent.name),
                          storedControlsOpacity(settings::kOriginalOpacity.name)};
  userDefaultsSetInt(settings::kControlsSizePercent.name, look.sizePercent);
  userDefaultsFlush();
  userDefaultsSetFloat(settings::kOpacity.name, look.opacity);
  userDefaultsFlush();
  // Only the opacity reaches the host; the size percentage is only stored.
  GameManager::getInstance()->setControlsOpacity(look.opacity);
  return look;
}

void setItemLabel(sg2d::SGNode* item, const std::string& text) {
  // Nothing is done for a null item or an item without children.
  if (item == nullptr || item->getChildren() == nullptr || item->getChildren()->count() == 0) return;
  // Nothing is done when the last child is not a label.
  auto* label = dynamic_cast<sg2d::SGLabelTTF*>(static_cast<sg2d::SGNode*>(item->getChildren()->lastObject()));
  if (label != nullptr) label->setString(text.c_str());
}

void applyVolume(int level) {
  // Music and effects get the same mixer level.
  setMusicTrackVolume(settings::volumeMixerLevel(level));
  SoundHelper::setEffectsVolume(settings::volumeMixerLevel(level));
  setEmulatorVolume(settings::volumeEmulatorLevel(level));
}

}  // namespace SettingsScenes
