// The two-player backend: ties together the synchronisation layer, one protocol endpoint per
// remote player over the packet carrier, and the frame-advantage estimate.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "clock.h"
#include "poll_loop.h"
#include "rollback_session.h"
#include "sync.h"
#include "udp.h"
#include "udp_protocol.h"

namespace netplay {

// Acts as the session, a poll sink and the carrier's callback target at once. udp_ delivers
// incoming datagrams to onMsg.
class Peer2PeerBackend : public RollbackSession, public IPollSink, public Udp::Callbacks {
 public:
  static constexpr uint32_t kDefaultDisconnectTimeoutMs = 10000;
  static constexpr uint32_t kDefaultDisconnectNotifyStartMs = 3750;
  // Minimum number of frames between two time-sync events.
  static constexpr int kRecommendationInterval = 60;

  Peer2PeerBackend(const SessionCallbacks& callbacks, const char* game, uint16_t localPort, int numPlayers,
                   int inputSize, const SessionEnvironment& env);
  ~Peer2PeerBackend() override;

  int idle(int timeout) override;
  int addPlayer(const SessionPlayer& player, int* handle) override;
  int addLocalInput(int handle, const void* values, int size) override;
  int synchronizeInput(void* values, int size, int* disconnectFlags) override;
  int advanceFrame() override;
  int disconnectPlayer(int handle) override;
  int getNetworkStats(NetworkStats* stats, int handle) override;
  int setFrameDelay(int handle, int frames) override;
  int setDisconnectTimeout(int ms) override;
  int setDisconnectNotifyStart(int ms) override;

  void onMsg(uint32_t from, const uint8_t* msg, int length) override;
  virtual void onSyncEvent() {}
  virtual void onEndpointEvent(const ProtocolEvent& ev, int queue);

  // For tests and diagnostics.
  Sync& sync() { return sync_; }
  // queue is handle - 1, in 0..numPlayers_-1.
  UdpProtocol& endpoint(int queue) { return endpoints_[queue]; }
  bool synchronizing() const { return synchronizing_; }
  // The word packs the disconnected flag and the last frame, read through statusDisconnected and
  // statusLastFrame.
  uint32_t connectStatus(int queue) const { return localConnectStatus_[queue]; }

 private:
  bool validHandle(int handle) const { return handle >= 1 && handle <= numPlayers_; }
  void disconnectQueue(int queue, int32_t syncto);
  void checkInitialSync();
  void raise(SessionEvent& ev);
  void pollEndpoints();
  void failRollback();

  SessionCallbacks callbacks_;
  Clock* clock_;
  Random random_;
  PollLoop poll_;
  Udp udp_;
  // Declared before sync_, which is constructed over it. It is sized kMaxQueues, but only the
  // first numPlayers_ entries are used.
  uint32_t localConnectStatus_[kMaxQueues] = {};
  Sync sync_;
  std::unique_ptr<UdpProtocol[]> endpoints_;
  // Starts true. While it is set, addLocalInput and synchronizeInput return kNotSynchronized.
  bool synchronizing_ = true;
  int numPlayers_;
  int inputSize_;
  // Frame count that must be passed before the next time-sync event.
  int32_t nextRecommendedSleep_ = 0;
  // Kept here so endpoints initialized later in addPlayer get the current setting.
  uint32_t disconnectTimeout_ = kDefaultDisconnectTimeoutMs;
  uint32_t disconnectNotifyStart_ = kDefaultDisconnectNotifyStartMs;
};

}  // namespace netplay
