// Emulated speed of the 68000 core on a representative instruction mix: moves in every addressing mode,
// ALU, shifts, branches and a subroutine call, MOVEM, multiply and divide, through the real dispatch and
// the bus functions (flat RAM).
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "flat_bus.h"
#include "m68000.h"

namespace {

constexpr uint32_t kOrigin = 0x1000;

struct Program {
  std::vector<uint16_t> w;
  uint32_t here() const { return kOrigin + 2 * static_cast<uint32_t>(w.size()); }
  void operator()(std::initializer_list<uint16_t> words) { w.insert(w.end(), words); }
};

std::vector<uint16_t> mix() {
  Program p;
  const uint32_t start = p.here();
  p({0x3E3C, 0x0063});          // MOVE.W #99,D7
  const uint32_t loop = p.here();
  p({0x41F8, 0x3000});          // LEA $3000.W,A0
  p({0x43F8, 0x4000});          // LEA $4000.W,A1
  p({0x2200});                  // MOVE.L D0,D1
  p({0x3410});                  // MOVE.W (A0),D2
  p({0x2618});                  // MOVE.L (A0)+,D3
  p({0x3302});                  // MOVE.W D2,-(A1)
  p({0x2828, 0x0004});          // MOVE.L 4(A0),D4
  p({0x1C30, 0x5002});          // MOVE.B 2(A0,D5.W),D6
  p({0x3238, 0x2000});          // MOVE.W $2000.W,D1
  p({0x2439, 0x0000, 0x2004});  // MOVE.L $2004,D2
  p({0x363A, 0x0008});          // MOVE.W 8(PC),D3
  p({0x263C, 0x1234, 0x5678});  // MOVE.L #$12345678,D3
  p({0x3281});                  // MOVE.W D1,(A1)
  p({0xD681});                  // ADD.L D1,D3
  p({0x9842});                  // SUB.W D2,D4
  p({0xC6BC, 0x00FF, 0x00FF});  // AND.L #$00FF00FF,D3
  p({0x8A44});                  // OR.W D4,D5
  p({0xB781});                  // EOR.L D3,D1
  p({0xB681});                  // CMP.L D1,D3
  p({0x4486});                  // NEG.L D6
  p({0x5280});                  // ADDQ.L #1,D0
  p({0x5544});                  // SUBQ.W #2,D4
  p({0xE78B});                  // LSL.L #3,D3
  p({0xE445});                  // ASR.W #2,D5
  p({0xEA99});                  // ROR.L #5,D1
  p({0x48E7, 0xF000});          // MOVEM.L D0-D3,-(A7)
  p({0x4CDF, 0x000F});          // MOVEM.L (A7)+,D0-D3
  p({0xC6C2});                  // MULU.W D2,D3
  p({0x86FC, 0x0007});          // DIVU.W #7,D3
  p({0x0801, 0x0003});          // BTST #3,D1
  p({0x6702});                  // BEQ.S +2
  p({0x4642});                  // NOT.W D2
  p({0x4A83});                  // TST.L D3
  p({0x4844});                  // SWAP D4
  p({0x48C5});                  // EXT.L D5
  const uint32_t bsr = p.here();
  p({0x6100, 0x0000});          // BSR.W sub (patched)
  const uint32_t dbf = p.here();
  p({0x51CF, static_cast<uint16_t>(loop - (dbf + 2))});  // DBF D7,loop
  const uint32_t bra = p.here();
  p({0x6000, static_cast<uint16_t>(start - (bra + 2))});  // BRA.W start
  const uint32_t sub = p.here();
  p({0xD283});                  // ADD.L D3,D1
  p({0x4E75});                  // RTS
  p.w[(bsr - kOrigin) / 2 + 1] = static_cast<uint16_t>(sub - (bsr + 2));
  return p.w;
}

void load() {
  std::memset(flat_ram, 0, kFlatRamSize);
  auto put32 = [](uint32_t a, uint32_t v) {
    flat_ram[a] = v >> 24;
    flat_ram[a + 1] = v >> 16;
    flat_ram[a + 2] = v >> 8;
    flat_ram[a + 3] = v;
  };
  put32(0, 0x8000);    // supervisor stack
  put32(4, kOrigin);   // reset PC
  uint32_t a = kOrigin;
  for (uint16_t w : mix()) {
    flat_ram[a] = w >> 8;
    flat_ram[a + 1] = w & 0xFF;
    a += 2;
  }
  for (uint32_t i = 0; i < 0x100; ++i) flat_ram[0x2000 + i] = flat_ram[0x3000 + i] = static_cast<uint8_t>(i * 7);
  m68000_set_cpu_type(1);
  m68000_reset();
}

// Average cycles per instruction of the mix, measured by stepping one instruction at a time.
double cycles_per_instruction() {
  load();
  int64_t cycles = 0;
  constexpr int kSteps = 20000;
  for (int i = 0; i < kSteps; ++i) cycles += m68000_execute(0);
  return static_cast<double>(cycles) / kSteps;
}

void BM_InstructionMix(benchmark::State& state) {
  const double cpi = cycles_per_instruction();
  load();
  const int32_t slice = static_cast<int32_t>(state.range(0));
  int64_t cycles = 0;
  int32_t overshoot = 0;
  for (auto _ : state) {
    const int32_t ran = m68000_execute(slice - overshoot);
    overshoot = ran - (slice - overshoot);
    cycles += ran;
  }
  state.counters["emulated_MHz"] = benchmark::Counter(static_cast<double>(cycles) / 1e6, benchmark::Counter::kIsRate);
  state.counters["emulated_MIPS"] =
      benchmark::Counter(static_cast<double>(cycles) / cpi / 1e6, benchmark::Counter::kIsRate);
  state.counters["cycles_per_instruction"] = cpi;
}
// 768 cycles per call as the machine's scanline slices, and a long slice.
BENCHMARK(BM_InstructionMix)->Arg(768)->Arg(1000000);

}  // namespace
