/*
 * Builds the mode-selection screen: a title, a back button, four difficulty entries, the arcade
 * and mission plates with their texts, and a description line, all laid out as fractions of the
 * background's size. Taps on the difficulty entries and the left and right keys go through
 * chooseDifficulty, which keeps the chosen index and the 1-based difficulty and recolours the
 * entries. Arcade and mission need two calls each: the first arms the button and disarms the
 * other, and the second builds the next scene, posts the difficulty to the emulator and leaves.
 * The up and down keys switch focus and call the same handler, and the button they reach is never
 * the armed one, so they only arm; activateFocused then opens the armed button.
 */
#include "SelectMode.h"

#include <cmath>
#include <utility>

#include "AppBridge.h"
#include "EmuCommands.h"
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
#include "settings_keys.h"
#include "sgLog.h"

using namespace sg2d;

namespace {
// kHighlight colours the title and the starting difficulty entry; kDimmed is the opacity, out of
// 255, of each difficulty that is not chosen.
const Color3B kHighlight{0, 179, 255};
const Color3B kWhite{255, 255, 255};
constexpr SGubyte kDimmed = 170;
}  // namespace

SelectMode* SelectMode::create() { return newInitialisedLayer<SelectMode>(); }

SGScene* SelectMode::scene() { return sceneHolding(create()); }

bool SelectMode::init() {
  if (!KelLayer::init()) return false;
  SGTextureCache::sharedTextureCache()->removeUnusedTextures();
  setBackground("bg_select_mode");
  if (background_ == nullptr) return false;
  const float W = backgroundWidth_, H = backgroundHeight_;
  const int huge = UiToolkit::getHugeFontSize();
  const std::string font = UiToolkit::getDefaultFontName();

  setLabelFont(font, huge);
  if (SGLabelTTF* title = createLabelAt("title_select_mode", W / 3.5f, H - H / 9.8f)) {
    title->setColor(kHighlight);
    addToBackground(title);
  }
  // The back button sits near the top right corner, level with the title.
  SGMenuItem* back = createButtonAt(menu_selector(SelectMode::goBack), "btn_back", W - W / 14.5f, H - H / 9.8f);
  setLabelFont(font, toolkit_.getLargeFontSize() - 6);
  // kKeys, selectors and xs run in parallel, and i is the difficulty index used everywhere else.
  // With W = 1024 the entries sit at x = 256, about 394, about 554 and about 721.
  static const char* const kKeys[] = {"easy", "medium", "hard", "very_hard"};
  const MenuSelector selectors[] = {menu_selector(SelectMode::chooseEasy), menu_selector(SelectMode::chooseMedium),
                                    menu_selector(SelectMode::chooseHard), menu_selector(SelectMode::chooseVeryHard)};
  const float xs[] = {W / 4, W / 2.6f, W / 1.85f, W / 1.42f};
  for (int i = 0; i < 4; ++i) {
    entries_[i] = createLabelItemAt(selectors[i], kKeys[i], xs[i], 3 * H / 4);
    // A missing entry fails the whole init, so chooseDifficulty can only meet a null entry if init
    // had already failed.
    if (entries_[i] == nullptr) return false;
    // Entry 1 (medium) starts highlighted to match the class's starting difficultyIndex_ of 1 and
    // difficulty_ of 2; it keeps its full opacity.
    if (i == 1)
      entries_[i]->setColor(kHighlight);
    else
      entries_[i]->setOpacity(kDimmed);
  }
  arcade_ = createButtonAt(menu_selector(SelectMode::selectArcade), "cn_selectmode_button", W / 2, H - H / 2.15f);
  mission_ = createButtonAt(menu_selector(SelectMode::selectMission), "cn_selectmode_button", W / 2, H - H / 1.35f);
  // The nullptr ends the variadic item list.
  SGMenu* menu = SGMenu::createWithItems(back, arcade_, mission_, entries_[0], entries_[1], entries_[2], entries_[3],
                                         nullptr);
  if (menu == nullptr) return false;
  // With the menu at the origin, each item's position is already in background coordinates.
  menu->setPosition(SGPoint(0, 0));
  addToBackgroundWithZOrder(menu, 1);

  setLabelFont(font, huge + 2);
  // Each text stays on its plate (it sits a little right of the plate's centre) in every language.
  for (auto [key, plate] : {std::pair{"arcade_mode", arcade_}, std::pair{"mission_mode", mission_}}) {
    // A label is made only when its plate exists, because the plate's size and height are needed
    // below.
    SGLabelTTF* label = plate != nullptr ? createLabel(key) : nullptr;
    if (label == nullptr) continue;
    const SGSize size = plate->getContentSize();
    // The room is the plate's width minus twice the label's offset from the plate centre. With W =
    // 1024 the offset is 525.1 − 512 ≈ 13.1, so a 400 wide plate leaves about 373.7 for the text.
    const float room = size.width - 2 * std::abs(W / 1.95f - W / 2);
    UiToolkit::shrinkLabelToFit(label, room, size.height, 0.92f, 0.9f);
    UiToolkit::outlineOnPlate(label, "cn_selectmode_button");
    addToBackgroundAtWithZOrder(label, 1, W / 1.95f, plate->getPositionY());
  }
  // Two slides: one behind the difficulty row, and one behind the description at the same point.
  addToBackgroundAt(createSprite("difficulty_slide"), W / 2, 3 * H / 4);
  addToBackgroundAtWithZOrder(createSprite("difficulty_slide"), 1, W / 2, H - H / 1.08f);
  setLabelFont("Thonburi", toolkit_.getMediumFontSize());
  description_ = createLabelAt("desc_select_mode", W / 2, H - H / 1.08f);
  addToBackgroundWithZOrder(description_, 1);

  // The music track starts here only when the player-select flag is set.
  if (userDefaultsGetBool(settings::kIsComingFromPlayerSelect.name)) playMusicTrack("02 - GO AHEAD.mp3", true);
  // The result is that of GenericMPScene's own init, which runs only once every child exists.
  return GenericMPScene::init();
}

void SelectMode::setDescription(const std::string& key) {
  // The check matters because createLabelAt may have returned null and the description was added
  // unchecked.
  if (description_ != nullptr) description_->setString(StringsLoader::getInstance().getString(key).c_str());
}

// index runs from 0 to 3. For example, index 2 (hard) gives difficulty_ = 3, which is later stored
// as 3 and posted to the emulator as 2.
void SelectMode::chooseDifficulty(int index) {
  SoundHelper::playEffect("chooseDifficultyEffect.mp3");
  difficultyIndex_ = index;
  difficulty_ = index + 1;
  for (int i = 0; i < 4; ++i) {
    if (entries_[i] == nullptr) continue;
    entries_[i]->setOpacity(i == index ? 255 : kDimmed);
    entries_[i]->setColor(i == index ? chosenColour_ : kWhite);
  }
}

// The focus, the description, the mission-select flag and the pre-select sound change on both the
// arming and the opening call.
void SelectMode::selectArcade(SGObject*) {
  focus_ = kFocusArcade;
  setDescription("desc_arcade_mode");
  userDefaultsSetBool(settings::kComeFromMissionSelect.name, false);
  SoundHelper::playEffect("preSelectEffect.mp3");
  if (!arcadeArmed_) {
    arcade_->select();
    mission_->unselect();
    arcadeArmed_ = true;
    missionArmed_ = false;
    return;
  }
  // Multiplayer goes to the player select, and single play goes to how-to-play. If that scene
  // cannot be made the button stays armed and nothing further happens.
  const bool multiplayer = isMultiplayerGame();
  SGScene* next = multiplayer ? SceneFactory::createScene(kScenePlayerSelect) : HowToPlay::scene();
  if (next == nullptr) return;
  SoundHelper::playEffect("selectEffect.mp3");
  stopMusicTrack();
  userDefaultsSetBool(settings::kIsHighScoreEnabled.name, true);
  // Arcade starts at stage 0. Unlike mission, it also stores the difficulty in the user defaults
  // and enables high scores.
  postEmulatorStageSelectCmd(0);
  postEmulatorSetDifficultyCmd(difficulty_ - 1);
  userDefaultsSetInt(settings::kDifficulty.name, difficulty_);
  leaveFor(next, multiplayer ? Move::kFromTop : Move::kNone);
}

// The mission counterpart of selectArcade. It disables high scores and posts only the difficulty:
// no stage and no stored difficulty.
void SelectMode::selectMission(SGObject*) {
  focus_ = kFocusMission;
  setDescription("desc_mission_mode");
  SoundHelper::playEffect("preSelectEffect.mp3");
  if (!missionArmed_) {
    arcade_->unselect();
    mission_->select();
    missionArmed_ = true;
    arcadeArmed_ = false;
    return;
  }
  SGScene* next = SceneFactory::createScene(kSceneMissionSelect);
  if (next == nullptr) return;
  SoundHelper::playEffect("selectEffect.mp3");
  userDefaultsSetBool(settings::kIsHighScoreEnabled.name, false);
  postEmulatorSetDifficultyCmd(difficulty_ - 1);
  leaveFor(next, Move::kFromTop);
}

// With kFocusNone, the state before any tap or key, nothing opens.
void SelectMode::openByFocus() {
  if (focus_ == kFocusArcade)
    selectArcade();
  else if (focus_ == kFocusMission)
    selectMission();
}

void SelectMode::moveFocusDown() {
  // From kFocusNone, down lands on arcade, while up (below) lands on mission.
  focus_ = focus_ == kFocusArcade ? kFocusMission : kFocusArcade;
  openByFocus();
}

void SelectMode::moveFocusUp() {
  focus_ = focus_ == kFocusMission ? kFocusArcade : kFocusMission;
  openByFocus();
}

// The difficulty wraps around: left from easy (0) goes to very hard (3), and right from 3 goes
// back to 0.
void SelectMode::moveFocusLeft() { chooseDifficulty(difficultyIndex_ == 0 ? 3 : difficultyIndex_ - 1); }

void SelectMode::moveFocusRight() { chooseDifficulty(difficultyIndex_ == 3 ? 0 : difficultyIndex_ + 1); }

void SelectMode::activateFocused() { openByFocus(); }

// If the main menu cannot be made, nothing happens: there is no sound, no disconnect and no flag
// change. In multiplayer the disconnect command is posted before leaving.
void SelectMode::goBack(SGObject*) {
  SGScene* next = SceneFactory::createScene(kSceneMainMenu);
  if (next == nullptr) return;
  if (isMultiplayerGame()) {
    sgLogDebug("IN MULTIPLAYER");
    postEmulatorCleanDisconnectCmd(0);
  }
  SoundHelper::playEffect("backButtonEffect.mp3");
  userDefaultsSetBool(settings::kIsFirstLaunch.name, false);
  leaveFor(next, Move::kFromBottom);
}

void SelectMode::onBackKey() {
  // The keypad is off while goBack runs, so a repeated back press during the move is not handled
  // again.
  setKeypadEnabled(false);
  goBack();
  // Still here (no screen to go back to in this build): the key works again.
  if (background_ != nullptr) setKeypadEnabled(true);
}
