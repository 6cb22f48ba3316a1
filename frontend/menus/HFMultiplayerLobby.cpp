/*
 * Builds the two-player lobby: title, back button, matching plate and label, and the network
 * warning. When that language is set, fixed Chinese texts replace the table keys. startMatching
 * sends one start-multiplayer command and holds matching_ until emuLobbyError clears it. focus_ is
 * 0 for nothing and 1 for the matching label; the focus keys, setStartFocus and emuLobbyError keep
 * the label white on focus and orange off it. leaveFor nulls the node pointers before the stage is
 * replaced.
 */
#include "HFMultiplayerLobby.h"

#include "AppBridge.h"
#include "EmuCommands.h"
#include "GenericMPScene.h"
#include "KelMenu.h"
#include "SGDirector.h"
#include "SGLabelTTF.h"
#include "SGMenu.h"
#include "SGMenuItem.h"
#include "SGScene.h"
#include "SGSprite.h"
#include "SceneFactory.h"
#include "StringsLoader.h"
#include "platform_profile.h"
#include "settings_keys.h"

using namespace sg2d;

namespace {
const Color3B kOrange{220, 130, 0};
const Color3B kWhite{255, 255, 255};
}  // namespace

const char* const HFMultiplayerLobby::kChineseTitle = "多人游戏";
const char* const HFMultiplayerLobby::kChineseMatching = "开始配对";
const char* const HFMultiplayerLobby::kChineseWarning =
    "该模式需要启用Wi-Fi功能\n为了确保您能够流畅的体验游戏，\n 关闭设备上的Bluetooth功能。（设定→Bluetooth→Bluetooth "
    "OFF）\n请注意以下两点：\n请注意不要在连接其他设备的环境中进行游戏。\n";

HFMultiplayerLobby* HFMultiplayerLobby::create() { return newInitialisedLayer<HFMultiplayerLobby>(); }

SGScene* HFMultiplayerLobby::scene() { return sceneHolding(create()); }

float HFMultiplayerLobby::warningOffset(bool tablet, int appId) {
  // Tablets always get -2. Otherwise app 6 gets 4, apps 3 and 7 get -2, and any other id gets 1.
  if (tablet) return -2;
  switch (appId) {
    case 6: return 4;
    case 3:
    case 7: return -2;
    default: return 1;
  }
}

bool HFMultiplayerLobby::init() {
  if (!KelLayerEventHandler::init()) return false;
  setBackground("hf_bg_multi");
  if (background_ == nullptr) return false;
  const float W = backgroundWidth_, H = backgroundHeight_;
  const bool chinese = userDefaultsGetInt(settings::kLanguage.name) == kChineseLanguage;
  // The fixed texts stand in for the table's in that one language; everything else is the table's.
  auto label = [&](const char* key, const char* fixed) {
    return chinese ? SGLabelTTF::create(fixed, labelFont_.c_str(), float(labelFontSize_)) : createLabel(key);
  };

  SGSprite* box = createSpriteAt("hf_box_title", W / 2, H - H / 9.5f);
  if (box != nullptr) addToBackground(box);
  setLabelFont(UiToolkit::getTitleFont(), UiToolkit::getHugeFontSize());
  title_ = label("multiplayer_title", kChineseTitle);
  if (title_ != nullptr) {
    title_->setColor(kOrange);
    if (box != nullptr)
      UiToolkit::shrinkLabelToFit(title_, box->getContentSize().width, box->getContentSize().height, 0.85f, 0.38f);
    addToBackgroundAtWithZOrder(title_, 1, W / 2, H - H / 9.5f);
  }

  SGMenuItem* back = createButtonAt(menu_selector(HFMultiplayerLobby::goBack), "hf_back", W - W / 14.5f, H - H / 9.8f);
  plate_ = createButtonAt(menu_selector(HFMultiplayerLobby::startMatching), "hf_cartouche_selectmode", W / 2.1f,
                          H / 6.5f);
  setLabelFont(UiToolkit::getTitleFont(), toolkit_.getLargeFontSize() - 8);
  if (SGLabelTTF* text = label("matching_start_button", kChineseMatching)) {
    matchingLabel_ = KelMenuItemLabel::create(text, this, menu_selector(HFMultiplayerLobby::startMatching));
    if (matchingLabel_ != nullptr) {
      matchingLabel_->setColor(kOrange);
      matchingLabel_->setPosition(SGPoint(W / 2.1f, H / 6.5f));
    }
  }
  // The box, title, plate and warning may be missing. Only the back button and the matching label
  // are required.
  if (back == nullptr || matchingLabel_ == nullptr) return false;

  // Chinese text gets one point more than the table's: medium minus 6 against medium minus 7.
  setLabelFont(UiToolkit::kSystemFont, toolkit_.getMediumFontSize() - (chinese ? 6 : 7));
  warning_ = label("warning_text", kChineseWarning);
  if (warning_ != nullptr) {
    // Anchored at its top edge, the warning hangs down from H - H/5 + d. For example, with H 640
    // on a phone under app 6, its top sits at 516.
    warning_->setAnchorPoint(SGPoint(0.54f, 1));
    const float d = warningOffset(DeviceInfo::getInstance().isTabletScreen(), PlatformProfile::getInstance().getAppId());
    addToBackgroundAt(warning_, W / 2, H - H / 5 + d);
  }

  SGMenu* menu = SGMenu::create();
  if (menu == nullptr) return false;
  menu->addChild(back);
  // The plate is the label's backing; without its picture the label alone is the button.
  if (plate_ != nullptr) menu->addChild(plate_);
  menu->addChild(matchingLabel_);
  menu->setPosition(SGPoint(0, 0));
  addToBackground(menu);
  setKeypadEnabled(true);
  // No match is under way and nothing has key focus until the player moves down.
  matching_ = false;
  focus_ = 0;
  return true;
}

void HFMultiplayerLobby::startMatching(SGObject*) {
  // The label turns white on every tap, even when a match is already being sought.
  if (matchingLabel_ != nullptr) matchingLabel_->setColor(kWhite);
  // One request per match: a second session start would drop the search under way.
  if (matching_) return;
  matching_ = true;
  pushEmuCommand(new EmulatorStartMultiPlayerCmd);
}

void HFMultiplayerLobby::emuLobbyError() {
  matching_ = false;
  // Restores the colour the current focus calls for: white if the label holds focus, orange
  // otherwise.
  if (matchingLabel_ != nullptr) matchingLabel_->setColor(focus_ == 1 ? kWhite : kOrange);
}

bool HFMultiplayerLobby::leaveFor(SGScene* next) {
  if (next == nullptr) return false;
  // Cleared before the stage goes, so emuLobbyError and later focus calls find null and skip the
  // removed nodes.
  title_ = warning_ = nullptr;
  matchingLabel_ = nullptr;
  plate_ = nullptr;
  return clearAndReplaceScene(next);
}

void HFMultiplayerLobby::goBack(SGObject*) {
  // Built before any side effect, so without a main-menu scene nothing changes.
  SGScene* next = GenericMPScene::withMove(SceneFactory::createScene(kSceneMainMenu), GenericMPScene::Move::kFromBottom);
  if (next == nullptr) return;
  SoundHelper::playEffect("backButtonEffect.mp3");
  // GenericMPScene::returnToMainMenu sets this flag true, but the lobby sets it false on both of
  // its ways out.
  userDefaultsSetBool(settings::kIsFirstLaunch.name, false);
  leaveFor(next);
}

void HFMultiplayerLobby::returnToMainMenu(float) {
  userDefaultsSetBool(settings::kIsFirstLaunch.name, false);
  // No transition here. leaveFor refuses a null scene and the lobby stays.
  leaveFor(SceneFactory::createScene(kSceneMainMenu));
}

// Colours and selects the label without changing focus_.
void HFMultiplayerLobby::setStartFocus(int focus) {
  if (matchingLabel_ == nullptr) return;
  if (focus == 1) {
    matchingLabel_->setColor(kWhite);
    matchingLabel_->select();
  } else {
    matchingLabel_->setColor(kOrange);
  }
}

void HFMultiplayerLobby::moveFocusDown() {
  focus_ = 1;
  if (matchingLabel_ == nullptr) return;
  // Unselecting first restarts the label's selected look, even when it already held focus.
  matchingLabel_->unselect();
  matchingLabel_->select();
  matchingLabel_->setColor(kWhite);
}

void HFMultiplayerLobby::moveFocusUp() {
  focus_ = 0;
  if (matchingLabel_ == nullptr) return;
  matchingLabel_->unselect();
  matchingLabel_->setColor(kOrange);
}

void HFMultiplayerLobby::activateFocused() {
  // With focus 0 the activate key does nothing.
  if (focus_ == 1) startMatching();
}
