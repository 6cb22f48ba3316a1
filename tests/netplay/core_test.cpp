// The building blocks of the session: frame inputs and bit streams, the input queue, the
// synchronisation layer's saves, rollbacks and barrier, and the time synchroniser.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "frame_input.h"
#include "clock.h"
#include "input_queue.h"
#include "poll_loop.h"
#include "sync.h"
#include "time_sync.h"

namespace {

using namespace netplay;

// Byte count of every input in this file; input() writes bytes 0 and 7, so a value reaches both
// ends of the eight-byte input.
constexpr int kSize = 8;

// Builds an eight-byte input at frame -1 with no source bytes, putting the low byte of value in
// bits[0] and the next byte in bits[7]; 0x106 gives bits[0] = 0x06 and bits[7] = 0x01, which the
// queue test joins back as bits[0] | bits[7] << 8.
FrameInput input(int value) {
  FrameInput in;
  in.init(-1, nullptr, kSize);
  in.bits[0] = static_cast<uint8_t>(value);
  in.bits[7] = static_cast<uint8_t>(value >> 8);
  return in;
}

// Writing starts at bit 3 so the stream is checked away from a byte boundary; each flag takes one
// bit and each index eight, so w ends at 3 + 1 + 8 + 1 + 8 = 21 and the reader must end at the
// same place.
TEST(BitStream, IndexesAndBitsReadBackWhereTheyWereWritten) {
  uint8_t buf[8] = {};
  int w = 3;
  writeBitOne(buf, &w);
  writeBitIndex(buf, &w, 5);
  writeBitZero(buf, &w);
  writeBitIndex(buf, &w, 255);
  EXPECT_EQ(w, 3 + 1 + 8 + 1 + 8);
  int r = 3;
  EXPECT_EQ(readBit(buf, &r), 1);
  EXPECT_EQ(readBitIndex(buf, &r), 5);
  EXPECT_EQ(readBit(buf, &r), 0);
  EXPECT_EQ(readBitIndex(buf, &r), 255);
  EXPECT_EQ(r, w);
  // Least significant bit first: bit 3 of byte 0 is the first one written.
  EXPECT_EQ(buf[0] & 0x08, 0x08);
}

TEST(FrameInputTest, BitsAndEquality) {
  FrameInput a;
  a.init(4, nullptr, 2);
  // Bit 9 is byte 9 / 8 = 1, bit 9 % 8 = 1, so byte 1 reads 0x02.
  a.set(9);
  EXPECT_TRUE(a.value(9));
  EXPECT_EQ(a.bits[1], 0x02);
  FrameInput b = a;
  b.frame = 5;
  // With true the frame numbers 4 and 5 are not compared; with false they are, so the same bits
  // compare unequal.
  EXPECT_TRUE(a.equal(b, true));
  EXPECT_FALSE(a.equal(b, false));
  b.clear(9);
  EXPECT_FALSE(a.equal(b, true));
  b.set(9);
  b.size = 3;
  EXPECT_FALSE(a.equal(b, true));
  // init keeps the size within 1..18 and bytes past it zero.
  const uint8_t bytes[20] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
  FrameInput c;
  c.init(0, bytes, 40);
  EXPECT_EQ(c.size, kMaxInputBytes);
  // Re-initialising from a source whose byte 3 is 4, with size 3, leaves byte 3 zero although the
  // earlier 40-byte init had filled it.
  c.init(0, bytes, 3);
  EXPECT_EQ(c.bits[3], 0);
}

// ---- Input queue ------------------------------------------------------------------------

struct Op {
  // One scripted step of a queue case; a, b and c mean different things per kind: for an add the
  // value, the frame it must be stored at and an optional forced frame, for a get the frame, the
  // expected value and whether it must be confirmed, and for the rest only a.
  enum Kind { kAdd, kDelay, kGet, kDiscard, kIncorrect, kReset, kLength } kind;
  int a = 0, b = 0, c = 0;
};
// storedAs is the frame addInput must write back into the input, -1 when the queue drops it.
Op add(int value, int storedAs) { return {Op::kAdd, value, storedAs}; }
Op delay(int frames) { return {Op::kDelay, frames}; }
Op get(int frame, int value, bool confirmed) { return {Op::kGet, frame, value, confirmed}; }
Op discard(int frame) { return {Op::kDiscard, frame}; }
Op incorrect(int frame) { return {Op::kIncorrect, frame}; }
Op reset() { return {Op::kReset}; }
Op length(int n) { return {Op::kLength, n}; }

// Every case runs on a fresh queue; adds without a forced frame take consecutive frames 0, 1, 2
// from next, so a forced add does not use up a number.
TEST(PlayerInputQueueTest, DelaysPredictionsAndDiscards) {
  struct Case {
    const char* what;
    std::vector<Op> ops;
  };
  std::vector<Op> twentyOne;
  for (int f = 0; f <= 20; ++f) twentyOne.push_back(add(f, f));
  auto with = [](std::vector<Op> a, std::initializer_list<Op> b) {
    a.insert(a.end(), b);
    return a;
  };
  const std::vector<Case> cases = {
      {"delay 2 stores the first input as frame 2 after two cleared fillers",
       {delay(2), add(7, 2), length(3), get(0, 0, true), get(1, 0, true), get(2, 7, true)}},
      {"raising the delay from 2 to 4 repeats the last input twice",
       {delay(2), add(1, 2), add(2, 3), delay(4), add(3, 6), get(4, 2, true), get(5, 2, true), get(6, 3, true)}},
      {"lowering the delay from 4 to 2 drops the next two inputs",
       {delay(4), add(1, 4), add(2, 5), delay(2), add(3, -1), add(4, -1), add(5, 6), get(6, 5, true)}},
      {"an empty queue predicts nothing pressed", {get(0, 0, false), get(1, 0, false)}},
      {"a kept prediction ends when the last frame asked for arrives",
       {add(5, 0), get(0, 5, true), get(1, 5, false), get(2, 5, false), add(5, 1), incorrect(-1), add(5, 2),
        incorrect(-1), get(2, 5, true)}},
      {"a wrong prediction records the first differing frame",
       {add(5, 0), get(1, 5, false), get(2, 5, false), get(3, 5, false), add(5, 1), add(0x106, 2), add(5, 3),
        incorrect(2), reset(), get(2, 0x106, true), get(3, 5, true)}},
      {"inputs out of sequence are dropped", {add(1, 0), {Op::kAdd, 9, -1, 5}, add(2, 1), length(2)}},
      {"discarding 10 with frame 20 asked for removes frames 0 to 8",
       with(twentyOne, {get(20, 20, true), discard(10), length(12), get(9, 9, true), get(20, 20, true)})},
      {"discarding with nothing asked for keeps everything", with(twentyOne, {discard(10), length(21)})},
      {"discarding past the last input empties the queue",
       with(twentyOne, {get(20, 20, true), discard(30), length(0), get(21, 20, false)})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PlayerInputQueue q;
    q.init(0, kSize);
    int next = 0;
    for (size_t i = 0; i < c.ops.size(); ++i) {
      const Op& op = c.ops[i];
      SCOPED_TRACE("op " + std::to_string(i));
      switch (op.kind) {
        case Op::kAdd: {
          FrameInput in = input(op.a);
          // Zero means no forced frame, so frame 0 cannot be forced.
          in.frame = op.c ? op.c : next++;  // op.c forces a frame number
          q.addInput(in);
          EXPECT_EQ(in.frame, op.b);
          break;
        }
        case Op::kDelay: q.setFrameDelay(op.a); break;
        case Op::kGet: {
          FrameInput out;
          // A true return means the frame's input has arrived; false means the value is a
          // prediction.
          EXPECT_EQ(q.getInput(op.a, &out), op.c != 0);
          EXPECT_EQ(out.bits[0] | out.bits[7] << 8, op.b);
          // The output carries the asked frame even when it is a prediction.
          EXPECT_EQ(out.frame, op.a);
          break;
        }
        case Op::kDiscard: q.discardConfirmedFrames(op.a); break;
        case Op::kIncorrect: EXPECT_EQ(q.getFirstIncorrectFrame(), op.a); break;
        case Op::kReset: q.resetPrediction(0); break;
        case Op::kLength: EXPECT_EQ(q.length(), op.a); break;
      }
    }
  }
}

// With delay 2 the input added for frame f is stored at f + 2, so reading frame f gives f - 2's
// value, and zeros for frames 0 and 1 from the fillers; discarding behind each read keeps at most
// eight frames held.
TEST(PlayerInputQueueTest, TenThousandFramesNeverHoldMoreThanTheRingAndAFullRingRefuses) {
  PlayerInputQueue q;
  q.init(0, kSize);
  q.setFrameDelay(2);
  int most = 0;
  for (int f = 0; f < 10000; ++f) {
    FrameInput in = input(f);
    in.frame = f;
    q.addInput(in);
    ASSERT_EQ(in.frame, f + 2);
    FrameInput out;
    ASSERT_TRUE(q.getInput(f, &out));
    // Only the low byte is stored by input(), so frame 300 reads 298 as 42.
    ASSERT_EQ(out.bits[0], static_cast<uint8_t>(f - 2 < 0 ? 0 : f - 2));
    q.discardConfirmedFrames(f - 1);
    most = std::max(most, q.length());
  }
  EXPECT_LE(most, 8);

  // Nothing confirmed: the ring fills and then refuses; what it holds is never overwritten.
  PlayerInputQueue full;
  full.init(0, kSize);
  // Nothing is discarded: the first kLength adds are stored at their own frames and every later
  // one comes back as -1; frame 0 still reads input(1), so the oldest entry was not overwritten.
  for (int f = 0; f < 500; ++f) {
    FrameInput in = input(f + 1);
    in.frame = f;
    full.addInput(in);
    EXPECT_EQ(in.frame, f < PlayerInputQueue::kLength ? f : -1) << f;
  }
  EXPECT_EQ(full.length(), PlayerInputQueue::kLength);
  FrameInput out;
  ASSERT_TRUE(full.getInput(0, &out));
  EXPECT_EQ(out.bits[0], 1);
}

// ---- Synchronisation layer ---------------------------------------------------------------

struct Recorder {
  // saves lists the frames passed to saveGameState; loads lists the counter values restored, which
  // are frame numbers because the game's state is its frame count.
  Sync* sync = nullptr;
  std::vector<int> saves, loads;
  int frees = 0, advances = 0;
  int state = 0;  // the "game": its frame counter
};
// The callbacks are plain functions, so they reach the current recorder through this pointer, set
// in SetUp and swapped by the destruction test.
Recorder* g_rec = nullptr;

// Saves the four-byte frame counter in a new[] buffer that recFree releases with delete[]; the
// checksum is the counter itself.
bool recSave(uint8_t** buffer, int* length, int* checksum, int frame) {
  g_rec->saves.push_back(frame);
  *buffer = new uint8_t[4];
  std::memcpy(*buffer, &g_rec->state, 4);
  *length = 4;
  *checksum = g_rec->state;
  return true;
}
bool recLoad(uint8_t* buffer, int) {
  int s = 0;
  std::memcpy(&s, buffer, 4);
  g_rec->loads.push_back(s);
  g_rec->state = s;
  return true;
}
void recFree(void* buffer) {
  ++g_rec->frees;
  delete[] static_cast<uint8_t*>(buffer);
}
// Does what an advance callback must: reads both players' synchronised inputs, steps the game and
// increments the sync frame; frame() calls it for normal frames and the sync layer for replays,
// and both count in advances.
bool recAdvance(int) {
  uint8_t values[2 * kSize];
  g_rec->sync->synchronizeInputs(values, sizeof values);
  ++g_rec->advances;
  ++g_rec->state;
  g_rec->sync->incrementFrame();
  return true;
}

class SyncLayer : public ::testing::Test {
 protected:
  void SetUp() override {
    g_rec = &rec;
    rec.sync = &sync;
    Sync::Config c;
    c.callbacks.saveGameState = recSave;
    c.callbacks.loadGameState = recLoad;
    c.callbacks.freeBuffer = recFree;
    c.callbacks.advanceFrame = recAdvance;
    // The barrier test relies on this window of 24 frames.
    c.predictionFrames = 24;
    c.numPlayers = 2;
    c.inputSize = kSize;
    sync.init(c);
    // Every queue's status starts connected at frame 0; frame() and remote() move it to the last
    // frame they gave.
    for (uint32_t& s : status) s = makeStatus(false, 0);
  }
  // One local frame: input for queue 0, the frame's inputs, the game, the increment.
  bool frame(int value = 0) {
    FrameInput in = input(value);
    // A refused input (the prediction barrier) ends the frame before the game runs; the queue
    // writes the stored frame back into in.frame.
    if (!sync.addLocalInput(0, in)) return false;
    status[0] = makeStatus(false, in.frame);
    recAdvance(0);
    return true;
  }
  void remote(int frameNo, int value) {
    FrameInput in = input(value);
    in.frame = frameNo;
    sync.addRemoteInput(1, in);
    status[1] = makeStatus(false, in.frame);
  }
  uint32_t status[4];
  Recorder rec;
  // status is declared before sync, which is built with its address.
  Sync sync{status};
};

// The loop confirms each frame as it goes so the barrier never refuses; 33 frames save at 0, 3,
// ..., 33, twelve saves in ten slots, hence two frees.
TEST_F(SyncLayer, SavesFrameZeroFirstThenEveryThirdFrame) {
  ASSERT_TRUE(frame());
  EXPECT_EQ(rec.saves, (std::vector<int>{0}));
  ASSERT_TRUE(frame());
  EXPECT_EQ(rec.saves, (std::vector<int>{0}));
  ASSERT_TRUE(frame());
  EXPECT_EQ(rec.saves, (std::vector<int>{0, 3}));
  for (int i = 0; i < 30; ++i) remote(i, 0), sync.setLastConfirmedFrame(i), frame();
  EXPECT_EQ(rec.saves.size(), 12u);
  // Ten slots: every older buffer went back through freeBuffer when its slot was reused.
  EXPECT_EQ(rec.frees, 2);
  EXPECT_EQ(sync.getLastSavedFrame().frame, 33);
}

TEST_F(SyncLayer, AWrongPredictionRestoresTheSavedFrameAtOrBeforeItAndReplays) {
  struct Case {
    int wrongFrame, restored;
  };
  // Saves sit at frames 0, 3, 6, 9 and 12, so the load is the latest save at or before the wrong
  // frame: 7 restores 6 and 11 restores 9.
  for (Case c : {Case{7, 6}, Case{9, 9}, Case{3, 3}, Case{11, 9}}) {
    SetUp();
    // SetUp re-initialises sync; the recorder is wiped afterwards, so its sync pointer must be set
    // again.
    rec = Recorder{};
    rec.sync = &sync;
    for (int f = 0; f < 14; ++f) ASSERT_TRUE(frame());
    // Queue 1 was predicted as nothing pressed, so only the wrong frame's 0x42 differs.
    for (int f = 0; f < 14; ++f) remote(f, f == c.wrongFrame ? 0x42 : 0);
    ASSERT_TRUE(sync.checkSimulation());
    EXPECT_EQ(rec.loads, (std::vector<int>{c.restored})) << "wrong frame " << c.wrongFrame;
    // Fourteen first runs plus a replay from the restored frame: wrong frame 7 restores 6 and
    // replays 8, 22 advances.
    EXPECT_EQ(rec.advances, 14 + 14 - c.restored);
    EXPECT_EQ(sync.getFrameCount(), 14);
    EXPECT_EQ(rec.state, 14);
    EXPECT_FALSE(sync.inRollback());
  }
}

// Nothing confirmed: frames 0 to 23 pass and the next is refused at count 24; confirming frame 0
// is not enough, confirming frame 1 lets a frame through.
TEST_F(SyncLayer, TheBarrierRefusesInputAtFrame24UntilAFrameIsConfirmed) {
  sync.setLastConfirmedFrame(-1);
  for (int f = 0; f < 24; ++f) ASSERT_TRUE(frame()) << f;
  EXPECT_FALSE(frame());
  EXPECT_EQ(sync.getFrameCount(), 24);
  remote(0, 0);
  sync.setLastConfirmedFrame(0);
  EXPECT_FALSE(frame());
  remote(1, 0);
  sync.setLastConfirmedFrame(1);
  EXPECT_TRUE(frame());
}

// After five frames only 0 and 3 are saved, so frame 4 and 5 - 3 = 2 are refused; loading frame 5,
// the current one, calls no load.
TEST_F(SyncLayer, LoadingTheCurrentFrameLoadsNothingAndAFrameNeverSavedIsRefused) {
  for (int f = 0; f < 5; ++f) ASSERT_TRUE(frame());
  EXPECT_TRUE(sync.loadFrame(5));
  EXPECT_TRUE(rec.loads.empty());
  EXPECT_FALSE(sync.loadFrame(4));
  EXPECT_FALSE(sync.adjustSimulation(-3));
  EXPECT_TRUE(rec.loads.empty());
  EXPECT_EQ(sync.getFrameCount(), 5);
  EXPECT_FALSE(sync.inRollback());
}

TEST_F(SyncLayer, ADisconnectedQueueReadsZeroWithItsFlagAfterItsLastFrame) {
  remote(0, 0x33);
  remote(1, 0x33);
  // Queue 1 is marked disconnected after frame 1; frames 0 and 1 still read its 0x33 in byte
  // kSize, the first byte of player 2's input, and frames 2 and 3 read zero with the flags at 2.
  status[1] = makeStatus(true, 1);
  uint8_t values[2 * kSize];
  for (int f = 0; f < 4; ++f) {
    const int flags = sync.synchronizeInputs(values, sizeof values);
    EXPECT_EQ(flags, f > 1 ? 2 : 0) << f;
    EXPECT_EQ(values[kSize], f > 1 ? 0 : 0x33) << f;
    FrameInput in = input(0);
    sync.addLocalInput(0, in);
    sync.incrementFrame();
  }
}

// The destructor calls freeBuffer for each of the ten slots, empty ones included; delete[] on a
// null pointer does nothing, so recFree takes them.
TEST_F(SyncLayer, DestructionGivesEverySlotBack) {
  Recorder r;
  g_rec = &r;
  auto* s = new Sync(status);
  r.sync = s;
  Sync::Config c;
  c.callbacks.saveGameState = recSave;
  c.callbacks.freeBuffer = recFree;
  c.numPlayers = 1;
  c.inputSize = kSize;
  s->init(c);
  // Two saves without advancing fill two slots.
  s->saveCurrentFrame();
  s->saveCurrentFrame();
  delete s;
  EXPECT_EQ(r.frees, Sync::kSlots);  // two buffers and eight empty slots
  // Restores the fixture's recorder for anything after this test.
  g_rec = &rec;
}

// ---- Time synchroniser -------------------------------------------------------------------

TEST(TimeSyncTest, WaitsHalfTheAverageGapWithinItsLimits) {
  struct Case {
    int gap;  // remote sum - local sum over the window
    int wait;
  };
  // One frame carries the whole gap, so the window's total is the gap; 238 waits nothing while 239
  // waits 3, negative gaps wait nothing and 2000 is held to 15.
  for (Case c : {Case{0, 0}, Case{-100, 0}, Case{239, 3}, Case{238, 0}, Case{2000, 15}, Case{400, 5}}) {
    TimeSync ts;
    FrameInput in = input(1);
    for (int f = 0; f < TimeSync::kFrameWindow; ++f) {
      in.frame = f;
      ts.advanceFrame(in, 0, f == 0 ? c.gap : 0);
    }
    EXPECT_EQ(ts.recommendFrameWaitDuration(false), c.wait) << "gap " << c.gap;
  }
  TimeSync fresh;
  EXPECT_EQ(fresh.recommendFrameWaitDuration(false), 0);
  EXPECT_EQ(fresh.recommendFrameWaitDuration(true), 0);
}

TEST(TimeSyncTest, IdleInputIsRequiredOnlyWhenAskedAndFramesBeforeZeroAreNotRecorded) {
  TimeSync ts;
  for (int f = 0; f < TimeSync::kFrameWindow; ++f) {
    FrameInput in = input(f == 39 ? 2 : 1);
    in.frame = f;
    // A gap of 20 on each frame waits half of it, 10.
    ts.advanceFrame(in, -10, 10);
  }
  EXPECT_EQ(ts.recommendFrameWaitDuration(false), 10);
  EXPECT_EQ(ts.recommendFrameWaitDuration(true), 0);  // frame 39 pressed something else
  FrameInput before = input(1);
  // Frames below zero, INT32_MIN included, leave the window unchanged even with extreme gaps.
  for (int f : {-1, -7, -40, INT32_MIN}) {
    before.frame = f;
    ts.advanceFrame(before, 1000, -1000);
  }
  EXPECT_EQ(ts.recommendFrameWaitDuration(false), 10);
}

// ---- Poll loop ----------------------------------------------------------------------------

struct Sink : IPollSink {
  std::vector<std::string>* log = nullptr;
  std::string name;
  bool answer = true;
  bool onLoopPoll(void*) override {
    log->push_back(name);
    return answer;
  }
  bool onPeriodicPoll(void*, uint32_t lastFired) override {
    log->push_back(name + "@" + std::to_string(lastFired));
    return true;
  }
};

// Sixteen sinks but only kMaxSinks (15) register; the first pump polls them in registration order
// and returns false while every sink answers true.
TEST(PollLoopTest, PollsInOrderFiresPeriodicSinksOnTheirIntervalAndHoldsFifteenPerList) {
  ManualClock clock(100);
  PollLoop loop(clock);
  std::vector<std::string> log;
  Sink sinks[16];
  for (int i = 0; i < 16; ++i) {
    sinks[i].log = &log;
    sinks[i].name = std::to_string(i);
    EXPECT_EQ(loop.registerLoop(&sinks[i]), i < PollLoop::kMaxSinks) << i;
  }
  Sink tick;
  tick.log = &log;
  tick.name = "tick";
  ASSERT_TRUE(loop.registerPeriodic(&tick, 250));
  EXPECT_FALSE(loop.pump(0));
  ASSERT_EQ(log.size(), 15u);
  EXPECT_EQ(log.front(), "0");
  EXPECT_EQ(log.back(), "14");
  // The periodic sink fires once 250 ms have passed since the first pump, on multiples of 250.
  log.clear();
  clock.advance(249);
  loop.pump(0);
  EXPECT_EQ(std::count(log.begin(), log.end(), "tick@250"), 0);
  log.clear();
  clock.advance(300);  // 549 since the first pump
  loop.pump(0);
  EXPECT_EQ(log.front(), "tick@500");
  // A sink answering false makes the pump say so; an unregistered sink is polled no more.
  sinks[3].answer = false;
  // One false answer makes the pump return true.
  EXPECT_TRUE(loop.pump(0));
  loop.unregister(&sinks[3]);
  log.clear();
  EXPECT_FALSE(loop.pump(0));
  EXPECT_EQ(std::count(log.begin(), log.end(), "3"), 0);
  // Unregistering sink 3 frees a slot, so the sixteenth sink now fits.
  EXPECT_TRUE(loop.registerLoop(&sinks[15]));
}

}  // namespace
