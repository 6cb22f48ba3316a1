// The real machine with the stand-in ROM set as the game of the netplay tests. Two peers share
// the one machine: whoever takes a turn saves the other's state out and loads its own in.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "netplay_harness.h"
#include "vexa_emulator.h"

namespace nptest {

inline VexaEmulator& machine() {
  static VexaEmulator e;
  return e;
}

// Boots the stand-in set; the first boot of a process only sets up the frame loop, so boot twice.
inline bool bootStandIn() {
  for (int i = 0; i < 2; ++i) {
    if (machine().bootRomSet("corvane", 44100) != 0) return false;
  }
  return true;
}

inline std::vector<uint8_t> saveMachine() {
  std::vector<uint8_t> buf(static_cast<size_t>(machine().getStateSize()));
  int size = static_cast<int>(buf.size());
  if (!machine().saveState(buf.data(), &size, false)) return {};
  buf.resize(static_cast<size_t>(size));
  return buf;
}

inline void runMachineFrame(const uint8_t* inputs) {
  machine().setPlayerButtons(1, le32(inputs));
  machine().setPlayerButtons(2, le32(inputs + kInputSize));
  machine().runFrame(false, false, false);
}

class SharedMachine : public Game {
 public:
  void run(const uint8_t* inputs) override { runMachineFrame(inputs); }
  std::vector<uint8_t> save() override { return saveMachine(); }
  bool load(const uint8_t* data, int length) override { return machine().loadState(data, length, false); }
  void enter(Peer& p) override {
    if (holder_ == &p) return;
    if (holder_) holder_->parked = save();
    EXPECT_TRUE(load(p.parked.data(), static_cast<int>(p.parked.size())));
    holder_ = &p;
  }

 private:
  Peer* holder_ = nullptr;
};

// Scripted buttons (up 0x1, down 0x2, left 0x4, right 0x8, A 0x100) that change every few frames.
inline uint32_t player1Script(int n) {
  static const uint32_t moves[] = {0x8, 0x9, 0x1, 0x5, 0x4, 0x6, 0x2, 0xA, 0};
  uint32_t b = moves[(n / 11) % 9];
  if (n % 23 < 2) b |= 0x100;
  return b;
}
inline uint32_t player2Script(int n) {
  static const uint32_t moves[] = {0x4, 0x1, 0x8, 0x2, 0, 0x9};
  uint32_t b = moves[(n / 17) % 6];
  if (n % 31 < 3) b |= 0x100;
  return b;
}

}  // namespace nptest
