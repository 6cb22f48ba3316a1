// The achievements and leaderboards wrapper: signs the local player in, keeps the player's achievements and
// their descriptions, reports achievements and scores, keeps the reports that failed and sends them again
// after the next sign-in, and shows the engine-drawn achievements or leaderboards page over the running scene.
//
// UI thread only: every call, and every completion of the service (the service queues them to the UI
// thread's next frame), so the caches, the failed-report sets and the flags have one owner. Other threads
// reach it through SocialManager, which queues their reports here.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "GameServiceBackend.h"

namespace sg2d {
class SGScene;
}

class GameCenter {
 public:
  static constexpr const char* kEnableUiNotification = "enableGameCenterUINotif";
  static constexpr int kViewStateLeaderboards = 0;
  static constexpr int kViewStateAchievements = 1;

  // Makes the page (autoreleased scene, or null when it cannot be made) for a view state.
  using PageFactory = std::function<sg2d::SGScene*(GameCenter& owner, int viewState)>;

  // The shared instance: created on first use (on the UI thread, at start-up) over the local service in
  // Documents. Tests install their own.
  static GameCenter& sharedInstance();
  static void installSharedInstance(std::unique_ptr<GameCenter> instance);

  // Asks reachability for the internet connection's status, then signs in.
  explicit GameCenter(std::shared_ptr<GameServiceBackend> backend);
  // The same with the reachability answer given (0 not reachable, 1 Wi-Fi or wired, 2 WWAN).
  GameCenter(std::shared_ptr<GameServiceBackend> backend, int reachabilityStatus);
  ~GameCenter();
  GameCenter(const GameCenter&) = delete;
  GameCenter& operator=(const GameCenter&) = delete;

  bool isGameCenterAvailable() const;

  // Sign-in.
  void registerForAuthenticationNotification();
  void authenticationChanged();
  void authenticateGameCenter(bool reachable);
  void authenticateLocalPlayer();

  // Achievements.
  void loadAchievements();
  void retrieveAchievementMetadata();
  // The cached percentage of an identifier, creating a 0 entry when missing.
  double getAchievementForIdentifier(const std::string& identifier);
  void reportAchievementIdentifier(const std::string& identifier, double percent);
  double getAchievementFailedForIdentifier(const std::string& identifier);
  void reportAchievementFailedIdentifier(const std::string& identifier);
  void loadAchievementsFailed();
  void resetAchievements();
  void displayAchievementWith(const std::string&) {}

  // Scores.
  void reportScoreForCategory(int64_t value, const std::string& leaderboard);
  void reportScoreForLeaderboardID(int64_t value, const std::string& leaderboard);
  void loadScoreFailed();

  // The page.
  void showAchievementsMenu();
  void showLeaderboardMenu();
  void displayGameCenterMenu();
  void gameCenterViewControllerDidFinish();
  void dismissModalView();
  // The desktop has no software keyboard to drop.
  void forceDeteleSoftwareKeyborad() {}
  void setPageFactory(PageFactory factory) { pageFactory_ = std::move(factory); }

  // State, for the pages and tests.
  bool isAuthenticated() const { return auth_; }
  bool isNetworkReachable() const { return networkReachable_; }
  bool isLoaded() const { return loaded_; }
  bool isGameCenterEnabled() const { return enableGameCenter_; }
  bool achievementReportsFailed() const { return !achievementsFailed_.empty(); }
  bool scoreReportsFailed() const { return !scoreFailed_.empty(); }
  const std::map<std::string, double>& achievementsDictionary() const { return achievementsDictionary_; }
  const std::map<std::string, double>& achievementsFailed() const { return achievementsFailed_; }
  const std::map<std::string, int64_t>& scoreFailed() const { return scoreFailed_; }
  const std::map<std::string, ServiceAchievementDescription>& descDictionary() const { return descDictionary_; }
  sg2d::SGScene* gameCenterViewController() const { return view_; }
  int viewState() const { return viewState_; }
  bool isViewPresented() const { return presented_; }
  GameServiceBackend& backend() { return *backend_; }
  // False once this wrapper is gone; pages and completions hold it.
  std::shared_ptr<bool> aliveToken() const { return alive_; }

 private:
  void loadEverything();
  void sendAchievement(const std::string& identifier, double percent, bool fresh);
  void sendScore(int64_t value, const std::string& leaderboard);
  void rememberFailedScore(const std::string& leaderboard, int64_t value);
  void showPage(int viewState, const char* what);
  void keepView(sg2d::SGScene* view);

  std::shared_ptr<GameServiceBackend> backend_;
  // Completions may arrive after this object is gone (tests replace the shared instance); they check it.
  std::shared_ptr<bool> alive_;
  bool auth_ = false;
  bool networkReachable_ = false;
  bool loaded_ = false;
  bool enableGameCenter_ = false;
  std::map<std::string, double> achievementsDictionary_;
  std::map<std::string, double> achievementsFailed_;
  std::map<std::string, int64_t> scoreFailed_;
  std::map<std::string, ServiceAchievementDescription> descDictionary_;
  sg2d::SGScene* view_ = nullptr;
  int viewState_ = kViewStateAchievements;
  bool presented_ = false;
  PageFactory pageFactory_;
};
