// The rollback session: its abstract interface and the C-style entry points that drive it.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <functional>

#include "session_types.h"

namespace netplay {

class Clock;
class PacketTransport;

class RollbackSession {
 public:
  virtual ~RollbackSession() = default;
  virtual int idle(int timeout) = 0;
  virtual int addPlayer(const SessionPlayer& player, int* handle) = 0;
  virtual int addLocalInput(int handle, const void* values, int size) = 0;
  virtual int synchronizeInput(void* values, int size, int* disconnectFlags) = 0;
  virtual int advanceFrame() = 0;
  virtual int chat(const char*) { return kOk; }
  virtual int disconnectPlayer(int handle) = 0;
  virtual int getNetworkStats(NetworkStats* stats, int handle) = 0;
  virtual int logv(const char*, va_list) { return kOk; }
  virtual int setFrameDelay(int handle, int frames) = 0;
  virtual int setDisconnectTimeout(int ms) = 0;
  virtual int setDisconnectNotifyStart(int ms) = 0;

  // Entry points count the calls in progress, so that a close asked for from inside one (for
  // example from the disconnect event) waits until the outermost call has returned.
  int callDepth = 0;
  bool closePending = false;
};

// What a peer-to-peer session reaches outside itself: the match transport, the clock, the
// random source's seed (0: from the system) and the machine's refresh rate in frames per
// second (truncated; 59 when not given).
struct SessionEnvironment {
  PacketTransport* transport = nullptr;
  Clock* clock = nullptr;
  uint64_t seed = 0;
  std::function<double()> refreshRate;
};

}  // namespace netplay

// Result codes as in netplay::ResultCode. A null session gives 1.
int rollback_start_session(netplay::RollbackSession** session, const netplay::SessionCallbacks* callbacks,
                           const char* game, int numPlayers, int inputSize, int localPort,
                           const netplay::SessionEnvironment& environment);
// The check distance must be a multiple of 3 from 3 to 27 (5 otherwise: no session).
int rollback_start_synctest(netplay::RollbackSession** session, const netplay::SessionCallbacks* callbacks,
                            const char* game, int numPlayers, int inputSize, int checkDistance);
int rollback_add_player(netplay::RollbackSession* session, const netplay::SessionPlayer* player, int* handle);
int rollback_set_frame_delay(netplay::RollbackSession* session, int handle, int frames);
int rollback_idle(netplay::RollbackSession* session, int timeout);
int rollback_add_local_input(netplay::RollbackSession* session, int handle, const void* values, int size);
int rollback_synchronize_input(netplay::RollbackSession* session, void* values, int size, int* disconnectFlags);
int rollback_disconnect_player(netplay::RollbackSession* session, int handle);
int rollback_advance_frame(netplay::RollbackSession* session);
int rollback_chat(netplay::RollbackSession* session, const char* text);
int rollback_get_network_stats(netplay::RollbackSession* session, int handle, netplay::NetworkStats* stats);
// Destroys the session; from inside one of its own calls, once that call has returned.
int rollback_close_session(netplay::RollbackSession* session);
int rollback_set_disconnect_timeout(netplay::RollbackSession* session, int ms);
int rollback_set_disconnect_notify_start(netplay::RollbackSession* session, int ms);
int rollback_log(netplay::RollbackSession* session, const char* format, ...);
int rollback_logv(netplay::RollbackSession* session, const char* format, va_list args);
