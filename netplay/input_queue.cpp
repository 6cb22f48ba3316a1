/*
 * Keeps one player's inputs in a 384-slot ring ordered by frame. addInput shifts each input by the
 * frame delay through advanceQueueHead, which pads or drops so stored frames stay contiguous.
 * addDelayedInput then stores the input and checks it against any running prediction. getInput
 * serves a stored input, or else repeats the newest one as a prediction, and the first frame a
 * later arrival contradicts stays recorded until resetPrediction. discardConfirmedFrames frees the
 * tail.
 */
#include "input_queue.h"

namespace netplay {

void PlayerInputQueue::init(int id, int inputSize) {
  id_ = id;
  inputSize_ = inputSize;
  head_ = tail_ = length_ = 0;
  frameDelay_ = 0;
  firstFrame_ = true;
  lastUserAddedFrame_ = lastAddedFrame_ = firstIncorrectFrame_ = lastFrameRequested_ = -1;
  for (FrameInput& in : inputs_) in.init(0, nullptr, inputSize);
  prediction_.init(-1, nullptr, inputSize);
}

void PlayerInputQueue::addInput(FrameInput& input) {
  // Inputs come in sequence; anything else would corrupt the ring, so it is dropped.
  if (lastUserAddedFrame_ != -1 && input.frame != lastUserAddedFrame_ + 1) {
    input.frame = -1;
    return;
  }
  lastUserAddedFrame_ = input.frame;
  int32_t frame = advanceQueueHead(input.frame);
  if (frame != -1 && !addDelayedInput(input, frame)) frame = -1;
  input.frame = frame;
}

int32_t PlayerInputQueue::advanceQueueHead(int32_t frame) {
  int32_t expected = firstFrame_ ? 0 : inputs_[prev(head_)].frame + 1;
  // Example: the last stored frame is 10 and the delay rises from 2 to 4. Input frame 9 becomes
  // 13, so frames 11 and 12 are filled with copies of frame 10's input first.
  frame += frameDelay_;
  if (expected > frame) return -1;  // the delay was lowered: drop
  while (expected < frame) {        // the delay was raised: repeat the last input
    FrameInput filler = inputs_[prev(head_)];
    if (!addDelayedInput(filler, expected)) return -1;
    ++expected;
  }
  return frame;
}

bool PlayerInputQueue::addDelayedInput(const FrameInput& input, int32_t frame) {
  // A full ring would overwrite inputs not yet discarded: refuse instead.
  if (length_ >= kLength) return false;
  inputs_[head_] = input;
  inputs_[head_].frame = frame;
  head_ = (head_ + 1) % kLength;
  ++length_;
  firstFrame_ = false;
  lastAddedFrame_ = frame;
  if (prediction_.frame != -1) {
    // Only bits are compared, not frame numbers, and only the first mismatch is kept.
    if (firstIncorrectFrame_ == -1 && !prediction_.equal(input, true)) firstIncorrectFrame_ = frame;
    // Prediction ends once it has reached the last requested frame with nothing contradicted;
    // otherwise it moves on to the next frame.
    if (prediction_.frame == lastFrameRequested_ && firstIncorrectFrame_ == -1) {
      prediction_.frame = -1;
    } else {
      ++prediction_.frame;
    }
  }
  return true;
}

bool PlayerInputQueue::getInput(int32_t frame, FrameInput* out) {
  lastFrameRequested_ = frame;
  if (prediction_.frame == -1) {
    int32_t offset = frame - inputs_[tail_].frame;
    if (length_ > 0 && offset >= 0 && offset < length_) {
      *out = inputs_[(tail_ + offset) % kLength];
      return true;
    }
    if (frame == 0 || lastAddedFrame_ == -1) {
      prediction_.erase();  // nothing to repeat yet
    } else {
      prediction_ = inputs_[prev(head_)];
    }
    ++prediction_.frame;
  }
  *out = prediction_;
  out->frame = frame;
  return false;
}

void PlayerInputQueue::discardConfirmedFrames(int32_t frame) {
  int32_t m = lastFrameRequested_ < frame ? lastFrameRequested_ : frame;
  if (m < 2) return;
  // Example: m = 7 gives d = 7 - (5 % 3) = 5, so frames up to 5 leave the ring.
  int32_t d = m - ((m - 2) % 3);  // largest of 2, 5, 8, ... not above m
  if (d >= lastAddedFrame_) {
    tail_ = head_;
    length_ = 0;
    return;
  }
  int32_t offset = d + 1 - inputs_[tail_].frame;
  if (offset <= 0 || length_ == 0) return;
  if (offset > length_) offset = length_;
  tail_ = (tail_ + offset) % kLength;
  length_ -= offset;
}

void PlayerInputQueue::resetPrediction(int32_t) {
  prediction_.frame = -1;
  firstIncorrectFrame_ = -1;
  lastFrameRequested_ = -1;
}

}  // namespace netplay
