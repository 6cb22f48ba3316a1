// The sibling family's replay list: up to twenty recordings from Documents, oldest first; a slot chosen, then
// played or (with a second press) deleted.
#pragma once

#include <array>
#include <ctime>
#include <string>
#include <vector>

#include "KelLayer.h"

namespace sg2d {
class SGMenu;
class SGMenuItem;
class SGMenuItemImage;
class SGLabelTTF;
class SGScene;
class SGSprite;
}  // namespace sg2d
class KelMenuItemLabel;

struct RecordSlotData {
  int slot = 0;
  std::string image = "hf_slot_record";
  time_t creationTime = 0;
  int stage = 0;
  int difficultyIndex = 0;
  int empty = 1;
  // The recording is listed but its header cannot be read or its time cannot be shown.
  bool damaged = false;
};

class RecordSlotItem {
 public:
  // The slot's menu item with its texts; null when the slot picture is missing.
  static sg2d::SGMenuItemImage* create(const RecordSlotData& data, sg2d::SGObject* target,
                                       sg2d::MenuSelector selector);
  // "%04i-%02i-%02i %02i:%02i" in local time; false when the time cannot be converted.
  static bool formatTime(time_t time, std::string* out);
  // The difficulty's text key; "no_data" outside 0..3.
  static const char* difficultyKey(int index);
  // The picture of the recording's stage (0-based); empty for a stage that is no mission of this build.
  static std::string stagePicture(int stage);
};

class HFRecord : public KelLayer {
 public:
  static constexpr int kSlotCount = 20;
  static constexpr float kSwipeThreshold = 315.f;

  static HFRecord* create();
  static sg2d::SGScene* scene();

  // The recorder's names ("digits.rec") among the given ones, oldest (smallest number) first; the names are
  // kept as they are. Other names are left out.
  static std::vector<std::string> sortReplayNames(const std::vector<std::string>& names);
  static bool isRecorderName(const std::string& name);
  // The slot data for a listed recording: its header read alone; damaged when unreadable.
  static RecordSlotData readSlot(int slot, const std::string& name);

  bool init() override;
  void onEnterTransitionDidFinish() override;

  virtual void goBack(sg2d::SGObject* sender = nullptr);
  virtual float getSwipeThreshold() { return swipeThreshold_; }
  virtual void setSwipeThreshold(float value) { swipeThreshold_ = value; }
  virtual int getTouches() { return int(touches_.size()); }
  virtual void setTouches(int) {}
  virtual float getSwipeDistance() { return swipeDistance_; }
  virtual void setSwipeDistance(float value) { swipeDistance_ = value; }

  void selectSlot(sg2d::SGObject* sender);
  void openReplay(sg2d::SGObject* sender = nullptr);
  void removeReplay(sg2d::SGObject* sender = nullptr);
  void clearSelection();

  void moveFocusDown() override;
  void moveFocusUp() override;
  void moveFocusLeft() override;
  void moveFocusRight() override;
  void activateFocused() override;
  void onBackKey() override { goBack(); }

  void onTouchesBegan(sg2d::SGSet* touches, sg2d::SGEvent* event) override;
  void onTouchesMoved(sg2d::SGSet* touches, sg2d::SGEvent* event) override;
  void onTouchesEnded(sg2d::SGSet* touches, sg2d::SGEvent* event) override;
  void onTouchesCancelled(sg2d::SGSet* touches, sg2d::SGEvent* event) override;

  const std::vector<std::string>& names() const { return names_; }
  const RecordSlotData& slotData(int index) const { return data_[index]; }
  sg2d::SGMenuItemImage* slotItem(int index) const { return slots_[index]; }
  int getSelectedSlot() const { return selected_; }
  bool isDeleteArmed() const { return deleteArmed_; }
  sg2d::SGMenuItem* replayButton() const { return buttons_[0]; }
  sg2d::SGMenuItem* removeButton() const { return buttons_[1]; }
  sg2d::SGLabelTTF* descriptionLabel() const { return description_; }
  sg2d::SGMenu* listMenu() const { return list_; }

 private:
  void chooseRecording(int slot);
  void setDescription(const std::string& key);
  void setButtonsActive(bool active);
  void focusLabel(int which);
  void armDelete();
  bool leave(sg2d::SGScene* next);
  void scrollList(float dy);
  void moveThumb(float dy);

  std::vector<std::string> names_;
  std::string chosen_;  // the listed name of the chosen slot, kept while delete is armed
  std::array<sg2d::SGMenuItemImage*, kSlotCount> slots_{};
  std::array<RecordSlotData, kSlotCount> data_{};
  int selected_ = -1;
  int cursor_ = -1;
  bool deleteArmed_ = false;
  bool buttonsFocused_ = false;
  bool leaving_ = false;
  sg2d::SGMenu* list_ = nullptr;
  sg2d::SGNode* listParent_ = nullptr;
  sg2d::SGSprite* thumb_ = nullptr;
  float thumbMin_ = 0, thumbMax_ = 0, listMin_ = 0, listMax_ = 0, rowHeight_ = 0;
  std::vector<sg2d::SGObject*> touches_;  // compared only
  float swipeDistance_ = 0;
  float swipeThreshold_ = kSwipeThreshold;
  std::array<sg2d::SGMenuItem*, 2> buttons_{};
  std::array<KelMenuItemLabel*, 2> labels_{};
  sg2d::SGLabelTTF* description_ = nullptr;
};
