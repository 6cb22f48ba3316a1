// The triple frame store on its own: the newest frame wins, a frame is taken once, and a reader
// never sees a frame being written or freed.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "FrameBuffer.h"

namespace {

constexpr uint32_t kW = 64;
constexpr int kH = 32;

void writeFrame(FrameBuffer<unsigned short>& fb, unsigned short value) {
  unsigned short* p = fb.beginWrite();
  ASSERT_NE(p, nullptr);
  for (uint32_t i = 0; i < kW * kH; ++i) p[i] = value;
  fb.publish();
}

TEST(FrameBuffer, NewestOfTwoFramesIsTakenOnceAndTheHeldOneIsNeverWritten) {
  FrameBuffer<unsigned short> fb;
  EXPECT_EQ(fb.lockLatest(), nullptr);
  fb.allocate(kW, kH);
  EXPECT_EQ(fb.lockLatest(), nullptr) << "nothing completed yet";
  writeFrame(fb, 1);
  writeFrame(fb, 2);
  const unsigned short* p = fb.lockLatest();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p[0], 2);
  // The writer goes on for many frames while the reader holds its buffer.
  for (unsigned short v = 3; v < 40; ++v) writeFrame(fb, v);
  EXPECT_EQ(p[0], 2);
  EXPECT_EQ(p[kW * kH - 1], 2);
  fb.unlock();
  p = fb.lockLatest();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p[0], 39);
  fb.unlock();
  EXPECT_EQ(fb.lockLatest(), nullptr);
  fb.reset();
  writeFrame(fb, 50);
  fb.release();
  EXPECT_FALSE(fb.isAllocated());
  EXPECT_EQ(fb.lockLatest(), nullptr);
  EXPECT_EQ(fb.beginWrite(), nullptr);
}

TEST(FrameBuffer, ConcurrentReaderSeesWholeFramesInOrderAndReleaseWaitsForIt) {
  FrameBuffer<unsigned short> fb;
  fb.allocate(kW, kH);
  std::atomic<bool> stop{false};
  std::atomic<int> torn{0}, backwards{0}, taken{0};
  std::thread reader([&] {
    int last = -1;
    while (!stop.load()) {
      if (const unsigned short* p = fb.lockLatest()) {
        const unsigned short v = p[0];
        for (uint32_t i = 1; i < kW * kH; ++i)
          if (p[i] != v) {
            ++torn;
            break;
          }
        if (v <= last) ++backwards;
        last = v;
        ++taken;
        fb.unlock();
      }
    }
  });
  for (int round = 0; round < 4; ++round) {
    const int before = taken.load();
    for (unsigned short v = 1; v < 3000; ++v) {
      writeFrame(fb, static_cast<unsigned short>(round * 3000 + v));
      if (v % 64 == 0) std::this_thread::yield();
    }
    // The last frame stays for the reader; release once it has taken something this round.
    for (int spin = 0; spin < 20000 && taken.load() == before; ++spin) std::this_thread::sleep_for(std::chrono::microseconds(50));
    fb.release();  // waits for a reader that holds a buffer
    fb.allocate(kW, kH);
  }
  stop = true;
  reader.join();
  EXPECT_EQ(torn.load(), 0);
  EXPECT_EQ(backwards.load(), 0);
  EXPECT_GE(taken.load(), 4);
}

}  // namespace
