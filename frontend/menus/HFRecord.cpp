/*
 * Builds the replay list screen. The recorder's files are filtered and ordered by their numeric
 * name, and each of the first twenty gets a slot item drawn by RecordSlotItem from its header. A
 * chosen slot can then be played, or deleted after a second press on remove. Choice state lives in
 * selected_, chosen_ and deleteArmed_; taps, keys and touches all go through chooseRecording and
 * clearSelection, which switch the two buttons' targets on or off. Leaving sets leaving_, so every
 * handler ignores input while the scene is replaced.
 */
#include "HFRecord.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "AppBridge.h"
#include "GameManager.h"
#include "GenericMPScene.h"
#include "HFReplayScene.h"
#include "KelMenu.h"
#include "ReplayRecord.h"
#include "SGLabelTTF.h"
#include "SGMenu.h"
#include "SGMenuItem.h"
#include "SGScene.h"
#include "SGSet.h"
#include "SGSprite.h"
#include "SGTouch.h"
#include "SceneFactory.h"
#include "StringsLoader.h"
#include "app_paths.h"
#include "hf_mission_count.h"
#include "settings_keys.h"
#include "sgLog.h"

using namespace sg2d;

namespace {
const Color3B kOrange{220, 130, 0};
const Color3B kWhite{255, 255, 255};
// Opacity of the two buttons and labels while nothing is chosen; 255 marks them active, and the
// left and right keys test for exactly 255.
constexpr SGubyte kDimmed = 170;
// More digits than this do not fit the number the key is compared as.
constexpr size_t kMaxKeyDigits = 18;
std::string text(const std::string& key) { return StringsLoader::getInstance().getString(key); }

// Drops the four-character extension and parses the rest, so "0042.rec" gives 42; callers pass
// only names isRecorderName accepted, so the text is 1 to 18 digits and fits.
unsigned long long numericKey(const std::string& name) {
  return std::stoull(name.substr(0, name.size() - 4));
}

// Returns null without touching the parent when the label cannot be made; every caller here
// ignores the result.
SGLabelTTF* addText(SGNode* parent, const std::string& s, int size, float x, float y) {
  SGLabelTTF* label = SGLabelTTF::create(s.c_str(), UiToolkit::getFontName().c_str(), float(size));
  if (label == nullptr) return nullptr;
  label->setPosition(SGPoint(x, y));
  parent->addChild(label);
  return label;
}
}  // namespace

// --- RecordSlotItem ---

bool RecordSlotItem::formatTime(time_t time, std::string* out) {
  // On a failed conversion it returns false and leaves *out unchanged. tm_year counts from 1900
  // and tm_mon from 0, hence the offsets.
  struct tm local {};
  if (localtime_r(&time, &local) == nullptr) return false;
  char line[64];
  std::snprintf(line, sizeof line, "%04i-%02i-%02i %02i:%02i", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                local.tm_hour, local.tm_min);
  *out = line;
  return true;
}

const char* RecordSlotItem::difficultyKey(int index) {
  static const char* const kKeys[] = {"easy", "medium", "hard", "very_hard"};
  // Indexes 0 to 3 map in order to the four keys; any other value, negative included, gives
  // "no_data".
  return index >= 0 && index < 4 ? kKeys[index] : "no_data";
}

std::string RecordSlotItem::stagePicture(int stage) {
  // The header is outside input: only a stage the missions have gets a picture.
  if (stage < 0 || stage >= kHFMissionCount) return {};
  // Stage numbers are 0-based and picture names 1-based, so stage 0 gives "hf_vignette_mission1".
  return "hf_vignette_mission" + std::to_string(stage + 1);
}

// Layout: the slot number sits at one sixth of the width. An empty slot shows no_data and a
// damaged one damaged_record, both centred, and return early. A readable slot adds its stage
// picture at the right sixth, the time at one third of the height and the difficulty at two
// thirds.
SGMenuItemImage* RecordSlotItem::create(const RecordSlotData& data, SGObject* target, MenuSelector selector) {
  SGMenuItemImage* item = UiToolkit::createMenuItem(data.image, target, selector);
  if (item == nullptr) return nullptr;
  const SGSize size = item->getContentSize();
  const float w = size.width, h = size.height;
  UiToolkit sizes;
  const int large = sizes.getLargeFontSize();
  char number[128];
  // snprintf truncates at 127 characters, so a long translation cannot overrun the buffer.
  std::snprintf(number, sizeof number, "%s %d ", text("numero").c_str(), data.slot);
  addText(item, number, large - 10, w / 6, h / 2);
  if (data.empty) {
    addText(item, text("no_data"), large - 4, w / 2, h / 2);
    return item;
  }
  std::string when;
  // Data not marked damaged still shows as damaged when its time cannot be formatted, so no blank
  // date line is drawn.
  if (data.damaged || !formatTime(data.creationTime, &when)) {
    addText(item, text("damaged_record"), large - 4, w / 2, h / 2);
    return item;
  }
  const std::string vignette = stagePicture(data.stage);
  UiToolkit loader;
  // The picture is loaded onto the device first; when the stage has no picture or the load fails,
  // the slot simply has none.
  if (!vignette.empty() && loader.loadDeviceImage(vignette) != nullptr) {
    if (SGSprite* picture = loader.createSprite(vignette)) {
      picture->setPosition(SGPoint(w - w / 6, h / 2));
      item->addChild(picture);
    }
  }
  addText(item, when, large - 7, w / 2, h / 3);
  addText(item, text(difficultyKey(data.difficultyIndex)), large - 4, w / 2, h - h / 3);
  return item;
}

// --- HFRecord: the list ---

bool HFRecord::isRecorderName(const std::string& name) {
  // Accepts only 1 to 18 ASCII digits followed by ".rec": "12.rec" passes, while ".rec", "a1.rec"
  // and "x/12.rec" fail. The digits-only rule keeps separators and ".." out of any name later
  // joined to the Documents path.
  if (name.size() <= 4 || name.size() - 4 > kMaxKeyDigits || name.compare(name.size() - 4, 4, ".rec") != 0)
    return false;
  return std::all_of(name.begin(), name.end() - 4, [](char c) { return c >= '0' && c <= '9'; });
}

std::vector<std::string> HFRecord::sortReplayNames(const std::vector<std::string>& names) {
  std::vector<std::string> sorted;
  for (const std::string& name : names)
    if (isRecorderName(name)) sorted.push_back(name);
  // By number, so "0001.rec" and "1.rec" both stay themselves; equal numbers by name.
  std::sort(sorted.begin(), sorted.end(), [](const std::string& a, const std::string& b) {
    const unsigned long long ka = numericKey(a), kb = numericKey(b);
    // "0001.rec" and "1.rec" both have key 1; string order then puts "0001.rec" first, because '0'
    // sorts before '1'.
    return ka != kb ? ka < kb : a < b;
  });
  return sorted;
}

// A listed name always gives a non-empty slot, damaged or not. The unique_ptr frees the loaded
// record on every return. When there is no emulator, nothing is loaded and the slot is damaged.
RecordSlotData HFRecord::readSlot(int slot, const std::string& name) {
  RecordSlotData data;
  data.slot = slot;
  data.empty = 0;
  EmulatorBase* emulator = GameManager::getEmulator();
  std::unique_ptr<ReplayRecord> record(emulator ? ReplayRecord::loadFromFile(*emulator, name, true) : nullptr);
  std::string when;
  if (record == nullptr || !record->hasHeader() || !RecordSlotItem::formatTime(record->getCreationTime(), &when)) {
    sgLog("HFRecord: replay %s cannot be read", name.c_str());
    data.damaged = true;
    return data;
  }
  data.creationTime = record->getCreationTime();
  data.stage = record->getStage();
  data.difficultyIndex = record->getDifficulty();
  return data;
}

HFRecord* HFRecord::create() { return newInitialisedLayer<HFRecord>(); }

SGScene* HFRecord::scene() { return sceneHolding(create()); }

// Buttons are built without targets and dimmed; setButtonsActive(true) gives them targets once a
// slot is chosen. Any missing button, label, menu or slot item fails init, since later code
// dereferences them unchecked. The record-screen flag set here is cleared only by goBack.
bool HFRecord::init() {
  if (!KelLayer::init()) return false;
  setTouchEnabled(true);
  setKeypadEnabled(true);
  selected_ = -1;
  cursor_ = -1;
  deleteArmed_ = buttonsFocused_ = leaving_ = false;
  userDefaultsSetBool(settings::kIsRecordScreen.name, true);

  setBackground("hf_bg_menu_record");
  if (background_ == nullptr) return false;
  const float W = backgroundWidth_, H = backgroundHeight_;
  // The list scrolls under the frame's controls: its own parent on the frame.
  listParent_ = SGNode::create();
  addToBackgroundWithZOrder(listParent_, 1);

  // The thumb starts at thumbMax_, the top of its track, and slides down toward thumbMin_ as the
  // list scrolls.
  thumbMin_ = std::floor(H / 5);
  thumbMax_ = std::floor(H - H / 3.2f);
  thumb_ = createSpriteAt("hf_ascenseur_record", W - W / 6.45f, thumbMax_);
  if (thumb_ != nullptr) addToBackgroundWithZOrder(thumb_, 2);
  addToBackgroundAtWithZOrder(createSprite("hf_box_title"), 3, W / 2, H - H / 12.8f);
  setLabelFont(UiToolkit::getDefaultFontName(), UiToolkit::getHugeFontSize());
  if (SGLabelTTF* title = createLabelAt("record", W / 2, H - H / 12.8f)) {
    title->setColor(kOrange);
    addToBackgroundWithZOrder(title, 4);
  }
  setLabelFont(UiToolkit::getTitleFont(), toolkit_.getLargeFontSize() - 12);
  const float xs[] = {W / 4, W / 2};
  const char* const keys[] = {"replay_button", "remove_button"};
  for (int i = 0; i < 2; ++i) {
    buttons_[i] = createButtonAt(nullptr, "hf_bouton_menu_record", xs[i], H - H / 5.3f);
    labels_[i] = createLabelItemAt(nullptr, keys[i], xs[i], H - H / 5.3f);
    if (buttons_[i] == nullptr || labels_[i] == nullptr) return false;
    buttons_[i]->setOpacity(kDimmed);
    labels_[i]->setOpacity(kDimmed);
    labels_[i]->setColor(kOrange);
  }
  addToBackgroundAtWithZOrder(createSprite("hf_box_title"), 3, W / 2.25f, H / 13.8f);
  setLabelFont("Thonburi", toolkit_.getMediumFontSize() - 6);
  description_ = createLabelAt("desc_record", W / 2.25f, H / 13.8f);
  if (description_ != nullptr) addToBackgroundWithZOrder(description_, 4);
  SGMenuItem* back = createButtonAt(menu_selector(HFRecord::goBack), "hf_back", W - W / 14.5f, H - H / 9.8f);
  // The labels are items of the same menu as the buttons, so they take taps too; the list ends
  // with nullptr.
  SGMenu* controls = SGMenu::createWithItems(back, buttons_[0], buttons_[1], labels_[0], labels_[1], nullptr);
  if (controls == nullptr) return false;
  controls->setPosition(SGPoint(0, 0));
  addToBackgroundWithZOrder(controls, 3);

  // names_ may hold more than twenty names; only the first twenty get slots, and checks against
  // names_.size() still hold because slot tags stop at twenty.
  names_ = sortReplayNames(listReplayFiles());
  list_ = SGMenu::create();
  if (list_ == nullptr) return false;
  list_->setPosition(SGPoint(0, 0));
  list_->setTouchEnabled(true);
  listParent_->addChild(list_);
  float y = H - H / 2.8f;
  // Slot items carry tags 1 to 20; arrays are indexed by tag minus one. Slots past the listed
  // names keep the default data, which marks them empty.
  for (int i = 1; i <= kSlotCount; ++i) {
    RecordSlotData data;
    if (i <= int(names_.size())) {
      sgLogDebug("RECORD NAME = %s", names_[i - 1].c_str());
      data = readSlot(i, names_[i - 1]);
    } else {
      data.slot = i;
    }
    data_[i - 1] = data;
    SGMenuItemImage* item = RecordSlotItem::create(data, this, menu_selector(HFRecord::selectSlot));
    if (item == nullptr) return false;
    // Every row is spaced by the first item's height.
    if (i == 1) rowHeight_ = item->getContentSize().height;
    item->setPosition(SGPoint(W / 2.25f, y));
    y -= rowHeight_;
    // Slots stay hidden until onEnterTransitionDidFinish.
    item->setVisible(false);
    list_->addChildWithZOrderAndTag(item, 1, i);
    slots_[i - 1] = item;
  }
  listMin_ = 0;
  // Example: with H 560 the first row is at 360; with rowHeight_ 100 y ends at -1640, so listMax_
  // is 133.3 + 1540 = 1673.3. Raising the list that far puts the last row at 4/3 of a row above
  // the bottom.
  listMax_ = std::max(0.f, 4.f / 3.f * rowHeight_ - (y + rowHeight_));
  return true;
}

// Shows the slots hidden in init and takes input again.
void HFRecord::onEnterTransitionDidFinish() {
  KelLayer::onEnterTransitionDidFinish();
  leaving_ = false;
  for (SGMenuItemImage* slot : slots_)
    if (slot != nullptr) slot->setVisible(true);
}

void HFRecord::setDescription(const std::string& key) {
  if (description_ != nullptr) description_->setString(text(key).c_str());
}

// Inactive buttons lose their targets, so taps on them do nothing, and both labels drop their
// focus.
void HFRecord::setButtonsActive(bool active) {
  for (int i = 0; i < 2; ++i) {
    buttons_[i]->setOpacity(active ? 255 : kDimmed);
    labels_[i]->setOpacity(active ? 255 : kDimmed);
    if (!active) {
      buttons_[i]->setTarget(nullptr, nullptr);
      labels_[i]->unselect();
      labels_[i]->setColor(kOrange);
    }
  }
  if (active) {
    buttons_[0]->setTarget(this, menu_selector(HFRecord::openReplay));
    buttons_[1]->setTarget(this, menu_selector(HFRecord::removeReplay));
  }
}

// 0 the replay label, 1 the remove label.
void HFRecord::focusLabel(int which) {
  // which is 0 or 1. activateFocused reads the remove label's selected state to choose between
  // delete and play.
  labels_[which]->select();
  labels_[which]->setColor(kWhite);
  labels_[1 - which]->unselect();
  labels_[1 - which]->setColor(kOrange);
}

// slot is 1-based and must be at most names_.size(). The name goes both to chosen_ and to the
// stored record file.
void HFRecord::chooseRecording(int slot) {
  selected_ = slot;
  for (SGMenuItemImage* item : slots_) item->unselect();
  slots_[slot - 1]->select();
  SoundHelper::playEffect("preSelectEffect.mp3");
  const std::string& name = names_[slot - 1];
  sgLogDebug("selected replay : %s", name.c_str());
  userDefaultsSetString(settings::kRecordFile.name, name);
  chosen_ = name;
  setButtonsActive(true);
}

// Tapping the already selected slot plays it; tapping a slot past the listed names clears the
// choice; any other tap chooses. Every tap disarms delete.
void HFRecord::selectSlot(SGObject* sender) {
  if (leaving_ || sender == nullptr) return;
  setDescription("desc_record");
  deleteArmed_ = false;
  const int b = static_cast<SGNode*>(sender)->getTag();
  if (b == selected_) {
    SoundHelper::playEffect("preSelectEffect.mp3");
    openReplay();
  } else if (b < 1 || b > int(names_.size())) {
    clearSelection();
  } else {
    chooseRecording(b);
  }
}

void HFRecord::clearSelection() {
  if (leaving_) return;
  selected_ = -1;
  chosen_.clear();
  // Without a choice the buttons act on nothing: Activate chooses at the cursor again.
  buttonsFocused_ = false;
  for (SGMenuItemImage* item : slots_) item->unselect();
  setButtonsActive(false);
}

// With no next scene nothing changes and leaving_ stays false; otherwise input stops before the
// scene is replaced.
bool HFRecord::leave(SGScene* next) {
  if (next == nullptr) return false;
  leaving_ = true;
  setTouchEnabled(false);
  return clearAndReplaceScene(next);
}

void HFRecord::openReplay(SGObject*) {
  if (leaving_ || chosen_.empty()) return;
  SoundHelper::playEffect("preSelectEffect.mp3");
  // The player reads the choice from the store: it is the listed name, whatever was put there since.
  userDefaultsSetString(settings::kRecordFile.name, chosen_);
  leave(HFReplayScene::scene());
}

// selected_ becomes -1 while chosen_ is kept, so the next tap on the same slot chooses it again
// instead of playing it.
void HFRecord::armDelete() {
  focusLabel(1);
  setDescription("delete_record_warning");
  deleteArmed_ = true;
  selected_ = -1;
}

// The first press only arms; a second press while armed deletes.
void HFRecord::removeReplay(SGObject*) {
  if (leaving_) return;
  SoundHelper::playEffect("preSelectEffect.mp3");
  if (!deleteArmed_) {
    armDelete();
    return;
  }
  // Only the name this list showed for the chosen slot, a plain file in Documents; never a path from the store.
  const std::string name = chosen_;
  if (std::find(names_.begin(), names_.end(), name) == names_.end() || !isRecorderName(name)) {
    sgLog("HFRecord: %s is not a listed replay; nothing deleted", name.c_str());
    clearSelection();
    deleteArmed_ = false;
    return;
  }
  std::error_code error;
  // remove reports false both for a missing file and for an error. Either way the screen is
  // rebuilt with a fresh list.
  if (!std::filesystem::remove(documentsFilePath(name), error))
    sgLog("HFRecord: cannot delete %s: %s", name.c_str(), error.message().c_str());
  leave(HFRecord::scene());
}

// --- keys ---

void HFRecord::scrollList(float dy) {
  if (list_ == nullptr) return;
  // Position is clamped between listMin_ and listMax_, so repeated scrolling stops at either end.
  const float y = std::clamp(list_->getPosition().y + dy, listMin_, listMax_);
  list_->setPosition(SGPoint(0, y));
}

void HFRecord::moveThumb(float dy) {
  if (thumb_ == nullptr) return;
  const SGPoint p = thumb_->getPosition();
  thumb_->setPosition(SGPoint(p.x, std::clamp(p.y + dy, thumbMin_, thumbMax_)));
}

// cursor_ starts at -1, so the first Down reaches slot 0 without scrolling. Later presses raise
// the list by a row and lower the thumb by an eighth of a row. Scrolling runs before the bound
// check, so Down on the last row still scrolls until the clamp stops it.
void HFRecord::moveFocusDown() {
  if (leaving_) return;
  if (cursor_ > 0) {
    scrollList(rowHeight_);
    moveThumb(-rowHeight_ / 8);
  }
  if (cursor_ >= kSlotCount - 1) return;
  ++cursor_;
  sgLogDebug("position after down : %d", cursor_);
  // Moving clears any choice, so the buttons go dim until Activate chooses at the new cursor.
  clearSelection();
  slots_[cursor_]->select();
}

void HFRecord::moveFocusUp() {
  if (leaving_) return;
  // Scrolls before checking the cursor, so Up at the first row still moves the list back toward
  // listMin_.
  scrollList(-rowHeight_);
  moveThumb(rowHeight_ / 8);
  if (cursor_ < 1) return;
  --cursor_;
  sgLogDebug("position after down : %d", cursor_);
  clearSelection();
  slots_[cursor_]->select();
}

void HFRecord::moveFocusLeft() {
  // Both labels at full opacity means a recording is chosen; otherwise the key is ignored.
  if (leaving_ || labels_[0]->getOpacity() != 255 || labels_[1]->getOpacity() != 255) return;
  focusLabel(0);
  setDescription("desc_record");
  deleteArmed_ = false;
  SoundHelper::playEffect("preSelectEffect.mp3");
}

void HFRecord::moveFocusRight() {
  if (leaving_ || labels_[0]->getOpacity() != 255 || labels_[1]->getOpacity() != 255) return;
  // Focuses remove and arms it, so the next Activate deletes.
  armDelete();
  SoundHelper::playEffect("preSelectEffect.mp3");
}

// The first Activate on a listed row chooses it (cursor 0 is slot 1) and focuses the replay label.
// Later presses act on the focused label. A cursor on an empty row, or before any move, only dims
// the buttons.
void HFRecord::activateFocused() {
  if (leaving_) return;
  if (cursor_ < 0 || cursor_ >= int(names_.size())) {
    setButtonsActive(false);
    return;
  }
  SoundHelper::playEffect("preSelectEffect.mp3");
  if (buttonsFocused_) {
    if (labels_[1]->isSelected())
      removeReplay();
    else
      openReplay();
    return;
  }
  chooseRecording(cursor_ + 1);
  focusLabel(0);
  buttonsFocused_ = true;
}

void HFRecord::goBack(SGObject*) {
  if (leaving_) return;
  SGScene* next = SceneFactory::createScene(kSceneMainMenu);
  if (next == nullptr) return;
  // The flag is cleared only once the main menu scene exists, so a failed creation leaves the
  // screen as it was.
  userDefaultsSetBool(settings::kIsRecordScreen.name, false);
  SoundHelper::playEffect("backButtonEffect.mp3");
  leave(next);
}

// --- touches: the list scrolls with the first touch ---

void HFRecord::onTouchesBegan(SGSet* touches, SGEvent*) {
  // Holds up to ten touches, compared by pointer only; every new touch clears the current choice.
  if (leaving_ || touches == nullptr) return;
  for (auto it = touches->begin(); it != touches->end(); ++it)
    if (touches_.size() < 10) touches_.push_back(*it);
  clearSelection();
}

void HFRecord::onTouchesMoved(SGSet* touches, SGEvent*) {
  if (leaving_ || touches == nullptr || touches_.empty()) return;
  for (auto it = touches->begin(); it != touches->end(); ++it) {
    // Only the first recorded touch scrolls; other fingers are ignored.
    if (*it != touches_.front()) continue;
    auto* touch = static_cast<SGTouch*>(*it);
    const float dy = touch->getLocation().y - touch->getPreviousLocation().y;
    // Example: a finger moving 7 points raises the list by 14 and lowers the thumb by 2.
    scrollList(2 * dy);
    moveThumb(-2 * dy / 7);
    swipeDistance_ += std::fabs(dy);
  }
}

void HFRecord::onTouchesEnded(SGSet* touches, SGEvent*) {
  if (touches == nullptr) return;
  for (auto it = touches->begin(); it != touches->end(); ++it)
    touches_.erase(std::remove(touches_.begin(), touches_.end(), *it), touches_.end());
  // The swipe distance, summed as absolute steps, resets only when every held touch has ended.
  if (touches_.empty()) swipeDistance_ = 0;
}

// A cancelled touch is dropped exactly as an ended one.
void HFRecord::onTouchesCancelled(SGSet* touches, SGEvent* event) { onTouchesEnded(touches, event); }
