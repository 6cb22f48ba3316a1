// 68000 processor core: one processor, file-scope state, interpretive.
// Memory is reached only through the functions of ../cpu_bus.h (vexaCpuRead8/16/32, vexaCpuWrite8/16/32,
// vexaLineATrapHook); the library leaves them undefined and the machine (or a test fake) defines them.
#pragma once

#include <cstdint>

using M68000IrqAcknowledgeFn = int32_t (*)();  // result -1: use the autovector
using M68000HookFn = void (*)();

struct M68000Context {
  uint32_t cpu_model;       // 1 = 68000, 2 = 68010, 4 = 68EC020, 8 = 68020, 0 = not chosen
  uint32_t regs[16];        // D0-D7, A0-A7; A7 is the active stack pointer
  uint32_t prev_pc;         // first word of the instruction being executed
  uint32_t pc;
  uint32_t stack_bank[7];   // 0 = USP, 4 = ISP, 6 = MSP
  uint32_t vbr;
  uint32_t sfc, dfc;
  uint32_t cacr, caar;
  uint32_t opcode;
  uint32_t sr_t1;           // 0x8000 or 0
  uint32_t sr_t0;           // 0x4000 or 0
  uint32_t sr_s;            // 4 in supervisor mode
  uint32_t sr_m;            // 2 when M is set
  uint32_t ccr_x;           // bit 8
  uint32_t ccr_n;           // bit 7
  uint32_t ccr_nonzero;     // Z set exactly when 0
  uint32_t ccr_v;           // bit 7
  uint32_t ccr_c;           // bit 8
  uint32_t sr_int_mask;     // mask << 8
  uint32_t irq_level;       // requested level << 8
  uint32_t irq_cycles;      // interrupt cycles not yet taken from the budget
  uint32_t stop_state;      // bit 0 stopped (STOP), bit 1 halted
  uint32_t prefetch_addr, prefetch_word;  // kept for the register interface only
  uint32_t addr_mask;
  uint32_t sr_write_mask;
  int32_t adj_bcc_short_skip;
  int32_t adj_bcc_word_skip;
  int32_t adj_dbcc_loop;
  int32_t adj_dbcc_expired;
  uint32_t adj_movem_word;
  uint32_t adj_movem_long;
  uint32_t adj_shift_step;
  uint32_t reset_cycles;
  const uint8_t* cycle_table;            // 65536 entries for the current model
  const uint8_t* exception_cycle_table;  // 256 entries by vector number
  M68000IrqAcknowledgeFn on_irq_acknowledge;
  M68000HookFn on_breakpoint_acknowledge;
  M68000HookFn on_reset_instruction;
  M68000HookFn on_pc_change;
  M68000HookFn on_function_code;
  M68000HookFn on_instruction;
};

// Register indices of m68000_get_reg / m68000_set_reg.
enum M68000Register : int32_t {
  M68000_REG_D0 = 0,   // 0-7: D0-D7
  M68000_REG_A0 = 8,   // 8-15: A0-A7 (A7 = active stack pointer)
  M68000_REG_PC = 16,
  M68000_REG_SR = 17,
  M68000_REG_SP = 18,
  M68000_REG_USP = 19,
  M68000_REG_ISP = 20,
  M68000_REG_MSP = 21,
  M68000_REG_SFC = 22,
  M68000_REG_DFC = 23,
  M68000_REG_VBR = 24,
  M68000_REG_CACR = 25,
  M68000_REG_CAAR = 26,
  M68000_REG_PREF_ADDR = 27,
  M68000_REG_PREF_DATA = 28,
  M68000_REG_PPC = 29,
  M68000_REG_IR = 30,
  M68000_REG_CPU_TYPE = 31,
  // Added so that a saved machine state restores the processor exactly:
  M68000_REG_IRQ_LEVEL = 32,   // pending interrupt level 0-7; a write only stores it, never accepts
  M68000_REG_STOP_STATE = 33,  // bit 0 stopped by STOP, bit 1 halted; a write stores bits 0-1
  M68000_REG_IRQ_CYCLES = 34,  // cycles of an accepted interrupt still to be charged; a write stores it
};

// The live processor.
extern M68000Context m68000_context;

// Budget of the current slice (counts down) and the count it started with.
extern int32_t m68000_cycles_left;
extern int32_t m68000_slice_cycles;

void m68000_reset();  // the first call also builds the instruction and cycle tables
// Runs at least one instruction (unless stopped or halted) and returns the cycles used, overshoot included.
int32_t m68000_execute(int32_t cycles);
// Level 0-7; accepted at once when above the mask (or on the edge into 7), else left pending.
void m68000_set_irq_level(uint32_t level);
uint32_t m68000_get_reg(const M68000Context* context, int32_t index);  // null = live processor
void m68000_set_reg(int32_t index, uint32_t value);
void m68000_set_cpu_type(uint32_t type);  // 1 = 68000, 2 = 68010, 3 = 68EC020, 4 = 68020
int32_t m68000_cycles_run();
int32_t m68000_cycles_remaining();
void m68000_add_cycles(int32_t n);
void m68000_end_slice();
void m68000_halt();
uint32_t m68000_context_size();
uint32_t m68000_get_context(void* destination);  // copies the record unless null; returns its size
// Copies a record over the live one unless null. The live callback slots and table pointers are kept (the
// tables are re-selected from the copied model), so a record from elsewhere cannot bring stale pointers.
void m68000_set_context(const void* source);

// Restoring a saved processor. Between m68000_begin_restore and m68000_end_restore:
//  - m68000_set_irq_level and a write of index 17 (SR) never accept an interrupt;
//  - a write of index 17 changes S and M without moving any stack pointer: A7 keeps its value and is taken
//    as the active stack pointer of the new mode.
// So a state saved as indices 0-17 and 19-21 (plus 32-34) and written back in ascending index order
// (SR before USP/ISP/MSP) restores both stack pointers, the SR and the pending level exactly.
// m68000_end_restore accepts nothing either: a level pending at save time stays pending.
void m68000_begin_restore();
void m68000_end_restore();
bool m68000_restoring();

// Callback slots: stored for the interface, never called by the core.
void m68000_set_on_irq_acknowledge(M68000IrqAcknowledgeFn fn);
void m68000_set_on_breakpoint_acknowledge(M68000HookFn fn);
void m68000_set_on_reset_instruction(M68000HookFn fn);
void m68000_set_on_pc_change(M68000HookFn fn);
void m68000_set_on_function_code(M68000HookFn fn);
void m68000_set_on_instruction(M68000HookFn fn);
int32_t m68000_default_irq_acknowledge();

// Lower-level pieces, also used by tests.
void m68000_build_tables();
void m68000_set_sr(uint32_t value);
uint32_t m68000_get_sr();
void m68000_take_interrupt(uint32_t level);
void m68000_push_exception_frame(uint32_t pc, uint32_t sr, uint32_t vector);

// Table facts for tests: rows of the opcode handler table (terminator excluded), rows per mask, and what the
// expansion gave an opcode (valid after the first m68000_reset).
uint32_t m68000_table_row_count();
uint32_t m68000_table_rows_with_mask(uint32_t mask);
uint8_t m68000_table_cycles(uint32_t model_column, uint32_t opcode);  // column 0 = 68000, 1 = 68010, 2 = 68020
bool m68000_opcode_is_illegal(uint32_t opcode);   // reaches the illegal-instruction handler
bool m68000_opcode_is_line_a(uint32_t opcode);
bool m68000_opcode_is_line_f(uint32_t opcode);
