// Transports on this machine's loopback in tests: polling sides until a condition holds, one datagram each
// way over a match, and whether a loopback port is still held by anyone.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

#include "match_transport.h"

namespace matchtest {

// Polls the sides until done, for at most limit.
inline bool pumpUntil(const std::function<bool()>& done, const std::vector<match::NewMultiGameCenter*>& sides,
                      std::chrono::milliseconds limit = std::chrono::milliseconds(5000)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    for (auto* s : sides) s->poll();
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return done();
}

// Two matched sides send one datagram each; true once each has fetched the other's, nobody else's counted.
inline bool datagramsBothWays(match::NewMultiGameCenter& a, match::NewMultiGameCenter& b) {
  a.sendUnreliableData("rollA", 5);
  b.sendUnreliableData("rollBB", 6);
  std::size_t toA = 0, toB = 0;
  const bool arrived = pumpUntil([&] {
    if (toA == 0) a.fetchRollbackPackets(&toA);
    if (toB == 0) b.fetchRollbackPackets(&toB);
    return toA != 0 && toB != 0;
  }, {});
  return arrived && toA == 2 + 2 && toB == 2 + 1 && a.stats().datagramsRefused == 0 &&
         b.stats().datagramsRefused == 0;
}

// Whether a connect to that loopback port is refused (nothing listens there), or a UDP socket can take it
// (nothing holds it).
inline bool loopbackPortFree(int type, uint16_t port) {
  const int fd = socket(AF_INET, type, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_port = htons(port);
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool free = type == SOCK_STREAM
                        ? ::connect(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 && errno == ECONNREFUSED
                        : ::bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0;
  close(fd);
  return free;
}
inline bool connectRefused(uint16_t port) { return loopbackPortFree(SOCK_STREAM, port); }
inline bool udpPortFree(uint16_t port) { return loopbackPortFree(SOCK_DGRAM, port); }

}  // namespace matchtest
