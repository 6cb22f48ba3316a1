// The screen after a game: the new high score with its report to the leaderboard, or every achievement in
// pages of five with the new ones highlighted. Back leads from the score to the list (when something new was
// unlocked), and from there to the main menu with the new flags cleared. Some sibling titles post each new
// achievement to the microblog account the sign-in left behind.
#pragma once

#include <array>
#include <set>
#include <string>

#include "KelLayer.h"
#include "twitter_client.h"

namespace sg2d {
class SGLabelTTF;
class SGMenuItem;
class SGScene;
}  // namespace sg2d

class AchievementsScreen : public KelLayer {
 public:
  static constexpr int kRowsPerPage = 5;
  static constexpr const char* kBackground = "cn_menu_achievements";

  static sg2d::SGScene* scene();
  static AchievementsScreen* create();
  bool init() override;

  // The text of "score" with its first "X" replaced by the score (a text without one is shown as it is).
  static std::string scoreText(const std::string& text, int score);
  // Pages of five, at least one.
  static int pageCount();

  void showPage(int page);
  void previousPage(sg2d::SGObject* sender = nullptr);
  void nextPage(sg2d::SGObject* sender = nullptr);
  void moveFocusLeft() override;
  void moveFocusRight() override;
  void moveFocusUp() override {}
  void moveFocusDown() override {}
  void activateFocused() override { goBack(); }
  void onBackKey() override { goBack(); }
  virtual void goBack(sg2d::SGObject* sender = nullptr);
  // Posts a status through the screen's own client; false (logged) when it fails.
  bool postAchievement(const std::string& text);

  // What tests and the layout read.
  bool isHighScoreMode() const { return highScoreMode_; }
  bool isListMode() const { return listMode_; }
  int currentPage() const { return page_; }
  bool autoPosts() const { return autoPost_; }
  sg2d::SGLabelTTF* titleLabel(int row) const { return titles_[row]; }
  sg2d::SGLabelTTF* pointsLabel(int row) const { return points_[row]; }
  sg2d::SGLabelTTF* pageLabel() const { return pageLabel_; }
  sg2d::SGLabelTTF* scoreLabel() const { return scoreLabel_; }
  sg2d::SGMenuItem* previousButton() const { return previous_; }
  sg2d::SGMenuItem* nextButton() const { return next_; }
  sg2d::SGMenuItem* backButton() const { return back_; }
  TwitterClient& client() { return client_; }

 private:
  void buildHighScore();
  void buildList();
  void setUpAutoPost();
  void addBackMenu(sg2d::SGMenuItem* left, sg2d::SGMenuItem* right, int z);
  sg2d::SGPoint backPosition() const;
  // Leaves for the scene, or stays (false) when this build has none.
  bool leaveFor(sg2d::SGScene* next);

  bool highScoreMode_ = false;
  bool listMode_ = false;
  int page_ = 0;
  int largeFontSize_ = 20;
  bool autoPost_ = false;
  std::array<sg2d::SGLabelTTF*, kRowsPerPage> titles_{};
  std::array<sg2d::SGLabelTTF*, kRowsPerPage> points_{};
  sg2d::SGLabelTTF* pageLabel_ = nullptr;
  sg2d::SGLabelTTF* scoreLabel_ = nullptr;
  sg2d::SGMenuItem* previous_ = nullptr;
  sg2d::SGMenuItem* next_ = nullptr;
  sg2d::SGMenuItem* back_ = nullptr;
  TwitterClient client_;
  std::set<int> posted_;  // achievements already posted from this screen
};
