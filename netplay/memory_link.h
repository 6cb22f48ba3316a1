// An in-memory packet link between two ends, for tests and simulations: seeded loss, delay with
// jitter (which reorders), and duplication, all on an injected clock.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "clock.h"
#include "udp.h"

namespace netplay {

class MemoryLink {
 public:
  struct Conditions {
    double loss = 0;        // probability a packet is lost
    double duplicate = 0;   // probability a packet arrives twice
    uint32_t delayMs = 0;   // mean one-way delay
    uint32_t jitterMs = 0;  // delay varies uniformly within +- this
  };
  struct Stats {
    int sent = 0, lost = 0, duplicated = 0, delivered = 0, reordered = 0;
  };

  class End : public PacketTransport {
   public:
    void netplaySendPacket(const uint8_t* data, int length, uint32_t to) override;
    void netplayReceivePackets(Receiver& receiver) override;
    // The identifier the other end's packets carry when they arrive here.
    uint32_t peerId() const { return peerId_; }
    bool blocked = false;  // while set, everything this end sends is lost

   private:
    friend class MemoryLink;
    MemoryLink* link_ = nullptr;
    int index_ = 0;
    uint32_t peerId_ = 0;
  };

  // End i's packets arrive at the other end from identifier ids[i].
  MemoryLink(Clock& clock, const Conditions& conditions, uint64_t seed, uint32_t id0 = 1, uint32_t id1 = 2);
  End& end(int i) { return ends_[i]; }
  const Stats& stats() const { return stats_; }
  int inFlight() const { return static_cast<int>(packets_.size()); }

 private:
  struct Packet {
    int to = 0;
    uint32_t from = 0;
    uint32_t dueMs = 0;
    uint64_t order = 0;
    std::vector<uint8_t> bytes;
  };
  void send(int fromEnd, const uint8_t* data, int length);
  void receive(int atEnd, PacketTransport::Receiver& receiver);
  uint32_t delay();

  Clock& clock_;
  Conditions conditions_;
  std::mt19937_64 rng_;
  End ends_[2];
  uint32_t ids_[2];
  std::vector<Packet> packets_;
  uint64_t nextOrder_ = 0;
  uint64_t lastDelivered_[2] = {0, 0};
  Stats stats_;
};

}  // namespace netplay
