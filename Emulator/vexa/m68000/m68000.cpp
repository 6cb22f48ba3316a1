// 68000 core: record, programming interface, run loop, tables expansion, exceptions and interrupts.
#include <cstring>

#include "m68000_internal.h"

M68000Context m68000_context;
// m68000_cycles_left is the budget left in the current slice and goes negative when an instruction
// overruns. The cycles run are always m68000_slice_cycles minus this value.
int32_t m68000_cycles_left;
int32_t m68000_slice_cycles;

namespace m68k {

// jump_table holds one handler per 16-bit opcode. cycle_tables holds the base cost of each opcode
// for each of the three model columns.
Handler jump_table[0x10000];
uint8_t cycle_tables[3][0x10000];

namespace {

// The first reset builds the tables and installs the default hooks.
bool tables_built = false;
// Set between begin and end restore: SR and interrupt-level writes then neither switch stacks nor
// take interrupts.
bool restoring = false;

// The entry cost per vector for each model column, indexed like cycle_tables.
uint8_t exception_cycles[3][256];

// Vectors whose entry costs more than the default 4 cycles, by model column (68000, 68010, 68020).
struct ExceptionCost {
  uint8_t first, last, cycles[3];
};
constexpr ExceptionCost kExceptionCosts[] = {
    {2, 3, {50, 126, 50}},   // bus and address error
    {4, 4, {34, 38, 20}},    // illegal instruction
    {5, 5, {38, 44, 38}},    // zero divide
    {6, 6, {40, 44, 40}},    // CHK
    {7, 7, {34, 34, 20}},    // TRAPV
    {8, 8, {34, 38, 34}},    // privilege violation
    {9, 9, {34, 38, 25}},    // trace
    {10, 11, {4, 4, 20}},    // line A, line F
    {15, 15, {44, 44, 30}},  // uninitialised interrupt
    {24, 31, {44, 46, 30}},  // spurious and autovectored interrupts
    {32, 47, {34, 38, 20}},  // TRAP #n
};

void build_exception_cycles() {
  for (int col = 0; col < 3; ++col) {
    uint8_t* t = exception_cycles[col];
    // Every vector starts at 4 cycles, and the ranges in kExceptionCosts then overwrite their
    // entries.
    for (int v = 0; v < 256; ++v) t[v] = 4;
    for (const ExceptionCost& e : kExceptionCosts)
      for (int v = e.first; v <= e.last; ++v) t[v] = e.cycles[col];
  }
}

struct ModelRow {
  uint32_t model, addr_mask, sr_write_mask, column;
  int32_t bcc_short, bcc_word, dbcc_loop, dbcc_expired;
  uint32_t movem_word, movem_long, shift_step, reset_cycles;
};
// Indexed by type minus 1 in m68000_set_cpu_type. The model field is the value kept in cpu_model,
// and types 3 and 4 share column 2.
constexpr ModelRow kModels[4] = {
    {1, 0xFFFFFF, 0xA71F, 0, -2, 2, -2, 2, 2, 3, 1, 132},
    {2, 0xFFFFFF, 0xA71F, 1, -4, 0, 0, 6, 2, 3, 1, 130},
    {4, 0xFFFFFF, 0xF71F, 2, -2, 0, 0, 4, 2, 2, 0, 518},
    {8, 0xFFFFFFFF, 0xF71F, 2, -2, 0, 0, 4, 2, 2, 0, 518},
};

uint32_t model_column(uint32_t model) {
  for (const ModelRow& m : kModels)
    if (m.model == model) return m.column;
  // An unknown model falls back to column 0.
  return 0;
}

// Points the record at this process's tables again, for use after a context copy.
void repoint_tables() {
  uint32_t col = model_column(C.cpu_model);
  C.cycle_table = cycle_tables[col];
  C.exception_cycle_table = exception_cycles[col];
}

void nothing() {}

void set_sr_internal(uint32_t value, bool check_interrupt) {
  // Bits the model cannot write are dropped before anything is stored.
  value &= C.sr_write_mask;
  C.sr_t1 = value & 0x8000;
  C.sr_t0 = value & 0x4000;
  C.sr_int_mask = value & 0x700;
  set_ccr(value);
  if (check_interrupt) {
    // The active A7 is saved under the old mode's bank before S and M change, then A7 is loaded
    // from the new mode's bank.
    C.stack_bank[stack_bank_index()] = C.regs[15];
    C.sr_s = (value >> 11) & 4;
    C.sr_m = (value >> 11) & 2;
    C.regs[15] = C.stack_bank[stack_bank_index()];
    // Level and mask are both stored shifted left by 8, so they compare directly: level 5 (0x500)
    // above mask 4 (0x400) is taken at once.
    if (C.irq_level > C.sr_int_mask) m68000_take_interrupt(C.irq_level >> 8);
  } else {
    // Restoring: A7 already holds the active pointer of the mode being restored.
    C.sr_s = (value >> 11) & 4;
    C.sr_m = (value >> 11) & 2;
  }
}

// Exception and interrupt entry, after SR was taken: trace off, onto the supervisor stack.
inline void enter_supervisor() {
  // Trace bits are cleared, and the stack switches only when coming from user mode; an M bit
  // already set keeps its bank.
  C.sr_t1 = 0;
  C.sr_t0 = 0;
  if (!C.sr_s) {
    C.stack_bank[stack_bank_index()] = C.regs[15];
    C.sr_s = 4;
    C.regs[15] = C.stack_bank[stack_bank_index()];
  }
}

}  // namespace

void exception_frame(uint32_t vector, uint32_t pushed_pc) {
  // SR is read before entering supervisor mode, so the frame records the interrupted mode and
  // trace bits.
  uint32_t sr = get_sr();
  enter_supervisor();
  m68000_push_exception_frame(pushed_pc, sr, vector);
}

void exception(uint32_t vector, uint32_t pushed_pc) {
  exception_frame(vector, pushed_pc);
  C.pc = m68000_read32(C.vbr + vector * 4);
}

void exception_replacing_cost(uint32_t vector) {
  exception(vector, C.prev_pc);
  // The run loop subtracts the opcode's table cost after the handler returns. Adding that cost
  // back here and subtracting the vector's cost makes the instruction cost exactly the exception
  // entry, for example 34 cycles for vector 4 on the 68000.
  m68000_cycles_left += C.cycle_table[C.opcode] - C.exception_cycle_table[vector];
}

void exception_adding_cost(uint32_t vector) {
  // The frame holds the address after the instruction, and the entry cost is added on top of the
  // instruction's own cost.
  exception(vector, C.pc);
  m68000_cycles_left -= C.exception_cycle_table[vector];
}

void op_illegal() { exception_replacing_cost(4); }

void op_line_a() {
  // The hook runs after the frame is pushed and before the vector is read, so it sees the
  // supervisor stack with the frame on it.
  exception_frame(10, C.prev_pc);
  vexaLineATrapHook();
  C.pc = m68000_read32(C.vbr + 10 * 4);
  m68000_cycles_left += C.cycle_table[C.opcode] - C.exception_cycle_table[10];
}

void op_line_f() { exception_replacing_cost(11); }

}  // namespace m68k

using namespace m68k;

void m68000_build_tables() {
  // Every opcode starts as illegal, and later rows overwrite earlier ones where their patterns
  // overlap.
  for (uint32_t op = 0; op < 0x10000; ++op) jump_table[op] = op_illegal;
  std::memset(cycle_tables, 0, sizeof cycle_tables);
  // The table ends at the first row with a null handler.
  for (const OpcodeHandlerRow* r = opcode_handler_table; r->handler; ++r) {
    const uint32_t mask = r->mask, match = r->match;
    // Enumerate only the free bits of the mask.
    const uint32_t free_bits = ~mask & 0xFFFF;
    uint32_t sub = 0;
    do {
      const uint32_t op = match | sub;
      jump_table[op] = r->handler;
      uint8_t c0 = r->cycles[0], c1 = r->cycles[1];
      // These are the immediate-count register shifts: the count sits in bits 9-11, with 0 meaning
      // 8. Columns 0 and 1 add 2 cycles per step, so a field of 3 adds 6 and a field of 0 adds 16.
      if (mask == 0xF1F8 && (op & 0xF020) == 0xE000) {
        uint32_t n = (op >> 9) & 7;
        if (n == 0) n = 8;
        c0 = static_cast<uint8_t>(c0 + 2 * n);
        c1 = static_cast<uint8_t>(c1 + 2 * n);
      }
      cycle_tables[0][op] = c0;
      cycle_tables[1][op] = c1;
      cycle_tables[2][op] = r->cycles[2];
      // This steps sub through every subset of the free bits in ascending order and returns to 0
      // after the last. For free bits 0x101 the sequence is 0, 0x001, 0x100, 0x101, then 0.
      sub = (sub - free_bits) & free_bits;
    } while (sub != 0);
  }
  build_exception_cycles();
}

void m68000_set_cpu_type(uint32_t type) {
  // Types outside 1-4 are ignored, leaving the current model in place.
  if (type < 1 || type > 4) return;
  const ModelRow& m = kModels[type - 1];
  C.cpu_model = m.model;
  C.addr_mask = m.addr_mask;
  C.sr_write_mask = m.sr_write_mask;
  C.adj_bcc_short_skip = m.bcc_short;
  C.adj_bcc_word_skip = m.bcc_word;
  C.adj_dbcc_loop = m.dbcc_loop;
  C.adj_dbcc_expired = m.dbcc_expired;
  C.adj_movem_word = m.movem_word;
  C.adj_movem_long = m.movem_long;
  C.adj_shift_step = m.shift_step;
  C.reset_cycles = m.reset_cycles;
  C.cycle_table = cycle_tables[m.column];
  C.exception_cycle_table = exception_cycles[m.column];
}

int32_t m68000_default_irq_acknowledge() {
  C.irq_level = 0;
  return -1;
}

void m68000_set_on_irq_acknowledge(M68000IrqAcknowledgeFn fn) {
  // A null argument installs the default, so the core never has to null-check its hooks.
  C.on_irq_acknowledge = fn ? fn : m68000_default_irq_acknowledge;
}
void m68000_set_on_breakpoint_acknowledge(M68000HookFn fn) { C.on_breakpoint_acknowledge = fn ? fn : nothing; }
void m68000_set_on_reset_instruction(M68000HookFn fn) { C.on_reset_instruction = fn ? fn : nothing; }
void m68000_set_on_pc_change(M68000HookFn fn) { C.on_pc_change = fn ? fn : nothing; }
void m68000_set_on_function_code(M68000HookFn fn) { C.on_function_code = fn ? fn : nothing; }
void m68000_set_on_instruction(M68000HookFn fn) { C.on_instruction = fn ? fn : nothing; }

void m68000_reset() {
  if (!tables_built) {
    m68000_build_tables();
    tables_built = true;
    m68000_set_on_irq_acknowledge(nullptr);
    m68000_set_on_breakpoint_acknowledge(nullptr);
    m68000_set_on_reset_instruction(nullptr);
    m68000_set_on_pc_change(nullptr);
    m68000_set_on_function_code(nullptr);
    m68000_set_on_instruction(nullptr);
  }
  // Model type 1 applies when no model has been chosen yet.
  if (C.cpu_model == 0) m68000_set_cpu_type(1);
  C.stop_state = 0;
  C.irq_cycles = 0;
  m68000_cycles_left = 0;
  C.sr_t1 = 0;
  C.sr_t0 = 0;
  C.sr_int_mask = 0x700;
  C.vbr = 0;
  // The active A7 is banked under the old mode, then supervisor mode with M clear is entered.
  C.stack_bank[stack_bank_index()] = C.regs[15];
  C.sr_s = 4;
  C.sr_m = 0;
  C.regs[15] = C.stack_bank[4];
  // The initial stack pointer and PC come from the first two longwords at address 0; vbr was just
  // zeroed.
  C.regs[15] = m68000_read32(0);
  C.pc = m68000_read32(4);
}

int32_t m68000_execute(int32_t cycles) {
  // A stopped or halted CPU reports the whole slice as run without executing anything, and drops
  // any pending interrupt cost.
  if (C.stop_state) {
    m68000_cycles_left = 0;
    C.irq_cycles = 0;
    return cycles;
  }
  m68000_slice_cycles = cycles;
  // Cycles spent entering interrupts since the last slice are charged against this slice's budget.
  m68000_cycles_left = cycles - static_cast<int32_t>(C.irq_cycles);
  C.irq_cycles = 0;
  // The do-while runs at least one instruction, even when interrupt costs have used up the budget.
  do {
    C.prev_pc = C.pc;
    const uint32_t opcode = m68000_fetch16();
    C.opcode = opcode;
    jump_table[opcode]();
    m68000_cycles_left -= C.cycle_table[opcode];
  } while (m68000_cycles_left > 0);
  C.prev_pc = C.pc;
  m68000_cycles_left -= static_cast<int32_t>(C.irq_cycles);
  C.irq_cycles = 0;
  // The result includes any overrun: asking for 100 cycles and ending at -6 left returns 106.
  return m68000_slice_cycles - m68000_cycles_left;
}

void m68000_push_exception_frame(uint32_t pc, uint32_t sr, uint32_t vector) {
  // Models other than the 68000 push an extra word holding vector times 4 first, making an 8-byte
  // frame instead of 6 bytes.
  if (C.cpu_model != 1) {
    C.regs[15] -= 2;
    m68000_write16(C.regs[15], vector * 4);
  }
  C.regs[15] -= 4;
  m68000_write32(C.regs[15], pc);
  C.regs[15] -= 2;
  m68000_write16(C.regs[15], sr);
}

void m68000_take_interrupt(uint32_t level) {
  // An interrupt clears bit 0 of stop_state. If bit 1, set by m68000_halt, is still set, nothing
  // is taken.
  C.stop_state &= ~1u;
  if (C.stop_state) return;
  // Uses the autovector for the level: level 3 uses vector 27.
  const uint32_t vector = 24 + level;
  const uint32_t sr = get_sr();
  enter_supervisor();
  C.sr_int_mask = level << 8;
  uint32_t new_pc = m68000_read32(C.vbr + vector * 4);
  // A zero vector entry falls back to vector 15.
  if (new_pc == 0) new_pc = m68000_read32(C.vbr + 15 * 4);
  m68000_push_exception_frame(C.pc, sr, vector);
  C.pc = new_pc;
  // The entry cost goes into irq_cycles and is charged by m68000_execute. The table is null until
  // a model is set.
  C.irq_cycles += C.exception_cycle_table ? C.exception_cycle_table[vector] : 0;
  C.irq_level = 0;
}

void m68000_set_sr(uint32_t value) { set_sr_internal(value, !restoring); }
uint32_t m68000_get_sr() { return get_sr(); }

void m68000_set_irq_level(uint32_t level) {
  const uint32_t old = C.irq_level;
  // Level 7 is taken on its rising edge even when the mask is 7; staying at 7 does not retake it.
  // Other levels are taken only when above the mask.
  C.irq_level = (level & 7) << 8;
  if (restoring) return;
  if (C.irq_level == 0x700 && old != 0x700)
    m68000_take_interrupt(7);
  else if (C.irq_level > C.sr_int_mask)
    m68000_take_interrupt(C.irq_level >> 8);
}

void m68000_begin_restore() { restoring = true; }
void m68000_end_restore() { restoring = false; }
bool m68000_restoring() { return restoring; }

uint32_t m68000_get_reg(const M68000Context* context, int32_t index) {
  const M68000Context& c = context ? *context : C;
  // Bank 0 applies with S clear, 4 with S alone, and 6 with S and M. Entries 19-21 read A7 itself
  // when their bank is the active one.
  const uint32_t bank = c.sr_s | (c.sr_m & (c.sr_s >> 1));
  if (index >= 0 && index <= 15) return c.regs[index];
  switch (index) {
    case 16: return c.pc;
    case 17:
      // S and M are stored as 4 and 2, so shifting left by 11 places them at bits 13 and 12. Each
      // flag is taken from its stored position, and Z is set when ccr_nonzero is zero.
      return c.sr_t1 | c.sr_t0 | (c.sr_s << 11) | (c.sr_m << 11) | c.sr_int_mask | ((c.ccr_x >> 4) & 0x10) |
             ((c.ccr_n >> 4) & 8) | (c.ccr_nonzero ? 0 : 4) | ((c.ccr_v >> 6) & 2) | ((c.ccr_c >> 8) & 1);
    case 18: return c.regs[15];
    case 19: return bank == 0 ? c.regs[15] : c.stack_bank[0];
    case 20: return bank == 4 ? c.regs[15] : c.stack_bank[4];
    case 21: return bank == 6 ? c.regs[15] : c.stack_bank[6];
    case 22: return c.sfc;
    case 23: return c.dfc;
    case 24: return c.vbr;
    case 25: return c.cacr;
    case 26: return c.caar;
    case 27: return c.prefetch_addr;
    case 28: return c.prefetch_word;
    case 29: return c.prev_pc;
    case 30: return c.opcode;
    case 31:
      // Maps cpu_model back to the type number accepted by m68000_set_cpu_type.
      switch (c.cpu_model) {
        case 1: return 1;
        case 2: return 2;
        case 4: return 3;
        case 8: return 4;
        default: return 0;
      }
    case 32: return c.irq_level >> 8;
    case 33: return c.stop_state;
    case 34: return c.irq_cycles;
    default: return 0;
  }
}

void m68000_set_reg(int32_t index, uint32_t value) {
  if (index >= 0 && index <= 15) {
    C.regs[index] = value;
    return;
  }
  const uint32_t bank = stack_bank_index();
  switch (index) {
    case 16: C.pc = value; break;
    case 17: m68000_set_sr(value); break;
    case 18: C.regs[15] = value; break;
    case 19: (bank == 0 ? C.regs[15] : C.stack_bank[0]) = value; break;
    case 20: (bank == 4 ? C.regs[15] : C.stack_bank[4]) = value; break;
    case 21: (bank == 6 ? C.regs[15] : C.stack_bank[6]) = value; break;
    // The function code registers keep only 3 bits.
    case 22: C.sfc = value & 7; break;
    case 23: C.dfc = value & 7; break;
    case 24: C.vbr = value; break;
    case 25: C.cacr = value; break;
    case 26: C.caar = value; break;
    case 29: C.prev_pc = value; break;
    case 30: C.opcode = value & 0xFFFF; break;
    case 31: m68000_set_cpu_type(value); break;
    // Unlike m68000_set_irq_level, this only stores the level and never takes an interrupt.
    case 32: C.irq_level = (value & 7) << 8; break;
    case 33: C.stop_state = value & 3; break;
    case 34: C.irq_cycles = value; break;
    default: break;
  }
}

int32_t m68000_cycles_run() { return m68000_slice_cycles - m68000_cycles_left; }
int32_t m68000_cycles_remaining() { return m68000_cycles_left; }
void m68000_add_cycles(int32_t n) {
  // Both values grow together, so the cycles run stay the same while the budget increases.
  m68000_slice_cycles += n;
  m68000_cycles_left += n;
}
void m68000_end_slice() {
  // The run loop stops after the current instruction, and m68000_cycles_run then reports only what
  // actually ran.
  m68000_slice_cycles -= m68000_cycles_left;
  m68000_cycles_left = 0;
}
void m68000_halt() { C.stop_state |= 2; }

uint32_t m68000_context_size() { return sizeof(M68000Context); }

uint32_t m68000_get_context(void* destination) {
  if (destination) std::memcpy(destination, &C, sizeof(M68000Context));
  return sizeof(M68000Context);
}

void m68000_set_context(const void* source) {
  if (!source) return;
  // Keep this process's table pointers and callbacks: a copied record may come from elsewhere.
  const M68000Context live = C;
  std::memcpy(&C, source, sizeof(M68000Context));
  C.on_irq_acknowledge = live.on_irq_acknowledge;
  C.on_breakpoint_acknowledge = live.on_breakpoint_acknowledge;
  C.on_reset_instruction = live.on_reset_instruction;
  C.on_pc_change = live.on_pc_change;
  C.on_function_code = live.on_function_code;
  C.on_instruction = live.on_instruction;
  if (tables_built) repoint_tables();
}

uint32_t m68000_table_row_count() { return opcode_handler_row_count; }
uint32_t m68000_table_rows_with_mask(uint32_t mask) {
  uint32_t n = 0;
  for (const OpcodeHandlerRow* r = opcode_handler_table; r->handler; ++r)
    if (r->mask == mask) ++n;
  return n;
}
uint8_t m68000_table_cycles(uint32_t column, uint32_t opcode) {
  // Columns past 2 return 0; the opcode is masked to 16 bits.
  return column < 3 ? cycle_tables[column][opcode & 0xFFFF] : 0;
}
// Identity is checked by comparing handler pointers, which is valid only after the tables are
// built.
bool m68000_opcode_is_illegal(uint32_t opcode) { return jump_table[opcode & 0xFFFF] == op_illegal; }
bool m68000_opcode_is_line_a(uint32_t opcode) { return jump_table[opcode & 0xFFFF] == op_line_a; }
bool m68000_opcode_is_line_f(uint32_t opcode) { return jump_table[opcode & 0xFFFF] == op_line_f; }
