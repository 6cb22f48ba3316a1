// One protocol endpoint per remote player: the handshake, input exchange with compression and
// acknowledgement, round-trip and frame-advantage reports, keep-alive, and silence detection.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "clock.h"
#include "frame_input.h"
#include "peer_message.h"
#include "poll_loop.h"
#include "session_types.h"
#include "time_sync.h"
#include "udp.h"

namespace netplay {

// Limits that keep a peer's frame numbers inside the rings.
constexpr int kPredictionFrames = 24;
constexpr int kMaxFrameDelay = 16;
// A remote input may lie at most this far past our current frame: the peer cannot run more
// than the prediction window past what we confirmed, plus both sides' delays.
constexpr int kRemoteInputWindow = kPredictionFrames + 2 * kMaxFrameDelay + 8;

// A fixed ring that holds at most N - 1 entries and refuses more.
template <typename T, int N>
class Ring {
 public:
  bool push(const T& v) {
    if (size_ >= N - 1) return false;
    items_[(head_ + size_) % N] = v;
    ++size_;
    return true;
  }
  T& front() { return items_[head_]; }
  T& at(int i) { return items_[(head_ + i) % N]; }
  void pop() {
    head_ = (head_ + 1) % N;
    --size_;
  }
  int size() const { return size_; }
  bool empty() const { return size_ == 0; }
  bool full() const { return size_ >= N - 1; }
  void clear() { head_ = size_ = 0; }

 private:
  T items_[N];
  int head_ = 0, size_ = 0;
};

struct ProtocolEvent {
  enum Type { kUnknown = -1, kConnected, kSynchronizing, kSynchronized, kInput, kDisconnected, kInterrupted, kResumed };
  Type type = kUnknown;
  FrameInput input;
  int total = 0, count = 0;
  int disconnectTimeout = 0;
};

// What every endpoint of a session shares.
struct ProtocolEnvironment {
  Clock* clock = nullptr;
  Random* random = nullptr;
  std::function<double()> refreshRate;  // frames per second; truncated
  int inputSize = 1;                    // bytes per player of this session
};

class UdpProtocol : public IPollSink {
 public:
  enum State { kIdle, kSyncing, kRunning, kDisconnected };
  static constexpr int kSyncRoundTrips = 5;
  static constexpr uint32_t kSyncFirstRetryMs = 500, kSyncRetryMs = 2000;
  static constexpr uint32_t kInputResendMs = 200, kQualityIntervalMs = 1000, kStatsIntervalMs = 1000;
  static constexpr uint32_t kKeepAliveMs = 200, kShutdownMs = 5000;
  static constexpr int kPingsKept = 8;
  static constexpr uint32_t kMaxRoundTripMs = kPingsKept * kQualityIntervalMs;

  UdpProtocol() = default;
  ~UdpProtocol() override;
  UdpProtocol(const UdpProtocol&) = delete;
  UdpProtocol& operator=(const UdpProtocol&) = delete;

  void setEnvironment(const ProtocolEnvironment& env) { env_ = env; }
  void init(Udp* udp, PollLoop* loop, int queue, uint32_t remoteId, uint32_t* localConnectStatus);
  void synchronize();
  void sendInput(const FrameInput& input);
  // Handles one datagram from this endpoint's peer; malformed ones are dropped and change nothing.
  void onMsg(const uint8_t* data, int length);
  bool onLoopPoll(void* cookie) override;
  virtual bool onInvalid(const PeerMessage& msg);
  void disconnect();
  bool getEvent(ProtocolEvent* out);
  void setLocalFrameNumber(int32_t frame);
  int recommendFrameDelay();
  void getNetworkStats(NetworkStats* out);
  void setDisconnectTimeout(uint32_t ms) { disconnectTimeout_ = ms; }
  void setDisconnectNotifyStart(uint32_t ms) { disconnectNotifyStart_ = ms; }
  bool isInitialized() const { return udp_ != nullptr; }
  bool isRunning() const { return state_ == kRunning; }
  bool isSynchronized() const { return state_ == kRunning; }
  bool handlesMsg(uint32_t from) const { return udp_ && from == remoteId_; }

  // For tests and diagnostics.
  State state() const { return state_; }
  uint16_t magic() const { return magic_; }
  uint16_t remoteMagic() const { return remoteMagic_; }
  int32_t lastReceivedFrame() const { return lastReceivedInput_.frame; }
  int pendingOutput() const { return pendingOutput_.size(); }
  int eventCount() const { return eventQueue_.size(); }
  uint32_t roundTripTime() const { return roundTripTime_; }
  int32_t localFrameAdvantage() const { return localFrameAdvantage_; }
  int32_t remoteFrameAdvantage() const { return remoteFrameAdvantage_; }
  uint32_t lastReceiveTime() const { return lastReceiveTime_; }
  int droppedMessages() const { return dropped_; }

 private:
  uint32_t now() { return env_.clock->nowMs(); }
  void sendMsg(PeerMessage& msg);
  void pumpSendQueue();
  void sendSyncRequest();
  void sendPendingOutput();
  void queueEvent(const ProtocolEvent& ev);
  void drop() { ++dropped_; }
  bool onSyncRequest(const PeerMessage& msg);
  bool onSyncReply(const PeerMessage& msg);
  bool onInput(const PeerMessage& msg);
  bool onQualityReport(const PeerMessage& msg);
  bool onQualityReply(const PeerMessage& msg);
  void updateNetworkStats();

  struct QueueEntry {
    uint32_t queueTime = 0;
    uint32_t destination = 0;
    std::vector<uint8_t> bytes;
  };

  ProtocolEnvironment env_;
  Udp* udp_ = nullptr;
  PollLoop* loop_ = nullptr;
  uint32_t remoteId_ = 0;
  uint16_t magic_ = 0;
  int queue_ = -1;
  uint16_t remoteMagic_ = 0;
  bool connected_ = false;
  Ring<QueueEntry, 128> sendQueue_;

  uint32_t roundTripTime_ = 0;
  int packetsSent_ = 0;
  int64_t bytesSent_ = 0;
  int kbpsSent_ = 0;
  uint32_t statsStartTime_ = 0;

  uint32_t* localConnectStatus_ = nullptr;
  uint32_t peerConnectStatus_[kMaxQueues] = {};
  State state_ = kIdle;

  int roundTripsRemaining_ = kSyncRoundTrips;
  uint32_t syncRandom_ = 0;
  uint32_t lastQualityReportTime_ = 0, lastNetworkStatsInterval_ = 0, lastInputPacketRecvTime_ = 0;
  uint32_t pings_[kPingsKept] = {};
  int nextPing_ = 0;

  int32_t localFrame_ = 0;
  int32_t localFrameAdvantage_ = 0, remoteFrameAdvantage_ = 0;
  Ring<FrameInput, 128> pendingOutput_;
  FrameInput lastReceivedInput_, lastSentInput_, lastAckedInput_;
  uint32_t lastSendTime_ = 0, lastReceiveTime_ = 0, shutdownTimeout_ = 0;
  bool disconnectEventSent_ = false;
  uint32_t disconnectTimeout_ = 0, disconnectNotifyStart_ = 0;
  bool disconnectNotifySent_ = false;
  TimeSync timesync_;
  Ring<ProtocolEvent, 128> eventQueue_;
  int dropped_ = 0;
};

}  // namespace netplay
