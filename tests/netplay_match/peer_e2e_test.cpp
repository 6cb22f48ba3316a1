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
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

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
  std::vector<std::string> lines(const fs::path& p) const {
    std::ifstream f(p);
    std::vector<std::string> out;
    for (std::string l; std::getline(f, l);) out.push_back(l);
    return out;
  }

  fs::path dir_;
  std::unique_ptr<Peer> host_, guest_;
};

TEST_F(PeerMatch, TenThousandFramesAgreeUnderLossDelayAndReordering) {
  const std::vector<std::string> common = {"--input", input(), "--frames", "10000", "--plain-machine",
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
  ASSERT_EQ(a.size(), 10000u);
  ASSERT_EQ(b.size(), 10000u);
  for (std::size_t i = 0; i < a.size(); ++i) ASSERT_EQ(a[i], b[i]) << "first difference at line " << i + 1;
  // The first to finish sends "quit": the other side ends without the disconnect dialog.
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

}  // namespace
