/*
 * Builds the mode selection and keeps its three options in step with the saved settings and the
 * game manager. init reads the difficulty, touch kind and autofire state, then lays out three
 * option boxes and two mode buttons as one KelMenu, tagging and storing each item by its Focus
 * value. The option handlers change a box's text, the description and the saved setting. The mode
 * buttons post the difficulty to the emulator and leave for the next scene. Key navigation moves
 * focus_ through the five values, and refreshFocus redraws the highlight.
 */
#include "NewSelectMode.h"

#include "AppBridge.h"
#include "EmuCommands.h"
#include "GameManager.h"
#include "HowToPlay.h"
#include "KelMenu.h"
#include "MusicTracks.h"
#include "SGLabelTTF.h"
#include "SGMenuItem.h"
#include "SGScene.h"
#include "SGSprite.h"
#include "SGTextureCache.h"
#include "SceneFactory.h"
#include "StringsLoader.h"
#include "TouchController.h"
#include "settings_keys.h"

using namespace sg2d;

namespace {
const Color3B kHighlight{0, 179, 255};
const Color3B kWhite{255, 255, 255};
const char* const kDifficultyKeys[] = {"easy", "medium", "hard", "very_hard"};
std::string text(const std::string& key) { return StringsLoader::getInstance().getString(key); }

// Kind 3 shows fast touch and 2 shows arcade touch; any other value, 1 included, falls to pad
// control.
const char* touchKindLabel(int kind) { return kind == 3 ? "fast_touch" : kind == 2 ? "arcade_touch" : "pad_control"; }
}  // namespace

NewSelectMode* NewSelectMode::create() { return newInitialisedLayer<NewSelectMode>(); }

SGScene* NewSelectMode::scene() { return sceneHolding(create()); }

bool NewSelectMode::init() {
  if (!KelLayer::init() || !GenericMPScene::init()) return false;
  SGTextureCache::sharedTextureCache()->removeUnusedTextures();
  difficulty_ = 2;
  // The stored kind defaults to 2 in a multiplayer game and 3 otherwise; a stored value outside 1
  // to 3 is replaced by 3.
  int kind = userDefaultsGetIntOr(settings::kTouchControlState.name, isMultiplayerGame() ? 2 : 3);
  touchKind_ = kind >= 1 && kind <= 3 ? kind : 3;
  autofire_ = userDefaultsGetBoolOr(settings::kEnableAutofire.name, true);
  focus_ = kFocusNone;

  setBackground("bg_select_mode");
  if (background_ == nullptr) return false;
  const float W = backgroundWidth_, H = backgroundHeight_;
  const int large = toolkit_.getLargeFontSize();
  const int huge = UiToolkit::getHugeFontSize();

  setLabelFont(UiToolkit::getDefaultFontName(), huge);
  if (SGLabelTTF* title = createLabelAt("title_select_mode", W / 3.5f, H - H / 9.8f)) {
    title->setColor(kHighlight);
    addToBackground(title);
  }
  setLabelFont("Thonburi", toolkit_.getMediumFontSize() - 4);
  description_ = createLabelAt("desc_select_mode", W / 2, H - H / 1.08f);
  addToBackgroundWithZOrder(description_, 2);

  SGMenu* backMenu =
      SGMenu::createWithItem(createButtonAt(menu_selector(NewSelectMode::goBack), "btn_back", W - W / 14.5f, H - H / 9.8f));
  if (backMenu != nullptr) {
    backMenu->setPosition(SGPoint(0, 0));
    addToBackgroundWithZOrder(backMenu, 2);
  }

  struct Box {
    int focus;
    const char* image;
    std::string key;
    int fontSize;
    float x, y;
    MenuSelector selector;
  };
  // Each box's starting text matches the state just read: "medium" is kDifficultyKeys[1], which is
  // difficulty_ 2. The option boxes share one row and the two mode buttons sit below it.
  const Box boxes[] = {
      {kFocusDifficulty, "box_select_mode", "medium", large - 7, W / 6, H - H / 4.1f,
       menu_selector(NewSelectMode::cycleDifficulty)},
      {kFocusTouch, "box_select_mode", touchKindLabel(touchKind_), large - 9, W / 2, H - H / 4.1f,
       menu_selector(NewSelectMode::cycleTouchControl)},
      {kFocusAutofire, "box_select_mode", autofire_ ? "autofire_on" : "autofire_off", large - 10, W - W / 6,
       H - H / 4.1f, menu_selector(NewSelectMode::toggleAutofire)},
      {kFocusArcade, "cn_selectmode_button", "arcade_mode", huge + 2, W / 2, H - H / 2.15f,
       menu_selector(NewSelectMode::startArcade)},
      {kFocusMission, "cn_selectmode_button", "mission_mode", huge + 2, W / 2, H - H / 1.35f,
       menu_selector(NewSelectMode::startMission)},
  };
  // Indexed by focus minus 1, so the three option boxes pass an empty description and only the
  // arcade and mission buttons carry one.
  static const char* const kDescriptions[] = {"", "", "", "desc_arcade_mode", "desc_mission_mode"};
  std::vector<std::pair<SGMenuItem*, std::string>> items;
  for (const Box& box : boxes) {
    setLabelFont(UiToolkit::getDefaultFontName(), box.fontSize);
    SGMenuItemSprite* item = createLabelledButtonAt(this, box.selector, box.image, box.key, box.x, box.y);
    if (item == nullptr) return false;
    item->setTag(box.focus);
    // elements_ is indexed by focus value 1 to 5, so slot 0 is never filled.
    elements_[box.focus] = item;
    items.emplace_back(item, kDescriptions[box.focus - 1]);
  }
  KelMenu* list = KelMenu::createWithDescriptions(false, description_, items);
  if (list == nullptr) return false;
  list->setPosition(SGPoint(0, 0));
  // refreshFocus looks the list up by this tag and does nothing until the list is on the
  // background.
  list->setTag(kListTag);
  addToBackground(list);
  addToBackgroundAt(createSprite("difficulty_slide"), W / 2, H - H / 1.08f);

  playMusicTrack("02 - GO AHEAD.mp3", true);
  return true;
}

SGLabelTTF* NewSelectMode::labelOf(SGNode* box) {
  // Gives null when the box is null or when its child with the label tag is not a label.
  return box != nullptr ? dynamic_cast<SGLabelTTF*>(box->getChildByTag(kButtonLabelTag)) : nullptr;
}

SGMenuItemSprite* NewSelectMode::element(int focus) const {
  // Values outside 1 to 5, kFocusNone included, give null, and the callers skip null.
  return focus >= kFocusDifficulty && focus <= kFocusMission ? elements_[focus] : nullptr;
}

void NewSelectMode::setBoxText(int focus, const std::string& key) {
  if (SGLabelTTF* label = labelOf(element(focus))) label->setString(text(key).c_str());
}

void NewSelectMode::setDescription(const std::string& key) {
  if (description_ != nullptr) description_->setString(text(key).c_str());
}

void NewSelectMode::cycleDifficulty(SGObject*) {
  SoundHelper::playEffect("selectEffect.mp3");
  // Cycles 1, 2, 3, 4 and back to 1. The key index is one less, so from 4 the value becomes 1 and
  // the box shows "easy".
  difficulty_ = difficulty_ >= 4 ? 1 : difficulty_ + 1;
  setBoxText(kFocusDifficulty, kDifficultyKeys[difficulty_ - 1]);
  focus_ = kFocusDifficulty;
}

void NewSelectMode::applyTouchKind(int kind) {
  touchKind_ = kind;
  userDefaultsSetInt(settings::kTouchControlState.name, kind);
  // Indexed by kind directly; slot 0 is unused, so kind must be 1 to 3.
  static const char* const kDescriptionsByKind[] = {"", "desc_pad_control", "desc_arcade_touch", "desc_fast_touch"};
  setBoxText(kFocusTouch, touchKindLabel(kind));
  setDescription(kDescriptionsByKind[kind]);
  // Pad control (kind 1) sets mode 2 on the game manager, and both touch kinds set mode 1.
  GameManager::getInstance()->setTouchControlMode(kind == 1 ? 2 : 1);
  // Only kind 3 sets the leaderboards flag; switching to any other kind clears it again.
  if (kind == 3)
    userDefaultsSetBool(settings::kCheatedLeaderBoards.name, true);
  else
    userDefaultsSetBool(settings::kCheatedLeaderBoards.name, false);
  useTouchControlsForPlayerOne();
  focus_ = kFocusTouch;
}

void NewSelectMode::cycleTouchControl(SGObject*) {
  SoundHelper::playEffect("selectEffect.mp3");
  applyTouchKind(touchKind_ >= 3 ? 1 : touchKind_ + 1);
}

void NewSelectMode::cyclePadAndArcadeTouch(SGObject*) {
  SoundHelper::playEffect("selectEffect.mp3");
  // Alternates between 1 and 2. From kind 3 it goes to 1, because only kind 1 leads to 2.
  applyTouchKind(touchKind_ == 1 ? 2 : 1);
}

void NewSelectMode::toggleAutofire(SGObject*) {
  SoundHelper::playEffect("selectEffect.mp3");
  autofire_ = !autofire_;
  setBoxText(kFocusAutofire, autofire_ ? "autofire_on" : "autofire_off");
  setDescription(autofire_ ? "desc_autofire_on" : "desc_autofire_off");
  // The game manager gets the new state at once, and the setting keeps it for
  // PlayerSelect::startGame, which reads it back.
  GameManager::getInstance()->setAutofireEnabled(autofire_, 0);
  userDefaultsSetBool(settings::kEnableAutofire.name, autofire_);
  focus_ = kFocusAutofire;
}

void NewSelectMode::startArcade(SGObject*) {
  const bool multiplayer = isMultiplayerGame();
  // A multiplayer game goes straight to the ship selection; single play shows the how-to-play
  // screen first.
  SGScene* next = multiplayer ? SceneFactory::createScene(kScenePlayerSelect) : HowToPlay::scene();
  if (next == nullptr) return;
  SoundHelper::playEffect("selectEffect.mp3");
  stopMusicTrack();
  // Cleared so that PlayerSelect::goBack returns to this screen instead of the mission selection.
  userDefaultsSetBool(settings::kComeFromMissionSelect.name, false);
  userDefaultsSetBool(settings::kIsHighScoreEnabled.name, true);
  postEmulatorStageSelectCmd(0);
  // The emulator counts difficulty from 0 (difficulty_ 2 posts 1), while the saved setting keeps
  // the 1-based value.
  postEmulatorSetDifficultyCmd(difficulty_ - 1);
  userDefaultsSetInt(settings::kDifficulty.name, difficulty_);
  leaveFor(next, Move::kNone);
}

void NewSelectMode::startMission(SGObject*) {
  SGScene* next = SceneFactory::createScene(kSceneMissionSelect);
  if (next == nullptr) return;
  SoundHelper::playEffect("selectEffect.mp3");
  // Mission play turns high scores off; arcade play turns them on.
  userDefaultsSetBool(settings::kIsHighScoreEnabled.name, false);
  postEmulatorSetDifficultyCmd(difficulty_ - 1);
  leaveFor(next, Move::kNone);
}

void NewSelectMode::goBack(SGObject*) {
  SGScene* next = SceneFactory::createScene(kSceneMainMenu);
  if (next == nullptr) return;
  // In a multiplayer game, leaving this screen ends the network session first.
  if (isMultiplayerGame()) postEmulatorCleanDisconnectCmd(0);
  SoundHelper::playEffect("backButtonEffect.mp3");
  userDefaultsSetBool(settings::kIsFirstLaunch.name, false);
  leaveFor(next, Move::kNone);
}

void NewSelectMode::onBackKey() {
  setKeypadEnabled(false);
  goBack();
  // Still here (no screen to go back to in this build): the key works again.
  if (background_ != nullptr) setKeypadEnabled(true);
}

void NewSelectMode::moveFocusDown() {
  // From kFocusNone the first down press lands on difficulty, and from mission it wraps back to
  // difficulty.
  focus_ = focus_ >= kFocusMission ? kFocusDifficulty : focus_ + 1;
  SoundHelper::playEffect("preSelectEffect.mp3");
  refreshFocus();
}

void NewSelectMode::moveFocusUp() {
  // From kFocusNone or difficulty it wraps to mission, so the first up press focuses the last
  // button.
  focus_ = focus_ <= kFocusDifficulty ? kFocusMission : focus_ - 1;
  SoundHelper::playEffect("preSelectEffect.mp3");
  refreshFocus();
}

void NewSelectMode::activateFocused() {
  // With kFocusNone nothing happens, so a confirm press before any focus move is ignored.
  switch (focus_) {
    case kFocusDifficulty: cycleDifficulty(); break;
    case kFocusTouch: cycleTouchControl(); break;
    case kFocusAutofire: toggleAutofire(); break;
    case kFocusArcade: startArcade(); break;
    case kFocusMission: startMission(); break;
    default: break;
  }
}

void NewSelectMode::refreshFocus() {
  if (background_ == nullptr || background_->getChildByTag(kListTag) == nullptr) return;
  // Every element is reset first so that only one stays highlighted: option boxes by label colour,
  // mode buttons by their selected state.
  for (int f = kFocusDifficulty; f <= kFocusAutofire; ++f)
    if (SGLabelTTF* label = labelOf(element(f))) label->setColor(kWhite);
  for (int f : {kFocusArcade, kFocusMission})
    if (SGMenuItemSprite* button = element(f)) button->unselect();
  if (focus_ >= kFocusDifficulty && focus_ <= kFocusAutofire) {
    if (SGLabelTTF* label = labelOf(element(focus_))) label->setColor(kHighlight);
  } else if (SGMenuItemSprite* button = element(focus_)) {
    button->select();
  }
}
