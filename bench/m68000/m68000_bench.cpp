// Emulated speed of the 68000 core through the real dispatch and the bus functions (flat RAM), on two
// mixes: a broad one (moves in every addressing mode, ALU, shifts, branches, a subroutine call, MOVEM,
// multiply and divide; its slow multiplies, divides and MOVEMs take much of its cycles and flatter
// the emulated MHz) and a typical game loop (moves, ALU, compares and branches, a call, a divide per
// hundred rounds). MIPS beside MHz tells the two effects apart.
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

std::vector<uint16_t> broad_mix() {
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

// An object-update loop: positions and speeds from a table, bounds checks, flags, a counter, a small
// subroutine; one multiply and one divide per hundred rounds.
std::vector<uint16_t> game_mix() {
  Program p;
  const uint32_t start = p.here();
  p({0x3E3C, 0x0063});          // MOVE.W #99,D7
  p({0x43F8, 0x5000});          // LEA $5000.W,A1
  const uint32_t loop = p.here();
  p({0x41F8, 0x3000});          // LEA $3000.W,A0
  p({0x3018});                  // MOVE.W (A0)+,D0
  p({0x3218});                  // MOVE.W (A0)+,D1
  p({0xD058});                  // ADD.W (A0)+,D0
  p({0xD258});                  // ADD.W (A0)+,D1
  p({0xB07C, 0x0130});          // CMP.W #304,D0
  p({0x6302});                  // BLS.S +2
  p({0x4240});                  // CLR.W D0
  p({0x3140, 0xFFF8});          // MOVE.W D0,-8(A0)
  p({0x3141, 0xFFFA});          // MOVE.W D1,-6(A0)
  p({0x4A38, 0x2000});          // TST.B $2000.W
  p({0x6702});                  // BEQ.S +2
  p({0x5242});                  // ADDQ.W #1,D2
  p({0x0802, 0x0000});          // BTST #0,D2
  p({0x6602});                  // BNE.S +2
  p({0xE249});                  // LSR.W #1,D1
  p({0xC27C, 0x00FF});          // AND.W #$00FF,D1
  p({0x12C1});                  // MOVE.B D1,(A1)+
  p({0x2A00});                  // MOVE.L D0,D5
  p({0x9A81});                  // SUB.L D1,D5
  p({0x6A02});                  // BPL.S +2
  p({0x4485});                  // NEG.L D5
  const uint32_t bsr = p.here();
  p({0x6100, 0x0000});          // BSR.W sub (patched)
  const uint32_t dbf = p.here();
  p({0x51CF, static_cast<uint16_t>(loop - (dbf + 2))});  // DBF D7,loop
  p({0xC6C2});                  // MULU.W D2,D3
  p({0x86FC, 0x0007});          // DIVU.W #7,D3
  const uint32_t bra = p.here();
  p({0x6000, static_cast<uint16_t>(start - (bra + 2))});  // BRA.W start
  const uint32_t sub = p.here();
  p({0x2610});                  // MOVE.L (A0),D3
  p({0xD883});                  // ADD.L D3,D4
  p({0x4E75});                  // RTS
  p.w[(bsr - kOrigin) / 2 + 1] = static_cast<uint16_t>(sub - (bsr + 2));
  return p.w;
}

enum Mix { kBroad = 0, kGame = 1 };

void load(Mix which) {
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
  for (uint16_t w : which == kGame ? game_mix() : broad_mix()) {
    flat_ram[a] = w >> 8;
    flat_ram[a + 1] = w & 0xFF;
    a += 2;
  }
  for (uint32_t i = 0; i < 0x100; ++i) flat_ram[0x2000 + i] = flat_ram[0x3000 + i] = static_cast<uint8_t>(i * 7);
  m68000_set_cpu_type(1);
  m68000_reset();
  // Reset leaves the data and address registers alone: start every run from the same ones, so that
  // a run's branches (and its cycles per instruction) do not depend on the run before it.
  for (int r = 0; r < 15; ++r) m68000_set_reg(r, 0);
}

// Average cycles per instruction of the mix, measured by stepping one instruction at a time.
double cycles_per_instruction(Mix which) {
  load(which);
  int64_t cycles = 0;
  constexpr int kSteps = 20000;
  for (int i = 0; i < kSteps; ++i) cycles += m68000_execute(0);
  return static_cast<double>(cycles) / kSteps;
}

// Arguments: the mix, the slice length in cycles.
void BM_InstructionMix(benchmark::State& state) {
  const Mix which = static_cast<Mix>(state.range(0));
  const double cpi = cycles_per_instruction(which);
  load(which);
  const int32_t slice = static_cast<int32_t>(state.range(1));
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
// 768 cycles per call as the machine's scanline slices, and a long slice; broad mix (0), game loop (1).
BENCHMARK(BM_InstructionMix)->ArgNames({"mix", "slice"})->ArgsProduct({{kBroad, kGame}, {768, 1000000}});

}  // namespace
