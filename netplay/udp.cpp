/*
 * Udp passes sends to the PacketTransport and, on each poll, has the transport deliver queued
 * packets, which onPacket forwards to the callbacks.
 */
#include "udp.h"

namespace netplay {

void Udp::init(uint16_t, PollLoop* loop, Callbacks* callbacks) {
  callbacks_ = callbacks;
  if (loop) loop->registerLoop(this);
}

void Udp::sendTo(const uint8_t* msg, int length, uint32_t destination) {
  if (transport_) transport_->netplaySendPacket(msg, length, destination);
}

bool Udp::onLoopPoll(void*) {
  if (transport_) transport_->netplayReceivePackets(*this);
  return true;
}

void Udp::onPacket(uint32_t from, const uint8_t* data, int length) {
  // Empty or null packets never reach the callbacks.
  if (callbacks_ && data && length > 0) callbacks_->onMsg(from, data, length);
}

}  // namespace netplay
