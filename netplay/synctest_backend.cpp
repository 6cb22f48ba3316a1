/*
 * SyncTestBackend runs the game on one device and checks that replaying frames reproduces their
 * checksums. Each advanceFrame records the frame's input, checksum and state bytes in a 32-entry
 * ring. Once checkDistance frames have passed since lastVerified_, it reloads that frame's state
 * through Sync and calls the game's advanceFrame callback once per recorded frame. During that
 * replay, synchronizeInput serves recorded inputs from the ring head, and nested advanceFrame
 * calls only step the frame. The caller must call idle first, because addLocalInput refuses input
 * until then.
 */
#include "synctest_backend.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace netplay {

SyncTestBackend::SyncTestBackend(const SessionCallbacks& callbacks, const char* game, int numPlayers,
                                 int checkDistance)
    : callbacks_(callbacks), numPlayers_(numPlayers), checkDistance_(checkDistance), game_(game ? game : "") {
  Sync::Config config;
  config.callbacks = callbacks_;
  config.predictionFrames = kPredictionFrames;
  // Sync gets no queues: this backend keeps players' input itself in currentInput_.
  config.numPlayers = 0;
  config.inputSize = 1;
  sync_.init(config);
  currentInput_.init(-1, nullptr, kMaxInputBytes);
  lastInput_.init(-1, nullptr, kMaxInputBytes);
  if (callbacks_.beginGame) callbacks_.beginGame(game_.c_str());
}

SyncTestBackend::~SyncTestBackend() { endLog(); }

void SyncTestBackend::clearRing() {
  ringHead_ = (ringHead_ + ringCount_) % kRingSize;
  ringCount_ = 0;
}

// The timeout is ignored. The first call raises kEventRunning, and later calls do nothing.
int SyncTestBackend::idle(int) {
  if (!running_) {
    SessionEvent ev;
    ev.code = kEventRunning;
    if (callbacks_.onEvent) callbacks_.onEvent(&ev);
    running_ = true;
  }
  return kOk;
}

int SyncTestBackend::addPlayer(const SessionPlayer& player, int* handle) {
  // Nothing stops two players from taking the same number.
  if (player.playerNumber < 1 || player.playerNumber > numPlayers_) return kPlayerOutOfRange;
  if (handle) *handle = player.playerNumber - 1;
  return kOk;
}

int SyncTestBackend::addLocalInput(int handle, const void* values, int size) {
  if (!running_) return kNotSynchronized;
  if (handle < 0 || handle >= numPlayers_) return kInvalidHandle;
  // A player's bytes go at handle*size. With size 2, handle 1 uses bytes 2-3 and needs (1+1)*2 = 4
  // bytes to fit.
  if (!values || size <= 0 || (handle + 1) * size > kMaxInputBytes) return kUnsupported;
  const uint8_t* bytes = static_cast<const uint8_t*>(values);
  // OR merges repeated calls within a frame; advanceFrame erases the buffer.
  for (int i = 0; i < size; ++i) currentInput_.bits[handle * size + i] |= bytes[i];
  return kOk;
}

int SyncTestBackend::synchronizeInput(void* values, int size, int* disconnectFlags) {
  beginLog(false);
  // While replaying, the ring head is the entry of the frame being replayed; advanceFrame moves
  // the head after each one.
  if (rollingBack_) {
    lastInput_ = ring_[ringHead_].input;
  } else {
    if (sync_.getFrameCount() == 0) sync_.saveCurrentFrame();
    lastInput_ = currentInput_;
  }
  if (values && size > 0) std::memcpy(values, lastInput_.bits, static_cast<size_t>(size < kMaxInputBytes ? size : kMaxInputBytes));
  if (disconnectFlags) *disconnectFlags = 0;
  return kOk;
}

int SyncTestBackend::advanceFrame() {
  sync_.incrementFrame();
  currentInput_.erase();
  endLog();
  // Nested calls made during a replay, and calls made after a failure, only step the frame.
  if (rollingBack_ || failed_) return kOk;

  const int32_t frame = sync_.getFrameCount();
  if (ringCount_ >= kRingSize - 1) {  // cannot happen with an accepted distance
    raiseSyncError("Saved-frame ring full at frame %d", frame);
    return kOk;
  }
  const Sync::SavedFrame& last = sync_.getLastSavedFrame();
  // This is the tail of the ring, the next free entry after ringCount_ recorded ones.
  SavedInfo& info = ring_[(ringHead_ + ringCount_) % kRingSize];
  info.frame = frame;
  info.input = lastInput_;
  info.checksum = last.checksum;
  if (last.buffer && last.length > 0) {
    info.state.assign(last.buffer, last.buffer + last.length);
  } else {
    info.state.clear();
  }
  ++ringCount_;

  // With a distance of 6 and a lastVerified_ of 0, frames 1-6 are recorded and frame 6 triggers
  // the check.
  if (frame - lastVerified_ != checkDistance_) return kOk;
  // validCheckDistance keeps lastVerified_ on a multiple of 3 within reach of Sync's saved slots.
  if (!sync_.loadFrame(lastVerified_)) {
    raiseSyncError("No saved state for frame %d", lastVerified_);
    return kOk;
  }
  // This flag routes the nested synchronizeInput to the ring and keeps the nested advanceFrame
  // from recording.
  rollingBack_ = true;
  while (ringCount_ > 0 && !failed_) {
    if (callbacks_.advanceFrame) callbacks_.advanceFrame(0);
    SavedInfo& entry = ring_[ringHead_];
    const int32_t count = sync_.getFrameCount();
    if (entry.frame != count) {
      raiseSyncError("Frame number %d does not match saved frame number %d", entry.frame, count);
    } else {
      const Sync::SavedFrame& now = sync_.getLastSavedFrame();
      if (now.checksum != entry.checksum) {
        char name[64];
        std::snprintf(name, sizeof name, "synclogs_state-%04d-original.log", count);
        if (callbacks_.logGameState) {
          callbacks_.logGameState(name, entry.state.data(), static_cast<int>(entry.state.size()));
        }
        std::snprintf(name, sizeof name, "synclogs_state-%04d-replay.log", count);
        if (callbacks_.logGameState) callbacks_.logGameState(name, now.buffer, now.length);
        raiseSyncError("Checksum for frame %d does not match saved (%d != %d)", count, now.checksum, entry.checksum);
      } else {
        std::printf("Checksum %08d for frame %d matches.\n", entry.checksum, entry.frame);
      }
    }
    ringHead_ = (ringHead_ + 1) % kRingSize;
    --ringCount_;
  }
  // A failure ends the loop early; this drops any entries left unchecked.
  clearRing();
  lastVerified_ = frame;
  rollingBack_ = false;
  return kOk;
}

int SyncTestBackend::logv(const char* format, va_list args) {
  if (logFile_ && format) std::vfprintf(logFile_, format, args);
  return kOk;
}

// At frame 12 during a replay, the name is synclogs_log-0012-replay.log. No file opens without a
// log directory.
void SyncTestBackend::beginLog(bool saving) {
  endLog();
  if (logDir_.empty()) return;
  char name[96];
  std::snprintf(name, sizeof name, "synclogs_%s-%04d-%s.log", saving ? "state" : "log", sync_.getFrameCount(),
                rollingBack_ ? "replay" : "original");
  logFile_ = std::fopen((logDir_ + "/" + name).c_str(), "w");
}

void SyncTestBackend::endLog() {
  if (!logFile_) return;
  std::fputs("Closing log file.\n", logFile_);
  std::fclose(logFile_);
  logFile_ = nullptr;
}

// The message is cut to 255 characters. failed_ is set before the handler runs, so a returning
// handler leaves the session checking nothing more.
void SyncTestBackend::raiseSyncError(const char* format, ...) {
  char message[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(message, sizeof message, format, args);
  va_end(args);
  std::printf("%s\n", message);
  std::fflush(stdout);
  endLog();
  failed_ = true;
  if (errorHandler_) {
    errorHandler_(message);
  } else {
    std::exit(1);
  }
}

}  // namespace netplay
