// Seconds of sound produced per second of work, with every channel of the chip active:
// four FM voices (LFO, feedback, all algorithms' worth of operators), three SSG tones with noise
// and the envelope, six ADPCM-A channels and ADPCM-B on repeat.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "event_timer.h"
#include "ym2610.h"
#include "ym_ports.h"

void z80_set_irq_line(int, int) {}

namespace {

std::vector<uint8_t> g_rom;

void everythingOn(int rate) {
  vexaYmInit(rate);
  g_rom.assign(1 << 20, 0);
  uint32_t x = 1;
  for (auto& b : g_rom) { x = x * 1103515245u + 12345u; b = uint8_t(x >> 16); }
  vexaYmSetAdpcmImage(g_rom.data(), uint32_t(g_rom.size()));
  writeA(0x22, 0x08 | 3);
  const int chans[4] = {1, 2, 4, 5};
  for (int i = 0; i < 4; ++i) {
    int ch = chans[i], c = ch % 3;
    auto w = ch < 3 ? writeA : writeB;
    for (int op = 0; op < 4; ++op) {
      int o = op * 4 + c;
      w(0x30 + o, 0x11 + op);
      w(0x40 + o, 0x08 + op * 4);
      w(0x50 + o, 0x1C);
      w(0x60 + o, 0x80 | 0x04);
      w(0x70 + o, 0x02);
      w(0x80 + o, 0x26);
    }
    w(0xB0 + c, 0x38 | (i * 2 + 1));
    w(0xB4 + c, 0xF7);
    w(0xA4 + c, (4 << 3) | 4);
    w(0xA0 + c, 0x10 * i);
    keyOn(ch);
  }
  for (int i = 0; i < 3; ++i) {
    writeA(2 * i, 100 + 50 * i);
    writeA(2 * i + 1, 1);
  }
  writeA(0x06, 5);
  writeA(0x07, 0x30);
  writeA(0x08, 0x0F); writeA(0x09, 0x10); writeA(0x0A, 0x0B);
  writeA(0x0B, 0x80); writeA(0x0C, 0x01); writeA(0x0D, 0x0E);
  writeB(0x01, 0x3F);
  for (int ch = 0; ch < 6; ++ch) {
    writeB(0x08 + ch, 0xDF);
    writeB(0x10 + ch, 0x00); writeB(0x18 + ch, uint8_t(ch));
    writeB(0x20 + ch, 0xFF); writeB(0x28 + ch, 0x0F);  // about a minute of samples each
  }
  writeB(0x00, 0x3F);
  writeA(0x11, 0xC0);
  writeA(0x12, 0x00); writeA(0x13, 0x00);
  writeA(0x14, 0xFF); writeA(0x15, 0x0F);
  writeA(0x19, 0x00); writeA(0x1A, 0x80);
  writeA(0x1B, 0xFF);
  writeA(0x10, 0x90);
}

void BM_Ym2610AllChannels(benchmark::State& state) {
  const int rate = int(state.range(0));
  everythingOn(rate);
  const int frames = rate / 10;  // a tenth of a second per iteration
  std::vector<int16_t> buf(size_t(frames) * 2);
  int iterations = 0;
  for (auto _ : state) {
    vexaYmUpdate(frames, buf.data());
    benchmark::DoNotOptimize(buf.data());
    if (++iterations % 300 == 0) everythingOn(rate);  // keep every ADPCM-A channel playing
  }
  if (vexaYmRead(2) != 0) state.SkipWithError("a channel ended during the measurement");
  state.counters["sound_s_per_s"] =
      benchmark::Counter(double(state.iterations()) * frames / rate, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Ym2610AllChannels)->Arg(44100)->Unit(benchmark::kMillisecond);

}  // namespace
