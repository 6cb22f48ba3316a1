// The records that cross the rollback session's interface: callbacks, players, events,
// statistics and result codes.
#pragma once

#include <cstdint>

namespace netplay {

// Zero is success. The synctest backend returns kOk, kNotSynchronized, kInvalidHandle,
// kUnsupported and kPlayerOutOfRange from its own checks.
enum ResultCode : int32_t {
  kOk = 0,
  kNoSession = 1,
  kInvalidHandle = 2,
  kPlayerOutOfRange = 3,
  kPredictionThreshold = 4,
  kUnsupported = 5,
  kNotSynchronized = 6,
  kInRollback = 7,
  kAlreadyDisconnected = 9,
};

// Goes in SessionEvent::code. The synctest backend raises only kEventRunning, which carries no
// payload.
enum EventCode : int32_t {
  kEventConnected = 1000,
  kEventSynchronizing = 1001,
  kEventSynchronized = 1002,
  kEventRunning = 1003,
  kEventDisconnected = 1004,
  kEventTimeSync = 1005,
  kEventInterrupted = 1006,
  kEventResumed = 1007,
};

// Only the union member whose name matches the event in code carries data.
struct SessionEvent {
  int32_t code = 0;
  union {
    struct { int32_t player; } connected;
    struct { int32_t player, count, total; } synchronizing;
    struct { int32_t player; } synchronized;
    struct { int32_t player; } disconnected;
    struct { int32_t framesAhead; } timeSync;
    struct { int32_t player, disconnectTimeout; } interrupted;
    struct { int32_t player; } resumed;
  } u = {};
};

// Sync and SyncTestBackend check each pointer before calling it, so a null entry is skipped.
// saveGameState fills the buffer, length and checksum for a frame. Sync later hands each of those
// buffers back through freeBuffer.
struct SessionCallbacks {
  bool (*beginGame)(const char* game) = nullptr;
  bool (*saveGameState)(uint8_t** buffer, int* length, int* checksum, int frame) = nullptr;
  bool (*loadGameState)(uint8_t* buffer, int length) = nullptr;
  bool (*logGameState)(const char* fileName, uint8_t* buffer, int length) = nullptr;
  void (*freeBuffer)(void* buffer) = nullptr;
  bool (*advanceFrame)(int flags) = nullptr;
  bool (*onEvent)(SessionEvent* event) = nullptr;
};

enum PlayerType : int32_t { kPlayerLocal = 0, kPlayerRemote = 1 };

// size defaults to 16, the byte size of these four 32-bit fields. SyncTestBackend::addPlayer
// accepts playerNumber 1 to numPlayers and makes the handle playerNumber - 1.
struct SessionPlayer {
  int32_t size = 16;
  int32_t type = kPlayerLocal;
  int32_t playerNumber = 0;  // 1-based
  uint32_t remoteId = 0;     // identifies the peer to the packet carrier; 0 for the local player
};

// UdpProtocol::getNetworkStats fills these fields from one peer. ping is its round-trip time in
// milliseconds, and the two "behind" fields hold the frame advantages.
struct NetworkStats {
  int32_t sendQueueLength = 0;
  int32_t receiveQueueLength = 0;
  int32_t ping = 0;
  int32_t kbpsSent = 0;
  int32_t localFramesBehind = 0;
  int32_t remoteFramesBehind = 0;
};

// Connect status words, one per queue: bit 0 disconnected, bits 1-31 the last frame (signed).
constexpr int kMaxQueues = 4;
// makeStatus(true, 5) gives (5 << 1) | 1 = 11. statusDisconnected(11) is true and
// statusLastFrame(11) is 5.
inline bool statusDisconnected(uint32_t word) { return word & 1; }
// The signed shift keeps negative frames: makeStatus(false, -1) is 0xFFFFFFFE, and shifting it
// back as int32 gives -1.
inline int32_t statusLastFrame(uint32_t word) { return static_cast<int32_t>(word) >> 1; }
inline uint32_t makeStatus(bool disconnected, int32_t lastFrame) {
  return (static_cast<uint32_t>(lastFrame) << 1) | (disconnected ? 1u : 0u);
}

}  // namespace netplay
