/*
 * Runs a peer session. Local input goes into Sync and out to every initialized endpoint. Endpoint
 * events return through pollEndpoints as session events or remote input. localConnectStatus_ holds
 * each player's disconnected flag and last frame, and it is shared with Sync and the endpoints.
 * The caller adds players, then calls idle until kEventRunning clears synchronizing_, then each
 * frame calls addLocalInput, synchronizeInput and advanceFrame. idle pumps the carrier, checks the
 * simulation, passes on the lowest confirmed frame and raises time-sync advice.
 */
#include "p2p_backend.h"

#include <chrono>
#include <climits>
#include <thread>

namespace netplay {

// Without a clock in env the steady clock is used. sync_ is built over localConnectStatus_, so it
// sees every status change made here.
Peer2PeerBackend::Peer2PeerBackend(const SessionCallbacks& callbacks, const char* game, uint16_t localPort,
                                   int numPlayers, int inputSize, const SessionEnvironment& env)
    : callbacks_(callbacks),
      clock_(env.clock ? env.clock : &SteadyClock::instance()),
      random_(env.seed),
      poll_(*clock_),
      udp_(env.transport),
      sync_(localConnectStatus_),
      endpoints_(new UdpProtocol[static_cast<size_t>(numPlayers)]),
      numPlayers_(numPlayers),
      inputSize_(inputSize) {
  Sync::Config config;
  config.callbacks = callbacks_;
  config.predictionFrames = kPredictionFrames;
  config.numPlayers = numPlayers;
  config.inputSize = inputSize;
  sync_.init(config);
  // The carrier registers with poll_ and delivers incoming datagrams to this object's onMsg.
  udp_.init(localPort, &poll_, this);
  ProtocolEnvironment pe;
  pe.clock = clock_;
  pe.random = &random_;
  pe.refreshRate = env.refreshRate;
  pe.inputSize = inputSize;
  // Endpoints get their environment now but are initialized only in addPlayer. Every loop here
  // therefore checks isInitialized.
  for (int i = 0; i < numPlayers; ++i) endpoints_[i].setEnvironment(pe);
  // Every player starts connected at frame 0.
  for (uint32_t& s : localConnectStatus_) s = makeStatus(false, 0);
  if (callbacks_.beginGame) callbacks_.beginGame(game ? game : "");
}

Peer2PeerBackend::~Peer2PeerBackend() = default;

int Peer2PeerBackend::addPlayer(const SessionPlayer& player, int* handle) {
  // Handles are player numbers 1..numPlayers_, and queue index = handle - 1.
  if (player.playerNumber < 1 || player.playerNumber > numPlayers_) return kPlayerOutOfRange;
  if (handle) *handle = player.playerNumber;
  if (player.type == kPlayerRemote) {
    const int queue = player.playerNumber - 1;
    // Only a remote player needs an endpoint, and adding one holds the session in synchronizing
    // until its endpoint reports back.
    synchronizing_ = true;
    UdpProtocol& ep = endpoints_[queue];
    ep.init(&udp_, &poll_, queue, player.remoteId, localConnectStatus_);
    ep.setDisconnectTimeout(disconnectTimeout_);
    ep.setDisconnectNotifyStart(disconnectNotifyStart_);
    ep.synchronize();
  }
  return kOk;
}

int Peer2PeerBackend::addLocalInput(int handle, const void* values, int size) {
  if (sync_.inRollback()) return kInRollback;
  if (synchronizing_) return kNotSynchronized;
  if (!validHandle(handle)) return kInvalidHandle;
  // Each player's input has the session's size; anything else would shift the other's bytes.
  if (!values || size != inputSize_) return kUnsupported;
  const int queue = handle - 1;
  FrameInput input;
  // The frame is left as -1 for Sync to assign. Only when it comes back set is the player's last
  // frame recorded and the input sent.
  input.init(-1, static_cast<const uint8_t*>(values), size);
  // Sync refuses input that runs too far past the confirmed frames.
  if (!sync_.addLocalInput(queue, input)) return kPredictionThreshold;
  if (input.frame != -1) {
    // Keeps the disconnected flag and advances only the last frame.
    localConnectStatus_[queue] = makeStatus(statusDisconnected(localConnectStatus_[queue]), input.frame);
    for (int i = 0; i < numPlayers_; ++i) {
      if (endpoints_[i].isInitialized()) endpoints_[i].sendInput(input);
    }
  }
  return kOk;
}

int Peer2PeerBackend::synchronizeInput(void* values, int size, int* disconnectFlags) {
  if (synchronizing_) return kNotSynchronized;
  // The buffer receives every player's input back to back. For example, 2 players with 4 bytes
  // each need at least 8 bytes.
  if (!values || size < numPlayers_ * inputSize_) return kUnsupported;
  int flags = sync_.synchronizeInputs(static_cast<uint8_t*>(values), size);
  if (disconnectFlags) *disconnectFlags = flags;
  return kOk;
}

int Peer2PeerBackend::advanceFrame() {
  // Network work runs once per frame through idle(0), after the frame count moves on.
  sync_.incrementFrame();
  idle(0);
  return kOk;
}

void Peer2PeerBackend::pollEndpoints() {
  for (int i = 0; i < numPlayers_; ++i) {
    ProtocolEvent ev;
    while (endpoints_[i].isInitialized() && endpoints_[i].getEvent(&ev)) onEndpointEvent(ev, i);
  }
}

int Peer2PeerBackend::idle(int timeout) {
  // Nothing runs during a rollback, since pumping then could feed new input mid-resimulation.
  if (sync_.inRollback()) return kOk;
  poll_.pump(0);
  pollEndpoints();
  if (!sync_.checkSimulation()) failRollback();
  const int32_t current = sync_.getFrameCount();
  for (int i = 0; i < numPlayers_; ++i) {
    if (endpoints_[i].isInitialized()) endpoints_[i].setLocalFrameNumber(current);
  }
  // Takes the lowest last frame over connected players. Disconnected ones count as INT_MAX so they
  // don't hold it back. For example, frames 12 and 9 give 9. With every player disconnected
  // nothing is set.
  int32_t minConfirmed = INT_MAX;
  for (int i = 0; i < numPlayers_; ++i) {
    const uint32_t s = localConnectStatus_[i];
    const int32_t f = statusDisconnected(s) ? INT_MAX : statusLastFrame(s);
    if (f < minConfirmed) minConfirmed = f;
  }
  if (minConfirmed != INT_MAX) sync_.setLastConfirmedFrame(minConfirmed);
  // Advice goes out at most once per kRecommendationInterval frames and only when some endpoint
  // asks for a positive delay, taking the largest. For example, advice at frame 130 blocks more
  // advice until past frame 190.
  if (current > nextRecommendedSleep_) {
    int interval = 0;
    for (int i = 0; i < numPlayers_; ++i) {
      if (endpoints_[i].isInitialized()) {
        const int r = endpoints_[i].recommendFrameDelay();
        if (r > interval) interval = r;
      }
    }
    if (interval > 0) {
      SessionEvent ev;
      ev.code = kEventTimeSync;
      ev.u.timeSync.framesAhead = interval;
      raise(ev);
      nextRecommendedSleep_ = current + kRecommendationInterval;
    }
  }
  // Any nonzero timeout gives the same 1 ms sleep.
  if (timeout) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return kOk;
}

// A rollback found no saved state for its frame: the machine can no longer be brought back in
// step with the peer, so every remote player is reported lost.
void Peer2PeerBackend::failRollback() {
  for (int i = 0; i < sync_.numQueues(); ++i) sync_.queue(i).resetPrediction(0);
  for (int i = 0; i < numPlayers_; ++i) {
    // Players already disconnected are skipped, so each loss is reported once.
    if (!endpoints_[i].isInitialized() || statusDisconnected(localConnectStatus_[i])) continue;
    endpoints_[i].disconnect();
    localConnectStatus_[i] = makeStatus(true, statusLastFrame(localConnectStatus_[i]));
    SessionEvent ev;
    ev.code = kEventDisconnected;
    ev.u.disconnected.player = i + 1;
    raise(ev);
  }
}

void Peer2PeerBackend::raise(SessionEvent& ev) {
  if (callbacks_.onEvent) callbacks_.onEvent(&ev);
}

void Peer2PeerBackend::onEndpointEvent(const ProtocolEvent& pe, int queue) {
  SessionEvent ev;
  const int handle = queue + 1;
  switch (pe.type) {
    case ProtocolEvent::kConnected:
      ev.code = kEventConnected;
      ev.u.connected.player = handle;
      raise(ev);
      break;
    case ProtocolEvent::kSynchronizing:
      ev.code = kEventSynchronizing;
      ev.u.synchronizing = {handle, pe.count, pe.total};
      raise(ev);
      break;
    case ProtocolEvent::kSynchronized:
      ev.code = kEventSynchronized;
      ev.u.synchronized.player = handle;
      raise(ev);
      // A newly synchronized endpoint may be the last one the initial sync waited for.
      checkInitialSync();
      break;
    case ProtocolEvent::kInterrupted:
      ev.code = kEventInterrupted;
      ev.u.interrupted = {handle, pe.disconnectTimeout};
      raise(ev);
      break;
    case ProtocolEvent::kResumed:
      ev.code = kEventResumed;
      ev.u.resumed.player = handle;
      raise(ev);
      break;
    case ProtocolEvent::kInput:
      // Input from a player already marked disconnected is dropped, since makeStatus(false, ...)
      // would otherwise clear the flag.
      if (!statusDisconnected(localConnectStatus_[queue])) {
        FrameInput in = pe.input;
        sync_.addRemoteInput(queue, in);
        if (in.frame != -1) localConnectStatus_[queue] = makeStatus(false, in.frame);
      }
      break;
    case ProtocolEvent::kDisconnected:
      // If the player is already disconnected, disconnectPlayer returns an error code that is
      // ignored here.
      disconnectPlayer(handle);
      break;
    default:
      break;
  }
}

void Peer2PeerBackend::checkInitialSync() {
  if (!synchronizing_) return;
  // Running is raised once, when every initialized endpoint is synchronized or disconnected.
  // Clearing synchronizing_ stops a repeat.
  for (int i = 0; i < numPlayers_; ++i) {
    if (endpoints_[i].isInitialized() && !endpoints_[i].isSynchronized() && !statusDisconnected(localConnectStatus_[i])) {
      return;
    }
  }
  SessionEvent ev;
  ev.code = kEventRunning;
  raise(ev);
  synchronizing_ = false;
}

int Peer2PeerBackend::disconnectPlayer(int handle) {
  if (!validHandle(handle)) return kInvalidHandle;
  if (sync_.inRollback()) return kInRollback;
  const int queue = handle - 1;
  if (statusDisconnected(localConnectStatus_[queue])) return kAlreadyDisconnected;
  // A remote player is cut at its last received frame. A handle without an endpoint cuts every
  // connected remote player at the current frame.
  if (endpoints_[queue].isInitialized()) {
    disconnectQueue(queue, statusLastFrame(localConnectStatus_[queue]));
  } else {
    const int32_t current = sync_.getFrameCount();
    for (int i = 0; i < numPlayers_; ++i) {
      if (endpoints_[i].isInitialized() && !statusDisconnected(localConnectStatus_[i])) disconnectQueue(i, current);
    }
  }
  return kOk;
}

void Peer2PeerBackend::disconnectQueue(int queue, int32_t syncto) {
  endpoints_[queue].disconnect();
  localConnectStatus_[queue] = makeStatus(true, syncto);
  // When the cut frame lies behind the current one, Sync resimulates from it. For example, last
  // frame 95 at frame 100 goes back to 95. If that fails, everyone is reported lost.
  if (syncto < sync_.getFrameCount() && !sync_.adjustSimulation(syncto)) failRollback();
  SessionEvent ev;
  ev.code = kEventDisconnected;
  ev.u.disconnected.player = queue + 1;
  raise(ev);
  // Losing a player can finish an initial sync that was waiting on it.
  checkInitialSync();
}

int Peer2PeerBackend::getNetworkStats(NetworkStats* stats, int handle) {
  if (!validHandle(handle)) return kInvalidHandle;
  if (!stats) return kUnsupported;
  *stats = NetworkStats{};
  endpoints_[handle - 1].getNetworkStats(stats);
  return kOk;
}

int Peer2PeerBackend::setFrameDelay(int handle, int frames) {
  if (!validHandle(handle)) return kInvalidHandle;
  // Larger delays would let the peer's frame numbers run past the rings.
  if (frames < 0 || frames > kMaxFrameDelay) return kUnsupported;
  sync_.setFrameDelay(handle - 1, frames);
  return kOk;
}

int Peer2PeerBackend::setDisconnectTimeout(int ms) {
  // Negative values clamp to 0. The value is stored so that endpoints created later in addPlayer
  // get it too.
  disconnectTimeout_ = static_cast<uint32_t>(ms < 0 ? 0 : ms);
  for (int i = 0; i < numPlayers_; ++i) {
    if (endpoints_[i].isInitialized()) endpoints_[i].setDisconnectTimeout(disconnectTimeout_);
  }
  return kOk;
}

int Peer2PeerBackend::setDisconnectNotifyStart(int ms) {
  disconnectNotifyStart_ = static_cast<uint32_t>(ms < 0 ? 0 : ms);
  for (int i = 0; i < numPlayers_; ++i) {
    if (endpoints_[i].isInitialized()) endpoints_[i].setDisconnectNotifyStart(disconnectNotifyStart_);
  }
  return kOk;
}

void Peer2PeerBackend::onMsg(uint32_t from, const uint8_t* msg, int length) {
  for (int i = 0; i < numPlayers_; ++i) {
    // The message goes only to the first endpoint matching the sender. A datagram from an unknown
    // sender is dropped.
    if (endpoints_[i].handlesMsg(from)) {
      endpoints_[i].onMsg(msg, length);
      return;
    }
  }
}

}  // namespace netplay
