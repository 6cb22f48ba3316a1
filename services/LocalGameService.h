// The achievements and leaderboards service of the desktop: the local player is always signed in, and what
// is reported is kept in one small text file in Documents. Reports never lower what is stored (an
// achievement keeps its highest percentage, a leaderboard its best score), so resending is harmless.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "GameServiceBackend.h"

// The stored reports. File format (UTF-8 free, one record per line, each line ending in '\n'):
//   corvane-game-service 1
//   achievement <identifier> <percent>        percent: 0..100, up to six decimals
//   score <leaderboard> <value>               leaderboard "*" is the default one; value: signed 64-bit
// Identifiers are 1..64 characters of A-Z a-z 0-9 _ . -
struct GameServiceStore {
  std::map<std::string, double> achievements;
  std::map<std::string, int64_t> bestScores;

  static constexpr std::size_t kMaxBytes = 64 * 1024;
  static constexpr std::size_t kMaxEntries = 1024;
  static constexpr std::size_t kMaxIdentifier = 64;

  // False with a reason (and `out` untouched) for anything but a well-formed store within the limits.
  static bool parse(const uint8_t* data, std::size_t size, GameServiceStore& out, std::string* error);
  std::string serialise() const;
  static bool isValidIdentifier(const std::string& identifier);
};

class LocalGameService : public GameServiceBackend {
 public:
  // Runs a completion later on the UI thread.
  using Poster = std::function<void(std::function<void()>)>;
  using DescriptionSource = std::function<std::vector<ServiceAchievementDescription>()>;

  static constexpr const char* kStoreFileName = "game_service.txt";
  // The setting that overrides the player's display name (the login name otherwise).
  static constexpr const char* kPlayerNameKey = "playerName";

  // Reads the store at `storePath`. A store that cannot be parsed is moved aside to `storePath` +
  // ".corrupt" (kept for the user) and the service starts empty; loadError() says why.
  LocalGameService(std::string storePath, DescriptionSource descriptions, Poster post);
  // The store in Documents, completions on the application's UI queue.
  static std::string defaultStorePath();

  void setAuthenticateHandler(std::function<void(bool authenticated)> handler) override;
  void setAuthenticationChangedHandler(std::function<void()> handler) override;
  void signInAgain() override;
  bool isAuthenticated() const override { return true; }
  std::string playerDisplayName() const override;

  void loadAchievements(std::function<void(std::vector<ServiceAchievement>, bool ok)> done) override;
  void loadAchievementDescriptions(
      std::function<void(std::vector<ServiceAchievementDescription>, bool ok)> done) override;
  void reportAchievement(const std::string& identifier, double percent, Done done) override;
  void reportScore(const std::string& leaderboard, int64_t value, int64_t context, Done done) override;
  void resetAchievements(Done done) override;
  void loadBestScores(std::function<void(std::vector<ServiceScore>, bool ok)> done) override;


  const std::string& loadError() const { return loadError_; }
  const std::string& storePath() const { return path_; }
  // How many times the store file was written (reports that changed nothing write nothing).
  int writeCount() const;

  // Tests: the next `count` achievement or score reports fail as a lost connection would, storing nothing.
  void failNextReportsForTesting(int count);

 private:
  bool takeInjectedFailure();
  // Writes the store; on failure restores `before` so memory matches the file.
  bool commit(const GameServiceStore& before);
  void post(std::function<void()> work) { post_(std::move(work)); }

  mutable std::mutex lock_;
  std::string path_;
  DescriptionSource descriptions_;
  Poster post_;
  GameServiceStore store_;
  std::string loadError_;
  std::function<void(bool)> authHandler_;
  std::function<void()> changedHandler_;
  int failNext_ = 0;
  int writes_ = 0;
};
