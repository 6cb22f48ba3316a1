/*
 * Builds the two-player lobby screen and reacts to the emulator's network events. init lays out
 * the title, the back button, the matching button with its caption, and a warning text.
 * startMatching registers the layer as the emulator event handler and posts the start command,
 * after which emuConnect, emuLobbyError and emuExit arrive. Scene changes asked for by those
 * events are deferred through the scheduler to enterAsFirstPlayer, enterAsSecondPlayer or
 * returnToMainMenu, and every exit goes through leaveFor. matching_ blocks a second start and the
 * back button until a lobby error clears it.
 */
#include "MultiplayerLobby.h"

#include "AppBridge.h"
#include "EmuCommands.h"
#include "GenericMPScene.h"
#include "SGDirector.h"
#include "SGLabelTTF.h"
#include "SGMenu.h"
#include "SGMenuItem.h"
#include "SGScene.h"
#include "SGScheduler.h"
#include "SGSprite.h"
#include "SceneFactory.h"
#include "SelectMode.h"
#include "platform_profile.h"
#include "settings_keys.h"

using namespace sg2d;

MultiplayerLobby* MultiplayerLobby::create() { return newInitialisedLayer<MultiplayerLobby>(); }

SGScene* MultiplayerLobby::scene() { return sceneHolding(create()); }

// The handler is cleared both here and in onExit, so the emulator is not left pointing at a layer
// that has left the screen or been destroyed.
MultiplayerLobby::~MultiplayerLobby() { clearEmulatorEventHandler(this); }

bool MultiplayerLobby::init() {
  if (!KelLayer::init()) return false;
  setBackground("cn_menu_multiplayer");
  if (background_ == nullptr) return false;
  const float W = backgroundWidth_, H = backgroundHeight_;
  const std::string titleFont = UiToolkit::getFontName();
  setLabelFont(titleFont, UiToolkit::getHugeFontSize());
  if (SGLabelTTF* title = createLabelAt("multiplayer_title", W / 3.5f, H - H / 9.8f)) {
    title->setColor(Color3B{0, 179, 255});
    addToBackground(title);
  }
  SGMenuItem* back = createButtonAt(menu_selector(MultiplayerLobby::goBack), "btn_back", W - W / 14.5f, H - H / 9.8f);
  matchingButton_ =
      createButtonAt(menu_selector(MultiplayerLobby::startMatching), "button_settings", W / 2, H / 6.5f);
  setLabelFont(titleFont, toolkit_.getLargeFontSize() - 5);
  // Above the menu: under it the button's picture would hide it.
  if (SGLabelTTF* matching = createLabel("matching_start_button")) {
    UiToolkit::outlineOnPlate(matching, "button_settings");
    addToBackgroundAtWithZOrder(matching, 1, W / 2, H / 6.5f);
  }
  setLabelFont(UiToolkit::kSystemFont, toolkit_.getMediumFontSize() - 6);
  warning_ = createLabel("warning_text");
  if (warning_ != nullptr) {
    // Phones place the text 10 units higher than tablets; the top-centre anchor makes it hang down
    // from this y.
    const float y = DeviceInfo::getInstance().isTabletScreen() ? H - H / 4.5f : H - H / 4.5f + 10;
    warning_->setAnchorPoint(SGPoint(0.5f, 1));
    addToBackgroundAt(warning_, W / 2, y);
  }
  SGMenu* menu = SGMenu::createWithItems(back, matchingButton_, nullptr);
  if (menu == nullptr) return false;
  menu->setPosition(SGPoint(0, 0));
  addToBackground(menu);
  setKeypadEnabled(true);
  matching_ = false;
  // Focus 0 means nothing is focused and 1 means the matching button; these are the only values
  // the focus methods set.
  focus_ = 0;
  return true;
}

void MultiplayerLobby::onExit() {
  clearEmulatorEventHandler(this);
  KelLayer::onExit();
}

void MultiplayerLobby::startMatching(SGObject*) {
  // Without this guard, a second press while a session is starting would post the start command
  // again.
  if (matching_) return;
  matching_ = true;
  // The handler is registered before the command is posted, so any event the command triggers
  // already finds this layer.
  setEmulatorEventHandler(this);
  postEmulatorStartMultiPlayerCmd();
}

bool MultiplayerLobby::leaveFor(SGScene* next) {
  if (next == nullptr) return false;
  // Both point at children of the scene being replaced; nulling them makes setStartFocus and the
  // focus moves skip them from here on.
  matchingButton_ = nullptr;
  warning_ = nullptr;
  return clearAndReplaceScene(next);
}

void MultiplayerLobby::goBack(SGObject*) {
  if (matching_) return;
  SGScene* next = SceneFactory::createScene(kSceneMainMenu);
  if (next == nullptr) return;
  SoundHelper::playEffect("backButtonEffect.mp3");
  userDefaultsSetBool(settings::kIsFirstLaunch.name, false);
  leaveFor(next);
}

void MultiplayerLobby::setStartFocus(int focus) {
  if (matchingButton_ == nullptr) return;
  if (focus == 1)
    matchingButton_->select();
  else
    matchingButton_->unselect();
}

void MultiplayerLobby::moveFocusDown() {
  focus_ = 1;
  if (matchingButton_ != nullptr) matchingButton_->select();
}

void MultiplayerLobby::moveFocusUp() {
  focus_ = 0;
  if (matchingButton_ != nullptr) matchingButton_->unselect();
}

void MultiplayerLobby::activateFocused() {
  if (focus_ == 1) startMatching();
}

void MultiplayerLobby::scheduleOnceOnDirector(SGScheduleSelector selector) {
  // The scene changes on the next scheduler pass, never from inside the event's delivery.
  SGDirector::sharedDirector()->getScheduler()->scheduleSelector(selector, this, 0, 0, 0, false);
}

void MultiplayerLobby::emuConnect(const char*, int playerNumber) {
  // Only player number 1 takes the first-player path; any other number goes to the ship selection
  // as the second player.
  scheduleOnceOnDirector(playerNumber == 1 ? schedule_selector(MultiplayerLobby::enterAsFirstPlayer)
                                           : schedule_selector(MultiplayerLobby::enterAsSecondPlayer));
}

// Clearing the flag lets the matching button and the back button work again.
void MultiplayerLobby::emuLobbyError() { matching_ = false; }

void MultiplayerLobby::emuExit() { scheduleOnceOnDirector(schedule_selector(MultiplayerLobby::returnToMainMenu)); }

void MultiplayerLobby::enterAsFirstPlayer(float) {
  // PlayerSelect::goBack reads this flag: a multiplayer device without it leaves the match for the
  // main menu instead of returning to the mode selection.
  userDefaultsSetBool(settings::kIsFirstPlayer.name, true);
  leaveFor(GenericMPScene::withMove(SelectMode::scene(), GenericMPScene::Move::kFromTop));
}

void MultiplayerLobby::enterAsSecondPlayer(float) {
  userDefaultsSetBool(settings::kIsFirstPlayer.name, false);
  leaveFor(GenericMPScene::withMove(SceneFactory::createScene(kScenePlayerSelect), GenericMPScene::Move::kFromTop));
}

void MultiplayerLobby::returnToMainMenu(float) {
  userDefaultsSetBool(settings::kIsFirstLaunch.name, false);
  leaveFor(SceneFactory::createScene(kSceneMainMenu));
}
