// 68000 instruction handlers and the opcode handler table they are reached through.
// Each handler has its instruction, size and addressing modes fixed as template arguments; only register
// numbers are taken from the opcode word at run time.
#include <climits>
#include <initializer_list>
#include <type_traits>
#include <utility>

#include "m68000_internal.h"

namespace m68k {
namespace {

// Effective-address modes. PI7 and PD7 are (A7)+ and -(A7), which step A7 by 2 for a byte.
enum Mode : int {
  // Each enumerator's value indexes the ByMode cost arrays, and kModeCount sizes them. kModeBits,
  // not this order, gives each mode its opcode bits.
  DN,     // Dn
  AN,     // An
  AI,     // (An)
  PI,     // (An)+
  PD,     // -(An)
  DISP,   // d16(An)
  INDEX,  // d8(An,Xn)
  AW,     // abs.W
  AL,     // abs.L
  PCD,    // d16(PC)
  PCX,    // d8(PC,Xn)
  IM,     // #imm
  // A7 byte modes have their own rows that fix all six EA bits. For word and long sizes the
  // general PI and PD rows serve A7, because their step is already even.
  PI7,    // (A7)+
  PD7,    // -(A7)
  kModeCount
};

// All-ones mask for an operand of S bytes (1, 2 or 4).
template <int S>
constexpr uint32_t MASK = S == 1 ? 0xFFu : S == 2 ? 0xFFFFu : 0xFFFFFFFFu;
// Shift that brings the top bit of a value of size S to bit 7.
template <int S>
constexpr int NSH = S == 1 ? 0 : S == 2 ? 8 : 24;

// Sign-extends the low S bytes to 32 bits: sext<1>(0xFE) gives 0xFFFFFFFE. A long passes through
// unchanged.
template <int S>
inline uint32_t sext(uint32_t v) {
  if constexpr (S == 1) return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(v)));
  else if constexpr (S == 2) return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(v)));
  else return v;
}

// Picks the page-or-bus read of the right size at compile time, so each handler makes a single
// call.
template <int S>
inline uint32_t rd(uint32_t a) {
  if constexpr (S == 1) return m68000_read8(a);
  else if constexpr (S == 2) return m68000_read16(a);
  else return m68000_read32(a);
}
// Picks the write of the right size; every write goes to the bus functions with the address
// masked.
template <int S>
inline void wr(uint32_t a, uint32_t v) {
  if constexpr (S == 1) m68000_write8(a, v);
  else if constexpr (S == 2) m68000_write16(a, v);
  else m68000_write32(a, v);
}

// Reference to A7, the active stack pointer, so pushes and pops update it in place.
inline uint32_t& A7() { return C.regs[15]; }
// Register field in opcode bits 9-11.
inline uint32_t RX() { return (C.opcode >> 9) & 7; }
// Register field in opcode bits 0-2.
inline uint32_t RY() { return C.opcode & 7; }

// Writes a data register at the operand size and keeps the bits above it: set_d<1>(r, 0xAB) on
// 0x12345678 leaves 0x123456AB. A long write replaces all 32 bits.
template <int S>
inline void set_d(uint32_t r, uint32_t v) {
  if constexpr (S == 4) C.regs[r] = v;
  else C.regs[r] = (C.regs[r] & ~MASK<S>) | (v & MASK<S>);
}

// Address of a memory operand. It applies the (An)+ and -(An) side effects and consumes extension
// words, so it must be called once per operand, in the order the extension words appear.
template <int M, int S>
inline uint32_t ea_addr(uint32_t reg) {
  // Byte pushes and pops on A7 step by 2 to keep the stack even; every other register steps by the
  // operand size.
  constexpr uint32_t step = (S == 1 && (M == PI7 || M == PD7)) ? 2 : S;
  if constexpr (M == AI) {
    return C.regs[8 + reg];
  } else if constexpr (M == PI || M == PI7) {
    uint32_t a = C.regs[8 + reg];
    C.regs[8 + reg] = a + step;
    return a;
  } else if constexpr (M == PD || M == PD7) {
    uint32_t a = C.regs[8 + reg] - step;
    C.regs[8 + reg] = a;
    return a;
  } else if constexpr (M == DISP) {
    uint32_t d = sext<2>(m68000_fetch16());
    return C.regs[8 + reg] + d;
  } else if constexpr (M == INDEX) {
    uint32_t w = m68000_fetch16();
    return C.regs[8 + reg] + m68000_index_offset(w);
  } else if constexpr (M == AW) {
    return sext<2>(m68000_fetch16());
  } else if constexpr (M == AL) {
    return m68000_fetch32();
  } else if constexpr (M == PCD) {
    uint32_t base = C.pc;
    return base + sext<2>(m68000_fetch16());
  } else {
    static_assert(M == PCX, "mode has no address");
    uint32_t base = C.pc;
    uint32_t w = m68000_fetch16();
    return base + m68000_index_offset(w);
  }
}

// A byte immediate still takes a whole extension word, of which only the low byte is kept; a long
// takes two words.
template <int S>
inline uint32_t fetch_imm() {
  if constexpr (S == 4) return m68000_fetch32();
  else if constexpr (S == 2) return m68000_fetch16();
  else return m68000_fetch16() & 0xFF;
}

// Register sources are masked to the size, so an address register read as a word gives its low 16
// bits.
template <int M, int S>
inline uint32_t read_ea(uint32_t reg) {
  if constexpr (M == DN) return C.regs[reg] & MASK<S>;
  else if constexpr (M == AN) return C.regs[8 + reg] & MASK<S>;
  else if constexpr (M == IM) return fetch_imm<S>();
  else return rd<S>(ea_addr<M, S>(reg));
}

// Read-modify-write of a data register or memory destination: one address, one read, one write.
template <int M, int S, class F>
inline void rmw(uint32_t reg, F f) {
  // A data-register destination never touches memory. In memory, the single address computation
  // makes (An)+ and -(An) step only once although the operand is both read and written.
  if constexpr (M == DN) {
    set_d<S>(reg, f(C.regs[reg] & MASK<S>));
  } else {
    uint32_t a = ea_addr<M, S>(reg);
    uint32_t r = f(rd<S>(a));
    wr<S>(a, r);
  }
}

// ---- flags ----

template <int S>
inline void flags_nz(uint32_t r) {  // r masked to the size
  // N is held at bit 7: shifting by NSH brings the size's top bit there, so the word 0x8000 sets
  // it. Z is the value itself, tested against 0. V and C are cleared and X is left as it was.
  C.ccr_n = r >> NSH<S>;
  C.ccr_nonzero = r;
  C.ccr_v = 0;
  C.ccr_c = 0;
}

// X is held at bit 8 of ccr_x; this returns it as 0 or 1.
inline uint32_t xbit() { return (C.ccr_x >> 8) & 1; }

// Byte and word sums stay unmasked in t, so one shift puts the carry at bit 8 (C and X) and the
// sign at bit 7 (N) of the same value. ADD.B 0x80 + 0x80 gives t = 0x100: C and X set, N clear, V
// set from (s^t)&(d^t) = 0x180, and Z set.
template <int S, bool X>
inline uint32_t do_add(uint32_t s, uint32_t d) {
  const uint32_t xin = X ? xbit() : 0;
  uint32_t r;
  if constexpr (S != 4) {
    constexpr int sh = S == 1 ? 0 : 8;
    uint32_t t = d + s + xin;
    C.ccr_x = C.ccr_n = C.ccr_c = t >> sh;
    C.ccr_v = ((s ^ t) & (d ^ t)) >> sh;
    r = t & MASK<S>;
  } else {
    r = d + s + xin;
    C.ccr_n = r >> 24;
    C.ccr_v = ((s ^ r) & (d ^ r)) >> 24;
    C.ccr_x = C.ccr_c = ((s & d) | (~r & (s | d))) >> 23;
  }
  // ADDX only ever clears Z, so a chain over several words ends with Z set only when every part
  // was zero.
  if constexpr (X) C.ccr_nonzero |= r;
  else C.ccr_nonzero = r;
  return r;
}

template <int S, bool X>
inline uint32_t do_sub(uint32_t s, uint32_t d) {
  const uint32_t xin = X ? xbit() : 0;
  uint32_t r;
  if constexpr (S != 4) {
    constexpr int sh = S == 1 ? 0 : 8;
    uint32_t t = d - s - xin;
    C.ccr_x = C.ccr_n = C.ccr_c = t >> sh;
    C.ccr_v = ((s ^ d) & (t ^ d)) >> sh;
    r = t & MASK<S>;
  } else {
    r = d - s - xin;
    C.ccr_n = r >> 24;
    C.ccr_v = ((s ^ d) & (r ^ d)) >> 24;
    C.ccr_x = C.ccr_c = ((s & r) | (~d & (s | r))) >> 23;
  }
  if constexpr (X) C.ccr_nonzero |= r;
  else C.ccr_nonzero = r;
  return r;
}

// Subtraction for flags only. X is untouched and no result is returned.
template <int S>
inline void do_cmp(uint32_t s, uint32_t d) {
  if constexpr (S != 4) {
    constexpr int sh = S == 1 ? 0 : 8;
    uint32_t t = d - s;
    C.ccr_n = C.ccr_c = t >> sh;
    C.ccr_v = ((s ^ d) & (t ^ d)) >> sh;
    C.ccr_nonzero = t & MASK<S>;
  } else {
    uint32_t r = d - s;
    C.ccr_n = r >> 24;
    C.ccr_v = ((s ^ d) & (r ^ d)) >> 24;
    C.ccr_c = ((s & r) | (~d & (s | r))) >> 23;
    C.ccr_nonzero = r;
  }
}

// Computes 0 - d - X. C and X are set for any nonzero d or X. V is set only when d and the result
// both have the top bit set, as for the byte 0x80.
template <int S, bool X>
inline uint32_t do_neg(uint32_t d) {
  const uint32_t xin = X ? xbit() : 0;
  uint32_t r;
  if constexpr (S != 4) {
    constexpr int sh = S == 1 ? 0 : 8;
    uint32_t t = 0 - d - xin;
    C.ccr_x = C.ccr_n = C.ccr_c = t >> sh;
    C.ccr_v = (d & t) >> sh;
    r = t & MASK<S>;
  } else {
    r = 0 - d - xin;
    C.ccr_n = r >> 24;
    C.ccr_v = (d & r) >> 24;
    // The 32-bit borrow is bit 31 of d | r, moved to bit 8.
    C.ccr_x = C.ccr_c = (d | r) >> 23;
  }
  if constexpr (X) C.ccr_nonzero |= r;
  else C.ccr_nonzero = r;
  return r;
}

// Selects the operation of the shared two-operand handlers.
enum AluOp { A_ADD, A_SUB, A_AND, A_OR, A_EOR, A_CMP };

// CMP returns d unchanged and sets flags only. AND, OR and EOR set N and Z from the result, clear
// V and C, and leave X.
template <int OP, int S>
inline uint32_t alu(uint32_t s, uint32_t d) {
  if constexpr (OP == A_ADD) return do_add<S, false>(s, d);
  else if constexpr (OP == A_SUB) return do_sub<S, false>(s, d);
  else if constexpr (OP == A_CMP) {
    do_cmp<S>(s, d);
    return d;
  } else {
    uint32_t r = OP == A_AND ? (d & s) : OP == A_OR ? (d | s) : (d ^ s);
    flags_nz<S>(r);
    return r;
  }
}

// The 16 condition codes by number: 0 true, 1 false, then HI, LS, CC, CS, NE, EQ, VC, VS, PL, MI,
// GE, LT, GT, LE.
template <int CC>
inline bool cond() {
  // Unpacks the flags from the positions every setter writes: C at bit 8, N and V at bit 7, and Z
  // true when ccr_nonzero is 0.
  const bool c = C.ccr_c & 0x100, z = C.ccr_nonzero == 0, n = C.ccr_n & 0x80, v = C.ccr_v & 0x80;
  if constexpr (CC == 0) return true;
  else if constexpr (CC == 1) return false;
  else if constexpr (CC == 2) return !c && !z;
  else if constexpr (CC == 3) return c || z;
  else if constexpr (CC == 4) return !c;
  else if constexpr (CC == 5) return c;
  else if constexpr (CC == 6) return !z;
  else if constexpr (CC == 7) return z;
  else if constexpr (CC == 8) return !v;
  else if constexpr (CC == 9) return v;
  else if constexpr (CC == 10) return !n;
  else if constexpr (CC == 11) return n;
  else if constexpr (CC == 12) return n == v;
  else if constexpr (CC == 13) return n != v;
  else if constexpr (CC == 14) return !z && n == v;
  else return z || n != v;
}

// In user mode it raises vector 8 in place of the instruction's own cost and returns false. Every
// caller then returns at once.
inline bool privileged() {
  if (C.sr_s) return true;
  exception_replacing_cost(8);
  return false;
}

// ---- arithmetic and logic ----

template <int OP, int M, int S>
void op_alu_to_dn() {
  // The source is read first because reading it may consume extension words or step an address
  // register.
  const uint32_t rx = RX();
  uint32_t s = read_ea<M, S>(RY());
  uint32_t d = C.regs[rx] & MASK<S>;
  uint32_t r = alu<OP, S>(s, d);
  // CMP leaves Dn untouched; the other operations write back only at the operand size.
  if constexpr (OP != A_CMP) set_d<S>(rx, r);
}

template <int OP, int M, int S>
void op_alu_to_ea() {
  // The source data register is read before rmw computes the memory destination.
  const uint32_t s = C.regs[RX()] & MASK<S>;
  rmw<M, S>(RY(), [s](uint32_t d) { return alu<OP, S>(s, d); });
}

template <int OP, int M, int S>
void op_alu_imm() {
  // The immediate is fetched first, because it precedes the destination's extension words in the
  // instruction stream.
  const uint32_t s = fetch_imm<S>();
  // CMPI only reads its destination, so it skips rmw's write.
  if constexpr (OP == A_CMP) {
    do_cmp<S>(s, read_ea<M, S>(RY()));
  } else {
    rmw<M, S>(RY(), [s](uint32_t d) { return alu<OP, S>(s, d); });
  }
}

template <int OP, int M, int S>
void op_alu_addr() {
  // A word source is sign-extended and all 32 bits of An change. ADDA and SUBA set no flags; CMPA
  // compares as a long, so CMPA.W #-1 against 0xFFFFFFFF sets Z.
  const uint32_t s = sext<S>(read_ea<M, S>(RY()));
  uint32_t& a = C.regs[8 + RX()];
  if constexpr (OP == A_ADD) a += s;
  else if constexpr (OP == A_SUB) a -= s;
  else do_cmp<4>(s, a);
}

template <bool SUB, int M, int S>
void op_addq() {
  // Quick value from bits 9-11, where 0 means 8: field 0 gives ((0 - 1) & 7) + 1 = 8, and field 3
  // gives 3.
  const uint32_t q = ((RX() - 1) & 7) + 1;
  // On an address register all 32 bits change and no flags are set, whatever size the opcode
  // gives.
  if constexpr (M == AN) {
    if constexpr (SUB) C.regs[8 + RY()] -= q;
    else C.regs[8 + RY()] += q;
  } else {
    rmw<M, S>(RY(), [q](uint32_t d) { return SUB ? do_sub<S, false>(q, d) : do_add<S, false>(q, d); });
  }
}

template <bool SUB, int S>
void op_addx_reg() {
  // Register form: only the low size bits of Dx change.
  const uint32_t rx = RX();
  uint32_t s = C.regs[RY()] & MASK<S>, d = C.regs[rx] & MASK<S>;
  set_d<S>(rx, SUB ? do_sub<S, true>(s, d) : do_add<S, true>(s, d));
}

template <bool SUB, int S, int SY, int SX>
void op_addx_mem() {
  // -(Ay) is decremented and read before -(Ax). The steps SY and SX are 2 for A7 in the byte rows.
  // When Ax and Ay are the same register, it is decremented twice.
  const uint32_t rx = RX(), ry = RY();
  C.regs[8 + ry] -= SY;
  uint32_t s = rd<S>(C.regs[8 + ry]);
  C.regs[8 + rx] -= SX;
  uint32_t a = C.regs[8 + rx];
  uint32_t d = rd<S>(a);
  wr<S>(a, SUB ? do_sub<S, true>(s, d) : do_add<S, true>(s, d));
}

template <bool X, int M, int S>
void op_neg() {
  // NEG, or NEGX when X is true, written back at the operand size.
  rmw<M, S>(RY(), [](uint32_t d) { return do_neg<S, X>(d); });
}

template <int M, int S>
void op_not() {
  // N and Z come from the complement; V and C are cleared and X is left as it was.
  rmw<M, S>(RY(), [](uint32_t d) {
    uint32_t r = ~d & MASK<S>;
    flags_nz<S>(r);
    return r;
  });
}

template <int M, int S>
void op_clr() {
  // CLR writes 0 without reading the operand, then sets N clear, Z set, V and C clear.
  if constexpr (M == DN) set_d<S>(RY(), 0);
  else wr<S>(ea_addr<M, S>(RY()), 0);
  flags_nz<S>(0);
}

template <int M, int S>
void op_tst() {
  // TST only reads; N and Z come from the value, and V and C are cleared.
  flags_nz<S>(read_ea<M, S>(RY()));
}

template <int S, int SY, int SX>
void op_cmpm() {
  // The source is read and stepped before the destination. The A7 byte rows step by 2 through SY
  // and SX.
  const uint32_t rx = RX(), ry = RY();
  uint32_t ay = C.regs[8 + ry];
  C.regs[8 + ry] = ay + SY;
  uint32_t s = rd<S>(ay);
  uint32_t ax = C.regs[8 + rx];
  C.regs[8 + rx] = ax + SX;
  uint32_t d = rd<S>(ax);
  do_cmp<S>(s, d);
}

void op_ext_w() {
  // EXT.W sign-extends the low byte into the low word only: 0x123456F0 becomes 0x1234FFF0.
  const uint32_t r = RY();
  uint32_t v = sext<1>(C.regs[r]) & 0xFFFF;
  set_d<2>(r, v);
  flags_nz<2>(v);
}
void op_ext_l() {
  // EXT.L replaces the whole register with the sign-extended low word.
  const uint32_t r = RY();
  uint32_t v = sext<2>(C.regs[r]);
  C.regs[r] = v;
  flags_nz<4>(v);
}

// ---- multiply and divide ----

template <int M, bool SIGNED>
void op_mul() {
  // 16 x 16 bits into all of Dx. Neither form can overflow: 0xFFFF * 0xFFFF = 0xFFFE0001, and a
  // signed product fits int32_t. So V is always cleared, and N is bit 31 of the product.
  const uint32_t rx = RX();
  uint32_t s = read_ea<M, 2>(RY());
  uint32_t p;
  if constexpr (SIGNED)
    p = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(C.regs[rx])) *
                              static_cast<int32_t>(static_cast<int16_t>(s)));
  else
    p = (C.regs[rx] & 0xFFFF) * s;
  C.regs[rx] = p;
  C.ccr_nonzero = p;
  C.ccr_n = p >> 24;
  C.ccr_v = 0;
  C.ccr_c = 0;
}

// Quotient out of range: V set and C cleared as the manual says; the register, N and Z are left as they were.
inline void overflow() {
  C.ccr_v = 0x80;
  C.ccr_c = 0;
}

template <int M>
void op_divu() {
  // The dividend is all of Dx and the divisor is the 16-bit source. A zero divisor raises vector 5
  // on top of the table cost and leaves Dx unchanged.
  const uint32_t rx = RX();
  uint32_t s = read_ea<M, 2>(RY());
  if (s == 0) {
    exception_adding_cost(5);
    return;
  }
  uint32_t dividend = C.regs[rx];
  uint32_t q = dividend / s;
  // A quotient wider than 16 bits cannot be stored: 0x00010000 / 1 = 0x10000 takes this path.
  if (q > 0xFFFF) {
    overflow();
    return;
  }
  uint32_t r = dividend % s;
  // Remainder goes in the upper word and quotient in the lower: 100 / 7 gives 0x0002000E.
  C.regs[rx] = (r << 16) | q;
  // N is bit 15 of the quotient, moved to bit 7, and Z comes from the quotient alone.
  C.ccr_n = q >> 8;
  C.ccr_nonzero = q;
  C.ccr_v = 0;
  C.ccr_c = 0;
}

template <int M>
void op_divs() {
  const uint32_t rx = RX();
  // The divisor is the sign-extended 16-bit source.
  int32_t d = static_cast<int16_t>(read_ea<M, 2>(RY()));
  if (d == 0) {
    exception_adding_cost(5);
    return;
  }
  int32_t dividend = static_cast<int32_t>(C.regs[rx]);
  // The most negative dividend by -1 overflows like any quotient outside 16 bits (and would trap in C++).
  if (d == -1 && dividend == INT32_MIN) {
    overflow();
    return;
  }
  // C++ division truncates toward zero, so the remainder takes the dividend's sign: -7 / 2 gives q
  // = -3 and r = -1, stored as 0xFFFFFFFD.
  int32_t q = dividend / d;
  // Quotients outside -32768..32767 overflow; 65536 / 1 is one.
  if (q < -32768 || q > 32767) {
    overflow();
    return;
  }
  int32_t r = dividend % d;
  C.regs[rx] = ((static_cast<uint32_t>(r) & 0xFFFF) << 16) | (static_cast<uint32_t>(q) & 0xFFFF);
  // N is bit 15 of the quotient, which q >> 8 moves to bit 7.
  C.ccr_n = static_cast<uint32_t>(q >> 8);
  C.ccr_nonzero = static_cast<uint32_t>(q);
  C.ccr_v = 0;
  C.ccr_c = 0;
}

// ---- decimal ----

// Decimal arithmetic by fixed integer steps that define a result for every byte, digits above 9
// included; N and V, which the manual leaves undefined, come from the same steps. Z is only ever
// cleared, so that a chain over several bytes ends with Z set only when every byte was 0.
inline uint32_t do_abcd(uint32_t s, uint32_t d) {
  // Low digits plus X are corrected by 6 above 9, then the byte is corrected past 0x99. 0x19 +
  // 0x28 gives lo = 17 and r = 0x30 + 23 = 0x47. 0x50 + 0x60 gives 0xB0, which exceeds 0x99 and
  // becomes 0x10 with X and C set.
  const int32_t x = static_cast<int32_t>(xbit());
  const int32_t lo = static_cast<int32_t>((s & 0x0F) + (d & 0x0F)) + x;
  int32_t r = static_cast<int32_t>((s & 0xF0) + (d & 0xF0)) + (lo > 9 ? lo + 6 : lo);
  const bool carry = r > 0x99;
  if (carry) r -= 0xA0;
  C.ccr_x = C.ccr_c = carry ? 0x100 : 0;
  C.ccr_n = static_cast<uint32_t>(r);
  // V is bit 7 of r & ~lo.
  C.ccr_v = static_cast<uint32_t>(r & ~lo);
  C.ccr_nonzero |= static_cast<uint32_t>(r) & 0xFF;
  return static_cast<uint32_t>(r) & 0xFF;
}

inline uint32_t do_sbcd(uint32_t s, uint32_t d) {
  const int32_t x = static_cast<int32_t>(xbit());
  // 0x42 - 0x15 gives lo = -3, adjusted to -9, then r = 0x30 - 9 = 0x27. 0x15 - 0x42 gives r =
  // -45, which as unsigned exceeds 0x99, so 0xA0 is added to give 0x73 with a borrow.
  int32_t lo = static_cast<int32_t>(d & 0x0F) - static_cast<int32_t>(s & 0x0F) - x;
  if (static_cast<uint32_t>(lo) > 9) lo -= 6;  // a borrow, or a digit above 9
  int32_t r = static_cast<int32_t>(d & 0xF0) - static_cast<int32_t>(s & 0xF0) + lo;
  const bool borrow = static_cast<uint32_t>(r) > 0x99;
  if (borrow) r += 0xA0;
  C.ccr_x = C.ccr_c = borrow ? 0x100 : 0;
  // N is set exactly when there was a borrow, and V is always cleared.
  C.ccr_n = borrow ? 0x80 : 0;
  C.ccr_v = 0;
  C.ccr_nonzero |= static_cast<uint32_t>(r) & 0xFF;
  return static_cast<uint32_t>(r) & 0xFF;
}

// 0 - d - X. When d + X is 0 or 0x100 nothing is stored at all (the byte is read, never written).
inline bool do_nbcd(uint32_t d, uint32_t& out) {
  // d = 0x25 gives 0x75. d = 0x30 gives 0x6A, whose low digit 0xA is carried into the high digit
  // to give 0x70.
  int32_t r = 0x9A - static_cast<int32_t>(d) - static_cast<int32_t>(xbit());
  // A low byte of 0x9A means d + X was 0 or 0x100. X, C and V are cleared, N is set, and Z keeps
  // its value.
  if ((r & 0xFF) == 0x9A) {
    C.ccr_x = C.ccr_c = 0;
    C.ccr_v = 0;
    C.ccr_n = 0x80;
    return false;
  }
  // u holds the unadjusted result inverted; V is taken from the stored byte ANDed with u.
  const uint32_t u = (static_cast<uint32_t>(r) & 0xFF) ^ 0xFF;
  if ((r & 0x0F) == 0x0A) r = (r & 0xF0) + 0x10;
  const uint32_t b = static_cast<uint32_t>(r) & 0xFF;
  C.ccr_v = b & u;
  // Every stored result counts as a borrow, so X and C are set.
  C.ccr_x = C.ccr_c = 0x100;
  C.ccr_n = b;
  C.ccr_nonzero |= b;
  out = b;
  return true;
}

template <bool SUB>
void op_bcd_reg() {
  // Register form: only the low byte of Dx changes.
  const uint32_t rx = RX();
  uint32_t s = C.regs[RY()] & 0xFF, d = C.regs[rx] & 0xFF;
  set_d<1>(rx, SUB ? do_sbcd(s, d) : do_abcd(s, d));
}

template <bool SUB, int SY, int SX>
void op_bcd_mem() {
  // Same order as the ADDX memory form: -(Ay) is read first, then -(Ax) is read and written, with
  // A7 stepping 2 through SY and SX.
  const uint32_t rx = RX(), ry = RY();
  C.regs[8 + ry] -= SY;
  uint32_t s = m68000_read8(C.regs[8 + ry]);
  C.regs[8 + rx] -= SX;
  uint32_t a = C.regs[8 + rx];
  uint32_t d = m68000_read8(a);
  m68000_write8(a, SUB ? do_sbcd(s, d) : do_abcd(s, d));
}

template <int M>
void op_nbcd() {
  // out is written to the register or memory only when do_nbcd returns true.
  uint32_t out;
  if constexpr (M == DN) {
    const uint32_t r = RY();
    if (do_nbcd(C.regs[r] & 0xFF, out)) set_d<1>(r, out);
  } else {
    const uint32_t a = ea_addr<M, 1>(RY());
    if (do_nbcd(m68000_read8(a), out)) m68000_write8(a, out);
  }
}

// ---- data movement ----

template <int S, int SM, int DM>
void op_move() {
  // The source, with its extension words, is handled before the destination address, following
  // their order in the instruction. N and Z come from the moved value; V and C are cleared.
  uint32_t v = read_ea<SM, S>(RY());
  if constexpr (DM == DN) set_d<S>(RX(), v);
  else wr<S>(ea_addr<DM, S>(RX()), v);
  flags_nz<S>(v);
}

template <int S, int SM>
void op_movea() {
  // MOVEA sign-extends a word into the whole address register and sets no flags.
  uint32_t v = sext<S>(read_ea<SM, S>(RY()));
  C.regs[8 + RX()] = v;
}

void op_moveq() {
  // The opcode's low byte is sign-extended into all 32 bits: 0x70FF loads 0xFFFFFFFF into D0.
  uint32_t v = sext<1>(C.opcode);
  C.regs[RX()] = v;
  flags_nz<4>(v);
}

template <int S>
inline void movem_charge(uint32_t n) {
  m68000_cycles_left -= static_cast<int32_t>(n << (S == 2 ? C.adj_movem_word : C.adj_movem_long));
}

template <int S, int M>
void op_movem_store() {
  // The register mask word comes before any extension words of the effective address.
  uint32_t mask = m68000_fetch16();
  uint32_t n = 0;
  // For -(An), mask bit 0 names A7 and bit 15 names D0, so registers are stored from A7 down to D0
  // at falling addresses. An is written back only after the loop, so if An is in the list its
  // initial value is stored.
  if constexpr (M == PD) {
    const uint32_t ry = RY();
    uint32_t a = C.regs[8 + ry];
    while (mask) {
      const int i = __builtin_ctz(mask);
      mask &= mask - 1;
      a -= S;
      wr<S>(a, C.regs[15 - i]);
      ++n;
    }
    C.regs[8 + ry] = a;
  } else {
    // The other modes store at rising addresses, with bit i naming register i, starting from D0.
    uint32_t a = ea_addr<M, S>(RY());
    while (mask) {
      const int i = __builtin_ctz(mask);
      mask &= mask - 1;
      wr<S>(a, C.regs[i]);
      a += S;
      ++n;
    }
  }
  movem_charge<S>(n);
}

template <int S, int M>
void op_movem_load() {
  uint32_t mask = m68000_fetch16();
  uint32_t n = 0;
  uint32_t a;
  // (An)+ reads An directly instead of going through ea_addr, so An moves by the whole block
  // rather than one step.
  if constexpr (M == PI) a = C.regs[8 + RY()];
  else a = ea_addr<M, S>(RY());
  while (mask) {
    const int i = __builtin_ctz(mask);
    mask &= mask - 1;
    uint32_t v = rd<S>(a);
    a += S;
    // Word loads are sign-extended into all 32 bits, data registers included.
    C.regs[i] = sext<S>(v);
    ++n;
  }
  // The final address is written after the loop, so for (An)+ it replaces any value loaded into
  // An.
  if constexpr (M == PI) C.regs[8 + RY()] = a;
  movem_charge<S>(n);
}

template <int KIND>
void op_movep() {
  // KIND 0 and 1 read a word or long from alternate bytes into Dx (the word form keeps Dx's upper
  // half); KIND 2 and 3 write them. The high byte goes first, at a, a + 2, a + 4, a + 6.
  const uint32_t rx = RX();
  const uint32_t a = C.regs[8 + RY()] + sext<2>(m68000_fetch16());
  uint32_t& d = C.regs[rx];
  if constexpr (KIND == 0) {
    uint32_t hi = m68000_read8(a);
    uint32_t lo = m68000_read8(a + 2);
    d = (d & 0xFFFF0000) | (hi << 8) | lo;
  } else if constexpr (KIND == 1) {
    uint32_t b0 = m68000_read8(a);
    uint32_t b1 = m68000_read8(a + 2);
    uint32_t b2 = m68000_read8(a + 4);
    uint32_t b3 = m68000_read8(a + 6);
    d = (b0 << 24) | (b1 << 16) | (b2 << 8) | b3;
  } else if constexpr (KIND == 2) {
    m68000_write8(a, d >> 8);
    m68000_write8(a + 2, d);
  } else {
    m68000_write8(a, d >> 24);
    m68000_write8(a + 2, d >> 16);
    m68000_write8(a + 4, d >> 8);
    m68000_write8(a + 6, d);
  }
}

template <int M>
void op_lea() {
  // LEA stores the address itself; nothing is read.
  C.regs[8 + RX()] = ea_addr<M, 4>(RY());
}

template <int M>
void op_pea() {
  // The address is computed before A7 moves, so an A7-based mode uses the old A7.
  uint32_t a = ea_addr<M, 4>(RY());
  A7() -= 4;
  m68000_write32(A7(), a);
}

// The EXG forms swap all 32 bits of two registers and set no flags; they differ only in which bank
// each register field indexes.
void op_exg_dd() {
  uint32_t& a = C.regs[RX()];
  uint32_t& b = C.regs[RY()];
  uint32_t t = a;
  a = b;
  b = t;
}
void op_exg_aa() {
  uint32_t& a = C.regs[8 + RX()];
  uint32_t& b = C.regs[8 + RY()];
  uint32_t t = a;
  a = b;
  b = t;
}
void op_exg_da() {
  uint32_t& a = C.regs[RX()];
  uint32_t& b = C.regs[8 + RY()];
  uint32_t t = a;
  a = b;
  b = t;
}

void op_swap() {
  uint32_t& r = C.regs[RY()];
  // 0x12345678 becomes 0x56781234; N and Z come from the long result.
  r = (r << 16) | (r >> 16);
  flags_nz<4>(r);
}

void op_link() {
  // Pushes An, copies the new A7 into An, then adds the sign-extended displacement to A7. For LINK
  // A7, the pushed value is A7 before the push.
  const uint32_t ry = RY();
  A7() -= 4;
  m68000_write32(A7(), C.regs[8 + ry]);
  C.regs[8 + ry] = A7();
  A7() += sext<2>(m68000_fetch16());
}

void op_unlk() {
  const uint32_t ry = RY();
  // A7 is set to An + 4 before An is reloaded from (An), so UNLK A7 ends with the loaded value in
  // A7.
  const uint32_t old = C.regs[8 + ry];
  A7() = old + 4;
  C.regs[8 + ry] = m68000_read32(old);
}

// ---- status register ----

template <int OP>
void op_logic_ccr() {
  // set_ccr reads only the low five bits of the result.
  uint32_t imm = m68000_fetch16();
  uint32_t c = get_ccr();
  set_ccr(OP == A_AND ? (c & imm) : OP == A_OR ? (c | imm) : (c ^ imm));
}

template <int OP>
void op_logic_sr() {
  // The privilege check comes before the immediate is fetched.
  if (!privileged()) return;
  uint32_t imm = m68000_fetch16();
  uint32_t s = get_sr();
  // The result goes through m68000_set_sr, because the upper byte can change too.
  m68000_set_sr(OP == A_AND ? (s & imm) : OP == A_OR ? (s | imm) : (s ^ imm));
}

template <int M>
void op_move_to_ccr() {
  // The source is read as a word; only its low five bits reach the flags.
  set_ccr(read_ea<M, 2>(RY()));
}

template <int M>
void op_move_to_sr() {
  if (!privileged()) return;
  // A data register is passed whole; other modes are read as a word.
  if constexpr (M == DN) m68000_set_sr(C.regs[RY()]);
  else m68000_set_sr(read_ea<M, 2>(RY()));
}

template <int M>
void op_move_from_sr() {
  if constexpr (M == DN) {
    // In a register, only the low word receives the SR.
    set_d<2>(RY(), get_sr());
  } else {
    uint32_t a = ea_addr<M, 2>(RY());
    m68000_write16(a, get_sr());
  }
}

void op_move_to_usp() {
  if (!privileged()) return;
  // USP is reached only through stack_bank[0], since in supervisor mode A7 is not the user stack.
  C.stack_bank[0] = C.regs[8 + RY()];
}
void op_move_from_usp() {
  if (!privileged()) return;
  C.regs[8 + RY()] = C.stack_bank[0];
}

void op_nop() {}

void op_reset() {
  if (!privileged()) return;
  // RESET's table cost is 0; the model's reset cycles are charged here instead.
  m68000_cycles_left -= static_cast<int32_t>(C.reset_cycles);
}

void op_stop() {
  if (!privileged()) return;
  // Fetches the immediate, sets the stopped bit, loads the SR from the immediate, then zeroes the
  // budget.
  uint32_t imm = m68000_fetch16();
  C.stop_state |= 1;
  m68000_set_sr(imm);
  m68000_cycles_left = 0;
}

void op_rte() {
  if (!privileged()) return;
  // SR and PC are popped from the current stack before m68000_set_sr, since loading an SR with a
  // different S or M can change which stack A7 is.
  uint32_t sr = m68000_read16(A7());
  A7() += 2;
  C.pc = m68000_read32(A7());
  A7() += 4;
  m68000_set_sr(sr);
}

// TRAP #n uses vectors 32-47 from the low four opcode bits, charged on top of the table cycles.
void op_trap() { exception_adding_cost(32 + (C.opcode & 15)); }

void op_trapv() {
  // Vector 7 is taken only when V is set.
  if (C.ccr_v & 0x80) exception_adding_cost(7);
}

template <int M>
void op_chk() {
  // The low word of Dx is compared, as signed, with a signed 16-bit bound. Below 0 sets N and
  // traps; above the bound clears N and traps (vector 6); inside the range N keeps its old value.
  // Z comes from the word, and V and C are cleared in every case.
  const int32_t bound = static_cast<int16_t>(read_ea<M, 2>(RY()));
  const uint32_t d = C.regs[RX()] & 0xFFFF;
  C.ccr_nonzero = d;
  C.ccr_v = 0;
  C.ccr_c = 0;
  const int32_t sd = static_cast<int16_t>(d);
  if (sd < 0) {
    C.ccr_n = 0x80;
    exception_adding_cost(6);
  } else if (sd > bound) {
    C.ccr_n = 0;
    exception_adding_cost(6);
  }
}

// ---- program flow ----

inline void idle_check() {
  // A jump or branch onto its own first word, such as BRA to itself, is a wait loop. Zeroing the
  // budget ends the slice instead of spinning through it.
  if (C.pc == C.prev_pc) m68000_cycles_left = 0;
}

template <int CC>
void op_bcc_s() {
  // A taken branch adds the 8-bit displacement to the PC after the opcode word, so 0xFE targets
  // the opcode itself. When not taken, the model's signed adjustment is subtracted from the
  // budget.
  if (cond<CC>()) C.pc += sext<1>(C.opcode);
  else m68000_cycles_left -= C.adj_bcc_short_skip;
}

template <int CC>
void op_bcc_w() {
  // The PC moves past the extension word before the test. The displacement is read by address and
  // counts from that word.
  const uint32_t ext = C.pc;
  C.pc = ext + 2;
  if (cond<CC>()) C.pc = ext + sext<2>(m68000_read16(ext));
  else m68000_cycles_left -= C.adj_bcc_word_skip;
}

void op_bra_s() {
  // The Bcc rows start at condition 2, so conditions 0 and 1 come here and to BSR.
  C.pc += sext<1>(C.opcode);
  idle_check();
}
void op_bra_w() {
  const uint32_t ext = C.pc;
  // The target counts from the extension word's address.
  C.pc = ext + sext<2>(m68000_fetch16());
  idle_check();
}
void op_bsr_s() {
  // The pushed return address is the PC right after the opcode word.
  A7() -= 4;
  m68000_write32(A7(), C.pc);
  C.pc += sext<1>(C.opcode);
}
void op_bsr_w() {
  uint32_t d = m68000_fetch16();
  A7() -= 4;
  m68000_write32(A7(), C.pc);
  // After the fetch, pc - 2 is the extension word, which is the base of the displacement. The
  // pushed return address is the word after it.
  C.pc = C.pc - 2 + sext<2>(d);
}

template <int CC>
void op_dbcc() {
  // A true condition skips the displacement word and leaves Dn untouched.
  if (cond<CC>()) {
    C.pc += 2;
    return;
  }
  uint32_t& r = C.regs[RY()];
  // Only the low word counts and the upper word is kept. It wraps from 0 to 0xFFFF, which ends the
  // loop.
  const uint32_t w = (r - 1) & 0xFFFF;
  r = (r & 0xFFFF0000) | w;
  const uint32_t ext = C.pc;
  C.pc = ext + 2;
  if (w == 0xFFFF) {
    // DBF (condition 1) gets no adjustment; its table cost differs from the other conditions.
    if constexpr (CC != 1) m68000_cycles_left -= C.adj_dbcc_expired;
  } else {
    C.pc = ext + sext<2>(m68000_read16(ext));
    if constexpr (CC != 1) m68000_cycles_left -= C.adj_dbcc_loop;
  }
}

template <int CC, int M>
void op_scc() {
  // One byte of 0xFF or 0; flags are unchanged.
  const uint32_t v = cond<CC>() ? 0xFF : 0;
  if constexpr (M == DN) set_d<1>(RY(), v);
  else m68000_write8(ea_addr<M, 1>(RY()), v);
}

template <int M>
void op_jmp() {
  // Extension words are consumed before the PC is replaced, and a jump to itself ends the slice
  // through idle_check.
  C.pc = ea_addr<M, 4>(RY());
  idle_check();
}

template <int M>
void op_jsr() {
  // The target is computed before the push, so the pushed PC follows any extension words and an
  // A7-based mode sees the old A7.
  uint32_t t = ea_addr<M, 4>(RY());
  A7() -= 4;
  m68000_write32(A7(), C.pc);
  C.pc = t;
}

void op_rts() {
  // Pops a long return address.
  const uint32_t a = A7();
  A7() = a + 4;
  C.pc = m68000_read32(a);
}

void op_rtr() {
  // Pops a word into the CCR (only its low five bits count), then the return address.
  uint32_t v = m68000_read16(A7());
  A7() += 2;
  set_ccr(v);
  const uint32_t a = A7();
  A7() = a + 4;
  C.pc = m68000_read32(a);
}

// ---- shifts and rotates ----

enum ShiftKind { K_AS, K_LS, K_ROX, K_RO };

// Shared core of the shifts and rotates, for a value already masked to the size and a count of at
// least 1. It returns the result and sets N, Z, V and C, and X for all but ROL and ROR.
template <int KIND, bool LEFT, int S>
inline uint32_t shift(uint32_t v, uint32_t n) {  // n >= 1, v masked
  constexpr uint32_t w = S * 8;
  constexpr uint32_t M = MASK<S>;
  uint32_t r, c;
  bool ov = false;
  if constexpr (KIND == K_AS || KIND == K_LS) {
    if constexpr (LEFT) {
      // Below the width, C is the last bit shifted out, bit w - n of v.
      if (n < w) {
        r = (v << n) & M;
        c = (v >> (w - n)) & 1;
        // ASL sets V when the top n + 1 bits of the value are not all equal. ASL.B #1 of 0x40
        // tests top = 0xC0, finds only 0x40, sets V, and gives 0x80.
        if constexpr (KIND == K_AS) {
          const uint32_t top = (M << (w - n - 1)) & M;
          ov = (v & top) != 0 && (v & top) != top;
        }
      } else {
        // A count at or past the width clears the value. C is bit 0 only when the count equals the
        // width exactly, so LSL.B #8 of 0x01 sets C.
        r = 0;
        c = n == w ? (v & 1) : 0;
        if constexpr (KIND == K_AS) ov = v != 0;
      }
    } else if constexpr (KIND == K_AS) {
      // ASR shifts the sign-extended value. Counts at or past the width fill every bit with the
      // sign, and C equals the sign.
      const uint32_t sign = (v >> (w - 1)) & 1;
      if (n < w) {
        r = static_cast<uint32_t>(static_cast<int32_t>(sext<S>(v)) >> n) & M;
        c = (v >> (n - 1)) & 1;
      } else {
        r = sign ? M : 0;
        c = sign;
      }
    } else {
      if (n < w) {
        // Below the width C is bit n - 1. Past the width, C is the top bit only when the count
        // equals the width.
        r = v >> n;
        c = (v >> (n - 1)) & 1;
      } else {
        r = 0;
        c = n == w ? (v >> (w - 1)) & 1 : 0;
      }
    }
    // Shifts copy C into X.
    C.ccr_x = c << 8;
  } else if constexpr (KIND == K_RO) {
    // ROL and ROR use k = n mod width. When k = 0, the value stays and C is the bit that rotated
    // last: bit 0 for left, the top bit for right. X is untouched.
    const uint32_t k = n & (w - 1);
    if (k == 0) {
      r = v;
      c = LEFT ? (v & 1) : (v >> (w - 1)) & 1;
    } else if constexpr (LEFT) {
      r = ((v << k) | (v >> (w - k))) & M;
      c = r & 1;
    } else {
      r = ((v >> k) | (v << (w - k))) & M;
      c = (r >> (w - 1)) & 1;
    }
  } else {
    // ROXL and ROXR rotate a (w + 1)-bit ring with X above the top bit, so counts reduce modulo w
    // + 1. A 64-bit ring holds the 33 bits of a long. ROXL.B by 9 gives k = 0, the value
    // unchanged, and C = X.
    const uint32_t k = n % (w + 1);
    const uint64_t x = xbit();
    if (k == 0) {
      r = v;
      c = static_cast<uint32_t>(x);
    } else {
      const uint64_t ring_mask = (uint64_t{1} << (w + 1)) - 1;
      uint64_t ring = (x << w) | v;
      if constexpr (LEFT) ring = ((ring << k) | (ring >> (w + 1 - k))) & ring_mask;
      else ring = ((ring >> k) | (ring << (w + 1 - k))) & ring_mask;
      r = static_cast<uint32_t>(ring) & M;
      // The new X and C are the bit left at the ring's top position.
      c = static_cast<uint32_t>(ring >> w) & 1;
    }
    C.ccr_x = c << 8;
  }
  // V stays clear except for ASL overflow.
  C.ccr_n = r >> NSH<S>;
  C.ccr_nonzero = r;
  C.ccr_v = ov ? 0x80 : 0;
  C.ccr_c = c << 8;
  return r;
}

template <int KIND, bool LEFT, int S, bool REG>
void op_shift_reg() {
  const uint32_t ry = RY();
  uint32_t n;
  if constexpr (REG) {
    // A register count is Dx modulo 64.
    n = C.regs[RX()] & 63;
    // A zero count leaves the data alone. N and Z come from the operand, V is cleared, C is X for
    // ROX and 0 otherwise, and X keeps its value.
    if (n == 0) {
      const uint32_t v = C.regs[ry] & MASK<S>;
      C.ccr_n = v >> NSH<S>;
      C.ccr_nonzero = v;
      C.ccr_v = 0;
      C.ccr_c = KIND == K_ROX ? C.ccr_x : 0;
      return;
    }
    // Each step is charged: the count shifted by the model's step adjustment.
    m68000_cycles_left -= static_cast<int32_t>(n << C.adj_shift_step);
  } else {
    // Immediate counts run 1-8, with field 0 meaning 8.
    n = ((RX() - 1) & 7) + 1;
  }
  set_d<S>(ry, shift<KIND, LEFT, S>(C.regs[ry] & MASK<S>, n));
}

template <int KIND, bool LEFT, int M>
void op_shift_mem() {
  // Memory shifts are word-sized and move one bit.
  const uint32_t a = ea_addr<M, 2>(RY());
  const uint32_t v = m68000_read16(a);
  m68000_write16(a, shift<KIND, LEFT, 2>(v, 1));
}

// ---- bit operations ----

enum BitOp { B_TST, B_CHG, B_CLR, B_SET };

// BCHG flips the masked bit, BCLR clears it and BSET sets it; BTST never calls this.
template <int OP>
inline uint32_t bit_apply(uint32_t v, uint32_t m) {
  if constexpr (OP == B_CHG) return v ^ m;
  else if constexpr (OP == B_CLR) return v & ~m;
  else return v | m;
}

template <int OP, bool DYN, int M>
void op_bit() {
  // The dynamic form takes the bit number from Dx. The static form fetches it from the extension
  // word, which precedes any EA extension words.
  uint32_t bit = DYN ? C.regs[RX()] : m68000_fetch16();
  if constexpr (M == DN) {
    // On a data register the bit number is taken modulo 32. Z is set when the bit was 0 before the
    // change, and the other flags are untouched.
    const uint32_t m = 1u << (bit & 31);
    uint32_t& r = C.regs[RY()];
    C.ccr_nonzero = r & m;
    if constexpr (OP != B_TST) r = bit_apply<OP>(r, m);
  } else if constexpr (M == IM) {
    // BTST Dn,#imm tests a bit, modulo 8, of an immediate byte.
    const uint32_t v = m68000_fetch16() & 0xFF;
    C.ccr_nonzero = v & (1u << (bit & 7));
  } else {
    // A memory operand is a byte, so the bit number is taken modulo 8.
    const uint32_t m = 1u << (bit & 7);
    const uint32_t a = ea_addr<M, 1>(RY());
    const uint32_t v = m68000_read8(a);
    C.ccr_nonzero = v & m;
    if constexpr (OP != B_TST) m68000_write8(a, bit_apply<OP>(v, m));
  }
}

template <int M>
void op_tas() {
  if constexpr (M == DN) {
    uint32_t& r = C.regs[RY()];
    // N and Z come from the byte before its bit 7 is set.
    flags_nz<1>(r & 0xFF);
    r |= 0x80;
  } else {
    const uint32_t a = ea_addr<M, 1>(RY());
    const uint32_t b = m68000_read8(a);
    flags_nz<1>(b);
    // The read and the write are separate bus calls.
    m68000_write8(a, b | 0x80);
  }
}

// =====================================================================================================
// The opcode handler table.

struct Cy {
  // Cycles for the 68000, 68010 and 68020 columns, narrowed to uint8_t when stored.
  int a, b, c;
};

// Row accumulator used during constant evaluation. Its 1962 slots hold the 1961 rows plus the
// terminator.
struct Builder {
  OpcodeHandlerRow rows[1962] = {};
  uint32_t n = 0;
  // Writing past rows inside a constant expression fails compilation, because kTable is constexpr.
  constexpr void add(Handler h, uint32_t mask, uint32_t match, Cy cy) {
    rows[n++] = OpcodeHandlerRow{h, mask, match,
                                 {static_cast<uint8_t>(cy.a), static_cast<uint8_t>(cy.b), static_cast<uint8_t>(cy.c)}};
  }
};

// Carries a list of modes; the builders unpack it with a fold so each mode gets its own handler
// instantiation.
template <int... Ms>
struct L {};

using SRC_B = L<DN, AI, PI, PI7, PD, PD7, DISP, INDEX, AW, AL, PCD, PCX, IM>;
using SRC_WL = L<DN, AN, AI, PI, PD, DISP, INDEX, AW, AL, PCD, PCX, IM>;
using DATA_WL = L<DN, AI, PI, PD, DISP, INDEX, AW, AL, PCD, PCX, IM>;
using DALT_B = L<DN, AI, PI, PI7, PD, PD7, DISP, INDEX, AW, AL>;
using DALT_WL = L<DN, AI, PI, PD, DISP, INDEX, AW, AL>;
using MALT_B = L<AI, PI, PI7, PD, PD7, DISP, INDEX, AW, AL>;
using MALT_WL = L<AI, PI, PD, DISP, INDEX, AW, AL>;
using CTRL = L<AI, DISP, INDEX, AW, AL, PCD, PCX>;
using ALT_WL = L<DN, AN, AI, PI, PD, DISP, INDEX, AW, AL>;
using DST_B = L<DN, AI, PI, PI7, PD, PD7, DISP, INDEX, AW, AL>;
using DST_WL = L<DN, AI, PI, PD, DISP, INDEX, AW, AL>;

// Modes whose low three bits name a register (the rest name the mode in full).
constexpr bool has_register_field(int m) {
  // The other modes fix their register bits, so their rows must match all six EA bits.
  return m == DN || m == AN || m == AI || m == PI || m == PD || m == DISP || m == INDEX;
}
// Effective-address field (bits 0-5) and the MOVE destination field (bits 6-11) of each mode.
struct ModeBits {
  Mode mode;
  uint32_t ea, dst;
};
// ea is the mode in bits 3-5 plus the register in bits 0-2, so AL is mode 7 register 1 = 0x39. dst
// is the same pair placed in bits 6-8 and 9-11, as MOVE encodes it: AL is 0x3C0 and PD7 is 0xF00.
// PCD, PCX and IM have dst 0 because they are never destinations.
constexpr ModeBits kModeBits[] = {
    {DN, 0x00, 0x000},  {AN, 0x08, 0x040},    {AI, 0x10, 0x080},    {PI, 0x18, 0x0C0},  {PD, 0x20, 0x100},
    {DISP, 0x28, 0x140}, {INDEX, 0x30, 0x180}, {AW, 0x38, 0x1C0},   {AL, 0x39, 0x3C0},  {PCD, 0x3A, 0},
    {PCX, 0x3B, 0},     {IM, 0x3C, 0},       {PI7, 0x1F, 0xEC0},   {PD7, 0x27, 0xF00},
};
// Linear search at compile time; a mode not listed falls back to the DN entry.
constexpr const ModeBits& mode_bits(int m) {
  for (const ModeBits& b : kModeBits)
    if (b.mode == m) return b;
  return kModeBits[0];
}
// Modes that carry a register leave bits 0-2 free; the others match bits 0-5 exactly.
constexpr uint32_t ea_mask(int m) { return has_register_field(m) ? 0x38 : 0x3F; }
constexpr uint32_t ea_match(int m) { return mode_bits(m).ea; }
// The same rule for the MOVE destination: 0x1C0 fixes only the mode bits, 0xFC0 fixes the register
// too.
constexpr uint32_t dst_mask(int m) { return has_register_field(m) ? 0x1C0 : 0xFC0; }
constexpr uint32_t dst_match(int m) { return mode_bits(m).dst; }

// Cycle counts written down mode by mode, so that no table depends on the order of the Mode enum.
// A mode a table does not name costs 0.
struct ByMode {
  // Zero-initialised, so any mode not listed costs 0.
  int v[kModeCount] = {};
  constexpr ByMode(std::initializer_list<std::pair<Mode, int>> entries) {
    for (const auto& [mode, cycles] : entries) v[mode] = cycles;
  }
  constexpr int operator[](int mode) const { return v[mode]; }
};

// Effective-address times of the 68000 (byte/word and long) and a 68020 estimate.
constexpr ByMode kEaTimeBW{{AI, 4},  {PI, 4},   {PD, 6},  {DISP, 8}, {INDEX, 10}, {AW, 8},  {AL, 12},
                           {PCD, 8}, {PCX, 10}, {IM, 4},  {PI7, 4},  {PD7, 6}};
constexpr ByMode kEaTimeL{{AI, 8},   {PI, 8},   {PD, 10}, {DISP, 12}, {INDEX, 14}, {AW, 12}, {AL, 16},
                          {PCD, 12}, {PCX, 14}, {IM, 8},  {PI7, 8},   {PD7, 10}};
constexpr ByMode kEaTime020{{AI, 4},  {PI, 4},  {PD, 5}, {DISP, 5}, {INDEX, 7}, {AW, 4}, {AL, 4},
                            {PCD, 5}, {PCX, 7}, {IM, 2}, {PI7, 4},  {PD7, 5}};
// Destination time of MOVE on the 68020.
constexpr ByMode kMoveDestTime020{{AI, 2}, {PI, 2},  {PD, 3},  {DISP, 3}, {INDEX, 5},
                                  {AW, 2}, {AL, 4},  {PI7, 2}, {PD7, 3}};
// 68000 effective-address time by size: d16(An) costs 8 for a byte or word and 12 for a long.
constexpr int ea0(int m, int s) { return s == 4 ? kEaTimeL[m] : kEaTimeBW[m]; }
// The 68020 estimate, except that a long immediate costs 4.
constexpr int ea20(int m, int s) { return m == IM && s == 4 ? 4 : kEaTime020[m]; }
constexpr int d20(int m) { return kMoveDestTime020[m]; }
// Standard size field in bits 6-7: 00 byte, 01 word, 10 long.
constexpr uint32_t size_bits(int s) { return s == 1 ? 0x00 : s == 2 ? 0x40 : 0x80; }
constexpr bool is_reg(int m) { return m == DN || m == AN; }

// ---- family builders ----

template <int OP, int S, int... Ms>
constexpr void alu_to_dn(Builder& b, L<Ms...>, uint32_t base) {
  // ADD.W (A0),D0 costs 4 + 4 = 8 on the 68000. ADD.L #imm,Dn costs 16 on the 68000 and 14 on the
  // 68010; word immediates cost 10 and 8.
  auto cy = [](int m) -> Cy {
    int c0, c1;
    if (OP == A_CMP) {
      c0 = (S == 4 ? 6 : 4) + ea0(m, S);
      c1 = c0;
    } else if (S == 4) {
      c0 = m == IM ? 16 : 6 + ea0(m, S);
      c1 = m == IM ? 14 : c0;
    } else {
      c0 = m == IM ? 10 : 4 + ea0(m, S);
      c1 = m == IM ? 8 : c0;
    }
    // The 68020 column is 2 plus the 68020 source time.
    return {c0, c1, 2 + ea20(m, S)};
  };
  (b.add(&op_alu_to_dn<OP, Ms, S>, 0xF1C0 | ea_mask(Ms), base | size_bits(S) | ea_match(Ms), cy(Ms)), ...);
}

template <int OP, int S, int... Ms>
constexpr void alu_to_ea(Builder& b, L<Ms...>, uint32_t base) {
  auto cy = [](int m) -> Cy {
    // Among the <ea>-destination rows, only EOR lists Dn (the others use the memory-alterable
    // lists), so this entry prices EOR Dn,Dn.
    if (m == DN) return {S == 4 ? 8 : 4, S == 4 ? 6 : 4, 2};  // EOR Dn,Dn
    // A memory destination is read and written: 8 or 12 plus the address time, so ADD.W D0,(A0)
    // costs 12.
    int c0 = (S == 4 ? 12 : 8) + ea0(m, S);
    return {c0, c0, 4 + ea20(m, S)};
  };
  (b.add(&op_alu_to_ea<OP, Ms, S>, 0xF1C0 | ea_mask(Ms), base | 0x100 | size_bits(S) | ea_match(Ms), cy(Ms)), ...);
}

template <int OP, int S, int... Ms>
constexpr void alu_imm(Builder& b, L<Ms...>, uint32_t base) {
  auto cy = [](int m) -> Cy {
    if (OP == A_CMP) {
      // CMPI writes nothing back, so its memory cost is lower than the other immediates'.
      if (m == DN) return {S == 4 ? 14 : 8, S == 4 ? 14 : 8, 2};
      int c0 = (S == 4 ? 12 : 8) + ea0(m, S);
      return {c0, c0, 2 + ea20(m, S)};
    }
    if (m == DN) return {S == 4 ? 16 : 8, S == 4 ? 14 : 8, 2};
    int c0 = (S == 4 ? 20 : 12) + ea0(m, S);
    return {c0, c0, 4 + ea20(m, S)};
  };
  (b.add(&op_alu_imm<OP, Ms, S>, 0xFFC0 | ea_mask(Ms), base | size_bits(S) | ea_match(Ms), cy(Ms)), ...);
}

template <int OP, int S, int... Ms>
constexpr void alu_addr(Builder& b, L<Ms...>, uint32_t base) {
  auto cy = [](int m) -> Cy {
    // CMPA costs 6 plus the source time. ADDA and SUBA cost 8 (word) or 6 (long) plus the source
    // time, and immediate sources have fixed costs.
    if (OP == A_CMP) return {6 + ea0(m, S), 6 + ea0(m, S), 2 + ea20(m, S)};
    if (S == 2) return {m == IM ? 14 : 8 + ea0(m, S), m == IM ? 12 : 8 + ea0(m, S), 2 + ea20(m, S)};
    return {m == IM ? 16 : 6 + ea0(m, S), m == IM ? 14 : 6 + ea0(m, S), 2 + ea20(m, S)};
  };
  (b.add(&op_alu_addr<OP, Ms, S>, 0xF1C0 | ea_mask(Ms), base | (S == 4 ? 0x1C0 : 0x0C0) | ea_match(Ms), cy(Ms)),
   ...);
}

// OR, AND, SUB and ADD: <ea> to Dn and Dn to <ea>, in the three sizes.
template <int OP, class SrcWL>
constexpr void alu_both_ways(Builder& b, SrcWL src_wl, uint32_t base) {
  // Byte sources use SRC_B, which has no An. OR and AND pass DATA_WL (also no An); SUB and ADD
  // pass SRC_WL, which allows An.
  alu_to_dn<OP, 1>(b, SRC_B{}, base);
  alu_to_dn<OP, 2>(b, src_wl, base);
  alu_to_dn<OP, 4>(b, src_wl, base);
  alu_to_ea<OP, 1>(b, MALT_B{}, base);
  alu_to_ea<OP, 2>(b, MALT_WL{}, base);
  alu_to_ea<OP, 4>(b, MALT_WL{}, base);
}

// ADDX and SUBX: the register form and the memory forms in each size.
template <bool SUB>
constexpr void addx(Builder& b) {
  // The register form and the general memory forms leave both register fields free. The byte rows
  // fixing Ax = 7 (0x0E08), Ay = 7 (0x0F), or both, make A7 step by 2.
  const uint32_t base = SUB ? 0x9100 : 0xD100;
  b.add(&op_addx_reg<SUB, 1>, 0xF1F8, base | 0x00, Cy{4, 4, 2});
  b.add(&op_addx_reg<SUB, 2>, 0xF1F8, base | 0x40, Cy{4, 4, 2});
  b.add(&op_addx_reg<SUB, 4>, 0xF1F8, base | 0x80, Cy{8, 6, 2});
  b.add(&op_addx_mem<SUB, 1, 1, 1>, 0xF1F8, base | 0x08, Cy{18, 18, 12});
  b.add(&op_addx_mem<SUB, 1, 1, 2>, 0xFFF8, base | 0x0E08, Cy{18, 18, 12});
  b.add(&op_addx_mem<SUB, 1, 2, 1>, 0xF1FF, base | 0x0F, Cy{18, 18, 12});
  b.add(&op_addx_mem<SUB, 1, 2, 2>, 0xFFFF, base | 0x0E0F, Cy{18, 18, 12});
  b.add(&op_addx_mem<SUB, 2, 2, 2>, 0xF1F8, base | 0x48, Cy{18, 18, 12});
  b.add(&op_addx_mem<SUB, 4, 4, 4>, 0xF1F8, base | 0x88, Cy{30, 30, 12});
}

template <bool SUB, int S, int... Ms>
constexpr void addq(Builder& b, L<Ms...>) {
  auto cy = [](int m) -> Cy {
    // A data register costs 4, or 8 for a long. An address register word costs 4 for ADDQ and 8
    // for SUBQ on the 68000.
    if (m == DN) return {S == 4 ? 8 : 4, S == 4 ? 8 : 4, 2};
    if (m == AN) return {S == 4 ? 8 : (SUB ? 8 : 4), S == 4 ? 8 : 4, 2};
    int c0 = (S == 4 ? 12 : 8) + ea0(m, S);
    return {c0, c0, 4 + ea20(m, S)};
  };
  (b.add(&op_addq<SUB, Ms, S>, 0xF1C0 | ea_mask(Ms), 0x5000 | (SUB ? 0x100 : 0) | size_bits(S) | ea_match(Ms),
         cy(Ms)),
   ...);
}

template <int KIND, int S, int... Ms>
constexpr void unary(Builder& b, L<Ms...>, uint32_t base) {
  // KIND 0 NEGX, 1 NEG, 2 NOT, 3 CLR
  auto cy = [](int m) -> Cy {
    // Register operands cost 4 or 6; memory costs 8 or 12 plus the address time.
    if (m == DN) return {S == 4 ? 6 : 4, S == 4 ? 6 : 4, 2};
    int c0 = (S == 4 ? 12 : 8) + ea0(m, S);
    return {c0, c0, 4 + ea20(m, S)};
  };
  // The mode arrives as std::integral_constant so that it stays a constant expression usable as a
  // template argument.
  auto h = [](auto mm) -> Handler {
    constexpr int m = decltype(mm)::value;
    if constexpr (KIND == 0) return &op_neg<true, m, S>;
    else if constexpr (KIND == 1) return &op_neg<false, m, S>;
    else if constexpr (KIND == 2) return &op_not<m, S>;
    else return &op_clr<m, S>;
  };
  (b.add(h(std::integral_constant<int, Ms>{}), 0xFFC0 | ea_mask(Ms), base | size_bits(S) | ea_match(Ms), cy(Ms)),
   ...);
}

template <int S, int... Ms>
constexpr void tst(Builder& b, L<Ms...>) {
  (b.add(&op_tst<Ms, S>, 0xFFC0 | ea_mask(Ms), 0x4A00 | size_bits(S) | ea_match(Ms),
         Cy{4 + ea0(Ms, S), 4 + ea0(Ms, S), 2 + ea20(Ms, S)}),
   ...);
}

template <int S, int SM, int... Ds>
constexpr void move_row(Builder& b, L<Ds...>) {
  // MOVE sizes sit in bits 12-13: 01 byte, 11 word, 10 long, unlike the standard size field.
  constexpr uint32_t sz = S == 1 ? 0x1000 : S == 2 ? 0x3000 : 0x2000;
  auto cy = [](int dm) -> Cy {
    // The 68000 charges a -(An) destination like (An), and the 68010 adds 2 for a long one. MOVE.W
    // (A0),(A1) costs 4 + 4 + 4 = 12.
    int dd = dm == PD || dm == PD7 ? ea0(AI, S) : ea0(dm, S);
    int c0 = 4 + ea0(SM, S) + dd;
    int c1 = c0 + ((S == 4 && dm == PD) ? 2 : 0);
    return {c0, c1, 2 + ea20(SM, S) + d20(dm)};
  };
  (b.add(&op_move<S, SM, Ds>, 0xF000 | ea_mask(SM) | dst_mask(Ds), sz | ea_match(SM) | dst_match(Ds), cy(Ds)), ...);
}

// The fold over sources calls move_row, whose own fold covers every destination, giving every
// source-destination pair.
template <int S, int... Ss, class DL>
constexpr void move_all(Builder& b, L<Ss...>, DL dl) {
  (move_row<S, Ss>(b, dl), ...);
}

template <int S, int... Ss>
constexpr void movea(Builder& b, L<Ss...>) {
  // MOVEA uses MOVE's size fields with destination mode 001 in bits 6-8, leaving the register bits
  // free.
  constexpr uint32_t sz = S == 2 ? 0x3040 : 0x2040;
  (b.add(&op_movea<S, Ss>, 0xF1C0 | ea_mask(Ss), sz | ea_match(Ss),
         Cy{4 + ea0(Ss, S), 4 + ea0(Ss, S), 2 + ea20(Ss, S)}),
   ...);
}

template <int OP, bool DYN, int... Ms>
constexpr void bitop(Builder& b, L<Ms...>) {
  // Bits 6-7 pick the operation. The dynamic form sets bit 8 and leaves the register field free;
  // the static form uses 0x0800.
  constexpr uint32_t opbits = OP == B_TST ? 0x00 : OP == B_CHG ? 0x40 : OP == B_CLR ? 0x80 : 0xC0;
  auto cy = [](int m) -> Cy {
    int c0;
    if (m == DN) {
      if (OP == B_TST) c0 = DYN ? 6 : 10;
      else if (OP == B_CLR) c0 = DYN ? 10 : 14;
      else c0 = DYN ? 8 : 12;
    } else {
      // In memory the cost is 4 for BTST or 8 otherwise, plus 4 for the static form, plus the byte
      // address time. An immediate operand counts 6.
      c0 = (OP == B_TST ? 4 : 8) + (DYN ? 0 : 4) + (m == IM ? 6 : ea0(m, 1));
    }
    return {c0, c0, 4 + ea20(m, 1)};
  };
  (b.add(&op_bit<OP, DYN, Ms>, (DYN ? 0xF1C0 : 0xFFC0) | ea_mask(Ms),
         (DYN ? 0x0100 : 0x0800) | opbits | ea_match(Ms), cy(Ms)),
   ...);
}

// Memory forms put the kind at bits 9-10 and use size field 11.
template <int KIND, bool LEFT, int... Ms>
constexpr void shift_mem(Builder& b, L<Ms...>) {
  (b.add(&op_shift_mem<KIND, LEFT, Ms>, 0xFFC0 | ea_mask(Ms),
         0xE0C0 | (KIND << 9) | (LEFT ? 0x100 : 0) | ea_match(Ms), Cy{8 + ea0(Ms, 2), 8 + ea0(Ms, 2), 4 + ea20(Ms, 2)}),
   ...);
}

template <int KIND, bool LEFT>
constexpr void shifts(Builder& b) {
  // Direction at bit 8, kind at bits 3-4, register count at bit 5 (0x20), size at bits 6-7.
  const uint32_t base = 0xE000 | (LEFT ? 0x100 : 0) | (KIND << 3);
  b.add(&op_shift_reg<KIND, LEFT, 1, false>, 0xF1F8, base | 0x00, Cy{6, 6, 6});
  b.add(&op_shift_reg<KIND, LEFT, 2, false>, 0xF1F8, base | 0x40, Cy{6, 6, 6});
  b.add(&op_shift_reg<KIND, LEFT, 4, false>, 0xF1F8, base | 0x80, Cy{8, 8, 8});
  b.add(&op_shift_reg<KIND, LEFT, 1, true>, 0xF1F8, base | 0x20, Cy{6, 6, 6});
  b.add(&op_shift_reg<KIND, LEFT, 2, true>, 0xF1F8, base | 0x60, Cy{6, 6, 6});
  b.add(&op_shift_reg<KIND, LEFT, 4, true>, 0xF1F8, base | 0xA0, Cy{8, 8, 8});
  shift_mem<KIND, LEFT>(b, MALT_WL{});
}

template <int CC, int... Ms>
constexpr void scc(Builder& b, L<Ms...>) {
  auto cy = [](int m) -> Cy {
    // ST to a register costs 6 on the 68000; the other conditions cost 4.
    if (m == DN) return {CC == 0 ? 6 : 4, 4, 4};
    return {8 + ea0(m, 1), 8 + ea0(m, 1), 6 + ea20(m, 1)};
  };
  (b.add(&op_scc<CC, Ms>, 0xFFC0 | ea_mask(Ms), 0x50C0 | (CC << 8) | ea_match(Ms), cy(Ms)), ...);
}

template <int... CCs>
constexpr void conditionals(Builder& b, std::integer_sequence<int, CCs...>) {
  (scc<CCs>(b, DALT_B{}), ...);
  (b.add(&op_dbcc<CCs>, 0xFFF8, 0x50C8 | (CCs << 8), Cy{CCs == 1 ? 14 : 12, 10, 6}), ...);
  ((CCs >= 2 ? b.add(&op_bcc_s<CCs>, 0xFF00, 0x6000 | (CCs << 8), Cy{8, 8, 6}) : void()), ...);
  ((CCs >= 2 ? b.add(&op_bcc_w<CCs>, 0xFFFF, 0x6000 | (CCs << 8), Cy{10, 10, 6}) : void()), ...);
  // The 32-bit displacement byte 0xFF and TRAPcc (low byte 0xFA-0xFC) go to the illegal handler.
  // TRAPcc's low bits are PC-relative or immediate modes, which no Scc row lists.
  for (int cc = 0; cc < 16; ++cc) {
    b.add(&op_illegal, 0xFFFF, 0x60FF | (cc << 8), Cy{0, 10, 6});  // 32-bit displacement
    for (int k = 0xFA; k <= 0xFC; ++k) b.add(&op_illegal, 0xFFFF, 0x5000 | (cc << 8) | k, Cy{0, 4, 4});  // TRAPcc
  }
}

template <int S, int... Ms>
constexpr void movem_store(Builder& b, L<Ms...>) {
  // Base cost only; movem_charge adds the per-register part at run time. A long adds 4, except
  // with -(An).
  auto cy = [](int m) -> Cy {
    // (An), -(An), d16(An), d8(An,Xn), abs.W, abs.L
    int c0w = m == AI ? 12 : m == PD ? 8 : m == DISP ? 16 : m == INDEX ? 18 : m == AW ? 16 : 20;
    int c0 = S == 2 ? c0w : (m == PD ? 8 : c0w + 4);
    int c2 = m == AI ? 8 : m == PD ? 4 : m == DISP ? 9 : m == INDEX ? 11 : 8;
    return {c0, c0, c2};
  };
  (b.add(&op_movem_store<S, Ms>, ea_mask(Ms) | 0xFFC0, (S == 2 ? 0x4880 : 0x48C0) | ea_match(Ms), cy(Ms)), ...);
}

template <int S, int... Ms>
constexpr void movem_load(Builder& b, L<Ms...>) {
  auto cy = [](int m) -> Cy {
    // Load base costs; a long adds 4, except with (An)+.
    int c0w = m == AI ? 16 : m == PI ? 12 : m == DISP ? 20 : m == INDEX ? 22 : m == AW ? 20 : m == AL ? 24 : m == PCD ? 16 : 18;
    int c0 = S == 2 ? c0w : (m == PI ? 12 : c0w + 4);
    int c2 = m == AI ? 12 : m == PI ? 8 : m == DISP ? 13 : m == INDEX ? 15 : m == AW || m == AL ? 12 : m == PCD ? 9 : 11;
    return {c0, c0, c2};
  };
  (b.add(&op_movem_load<S, Ms>, ea_mask(Ms) | 0xFFC0, (S == 2 ? 0x4C80 : 0x4CC0) | ea_match(Ms), cy(Ms)), ...);
}

// Rows for forms of later models: every one runs the illegal-instruction handler.
template <int... Ms>
constexpr void later(Builder& b, L<Ms...>, uint32_t base_mask, uint32_t base) {
  (b.add(&op_illegal, base_mask | ea_mask(Ms), base | ea_match(Ms), Cy{0, 8, 8}), ...);
}

// Counts the opcode bits a row's mask fixes.
constexpr int popcount16(uint32_t v) {
  int n = 0;
  for (; v; v &= v - 1) ++n;
  return n;
}

// All rows are built at compile time, grouped by opcode line. Their order matters only among rows
// of equal mask weight, since the final pass sorts by weight.
constexpr Builder make_table() {
  Builder b;
  // Line 0: immediates, bit operations, MOVEP, later-model forms.
  alu_imm<A_OR, 1>(b, DALT_B{}, 0x0000);
  alu_imm<A_OR, 2>(b, DALT_WL{}, 0x0000);
  alu_imm<A_OR, 4>(b, DALT_WL{}, 0x0000);
  alu_imm<A_AND, 1>(b, DALT_B{}, 0x0200);
  alu_imm<A_AND, 2>(b, DALT_WL{}, 0x0200);
  alu_imm<A_AND, 4>(b, DALT_WL{}, 0x0200);
  alu_imm<A_SUB, 1>(b, DALT_B{}, 0x0400);
  alu_imm<A_SUB, 2>(b, DALT_WL{}, 0x0400);
  alu_imm<A_SUB, 4>(b, DALT_WL{}, 0x0400);
  alu_imm<A_ADD, 1>(b, DALT_B{}, 0x0600);
  alu_imm<A_ADD, 2>(b, DALT_WL{}, 0x0600);
  alu_imm<A_ADD, 4>(b, DALT_WL{}, 0x0600);
  alu_imm<A_EOR, 1>(b, DALT_B{}, 0x0A00);
  alu_imm<A_EOR, 2>(b, DALT_WL{}, 0x0A00);
  alu_imm<A_EOR, 4>(b, DALT_WL{}, 0x0A00);
  alu_imm<A_CMP, 1>(b, DALT_B{}, 0x0C00);
  alu_imm<A_CMP, 2>(b, DALT_WL{}, 0x0C00);
  alu_imm<A_CMP, 4>(b, DALT_WL{}, 0x0C00);
  // CMPI with a PC-relative destination goes to the illegal handler.
  later(b, L<PCD, PCX>{}, 0xFFC0, 0x0C00);
  later(b, L<PCD, PCX>{}, 0xFFC0, 0x0C40);
  later(b, L<PCD, PCX>{}, 0xFFC0, 0x0C80);
  // These fixed words occupy CMPI-style immediate-mode slots, which the DALT lists leave out.
  b.add(&op_logic_ccr<A_OR>, 0xFFFF, 0x003C, Cy{20, 16, 12});
  b.add(&op_logic_ccr<A_AND>, 0xFFFF, 0x023C, Cy{20, 16, 12});
  b.add(&op_logic_ccr<A_EOR>, 0xFFFF, 0x0A3C, Cy{20, 16, 12});
  b.add(&op_logic_sr<A_OR>, 0xFFFF, 0x007C, Cy{20, 16, 12});
  b.add(&op_logic_sr<A_AND>, 0xFFFF, 0x027C, Cy{20, 16, 12});
  b.add(&op_logic_sr<A_EOR>, 0xFFFF, 0x0A7C, Cy{20, 16, 12});
  // Dynamic BTST accepts an immediate destination, hence SRC_B. The static form accepts
  // PC-relative modes but not an immediate.
  bitop<B_TST, true>(b, SRC_B{} /* with #imm, no An */);
  bitop<B_TST, false>(b, L<DN, AI, PI, PI7, PD, PD7, DISP, INDEX, AW, AL, PCD, PCX>{});
  bitop<B_CHG, true>(b, DALT_B{});
  bitop<B_CHG, false>(b, DALT_B{});
  bitop<B_CLR, true>(b, DALT_B{});
  bitop<B_CLR, false>(b, DALT_B{});
  bitop<B_SET, true>(b, DALT_B{});
  bitop<B_SET, false>(b, DALT_B{});
  // MOVEP occupies mode 001 (An) of the dynamic bit encodings, which the bit-operation lists leave
  // out.
  b.add(&op_movep<0>, 0xF1F8, 0x0108, Cy{16, 16, 12});
  b.add(&op_movep<1>, 0xF1F8, 0x0148, Cy{24, 24, 18});
  b.add(&op_movep<2>, 0xF1F8, 0x0188, Cy{16, 16, 11});
  b.add(&op_movep<3>, 0xF1F8, 0x01C8, Cy{24, 24, 17});
  later(b, MALT_B{}, 0xFFC0, 0x0E00);  // MOVES
  later(b, MALT_WL{}, 0xFFC0, 0x0E40);
  later(b, MALT_WL{}, 0xFFC0, 0x0E80);
  later(b, MALT_B{}, 0xFFC0, 0x0AC0);  // CAS
  later(b, MALT_WL{}, 0xFFC0, 0x0CC0);
  later(b, MALT_WL{}, 0xFFC0, 0x0EC0);
  b.add(&op_illegal, 0xFFFF, 0x0CFC, Cy{0, 8, 8});  // CAS2
  b.add(&op_illegal, 0xFFFF, 0x0EFC, Cy{0, 8, 8});
  later(b, CTRL{}, 0xFFC0, 0x00C0);  // CHK2/CMP2
  later(b, CTRL{}, 0xFFC0, 0x02C0);
  later(b, CTRL{}, 0xFFC0, 0x04C0);
  later(b, CTRL{}, 0xFFC0, 0x06C0);  // CALLM
  // RTM covers modes 0 and 1 of the same word, which CALLM's CTRL list leaves out.
  b.add(&op_illegal, 0xFFF0, 0x06C0, Cy{0, 8, 8});  // RTM

  // Lines 1-3: MOVE and MOVEA.
  move_all<1>(b, SRC_B{}, DST_B{});
  // Word and long MOVE allow An sources; byte MOVE does not, and adds the A7 byte modes instead.
  move_all<2>(b, SRC_WL{}, DST_WL{});
  move_all<4>(b, SRC_WL{}, DST_WL{});
  movea<2>(b, SRC_WL{});
  movea<4>(b, SRC_WL{});

  // Line 4.
  unary<0, 1>(b, DALT_B{}, 0x4000);
  unary<0, 2>(b, DALT_WL{}, 0x4000);
  unary<0, 4>(b, DALT_WL{}, 0x4000);
  unary<3, 1>(b, DALT_B{}, 0x4200);
  unary<3, 2>(b, DALT_WL{}, 0x4200);
  unary<3, 4>(b, DALT_WL{}, 0x4200);
  unary<1, 1>(b, DALT_B{}, 0x4400);
  unary<1, 2>(b, DALT_WL{}, 0x4400);
  unary<1, 4>(b, DALT_WL{}, 0x4400);
  unary<2, 1>(b, DALT_B{}, 0x4600);
  unary<2, 2>(b, DALT_WL{}, 0x4600);
  unary<2, 4>(b, DALT_WL{}, 0x4600);
  // A register destination costs 6 on the 68000 and 4 on the 68010.
  [&]<int... Ms>(L<Ms...>) {
    (b.add(&op_move_from_sr<Ms>, 0xFFC0 | ea_mask(Ms), 0x40C0 | ea_match(Ms),
           Cy{Ms == DN ? 6 : 8 + ea0(Ms, 2), Ms == DN ? 4 : 8 + ea0(Ms, 2), 8}),
     ...);
  }(DALT_WL{});
  later(b, DALT_WL{}, 0xFFC0, 0x42C0);  // MOVE from CCR
  [&]<int... Ms>(L<Ms...>) {
    (b.add(&op_move_to_ccr<Ms>, 0xFFC0 | ea_mask(Ms), 0x44C0 | ea_match(Ms),
           Cy{12 + ea0(Ms, 2), 12 + ea0(Ms, 2), 4 + ea20(Ms, 2)}),
     ...);
    (b.add(&op_move_to_sr<Ms>, 0xFFC0 | ea_mask(Ms), 0x46C0 | ea_match(Ms),
           Cy{12 + ea0(Ms, 2), 12 + ea0(Ms, 2), 8 + ea20(Ms, 2)}),
     ...);
  }(DATA_WL{});
  [&]<int... Ms>(L<Ms...>) {
    (b.add(&op_nbcd<Ms>, 0xFFC0 | ea_mask(Ms), 0x4800 | ea_match(Ms),
           Cy{Ms == DN ? 6 : 8 + ea0(Ms, 1), Ms == DN ? 6 : 8 + ea0(Ms, 1), Ms == DN ? 6 : 8 + ea20(Ms, 1)}),
     ...);
    (b.add(&op_tas<Ms>, 0xFFC0 | ea_mask(Ms), 0x4AC0 | ea_match(Ms),
           Cy{Ms == DN ? 4 : 10 + ea0(Ms, 1), Ms == DN ? 4 : 10 + ea0(Ms, 1), Ms == DN ? 4 : 12 + ea20(Ms, 1)}),
     ...);
  }(DALT_B{});
  // These LINK.L and BKPT encodings go to the illegal handler.
  b.add(&op_illegal, 0xFFF8, 0x4808, Cy{0, 0, 6});  // LINK.L
  b.add(&op_illegal, 0xFFFF, 0x480F, Cy{0, 0, 6});
  // SWAP takes the Dn slot of PEA's line, which CTRL leaves out.
  b.add(&op_swap, 0xFFF8, 0x4840, Cy{4, 4, 4});
  b.add(&op_illegal, 0xFFF8, 0x4848, Cy{0, 10, 10});  // BKPT
  // Control instructions are priced from per-mode tables rather than base plus EA time. JSR's
  // 68020 cost is LEA's plus 2.
  [&]<int... Ms>(L<Ms...>) {
    // Control addressing modes: PEA, LEA, JSR and JMP on the 68000, PEA and LEA on the 68020.
    constexpr ByMode pea0{{AI, 10}, {DISP, 16}, {INDEX, 20}, {AW, 16}, {AL, 20}, {PCD, 16}, {PCX, 20}};
    constexpr ByMode pea2{{AI, 9}, {DISP, 10}, {INDEX, 12}, {AW, 9}, {AL, 9}, {PCD, 10}, {PCX, 12}};
    constexpr ByMode lea0{{AI, 4}, {DISP, 8}, {INDEX, 12}, {AW, 8}, {AL, 12}, {PCD, 8}, {PCX, 12}};
    constexpr ByMode lea2{{AI, 6}, {DISP, 7}, {INDEX, 9}, {AW, 6}, {AL, 6}, {PCD, 7}, {PCX, 9}};
    constexpr ByMode jsr0{{AI, 16}, {DISP, 18}, {INDEX, 22}, {AW, 18}, {AL, 20}, {PCD, 18}, {PCX, 22}};
    constexpr ByMode jmp0{{AI, 8}, {DISP, 10}, {INDEX, 12}, {AW, 10}, {AL, 12}, {PCD, 10}, {PCX, 14}};
    (b.add(&op_pea<Ms>, 0xFFC0 | ea_mask(Ms), 0x4840 | ea_match(Ms), Cy{pea0[Ms], pea0[Ms], pea2[Ms]}), ...);
    (b.add(&op_lea<Ms>, 0xF1C0 | ea_mask(Ms), 0x41C0 | ea_match(Ms), Cy{lea0[Ms], lea0[Ms], lea2[Ms]}), ...);
    (b.add(&op_jsr<Ms>, 0xFFC0 | ea_mask(Ms), 0x4E80 | ea_match(Ms), Cy{jsr0[Ms], jsr0[Ms], lea2[Ms] + 2}), ...);
    (b.add(&op_jmp<Ms>, 0xFFC0 | ea_mask(Ms), 0x4EC0 | ea_match(Ms), Cy{jmp0[Ms], jmp0[Ms], lea2[Ms]}), ...);
  }(CTRL{});
  // EXT.W and EXT.L take the Dn slots of MOVEM store, which movem_store leaves out.
  b.add(&op_ext_w, 0xFFF8, 0x4880, Cy{4, 4, 4});
  b.add(&op_ext_l, 0xFFF8, 0x48C0, Cy{4, 4, 4});
  b.add(&op_illegal, 0xFFF8, 0x49C0, Cy{0, 4, 4});  // EXTB.L
  // Store allows -(An) but not (An)+; load allows (An)+ and the PC-relative modes but not -(An).
  movem_store<2>(b, L<AI, PD, DISP, INDEX, AW, AL>{});
  movem_store<4>(b, L<AI, PD, DISP, INDEX, AW, AL>{});
  movem_load<2>(b, L<AI, PI, DISP, INDEX, AW, AL, PCD, PCX>{});
  movem_load<4>(b, L<AI, PI, DISP, INDEX, AW, AL, PCD, PCX>{});
  tst<1>(b, DALT_B{});
  tst<2>(b, DALT_WL{});
  tst<4>(b, DALT_WL{});
  // TST on PC-relative, immediate, or (for word and long) An operands goes to the illegal handler.
  later(b, L<PCD, PCX, IM>{}, 0xFFC0, 0x4A00);
  later(b, L<AN, PCD, PCX, IM>{}, 0xFFC0, 0x4A40);
  later(b, L<AN, PCD, PCX, IM>{}, 0xFFC0, 0x4A80);
  // 0x4AFC is the immediate-mode slot of TAS, which DALT_B leaves out.
  b.add(&op_illegal, 0xFFFF, 0x4AFC, Cy{4, 4, 4});  // ILLEGAL
  [&]<int... Ms>(L<Ms...>) {
    (b.add(&op_chk<Ms>, 0xF1C0 | ea_mask(Ms), 0x4180 | ea_match(Ms),
           Cy{10 + ea0(Ms, 2), 8 + ea0(Ms, 2), 8 + ea20(Ms, 2)}),
     ...);
  }(DATA_WL{});
  later(b, DATA_WL{}, 0xF1C0, 0x4100);  // CHK.L
  later(b, L<DN, AI, PI, PD, DISP, INDEX, AW, AL, PCD, PCX, IM>{}, 0xFFC0, 0x4C00);  // MULU.L/MULS.L
  later(b, L<DN, AI, PI, PD, DISP, INDEX, AW, AL, PCD, PCX, IM>{}, 0xFFC0, 0x4C40);  // DIVU.L/DIVS.L
  // The low four bits stay free for the vector number.
  b.add(&op_trap, 0xFFF0, 0x4E40, Cy{4, 4, 4});
  // The A7 forms of LINK and UNLK have separate rows with the same handler and costs.
  b.add(&op_link, 0xFFF8, 0x4E50, Cy{16, 16, 5});
  b.add(&op_link, 0xFFFF, 0x4E57, Cy{16, 16, 5});
  b.add(&op_unlk, 0xFFF8, 0x4E58, Cy{12, 12, 6});
  b.add(&op_unlk, 0xFFFF, 0x4E5F, Cy{12, 12, 6});
  b.add(&op_move_to_usp, 0xFFF8, 0x4E60, Cy{4, 6, 2});
  b.add(&op_move_from_usp, 0xFFF8, 0x4E68, Cy{4, 6, 2});
  // The cost is charged at run time from reset_cycles.
  b.add(&op_reset, 0xFFFF, 0x4E70, Cy{0, 0, 0});
  b.add(&op_nop, 0xFFFF, 0x4E71, Cy{4, 4, 2});
  b.add(&op_stop, 0xFFFF, 0x4E72, Cy{4, 4, 8});
  b.add(&op_rte, 0xFFFF, 0x4E73, Cy{20, 24, 20});
  b.add(&op_illegal, 0xFFFF, 0x4E74, Cy{0, 16, 10});  // RTD
  b.add(&op_rts, 0xFFFF, 0x4E75, Cy{16, 16, 10});
  b.add(&op_trapv, 0xFFFF, 0x4E76, Cy{4, 4, 4});
  b.add(&op_rtr, 0xFFFF, 0x4E77, Cy{20, 20, 14});
  b.add(&op_illegal, 0xFFFF, 0x4E7A, Cy{0, 12, 6});  // MOVEC
  b.add(&op_illegal, 0xFFFF, 0x4E7B, Cy{0, 10, 12});

  // Line 5.
  addq<false, 1>(b, DALT_B{});
  // ADDQ and SUBQ allow An for word and long only.
  addq<false, 2>(b, ALT_WL{});
  addq<false, 4>(b, ALT_WL{});
  addq<true, 1>(b, DALT_B{});
  addq<true, 2>(b, ALT_WL{});
  addq<true, 4>(b, ALT_WL{});
  // Expands Scc, DBcc, Bcc and the illegal rows for all 16 condition codes.
  conditionals(b, std::make_integer_sequence<int, 16>{});

  // Line 6.
  b.add(&op_bra_s, 0xFF00, 0x6000, Cy{10, 10, 10});
  // A zero displacement byte selects the word form. Its full 16-bit mask sorts it after the short
  // form's 8-bit mask.
  b.add(&op_bra_w, 0xFFFF, 0x6000, Cy{10, 10, 10});
  b.add(&op_bsr_s, 0xFF00, 0x6100, Cy{18, 18, 7});
  b.add(&op_bsr_w, 0xFFFF, 0x6100, Cy{18, 18, 7});

  // Line 7.
  b.add(&op_moveq, 0xF100, 0x7000, Cy{4, 4, 2});

  // Lines 8 and C: OR, AND, divide, multiply, decimal, EXG.
  alu_both_ways<A_OR>(b, DATA_WL{}, 0x8000);
  alu_both_ways<A_AND>(b, DATA_WL{}, 0xC000);
  // Each row costs a base plus the source time, with separate constants for DIVU, DIVS, MULU and
  // MULS.
  [&]<int... Ms>(L<Ms...>) {
    (b.add(&op_divu<Ms>, 0xF1C0 | ea_mask(Ms), 0x80C0 | ea_match(Ms),
           Cy{140 + ea0(Ms, 2), 108 + ea0(Ms, 2), 44 + ea20(Ms, 2)}),
     ...);
    (b.add(&op_divs<Ms>, 0xF1C0 | ea_mask(Ms), 0x81C0 | ea_match(Ms),
           Cy{158 + ea0(Ms, 2), 122 + ea0(Ms, 2), 56 + ea20(Ms, 2)}),
     ...);
    (b.add(&op_mul<Ms, false>, 0xF1C0 | ea_mask(Ms), 0xC0C0 | ea_match(Ms),
           Cy{54 + ea0(Ms, 2), 30 + ea0(Ms, 2), 27 + ea20(Ms, 2)}),
     ...);
    (b.add(&op_mul<Ms, true>, 0xF1C0 | ea_mask(Ms), 0xC1C0 | ea_match(Ms),
           Cy{54 + ea0(Ms, 2), 32 + ea0(Ms, 2), 27 + ea20(Ms, 2)}),
     ...);
  }(DATA_WL{});
  for (int sub = 0; sub < 2; ++sub) {
    const uint32_t base = sub ? 0x8100 : 0xC100;
    b.add(sub ? &op_bcd_reg<true> : &op_bcd_reg<false>, 0xF1F8, base, Cy{6, 6, 4});
    b.add(sub ? &op_bcd_mem<true, 1, 1> : &op_bcd_mem<false, 1, 1>, 0xF1F8, base | 0x08, Cy{18, 18, 16});
    b.add(sub ? &op_bcd_mem<true, 1, 2> : &op_bcd_mem<false, 1, 2>, 0xFFF8, base | 0x0E08, Cy{18, 18, 16});
    b.add(sub ? &op_bcd_mem<true, 2, 1> : &op_bcd_mem<false, 2, 1>, 0xF1FF, base | 0x0F, Cy{18, 18, 16});
    b.add(sub ? &op_bcd_mem<true, 2, 2> : &op_bcd_mem<false, 2, 2>, 0xFFFF, base | 0x0E0F, Cy{18, 18, 16});
  }
  // These encodings go to the illegal handler in the same five shapes.
  for (uint32_t base : {0x8140u, 0x8180u}) {  // PACK, UNPK
    b.add(&op_illegal, 0xF1F8, base, Cy{0, 8, 8});
    b.add(&op_illegal, 0xF1F8, base | 0x08, Cy{0, 8, 8});
    b.add(&op_illegal, 0xFFF8, base | 0x0E08, Cy{0, 8, 8});
    b.add(&op_illegal, 0xF1FF, base | 0x0F, Cy{0, 8, 8});
    b.add(&op_illegal, 0xFFFF, base | 0x0E0F, Cy{0, 8, 8});
  }
  // Opmodes 0x140, 0x148 and 0x188 select data-data, address-address and data-address.
  b.add(&op_exg_dd, 0xF1F8, 0xC140, Cy{6, 6, 2});
  b.add(&op_exg_aa, 0xF1F8, 0xC148, Cy{6, 6, 2});
  b.add(&op_exg_da, 0xF1F8, 0xC188, Cy{6, 6, 2});

  // Lines 9 and D: SUB and ADD.
  alu_both_ways<A_SUB>(b, SRC_WL{}, 0x9000);
  // ADDA and SUBA share the line with ADD and SUB, told apart by opmodes 011 and 111.
  alu_addr<A_SUB, 2>(b, SRC_WL{}, 0x9000);
  alu_addr<A_SUB, 4>(b, SRC_WL{}, 0x9000);
  alu_both_ways<A_ADD>(b, SRC_WL{}, 0xD000);
  alu_addr<A_ADD, 2>(b, SRC_WL{}, 0xD000);
  alu_addr<A_ADD, 4>(b, SRC_WL{}, 0xD000);
  addx<true>(b);
  addx<false>(b);

  // Line A.
  b.add(&op_line_a, 0xF000, 0xA000, Cy{4, 4, 4});

  // Line B: CMP, CMPA, CMPM, EOR.
  alu_to_dn<A_CMP, 1>(b, SRC_B{}, 0xB000);
  alu_to_dn<A_CMP, 2>(b, SRC_WL{}, 0xB000);
  alu_to_dn<A_CMP, 4>(b, SRC_WL{}, 0xB000);
  alu_addr<A_CMP, 2>(b, SRC_WL{}, 0xB000);
  alu_addr<A_CMP, 4>(b, SRC_WL{}, 0xB000);
  // CMPM takes mode 001 of EOR's encodings, which the DALT lists leave out; the byte variants make
  // A7 step by 2.
  b.add(&op_cmpm<1, 1, 1>, 0xF1F8, 0xB108, Cy{12, 12, 9});
  b.add(&op_cmpm<1, 1, 2>, 0xFFF8, 0xBF08, Cy{12, 12, 9});
  b.add(&op_cmpm<1, 2, 1>, 0xF1FF, 0xB10F, Cy{12, 12, 9});
  b.add(&op_cmpm<1, 2, 2>, 0xFFFF, 0xBF0F, Cy{12, 12, 9});
  b.add(&op_cmpm<2, 2, 2>, 0xF1F8, 0xB148, Cy{12, 12, 9});
  b.add(&op_cmpm<4, 4, 4>, 0xF1F8, 0xB188, Cy{20, 20, 9});
  alu_to_ea<A_EOR, 1>(b, DALT_B{}, 0xB000);
  alu_to_ea<A_EOR, 2>(b, DALT_WL{}, 0xB000);
  alu_to_ea<A_EOR, 4>(b, DALT_WL{}, 0xB000);

  // Line E: shifts and rotates; bit fields of later models.
  shifts<K_AS, false>(b);
  shifts<K_AS, true>(b);
  shifts<K_LS, false>(b);
  shifts<K_LS, true>(b);
  shifts<K_ROX, false>(b);
  shifts<K_ROX, true>(b);
  shifts<K_RO, false>(b);
  shifts<K_RO, true>(b);
  // Every subcode gets rows for Dn and the control modes; subcodes 0, 1, 3 and 5 also get
  // PC-relative rows.
  for (uint32_t bf = 0; bf < 8; ++bf) {
    const uint32_t base = 0xE8C0 | (bf << 8);
    later(b, L<DN, AI, DISP, INDEX, AW, AL>{}, 0xFFC0, base);
    if (bf == 0 || bf == 1 || bf == 3 || bf == 5) later(b, L<PCD, PCX>{}, 0xFFC0, base);
  }

  // Line F.
  b.add(&op_line_f, 0xF000, 0xF000, Cy{4, 4, 4});
  // A catch-all row for the whole line, plus narrower rows that use the same handler and costs.
  b.add(&op_line_f, 0xF1C0, 0xF000, Cy{4, 4, 4});
  b.add(&op_line_f, 0xF1C0, 0xF040, Cy{4, 4, 4});
  b.add(&op_line_f, 0xF1F8, 0xF048, Cy{4, 4, 4});
  b.add(&op_line_f, 0xF1F8, 0xF078, Cy{4, 4, 4});

  // Order by specificity (fewest mask bits first), keeping the order of equal masks.
  Builder sorted;
  // A stable sort by fixed-bit count, fewest first. Every row follows all rows that fix fewer
  // bits, and rows of equal weight keep the order they were added in.
  for (int bits = 0; bits <= 16; ++bits)
    for (uint32_t i = 0; i < b.n; ++i)
      if (popcount16(b.rows[i].mask) == bits) sorted.rows[sorted.n++] = b.rows[i];
  // A null-handler row ends the table; n does not count it.
  sorted.rows[sorted.n] = OpcodeHandlerRow{nullptr, 0, 0, {0, 0, 0}};
  return sorted;
}

// The whole table, sort included, is computed during compilation.
constexpr Builder kTable = make_table();
// Pins the row count, which together with the terminator fills the 1962 slots.
static_assert(kTable.n == 1961, "the opcode handler table has 1961 rows");

}  // namespace

// Exposes the sorted rows; opcode_handler_row_count leaves out the terminator.
const OpcodeHandlerRow* const opcode_handler_table = kTable.rows;
const uint32_t opcode_handler_row_count = kTable.n;

}  // namespace m68k
