/*
 * The in-game layer behind the running emulation, whose subclass supplies the menu through
 * buildMenu. init reads the stored touch-control state and builds the menu, then either reopens
 * the menu (when coming back from a screen opened from a paused game) or schedules startCallback,
 * which stops any running emulation and opens the game screen. Emulator events arrive through the
 * handler hooks, and each one schedules a one-shot step, so menus, scene changes and the
 * high-score check run on a later frame. menuOpen_ gates the menu actions and focus moves:
 * showMenu sets it, and resumeGame and the scene-leaving paths clear it. Every scene change here
 * goes through changeScene, which drops all children and nulls the cached pointers before the
 * director swaps scenes.
 */
#include "CommonEmuScene.h"

#include "Achievement.h"
#include "AppBridge.h"
#include "ControllerKeys.h"
#include "EmuCommands.h"
#include "GameManager.h"
#include "MusicTracks.h"
#include "NetplaySession.h"
#include "SGDirector.h"
#include "SGGLStateCache.h"
#include "SGLabelTTF.h"
#include "SGMenu.h"
#include "SGMenuItem.h"
#include "SGScene.h"
#include "SGTextureCache.h"
#include "SceneFactory.h"
#include "InGameScenes.h"
#include "StringsLoader.h"
#include "save_data.h"
#include "settings_keys.h"
#include "sgLog.h"

using namespace sg2d;

// setFocus paints the focused item's label in this colour and every other label in kItemColour.
const Color3B CommonEmuScene::kFocusedColour(255, 255, 255);
const Color3B CommonEmuScene::kItemColour(220, 130, 0);

namespace {
// Looks up a localised string by its key, for the description label.
std::string text(const std::string& key) { return StringsLoader::getInstance().getString(key); }
// "touchControlState" 1 steers with the stick (touch mode 2); 2 and 3 let the ship follow the finger (1).
int touchModeFor(int touchControlState) { return touchControlState == 1 ? 2 : 1; }
}  // namespace

// Falls back to the settings default when nothing is stored, then maps the stored value onto the
// menu's step scale.
int CommonEmuScene::storedVolume() {
  return settings::volumeStep(userDefaultsGetIntOr(settings::kVolume.name, settings::kVolumeDefault));
}

int CommonEmuScene::emulatorLevel(int volume) { return settings::volumeEmulatorLevel(volume); }

float CommonEmuScene::mixerVolume(int volume) { return settings::volumeMixerLevel(volume); }

// The fast file is used only for touch-control state 3, which is also the default when nothing is
// stored; states 1 and 2 share "highscores".
const char* CommonEmuScene::highScoreFile() {
  return userDefaultsGetIntOr(settings::kTouchControlState.name, 3) == 3 ? "highscores_fast" : "highscores";
}

bool CommonEmuScene::init() {
  // Textures left over from the previous scene are dropped before this one builds its menu.
  SGTextureCache::sharedTextureCache()->removeUnusedTextures();
  // leaveForScene sets this flag before opening a screen from the menu, so music is stopped only
  // on a fresh entry and keeps playing on a return.
  if (!userDefaultsGetBool(settings::kComeFromEmuScene.name)) stopMusicTrack();
  if (!KelLayer::init()) return false;
  // Cached so that startCallback can apply the same touch mode again when the emulation starts.
  touchControlState_ = userDefaultsGetIntOr(settings::kTouchControlState.name, 3);
  GameManager::getInstance()->setTouchControlMode(touchModeFor(touchControlState_));
  // The subclass fills menu_, menuItems_, itemLabels_ and the labels here; describe at the end of
  // init needs descriptionLabel_ already built.
  buildMenu();
  menuOpen_ = false;
  // From here the emulator's events reach this layer; onExit unregisters it.
  setEmulatorEventHandler(this);
  if (userDefaultsGetBool(settings::kPauseGame.name)) {
    // Back from a screen opened from the menu of a paused game: the menu again.
    userDefaultsSetBool(settings::kPauseGame.name, false);
    showMenu();
    started_ = true;
  } else {
    // A delay of 0 runs the start on the next frame. started_ is set so that visit does not
    // schedule it a second time.
    scheduleOnce(schedule_selector(CommonEmuScene::startCallback), 0);
    started_ = true;
  }
  // The general menu text shows until a focus move lands on the volume item.
  describe("desc_in_game_menu");
  return true;
}

void CommonEmuScene::startCallback(float) {
  // Any emulation still running is stopped first, then touch mode and volume are applied again,
  // and the layer is hidden so only the game shows.
  stopEmulationIfStarted(0);
  GameManager::getInstance()->setTouchControlMode(touchModeFor(touchControlState_));
  applyEmulatorVolume();
  setVisible(false);
  if (menu_ != nullptr) menu_->setVisible(false);
  AppBridge::enterGameScreen();
}

void CommonEmuScene::visit() {
  // While started_ is false in a multiplayer game, each frame polls the peer. Once the peer is
  // ready, the start is scheduled exactly once; until then, network events are pumped.
  if (!started_ && isMultiplayerGame()) {
    if (NetplaySession::getInstance()->checkPeerReady(false)) {
      scheduleOnce(schedule_selector(CommonEmuScene::startCallback), 0);
      started_ = true;
    } else {
      postEmulatorProcessNetworkEventsCmd();
    }
  }
  KelLayer::visit();
}

void CommonEmuScene::onEnter() {
  KelLayer::onEnter();
  // The layer stays hidden unless the menu is open. This also holds when onEmuGameOver calls
  // onEnter by hand.
  if (!menuOpen_) setVisible(false);
}

void CommonEmuScene::onExit() {
  // Unregistered before the base exit, so no emulator event reaches a layer that is leaving.
  clearEmulatorEventHandler(this);
  KelLayer::onExit();
}

// Converts the stored menu step to the emulator's own sound level.
void CommonEmuScene::applyEmulatorVolume() { setEmulatorVolume(emulatorLevel(storedVolume())); }

void CommonEmuScene::onEmuStart() {
  // The pads switch to the game mapping before the level starts.
  InGameKeys::loadGameKeycodes();
  // The session's start runs machine frames: on the emulation thread, after whatever it still has queued, and
  // waited for, so the game has started once this returns.
  postEmulatorStartLevelCmd();
  // A hook for subclasses; EmuScene unlocks its multiplayer achievement here.
  if (isMultiplayerGame()) onMultiplayerStarted();
}

void CommonEmuScene::showMenu() {
  // When blending is enabled, the stored source and destination factors are used; otherwise
  // GL_ONE, GL_ZERO draws the menu opaque over what lies beneath.
  if (userDefaultsGetBool(settings::kBlendEnabled.name)) {
    glStateBlendFunc(GLenum(userDefaultsGetInt(settings::kBlendSource.name)),
                     GLenum(userDefaultsGetInt(settings::kBlendDest.name)));
  } else {
    glStateBlendFunc(GL_ONE, GL_ZERO);
  }
  setVisible(true);
  if (menu_ != nullptr) menu_->setVisible(true);
  setTouchEnabled(true);
  // -1 leaves no item focused. The first move down then lands on item 1, and the first move up
  // lands on kItemCount.
  setFocus(-1);
  InGameKeys::loadMenuKeycodes();
  menuOpen_ = true;
}

// A scheduled wrapper, so that showMenu runs on a frame and not inside the emulator's pause event.
void CommonEmuScene::showMenuCallback(float) { showMenu(); }

void CommonEmuScene::enableMenuTouches(float) {
  if (menu_ != nullptr) menu_->setTouchEnabled(true);
}

void CommonEmuScene::onEmuPause() {
  // The touch that paused the game must not land on a menu item: touches come back a moment later.
  if (menu_ != nullptr) menu_->setTouchEnabled(false);
  // The menu appears on the next frame; menu touches return after kTouchReenableSeconds (0.35 s).
  scheduleOnce(schedule_selector(CommonEmuScene::showMenuCallback), 0);
  scheduleOnce(schedule_selector(CommonEmuScene::enableMenuTouches), kTouchReenableSeconds);
  AppBridge::pauseGameScreen();
}

void CommonEmuScene::resumeGame() {
  // The back sound plays even when the menu is closed; only the rest is gated.
  SoundHelper::playEffect(kBackSound);
  if (!menuOpen_) return;
  InGameKeys::loadGameKeycodes();
  applyEmulatorVolume();
  setVisible(false);
  AppBridge::resumeGameScreen();
  // menuOpen_ clears only after the unpause command has been pushed and this call has returned.
  pushEmuCommandAndWait(new EmulatorUnpausePeerCmd);
  menuOpen_ = false;
}

void CommonEmuScene::onBackKey() {
  // With the menu closed, the back key does nothing.
  if (menuOpen_) resumeGame();
}

// ---- Menu actions -----------------------------------------------------------------------------------------

void CommonEmuScene::menuResume(SGObject*) { resumeGame(); }

void CommonEmuScene::menuSoundVolume(SGObject*) {
  if (!menuOpen_) return;
  SoundHelper::playEffect(kPreSelectSound);
  // Wraps to 1 when at or past kVolumeOff or below 1, and otherwise adds one. For example, from
  // kVolumeOff - 1 a press gives kVolumeOff (label "OFF "), and the next press gives 1.
  volume_ = volume_ >= kVolumeOff || volume_ < 1 ? 1 : volume_ + 1;
  if (volumeLabel_ != nullptr) {
    const std::string level = volume_ == kVolumeOff ? "OFF " : std::to_string(volume_) + " ";
    volumeLabel_->setString((volumeText_ + level).c_str());
  }
  // Music and effects change at once. The emulator's own level follows only on resume, through
  // applyEmulatorVolume.
  setMusicTrackVolume(mixerVolume(volume_));
  SoundHelper::setEffectsVolume(mixerVolume(volume_));
  // Stored, so that storedVolume returns it on resume and in later scenes.
  userDefaultsSetInt(settings::kVolume.name, volume_);
  // Focus stays on this item, so activating it again keeps cycling.
  setFocus(kSoundVolume);
  describe("desc_sound_volume");
}

void CommonEmuScene::leaveForScene(int sceneId) {
  // The old value is kept so that a failed creation can put it back.
  const bool cameFromEmuScene = userDefaultsGetBool(settings::kComeFromEmuScene.name);
  userDefaultsSetBool(settings::kComeFromEmuScene.name, true);
  SGScene* next = SceneFactory::createScene(sceneId);
  // SceneFactory::createScene gives null for an id without a screen.
  if (next == nullptr) {
    // No such screen in this build: the menu stays as it was.
    userDefaultsSetBool(settings::kComeFromEmuScene.name, cameFromEmuScene);
    return;
  }
  // Keypad and keyboard are turned off on this layer before it is replaced.
  setKeypadEnabled(false);
  setKeyboardEnabled(false);
  menuOpen_ = false;
  // Settings are written out before the scene change.
  userDefaultsFlush();
  changeScene(next);
}

void CommonEmuScene::menuKeyConfiguration(SGObject*) {
  if (!menuOpen_) return;
  SoundHelper::playEffect(kPreSelectSound);
  leaveForScene(kSceneControls);
}

void CommonEmuScene::menuVideoOptions(SGObject*) {
  if (!menuOpen_) return;
  SoundHelper::playEffect(kPreSelectSound);
  // Both video-screen flags are cleared before leaving for that screen.
  userDefaultsSetBool(settings::kPopupVideo.name, false);
  userDefaultsSetBool(settings::kChangeRes.name, false);
  leaveForScene(kSceneVideoOptions);
}

void CommonEmuScene::menuQuit(SGObject*) {
  if (!menuOpen_) return;
  // Quitting from the menu always asks for a disconnect, which takes effect only in a multiplayer
  // game.
  goToMainMenu(true);
}

bool CommonEmuScene::changeScene(SGScene* scene) {
  if (scene == nullptr) return false;
  // The layer may lose its last reference in the change; it stays alive to the end of this call.
  retain();
  // Children are removed with cleanup. Every pointer below pointed into them, so each is nulled,
  // and later calls such as describe or setFocus then see null.
  removeAllChildrenWithCleanup(true);
  menu_ = nullptr;
  volumeLabel_ = nullptr;
  descriptionLabel_ = nullptr;
  menuItems_.fill(nullptr);
  itemLabels_.fill(nullptr);
  background_ = nullptr;
  releaseFocusMap();
  setAttachedListRetained(nullptr);
  // The director swaps scenes while the retain above keeps this layer alive; the release balances
  // it.
  SGDirector::sharedDirector()->replaceScene(scene);
  release();
  return true;
}

void CommonEmuScene::goToMainMenu(bool disconnect) {
  // checkHighScore sets the same flag before it falls back to the main menu.
  userDefaultsSetBool(settings::kIsFirstLaunch.name, true);
  SGScene* menu = SceneFactory::createScene(kSceneMainMenu);
  if (menu == nullptr) return;  // no main menu in this build: stay
  setKeypadEnabled(false);
  setKeyboardEnabled(false);
  // A clean disconnect is posted only for a multiplayer game, and only when it was asked for.
  if (isMultiplayerGame() && disconnect) postEmulatorCleanDisconnectCmd(0);
  menuOpen_ = false;
  // Left from the running game (its exit, a lost match): the host is out of play, so the pads speak the menus'
  // mapping and steps again; a two-player game's pause left it in play.
  stopEmulationIfStarted(0);
  // The game manager goes idle before the main menu replaces this scene.
  GameManager::getInstance()->setMode(GameManager::kIdle);
  InGameKeys::loadMenuKeycodes();
  changeScene(menu);
}

// onEmuExit uses the disconnecting form; onEmuLobbyError uses the plain one.
void CommonEmuScene::returnToMainMenuWithDisconnect(float) { goToMainMenu(true); }
void CommonEmuScene::returnToMainMenu(float) { goToMainMenu(false); }

// ---- Events -----------------------------------------------------------------------------------------------

void CommonEmuScene::onEmuExit() {
  // The game screen pauses at once; the scene change waits for the next frame.
  AppBridge::pauseGameScreen();
  scheduleOnce(schedule_selector(CommonEmuScene::returnToMainMenuWithDisconnect), 0);
}

void CommonEmuScene::onEmuLobbyError() {
  // kShowAlertView is set before the scheduled return to the main menu, which does not disconnect.
  userDefaultsSetBool(settings::kShowAlertView.name, true);
  scheduleOnce(schedule_selector(CommonEmuScene::returnToMainMenu), 0);
}

void CommonEmuScene::onEmuGameOver() {
  gameOver_ = true;
  sgLogDebug("CommonEmuScene::emuGameOver");
  // When the layer is not running yet, onEnter is run by hand; it keeps the layer hidden because
  // the menu is closed.
  if (!isRunning()) onEnter();
  scheduleOnce(schedule_selector(CommonEmuScene::checkHighScore), 0);
  // Ends a two-player session; the session manager takes its own mutex for the end.
  NetplaySession::getInstance()->cleanDisconnect(true);
}

void CommonEmuScene::checkHighScore(float) {
  const int d = getSessionDifficulty();
  // EmuScene::handleHighScore writes this setting from the game's score event.
  const int score = userDefaultsGetInt(settings::kPlayer1Score.name);
  const bool enabled = userDefaultsGetBool(settings::kIsHighScoreEnabled.name);
  bool isNew = false;
  // The difficulty may come from a peer: only the file's eight entries are valid.
  if (enabled && d >= 0 && d < kHighScoreEntries) {
    const char* file = highScoreFile();
    // Only a strictly higher score counts. For example, a stored 5000 and a score of 5000 is not a
    // new high score.
    if (scoreFileGet(d, file) < score) {
      isNew = true;
      userDefaultsSetInt(settings::kNewHighScore.name, score);
      scoreFileSet(score, d, file);
    }
  }
  // Written on every game over, so a true left from an earlier game does not linger.
  userDefaultsSetBool(settings::kIsNewHighScore.name, isNew);
  InGameKeys::loadMenuKeycodes();
  // Without an achievements screen in this build the game still ends: on the main menu.
  if ((isNew || Achievement::anyNew()) && changeScene(InGameScenes::createAchievementsScreen())) return;
  // The fallback when there is no new result, or when no achievements screen can be created.
  userDefaultsSetBool(settings::kIsFirstLaunch.name, true);
  changeScene(SceneFactory::createScene(kSceneMainMenu));
}

// ---- Focus ------------------------------------------------------------------------------------------------

SGMenuItem* CommonEmuScene::getMenuItem(int item) const {
  // Items are 1-based, so item 1 is menuItems_[0]. 0, -1 (no focus) or anything above kItemCount
  // gives null.
  return item >= 1 && item <= kItemCount ? menuItems_[item - 1] : nullptr;
}

SGLabelTTF* CommonEmuScene::getItemLabel(int item) const {
  return item >= 1 && item <= kItemCount ? itemLabels_[item - 1] : nullptr;
}

void CommonEmuScene::describe(const std::string& key) {
  if (descriptionLabel_ != nullptr) descriptionLabel_->setString(text(key).c_str());
}

// Each item equal to index is selected and painted in kFocusedColour; all others are unselected
// and painted in kItemColour. An index out of range leaves every item unselected, and null entries
// are skipped.
void CommonEmuScene::setFocus(int index) {
  focusIndex_ = index;
  for (int i = 1; i <= kItemCount; ++i) {
    const bool focused = i == index;
    if (SGMenuItem* item = getMenuItem(i)) {
      if (focused)
        item->select();
      else
        item->unselect();
    }
    if (SGLabelTTF* label = getItemLabel(i)) label->setColor(focused ? kFocusedColour : kItemColour);
  }
}

void CommonEmuScene::moveFocusDown() {
  if (!menuOpen_) return;
  // Wraps from the last item to 1; from -1 (no focus) it also goes to 1.
  setFocus(focusIndex_ < 1 || focusIndex_ >= kItemCount ? 1 : focusIndex_ + 1);
  describe(focusIndex_ == kSoundVolume ? "desc_sound_volume" : "desc_in_game_menu");
  SoundHelper::playEffect(kPreSelectSound);
}

void CommonEmuScene::moveFocusUp() {
  if (!menuOpen_) return;
  // From 1 or from -1 it wraps to kItemCount, here 5.
  setFocus(focusIndex_ <= 1 ? kItemCount : focusIndex_ - 1);
  describe(focusIndex_ == kSoundVolume ? "desc_sound_volume" : "desc_in_game_menu");
  SoundHelper::playEffect(kPreSelectSound);
}

void CommonEmuScene::activateFocused() {
  if (!menuOpen_) return;
  // With nothing focused (-1), getMenuItem gives null and nothing happens.
  if (SGMenuItem* item = getMenuItem(focusIndex_)) item->activate();
}
