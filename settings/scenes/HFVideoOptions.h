// The sibling family's video options: three text rows on bars; the aspect ratio cycles through all three
// modes. Nothing in this title opens it.
#pragma once

#include <array>

#include "KelLayer.h"

namespace sg2d {
class SGMenu;
}
class KelMenuItemLabel;

// Layer for the video options screen; it derives from KelLayer, not KelLayerEventHandler, yet
// overrides the same back-key and focus methods.
class HFVideoOptions : public KelLayer {
 public:
  // Indexes entries_ and row_; kRowCount sizes the arrays and bounds focus wrapping.
  enum Row { kAspectRatio = 0, kFiltering, kScanlines, kRowCount };

  static sg2d::SGScene* scene();
  static HFVideoOptions* create();
  bool init() override;
  void onBackKey() override;
  void moveFocusDown() override;
  void moveFocusUp() override;
  void activateFocused() override;
  virtual void goBack();

  void cycleAspectRatio(sg2d::SGObject* sender);
  void toggleFiltering(sg2d::SGObject* sender);
  void cycleScanlines(sg2d::SGObject* sender);
  void backPressed(sg2d::SGObject*) { goBack(); }
  void focusRow(int row);

  // What tests read.
  int getAspectRatioState() const { return aspectRatio_; }
  int getFilteringState() const { return filtering_; }
  int getScanlineMode() const { return scanlines_; }
  int getRow() const { return row_; }
  KelMenuItemLabel* getEntry(int row) const { return entries_[row]; }
  sg2d::SGMenuItemSprite* getBackButton() const { return back_; }
  sg2d::SGLabelTTF* getDescriptionLabel() const { return description_; }

 private:
  void show(int row, const std::string& description, const char* labelKey);
  void forgetChildren();

  // Ranges the .cpp code cycles through: aspect ratio 1..3, filtering 1 or 2 (2 is on), scanlines
  // 0..2.
  int aspectRatio_ = 1;
  int filtering_ = 2;
  int scanlines_ = 0;
  // −1 means no row has focus yet.
  int row_ = -1;
  std::array<KelMenuItemLabel*, kRowCount> entries_{};
  sg2d::SGMenuItemSprite* back_ = nullptr;
  sg2d::SGMenu* menu_ = nullptr;
  sg2d::SGLabelTTF* description_ = nullptr;
};
