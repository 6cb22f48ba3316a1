// The far side of a match in tests and benchmarks: a bare rollback session's packets carried over a
// second match transport, tagged and read back as the session manager does.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "match_bridge.h"
#include "match_transport.h"
#include "match_wire.h"
#include "rollback_session.h"

class TransportCarrier : public netplay::PacketTransport {
 public:
  TransportCarrier(match::NewMultiGameCenter& t, uint32_t peerId) : t_(t), peerId_(peerId) {}
  void netplaySendPacket(const uint8_t* data, int length, uint32_t) override {
    std::vector<uint8_t> b(match::kRollTag, match::kRollTag + 4);
    b.insert(b.end(), data, data + length);
    t_.sendUnreliableData(b.data(), b.size());
  }
  void netplayReceivePackets(Receiver& r) override {
    std::size_t n = 0;
    const uint8_t* p = t_.fetchRollbackPackets(&n);
    forEachRollbackRecord(p, n, [&](const uint8_t* bytes, uint16_t len) { r.onPacket(peerId_, bytes, len); });
  }

 private:
  match::NewMultiGameCenter& t_;
  uint32_t peerId_;
};
