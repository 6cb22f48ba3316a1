// The far side of a match in tests and benchmarks: a bare rollback session's packets carried over a
// second match transport, tagged and read back as the session manager does.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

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
    // Records are a u16 length and that many bytes.
    for (std::size_t at = 0; p && at + 2 <= n;) {
      uint16_t len;
      std::memcpy(&len, p + at, 2);
      if (len > n - at - 2) break;
      r.onPacket(peerId_, p + at + 2, len);
      at += 2 + len;
    }
  }

 private:
  match::NewMultiGameCenter& t_;
  uint32_t peerId_;
};
