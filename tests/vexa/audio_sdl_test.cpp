/*
 * Runs AudioSystemSDL<short> against SDL's dummy audio driver at 44100 Hz stereo, 747 frames per
 * render and 1024-frame device buffers. The tests check that the device callback drains the ring
 * only after resume() and stops after pause(), that the volume provider scales samples, and that
 * setup still succeeds when no device opens.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "audio_sdl.h"

namespace {

using Clock = std::chrono::steady_clock;

// Fills frames * 2 interleaved stereo samples; the values restart at 1000 on each call, so 747
// frames give 1000 to 2493.
void ramp(int frames, short* dest) {
  for (int i = 0; i < frames * 2; ++i) dest[i] = short(1000 + i);
}

class AudioSdl : public ::testing::Test {
 protected:
  void SetUp() override { setenv("SDL_AUDIODRIVER", "dummy", 1); }
};

TEST_F(AudioSdl, DeviceCallbackPullsTheRingWhilePlaying) {
  AudioSystemSDL<short> out;
  ASSERT_TRUE(out.setup(44100, 2, 747, ramp, 1024));
  ASSERT_TRUE(out.isDeviceOpen());
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(out.totalRead(), 0u);  // opened paused

  out.resume();
  auto start = Clock::now();
  while (out.totalRead() < 4 * 2048 && Clock::now() - start < std::chrono::seconds(5)) {
    out.renderFrame(true);
    out.deliverPending();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_GE(out.totalRead(), 4u * 2048u);
  // Each callback takes 1024 frames x 2 channels = 2048 samples.
  EXPECT_EQ(out.totalRead() % 2048, 0u);  // whole 1024-frame buffers

  out.pause();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  uint64_t paused = out.totalRead();
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  EXPECT_EQ(out.totalRead(), paused);
  out.teardown();
  EXPECT_FALSE(out.isDeviceOpen());
}

TEST_F(AudioSdl, VolumeIsAppliedFromWhenPlaybackStarts) {
  AudioSystemSDL<short> out;
  out.setVolumeProvider([] { return 50; });
  ASSERT_TRUE(out.setup(44100, 2, 747, ramp, 1024));
  out.resume();
  out.pause();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // a callback in flight ends
  // Empties the ring so that the next read sees only the frame rendered below.
  std::vector<short> drain(size_t(out.fill()));
  out.fillDeviceBuffer(drain.data(), int(drain.size()));
  out.renderFrame(true);
  std::vector<short> buf(1494);
  out.fillDeviceBuffer(buf.data(), 1494);
  // Volume 50 halves each sample with integer division: index 1 gives 1001 / 2 = 500.
  for (int i = 0; i < 1494; ++i) ASSERT_EQ(buf[i], (1000 + i) / 2) << i;
}

TEST_F(AudioSdl, WithoutADeviceTheProducerNeverWaits) {
  // An unknown driver makes the device fail to open, yet setup() still returns true.
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  AudioSystemSDL<short> out;
  ASSERT_TRUE(out.setup(44100, 2, 747, ramp, 1024));
  EXPECT_FALSE(out.isDeviceOpen());
  out.resume();
  auto t0 = Clock::now();
  for (int i = 0; i < 40; ++i) {
    out.renderFrame(true);
    out.deliverPending();
  }
  EXPECT_LT(Clock::now() - t0, std::chrono::milliseconds(500));  // 30 waits of 32 ms otherwise
}

}  // namespace
