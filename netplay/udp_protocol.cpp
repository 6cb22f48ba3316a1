/*
 * UdpProtocol is the endpoint for one remote peer. init picks a nonzero magic and registers with
 * the poll loop; synchronize then runs the sync request/reply handshake, and adopts the peer's
 * magic once it completes. While running, sendInput queues each local frame in pendingOutput_ and
 * sends the queue as bit changes. The peer's ack removes those frames from the queue. onMsg checks
 * each incoming message, dispatches it, and turns inputs and connection changes into
 * ProtocolEvents that the owner drains with getEvent. onLoopPoll drives handshake retries, input
 * resends, quality reports, keep-alives and disconnect timeouts.
 */
#include "udp_protocol.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace netplay {

UdpProtocol::~UdpProtocol() {
  if (loop_) loop_->unregister(this);
}

void UdpProtocol::init(Udp* udp, PollLoop* loop, int queue, uint32_t remoteId, uint32_t* localConnectStatus) {
  udp_ = udp;
  loop_ = loop;
  queue_ = queue;
  remoteId_ = remoteId;
  localConnectStatus_ = localConnectStatus;
  // Frame -1 marks "none yet", so the first real frame is applied against an empty input.
  lastReceivedInput_.init(-1, nullptr, 1);
  lastSentInput_.init(-1, nullptr, 1);
  lastAckedInput_.init(-1, nullptr, 1);
  // 0 means "magic not yet known" to onMsg and onSyncReply, so it is never picked.
  do {
    magic_ = static_cast<uint16_t>(env_.random->next());
  } while (magic_ == 0);
  if (loop_) {
    loop_->unregister(this);  // a second init must not poll this endpoint twice
    loop_->registerLoop(this);
  }
}

void UdpProtocol::synchronize() {
  if (!udp_) return;
  state_ = kSyncing;
  roundTripsRemaining_ = kSyncRoundTrips;
  sendSyncRequest();
}

void UdpProtocol::sendSyncRequest() {
  // The peer echoes this 16-bit value, and onSyncReply refuses a reply that carries any other.
  syncRandom_ = env_.random->next() & 0xFFFF;
  PeerMessage msg;
  msg.type = kMsgSyncRequest;
  msg.random = syncRandom_;
  sendMsg(msg);
}

void UdpProtocol::sendMsg(PeerMessage& msg) {
  ++packetsSent_;
  lastSendTime_ = now();
  bytesSent_ += messageSize(msg);
  msg.magic = magic_;
  QueueEntry e;
  e.queueTime = lastSendTime_;
  e.destination = remoteId_;
  encodeMessage(msg, e.bytes);
  if (!sendQueue_.push(e)) ++dropped_;
  pumpSendQueue();
}

void UdpProtocol::pumpSendQueue() {
  while (!sendQueue_.empty()) {
    QueueEntry& e = sendQueue_.front();
    if (udp_) udp_->sendTo(e.bytes.data(), static_cast<int>(e.bytes.size()), e.destination);
    e.bytes.clear();
    sendQueue_.pop();
  }
}

void UdpProtocol::sendInput(const FrameInput& input) {
  if (!udp_) return;
  if (state_ == kRunning) {
    // Before the handshake completes, nothing is queued, but a message still goes out carrying the
    // ack and connect status.
    timesync_.advanceFrame(input, localFrameAdvantage_, remoteFrameAdvantage_);
    // The prediction window keeps this far from full; a full ring refuses rather than overwrites.
    if (!pendingOutput_.push(input)) ++dropped_;
  }
  sendPendingOutput();
}

void UdpProtocol::sendPendingOutput() {
  PeerMessage msg;
  msg.type = kMsgInput;
  int offset = 0;
  if (!pendingOutput_.empty()) {
    msg.startFrame = static_cast<uint32_t>(pendingOutput_.front().frame);
    msg.inputSize = static_cast<uint8_t>(pendingOutput_.front().size);
    // The first frame is encoded against the last acked input, which the peer already has, and
    // each later frame against the frame before it.
    const FrameInput* last = &lastAckedInput_;
    for (int i = 0; i < pendingOutput_.size(); ++i) {
      const FrameInput& cur = pendingOutput_.at(i);
      const int bitCount = cur.size * 8;
      int changes = 0;
      for (int j = 0; j < bitCount; ++j) changes += cur.value(j) != last->value(j);
      // What does not fit goes in a later message.
      if (offset + changes * 10 + 1 > kMaxInputBits) break;
      for (int j = 0; changes && j < bitCount; ++j) {
        if (cur.value(j) == last->value(j)) continue;
        writeBitOne(msg.bits, &offset);
        if (cur.value(j)) {
          writeBitOne(msg.bits, &offset);
        } else {
          writeBitZero(msg.bits, &offset);
        }
        writeBitIndex(msg.bits, &offset, j);
      }
      writeBitZero(msg.bits, &offset);
      lastSentInput_ = cur;
      last = &cur;
    }
  }
  // The ack is the newest frame received from the peer; the flag asks it to disconnect.
  msg.setAck(state_ == kDisconnected, lastReceivedInput_.frame);
  msg.numBits = static_cast<uint16_t>(offset);
  if (localConnectStatus_) std::memcpy(msg.peerConnectStatus, localConnectStatus_, sizeof msg.peerConnectStatus);
  sendMsg(msg);
}

void UdpProtocol::queueEvent(const ProtocolEvent& ev) {
  if (!eventQueue_.push(ev)) ++dropped_;
}

bool UdpProtocol::getEvent(ProtocolEvent* out) {
  if (eventQueue_.empty()) return false;
  *out = eventQueue_.front();
  eventQueue_.pop();
  return true;
}

void UdpProtocol::onMsg(const uint8_t* data, int length) {
  PeerMessage msg;
  if (!decodeMessage(data, length, &msg)) {
    drop();
    return;
  }
  if (msg.type == kMsgInvalid) {
    onInvalid(msg);
    return;
  }
  // Types above kMsgKeepAlive are unknown and dropped.
  if (msg.type > kMsgKeepAlive) {
    drop();
    return;
  }
  // Until the handshake is done the peer's magic is unknown (0): only handshake messages pass.
  if (msg.type != kMsgSyncRequest && msg.type != kMsgSyncReply && (remoteMagic_ == 0 || msg.magic != remoteMagic_)) {
    drop();
    return;
  }
  bool handled = false;
  switch (msg.type) {
    case kMsgSyncRequest: handled = onSyncRequest(msg); break;
    case kMsgSyncReply: handled = onSyncReply(msg); break;
    case kMsgInput: handled = onInput(msg); break;
    case kMsgQualityReport: handled = onQualityReport(msg); break;
    case kMsgQualityReply: handled = onQualityReply(msg); break;
    case kMsgKeepAlive: handled = true; break;
    default: break;
  }
  if (!handled) {
    drop();
    return;
  }
  // Only accepted messages refresh lastReceiveTime_, which the disconnect timeout measures.
  lastReceiveTime_ = now();
  if (disconnectNotifySent_ && state_ == kRunning) {
    ProtocolEvent ev;
    ev.type = ProtocolEvent::kResumed;
    queueEvent(ev);
    disconnectNotifySent_ = false;
  }
}

bool UdpProtocol::onInvalid(const PeerMessage&) {
  drop();
  return false;
}

bool UdpProtocol::onSyncRequest(const PeerMessage& msg) {
  // Once the peer's magic is known, a request carrying another magic is refused.
  if (remoteMagic_ != 0 && msg.magic != remoteMagic_) return false;
  PeerMessage reply;
  reply.type = kMsgSyncReply;
  reply.random = msg.random;
  sendMsg(reply);
  return true;
}

bool UdpProtocol::onSyncReply(const PeerMessage& msg) {
  // Outside the handshake, a reply changes nothing. It counts as handled only when it comes from
  // the known peer.
  if (state_ != kSyncing) return remoteMagic_ != 0 && msg.magic == remoteMagic_;
  // A magic of 0 would leave remoteMagic_ unknown and lock out every later message.
  if (msg.random != syncRandom_ || msg.magic == 0) return false;
  if (!connected_) {
    ProtocolEvent ev;
    ev.type = ProtocolEvent::kConnected;
    queueEvent(ev);
    connected_ = true;
  }
  // Each accepted reply uses up one round trip. At zero, the endpoint runs and adopts the reply's
  // magic.
  if (--roundTripsRemaining_ == 0) {
    ProtocolEvent ev;
    ev.type = ProtocolEvent::kSynchronized;
    queueEvent(ev);
    state_ = kRunning;
    lastReceivedInput_.frame = -1;
    remoteMagic_ = msg.magic;
    // Zeroed timers make the first poll while running send a resend, a quality report and a stats
    // update at once.
    lastQualityReportTime_ = 0;
    lastNetworkStatsInterval_ = 0;
    lastInputPacketRecvTime_ = 0;
  } else {
    ProtocolEvent ev;
    ev.type = ProtocolEvent::kSynchronizing;
    ev.total = kSyncRoundTrips;
    ev.count = kSyncRoundTrips - roundTripsRemaining_;
    queueEvent(ev);
    sendSyncRequest();
  }
  return true;
}

bool UdpProtocol::onInput(const PeerMessage& msg) {
  // Everything is checked before anything changes: a message that fails any check is dropped
  // whole and leaves the endpoint as it was.
  FrameInput arrivals[kRemoteInputWindow + 1];
  int arrived = 0;
  if (msg.numBits > 0) {
    if (msg.inputSize != env_.inputSize) return false;
    const int32_t start = static_cast<int32_t>(msg.startFrame);
    const int32_t last = lastReceivedInput_.frame;
    if (start < 0) return false;
    // With a last received frame of 10, start may be at most 11; 12 would leave frame 11 missing.
    // Before any input arrives, start may not exceed kMaxFrameDelay.
    if (last < 0 ? start > kMaxFrameDelay : start > last + 1) return false;  // a gap, or a first frame past any delay
    FrameInput cur = lastReceivedInput_;
    cur.size = msg.inputSize;
    // On the first message this makes start the next expected frame.
    if (cur.frame < 0) cur.frame = start - 1;
    const int bitCount = msg.inputSize * 8;
    int offset = 0;
    int32_t frame = start;
    while (offset < msg.numBits) {
      // Frames already received are parsed for their length but not applied. With last 10 and
      // start 8, frames 8-10 are skipped and 11 applies.
      const bool use = frame == cur.frame + 1;
      for (;;) {
        if (offset >= msg.numBits) return false;  // a frame without its closing 0 bit
        if (!readBit(msg.bits, &offset)) break;
        if (offset + 9 > msg.numBits) return false;
        const int value = readBit(msg.bits, &offset);
        const int index = readBitIndex(msg.bits, &offset);
        if (index >= bitCount) return false;
        if (!use) continue;
        if (value) {
          cur.set(index);
        } else {
          cur.clear(index);
        }
      }
      if (use) {
        // A frame more than the window ahead of the local frame refuses the whole message.
        if (frame > localFrame_ + kRemoteInputWindow || arrived > kRemoteInputWindow) return false;
        cur.frame = frame;
        arrivals[arrived++] = cur;
      }
      ++frame;
    }
  }

  // Any input message resets this, which also postpones onLoopPoll's resend.
  lastInputPacketRecvTime_ = now();
  if (msg.disconnectRequested()) {
    if (state_ != kDisconnected && !disconnectEventSent_) {
      ProtocolEvent ev;
      ev.type = ProtocolEvent::kDisconnected;
      queueEvent(ev);
      disconnectEventSent_ = true;
    }
  } else {
    std::memcpy(peerConnectStatus_, msg.peerConnectStatus, sizeof peerConnectStatus_);
  }
  for (int i = 0; i < arrived; ++i) {
    // A full event queue takes no more: the frames stay unreceived and come again.
    if (eventQueue_.full()) break;
    ProtocolEvent ev;
    ev.type = ProtocolEvent::kInput;
    ev.input = arrivals[i];
    queueEvent(ev);
    lastReceivedInput_ = arrivals[i];
  }
  const int32_t ack = msg.ackFrame();
  // An ack of 12 pops frames up to 11. The last one popped becomes the base for the next delta.
  while (!pendingOutput_.empty() && pendingOutput_.front().frame < ack) {
    lastAckedInput_ = pendingOutput_.front();
    pendingOutput_.pop();
  }
  return true;
}

bool UdpProtocol::onQualityReport(const PeerMessage& msg) {
  PeerMessage reply;
  reply.type = kMsgQualityReply;
  reply.pong = msg.ping;
  sendMsg(reply);
  remoteFrameAdvantage_ = msg.frameAdvantage;
  return true;
}

bool UdpProtocol::onQualityReply(const PeerMessage& msg) {
  // Only a pong of one of our own recent pings measures anything; each counts once.
  if (msg.pong == 0) return false;
  for (uint32_t& ping : pings_) {
    if (ping != msg.pong) continue;
    const int32_t rtt = msBetween(ping, now());
    ping = 0;
    roundTripTime_ = static_cast<uint32_t>(std::clamp<int32_t>(rtt, 0, static_cast<int32_t>(kMaxRoundTripMs)));
    return true;
  }
  return false;
}

bool UdpProtocol::onLoopPoll(void*) {
  if (!udp_) return true;
  const uint32_t t = now();
  pumpSendQueue();
  switch (state_) {
    case kSyncing: {
      // The first retry, sent before any reply, waits kSyncFirstRetryMs; later ones wait
      // kSyncRetryMs.
      const uint32_t interval = roundTripsRemaining_ == kSyncRoundTrips ? kSyncFirstRetryMs : kSyncRetryMs;
      if (lastSendTime_ && msBetween(lastSendTime_, t) > static_cast<int32_t>(interval)) sendSyncRequest();
      break;
    }
    case kRunning: {
      // Without an input message for kInputResendMs, the pending frames go out again. The
      // timestamp then acts as the resend timer.
      if (!lastInputPacketRecvTime_ || msBetween(lastInputPacketRecvTime_, t) > static_cast<int32_t>(kInputResendMs)) {
        sendPendingOutput();
        lastInputPacketRecvTime_ = t;
      }
      if (!lastQualityReportTime_ || msBetween(lastQualityReportTime_, t) > static_cast<int32_t>(kQualityIntervalMs)) {
        PeerMessage msg;
        msg.type = kMsgQualityReport;
        // The wire field is one signed byte, so the advantage is clamped to -128..127.
        msg.frameAdvantage = static_cast<int8_t>(std::clamp<int32_t>(localFrameAdvantage_, -128, 127));
        msg.ping = t;
        // Only the last kPingsKept ping times are kept; pongs of older ones match nothing.
        pings_[nextPing_] = t;
        nextPing_ = (nextPing_ + 1) % kPingsKept;
        sendMsg(msg);
        lastQualityReportTime_ = t;
      }
      if (!lastNetworkStatsInterval_ || msBetween(lastNetworkStatsInterval_, t) > static_cast<int32_t>(kStatsIntervalMs)) {
        updateNetworkStats();
        lastNetworkStatsInterval_ = t;
      }
      if (lastSendTime_ && msBetween(lastSendTime_, t) > static_cast<int32_t>(kKeepAliveMs)) {
        PeerMessage msg;
        msg.type = kMsgKeepAlive;
        sendMsg(msg);
      }
      // A timeout of 0 turns off both the interruption notice and the disconnect. With a timeout
      // of 5000 and a notify start of 750, the notice reports 4250 ms left.
      if (disconnectTimeout_) {
        const int32_t silent = msBetween(lastReceiveTime_, t);
        if (disconnectNotifyStart_ && !disconnectNotifySent_ && silent > static_cast<int32_t>(disconnectNotifyStart_)) {
          ProtocolEvent ev;
          ev.type = ProtocolEvent::kInterrupted;
          ev.disconnectTimeout = static_cast<int>(disconnectTimeout_ - disconnectNotifyStart_);
          queueEvent(ev);
          disconnectNotifySent_ = true;
        }
        if (silent > static_cast<int32_t>(disconnectTimeout_) && !disconnectEventSent_) {
          ProtocolEvent ev;
          ev.type = ProtocolEvent::kDisconnected;
          queueEvent(ev);
          disconnectEventSent_ = true;
        }
      }
      break;
    }
    case kDisconnected:
      // Once the shutdown time has passed, udp_ is cleared; later polls and sendInput calls then
      // return at once.
      if (shutdownTimeout_ && msBetween(shutdownTimeout_, t) > 0) {
        udp_ = nullptr;
        shutdownTimeout_ = 0;
      }
      break;
    default:
      break;
  }
  return true;
}

void UdpProtocol::disconnect() {
  state_ = kDisconnected;
  shutdownTimeout_ = now() + kShutdownMs;
  // 0 means "no shutdown pending", so a sum that wraps to 0 becomes 1.
  if (shutdownTimeout_ == 0) shutdownTimeout_ = 1;
}

void UdpProtocol::setLocalFrameNumber(int32_t frame) {
  localFrame_ = frame;
  // A non-finite rate counts as 0, and the rest is clamped to 0..1000 and truncated.
  double rate = env_.refreshRate ? env_.refreshRate() : 59.0;
  if (!std::isfinite(rate)) rate = 0;
  const int64_t r = static_cast<int64_t>(std::clamp(rate, 0.0, 1000.0));
  // The estimate is the peer's last frame plus the frames that pass in one round trip. Last frame
  // 100, an RTT of 50 ms and a rate of 60 give 103; at local frame 105 the advantage is -2.
  const int64_t estimate = static_cast<int64_t>(lastReceivedInput_.frame) + static_cast<int64_t>(roundTripTime_) * r / 1000;
  localFrameAdvantage_ = static_cast<int32_t>(std::clamp<int64_t>(estimate - frame, INT32_MIN, INT32_MAX));
}

// Idle input is not required for this recommendation.
int UdpProtocol::recommendFrameDelay() { return timesync_.recommendFrameWaitDuration(false); }

void UdpProtocol::updateNetworkStats() {
  const uint32_t t = now();
  if (!statsStartTime_) statsStartTime_ = t;
  // This adds 28 bytes per packet to the counted message bytes. For example, 102400 bytes over 10
  // s gives 10 kbps.
  const int64_t total = bytesSent_ + 28 * static_cast<int64_t>(packetsSent_);
  const double seconds = msBetween(statsStartTime_, t) / 1000.0;
  // The first update falls at elapsed time 0: nothing to divide by yet.
  kbpsSent_ = seconds > 0 ? static_cast<int>(static_cast<double>(total) / seconds / 1024.0) : 0;
}

void UdpProtocol::getNetworkStats(NetworkStats* out) {
  // This counts the local frames still awaiting the peer's ack.
  out->sendQueueLength = pendingOutput_.size();
  out->ping = static_cast<int32_t>(roundTripTime_);
  out->kbpsSent = kbpsSent_;
  out->localFramesBehind = localFrameAdvantage_;
  out->remoteFramesBehind = remoteFrameAdvantage_;
}

}  // namespace netplay
