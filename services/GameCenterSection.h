// The two small screens that lead to the achievements and leaderboards pages: this title's section (from the
// main menu) and the sibling family's. Both select an entry on the first tap or key move and open it on a tap
// on the selected entry or on activate.
#pragma once

#include "KelLayer.h"
#include "KelLayerEventHandler.h"
#include "sgTypes.h"

namespace sg2d {
class SGLabelTTF;
class SGMenu;
class SGScene;
}  // namespace sg2d

class KelMenuItemLabel;

// The entries, the position and the armed flags both screens share.
class GameCenterEntries {
 public:
  static constexpr int kNone = 0;
  static constexpr int kAchievements = 1;
  static constexpr int kLeaderboards = 2;

  void setUp(KelMenuItemLabel* achievements, KelMenuItemLabel* leaderboards, sg2d::SGLabelTTF* description,
             sg2d::Color3B colour);
  // Colours and selects the entry of a position, arms it and disarms the other.
  void selectByPosition(int position);
  void moveDown();
  void moveUp();
  // Opens the entry of the position (nothing at position 0); false when nothing opened.
  bool activate();
  // A tap on an entry: true when it opened (it was armed); `unselectOnOpen` is the family's behaviour.
  bool tap(int position, bool unselectOnOpen);
  void clear();

  int position() const { return position_; }
  bool armed(int position) const { return position == kAchievements ? armed_[0] : armed_[1]; }
  KelMenuItemLabel* entry(int position) const { return position == kAchievements ? achievements_ : leaderboards_; }
  sg2d::SGLabelTTF* description() const { return description_; }

 private:
  static void open(int position);

  KelMenuItemLabel* achievements_ = nullptr;
  KelMenuItemLabel* leaderboards_ = nullptr;
  sg2d::SGLabelTTF* description_ = nullptr;
  sg2d::Color3B colour_;
  int position_ = kNone;
  bool armed_[2] = {false, false};
};

class GameCenterSection : public KelLayer {
 public:
  static inline const sg2d::Color3B kEntryColour{0, 179, 255};

  static sg2d::SGScene* scene();
  static GameCenterSection* create();
  bool init() override;

  void selectAchievements(sg2d::SGObject* sender = nullptr);
  void selectLeaderboards(sg2d::SGObject* sender = nullptr);
  void selectByPosition(int position) { entries_.selectByPosition(position); }
  void moveFocusDown() override { entries_.moveDown(); }
  void moveFocusUp() override { entries_.moveUp(); }
  void activateFocused() override { entries_.activate(); }
  void onBackKey() override { goBack(); }
  virtual void goBack(sg2d::SGObject* sender = nullptr);

  const GameCenterEntries& entries() const { return entries_; }
  sg2d::SGMenu* menu() const { return menu_; }

 private:
  GameCenterEntries entries_;
  sg2d::SGMenu* menu_ = nullptr;
};

class HFGameCenterSection : public KelLayerEventHandler {
 public:
  static inline const sg2d::Color3B kFamilyColour{220, 130, 0};

  static sg2d::SGScene* scene();
  static HFGameCenterSection* create();
  bool init() override;

  void selectAchievements(sg2d::SGObject* sender = nullptr);
  void selectLeaderboards(sg2d::SGObject* sender = nullptr);
  void selectByPosition(int position) { entries_.selectByPosition(position); }
  void moveFocusDown() override { entries_.moveDown(); }
  void moveFocusUp() override { entries_.moveUp(); }
  void activateFocused() override;
  void onBackKey() override { goBack(); }
  virtual void goBack(sg2d::SGObject* sender = nullptr);
  const char* getHandlerName() override { return "HFGameCenterSection"; }

  const GameCenterEntries& entries() const { return entries_; }
  sg2d::SGMenu* menu() const { return menu_; }

 private:
  GameCenterEntries entries_;
  sg2d::SGMenu* menu_ = nullptr;
};
