// Behaviour of the Z80 core that single-instruction vectors cannot show: budgets and cycle
// accounting across calls, interrupts, idle-loop skipping, register access and the mended faults.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "fake_bus.h"
#include "z80.h"

namespace {

int irq_vector;
int vector_callback(int) { return irq_vector; }

class Z80Test : public ::testing::Test {
 protected:
  // Order matters: z80_init builds the tables, clear zeroes memory so every byte decodes as NOP
  // (0x00), and the callback goes in after z80_reset because a reset leaves no callback, as the
  // reset test checks.
  void SetUp() override {
    z80_init(0);
    fakebus::clear();
    z80_reset(nullptr);
    irq_vector = 0;
    z80_set_irq_callback(vector_callback);
  }
  // Addresses wrap through & 0xFFFF, so bytes loaded near the top continue at 0.
  static void load(unsigned at, std::initializer_list<uint8_t> bytes) {
    for (uint8_t b : bytes) z80_memory[at++ & 0xFFFF] = b;
  }
  static unsigned reg(int index) { return z80_get_reg(index); }
  // Index -4 reads the word at SP, so this is the value the last push left, normally a return
  // address.
  static unsigned stacked() { return z80_get_reg(-4); }
  static Z80Context context() {
    Z80Context c;
    z80_read_context(&c);
    return c;
  }
  static void enable(int im) {
    z80_set_reg(Z80_REG_IM, im);
    z80_set_reg(Z80_REG_IFF1, 1);
    z80_set_reg(Z80_REG_IFF2, 1);
  }
};

// ---- reset, registers, tables ---------------------------------------------------------

TEST_F(Z80Test, ResetPutsTheProcessorInItsStartState) {
  z80_set_reg(Z80_REG_PC, 0x1234);
  z80_set_reg(Z80_REG_IFF1, 1);
  z80_reset(nullptr);
  EXPECT_EQ(reg(Z80_REG_AF), 0x0040u);
  EXPECT_EQ(reg(Z80_REG_IX), 0xFFFFu);
  EXPECT_EQ(reg(Z80_REG_IY), 0xFFFFu);
  EXPECT_EQ(reg(Z80_REG_PC), 0u);
  EXPECT_EQ(reg(Z80_REG_SP), 0u);
  EXPECT_EQ(reg(Z80_REG_PREVIOUS_PC), 0u);
  EXPECT_EQ(reg(Z80_REG_IFF1), 0u);
  // A reset with a null chain leaves no requesting or serviced device (-1), no callback and no
  // daisy entries, which is why SetUp reinstalls the callback.
  const Z80Context c = context();
  EXPECT_EQ(c.request_device, -1);
  EXPECT_EQ(c.service_device, -1);
  EXPECT_EQ(c.irq_callback, nullptr);
  EXPECT_EQ(c.daisy_count, 0);
}

TEST_F(Z80Test, FlagTablesHoldThePublishedEntries) {
  EXPECT_EQ(z80_add_flags[0x7F80], 0x94);
  EXPECT_EQ(z80_subtract_flags[0x807F], 0x16);
  EXPECT_EQ(z80_daa_results[0x19A], 0x0055);
  EXPECT_EQ(z80_bit_test_flags[0], 0x44);
  EXPECT_EQ(z80_increment_flags[0x80], 0x94);
  EXPECT_EQ(z80_decrement_flags[0x7F], 0x16);  // H, V, N
  // Re-initialising keeps the big tables and rebuilds the small ones.
  uint8_t* add = z80_add_flags;
  z80_sign_zero_flags[0] = 0;
  z80_init(0);
  EXPECT_EQ(z80_add_flags, add);
  EXPECT_EQ(z80_sign_zero_flags[0], 0x40);
  // After freeing, both big tables read null, and the next z80_init allocates and fills them
  // again.
  z80_free_tables();
  EXPECT_EQ(z80_add_flags, nullptr);
  EXPECT_EQ(z80_subtract_flags, nullptr);
  z80_init(0);
  ASSERT_NE(z80_add_flags, nullptr);
  EXPECT_EQ(z80_add_flags[0x7F80], 0x94);
}

TEST_F(Z80Test, RegisterIndicesRoundTripEveryField) {
  struct Case {
    int index;
    unsigned value;
  };
  const Case cases[] = {{1, 0xBEEF}, {2, 0x8123}, {3, 0x12D7}, {4, 0x3456}, {5, 0x789A}, {6, 0xBCDE},
                        {7, 0x1357}, {8, 0x2468}, {9, 0xA5C3}, {10, 0x0F1E}, {11, 0x2D3C}, {12, 0x4B5A},
                        {13, 0xC3}, {14, 0x7E}, {15, 2}, {16, 1}, {17, 1}, {18, 1},
                        {21, 3}, {22, 2}, {23, 1}, {24, 0x80}};  // the lines (19, 20): see RestoringTheLines...
  // Each value is written first and only then are all read back, so a write that spilled into
  // another field would show up.
  for (const Case& c : cases) z80_set_reg(c.index, c.value);
  for (const Case& c : cases) EXPECT_EQ(reg(c.index), c.value) << "index " << c.index;
  // Indices outside the table read 0; Z80_REG_PC_WORD reads the 0xBEEF written through index 1,
  // and PC keeps 16 bits, so 0x12345 reads back 0x2345.
  EXPECT_EQ(reg(0), 0u);
  EXPECT_EQ(reg(25), 0u);
  EXPECT_EQ(reg(Z80_REG_PC_WORD), 0xBEEFu);
  z80_set_reg(Z80_REG_PC, 0x12345);
  EXPECT_EQ(reg(Z80_REG_PC), 0x2345u);
}

TEST_F(Z80Test, StackIndicesReadAndWriteWordsBelowTheTopOfMemory) {
  // Words are little-endian: with SP 0xFFFE, -4 reads bytes 0xFFFE and 0xFFFF as 0x1234, and -5,
  // the word at SP+2, would lie at 0x10000, so it reads 0.
  load(0xFFFC, {0x78, 0x56, 0x34, 0x12});
  z80_set_reg(Z80_REG_SP, 0xFFFE);
  EXPECT_EQ(reg(-4), 0x1234u);
  EXPECT_EQ(reg(-5), 0u);  // would cross the top of memory
  z80_set_reg(Z80_REG_SP, 0xFFFC);
  EXPECT_EQ(reg(-4), 0x5678u);
  EXPECT_EQ(reg(-5), 0x1234u);
  // At SP 0xFFFF the word would span the top of memory: the read gives 0 and the write leaves both
  // 0xFFFF and 0x0000 unchanged.
  z80_set_reg(Z80_REG_SP, 0xFFFF);
  EXPECT_EQ(reg(-4), 0u);
  z80_set_reg(-4, 0xAAAA);
  EXPECT_EQ(z80_memory[0xFFFF], 0x12);
  EXPECT_EQ(z80_memory[0x0000], 0x00);
  z80_set_reg(Z80_REG_SP, 0x1000);
  // -5 writes at SP+2: 0xCAFE lands as 0xFE at 0x1002 and 0xCA at 0x1003.
  z80_set_reg(-5, 0xCAFE);
  EXPECT_EQ(z80_memory[0x1002], 0xFE);
  EXPECT_EQ(z80_memory[0x1003], 0xCA);
  EXPECT_EQ(reg(-1000000), 0u);  // far below: no overflow, reads nothing
}

TEST_F(Z80Test, RBitSevenSurvivesTheCounterWrapping) {
  // Each NOP is one fetch: the low seven bits go from 0 to 200 mod 128 = 0x48, and bit 7 stays
  // set, giving 0xC8.
  z80_set_reg(Z80_REG_R, 0x80);
  EXPECT_EQ(z80_execute(200 * 4), 800);  // 200 NOPs
  EXPECT_EQ(reg(Z80_REG_R), 0xC8u);
}

TEST_F(Z80Test, ContextCopiesRoundTrip) {
  // A null destination returns the record size without copying; a null source given to
  // z80_write_context leaves the restored values in place.
  EXPECT_EQ(z80_read_context(nullptr), static_cast<int>(sizeof(Z80Context)));
  z80_set_reg(Z80_REG_HL, 0x4321);
  z80_set_reg(Z80_REG_I, 0x55);
  const Z80Context saved = context();
  z80_reset(nullptr);
  z80_write_context(&saved);
  z80_write_context(nullptr);
  EXPECT_EQ(reg(Z80_REG_HL), 0x4321u);
  EXPECT_EQ(reg(Z80_REG_I), 0x55u);
}

TEST_F(Z80Test, CycleTablesAreReplaceable) {
  EXPECT_EQ(z80_cycle_table(5), nullptr);
  EXPECT_EQ(z80_cycle_table(-1), nullptr);
  ASSERT_NE(z80_cycle_table(0), nullptr);
  EXPECT_EQ(z80_cycle_table(0)[0xCD], 17);
  EXPECT_EQ(z80_cycle_table(2)[0x45], 8);
  EXPECT_EQ(z80_cycle_table(4)[0x46], 20);
  // DJNZ with B = 2 branches: 13 cycles with the default table 5 and 8 with an all-zero one, so
  // table 5 holds the 5 extra cycles of the taken branch.
  unsigned char no_extra[256] = {};
  load(0, {0x10, 0xFE});  // DJNZ $
  z80_set_reg(Z80_REG_BC, 0x0200);
  EXPECT_EQ(z80_execute(0), 13);
  z80_set_cycle_table(5, no_extra);
  z80_set_reg(Z80_REG_PC, 0);
  z80_set_reg(Z80_REG_BC, 0x0200);
  EXPECT_EQ(z80_execute(0), 8);
  unsigned char defaults[256];
  for (int i = 0; i < 256; ++i) defaults[i] = 0;
  defaults[0x10] = 5;
  for (int cc = 0; cc < 8; ++cc) {
    defaults[0xC0 + cc * 8] = 6;
    defaults[0xC4 + cc * 8] = 7;
    defaults[0xC7 + cc * 8] = 2;
  }
  // Table 5 is rebuilt with its extras, 5 for DJNZ (0x10) among them, so the DJNZ below costs 13
  // again; index 9 is outside the tables and is ignored.
  for (int op : {0x20, 0x28, 0x30, 0x38, 0xB0, 0xB1, 0xB2, 0xB3, 0xB8, 0xB9, 0xBA, 0xBB}) defaults[op] = 5;
  static unsigned char restored[256];
  std::memcpy(restored, defaults, sizeof restored);
  z80_set_cycle_table(5, restored);
  z80_set_cycle_table(9, no_extra);  // ignored
  z80_set_reg(Z80_REG_PC, 0);
  z80_set_reg(Z80_REG_BC, 0x0200);
  EXPECT_EQ(z80_execute(0), 13);
}

TEST_F(Z80Test, DescribeAndDisassembleGiveTheirTexts) {
  // With F 0xA5 the flag text shows a letter for each set bit and a dot for each clear one, from
  // bit 7 down.
  z80_set_reg(Z80_REG_AF, 0x00A5);
  EXPECT_STREQ(z80_describe(nullptr, 128), "S.5..P.C");
  EXPECT_STREQ(z80_describe(nullptr, 1), "PC:0000");
  EXPECT_STREQ(z80_describe(nullptr, 9), "AF'0000");
  EXPECT_STREQ(z80_describe(nullptr, 129), "Z80");
  EXPECT_STREQ(z80_describe(nullptr, 131), "3.3");
  EXPECT_STREQ(z80_describe(nullptr, 21), "");  // no daisy chain
  EXPECT_STREQ(z80_describe(nullptr, 999), "");
  EXPECT_EQ(static_cast<unsigned char>(z80_describe(nullptr, 134)[6]), 255);
  // The pointer returned for index 3 keeps its text through 31 further calls.
  const char* first = z80_describe(nullptr, 3);
  for (int i = 0; i < 31; ++i) z80_describe(nullptr, 2);
  EXPECT_STREQ(first, "AF:00A5");  // still valid after 31 more calls
  z80_memory[0x4000] = 0x3E;
  char text[8];
  EXPECT_EQ(z80_disassemble(text, 0x4000), 1);
  EXPECT_STREQ(text, "$3E");
}

TEST_F(Z80Test, SpendCyclesChargesWholeHaltUnits) {
  // Cycles are charged in whole 4-cycle units: 5 rounds up to 8, taking 100 to 92, and R advances
  // once per unit, to 2; 0 charges nothing.
  z80_cycle_counter = 100;
  z80_spend_cycles(5);
  EXPECT_EQ(z80_cycle_counter, 92);
  EXPECT_EQ(reg(Z80_REG_R), 2u);
  z80_spend_cycles(0);
  EXPECT_EQ(z80_cycle_counter, 92);
}

// ---- budgets ----------------------------------------------------------------------------

TEST_F(Z80Test, BudgetEndsAfterTheInstructionThatUsesItUp) {
  // Memory is zero, so this runs 64 NOPs of 4 cycles and the counter ends at exactly 0.
  EXPECT_EQ(z80_execute(256), 256);  // NOPs
  EXPECT_EQ(z80_cycle_counter, 0);
  EXPECT_EQ(reg(Z80_REG_PC), 64u);
  std::memset(z80_memory, 0x3E, 0x200);  // LD A,0x3E: 7 cycles
  z80_set_reg(Z80_REG_PC, 0);
  // At 7 cycles each, 36 loads reach 252, still below 256, so a 37th runs: 259 cycles and PC 37 ×
  // 2 = 74.
  EXPECT_EQ(z80_execute(256), 259);
  EXPECT_EQ(reg(Z80_REG_PC), 74u);
  z80_set_reg(Z80_REG_PC, 0);
  EXPECT_EQ(z80_execute(0), 7);  // a budget of 0 still runs one instruction
  EXPECT_EQ(reg(Z80_REG_PC), 2u);
}

// ---- interrupts -------------------------------------------------------------------------

TEST_F(Z80Test, NmiBetweenCallsIsChargedToTheNextCall) {
  z80_set_reg(Z80_REG_PC, 0x0123);
  z80_set_reg(Z80_REG_SP, 0x8000);
  enable(1);
  // The NMI is taken inside z80_set_irq_line on the rising edge: PC 0x0123 is pushed and IFF1
  // cleared, while IFF2 keeps the old IFF1.
  z80_set_irq_line(Z80_NMI_LINE, 1);
  z80_set_irq_line(Z80_NMI_LINE, 0);
  EXPECT_EQ(reg(Z80_REG_PC), 0x66u);
  EXPECT_EQ(stacked(), 0x0123u);
  EXPECT_EQ(reg(Z80_REG_IFF1), 0u);
  EXPECT_EQ(reg(Z80_REG_IFF2), 1u);
  EXPECT_EQ(reg(Z80_REG_PREVIOUS_PC), 0xFFFFu);
  // The NMI's 11 cycles are charged first, leaving 289; 72 NOPs reach 288, so a 73rd runs: 11 +
  // 292 = 303.
  EXPECT_EQ(z80_execute(300), 303);  // 289 cycles of NOPs (73 of them) plus the NMI's 11
  EXPECT_EQ(reg(Z80_REG_PC), 0x66u + 73);
  // Holding the line does not retrigger; only a new edge does.
  z80_set_irq_line(Z80_NMI_LINE, 1);
  // The first rise takes a new NMI, so pc is 0x66 and the stack holds the old PC; the second write
  // while held takes none, leaving the stack as it was.
  const unsigned pc = reg(Z80_REG_PC);
  z80_set_irq_line(Z80_NMI_LINE, 1);
  EXPECT_EQ(stacked(), 0x66u + 73);
  EXPECT_EQ(pc, 0x66u);
}

TEST_F(Z80Test, InterruptModesTakeTheirVectors) {
  struct Case {
    const char* name;
    int im;
    int vector;
    unsigned pc;
    bool pushes;
    int cycles;
  };
  // IM 2 reads a little-endian word at I*256 + vector: 0x1234 holds 0x5678, and the odd vector
  // 0x35 reads 0x1235 and 0x1236 as 0x9A56. In IM 0 the vector is run as an instruction, so only
  // the JP pushes nothing.
  const Case cases[] = {
      {"IM 1", 1, 0x12, 0x0038, true, 13},
      {"IM 2 reads the word at I*256+vector", 2, 0x34, 0x5678, true, 17},
      {"IM 2 keeps bit 0 of an odd vector", 2, 0x35, 0x9A56, true, 17},
      {"IM 0 restart from the machine's 0", 0, 0x00, 0x0000, true, 13},
      {"IM 0 RST 38h", 0, 0xFF, 0x0038, true, 13},
      {"IM 0 CALL", 0, 0xCD1234, 0x1234, true, 19},
      {"IM 0 JP", 0, 0xC31234, 0x1234, false, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    load(0x1234, {0x78, 0x56, 0x9A});
    z80_set_reg(Z80_REG_I, 0x12);
    z80_set_reg(Z80_REG_PC, 0x0200);
    z80_set_reg(Z80_REG_SP, 0x8000);
    enable(c.im);
    irq_vector = c.vector;
    z80_set_irq_line(0, 1);
    EXPECT_EQ(reg(Z80_REG_PC), c.pc);
    EXPECT_EQ(reg(Z80_REG_SP), c.pushes ? 0x7FFEu : 0x8000u);
    if (c.pushes) {
      EXPECT_EQ(stacked(), 0x0200u);
    }
    // The acceptance cost is not spent here but held in extra_cycles for the next z80_execute;
    // both flip-flops end cleared in every mode.
    EXPECT_EQ(context().extra_cycles, c.cycles);
    EXPECT_EQ(reg(Z80_REG_IFF1), 0u);
    EXPECT_EQ(reg(Z80_REG_IFF2), 0u);
  }
}

TEST_F(Z80Test, MaskedInterruptWaitsForEiAndIsLostWhenClearedBefore) {
  z80_set_reg(Z80_REG_SP, 0x8000);
  z80_set_reg(Z80_REG_IM, 1);
  load(0, {0xFB, 0x00, 0x00});  // EI; NOP; NOP
  // IFF1 is 0, so the raised line stays pending; EI, the NOP after it and the 13-cycle acceptance
  // make the 8 + 13.
  z80_set_irq_line(0, 1);
  EXPECT_EQ(reg(Z80_REG_PC), 0u);  // IFF1 = 0: held
  EXPECT_EQ(z80_execute(0), 8 + 13);
  // Accepted after the instruction that follows EI, not between them.
  EXPECT_EQ(reg(Z80_REG_PC), 0x38u);
  EXPECT_EQ(stacked(), 2u);

  // Here the line drops before EI runs, so the request is lost: only EI and one NOP execute, and
  // interrupts stay enabled.
  SetUp();
  z80_set_reg(Z80_REG_SP, 0x8000);
  z80_set_reg(Z80_REG_IM, 1);
  load(0, {0xFB, 0x00, 0x00});
  z80_set_irq_line(0, 1);
  z80_set_irq_line(0, 0);
  EXPECT_EQ(z80_execute(0), 8);
  EXPECT_EQ(reg(Z80_REG_PC), 2u);
  EXPECT_EQ(reg(Z80_REG_IFF1), 1u);
}

TEST_F(Z80Test, EiRunsAChainOfEisAndOneMoreInstructionInOneStep) {
  load(0, {0xFB, 0xFB, 0xFB, 0x00, 0x76});
  // The three EIs and the NOP form one step: the budget of 16 is used exactly, R counts four
  // fetches and the HALT at 4 is not reached.
  EXPECT_EQ(z80_execute(16), 16);
  EXPECT_EQ(reg(Z80_REG_PC), 4u);
  EXPECT_EQ(reg(Z80_REG_R), 4u);
  EXPECT_EQ(reg(Z80_REG_IFF1), 1u);
  // With IFF1 already set EI is a plain 4-cycle instruction.
  z80_set_reg(Z80_REG_PC, 0);
  EXPECT_EQ(z80_execute(0), 4);
  EXPECT_EQ(reg(Z80_REG_PC), 1u);
}

TEST_F(Z80Test, HaltSpendsTheBudgetAndAnInterruptResumesAfterIt) {
  z80_set_reg(Z80_REG_PC, 0x0100);
  z80_set_reg(Z80_REG_SP, 0x8000);
  z80_memory[0x0100] = 0x76;
  // HALT keeps PC on itself and spends the budget in 4-cycle units: 100 / 4 = 25 units, each
  // counted in R.
  EXPECT_EQ(z80_execute(100), 100);
  EXPECT_EQ(reg(Z80_REG_R), 25u);
  EXPECT_EQ(reg(Z80_REG_PC), 0x0100u);
  EXPECT_EQ(reg(Z80_REG_HALT), 1u);
  EXPECT_EQ(z80_execute(10), 12);  // halted again: 4 + two more units
  enable(1);
  // Acceptance leaves the halted state and pushes the address after the HALT; the next call
  // charges the 13 cycles plus one NOP at 0x38.
  z80_set_irq_line(0, 1);
  EXPECT_EQ(reg(Z80_REG_HALT), 0u);
  EXPECT_EQ(reg(Z80_REG_PC), 0x38u);
  EXPECT_EQ(stacked(), 0x0101u);
  EXPECT_EQ(z80_execute(0), 13 + 4);
}

TEST_F(Z80Test, EiBeforeHaltWithAPendingInterruptDoesNotSpendTheBudget) {
  z80_set_reg(Z80_REG_SP, 0x8000);
  z80_set_reg(Z80_REG_IM, 1);
  load(0, {0xFB, 0x76});
  z80_set_irq_line(0, 1);
  // The pending interrupt ends the halt at once, so the zero budget is not spent idling and the
  // pushed address follows the HALT.
  EXPECT_EQ(z80_execute(0), 4 + 4 + 13);
  EXPECT_EQ(reg(Z80_REG_PC), 0x38u);
  EXPECT_EQ(stacked(), 2u);
  EXPECT_EQ(reg(Z80_REG_HALT), 0u);
}

TEST_F(Z80Test, RetnReenablesAndTakesAPendingInterruptAtOnce) {
  for (bool line : {true, false}) {
    SCOPED_TRACE(line ? "line asserted" : "line clear");
    SetUp();
    load(0x0100, {0xED, 0x45});
    load(0x7FFE, {0x00, 0x20});
    z80_set_reg(Z80_REG_PC, 0x0100);
    z80_set_reg(Z80_REG_SP, 0x7FFE);
    z80_set_reg(Z80_REG_IM, 1);
    z80_set_reg(Z80_REG_IFF2, 1);
    // RETN pops 0x2000 and sets IFF1 from IFF2; with the line up, the interrupt is accepted in the
    // same call, pushing 0x2000 and clearing IFF1 again.
    z80_set_irq_line(0, line);
    const int spent = z80_execute(0);
    if (line) {
      EXPECT_EQ(reg(Z80_REG_PC), 0x38u);
      EXPECT_EQ(stacked(), 0x2000u);
      EXPECT_EQ(reg(Z80_REG_IFF1), 0u);
      EXPECT_EQ(spent, 8 + 13);
    } else {
      EXPECT_EQ(reg(Z80_REG_PC), 0x2000u);
      EXPECT_EQ(reg(Z80_REG_IFF1), 1u);
      EXPECT_EQ(spent, 8);
    }
  }
}

TEST_F(Z80Test, RetiLeavesTheFlipFlopsAlone) {
  load(0x0100, {0xED, 0x4D});
  load(0x7FFE, {0x34, 0x12});
  z80_set_reg(Z80_REG_PC, 0x0100);
  z80_set_reg(Z80_REG_SP, 0x7FFE);
  z80_set_reg(Z80_REG_IFF2, 1);
  // RETI pops 0x1234, but unlike RETN above IFF1 stays 0 while IFF2 stays 1.
  EXPECT_EQ(z80_execute(0), 8);
  EXPECT_EQ(reg(Z80_REG_PC), 0x1234u);
  EXPECT_EQ(reg(Z80_REG_IFF1), 0u);
  EXPECT_EQ(reg(Z80_REG_IFF2), 1u);
}

TEST_F(Z80Test, InterruptBetweenBlockStepsReturnsToTheBlockInstruction) {
  load(0x0100, {0xED, 0xB0});  // LDIR
  load(0x2000, {1, 2, 3});
  z80_set_reg(Z80_REG_PC, 0x0100);
  z80_set_reg(Z80_REG_SP, 0x8000);
  z80_set_reg(Z80_REG_HL, 0x2000);
  z80_set_reg(Z80_REG_DE, 0x3000);
  z80_set_reg(Z80_REG_BC, 3);
  // LDIR runs one transfer per step: 21 cycles with PC back on the instruction while BC is
  // nonzero, so the interrupt pushes 0x0100.
  EXPECT_EQ(z80_execute(0), 21);
  EXPECT_EQ(reg(Z80_REG_PC), 0x0100u);
  enable(1);
  z80_set_irq_line(0, 1);
  EXPECT_EQ(stacked(), 0x0100u);
  // PC goes back to the LDIR as a return from the routine would put it; the next call charges the
  // pending 13 plus the second transfer, and the last one costs 16 and falls through.
  z80_set_reg(Z80_REG_PC, 0x0100);
  EXPECT_EQ(z80_execute(0), 13 + 21);
  EXPECT_EQ(z80_execute(0), 16);
  EXPECT_EQ(reg(Z80_REG_PC), 0x0102u);
  EXPECT_EQ(reg(Z80_REG_BC), 0u);
  // A finished transfer leaves P/V clear, and the third byte lands at 0x3002.
  EXPECT_EQ(reg(Z80_REG_AF) & Z80_FLAG_PV, 0u);
  EXPECT_EQ(reg(Z80_REG_R), 6u);
  EXPECT_EQ(z80_memory[0x3002], 3);
}

TEST_F(Z80Test, DaisyChainServesTheRequestingDevice) {
  static int resets;
  static int returns;
  resets = returns = 0;
  // Each entry holds three functions and a value; the entry with value -1 ends the chain, and
  // reset calls each device's reset once, so two devices give 2.
  const Z80DaisyEntry chain[] = {
      {[](int32_t) { ++resets; }, [](int32_t p) { return p; }, [](int32_t) { ++returns; }, 0x10},
      {[](int32_t) { ++resets; }, [](int32_t p) { return p; }, [](int32_t) { ++returns; }, 0x20},
      {nullptr, nullptr, nullptr, -1},
  };
  z80_reset(chain);
  EXPECT_EQ(resets, 2);
  EXPECT_EQ(context().daisy_count, 2);
  EXPECT_STREQ(z80_describe(nullptr, 21), "DC0:0");
  EXPECT_STREQ(z80_describe(nullptr, 23), "");
  // The callback names device 1 in bits 8 and up; in IM 2 with I 0x40 that device's value 0x20 is
  // the vector, so PC comes from the word at 0x4020.
  z80_set_irq_callback([](int) { return 1 << 8 | 1; });  // device 1 requests
  z80_set_reg(Z80_REG_SP, 0x8000);
  z80_set_reg(Z80_REG_I, 0x40);
  load(0x4020, {0x00, 0x30});
  enable(2);
  z80_set_irq_line(0, 1);
  EXPECT_EQ(reg(Z80_REG_PC), 0x3000u);
  EXPECT_EQ(reg(Z80_REG_DC1), 1u);
  // Device 1 under service: RETI calls its return function.
  z80_set_irq_callback([](int) { return 1 << 8 | 2; });
  z80_set_irq_line(0, 1);
  EXPECT_EQ(context().service_device, 1);
  load(0x3000, {0xED, 0x4D});
  z80_execute(0);
  EXPECT_EQ(returns, 1);
  // A callback naming a device that is not installed changes nothing.
  z80_set_irq_callback([](int) { return 7 << 8 | 1; });
  z80_set_irq_line(0, 1);
  z80_set_irq_callback([](int) { return -1; });
  z80_set_irq_line(0, 1);
  EXPECT_EQ(context().request_device, -1);
}

// ---- idle-loop skipping -----------------------------------------------------------------

TEST_F(Z80Test, JumpsToThemselvesAreChargedInWholeIterations) {
  struct Case {
    std::vector<uint8_t> program;
    int budget;
    int returned;
    unsigned r;
  };
  // Whole iterations are charged past the budget: JR $ at 12 needs 84 (1008) to pass 1000; JP $ at
  // 10 fits 100 exactly; NOP plus JR at 16 needs 63 pairs; LD SP plus JR at 22 reaches 1000 after
  // 45 pairs and one more LD, so R is 91.
  const Case cases[] = {
      {{0x18, 0xFE}, 1000, 1008, 84},              // JR $: 82 iterations skipped
      {{0xC3, 0x00, 0x00}, 1000, 1000, 100},       // JP $: 99 skipped, nothing left
      {{0x00, 0x18, 0xFD}, 1000, 1008, 126},       // NOP; JR $-1: 61 pairs skipped
      {{0x31, 0x00, 0x80, 0x18, 0xFB}, 1000, 1000, 91},  // LD SP,nn; JR $-3: 44 pairs skipped
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.program));
    SetUp();
    for (size_t i = 0; i < c.program.size(); ++i) z80_memory[i] = c.program[i];
    EXPECT_EQ(z80_execute(c.budget), c.returned);
    EXPECT_EQ(reg(Z80_REG_R), c.r);
  }
}

TEST_F(Z80Test, CountedDelayLoopsAreSkippedToTheirEnd) {
  struct Case {
    const char* name;
    std::vector<uint8_t> program;  // the loop, then HALT
    int pair;
    int m;  // cycles charged per skipped iteration
    int dec_cycles;
    int jump_cycles;  // the untaken jump at the end
  };
  const Case cases[] = {
      {"DEC BC / LD A,B / OR C / JR NZ", {0x0B, 0x78, 0xB1, 0x20, 0xFB, 0x76}, Z80_REG_BC, 20, 6, 7},
      {"DEC DE / LD A,E / OR D / JP NZ", {0x1B, 0x7B, 0xB2, 0xC2, 0x00, 0x00, 0x76}, Z80_REG_DE, 18, 6, 10},
      {"DEC HL / LD A,H / OR L / JR NZ", {0x2B, 0x7C, 0xB5, 0x20, 0xFB, 0x76}, Z80_REG_HL, 20, 6, 7},
      {"DD DEC BC runs the unprefixed skip", {0xDD, 0x0B, 0x78, 0xB1, 0x20, 0xFB, 0x76}, Z80_REG_BC, 20, 4, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    for (size_t i = 0; i < c.program.size(); ++i) z80_memory[i] = c.program[i];
    z80_set_reg(c.pair, 1000);
    // One call: the first DEC, 999 skipped iterations, then LD, OR and the untaken jump for real.
    const int budget = c.dec_cycles + 999 * c.m + 4 + 4 + c.jump_cycles + 1;
    z80_execute(budget);
    EXPECT_EQ(reg(c.pair), 0u);
    EXPECT_EQ(reg(Z80_REG_PC), c.program.size() - 1);  // on the HALT
    EXPECT_EQ(reg(Z80_REG_AF) >> 8, 0u);
    // One fetch for the first DEC (two with DD), four per skipped iteration, three for LD, OR and
    // the jump, one for the HALT: for BC 4001, whose low seven bits are 33.
    const unsigned fetches = (c.program[0] == 0xDD ? 2 : 1) + 4 * 999 + 3 + 1 /* HALT */;
    EXPECT_EQ(reg(Z80_REG_R), fetches & 0x7F);
  }
}

TEST_F(Z80Test, DelayLoopStopsSkippingWhenTheBudgetRunsLow) {
  load(0, {0x0B, 0x78, 0xB1, 0x20, 0xFB});
  z80_set_reg(Z80_REG_BC, 1000);
  // DEC leaves 200; nine skipped iterations of 20 leave 20, which the loop then runs for real.
  EXPECT_EQ(z80_execute(206), 206);
  // BC is 1000 - 1 - 9 = 990, and PC is back at the DEC after the taken JR.
  EXPECT_EQ(reg(Z80_REG_BC), 990u);
  EXPECT_EQ(reg(Z80_REG_PC), 0u);
}

// ---- prefixes -----------------------------------------------------------------------------

TEST_F(Z80Test, PrefixedSequencesChargeAndCountAsTheTablesSay) {
  struct Case {
    const char* name;
    std::vector<uint8_t> program;
    unsigned pc;
    unsigned r;
    int cycles;
  };
  const Case cases[] = {
      {"DD 00", {0xDD, 0x00}, 2, 2, 4},
      {"LD IX,nn", {0xDD, 0x21, 0x34, 0x12}, 4, 3, 14},
      {"DD DD LD IX,nn", {0xDD, 0xDD, 0x21, 0x34, 0x12}, 5, 4, 18},
      {"RLC (IX+5)", {0xDD, 0xCB, 0x05, 0x06}, 4, 3, 23},
      {"BIT 0,(IY+5)", {0xFD, 0xCB, 0x05, 0x46}, 4, 3, 20},
      {"DD ED LD BC,(nn)", {0xDD, 0xED, 0x4B, 0x00, 0x10}, 5, 3, 24},
      {"DD HALT stays on the 76", {0xDD, 0x76}, 1, 2, 4},
      {"DD RET costs 4", {0xDD, 0xC9}, 0x1234, 2, 4},
      {"CB (HL) form", {0xCB, 0x06}, 2, 2, 15},
      {"ED no-op", {0xED, 0x77}, 2, 2, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    for (size_t i = 0; i < c.program.size(); ++i) z80_memory[i] = c.program[i];
    z80_set_reg(Z80_REG_SP, 0x8000);
    load(0x8000, {0x34, 0x12});
    // Each budget equals the sequence's cost, so execute returns it exactly; the word 0x1234 at SP
    // gives the RET case its target.
    EXPECT_EQ(z80_execute(c.cycles), c.cycles);
    EXPECT_EQ(reg(Z80_REG_PC), c.pc);
    EXPECT_EQ(reg(Z80_REG_R), c.r);
  }
}

TEST_F(Z80Test, LastOfSeveralPrefixesChoosesTheIndexRegister) {
  load(0, {0xDD, 0xFD, 0x21, 0x34, 0x12, 0xFD, 0xDD, 0x21, 0x78, 0x56});
  // Zero-budget calls repeat until PC reaches 5; the FD that comes last selects IY, so IX keeps
  // its reset 0xFFFF.
  for (int calls = 0; reg(Z80_REG_PC) != 5 && calls < 10; ++calls) z80_execute(0);
  EXPECT_EQ(reg(Z80_REG_IY), 0x1234u);
  EXPECT_EQ(reg(Z80_REG_IX), 0xFFFFu);
  z80_execute(100);
  EXPECT_EQ(reg(Z80_REG_IX), 0x5678u);
}

// ---- mended faults --------------------------------------------------------------------------

TEST_F(Z80Test, InterruptRaisedInsideABlockPortReadIsTakenWhenTheInstructionEnds) {
  load(0x0100, {0xED, 0xB2});  // INIR
  z80_set_reg(Z80_REG_PC, 0x0100);
  z80_set_reg(Z80_REG_SP, 0x8000);
  z80_set_reg(Z80_REG_BC, 0x0310);
  z80_set_reg(Z80_REG_HL, 0x2000);
  enable(1);
  // The line raised inside the read waits for the step to finish: B goes 3 to 2, one byte is
  // stored and HL advances, then the interrupt pushes the INIR's own address because B is not 0.
  fakebus::on_read = [](uint32_t) {
    z80_set_irq_line(0, 1);
    return 0xA5u;
  };
  z80_execute(0);
  EXPECT_EQ(reg(Z80_REG_PC), 0x38u);
  EXPECT_EQ(stacked(), 0x0100u);  // the repeating INIR resumes after the routine
  EXPECT_EQ(reg(Z80_REG_BC), 0x0210u);
  EXPECT_EQ(reg(Z80_REG_HL), 0x2001u);
  EXPECT_EQ(z80_memory[0x2000], 0xA5);
  ASSERT_EQ(fakebus::log.size(), 1u);
  // The port address uses B after it was decremented, 0x0210.
  EXPECT_EQ(fakebus::log[0].port, 0x0210u);
}

TEST_F(Z80Test, InterruptsRaisedInsidePortWritesWaitForTheInstructionEnd) {
  struct Case {
    const char* name;
    std::vector<uint8_t> program;
    int line;
    unsigned pc;
    unsigned pushed;
  };
  // The repeating OTIR pushes its own address; the single forms push the next instruction, 0x0102.
  const Case cases[] = {
      {"OTIR, IRQ", {0xED, 0xB3}, 0, 0x38, 0x0100},
      {"OUTI, NMI", {0xED, 0xA3}, Z80_NMI_LINE, 0x66, 0x0102},
      {"OUT (n),A, NMI", {0xD3, 0x10}, Z80_NMI_LINE, 0x66, 0x0102},
      {"OUT (C),A, IRQ", {0xED, 0x79}, 0, 0x38, 0x0102},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    for (size_t i = 0; i < c.program.size(); ++i) z80_memory[0x0100 + i] = c.program[i];
    z80_set_reg(Z80_REG_PC, 0x0100);
    z80_set_reg(Z80_REG_SP, 0x8000);
    z80_set_reg(Z80_REG_BC, 0x0310);
    z80_set_reg(Z80_REG_HL, 0x2000);
    enable(1);
    // The captureless handler cannot see c, so the line comes through this static; the NMI is
    // raised and dropped as an edge, the IRQ left up.
    static int line;
    line = c.line;
    fakebus::on_write = [](uint32_t, uint32_t) {
      z80_set_irq_line(line, 1);
      if (line == Z80_NMI_LINE) z80_set_irq_line(line, 0);
    };
    z80_execute(0);
    EXPECT_EQ(reg(Z80_REG_PC), c.pc);
    EXPECT_EQ(stacked(), c.pushed);
  }
}

TEST_F(Z80Test, IrqPulsedInsideOnePortAccessIsNotTaken) {
  load(0, {0xDB, 0x10, 0x00});  // IN A,(0x10)
  z80_set_reg(Z80_REG_SP, 0x8000);
  enable(1);
  fakebus::on_read = [](uint32_t) {
    z80_set_irq_line(0, 1);
    z80_set_irq_line(0, 0);
    return 0x42u;
  };
  // Raised and dropped within one read, the IRQ leaves nothing pending: IN completes, A gets 0x42
  // and IFF1 is still 1.
  z80_execute(0);
  EXPECT_EQ(reg(Z80_REG_PC), 2u);
  EXPECT_EQ(reg(Z80_REG_AF) >> 8, 0x42u);
  EXPECT_EQ(reg(Z80_REG_IFF1), 1u);
}

// The line registers go through the line entry. Restored last, after everything an acceptance reads,
// a saved state (line up while interrupts are off) takes nothing, even over a running processor with
// interrupts on; the same line set with IFF1 on is taken at once, as the line entry takes it.
TEST_F(Z80Test, RestoringTheLinesGoesThroughTheLineEntry) {
  struct Value {
    int index;
    unsigned value;
  };
  const Value state[] = {{1, 0x1234}, {2, 0x7FF0}, {3, 0x12C5}, {4, 0x2345}, {5, 0x3456}, {6, 0x4567},
                         {7, 0x5678}, {8, 0x6789}, {14, 0x3F},   {9, 0x789A}, {10, 0x89AB}, {11, 0x9ABC},
                         {12, 0xABCD}, {16, 0},    {17, 0},      {18, 0},     {15, 2},      {20, 1}};
  z80_set_reg(Z80_REG_PC, 0x0500);
  z80_set_reg(Z80_REG_SP, 0x9000);
  enable(1);
  std::vector<uint8_t> before(z80_memory, z80_memory + 0x10000);
  // Set in order, so the line entry (index 20) runs after every other value; with interrupts off
  // it accepts nothing, which the unchanged memory and zero extra cycles confirm.
  for (const Value& v : state) z80_set_reg(v.index, v.value);
  for (const Value& v : state) EXPECT_EQ(reg(v.index), v.value) << "index " << v.index;
  EXPECT_EQ(std::vector<uint8_t>(z80_memory, z80_memory + 0x10000), before);  // nothing pushed
  EXPECT_EQ(context().extra_cycles, 0);

  // With IFF1 on, setting the line accepts the interrupt there and then.
  z80_set_reg(Z80_REG_IRQ_STATE, 0);
  z80_set_reg(Z80_REG_IM, 1);
  z80_set_reg(Z80_REG_IFF1, 1);
  z80_set_reg(Z80_REG_IRQ_STATE, 1);
  EXPECT_EQ(reg(Z80_REG_PC), 0x38u);
  EXPECT_EQ(stacked(), 0x1234u);
  EXPECT_EQ(reg(Z80_REG_IFF1), 0u);
  EXPECT_EQ(context().extra_cycles, 13);

  // The NMI line takes an NMI on its edge only.
  z80_set_reg(Z80_REG_NMI_STATE, 1);
  EXPECT_EQ(reg(Z80_REG_PC), 0x66u);
  EXPECT_EQ(stacked(), 0x38u);
  z80_set_reg(Z80_REG_NMI_STATE, 1);
  EXPECT_EQ(reg(Z80_REG_PC), 0x66u);
  EXPECT_EQ(reg(Z80_REG_NMI_STATE), 1u);
}

// A run of EIs or prefixes is one step whatever the budget; only a runaway run (memory full of
// them) is cut, after Z80_MAX_CHAIN of them, so that a call always ends.
TEST_F(Z80Test, ChainsRunAsOneStepAndOnlyRunawayChainsAreCut) {
  struct Case {
    const char* name;
    std::vector<uint8_t> program;
    int cycles;
    unsigned pc;
    unsigned r;
  };
  const Case cases[] = {
      {"EI EI EI NOP", {0xFB, 0xFB, 0xFB, 0x00}, 16, 4, 4},
      {"DD DD LD IX,nn", {0xDD, 0xDD, 0x21, 0x34, 0x12}, 18, 5, 4},
      {"FD DD FD LD IY,nn", {0xFD, 0xDD, 0xFD, 0x21, 0x34, 0x12}, 22, 6, 5},
  };
  for (const Case& c : cases) {
    // Budgets below and just above the first byte's cost give the same result, because the budget
    // never splits a chain.
    for (int budget : {0, 1, 4, 5}) {
      SCOPED_TRACE(std::string(c.name) + " budget " + std::to_string(budget));
      SetUp();
      for (size_t i = 0; i < c.program.size(); ++i) z80_memory[i] = c.program[i];
      EXPECT_EQ(z80_execute(budget), c.cycles);
      EXPECT_EQ(reg(Z80_REG_PC), c.pc);
      EXPECT_EQ(reg(Z80_REG_R), c.r);
      EXPECT_EQ(reg(Z80_REG_EI_CHAIN), 0u);
    }
  }
  EXPECT_EQ(reg(Z80_REG_IY), 0x1234u);
  for (uint8_t fill : {uint8_t{0xDD}, uint8_t{0xFD}, uint8_t{0xFB}}) {
    for (int budget : {0, 100, 511}) {
      SCOPED_TRACE(std::to_string(fill) + " budget " + std::to_string(budget));
      SetUp();
      // A memory of one byte value never ends the chain, so each call stops after Z80_MAX_CHAIN
      // bytes.
      std::memset(z80_memory, fill, sizeof z80_memory);
      // One step of Z80_MAX_CHAIN bytes at 4 cycles each, wherever the budget ends.
      EXPECT_EQ(z80_execute(budget), 4 * Z80_MAX_CHAIN);
      EXPECT_EQ(reg(Z80_REG_PC), unsigned{Z80_MAX_CHAIN});
      EXPECT_EQ(context().r, Z80_MAX_CHAIN);  // one fetch per byte consumed
      // A cut EI run is kept in EI_CHAIN as 0x10000 plus its length; a cut prefix run leaves it 0.
      EXPECT_EQ(reg(Z80_REG_EI_CHAIN), fill == 0xFB ? 0x10000u | Z80_MAX_CHAIN : 0u);
      EXPECT_EQ(z80_execute(0), 4 * Z80_MAX_CHAIN);  // and the next call goes on with the run
      EXPECT_EQ(reg(Z80_REG_PC), 2u * Z80_MAX_CHAIN);
    }
  }
}

TEST_F(Z80Test, SplittingAPrefixChainAcrossCallsKeepsTheAccounting) {
  load(0, {0xDD, 0xFD, 0xDD, 0x21, 0x34, 0x12});
  int total = 0;
  // Zero budgets may end calls inside the chain, yet the total is 22 cycles and R 5, and the final
  // DD selects IX.
  for (int calls = 0; reg(Z80_REG_PC) != 6 && calls < 10; ++calls) total += z80_execute(0);
  EXPECT_EQ(total, 22);
  EXPECT_EQ(reg(Z80_REG_R), 5u);
  EXPECT_EQ(reg(Z80_REG_IX), 0x1234u);
  EXPECT_EQ(reg(Z80_REG_IY), 0xFFFFu);
}

TEST_F(Z80Test, CutEiRunStillAcceptsTheInterruptAfterTheInstructionThatFollowsIt) {
  const unsigned run = 2 * Z80_MAX_CHAIN + 5;
  // Zero bytes follow the EIs, so the NOP at offset run ends them; the line is raised while IFF1
  // is still 0.
  std::memset(z80_memory, 0xFB, run);
  z80_set_reg(Z80_REG_SP, 0x8000);
  z80_set_reg(Z80_REG_IM, 1);
  z80_set_irq_line(0, 1);
  z80_execute(0);  // cut after Z80_MAX_CHAIN EIs
  EXPECT_EQ(reg(Z80_REG_PC), unsigned{Z80_MAX_CHAIN});
  EXPECT_EQ(reg(Z80_REG_IFF1), 1u);
  z80_set_irq_line(0, 1);  // an interrupt raised between the steps waits for the run's end too
  EXPECT_EQ(reg(Z80_REG_PC), unsigned{Z80_MAX_CHAIN});
  // Acceptance comes only after the NOP, pushing run + 1, and R counts the run's EIs and the NOP.
  for (int calls = 0; reg(Z80_REG_PC) != 0x38 && calls < 10; ++calls) z80_execute(0);
  EXPECT_EQ(reg(Z80_REG_PC), 0x38u);
  EXPECT_EQ(stacked(), run + 1);  // after the NOP that followed the last EI
  EXPECT_EQ(reg(Z80_REG_R), (run + 1) & 0x7F);
  EXPECT_EQ(reg(Z80_REG_EI_CHAIN), 0u);
}

// A state saved between any two calls, wherever the calls cut a run of EIs or prefixes, and
// loaded into a core that ran something else, continues exactly as the core that was not
// interrupted: the same cycles, registers and memory. Saved both as the context record and
// register by register as the machine's state does.
TEST_F(Z80Test, SaveAndLoadAtEveryCallBoundaryInsideChainsContinueIdentically) {
  struct Program {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  auto repeat = [](uint8_t b, unsigned n, std::vector<uint8_t> tail) {
    std::vector<uint8_t> v(n, b);
    v.insert(v.end(), tail.begin(), tail.end());
    return v;
  };
  // Each program ends in INC A; JR back to it, a loop that spends what is left of the 3000 cycles.
  const Program programs[] = {
      {"EI EI EI NOP", {0xFB, 0xFB, 0xFB, 0x00, 0x3C, 0x18, 0xFD}},
      {"runaway EI run", repeat(0xFB, 2 * Z80_MAX_CHAIN + 7, {0x00, 0x3C, 0x18, 0xFD})},
      {"DD FD DD LD IX,nn", {0xDD, 0xFD, 0xDD, 0x21, 0x34, 0x12, 0x3C, 0x18, 0xFD}},
      {"runaway prefix run", repeat(0xDD, 3 * Z80_MAX_CHAIN + 1, {0xFD, 0x21, 0x34, 0x12, 0x3C, 0x18, 0xFD})},
  };
  // Every register the machine's state keeps, R and the cut run included.
  // The line last: restoring it goes through the line entry.
  const int saved_regs[] = {Z80_REG_PC,  Z80_REG_SP,  Z80_REG_AF,  Z80_REG_BC,   Z80_REG_DE,
                            Z80_REG_HL,  Z80_REG_IX,  Z80_REG_IY,  Z80_REG_AF2,  Z80_REG_BC2,
                            Z80_REG_DE2, Z80_REG_HL2, Z80_REG_I,   Z80_REG_IM,   Z80_REG_IFF1,
                            Z80_REG_IFF2, Z80_REG_HALT, Z80_REG_R, Z80_REG_EI_CHAIN, Z80_REG_IRQ_STATE};
  // The defaulted == compares both cycle counts, every saved register and the 16 stack bytes below
  // 0x8000.
  struct Outcome {
    int first, second;
    std::vector<unsigned> regs;
    std::vector<uint8_t> stack;
    bool operator==(const Outcome&) const = default;
  };
  auto start = [&](const Program& p) {
    SetUp();
    std::copy(p.bytes.begin(), p.bytes.end(), z80_memory + 0x100);
    z80_set_reg(Z80_REG_PC, 0x100);
    load(0x38, {0x04, 0xED, 0x4D});  // INC B; RETI (the line stays up: taken again after the next EI)
    z80_set_reg(Z80_REG_SP, 0x8000);
    z80_set_reg(Z80_REG_IM, 1);
    z80_set_irq_line(0, 1);
  };
  auto finish = [&](int first) {
    Outcome o{first, z80_execute(3000), {}, {z80_memory + 0x7FF0, z80_memory + 0x8000}};
    for (int r : saved_regs) o.regs.push_back(reg(r));
    return o;
  };
  for (const Program& p : programs) {
    // Splits cover every cycle of the chain at 4 cycles a byte plus 40 more, so a call boundary
    // falls at each point inside it.
    const int span = static_cast<int>(p.bytes.size()) * 4 + 40;
    for (bool through_registers : {false, true}) {
      for (int split = 0; split <= span; ++split) {
        SCOPED_TRACE(std::string(p.name) + (through_registers ? " registers" : " context") + " split " +
                     std::to_string(split));
        start(p);
        const int first = z80_execute(split);
        // The reference run: the same split, then 3000 cycles with nothing in between.
        const Outcome unbroken = finish(first);

        start(p);
        const int again = z80_execute(split);
        Z80Context record = context();
        std::vector<unsigned> values;
        for (int r : saved_regs) values.push_back(reg(r));
        // Something else runs in between: a cut run of its own, other registers.
        z80_reset(nullptr);
        std::memset(z80_memory + 0x9000, 0xFB, 2 * Z80_MAX_CHAIN);
        z80_set_reg(Z80_REG_PC, 0x9000);
        z80_execute(0);
        z80_set_reg(Z80_REG_BC, 0x5555);
        z80_set_irq_callback(vector_callback);
        if (through_registers) {
          for (size_t i = 0; i < values.size(); ++i) z80_set_reg(saved_regs[i], values[i]);
        } else {
          z80_write_context(&record);
        }
        const Outcome resumed = finish(again);
        ASSERT_EQ(resumed, unbroken);
      }
    }
  }
}

TEST_F(Z80Test, InterruptWithoutACallbackReadsAnUndrivenBus) {
  // Reset drops the callback set in SetUp, so IM 0 acceptance runs the 0xFF read from the undriven
  // bus.
  z80_reset(nullptr);  // leaves no callback
  z80_set_reg(Z80_REG_SP, 0x8000);
  z80_set_reg(Z80_REG_PC, 0x0200);
  enable(0);
  z80_set_irq_line(0, 1);
  EXPECT_EQ(reg(Z80_REG_PC), 0x38u);  // 0xFF: RST 38h
  EXPECT_EQ(stacked(), 0x0200u);
}

// ---- results the vectors do not compare ------------------------------------------------------

TEST_F(Z80Test, UndocumentedFlagBitsFollowTheCoreRules) {
  struct Case {
    const char* name;
    std::vector<uint8_t> program;
    unsigned af, bc, hl;
    uint8_t memory;  // at HL (0x4000 unless given)
    unsigned want_af;
  };
  const Case cases[] = {
      {"INC A clears 5 and 3", {0x3C}, 0x2701, 0, 0x4000, 0, 0x2801},
      {"SCF takes 5 and 3 from A", {0x37}, 0xFF00, 0, 0x4000, 0, 0xFF29},
      {"CCF", {0x3F}, 0x0001, 0, 0x4000, 0, 0x0010},
      {"RLCA keeps 5 and 3", {0x07}, 0x8028, 0, 0x4000, 0, 0x0129},
      {"RLC B clears 5 and 3", {0xCB, 0x00}, 0x0000, 0x1400, 0x4000, 0, 0x0004},
      {"BIT 3,B ignores the operand's 5 and 3", {0xCB, 0x58}, 0x00FF, 0x2800, 0x4000, 0, 0x0011},
      {"BIT 5,(IX+0) ignores the address", {0xDD, 0xCB, 0x00, 0x6E}, 0x0001, 0, 0x4000, 0x20, 0x0011},
      {"CPI drops the old 5 and 3", {0xED, 0xA1}, 0x1029, 0x0001, 0x4000, 0x01, 0x1013},
      {"LDI keeps 5 and 3", {0xED, 0xA0}, 0x00FF, 0x0002, 0x4000, 0, 0x00ED},
      {"NEG clears 5 and 3", {0xED, 0x44}, 0x0100, 0, 0x4000, 0, 0xFF93},
      {"IN A,(C) clears 5 and 3", {0xED, 0x78}, 0x0001, 0x0A08, 0x4000, 0, 0x2805},
      {"LD A,R", {0xED, 0x5F}, 0x0000, 0, 0x4000, 0, 0x0200},
      {"RRD", {0xED, 0x67}, 0x8401, 0, 0x4000, 0x20, 0x8081},
      {"DAA", {0x27}, 0x9A01, 0, 0x4000, 0, 0x0055},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    for (size_t i = 0; i < c.program.size(); ++i) z80_memory[i] = c.program[i];
    z80_set_reg(Z80_REG_AF, c.af);
    z80_set_reg(Z80_REG_BC, c.bc);
    z80_set_reg(Z80_REG_HL, c.hl);
    z80_set_reg(Z80_REG_IX, 0x4000);
    z80_memory[c.hl] = c.memory;
    // Only AF is compared; IX points at 0x4000 for the indexed BIT, and port reads give 0x28 for
    // IN A,(C). INC A from 0x27 gives A 0x28 with F 0x01: carry kept, bits 5 and 3 clear though
    // the result has them.
    fakebus::on_read = [](uint32_t) { return 0x28u; };
    z80_execute(0);
    EXPECT_EQ(reg(Z80_REG_AF), c.want_af);
  }
}

TEST_F(Z80Test, BlockPortInstructionsUseTheDecrementedB) {
  // Both decrement B before the port access: INI reads port 0x0008 and stores 0x5A at 0x4000; OUTI
  // takes B from 0 to 0xFF, writes port 0xFF08 and sends the byte at the advanced HL, 0x4001.
  load(0, {0xED, 0xA2, 0xED, 0xA3});  // INI; OUTI
  z80_set_reg(Z80_REG_BC, 0x0108);
  z80_set_reg(Z80_REG_HL, 0x4000);
  fakebus::on_read = [](uint32_t) { return 0x5Au; };
  z80_execute(0);
  EXPECT_EQ(reg(Z80_REG_BC), 0x0008u);
  EXPECT_EQ(reg(Z80_REG_AF) & 0xFF, 0x42u);
  EXPECT_EQ(z80_memory[0x4000], 0x5A);
  z80_execute(0);
  EXPECT_EQ(reg(Z80_REG_BC), 0xFF08u);
  EXPECT_EQ(reg(Z80_REG_AF) & 0xFF, 0x02u);
  ASSERT_EQ(fakebus::log.size(), 2u);
  EXPECT_EQ(fakebus::log[0].port, 0x0008u);
  EXPECT_EQ(fakebus::log[1].port, 0xFF08u);
  EXPECT_EQ(fakebus::log[1].value, 0u);  // the byte at 0x4001
}

TEST_F(Z80Test, OperandAddressIsPublishedForIndexedAndAbsoluteForms) {
  load(0, {0xDD, 0x36, 0x80, 0x99, 0xCD, 0x00, 0x30});  // LD (IX-128),0x99; CALL 0x3000
  z80_set_reg(Z80_REG_IX, 0x1000);
  z80_set_reg(Z80_REG_SP, 0x8000);
  z80_execute(0);
  // The displacement 0x80 is signed: 0x1000 - 128 = 0x0F80.
  EXPECT_EQ(z80_operand_address, 0x0F80u);
  EXPECT_EQ(z80_memory[0x0F80], 0x99);
  z80_execute(0);
  EXPECT_EQ(z80_operand_address, 0x3000u);
  // The untaken CALL NZ costs 10 and leaves z80_operand_address at 0x3000, not its target 0x5000.
  load(0x3000, {0xC4, 0x00, 0x50});  // CALL NZ with Z set: not taken
  z80_set_reg(Z80_REG_AF, 0x0040);
  EXPECT_EQ(z80_execute(0), 10);
  EXPECT_EQ(z80_operand_address, 0x3000u);
}

}  // namespace
