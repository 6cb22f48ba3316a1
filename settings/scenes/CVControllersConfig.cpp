/*
 * Builds and runs the controller remapping screen. build creates one KeyBindingRecord per action,
 * seeded with a device code from ControllersLoader, then lays out the menus, the labels and a
 * picture chosen by controller kind. resetToDefault tears all of this down and calls build again.
 * In edit mode each action shows a button; touching one starts a capture, a one-second poll reads
 * the loader's last key code, and an accepted code moves to the selected record, which unmaps any
 * other record that held it. Leaving edit mode writes the records to the custom game file. Outside
 * edit mode, keyboard input moves the focus between the edit and reset items.
 */
#include "CVControllersConfig.h"

#include <algorithm>

#include "AppBridge.h"
#include "ControllersManager.h"
#include "KeyBindings.h"
#include "KeyConfiguration.h"
#include "SGLabelTTF.h"
#include "SGMenu.h"
#include "SGMenuItem.h"
#include "SGScene.h"
#include "SGSprite.h"
#include "SceneFactory.h"
#include "SettingsScenes.h"
#include "StringsLoader.h"
#include "platform_profile.h"
#include "settings_keys.h"
#include "sgLog.h"

using namespace sg2d;

namespace {

std::string text(const std::string& key) { return StringsLoader::getInstance().getString(key); }

// These are the only device codes a capture can take. Any other code read while polling, apart
// from the waiting marker, is reported as invalid.
bool accepted(int code) {
  static constexpr int kCodes[] = {96, 97, 99, 100, 102, 103, 7, 23};
  return std::find(std::begin(kCodes), std::end(kCodes), code) != std::end(kCodes);
}

// Marks the loader's last key code as nothing pressed yet; it differs from -1, which means
// unmapped.
constexpr int kWaiting = -2;

}  // namespace

// Stops the capture poll so it cannot run after the layer is gone.
CVControllersConfig::~CVControllersConfig() { unscheduleAllSelectors(); }

SGScene* CVControllersConfig::scene() { return SettingsScenes::sceneHolding<CVControllersConfig>(); }

CVControllersConfig* CVControllersConfig::create() { return SettingsScenes::createLayer<CVControllersConfig>(); }

// An out-of-range action index gives -1, the same value as an unmapped action.
int CVControllersConfig::getDeviceCode(int action) const {
  return action >= 0 && action < int(records_.size()) ? records_[action].getDeviceKeycode() : -1;
}

// Rows step down by H/12: row 0 sits at 3.5/6 of the height and row 3 at 2/6.
float CVControllersConfig::rowY(int i) const { return (4.5f - (i + 2) * 0.5f) * H_ / 6; }

// build is kept separate so that resetToDefault can run it again without initialising the layer a
// second time.
bool CVControllersConfig::init() {
  if (!KelLayer::init()) return false;
  return build();
}

bool CVControllersConfig::build() {
  sgLogDebug("INIT CONTROLLERS CONFIG");
  setBackground("cn_bg_nowLoading");
  // Nothing can be placed without a background, so init fails.
  if (getBackground() == nullptr) return false;
  W_ = getBackgroundWidth();
  H_ = getBackgroundHeight();
  const float W = W_, H = H_;
  fontSize_ = toolkit().getLargeFontSize();
  font_ = UiToolkit::getDefaultFontName();
  ControllersManager* manager = ControllersManager::getInstance();
  // This call passes false on entering the screen; goBack passes true on leaving it.
  manager->setController(manager->getControllerKind(), false);
  // All edit state is reset here because resetToDefault rebuilds the screen through this same
  // path.
  editing_ = capturing_ = false;
  selectedEmulatorCode_ = -1;
  selectedRecord_ = -1;
  selectedButton_ = ghostButton_ = nullptr;
  focus_ = 0;

  // Codes handed out on an earlier visit would otherwise be skipped, showing other buttons than the mapping's.
  ControllersLoader& loader = ControllersLoader::getInstance();
  loader.clearUsedCodes();
  for (const Action& action : kActions) {
    KeyBindingRecord record(text(action.nameKey), action.emulatorCode);
    // Each action takes the next source that the loader has not yet handed out for its emulator
    // code.
    record.setDeviceKeycode(loader.nextUnusedSource(action.emulatorCode));
    records_.push_back(record);
  }

  const int app = PlatformProfile::getInstance().getAppId();
  backItem_ = UiToolkit::createMenuItem("btn_back", this, menu_selector(CVControllersConfig::goBack));
  // Titles 18 and 19 place the back item further left and nearer the top edge.
  backItem_->setPosition(app == 18 || app == 19 ? SGPoint(W - W * 0.125f, H - H / 20) : SGPoint(W - W / 14.5f, H - H / 9.8f));
  editItem_ = UiToolkit::createMenuItem("button_settings", this, menu_selector(CVControllersConfig::toggleEditing));
  editItem_->setPosition(SGPoint(W / 5.5f, H - H / 12));
  editItem_->setScale(0.6f);
  resetItem_ = UiToolkit::createMenuItem("button_settings", this, menu_selector(CVControllersConfig::resetToDefault));
  resetItem_->setPosition(SGPoint(W * 0.5f, H - H / 12));
  resetItem_->setScale(0.6f);
  for (int i = 0; i < kActionCount; ++i) {
    // Action buttons start hidden and have no target until startEditing gives them onActionButton.
    // The tag is the record index that onActionButton reads back.
    SGMenuItem* button = UiToolkit::createMenuItem("button_settings", nullptr, nullptr);
    button->setPosition(SGPoint(W / 1.5f, rowY(i)));
    button->setTag(i);
    button->setScale(0.5f);
    button->setVisible(false);
    actionButtons_.push_back(button);
  }
  firstMenu_ = SGMenu::create();
  firstMenu_->addChild(backItem_);
  firstMenu_->addChild(editItem_);
  firstMenu_->addChild(resetItem_);
  firstMenu_->setPosition(SGPoint(0, 0));
  getBackground()->addChildWithZOrder(firstMenu_, 2);
  secondMenu_ = SGMenu::create();
  for (SGMenuItem* button : actionButtons_) secondMenu_->addChild(button);
  secondMenu_->setPosition(SGPoint(0, 0));
  // The action buttons have their own menu so a capture can disable all of them at once, while
  // back, edit and reset stay in the higher-z menu.
  getBackground()->addChildWithZOrder(secondMenu_, 0);

  const float labelSize = float(fontSize_ - 6);
  statusLabel_ = SGLabelTTF::create("", "Thonburi", labelSize);
  statusLabel_->setPosition(SGPoint(W * 0.5f, H / 6 * 0.65f));
  getBackground()->addChildWithZOrder(statusLabel_, 2);
  editLabel_ = SGLabelTTF::create(text("edit_button").c_str(), font_.c_str(), labelSize);
  UiToolkit::outlineOnPlate(editLabel_, "button_settings");
  editLabel_->setPosition(SGPoint(W / 5.5f, H - H / 12));
  getBackground()->addChildWithZOrder(editLabel_, 2);
  resetLabel_ = SGLabelTTF::create(text("reset_default").c_str(), font_.c_str(), labelSize);
  UiToolkit::outlineOnPlate(resetLabel_, "button_settings");
  resetLabel_->setPosition(SGPoint(W * 0.5f, H - H / 12));
  getBackground()->addChildWithZOrder(resetLabel_, 2);

  for (int i = 0; i < kActionCount; ++i) {
    SGLabelTTF* name = SGLabelTTF::create(records_[i].getName().c_str(), font_.c_str(), labelSize);
    getBackground()->addChildWithZOrder(name, 5);
    nameLabels_.push_back(name);
    // Outside edit mode, each name label is placed by its device code and hidden when the code is
    // -1.
    positionNameLabel(i, records_[i].getDeviceKeycode());
    SGLabelTTF* face = SGLabelTTF::create(" ", font_.c_str(), labelSize);
    face->setPosition(SGPoint(W / 1.5f, rowY(i)));
    face->setVisible(false);
    getBackground()->addChildWithZOrder(face, 5);
    faceLabels_.push_back(face);
    // Face labels stay hidden until edit mode, but their text is filled now from the initial
    // codes.
    setFaceLabel(i, records_[i].getDeviceKeycode());
  }

  const char* statusKey = nullptr;
  const char* pictureName = nullptr;
  // Kind 4 gets a picture but no status text, and any kind not listed gets neither.
  switch (manager->getControllerKind()) {
    case 3:
      statusKey = manager->isProModel() ? "moga_pro" : "moga_pocket";
      pictureName = manager->isProModel() ? "controller_MOGA-Pro" : "controller_MOGA-Pocket";
      break;
    case 5: statusKey = "samsung_gamepad", pictureName = "controller_SAMSUNG"; break;
    case 2: statusKey = "xperia_play", pictureName = "controller_XPERIA"; break;
    case 7: statusKey = "controller_ios", pictureName = "controller_MOGA_iOS"; break;
    case 4: pictureName = "controller_SAMSUNG"; break;
    default: break;
  }
  picture_ = pictureName ? createSpriteAt(pictureName, W * 0.5f, H * 0.5f) : nullptr;
  if (picture_ != nullptr) {
    picture_->setScale(0.8f);
    getBackground()->addChildWithZOrder(picture_, 0);
  }
  if (statusKey != nullptr) statusLabel_->setString(text(statusKey).c_str());
  if (SGSprite* description = createSpriteAt("bbox_description", W * 0.5f, H / 6 * 0.65f))
    getBackground()->addChildWithZOrder(description, 0);
  return true;
}

void CVControllersConfig::clearLists() {
  nameLabels_.clear();
  records_.clear();
  actionButtons_.clear();
  faceLabels_.clear();
}

// Trigger codes 103 and 102 go to the right and left edges at 4.7/6 of the height. Every other
// code uses x = 1/1.1 and a height chosen by code, where 23 and 7 count only for kind 2 and 97 and
// 96 only for other kinds. For example, code 99 gives (0.909, 2.5/6 ≈ 0.417), and an unlisted code
// falls back to 4.77/6.
bool CVControllersConfig::namePosition(int d, int kind, float* xf, float* yf) {
  if (d == -1) return false;
  if (d == 103 || d == 102) {
    *xf = d == 103 ? 1 / 1.1f : 1 - 1 / 1.1f;
    *yf = 4.7f / 6;
    return true;
  }
  float f = 4.77f;
  if (d == 100) f = 3.9f;
  else if (d == 99) f = 2.5f;
  else if (kind == 2 && d == 23) f = 3.4f;
  else if (kind == 2 && d == 7) f = 3.f;
  else if (kind != 2 && d == 97) f = 3.4f;
  else if (kind != 2 && d == 96) f = 3.f;
  *xf = 1 / 1.1f;
  *yf = f / 6;
  return true;
}

// When the code is unmapped, the label is hidden rather than moved.
void CVControllersConfig::positionNameLabel(int index, int deviceCode) {
  SGLabelTTF* label = nameLabels_[index];
  float xf = 0, yf = 0;
  if (!namePosition(deviceCode, ControllersManager::getInstance()->getControllerKind(), &xf, &yf)) {
    label->setVisible(false);
    return;
  }
  label->setPosition(SGPoint(W_ * xf, H_ * yf));
  label->setVisible(true);
}

// Trigger codes and -1 read the same for every kind. Face buttons use localized shape names for
// kind 2 and letters for other kinds, so code 99 reads " X " on kind 1.
std::string CVControllersConfig::faceText(int code, int kind, const std::string& current) {
  switch (code) {
    case 102: return " L1 / L2 ";
    case 103: return " R1 / R2 ";
    case -1: return " ? ";
    default: break;
  }
  if (kind == 2) {
    switch (code) {
      case 7: return text("circle");
      case 23: return text("cross");
      case 99: return text("square");
      case 100: return text("triangle");
      default: return current;
    }
  }
  switch (code) {
    case 96: return " A ";
    case 97: return " B ";
    case 99: return " X ";
    case 100: return " Y ";
    default: return current;
  }
}

// The label is only written when its text changes, and a code with no text keeps the previous one.
void CVControllersConfig::setFaceLabel(int index, int deviceCode) {
  SGLabelTTF* label = faceLabels_[index];
  const std::string now = label->getString();
  const std::string next = faceText(deviceCode, ControllersManager::getInstance()->getControllerKind(), now);
  if (next != now) label->setString(next.c_str());
}

// Keys are matched against player 1's keyboard bindings. Releases, and every key in edit mode, are
// ignored.
void CVControllersConfig::handleKey(int keyCode, bool pressed, int) {
  if (!pressed || editing_) return;
  const KeyBindings::BindingMap bindings = KeyBindings::getInstance().currentBindings(0, KeyBindings::kKindKeyboard);
  auto is = [&](int bit) {
    const auto it = bindings.find(bit);
    return it != bindings.end() && it->second == keyCode;
  };
  retain();  // an action may replace the scene
  if (is(KeyBindings::kLeft) || is(KeyBindings::kRight)) {
    // Focus 0 means nothing is focused. From there Left goes to 2 (reset) and Right to 1 (edit),
    // and after that either key toggles between 1 and 2.
    if (is(KeyBindings::kLeft))
      focus_ = focus_ < 2 ? 2 : focus_ - 1;
    else
      focus_ = focus_ < 2 ? focus_ + 1 : 1;
    if (focus_ == 2) {
      resetItem_->select();
      editItem_->unselect();
    } else if (focus_ == 1) {
      editItem_->select();
      resetItem_->unselect();
    }
  } else if (is(KeyBindings::kC)) {
    // kC activates the focused item; with focus 0 it does nothing.
    if (focus_ == 2)
      resetToDefault(nullptr);
    else if (focus_ == 1)
      toggleEditing(nullptr);
  } else if (is(KeyBindings::kPause)) {
    goBack(nullptr);
  }
  release();
}

void CVControllersConfig::goBack(SGObject*) {
  ControllersManager* manager = ControllersManager::getInstance();
  manager->setController(manager->getControllerKind(), true);
  SGScene* next = KeyConfiguration::sceneToReturnTo(kSceneGame);
  // With no scene to return to, the screen stays and nothing is torn down.
  if (next == nullptr) return;
  unscheduleAllSelectors();
  // The lists and widget pointers are cleared through the callback handed to leaveFor.
  SettingsScenes::leaveFor(this, next, [this] {
    clearLists();
    backItem_ = editItem_ = resetItem_ = selectedButton_ = ghostButton_ = nullptr;
    firstMenu_ = secondMenu_ = nullptr;
    statusLabel_ = editLabel_ = resetLabel_ = nullptr;
    picture_ = nullptr;
  });
}

void CVControllersConfig::toggleEditing(SGObject*) {
  SettingsScenes::playSound(SettingsScenes::kSelectSound);
  editing_ = !editing_;
  if (editing_)
    startEditing();
  else
    finishEditing();
}

void CVControllersConfig::startEditing() {
  editLabel_->setString(text("finish_button").c_str());
  backItem_->setVisible(false);
  // Back and reset lose their targets as well as their visibility, so a hidden item cannot fire
  // during edit mode.
  backItem_->setTarget(nullptr, nullptr);
  resetItem_->setVisible(false);
  resetItem_->setTarget(nullptr, nullptr);
  resetLabel_->setVisible(false);
  if (picture_ != nullptr) picture_->setOpacity(10);
  for (int i = 0; i < kActionCount; ++i) {
    // In edit mode the name labels line up in rows at x = W/3, across from their action buttons at
    // W/1.5.
    nameLabels_[i]->setPosition(SGPoint(W_ - W_ / 1.5f, rowY(i)));
    nameLabels_[i]->setVisible(true);
    actionButtons_[i]->setVisible(true);
    actionButtons_[i]->setTarget(this, menu_selector(CVControllersConfig::onActionButton));
    faceLabels_[i]->setVisible(true);
  }
}

void CVControllersConfig::finishEditing() {
  editLabel_->setString(text("edit_button").c_str());
  focus_ = 0;
  // Stops a capture poll that is still running when edit mode ends before a code arrives, and
  // re-enables the action menu that the capture disabled.
  unscheduleAllSelectors();
  secondMenu_->setEnabled(true);
  backItem_->setVisible(true);
  backItem_->setTarget(this, menu_selector(CVControllersConfig::goBack));
  resetItem_->setVisible(true);
  resetItem_->setTarget(this, menu_selector(CVControllersConfig::resetToDefault));
  resetLabel_->setVisible(true);
  for (const KeyBindingRecord& r : records_)
    sgLogDebug("EMULATOR KEYCODE = %d\tMOVES NEW KEYCODE = %d", r.getEmulatorKeycode(), r.getDeviceKeycode());
  if (picture_ != nullptr) picture_->setOpacity(255);
  for (int i = 0; i < kActionCount; ++i) {
    actionButtons_[i]->setVisible(false);
    actionButtons_[i]->setTarget(nullptr, nullptr);
    positionNameLabel(i, records_[i].getDeviceKeycode());
    faceLabels_[i]->setVisible(false);
  }
  ControllersManager* manager = ControllersManager::getInstance();
  if (manager->getControllerKind() == 3)
    statusLabel_->setString(text(manager->isProModel() ? "moga_pro" : "moga_pocket").c_str());
  else if (manager->getControllerKind() == 5)
    statusLabel_->setString(text("samsung_gamepad").c_str());
  std::string error;
  // A failed write is only logged, and the records on screen keep the new mapping.
  if (!ControllersLoader::getInstance().writeCustomGameFile(ControllersLoader::kCustomGameFile, records_, &error))
    sgLog("CVControllersConfig: the mapping was not saved: %s", error.c_str());
  // A pending capture is dropped and its button unselected.
  if (capturing_) {
    capturing_ = false;
    if (selectedButton_ != nullptr) selectedButton_->unselect();
  }
}

void CVControllersConfig::resetToDefault(SGObject*) {
  SettingsScenes::playSound(SettingsScenes::kSelectSound);
  clearLists();
  // Clearing this flag turns off the custom mapping, so the device's own mapping applies.
  userDefaultsSetBool(settings::kUseCustomXML.name, false);
  unscheduleAllSelectors();
  // The old screen goes before the new one is built, so nothing of it stays drawn or takes touches. Its
  // background lives to the end of the frame: the reset item's own menu is still in its touch handling.
  if (SGSprite* old = getBackground()) {
    old->retain();
    old->autorelease();
  }
  removeAllChildrenWithCleanup(true);
  background_ = nullptr;
  // Every pointer into the removed tree is nulled before build assigns new ones.
  backItem_ = editItem_ = resetItem_ = selectedButton_ = ghostButton_ = nullptr;
  firstMenu_ = secondMenu_ = nullptr;
  statusLabel_ = editLabel_ = resetLabel_ = nullptr;
  picture_ = nullptr;
  if (!build()) sgLog("CVControllersConfig: the screen could not be built again");
}

void CVControllersConfig::onActionButton(SGObject* sender) {
  // A second touch during a capture is ignored, and the action menu stays disabled until a code is
  // applied.
  if (capturing_) return;
  capturing_ = true;
  secondMenu_->setEnabled(false);
  selectedButton_ = dynamic_cast<SGMenuItem*>(sender);
  if (selectedButton_ == nullptr) return;
  selectedButton_->select();
  const int tag = selectedButton_->getTag();
  if (tag < 0 || tag >= int(records_.size())) return;
  selectedEmulatorCode_ = records_[tag].getEmulatorKeycode();
  selectedRecord_ = tag;
  statusLabel_->setString(text("press_button").c_str());
  // The last code is set to the waiting marker so that a key pressed before the touch is not
  // taken. The poll then checks once a second.
  ControllersLoader::getInstance().setLastKeycode(kWaiting);
  scheduleWithInterval(schedule_selector(CVControllersConfig::pollCapturedKey), 1.0f);
}

void CVControllersConfig::pollCapturedKey(float) {
  const int code = ControllersLoader::getInstance().getLastKeycode();
  sgLogDebug("KEYCODE = %d", code);
  // An accepted code stops the poll. The record that already holds that code becomes the ghost,
  // which is unmapped.
  if (accepted(code)) {
    unscheduleAllSelectors();
    capturedCode_ = code;
    ghostButton_ = nullptr;
    for (int i = 0; i < int(records_.size()); ++i) {
      if (records_[i].getDeviceKeycode() == code) {
        ghostButton_ = actionButtons_[i];
        sgLogDebug("I = %d, \t\t\tKEYCODE PRESSED = %d", i, code);
        break;
      }
      sgLogDebug("KEYCODE %d DIDN T MATCHED BUTTON", code);
    }
    if (selectedRecord_ >= 0) applyCapturedKey(records_[selectedRecord_].getDeviceKeycode(), capturedCode_);
    secondMenu_->setEnabled(true);
  } else if (code != kWaiting) {
    statusLabel_->setString(text("invalid_button").c_str());
  }
}

// Moves a code to the selected action. For example, if fire holds 96 and bomb holds 97, capturing
// 96 for bomb sets fire to -1 (face " ? ") and bomb to 96. When the ghost is the selected record
// itself, it is set to -1 and then straight back.
void CVControllersConfig::applyCapturedKey(int selectedDeviceCode, int pressedCode) {
  sgLogDebug("SELECTED %d \t= \tPRESSED %d", selectedDeviceCode, pressedCode);
  if (ghostButton_ != nullptr) {
    const int tag = ghostButton_->getTag();
    sgLogDebug("PRESSED I%d \t= \tKEYCODE %d", tag, records_[tag].getDeviceKeycode());
    records_[tag].setDeviceKeycode(-1);
    sgLogDebug("NEW GHOST BUTTON KEYCODE =  %d", -1);
    setFaceLabel(tag, -1);
  }
  sgLogDebug("SELECTED I%d \t= \tKEYCODE %d", selectedRecord_, records_[selectedRecord_].getDeviceKeycode());
  records_[selectedRecord_].setDeviceKeycode(pressedCode);
  sgLogDebug("SELECTED MOVE NEW KEYCODE = %d", pressedCode);
  setFaceLabel(selectedRecord_, pressedCode);
  if (selectedButton_ != nullptr) selectedButton_->unselect();
  capturing_ = false;
  statusLabel_->setString("");
}
