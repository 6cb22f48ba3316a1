// Behaviour of the 68000 core that the single-instruction vectors cannot see: the table expansion, the
// core's own cycle values, exception routing and cost, interrupts, STOP and halt, reset, slices and the
// order of memory accesses.
#include <gtest/gtest.h>

#include <vector>

#include "cpu_fixture.h"

using namespace m68ktest;
using m68kfake::Access;
using m68kfake::bus;

// ---------------------------------------------------------------- table expansion

TEST(M68000Table, RowCountsPerMask) {
  m68000_reset();
  EXPECT_EQ(m68000_table_row_count(), 1961u);
  const std::pair<uint32_t, uint32_t> masks[] = {{0xF000, 2},   {0xF100, 1},   {0xF1C0, 2},
                                                 {0xFF00, 16},  {0xF1F8, 533}, {0xFFF0, 2},
                                                 {0xF1FF, 343}, {0xFFF8, 592}, {0xFFFF, 470}};
  uint32_t total = 0;
  for (auto [mask, rows] : masks) {
    EXPECT_EQ(m68000_table_rows_with_mask(mask), rows) << std::hex << mask;
    total += rows;
  }
  EXPECT_EQ(total, 1961u);
}

TEST(M68000Table, OpcodeRouting) {
  m68000_reset();
  // Illegal: ILLEGAL itself, later-model forms, 32-bit branches, an unclaimed word.
  for (uint32_t op : {0x4AFCu, 0x4E74u, 0x06C0u, 0x60FFu, 0x61FFu, 0x6FFFu, 0x0E10u, 0x4E7Cu, 0x4A48u, 0x4ABCu,
                      0x0C7Au, 0x4101u, 0x480Eu, 0x49C0u, 0x42C0u, 0x4848u, 0x4E7Au, 0xE8C0u, 0x50FCu})
    EXPECT_TRUE(m68000_opcode_is_illegal(op)) << std::hex << op;
  for (uint32_t op : {0xA000u, 0xA123u, 0xAFFFu}) EXPECT_TRUE(m68000_opcode_is_line_a(op)) << std::hex << op;
  for (uint32_t op : {0xF000u, 0xF200u, 0xF048u, 0xF078u, 0xFFFFu})
    EXPECT_TRUE(m68000_opcode_is_line_f(op)) << std::hex << op;
  // Ordinary instructions are not routed to an exception handler.
  for (uint32_t op : {0x4E71u, 0x7000u, 0x6000u, 0x60FEu, 0xE140u, 0x101Fu, 0x4E57u})
    EXPECT_FALSE(m68000_opcode_is_illegal(op) || m68000_opcode_is_line_a(op) || m68000_opcode_is_line_f(op))
        << std::hex << op;
  // Every word of the 68000 map reaches exactly one kind: count the illegal ones as a coarse guard.
  uint32_t illegal = 0;
  for (uint32_t op = 0; op < 0x10000; ++op) illegal += m68000_opcode_is_illegal(op);
  EXPECT_GT(illegal, 10000u);
  EXPECT_LT(illegal, 20000u);
}

struct TableCycles {
  uint32_t opcode;
  uint8_t c68000, c68010, c68020;
};

TEST(M68000Table, CycleValues) {
  m68000_reset();
  const TableCycles rows[] = {
      {0x7000, 4, 4, 2},      // MOVEQ
      {0x3001, 4, 4, 2},      // MOVE.W D1,D0
      {0x2091, 20, 20, 8},    // MOVE.L (A1),(A0)
      {0xD0A8, 18, 18, 7},    // ADD.L d16(A0),D0
      {0xE601, 12, 12, 6},    // ASR.B #3,D1: row 6 plus 2 per step on 68000/68010
      {0x81C0, 158, 122, 56}, // DIVS.W D0,D0
      {0x80C0, 140, 108, 44}, // DIVU.W D0,D0
      {0xC0C0, 54, 30, 27},   // MULU.W D0,D0
      {0x4180, 10, 8, 8},     // CHK.W D0,D0
      {0x6600, 10, 10, 6},    // BNE.W
      {0x6102, 18, 18, 7},    // BSR.S
      {0x4E73, 20, 24, 20},   // RTE
      {0x4E72, 4, 4, 8},      // STOP
      {0x4E71, 4, 4, 2},      // NOP
      {0xE140, 22, 22, 6},    // ASL.W #8,D0
      {0xE347, 8, 8, 6},      // ASL.W #1,D7
      {0xE99A, 16, 16, 8},    // ROL.L #4,D2
      {0xE368, 6, 6, 6},      // LSL.W D1,D0: register count, base only
      {0x5048, 4, 4, 2},      // ADDQ.W #8,A0 (manual 8)
      {0x5148, 8, 4, 2},      // SUBQ.W #8,A0
      {0xD081, 6, 6, 2},      // ADD.L D1,D0 (manual 8)
      {0xD03C, 10, 8, 4},     // ADD.B #imm,D0 (manual 8)
      {0xD0FC, 14, 12, 4},    // ADDA.W #imm,A0 (manual 12)
      {0x4ED0 + 0x20, 12, 12, 9},  // JMP d8(A0,Xn) (manual 14)
      {0x4850, 10, 10, 9},    // PEA (A0) (manual 12)
      {0x48D0, 16, 16, 8},    // MOVEM.L regs,(A0)
      {0x4CF9, 28, 28, 12},   // MOVEM.L abs.L,regs
      {0x4E70, 0, 0, 0},      // RESET: charged at run time
      {0x0E10, 0, 8, 8},      // MOVES: later model, 0 in the 68000 column
      {0x4E75, 16, 16, 10},   // RTS
  };
  for (const TableCycles& r : rows) {
    EXPECT_EQ(m68000_table_cycles(0, r.opcode), r.c68000) << std::hex << r.opcode;
    EXPECT_EQ(m68000_table_cycles(1, r.opcode), r.c68010) << std::hex << r.opcode;
    EXPECT_EQ(m68000_table_cycles(2, r.opcode), r.c68020) << std::hex << r.opcode;
  }
  // The register number does not change the cost of an immediate shift.
  for (uint32_t reg = 0; reg < 8; ++reg) EXPECT_EQ(m68000_table_cycles(0, 0xE140 | reg), 22);
}

// ---------------------------------------------------------------- run-time cycles of the core

struct TimedCase {
  const char* what;
  std::vector<uint32_t> words;
  uint32_t ccr;
  int32_t cycles;
};

class TimedTest : public CpuTest, public ::testing::WithParamInterface<TimedCase> {};

TEST_P(TimedTest, Costs) {
  const TimedCase& c = GetParam();
  set(0, 5);
  set(1, 3);
  set(8, 0x3000);
  set(M68000_REG_SR, 0x2700 | c.ccr);
  code(c.words);
  EXPECT_EQ(step(), c.cycles) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    M68000Cycles, TimedTest,
    ::testing::Values(TimedCase{"BEQ.S taken", {0x6702}, 0x04, 8},
                      TimedCase{"BEQ.S not taken", {0x6702}, 0x00, 6},
                      TimedCase{"BRA.S", {0x6002}, 0, 10},
                      TimedCase{"BEQ.W taken", {0x6700, 0x0010}, 0x04, 10},
                      TimedCase{"BEQ.W not taken", {0x6700, 0x0010}, 0x00, 12},
                      TimedCase{"DBF looping", {0x51C8, 0x0010}, 0, 14},
                      TimedCase{"DBF on D1 looping", {0x51C9, 0x0010}, 0, 14},
                      TimedCase{"DBEQ true", {0x57C8, 0x0010}, 0x04, 12},
                      TimedCase{"DBEQ looping", {0x57C8, 0x0010}, 0x00, 10},
                      TimedCase{"SEQ D0 true", {0x57C0}, 0x04, 4},
                      TimedCase{"SEQ D0 false", {0x57C0}, 0x00, 4},
                      TimedCase{"ST D0", {0x50C0}, 0, 6},
                      TimedCase{"LSL.W D1,D0 by 3", {0xE368}, 0, 6 + 6},
                      TimedCase{"MOVEM.L D0-D7/A0-A7,-(A0)", {0x48E0, 0xFFFF}, 0, 8 + 16 * 8},
                      TimedCase{"MOVEM.W (A0),D0-D1", {0x4C90, 0x0003}, 0, 16 + 2 * 4},
                      TimedCase{"MULU.W D1,D0", {0xC0C1}, 0, 54},
                      TimedCase{"DIVU.W D1,D0", {0x80C1}, 0, 140},
                      TimedCase{"TRAP #0", {0x4E40}, 0, 4 + 34},
                      TimedCase{"TRAPV, V set", {0x4E76}, 0x02, 4 + 34},
                      TimedCase{"TRAPV, V clear", {0x4E76}, 0x00, 4},
                      TimedCase{"ILLEGAL", {0x4AFC}, 0, 34},
                      TimedCase{"MOVES (later model)", {0x0E10, 0x0000}, 0, 34},
                      TimedCase{"line A", {0xA123}, 0, 4},
                      TimedCase{"line F coprocessor", {0xF048}, 0, 4},
                      TimedCase{"CHK.W D1,D0 trapping", {0x4181}, 0, 10 + 40},
                      TimedCase{"RESET", {0x4E70}, 0, 132}));

TEST_F(CpuTest, DbfExpiresAtCounterZero) {
  set(1, 0xABCD0000);
  code({0x51C9, 0x0010});
  EXPECT_EQ(step(), 14);
  EXPECT_EQ(reg(1), 0xABCDFFFFu);
  EXPECT_EQ(pc(), kResetPc + 4);
}

TEST_F(CpuTest, ShiftCountInRegisterCostsTwoPerStep) {
  set(0, 63);
  set(1, 0x80);
  code({0xE021});  // ASR.B D0,D1
  EXPECT_EQ(step(), 6 + 126);
  EXPECT_EQ(reg(1) & 0xFF, 0xFFu);
  set(0, 64);  // a multiple of 64 acts as 0
  code({0xE021});
  EXPECT_EQ(step(), 6);
}

// ---------------------------------------------------------------- exceptions

struct Frame {
  uint32_t sr, pc;
};

class ExceptionTest : public CpuTest {
 protected:
  Frame frame() { return {mem().peek16(reg(15)), mem().peek32(reg(15) + 2)}; }
};

TEST_F(ExceptionTest, PrivilegedInstructionsInUserModeTrapBeforeReadingOperands) {
  const std::vector<std::vector<uint32_t>> forms = {
      {0x46FC, 0x2700}, {0x4E72, 0x2000}, {0x4E73}, {0x4E70},  {0x027C, 0xFFFF},
      {0x007C, 0x0700}, {0x0A7C, 0x0700}, {0x4E60}, {0x4E68},  {0x46D8}};
  for (const auto& words : forms) {
    SetUp();
    set(8, 0x5000);
    enter_user_mode();
    code(words);
    bus().logging = true;
    EXPECT_EQ(step(), 34) << std::hex << words[0];
    bus().logging = false;
    EXPECT_EQ(pc(), handler(8));
    EXPECT_EQ(frame().pc, kResetPc) << std::hex << words[0];
    EXPECT_EQ(reg(8), 0x5000u);  // MOVE (A0)+,SR did not step A0
    // Only the opcode fetch read the instruction stream.
    for (const Access& x : bus().log)
      if (x.kind == 'r' && x.address > kResetPc && x.address < kResetPc + 8) ADD_FAILURE() << "read extension";
  }
}

TEST_F(ExceptionTest, LineACallsHookAfterFrameAndPushesOpcodeAddress) {
  set(M68000_REG_SR, 0x2015);
  code({0xA123});
  EXPECT_EQ(step(), 4);
  EXPECT_EQ(bus().line_a_calls, 1);
  EXPECT_EQ(pc(), handler(10));
  EXPECT_EQ(frame().pc, kResetPc);
  EXPECT_EQ(frame().sr, 0x2015u);
}

TEST_F(ExceptionTest, LineFHasNoHook) {
  code({0xF200});
  EXPECT_EQ(step(), 4);
  EXPECT_EQ(bus().line_a_calls, 0);
  EXPECT_EQ(pc(), handler(11));
  EXPECT_EQ(frame().pc, kResetPc);
}

TEST_F(ExceptionTest, TrapUsesVbrAndPushesNextAddress) {
  set(M68000_REG_VBR, 0x100);
  mem().poke32(0x100 + 188, 0x7777);
  code({0x4E4F});
  step();
  EXPECT_EQ(pc(), 0x7777u);
  EXPECT_EQ(frame().pc, kResetPc + 2);
}

TEST_F(ExceptionTest, IllegalAndLaterModelFormsTrapWithOwnAddress) {
  for (uint32_t op : {0x4AFCu, 0x4E74u, 0x60FFu, 0x4E7Cu, 0x4848u, 0xE8C0u}) {
    SetUp();
    code({op, 0x1234, 0x5678});
    EXPECT_EQ(step(), 34) << std::hex << op;
    EXPECT_EQ(pc(), handler(4)) << std::hex << op;
    EXPECT_EQ(frame().pc, kResetPc) << std::hex << op;
  }
}

TEST_F(ExceptionTest, UserModeExceptionSwitchesToSupervisorStack) {
  set(M68000_REG_SR, 0x0000);
  set(15, 0x6000);  // user stack
  code({0x4E40});
  step();
  EXPECT_EQ(reg(M68000_REG_USP), 0x6000u);
  EXPECT_EQ(reg(15), kResetSsp - 6);
  EXPECT_EQ(sr() & 0x2000, 0x2000u);
  EXPECT_EQ(frame().sr, 0x0000u);
}

TEST_F(ExceptionTest, ChkFlagsAndTrap) {
  struct Case {
    uint32_t d0, d1, ccr_before;
    bool traps;
    uint32_t ccr_after;  // X N Z V C
  } cases[] = {
      {0x0005, 0x0003, 0x00, true, 0x00},   // above the bound: N clear
      {0xFFFF, 0x0003, 0x00, true, 0x08},   // negative: N set
      {0x0000, 0x0003, 0x0B, false, 0x0C},  // in range: Z set, V C cleared, N kept
      {0x0003, 0x0003, 0x10, false, 0x10},  // X never changes
  };
  for (const Case& c : cases) {
    SetUp();
    set(0, c.d0);
    set(1, c.d1);
    set(M68000_REG_SR, 0x2700 | c.ccr_before);
    code({0x4181});  // CHK.W D1,D0
    step();
    if (c.traps) {
      EXPECT_EQ(pc(), handler(6));
      EXPECT_EQ(frame().pc, kResetPc + 2);
      EXPECT_EQ(frame().sr & 0x1F, c.ccr_after);
    } else {
      EXPECT_EQ(pc(), kResetPc + 2);
      EXPECT_EQ(sr() & 0x1F, c.ccr_after);
    }
  }
}

// CHK with its bound on the active stack: the bound is read at A7 before the step ((A7)+) or after it
// (-(A7)), A7 keeps the step, and a trap pushes its frame below the stepped supervisor stack. In user
// mode the step goes to the user stack and the frame to the supervisor stack.
TEST_F(ExceptionTest, ChkThroughTheStackPointer) {
  constexpr uint32_t kUserStack = 0x6000, kSupervisorStack = 0x7000;
  struct Case {
    const char* what;
    uint32_t op;
    bool user;
    uint32_t d0;
    int step;  // A7 change by the operand
    bool traps;
    int32_t cycles;
  } cases[] = {
      {"(A7)+ supervisor, in bound", 0x419F, false, 5, 2, false, 14},
      {"(A7)+ supervisor, above", 0x419F, false, 0x20, 2, true, 14 + 40},
      {"(A7)+ supervisor, negative", 0x419F, false, 0x8000, 2, true, 14 + 40},
      {"-(A7) supervisor, in bound", 0x41A7, false, 5, -2, false, 16},
      {"-(A7) supervisor, above", 0x41A7, false, 0x20, -2, true, 16 + 40},
      {"(A7)+ user, in bound", 0x419F, true, 5, 2, false, 14},
      {"(A7)+ user, above", 0x419F, true, 0x20, 2, true, 14 + 40},
      {"-(A7) user, in bound", 0x41A7, true, 5, -2, false, 16},
      {"-(A7) user, negative", 0x41A7, true, 0xFFFF, -2, true, 16 + 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    const uint32_t a7 = c.user ? kUserStack : kSupervisorStack;
    set(M68000_REG_SR, 0x2700);
    set(15, kSupervisorStack);
    set(M68000_REG_USP, kUserStack);
    if (c.user) set(M68000_REG_SR, 0x0000);
    // The bound at the address the mode names is 0x10; the word on the other side of A7 is 0, so
    // reading the wrong one traps where it should not.
    const uint32_t bound_at = c.step > 0 ? a7 : a7 - 2;
    mem().poke16(a7 - 2, 0);
    mem().poke16(a7, 0);
    mem().poke16(bound_at, 0x0010);
    set(0, 0xABCD0000 | c.d0);
    code({c.op});
    EXPECT_EQ(step(), c.cycles);
    const uint32_t stepped = a7 + static_cast<uint32_t>(c.step);
    EXPECT_EQ(reg(0), 0xABCD0000 | c.d0);
    if (!c.traps) {
      EXPECT_EQ(pc(), kResetPc + 2);
      EXPECT_EQ(reg(15), stepped);
      EXPECT_EQ(reg(M68000_REG_USP), c.user ? stepped : kUserStack);
      EXPECT_EQ(sr() & 0x2000, c.user ? 0u : 0x2000u);
      continue;
    }
    EXPECT_EQ(pc(), handler(6));
    EXPECT_EQ(sr() & 0x2000, 0x2000u);
    EXPECT_EQ(reg(M68000_REG_USP), c.user ? stepped : kUserStack);
    const uint32_t frame_at = (c.user ? kSupervisorStack : stepped) - 6;
    EXPECT_EQ(reg(15), frame_at);
    EXPECT_EQ(frame().pc, kResetPc + 2);
    EXPECT_EQ(frame().sr & 0x2000, c.user ? 0u : 0x2000u);
    EXPECT_EQ(frame().sr & 0x08, (c.d0 & 0x8000) ? 0x08u : 0u);  // N: negative or above the bound
  }
}

TEST_F(ExceptionTest, ZeroDivideAfterOperandRead) {
  set(8, 0x3000);
  mem().poke16(0x3000, 0);
  code({0x80D8});  // DIVU.W (A0)+,D0
  EXPECT_EQ(step(), 144 + 38);
  EXPECT_EQ(reg(8), 0x3002u);
  EXPECT_EQ(pc(), handler(5));
  EXPECT_EQ(frame().pc, kResetPc + 2);
}

TEST_F(ExceptionTest, AutovectorOfZeroFallsBackToVector15) {
  mem().poke32(0x64, 0);  // level 1 autovector
  set(M68000_REG_SR, 0x2000);
  code({0x4E71});
  m68000_set_irq_level(1);
  EXPECT_EQ(pc(), handler(15));
  EXPECT_EQ(reg(M68000_REG_IRQ_CYCLES), 44u);
}

// ---------------------------------------------------------------- interrupts, STOP, halt

TEST_F(CpuTest, InterruptAcceptedWhenRaisedAboveMask) {
  set(M68000_REG_SR, 0x2200);
  code({0x4E71, 0x4E71});
  m68000_set_irq_level(3);
  EXPECT_EQ(pc(), handler(27));
  EXPECT_EQ(sr() & 0x0700, 0x0300u);
  EXPECT_EQ(reg(M68000_REG_IRQ_LEVEL), 0u);
  EXPECT_EQ(mem().peek32(reg(15) + 2), kResetPc);
  EXPECT_EQ(mem().peek16(reg(15)), 0x2200u);
  // The cycles are charged to the next slice.
  mem().poke16(handler(27), 0x4E71);
  EXPECT_EQ(m68000_execute(0), 44 + 4);
}

TEST_F(CpuTest, PendingLevelAcceptedWhenSrWriteLowersMask) {
  set(M68000_REG_SR, 0x2300);
  code({0x46FC, 0x2200, 0x4E71});  // MOVE #$2200,SR
  m68000_set_irq_level(3);
  EXPECT_EQ(pc(), kResetPc);  // still pending
  EXPECT_EQ(reg(M68000_REG_IRQ_LEVEL), 3u);
  EXPECT_EQ(step(), 16 + 44);
  EXPECT_EQ(pc(), handler(27));
  EXPECT_EQ(mem().peek32(reg(15) + 2), kResetPc + 4);  // the frame holds the next instruction
  EXPECT_EQ(mem().peek16(reg(15)), 0x2200u);
}

TEST_F(CpuTest, Level7IsAnEdge) {
  set(M68000_REG_SR, 0x2700);
  code({0x4E71});
  m68000_set_irq_level(7);
  EXPECT_EQ(pc(), handler(31));
  const uint32_t sp = reg(15);
  m68000_set_irq_level(7);  // acceptance cleared the level: a new edge
  EXPECT_EQ(reg(15), sp - 6);
  // Halted: the request stays pending, and repeating it is no edge.
  m68000_halt();
  m68000_set_irq_level(7);
  EXPECT_EQ(reg(15), sp - 6);
  EXPECT_EQ(reg(M68000_REG_IRQ_LEVEL), 7u);
  m68000_set_irq_level(7);
  EXPECT_EQ(reg(15), sp - 6);
}

TEST_F(CpuTest, StoppedOrHaltedExecuteConsumesBudget) {
  set(M68000_REG_SR, 0x2000);
  m68000_set_irq_level(1);  // leaves 44 interrupt cycles pending
  m68000_halt();
  EXPECT_EQ(m68000_execute(500), 500);
  EXPECT_EQ(reg(M68000_REG_IRQ_CYCLES), 0u);
  EXPECT_EQ(m68000_cycles_remaining(), 0);
}

TEST_F(CpuTest, StopWaitsForInterrupt) {
  code({0x4E72, 0x2000, 0x4E71});
  mem().poke16(handler(26), 0x4E71);
  EXPECT_EQ(m68000_execute(100), 100 + 4);  // the slice ends after STOP
  EXPECT_EQ(reg(M68000_REG_STOP_STATE), 1u);
  EXPECT_EQ(m68000_execute(100), 100);
  EXPECT_EQ(pc(), kResetPc + 4);
  m68000_set_irq_level(2);
  EXPECT_EQ(reg(M68000_REG_STOP_STATE), 0u);
  EXPECT_EQ(pc(), handler(26));
  EXPECT_EQ(mem().peek32(reg(15) + 2), kResetPc + 4);
}

TEST_F(CpuTest, StopWithPendingLevelDoesNotStop) {
  set(M68000_REG_SR, 0x2700);
  m68000_set_irq_level(2);
  code({0x4E72, 0x2000});
  EXPECT_EQ(m68000_execute(100), 100 + 4 + 44);
  EXPECT_EQ(reg(M68000_REG_STOP_STATE), 0u);
  EXPECT_EQ(pc(), handler(26));
}

// ---------------------------------------------------------------- run loop and slices

TEST_F(CpuTest, ExecuteZeroRunsOneInstruction) {
  code({0x7001, 0x7002});
  EXPECT_EQ(m68000_execute(0), 4);
  EXPECT_EQ(reg(0), 1u);
  EXPECT_EQ(pc(), kResetPc + 2);
}

TEST_F(CpuTest, BranchToSelfEndsSlice) {
  code({0x60FE});  // BRA.S *
  EXPECT_EQ(m68000_execute(1000), 1000 + 10);
  EXPECT_EQ(pc(), kResetPc);
  // A conditional branch to itself runs normally.
  set(M68000_REG_SR, 0x2704);
  code({0x67FE, 0x4E71});
  mem().poke16(kResetPc + 2, 0x4E71);
  EXPECT_EQ(m68000_execute(20), 24);  // three taken BEQs (8 each)
  // JMP abs.L to its own 24-bit address with other top bits is not a jump to itself: the slice goes on, and
  // only the second JMP (now at the 32-bit target) ends it.
  code({0x4EF9, 0x0100, static_cast<uint32_t>(kResetPc)});
  bus().logging = true;
  EXPECT_EQ(m68000_execute(100), 100 + 12);
  bus().logging = false;
  int opcode_fetches = 0;
  for (const Access& x : bus().log) opcode_fetches += x.kind == 'r' && x.size == 2 && x.address == kResetPc;
  EXPECT_EQ(opcode_fetches, 2);
  EXPECT_EQ(pc(), 0x01001000u);
}

TEST_F(CpuTest, SliceCanBeEndedFromMemoryFunction) {
  code({0x31C0, 0x2000, 0x7001});  // MOVE.W D0,$2000 ; MOVEQ #1,D0
  set(0, 0);
  bus().on_write = [](uint32_t, uint32_t) { m68000_end_slice(); };
  const int32_t used = m68000_execute(1000);
  bus().on_write = nullptr;
  EXPECT_EQ(used, 12);
  EXPECT_EQ(reg(0), 0u);  // the MOVEQ did not run
  code({0x31C0, 0x2000, 0x7001});
  bus().on_write = [](uint32_t, uint32_t) { m68000_add_cycles(-m68000_cycles_remaining()); };
  EXPECT_EQ(m68000_execute(1000), 12);
  bus().on_write = nullptr;
}

// ---------------------------------------------------------------- reset and register interface

TEST_F(CpuTest, ResetLoadsVectorsAndKeepsRegisters) {
  set(0, 0x11111111);
  set(14, 0x22222222);
  set(M68000_REG_SR, 0x001F);  // user mode, all flags
  m68000_reset();
  EXPECT_EQ(reg(15), kResetSsp);
  EXPECT_EQ(pc(), kResetPc);
  EXPECT_EQ(sr(), 0x271Fu);
  EXPECT_EQ(reg(0), 0x11111111u);
  EXPECT_EQ(reg(14), 0x22222222u);
  EXPECT_EQ(reg(M68000_REG_CPU_TYPE), 1u);
  EXPECT_EQ(reg(M68000_REG_SP), reg(15));
}

TEST_F(CpuTest, SrWriteMaskAndStackSwitch) {
  set(M68000_REG_SR, 0x0000);
  set(15, 0x6100);
  set(M68000_REG_SR, 0xFFFF);
  EXPECT_EQ(sr(), 0xA71Fu);
  EXPECT_EQ(reg(15), kResetSsp);
  EXPECT_EQ(reg(M68000_REG_USP), 0x6100u);
  set(M68000_REG_USP, 0x6200);  // supervisor: only the bank entry
  EXPECT_EQ(reg(15), kResetSsp);
  set(M68000_REG_SR, 0x0000);
  EXPECT_EQ(reg(15), 0x6200u);
  set(M68000_REG_USP, 0x6300);  // user: A7 itself
  EXPECT_EQ(reg(15), 0x6300u);
  EXPECT_EQ(m68000_get_reg(nullptr, 99), 0u);
  m68000_set_reg(99, 1);  // ignored
}

TEST_F(CpuTest, CpuTypeSelectsModel) {
  m68000_set_cpu_type(9);  // ignored
  EXPECT_EQ(reg(M68000_REG_CPU_TYPE), 1u);
  m68000_set_cpu_type(3);
  EXPECT_EQ(reg(M68000_REG_CPU_TYPE), 3u);
  code({0x7000});
  EXPECT_EQ(step(), 2);
  // The 68010 frame carries a format word.
  m68000_set_cpu_type(2);
  code({0x4E40});
  const uint32_t sp = reg(15);
  step();
  EXPECT_EQ(reg(15), sp - 8);
  EXPECT_EQ(mem().peek16(sp - 2), 32u * 4);
  m68000_set_cpu_type(1);
}

// ---------------------------------------------------------------- operand access

TEST_F(CpuTest, ByteAccessThroughA7StepsByTwo) {
  set(15, 0x1000 + 0x2000);
  mem().poke(0x3000, 0x5A);
  code({0x101F});  // MOVE.B (A7)+,D0
  step();
  EXPECT_EQ(reg(0) & 0xFF, 0x5Au);
  EXPECT_EQ(reg(15), 0x3002u);
  set(14, 0x3000);
  code({0x101E});  // MOVE.B (A6)+,D0
  step();
  EXPECT_EQ(reg(14), 0x3001u);
  set(15, 0x3000);
  code({0x1F00});  // MOVE.B D0,-(A7)
  step();
  EXPECT_EQ(reg(15), 0x2FFEu);
  EXPECT_EQ(mem().peek(0x2FFE), 0x5Au);
}

TEST_F(CpuTest, AccessOrderAndWidth) {
  // ADDI.L #imm,d16(A0): immediate, displacement, one long read, one long write at the masked address.
  set(8, 0xFF003000);
  mem().poke32(0x3010, 5);
  code({0x06A8, 0x0000, 0x0001, 0x0010});
  bus().logging = true;
  step();
  bus().logging = false;
  const std::vector<Access> want = {{'r', 2, kResetPc, 0x06A8},
                                    {'r', 4, kResetPc + 2, 1},
                                    {'r', 2, kResetPc + 6, 0x0010},
                                    {'r', 4, 0x3010, 5},
                                    {'w', 4, 0x3010, 6}};
  EXPECT_EQ(bus().log, want);
  EXPECT_EQ(reg(8), 0xFF003000u);  // the register keeps its top byte
}

TEST_F(CpuTest, AbsoluteShortIsSignExtendedThenMasked) {
  mem().poke16(0xFF8000, 0x1234);
  code({0x3038, 0x8000});  // MOVE.W $8000.W,D0
  step();
  EXPECT_EQ(reg(0) & 0xFFFF, 0x1234u);
}

TEST_F(CpuTest, BccWordNotTakenSkipsExtensionWithoutReading) {
  set(M68000_REG_SR, 0x2700);
  code({0x6700, 0x0100});
  bus().logging = true;
  EXPECT_EQ(step(), 12);
  bus().logging = false;
  EXPECT_EQ(pc(), kResetPc + 4);
  EXPECT_EQ(bus().log.size(), 1u);
}

TEST_F(CpuTest, MovemPredecrementStoresInitialBase) {
  for (int i = 0; i < 15; ++i) set(i, 0x100 * (i + 1));
  set(15, 0x5000);
  code({0x48E7, 0xFFFF});  // MOVEM.L D0-D7/A0-A7,-(A7)
  EXPECT_EQ(step(), 8 + 16 * 8);
  EXPECT_EQ(reg(15), 0x5000u - 64);
  EXPECT_EQ(mem().peek32(0x5000 - 4), 0x5000u);  // A7's initial value at the top
  EXPECT_EQ(mem().peek32(0x5000 - 64), 0x100u);  // D0 at the bottom
}

TEST_F(CpuTest, LinkA7PushesDecrementedValue) {
  set(15, 0x1000 + 0x4000);
  code({0x4E57, 0x0000});  // LINK A7,#0
  step();
  EXPECT_EQ(reg(15), 0x4FFCu);
  EXPECT_EQ(mem().peek32(0x4FFC), 0x4FFCu);
}

// The quotient 0x80000000 / -1 does not fit in 16 bits: the processor reports an overflow like any
// other, not a zero quotient.
TEST_F(CpuTest, DivsMostNegativeByMinusOneOverflows) {
  set(0, 0x80000000);
  set(1, 0xFFFF);
  set(M68000_REG_SR, 0x2700 | 0x01);  // C set beforehand, N and Z clear
  code({0x81C1});                       // DIVS.W D1,D0
  EXPECT_EQ(step(), 158);
  EXPECT_EQ(reg(0), 0x80000000u);
  EXPECT_EQ(sr() & 0x0F, 0x02u);  // V set, C cleared, N and Z as they were (Z not set)
}

TEST_F(CpuTest, DivideResults) {
  struct Case {
    uint32_t op, d0, d1, result, ccr;
  } cases[] = {
      {0x80C1, 10, 3, 0x00010003, 0x00},                  // DIVU 10/3
      {0x80C1, 131073, 2, 131073, 0x02},                  // DIVU overflow: unchanged
      {0x81C1, static_cast<uint32_t>(-10), 0xFFFD, 0xFFFF0003, 0x00},  // DIVS -10/-3
      {0x81C1, 0x7FFFFFFF, 1, 0x7FFFFFFF, 0x02},          // DIVS overflow
  };
  for (const Case& c : cases) {
    SetUp();
    set(0, c.d0);
    set(1, c.d1);
    code({c.op});
    step();
    EXPECT_EQ(reg(0), c.result) << std::hex << c.op << " " << c.d0;
    EXPECT_EQ(sr() & 0x03, c.ccr & 0x03) << std::hex << c.op << " " << c.d0;
  }
}

// ADDX, SUBX and NEGX only ever clear Z, so that a multi-precision chain ends with Z set only when
// every part was 0: a zero result leaves Z as it was, set or clear.
TEST_F(CpuTest, ExtendedArithmeticOnlyClearsZ) {
  enum : uint32_t { X = 0x10, N = 0x08, Z = 0x04, V = 0x02, Cy = 0x01 };
  struct Case {
    const char* what;
    uint32_t op;  // on D1 (source) and D0 (destination)
    uint32_t mask, s, d, x;
    bool z_before;
    uint32_t result, ccr;
  } cases[] = {
      {"ADDX.B 0+0, Z set stays", 0xD101, 0xFF, 0x00, 0x00, 0, true, 0x00, Z},
      {"ADDX.B 0+0, Z clear stays", 0xD101, 0xFF, 0x00, 0x00, 0, false, 0x00, 0},
      {"ADDX.B FF+0+X wraps to 0, Z clear stays", 0xD101, 0xFF, 0xFF, 0x00, 1, false, 0x00, X | Cy},
      {"ADDX.B 0+0+X is 1, Z cleared", 0xD101, 0xFF, 0x00, 0x00, 1, true, 0x01, 0},
      {"ADDX.W FFFF+0+X, Z clear stays", 0xD141, 0xFFFF, 0xFFFF, 0x0000, 1, false, 0x0000, X | Cy},
      {"ADDX.L FFFFFFFF+0+X, Z set stays", 0xD181, 0xFFFFFFFF, 0xFFFFFFFF, 0, 1, true, 0, X | Z | Cy},
      {"ADDX.L FFFFFFFF+0+X, Z clear stays", 0xD181, 0xFFFFFFFF, 0xFFFFFFFF, 0, 1, false, 0, X | Cy},
      {"SUBX.B 5-5, Z clear stays", 0x9101, 0xFF, 0x05, 0x05, 0, false, 0x00, 0},
      {"SUBX.B 5-5, Z set stays", 0x9101, 0xFF, 0x05, 0x05, 0, true, 0x00, Z},
      {"SUBX.W 1-0-X, Z clear stays", 0x9141, 0xFFFF, 0x0000, 0x0001, 1, false, 0x0000, 0},
      {"SUBX.L 0-0-X, Z cleared", 0x9181, 0xFFFFFFFF, 0, 0, 1, true, 0xFFFFFFFF, X | N | Cy},
      {"NEGX.B 0, Z clear stays", 0x4000, 0xFF, 0, 0x00, 0, false, 0x00, 0},
      {"NEGX.W 0, Z set stays", 0x4040, 0xFFFF, 0, 0x0000, 0, true, 0x0000, Z},
      {"NEGX.L 0+X, Z cleared", 0x4080, 0xFFFFFFFF, 0, 0, 1, true, 0xFFFFFFFF, X | N | Cy},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    set(0, (0x5A5A5A5A & ~c.mask) | c.d);
    set(1, (0xA5A5A5A5 & ~c.mask) | c.s);
    set(M68000_REG_SR, 0x2700u | (c.x ? uint32_t{X} : 0u) | (c.z_before ? uint32_t{Z} : 0u) | V);
    code({c.op});
    step();
    EXPECT_EQ(reg(0), (0x5A5A5A5A & ~c.mask) | c.result);
    EXPECT_EQ(sr() & 0x1F, c.ccr);
  }
}

TEST_F(CpuTest, DecimalFlagsChainZero) {
  // NBCD of 0 with X clear leaves Z as it was; ABCD chains keep Z only when every byte is 0.
  set(0, 0);
  set(M68000_REG_SR, 0x2704);
  code({0x4800});  // NBCD D0
  step();
  EXPECT_EQ(sr() & 0x15, 0x04u);
  set(0, 0x99);
  set(1, 0x01);
  code({0xC101});  // ABCD D1,D0
  step();
  EXPECT_EQ(reg(0) & 0xFF, 0x00u);
  EXPECT_EQ(sr() & 0x15, 0x15u);  // X, Z (kept), C
}

// Decimal results by the core's own integer steps, digits above 9 and the undefined N and V
// included. Z starts set in every case and is only ever cleared.
TEST_F(CpuTest, DecimalArithmeticResultsAndFlags) {
  enum : uint32_t { X = 0x10, N = 0x08, Z = 0x04, V = 0x02, Cy = 0x01 };
  struct Case {
    const char* what;
    uint32_t op;  // ABCD D1,D0 / SBCD D1,D0 / NBCD D0 or NBCD (A0)
    uint32_t s, d, x;
    bool written;
    uint32_t result, ccr;
  } cases[] = {
      {"ABCD 45+38", 0xC101, 0x45, 0x38, 0, true, 0x83, N | V},
      {"ABCD 99+01 keeps Z", 0xC101, 0x01, 0x99, 0, true, 0x00, X | Z | Cy},
      {"ABCD 99+99+X", 0xC101, 0x99, 0x99, 1, true, 0x99, X | N | V | Cy},
      {"ABCD 00+80: V from the steps", 0xC101, 0x00, 0x80, 0, true, 0x80, N | V},
      {"ABCD 0F+0F", 0xC101, 0x0F, 0x0F, 0, true, 0x24, 0},
      {"SBCD 00-01", 0x8101, 0x01, 0x00, 0, true, 0x99, X | N | Cy},
      {"SBCD 10-01", 0x8101, 0x01, 0x10, 0, true, 0x09, 0},
      {"SBCD 90-05: N is C, not bit 7", 0x8101, 0x05, 0x90, 0, true, 0x85, 0},
      {"SBCD 0A-00: low digit above 9", 0x8101, 0x00, 0x0A, 0, true, 0x04, 0},
      {"SBCD FF-00: high digit above 9", 0x8101, 0x00, 0xFF, 0, true, 0x99, X | N | Cy},
      {"NBCD 01", 0x4800, 0, 0x01, 0, true, 0x99, X | N | Cy},
      {"NBCD 99", 0x4800, 0, 0x99, 0, true, 0x01, X | Cy},
      {"NBCD 00 stores nothing", 0x4800, 0, 0x00, 0, false, 0x00, N | Z},
      {"NBCD 00+X", 0x4800, 0, 0x00, 1, true, 0x99, X | N | Cy},
      {"NBCD FF+X stores nothing", 0x4800, 0, 0xFF, 1, false, 0xFF, N | Z},
      {"NBCD A0: the high digit wraps to 0", 0x4800, 0, 0xA0, 0, true, 0x00, X | Z | Cy},
      // A low digit above 9 leaves 0x9A - d with a low digit above 0x0A: no decimal carry into the high digit.
      {"NBCD 0F: low digit above 9", 0x4800, 0, 0x0F, 0, true, 0x8B, X | N | Cy},
      {"NBCD 1B+X: low digit above 9", 0x4800, 0, 0x1B, 1, true, 0x7E, X | Cy},
      {"NBCD (A0) 0C: low digit above 9", 0x4810, 0, 0x0C, 0, true, 0x8E, X | N | Cy},
      {"NBCD (A0) 00 reads, never writes", 0x4810, 0, 0x00, 0, false, 0x00, N | Z},
      {"NBCD (A0) FF+X", 0x4810, 0, 0xFF, 1, false, 0xFF, N | Z},
      {"NBCD (A0) 01", 0x4810, 0, 0x01, 0, true, 0x99, X | N | Cy},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    set(0, 0x12345600 | c.d);
    set(1, 0xABCDEF00 | c.s);
    set(8, 0x3001);
    mem().poke(0x3001, static_cast<uint8_t>(c.d));
    set(M68000_REG_SR, 0x2700u | Z | (c.x ? uint32_t{X} : 0u) | V);
    code({c.op});
    m68kfake::bus().logging = true;
    step();
    const bool memory = c.op == 0x4810;
    int writes = 0;
    for (const m68kfake::Access& a : m68kfake::bus().log) writes += a.kind == 'w';
    if (memory) {
      EXPECT_EQ(mem().peek(0x3001), c.result);
      EXPECT_EQ(writes, c.written ? 1 : 0);
      EXPECT_EQ(reg(0), 0x12345600u | c.d);
    } else {
      EXPECT_EQ(reg(0), 0x12345600u | c.result);
      EXPECT_EQ(writes, 0);
    }
    EXPECT_EQ(sr() & 0x1F, c.ccr);
  }
}

// ABCD and SBCD memory forms: the source is taken below Ay first, then the destination below the
// already lowered Ax; through A7 each step is 2.
TEST_F(CpuTest, DecimalMemoryFormsTakeOperandsInOrder) {
  struct Case {
    const char* what;
    uint32_t op;
    int ax, ay;
    uint32_t ax_start, ay_start, source_at, dest_at, result;
  } cases[] = {
      {"ABCD -(A7),-(A7)", 0xCF0F, 15, 15, 0x7000, 0x7000, 0x6FFE, 0x6FFC, 0x46},
      {"ABCD -(A0),-(A0)", 0xC108, 8, 8, 0x5000, 0x5000, 0x4FFF, 0x4FFE, 0x46},
      {"SBCD -(A0),-(A1)", 0x8308, 9, 8, 0x5000, 0x4000, 0x3FFF, 0x4FFF, 0x22},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    set(c.ay, c.ay_start);
    set(c.ax, c.ax_start);
    mem().poke(c.source_at, 0x12);
    mem().poke(c.dest_at, 0x34);
    set(M68000_REG_SR, 0x2700);
    code({c.op});
    step();
    EXPECT_EQ(mem().peek(c.dest_at), c.result);
    EXPECT_EQ(mem().peek(c.source_at), 0x12u);
    EXPECT_EQ(reg(c.ax), c.dest_at);
    EXPECT_EQ(reg(c.ay), c.ax == c.ay ? c.dest_at : c.source_at);
  }
}

TEST_F(CpuTest, AndiToSrEntersUserModeAndTakesPendingInterruptOnSupervisorStack) {
  set(M68000_REG_SR, 0x2700);
  set(M68000_REG_USP, 0x6000);
  m68000_set_irq_level(5);  // masked: pending
  code({0x027C, 0xD8FF, 0x4E71});  // ANDI #$D8FF,SR
  step();
  EXPECT_EQ(pc(), handler(29));
  EXPECT_EQ(sr() & 0x2700, 0x2500u);
  EXPECT_EQ(reg(M68000_REG_USP), 0x6000u);
  EXPECT_EQ(reg(15), kResetSsp - 6);
  EXPECT_EQ(mem().peek16(kResetSsp - 6), 0x0000u);  // the SR of user mode, mask 0
  EXPECT_EQ(mem().peek32(kResetSsp - 4), kResetPc + 4);
}

TEST_F(CpuTest, RteToUserModeSwitchesStackAfterPopping) {
  set(15, 0x7000);
  mem().poke16(0x7000, 0x0000);
  mem().poke32(0x7002, 0x2468);
  set(M68000_REG_USP, 0x6000);
  code({0x4E73});
  EXPECT_EQ(step(), 20);
  EXPECT_EQ(pc(), 0x2468u);
  EXPECT_EQ(reg(15), 0x6000u);
  EXPECT_EQ(reg(M68000_REG_ISP), 0x7006u);
}

TEST_F(CpuTest, EveryOpcodeWordRunsAndCostsCycles) {
  // Each of the 65536 words, with varied registers and operand words, runs one instruction that costs
  // something and leaves a supervisor stack that an exception frame fits on.
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 8;
  };
  for (uint32_t op = 0; op < 0x10000; ++op) {
    set(M68000_REG_SR, 0x2700 | (op & 0x1F));
    for (int i = 0; i < 15; ++i) set(i, next());
    set(15, kResetSsp);
    set(M68000_REG_STOP_STATE, 0);
    code({op, next() & 0xFFFF, next() & 0xFFFF, next() & 0xFFFF});
    const int32_t cycles = step();
    ASSERT_GT(cycles, 0) << std::hex << op;
    ASSERT_LE(cycles, 300) << std::hex << op;
  }
}
