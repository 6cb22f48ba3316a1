// A single-device session that checks a game is deterministic under rollback: it keeps every
// frame's state and checksum, and every few frames rolls back, re-simulates and compares.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "rollback_session.h"
#include "sync.h"

namespace netplay {

class SyncTestBackend : public RollbackSession {
 public:
  static constexpr int kRingSize = 32;
  static constexpr int kPredictionFrames = 8;
  static constexpr int kMaxCheckDistance = 27;

  // Distances the saved states can serve: multiples of 3 from 3 to 27.
  static bool validCheckDistance(int frames) { return frames >= 3 && frames <= kMaxCheckDistance && frames % 3 == 0; }

  SyncTestBackend(const SessionCallbacks& callbacks, const char* game, int numPlayers, int checkDistance);
  ~SyncTestBackend() override;

  int idle(int timeout) override;
  int addPlayer(const SessionPlayer& player, int* handle) override;
  int addLocalInput(int handle, const void* values, int size) override;
  int synchronizeInput(void* values, int size, int* disconnectFlags) override;
  int advanceFrame() override;
  int chat(const char*) override { return kOk; }
  int disconnectPlayer(int) override { return kOk; }
  int getNetworkStats(NetworkStats*, int) override { return kOk; }
  int logv(const char* format, va_list args) override;
  int setFrameDelay(int, int) override { return kUnsupported; }
  int setDisconnectTimeout(int) override { return kUnsupported; }
  int setDisconnectNotifyStart(int) override { return kUnsupported; }

  // Per-frame log files go to this folder; none are written until one is set.
  void setLogDirectory(const std::string& dir) { logDir_ = dir; }
  // Called with the message of a sync error after it was printed; the default ends the process
  // with status 1. A handler that returns leaves the session failed: it checks nothing more.
  void setErrorHandler(void (*handler)(const char* message)) { errorHandler_ = handler; }
  bool failed() const { return failed_; }
  int32_t lastVerifiedFrame() const { return lastVerified_; }

 private:
  struct SavedInfo {
    int32_t frame = -1;
    int checksum = 0;
    std::vector<uint8_t> state;  // kept allocated: the ring reuses it frame after frame
    FrameInput input;
  };
  void beginLog(bool saving);
  void endLog();
  void raiseSyncError(const char* format, ...);
  void clearRing();

  SessionCallbacks callbacks_;
  Sync sync_;
  int numPlayers_;
  int checkDistance_;
  int32_t lastVerified_ = 0;
  bool rollingBack_ = false;
  bool running_ = false;
  bool failed_ = false;
  FILE* logFile_ = nullptr;
  std::string game_;
  std::string logDir_;
  FrameInput currentInput_, lastInput_;
  SavedInfo ring_[kRingSize];
  int ringHead_ = 0, ringCount_ = 0;
  void (*errorHandler_)(const char*) = nullptr;
};

}  // namespace netplay
