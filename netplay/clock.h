// The one monotonic millisecond clock of the netplay core, and its seedable random source.
#pragma once

#include <cstdint>
#include <random>

namespace netplay {

// Milliseconds in 32 bits; 0 stands for "never", so a clock never answers 0.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual uint32_t nowMs() = 0;
};

// The process's monotonic clock.
class SteadyClock : public Clock {
 public:
  uint32_t nowMs() override;
  static SteadyClock& instance();
};

// A clock that moves only when told to (tests, simulations).
class ManualClock : public Clock {
 public:
  explicit ManualClock(uint32_t start = 1000) : now_(start) {}
  uint32_t nowMs() override { return now_; }
  void advance(uint32_t ms) { now_ += ms; }
  void set(uint32_t ms) { now_ = ms; }

 private:
  uint32_t now_;
};

// Magic numbers and handshake values. Seed 0 draws a seed from the system.
class Random {
 public:
  explicit Random(uint64_t seed = 0);
  uint32_t next() { return static_cast<uint32_t>(engine_()); }

 private:
  std::mt19937 engine_;
};

// Milliseconds from `earlier` to `later`, across the 32-bit wrap.
inline int32_t msBetween(uint32_t earlier, uint32_t later) { return static_cast<int32_t>(later - earlier); }

}  // namespace netplay
