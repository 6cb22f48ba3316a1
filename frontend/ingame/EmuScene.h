// A game of this title with the in-game menu: the high-score and achievement events of the running game
// become saved progress and unlocked achievements.
#pragma once

#include <deque>

#include "CommonEmuScene.h"

namespace sg2d {
class SGScene;
}

class EmuScene : public CommonEmuScene {
 public:
  // Ship achievements: choosing each of the six ships once unlocks this one.
  static constexpr int kAllShipsAchievement = 0;
  static constexpr int kMultiplayerAchievement = 12;
  static constexpr const char* kMissionUnlockFile = "missionunlock";

  // A new scene holding a new EmuScene (null when it cannot be made).
  static sg2d::SGScene* scene();
  static EmuScene* create();

  void buildMenu() override;
  void onMultiplayerStarted() override;
  virtual void onEmuHighScore(int score, int secondValue);
  virtual void onEmuAchievement(int id);
  void emuHighScore(int score, int secondValue) override { onEmuHighScore(score, secondValue); }
  void emuAchievement(int id) override { onEmuAchievement(id); }

  // Scheduled steps.
  void handleHighScore(float dt);
  void handleAchievements(float dt);

  // What one achievement event does (mission bits, the ships, the stage achievements).
  static void applyAchievement(int id);
  // What one score does: the score achievements, the last one only in a multiplayer game.
  static void applyScore(int score, bool multiplayer);

  int getPendingScore() const { return pendingScore_; }
  size_t pendingAchievementCount() const { return pendingAchievements_.size(); }

 private:
  // Every achievement event waits here until the scheduled step handles it: the hooks post each one once
  // per process, so none may be dropped.
  std::deque<int> pendingAchievements_;
  int pendingScore_ = 0;
};
