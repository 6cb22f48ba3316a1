// Shared inside the 68000 core: operand access, status-register helpers, exception entry.
#pragma once

#include <cstdint>

#include "cpu_bus.h"
#include "m68000.h"

namespace m68k {

inline constexpr M68000Context& C = m68000_context;

using Handler = void (*)();

struct OpcodeHandlerRow {
  Handler handler;
  uint32_t mask;
  uint32_t match;
  uint8_t cycles[3];  // 68000, 68010, 68020
};

extern Handler jump_table[0x10000];
extern uint8_t cycle_tables[3][0x10000];
extern const OpcodeHandlerRow* const opcode_handler_table;  // ends with a null-handler row
extern const uint32_t opcode_handler_row_count;

void op_illegal();
void op_line_a();
void op_line_f();

// Operand access: every address goes through addr_mask, one memory call per operand, except reads
// from the machine's plain-memory pages (vexaCpuReadPages), which the core does itself. The pages
// cover the 24-bit space, which addr_mask always keeps whole: bits 0-23 of an address pick the
// page and the word whether it was masked or not.
[[gnu::always_inline]] inline const uint16_t* m68000_read_page(uint32_t a) { return vexaCpuReadPages[(a >> 16) & 0xFF]; }
[[gnu::always_inline]] inline uint32_t m68000_read8(uint32_t a) {
  if (const uint16_t* page = m68000_read_page(a)) return reinterpret_cast<const uint8_t*>(page)[(a & 0xFFFF) ^ 1];
  return vexaCpuRead8(a & C.addr_mask);
}
[[gnu::always_inline]] inline uint32_t m68000_read16(uint32_t a) {
  if (const uint16_t* page = m68000_read_page(a)) return page[(a & 0xFFFF) >> 1];
  return vexaCpuRead16(a & C.addr_mask);
}
[[gnu::always_inline]] inline uint32_t m68000_read32(uint32_t a) {
  if ((a & 0xFFFF) < 0xFFFD) {
    if (const uint16_t* page = m68000_read_page(a)) {
      const uint32_t i = (a & 0xFFFF) >> 1;
      return static_cast<uint32_t>(page[i]) << 16 | page[i + 1];
    }
  }
  return vexaCpuRead32(a & C.addr_mask);
}
inline void m68000_write8(uint32_t a, uint32_t v) { vexaCpuWrite8(a & C.addr_mask, v); }
inline void m68000_write16(uint32_t a, uint32_t v) { vexaCpuWrite16(a & C.addr_mask, v); }
inline void m68000_write32(uint32_t a, uint32_t v) { vexaCpuWrite32(a & C.addr_mask, v); }
// Instruction words come straight from the machine's fetch pages where it lists one (most
// fetches); the bus functions serve the rest.
[[gnu::always_inline]] inline uint32_t m68000_fetch16() {
  const uint32_t a = C.pc;
  C.pc = a + 2;
  if (const uint16_t* page = vexaCpuFetchPages[(a >> 16) & 0xFF]) return page[(a & 0xFFFF) >> 1];
  return vexaCpuRead16(a & C.addr_mask);
}
[[gnu::always_inline]] inline uint32_t m68000_fetch32() {
  const uint32_t a = C.pc;
  C.pc = a + 4;
  if ((a & 0xFFFF) < 0xFFFD) {
    if (const uint16_t* page = vexaCpuFetchPages[(a >> 16) & 0xFF]) {
      const uint32_t i = (a & 0xFFFF) >> 1;
      return static_cast<uint32_t>(page[i]) << 16 | page[i + 1];
    }
  }
  return vexaCpuRead32(a & C.addr_mask);
}
inline uint32_t m68000_index_offset(uint32_t w) {
  uint32_t x = C.regs[(w >> 12) & 15];
  if (!(w & 0x800)) x = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(x)));
  return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(w & 0xFF))) + x;
}

inline uint32_t stack_bank_index() { return C.sr_s | (C.sr_m & (C.sr_s >> 1)); }

inline uint32_t get_ccr() {
  return ((C.ccr_x >> 4) & 0x10) | ((C.ccr_n >> 4) & 8) | (C.ccr_nonzero ? 0 : 4) | ((C.ccr_v >> 6) & 2) |
         ((C.ccr_c >> 8) & 1);
}
inline uint32_t get_sr() {
  return C.sr_t1 | C.sr_t0 | (C.sr_s << 11) | (C.sr_m << 11) | C.sr_int_mask | get_ccr();
}
inline void set_ccr(uint32_t v) {
  C.ccr_x = (v << 4) & 0x100;
  C.ccr_n = (v << 4) & 0x80;
  C.ccr_nonzero = (v & 4) ? 0 : 1;
  C.ccr_v = (v << 6) & 0x80;
  C.ccr_c = (v & 1) << 8;
}

// Exception entry: SR saved, trace cleared, supervisor mode, frame pushed. Returns nothing; the caller
// fetches the vector (line A calls its hook in between).
void exception_frame(uint32_t vector, uint32_t pushed_pc);
void exception(uint32_t vector, uint32_t pushed_pc);
// Exceptions that replace the instruction's own cost (illegal, privilege, line A/F).
void exception_replacing_cost(uint32_t vector);
// Exceptions charged on top of the instruction's table cycles (TRAP, TRAPV, CHK, zero divide).
void exception_adding_cost(uint32_t vector);

}  // namespace m68k
