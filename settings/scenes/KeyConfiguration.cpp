/*
 * Lets the player move, resize and fade the on-screen controls of the active GameManager layout,
 * with toggles for autofire or touch/pad view and small jump. init builds the background, buttons,
 * two sliders and one KeyConfigButton sprite per shown layout item, inside a container that undoes
 * the background's scale. The first touch switches to editing mode, hiding the other controls and
 * outlining the sprites. Later touches grab items, each move writes a new rectangle into the
 * layout, and placeSprites repositions the sprites. The back button first leaves editing mode;
 * outside it, it stores size, opacity and the layout before returning to the game or settings
 * scene.
 */
#include "KeyConfiguration.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "AppBridge.h"
#include "EmuCommands.h"
#include "GameManager.h"
#include "SGControlSlider.h"
#include "SGDirector.h"
#include "SGDrawingPrimitives.h"
#include "SGLabelTTF.h"
#include "SGMenu.h"
#include "SGMenuItem.h"
#include "SGScene.h"
#include "SGSet.h"
#include "SGTouch.h"
#include "SceneFactory.h"
#include "SettingsScenes.h"
#include "StringsLoader.h"
#include "platform_profile.h"
#include "settings_keys.h"
#include "sgLog.h"
#include "stick_geometry.h"

using namespace sg2d;
using sg2d::extension::ControlEvent;
using sg2d::extension::SGControlSlider;

namespace {

// kOrange colours labels on autofire titles; kCaptionColour darkens the slider captions on the
// others.
constexpr Color3B kOrange{222, 130, 0};
constexpr Color3B kCaptionColour{16, 12, 24};

int appId() { return PlatformProfile::getInstance().getAppId(); }
// App-id ranges that decide which titles get the autofire toggle (3..8) and the small-jump toggle
// (3..5).
bool autofireTitle(int id) { return id >= 3 && id <= 8; }
bool smallJumpTitle(int id) { return id >= 3 && id <= 5; }

int16_t to16(double v) { return static_cast<int16_t>(std::clamp(v, 0.0, double(INT16_MAX))); }

std::string text(const std::string& key) { return StringsLoader::getInstance().getString(key); }

}  // namespace

// ---- KeyConfigButton --------------------------------------------------------------------------------------

void KeyConfigButton::draw() {
  // Draws the sprite, then an outline of its layout rectangle, but only while outlined and tied to
  // a layout item.
  SGSprite::draw();
  if (!outline_ || item_ == nullptr) return;
  const float winH = SGDirector::sharedDirector()->getWinSize().height;
  // Layout rectangles are in window coordinates with y downward, so each y is flipped with the
  // window height before conversion to node space.
  const LayoutRect r = loadRect(item_->dstRect);
  const SGPoint a = convertToNodeSpace(SGPoint(r.x, winH - r.y));
  const SGPoint b = convertToNodeSpace(SGPoint(r.x + r.w, winH - (r.y + r.h)));
  // a is the top corner and b the bottom one, so dy = a.y − b.y is the positive height.
  const float dx = b.x - a.x, dy = a.y - b.y;
  float x0 = 0, y0 = 0, x1 = dx, y1 = dy;
  if (item_->name == "dpad") {
    // The dpad outline grows by d on every side, with d = width / (4 × max radius + 1): a 90-wide
    // dpad with max radius 11 gets d = 90 / 45 = 2.
    const float d = dx / (4 * StickGeometry::getInstance().getMaxRadius() + 1);
    x0 -= d, y0 -= d, x1 += d, y1 += d;
  }
  const int id = appId();
  // The outline colour depends on the app id: red for 16, 18 and 19, blue otherwise.
  if (id == 16 || id == 18 || id == 19)
    drawColor4B(255, 0, 0, 150);
  else
    drawColor4B(50, 100, 255, 150);
  // The sprite's own space has y upwards: (x0, y1) is the top-left corner.
  drawLine(SGPoint(x0, y1), SGPoint(x1, y1));
  drawLine(SGPoint(x1, y1), SGPoint(x1, y0));
  drawLine(SGPoint(x1, y0), SGPoint(x0, y0));
  drawLine(SGPoint(x0, y0), SGPoint(x0, y1));
  // Restores opaque white as the draw colour for later drawing.
  drawColor4B(255, 255, 255, 255);
}

// ---- KeyConfiguration -------------------------------------------------------------------------------------

SGScene* KeyConfiguration::scene() { return SettingsScenes::sceneHolding<KeyConfiguration>(); }

KeyConfiguration* KeyConfiguration::create() { return SettingsScenes::createLayer<KeyConfiguration>(); }

// Can be nullptr; every caller returns early in that case.
ControlsLayout* KeyConfiguration::layout() const { return GameManager::getInstance()->getActiveLayout(); }

// Shrinks the label to fit fitTo's bounding box using UiToolkit's 0.85 and 0.38 factors; returns
// nullptr if the label could not be created.
SGLabelTTF* KeyConfiguration::makeLabel(const std::string& key, int size, float x, float y, SGNode* fitTo,
                                        bool orange) {
  SGLabelTTF* label = SGLabelTTF::create(text(key).c_str(), UiToolkit::getFontName().c_str(), float(size));
  if (label == nullptr) return nullptr;
  if (fitTo != nullptr) {
    const SGSize s = fitTo->getBoundingBox().size;
    UiToolkit::shrinkLabelToFit(label, s.width, s.height, 0.85f, 0.38f);
  }
  label->setPosition(SGPoint(x, y));
  if (orange) label->setColor(kOrange);
  return label;
}

// Returns nullptr if any of the three images or the slider is missing; the action fires on each
// value change.
SGControlSlider* KeyConfiguration::makeSlider(sg2d::extension::ControlSelector action, float x, float y) {
  SGSprite* track = toolkit().createBackground("hf_slider_background");
  SGSprite* progress = toolkit().createBackground("hf_slider_progress");
  SGSprite* thumb = toolkit().createBackground("hf_slider_thumb");
  if (track == nullptr || progress == nullptr || thumb == nullptr) return nullptr;
  track->setScale(1.f);
  progress->setScale(1.f);
  thumb->setScale(1.7f);
  SGControlSlider* slider = SGControlSlider::create(track, progress, thumb);
  if (slider == nullptr) return nullptr;
  slider->addTargetAction(this, action, sg2d::extension::kControlEventValueChanged);
  slider->setPosition(SGPoint(x, y));
  slider->setVisible(true);
  return slider;
}

bool KeyConfiguration::init() {
  if (!KelLayer::init()) return false;
  const SGSize win = SGDirector::sharedDirector()->getWinSize();
  winW_ = win.width;
  winH_ = win.height;
  setTouchEnabled(true);
  setKeypadEnabled(true);
  appId_ = appId();

  setBackground("cn_bg_keyconfig");
  if (getBackground() == nullptr) return false;
  W_ = getBackgroundWidth();
  H_ = getBackgroundHeight();
  const SGSize box = getBackground()->getBoundingBox().size;

  // Read once: it decides the touch view default and whether the mode button shows.
  cameFromGame_ = userDefaultsGetBoolOr(settings::kComeFromEmuScene.name, false);
  editing_ = false;
  drags_.clear();
  sprites_.clear();
  // Half the gap between the window and the background box, subtracted from layout coordinates so
  // sprites in the container line up with window positions.
  offX_ = (winW_ - box.width) / 2;
  offY_ = (winH_ - box.height) / 2;

  container_ = SGNode::create();
  // The inverse of the background's scale, so sprites inside are sized in window units.
  container_->setScaleX(1.f / getBackground()->getScaleX());
  container_->setScaleY(1.f / getBackground()->getScaleY());
  getBackground()->addChild(container_);

  // −1 means unset; rebuildSprites may derive sizePercent_ from the "b" item before the slider
  // code reads it.
  sizePercent_ = minSizePercent_ = maxSizePercent_ = -1;
  opacity_ = SettingsScenes::storedControlsOpacity(settings::kOpacity.name);
  minOpacity_ = 0;
  maxOpacity_ = 1;

  const float W = W_, H = H_;
  const bool autofireId = autofireTitle(appId_);
  modeButton_ = UiToolkit::createMenuItem(
      "button_settings", this,
      autofireId ? menu_selector(KeyConfiguration::toggleAutofire) : menu_selector(KeyConfiguration::toggleTouchView));
  modeButton_->setPosition(SGPoint(W - W / 3, H - H / 4.3f));
  modeButton_->setScale(0.7f);
  // Autofire titles never use the touch view; other titles use it unless opened from the game with
  // touch control state 1.
  if (autofireId)
    touchView_ = false;
  else
    touchView_ = !(cameFromGame_ && userDefaultsGetIntOr(settings::kTouchControlState.name, 0) == 1);

  // Must run before the size code below, which may use the percent it derives.
  rebuildSprites();

  // Autofire defaults on for every title except app 5.
  autofire_ = userDefaultsGetBoolOr(settings::kEnableAutofire.name, appId_ != 5);
  if (smallJumpTitle(appId_)) {
    smallJump_ = userDefaultsGetBoolOr(settings::kEnableSmalljump.name, true);
    smallJumpButton_ =
        UiToolkit::createMenuItem("button_settings", this, menu_selector(KeyConfiguration::toggleSmallJump));
    smallJumpButton_->setPosition(SGPoint(W - W / 3, H - H / 2.8f));
    smallJumpButton_->setScale(0.7f);
  } else {
    smallJump_ = false;
  }

  const int labelSize = toolkit().getLargeFontSize() - 6;
  const char* modeKey = autofireId ? (autofire_ ? "autofire_on" : "autofire_off")
                                   : (touchView_ ? "touch_control_button" : "pad_control_button");
  modeLabel_ = makeLabel(modeKey, labelSize, W - W / 3, H - H / 4.3f, modeButton_, autofireId);
  UiToolkit::outlineOnPlate(modeLabel_, "button_settings");

  resetButton_ = UiToolkit::createMenuItem("button_settings", this, menu_selector(KeyConfiguration::resetLayout));
  resetButton_->setPosition(SGPoint(W - W / 3, H - H / 9.8f));
  resetButton_->setScale(0.7f);
  backButton_ = UiToolkit::createMenuItem("btn_back", this, menu_selector(KeyConfiguration::goBack));
  backButton_->setPosition(SGPoint(W - W / 14.5f, H - H / 9.8f));

  SGMenu* menu = SGMenu::create();
  menu->addChild(backButton_);
  menu->addChild(resetButton_);
  if (smallJumpButton_ != nullptr) menu->addChildWithZOrder(smallJumpButton_, 1);
  // Shown on autofire titles, and on other titles except 17 when not opened from the game or in a
  // multiplayer game.
  modeButtonShown_ = autofireId || (appId_ != 17 && (!cameFromGame_ || isMultiplayerGame()));
  if (modeButtonShown_) menu->addChildWithZOrder(modeButton_, 1);
  menu->setPosition(SGPoint(0, 0));
  getBackground()->addChild(menu);

  resetLabel_ = makeLabel("reset_default_button", labelSize, W - W / 3, H - H / 9.5f, resetButton_, autofireId);
  UiToolkit::outlineOnPlate(resetLabel_, "button_settings");
  if (resetLabel_) getBackground()->addChild(resetLabel_);
  if (smallJumpButton_ != nullptr) {
    smallJumpLabel_ = makeLabel(smallJump_ ? "smalljump_on" : "smalljump_off", labelSize, W - W / 3, H - H / 2.8f,
                                smallJumpButton_, true);
    UiToolkit::outlineOnPlate(smallJumpLabel_, "button_settings");
    if (smallJumpLabel_) getBackground()->addChild(smallJumpLabel_);
  }
  if (modeButtonShown_ && modeLabel_ != nullptr) {
    getBackground()->addChild(modeLabel_);
  } else {
    // Neither is on screen: they go with the autorelease pool.
    modeButton_ = nullptr;
    modeLabel_ = nullptr;
  }

  sizeSlider_ = makeSlider(sgcontrol_selector(KeyConfiguration::onSizeChanged), W / 4.3f, H - H / 9.3f);
  if (sizeSlider_ == nullptr) return false;
  // −1 means no original size has been stored yet.
  const int orig = userDefaultsGetIntOr(settings::kOriginalSizePercent.name, -1);
  // Unset percent: the first run stores 100/50/100 and the stored percent is read back. Derived
  // percent, for example 80 from "b": the first run stores original 80, minimum max(30, 25) = 30
  // and maximum 80, and 80 becomes the current size.
  if (sizePercent_ == -1) {
    if (orig == -1) {
      userDefaultsSetInt(settings::kOriginalSizePercent.name, 100);
      userDefaultsSetInt(settings::kMinSizePercent.name, 50);
      userDefaultsSetInt(settings::kMaxSizePercent.name, 100);
      userDefaultsFlush();
    }
    sizePercent_ = float(SettingsScenes::storedControlsSizePercent(settings::kControlsSizePercent.name));
  } else {
    const int s = int(sizePercent_);
    if (orig == -1) {
      userDefaultsSetInt(settings::kOriginalSizePercent.name, s);
      userDefaultsSetInt(settings::kMinSizePercent.name, std::max(s - 50, 25));
      userDefaultsSetInt(settings::kMaxSizePercent.name, s);
      userDefaultsFlush();
    }
    userDefaultsSetInt(settings::kControlsSizePercent.name, s);
    userDefaultsFlush();
  }
  maxSizePercent_ = float(SettingsScenes::storedControlsSizePercent(settings::kMaxSizePercent.name));
  // The minimum is capped at the maximum so the slider range is never inverted: a stored minimum
  // of 60 with a maximum of 50 gives 50.
  minSizePercent_ =
      float(std::min(SettingsScenes::storedControlsSizePercent(settings::kMinSizePercent.name, 50), int(maxSizePercent_)));
  // Keeps a stored or derived size inside the slider's range.
  sizePercent_ = std::clamp(sizePercent_, minSizePercent_, maxSizePercent_);
  sizeSlider_->setMinimumValue(minSizePercent_);
  sizeSlider_->setMaximumValue(maxSizePercent_);
  sizeSlider_->setValue(sizePercent_);
  getBackground()->addChild(sizeSlider_);

  opacitySlider_ = makeSlider(sgcontrol_selector(KeyConfiguration::onOpacityChanged), W / 4.3f, H - H / 4.3f);
  if (opacitySlider_ == nullptr) return false;
  // On the first run the original opacity is recorded as 0.5 and used in place of the stored one.
  if (userDefaultsGetFloatOr(settings::kOriginalOpacity.name, -1.f) == -1.f) {
    userDefaultsSetFloat(settings::kOriginalOpacity.name, 0.5f);
    userDefaultsFlush();
    opacity_ = 0.5f;
  }
  userDefaultsSetFloat(settings::kOpacity.name, opacity_);
  userDefaultsFlush();
  opacitySlider_->setMinimumValue(minOpacity_);
  opacitySlider_->setMaximumValue(maxOpacity_);
  // The scale still starts at 0, but the knob cannot go below kLowestSliderOpacity.
  opacitySlider_->setMinimumAllowedValue(kLowestSliderOpacity);
  opacitySlider_->setValue(opacity_);
  getBackground()->addChild(opacitySlider_);

  // Both captions are fitted to the reset button's size, not to the sliders.
  sizeLabel_ = makeLabel("resize_controls", toolkit().getLargeFontSize() + 2, W / 4, H - H / 9.5f, resetButton_,
                         autofireId);
  if (sizeLabel_) getBackground()->addChild(sizeLabel_);
  opacityLabel_ =
      makeLabel("opacity", toolkit().getLargeFontSize() + 2, W / 4, H - H / 4.3f, resetButton_, autofireId);
  // The captions lie on the sliders' bright tracks, under which the knob passes: dark letters read on all of
  // them (white ones fade on the knob and the filled part).
  for (SGLabelTTF* caption : {sizeLabel_, opacityLabel_})
    if (caption != nullptr && !autofireId) caption->setColor(kCaptionColour);
  if (opacityLabel_) getBackground()->addChild(opacityLabel_);
  return true;
}

// Rebuilds every sprite from the layout; locked items, the dpad in touch view and items without a
// "default" state are left out.
void KeyConfiguration::rebuildSprites() {
  if (container_ == nullptr) return;
  container_->removeAllChildrenWithCleanup(true);
  sprites_.clear();
  ControlsLayout* active = layout();
  if (active == nullptr) return;
  for (const auto& [name, item] : active->getItems()) {
    if (item.locked || (touchView_ && name == "dpad")) continue;
    const auto state = item.states.find("default");
    if (state == item.states.end()) continue;
    const LayoutRect src = state->second.srcRect;
    const LayoutRect dst = item.dstRect;
    // The layout file is the user's to edit: a zero source width would make an infinite scale.
    if (src.w <= 0 || src.h <= 0) {
      sgLog("KeyConfiguration: \"%s\" has an empty source rectangle, not shown", name.c_str());
      continue;
    }
    // The button is deleted if its image fails to load; otherwise it is autoreleased and held by
    // the container.
    auto* button = new KeyConfigButton(&item);
    if (!button->initWithFile(state->second.srcFile.c_str())) {
      sgLog("KeyConfiguration: no image \"%s\" for \"%s\", not shown", state->second.srcFile.c_str(), name.c_str());
      delete button;
      continue;
    }
    button->autorelease();
    // The source rectangle is in texels; the sprite's texture rectangle is in points.
    const float texels = SGDirector::sharedDirector()->getContentScaleFactor();
    // With content scale 2, a source of 0,0,100,80 texels becomes 0,0,50,40 points.
    const SGRect rect(src.x / texels, src.y / texels, src.w / texels, src.h / texels);
    button->setTextureRectRotated(rect, false, rect.size);
    // A top-left anchor matches the layout's top-left origin, and y is flipped with winH_.
    button->setAnchorPoint(SGPoint(0, 1));
    // Both axes scale by dst.w / source width: a 50-point source in a 75-wide slot gets scale 1.5.
    button->setScale(float(dst.w) / rect.size.width);
    // Opacity 0..1 becomes alpha 0..255.
    button->setOpacity(static_cast<SGubyte>(std::clamp(opacity_, 0.f, 1.f) * 255));
    button->setPosition(SGPoint(dst.x - offX_, (winH_ - dst.y) - offY_));
    container_->addChild(button);
    button->setOutlined(false);
    sprites_[name] = button;
    // Only while the size is unset: "b"'s width against its maximum width gives the percent, so 60
    // / 80 gives 75. A ratio of 0.95 or more leaves it at −1.
    if (sizePercent_ == -1 && name == "b" && item.maxRect.w > 0) {
      const float ratio = float(dst.w) / float(item.maxRect.w);
      if (ratio < 0.95f) sizePercent_ = ratio * 100;
    }
  }
}

// Only moves the existing sprites to their current layout positions; used after drags and when
// editing ends.
void KeyConfiguration::placeSprites() {
  ControlsLayout* active = layout();
  if (active == nullptr) return;
  for (const auto& [name, item] : active->getItems()) {
    if (item.locked) continue;
    const auto it = sprites_.find(name);
    if (it == sprites_.end()) continue;
    const LayoutRect dst = item.dstRect;
    it->second->setPosition(SGPoint(dst.x - offX_, (winH_ - dst.y) - offY_));
  }
}

// A rectangle overhanging the right or bottom edge is moved back so it ends on the edge; a
// negative one is moved to 0. With winW 800, x 760 and w 80, x becomes 720.
void KeyConfiguration::clampToWindow(LayoutRect& r) const {
  if (r.x + r.w > winW_)
    r.x = to16(winW_ - r.w);
  else if (r.x < 0)
    r.x = 0;
  if (r.y + r.h > winH_)
    r.y = to16(winH_ - r.h);
  else if (r.y < 0)
    r.y = 0;
}

// Sets each unlocked item's size to sizePercent_ % of its maxRect, truncated; items without a
// "default" state keep their size. If the resized item then overlaps another and its right edge
// falls inside that item, it moves left by half its width (the dpad by one and a half), not below
// 0. With x 300, w 100 and the other item spanning 350..450, the right edge is 400 and x becomes
// 250.
void KeyConfiguration::applySizePercent() {
  ControlsLayout* active = layout();
  if (active == nullptr) return;
  for (auto& [name, item] : active->getItems()) {
    if (item.locked) continue;
    LayoutRect r = item.dstRect;
    const LayoutRect m = item.maxRect;
    if (item.states.count("default") != 0) {
      r.w = to16(std::trunc(double(sizePercent_) * m.w / 100));
      r.h = to16(std::trunc(double(sizePercent_) * m.h / 100));
    }
    clampToWindow(r);
    const ControlsLayoutItem* other = nullptr;
    if (active->findOverlappingItem(name, r, &other, !touchView_) && other != nullptr) {
      const LayoutRect o = other->dstRect;
      const int right = r.x + r.w;
      if (o.x < right && right < o.x + o.w) {
        int x = r.x;
        if (name == "dpad") x -= r.w;
        x -= r.w / 2;
        r.x = static_cast<int16_t>(std::max(x, 0));
      }
    }
    active->setItemRect(name, r);
  }
}

void KeyConfiguration::setControlsShown(bool shown) {
  // The back button is not in the list, so it stays visible while editing.
  for (SGNode* n : std::initializer_list<SGNode*>{resetButton_, resetLabel_, smallJumpButton_, smallJumpLabel_,
                                                  modeButton_, modeLabel_, sizeSlider_, opacitySlider_, sizeLabel_,
                                                  opacityLabel_})
    if (n != nullptr) n->setVisible(shown);
}

namespace {
// Treats each set member as an SGTouch; view coordinates (y downward) are truncated to int.
LayoutPoint pointOf(SGObject* o) {
  const SGPoint p = static_cast<SGTouch*>(o)->getLocationInView();
  return LayoutPoint{static_cast<int>(p.x), static_cast<int>(p.y)};
}
}  // namespace

// The first touch only enters editing mode. After that, each touch on a shown item starts a drag,
// unless another touch already holds that item or this touch already has a drag.
void KeyConfiguration::onTouchesBegan(SGSet* touches, SGEvent*) {
  if (touches == nullptr || touches->count() == 0) return;
  if (!editing_) {
    editing_ = true;
    setControlsShown(false);
    for (auto& [name, sprite] : sprites_) sprite->setOutlined(true);
    return;
  }
  ControlsLayout* active = layout();
  if (active == nullptr) return;
  for (SGObject* o : *touches) {
    const LayoutPoint p = pointOf(o);
    const ControlsLayoutItem* item = nullptr;
    if (!active->findItemAtPoint(p, &item) || item == nullptr) continue;
    if (item->locked || (touchView_ && item->name == "dpad")) continue;
    const bool held = std::any_of(drags_.begin(), drags_.end(), [&](const auto& d) { return d.second.item == item->name; });
    if (held || drags_.count(o) != 0) continue;
    const LayoutRect r = item->dstRect;
    // The grab offset is kept so the item moves with the finger instead of jumping its corner to
    // it.
    drags_[o] = Drag{item->name, float(p.x), float(p.y), float(p.x - r.x), float(p.y - r.y)};
  }
}

void KeyConfiguration::onTouchesMoved(SGSet* touches, SGEvent*) {
  if (!editing_ || touches == nullptr) return;
  ControlsLayout* active = layout();
  if (active == nullptr) return;
  for (SGObject* o : *touches) {
    const auto it = drags_.find(o);
    if (it == drags_.end()) continue;
    Drag& drag = it->second;
    const LayoutPoint p = pointOf(o);
    const LayoutRect old = active->getItemRect(drag.item);
    LayoutRect moved = old;
    // Clamped to the int16 range before narrowing.
    moved.x = static_cast<int16_t>(std::clamp(int(p.x - drag.grabX), INT16_MIN, INT16_MAX));
    moved.y = static_cast<int16_t>(std::clamp(int(p.y - drag.grabY), INT16_MIN, INT16_MAX));
    clampToWindow(moved);
    // A move is refused only when the new spot overlaps and the old one did not, so an item that
    // already overlaps can still be dragged free.
    const bool blocked = active->findOverlappingItem(drag.item, moved, nullptr, !touchView_) &&
                         !active->findOverlappingItem(drag.item, old, nullptr, false);
    if (!blocked) active->setItemRect(drag.item, moved);
    drag.lastX = float(p.x);
    drag.lastY = float(p.y);
    // Once the finger leaves the item's rectangle, for example after a refused move, that drag
    // ends.
    if (!active->itemContainsPoint(drag.item, p)) drags_.erase(it);
  }
  // Sprites are repositioned once, after all touches are handled.
  placeSprites();
}

void KeyConfiguration::onTouchesEnded(SGSet* touches, SGEvent*) {
  if (!editing_ || touches == nullptr) return;
  for (SGObject* o : *touches) drags_.erase(o);
}

void KeyConfiguration::onTouchesCancelled(SGSet*, SGEvent*) {
  if (editing_) drags_.clear();
}

// Only accepts a value above the minimum, at most the maximum and different from the current one;
// the slider's minimum itself is ignored. Sprites are rebuilt because sizes changed.
void KeyConfiguration::onSizeChanged(SGObject*, ControlEvent) {
  if (sizeSlider_ == nullptr) return;
  const float v = sizeSlider_->getValue();
  if (!(v <= maxSizePercent_ && v > minSizePercent_ && v != sizePercent_)) return;
  sizePercent_ = v;
  applySizePercent();
  userDefaultsSetInt(settings::kControlsSizePercent.name, int(sizePercent_));
  userDefaultsFlush();
  rebuildSprites();
}

void KeyConfiguration::onOpacityChanged(SGObject*, ControlEvent) {
  if (opacitySlider_ == nullptr) return;
  const float v = opacitySlider_->getValue();
  // 0 is excluded; the slider's allowed minimum keeps the knob above it anyway.
  if (!(v <= 1 && v > 0 && v != opacity_)) return;
  opacity_ = v;
  GameManager::getInstance()->setControlsOpacity(v);
  userDefaultsSetFloat(settings::kOpacity.name, v);
  userDefaultsFlush();
  rebuildSprites();
}

// Flips which items are shown (the dpad is hidden in touch view). Only in a multiplayer game is
// the mode sent to GameManager, as 1 for touch and 2 for pad, and the state stored, as 2 for touch
// and 1 for pad.
void KeyConfiguration::toggleTouchView(SGObject*) {
  SettingsScenes::playSound(SettingsScenes::kSelectSound);
  touchView_ = !touchView_;
  if (modeLabel_) modeLabel_->setString(text(touchView_ ? "touch_control_button" : "pad_control_button").c_str());
  if (isMultiplayerGame()) {
    GameManager::getInstance()->setTouchControlMode(touchView_ ? 1 : 2);
    userDefaultsSetInt(settings::kTouchControlState.name, touchView_ ? 2 : 1);
  }
  rebuildSprites();
}

void KeyConfiguration::toggleAutofire(SGObject*) {
  SettingsScenes::playSound(SettingsScenes::kSelectSound);
  autofire_ = !autofire_;
  GameManager::getInstance()->setAutofireEnabled(autofire_, 0);
  userDefaultsSetBool(settings::kEnableAutofire.name, autofire_);
  if (modeLabel_) modeLabel_->setString(text(autofire_ ? "autofire_on" : "autofire_off").c_str());
}

// The label, GameManager and the stored flag change only on small-jump titles.
void KeyConfiguration::toggleSmallJump(SGObject*) {
  SettingsScenes::playSound(SettingsScenes::kSelectSound);
  smallJump_ = !smallJump_;
  if (smallJumpTitle(appId_)) {
    if (smallJumpLabel_) smallJumpLabel_->setString(text(smallJump_ ? "smalljump_on" : "smalljump_off").c_str());
    GameManager::getInstance()->setSmallJumpEnabled(smallJump_);
    userDefaultsSetBool(settings::kEnableSmalljump.name, smallJump_);
  }
  rebuildSprites();
}

// Ignored while editing.
void KeyConfiguration::resetLayout(SGObject*) {
  if (editing_) return;
  SettingsScenes::playSound(SettingsScenes::kSelectSound);
  GameManager::getInstance()->resetCustomLayout();
  // The reset replaced the items the drags and sprites pointed at.
  drags_.clear();
  const SettingsScenes::ControlsLook look = SettingsScenes::resetControlsLook();
  sizePercent_ = float(look.sizePercent);
  opacity_ = look.opacity;
  if (sizeSlider_) sizeSlider_->setValue(sizePercent_);
  if (opacitySlider_) opacitySlider_->setValue(opacity_);
  rebuildSprites();
}

// In editing mode the first press only leaves editing, restoring the controls and sprite
// positions. Outside it, size, opacity and the layout are saved; a failed layout save is logged
// and the screen is left anyway.
void KeyConfiguration::goBack(SGObject*) {
  SettingsScenes::playSound(SettingsScenes::kSelectSound);
  if (editing_) {
    editing_ = false;
    setControlsShown(true);
    drags_.clear();
    for (auto& [name, sprite] : sprites_) sprite->setOutlined(false);
    placeSprites();
    return;
  }
  userDefaultsSetInt(settings::kControlsSizePercent.name, int(sizePercent_));
  userDefaultsFlush();
  userDefaultsSetFloat(settings::kOpacity.name, opacity_);
  userDefaultsFlush();
  std::string error;
  if (!GameManager::getInstance()->saveCustomLayout(&error))
    sgLog("KeyConfiguration: the layout was not saved: %s", error.c_str());
  leave();
}

// The back key skips goBack's saving and leaves directly, even while editing.
void KeyConfiguration::onBackKey() { leave(); }

// Clears the come-from-game flag and sets the pause flag before creating the game scene, and
// restores both if no scene comes back.
SGScene* KeyConfiguration::sceneToReturnTo(int gameSceneId) {
  const bool toGame = userDefaultsGetBoolOr(settings::kComeFromEmuScene.name, false);
  if (toGame) {
    userDefaultsSetBool(settings::kComeFromEmuScene.name, false);
    userDefaultsSetBool(settings::kPauseGame.name, true);
  }
  SGScene* next = SceneFactory::createScene(toGame ? gameSceneId : kSceneSettings);
  if (next == nullptr && toGame) {
    userDefaultsSetBool(settings::kComeFromEmuScene.name, true);
    userDefaultsSetBool(settings::kPauseGame.name, false);
  }
  return next;
}

void KeyConfiguration::leave() {
  SGScene* next = sceneToReturnTo(kSceneGameResume);
  // Returns when no scene came back, leaving the flags restored.
  if (next == nullptr) return;  // no screen to go to: stay
  // The callback drops the child pointers and turns off keypad, keyboard and touch input as the
  // screen is left.
  SettingsScenes::leaveFor(this, next, [this] {
    SettingsScenes::playSound(SettingsScenes::kBackSound);
    sprites_.clear();
    drags_.clear();
    container_ = nullptr;
    modeButton_ = smallJumpButton_ = resetButton_ = backButton_ = nullptr;
    modeLabel_ = smallJumpLabel_ = resetLabel_ = sizeLabel_ = opacityLabel_ = nullptr;
    sizeSlider_ = opacitySlider_ = nullptr;
    setKeypadEnabled(false);
    setKeyboardEnabled(false);
    setTouchEnabled(false);
  });
}
