/*
 * Simulates the two-way link. Each End hands its sends to the shared MemoryLink, which draws loss
 * and duplication from one seeded generator. It stamps each copy with a due time taken from the
 * injected clock plus a jittered delay, and keeps it in a single list. A receive at an end takes
 * out the packets due for that end, orders them by due time and passes them to the receiver. All
 * randomness comes from rng_, so the same seed and the same sequence of calls give the same
 * deliveries.
 */
#include "memory_link.h"

#include <algorithm>

namespace netplay {

MemoryLink::MemoryLink(Clock& clock, const Conditions& conditions, uint64_t seed, uint32_t id0, uint32_t id1)
    : clock_(clock), conditions_(conditions), rng_(seed), ids_{id0, id1} {
  for (int i = 0; i < 2; ++i) {
    ends_[i].link_ = this;
    ends_[i].index_ = i;
    // Each end reports the other end's identifier, which is the from value stamped on the packets
    // it receives.
    ends_[i].peerId_ = ids_[1 - i];
  }
}

void MemoryLink::End::netplaySendPacket(const uint8_t* data, int length, uint32_t) {
  // A blocked send counts as sent and lost, but it returns before send, so it draws nothing from
  // rng_.
  if (blocked) {
    ++link_->stats_.sent;
    ++link_->stats_.lost;
    return;
  }
  link_->send(index_, data, length);
}

void MemoryLink::End::netplayReceivePackets(Receiver& receiver) { link_->receive(index_, receiver); }

uint32_t MemoryLink::delay() {
  int64_t d = conditions_.delayMs;
  if (conditions_.jitterMs) {
    std::uniform_int_distribution<int64_t> j(-static_cast<int64_t>(conditions_.jitterMs), conditions_.jitterMs);
    d += j(rng_);
  }
  // With delayMs 10 and jitterMs 30 the draw falls in -20..40. A negative total clamps to 0, so
  // that packet is due at once.
  return static_cast<uint32_t>(d < 0 ? 0 : d);
}

void MemoryLink::send(int fromEnd, const uint8_t* data, int length) {
  std::uniform_real_distribution<double> u(0, 1);
  ++stats_.sent;
  if (u(rng_) < conditions_.loss) {
    ++stats_.lost;
    return;
  }
  int copies = 1;
  // The duplicate roll is a separate draw. Each copy gets its own delay, so the two copies may
  // arrive in either order.
  if (u(rng_) < conditions_.duplicate) {
    copies = 2;
    ++stats_.duplicated;
  }
  for (int c = 0; c < copies; ++c) {
    Packet p;
    p.to = 1 - fromEnd;
    p.from = ids_[fromEnd];
    p.dueMs = clock_.nowMs() + delay();
    p.order = ++nextOrder_;
    p.bytes.assign(data, data + length);
    packets_.push_back(std::move(p));
  }
}

void MemoryLink::receive(int atEnd, PacketTransport::Receiver& receiver) {
  const uint32_t now = clock_.nowMs();
  std::vector<Packet> due;
  // stable_partition puts every packet not yet due for this end first, so the tail holds exactly
  // the due ones to move out.
  auto keep = std::stable_partition(packets_.begin(), packets_.end(), [&](const Packet& p) {
    return !(p.to == atEnd && msBetween(p.dueMs, now) >= 0);
  });
  std::move(keep, packets_.end(), std::back_inserter(due));
  packets_.erase(keep, packets_.end());
  // The difference of due times is compared as a signed value so that the clock wrapping past 2^32
  // keeps the order. Stability keeps send order among equal due times.
  std::stable_sort(due.begin(), due.end(), [](const Packet& a, const Packet& b) {
    return static_cast<int32_t>(a.dueMs - b.dueMs) < 0;
  });
  for (const Packet& p : due) {
    ++stats_.delivered;
    // A packet counts as reordered when its send order is below the highest order already
    // delivered to this end.
    if (p.order < lastDelivered_[atEnd]) ++stats_.reordered;
    lastDelivered_[atEnd] = std::max(lastDelivered_[atEnd], p.order);
    receiver.onPacket(p.from, p.bytes.data(), static_cast<int>(p.bytes.size()));
  }
}

}  // namespace netplay
