// The C-style entry points. Each one counts itself as a call in progress on the session, so a
// close requested from inside (a callback reacting to an event) is carried out on the way out.
#include <cstdarg>

#include "p2p_backend.h"
#include "rollback_session.h"
#include "synctest_backend.h"

using netplay::RollbackSession;

namespace {

// The session is deleted in the destructor, after the forwarded method has returned. A close
// requested from a callback therefore never frees the object under a running method.
class CallScope {
 public:
  explicit CallScope(RollbackSession* s) : s_(s) { ++s_->callDepth; }
  ~CallScope() {
    // Only the scope that brings the depth back to 0 frees the session. Nested calls from
    // callbacks only decrement.
    if (--s_->callDepth == 0 && s_->closePending) delete s_;
  }
  CallScope(const CallScope&) = delete;
  CallScope& operator=(const CallScope&) = delete;

 private:
  RollbackSession* s_;
};

template <typename F>
int forward(RollbackSession* s, F f) {
  // A null session returns kNoSession before any counting.
  if (!s) return netplay::kNoSession;
  CallScope scope(s);
  // The result is taken before the scope's destructor runs, so it is still returned when that
  // destructor deletes the session.
  return f(*s);
}

}  // namespace

int rollback_start_session(RollbackSession** session, const netplay::SessionCallbacks* callbacks, const char* game,
                           int numPlayers, int inputSize, int localPort, const netplay::SessionEnvironment& env) {
  // Cleared at once, so every failure below leaves the caller's pointer null.
  if (!session) return netplay::kNoSession;
  *session = nullptr;
  if (!callbacks) return netplay::kUnsupported;
  if (numPlayers < 1 || numPlayers > netplay::kMaxQueues) return netplay::kPlayerOutOfRange;
  // For example, 2 players with 4 bytes each need 8 to be within kMaxInputBytes.
  if (inputSize < 1 || numPlayers * inputSize > netplay::kMaxInputBytes) return netplay::kUnsupported;
  *session = new netplay::Peer2PeerBackend(*callbacks, game, static_cast<uint16_t>(localPort), numPlayers, inputSize,
                                           env);
  return netplay::kOk;
}

int rollback_start_synctest(RollbackSession** session, const netplay::SessionCallbacks* callbacks, const char* game,
                            int numPlayers, int, int checkDistance) {
  if (!session) return netplay::kNoSession;
  *session = nullptr;
  if (!callbacks) return netplay::kUnsupported;
  if (numPlayers < 1 || numPlayers > netplay::kMaxQueues) return netplay::kPlayerOutOfRange;
  // Other distances would load frames never saved or overrun the saved-frame ring.
  if (!netplay::SyncTestBackend::validCheckDistance(checkDistance)) return netplay::kUnsupported;
  *session = new netplay::SyncTestBackend(*callbacks, game, numPlayers, checkDistance);
  return netplay::kOk;
}

int rollback_add_player(RollbackSession* s, const netplay::SessionPlayer* player, int* handle) {
  // A null player returns kPlayerOutOfRange.
  return forward(s, [&](RollbackSession& r) { return player ? r.addPlayer(*player, handle) : netplay::kPlayerOutOfRange; });
}

int rollback_set_frame_delay(RollbackSession* s, int handle, int frames) {
  return forward(s, [&](RollbackSession& r) { return r.setFrameDelay(handle, frames); });
}

int rollback_idle(RollbackSession* s, int timeout) {
  return forward(s, [&](RollbackSession& r) { return r.idle(timeout); });
}

int rollback_add_local_input(RollbackSession* s, int handle, const void* values, int size) {
  return forward(s, [&](RollbackSession& r) { return r.addLocalInput(handle, values, size); });
}

int rollback_synchronize_input(RollbackSession* s, void* values, int size, int* disconnectFlags) {
  return forward(s, [&](RollbackSession& r) { return r.synchronizeInput(values, size, disconnectFlags); });
}

int rollback_disconnect_player(RollbackSession* s, int handle) {
  return forward(s, [&](RollbackSession& r) { return r.disconnectPlayer(handle); });
}

int rollback_advance_frame(RollbackSession* s) {
  return forward(s, [&](RollbackSession& r) { return r.advanceFrame(); });
}

int rollback_chat(RollbackSession* s, const char* text) {
  return forward(s, [&](RollbackSession& r) { return r.chat(text); });
}

int rollback_get_network_stats(RollbackSession* s, int handle, netplay::NetworkStats* stats) {
  // The arguments are passed in the method's order, stats before handle.
  return forward(s, [&](RollbackSession& r) { return r.getNetworkStats(stats, handle); });
}

int rollback_close_session(RollbackSession* s) {
  if (!s) return netplay::kNoSession;
  // Inside a call the session stays usable until the outermost call returns, and then CallScope
  // deletes it.
  if (s->callDepth > 0) {
    s->closePending = true;  // freed when the outermost call returns
  } else {
    // With no call in progress it is freed here, and the caller's pointer is no longer valid.
    delete s;
  }
  return netplay::kOk;
}

int rollback_set_disconnect_timeout(RollbackSession* s, int ms) {
  return forward(s, [&](RollbackSession& r) { return r.setDisconnectTimeout(ms); });
}

int rollback_set_disconnect_notify_start(RollbackSession* s, int ms) {
  return forward(s, [&](RollbackSession& r) { return r.setDisconnectNotifyStart(ms); });
}

int rollback_logv(RollbackSession* s, const char* format, va_list args) {
  // The va_list is passed straight through. rollback_log supplies one through va_start and ends it
  // with va_end after the call.
  return forward(s, [&](RollbackSession& r) { return r.logv(format, args); });
}

int rollback_log(RollbackSession* s, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int rc = rollback_logv(s, format, args);
  va_end(args);
  return rc;
}
