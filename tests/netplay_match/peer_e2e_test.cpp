// Two netplay-peer processes on 127.0.0.1 playing a match on the real machine with the stand-in
// set: per-frame checksums must agree, under loss, delay and reordering too; a killed peer, a
// foreign ROM set and equal display names.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../sanitized_build.h"
#include "peer_process.h"

namespace {

using netplay_peer::Peer;
using netplay_peer::readText;
namespace fs = std::filesystem;
using namespace std::chrono_literals;


class PeerMatch : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("corvane_peers_" + std::to_string(getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    if (!HasFailure()) fs::remove_all(dir_);
  }
  // Starts the host and returns the port it listens on (0 when it never said).
  uint16_t startHost(std::vector<std::string> args) {
    const fs::path portFile = dir_ / "port";
    args.insert(args.begin(), {"--host", "0", "--port-file", portFile.string()});
    host_ = std::make_unique<Peer>(dir_, "host", args);
    const auto end = std::chrono::steady_clock::now() + 60s;
    while (!fs::exists(portFile) && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(20ms);
    return static_cast<uint16_t>(std::atoi(readText(portFile).c_str()));
  }
  void startGuest(uint16_t port, std::vector<std::string> args) {
    args.insert(args.begin(), {"--join", "127.0.0.1:" + std::to_string(port)});
    guest_ = std::make_unique<Peer>(dir_, "guest", args);
  }
  std::string input() const { return std::string(CORVANE_SOURCE_DIR) + "/tests/data/netplay/two_players.input"; }
  // Busy input: each player changes its buttons every 2 to 6 frames, on its own rhythm, so that
  // predictions of the other side often miss. From ceaseFireFrom on the ships only move.
  std::string denseInput(long frames, long ceaseFireFrom = -1) const {
    static const char* const kButtons[] = {"-", "a", "left", "right+a", "up", "down+a", "left+up", "right+down+a"};
    static const char* const kMoves[] = {"-", "-", "left", "right", "up", "down", "left+up", "right+down"};
    std::mt19937 rng(2024);
    std::uniform_int_distribution<int> run(2, 6), pick(0, 7);
    std::ostringstream out;
    // Each player's changes, as (frame, buttons); the script names every frame for both.
    std::vector<const char*> p[2] = {std::vector<const char*>(static_cast<size_t>(frames) + 1, "-"),
                                     std::vector<const char*>(static_cast<size_t>(frames) + 1, "-")};
    for (auto& column : p) {
      for (long f = 1; f <= frames;) {
        const long length = run(rng);
        const int which = pick(rng);
        for (long i = f; i < f + length && i <= frames; ++i)
          column[static_cast<size_t>(i)] = ceaseFireFrom < 0 || i < ceaseFireFrom ? kButtons[which] : kMoves[which];
        f += length;
      }
    }
    for (long f = 1; f <= frames; ++f) out << f << " " << p[0][static_cast<size_t>(f)] << " " << p[1][static_cast<size_t>(f)] << "\n";
    const fs::path file = dir_ / "dense.input";
    std::ofstream(file) << out.str();
    return file.string();
  }
  // The number before `label` in the peer's summary line ("netplay-peer: 12 rollbacks, 3 frames waited").
  static long reported(const Peer& peer, const std::string& label) {
    const std::string log = peer.log();
    const std::size_t at = log.rfind(" " + label);
    if (at == std::string::npos) return -1;
    const std::size_t start = log.find_last_of(" :", at - 1);
    return std::atol(log.substr(start + 1, at - start - 1).c_str());
  }
  std::vector<std::string> lines(const fs::path& p) const {
    std::ifstream f(p);
    std::vector<std::string> out;
    for (std::string l; std::getline(f, l);) out.push_back(l);
    return out;
  }

  fs::path dir_;
  std::unique_ptr<Peer> host_, guest_;
};

TEST_F(PeerMatch, TenThousandFramesOfBusyInputAgreeUnderLossDelayAndReorderingThroughRollbacks) {
  constexpr int kFrames = corvane::test::soakFrames(10000);
  const std::string busy = denseInput(kFrames);
  const std::vector<std::string> common = {"--input", busy, "--frames", std::to_string(kFrames), "--plain-machine",
                                           "--loss", "0.1", "--delay", "60", "--jitter", "20",
                                           "--reorder", "0.1", "--duplicate", "0.01", "--timeout", "780"};
  auto args = [&](const char* name, const char* seed, const char* sums) {
    std::vector<std::string> a = common;
    a.insert(a.end(), {"--name", name, "--seed", seed, "--checksums", (dir_ / sums).string()});
    return a;
  };
  const uint16_t port = startHost(args("alice", "7", "host.sums"));
  ASSERT_NE(port, 0) << host_->log();
  startGuest(port, args("bob", "8", "guest.sums"));
  EXPECT_EQ(guest_->wait(800s), 0) << guest_->log();
  EXPECT_EQ(host_->wait(60s), 0) << host_->log();
  const auto a = lines(dir_ / "host.sums"), b = lines(dir_ / "guest.sums");
  ASSERT_EQ(a.size(), std::size_t(kFrames));
  ASSERT_EQ(b.size(), std::size_t(kFrames));
  for (std::size_t i = 0; i < a.size(); ++i) ASSERT_EQ(a[i], b[i]) << "first difference at line " << i + 1;
  // The other side's input was mispredicted time and again, and every miss was rolled back.
  EXPECT_GT(reported(*host_, "rollbacks"), 0) << host_->log();
  EXPECT_GT(reported(*guest_, "rollbacks"), 0) << guest_->log();
  // The first to finish sends "quit": the other side ends without the disconnect dialog.
  EXPECT_FALSE(host_->logHas("title_disconnected"));
  EXPECT_FALSE(guest_->logHas("title_disconnected"));
}

// Both at real speed, the guest's clock 5 % fast: the time synchronisation makes it wait, and the
// frames still agree.
TEST_F(PeerMatch, APeerRunningFastAtRealSpeedIsMadeToWaitAndTheFramesAgree) {
  const std::string busy = denseInput(900);
  auto args = [&](const char* name, const char* pace, const char* sums) {
    return std::vector<std::string>{"--name", name, "--pace", pace, "--input", busy, "--frames", "900",
                                    "--plain-machine", "--checksums", (dir_ / sums).string(), "--timeout", "240"};
  };
  const uint16_t port = startHost(args("alice", "59.19", "host.sums"));
  ASSERT_NE(port, 0) << host_->log();
  startGuest(port, args("bob", "62.15", "guest.sums"));
  EXPECT_EQ(guest_->wait(300s), 0) << guest_->log();
  EXPECT_EQ(host_->wait(60s), 0) << host_->log();
  const auto a = lines(dir_ / "host.sums");
  EXPECT_EQ(a.size(), 900u);
  EXPECT_EQ(a, lines(dir_ / "guest.sums"));
  EXPECT_GT(reported(*guest_, "frames waited"), 0) << guest_->log();
}

// From the last stage the game ends by itself: both sides stop at the same frame, only once every
// frame is confirmed on both, and agree on every frame and on the score events they gave out.
TEST_F(PeerMatch, AGameOverEndsTheMatchOnBothSidesWithTheSameFramesAndScores) {
  // Shots only early, so that the scores stand at the end; moves to the last frame, so that the
  // frames before the stop are often mispredicted.
  const std::string busy = denseInput(1500, 400);
  auto args = [&](const char* name, const char* who) {
    return std::vector<std::string>{"--name", name, "--stage", "6", "--input", busy, "--frames", "5000",
                                    "--loss", "0.1", "--delay", "30", "--jitter", "10", "--seed", who,
                                    "--checksums", (dir_ / (std::string(who) + ".sums")).string(),
                                    "--events", (dir_ / (std::string(who) + ".events")).string(),
                                    "--timeout", "240"};
  };
  const uint16_t port = startHost(args("alice", "1"));
  ASSERT_NE(port, 0) << host_->log();
  startGuest(port, args("bob", "2"));
  ASSERT_EQ(guest_->wait(300s), 0) << guest_->log();
  ASSERT_EQ(host_->wait(60s), 0) << host_->log();
  const auto a = lines(dir_ / "1.sums"), b = lines(dir_ / "2.sums");
  ASSERT_GT(a.size(), 300u);
  ASSERT_LT(a.size(), 5000u) << "the game went on past its game over";
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) ASSERT_EQ(a[i], b[i]) << "first difference at line " << i + 1;
  const std::string stop = "game over at frame " + std::to_string(a.size());
  EXPECT_TRUE(host_->logHas(stop)) << host_->log();
  EXPECT_TRUE(guest_->logHas(stop)) << guest_->log();
  const auto hostEvents = lines(dir_ / "1.events"), guestEvents = lines(dir_ / "2.events");
  ASSERT_FALSE(hostEvents.empty());
  ASSERT_FALSE(guestEvents.empty());
  // Both end in the same state, and each side's last score event is its own player's final score.
  EXPECT_EQ(hostEvents.back(), guestEvents.back());
  long finals[2] = {0, 0};
  std::sscanf(hostEvents.back().c_str(), "final %ld %ld", &finals[0], &finals[1]);
  EXPECT_GT(finals[0] + finals[1], 0) << "nobody scored: the input missed the game";
  auto lastScore = [](const std::vector<std::string>& events) {
    long last = 0;
    for (const auto& e : events) {
      if (e.rfind("score ", 0) == 0) last = std::atol(e.c_str() + 6);
    }
    return last;
  };
  EXPECT_EQ(lastScore(hostEvents), finals[0]);
  EXPECT_EQ(lastScore(guestEvents), finals[1]);
  // The stage achievements are the same for both players (the ship ones are each side's own).
  auto stageAchievements = [](const std::vector<std::string>& events) {
    std::vector<std::string> out;
    for (const auto& e : events) {
      if (e.rfind("achievement ", 0) != 0) continue;
      const int id = std::atoi(e.c_str() + 12);
      if (id < 10 || id > 15) out.push_back(e);
    }
    return out;
  };
  EXPECT_FALSE(stageAchievements(hostEvents).empty());
  EXPECT_EQ(stageAchievements(hostEvents), stageAchievements(guestEvents));
  EXPECT_FALSE(host_->logHas("title_disconnected"));
  EXPECT_FALSE(guest_->logHas("title_disconnected"));
}

TEST_F(PeerMatch, EqualNamesStillGiveTwoPlayersAndTheGameWithItsHooksAgrees) {
  const uint16_t port = startHost({"--name", "twin", "--input", input(), "--frames", "900", "--checksums",
                                   (dir_ / "host.sums").string(), "--timeout", "240"});
  ASSERT_NE(port, 0) << host_->log();
  startGuest(port, {"--name", "twin", "--input", input(), "--frames", "900", "--checksums",
                    (dir_ / "guest.sums").string(), "--timeout", "240"});
  EXPECT_EQ(guest_->wait(300s), 0) << guest_->log();
  EXPECT_EQ(host_->wait(60s), 0) << host_->log();
  EXPECT_TRUE(host_->logHas("as player 1"));
  EXPECT_TRUE(guest_->logHas("as player 2"));
  // Without --verbose a match that goes well says who met and how it ended: no trace lines.
  for (const Peer* peer : {host_.get(), guest_.get()})
    for (const char* trace : {"**", "title_wait", "lobby requested", "frames final after", "netplay-peer: frame "})
      EXPECT_FALSE(peer->logHas(trace)) << trace << "\n" << peer->log();
  const auto a = lines(dir_ / "host.sums");
  EXPECT_EQ(a.size(), 900u);
  EXPECT_EQ(a, lines(dir_ / "guest.sums"));
}

TEST_F(PeerMatch, AKilledPeerEndsTheSessionAndPlayGoesOnAlone) {
  const uint16_t port = startHost({"--name", "alice", "--input", input(), "--frames", "900", "--hang-at", "300"});
  ASSERT_NE(port, 0) << host_->log();
  startGuest(port, {"--name", "bob", "--input", input(), "--frames", "900", "--checksums",
                    (dir_ / "guest.sums").string(), "--timeout", "240"});
  ASSERT_TRUE(host_->waitForLog("hanging at frame", 240s)) << host_->log();
  host_->killNow();
  const auto killedAt = std::chrono::steady_clock::now();
  // The closed connection ends the session at once, long before any timeout; the guest then plays
  // on with both inputs its own and finishes its frames.
  ASSERT_TRUE(guest_->waitForLog("title_disconnected", 5s)) << guest_->log();
  EXPECT_LT(std::chrono::steady_clock::now() - killedAt, 5s);
  EXPECT_EQ(guest_->wait(120s), 0) << guest_->log();
  EXPECT_EQ(lines(dir_ / "guest.sums").size(), 900u);
}

TEST_F(PeerMatch, APeerWithAnotherRomSetIsRefusedWithAMessage) {
  const uint16_t port = startHost({"--name", "alice", "--frames", "60", "--timeout", "60"});
  ASSERT_NE(port, 0) << host_->log();
  startGuest(port, {"--name", "bob", "--rom-set", "othergame", "--frames", "60", "--timeout", "60"});
  EXPECT_EQ(guest_->wait(90s), 4) << guest_->log();
  EXPECT_TRUE(guest_->logHas("another ROM set"));
  EXPECT_TRUE(host_->waitForLog("another ROM set", 10s)) << host_->log();
}

// A wrong option ends the run at once with status 1 and a line naming it; nothing waits for a player on a
// port that was never asked for.
TEST_F(PeerMatch, WrongOptionsEndTheRunAtOnceWithAMessage) {
  const struct {
    std::vector<std::string> args;
    const char* says;
  } kCases[] = {
      {{"--host", "99999"}, "--host takes a whole number from 0 to 65535, not \"99999\""},
      {{"--host", "abc"}, "--host takes a whole number"},
      {{"--host", "0", "--loss", "2"}, "--loss takes a number from 0 to 1, not \"2\""},
      {{"--host", "0", "--reorder", "-0.5"}, "--reorder takes a number from 0 to 1"},
      {{"--host", "0", "--frames", "0"}, "--frames takes a whole number from 1"},
      {{"--host", "0", "--stage", "9"}, "--stage takes a whole number from 0 to 6"},
      {{"--host", "0", "--timeout", "5s"}, "--timeout takes a whole number"},
      {{"--host", "0", "--frob"}, "unknown option '--frob'"},
      {{"--host", "0", "--join", "127.0.0.1:1"}, "give one of --host PORT and --join ADDRESS:PORT"},
      {{}, "give one of --host PORT and --join ADDRESS:PORT"},
      {{"--join", "nohost"}, "not an address:port"},
  };
  for (const auto& c : kCases) {
    Peer peer(dir_, "wrong", c.args);
    EXPECT_EQ(peer.wait(10s), 1) << c.says << "\n" << peer.log();
    EXPECT_TRUE(peer.logHas(c.says)) << c.says << "\n" << peer.log();
  }
  Peer help(dir_, "help", {"--help"});
  EXPECT_EQ(help.wait(10s), 0) << help.log();
  EXPECT_TRUE(help.logHas("Usage: netplay-peer")) << help.log();
}

}  // namespace
