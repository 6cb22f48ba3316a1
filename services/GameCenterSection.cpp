/*
 * Builds the two screens that lead to the achievements and leaderboards pages, and the selection
 * logic they share. Each screen's init lays out a back item and two entry labels on its
 * background, then hands the entries and a description label to a GameCenterEntries value. Taps
 * and key moves go through that value, which tracks one position and one armed flag per entry. A
 * first tap or key move selects and arms an entry; a tap on an armed entry, or activate, opens the
 * service's page through SocialManager. A successful leave for the main menu clears the shared
 * value and the menu pointer.
 */
#include "GameCenterSection.h"

#include "AppBridge.h"
#include "KelMenu.h"
#include "OnlineSceneSupport.h"
#include "SGDirector.h"
#include "SGLabelTTF.h"
#include "SGMenu.h"
#include "SGScene.h"
#include "SGSprite.h"
#include "SGTextureCache.h"
#include "SceneFactory.h"
#include "SocialManager.h"
#include "StringsLoader.h"
#include "settings_keys.h"

using namespace sg2d;

namespace {

const Color3B kSelected{255, 255, 255};
constexpr const char* kDescriptionFont = "Thonburi";

// Looks a key up in the loaded strings; every visible text on these screens goes through it.
std::string text(const std::string& key) { return StringsLoader::getInstance().getString(key); }

// Makes a centred entry label in a box of 0 width and 50 height, wires it to the selector on the
// target and tints it in the given colour.
KelMenuItemLabel* makeEntry(const std::string& key, int size, const Color3B& colour, SGObject* target,
                            MenuSelector selector) {
  SGLabelTTF* label = SGLabelTTF::createWithDimensions(text(key).c_str(), UiToolkit::getDefaultFontName().c_str(),
                                                       SGSize(0, 50), kTextAlignmentCenter, float(size));
  KelMenuItemLabel* item = KelMenuItemLabel::create(label, target, selector);
  item->setColor(colour);
  return item;
}

// Leaves a section for the main menu; stays when this build has none.
bool leaveForMainMenu(KelLayer* layer, online::MoveIn move, float seconds) {
  // The back sound plays even when the leave then fails because no main menu exists.
  SoundHelper::playEffect("backButtonEffect.mp3");
  SGScene* menu = SceneFactory::createScene(kSceneMainMenu);
  if (menu == nullptr) return false;
  // The first-launch flag is cleared only once a main menu scene exists to go to.
  userDefaultsSetBool(settings::kIsFirstLaunch.name, false);
  return online::leaveFor(layer, menu, move, seconds);
}

}  // namespace

// ---- The entries both screens share --------------------------------------------------------------------

void GameCenterEntries::setUp(KelMenuItemLabel* achievements, KelMenuItemLabel* leaderboards,
                              SGLabelTTF* description, Color3B colour) {
  achievements_ = achievements;
  leaderboards_ = leaderboards;
  description_ = description;
  colour_ = colour;
  // Every set-up starts with nothing selected and both entries disarmed, so the first tap on
  // either entry only selects it.
  position_ = kNone;
  armed_[0] = armed_[1] = false;
}

// Keeps the colour but drops the three pointers, so later calls find null entries and
// selectByPosition returns without touching them.
void GameCenterEntries::clear() { setUp(nullptr, nullptr, nullptr, colour_); }

void GameCenterEntries::selectByPosition(int position) {
  // Positions other than 1 and 2, kNone included, change nothing.
  if (position != kAchievements && position != kLeaderboards) return;
  KelMenuItemLabel* chosen = entry(position);
  KelMenuItemLabel* other = entry(position == kAchievements ? kLeaderboards : kAchievements);
  // After clear() this returns early, and the armed flags keep their values.
  if (chosen == nullptr || other == nullptr) return;
  chosen->setColor(kSelected);
  chosen->select();
  other->setColor(colour_);
  other->unselect();
  // After a selection exactly one entry is armed, so a later tap on the other entry selects it
  // instead of opening it.
  armed_[0] = position == kAchievements;
  armed_[1] = position == kLeaderboards;
}

void GameCenterEntries::moveDown() {
  // From kNone this goes to achievements; otherwise it swaps between the two entries.
  position_ = position_ == kAchievements ? kLeaderboards : kAchievements;
  selectByPosition(position_);
}

void GameCenterEntries::moveUp() {
  // From kNone this goes to leaderboards, so the first key up lands on the lower entry.
  position_ = position_ == kLeaderboards ? kAchievements : kLeaderboards;
  selectByPosition(position_);
}

void GameCenterEntries::open(int position) {
  SoundHelper::playEffect("selectEffect.mp3");
  SocialManager& social = SocialManager::getInstance();
  if (position == kLeaderboards) {
    // The leaderboards branch sets subtitle type -1 before opening; the achievements branch sets
    // nothing.
    social.setSubTitleType(-1);
    social.showLeaderboards();
  } else {
    social.showAchievements();
  }
}

bool GameCenterEntries::activate() {
  if (position_ != kAchievements && position_ != kLeaderboards) return false;
  open(position_);
  // The opened entry is disarmed (index is position minus one). The next activate still opens it,
  // because the position stays, but the next tap only re-selects it.
  armed_[position_ - 1] = false;
  return true;
}

bool GameCenterEntries::tap(int position, bool unselectOnOpen) {
  // The position is recorded before the armed check, so later key moves continue from the tapped
  // entry.
  position_ = position;
  SoundHelper::playEffect(KelMenu::kPreSelectSound);
  if (description_ != nullptr)
    description_->setString(text(position == kAchievements ? "desc_achievement_button" : "desc_leaderboard_button")
                                .c_str());
  if (armed(position)) {
    // With unselectOnOpen, both entries lose their highlight and are disarmed, so the next tap
    // must select again. Without it, the entry stays armed and every further tap reopens the page.
    if (unselectOnOpen) {
      for (KelMenuItemLabel* item : {achievements_, leaderboards_}) {
        if (item == nullptr) continue;
        item->setColor(colour_);
        item->unselect();
      }
      armed_[0] = armed_[1] = false;
    }
    open(position);
    return true;
  }
  // An unarmed entry is only selected and armed here, and the caller gets false.
  selectByPosition(position);
  return false;
}

// ---- This title's section ------------------------------------------------------------------------------

SGScene* GameCenterSection::scene() { return online::sceneWith<GameCenterSection>(); }
GameCenterSection* GameCenterSection::create() { return online::createLayer<GameCenterSection>(); }

bool GameCenterSection::init() {
  if (!KelLayer::init()) return false;
  SGTextureCache::sharedTextureCache()->removeUnusedTextures();
  setKeypadEnabled(true);
  setBackground("menu_ppal");
  // Without the background image the layer fails to build.
  if (getBackground() == nullptr) return false;
  const float w = getBackgroundWidth(), h = getBackgroundHeight();
  const int size = UiToolkit::getHugeFontSize() - 4;
  KelMenuItemLabel* achievements = makeEntry("achievement_button", size, kEntryColour, this,
                                             menu_selector(GameCenterSection::selectAchievements));
  // Example: on a background 768 points high, h / 2.6 is about 295. Achievements then sit near y
  // 473 and leaderboards near y 295, both at about 52% of the width.
  achievements->setPosition(SGPoint(w / 1.92f, h - h / 2.6f));
  KelMenuItemLabel* leaderboards = makeEntry("leaderboard_button", size, kEntryColour, this,
                                             menu_selector(GameCenterSection::selectLeaderboards));
  leaderboards->setPosition(SGPoint(w / 1.92f, h / 2.6f));
  SGMenuItem* back = UiToolkit::createMenuItem("btn_back", this, menu_selector(GameCenterSection::goBack));
  back->setPosition(SGPoint(w - w / 14.5f, h - h / 9.8f));
  // The back item and both entries share one menu placed at the origin, so the item positions are
  // background coordinates.
  menu_ = SGMenu::createWithItems(back, achievements, leaderboards, nullptr);
  menu_->setPosition(SGPoint(0, 0));
  addToBackground(menu_);
  SGLabelTTF* description = SGLabelTTF::create(text("desc_gamecenter_inside").c_str(), kDescriptionFont,
                                               float(toolkit().getMediumFontSize()));
  addToBackgroundAtWithZOrder(description, 1, w / 2, h / 8);
  entries_.setUp(achievements, leaderboards, description, kEntryColour);
  return true;
}

// This screen keeps a tapped entry armed after opening it.
void GameCenterSection::selectAchievements(SGObject*) { entries_.tap(GameCenterEntries::kAchievements, false); }
void GameCenterSection::selectLeaderboards(SGObject*) { entries_.tap(GameCenterEntries::kLeaderboards, false); }

void GameCenterSection::goBack(SGObject*) {
  // The entries and the menu pointer are dropped only when the leave starts; when the build has no
  // main menu, the screen stays as it was.
  if (leaveForMainMenu(this, online::MoveIn::kNone, 0)) {
    entries_.clear();
    menu_ = nullptr;
  }
}

// ---- The sibling family's section ----------------------------------------------------------------------

SGScene* HFGameCenterSection::scene() { return online::sceneWith<HFGameCenterSection>(); }
HFGameCenterSection* HFGameCenterSection::create() { return online::createLayer<HFGameCenterSection>(); }

bool HFGameCenterSection::init() {
  if (!KelLayerEventHandler::init()) return false;
  setKeypadEnabled(true);
  setBackground("hf_bg_settings_empty");
  if (getBackground() == nullptr) return false;
  const float w = getBackgroundWidth(), h = getBackgroundHeight();
  const std::string font = UiToolkit::getDefaultFontName();
  SGLabelTTF* title = SGLabelTTF::create(text("gamecenter").c_str(), font.c_str(), float(UiToolkit::getHugeFontSize()));
  title->setColor(kFamilyColour);
  addToBackgroundAtWithZOrder(title, 1, w / 2, h - h / 9.5f);
  // The bar sprites sit at the entries' heights but at w / 1.92, while the entries on this screen
  // are centred at w / 2.
  addToBackgroundAt(createSprite("hf_barre_long"), w / 1.92f, h - h / 2.6f);
  addToBackgroundAt(createSprite("hf_barre_long"), w / 1.92f, h / 2.6f);
  // Entries here use the huge font size less 6 points, where the other screen uses less 4.
  const int size = UiToolkit::getHugeFontSize() - 6;
  KelMenuItemLabel* achievements = makeEntry("achievement_button", size, kFamilyColour, this,
                                             menu_selector(HFGameCenterSection::selectAchievements));
  achievements->setPosition(SGPoint(w / 2, h - h / 2.6f));
  KelMenuItemLabel* leaderboards = makeEntry("leaderboard_button", size, kFamilyColour, this,
                                             menu_selector(HFGameCenterSection::selectLeaderboards));
  leaderboards->setPosition(SGPoint(w / 2, h / 2.6f));
  SGMenuItem* back = UiToolkit::createMenuItem("hf_back", this, menu_selector(HFGameCenterSection::goBack));
  back->setPosition(SGPoint(w - w / 14.5f, h - h / 9.8f));
  menu_ = SGMenu::createWithItems(back, achievements, leaderboards, nullptr);
  menu_->setPosition(SGPoint(0, 0));
  addToBackground(menu_);
  SGLabelTTF* description = SGLabelTTF::create(text("desc_gamecenter_inside").c_str(), "Thonburi",
                                               float(toolkit().getMediumFontSize()));
  addToBackgroundAtWithZOrder(description, 1, w / 2, h / 11);
  entries_.setUp(achievements, leaderboards, description, kFamilyColour);
  return true;
}

// This screen unselects and disarms both entries each time one opens.
void HFGameCenterSection::selectAchievements(SGObject*) { entries_.tap(GameCenterEntries::kAchievements, true); }
void HFGameCenterSection::selectLeaderboards(SGObject*) { entries_.tap(GameCenterEntries::kLeaderboards, true); }

void HFGameCenterSection::activateFocused() {
  // Activation with no selection does nothing, and the section is not registered with
  // SocialManager.
  if (entries_.position() == GameCenterEntries::kNone) return;
  // Key navigation stays off until the page is dismissed.
  SocialManager::getInstance().setSection(this);
  entries_.activate();
}

void HFGameCenterSection::goBack(SGObject*) {
  if (leaveForMainMenu(this, online::MoveIn::kFromBottom, 0.3f)) {
    entries_.clear();
    menu_ = nullptr;
  }
}
