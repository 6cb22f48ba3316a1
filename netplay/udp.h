// The packet carrier: hands protocol messages to the match transport and fetches the ones it
// has queued. The transport is reached through one small interface, PacketTransport.
#pragma once

#include <cstdint>

#include "poll_loop.h"

namespace netplay {

// What the carrier needs of the match transport: send one unreliable packet to a peer, and
// deliver every packet queued since the last call.
class PacketTransport {
 public:
  class Receiver {
   public:
    virtual ~Receiver() = default;
    virtual void onPacket(uint32_t from, const uint8_t* data, int length) = 0;
  };
  virtual ~PacketTransport() = default;
  virtual void netplaySendPacket(const uint8_t* data, int length, uint32_t to) = 0;
  virtual void netplayReceivePackets(Receiver& receiver) = 0;
};

class Udp : public IPollSink, private PacketTransport::Receiver {
 public:
  class Callbacks {
   public:
    virtual ~Callbacks() = default;
    virtual void onMsg(uint32_t from, const uint8_t* msg, int length) = 0;
  };

  explicit Udp(PacketTransport* transport) : transport_(transport) {}
  // The port is not used: the transport knows its peers.
  void init(uint16_t port, PollLoop* loop, Callbacks* callbacks);
  void sendTo(const uint8_t* msg, int length, uint32_t destination);
  bool onLoopPoll(void* cookie) override;

 private:
  void onPacket(uint32_t from, const uint8_t* data, int length) override;
  PacketTransport* transport_;
  Callbacks* callbacks_ = nullptr;
};

}  // namespace netplay
