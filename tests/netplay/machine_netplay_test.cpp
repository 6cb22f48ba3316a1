// Rollback netplay end to end on the real machine with the stand-in ROM set: two peers over a
// lossy, jittery link agree on the state after every frame; the sync test replays frames and
// catches a state that does not load back as it was saved.
#include <gtest/gtest.h>

#include <string>

#include "../sanitized_build.h"
#include "machine_game.h"
#include "synctest_backend.h"

namespace {

using namespace nptest;

// Work-RAM address peeked at the end of the soak; a nonzero word there is taken as player 2 having
// scored.
constexpr uint32_t kScoreP2 = 0x101BA8;

TEST(MachineNetplay, TwoPeersAgreeOnEveryFrameOfTenThousandOverALossyLink) {
  ASSERT_TRUE(bootStandIn()) << vexaLastError();
  // Both peers park this one state so they start their matches from the same machine state.
  const std::vector<uint8_t> start = saveMachine();
  ASSERT_FALSE(start.empty());

  MemoryLink::Conditions c;
  // Ten percent loss, 60 ms delay with 20 ms jitter and five percent duplicates; the test later
  // requires each to have happened.
  c.loss = 0.10;
  c.delayMs = 60;
  c.jitterMs = 20;
  c.duplicate = 0.05;
  SharedMachine game;
  Pair pair(c, 19, &game, &game, 2);
  for (Peer& p : pair.peers) p.parked = start;
  pair.peers[0].script = player1Script;
  pair.peers[1].script = player2Script;
  ASSERT_TRUE(pair.connect());

  constexpr int kFrames = corvane::test::soakFrames(10000);
  int ticks = 0;
  // Each tick steps both peers, adding inputs only below kFrames, then moves the shared clock; 3 *
  // kFrames ticks bound a pair that stalls.
  while ((pair.peers[0].inputsAdded < kFrames || pair.peers[1].inputsAdded < kFrames) && ticks < 3 * kFrames) {
    for (Peer& p : pair.peers) stepPeer(p, p.inputsAdded < kFrames);
    pair.advanceClock();
    ++ticks;
  }
  // Every input still on its way arrives; the last predictions are checked and rolled back.
  for (int t = 0; t < 120; ++t) {
    for (Peer& p : pair.peers) stepPeer(p, false);
    pair.advanceClock();
  }
  for (Peer& p : pair.peers) {
    // Exactly kFrames inputs shows the loop ended by finishing, not by the tick bound.
    ASSERT_EQ(p.inputsAdded, kFrames);
    ASSERT_GE(static_cast<int>(p.checksums.size()), kFrames);
  }
  int differing = 0, first = -1;
  for (int f = 0; f < kFrames; ++f) {
    // Per-frame checksums must match; first keeps the earliest mismatch for the message.
    if (pair.peers[0].checksums[f] != pair.peers[1].checksums[f]) {
      if (first < 0) first = f;
      ++differing;
    }
  }
  EXPECT_EQ(differing, 0) << "first at frame " << first;

  const MemoryLink::Stats& s = pair.link.stats();
  // Printed only for reading; the asserts that follow check the counts.
  std::printf("link: %d sent, %d lost, %d duplicated, %d reordered; ticks %d; loads %d/%d, frames run %d/%d, "
              "refused %d/%d, longest stall %d/%d, furthest ahead %d/%d\n",
              s.sent, s.lost, s.duplicated, s.reordered, ticks, pair.peers[0].loads, pair.peers[1].loads,
              pair.peers[0].framesRun, pair.peers[1].framesRun, pair.peers[0].refused, pair.peers[1].refused,
              pair.peers[0].longestStall, pair.peers[1].longestStall, pair.peers[0].maxAhead, pair.peers[1].maxAhead);
  EXPECT_GT(s.lost, 0);
  EXPECT_GT(s.reordered, 0);
  EXPECT_GT(s.duplicated, 0);
  for (Peer& p : pair.peers) {
    // Loads prove a rollback, framesRun above kFrames proves re-simulation, and maxAhead bounds
    // how far a peer ran on predictions.
    EXPECT_GT(p.loads, 0) << "no rollback happened";
    EXPECT_GT(p.framesRun, kFrames) << "nothing was re-simulated";
    EXPECT_LE(p.maxAhead, kPredictionFrames) << "ran past the prediction window";
    EXPECT_LT(p.longestStall, 15) << "waited on the peer for a quarter second";
    EXPECT_EQ(p.count(kEventDisconnected), 0);
  }
  // Player 2's input reached the machine on both sides: its shots scored.
  for (Peer& p : pair.peers) {
    // Swaps each peer's parked state into the shared machine before peeking at its score.
    game.enter(p);
    EXPECT_NE(vexaPeekWorkRam32(kScoreP2), 0u);
  }
}

// ---- Sync test ------------------------------------------------------------------------------

struct SyncRun {
  RollbackSession* session = nullptr;
  int corruptLoads = 0;  // when set, every state load pokes one work-RAM byte
  int loads = 0;
  std::vector<std::string> errors;
};
SyncRun* g_run = nullptr;

// Copies the machine state into a new[] buffer and uses its crc as the checksum the sync test
// compares.
bool stSave(uint8_t** buffer, int* length, int* checksum, int) {
  std::vector<uint8_t> s = saveMachine();
  *buffer = new uint8_t[s.size()];
  std::memcpy(*buffer, s.data(), s.size());
  *length = static_cast<int>(s.size());
  *checksum = static_cast<int>(crc(s));
  return true;
}
// With corruptLoads set, one work-RAM byte changes after each load, so the replay runs from a
// state that differs from the one saved.
bool stLoad(uint8_t* buffer, int length) {
  ++g_run->loads;
  bool ok = machine().loadState(buffer, length, false);
  if (g_run->corruptLoads) vexaPokeWorkRam(0x100400, 0x77, 0);
  return ok;
}
// Reads both players' synchronised inputs, runs one machine frame and tells the session; the test
// calls it for each frame and the session calls it for replays.
bool stAdvance(int) {
  uint8_t inputs[2 * kInputSize] = {};
  rollback_synchronize_input(g_run->session, inputs, sizeof inputs, nullptr);
  runMachineFrame(inputs);
  rollback_advance_frame(g_run->session);
  return true;
}
void stError(const char* message) { g_run->errors.push_back(message); }

// Runs `frames` frames of scripted two-player input through a sync test of `distance`.
void runSyncTest(SyncRun& run, int distance, int frames) {
  SessionCallbacks cb;
  cb.saveGameState = stSave;
  cb.loadGameState = stLoad;
  cb.freeBuffer = cbFree;
  cb.advanceFrame = stAdvance;
  g_run = &run;
  ASSERT_EQ(rollback_start_synctest(&run.session, &cb, "corvane", 2, kInputSize, distance), kOk);
  // The session from rollback_start_synctest is treated as a SyncTestBackend to install the error
  // handler.
  static_cast<SyncTestBackend*>(run.session)->setErrorHandler(stError);
  SessionPlayer pl;
  int h0 = -1, h1 = -1;
  pl.playerNumber = 1;
  ASSERT_EQ(rollback_add_player(run.session, &pl, &h0), kOk);
  pl.playerNumber = 2;
  ASSERT_EQ(rollback_add_player(run.session, &pl, &h1), kOk);
  ASSERT_EQ(h0, 0);
  ASSERT_EQ(h1, 1);
  // Each frame idles the session, puts frame n's scripted buttons in the first four bytes of each
  // input in native order and runs the frame; the first error stops the loop.
  for (int n = 0; n < frames && run.errors.empty(); ++n) {
    rollback_idle(run.session, 0);
    uint32_t b1 = player1Script(n), b2 = player2Script(n);
    uint8_t in1[kInputSize] = {}, in2[kInputSize] = {};
    std::memcpy(in1, &b1, 4);
    std::memcpy(in2, &b2, 4);
    ASSERT_EQ(rollback_add_local_input(run.session, h0, in1, kInputSize), kOk);
    ASSERT_EQ(rollback_add_local_input(run.session, h1, in2, kInputSize), kOk);
    stAdvance(0);
  }
  rollback_close_session(run.session);
}

TEST(MachineSyncTest, ReplaysMatchForEveryDistanceTheSavedStatesServe) {
  struct Case {
    int distance, frames;
  };
  // One load per check: 150 / 3 = 50, 300 / 6 = 50 and 300 / 27 = 11.
  for (Case c : {Case{3, 150}, Case{6, 300}, Case{27, 300}}) {
    ASSERT_TRUE(bootStandIn());
    SyncRun run;
    runSyncTest(run, c.distance, c.frames);
    // gtest evaluates the message only on failure, so front() is reached only when errors holds a
    // message.
    EXPECT_TRUE(run.errors.empty()) << "distance " << c.distance << ": " << run.errors.front();
    // One load per check: after frames d, 2d, 3d, ...
    EXPECT_EQ(run.loads, c.frames / c.distance) << "distance " << c.distance;
  }
}

TEST(MachineSyncTest, AStateThatDoesNotLoadBackAsSavedFailsNamingTheFrame) {
  ASSERT_TRUE(bootStandIn());
  SyncRun run;
  run.corruptLoads = 1;
  runSyncTest(run, 6, 60);
  // The loop stops at the first error, so one corrupted load yields one message.
  ASSERT_EQ(run.errors.size(), 1u);
  // The load at frame 6 restores frame 0; frames 1 and 2 compare frame 0's own state, frame 3
  // is the first state saved after the changed byte.
  EXPECT_EQ(run.errors[0].rfind("Checksum for frame 3 does not match saved (", 0), 0u) << run.errors[0];
}

}  // namespace

#ifdef VEXA_RUN_PATH
#include <fstream>

#include "e2e_support.h"

namespace {

class VexaRunSyncTest : public e2e::ScratchDirTest {
 protected:
  VexaRunSyncTest() : ScratchDirTest("vexa_synctest_") {}
};

TEST_F(VexaRunSyncTest, ScriptedTwoPlayerInputPassesAndBadDistancesAreRefused) {
  // Scripted two-player input given as frame ranges with button names.
  std::ofstream(path("both.input")) << "1-200 right+a left\n40-90 up up+a\n100-300 down+left right+a\n";
  e2e::RunResult ok = e2e::runVexaRun("--synctest 6 --frames 300 --input " + path("both.input"));
  // On failure only the last 400 characters of the run's output are shown.
  EXPECT_EQ(ok.status, 0) << ok.output.substr(ok.output.size() > 400 ? ok.output.size() - 400 : 0);
  EXPECT_NE(ok.output.find("Checksum "), std::string::npos);
  EXPECT_NE(ok.output.find("for frame 300 matches."), std::string::npos);
  EXPECT_NE(ok.output.find("synctest: 300 frames, every replay at distance 6 matched"), std::string::npos);
  // Distances 4, 30 and 0 must fail with no checksum lines printed.
  for (const char* bad : {"4", "30", "0"}) {
    e2e::RunResult r = e2e::runVexaRun(std::string("--synctest ") + bad + " --frames 10");
    EXPECT_NE(r.status, 0) << bad;
    EXPECT_EQ(r.output.find("Checksum"), std::string::npos) << bad;
  }
}

}  // namespace
#endif
