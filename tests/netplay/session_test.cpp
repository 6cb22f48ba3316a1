// The peer-to-peer session through its entry points, on a cheap deterministic game: handles and
// codes, the prediction barrier, disconnection, time synchronisation and closing from an event.
#include <gtest/gtest.h>

#include "netplay_harness.h"

namespace {

using namespace nptest;

MemoryLink::Conditions clean(uint32_t delay = 30) {
  MemoryLink::Conditions c;
  c.delayMs = delay;
  return c;
}

uint32_t changing(int n) { return static_cast<uint32_t>((n / 7) % 5) * 0x101u; }

TEST(Session, HandlesAndCodesBeforeAndAfterTheHandshake) {
  HashGame g0, g1;
  Pair pair(clean(), 1, &g0, &g1);
  Peer& p = pair.peers[0];
  uint8_t in[kInputSize] = {};
  uint8_t out[2 * kInputSize] = {};
  // Not synchronised yet: input and synchronisation are refused, idle still runs.
  EXPECT_EQ(rollback_add_local_input(p.session, 1, in, kInputSize), kNotSynchronized);
  EXPECT_EQ(rollback_synchronize_input(p.session, out, sizeof out, nullptr), kNotSynchronized);
  EXPECT_EQ(rollback_idle(p.session, 0), kOk);

  struct Case {
    int number;
    int code;
  };
  for (Case c : {Case{0, kPlayerOutOfRange}, Case{3, kPlayerOutOfRange}, Case{-1, kPlayerOutOfRange}}) {
    SessionPlayer pl;
    pl.playerNumber = c.number;
    int h = -7;
    EXPECT_EQ(rollback_add_player(p.session, &pl, &h), c.code) << c.number;
  }
  NetworkStats stats;
  for (int bad : {0, 3}) {
    EXPECT_EQ(rollback_set_frame_delay(p.session, bad, 1), kInvalidHandle);
    EXPECT_EQ(rollback_disconnect_player(p.session, bad), kInvalidHandle);
    EXPECT_EQ(rollback_get_network_stats(p.session, bad, &stats), kInvalidHandle);
  }
  EXPECT_EQ(rollback_idle(nullptr, 0), kNoSession);
  EXPECT_EQ(rollback_chat(p.session, "hello"), kOk);

  ASSERT_TRUE(pair.connect());
  EXPECT_EQ(rollback_add_local_input(p.session, 3, in, kInputSize), kInvalidHandle);
  EXPECT_EQ(rollback_add_local_input(p.session, 1, in, kInputSize + 1), kUnsupported);
  EXPECT_EQ(rollback_get_network_stats(p.session, 2, &stats), kOk);
  EXPECT_EQ(stats.receiveQueueLength, 0);
  // Events of the handshake: connected, synchronizing 1..4 of 5, synchronized, running.
  std::vector<int> codes;
  for (const auto& e : p.events) codes.push_back(e.code);
  EXPECT_EQ(codes, (std::vector<int>{kEventConnected, kEventSynchronizing, kEventSynchronizing, kEventSynchronizing,
                                     kEventSynchronizing, kEventSynchronized, kEventRunning}));
}

TEST(Session, InputIsRefused24FramesPastTheLastConfirmedFrameUntilThePeerConfirms) {
  HashGame g0, g1;
  Pair pair(clean(), 2, &g0, &g1, 0);
  ASSERT_TRUE(pair.connect());
  Peer& a = pair.peers[0];
  Peer& b = pair.peers[1];
  a.honourTimeSync = false;
  // B only idles: A runs 24 frames on predictions, then the 25th input is refused.
  for (int i = 0; i < 24; ++i) ASSERT_EQ(stepPeer(a), kOk) << i;
  EXPECT_EQ(stepPeer(a), kPredictionThreshold);
  EXPECT_EQ(a.frame(), 24);
  EXPECT_EQ(stepPeer(a), kPredictionThreshold);
  // B runs a few frames; once its inputs arrive A may go on.
  for (int i = 0; i < 6; ++i) {
    stepPeer(b);
    pair.advanceClock();
  }
  for (int i = 0; i < 5; ++i) pair.advanceClock();
  EXPECT_EQ(stepPeer(a), kOk);
  EXPECT_EQ(a.frame(), 25);
}

TEST(Session, BothSidesAgreeOnEveryFrameOverALossyLink) {
  MemoryLink::Conditions c;
  c.loss = 0.1;
  c.delayMs = 60;
  c.jitterMs = 20;
  c.duplicate = 0.05;
  HashGame g0, g1;
  Pair pair(c, 3, &g0, &g1, 2);
  pair.peers[0].script = changing;
  pair.peers[1].script = [](int n) { return static_cast<uint32_t>((n / 5) % 3); };
  ASSERT_TRUE(pair.connect());
  for (int t = 0; t < 1500; ++t) {
    stepPeer(pair.peers[0]);
    stepPeer(pair.peers[1]);
    pair.advanceClock();
  }
  // Let the last inputs arrive, then compare.
  for (int t = 0; t < 60; ++t) {
    stepPeer(pair.peers[0], false);
    stepPeer(pair.peers[1], false);
    pair.advanceClock();
  }
  const int frames = std::min(pair.peers[0].frame(), pair.peers[1].frame());
  ASSERT_GT(frames, 1400);
  for (int f = 0; f < frames; ++f) {
    ASSERT_EQ(pair.peers[0].checksums[f], pair.peers[1].checksums[f]) << "frame " << f;
  }
  EXPECT_GT(pair.peers[0].loads + pair.peers[1].loads, 0);
  EXPECT_GT(pair.link.stats().reordered, 0);
}

TEST(Session, ADisconnectedPeerReadsZeroWithItsFlagFromTheFrameAfterItsLast) {
  HashGame g0, g1;
  Pair pair(clean(), 4, &g0, &g1, 0);
  pair.peers[1].script = [](int) { return 0x5A5Au; };
  ASSERT_TRUE(pair.connect());
  for (int t = 0; t < 30; ++t) {
    stepPeer(pair.peers[0]);
    stepPeer(pair.peers[1]);
    pair.advanceClock();
  }
  for (int t = 0; t < 10; ++t) {
    stepPeer(pair.peers[0], false);
    pair.advanceClock();
  }
  Peer& a = pair.peers[0];
  const int last = statusLastFrame(a.backend().connectStatus(1));
  ASSERT_GE(last, 25);
  ASSERT_EQ(rollback_disconnect_player(a.session, 2), kOk);
  EXPECT_EQ(a.count(kEventDisconnected), 1);
  EXPECT_EQ(rollback_disconnect_player(a.session, 2), kAlreadyDisconnected);
  // Frames up to the last received still carry B's input; every later one reads zero.
  for (int f = 0; f < a.frame(); ++f) {
    const uint32_t b = a.lastInputs[f] >> 16;
    EXPECT_EQ(b, f <= last ? 0x5A5Au : 0u) << "frame " << f;
  }
  uint8_t out[2 * kInputSize];
  int flags = 0;
  g_active = &a;
  ASSERT_EQ(rollback_synchronize_input(a.session, out, sizeof out, &flags), kOk);
  EXPECT_EQ(flags, 2);
  // Nothing is refused any more: the disconnected queue no longer holds frames back.
  for (int i = 0; i < 40; ++i) EXPECT_EQ(stepPeer(a), kOk);
}

TEST(Session, DisconnectingTheLocalPlayerDisconnectsEveryRemoteQueueAtTheCurrentFrame) {
  HashGame g0, g1;
  Pair pair(clean(), 5, &g0, &g1, 0);
  ASSERT_TRUE(pair.connect());
  for (int t = 0; t < 12; ++t) {
    stepPeer(pair.peers[0]);
    stepPeer(pair.peers[1]);
    pair.advanceClock();
  }
  Peer& a = pair.peers[0];
  g_active = &a;
  ASSERT_EQ(rollback_disconnect_player(a.session, 1), kOk);
  EXPECT_TRUE(statusDisconnected(a.backend().connectStatus(1)));
  EXPECT_EQ(statusLastFrame(a.backend().connectStatus(1)), a.frame());
  EXPECT_EQ(rollback_disconnect_player(a.session, 2), kAlreadyDisconnected);
  // The peer hears of it through the disconnect flag of A's next input message.
  for (int t = 0; t < 20; ++t) {
    stepPeer(pair.peers[0]);
    stepPeer(pair.peers[1], false);
    pair.advanceClock();
  }
  EXPECT_EQ(pair.peers[1].count(kEventDisconnected), 1);
}

TEST(Session, ClosingTheSessionFromItsDisconnectEventWaitsUntilIdleReturns) {
  HashGame g0, g1;
  Pair pair(clean(), 6, &g0, &g1);
  ASSERT_TRUE(pair.connect());
  Peer& a = pair.peers[0];
  a.closeOnDisconnect = true;
  ASSERT_EQ(rollback_set_disconnect_timeout(a.session, 500), kOk);
  ASSERT_EQ(rollback_set_disconnect_notify_start(a.session, 0), kOk);
  // B falls silent: A's idle reports the disconnect and the handler closes A's session inside
  // that idle; it is freed when idle returns (ASan would report a use after free otherwise).
  for (int t = 0; t < 60 && a.session; ++t) {
    stepPeer(a);
    pair.advanceClock();
  }
  EXPECT_EQ(a.session, nullptr);
  EXPECT_EQ(a.count(kEventDisconnected), 1);
  EXPECT_GT(a.frees, 0);  // the saved states went back through freeBuffer
}

TEST(Session, ARollbackWithNoSavedStateEndsThePeerWithADisconnectInsteadOfRunningOnAWrongState) {
  HashGame g0, g1;
  Pair pair(clean(), 8, &g0, &g1, 0);
  pair.peers[1].script = [](int) { return 0x77u; };
  ASSERT_TRUE(pair.connect());
  Peer& a = pair.peers[0];
  a.failSaves = true;
  for (int t = 0; t < 10; ++t) {
    stepPeer(a);
    stepPeer(pair.peers[1], false);
    pair.advanceClock();
  }
  const int loadsBefore = a.loads;
  // B's real inputs show A's predictions of frames 0 on were wrong, and no state was kept.
  for (int t = 0; t < 20; ++t) {
    stepPeer(pair.peers[1]);
    stepPeer(a);
    pair.advanceClock();
  }
  EXPECT_EQ(a.loads, loadsBefore);
  EXPECT_EQ(a.count(kEventDisconnected), 1);
  EXPECT_TRUE(statusDisconnected(a.backend().connectStatus(1)));
  EXPECT_EQ(stepPeer(a), kOk);  // the local side goes on alone
}

TEST(Session, APeerThatRunsAheadIsToldToWaitAndTheGapCloses) {
  HashGame g0, g1;
  Pair pair(clean(40), 7, &g0, &g1, 1);
  ASSERT_TRUE(pair.connect());
  Peer& a = pair.peers[0];
  Peer& b = pair.peers[1];
  // A starts 20 frames early; from then on both step once a tick.
  for (int t = 0; t < 20; ++t) {
    stepPeer(a);
    stepPeer(b, false);
    pair.advanceClock();
  }
  const int gapBefore = a.frame() - b.frame();
  ASSERT_GE(gapBefore, 18);
  for (int t = 0; t < 900; ++t) {
    stepPeer(a);
    stepPeer(b);
    pair.advanceClock();
  }
  EXPECT_GE(a.count(kEventTimeSync), 1);
  EXPECT_EQ(b.count(kEventTimeSync), 0);
  for (const auto& e : a.events) {
    if (e.code == kEventTimeSync) {
      EXPECT_GE(e.u.timeSync.framesAhead, 3);
      EXPECT_LE(e.u.timeSync.framesAhead, 15);
    }
  }
  EXPECT_LE(std::abs(a.frame() - b.frame()), gapBefore / 2) << "before " << gapBefore;
}

}  // namespace
