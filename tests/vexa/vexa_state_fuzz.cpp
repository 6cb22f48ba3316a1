// libFuzzer target: machine states and sync blobs from outside (files, replays, the network peer).
// A booted machine loads each input raw and as a zlib stream; a state it accepts must run.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "event_timer.h"
#include "vexa_test_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static vexatest::RomDir* dir = [] {
    auto* d = new vexatest::RomDir;
    vexatest::writeCorvaneSet(*d);
    return d;
  }();
  static VexaEmulator emu;
  static std::vector<uint8_t> start = [] {
    emu.runFrame(false, false, false);
    if (emu.bootRomSet("corvane", 22050) != 0) std::abort();
    std::vector<uint8_t> s(kVexaStateBufferSize);
    int n = static_cast<int>(s.size());
    emu.saveState(s.data(), &n, false);
    s.resize(n);
    return s;
  }();
  (void)dir;
  emu.loadState(start.data(), static_cast<int>(start.size()), false);

  const int n = static_cast<int>(size > 0x7FFFFFFF ? 0x7FFFFFFF : size);
  if (emu.loadState(data, n, false)) emu.runFrame(true, true, false);
  if (emu.loadState(data, n, true)) emu.runFrame(true, true, false);
  // A state-sized input with this input spliced over the start state's sections.
  std::vector<uint8_t> spliced = start;
  for (size_t i = 0; i + 8 <= size; i += 8) {
    size_t at = (static_cast<size_t>(data[i]) << 16 | data[i + 1] << 8 | data[i + 2]) % spliced.size();
    for (size_t k = 3; k < 8 && at + k - 3 < spliced.size(); ++k) spliced[at + k - 3] = data[i + k];
  }
  if (emu.loadState(spliced.data(), static_cast<int>(spliced.size()), false)) emu.runFrame(true, true, false);
  if (size >= kVexaCalendarStateSize) {
    const uint8_t* cursor = data;
    emu.readSyncBlob(&cursor);
    emu.runFrame(false, false, false);
  }
  return 0;
}
