// The ship selection: a carousel of six ships, each an animated sprite in front of its pilot's portrait, with
// its speed level and power type. The animation frames load once the entering transition has finished, under
// the loading picture; the start button posts the choice and opens the game.
#pragma once

#include <array>
#include <string>

#include "GenericMPScene.h"

namespace sg2d {
class SGLabelTTF;
class SGMenu;
class SGMenuItem;
class SGSet;
class SGSprite;
}  // namespace sg2d

class ShipEntry {
 public:
  ShipEntry(const char* shipImage, const char* portraitImage, std::string typeText, int speedLevel, int shipNumber)
      : typeText_(std::move(typeText)), shipNumber_(shipNumber), speedLevel_(speedLevel), shipImage_(shipImage),
        portraitImage_(portraitImage) {}
  sg2d::SGSprite* createShipSprite();
  sg2d::SGSprite* createPortrait();
  const std::string& getTypeText() const { return typeText_; }
  int getSpeedLevel() const { return speedLevel_; }
  int getShipNumber() const { return shipNumber_; }

 private:
  std::string typeText_;
  int shipNumber_;
  int speedLevel_;
  const char* shipImage_;
  const char* portraitImage_;
  UiToolkit loader_;
};

class PlayerSelect : public GenericMPScene {
 public:
  static constexpr int kShipCount = 6;
  static constexpr int kSpeedTag = 99;
  static constexpr float kMoveSeconds = 0.3f;
  static constexpr float kFrameSeconds = 0.1f;
  // Frames 1, 4, 7, ..., 31 of each ship.
  static constexpr int kFirstFrame = 1, kFrameStep = 3, kLastFrame = 31;

  static PlayerSelect* create();
  static sg2d::SGScene* scene();

  bool init() override;
  void onEnterTransitionDidFinish() override;
  virtual void goBack(sg2d::SGObject* sender = nullptr);
  virtual void showNextShip(sg2d::SGObject* sender = nullptr);
  virtual void showPreviousShip(sg2d::SGObject* sender = nullptr);
  void startGame(sg2d::SGObject* sender = nullptr);
  void endMove();
  void onTouchesEnded(sg2d::SGSet* touches, sg2d::SGEvent* event) override;

  void moveFocusLeft() override { showNextShip(); }
  void moveFocusRight() override { showPreviousShip(); }
  void moveFocusUp() override {}
  void moveFocusDown() override {}
  void activateFocused() override { startGame(); }
  void onBackKey() override;

  // Runs the ship's frames on the sprite for ever; the frames that cannot be loaded are left out, and with
  // none loaded nothing runs. The number of frames run.
  static int startShipAnimation(int shipNumber, sg2d::SGSprite* sprite);
  void showSpeed(int level);
  static const char* speedImage(int level);

  int getSelectedIndex() const { return selected_; }
  bool isSwitching() const { return switching_; }
  bool isLoaded() const { return loaded_; }
  sg2d::SGSprite* shipSprite(int index) const { return ships_[index]; }
  sg2d::SGSprite* portrait(int index) const { return portraits_[index]; }
  sg2d::SGLabelTTF* typeLabel() const { return typeLabel_; }
  sg2d::SGMenu* buttonMenu() const { return menu_; }

 private:
  void moveCarousel(int step);

  std::array<ShipEntry, kShipCount> entries_{{
      {"ship1_1", "bg_perso5", "type_standard", 2, 1},
      {"ship2_1", "bg_perso4", "type_simple", 1, 2},
      {"ship3_1", "bg_perso3", "type_offensive", 3, 3},
      {"ship4_1", "bg_perso2", "type_difficult", 3, 4},
      {"ship5_1", "bg_perso1", "type_technical", 2, 5},
      {"ship6_1", "bg_perso6", "type_defensive", 1, 6},
  }};
  int selected_ = 0;
  bool switching_ = false;
  bool loaded_ = false;
  // Children of the layer or the background, alive as long as the screen shows (null once it has left).
  sg2d::SGSprite* loading_ = nullptr;
  std::array<sg2d::SGSprite*, kShipCount> ships_{};
  std::array<sg2d::SGSprite*, kShipCount> portraits_{};
  sg2d::SGLabelTTF* typeLabel_ = nullptr;
  sg2d::SGLabelTTF* speedCaption_ = nullptr;
  sg2d::SGLabelTTF* powerCaption_ = nullptr;
  sg2d::SGMenu* menu_ = nullptr;
  sg2d::SGMenuItem* start_ = nullptr;
  sg2d::SGMenuItem* left_ = nullptr;
  sg2d::SGMenuItem* right_ = nullptr;
};
