/*
 * Builds the sibling family's mode-selection layer and answers taps on its two plates. init lays
 * out a title box, a row of four difficulty labels with the second one highlighted, two plates
 * with display-only labels over them, and a description line. A tap on a plate reaches
 * selectArcade or selectMission. The first tap calls arm, which lights that plate's label and sets
 * its armed flag. A tap on the plate that is already armed stores the difficulty, sends the
 * emulator its commands and leaves. arcadeNext alone decides where arcade play goes.
 */
#include "HFSelectMode.h"

#include "AppBridge.h"
#include "EmuCommands.h"
#include "HowToPlay.h"
#include "KelMenu.h"
#include "MusicTracks.h"
#include "SGLabelTTF.h"
#include "SGMenuItem.h"
#include "SGScene.h"
#include "SGSprite.h"
#include "SceneFactory.h"
#include "StringsLoader.h"
#include "platform_profile.h"
#include "settings_keys.h"
#include "sgLog.h"

using namespace sg2d;

namespace {
// kRed marks the chosen difficulty, and chosenColour_ starts as it. The other difficulties are
// drawn at kDimmed opacity, 170 of 255.
const Color3B kOrange{220, 130, 0};
const Color3B kRed{255, 0, 0};
const Color3B kWhite{255, 255, 255};
constexpr SGubyte kDimmed = 170;
}  // namespace

// In two-player games, titles 3, 5 and 15 start the game at once, and any other title slides in
// the player selection from the top. With one player, titles 5 and 15 start the game, and any
// other title gets sceneId -1, which selectArcade turns into the how-to-play scene. For example,
// title 3 alone gives {-1, kNone}.
HFSelectMode::ArcadeNext HFSelectMode::arcadeNext(int titleId, bool multiplayer) {
  if (multiplayer) {
    if (titleId == 3 || titleId == 5 || titleId == 15) return {kSceneGame, Move::kNone};
    return {kScenePlayerSelect, Move::kFromTop};
  }
  if (titleId == 5 || titleId == 15) return {kSceneGame, Move::kNone};
  return {-1, Move::kNone};
}

HFSelectMode* HFSelectMode::create() { return newInitialisedLayer<HFSelectMode>(); }

SGScene* HFSelectMode::scene() { return sceneHolding(create()); }

bool HFSelectMode::init() {
  if (!KelLayer::init() || !GenericMPScene::init()) return false;
  setBackground("hf_bg_select_mode");
  if (background_ == nullptr) return false;
  // Every position is a fraction of the background's size. With W = 1024, the back button sits at
  // x = 1024 - 1024 / 14.5 ≈ 953, and the four difficulties at x = 256, ≈394, ≈554 and ≈721.
  const float W = backgroundWidth_, H = backgroundHeight_;
  const std::string font = UiToolkit::getDefaultFontName();
  chosenColour_ = kRed;

  SGMenuItem* back = createButtonAt(menu_selector(SelectMode::goBack), "hf_back", W - W / 14.5f, H - H / 9.8f);
  SGSprite* box = createSpriteAt("hf_box_title", W / 2, H - H / 9.8f);
  // The title is added only when the box picture loads, and it is fitted into the box's content
  // size.
  if (box != nullptr) {
    addToBackground(box);
    setLabelFont(font, UiToolkit::getHugeFontSize());
    const SGSize boxSize = box->getContentSize();
    if (SGLabelTTF* title =
            createFittedLabelAt("title_select_mode", W / 2, H - H / 9.8f, boxSize.width, boxSize.height)) {
      title->setColor(kOrange);
      addToBackgroundWithZOrder(title, 1);
    }
  }
  addToBackgroundAt(createSprite("hf_barrelevels_selectmode"), W / 2, H - H / 3.9f);

  setLabelFont(font, toolkit_.getLargeFontSize() - 6);
  static const char* const kKeys[] = {"easy", "medium", "hard", "very_hard"};
  const MenuSelector selectors[] = {menu_selector(SelectMode::chooseEasy), menu_selector(SelectMode::chooseMedium),
                                    menu_selector(SelectMode::chooseHard),
                                    menu_selector(SelectMode::chooseVeryHard)};
  const float xs[] = {W / 4, W / 2.6f, W / 1.85f, W / 1.42f};
  for (int i = 0; i < 4; ++i) {
    entries_[i] = createLabelItemAt(selectors[i], kKeys[i], xs[i], H - H / 3.7f);
    if (entries_[i] == nullptr) return false;
    // Only index 1 starts red; the other three start dimmed.
    if (i == 1)
      entries_[i]->setColor(kRed);
    else
      entries_[i]->setOpacity(kDimmed);
  }
  arcade_ = createButtonAt(menu_selector(HFSelectMode::selectArcade), "hf_cartouche_selectmode", W / 2, H - H / 2.2f);
  mission_ =
      createButtonAt(menu_selector(HFSelectMode::selectMission), "hf_cartouche_selectmode", W / 2, H - H / 1.53f);
  arcadeLabel_ = createLabelItemAt(nullptr, "arcade_mode", W / 2, H - H / 2.2f);
  missionLabel_ = createLabelItemAt(nullptr, "mission_mode", W / 2, H - H / 1.53f);
  // Any missing item fails init, so arm and the callbacks use the plates and labels without null
  // checks.
  if (back == nullptr || arcade_ == nullptr || mission_ == nullptr || arcadeLabel_ == nullptr ||
      missionLabel_ == nullptr)
    return false;
  arcadeLabel_->setColor(kOrange);
  missionLabel_->setColor(kOrange);
  // The labels lie over the plates but take no taps: the plates are tested first and answer.
  SGMenu* menu = SGMenu::createWithItems(back, arcade_, mission_, arcadeLabel_, missionLabel_, entries_[0],
                                         entries_[1], entries_[2], entries_[3], nullptr);
  if (menu == nullptr) return false;
  menu->setPosition(SGPoint(0, 0));
  addToBackgroundWithZOrder(menu, 1);

  setLabelFont("Thonburi", toolkit_.getMediumFontSize() - 2);
  const int title = PlatformProfile::getInstance().getTitleId();
  // Titles 3 and 5 put the description at H / 9 and the others at H / 11. With H = 768 that is ≈85
  // against ≈70.
  description_ = createLabelAt("desc_select_mode", W / 2, title == 3 || title == 5 ? H / 9 : H / 11);
  addToBackgroundWithZOrder(description_, 1);

  // The track starts only when the player-selection flag is set; the flag is left as it is.
  if (userDefaultsGetBool(settings::kIsComingFromPlayerSelect.name)) playMusicTrack("02 - GO AHEAD.mp3", true);
  return GenericMPScene::init();
}

// The first tap on a plate: its description, its label white and selected, the other one orange.
void HFSelectMode::arm(int focus) {
  // arcadeArmed_ and missionArmed_ are always set opposite. A tap on the other plate therefore
  // arms that plate and disarms this one instead of opening anything.
  const bool arcade = focus == kFocusArcade;
  setDescription(arcade ? "desc_arcade_mode" : "desc_mission_mode");
  SoundHelper::playEffect("preSelectEffect.mp3");
  KelMenuItemLabel* chosen = arcade ? arcadeLabel_ : missionLabel_;
  KelMenuItemLabel* other = arcade ? missionLabel_ : arcadeLabel_;
  chosen->setColor(kWhite);
  chosen->select();
  other->setColor(kOrange);
  other->unselect();
  arcadeArmed_ = arcade;
  missionArmed_ = !arcade;
}

void HFSelectMode::selectArcade(SGObject*) {
  // focus_ follows the tap even when the tap only arms the plate.
  focus_ = kFocusArcade;
  if (!arcadeArmed_) {
    arm(kFocusArcade);
    return;
  }
  const bool multiplayer = isMultiplayerGame();
  const ArcadeNext where = arcadeNext(PlatformProfile::getInstance().getTitleId(), multiplayer);
  // The next scene is built before any state changes. If it is null, the method returns with the
  // plate still armed and nothing sent or stored.
  SGScene* next = where.sceneId < 0 ? HowToPlay::scene() : SceneFactory::createScene(where.sceneId);
  if (next == nullptr) return;
  setKeypadEnabled(false);
  SoundHelper::playEffect("selectEffect.mp3");
  stopMusicTrack();
  // Arcade play counts for high scores and always starts at stage 0.
  userDefaultsSetBool(settings::kIsHighScoreEnabled.name, true);
  postEmulatorStageSelectCmd(0);
  // The emulator takes the difficulty one lower than the stored value: difficulty_ 2 sends 1 while
  // 2 is saved.
  postEmulatorSetDifficultyCmd(difficulty_ - 1);
  userDefaultsSetInt(settings::kDifficulty.name, difficulty_);
  leaveFor(next, where.move);
}

void HFSelectMode::selectMission(SGObject*) {
  focus_ = kFocusMission;
  if (!missionArmed_) {
    arm(kFocusMission);
    return;
  }
  // Mission play turns high scores off, sends no stage here, and does not stop the music.
  SGScene* next = SceneFactory::createScene(kSceneMissionSelect);
  if (next == nullptr) return;
  setKeypadEnabled(false);
  SoundHelper::playEffect("selectEffect.mp3");
  userDefaultsSetBool(settings::kIsHighScoreEnabled.name, false);
  postEmulatorSetDifficultyCmd(difficulty_ - 1);
  userDefaultsSetInt(settings::kDifficulty.name, difficulty_);
  leaveFor(next, Move::kFromTop);
}

void HFSelectMode::onBackKey() {
  sgLogDebug("EXIT SELECT MODE");
  SelectMode::onBackKey();
}
