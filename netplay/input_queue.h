// One player's inputs by frame: frame delay, prediction (repeat the last input), detection of
// wrong predictions, and discarding of inputs every peer has confirmed.
#pragma once

#include <cstdint>

#include "frame_input.h"

namespace netplay {

class PlayerInputQueue {
 public:
  static constexpr int kLength = 384;

  void init(int id, int inputSize);
  void setFrameDelay(int frames) { frameDelay_ = frames; }
  int frameDelay() const { return frameDelay_; }
  // Stores the next input and sets input.frame to the frame it went under, or -1 when it was
  // dropped (a lowered delay, an input out of sequence, or a full ring).
  void addInput(FrameInput& input);
  // True with a confirmed input, false with a prediction.
  bool getInput(int32_t frame, FrameInput* out);
  int32_t getFirstIncorrectFrame() const { return firstIncorrectFrame_; }
  void discardConfirmedFrames(int32_t frame);
  void resetPrediction(int32_t frame);

  int length() const { return length_; }
  int32_t lastAddedFrame() const { return lastAddedFrame_; }
  bool predicting() const { return prediction_.frame != -1; }

 private:
  static int prev(int p) { return p == 0 ? kLength - 1 : p - 1; }
  int32_t advanceQueueHead(int32_t frame);
  bool addDelayedInput(const FrameInput& input, int32_t frame);

  int id_ = 0;
  int inputSize_ = 1;
  int head_ = 0, tail_ = 0, length_ = 0;
  bool firstFrame_ = true;
  int32_t lastUserAddedFrame_ = -1, lastAddedFrame_ = -1, firstIncorrectFrame_ = -1, lastFrameRequested_ = -1;
  int frameDelay_ = 0;
  FrameInput inputs_[kLength];
  FrameInput prediction_;
};

}  // namespace netplay
