/*
 * TimeSync keeps each frame's local and remote advantage in 40-entry rings indexed by frame
 * number, and turns the gap between their sums into a wait of 0 or 3 to 15 frames.
 */
#include "time_sync.h"

namespace netplay {

// One counter is shared by every instance and counts all recommendations.
std::atomic<int> TimeSync::counter_{0};

void TimeSync::advanceFrame(const FrameInput& input, int32_t localAdvantage, int32_t remoteAdvantage) {
  if (input.frame < 0) return;
  lastInputs_[input.frame % kInputWindow] = input;
  local_[input.frame % kFrameWindow] = localAdvantage;
  remote_[input.frame % kFrameWindow] = remoteAdvantage;
}

int TimeSync::recommendFrameWaitDuration(bool requireIdleInput) {
  int64_t sumLocal = 0, sumRemote = 0;
  for (int i = 0; i < kFrameWindow; ++i) {
    sumLocal += local_[i];
    sumRemote += remote_[i];
  }
  counter_.fetch_add(1);
  if (sumLocal >= sumRemote) return 0;
  // A remote sum 200 above the local one gives (201 / 2) / 40 = 2 frames, below kMinWait, so no
  // wait.
  int64_t sleep = ((sumRemote - sumLocal + 1) / 2) / kFrameWindow;
  if (sleep < kMinWait) return 0;
  if (requireIdleInput) {
    for (int i = 1; i < kInputWindow; ++i) {
      if (!lastInputs_[i].equal(lastInputs_[0], true)) return 0;
    }
  }
  return sleep < kMaxWait ? static_cast<int>(sleep) : kMaxWait;
}

}  // namespace netplay
