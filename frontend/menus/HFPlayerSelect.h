// The sibling family's character selection: four slots; a first tap marks a slot, a second one (or start)
// confirms it. In a two-player game the peer's choice arrives through the netplay session: its slot cannot be
// taken, and its character slides in over it.
#pragma once

#include <array>

#include "GenericMPScene.h"

namespace sg2d {
class SGMenu;
class SGMenuItem;
class SGMenuItemImage;
class SGSprite;
}  // namespace sg2d

class HFPlayerSelect : public GenericMPScene {
 public:
  static constexpr int kSlotCount = 4;
  static constexpr float kSlideSeconds = 0.5f;
  static constexpr unsigned char kSlotOpacity = 150;
  // The use counter of each character in the user defaults, and its voice.
  static const char* useCounterKey(int slot);
  static const char* voiceEffect(int slot);

  static HFPlayerSelect* create();
  static sg2d::SGScene* scene();

  bool init() override;
  void onEnterTransitionDidFinish() override;
  void visit() override;
  const char* getHandlerName() override { return "HFPlayerSelect"; }

  virtual void goBack(sg2d::SGObject* sender = nullptr);
  void chooseSlot(sg2d::SGObject* sender);
  void chooseSlotAt(int slot);
  void confirmChoice(sg2d::SGObject* sender = nullptr);
  void applyPeerChoice();
  void startGame();

  void moveFocusLeft() override;
  void moveFocusRight() override;
  void moveFocusUp() override {}
  void moveFocusDown() override {}
  void activateFocused() override;
  void onBackKey() override;

  bool isMarked(int slot) const { return slot >= 0 && slot < kSlotCount && marks_[size_t(slot)] != 0; }
  int getLocalChoice() const;
  int getStoredPeerChoice() const;
  int getCursor() const { return cursor_; }
  bool isConfirmed() const { return confirmed_; }
  sg2d::SGMenuItemImage* slotItem(int slot) const { return slots_[size_t(slot)]; }
  sg2d::SGSprite* slide(int slot) const { return slides_[size_t(slot)]; }
  sg2d::SGSprite* marker(int playerNumber) const { return playerNumber == 2 ? p2Marker_ : p1Marker_; }
  sg2d::SGMenuItem* startButton() const { return start_; }
  sg2d::SGMenu* slotMenu() const { return slotMenu_; }

 private:
  float slotX(int slot) const;
  void slideIn(int slot);
  void slideDone();
  sg2d::SGSprite* localMarker() const;
  sg2d::SGSprite* peerMarker() const;

  std::array<sg2d::SGMenuItemImage*, kSlotCount> slots_{};
  std::array<sg2d::SGSprite*, kSlotCount> slides_{};
  sg2d::SGSprite* p1Marker_ = nullptr;
  sg2d::SGSprite* p2Marker_ = nullptr;
  sg2d::SGMenuItem* start_ = nullptr;
  sg2d::SGMenu* slotMenu_ = nullptr;
  std::array<unsigned char, kSlotCount> marks_{};
  std::array<int, 2> choices_{{-1, -1}};  // by player number - 1
  int cursor_ = -1;
  bool confirmed_ = false;
  bool multiplayer_ = false;
  bool started_ = false;  // the game scene is on its way: later slides and taps change nothing
};
