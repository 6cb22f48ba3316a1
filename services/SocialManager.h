// The front end's one entry to the achievements and leaderboards service and to outside web pages. Scenes
// and the achievement model set a few values and call an operation; reports from any thread are queued to
// the UI thread, each carrying its own identifier, percentage or score.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "SGObject.h"

namespace sg2d {
class SGNode;
}

class SocialManager : public sg2d::SGObject {
 public:
  static SocialManager& getInstance();

  // What a score report goes to. `report` false: no report at all; an empty identifier is the service's
  // default leaderboard.
  struct Leaderboard {
    bool report = true;
    std::string identifier;
  };
  static Leaderboard leaderboardFor(int appId, int titleId, int subTitleType, bool storyMode, int difficulty,
                                    bool fastMode);

  void setSubTitleType(int32_t type);
  void setStoryMode(bool story);
  void setDifficulty(int32_t difficulty);
  void setFastMode(bool fast);
  void setAchievementId(const char* identifier);
  void setAchievementPercent(float percent);
  void setScore(int32_t score);
  void setPageUrl(const char* url);
  void setAppUrl(const char* url);

  // Keeps the section (retained) with its key navigation off while the page is up (a front-end base layer
  // has navigation; other nodes are only kept); enableSectionNavigation turns it back on and lets it go.
  void setSection(sg2d::SGNode* section);
  void enableSectionNavigation();
  sg2d::SGNode* getSection() const;

  void showAchievements();
  void showLeaderboards();
  // With the identifier and percentage set last.
  void reportAchievement();
  void reportAchievement(const std::string& identifier, float percent);
  // With the score set last / with its own score, to the board of the current title and difficulty.
  void reportScore();
  void reportScore(int32_t score);
  void resetAchievements();
  bool isGameCenterAvailable();

  void openPageUrl();
  // The desktop has no application links: the page URL opens instead.
  void openAppUrl();
  void openDeveloperPage();
  void openReviewPage() {}
  bool canOpenAppUrl() const { return false; }

  // Tests: queued achievement reports go to this sink (still on the UI thread) instead of the wrapper.
  static void setAchievementSinkForTesting(std::function<void(const std::string& identifier, float percent)> sink);

  std::string getPageUrl() const;
  std::string getAppUrl() const;

 private:
  SocialManager() = default;
  void queueScore(int32_t score);

  mutable std::mutex lock_;
  int32_t subTitleType_ = -1;
  bool storyMode_ = false;
  int32_t difficulty_ = 0;
  bool fastMode_ = false;
  std::string achievementId_;
  float achievementPercent_ = 0;
  int32_t score_ = 0;
  std::string pageUrl_;
  std::string appUrl_;
  sg2d::SGNode* section_ = nullptr;
};
