// Z80 sound-processor core: one processor, plain functions over file-scope state.
// Memory is the machine's flat z80_memory image; ports go through vexaZ80PortRead/Write
// (both declared in cpu_bus.h and defined by the machine, or by a test fake).
#pragma once

#include <cstdint>

#include "../cpu_bus.h"

// Flag bits of F.
enum : uint8_t {
  Z80_FLAG_C = 0x01,
  Z80_FLAG_N = 0x02,
  Z80_FLAG_PV = 0x04,
  Z80_FLAG_3 = 0x08,
  Z80_FLAG_H = 0x10,
  Z80_FLAG_5 = 0x20,
  Z80_FLAG_Z = 0x40,
  Z80_FLAG_S = 0x80,
};

// Register indices of z80_get_reg / z80_set_reg.
enum {
  Z80_REG_PREVIOUS_PC = -1,
  Z80_REG_PC_WORD = -2,
  Z80_REG_SP_WORD = -3,
  Z80_REG_STACK0 = -4,  // -4 - k: stack word k
  Z80_REG_PC = 1,
  Z80_REG_SP = 2,
  Z80_REG_AF = 3,
  Z80_REG_BC = 4,
  Z80_REG_DE = 5,
  Z80_REG_HL = 6,
  Z80_REG_IX = 7,
  Z80_REG_IY = 8,
  Z80_REG_AF2 = 9,
  Z80_REG_BC2 = 10,
  Z80_REG_DE2 = 11,
  Z80_REG_HL2 = 12,
  Z80_REG_R = 13,
  Z80_REG_I = 14,
  Z80_REG_IM = 15,
  Z80_REG_IFF1 = 16,
  Z80_REG_IFF2 = 17,
  Z80_REG_HALT = 18,
  Z80_REG_NMI_STATE = 19,
  Z80_REG_IRQ_STATE = 20,
  Z80_REG_DC0 = 21,
  Z80_REG_DC1 = 22,
  Z80_REG_DC2 = 23,
  Z80_REG_DC3 = 24,
  // A run of EIs or of DD/FD prefixes longer than z80_max_chain is cut into steps of that many;
  // 0x10000 | the address the cut run resumes at, 0 when no run is cut.
  Z80_REG_EI_CHAIN = 25,
};

// Longest run of EIs, or of DD/FD prefixes, taken as one step. Cuts depend on this count only,
// never on the cycle budget, so that where a call ends cannot change what runs.
enum { Z80_MAX_CHAIN = 128 };

enum { Z80_NMI_LINE = 127, Z80_IRQ_LINE = 0 };

// Cycle-table indices.
enum {
  Z80_TABLE_OP = 0,
  Z80_TABLE_CB = 1,
  Z80_TABLE_ED = 2,
  Z80_TABLE_XY = 3,
  Z80_TABLE_XYCB = 4,
  Z80_TABLE_EX = 5,
};

// One daisy-chain device. A list passed to z80_reset ends at an entry whose param is -1.
struct Z80DaisyEntry {
  void (*reset)(int32_t param);
  int (*interrupt_entry)(int32_t param);
  void (*interrupt_reti)(int32_t param);
  int32_t param;
};

// Without a daisy chain: called with line 0 when an interrupt is accepted, returns the vector.
// With a daisy chain: called by z80_set_irq_line, returns device << 8 | new device state.
using Z80IrqCallback = int (*)(int line);

struct Z80Context {
  uint32_t prvpc;  // opcode address of the current instruction; all ones after an interrupt
  uint32_t pc;
  uint32_t sp;
  uint32_t af;
  uint32_t bc;
  uint32_t de;
  uint32_t hl;
  uint32_t ix;
  uint32_t iy;
  uint32_t af2;
  uint32_t bc2;
  uint32_t de2;
  uint32_t hl2;
  uint8_t r;        // counter, all 8 bits count
  uint8_t r2;       // bit 7 as last written
  uint8_t iff1;
  uint8_t iff2;
  uint8_t halt;
  uint8_t im;
  uint8_t i;
  uint8_t daisy_count;
  int8_t request_device;
  int8_t service_device;
  uint8_t nmi_state;
  uint8_t irq_state;
  uint8_t int_state[4];
  Z80DaisyEntry irq[4];
  Z80IrqCallback irq_callback;
  int32_t extra_cycles;
  uint8_t ei_chain;      // 1 while a run of EIs cut at Z80_MAX_CHAIN waits to resume
  uint16_t ei_chain_pc;  // where it resumes
};

// File-scope state beside the record.
extern int z80_cycle_counter;
extern uint8_t z80_after_ei;
extern uint32_t z80_operand_address;

// Flag tables (built by z80_init).
extern uint8_t z80_sign_zero_flags[256];
extern uint8_t z80_bit_test_flags[256];
extern uint8_t z80_sign_zero_parity_flags[256];
extern uint8_t z80_increment_flags[256];
extern uint8_t z80_decrement_flags[256];
extern uint8_t* z80_add_flags;       // 2 * 256 * 256: carry << 16 | old << 8 | new
extern uint8_t* z80_subtract_flags;  // 2 * 256 * 256: carry << 16 | old << 8 | new
extern const uint16_t z80_daa_results[2048];

void z80_init(int index);
void z80_reset(const Z80DaisyEntry* list);
void z80_free_tables();
int z80_execute(int cycles);
void z80_spend_cycles(int cycles);
int z80_read_context(void* destination);
void z80_write_context(const void* source);
const unsigned char* z80_cycle_table(int index);
void z80_set_cycle_table(int index, unsigned char* table);
unsigned z80_get_reg(int index);
void z80_set_reg(int index, unsigned value);
void z80_set_irq_line(int line, int state);
void z80_set_irq_callback(Z80IrqCallback callback);
const char* z80_describe(const Z80Context* context, int query);
int z80_disassemble(char* buffer, unsigned address);
