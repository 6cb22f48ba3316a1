// libFuzzer target: machine states from outside with the title hooks installed. The input's first
// 18 bytes replace the title tail of a real state, which is loaded and played for two frames with
// touches taken from the rest of the input; the whole input is also tried as a compressed state.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "rom_path.h"
#include "title_hooks.h"
#include "vexa_emulator.h"

namespace {

struct Fixture {
  VexaEmulator emu;
  std::vector<uint8_t> state;

  Fixture() {
    setBundleRomDir(CORVANE_BUNDLE_DIR);
    installTitleHooks(nullptr);
    for (int i = 0; i < 2; ++i) {
      if (emu.bootRomSet("corvane", 22050) != 0) std::abort();
    }
    for (int i = 0; i < 10; ++i) emu.runFrame(false, false, false);
    state.resize(static_cast<size_t>(emu.getStateSize()));
    int n = static_cast<int>(state.size());
    if (!emu.saveState(state.data(), &n, false) || n != kVexaStateCoreSize + 18) std::abort();
    state.resize(static_cast<size_t>(n));
  }
};

int16_t word(const uint8_t* p) { return static_cast<int16_t>(p[0] | (p[1] << 8)); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Fixture f;
  std::vector<uint8_t> s = f.state;
  std::memcpy(s.data() + kVexaStateCoreSize, data, size < 18 ? size : 18);
  if (!f.emu.loadState(s.data(), static_cast<int>(s.size()), false)) std::abort();
  const uint8_t* touches = size > 18 ? data + 18 : nullptr;
  const size_t count = size > 18 ? (size - 18) / 8 : 0;
  for (size_t i = 0; i < count && i < 2; ++i) {
    const uint8_t* t = touches + 8 * i;
    f.emu.setPlayerAnalog(1, word(t) & 511, word(t + 2) & 511);
    f.emu.setPlayerAnalog(2, word(t + 4) & 511, word(t + 6) & 511);
    f.emu.runFrame(false, false, false);
  }
  f.emu.loadState(data, static_cast<int>(size), true);
  return 0;
}
