// Whole-machine and renderer throughput on the stand-in ROM set (built into the bundle folder).
#include <benchmark/benchmark.h>

#include <vector>

#include "rom_path.h"
#include "vexa_emulator.h"
#include "vexa_machine.h"

namespace {

VexaEmulator g_emu;

bool bootOnce(benchmark::State& state) {
  static int result = [] {
    setBundleRomDir(CORVANE_BUNDLE_DIR);
    // The boot's frame call is the process's first: it sets up the loop and the audio output.
    int r = g_emu.bootRomSet("corvane", 44100);
    for (int i = 0; i < 120 && r == 0; ++i) g_emu.runFrame(true, true, false);
    return r;
  }();
  if (result != 0) state.SkipWithError(vexaLastError());
  return result == 0;
}

// One emulated frame with sound generated (not played) and pixels drawn.
void BM_FrameRendered(benchmark::State& state) {
  if (!bootOnce(state)) return;
  for (auto _ : state) g_emu.runFrame(true, true, false);
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["x_real_time"] =
      benchmark::Counter(static_cast<double>(state.iterations()) / 59.1856, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FrameRendered)->Unit(benchmark::kMicrosecond);

// Netplay re-simulation: nothing drawn.
void BM_FrameNoRender(benchmark::State& state) {
  if (!bootOnce(state)) return;
  for (auto _ : state) g_emu.runFrame(false, true, false);
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["x_real_time"] =
      benchmark::Counter(static_cast<double>(state.iterations()) / 59.1856, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FrameNoRender)->Unit(benchmark::kMicrosecond);

// The same two with the idle-loop skip off: every round of the title's wait loop is run, as for a
// title whose wait the skip does not recognise. Argument: 1 renders, 0 does not.
void BM_FrameIdleSkipOff(benchmark::State& state) {
  if (!bootOnce(state)) return;
  const bool render = state.range(0) != 0;
  vexaSetIdleSkip(false);
  for (auto _ : state) g_emu.runFrame(render, true, false);
  vexaSetIdleSkip(true);
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["x_real_time"] =
      benchmark::Counter(static_cast<double>(state.iterations()) / 59.1856, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FrameIdleSkipOff)->ArgName("render")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

// The renderer alone: one whole frame of sprites and the fix layer.
void BM_RenderWholeFrame(benchmark::State& state) {
  if (!bootOnce(state)) return;
  for (auto _ : state) vexaRenderBand(0, 255, true, true);
}
BENCHMARK(BM_RenderWholeFrame)->Unit(benchmark::kMicrosecond);

void BM_SaveLoadUncompressed(benchmark::State& state) {
  if (!bootOnce(state)) return;
  std::vector<uint8_t> buf(kVexaStateBufferSize);
  for (auto _ : state) {
    int size = static_cast<int>(buf.size());
    g_emu.saveState(buf.data(), &size, false);
    g_emu.loadState(buf.data(), size, false);
  }
}
BENCHMARK(BM_SaveLoadUncompressed)->Unit(benchmark::kMicrosecond);

}  // namespace
