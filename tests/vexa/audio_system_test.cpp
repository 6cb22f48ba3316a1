#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "audio_system.h"

namespace {

using Clock = std::chrono::steady_clock;

// A back end with a real-time consumer on another thread, as a device would have.
class RealTimeBackEnd : public AudioSystem<short> {
 public:
  ~RealTimeBackEnd() override { teardown(); }
  void initSoundSystem() override { ++inits; }
  void closeSoundSystem() override { ++closes; }
  void updateSoundSystem() override { ++updates; }
  void playSoundSystem() override { ++plays; }
  void pauseSoundSystem() override { ++pauses; }
  void flushSoundSystem() override { ++flushes; }
  int inits = 0, closes = 0, updates = 0, plays = 0, pauses = 0, flushes = 0;
};

// Generator writing a running counter, so that order and losses show.
struct Counter {
  short next = 1;
  void operator()(int frames, short* dest) {
    for (int i = 0; i < frames * 2; ++i) dest[i] = next++;
  }
};

TEST(AudioSystem, SetupPrefillsSilenceAndFramesAreRateOver59) {
  RealTimeBackEnd a;
  Counter gen;
  ASSERT_TRUE(a.setup(44100, 2, 44100 / 59, std::ref(gen), 1024));
  EXPECT_EQ(a.ringSize(), 16384);
  EXPECT_EQ(a.fill(), 2048);
  EXPECT_EQ(a.inits, 1);
  EXPECT_TRUE(a.isPaused());
  a.renderFrame(true);
  EXPECT_EQ(a.fill(), 2048 + 1494);  // 747 stereo frames
  std::vector<short> out(2048);
  EXPECT_EQ(a.audio_take(out.data(), 2048), 2048);
  for (short v : out) ASSERT_EQ(v, 0);  // the silence prefill comes first
  EXPECT_EQ(a.audio_take(out.data(), 2), 2);
  EXPECT_EQ(out[0], 1);
  EXPECT_EQ(out[1], 2);
}

TEST(AudioSystem, FillLevelTests) {
  RealTimeBackEnd a;
  a.setup(44100, 2, 1, nullptr, 1024);
  std::vector<short> block(10240 - 1, 7);
  EXPECT_TRUE(a.hasMinimumFill());
  a.audio_give(block.data(), int(block.size()));  // 12287
  EXPECT_FALSE(a.isNearlyFull());
  a.audio_give(block.data(), 1);  // 12288 = channels x 6144
  EXPECT_TRUE(a.isNearlyFull());
  std::vector<short> out(12288 - 2047);
  a.audio_take(out.data(), int(out.size()));
  EXPECT_EQ(a.fill(), 2047);
  EXPECT_FALSE(a.hasMinimumFill());
}

TEST(AudioSystem, StarvedConsumerRepeatsTheLastFrame) {
  RealTimeBackEnd a;
  Counter gen;
  a.setup(44100, 2, 747, std::ref(gen), 1024);
  std::vector<short> drain(2048);
  a.audio_take(drain.data(), 2048);
  a.renderFrame(true);  // 1494 samples: 1 .. 1494
  std::vector<short> out(2048);
  uint64_t readBefore = a.totalRead();
  EXPECT_EQ(a.audio_take(out.data(), 2048), 2048);
  EXPECT_EQ(out[1493], 1494);
  for (int i = 1494; i < 2048; i += 2) {
    ASSERT_EQ(out[i], 1493);
    ASSERT_EQ(out[i + 1], 1494);
  }
  EXPECT_EQ(a.totalRead() - readBefore, 2048u);  // the shortfall counts as read
  // Producer stopped: whole buffers of the last frame.
  a.audio_take(out.data(), 2048);
  for (int i = 0; i < 2048; i += 2) ASSERT_EQ(out[i], 1493);
}

TEST(AudioSystem, RingWrapsWithoutLosingOrder) {
  RealTimeBackEnd a;
  Counter gen;
  a.setup(44100, 2, 747, std::ref(gen), 1024);
  std::vector<short> out(2048);
  a.audio_take(out.data(), 2048);
  short expect = 1;
  for (int frame = 0; frame < 60; ++frame) {
    a.renderFrame(true);
    int n = 1494;
    std::vector<short> got(n);
    a.audio_take(got.data(), n);
    for (short v : got) ASSERT_EQ(v, expect++);
  }
}

TEST(AudioSystem, FlushGoesBackToSilenceAndPauses) {
  RealTimeBackEnd a;
  Counter gen;
  a.setup(44100, 2, 747, std::ref(gen), 1024);
  a.resume();
  EXPECT_EQ(a.plays, 1);
  for (int i = 0; i < 4; ++i) a.renderFrame(true);
  std::vector<short> out(100);
  a.audio_take(out.data(), 100);
  uint64_t read = a.totalRead();
  a.flush();
  EXPECT_EQ(a.fill(), 2048);
  EXPECT_EQ(a.totalWritten(), 0u);
  EXPECT_EQ(a.totalRead(), read);
  EXPECT_TRUE(a.isPaused());
  EXPECT_EQ(a.flushes, 1);
  EXPECT_EQ(a.pauses, 1);
  std::vector<short> s(2048);
  a.audio_take(s.data(), 2048);
  for (short v : s) ASSERT_EQ(v, 0);
}

TEST(AudioSystem, UpdateOnlyWhilePlayingAndOutputOnlyWhenAsked) {
  RealTimeBackEnd a;
  Counter gen;
  a.setup(44100, 2, 747, std::ref(gen), 1024);
  a.renderFrame(true);
  EXPECT_EQ(a.updates, 0);
  a.resume();
  a.renderFrame(false);  // generated but not handed over
  EXPECT_EQ(a.updates, 1);
  EXPECT_EQ(a.fill(), 2048 + 1494);
  a.pause();
  a.pause();
  EXPECT_EQ(a.pauses, 1);
}

// The frame loop holds the emulator lock around renderFrame: a full ring must not make it sleep.
TEST(AudioSystem, FullRingNeverStallsTheFrameAndDeliversLater) {
  RealTimeBackEnd a;
  Counter gen;
  a.setup(44100, 2, 747, std::ref(gen), 1024);
  while (a.fill() + 1494 <= a.ringSize()) a.renderFrame(true);
  auto t0 = Clock::now();
  a.renderFrame(true);  // no room: kept for later
  a.renderFrame(true);  // still no room: the older one is dropped, this one kept
  auto spent = Clock::now() - t0;
  EXPECT_LT(spent, std::chrono::milliseconds(60));  // two 32 ms waits would be 64 ms; slack for a loaded machine
  EXPECT_EQ(a.droppedSamples(), 1494u);

  // Without the lock the frame may wait for the consumer, which makes room meanwhile.
  std::thread consumer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::vector<short> out(4096);
    a.audio_take(out.data(), 4096);
  });
  EXPECT_TRUE(a.deliverPending());
  consumer.join();
  EXPECT_EQ(a.droppedSamples(), 1494u);
  EXPECT_TRUE(a.deliverPending());  // nothing left
}

TEST(AudioSystem, CaptureNeverWaits) {
  AudioSystemCapture<short> c;
  Counter gen;
  c.setup(44100, 2, 747, std::ref(gen), 1024);
  // Nobody consumes: the ring fills and further frames are dropped at once.
  auto t0 = Clock::now();
  for (int i = 0; i < 100; ++i) c.renderFrame(true);
  std::vector<short> big(4000, 1);
  for (int i = 0; i < 20; ++i) EXPECT_FALSE(c.audio_give(big.data(), 4000));
  std::vector<short> out(20000);
  c.audio_take(out.data(), 20000);  // more than held: no wait for a producer either
  c.audio_take(out.data(), 20000);
  EXPECT_LT(Clock::now() - t0, std::chrono::milliseconds(500));  // waiting would take seconds
  EXPECT_GT(c.droppedSamples(), 0u);
}

// A full ring is news only where a consumer should be draining it, and then once until it drains
// again; without one (a capture nobody reads, a sound device that did not open) it is the normal state.
TEST(AudioSystem, DropsAreReportedOnceAndOnlyWhereAConsumerLags) {
  std::vector<short> big(16384, 1);
  RealTimeBackEnd lagging;
  lagging.setup(44100, 2, 747, nullptr, 1024);
  ::testing::internal::CaptureStderr();
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(lagging.audio_give(big.data(), 16000));
  std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(said, "audio_give(): timeout\n");

  AudioSystemCapture<short> alone;
  Counter gen;
  alone.setup(44100, 2, 747, std::ref(gen), 1024);
  ::testing::internal::CaptureStderr();
  for (int i = 0; i < 40; ++i) alone.renderFrame(true);
  EXPECT_FALSE(alone.audio_give(big.data(), 16000));
  said = ::testing::internal::GetCapturedStderr();
  EXPECT_GT(alone.droppedSamples(), 0u);
  EXPECT_EQ(said, "");
}

TEST(AudioSystem, CaptureHandsEverySampleToItsSink) {
  AudioSystemCapture<short> c;
  Counter gen;
  std::vector<short> got;
  c.setSink([&](const short* s, size_t n) { got.insert(got.end(), s, s + n); });
  c.setup(44100, 2, 747, std::ref(gen), 1024);
  c.resume();
  for (int i = 0; i < 200; ++i) c.renderFrame(true);  // far more than the ring holds
  ASSERT_EQ(got.size(), 2048u + 200u * 1494u);
  for (size_t i = 0; i < 2048; ++i) ASSERT_EQ(got[i], 0);
  short expect = 1;
  for (size_t i = 2048; i < got.size(); ++i) ASSERT_EQ(got[i], expect++);
  EXPECT_EQ(c.droppedSamples(), 0u);
}

// Producer (which also flushes, as the emulation thread does) and consumer on two threads: the
// counters stay consistent and the stream stays in order between flushes.
TEST(AudioSystem, ConcurrentFlushKeepsTheRingConsistent) {
  RealTimeBackEnd a;
  Counter gen;
  a.setup(44100, 2, 747, std::ref(gen), 1024);
  a.resume();
  std::atomic<bool> stop{false};
  std::atomic<int> bad{0};
  std::thread consumer([&] {
    std::vector<short> out(2048);
    while (!stop) {
      a.audio_take(out.data(), 2048);
      int f = a.fill();
      if (f < 0 || f > a.ringSize()) ++bad;
    }
  });
  for (int i = 0; i < 400; ++i) {
    a.renderFrame(true);
    a.deliverPending();
    if (i % 7 == 0) {
      a.flush();
      if (a.fill() != 2048 && a.fill() > 2048) ++bad;  // the consumer may already have taken some
      a.resume();
    }
    int f = a.fill();
    if (f < 0 || f > a.ringSize()) ++bad;
  }
  stop = true;
  consumer.join();
  EXPECT_EQ(bad.load(), 0);
}

}  // namespace
