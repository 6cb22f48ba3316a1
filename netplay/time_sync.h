// Frame-advantage window of both sides: how many frames this side should wait so that the
// other can catch up.
#pragma once

#include <atomic>
#include <cstdint>

#include "frame_input.h"

namespace netplay {

class TimeSync {
 public:
  static constexpr int kFrameWindow = 40;
  static constexpr int kInputWindow = 10;
  static constexpr int kMaxWait = 15;
  static constexpr int kMinWait = 3;

  virtual ~TimeSync() = default;
  // Frames before 0 carry nothing to measure and are not recorded.
  void advanceFrame(const FrameInput& input, int32_t localAdvantage, int32_t remoteAdvantage);
  int recommendFrameWaitDuration(bool requireIdleInput);
  static int recommendationCount() { return counter_.load(); }

 private:
  int32_t local_[kFrameWindow] = {};
  int32_t remote_[kFrameWindow] = {};
  FrameInput lastInputs_[kInputWindow];
  static std::atomic<int> counter_;
};

}  // namespace netplay
