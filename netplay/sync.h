// The synchronisation layer: numbers the frames, holds the input queues, hands out each
// frame's inputs (real or predicted), keeps a ring of saved machine states and rolls back and
// re-simulates when a prediction was wrong.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "input_queue.h"
#include "session_types.h"

namespace netplay {

class Sync {
 public:
  static constexpr int kSlots = 10;

  struct Config {
    SessionCallbacks callbacks;
    int predictionFrames = 24;
    int numPlayers = 0;
    int inputSize = 1;
  };
  struct SavedFrame {
    uint8_t* buffer = nullptr;
    int length = 0;
    int32_t frame = -1;
    int checksum = 0;
  };

  // `connectStatus`: the backend's four connect status words (null: no players).
  explicit Sync(uint32_t* connectStatus = nullptr) : connectStatus_(connectStatus) {}
  virtual ~Sync();
  Sync(const Sync&) = delete;
  Sync& operator=(const Sync&) = delete;

  void init(const Config& config);
  void setLastConfirmedFrame(int32_t frame);
  bool addLocalInput(int queue, FrameInput& input);
  void addRemoteInput(int queue, FrameInput& input);
  int synchronizeInputs(uint8_t* values, int size);
  // False when a rollback could not be made (no saved state for the frame): the state was not
  // touched and the session can no longer keep both sides equal.
  bool checkSimulation();
  void incrementFrame();
  bool adjustSimulation(int32_t seekTo);
  bool loadFrame(int32_t frame);
  void saveCurrentFrame();
  const SavedFrame& getLastSavedFrame() const;
  void setFrameDelay(int queue, int frames);
  int32_t getFrameCount() const { return frameCount_; }
  int32_t getLastConfirmedFrame() const { return lastConfirmedFrame_; }
  bool inRollback() const { return rollingBack_; }
  int numQueues() const { return static_cast<int>(queues_.size()); }
  PlayerInputQueue& queue(int i) { return queues_[static_cast<size_t>(i)]; }

 private:
  Config config_;
  SavedFrame slots_[kSlots];
  int head_ = 0;
  bool rollingBack_ = false;
  int32_t lastConfirmedFrame_ = -1;
  int32_t frameCount_ = 0;
  int maxPredictionFrames_ = 0;
  std::vector<PlayerInputQueue> queues_;
  uint32_t* connectStatus_;
};

}  // namespace netplay
