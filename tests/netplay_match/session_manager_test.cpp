// The session manager on the real machine with the stand-in set, its transport a recorder behind
// the match bridge: lobby messages good and bad, the host's sync blob, choices, the player order,
// the state pool, the session events, the packet carrier, and ending a session while the other
// thread is inside it.
#include <gtest/gtest.h>

#include <zlib.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "EmuCommands.h"
#include "EmuEvents.h"
#include "GameManager.h"
#include "NetplaySession.h"
#include "SGFileKeeper.h"
#include "SGUserDefault.h"
#include "app_paths.h"
#include "emu_thread_call.h"
#include "match_bridge.h"
#include "match_peer.h"
#include "match_transport.h"
#include "platform_profile.h"
#include "rom_path.h"
#include "rollback_session.h"
#include "session_types.h"
#include "transport_carrier.h"
#include "clock.h"
#include "vexa_emulator.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The real machine; notes where and when the blob was read.
class BlobMachine : public VexaEmulator {
 public:
  void readSyncBlob(const uint8_t** cursor) override {
    ++blobReads;
    blobOnEmulationThread = isEmulationThread();
    syncReceivedBefore = NetplaySession::getInstance()->isSyncReceived();
    VexaEmulator::readSyncBlob(cursor);
  }
  std::atomic<int> blobReads{0};
  std::atomic<bool> blobOnEmulationThread{false}, syncReceivedBefore{true};
};

BlobMachine& machine() {
  static BlobMachine m;
  return m;
}

class RecordingTransport : public MatchTransport {
 public:
  void initListener() override {}
  void showLobby() override { add("lobby"); }
  void sendReliableData(const void* bytes, std::size_t length) override {
    std::lock_guard<std::mutex> lock(mutex);
    reliable.emplace_back(static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + length);
  }
  void sendUnreliableData(const void* bytes, std::size_t length) override {
    std::lock_guard<std::mutex> lock(mutex);
    unreliable.emplace_back(static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + length);
  }
  // Each fetch takes what was queued; the block read stays put until the next fetch.
  const std::uint8_t* fetchRollbackPackets(std::size_t* length) override {
    std::lock_guard<std::mutex> lock(mutex);
    fetched.swap(block);
    block.clear();
    *length = fetched.size();
    return fetched.empty() ? nullptr : fetched.data();
  }
  void disconnect(bool sendQuit) override { add(sendQuit ? "disconnect:quit" : "disconnect"); }
  void showCustomDisconnectDialog(const char*) override { add("custom"); }
  void showDisconnectDialog() override { add("dialog"); }
  void showDisconnectAlert() override { add("alert"); }
  void showWaitDialog() override { add("showWait"); }
  void hideWaitDialog() override { add("hideWait"); }
  void add(const std::string& s) {
    std::lock_guard<std::mutex> lock(mutex);
    calls.push_back(s);
  }
  bool saw(const std::string& s) {
    std::lock_guard<std::mutex> lock(mutex);
    for (const auto& c : calls)
      if (c == s) return true;
    return false;
  }
  std::mutex mutex;
  std::vector<std::string> calls;
  std::vector<std::vector<uint8_t>> reliable, unreliable;
  std::vector<uint8_t> block, fetched;
};

using hosttest::onThread;

using nptest::lobbyMessage;

class SessionManager : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("corvane_session_" + std::to_string(getpid()));
    fs::create_directories(root_ / "Documents");
    setDocumentsDir((root_ / "Documents").c_str());
    sg2d::SGUserDefault::setStoreFilePath((root_ / "UserDefault.txt").string());
    PlatformProfile::getInstance().setAppId(2);
    PlatformProfile::getInstance().setTitleId(2);
    setBundleRomDir(nullptr);
    gm_ = GameManager::getInstance();
    static bool booted = postEmulatorBootCmd(&machine(), "corvane");
    ASSERT_TRUE(booted);
    installMatchTransport(&transport_);
    s_ = NetplaySession::getInstance();
  }
  void TearDown() override {
    s_->endSession(false);
    onThread([] {});
    runQueuedUiRequests();
    installMatchTransport(nullptr);
    discardEmulatorEvents();
    s_->setClock(nullptr);
    sg2d::sgSaveEverything(std::chrono::seconds(30));  // a save in flight would put a file back as the folder goes
    fs::remove_all(root_);
  }
  // A guest session: the peer's identifier is the smaller, so we are player 2.
  void startAsGuest() {
    s_->startGuestMultiplayer();
    s_->startSession("host", 5, 9, false);
    ASSERT_TRUE(s_->hasSession());
    ASSERT_EQ(s_->getLocalPlayerNumber(), 2);
  }
  void startAsHost() {
    s_->startMultiplayer();
    s_->startSession("guest", 9, 5, true);
    ASSERT_TRUE(s_->hasSession());
    ASSERT_EQ(s_->getLocalPlayerNumber(), 1);
  }
  std::vector<uint8_t> machineBlob() {
    std::vector<uint8_t> blob(NetplaySession::kSyncBlobSize);
    onThread([&] {
      uint8_t* cursor = blob.data();
      machine().writeSyncBlob(&cursor);
    });
    return blob;
  }

  fs::path root_;
  GameManager* gm_ = nullptr;
  NetplaySession* s_ = nullptr;
  RecordingTransport transport_;
};

TEST_F(SessionManager, LobbyMessagesApplyOnlyWithTheirLengthSenderAndRange) {
  startAsGuest();
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    std::function<int()> field;
    int expected;  // the field afterwards (-1: unchanged from not chosen)
  };
  std::vector<uint8_t> tooLong = lobbyMessage(kLobbyStage, {2});
  tooLong.resize(4097);
  std::vector<uint8_t> stageWithExtra = lobbyMessage(kLobbyStage, {2, 0});
  const auto stage = [&] { return s_->getStage(); };
  const auto difficulty = [&] { return s_->getDifficulty(); };
  const auto credits = [&] { return s_->getCredits(); };
  const auto c1 = [&] { return s_->getCharacterChoice(1); };
  const auto c2 = [&] { return s_->getCharacterChoice(2); };
  const auto mainMode = [&] { return s_->getMainGameMode(); };
  const std::vector<Case> cases = {
      {"3 bytes", {1, 0, 0}, stage, -1},
      {"over 4096 bytes", tooLong, stage, -1},
      {"stage with an extra word", stageWithExtra, stage, -1},
      {"stage past the last", lobbyMessage(kLobbyStage, {NetplaySession::kMaxStage + 1}), stage, -1},
      {"negative stage", lobbyMessage(kLobbyStage, {-2}), stage, -1},
      {"difficulty 4", lobbyMessage(kLobbyDifficulty, {4}), difficulty, -1},
      {"credits over the limit", lobbyMessage(kLobbyCredits, {NetplaySession::kMaxCredits + 1}), credits, -1},
      {"main mode out of range", lobbyMessage(kLobbyMainGameMode, {1 << 20}), mainMode, -1},
      {"character for player 0", lobbyMessage(kLobbyCharacter, {0, 1}), c1, -1},
      {"character for player 3", lobbyMessage(kLobbyCharacter, {3, 1}), c1, -1},
      {"character for our own player", lobbyMessage(kLobbyCharacter, {2, 1}), c2, -1},
      {"character past the last ship", lobbyMessage(kLobbyCharacter, {1, NetplaySession::kMaxCharacter + 1}), c1, -1},
      {"character message cut short", lobbyMessage(kLobbyCharacter, {1}), c1, -1},
      {"unknown type", lobbyMessage(42, {1, 2}), stage, -1},
      {"stage", lobbyMessage(kLobbyStage, {4}), stage, 4},
      {"difficulty", lobbyMessage(kLobbyDifficulty, {2}), difficulty, 2},
      {"credits", lobbyMessage(kLobbyCredits, {7}), credits, 7},
      {"the peer's own character", lobbyMessage(kLobbyCharacter, {1, 3}), c1, 3},
  };
  for (const Case& c : cases) {
    s_->onLobbyMessage(c.bytes.data(), c.bytes.size());
    EXPECT_EQ(c.field(), c.expected) << c.what;
  }
  // Peer flags: a paused message with a payload is not one.
  const auto paused = lobbyMessage(kLobbyPeerPaused, {1});
  s_->onLobbyMessage(paused.data(), paused.size());
  EXPECT_FALSE(s_->isPeerPaused());
  const auto ready = lobbyMessage(kLobbyPeerReady);
  s_->onLobbyMessage(ready.data(), ready.size());
  EXPECT_TRUE(s_->isPeerReady());
  // The game choice is taken once.
  const auto choice1 = lobbyMessage(kLobbyGameChoice, {1}), choice2 = lobbyMessage(kLobbyGameChoice, {2});
  s_->onLobbyMessage(choice1.data(), choice1.size());
  s_->onLobbyMessage(choice2.data(), choice2.size());
  EXPECT_EQ(s_->getGameChoice(), 1);
}

TEST_F(SessionManager, TheHostsBlobIsAppliedOnceOnTheEmulationThreadBeforeTheGate) {
  machine().blobReads = 0;
  startAsGuest();
  const auto blob = machineBlob();
  std::vector<uint8_t> msg = lobbyMessage(kLobbySyncState);
  msg.insert(msg.end(), blob.begin(), blob.end());
  // Wrong lengths first: nothing happens.
  for (int delta : {-1, 1}) {
    std::vector<uint8_t> bad = msg;
    bad.resize(static_cast<std::size_t>(static_cast<int>(msg.size()) + delta));
    s_->onLobbyMessage(bad.data(), bad.size());
  }
  onThread([] {});
  EXPECT_EQ(machine().blobReads.load(), 0);
  EXPECT_FALSE(s_->isSyncReceived());
  s_->onLobbyMessage(msg.data(), msg.size());
  onThread([] {});
  EXPECT_EQ(machine().blobReads.load(), 1);
  EXPECT_TRUE(machine().blobOnEmulationThread.load());
  EXPECT_FALSE(machine().syncReceivedBefore.load()) << "the gate opened before the blob was in";
  EXPECT_TRUE(s_->isSyncReceived());
  EXPECT_EQ(machineBlob(), blob);
  // Once only: after the start a blob is refused.
  s_->onLobbyMessage(msg.data(), msg.size());
  onThread([] {});
  EXPECT_EQ(machine().blobReads.load(), 1);
}

// The start command runs on the emulation thread; on a loaded machine the peer may connect and
// send its first lobby messages before that thread gets to it. What the peer sent must survive
// the late reset, and what the last match left must not open this one's gate.
TEST_F(SessionManager, AStartCommandRunningAfterTheMatchBeganKeepsWhatThePeerSent) {
  struct Case {
    const char* what;
    bool hosted;
    std::function<void()> lateStart;
  };
  const std::vector<Case> cases = {
      {"guest", false, [this] { s_->startGuestMultiplayer(); }},
      {"host", true, [this] { s_->startMultiplayer(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // What an ended match leaves behind.
    s_->setReadyFlags(true, true, true);
    s_->setCharacterChoice(1, 4);
    s_->setCharacterChoice(2, 4);
    s_->startSession("peer", c.hosted ? 9 : 5, c.hosted ? 5 : 9, c.hosted);
    ASSERT_TRUE(s_->hasSession());
    const int remote = s_->getRemotePlayerNumber();
    EXPECT_FALSE(s_->isReadyToRun()) << "the last match's flags opened the gate";
    EXPECT_FALSE(s_->isSyncReceived());
    EXPECT_EQ(s_->getCharacterChoice(s_->getLocalPlayerNumber()), -1);
    const auto ship = lobbyMessage(kLobbyCharacter, {remote, 3});
    s_->onLobbyMessage(ship.data(), ship.size());
    const auto stage = lobbyMessage(kLobbyStage, {2});
    s_->onLobbyMessage(stage.data(), stage.size());
    if (!c.hosted) {
      std::vector<uint8_t> blob = lobbyMessage(kLobbySyncState);
      const auto bytes = machineBlob();
      blob.insert(blob.end(), bytes.begin(), bytes.end());
      s_->onLobbyMessage(blob.data(), blob.size());
    }
    onThread(c.lateStart);
    onThread([] {});
    EXPECT_EQ(s_->getCharacterChoice(remote), 3);
    EXPECT_EQ(s_->getStage(), 2);
    EXPECT_EQ(s_->isSyncReceived(), !c.hosted);
    s_->endSession(false);
    onThread([] {});
    runQueuedUiRequests();
    discardEmulatorEvents();
  }
}

// The match maker is asked for by the start command; one that runs late, once the match already
// began, must not open it over the running match.
TEST_F(SessionManager, TheStartCommandAsksForTheLobbyOnlyWhileNoMatchRuns) {
  struct Case {
    const char* what;
    bool sessionFirst;
    bool lobbyAsked;
  };
  for (const Case& c : {Case{"before the match", false, true}, Case{"late, while the match runs", true, false}}) {
    SCOPED_TRACE(c.what);
    {
      std::lock_guard<std::mutex> lock(transport_.mutex);
      transport_.calls.clear();
    }
    if (c.sessionFirst) s_->startSession("guest", 9, 5, true);
    onThread([this] { s_->startMultiplayer(); });
    runQueuedUiRequests();
    EXPECT_EQ(transport_.saw("lobby"), c.lobbyAsked);
    EXPECT_EQ(s_->hasSession(), c.sessionFirst);
    s_->endSession(false);
    onThread([] {});
    runQueuedUiRequests();
    discardEmulatorEvents();
  }
}

TEST_F(SessionManager, ABlobSentToTheHostIsRefused) {
  machine().blobReads = 0;
  startAsHost();
  std::vector<uint8_t> msg = lobbyMessage(kLobbySyncState);
  const auto blob = machineBlob();
  msg.insert(msg.end(), blob.begin(), blob.end());
  s_->onLobbyMessage(msg.data(), msg.size());
  onThread([] {});
  EXPECT_EQ(machine().blobReads.load(), 0);
}

TEST_F(SessionManager, ATakenShipIsRefusedUnlessForcedAndTheHostThenSendsItsBlob) {
  startAsHost();
  const auto peer = lobbyMessage(kLobbyCharacter, {2, 3});
  s_->onLobbyMessage(peer.data(), peer.size());
  ASSERT_EQ(s_->getCharacterChoice(2), 3);
  transport_.reliable.clear();
  EXPECT_FALSE(s_->selectCharacter(3, false, false, 1));
  EXPECT_TRUE(transport_.reliable.empty()) << "a refused choice sends nothing";
  EXPECT_EQ(s_->getCharacterChoice(1), -1);
  EXPECT_TRUE(s_->selectCharacter(3, true, false, 1));
  onThread([] {});  // the blob is read on the emulation thread
  std::lock_guard<std::mutex> lock(transport_.mutex);
  ASSERT_EQ(transport_.reliable.size(), 2u);
  EXPECT_EQ(transport_.reliable[0], lobbyMessage(kLobbyCharacter, {1, 3}));
  ASSERT_EQ(transport_.reliable[1].size(), 4u + NetplaySession::kSyncBlobSize);
  int32_t type = -1;
  std::memcpy(&type, transport_.reliable[1].data(), 4);
  EXPECT_EQ(type, kLobbySyncState);
  EXPECT_TRUE(s_->isSyncReceived());
}

TEST_F(SessionManager, PlayerOrderByIdentifierWithTheHostWinningTies) {
  struct Case {
    uint32_t local, remote;
    bool hosted;
    int player;
  } cases[] = {{5, 9, false, 1}, {9, 5, true, 2}, {7, 7, true, 1}, {7, 7, false, 2}, {0xFFFFFFFF, 1, true, 2}};
  for (const Case& c : cases) {
    s_->startGuestMultiplayer();
    s_->startSession("peer", c.remote, c.local, c.hosted);
    EXPECT_EQ(s_->getLocalPlayerNumber(), c.player) << c.local << " " << c.remote << " " << c.hosted;
    s_->endSession(false);
    onThread([] {});
  }
}

TEST_F(SessionManager, ThePoolHoldsTenCheckedStatesAndARollbackResetsTheFrame) {
  std::vector<uint8_t*> buffers;
  std::vector<int> checksums, lengths;
  onThread([&] {
    for (int i = 0; i < NetplaySession::kStatePoolSize; ++i) {
      uint8_t* b = nullptr;
      int length = 0, checksum = 0;
      ASSERT_TRUE(NetplaySession::cbSaveGameState(&b, &length, &checksum, 30 + i));
      EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % 8, 0u);
      EXPECT_EQ(static_cast<uint32_t>(checksum), static_cast<uint32_t>(crc32(0, b, static_cast<uInt>(length))));
      buffers.push_back(b);
      checksums.push_back(checksum);
      lengths.push_back(length);
      machine().runFrame(false, false, false);
    }
    uint8_t* b = nullptr;
    int length = 0, checksum = 0;
    EXPECT_FALSE(NetplaySession::cbSaveGameState(&b, &length, &checksum, 99)) << "all ten in use";
  });
  EXPECT_EQ(s_->statePoolInUse(), NetplaySession::kStatePoolSize);
  EXPECT_NE(checksums.front(), checksums.back()) << "the checksum follows the state";
  onThread([&] { EXPECT_TRUE(NetplaySession::cbLoadGameState(buffers[2], lengths[2])); });
  EXPECT_EQ(gm_->getGameFrame(), 32);
  for (uint8_t* b : buffers) NetplaySession::cbFreeBuffer(b);
  EXPECT_EQ(s_->statePoolInUse(), 0);
}

TEST_F(SessionManager, SessionEventsDriveTheWaitDialogAndTheHostsPace) {
  startAsHost();
  netplay::SessionEvent ev;
  ev.code = netplay::kEventTimeSync;
  ev.u.timeSync.framesAhead = 4;
  NetplaySession::cbOnEvent(&ev);
  EXPECT_EQ(gm_->getNetplayWaitFrames(), 3);
  gm_->setNetplayWaitFrames(0);
  ev.code = netplay::kEventInterrupted;
  NetplaySession::cbOnEvent(&ev);
  EXPECT_TRUE(s_->isInterrupted());
  // Resumed while the peer is paused: the dialog stays.
  const auto paused = lobbyMessage(kLobbyPeerPaused);
  s_->onLobbyMessage(paused.data(), paused.size());
  transport_.calls.clear();
  ev.code = netplay::kEventResumed;
  NetplaySession::cbOnEvent(&ev);
  runQueuedUiRequests();
  EXPECT_FALSE(s_->isInterrupted());
  EXPECT_FALSE(transport_.saw("hideWait"));
  ev.code = netplay::kEventRunning;
  NetplaySession::cbOnEvent(&ev);
  EXPECT_TRUE(s_->isRunning());
}

// A game over ends the match only once this side has settled every frame before the stop (and
// said so, once) and the peer has said the same; a malformed word from the peer counts for nothing,
// and nothing carries over to the next match.
TEST_F(SessionManager, AGameOverEndsTheMatchOnceBothSidesSaidTheirFramesAreSettled) {
  startAsHost();
  auto saidOver = [&] {
    std::lock_guard<std::mutex> lock(transport_.mutex);
    int n = 0;
    for (const auto& m : transport_.reliable) n += m == lobbyMessage(kLobbyMatchOver, {0}) ? 1 : 0;
    return n;
  };
  EXPECT_FALSE(s_->finishMatch(5)) << "frames 0-4 never ran";
  EXPECT_EQ(saidOver(), 0);
  EXPECT_FALSE(s_->finishMatch(0)) << "nothing to settle here, but the peer has not spoken";
  EXPECT_EQ(saidOver(), 1);
  for (const auto& bad : {lobbyMessage(kLobbyMatchOver, {-1}), lobbyMessage(kLobbyMatchOver), lobbyMessage(kLobbyMatchOver, {0, 0})}) {
    s_->onLobbyMessage(bad.data(), bad.size());
  }
  EXPECT_FALSE(s_->finishMatch(0));
  EXPECT_EQ(saidOver(), 1) << "said once";
  const auto over = lobbyMessage(kLobbyMatchOver, {0});
  s_->onLobbyMessage(over.data(), over.size());
  EXPECT_TRUE(s_->finishMatch(0));
  s_->endSession(false);
  EXPECT_TRUE(s_->finishMatch(0)) << "no session: nothing to wait for";
  startAsHost();
  EXPECT_FALSE(s_->finishMatch(0)) << "the last match's word does not end this one";
}

struct GameOverSeen : EmulatorHandler {
  void emuGameOver() override { ++gameOvers; }
  int gameOvers = 0;
};

// The other side played by the test through this transport: what the host sends reaches it, what it sends
// is queued for the host's next fetch.
std::unique_ptr<nptest::MatchPeer> peerOver(RecordingTransport& t, int playerNumber) {
  return std::make_unique<nptest::MatchPeer>(
      playerNumber,
      [&t](const uint8_t* bytes, std::size_t length) {
        std::lock_guard<std::mutex> lock(t.mutex);
        // The host fetches records without the tag.
        const uint16_t n = static_cast<uint16_t>(length - 4);
        t.block.insert(t.block.end(), reinterpret_cast<const uint8_t*>(&n), reinterpret_cast<const uint8_t*>(&n) + 2);
        t.block.insert(t.block.end(), bytes + 4, bytes + length);
      },
      [&t] {
        std::lock_guard<std::mutex> lock(t.mutex);
        std::vector<std::vector<uint8_t>> packets;
        for (const auto& d : t.unreliable)
          if (d.size() > 4) packets.emplace_back(d.begin() + 4, d.end());
        t.unreliable.clear();
        return packets;
      });
}

// The game stops at frame kStop while the peer's input for the frame before it is still on its way: the
// host holds the game over and says "match over" only once that frame is confirmed, and ends the game once
// the peer said the same.
TEST_F(SessionManager, AGameOverWaitsForTheFrameBeforeTheStopToBeConfirmed) {
  constexpr int kStop = 6;
  startAsHost();
  auto peer = peerOver(transport_, 2);
  GameOverSeen seen;
  setEmulatorEventHandler(&seen);
  const auto saidOver = [&] {
    std::lock_guard<std::mutex> lock(transport_.mutex);
    std::vector<std::vector<uint8_t>> out;
    for (const auto& m : transport_.reliable)
      if (m.size() >= 4 && m[0] == kLobbyMatchOver && m[1] == 0 && m[2] == 0 && m[3] == 0) out.push_back(m);
    return out;
  };
  // Rounds of both sides until `done`: the peer plays up to `peerFrames`, the host up to `hostFrames` (past
  // them it only listens; once the game over is held its frame step is the wait).
  const auto play = [&](int peerFrames, int hostFrames, const std::function<bool()>& done, int rounds = 5000) {
    for (int i = 0; i < rounds && !done(); ++i) {
      peer->step(peer->frames() < peerFrames);
      onThread([&] {
        if (gm_->isGameOverHeld() || gm_->getGameFrame() < hostFrames)
          gm_->stepFrame(false);
        else
          s_->idle();
      });
      std::this_thread::sleep_for(1ms);
    }
    return done();
  };
  ASSERT_TRUE(play(0, 0, [&] { return peer->running() && s_->isRunning(); }));
  s_->setReadyFlags(true, true, true);
  onThread([this] {
    gm_->startGame(0, 0, 1, 0, -1);
    gm_->pauseEmulation();  // its frames are stepped by hand
  });
  // The peer gives its input up to the frame before the one before the stop; the host plays on to the stop.
  ASSERT_TRUE(play(kStop - 1, kStop, [&] {
    return peer->frames() == kStop - 1 && gm_->getGameFrame() == kStop && s_->getLastConfirmedFrame() == kStop - 2;
  })) << "peer " << peer->frames() << ", host " << gm_->getGameFrame() << ", confirmed " << s_->getLastConfirmedFrame();
  onThread([this] { gm_->scheduleGameOver(0); });
  ASSERT_TRUE(gm_->isGameOverHeld());
  // A few rounds with the packets flowing both ways.
  play(kStop - 1, kStop, [] { return false; }, 30);
  EXPECT_TRUE(saidOver().empty()) << "match over said with frame " << kStop - 1 << " unconfirmed";
  EXPECT_EQ(s_->getLastConfirmedFrame(), kStop - 2);
  // The peer's input for it arrives: now this side says so, with the frame it stopped at.
  ASSERT_TRUE(play(kStop, kStop, [&] { return !saidOver().empty(); }));
  EXPECT_EQ(saidOver(), std::vector<std::vector<uint8_t>>{lobbyMessage(kLobbyMatchOver, {kStop})});
  pumpEmulatorEvents();
  EXPECT_EQ(seen.gameOvers, 0) << "the peer has not said its frames are settled";
  const auto over = lobbyMessage(kLobbyMatchOver, {kStop});
  s_->onLobbyMessage(over.data(), over.size());
  onThread([this] { gm_->stepFrame(false); });
  EXPECT_FALSE(gm_->isGameOverHeld());
  EXPECT_EQ(gm_->getMode(), GameManager::kIdle);
  pumpEmulatorEvents();
  EXPECT_EQ(seen.gameOvers, 1);
  clearEmulatorEventHandler(&seen);
}

class Collect : public netplay::PacketTransport::Receiver {
 public:
  void onPacket(uint32_t from, const uint8_t* data, int length) override {
    packets.emplace_back(data, data + length);
    sources.push_back(from);
  }
  std::vector<std::vector<uint8_t>> packets;
  std::vector<uint32_t> sources;
};

TEST_F(SessionManager, ThePacketCarrierBoundsWhatItSendsAndReads) {
  startAsHost();
  transport_.unreliable.clear();
  std::vector<uint8_t> big(2000, 1);
  s_->netplaySendPacket(big.data(), static_cast<int>(big.size()), 0);
  s_->netplaySendPacket(big.data(), -5, 0);
  EXPECT_TRUE(transport_.unreliable.empty());
  const uint8_t small[] = {7, 8, 9};
  s_->netplaySendPacket(small, 3, 0);
  ASSERT_EQ(transport_.unreliable.size(), 1u);
  EXPECT_EQ(transport_.unreliable[0], (std::vector<uint8_t>{'r', 'o', 'l', 'l', 7, 8, 9}));
  // Two good records, then one whose length runs past the block.
  transport_.block = {3, 0, 1, 2, 3, 1, 0, 9, 0xE8, 0x03, 5, 5};
  Collect got;
  s_->netplayReceivePackets(got);
  ASSERT_EQ(got.packets.size(), 2u);
  EXPECT_EQ(got.packets[0], (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(got.packets[1], (std::vector<uint8_t>{9}));
  EXPECT_EQ(got.sources[0], 9u);
  transport_.block.clear();
}

TEST_F(SessionManager, EndingFromTheUiThreadWhileTheOtherThreadIsInsideTheSession) {
  for (int round = 0; round < 5; ++round) {
    startAsHost();
    std::atomic<bool> stop{false};
    std::atomic<int> calls{0};
    std::thread emulation([&] {
      const uint8_t input[8] = {};
      uint8_t both[16];
      while (!stop.load()) {
        s_->idle();
        s_->addLocalInput(input, 0);
        s_->synchronizeInput(both);
        s_->advanceFrame();
        ++calls;
      }
    });
    while (calls.load() < 50) std::this_thread::yield();
    s_->endSession(true);
    EXPECT_FALSE(s_->hasSession());
    stop.store(true);
    emulation.join();
    // Play goes on without the session: both inputs are taken locally.
    EXPECT_TRUE(s_->isReadyToRun());
    const uint8_t p2[8] = {4, 0, 0, 0, 0, 0, 0, 0};
    uint8_t both[16] = {};
    EXPECT_TRUE(s_->addLocalInput(p2, 1));
    EXPECT_TRUE(s_->synchronizeInput(both));
    EXPECT_EQ(both[8], 4);
    onThread([] {});
  }
  EXPECT_TRUE(transport_.saw("dialog"));
}

struct DialogLog : match::MatchDialogs {
  void showAlert(match::AlertKind, const std::string&, const std::string& m, const std::string&) override {
    std::lock_guard<std::mutex> lock(mutex);
    shown.push_back(m);
  }
  bool saw(const std::string& m) {
    std::lock_guard<std::mutex> lock(mutex);
    for (const auto& x : shown)
      if (x == m) return true;
    return false;
  }
  std::mutex mutex;
  std::vector<std::string> shown;
};

struct PeerSink : match::MatchSessionSink {
  void startSession(const std::string&, uint32_t, uint32_t, bool) override { started = true; }
  void endSession(bool) override {}
  void leaveSession() override {}
  void onLobbyMessage(const uint8_t*, std::size_t) override {}
  void postLobbyError() override {}
  void postExit() override {}
  bool started = false;
};

TEST_F(SessionManager, SilenceAsksForTheWaitDialogAtTenSecondsAndEndsAtTheTimeout) {
  installMatchTransport(nullptr);
  netplay::ManualClock clock(10000);
  s_->setClock(&clock);
  DialogLog dialogs;
  match::NewMultiGameCenter local(nullptr, &dialogs);
  PeerSink peerSink;
  match::NewMultiGameCenter remote(&peerSink);
  local.setDisplayName("alice");  // the smaller hash: player 1
  remote.setDisplayName("bob");
  std::string error;
  ASSERT_TRUE(local.host("127.0.0.1", 0, &error)) << error;
  installMatchTransport(&local);
  struct Uninstall {
    ~Uninstall() { installMatchTransport(nullptr); }
  } uninstall;
  s_->startMultiplayer();
  ASSERT_TRUE(remote.join("127.0.0.1:" + std::to_string(local.listeningPort()), &error)) << error;
  const auto until = std::chrono::steady_clock::now() + 10s;
  while (!(s_->hasSession() && peerSink.started) && std::chrono::steady_clock::now() < until) {
    runQueuedUiRequests();
    remote.poll();
    std::this_thread::sleep_for(1ms);
  }
  ASSERT_TRUE(s_->hasSession());
  ASSERT_EQ(s_->getLocalPlayerNumber(), 1);

  TransportCarrier carrier(remote, match::nameHash("alice"));
  netplay::SessionCallbacks cb;
  cb.saveGameState = [](uint8_t** b, int* n, int* c, int) {
    *b = new uint8_t[1]{0};
    *n = 1;
    *c = 0;
    return true;
  };
  cb.freeBuffer = [](void* b) { delete[] static_cast<uint8_t*>(b); };
  cb.loadGameState = [](uint8_t*, int) { return true; };
  cb.advanceFrame = [](int) { return true; };
  cb.onEvent = [](netplay::SessionEvent*) { return true; };
  netplay::SessionEnvironment env;
  env.transport = &carrier;
  env.clock = &clock;
  netplay::RollbackSession* peer = nullptr;
  ASSERT_EQ(rollback_start_session(&peer, &cb, "test", 2, 8, 0, env), 0);
  netplay::SessionPlayer me, them;
  me.playerNumber = 2;
  them.type = netplay::kPlayerRemote;
  them.playerNumber = 1;
  them.remoteId = match::nameHash("alice");
  int h = 0;
  rollback_add_player(peer, &me, &h);
  rollback_add_player(peer, &them, &h);
  for (int i = 0; i < 3000 && !s_->isRunning(); ++i) {
    s_->idle();
    rollback_idle(peer, 0);
    clock.advance(20);
    std::this_thread::sleep_for(200us);
  }
  ASSERT_TRUE(s_->isRunning());

  // The peer goes silent.
  auto waitFor = [&](uint32_t seconds) {
    for (uint32_t t = 0; t < seconds * 4; ++t) {
      clock.advance(250);
      s_->idle();
      runQueuedUiRequests();
    }
  };
  waitFor(9);
  EXPECT_FALSE(dialogs.saw("title_wait"));
  waitFor(2);
  EXPECT_TRUE(dialogs.saw("title_wait"));
  EXPECT_TRUE(s_->isInterrupted());
  waitFor(280);
  EXPECT_TRUE(s_->hasSession());
  waitFor(12);
  // The disconnect event ended the session from inside its own idle call, and with it the match: the
  // transport holds no socket any more.
  EXPECT_FALSE(s_->hasSession());
  runQueuedUiRequests();
  EXPECT_TRUE(dialogs.saw("title_disconnected"));
  EXPECT_FALSE(local.isHostingOrConnected());
  rollback_close_session(peer);
  installMatchTransport(nullptr);
}

}  // namespace
