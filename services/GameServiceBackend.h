// What the achievements and leaderboards wrapper needs of a service: a signed-in player, the player's
// achievements and their descriptions, achievement and score reports, a reset, and the best scores for the
// leaderboards page. Every completion runs later on the UI thread (at its next frame), never inside the call.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct ServiceAchievement {
  std::string identifier;
  double percentComplete = 0;
};

struct ServiceAchievementDescription {
  std::string identifier;
  std::string title;
  int points = 0;
};

struct ServiceScore {
  std::string leaderboard;  // "" is the service's default leaderboard
  int64_t value = 0;
};

class GameServiceBackend {
 public:
  using Done = std::function<void(bool ok)>;

  virtual ~GameServiceBackend() = default;

  // Starts the sign-in; the handler runs with the result, and again each time the player signs in afresh.
  virtual void setAuthenticateHandler(std::function<void(bool authenticated)> handler) = 0;
  // Runs whenever the signed-in state changes after the first sign-in.
  virtual void setAuthenticationChangedHandler(std::function<void()> handler) = 0;
  // The player signs in afresh (the application came back to the foreground): the handler runs again.
  virtual void signInAgain() = 0;
  virtual bool isAuthenticated() const = 0;
  virtual std::string playerDisplayName() const = 0;

  virtual void loadAchievements(std::function<void(std::vector<ServiceAchievement>, bool ok)> done) = 0;
  virtual void loadAchievementDescriptions(
      std::function<void(std::vector<ServiceAchievementDescription>, bool ok)> done) = 0;
  virtual void reportAchievement(const std::string& identifier, double percent, Done done) = 0;
  virtual void reportScore(const std::string& leaderboard, int64_t value, int64_t context, Done done) = 0;
  virtual void resetAchievements(Done done) = 0;
  // The best score of each leaderboard that has one, sorted by leaderboard.
  virtual void loadBestScores(std::function<void(std::vector<ServiceScore>, bool ok)> done) = 0;
};
