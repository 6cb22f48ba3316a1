// The real corvane binary starting over a game service store with one line that does not read: the best
// scores stay in the live file, the earlier copy of a damaged store is kept, and this one is kept beside it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

std::string readText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class StoreAtStart : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/corvane-service-start-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    fs::create_directories(dir_ / "docs");
  }
  void TearDown() override {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    fs::remove_all(dir_);
  }

  // corvane with its folders in the test's own, no display and no sound device; output to `log`.
  void start() {
    const pid_t parent = ::getpid();
    pid_ = ::fork();
    if (pid_ != 0) return;
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(127);
    ::setenv("XDG_DATA_HOME", (dir_ / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
    ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    ::setenv("ALSOFT_DRIVERS", "null", 1);
    const int out = ::open((dir_ / "log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(out, 1);
    ::dup2(out, 2);
    const std::string docs = (dir_ / "docs").string();
    ::execl(CORVANE_PATH, CORVANE_PATH, "--data-dir", docs.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }

  // Ends the program as the desktop does; its wait status, or -1 when it did not end in time.
  int stop() {
    ::kill(pid_, SIGTERM);
    const auto end = Clock::now() + std::chrono::seconds(60);
    int status = 0;
    while (Clock::now() < end) {
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return status;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return -1;
  }

  fs::path dir_;
  pid_t pid_ = -1;
};

TEST_F(StoreAtStart, ABadLineLeavesTheBestScoresAndEveryEarlierCopy) {
  const fs::path live = dir_ / "docs" / "game_service.txt";
  const std::string earlier = "corvane-game-service 1\nachievement CORVANE_001 1000\n";
  const std::string damaged = "corvane-game-service 1\nscore * 48200\nscore xyz\nscore LB_HARD 9100\n";
  std::ofstream(live.string() + ".corrupt", std::ios::binary) << earlier;
  std::ofstream(live, std::ios::binary) << damaged;
  const std::string rewritten = "corvane-game-service 1\nscore * 48200\nscore LB_HARD 9100\n";

  start();
  ASSERT_GT(pid_, 0);
  // The service starts with the application; a loaded machine may take its time to get there.
  const auto end = Clock::now() + std::chrono::seconds(120);
  bool exited = false;
  while (readText(live) != rewritten && Clock::now() < end && !exited) {
    exited = ::waitpid(pid_, nullptr, WNOHANG) == pid_;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  if (exited) pid_ = -1;
  ASSERT_EQ(readText(live), rewritten) << readText(dir_ / "log");
  const int status = stop();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << readText(dir_ / "log");

  EXPECT_EQ(readText(live.string() + ".corrupt"), earlier);
  EXPECT_EQ(readText(live.string() + ".corrupt.2"), damaged);
  EXPECT_FALSE(fs::exists(live.string() + ".corrupt.3"));
  std::vector<std::string> lines;
  std::istringstream log(readText(dir_ / "log"));
  for (std::string line; std::getline(log, line);)
    if (line.find(live.string()) != std::string::npos) lines.push_back(line);
  ASSERT_EQ(lines.size(), 1u) << readText(dir_ / "log");
  EXPECT_NE(lines[0].find("line 3"), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find(live.string() + ".corrupt.2"), std::string::npos) << lines[0];
}

}  // namespace
