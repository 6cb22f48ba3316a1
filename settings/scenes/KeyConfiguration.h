// The touch-control layout editor: the host's custom layout shown as sprites where the game draws its controls,
// dragged by one or more fingers, scaled and faded together by two sliders, with the d-pad, autofire and
// small-jump toggles and a reset. Changes go straight into the host's layout; the back button writes it to
// "layout_custom.xml", the back key leaves without writing.
#pragma once

#include <map>
#include <string>

#include "ControlsLayout.h"
#include "KelLayer.h"
#include "SGInvocation.h"
#include "SGSprite.h"
#include "settings_keys.h"

namespace sg2d {
class SGMenu;
class SGMenuItem;
namespace extension {
class SGControlSlider;
}
}  // namespace sg2d

// One control's sprite; outlines its item's rectangle while the editor is editing.
class KeyConfigButton : public sg2d::SGSprite {
 public:
  explicit KeyConfigButton(const ControlsLayoutItem* item) : item_(item) {}
  void draw() override;
  void setOutlined(bool on) { outline_ = on; }
  bool isOutlined() const { return outline_; }
  const ControlsLayoutItem* getItem() const { return item_; }

 private:
  const ControlsLayoutItem* item_;
  bool outline_ = false;
};

class KeyConfiguration : public KelLayer {
 public:
  // Stored size percentages are read within this range (the maximum rectangle is the largest a control gets).
  static constexpr int kMinSizePercent = settings::kControlsSizeMin;
  static constexpr int kMaxSizePercent = settings::kControlsSizeMax;
  // The faintest opacity a finger on the slider gives: at the track's very start a touch read 0.002, which
  // drew no control at all.
  static constexpr float kLowestSliderOpacity = 0.1f;

  static sg2d::SGScene* scene();
  static KeyConfiguration* create();
  bool init() override;

  void onTouchesBegan(sg2d::SGSet* touches, sg2d::SGEvent* event) override;
  void onTouchesMoved(sg2d::SGSet* touches, sg2d::SGEvent* event) override;
  void onTouchesEnded(sg2d::SGSet* touches, sg2d::SGEvent* event) override;
  void onTouchesCancelled(sg2d::SGSet* touches, sg2d::SGEvent* event) override;
  void onBackKey() override;

  void toggleTouchView(sg2d::SGObject* sender);
  void toggleAutofire(sg2d::SGObject* sender);
  void toggleSmallJump(sg2d::SGObject* sender);
  void resetLayout(sg2d::SGObject* sender);
  void onSizeChanged(sg2d::SGObject* sender, sg2d::extension::ControlEvent event);
  void onOpacityChanged(sg2d::SGObject* sender, sg2d::extension::ControlEvent event);
  virtual void goBack(sg2d::SGObject* sender);

  // Where the controls screens return to: the game (`gameSceneId`, "comeFromEmuScene" cleared and "pauseGame"
  // set) when they were opened from it, else the settings menu. Null, with the flags as they were, when that
  // screen cannot be made.
  static sg2d::SGScene* sceneToReturnTo(int gameSceneId);

  // What tests read.
  bool isEditing() const { return editing_; }
  bool isTouchView() const { return touchView_; }
  float getSizePercent() const { return sizePercent_; }
  float getMinSizePercent() const { return minSizePercent_; }
  float getMaxSizePercent() const { return maxSizePercent_; }
  float getOpacityValue() const { return opacity_; }
  const std::map<std::string, KeyConfigButton*>& getSprites() const { return sprites_; }
  size_t dragCount() const { return drags_.size(); }
  sg2d::extension::SGControlSlider* getSizeSlider() const { return sizeSlider_; }
  sg2d::extension::SGControlSlider* getOpacitySlider() const { return opacitySlider_; }
  sg2d::SGMenuItem* getBackButton() const { return backButton_; }
  sg2d::SGMenuItem* getResetButton() const { return resetButton_; }
  sg2d::SGMenuItem* getModeButton() const { return modeButton_; }
  bool isModeButtonShown() const { return modeButtonShown_; }
  sg2d::SGLabelTTF* getModeLabel() const { return modeLabel_; }
  // The window's lower-left corner of the background, in window points.
  float offsetX() const { return offX_; }
  float offsetY() const { return offY_; }

 private:
  struct Drag {
    std::string item;
    float lastX = 0, lastY = 0;
    float grabX = 0, grabY = 0;
  };

  void rebuildSprites();
  void placeSprites();
  void applySizePercent();
  void leave();
  void setControlsShown(bool shown);
  ControlsLayout* layout() const;
  sg2d::extension::SGControlSlider* makeSlider(sg2d::extension::ControlSelector action, float x, float y);
  sg2d::SGLabelTTF* makeLabel(const std::string& key, int size, float x, float y, sg2d::SGNode* fitTo, bool orange);
  void clampToWindow(LayoutRect& r) const;

  float winW_ = 0, winH_ = 0;
  float W_ = 0, H_ = 0;
  float offX_ = 0, offY_ = 0;
  sg2d::SGNode* container_ = nullptr;
  std::map<std::string, KeyConfigButton*> sprites_;
  std::map<const void*, Drag> drags_;
  bool editing_ = false;
  bool touchView_ = true;
  bool autofire_ = true;
  bool smallJump_ = false;
  bool cameFromGame_ = false;
  bool modeButtonShown_ = false;
  int appId_ = 0;
  float sizePercent_ = -1, minSizePercent_ = -1, maxSizePercent_ = -1;
  float opacity_ = 0.5f, minOpacity_ = 0, maxOpacity_ = 1;
  sg2d::SGMenuItem* modeButton_ = nullptr;
  sg2d::SGMenuItem* smallJumpButton_ = nullptr;
  sg2d::SGMenuItem* resetButton_ = nullptr;
  sg2d::SGMenuItem* backButton_ = nullptr;
  sg2d::SGLabelTTF* modeLabel_ = nullptr;
  sg2d::SGLabelTTF* smallJumpLabel_ = nullptr;
  sg2d::SGLabelTTF* resetLabel_ = nullptr;
  sg2d::SGLabelTTF* sizeLabel_ = nullptr;
  sg2d::SGLabelTTF* opacityLabel_ = nullptr;
  sg2d::extension::SGControlSlider* sizeSlider_ = nullptr;
  sg2d::extension::SGControlSlider* opacitySlider_ = nullptr;
};
