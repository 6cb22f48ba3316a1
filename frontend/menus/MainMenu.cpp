/*
 * Builds the main menu's five entries into one menu and routes both touches and key moves through
 * selectEntry. armed_ holds at most one true entry, the last one selected, so selecting that same
 * entry again opens it through openEntry. vertical_ tracks the column row (1 to 3, or 0 before
 * any), and horizontal_ tracks the slot (0 social page, 1 column, 2 settings). Opening a screen
 * removes every child and clears each cached node pointer before replaceScene. While the exit
 * confirmation is shown, the menu is disabled and the key handlers drive the confirmation instead.
 */
#include "MainMenu.h"

#include <GLES2/gl2.h>

#include "AppBridge.h"
#include "AppDelegate.h"
#include "EmuCommands.h"
#include "KelMenu.h"
#include "MenuScenes.h"
#include "MusicTracks.h"
#include "SGDirector.h"
#include "SGLabelTTF.h"
#include "SGMenu.h"
#include "SGMenuItem.h"
#include "SGScene.h"
#include "SGSprite.h"
#include "SceneFactory.h"
#include "SocialManager.h"
#include "StringsLoader.h"
#include "platform_profile.h"
#include "settings_keys.h"
#include "sgLog.h"

using namespace sg2d;

const Color3B MainMenu::kEntryColour(0, 179, 255);
const Color3B MainMenu::kSelectedColour(255, 255, 255);

namespace {
std::string text(const char* key) { return StringsLoader::getInstance().getString(key); }

// Indexed by Entry, so the order must stay that of the enum.
constexpr const char* kDescriptions[MainMenu::kEntryCount] = {"desc_main_mission", "desc_multiplayer",
                                                              "desc_gamecenter", "desc_settings", "desc_facebook"};

void openPage(const char* key, const char* fallback) {
  // A setting stored under the key overrides the built-in address.
  const std::string url = userDefaultsGetStringOr(key, fallback);
  SocialManager::getInstance().setPageUrl(url.c_str());
  SocialManager::getInstance().openPageUrl();
}
}  // namespace

MainMenu* MainMenu::create() {
  auto* layer = new MainMenu();
  // When init fails, the layer is deleted and null is returned; otherwise the layer is handed to
  // autorelease.
  if (!layer->init()) {
    delete layer;
    return nullptr;
  }
  layer->autorelease();
  return layer;
}

SGScene* MainMenu::scene() {
  MainMenu* layer = create();
  if (layer == nullptr) return nullptr;
  SGScene* scene = SGScene::create();
  scene->addChild(layer);
  return scene;
}

bool MainMenu::init() {
  if (!KelLayer::init()) return false;
  setBackground("menu_ppal");
  if (background_ == nullptr) return false;
  // The picture covers the window and is opaque: drawn without blending, a software renderer saves a
  // read of every pixel behind it.
  background_->setBlendFunc(BlendFunc{GL_ONE, GL_ZERO});
  const float W = getBackgroundWidth();
  const float H = getBackgroundHeight();
  fontSize_ = UiToolkit::getHugeFontSize();

  const std::string font = UiToolkit::getDefaultFontName();
  const char* keys[3] = {"main_mission", "multiplayer", "gamecenter"};
  const MenuSelector actions[3] = {menu_selector(MainMenu::selectMainMission), menu_selector(MainMenu::selectMultiplayer),
                                   menu_selector(MainMenu::selectGameCenter)};
  // From the top: single player at 2H/3, two players at H/2 and achievements at H/3. With H = 640
  // that is ≈427, 320 and ≈213.
  const float heights[3] = {2 * H / 3, H / 2, H / 3};
  for (int i = 0; i < 3; ++i) {
    SGLabelTTF* label = SGLabelTTF::create(text(keys[i]).c_str(), font.c_str(), float(fontSize_ - 4));
    if (label == nullptr) return false;
    label->setColor(kEntryColour);
    KelMenuItemLabel* item = KelMenuItemLabel::create(label, this, actions[i]);
    if (item == nullptr) return false;
    item->setPosition(SGPoint(W / 1.92f, heights[i]));
    entries_[i] = item;
    labels_[i] = label;
  }
  if (DeviceInfo::getInstance().getSystemVersion() < 4.1f) {
    // Too old a system for the achievements service: dim, and a tap does nothing (keys still reach it).
    labels_[kGameCenter]->setOpacity(100);
    entries_[kGameCenter]->setTarget(this, nullptr);
  }
  // The two corner entries are image items with no text label, so labels_ covers only indices 0 to
  // 2.
  entries_[kSettings] = UiToolkit::createMenuItem("settings", this, menu_selector(MainMenu::selectSettings));
  entries_[kSettings]->setPosition(SGPoint(W - W / 4.45f, 4 * H / 5));
  entries_[kSocialPage] = UiToolkit::createMenuItem("facebook", this, menu_selector(MainMenu::selectSocialPage));
  entries_[kSocialPage]->setPosition(SGPoint(W / 4.6f, H - H / 4.8f));

  menu_ = SGMenu::create();
  for (SGMenuItem* item : entries_) menu_->addChild(item);
  menu_->setPosition(SGPoint(0, 0));
  menu_->setTag(kMenuTag);
  addToBackgroundWithZOrder(menu_, 1);

  description_ = SGLabelTTF::create("", "Thonburi", float(toolkit().getMediumFontSize()));
  if (description_ != nullptr) addToBackgroundAtWithZOrder(description_, 1, W / 2, H / 8);

  setKeypadEnabled(true);
  sgLogDebug("police size : %d", fontSize_);
  playMusicTrack(kMusic, true);
  return true;
}

SGMenuItem* MainMenu::getEntry(int entry) const {
  return entry >= 0 && entry < kEntryCount ? entries_[entry] : nullptr;
}

SGLabelTTF* MainMenu::getEntryLabel(int entry) const {
  return entry >= 0 && entry < 3 ? labels_[entry] : nullptr;
}

// ---- Selecting and opening ---------------------------------------------------------------------------------

void MainMenu::selectMainMission(SGObject*) { selectEntry(kMainMission); }
void MainMenu::selectMultiplayer(SGObject*) { selectEntry(kMultiplayer); }
void MainMenu::selectGameCenter(SGObject*) { selectEntry(kGameCenter); }
void MainMenu::selectSettings(SGObject*) { selectEntry(kSettings); }
void MainMenu::selectSocialPage(SGObject*) { selectEntry(kSocialPage); }

void MainMenu::selectEntry(int entry) {
  if (confirmation_.isShown()) return;  // the menu is disabled under the confirmation; keys must not reach it either
  // Column entries store their 1-based row and corner entries their slot. For example, kGameCenter
  // gives vertical_ 3 and kSettings gives horizontal_ 2.
  if (entry <= kGameCenter)
    vertical_ = entry + 1;
  else
    horizontal_ = entry == kSettings ? 2 : 0;
  // The description and the pre-select sound are skipped only for the second tap on single player.
  if (entry != kMainMission || !armed_[kMainMission]) {
    // Screens that check this flag, such as the mission selection, then do not start their music
    // track.
    if (entry == kMainMission) userDefaultsSetBool(settings::kIsComingFromPlayerSelect.name, false);
    if (description_ != nullptr) description_->setString(text(kDescriptions[entry]).c_str());
    SoundHelper::playEffect(kPreSelectSound);
  }
  if (armed_[entry]) {
    // A second tap opens the entry, and after a screen change the layer is torn down, so the
    // method returns. The social page opens outside the menu and falls through, as does a failed
    // open, leaving that entry selected and armed.
    if (openEntry(entry, false) && entry != kSocialPage) return;
  }
  for (int i = 0; i < kEntryCount; ++i) {
    SGMenuItem* item = entries_[i];
    if (item == nullptr) continue;
    // Only the three text entries change colour, but every entry is selected or unselected.
    if (i < 3) labels_[i]->setColor(i == entry ? kSelectedColour : kEntryColour);
    if (i == entry)
      item->select();
    else
      item->unselect();
  }
  armed_.fill(false);
  armed_[entry] = true;
}

SGScene* MainMenu::sceneFor(int entry) const {
  switch (entry) {
    // Single player goes through MenuScenes, whose creator may be empty; the social page has no
    // scene.
    case kMainMission: return MenuScenes::createSelectModeScreen();
    case kMultiplayer: return SceneFactory::createScene(kSceneMultiplayerLobby);
    case kGameCenter: return SceneFactory::createScene(kSceneGameCenter);
    case kSettings: return SceneFactory::createScene(kSceneSettings);
    default: return nullptr;
  }
}

bool MainMenu::openEntry(int entry, bool byKey) {
  if (entry == kSocialPage) {
    // Keys open the family page without a sound, while touch plays the select sound and opens the
    // social page.
    if (byKey) {
      openPage(kFamilyPageUrlKey, kDefaultFamilyPageUrl);
    } else {
      SoundHelper::playEffect(kSelectSound);
      openPage(kSocialPageUrlKey, kDefaultSocialPageUrl);
    }
    return true;
  }
  // Only the lobby leads to two-player play. A match or a lobby visit that ended back here may have left the
  // two-player mode on; every other screen reads the mode while it builds (the layout editor, the mode
  // selection), so single-player play holds before it is made.
  if (entry != kMultiplayer) postEmulatorStartSinglePlayerCmd();
  SGScene* next = sceneFor(entry);
  if (next == nullptr) {
    sgLog("MainMenu: no screen for entry %d in this build; staying", entry);
    return false;
  }
  if (byKey) setNavigationEnabled(false);
  // The menu delivering this touch and the layer itself outlive the removal until the frame ends.
  retain();
  autorelease();
  if (menu_ != nullptr) {
    menu_->retain();
    menu_->autorelease();
  }
  // After the removal, each cached node pointer is cleared and the confirmation forgets its nodes,
  // because later calls such as closeExitConfirmation and getEntry test these pointers.
  removeAllChildrenWithCleanup(true);
  releaseFocusMap();
  setAttachedListRetained(nullptr);
  background_ = nullptr;
  menu_ = nullptr;
  description_ = nullptr;
  confirmation_.forget();
  entries_.fill(nullptr);
  labels_.fill(nullptr);
  SoundHelper::playEffect(kSelectSound);
  replaceScene(next);
  return true;
}

// ---- Keys --------------------------------------------------------------------------------------------------

void MainMenu::selectByVerticalPosition(int position) {
  // Rows 1 to 3 map to entries 0 to 2; other values are ignored.
  if (position >= 1 && position <= 3) selectEntry(position - 1);
}

void MainMenu::selectByHorizontalPosition(int position) {
  // 0 selects the social page and 2 selects settings; 1 does nothing.
  if (position == 0) selectEntry(kSocialPage);
  if (position == 2) selectEntry(kSettings);
}

void MainMenu::moveFocusDown() {
  if (confirmation_.isShown()) return;
  horizontal_ = 1;
  // Wraps from row 3 to row 1, and with no row yet (0), down picks row 1.
  selectByVerticalPosition(vertical_ >= 3 ? 1 : vertical_ + 1);
}

void MainMenu::moveFocusUp() {
  if (confirmation_.isShown()) return;
  horizontal_ = 1;
  // Rows 0 and 1 wrap to row 3; otherwise focus moves up one row.
  selectByVerticalPosition(vertical_ < 2 ? 3 : vertical_ - 1);
  sgLogDebug("position : %d", vertical_);
}

void MainMenu::moveFocusLeft() {
  if (confirmation_.isShown()) {
    confirmation_.focusYes(true);
    return;
  }
  sgLogDebug("initial horizontal position : %d", horizontal_);
  // Left and right toggle between the two corners rather than stepping. From the column (1), left
  // goes to the social page (0) and right goes to settings (2).
  const int next = horizontal_ == 0 ? 2 : 0;
  sgLogDebug("horizontal position : %d", next);
  selectByHorizontalPosition(next);
}

void MainMenu::moveFocusRight() {
  if (confirmation_.isShown()) {
    confirmation_.focusYes(false);
    return;
  }
  sgLogDebug("initial horizontal position : %d", horizontal_);
  const int next = horizontal_ == 2 ? 0 : 2;
  sgLogDebug("horizontal position : %d", next);
  selectByHorizontalPosition(next);
}

void MainMenu::activateFocused() {
  // Yes quits; otherwise the confirmation closes.
  if (confirmation_.isShown()) {
    if (confirmation_.isYesFocused())
      quitApplication();
    else
      closeExitConfirmation();
    return;
  }
  // A corner focus wins over the row. Key opens go straight to openEntry without arming, and with
  // no row while the column is focused, nothing opens.
  if (horizontal_ == 0) {
    openEntry(kSocialPage, true);
  } else if (horizontal_ == 2) {
    openEntry(kSettings, true);
  } else if (vertical_ >= 1 && vertical_ <= 3) {
    openEntry(vertical_ - 1, true);
  }
}

void MainMenu::onBackKey() {
  // The back key toggles the confirmation.
  if (confirmation_.isShown())
    closeExitConfirmation();
  else
    showExitConfirmation();
}

// ---- Exit confirmation -------------------------------------------------------------------------------------

void MainMenu::showExitConfirmation() {
  // If the confirmation cannot be shown, nothing else changes. Otherwise the background dims to 50
  // of 255 and the menu stops taking touches.
  if (!confirmation_.show(this, menu_selector(MainMenu::quitApplication),
                          menu_selector(MainMenu::closeExitConfirmation)))
    return;
  background_->setOpacity(50);
  if (menu_ != nullptr) menu_->setEnabled(false);
  setTouchEnabled(true);
}

void MainMenu::closeExitConfirmation(SGObject*) {
  if (!confirmation_.isShown()) return;
  SoundHelper::playEffect(kSelectSound);
  // The background and menu are restored only while they still exist.
  if (background_ != nullptr) {
    background_->setOpacity(255);
    if (menu_ != nullptr) menu_->setEnabled(true);
  }
  confirmation_.hide(this);
}

void MainMenu::quitApplication(SGObject*) {
  SoundHelper::playEffect(kSelectSound);
  // The shell's orderly end: the main loop stops, then the emulation thread is joined and the store flushed.
  AppDelegate::sharedInstance().quit();
}
