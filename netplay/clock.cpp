/*
 * Supplies the netplay core's monotonic millisecond clock as a shared instance, and seeds a
 * Mersenne Twister from a given seed or from two system random draws.
 */
#include "clock.h"

#include <chrono>

namespace netplay {

uint32_t SteadyClock::nowMs() {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
  uint32_t v = static_cast<uint32_t>(ms.count());
  // A reading of 0 becomes 1, because 0 is reserved for "never".
  return v == 0 ? 1 : v;
}

SteadyClock& SteadyClock::instance() {
  static SteadyClock c;
  return c;
}

Random::Random(uint64_t seed) {
  if (seed == 0) {
    std::random_device rd;
    seed = (static_cast<uint64_t>(rd()) << 32) | rd();
  }
  std::seed_seq seq{static_cast<uint32_t>(seed), static_cast<uint32_t>(seed >> 32)};
  engine_.seed(seq);
}

}  // namespace netplay
