// The controller remapping screen: which controller button fires each of the title's four actions. In edit
// mode an action's button is touched, then a controller button pressed; that button becomes the action's
// source (the action that held it before is left unmapped). Finishing the edit writes
// "controller_custom_game.xml"; the reset item switches back to the device's own mapping.
#pragma once

#include <string>
#include <vector>

#include "KelLayer.h"

class KeyBindingRecord;

namespace sg2d {
class SGMenu;
class SGMenuItem;
}  // namespace sg2d

class CVControllersConfig : public KelLayer {
 public:
  static constexpr int kActionCount = 4;
  struct Action {
    const char* nameKey;
    int emulatorCode;
  };
  static constexpr Action kActions[kActionCount] = {{"fire", 96}, {"bomb", 97}, {"continue", 108}, {"rapid_shot", 23}};

  ~CVControllersConfig() override;
  static sg2d::SGScene* scene();
  static CVControllersConfig* create();
  bool init() override;
  void handleKey(int keyCode, bool pressed, int device) override;
  void onBackKey() override { goBack(nullptr); }

  void goBack(sg2d::SGObject* sender);
  void toggleEditing(sg2d::SGObject* sender);
  void resetToDefault(sg2d::SGObject* sender);
  void onActionButton(sg2d::SGObject* sender);
  void pollCapturedKey(float dt);

  // The text shown for a device code (kind 1 unless told otherwise); `current` when the code has none.
  static std::string faceText(int deviceCode, int kind, const std::string& current);
  // Where a name label stands outside edit mode, in units of the background's width and height; false for -1.
  static bool namePosition(int deviceCode, int kind, float* xFraction, float* yFraction);

  // What tests read.
  bool isEditing() const { return editing_; }
  bool isCapturing() const { return capturing_; }
  int getFocus() const { return focus_; }
  const std::vector<KeyBindingRecord>& getRecords() const { return records_; }
  // The action's device code (-1 unmapped), without the record type (whose header clashes with the host's).
  int getDeviceCode(int action) const;
  sg2d::SGMenuItem* getBackItem() const { return backItem_; }
  sg2d::SGMenuItem* getEditItem() const { return editItem_; }
  sg2d::SGMenuItem* getResetItem() const { return resetItem_; }
  sg2d::SGMenuItem* getActionButton(int i) const { return i >= 0 && i < int(actionButtons_.size()) ? actionButtons_[i] : nullptr; }
  sg2d::SGLabelTTF* getFaceLabel(int i) const { return i >= 0 && i < int(faceLabels_.size()) ? faceLabels_[i] : nullptr; }
  sg2d::SGLabelTTF* getNameLabel(int i) const { return i >= 0 && i < int(nameLabels_.size()) ? nameLabels_[i] : nullptr; }
  sg2d::SGLabelTTF* getStatusLabel() const { return statusLabel_; }
  sg2d::SGMenu* getActionMenu() const { return secondMenu_; }

 private:
  bool build();
  void clearLists();
  void startEditing();
  void finishEditing();
  void applyCapturedKey(int selectedDeviceCode, int pressedCode);
  void positionNameLabel(int index, int deviceCode);
  void setFaceLabel(int index, int deviceCode);
  float rowY(int i) const;

  sg2d::SGMenuItem* backItem_ = nullptr;
  sg2d::SGMenuItem* editItem_ = nullptr;
  sg2d::SGMenuItem* resetItem_ = nullptr;
  sg2d::SGMenu* firstMenu_ = nullptr;
  sg2d::SGMenu* secondMenu_ = nullptr;
  sg2d::SGLabelTTF* statusLabel_ = nullptr;
  sg2d::SGLabelTTF* editLabel_ = nullptr;
  sg2d::SGLabelTTF* resetLabel_ = nullptr;
  std::vector<sg2d::SGLabelTTF*> nameLabels_;
  std::vector<KeyBindingRecord> records_;
  std::vector<sg2d::SGMenuItem*> actionButtons_;
  std::vector<sg2d::SGLabelTTF*> faceLabels_;
  int selectedRecord_ = -1;
  sg2d::SGMenuItem* selectedButton_ = nullptr;
  sg2d::SGMenuItem* ghostButton_ = nullptr;
  bool editing_ = false;
  bool capturing_ = false;
  int selectedEmulatorCode_ = -1;
  int capturedCode_ = 0;
  int focus_ = 0;
  sg2d::SGSprite* picture_ = nullptr;
  float W_ = 0, H_ = 0;
  int fontSize_ = 0;
  std::string font_;
};
