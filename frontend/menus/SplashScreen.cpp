/*
 * Prepares the process and plays the opening logo show. init runs its preparation steps in a fixed
 * order, and after each numbered step, 1 to 9, it writes and flushes a step flag to the user
 * defaults. It then picks a show by the platform's app id and finally settles the video defaults.
 * Each show gives its sprites timed fade actions, and the last of them calls goToNextScene. logo()
 * creates each sprite once and caches it in logos_, so sprites prepared in init are reused.
 * goToNextScene acts once, guarded by left_.
 */
#include "SplashScreen.h"

#include "Achievement.h"
#include "AppBridge.h"
#include "AppDelegate.h"
#include "ControllersManager.h"
#include "EmuCommands.h"
#include "GameManager.h"
#include "MenuScenes.h"
#include "MusicTracks.h"
#include "SGActionComposite.h"
#include "SGActionInstants.h"
#include "SGActionProperty.h"
#include "SGDirector.h"
#include "SGFileUtils.h"
#include "SGScene.h"
#include "SGSprite.h"
#include "SceneFactory.h"
#include "StringsLoader.h"
#include "platform_profile.h"
#include "save_data.h"
#include "settings_keys.h"
#include "sgLog.h"

using namespace sg2d;

namespace {
void flush() { userDefaultsFlush(); }
// The store is flushed right after each step flag, so a step's flag is on disk before the next
// step begins.
void mark(int step) {
  userDefaultsSetBool(settings::splashStepKey(step).c_str(), true);
  flush();
}
int appId() { return PlatformProfile::getInstance().getAppId(); }
}  // namespace

SGScene* SplashScreen::scene() {
  SplashScreen* layer = create();
  // A layer that fails init yields no scene at all, rather than an empty one.
  if (layer == nullptr) return nullptr;
  SGScene* scene = SGScene::create();
  scene->addChild(layer);
  return scene;
}

SplashScreen* SplashScreen::create() {
  auto* layer = new SplashScreen();
  // A failed init deletes the layer here. On success, autorelease hands it to the framework's
  // pool, so callers do not delete it.
  if (!layer->init()) {
    delete layer;
    return nullptr;
  }
  layer->autorelease();
  return layer;
}

bool SplashScreen::init() {
  if (!SGLayerColor::init()) return false;
  SGFileUtils::sharedFileUtils()->setPopupNotify(false);
  writeFirstRunValues();
  createSaveFiles();

  StringsLoader::getInstance().loadInitialLanguage();
  mark(5);
  ControllersManager::getInstance()->reset();
  mark(6);
  // Unlocks the game earns are kept in the list's flag file; without the list they would be lost.
  Achievement::buildList();
  mark(7);

  // -1 stands for an absent value, which gets the default. A stored level outside 0 to kVolumeOff
  // is rewritten as volumeLevel's mapping of it before being applied.
  int volume = userDefaultsGetIntOr(settings::kVolume.name, -1);
  if (volume == -1) {
    volume = settings::kVolumeDefault;
    userDefaultsSetInt(settings::kVolume.name, volume);
  } else if (volume < 0 || volume > settings::kVolumeOff) {
    // The store is the user's to edit: a level out of range is stored as the level it stands for.
    volume = settings::volumeLevel(volume);
    userDefaultsSetInt(settings::kVolume.name, volume);
  }
  applyVolume(volume);
  mark(8);
  // Defaults of 100 for the controls size and 0.5 for the opacity are written only when absent; a
  // stored −1 also counts as absent.
  if (userDefaultsGetIntOr(settings::kControlsSizePercent.name, -1) == -1) {
    userDefaultsSetInt(settings::kControlsSizePercent.name, 100);
    flush();
  }
  mark(9);
  if (userDefaultsGetFloatOr(settings::kOpacity.name, -1.f) == -1.f) {
    userDefaultsSetFloat(settings::kOpacity.name, 0.5f);
    flush();
  }

  // The app id picks the show. Only the default case builds the white background, whose tag
  // showLogoSequence and showThreeLogos look up.
  switch (appId()) {
    case 14: showImageSequence({"splash_3", "splash_2", "splash_1"}); break;
    case 9:
    case 10:
    case 11: showImageSequence({"VX25TH", "splash_vel", "splash_kel"}); break;
    case 17: showImageSequence({"splash_kel"}); break;
    default: {
      const SGSize win = SGDirector::sharedDirector()->getWinSize();
      if (SGSprite* white = toolkit_.createFittedSprite("fond_blanc")) {
        // Only the width is stretched to the window; the height keeps the fitted scale.
        white->setScaleX(win.width / white->getContentSize().width);
        addChildWithZOrderAndTag(white, 0, kWhiteBackgroundTag);
      }
      if (SGSprite* kel = toolkit_.createFittedSprite("splash_kel")) {
        // splash_kel starts invisible above splash_vel, ready for its fade-in.
        kel->setOpacity(0);
        addChildWithZOrder(kel, 2);
        logos_["splash_kel"] = kel;
      }
      if (SGSprite* vel = toolkit_.createFittedSprite("splash_vel")) {
        addChildWithZOrder(vel, 1);
        logos_["splash_vel"] = vel;
      }
      if (appId() == 5)
        showLogoSequence({"splash_vantrel", "splash_vel", "splash_kel"});
      else
        showLogoSequence({"splash_vel", "splash_kel"});
      break;
    }
  }
  // Runs after the show is set up; the show's actions only start counting once the scene runs.
  fixVideoDefaults();
  return true;
}

void SplashScreen::writeFirstRunValues() {
  // These navigation flags are reset to false on every start.
  for (const settings::Key& key : {settings::kAchievementsUnlocked, settings::kIsNewHighScore,
                                   settings::kIsHighScoreEnabled, settings::kComeFromKeyConfig,
                                   settings::kComeFromVideoOptions, settings::kComeFromHF3EmuScene,
                                   settings::kComeFromEmuScene, settings::kArrivedInTTS})
    userDefaultsSetBool(key.name, false);
  userDefaultsSetBool(settings::kIsFirstLaunch.name, true);
  // Rewrites the stored value, or false when there is none, so the key always exists after the
  // first run.
  userDefaultsSetBool(settings::kKeyconfigChanged.name, userDefaultsGetBoolOr(settings::kKeyconfigChanged.name, false));
  // The games-played count is set to 0 only on the first run and kept after that.
  if (userDefaultsGetIntOr(settings::kNbGamesPlayed.name, -1) == -1) {
    userDefaultsSetInt(settings::kNbGamesPlayed.name, 0);
    flush();
  }
  for (const settings::Key& key : {settings::kComeFromSettings, settings::kComeFromEmuScene,
                                   settings::kComeFromGameSelect, settings::kIsArcadeMode})
    userDefaultsSetBool(key.name, false);
  flush();
  mark(1);
}

// Steps 2 to 4 are marked between the files; highscores_fast is created after step 4 and has no
// step flag of its own.
void SplashScreen::createSaveFiles() {
  saveFileCreate(Achievement::kFlagFile);
  // This title's progress files (the sibling titles with several games keep one set per game).
  mark(2);
  saveFileCreate("highscores");
  mark(3);
  saveFileCreate("missionunlock");
  mark(4);
  saveFileCreate("highscores_fast");
}

void SplashScreen::fixVideoDefaults() {
  const PlatformProfile& profile = PlatformProfile::getInstance();
  int aspect = userDefaultsGetIntOr(settings::kAspectRatioState.name, 0);
  // For example, a stored 5 counts as 0 and a stored 2 is kept.
  const int fixed = aspect < 0 || aspect > 3 ? 0 : aspect;  // out of range counts as absent
  // An absent (0) or out-of-range value is replaced by firstRunAspectRatio's choice for this title
  // and app and stored; a stored 1 to 3 is kept.
  if (fixed == 0 || fixed != aspect) {
    aspect = settings::firstRunAspectRatio(fixed, profile.getTitleId(), profile.getAppId());
    userDefaultsSetInt(settings::kAspectRatioState.name, aspect);
  }
  GameManager::getInstance()->setAspectRatioMode(aspect);

  // A stored 1 turns filtering off. Any other value turns it on and is stored as 2; for example,
  // an absent 0 becomes 2.
  const int filtering = userDefaultsGetIntOr(settings::kFilteringState.name, 0);
  userDefaultsSetInt(settings::kFilteringState.name, filtering);
  if (filtering == 1) {
    userDefaultsSetBool(settings::kEnableFiltering.name, false);
  } else {
    userDefaultsSetBool(settings::kEnableFiltering.name, true);
    if (filtering != 2) userDefaultsSetInt(settings::kFilteringState.name, 2);
  }
}

void SplashScreen::applyVolume(int level) {
  // While other music plays, every level is muted and the stored volume becomes 0.
  if (AppBridge::isOtherMusicPlaying()) {
    userDefaultsSetInt(settings::kVolume.name, 0);
    flush();
    setEmulatorVolume(0);
    setMusicTrackVolume(0.f);
    SoundHelper::setEffectsVolume(0.f);
    return;
  }
  // For v = 3: the emulator gets 15 for ids 18 and 19 and 60 otherwise; music and effects get 0.6
  // each, 0.3 each for id 19, and 0.15 and 0.3 for id 14.
  const int v = settings::volumeLevel(level);
  const int id = appId();
  setEmulatorVolume(id == 18 || id == 19 ? v * 5 : v * 20);
  float music = v * 0.2f;
  float effects = v * 0.2f;
  if (id == 19) {
    music = effects = v * 0.1f;
  } else if (id == 14) {
    music = v * 0.05f;
    effects = v * 0.1f;
  }
  setMusicTrackVolume(music);
  SoundHelper::setEffectsVolume(effects);
}

// A sprite that fails to load is not cached, so the next call tries again; a cached sprite is
// returned without being added a second time.
SGSprite* SplashScreen::logo(const std::string& name) {
  const auto it = logos_.find(name);
  if (it != logos_.end()) return it->second;
  SGSprite* sprite = toolkit_.createFittedSprite(name);
  if (sprite != nullptr) {
    addChild(sprite);
    logos_[name] = sprite;
  }
  return sprite;
}

namespace {
// Waits, fades in over 1 s, stays 3 s, fades out over 1 s; then the step, when given.
SGAction* fadeInAndOut(float wait, SGFiniteTimeAction* then) {
  // Runs for wait + 5 s. A null then ends the variadic list early, so the sequence stops after the
  // fade-out.
  return SGSequence::create(SGDelayTime::create(wait), SGFadeIn::create(1), SGDelayTime::create(3),
                            SGFadeOut::create(1), then, nullptr);
}
}  // namespace

// The first image is shown at once, stays 3 s and fades out by 4 s. Image i fades in from 3 + 4(i
// − 1) s, so each one crossfades with the one before it. With three images, image 1 is in from 3
// to 4 s and out from 7 to 8 s, and image 2 ends the show at 12 s. A single image moves on after 4
// s, and an empty list moves on at once.
void SplashScreen::showImageSequence(const std::vector<std::string>& images) {
  std::vector<SGSprite*> shown;
  for (const std::string& name : images)
    if (SGSprite* sprite = logo(name)) shown.push_back(sprite);
  if (shown.empty()) {
    goToNextScene();
    return;
  }
  auto* next = SGCallFunc::create(this, callfunc_selector(SplashScreen::goToNextScene));
  for (size_t i = 0; i < shown.size(); ++i) {
    // Only the last image carries the call to the next scene.
    SGFiniteTimeAction* then = i + 1 == shown.size() ? next : nullptr;
    if (i == 0) {
      shown[i]->setOpacity(255);
      shown[i]->runAction(SGSequence::create(SGDelayTime::create(3), SGFadeOut::create(1), then, nullptr));
    } else {
      shown[i]->setOpacity(0);
      shown[i]->runAction(fadeInAndOut(3.f + 4.f * float(i - 1), then));
    }
  }
}

// The first logo is shown at full opacity for 7 s and then hidden at once, while the white
// background fades out from 3 to 4 s. Further logo i fades in from 3 + 4i s; for example, the
// second logo is in from 3 to 4 s and out from 7 to 8 s, then the scene changes. With no further
// logo the scene changes after 4 s.
void SplashScreen::showLogoSequence(const std::vector<std::string>& logos) {
  SGSprite* first = logos.empty() ? nullptr : logo(logos.front());
  if (first == nullptr) {
    goToNextScene();
    return;
  }
  first->setOpacity(255);
  first->runAction(SGSequence::create(SGDelayTime::create(7), SGFadeOut::create(0), nullptr));
  if (SGNode* white = getChildByTag(kWhiteBackgroundTag))
    white->runAction(SGSequence::create(SGDelayTime::create(3), SGFadeOut::create(1), nullptr));
  std::vector<SGSprite*> further;
  for (size_t i = 1; i < logos.size(); ++i) {
    SGSprite* sprite = logo(logos[i]);
    // Logos after a missing one are dropped too, and the last one found carries the scene change.
    if (sprite == nullptr) break;  // a missing logo ends the list
    further.push_back(sprite);
  }
  auto* next = SGCallFunc::create(this, callfunc_selector(SplashScreen::goToNextScene));
  if (further.empty()) {
    runAction(SGSequence::create(SGDelayTime::create(4), next, nullptr));
    return;
  }
  for (size_t i = 0; i < further.size(); ++i) {
    further[i]->setOpacity(0);
    further[i]->runAction(fadeInAndOut(3.f + 4.f * float(i), i + 1 == further.size() ? next : nullptr));
  }
}

// For count = 3 the names are splash_1, splash_2 and splash_3, in that order. A count of 0 or less
// gives an empty list, which moves on at once.
void SplashScreen::showNumberedSplash(int count) {
  std::vector<std::string> images;
  for (int i = 1; i <= count; ++i) images.push_back("splash_" + std::to_string(i));
  showImageSequence(images);
}

// The timeline: the first logo is opaque until 6 s; the second fades in at 3 s and is gone at 8 s;
// the third fades in at 6 s and ends at 11 s with the scene change, which also comes at 11 s
// without it. The white background fades out at 3 s, back in at 7 s, and is hidden at 11 s. A
// missing first or second logo is simply skipped.
void SplashScreen::showThreeLogos(const std::string& first, const std::string& second, const std::string& third) {
  if (SGSprite* a = logo(first)) {
    a->setOpacity(255);
    a->runAction(SGSequence::create(SGDelayTime::create(6), SGFadeOut::create(0), nullptr));
  }
  if (SGSprite* b = logo(second)) {
    b->setOpacity(0);
    b->runAction(fadeInAndOut(3, nullptr));
  }
  auto* next = SGCallFunc::create(this, callfunc_selector(SplashScreen::goToNextScene));
  if (SGSprite* c = logo(third)) {
    c->setOpacity(0);
    c->runAction(fadeInAndOut(6, next));
  } else {
    runAction(SGSequence::create(SGDelayTime::create(11), next, nullptr));
  }
  if (SGNode* white = getChildByTag(kWhiteBackgroundTag))
    white->runAction(SGSequence::create(SGDelayTime::create(3), SGFadeOut::create(1), SGDelayTime::create(3),
                                        SGFadeIn::create(1), SGDelayTime::create(3), SGFadeOut::create(0), nullptr));
}

void SplashScreen::goToNextScene() {
  // left_ is set before the scene is made, so even the failing path runs only once when several
  // actions call in.
  if (left_) return;
  left_ = true;
  SGScene* next = SceneFactory::createScene(UiToolkit::hasIntro() ? kSceneIntro : kSceneTapToStart);
  if (next == nullptr) {
    // The ROM set did not boot: nothing can be played. The program ends in order and main says why.
    sgLog("SplashScreen: no scene after the splash; ending");
    MenuScenes::setStartFailed(true);
    AppDelegate::sharedInstance().quit();
    return;
  }
  SGDirector::sharedDirector()->replaceScene(next);
}
