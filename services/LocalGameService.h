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
#include "SGFileKeeper.h"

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
  // The longest `report` salvage() gives.
  static constexpr std::size_t kMaxReport = 240;

  // Reads every record that reads into `out` (replaced), at most kMaxEntries of them (the first ones) and no
  // more than serialise() fits in kMaxBytes. True when the text was a store in its own form; otherwise
  // `report` names the lines dropped and what else was wrong (at most kMaxReport bytes), and the file is
  // worth keeping as it was before it is written back. An empty text is an empty store.
  static bool salvage(const uint8_t* data, std::size_t size, GameServiceStore& out, std::string& report);
  std::string serialise() const;
  std::size_t size() const { return achievements.size() + bestScores.size(); }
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

  // Reads the store at `storePath` (a symbolic link is followed, and stays). A store with lines that do not
  // read keeps the rest, and is mended soon: the file as it was is kept beside it (.corrupt, .corrupt.2, ...).
  // A store that is there but cannot be read (or whose copy cannot be kept) is left as it is for the whole
  // run: reports then live in memory only, and succeed (sending them again could not save them either).
  // Reports are saved a moment later, away from the caller's thread; a report is answered as soon as it is
  // taken, and sg2d::sgSaveEverything() waits for the saves.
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

  // Nothing is written to the file in this run: it could not be read, or since became unreadable.
  bool leavesFileAlone() const { return file_.held(); }
  const std::string& storePath() const { return file_.path(); }
  // How many times the store file was written (reports that changed nothing write nothing).
  int writeCount() const { return file_.writes(); }

  // Tests: the next `count` achievement or score reports fail as a lost connection would, storing nothing.
  void failNextReportsForTesting(int count);

 private:
  struct Report;
  bool takeInjectedFailure();
  // Takes a report or reset into memory, to be saved soon; false when it would make a store the next start
  // cannot read whole. Caller holds lock_.
  bool record(const std::string& name, const Report& report);
  void post(std::function<void()> work) { post_(std::move(work)); }

  mutable std::mutex lock_;
  DescriptionSource descriptions_;
  Poster post_;
  std::function<void(bool)> authHandler_;
  std::function<void()> changedHandler_;
  int failNext_ = 0;
  sg2d::SGKeptFile<GameServiceStore> file_;
};
