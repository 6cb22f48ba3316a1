// Z80 interpreter: one processor over file-scope state, table-driven flags and cycles.
#include "z80.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "z80_repeat.h"

#if !defined(__BYTE_ORDER__) || __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "the byte registers are addressed as bytes of little-endian words"
#endif

// Forces inlining with the GCC/Clang attribute, so the templated helpers fold into each opcode
// body that the run loop's switch instantiates.
#define Z80_INLINE inline __attribute__((always_inline))

// Cycles left in the current z80_execute step. Every instruction subtracts its cost before or
// while it runs, and the loop stops once this reaches zero or below. The value can end negative;
// z80_execute counts that overshoot as cycles used.
int z80_cycle_counter;
// Nonzero only while ei_instruction runs the instruction after EI with an interrupt pending. HALT
// and the idle-loop skips test it so they don't spend the budget before that interrupt is
// accepted.
uint8_t z80_after_ei;
// Last effective address formed by an indexed or absolute-address form. The DD/FD CB handlers read
// their operand address from here instead of fetching the displacement again.
uint32_t z80_operand_address;

// S and Z for each byte value. Filled by z80_init, like the other tables here.
uint8_t z80_sign_zero_flags[256];
// Indexed by the tested byte ANDed with the bit mask: a zero index gives Z and PV, and index 0x80
// gives S, so S appears only for BIT 7 on a set bit.
uint8_t z80_bit_test_flags[256];
// S, Z and even parity in PV, indexed by result; used by logic ops, rotates and IN.
uint8_t z80_sign_zero_parity_flags[256];
// Indexed by the result of INC: PV only at 0x80 (from 0x7F), H when the low nibble wrapped to 0.
uint8_t z80_increment_flags[256];
// Indexed by the result of DEC: N always, PV only at 0x7F (from 0x80), H when the low nibble
// wrapped to 0xF.
uint8_t z80_decrement_flags[256];
// 128 KiB heap table from z80_init, indexed carry<<16 | old A<<8 | result. The operand is
// recovered from the old value and the result, so those three fully determine the flags.
uint8_t* z80_add_flags;
// Same index layout as z80_add_flags, for SUB, SBC, CP and NEG.
uint8_t* z80_subtract_flags;

namespace {

// One DAA result packed as A<<8 | F, so DAA stores it straight into AF. Index bits 0-7 hold A, bit
// 8 C, bit 9 H and bit 10 N. Example: A=0x9A with no flags gives correction 0x66 and result 0x00,
// with C, H, Z and PV set.
constexpr uint16_t daa_entry(unsigned index) {
  const unsigned a = index & 0xFF;
  const bool c = index & 0x100, h = index & 0x200, n = index & 0x400;
  unsigned correction = 0;
  if (h || (a & 0x0F) > 9) correction += 0x06;
  if (c || a > 0x99) correction += 0x60;
  // The upper correction always sets carry out, after both addition and subtraction.
  const bool carry = c || a > 0x99;
  unsigned result;
  bool half;
  if (!n) {
    result = (a + correction) & 0xFF;
    // After an addition, H means the +6 correction carried out of bit 3.
    half = (a & 0x0F) > 9;
  } else {
    result = (a - correction) & 0xFF;
    // After a subtraction, H means the -6 correction borrowed, which needs H already set and a low
    // nibble below 6.
    half = h && (a & 0x0F) < 6;
  }
  unsigned bits = 0;
  // Counts the set bits; an even count sets PV below.
  for (unsigned v = result; v; v >>= 1) bits += v & 1;
  // Bits 5 and 3 of F are copied from the corrected result.
  unsigned f = (result & 0x80) | (result == 0 ? Z80_FLAG_Z : 0) | (result & 0x28) | (half ? Z80_FLAG_H : 0) |
               ((bits & 1) == 0 ? Z80_FLAG_PV : 0) | (n ? Z80_FLAG_N : 0) | (carry ? Z80_FLAG_C : 0);
  return static_cast<uint16_t>(result << 8 | f);
}

}  // namespace

// Expands daa_entry once per index, in order, so the table holds compile-time results.
#define Z80_DAA(n) daa_entry(n),
// 2048 entries, one for each combination of A, C, H and N as daa_entry indexes them.
const uint16_t z80_daa_results[2048] = {Z80_REP1024(Z80_DAA, 0) Z80_REP1024(Z80_DAA, 1024)};
#undef Z80_DAA

namespace {

using Handler = void (*)();

// The whole processor record. z80_reset zeroes it, and z80_read_context and z80_write_context copy
// it byte for byte.
Z80Context ctx;

// Beyond the record: an interrupt raised while a port function runs is held until the
// instruction ends (port functions never span a step, so nothing here needs saving).
bool in_port;
// Set instead of taking an NMI while a port function runs; take_deferred consumes it.
bool deferred_nmi;
// Set instead of accepting a maskable interrupt while a port function runs; take_deferred rechecks
// the line before accepting.
bool deferred_irq;

// Default cycle tables. Writable because z80_set_cycle_table hands out non-const pointers.
unsigned char cycles_op[256] = {
    4,  10, 7,  6,  4,  4,  7,  4,  4,  11, 7,  6,  4,  4,  7, 4,   // 0
    8,  10, 7,  6,  4,  4,  7,  4,  12, 11, 7,  6,  4,  4,  7, 4,   // 1
    7,  10, 16, 6,  4,  4,  7,  4,  7,  11, 16, 6,  4,  4,  7, 4,   // 2
    7,  10, 13, 6,  11, 11, 10, 4,  7,  11, 13, 6,  4,  4,  7, 4,   // 3
    4,  4,  4,  4,  4,  4,  7,  4,  4,  4,  4,  4,  4,  4,  7, 4,   // 4
    4,  4,  4,  4,  4,  4,  7,  4,  4,  4,  4,  4,  4,  4,  7, 4,   // 5
    4,  4,  4,  4,  4,  4,  7,  4,  4,  4,  4,  4,  4,  4,  7, 4,   // 6
    7,  7,  7,  7,  7,  7,  4,  7,  4,  4,  4,  4,  4,  4,  7, 4,   // 7
    4,  4,  4,  4,  4,  4,  7,  4,  4,  4,  4,  4,  4,  4,  7, 4,   // 8
    4,  4,  4,  4,  4,  4,  7,  4,  4,  4,  4,  4,  4,  4,  7, 4,   // 9
    4,  4,  4,  4,  4,  4,  7,  4,  4,  4,  4,  4,  4,  4,  7, 4,   // A
    4,  4,  4,  4,  4,  4,  7,  4,  4,  4,  4,  4,  4,  4,  7, 4,   // B
    5,  10, 10, 10, 10, 11, 7,  11, 5,  10, 10, 0,  10, 17, 7, 11,  // C
    5,  10, 10, 11, 10, 11, 7,  11, 5,  4,  10, 11, 10, 0,  7, 11,  // D
    5,  10, 10, 19, 10, 11, 7,  11, 5,  4,  10, 4,  10, 0,  7, 11,  // E
    5,  10, 10, 4,  10, 11, 7,  11, 5,  6,  10, 4,  10, 0,  7, 11,  // F
};

// Cost of the byte after DD or FD. For index forms this is the whole instruction, since the
// prefix's own entry in cycles_op is 0; entry 0xCB is 0 because cycles_xycb supplies that cost.
unsigned char cycles_xy[256] = {
    4, 4,  4,  4,  4,  4,  4,  4, 4, 15, 4,  4,  4, 4, 4,  4,  // 0
    4, 4,  4,  4,  4,  4,  4,  4, 4, 15, 4,  4,  4, 4, 4,  4,  // 1
    4, 14, 20, 10, 9,  9,  9,  4, 4, 15, 20, 10, 9, 9, 9,  4,  // 2
    4, 4,  4,  4,  23, 23, 19, 4, 4, 15, 4,  4,  4, 4, 4,  4,  // 3
    4, 4,  4,  4,  9,  9,  19, 4, 4, 4,  4,  4,  9, 9, 19, 4,  // 4
    4, 4,  4,  4,  9,  9,  19, 4, 4, 4,  4,  4,  9, 9, 19, 4,  // 5
    9, 9,  9,  9,  9,  9,  19, 9, 9, 9,  9,  9,  9, 9, 19, 9,  // 6
    19, 19, 19, 19, 19, 19, 4, 19, 4, 4, 4,  4,  9, 9, 19, 4,  // 7
    4, 4,  4,  4,  9,  9,  19, 4, 4, 4,  4,  4,  9, 9, 19, 4,  // 8
    4, 4,  4,  4,  9,  9,  19, 4, 4, 4,  4,  4,  9, 9, 19, 4,  // 9
    4, 4,  4,  4,  9,  9,  19, 4, 4, 4,  4,  4,  9, 9, 19, 4,  // A
    4, 4,  4,  4,  9,  9,  19, 4, 4, 4,  4,  4,  9, 9, 19, 4,  // B
    4, 4,  4,  4,  4,  4,  4,  4, 4, 4,  4,  0,  4, 4, 4,  4,  // C
    4, 4,  4,  4,  4,  4,  4,  4, 4, 4,  4,  4,  4, 4, 4,  4,  // D
    4, 14, 4,  23, 4,  15, 4,  4, 4, 8,  4,  4,  4, 4, 4,  4,  // E
    4, 4,  4,  4,  4,  4,  4,  4, 4, 10, 4,  4,  4, 4, 4,  4,  // F
};

// Wraps the array so the constexpr builders below can return it by value.
struct CycleTable {
  unsigned char v[256];
};

// 8 for register operands, 12 for BIT n,(HL) and 15 for the other (HL) forms.
constexpr CycleTable make_cb_cycles() {
  CycleTable t{};
  for (unsigned op = 0; op < 256; ++op) t.v[op] = (op & 7) == 6 ? (op >= 0x40 && op < 0x80 ? 12 : 15) : 8;
  return t;
}

// 20 for BIT and 23 for the rest; charged on top of cycles_xy[0xCB], which is 0.
constexpr CycleTable make_xycb_cycles() {
  CycleTable t{};
  for (unsigned op = 0; op < 256; ++op) t.v[op] = (op >= 0x40 && op < 0x80) ? 20 : 23;
  return t;
}

// In 0x40-0x7F the low three bits pick IN, OUT, ADC/SBC HL, LD (nn) or the 8-cycle group; the z=7
// column splits by range. Block ops with z<4 cost 16, and every other second byte costs 8.
constexpr CycleTable make_ed_cycles() {
  CycleTable t{};
  constexpr unsigned char by_low[7] = {12, 12, 15, 20, 8, 8, 8};
  for (unsigned op = 0; op < 256; ++op) {
    unsigned ed = 8;
    if (op >= 0x40 && op < 0x80) {
      const unsigned z = op & 7;
      // In the z=7 column, 0x47-0x5F costs 9, 0x60-0x6F (RRD, RLD and their neighbours) 18, and
      // the rest 8.
      ed = z < 7 ? by_low[z] : (op < 0x60 ? 9 : op < 0x70 ? 18 : 8);
    } else if (op >= 0xA0 && op < 0xC0) {
      ed = (op & 7) < 4 ? 16 : 8;
    }
    t.v[op] = static_cast<unsigned char>(ed);
  }
  return t;
}

// Extra cycles charged only when a branch is taken or a block op repeats. Unprefixed opcodes and
// ED second bytes share this table; their indexes don't collide, because the 0xB0-0xBB unprefixed
// ops never charge extra.
constexpr CycleTable make_extra_cycles() {
  CycleTable t{};
  // DJNZ taken: +5.
  t.v[0x10] = 5;
  // JR NZ, Z, NC and C taken: +5.
  for (unsigned cc = 0; cc < 4; ++cc) t.v[0x20 + cc * 8] = 5;
  for (unsigned op = 0xB0; op < 0xBC; ++op)
    if ((op & 7) < 4) t.v[op] = 5;
  for (unsigned cc = 0; cc < 8; ++cc) {
    // RET cc taken: +6.
    t.v[0xC0 + cc * 8] = 6;
    // CALL cc taken: +7.
    t.v[0xC4 + cc * 8] = 7;
    // +2 in the RST column; z80_accept_interrupt adds entry 0xFF to every interrupt response.
    t.v[0xC7 + cc * 8] = 2;
  }
  return t;
}

// constinit fills these at compile time; they stay writable so cycle_tables can hold plain
// pointers to them.
constinit CycleTable cycles_cb = make_cb_cycles();
constinit CycleTable cycles_ed = make_ed_cycles();
constinit CycleTable cycles_xycb = make_xycb_cycles();
constinit CycleTable cycles_ex = make_extra_cycles();

// Index 0 is unprefixed, 1 CB, 2 ED, 3 DD/FD, 4 DD/FD CB and 5 the taken-branch extras.
// z80_set_cycle_table replaces entries with the caller's pointer, so a replacement table must
// outlive its use.
unsigned char* cycle_tables[6] = {cycles_op, cycles_cb.v, cycles_ed.v, cycles_xy, cycles_xycb.v, cycles_ex.v};

// ---- register and memory access -------------------------------------------------------

Z80_INLINE uint8_t* bytes(uint32_t& word) { return reinterpret_cast<uint8_t*>(&word); }

// Byte 1 of each word is the high register only on little-endian hosts, which the #error above
// enforces.
#define RA bytes(ctx.af)[1]
#define RF bytes(ctx.af)[0]
#define RB bytes(ctx.bc)[1]
#define RC bytes(ctx.bc)[0]
#define RD bytes(ctx.de)[1]
#define RE bytes(ctx.de)[0]
#define RH bytes(ctx.hl)[1]
#define RL bytes(ctx.hl)[0]
// Addresses are kept within 0-0xFFFF before indexing; register pairs stay masked to 16 bits
// throughout.
#define MEM z80_memory

Z80_INLINE uint8_t fetch8() {
  uint8_t v = MEM[ctx.pc];
  // PC wraps from 0xFFFF to 0.
  ctx.pc = (ctx.pc + 1) & 0xFFFF;
  return v;
}

// Low byte first; the two fetch8 calls are sequenced so the byte order is fixed.
Z80_INLINE uint32_t fetch16() {
  uint32_t lo = fetch8();
  return lo | static_cast<uint32_t>(fetch8()) << 8;
}

Z80_INLINE uint32_t read16(uint32_t address) {
  // The second byte's address wraps as well, so read16(0xFFFF) reads 0xFFFF and then 0x0000.
  return MEM[address & 0xFFFF] | static_cast<uint32_t>(MEM[(address + 1) & 0xFFFF]) << 8;
}

Z80_INLINE void write16(uint32_t address, uint32_t value) {
  MEM[address & 0xFFFF] = static_cast<uint8_t>(value);
  MEM[(address + 1) & 0xFFFF] = static_cast<uint8_t>(value >> 8);
}

Z80_INLINE void push16(uint32_t value) {
  // SP is decremented before the store, and the low byte lands at the lower address.
  ctx.sp = (ctx.sp - 2) & 0xFFFF;
  write16(ctx.sp, value);
}

Z80_INLINE uint32_t pop16() {
  uint32_t v = read16(ctx.sp);
  ctx.sp = (ctx.sp + 2) & 0xFFFF;
  return v;
}

// XY: 0 = HL, 1 = IX, 2 = IY.
template <int XY>
Z80_INLINE uint32_t& xyreg() {
  if constexpr (XY == 0) return ctx.hl;
  else if constexpr (XY == 1) return ctx.ix;
  else return ctx.iy;
}

// 16-bit pair by p (0 BC, 1 DE, 2 HL/IX/IY, 3 SP; AF for PUSH/POP when AFSP is false).
template <int P, int XY, bool SP = true>
Z80_INLINE uint32_t& pair() {
  // P=3 picks SP normally, or AF when SP is false; PUSH and POP pass false.
  if constexpr (P == 0) return ctx.bc;
  else if constexpr (P == 1) return ctx.de;
  else if constexpr (P == 2) return xyreg<XY>();
  else if constexpr (SP) return ctx.sp;
  else return ctx.af;
}

// 8-bit register by number (6 is not a register); H and L become the index halves when XY != 0.
template <int R, int XY>
Z80_INLINE uint8_t& reg8() {
  // With XY 0, numbers 4 and 5 are H and L through xyreg<0>.
  static_assert(R != 6);
  if constexpr (R == 0) return RB;
  else if constexpr (R == 1) return RC;
  else if constexpr (R == 2) return RD;
  else if constexpr (R == 3) return RE;
  else if constexpr (R == 4) return bytes(xyreg<XY>())[1];
  else if constexpr (R == 5) return bytes(xyreg<XY>())[0];
  else return RA;
}

// (IX+d) / (IY+d): fetch d, form the address, publish it.
template <int XY>
Z80_INLINE uint32_t indexed_address() {
  // The displacement is signed: IX=0x0005 with d=0xFE gives 0x0003, and IX=0xFFFF with d=1 wraps
  // to 0x0000.
  const int8_t d = static_cast<int8_t>(fetch8());
  const uint32_t address = (xyreg<XY>() + d) & 0xFFFF;
  // Published for the DD/FD CB handlers and for readers of z80_operand_address.
  z80_operand_address = address;
  return address;
}

// Memory operand address of an (HL) form: HL, or the indexed address.
template <int XY>
Z80_INLINE uint32_t memory_operand() {
  // For index forms this fetches the displacement, so it must run once per instruction and before
  // any immediate byte is fetched.
  if constexpr (XY == 0) return ctx.hl;
  else return indexed_address<XY>();
}

// Adds the taken-branch extra from table 5 for opcode op.
Z80_INLINE void charge_extra(unsigned op) { z80_cycle_counter -= cycle_tables[5][op]; }

// ---- ports and interrupts -------------------------------------------------------------

void take_deferred();
// Declared ahead because the port helpers and the interrupt code call each other.
void accept_nmi();

// in_port is raised around the device call so any interrupt it raises is deferred. The 16-bit port
// keeps the high byte (A or B) that the instruction put on the bus, and the result is truncated to
// 8 bits.
Z80_INLINE uint8_t port_in(uint32_t port) {
  in_port = true;
  const uint32_t v = vexaZ80PortRead(port & 0xFFFF);
  in_port = false;
  return static_cast<uint8_t>(v);
}

// Same deferral as port_in, around the write.
Z80_INLINE void port_out(uint32_t port, uint8_t value) {
  in_port = true;
  vexaZ80PortWrite(port & 0xFFFF, value);
  in_port = false;
}

// Called when an instruction that touched a port has finished.
Z80_INLINE void end_of_port_instruction() {
  // Runs after the instruction has finished its register updates, including a repeat's PC rewind,
  // so the interrupt pushes the correct return address.
  if (deferred_nmi || deferred_irq) take_deferred();
}

// A maskable interrupt is pending when the line is held or a daisy-chain device is requesting.
Z80_INLINE bool irq_pending() { return ctx.irq_state != 0 || ctx.request_device >= 0; }

void z80_accept_interrupt();

// Only the callback can supply the data-bus byte. Without one, 0xFF becomes RST 38h in IM 0 and
// the table low byte in IM 2.
int acknowledge_vector() {
  if (ctx.irq_callback) return ctx.irq_callback(0);
  return 0xFF;  // nothing drives the bus
}

// Clears ei_chain so a cut EI run isn't resumed after the NMI. 0xFFFFFFFF in prvpc means no
// previous instruction.
void accept_nmi() {
  ctx.ei_chain = 0;
  ctx.prvpc = 0xFFFFFFFF;
  if (ctx.halt) {
    ctx.halt = 0;
    // HALT left PC on its own opcode, so step past it; the pushed return address is then the
    // instruction after HALT.
    ctx.pc = (ctx.pc + 1) & 0xFFFF;
  }
  push16(ctx.pc);
  // Only IFF1 is cleared; IFF2 keeps the old state for RETN to restore.
  ctx.iff1 = 0;
  ctx.pc = 0x0066;
  // z80_execute charges extra_cycles at the end of the current step, or at the start of the next
  // step if the NMI arrived between steps.
  ctx.extra_cycles += 11;
}

// NMI goes first. It clears IFF1, so a deferred maskable interrupt that follows is then refused by
// z80_accept_interrupt.
void take_deferred() {
  if (deferred_nmi) {
    deferred_nmi = false;
    accept_nmi();
  }
  if (deferred_irq) {
    deferred_irq = false;
    // The line is checked again because it may have dropped during the port call.
    if (irq_pending()) z80_accept_interrupt();
  }
}

// ---- arithmetic -----------------------------------------------------------------------

template <int OP>
Z80_INLINE void alu(uint8_t v) {
  // OP is the y field: 0 ADD, 1 ADC, 2 SUB, 3 SBC, 4 AND, 5 XOR, 6 OR, 7 CP.
  const unsigned a = RA;
  if constexpr (OP == 0) {
    const unsigned r = (a + v) & 0xFF;
    RF = z80_add_flags[a << 8 | r];
    RA = static_cast<uint8_t>(r);
  } else if constexpr (OP == 1) {
    const unsigned c = RF & Z80_FLAG_C;
    const unsigned r = (a + v + c) & 0xFF;
    // The carry (0 or 1) selects the upper half of the table, at index bit 16.
    RF = z80_add_flags[c << 16 | a << 8 | r];
    RA = static_cast<uint8_t>(r);
  } else if constexpr (OP == 2) {
    const unsigned r = (a - v) & 0xFF;
    RF = z80_subtract_flags[a << 8 | r];
    RA = static_cast<uint8_t>(r);
  } else if constexpr (OP == 3) {
    const unsigned c = RF & Z80_FLAG_C;
    const unsigned r = (a - v - c) & 0xFF;
    RF = z80_subtract_flags[c << 16 | a << 8 | r];
    RA = static_cast<uint8_t>(r);
  } else if constexpr (OP == 4) {
    RA = static_cast<uint8_t>(a & v);
    // AND is the only logic op that sets H.
    RF = z80_sign_zero_parity_flags[RA] | Z80_FLAG_H;
  } else if constexpr (OP == 5) {
    RA = static_cast<uint8_t>(a ^ v);
    RF = z80_sign_zero_parity_flags[RA];
  } else if constexpr (OP == 6) {
    RA = static_cast<uint8_t>(a | v);
    RF = z80_sign_zero_parity_flags[RA];
  } else {
    // CP leaves A alone and takes bits 5 and 3 from the operand, not the result; 0xD7 clears those
    // two bits first.
    RF = (z80_subtract_flags[a << 8 | ((a - v) & 0xFF)] & 0xD7) | (v & 0x28);
  }
}

Z80_INLINE uint8_t inc8(uint8_t v) {
  const uint8_t r = static_cast<uint8_t>(v + 1);
  // Carry is kept; every other flag comes from the result table.
  RF = z80_increment_flags[r] | (RF & Z80_FLAG_C);
  return r;
}

Z80_INLINE uint8_t dec8(uint8_t v) {
  const uint8_t r = static_cast<uint8_t>(v - 1);
  RF = z80_decrement_flags[r] | (RF & Z80_FLAG_C);
  return r;
}

Z80_INLINE void add16(uint32_t& dst, uint32_t src) {
  const uint32_t sum = dst + src;
  // S, Z and PV are kept (0xC4), and C is bit 16 of the sum. Bits 5 and 3 come from the high byte,
  // and H is the carry into bit 12. Example: 0x0FFF+0x0001 gives xor 0x1FFE, whose bit 12 sets H.
  RF = static_cast<uint8_t>((RF & 0xC4) | (sum >> 16) | ((sum >> 8) & 0x28) | (((dst ^ src ^ sum) >> 8) & 0x10));
  dst = sum & 0xFFFF;
}

// Rotate/shift by y; returns the result, sets carry_out.
template <int Y>
Z80_INLINE uint8_t rotate(uint8_t v, unsigned& carry_out) {
  // Y is 0 RLC, 1 RRC, 2 RL, 3 RR, 4 SLA, 5 SRA, 6 shift left with 1 in, 7 SRL. carry_out is 0 or
  // 1, matching the C bit.
  if constexpr (Y == 0) {
    carry_out = v >> 7;
    return static_cast<uint8_t>(v << 1 | v >> 7);
  } else if constexpr (Y == 1) {
    carry_out = v & 1;
    return static_cast<uint8_t>(v >> 1 | v << 7);
  } else if constexpr (Y == 2) {
    carry_out = v >> 7;
    return static_cast<uint8_t>(v << 1 | (RF & Z80_FLAG_C));
  } else if constexpr (Y == 3) {
    carry_out = v & 1;
    return static_cast<uint8_t>(v >> 1 | (RF & Z80_FLAG_C) << 7);
  } else if constexpr (Y == 4) {
    carry_out = v >> 7;
    return static_cast<uint8_t>(v << 1);
  } else if constexpr (Y == 5) {
    carry_out = v & 1;
    return static_cast<uint8_t>(v >> 1 | (v & 0x80));
  } else if constexpr (Y == 6) {
    carry_out = v >> 7;
    return static_cast<uint8_t>(v << 1 | 1);
  } else {
    carry_out = v & 1;
    return static_cast<uint8_t>(v >> 1);
  }
}

// CC is 0 NZ, 1 Z, 2 NC, 3 C, 4 PO, 5 PE, 6 P, 7 M.
template <int CC>
Z80_INLINE bool condition() {
  const uint8_t f = RF;
  if constexpr (CC == 0) return !(f & Z80_FLAG_Z);
  else if constexpr (CC == 1) return f & Z80_FLAG_Z;
  else if constexpr (CC == 2) return !(f & Z80_FLAG_C);
  else if constexpr (CC == 3) return f & Z80_FLAG_C;
  else if constexpr (CC == 4) return !(f & Z80_FLAG_PV);
  else if constexpr (CC == 5) return f & Z80_FLAG_PV;
  else if constexpr (CC == 6) return !(f & Z80_FLAG_S);
  else return f & Z80_FLAG_S;
}

// ---- idle-loop skipping ---------------------------------------------------------------

// After DEC rr (P 0..2): a counted delay loop DEC rr / LD A,x / OR y / JP NZ or JR NZ back.
template <int P>
void dec_pair_with_skip() {
  // P 0..2 is BC, DE or HL; the skip runs only for unprefixed DEC.
  uint32_t& rr = pair<P, 0>();
  rr = (rr - 1) & 0xFFFF;
  const uint32_t pc = ctx.pc;
  // No skip when fewer than two counts remain. Also none when PC is within four bytes of the top,
  // since the pattern check reads up to pc+4.
  if (rr < 2 || pc > 0xFFFB) return;
  const uint8_t b0 = MEM[pc], b1 = MEM[pc + 1], b2 = MEM[pc + 2];
  // For P=0 this matches LD A,B / OR C; P=1 and P=2 shift to D/E and H/L. lo_hi matches LD A,C /
  // OR B and its shifted forms.
  const bool hi_lo = b0 == 0x78 + 2 * P && b1 == 0xB1 + 2 * P;
  const bool lo_hi = b0 == 0x79 + 2 * P && b1 == 0xB0 + 2 * P;
  if (!hi_lo && !lo_hi) return;
  unsigned jump;
  // JP NZ must target pc-1, the DEC rr itself. JR NZ needs displacement 0xFB (-5): from pc+4 that
  // lands on pc-1.
  if (b2 == 0xC2 && read16(pc + 3) == ((pc - 1) & 0xFFFF)) jump = 0xC2;
  else if (b2 == 0x20 && MEM[pc + 3] == 0xFB) jump = 0x20;
  else return;
  const unsigned char* t0 = cycle_tables[0];
  // m sums the costs of LD, OR and the taken jump. Example with default tables and JR NZ: 4+4+7+5
  // = 20.
  const int m = t0[b0] + t0[b1] + t0[jump] + cycle_tables[5][jump];
  // Skip only when more than one pass of m fits in the budget.
  if (z80_cycle_counter <= m) return;
  uint32_t iterations = rr;
  if (m > 0) {
    // Iterations until the counter is m or less: ceil((counter - m) / m).
    const uint32_t by_budget = static_cast<uint32_t>((z80_cycle_counter - m + m - 1) / m);
    if (by_budget < iterations) iterations = by_budget;
    // Four opcode fetches per pass advance R by 4.
    ctx.r = static_cast<uint8_t>(ctx.r + 4 * iterations);
    z80_cycle_counter -= static_cast<int>(iterations) * m;
  }
  // A and F aren't touched, because the LD A,x and OR y that run next recompute them from the
  // reduced counter.
  rr -= iterations;
}

// After JR e / JP nn at o has set PC: jumps to themselves and NOP/EI or LD SP,nn idle loops.
void idle_jump(uint32_t o, int j) {
  // After EI with an interrupt pending, skipping would spend the step before the interrupt is
  // accepted.
  if (z80_after_ei) return;
  const uint32_t target = ctx.pc;
  // A jump to itself: whole passes of j cycles are dropped, one R step each. Example: counter 50
  // with j 12 gives q=4 and leaves 2.
  if (target == o) {
    if (z80_cycle_counter >= 1 && j > 0) {
      const int q = z80_cycle_counter / j;
      ctx.r = static_cast<uint8_t>(ctx.r + q);
      z80_cycle_counter -= q * j;
    }
    return;
  }
  int d;
  // A one-byte NOP or EI just before the jump forms a two-instruction loop. d is taken from the
  // NOP entry for both.
  if (target == ((o - 1) & 0xFFFF) && (MEM[target] == 0x00 || MEM[target] == 0xFB)) d = cycle_tables[0][0x00];
  else if (target == ((o - 3) & 0xFFFF) && MEM[target] == 0x31) d = cycle_tables[0][0x31];
  else return;
  const int c = j + d;
  if (z80_cycle_counter - d >= 1 && c > 0) {
    const int q = (z80_cycle_counter - d) / c;
    // Two opcode fetches per pass advance R by 2.
    ctx.r = static_cast<uint8_t>(ctx.r + 2 * q);
    z80_cycle_counter -= q * c;
  }
}

void jr_with_skip() {
  const int8_t e = static_cast<int8_t>(fetch8());
  // o is the address of the JR opcode; PC already points past the displacement byte.
  const uint32_t o = (ctx.pc - 2) & 0xFFFF;
  ctx.pc = (ctx.pc + e) & 0xFFFF;
  idle_jump(o, cycle_tables[0][0x18]);
}

void jp_with_skip() {
  const uint32_t nn = fetch16();
  // o is the address of the JP opcode.
  const uint32_t o = (ctx.pc - 3) & 0xFFFF;
  ctx.pc = nn;
  idle_jump(o, cycle_tables[0][0xC3]);
}

void halt_instruction() {
  // PC is rewound to HALT so every step runs it again, until accepting an interrupt steps past it.
  ctx.pc = (ctx.pc - 1) & 0xFFFF;
  ctx.halt = 1;
  if (!z80_after_ei && z80_cycle_counter >= 1) {
    // The rest of the budget is spent in 4-cycle units, rounded up. Example: counter 10 gives k=3,
    // R+3 and counter -2.
    const int k = z80_cycle_counter / 4 + (z80_cycle_counter % 4 != 0);
    ctx.r = static_cast<uint8_t>(ctx.r + k);
    z80_cycle_counter -= 4 * k;
  }
}

extern const Handler op_table[256];
extern const Handler cb_table[256];
extern const Handler ed_table[256];
extern const Handler dd_table[256];
extern const Handler fd_table[256];
extern const Handler xycb_table[256];

void ei_instruction() {
  // IFF2 is set even when the EI does nothing more.
  ctx.iff2 = 1;
  // A run cut at Z80_MAX_CHAIN left ei_chain_pc on the EI where the next step starts. Meeting it
  // there continues the run, even though IFF1 is already 1.
  const bool resume = ctx.ei_chain && ctx.ei_chain_pc == ((ctx.pc - 1) & 0xFFFF);
  ctx.ei_chain = 0;
  // EI with interrupts already enabled is complete here.
  if (ctx.iff1 && !resume) return;
  ctx.iff1 = 1;
  // The instruction after EI runs here, so no interrupt can be accepted between EI and it.
  ctx.prvpc = ctx.pc;
  // Counts the opcode fetch that the run loop would otherwise count.
  ctx.r++;
  unsigned op = MEM[ctx.pc];
  // A runaway run of EIs (memory full of 0xFB) would never end the step: cut it by count and
  // resume it, as the same run, at the next step.
  for (int run = 1; op == 0xFB; ++run) {
    // R is restored for the EI left unfetched, and PC stays on it. z80_accept_interrupt refuses
    // while PC equals ei_chain_pc, and the next step's EI resumes the run.
    if (run >= Z80_MAX_CHAIN) {
      ctx.r--;
      ctx.ei_chain = 1;
      ctx.ei_chain_pc = static_cast<uint16_t>(ctx.pc);
      return;
    }
    z80_cycle_counter -= cycle_tables[0][0xFB];
    ctx.prvpc = ctx.pc;
    ctx.pc = (ctx.pc + 1) & 0xFFFF;
    ctx.r++;
    op = MEM[ctx.pc];
  }
  ctx.pc = (ctx.pc + 1) & 0xFFFF;
  z80_cycle_counter -= cycle_tables[0][op];
  // Example: EI then HALT with an IRQ pending. HALT rewinds without spending, then
  // z80_accept_interrupt clears halt and steps past it.
  if (irq_pending()) {
    z80_after_ei = 1;
    op_table[op]();
    z80_after_ei = 0;
    z80_accept_interrupt();
  } else {
    op_table[op]();
  }
}

// ---- prefix dispatch ------------------------------------------------------------------

Z80_INLINE void prefix_cb() {
  // Each prefixed opcode fetch advances R as well.
  ctx.r++;
  const uint8_t b = fetch8();
  // The second byte's cost comes from table 1; the CB entry in cycles_op is 0.
  z80_cycle_counter -= cycle_tables[1][b];
  cb_table[b]();
}

Z80_INLINE void prefix_ed() {
  ctx.r++;
  const uint8_t b = fetch8();
  z80_cycle_counter -= cycle_tables[2][b];
  ed_table[b]();
}

template <int XY>
Z80_INLINE void prefix_xy() {
  ctx.r++;
  const uint8_t b = fetch8();
  // Table 3 holds the whole cost of an index form.
  z80_cycle_counter -= cycle_tables[3][b];
  (XY == 1 ? dd_table : fd_table)[b]();
}

// DD or FD after DD or FD: the last prefix wins. The run is followed here rather than by
// recursion; a runaway run is cut after Z80_MAX_CHAIN prefixes (a count, never the budget), and
// the next step starts on the prefix where it was cut.
template <int XY>
void xy_chain() {
  // dd tracks the latest prefix byte; both tables route a DD second byte to xy_chain<1> and an FD
  // one to xy_chain<2>.
  bool dd = XY == 1;
  for (int run = 2;; ++run) {
    if (run > Z80_MAX_CHAIN) {
      // Steps back onto the last prefix fetched and undoes its R step, so the next step fetches it
      // again.
      ctx.pc = (ctx.pc - 1) & 0xFFFF;
      ctx.r--;
      return;
    }
    ctx.r++;
    const uint8_t b = fetch8();
    z80_cycle_counter -= cycle_tables[3][b];
    if (b == 0xDD || b == 0xFD) {
      // Each extra prefix costs its cycles_xy entry and is otherwise ignored.
      dd = b == 0xDD;
      continue;
    }
    (dd ? dd_table : fd_table)[b]();
    return;
  }
}

template <int XY>
void xy_cb() {
  ctx.r++;
  // The displacement comes before the op byte in DD CB d op. Its address is published in
  // z80_operand_address, where bit_op_body reads it.
  indexed_address<XY>();
  const uint8_t op = fetch8();
  z80_cycle_counter -= cycle_tables[4][op];
  xycb_table[op]();
}

// ED after DD/FD ignores the index prefix.
void xy_ed() { prefix_ed(); }

// ---- unprefixed and index-form instructions -------------------------------------------

template <unsigned OP, int XY>
Z80_INLINE void op_body() {
  // Standard split of the opcode: x selects the block, y and z the operands, and p and q split y
  // for 16-bit forms.
  constexpr unsigned x = OP >> 6, y = (OP >> 3) & 7, z = OP & 7, p = y >> 1, q = y & 1;
  if constexpr (x == 1) {
    // 0x76 sits where LD (HL),(HL) would be.
    if constexpr (OP == 0x76) {
      halt_instruction();
    } else if constexpr (y == 6) {
      const uint32_t a = memory_operand<XY>();
      // With a memory operand the register stays plain H or L, so DD 74 d stores H, not IXH.
      MEM[a] = reg8<z, 0>();
    } else if constexpr (z == 6) {
      const uint32_t a = memory_operand<XY>();
      reg8<y, 0>() = MEM[a];
    } else if constexpr (y != z) {
      // LD r,r with y==z changes nothing and is left empty.
      reg8<y, XY>() = reg8<z, XY>();
    }
  } else if constexpr (x == 2) {
    if constexpr (z == 6) alu<y>(MEM[memory_operand<XY>()]);
    else alu<y>(reg8<z, XY>());
  } else if constexpr (x == 0) {
    if constexpr (z == 0) {
      if constexpr (y == 0) {
      } else if constexpr (y == 1) {
        const uint32_t t = ctx.af;
        ctx.af = ctx.af2;
        ctx.af2 = t;
      } else if constexpr (y == 2) {
        const int8_t e = static_cast<int8_t>(fetch8());
        // B wraps as a byte, so DJNZ with B=0 loops 256 times.
        if (--RB) {
          ctx.pc = (ctx.pc + e) & 0xFFFF;
          charge_extra(OP);
        }
      } else if constexpr (y == 3) {
        jr_with_skip();
      } else {
        const int8_t e = static_cast<int8_t>(fetch8());
        // y 4..7 maps to the conditions NZ, Z, NC, C.
        if (condition<y - 4>()) {
          ctx.pc = (ctx.pc + e) & 0xFFFF;
          charge_extra(OP);
        }
      }
    } else if constexpr (z == 1) {
      // With p=2, pair returns the index register itself, so DD 29 is ADD IX,IX.
      if constexpr (q == 0) pair<p, XY>() = fetch16();
      else add16(xyreg<XY>(), pair<p, XY>());
    } else if constexpr (z == 2) {
      if constexpr (OP == 0x02) MEM[ctx.bc] = RA;
      else if constexpr (OP == 0x12) MEM[ctx.de] = RA;
      else if constexpr (OP == 0x0A) RA = MEM[ctx.bc];
      else if constexpr (OP == 0x1A) RA = MEM[ctx.de];
      else if constexpr (OP == 0x22) {
        const uint32_t nn = fetch16();
        z80_operand_address = nn;
        write16(nn, xyreg<XY>());
      } else if constexpr (OP == 0x2A) {
        const uint32_t nn = fetch16();
        z80_operand_address = nn;
        xyreg<XY>() = read16(nn);
      } else if constexpr (OP == 0x32) {
        const uint32_t nn = fetch16();
        z80_operand_address = nn;
        MEM[nn] = RA;
      } else {
        const uint32_t nn = fetch16();
        z80_operand_address = nn;
        RA = MEM[nn];
      }
    } else if constexpr (z == 3) {
      if constexpr (q == 0) {
        // INC rr and the SP and index forms of DEC rr wrap within 16 bits.
        pair<p, XY>() = (pair<p, XY>() + 1) & 0xFFFF;
      } else if constexpr (XY == 0 && p < 3) {
        dec_pair_with_skip<p>();
      } else {
        pair<p, XY>() = (pair<p, XY>() - 1) & 0xFFFF;
      }
    } else if constexpr (z == 4 || z == 5) {
      if constexpr (y == 6) {
        const uint32_t a = memory_operand<XY>();
        // The address was formed once, so the read and the write use the same (IX+d).
        MEM[a] = z == 4 ? inc8(MEM[a]) : dec8(MEM[a]);
      } else {
        uint8_t& r = reg8<y, XY>();
        r = z == 4 ? inc8(r) : dec8(r);
      }
    } else if constexpr (z == 6) {
      if constexpr (y == 6) {
        const uint32_t a = memory_operand<XY>();
        // The displacement was fetched by memory_operand, so this fetches n, matching DD 36 d n.
        MEM[a] = fetch8();
      } else {
        reg8<y, XY>() = fetch8();
      }
    } else {
      uint8_t& f = RF;
      const uint8_t a = RA;
      if constexpr (y == 0) {
        RA = static_cast<uint8_t>(a << 1 | a >> 7);
        // 0xEC keeps S, Z, bits 5/3 and PV, and clears H and N; C becomes the rotated-out bit.
        f = static_cast<uint8_t>((f & 0xEC) | (a >> 7));
      } else if constexpr (y == 1) {
        RA = static_cast<uint8_t>(a >> 1 | a << 7);
        f = static_cast<uint8_t>((f & 0xEC) | (a & 1));
      } else if constexpr (y == 2) {
        RA = static_cast<uint8_t>(a << 1 | (f & Z80_FLAG_C));
        f = static_cast<uint8_t>((f & 0xEC) | (a >> 7));
      } else if constexpr (y == 3) {
        RA = static_cast<uint8_t>(a >> 1 | (f & Z80_FLAG_C) << 7);
        f = static_cast<uint8_t>((f & 0xEC) | (a & 1));
      } else if constexpr (y == 4) {
        // The shifts move N, H and C to index bits 10, 9 and 8, as daa_entry expects.
        const uint16_t r = z80_daa_results[(f & Z80_FLAG_N) << 9 | (f & Z80_FLAG_H) << 5 | (f & Z80_FLAG_C) << 8 | a];
        ctx.af = r;
      } else if constexpr (y == 5) {
        RA = static_cast<uint8_t>(~a);
        // S, Z, PV and C are kept (0xC5); bits 5/3 follow the new A, and H and N are set.
        f = static_cast<uint8_t>((f & 0xC5) | (RA & 0x28) | Z80_FLAG_H | Z80_FLAG_N);
      } else if constexpr (y == 6) {
        // S, Z and PV are kept; bits 5/3 come from A, C is set, and H and N are cleared.
        f = static_cast<uint8_t>((f & 0xC4) | (a & 0x28) | Z80_FLAG_C);
      } else {
        // C is inverted, H takes the old C, N is cleared, and bits 5/3 come from A.
        f = static_cast<uint8_t>((((f & 0xC5) ^ Z80_FLAG_C) | ((f & Z80_FLAG_C) << 4) | (a & 0x28)));
      }
    }
  } else {  // x == 3
    if constexpr (z == 0) {
      if (condition<y>()) {
        // Taken RET cc costs 6 more.
        ctx.pc = pop16();
        charge_extra(OP);
      }
    } else if constexpr (z == 1) {
      // With q=0, p=3 pops into AF because SP is false.
      if constexpr (q == 0) pair<p, XY, false>() = pop16();
      else if constexpr (p == 0) ctx.pc = pop16();
      else if constexpr (p == 1) {
        uint32_t t = ctx.bc;
        ctx.bc = ctx.bc2;
        ctx.bc2 = t;
        t = ctx.de;
        ctx.de = ctx.de2;
        ctx.de2 = t;
        t = ctx.hl;
        ctx.hl = ctx.hl2;
        ctx.hl2 = t;
      } else if constexpr (p == 2) ctx.pc = xyreg<XY>();
      else ctx.sp = xyreg<XY>();
    } else if constexpr (z == 2) {
      const uint32_t nn = fetch16();
      // JP cc fetches its operand whether or not it jumps, and has no taken-branch extra.
      if (condition<y>()) ctx.pc = nn;
    } else if constexpr (z == 3) {
      if constexpr (y == 0) jp_with_skip();
      else if constexpr (y == 1) prefix_cb();
      else if constexpr (y == 2) {
        const uint8_t n = fetch8();
        // The port's high byte is A, as on the hardware bus.
        port_out(static_cast<uint32_t>(RA) << 8 | n, RA);
        end_of_port_instruction();
      } else if constexpr (y == 3) {
        const uint8_t n = fetch8();
        RA = port_in(static_cast<uint32_t>(RA) << 8 | n);
        end_of_port_instruction();
      } else if constexpr (y == 4) {
        // EX (SP),HL/IX/IY swaps with the word at SP.
        uint32_t& r = xyreg<XY>();
        const uint32_t v = read16(ctx.sp);
        write16(ctx.sp, r);
        r = v;
      } else if constexpr (y == 5) {
        // 0xEB has no index form, so with DD or FD it still swaps DE and HL.
        const uint32_t t = ctx.de;
        ctx.de = ctx.hl;
        ctx.hl = t;
      } else if constexpr (y == 6) {
        // DI clears both flip-flops.
        ctx.iff1 = ctx.iff2 = 0;
      } else {
        ei_instruction();
      }
    } else if constexpr (z == 4) {
      const uint32_t nn = fetch16();
      if (condition<y>()) {
        z80_operand_address = nn;
        // The return address is the byte after the operand.
        push16(ctx.pc);
        ctx.pc = nn;
        charge_extra(OP);
      }
    } else if constexpr (z == 5) {
      if constexpr (q == 0) push16(pair<p, XY, false>());
      else if constexpr (p == 0) {
        const uint32_t nn = fetch16();
        z80_operand_address = nn;
        push16(ctx.pc);
        ctx.pc = nn;
      } else if constexpr (p == 1) prefix_xy<1>();
      else if constexpr (p == 2) prefix_ed();
      else prefix_xy<2>();
    } else if constexpr (z == 6) {
      alu<y>(fetch8());
    } else {
      // RST pushes the address after itself and jumps to y*8.
      push16(ctx.pc);
      ctx.pc = y * 8;
    }
  }
}

template <unsigned OP>
void op_handler() {
  // Also used for DD/FD second bytes that have no index form, which then behave as the plain
  // instruction.
  op_body<OP, 0>();
}

constexpr bool has_index_form(unsigned op) {
  const unsigned x = op >> 6, y = (op >> 3) & 7, z = op & 7;
  // Loads and ALU ops count when they involve H, L or (HL).
  if (x == 1) return op != 0x76 && (y == 4 || y == 5 || y == 6 || z == 4 || z == 5 || z == 6);
  if (x == 2) return z >= 4 && z <= 6;
  // 16-bit forms through HL: ADD HL,rr, LD HL,nn, LD (nn),HL and LD HL,(nn), INC/DEC HL, POP, EX
  // (SP),HL, PUSH, JP (HL) and LD SP,HL.
  switch (op) {
    case 0x09: case 0x19: case 0x29: case 0x39:
    case 0x21: case 0x22: case 0x23: case 0x24: case 0x25: case 0x26:
    case 0x2A: case 0x2B: case 0x2C: case 0x2D: case 0x2E:
    case 0x34: case 0x35: case 0x36:
    case 0xE1: case 0xE3: case 0xE5: case 0xE9: case 0xF9:
      return true;
    default:
      return false;
  }
}

template <unsigned OP, int XY>
void xy_handler() {
  // Index forms add one more R step than the plain handlers reached through DD/FD.
  ctx.r++;
  op_body<OP, XY>();
}

template <unsigned OP, int XY>
constexpr Handler xy_entry() {
  // The handler for each byte after DD (XY 1) or FD (XY 2).
  if constexpr (OP == 0xCB) return &xy_cb<XY>;
  else if constexpr (OP == 0xDD) return &xy_chain<1>;
  else if constexpr (OP == 0xFD) return &xy_chain<2>;
  else if constexpr (OP == 0xED) return &xy_ed;
  else if constexpr (has_index_form(OP)) return &xy_handler<OP, XY>;
  else return &op_handler<OP>;
}

// ---- CB and DD/FD CB ------------------------------------------------------------------

template <unsigned OP, bool INDEXED>
Z80_INLINE void bit_op_body() {
  constexpr unsigned x = OP >> 6, y = (OP >> 3) & 7, z = OP & 7;
  // The indexed forms take their address from xy_cb; the others use HL.
  const uint32_t a = INDEXED ? z80_operand_address : ctx.hl;
  uint8_t v;
  if constexpr (INDEXED || z == 6) v = MEM[a];
  else v = reg8<z, 0>();
  if constexpr (x == 1) {
    // Example: BIT 7 on 0x80 indexes 0x80, giving S; a clear bit indexes 0, giving Z and PV. H is
    // set and C kept.
    RF = static_cast<uint8_t>(z80_bit_test_flags[v & (1u << y)] | Z80_FLAG_H | (RF & Z80_FLAG_C));
    return;
  } else {
    uint8_t r;
    if constexpr (x == 0) {
      unsigned carry;
      r = rotate<y>(v, carry);
      // C is carry_out (0 or 1), with S, Z and P from the result; H and N end up clear.
      RF = static_cast<uint8_t>(z80_sign_zero_parity_flags[r] | carry);
    } else if constexpr (x == 2) {
      r = static_cast<uint8_t>(v & ~(1u << y));
    } else {
      r = static_cast<uint8_t>(v | (1u << y));
    }
    // Indexed forms always write memory, and with z != 6 also copy the result into register z; BIT
    // returned before this.
    if constexpr (INDEXED || z == 6) MEM[a] = r;
    if constexpr (z != 6) reg8<z, 0>() = r;
  }
}

template <unsigned OP>
void cb_handler() {
  bit_op_body<OP, false>();
}

template <unsigned OP>
void xycb_handler() {
  bit_op_body<OP, true>();
}

// ---- ED -------------------------------------------------------------------------------

template <int Y>
Z80_INLINE uint8_t ed_reg_value() {
  // OUT (C) with y=6 writes 0.
  if constexpr (Y == 6) return 0;
  else return reg8<Y, 0>();
}

template <unsigned OP>
void ed_handler() {
  constexpr unsigned y = (OP >> 3) & 7, z = OP & 7, p = y >> 1, q = y & 1;
  if constexpr (OP >= 0x40 && OP < 0x80) {
    if constexpr (z == 0) {
      // The port is the full BC. y=6 only sets flags from the value; S, Z and P come from the
      // value, C is kept, and H and N are cleared.
      const uint8_t v = port_in(ctx.bc);
      if constexpr (y != 6) reg8<y, 0>() = v;
      RF = static_cast<uint8_t>(z80_sign_zero_parity_flags[v] | (RF & Z80_FLAG_C));
      end_of_port_instruction();
    } else if constexpr (z == 1) {
      port_out(ctx.bc, ed_reg_value<y>());
      end_of_port_instruction();
    } else if constexpr (z == 2) {
      const uint32_t hl = ctx.hl, rr = pair<p, 0>(), c = RF & Z80_FLAG_C;
      // q=1 is ADC HL,rr and q=0 is SBC HL,rr. A borrow wraps s above bit 16, so bit 16 still
      // gives C. Example: 0x0000-0x0001 gives 0xFFFFFFFF, setting C and S.
      const uint32_t s = q ? hl + rr + c : hl - rr - c;
      // Overflow at bit 15 moves to PV (bit 2) through the shift by 13.
      const uint32_t overflow = q ? (~(hl ^ rr) & (rr ^ s)) : ((hl ^ rr) & (hl ^ s));
      RF = static_cast<uint8_t>(((s >> 8) & 0x80) | ((s & 0xFFFF) == 0 ? Z80_FLAG_Z : 0) | ((s >> 8) & 0x28) |
                                (((hl ^ rr ^ s) >> 8) & Z80_FLAG_H) | ((overflow >> 13) & Z80_FLAG_PV) |
                                (q ? 0 : Z80_FLAG_N) | ((s >> 16) & Z80_FLAG_C));
      ctx.hl = s & 0xFFFF;
    } else if constexpr (z == 3) {
      const uint32_t nn = fetch16();
      z80_operand_address = nn;
      // p=2 stores HL and p=3 stores SP.
      if constexpr (q == 0) write16(nn, pair<p, 0>());
      else pair<p, 0>() = read16(nn);
    } else if constexpr (z == 4) {
      // Every z==4 byte is NEG, read from the subtract table as 0 - A (old A 0, no carry).
      // Example: A=0x01 gives 0xFF, with C, H, N and S set.
      const unsigned r = (0u - RA) & 0xFF;
      RF = z80_subtract_flags[r];
      RA = static_cast<uint8_t>(r);
    } else if constexpr (z == 5) {
      ctx.pc = pop16();
      // Even y (RETN) restores IFF1 from IFF2, and accepts a pending interrupt at once if that
      // re-enables interrupts.
      if constexpr (q == 0) {
        const bool was_enabled = ctx.iff1 != 0;
        ctx.iff1 = ctx.iff2;
        if (!was_enabled && ctx.iff1 && irq_pending()) z80_accept_interrupt();
      } else {
        // Odd y (RETI) tells the daisy device in service that its routine has returned.
        if (ctx.service_device >= 0 && ctx.service_device < 4) {
          const Z80DaisyEntry& e = ctx.irq[ctx.service_device];
          if (e.interrupt_reti) e.interrupt_reti(e.param);
        }
      }
    } else if constexpr (z == 6) {
      // Example: ED 46 and ED 4E (y 0, 1) select mode 0, ED 56 (y 2) mode 1, and ED 5E (y 3) mode
      // 2.
      ctx.im = (y & 3) == 0 || (y & 3) == 1 ? 0 : (y & 3) == 2 ? 1 : 2;
    } else {
      if constexpr (y == 0) ctx.i = RA;
      else if constexpr (y == 1) {
        ctx.r = RA;
        // R's low seven bits count up with each fetch while bit 7 keeps what was loaded, so bit 7
        // is held apart in r2.
        ctx.r2 = RA & 0x80;
      } else if constexpr (y == 2 || y == 3) {
        RA = y == 2 ? ctx.i : static_cast<uint8_t>((ctx.r & 0x7F) | (ctx.r2 & 0x80));
        // PV copies IFF2, H and N are cleared, and C is kept.
        RF = static_cast<uint8_t>(z80_sign_zero_flags[RA] | (RF & Z80_FLAG_C) | (ctx.iff2 ? Z80_FLAG_PV : 0));
      } else if constexpr (y == 4 || y == 5) {
        const uint8_t m = MEM[ctx.hl];
        const uint8_t a = RA;
        if constexpr (y == 4) {  // RRD
          // Example: A=0x12 and (HL)=0x34 give (HL)=0x23 and A=0x14.
          MEM[ctx.hl] = static_cast<uint8_t>((a & 0x0F) << 4 | m >> 4);
          RA = static_cast<uint8_t>((a & 0xF0) | (m & 0x0F));
        } else {  // RLD
          MEM[ctx.hl] = static_cast<uint8_t>(((m << 4) & 0xF0) | (a & 0x0F));
          RA = static_cast<uint8_t>((a & 0xF0) | m >> 4);
        }
        RF = static_cast<uint8_t>(z80_sign_zero_parity_flags[RA] | (RF & Z80_FLAG_C));
      }
    }
  } else if constexpr (OP >= 0xA0 && OP < 0xC0 && z < 4) {
    // y 4..7 are LDI, LDD, LDIR and LDDR; bit 0 picks decrement and bit 1 repeat. A step of 0xFFFF
    // subtracts 1 under the mask.
    constexpr bool dec = y & 1, repeat = y & 2;
    constexpr uint32_t step = dec ? 0xFFFF : 1;
    if constexpr (z == 0) {  // LDI LDD LDIR LDDR
      MEM[ctx.de] = MEM[ctx.hl];
      // Keeps S, Z, bits 5/3 and C, and clears H, PV and N; PV is then set while BC is nonzero.
      RF &= 0xE9;
      ctx.hl = (ctx.hl + step) & 0xFFFF;
      ctx.de = (ctx.de + step) & 0xFFFF;
      ctx.bc = (ctx.bc - 1) & 0xFFFF;
      if (ctx.bc) {
        RF |= Z80_FLAG_PV;
        if constexpr (repeat) {
          // Each repeat is a separate instruction: PC returns to the ED, and the run loop fetches
          // it again.
          ctx.pc = (ctx.pc - 2) & 0xFFFF;
          charge_extra(OP);
        }
      }
    } else if constexpr (z == 1) {  // CPI CPD CPIR CPDR
      const unsigned a = RA, v = MEM[ctx.hl], r = a - v;
      ctx.hl = (ctx.hl + step) & 0xFFFF;
      ctx.bc = (ctx.bc - 1) & 0xFFFF;
      // r may wrap; only its low byte sets S and Z. H comes from the xor, N is set, PV means BC is
      // not zero, and C is kept.
      RF = static_cast<uint8_t>(z80_sign_zero_flags[r & 0xFF] | (RF & Z80_FLAG_C) | ((a ^ v ^ r) & Z80_FLAG_H) |
                                Z80_FLAG_N | (ctx.bc ? Z80_FLAG_PV : 0));
      if constexpr (repeat) {
        // The repeat stops on a match or when BC reaches 0.
        if (ctx.bc && !(RF & Z80_FLAG_Z)) {
          ctx.pc = (ctx.pc - 2) & 0xFFFF;
          charge_extra(OP);
        }
      }
    } else {  // INI IND INIR INDR / OUTI OUTD OTIR OTDR
      // B is decremented first, so the port's high byte is the new B.
      RB = static_cast<uint8_t>(RB - 1);
      if constexpr (z == 2) {
        MEM[ctx.hl] = port_in(ctx.bc);
      } else {
        port_out(ctx.bc, MEM[ctx.hl]);
      }
      ctx.hl = (ctx.hl + step) & 0xFFFF;
      // Only N and Z (B reached 0) are set; the other flags are cleared.
      RF = static_cast<uint8_t>(Z80_FLAG_N | (RB == 0 ? Z80_FLAG_Z : 0));
      if constexpr (repeat) {
        if (RB) {
          ctx.pc = (ctx.pc - 2) & 0xFFFF;
          charge_extra(OP);
        }
      }
      // Runs after the PC rewind, so a deferred interrupt returns to the repeating instruction.
      end_of_port_instruction();
    }
  }
  // every other second byte does nothing
}

#define Z80_OP_ENTRY(n) &op_handler<(n)>,
#define Z80_CB_ENTRY(n) &cb_handler<(n)>,
#define Z80_ED_ENTRY(n) &ed_handler<(n)>,
#define Z80_DD_ENTRY(n) xy_entry<(n), 1>(),
#define Z80_FD_ENTRY(n) xy_entry<(n), 2>(),
#define Z80_XYCB_ENTRY(n) &xycb_handler<(n)>,

// ei_instruction uses this table. The run loop uses the switch instead, so op_body is inlined
// there.
const Handler op_table[256] = {Z80_REP256(Z80_OP_ENTRY, 0)};
const Handler cb_table[256] = {Z80_REP256(Z80_CB_ENTRY, 0)};
const Handler ed_table[256] = {Z80_REP256(Z80_ED_ENTRY, 0)};
// Each entry is chosen by xy_entry at compile time.
const Handler dd_table[256] = {Z80_REP256(Z80_DD_ENTRY, 0)};
const Handler fd_table[256] = {Z80_REP256(Z80_FD_ENTRY, 0)};
const Handler xycb_table[256] = {Z80_REP256(Z80_XYCB_ENTRY, 0)};

}  // namespace

// ---- interrupts -----------------------------------------------------------------------

namespace {

// Accepts a maskable interrupt if IFF1 allows (from z80_set_irq_line, EI and RETN).
void z80_accept_interrupt() {
  // A refusal leaves the request in place, to be retried by EI, RETN or the next line change.
  if (!ctx.iff1) return;
  // A cut run of EIs accepts the interrupt itself when it completes.
  if (ctx.ei_chain && ctx.pc == ctx.ei_chain_pc) return;
  // Marks that the next instruction has no previous instruction.
  ctx.prvpc = 0xFFFFFFFF;
  if (ctx.halt) {
    ctx.halt = 0;
    // Steps past HALT, as accept_nmi does.
    ctx.pc = (ctx.pc + 1) & 0xFFFF;
  }
  int vector;
  if (ctx.daisy_count > 0) {
    // With a daisy chain only a requesting device is served, and IFF1 and IFF2 stay as they are.
    if (ctx.request_device < 0) return;
    ctx.iff1 = ctx.iff2 = 0;
    // The device number is masked to the four slots in the record.
    const Z80DaisyEntry& e = ctx.irq[ctx.request_device & 3];
    vector = e.interrupt_entry ? e.interrupt_entry(e.param) : 0xFF;
    // The request is consumed; z80_set_irq_line sets it again on the next change.
    ctx.request_device = -1;
  } else {
    ctx.iff1 = ctx.iff2 = 0;
    vector = acknowledge_vector();
  }
  const unsigned char* t0 = cycle_tables[0];
  const unsigned char* tx = cycle_tables[5];
  if (ctx.im == 1) {
    push16(ctx.pc);
    ctx.pc = 0x0038;
    // Example with default tables: 11 (RST 38h) + 2 = 13 extra cycles.
    ctx.extra_cycles += t0[0xFF] + tx[0xFF];
  } else if (ctx.im == 2) {
    const uint32_t address = (static_cast<uint32_t>(ctx.i) << 8) | (vector & 0xFF);
    push16(ctx.pc);
    ctx.pc = read16(address);
    ctx.extra_cycles += t0[0xCD];
  } else {
    // In IM 0, bits 16-23 of the vector name the instruction. JP (0xC3) jumps without a push and
    // CALL (0xCD) pushes.
    const unsigned instruction = (static_cast<unsigned>(vector) >> 16) & 0xFF;
    if (instruction == 0xC3) {
      ctx.pc = vector & 0xFFFF;
      ctx.extra_cycles += t0[0xC3] + tx[0xFF];
    } else if (instruction == 0xCD) {
      push16(ctx.pc);
      ctx.pc = vector & 0xFFFF;
      ctx.extra_cycles += t0[0xCD] + tx[0xFF];
    } else {
      push16(ctx.pc);
      // Anything else acts as an RST: only bits 3-5 are used, and the cost is the matching RST
      // opcode's. Example: 0xFF gives 0x0038.
      ctx.pc = vector & 0x38;
      ctx.extra_cycles += t0[0xC7 + (vector & 0x38)] + tx[0xFF];
    }
  }
}

}  // namespace

void z80_set_irq_line(int line, int state) {
  if (line == Z80_NMI_LINE) {
    // NMI reacts to changes only; repeating the same state does nothing.
    if (static_cast<uint8_t>(state) == ctx.nmi_state) return;
    ctx.nmi_state = static_cast<uint8_t>(state);
    // Only a change to nonzero triggers the NMI.
    if (state == 0) return;
    if (in_port) deferred_nmi = true;
    else accept_nmi();
    return;
  }
  // The maskable line is a level: it is stored whatever the state.
  ctx.irq_state = static_cast<uint8_t>(state);
  if (state == 0) return;
  if (ctx.daisy_count == 0) {
    if (in_port) deferred_irq = true;
    else z80_accept_interrupt();
    return;
  }
  // The callback returns device<<8 | new state; without a callback, -1 gives a negative device.
  const int r = ctx.irq_callback ? ctx.irq_callback(line) : -1;
  const int device = r >> 8;
  if (device < 0 || device >= ctx.daisy_count) return;  // not an installed device
  const uint8_t new_state = static_cast<uint8_t>(r & 0xFF);
  if (ctx.int_state[device] == new_state) return;
  ctx.int_state[device] = new_state;
  ctx.request_device = ctx.service_device = -1;
  // Bit 1 marks in service and bit 0 requesting. After the scan, service_device is the
  // highest-numbered device in service, and request_device the highest-numbered requester at or
  // after it, or -1.
  for (int i = 0; i < ctx.daisy_count; ++i) {
    if (ctx.int_state[i] & 2) {
      ctx.request_device = -1;
      ctx.service_device = static_cast<int8_t>(i);
    }
    if (ctx.int_state[i] & 1) ctx.request_device = static_cast<int8_t>(i);
  }
  if (ctx.request_device >= 0) {
    if (in_port) deferred_irq = true;
    else z80_accept_interrupt();
  }
}

void z80_set_irq_callback(Z80IrqCallback callback) { ctx.irq_callback = callback; }

// ---- run loop -------------------------------------------------------------------------

#define Z80_CASE(n) \
  case (n):         \
    op_body<(n), 0>(); \
    break;

int z80_execute(int cycles) {
  // Cycles from interrupts accepted between steps come off this step's budget.
  z80_cycle_counter = cycles - ctx.extra_cycles;
  ctx.extra_cycles = 0;
  // Runs at least one instruction even when the budget is zero or below.
  do {
    ctx.prvpc = ctx.pc;
    ctx.r++;
    const unsigned op = MEM[ctx.pc];
    ctx.pc = (ctx.pc + 1) & 0xFFFF;
    // The base cost is charged before the instruction runs, so idle skips and EI see the counter
    // after it.
    z80_cycle_counter -= cycle_tables[0][op];
    switch (op) { Z80_REP256(Z80_CASE, 0) }
  } while (z80_cycle_counter > 0);
  z80_cycle_counter -= ctx.extra_cycles;
  ctx.extra_cycles = 0;
  // Can exceed the requested count: ending at -3 from 100 reports 103.
  return cycles - z80_cycle_counter;
}

// ---- set-up and state -----------------------------------------------------------------

void z80_init(int) {
  // The large tables are built once and kept until z80_free_tables. If only one allocation exists,
  // both are freed and rebuilt.
  if (!z80_add_flags || !z80_subtract_flags) {
    std::free(z80_add_flags);
    std::free(z80_subtract_flags);
    z80_add_flags = static_cast<uint8_t*>(std::malloc(2 * 256 * 256));
    z80_subtract_flags = static_cast<uint8_t*>(std::malloc(2 * 256 * 256));
    if (!z80_add_flags || !z80_subtract_flags) {
      // Without the tables no ADD or SUB could run.
      std::raise(SIGABRT);
      return;
    }
    for (unsigned c = 0; c < 2; ++c) {
      for (unsigned old = 0; old < 256; ++old) {
        for (unsigned now = 0; now < 256; ++now) {
          const unsigned index = c << 16 | old << 8 | now;
          const unsigned sz = (now & 0x80) | (now == 0 ? Z80_FLAG_Z : 0);
          unsigned f = sz;
          // The operand recovered from the result: result - old - carry.
          const unsigned da = (now - old - c) & 0xFF;
          if (c == 0) {
            // A carry out of bit 3 shows as a smaller low nibble. With carry in, an equal nibble
            // also counts: 0x0F+0x00+1 gives 0x10.
            if ((now & 0x0F) < (old & 0x0F)) f |= Z80_FLAG_H;
            if (now < old) f |= Z80_FLAG_C;
          } else {
            if ((now & 0x0F) <= (old & 0x0F)) f |= Z80_FLAG_H;
            if (now <= old) f |= Z80_FLAG_C;
          }
          // Overflow when old A and the operand share a sign and the result's sign differs.
          if ((da ^ old ^ 0x80) & (da ^ now) & 0x80) f |= Z80_FLAG_PV;
          z80_add_flags[index] = static_cast<uint8_t>(f);

          f = sz | Z80_FLAG_N;
          // The subtracted operand recovered: old - result - carry.
          const unsigned ds = (old - now - c) & 0xFF;
          if (c == 0) {
            if ((now & 0x0F) > (old & 0x0F)) f |= Z80_FLAG_H;
            if (now > old) f |= Z80_FLAG_C;
          } else {
            if ((now & 0x0F) >= (old & 0x0F)) f |= Z80_FLAG_H;
            if (now >= old) f |= Z80_FLAG_C;
          }
          // Overflow when old A and the operand differ in sign and the result's sign differs from
          // old A.
          if ((ds ^ old) & (old ^ now) & 0x80) f |= Z80_FLAG_PV;
          z80_subtract_flags[index] = static_cast<uint8_t>(f);
        }
      }
    }
  }
  // The small tables are rebuilt on every call.
  for (unsigned v = 0; v < 256; ++v) {
    unsigned bits = 0;
    for (unsigned t = v; t; t >>= 1) bits += t & 1;
    const uint8_t sz = static_cast<uint8_t>((v & 0x80) | (v == 0 ? Z80_FLAG_Z : 0));
    z80_sign_zero_flags[v] = sz;
    z80_bit_test_flags[v] = static_cast<uint8_t>((v & 0x80) | (v == 0 ? Z80_FLAG_Z | Z80_FLAG_PV : 0));
    z80_sign_zero_parity_flags[v] = static_cast<uint8_t>(sz | ((bits & 1) == 0 ? Z80_FLAG_PV : 0));
    z80_increment_flags[v] =
        static_cast<uint8_t>(sz | (v == 0x80 ? Z80_FLAG_PV : 0) | ((v & 0x0F) == 0 ? Z80_FLAG_H : 0));
    z80_decrement_flags[v] = static_cast<uint8_t>(sz | Z80_FLAG_N | (v == 0x7F ? Z80_FLAG_PV : 0) |
                                                  ((v & 0x0F) == 0x0F ? Z80_FLAG_H : 0));
  }
}

void z80_free_tables() {
  std::free(z80_add_flags);
  std::free(z80_subtract_flags);
  // Nulled so a later z80_init rebuilds them.
  z80_add_flags = nullptr;
  z80_subtract_flags = nullptr;
}

void z80_reset(const Z80DaisyEntry* list) {
  std::memset(&ctx, 0, sizeof ctx);
  ctx.af = 0x0040;
  ctx.ix = ctx.iy = 0xFFFF;
  ctx.request_device = ctx.service_device = -1;
  in_port = deferred_nmi = deferred_irq = false;
  // The list ends at an entry whose param is -1, with at most four devices. Each entry is copied
  // and its reset called; a null list or an immediate terminator leaves no chain.
  if (list && list[0].param != -1) {
    for (int i = 0; i < 4; ++i) {
      ctx.irq[i] = list[i];
      if (list[i].reset) list[i].reset(list[i].param);
      ctx.daisy_count++;
      if (i + 1 < 4 && list[i + 1].param == -1) break;
    }
  }
}

void z80_spend_cycles(int cycles) {
  if (cycles < 1) return;
  // Rounds up to 4-cycle units and advances R once per unit, like HALT. Example: 6 cycles cost 8
  // and add 2 to R.
  const int k = cycles / 4 + (cycles % 4 != 0);
  ctx.r = static_cast<uint8_t>(ctx.r + k);
  z80_cycle_counter -= 4 * k;
}

int z80_read_context(void* destination) {
  // A null destination only reports the size, so callers can size their buffer first.
  if (destination) std::memcpy(destination, &ctx, sizeof ctx);
  return static_cast<int>(sizeof ctx);
}

void z80_write_context(const void* source) {
  if (!source) return;
  // Copies the raw record; in_port and the deferred flags aren't part of it.
  std::memcpy(&ctx, source, sizeof ctx);
}

const unsigned char* z80_cycle_table(int index) {
  // Only tables 0-4 can be read back.
  if (index < 0 || index > 4) return nullptr;
  return cycle_tables[index];
}

void z80_set_cycle_table(int index, unsigned char* table) {
  if (index < 0 || index > 5 || !table) return;
  // The pointer itself is stored, not a copy.
  cycle_tables[index] = table;
}

unsigned z80_get_reg(int index) {
  if (index <= Z80_REG_STACK0) {
    // Index Z80_REG_STACK0 reads the word at SP, one below it the word at SP+2, and so on. A word
    // reaching past 0xFFFF reads as 0.
    const long long k = static_cast<long long>(Z80_REG_STACK0) - index;
    const long long address = static_cast<long long>(ctx.sp) + 2 * k;
    if (address > 0xFFFE) return 0;
    return MEM[address] | static_cast<unsigned>(MEM[address + 1]) << 8;
  }
  switch (index) {
    // The mask turns the 0xFFFFFFFF no-previous marker into 0xFFFF.
    case Z80_REG_PREVIOUS_PC: return ctx.prvpc & 0xFFFF;
    case Z80_REG_PC_WORD: return ctx.pc;
    case Z80_REG_SP_WORD: return ctx.sp;
    case Z80_REG_PC: return ctx.pc;
    case Z80_REG_SP: return ctx.sp;
    case Z80_REG_AF: return ctx.af;
    case Z80_REG_BC: return ctx.bc;
    case Z80_REG_DE: return ctx.de;
    case Z80_REG_HL: return ctx.hl;
    case Z80_REG_IX: return ctx.ix;
    case Z80_REG_IY: return ctx.iy;
    case Z80_REG_AF2: return ctx.af2;
    case Z80_REG_BC2: return ctx.bc2;
    case Z80_REG_DE2: return ctx.de2;
    case Z80_REG_HL2: return ctx.hl2;
    case Z80_REG_R: return (ctx.r & 0x7F) | (ctx.r2 & 0x80);
    case Z80_REG_I: return ctx.i;
    case Z80_REG_IM: return ctx.im;
    case Z80_REG_IFF1: return ctx.iff1;
    case Z80_REG_IFF2: return ctx.iff2;
    case Z80_REG_HALT: return ctx.halt;
    case Z80_REG_NMI_STATE: return ctx.nmi_state;
    case Z80_REG_IRQ_STATE: return ctx.irq_state;
    case Z80_REG_DC0: case Z80_REG_DC1: case Z80_REG_DC2: case Z80_REG_DC3:
      return ctx.int_state[index - Z80_REG_DC0];
    // Bit 16 carries the flag, and the low 16 bits the PC where the cut run resumes.
    case Z80_REG_EI_CHAIN: return ctx.ei_chain ? 0x10000u | ctx.ei_chain_pc : 0u;
    default: return 0;
  }
}

void z80_set_reg(int index, unsigned value) {
  if (index <= Z80_REG_STACK0) {
    const long long k = static_cast<long long>(Z80_REG_STACK0) - index;
    const long long address = static_cast<long long>(ctx.sp) + 2 * k;
    if (address > 0xFFFE) return;
    MEM[address] = static_cast<uint8_t>(value);
    MEM[address + 1] = static_cast<uint8_t>(value >> 8);
    return;
  }
  // Word registers keep the low 16 bits and byte registers the low 8.
  const uint32_t w = value & 0xFFFF;
  const uint8_t b = static_cast<uint8_t>(value);
  switch (index) {
    case Z80_REG_PC: case Z80_REG_PC_WORD: ctx.pc = w; break;
    case Z80_REG_SP: case Z80_REG_SP_WORD: ctx.sp = w; break;
    case Z80_REG_AF: ctx.af = w; break;
    case Z80_REG_BC: ctx.bc = w; break;
    case Z80_REG_DE: ctx.de = w; break;
    case Z80_REG_HL: ctx.hl = w; break;
    case Z80_REG_IX: ctx.ix = w; break;
    case Z80_REG_IY: ctx.iy = w; break;
    case Z80_REG_AF2: ctx.af2 = w; break;
    case Z80_REG_BC2: ctx.bc2 = w; break;
    case Z80_REG_DE2: ctx.de2 = w; break;
    case Z80_REG_HL2: ctx.hl2 = w; break;
    case Z80_REG_R:
      ctx.r = b;
      ctx.r2 = b & 0x80;
      break;
    case Z80_REG_I: ctx.i = b; break;
    // Any byte is accepted; z80_accept_interrupt treats values other than 1 and 2 as mode 0.
    case Z80_REG_IM: ctx.im = b; break;
    case Z80_REG_IFF1: ctx.iff1 = b; break;
    case Z80_REG_IFF2: ctx.iff2 = b; break;
    case Z80_REG_HALT: ctx.halt = b; break;
    // The lines go through the line entry, which may take an interrupt at once: a restore sets
    // them after the registers the acceptance reads (IFF1, IM, I, HALT, PC, SP).
    case Z80_REG_NMI_STATE: z80_set_irq_line(Z80_NMI_LINE, static_cast<int>(value)); break;
    case Z80_REG_IRQ_STATE: z80_set_irq_line(Z80_IRQ_LINE, static_cast<int>(value)); break;
    case Z80_REG_DC0: case Z80_REG_DC1: case Z80_REG_DC2: case Z80_REG_DC3:
      ctx.int_state[index - Z80_REG_DC0] = b;
      break;
    case Z80_REG_EI_CHAIN:
      // Bit 16 of the value is the flag; the PC is kept only when the flag is set.
      ctx.ei_chain = (value >> 16) & 1;
      ctx.ei_chain_pc = static_cast<uint16_t>(ctx.ei_chain ? w : 0);
      break;
    default: break;
  }
}

// ---- debugger helpers -----------------------------------------------------------------

const char* z80_describe(const Z80Context* context, int query) {
  static char buffers[32][48];
  static unsigned next;
  static const unsigned char rows[27] = {1,  2,  3,  4,  5,  6,  255, 7,  8,  9,  10, 11, 12, 255,
                                         13, 14, 15, 16, 17, 255, 19, 20, 21, 22, 23, 24, 0};
  static const unsigned char layout[20] = {27, 0, 53, 4, 0, 0, 26, 22, 27, 5, 53, 8, 27, 14, 53, 8, 0, 23, 80, 1};
  // A null context describes the live record.
  const Z80Context& c = context ? *context : ctx;
  char* buffer = buffers[next];
  // Each call takes the next of 32 rotating buffers, so a returned string stays intact for the
  // next 31 calls.
  next = (next + 1) % 32;
  buffer[0] = '\0';
  const size_t n = sizeof buffers[0];
  switch (query) {
    case 1: std::snprintf(buffer, n, "PC:%04X", c.pc & 0xFFFF); break;
    case 2: std::snprintf(buffer, n, "SP:%04X", c.sp & 0xFFFF); break;
    case 3: std::snprintf(buffer, n, "AF:%04X", c.af & 0xFFFF); break;
    case 4: std::snprintf(buffer, n, "BC:%04X", c.bc & 0xFFFF); break;
    case 5: std::snprintf(buffer, n, "DE:%04X", c.de & 0xFFFF); break;
    case 6: std::snprintf(buffer, n, "HL:%04X", c.hl & 0xFFFF); break;
    case 7: std::snprintf(buffer, n, "IX:%04X", c.ix & 0xFFFF); break;
    case 8: std::snprintf(buffer, n, "IY:%04X", c.iy & 0xFFFF); break;
    case 9: std::snprintf(buffer, n, "AF'%04X", c.af2 & 0xFFFF); break;
    case 10: std::snprintf(buffer, n, "BC'%04X", c.bc2 & 0xFFFF); break;
    case 11: std::snprintf(buffer, n, "DE'%04X", c.de2 & 0xFFFF); break;
    case 12: std::snprintf(buffer, n, "HL'%04X", c.hl2 & 0xFFFF); break;
    case 13: std::snprintf(buffer, n, "R:%02X", (c.r & 0x7F) | (c.r2 & 0x80)); break;
    case 14: std::snprintf(buffer, n, "I:%02X", c.i); break;
    case 15: std::snprintf(buffer, n, "IM:%X", c.im); break;
    case 16: std::snprintf(buffer, n, "IFF1:%X", c.iff1); break;
    case 17: std::snprintf(buffer, n, "IFF2:%X", c.iff2); break;
    case 18: std::snprintf(buffer, n, "HALT:%X", c.halt); break;
    case 19: std::snprintf(buffer, n, "NMI:%X", c.nmi_state); break;
    case 20: std::snprintf(buffer, n, "IRQ:%X", c.irq_state); break;
    case 21: case 22: case 23: case 24: {
      const int device = query - 21;
      // Whether a DC entry is printed depends on the live record's daisy count, even when another
      // context is given.
      if (ctx.daisy_count > device) std::snprintf(buffer, n, "DC%d:%X", device, c.int_state[device]);
      break;
    }
    case 128: {
      const unsigned f = c.af & 0xFF;
      std::snprintf(buffer, n, "%c%c%c%c%c%c%c%c", f & 0x80 ? 'S' : '.', f & 0x40 ? 'Z' : '.',
                    f & 0x20 ? '5' : '.', f & 0x10 ? 'H' : '.', f & 0x08 ? '3' : '.', f & 0x04 ? 'P' : '.',
                    f & 0x02 ? 'N' : '.', f & 0x01 ? 'C' : '.');
      break;
    }
    case 129: return "Z80";
    case 130: return "Zilog Z80";
    case 131: return "3.3";
    case 132: return "Emulator/vexa/z80/z80";
    case 133: return "Z80 interpreter of the corvane project";
    // The two byte tables are returned as raw pointers for the caller to interpret.
    case 134: return reinterpret_cast<const char*>(rows);
    case 135: return reinterpret_cast<const char*>(layout);
    default: break;
  }
  // Unknown queries return an empty string.
  return buffer;
}

int z80_disassemble(char* buffer, unsigned address) {
  // The buffer needs at least 4 bytes: "$" and two hex digits of the byte at the address. Every
  // address is reported as a one-byte instruction.
  std::snprintf(buffer, 4, "$%02X", z80_memory[address & 0xFFFF]);
  return 1;
}
