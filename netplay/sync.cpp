/*
 * Sync numbers the frames, keeps one input queue per player and saves the game state every third
 * frame into a ring of kSlots entries. It hands out each frame's inputs, which are real where the
 * queues have them and predicted otherwise. When a queue reports a wrong prediction, it reloads
 * the nearest earlier saved multiple of 3 and replays the frames through the user's advanceFrame
 * callback. The caller must init it before any input; connectStatus_ points at words the backend
 * owns and updates.
 */
#include "sync.h"

#include <cstring>

namespace netplay {

Sync::~Sync() {
  // Every slot goes back to the user, used or not.
  for (SavedFrame& s : slots_) {
    if (config_.callbacks.freeBuffer) config_.callbacks.freeBuffer(s.buffer);
    s.buffer = nullptr;
  }
}

void Sync::init(const Config& config) {
  config_ = config;
  frameCount_ = 0;
  rollingBack_ = false;
  maxPredictionFrames_ = config.predictionFrames;
  queues_.assign(static_cast<size_t>(config.numPlayers), PlayerInputQueue());
  for (int i = 0; i < config.numPlayers; ++i) queues_[static_cast<size_t>(i)].init(i, config.inputSize);
}

// Confirming frame 10 lets every queue drop frames up to 9. Frame 0 or less discards nothing.
void Sync::setLastConfirmedFrame(int32_t frame) {
  lastConfirmedFrame_ = frame;
  if (frame > 0) {
    for (PlayerInputQueue& q : queues_) q.discardConfirmedFrames(frame - 1);
  }
}

bool Sync::addLocalInput(int queue, FrameInput& input) {
  // This refuses input once the frame runs predictionFrames ahead of the last confirmed frame.
  // With 24, frame 30 and a confirmed frame of 6 give 30 - 6 = 24, so the input is refused.
  if (frameCount_ >= maxPredictionFrames_ && frameCount_ - lastConfirmedFrame_ >= maxPredictionFrames_) return false;
  // incrementFrame saves only from frame 3 on, so frame 0 gets its state here, before its first
  // input, so that a rollback can reach it.
  if (frameCount_ == 0) saveCurrentFrame();
  input.frame = frameCount_;
  queues_[static_cast<size_t>(queue)].addInput(input);
  return true;
}

void Sync::addRemoteInput(int queue, FrameInput& input) { queues_[static_cast<size_t>(queue)].addInput(input); }

// Each queue i fills bytes i*inputSize onward, and the loop stops at the first queue that does not
// fit. With inputSize 2 and size 5, queues 0 and 1 fill bytes 0-3; queue 2 would need bytes 4-5,
// so the loop stops. A queue disconnected before this frame keeps zero bytes and sets bit i of the
// result.
int Sync::synchronizeInputs(uint8_t* values, int size) {
  int flags = 0;
  std::memset(values, 0, static_cast<size_t>(size));
  for (int i = 0; i < numQueues(); ++i) {
    int offset = i * config_.inputSize;
    if (offset + config_.inputSize > size) break;
    // With no status words, every queue counts as connected.
    uint32_t status = connectStatus_ ? connectStatus_[i] : 0;
    if (statusDisconnected(status) && frameCount_ > statusLastFrame(status)) {
      flags |= 1 << i;
      continue;
    }
    FrameInput in;
    queues_[static_cast<size_t>(i)].getInput(frameCount_, &in);
    std::memcpy(values + offset, in.bits, static_cast<size_t>(config_.inputSize));
  }
  return flags;
}

// The earliest wrong frame over all queues decides where the rollback starts. With no wrong frame,
// nothing is reloaded.
bool Sync::checkSimulation() {
  int32_t seekTo = -1;
  for (PlayerInputQueue& q : queues_) {
    int32_t f = q.getFirstIncorrectFrame();
    if (f != -1 && (seekTo == -1 || f < seekTo)) seekTo = f;
  }
  if (seekTo == -1) return true;
  return adjustSimulation(seekTo);
}

void Sync::incrementFrame() {
  ++frameCount_;
  // Saves fall on frames 3, 6, 9 and so on, so the 10 slots reach back about 27 frames.
  if (frameCount_ % 3 == 0) saveCurrentFrame();
}

bool Sync::adjustSimulation(int32_t seekTo) {
  while (seekTo % 3 != 0) --seekTo;
  // The target is taken before loadFrame moves frameCount_ back.
  int32_t target = frameCount_;
  if (!loadFrame(seekTo)) return false;
  rollingBack_ = true;
  for (PlayerInputQueue& q : queues_) q.resetPrediction(frameCount_);
  // Rolling back from 10 to a seekTo of 6 calls advanceFrame 4 times, with rollingBack_ set
  // throughout.
  for (int32_t i = seekTo; i < target; ++i) {
    if (config_.callbacks.advanceFrame) config_.callbacks.advanceFrame(0);
  }
  rollingBack_ = false;
  return true;
}

// The current frame needs no load and leaves head_ where it is. Loading from slot 4 sets head_ to
// 5, so the next saves overwrite the states newer than the loaded one first.
bool Sync::loadFrame(int32_t frame) {
  if (frame == frameCount_) return true;
  for (int i = 0; i < kSlots; ++i) {
    SavedFrame& s = slots_[i];
    if (s.frame != frame || !s.buffer) continue;
    head_ = i;
    if (config_.callbacks.loadGameState) config_.callbacks.loadGameState(s.buffer, s.length);
    frameCount_ = s.frame;
    head_ = (head_ + 1) % kSlots;
    return true;
  }
  return false;
}

// Length and checksum are zeroed before the callback, so a missing callback leaves an entry with
// checksum 0 and no buffer.
void Sync::saveCurrentFrame() {
  SavedFrame& s = slots_[head_];
  if (s.buffer) {
    if (config_.callbacks.freeBuffer) config_.callbacks.freeBuffer(s.buffer);
    s.buffer = nullptr;
  }
  s.frame = frameCount_;
  s.length = 0;
  s.checksum = 0;
  if (config_.callbacks.saveGameState) config_.callbacks.saveGameState(&s.buffer, &s.length, &s.checksum, frameCount_);
  head_ = (head_ + 1) % kSlots;
}

// This is the slot just before head_, wrapping: a head_ of 0 gives slot 9.
const Sync::SavedFrame& Sync::getLastSavedFrame() const { return slots_[head_ == 0 ? kSlots - 1 : head_ - 1]; }

void Sync::setFrameDelay(int queue, int frames) { queues_[static_cast<size_t>(queue)].setFrameDelay(frames); }

}  // namespace netplay
