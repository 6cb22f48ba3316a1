// The game service's file where its merge is its own: two processes reporting at once keep each other's
// records, reports taken while the file is locked are named in the service's words and land in order, and a
// file that cannot be read keeps the run's records in memory. The rest of its saving is the keeper's.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "../child_process.h"
#include "SGFileKeeper.h"
#include "service_env.h"

using namespace service_env;

namespace {

const std::string kHead = "corvane-game-service 1\n";

// Completions run at once: a child process has no UI queue worth draining.
void runNow(std::function<void()> work) { work(); }

using childtest::namesIn;

// Waits for every pending save; a test looks at a file only after this.
bool saved() { return sg2d::sgSaveEverything(std::chrono::seconds(30)); }


GameServiceStore storeIn(const fs::path& path, std::string* report) {
  const std::string text = readFile(path);
  GameServiceStore store;
  GameServiceStore::salvage(reinterpret_cast<const uint8_t*>(text.data()), text.size(), store, *report);
  return store;
}

class GameServiceFile : public ServiceTest {};

// Two processes share the file, each with its own service, reporting at the same moment: every record
// reaches its highest value, whoever reported it.
TEST_F(GameServiceFile, TwoProcessesReportingAtOnceKeepEachOthersRecords) {
  constexpr int kRounds = 80;
  const fs::path path = storePath();
  int gate[2];
  ASSERT_EQ(::pipe(gate), 0);
  std::vector<pid_t> children;
  for (int who = 0; who < 2; ++who) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::close(gate[1]);
      char c;
      while (::read(gate[0], &c, 1) < 0 && errno == EINTR) {
      }
      LocalGameService service(path.string(), nullptr, runNow);
      bool refused = false;
      const auto answer = [&](bool ok) { refused |= !ok; };
      const std::string me = "P" + std::to_string(who);
      for (int i = 1; i <= kRounds; ++i) {
        service.reportAchievement(me + "_A" + std::to_string(i % 4), i, answer);
        service.reportScore(me + "_S" + std::to_string(i % 3), i * 10, 0, answer);
        // Both raise the same records, in turn ahead of each other.
        service.reportScore("SHARED", i * 2 + who, 0, answer);
        service.reportAchievement("SHARED_A", i - who * 0.5, answer);
        // Saved every few rounds, each time over what the other wrote (or later, when the other holds the lock).
        if (i % 4 == 0) sg2d::sgSaveEverything(std::chrono::milliseconds(10));
      }
      // One saved here and lost by the other's write is what this looks for.
      ::_exit(!refused && sg2d::sgSaveEverything(std::chrono::seconds(30)) ? 0 : 1);
    }
    ASSERT_GT(pid, 0);
    children.push_back(pid);
  }
  ::close(gate[0]);
  ::close(gate[1]);  // both start now
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }

  std::map<std::string, double> achievements{{"SHARED_A", kRounds}};
  std::map<std::string, int64_t> scores{{"SHARED", kRounds * 2 + 1}};
  for (int who = 0; who < 2; ++who)
    for (int i = 1; i <= kRounds; ++i) {
      const std::string me = "P" + std::to_string(who);
      achievements[me + "_A" + std::to_string(i % 4)] = i;
      scores[me + "_S" + std::to_string(i % 3)] = i * 10;
    }
  std::string report;
  const GameServiceStore final = storeIn(path, &report);
  EXPECT_EQ(report, "");
  EXPECT_EQ(final.achievements, achievements);
  EXPECT_EQ(final.bestScores, scores);
}

// Reports made while another program holds the file's lock are answered at once; the end of the run names them
// in the service's words, the latest first; and once the lock is free they land merged in the order they were
// made: the reset drops the achievement reported before it and keeps the one after.
TEST_F(GameServiceFile, ReportsTakenWhileTheFileIsLockedAreNamedAndLandInOrder) {
  const fs::path path = storePath();
  LocalGameService service(path.string(), nullptr, nullptr);
  service.reportAchievement("CORVANE_002", 50, nullptr);
  service.reportScore("LB_EASY", 10, 0, nullptr);
  ASSERT_TRUE(saved());

  HeldLock lock(path);
  ASSERT_TRUE(lock.held());
  std::vector<bool> answers;
  const auto answer = [&](bool ok) { answers.push_back(ok); };
  service.resetAchievements(answer);
  service.reportAchievement("CORVANE_001", 100, answer);
  service.reportScore("LB_EASY", 20, 0, answer);
  service.reportScore("", 3, 0, answer);
  drainUi();
  EXPECT_EQ(answers, std::vector<bool>(4, true));

  ::testing::internal::CaptureStdout();
  EXPECT_FALSE(sg2d::sgFinishSaving(std::chrono::milliseconds(50)));
  const auto lines = linesNaming(::testing::internal::GetCapturedStdout(), path.string());
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find(": not saved: score *, score LB_EASY, achievement CORVANE_001, reset of the achievements "
                          "(another program holds the lock"),
            std::string::npos)
      << lines[0];

  lock.release();
  EXPECT_TRUE(saved());
  EXPECT_EQ(readFile(path), kHead + "achievement CORVANE_001 100\nscore * 3\nscore LB_EASY 20\n");
}

// A file that turns into one that cannot be read after the start is never written over (as every player's
// file, in the saved files' table): the reports still succeed, and the run's records live on in memory.
TEST_F(GameServiceFile, ReportsGoOnInMemoryWhenTheFileBecomesUnreadable) {
  const struct {
    const char* what;
    std::function<void(const fs::path&)> make;
  } cases[] = {
      {"a FIFO", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path folder = root_ / (std::string("case-") + std::to_string(&c - cases));
    fs::create_directory(folder);
    const fs::path path = folder / LocalGameService::kStoreFileName;
    LocalGameService service(path.string(), nullptr, nullptr);
    service.reportScore("LB_EASY", 10, 0, nullptr);
    ASSERT_TRUE(saved());
    fs::remove(path);
    c.make(path);
    struct stat before{};
    ASSERT_EQ(::lstat(path.c_str(), &before), 0);

    ::testing::internal::CaptureStdout();
    std::vector<bool> answers;
    const auto answer = [&](bool ok) { answers.push_back(ok); };
    service.reportScore("LB_HARD", 20, 0, answer);
    // Held from the save that finds it so: what it keeps in memory is not waited for.
    const bool savedThen = saved();
    service.reportScore("LB_HARD", 30, 0, answer);
    service.resetAchievements(answer);
    const bool savedLater = saved();
    const std::string log = ::testing::internal::GetCapturedStdout();
    drainUi();

    EXPECT_TRUE(savedThen);
    EXPECT_TRUE(savedLater);
    EXPECT_EQ(answers, std::vector<bool>(3, true)) << "reports go on in memory";
    EXPECT_TRUE(service.leavesFileAlone());
    struct stat after{};
    ASSERT_EQ(::lstat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
    if (S_ISDIR(after.st_mode)) {
      EXPECT_TRUE(fs::is_empty(path));
    }
    EXPECT_EQ(namesIn(folder), (std::vector<std::string>{LocalGameService::kStoreFileName,
                                                          std::string(LocalGameService::kStoreFileName) + ".lock"}))
        << "nothing kept aside or left half-written beside it";
    const auto lines = linesNaming(log, path.string());
    ASSERT_EQ(lines.size(), 1u) << log;
    EXPECT_NE(lines[0].find("not a regular file"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("are not saved"), std::string::npos) << lines[0];
    std::vector<ServiceScore> scores;
    service.loadBestScores([&](std::vector<ServiceScore> list, bool) { scores = std::move(list); });
    drainUi();
    ASSERT_EQ(scores.size(), 2u);
    EXPECT_EQ(scores[1].leaderboard, "LB_HARD");
    EXPECT_EQ(scores[1].value, 30);
  }
}

}  // namespace
