// The game service's file as the system treats it: one that is there but cannot be read is left exactly as
// it is, two processes reporting at once keep each other's records, and a linked file stays linked.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "../child_process.h"
#include "service_env.h"

using namespace service_env;

namespace {

const std::string kHead = "corvane-game-service 1\n";

// Completions run at once: a child process has no UI queue worth draining.
void runNow(std::function<void()> work) { work(); }

using childtest::namesIn;

// Runs `body` in a child process with its standard output (where the service's messages go) in `log`.
int inChild(const fs::path& log, const std::function<int()>& body) { return childtest::inChild(log, 1, body); }

GameServiceStore storeIn(const fs::path& path, std::string* report) {
  const std::string text = readFile(path);
  GameServiceStore store;
  GameServiceStore::salvage(reinterpret_cast<const uint8_t*>(text.data()), text.size(), store, *report);
  return store;
}

class GameServiceFile : public ServiceTest {};

// A file that is there but was not read is never renamed or written over in that run, however many reports
// come, and one line says why and that nothing is saved. The reports still work for the session.
TEST_F(GameServiceFile, AFileThatCannotBeReadIsLeftAsItIs) {
  const bool root = ::geteuid() == 0;
  std::string large = kHead;
  for (int i = 0; large.size() <= GameServiceStore::kMaxBytes; ++i)
    large += "score LB_" + std::to_string(i) + " " + std::to_string(i) + "\n";
  const std::string stored = kHead + "achievement CORVANE_001 100\nscore LB_EASY 900\n";
  std::vector<int> spareHandles;  // the child's, while it has none left

  struct Case {
    const char* what;
    std::function<void(const fs::path&)> make;
    std::function<bool()> prepareChild;  // in the child, before the service starts
    const char* reason;
  };
  const Case cases[] = {
      {"a folder", [](const fs::path& p) { fs::create_directory(p); }, [] { return true; }, "not a regular file"},
      {"a FIFO", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); }, [] { return true; },
       "not a regular file"},
      {"larger than the limit", [&](const fs::path& p) { std::ofstream(p, std::ios::binary) << large; },
       [] { return true; }, "larger than"},
      {"no file handles left", [&](const fs::path& p) { std::ofstream(p, std::ios::binary) << stored; },
       [&] {
         rlimit limit{64, 64};
         if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) return false;
         for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) spareHandles.push_back(fd);
         return errno == EMFILE;
       },
       "Too many open files"},
      {"no permission",
       [&](const fs::path& p) {
         std::ofstream(p, std::ios::binary) << stored;
         // Root reads any file: the child takes another user's place over root's private file. Others
         // lock themselves out of their own file.
         fs::permissions(p, root ? fs::perms::owner_read | fs::perms::owner_write : fs::perms::none);
       },
       [&] {
         return !root || childtest::becomeNobody();
       },
       "Permission denied"},
  };
  // The folder is open to the child whoever it runs as, so that a rename or a write would succeed there.
  fs::permissions(root_, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path folder = root_ / (std::string("case-") + std::to_string(&c - cases));
    fs::create_directory(folder);
    fs::permissions(folder, fs::perms::all);
    const fs::path path = folder / LocalGameService::kStoreFileName;
    c.make(path);
    struct stat before{};
    ASSERT_EQ(::lstat(path.c_str(), &before), 0);
    const std::string bytes = fs::is_regular_file(path) ? readFile(path) : std::string();
    const fs::path log = root_ / "log";

    const int status = inChild(log, [&] {
      if (!c.prepareChild()) return 2;
      LocalGameService service(path.string(), nullptr, runNow);
      if (!service.leavesFileAlone()) return 3;
      int failed = 0;
      const auto count = [&](bool ok) { failed += !ok; };
      service.reportAchievement("CORVANE_002", 50, count);
      service.reportScore("LB_HARD", 70, 0, count);
      std::vector<ServiceAchievement> held;
      service.loadAchievements([&](std::vector<ServiceAchievement> list, bool) { held = std::move(list); });
      if (held.size() != 1 || held[0].identifier != "CORVANE_002" || held[0].percentComplete != 50) return 4;
      // Handles come back, the run goes on: still nothing is written.
      for (int fd : spareHandles) ::close(fd);
      service.resetAchievements(count);
      service.reportScore("LB_HARD", 80, 0, count);
      service.loadAchievements([&](std::vector<ServiceAchievement> list, bool) { held = std::move(list); });
      if (!held.empty()) return 5;
      return failed == 0 ? 0 : 6;
    });
    EXPECT_EQ(status, 0);

    EXPECT_EQ(namesIn(folder), std::vector<std::string>{LocalGameService::kStoreFileName})
        << "nothing renamed, copied, locked or written beside it";
    struct stat after{};
    EXPECT_EQ(::lstat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_mtime, before.st_mtime);
    if (S_ISREG(after.st_mode)) {
      EXPECT_EQ(readFile(path), bytes);
    } else if (S_ISDIR(after.st_mode)) {
      EXPECT_TRUE(fs::is_empty(path));
    }
    const auto lines = [&] {
      std::vector<std::string> found;
      std::istringstream in(readFile(log));
      for (std::string line; std::getline(in, line);)
        if (line.find(path.string()) != std::string::npos) found.push_back(line);
      return found;
    }();
    EXPECT_EQ(lines.size(), 1u) << readFile(log);
    for (const std::string& line : lines) {
      EXPECT_NE(line.find(c.reason), std::string::npos) << line;
      EXPECT_NE(line.find("nothing is saved"), std::string::npos) << line;
    }
  }
}

// A damaged file whose copy cannot be kept is not written over either: here the child may write small files
// only, so the short rewrite would succeed where the copy of the long original fails.
TEST_F(GameServiceFile, ADamagedFileWhoseCopyCannotBeKeptIsLeftAsItIs) {
  const fs::path path = storePath();
  const std::string damaged = kHead + "score LB_EASY 5\nmedal " + std::string(4000, 'x') + " 1\n";
  std::ofstream(path, std::ios::binary) << damaged;
  const fs::path log = root_ / "log";
  const int status = inChild(log, [&] {
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{1000, 1000};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
    LocalGameService service(path.string(), nullptr, runNow);
    if (!service.leavesFileAlone()) return 3;
    bool ok = false;
    service.reportScore("LB_HARD", 7, 0, [&](bool r) { ok = r; });
    std::vector<ServiceScore> scores;
    service.loadBestScores([&](std::vector<ServiceScore> list, bool) { scores = std::move(list); });
    // What read is there for the session, with the report.
    if (!ok || scores.size() != 2 || scores[0].value != 5 || scores[1].value != 7) return 4;
    return 0;
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(readFile(path), damaged);
  EXPECT_EQ(namesIn(documents()), (std::vector<std::string>{LocalGameService::kStoreFileName,
                                                             std::string(LocalGameService::kStoreFileName) + ".lock"}));
  std::vector<std::string> lines;
  std::istringstream in(readFile(log));
  for (std::string line; std::getline(in, line);)
    if (line.find(path.string()) != std::string::npos) lines.push_back(line);
  ASSERT_EQ(lines.size(), 1u) << readFile(log);
  EXPECT_NE(lines[0].find("line 3: unknown record"), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("no copy could be kept"), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("nothing is saved"), std::string::npos) << lines[0];
}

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
      // A report that found the lock taken for too long failed and is sent again, as the wrapper resends;
      // one lost while it said it succeeded is what this looks for.
      bool gaveUp = false;
      const auto send = [&](const std::function<void(GameServiceBackend::Done)>& report) {
        bool ok = false;
        for (int tries = 0; !ok && tries < 20; ++tries) report([&](bool r) { ok = r; });
        gaveUp |= !ok;
      };
      const std::string me = "P" + std::to_string(who);
      for (int i = 1; i <= kRounds && !gaveUp; ++i) {
        send([&](auto done) { service.reportAchievement(me + "_A" + std::to_string(i % 4), i, done); });
        send([&](auto done) { service.reportScore(me + "_S" + std::to_string(i % 3), i * 10, 0, done); });
        // Both raise the same records, in turn ahead of each other.
        send([&](auto done) { service.reportScore("SHARED", i * 2 + who, 0, done); });
        send([&](auto done) { service.reportAchievement("SHARED_A", i - who * 0.5, done); });
      }
      ::_exit(gaveUp ? 1 : 0);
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

// A store that is a symbolic link (to a relative or an absolute target) stays one: the file it names takes
// the reports, its lock and any copy of damage; nothing is made beside the link.
TEST_F(GameServiceFile, ALinkedStoreStaysLinked) {
  const fs::path real = root_ / "elsewhere" / "scores.txt";
  for (const bool relative : {true, false}) {
    SCOPED_TRACE(relative ? "relative" : "absolute");
    fs::remove_all(documents());
    fs::remove_all(real.parent_path());
    fs::create_directories(documents());
    fs::create_directories(real.parent_path());
    const std::string damaged = kHead + "score LB_EASY 300\nscore LB_EASY xyz\n";
    std::ofstream(real, std::ios::binary) << damaged;
    const fs::path linkTarget = relative ? fs::path("../elsewhere/scores.txt") : real;
    fs::create_symlink(linkTarget, storePath());
    {
      LocalGameService service(storePath().string(), nullptr, runNow);
      bool ok = false;
      service.reportAchievement("CORVANE_004", 100, [&](bool r) { ok = r; });
      EXPECT_TRUE(ok);
      service.reportScore("LB_HARD", 12, 0, [&](bool r) { ok = r; });
      EXPECT_TRUE(ok);
    }
    if (!fs::is_symlink(storePath())) {
      ADD_FAILURE() << "the link was replaced";
      continue;
    }
    EXPECT_EQ(fs::read_symlink(storePath()), linkTarget);
    EXPECT_EQ(readFile(real), kHead + "achievement CORVANE_004 100\nscore LB_EASY 300\nscore LB_HARD 12\n");
    EXPECT_EQ(readFile(real.string() + ".corrupt"), damaged);
    EXPECT_TRUE(fs::exists(real.string() + ".lock"));
    EXPECT_EQ(namesIn(documents()), std::vector<std::string>{LocalGameService::kStoreFileName});
    std::string report;
    EXPECT_EQ(storeIn(storePath(), &report).size(), 3u) << "read back through the link";
  }
}

}  // namespace
