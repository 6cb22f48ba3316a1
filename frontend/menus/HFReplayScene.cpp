/*
 * Plays the chosen recording in the game screen and overlays a small pause menu. init builds the
 * hidden menu and schedules startReplay for the next frame, which registers this layer as the
 * emulator's event handler and posts a single-player start. The handler callbacks then act:
 * emuStart posts the replay for the stored name, emuPause shows the menu, and emuExit returns to
 * the list. Keys and touches belong to the game while menuShown_ is false; resume hands them back.
 */
#include "HFReplayScene.h"

#include <cstdio>

#include "AppBridge.h"
#include "CommonEmuScene.h"
#include "ControllersManager.h"
#include "EmuCommands.h"
#include "GameManager.h"
#include "GenericMPScene.h"
#include "HFRecord.h"
#include "KelMenu.h"
#include "MusicTracks.h"
#include "SGLabelTTF.h"
#include "SGMenu.h"
#include "SGScene.h"
#include "SGSprite.h"
#include "SceneFactory.h"
#include "StringsLoader.h"
#include "settings_keys.h"
#include "sgLog.h"

using namespace sg2d;

namespace {
const Color3B kOrange{220, 130, 0};
const Color3B kWhite{255, 255, 255};
std::string text(const std::string& key) { return StringsLoader::getInstance().getString(key); }

// Applies the stored controller; menu is true while the pause menu is shown.
void useController(bool menu) {
  ControllersManager::getInstance()->setController(userDefaultsGetInt(settings::kCurrentController.name), menu);
}

// kVolumeOff shows OFF, any other step its number; for step 3 the text is the prefix followed by
// "3 ", and the trailing space is kept in both cases.
std::string volumeText(const std::string& prefix, int step) {
  if (step == HFReplayScene::kVolumeOff) return prefix + "OFF ";
  char line[256];
  std::snprintf(line, sizeof line, "%s%i ", prefix.c_str(), step);
  return line;
}
}  // namespace

HFReplayScene* HFReplayScene::create() { return newInitialisedLayer<HFReplayScene>(); }

SGScene* HFReplayScene::scene() { return sceneHolding(create()); }

int HFReplayScene::volumeStep(int stored) { return settings::volumeStep(stored); }

// Unregisters here as well as in onExit, so the handler is gone even if onExit never ran.
HFReplayScene::~HFReplayScene() { clearEmulatorEventHandler(this); }

// items_ indexes 0 to 2 hold the Item values 1 to 3. The volume label is built from its number,
// not a text key. Any missing item fails init. The back button resumes rather than quits.
bool HFReplayScene::init() {
  if (!KelLayer::init()) return false;
  stopMusicTrack();
  step_ = volumeStep(userDefaultsGetIntOr(settings::kVolume.name, settings::kVolumeDefault));
  setBackground("hf_bg_settings_empty");
  if (background_ == nullptr) return false;
  const float W = backgroundWidth_, H = backgroundHeight_;

  setLabelFont(UiToolkit::getDefaultFontName(), UiToolkit::getHugeFontSize());
  if (SGLabelTTF* title = createLabelAt("in_game_menu_title", W / 2, H - H / 9.5f)) {
    title->setColor(kOrange);
    addToBackgroundWithZOrder(title, 1);
  }
  const float ys[] = {H - H / 3, H - H / 2.1f, H / 2.58f};
  for (float y : ys) addToBackgroundAt(createSprite("hf_barre_long"), W / 2, y);

  setLabelFont(UiToolkit::getDefaultFontName(), toolkit_.getLargeFontSize() - 4);
  volumePrefix_ = text("sound_volume");
  items_[0] = createLabelItemAt(menu_selector(HFReplayScene::resume), "resume_game_button", W / 2, ys[0]);
  if (SGLabelTTF* volume =
          SGLabelTTF::create(volumeText(volumePrefix_, step_).c_str(), labelFont_.c_str(), float(labelFontSize_))) {
    items_[1] = KelMenuItemLabel::create(volume, this, menu_selector(HFReplayScene::cycleVolume));
    if (items_[1] != nullptr) items_[1]->setPosition(SGPoint(W / 2, ys[1]));
  }
  items_[2] = createLabelItemAt(menu_selector(HFReplayScene::quitToList), "quit_game_button", W / 2, ys[2]);
  SGMenuItem* back = createButtonAt(menu_selector(HFReplayScene::resume), "hf_back", W - W / 14.5f, H - H / 9.8f);
  for (KelMenuItemLabel* it : items_)
    if (it == nullptr) return false;
  for (KelMenuItemLabel* it : items_) it->setColor(kOrange);
  menu_ = SGMenu::createWithItems(items_[0], items_[1], items_[2], back, nullptr);
  if (menu_ == nullptr) return false;
  menu_->setPosition(SGPoint(0, 0));
  addToBackground(menu_);

  setLabelFont("Thonburi", toolkit_.getMediumFontSize());
  description_ = createLabelAt("desc_in_game_menu", W / 2, H / 11);
  if (description_ != nullptr) addToBackgroundWithZOrder(description_, 1);

  // The replay starts on the next frame, after init has returned.
  scheduleOnce(schedule_selector(HFReplayScene::startReplay), 0);
  menuShown_ = false;
  useController(false);
  return true;
}

void HFReplayScene::onEnter() {
  KelLayer::onEnter();
  // The layer stays hidden until a pause shows the menu.
  if (!menuShown_) setVisible(false);
}

void HFReplayScene::onExit() {
  clearEmulatorEventHandler(this);
  KelLayer::onExit();
}

void HFReplayScene::startReplay(float) {
  setEmulatorEventHandler(this);
  stopEmulationIfStarted(0);
  // A replay is a one-player session of its own, whatever ran before in this process (or nothing): without it
  // the game layer would wait for a peer. It is set before the game layer's first draw asks.
  postEmulatorStartSinglePlayerCmd();
  // The stored volume step applies to the emulator before the first frame plays.
  setEmulatorVolume(CommonEmuScene::emulatorLevel(step_));
  setVisible(false);
  setTouchEnabled(false);
  // The keys belong to the game until the menu is shown.
  setNavigationEnabled(false);
  AppBridge::enterGameScreen();
}

void HFReplayScene::emuStart() {
  // Only a plain recording name in Documents, as the list stores it; anything else goes back to the list.
  const std::string name = userDefaultsGetString(settings::kRecordFile.name);
  // An empty or unset name also fails here, since a valid name is longer than four characters.
  if (!HFRecord::isRecorderName(name)) {
    sgLog("HFReplayScene: %s is not a recording", name.c_str());
    scheduleOnce(schedule_selector(HFReplayScene::scheduleQuit), 0);
    return;
  }
  postEmulatorStartReplayCmd(name);
}

void HFReplayScene::emuPause() {
  // The touch that paused must not land on an item: the menu takes touches a moment later.
  if (menu_ != nullptr) menu_->setTouchEnabled(false);
  // The menu appears on the next frame; touches and keys return only after kMenuEnableSeconds.
  scheduleOnce(schedule_selector(HFReplayScene::showMenu), 0);
  scheduleOnce(schedule_selector(HFReplayScene::enableMenu), kMenuEnableSeconds);
  AppBridge::pauseGameScreen();
}

// Quits on the next frame rather than inside the callback.
void HFReplayScene::emuExit() { scheduleOnce(schedule_selector(HFReplayScene::scheduleQuit), 0); }

void HFReplayScene::showMenu(float) {
  // Focus 0 leaves every item unfocused.
  focusItem(0);
  setVisible(true);
  menuShown_ = true;
  useController(true);
}

void HFReplayScene::enableMenu(float) {
  if (menu_ != nullptr) menu_->setTouchEnabled(true);
  setNavigationEnabled(true);
}

// 0 unfocuses every item.
void HFReplayScene::focusItem(int which) {
  focus_ = which;
  for (int i = 1; i <= 3; ++i) {
    KelMenuItemLabel* it = items_[i - 1];
    if (it == nullptr) continue;
    if (i == which) {
      it->select();
      it->setColor(kWhite);
    } else {
      it->unselect();
      it->setColor(kOrange);
    }
  }
}

// Focus is cleared even when no menu is shown. When it is shown, resuming restores the volume,
// hides the layer, gives keys and controller back to the game and sets the replay mode.
void HFReplayScene::resume(SGObject*) {
  if (leaving_) return;
  SoundHelper::playEffect("preSelectEffect.mp3");
  focusItem(0);
  if (!menuShown_) return;
  setEmulatorVolume(CommonEmuScene::emulatorLevel(step_));
  setVisible(false);
  setTouchEnabled(false);
  setNavigationEnabled(false);
  useController(false);
  GameManager::getInstance()->setMode(GameManager::kReplay);
  AppBridge::resumeGameScreen();
  menuShown_ = false;
}

void HFReplayScene::setVolumeText(int step) {
  // The step is normalised first, so the label, music, effects and store all get the same value.
  step_ = volumeStep(step);
  if (items_[1] != nullptr)
    if (auto* label = dynamic_cast<SGLabelTTF*>(items_[1]->getLabel()))
      label->setString(volumeText(volumePrefix_, step_).c_str());
  const float level = CommonEmuScene::mixerVolume(step_);
  setMusicTrackVolume(level);
  SoundHelper::setEffectsVolume(level);
  userDefaultsSetInt(settings::kVolume.name, step_);
}

void HFReplayScene::cycleVolume(SGObject*) {
  if (leaving_) return;
  SoundHelper::playEffect("preSelectEffect.mp3");
  if (description_ != nullptr) description_->setString(text("desc_sound_volume").c_str());
  // Cycles 1, 2, 3, 4, 5, OFF, 1. The emulator's own level changes only on resume.
  setVolumeText(step_ >= kVolumeOff ? 1 : step_ + 1);
  focusItem(kVolume);
}

// Clears the item and menu pointers so scheduled callbacks such as enableMenu skip them; with no
// scene to go to, nothing changes.
bool HFReplayScene::leaveFor(SGScene* next) {
  if (next == nullptr) return false;
  leaving_ = true;
  menu_ = nullptr;
  description_ = nullptr;
  items_.fill(nullptr);
  return clearAndReplaceScene(next);
}

// The list scene is built first; if that fails the menu stays. Tapping Quit goes to the list, but
// Activate on Quit goes to the main menu and sets the first-launch flag the other way.
void HFReplayScene::quitToList(SGObject*) {
  if (leaving_) return;
  SGScene* list = HFRecord::scene();
  if (list == nullptr) return;
  setNavigationEnabled(false);
  SoundHelper::playEffect("preSelectEffect.mp3");
  focusItem(kQuit);
  playMusicTrack("02 - GO AHEAD.mp3", true);
  userDefaultsSetBool(settings::kIsFirstLaunch.name, false);
  leaveFor(list);
}

void HFReplayScene::leaveForMainMenu() {
  SGScene* next = SceneFactory::createScene(kSceneMainMenu);
  if (next == nullptr) return;
  userDefaultsSetBool(settings::kIsFirstLaunch.name, true);
  leaveFor(next);
}

// The keys act on the menu only while it is shown: during playback they belong to the game.
void HFReplayScene::moveFocusDown() {
  if (!menuShown_ || leaving_) return;
  // Wraps from Quit, and from no focus, to Resume.
  focusItem(focus_ >= 1 && focus_ < 3 ? focus_ + 1 : 1);
  SoundHelper::playEffect("preSelectEffect.mp3");
}

void HFReplayScene::moveFocusUp() {
  if (!menuShown_ || leaving_) return;
  // Wraps from Resume, and from no focus, to Quit.
  focusItem(focus_ > 1 && focus_ <= 3 ? focus_ - 1 : 3);
  SoundHelper::playEffect("preSelectEffect.mp3");
}

void HFReplayScene::activateFocused() {
  if (!menuShown_ || leaving_) return;
  // Focus 0 does nothing.
  switch (focus_) {
    case kResume: resume(); break;
    case kVolume: cycleVolume(); break;
    case kQuit: leaveForMainMenu(); break;
    default: break;
  }
}
