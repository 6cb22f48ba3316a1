// Sixteen sources of 1024 samples: the cost of one mix, to compare with the 23.2 ms that 1024
// samples last at 44.1 kHz.
#include "audio_mixer.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

static void BM_MixSixteenSources(benchmark::State& state) {
  auto mixer = std::make_unique<AudioMixer>();
  for (int s = 0; s < 16; ++s) {
    mixer->addSource([s](int32_t n, int16_t* out) {
      for (int32_t k = 0; k < n; ++k) out[k] = static_cast<int16_t>((k * (s + 3)) & 0x3FFF);
    }, 40000 + s * 1000);
  }
  std::vector<int16_t> out(1024);
  for (auto _ : state) {
    mixer->mix(1024, out.data());
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * 1024);
}
BENCHMARK(BM_MixSixteenSources);
