// 68000 instruction handlers. Each has its instruction, size and addressing modes fixed as template
// arguments; only register numbers are taken from the opcode word at run time. Internal to the core:
// m68000_table.cpp, which builds the opcode handler table from them, is the one file that includes it.
#pragma once

#include <climits>
#include <initializer_list>
#include <type_traits>
#include <utility>

#include "m68000_internal.h"

namespace m68k {
namespace {

// Effective-address modes. PI7 and PD7 are (A7)+ and -(A7), which step A7 by 2 for a byte.
enum Mode : int {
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
  PI7,    // (A7)+
  PD7,    // -(A7)
  // Equals the number of modes listed above, fourteen, since the enumerators count up from zero.
  kModeCount
};

// Bits of an operand of S bytes; any S other than 1 or 2 gives the full 32-bit mask.
template <int S>
constexpr uint32_t MASK = S == 1 ? 0xFFu : S == 2 ? 0xFFFFu : 0xFFFFFFFFu;
// Shift that brings the top bit of a value of size S to bit 7.
template <int S>
constexpr int NSH = S == 1 ? 0 : S == 2 ? 8 : 24;

// Sign-extends the low S bytes to 32 bits, so sext<1>(0x80) is 0xFFFFFF80 and sext<2>(0x7FFF)
// stays 0x7FFF; a long comes back unchanged.
template <int S>
[[gnu::always_inline]] inline uint32_t sext(uint32_t v) {
  if constexpr (S == 1) return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(v)));
  else if constexpr (S == 2) return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(v)));
  else return v;
}

template <int S>
[[gnu::always_inline]] inline uint32_t rd(uint32_t a) {
  if constexpr (S == 1) return m68000_read8(a);
  else if constexpr (S == 2) return m68000_read16(a);
  else return m68000_read32(a);
}
template <int S>
[[gnu::always_inline]] inline void wr(uint32_t a, uint32_t v) {
  if constexpr (S == 1) m68000_write8(a, v);
  else if constexpr (S == 2) m68000_write16(a, v);
  else m68000_write32(a, v);
}

// regs holds D0–D7 at 0–7 and A0–A7 at 8–15, as every 8 + reg index in this file assumes, so A7 is
// entry 15.
[[gnu::always_inline]] inline uint32_t& A7() { return C.regs[15]; }
// Register field in bits 9–11 of the opcode word; RY below takes bits 0–2.
[[gnu::always_inline]] inline uint32_t RX() { return (C.opcode >> 9) & 7; }
[[gnu::always_inline]] inline uint32_t RY() { return C.opcode & 7; }

// Replaces only the low S bytes of a data register: set_d<1>(r, 0x1234) on 0xAABBCCDD leaves
// 0xAABBCC34.
template <int S>
[[gnu::always_inline]] inline void set_d(uint32_t r, uint32_t v) {
  if constexpr (S == 4) C.regs[r] = v;
  else C.regs[r] = (C.regs[r] & ~MASK<S>) | (v & MASK<S>);
}

// Computes a memory operand's address and performs its side effects: post-increment and
// pre-decrement step An, and displacement, index and absolute forms consume extension words. It
// must therefore run exactly once per operand, which is why read-modify-write paths reuse the
// address it returns.
template <int M, int S>
[[gnu::always_inline]] inline uint32_t ea_addr(uint32_t reg) {
  // A byte pushed or popped through A7 moves it by 2, so A7 stays even; every other register steps
  // by the operand size.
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
    // The PC is captured before the extension word is fetched, so the displacement counts from the
    // extension word's own address.
    uint32_t base = C.pc;
    return base + sext<2>(m68000_fetch16());
  } else {
    // Only register and immediate modes reach here, and instantiating them fails at compile time.
    static_assert(M == PCX, "mode has no address");
    uint32_t base = C.pc;
    uint32_t w = m68000_fetch16();
    return base + m68000_index_offset(w);
  }
}

// A byte immediate still occupies a whole word in the instruction stream; only its low byte is
// kept.
template <int S>
[[gnu::always_inline]] inline uint32_t fetch_imm() {
  if constexpr (S == 4) return m68000_fetch32();
  else if constexpr (S == 2) return m68000_fetch16();
  else return m68000_fetch16() & 0xFF;
}

// Register modes mask to the size, immediates come from the instruction stream, and every memory
// mode goes through ea_addr once.
template <int M, int S>
[[gnu::always_inline]] inline uint32_t read_ea(uint32_t reg) {
  if constexpr (M == DN) return C.regs[reg] & MASK<S>;
  else if constexpr (M == AN) return C.regs[8 + reg] & MASK<S>;
  else if constexpr (M == IM) return fetch_imm<S>();
  else return rd<S>(ea_addr<M, S>(reg));
}

// Read-modify-write of a data register or memory destination: one address, one read, one write.
template <int M, int S, class F>
[[gnu::always_inline]] inline void rmw(uint32_t reg, F f) {
  // A data-register destination is merged through set_d, so its upper bits survive; a memory
  // destination's address is computed once, so (An)+ or -(An) steps only once.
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
[[gnu::always_inline]] inline void flags_nz(uint32_t r) {  // r masked to the size
  C.ccr_n = r >> NSH<S>;
  C.ccr_nonzero = r;
  C.ccr_v = 0;
  C.ccr_c = 0;
}

[[gnu::always_inline]] inline uint32_t xbit() { return (C.ccr_x >> 8) & 1; }

// For bytes and words the true sum fits in 32 bits, so one shift by sh puts the carry at bit 8 and
// the sign at bit 7 together. Byte 0xFF + 0x01 gives t = 0x100: C and X are set, N is clear and
// the result is 0. A long's carry is lost in 32 bits, so it is rebuilt from the operand and result
// top bits and then shifted from bit 31 to bit 8.
template <int S, bool X>
[[gnu::always_inline]] inline uint32_t do_add(uint32_t s, uint32_t d) {
  const uint32_t xin = X ? xbit() : 0;
  uint32_t r;
  if constexpr (S != 4) {
    constexpr int sh = S == 1 ? 0 : 8;
    uint32_t t = d + s + xin;
    C.ccr_x = C.ccr_n = C.ccr_c = t >> sh;
    // Overflow needs both operands to have a sign different from the result's, which can only
    // happen when they share a sign.
    C.ccr_v = ((s ^ t) & (d ^ t)) >> sh;
    r = t & MASK<S>;
  } else {
    r = d + s + xin;
    C.ccr_n = r >> 24;
    C.ccr_v = ((s ^ r) & (d ^ r)) >> 24;
    C.ccr_x = C.ccr_c = ((s & d) | (~r & (s | d))) >> 23;
  }
  // With X, the result can only clear Z, never set it, so a chain over several words ends with Z
  // set only if every part was zero.
  if constexpr (X) C.ccr_nonzero |= r;
  else C.ccr_nonzero = r;
  return r;
}

// Mirrors do_add. A borrow wraps t below zero, and that sets bit 8 after the shift: byte 0x00 −
// 0x01 gives 0xFFFFFFFF, so C and X are set and the result is 0xFF.
template <int S, bool X>
[[gnu::always_inline]] inline uint32_t do_sub(uint32_t s, uint32_t d) {
  const uint32_t xin = X ? xbit() : 0;
  uint32_t r;
  if constexpr (S != 4) {
    constexpr int sh = S == 1 ? 0 : 8;
    uint32_t t = d - s - xin;
    C.ccr_x = C.ccr_n = C.ccr_c = t >> sh;
    // V is set when the operands differ in sign and the result's sign differs from the
    // destination's.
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

// Same flag rules as a plain subtract, but X is not touched and no result is produced.
template <int S>
[[gnu::always_inline]] inline void do_cmp(uint32_t s, uint32_t d) {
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

// Computes 0 − d − X. V is set only when both d and the result are negative, which happens for
// byte 0x80, whose negation is again 0x80.
template <int S, bool X>
[[gnu::always_inline]] inline uint32_t do_neg(uint32_t d) {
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
    // For a long, C is set whenever d or the result has bit 31 set. So d = 1 gives r = 0xFFFFFFFF
    // and C is set, while d = 0 with no X leaves C clear.
    C.ccr_x = C.ccr_c = (d | r) >> 23;
  }
  if constexpr (X) C.ccr_nonzero |= r;
  else C.ccr_nonzero = r;
  return r;
}

enum AluOp { A_ADD, A_SUB, A_AND, A_OR, A_EOR, A_CMP };

// A compare hands back the destination unchanged. Logic ops clear V and C through flags_nz and
// leave X alone.
template <int OP, int S>
[[gnu::always_inline]] inline uint32_t alu(uint32_t s, uint32_t d) {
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

// CC follows the 68000 condition encoding: T, F, HI, LS, CC, CS, NE, EQ, VC, VS, PL, MI, GE, LT,
// GT, LE for 0 to 15. Each flag is tested at the bit position its field keeps it in.
template <int CC>
[[gnu::always_inline]] inline bool cond() {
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

// In user mode this raises exception 8 and returns false; the caller then returns without touching
// operands or extension words.
inline bool privileged() {
  if (C.sr_s) return true;
  exception_replacing_cost(8);
  return false;
}

// ---- arithmetic and logic ----

template <int OP, int M, int S>
void op_alu_to_dn() {
  // The destination Dn's low S bytes are read after the source, so a source mode that consumes
  // extension words does so first.
  const uint32_t rx = RX();
  uint32_t s = read_ea<M, S>(RY());
  uint32_t d = C.regs[rx] & MASK<S>;
  uint32_t r = alu<OP, S>(s, d);
  // A compare only sets flags and leaves Dn as it was.
  if constexpr (OP != A_CMP) set_d<S>(rx, r);
}

template <int OP, int M, int S>
void op_alu_to_ea() {
  // The source register is read before rmw computes the destination address.
  const uint32_t s = C.regs[RX()] & MASK<S>;
  rmw<M, S>(RY(), [s](uint32_t d) { return alu<OP, S>(s, d); });
}

template <int OP, int M, int S>
void op_alu_imm() {
  // The immediate follows the opcode in the stream, ahead of the destination's extension words, so
  // it must be fetched first.
  const uint32_t s = fetch_imm<S>();
  if constexpr (OP == A_CMP) {
    do_cmp<S>(s, read_ea<M, S>(RY()));
  } else {
    rmw<M, S>(RY(), [s](uint32_t d) { return alu<OP, S>(s, d); });
  }
}

template <int OP, int M, int S>
void op_alu_addr() {
  // A word source is sign-extended and the whole address register changes. ADDA and SUBA set no
  // flags, while the compare form compares all 32 bits.
  const uint32_t s = sext<S>(read_ea<M, S>(RY()));
  uint32_t& a = C.regs[8 + RX()];
  if constexpr (OP == A_ADD) a += s;
  else if constexpr (OP == A_SUB) a -= s;
  else do_cmp<4>(s, a);
}

template <bool SUB, int M, int S>
void op_addq() {
  // Bits 9–11 give 1 to 7 directly, and 0 stands for 8: ((0 − 1) & 7) + 1 is 8, while 3 stays 3.
  const uint32_t q = ((RX() - 1) & 7) + 1;
  // On an address register the full 32 bits change whatever S is, and no flags are set.
  if constexpr (M == AN) {
    if constexpr (SUB) C.regs[8 + RY()] -= q;
    else C.regs[8 + RY()] += q;
  } else {
    rmw<M, S>(RY(), [q](uint32_t d) { return SUB ? do_sub<S, false>(q, d) : do_add<S, false>(q, d); });
  }
}

template <bool SUB, int S>
void op_addx_reg() {
  const uint32_t rx = RX();
  uint32_t s = C.regs[RY()] & MASK<S>, d = C.regs[rx] & MASK<S>;
  set_d<S>(rx, SUB ? do_sub<S, true>(s, d) : do_add<S, true>(s, d));
}

// The source is pre-decremented and read before the destination register steps. When rx equals ry,
// the register drops twice and the two reads hit adjacent operands. SY and SX supply each
// register's step.
template <bool SUB, int S, int SY, int SX>
void op_addx_mem() {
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
  rmw<M, S>(RY(), [](uint32_t d) { return do_neg<S, X>(d); });
}

template <int M, int S>
void op_not() {
  rmw<M, S>(RY(), [](uint32_t d) {
    uint32_t r = ~d & MASK<S>;
    flags_nz<S>(r);
    return r;
  });
}

template <int M, int S>
void op_clr() {
  // A memory destination is written without being read first.
  if constexpr (M == DN) set_d<S>(RY(), 0);
  else wr<S>(ea_addr<M, S>(RY()), 0);
  flags_nz<S>(0);
}

template <int M, int S>
void op_tst() {
  flags_nz<S>(read_ea<M, S>(RY()));
}

// The source address register steps and is read first, then the destination's. With rx equal to
// ry, that compares two consecutive elements.
template <int S, int SY, int SX>
void op_cmpm() {
  const uint32_t rx = RX(), ry = RY();
  uint32_t ay = C.regs[8 + ry];
  C.regs[8 + ry] = ay + SY;
  uint32_t s = rd<S>(ay);
  uint32_t ax = C.regs[8 + rx];
  C.regs[8 + rx] = ax + SX;
  uint32_t d = rd<S>(ax);
  do_cmp<S>(s, d);
}

// Widens the low byte to a word; the register's upper half is kept.
void op_ext_w() {
  const uint32_t r = RY();
  uint32_t v = sext<1>(C.regs[r]) & 0xFFFF;
  set_d<2>(r, v);
  flags_nz<2>(v);
}
// Widens the low word to the full register.
void op_ext_l() {
  const uint32_t r = RY();
  uint32_t v = sext<2>(C.regs[r]);
  C.regs[r] = v;
  flags_nz<4>(v);
}

// ---- multiply and divide ----

template <int M, bool SIGNED>
void op_mul() {
  // A 16 × 16 to 32-bit multiply. read_ea<M, 2> already limits s to 16 bits, so the unsigned
  // product cannot overflow: 0xFFFF × 0xFFFF is 0xFFFE0001.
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
  // N and Z come from the whole 32-bit product, N from bit 31.
  C.ccr_n = p >> 24;
  C.ccr_v = 0;
  C.ccr_c = 0;
}

// Quotient out of range: V set and C cleared as the manual says; the register, N and Z are left as they were.
inline void overflow() {
  C.ccr_v = 0x80;
  C.ccr_c = 0;
}

// A zero divisor raises exception 5 and leaves the register and flags as they were.
template <int M>
void op_divu() {
  const uint32_t rx = RX();
  uint32_t s = read_ea<M, 2>(RY());
  if (s == 0) {
    exception_adding_cost(5);
    return;
  }
  uint32_t dividend = C.regs[rx];
  uint32_t q = dividend / s;
  // A quotient above 16 bits cannot be packed, so only V and C change.
  if (q > 0xFFFF) {
    overflow();
    return;
  }
  uint32_t r = dividend % s;
  // The remainder goes in the high word and the quotient in the low: 100 / 7 gives 0x0002000E.
  C.regs[rx] = (r << 16) | q;
  C.ccr_n = q >> 8;
  C.ccr_nonzero = q;
  C.ccr_v = 0;
  C.ccr_c = 0;
}

// The divisor is sign-extended from 16 bits.
template <int M>
void op_divs() {
  const uint32_t rx = RX();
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
  // C++ division truncates toward zero, and the remainder takes the dividend's sign: −7 / 2 gives
  // q = −3, r = −1, stored as 0xFFFFFFFD.
  int32_t q = dividend / d;
  if (q < -32768 || q > 32767) {
    overflow();
    return;
  }
  int32_t r = dividend % d;
  C.regs[rx] = ((static_cast<uint32_t>(r) & 0xFFFF) << 16) | (static_cast<uint32_t>(q) & 0xFFFF);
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
  // Trace 0x19 + 0x28 with X clear. lo = 17 exceeds 9, so it becomes 23, and r = 0x10 + 0x20 + 23
  // = 0x47. With 0x99 + 0x01, lo = 10 becomes 16 and r = 0xA0. That exceeds 0x99, so 0xA0 is taken
  // off: the result is 0 with carry.
  const int32_t x = static_cast<int32_t>(xbit());
  const int32_t lo = static_cast<int32_t>((s & 0x0F) + (d & 0x0F)) + x;
  int32_t r = static_cast<int32_t>((s & 0xF0) + (d & 0xF0)) + (lo > 9 ? lo + 6 : lo);
  const bool carry = r > 0x99;
  if (carry) r -= 0xA0;
  C.ccr_x = C.ccr_c = carry ? 0x100 : 0;
  C.ccr_n = static_cast<uint32_t>(r);
  C.ccr_v = static_cast<uint32_t>(r & ~lo);
  C.ccr_nonzero |= static_cast<uint32_t>(r) & 0xFF;
  return static_cast<uint32_t>(r) & 0xFF;
}

// Trace 0x47 − 0x28. lo = −1 reads as a huge unsigned value, so it becomes −7, and r = 0x20 − 7 =
// 0x19. For 0x00 − 0x01, r = −7 is negative, so 0xA0 is added back: the result is 0x99 with
// borrow.
inline uint32_t do_sbcd(uint32_t s, uint32_t d) {
  const int32_t x = static_cast<int32_t>(xbit());
  int32_t lo = static_cast<int32_t>(d & 0x0F) - static_cast<int32_t>(s & 0x0F) - x;
  if (static_cast<uint32_t>(lo) > 9) lo -= 6;  // a borrow, or a digit above 9
  int32_t r = static_cast<int32_t>(d & 0xF0) - static_cast<int32_t>(s & 0xF0) + lo;
  const bool borrow = static_cast<uint32_t>(r) > 0x99;
  if (borrow) r += 0xA0;
  C.ccr_x = C.ccr_c = borrow ? 0x100 : 0;
  C.ccr_n = borrow ? 0x80 : 0;
  C.ccr_v = 0;
  C.ccr_nonzero |= static_cast<uint32_t>(r) & 0xFF;
  return static_cast<uint32_t>(r) & 0xFF;
}

// 0 - d - X. When d + X is 0 or 0x100 nothing is stored at all (the byte is read, never written).
inline bool do_nbcd(uint32_t d, uint32_t& out) {
  // 0x9A is 100 in decimal form plus a nonzero low digit. d = 0x25 gives 0x75. d = 0x20 gives
  // 0x7A, whose low digit A rounds up to 0x80. out is assigned only on the storing path.
  int32_t r = 0x9A - static_cast<int32_t>(d) - static_cast<int32_t>(xbit());
  // Both d + X = 0 and d + X = 0x100 leave 0x9A in the low byte: 0x9A − 0xFF − 1 ends in 0x9A. Z
  // is then left as it was and out is unset.
  if ((r & 0xFF) == 0x9A) {
    C.ccr_x = C.ccr_c = 0;
    C.ccr_v = 0;
    C.ccr_n = 0x80;
    return false;
  }
  const uint32_t u = (static_cast<uint32_t>(r) & 0xFF) ^ 0xFF;
  if ((r & 0x0F) == 0x0A) r = (r & 0xF0) + 0x10;
  const uint32_t b = static_cast<uint32_t>(r) & 0xFF;
  C.ccr_v = b & u;
  C.ccr_x = C.ccr_c = 0x100;
  C.ccr_n = b;
  C.ccr_nonzero |= b;
  out = b;
  return true;
}

// Only the low bytes take part, and the destination's upper 24 bits are kept.
template <bool SUB>
void op_bcd_reg() {
  const uint32_t rx = RX();
  uint32_t s = C.regs[RY()] & 0xFF, d = C.regs[rx] & 0xFF;
  set_d<1>(rx, SUB ? do_sbcd(s, d) : do_abcd(s, d));
}

// Same ordering as op_addx_mem: the source register drops and is read first, then the destination
// register.
template <bool SUB, int SY, int SX>
void op_bcd_mem() {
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
  // The source is read before the destination address is computed, matching the stream order of
  // their extension words. The destination register comes from bits 9–11.
  uint32_t v = read_ea<SM, S>(RY());
  if constexpr (DM == DN) set_d<S>(RX(), v);
  else wr<S>(ea_addr<DM, S>(RX()), v);
  flags_nz<S>(v);
}

// No flags are set, and a word is sign-extended to fill the address register.
template <int S, int SM>
void op_movea() {
  uint32_t v = sext<S>(read_ea<SM, S>(RY()));
  C.regs[8 + RX()] = v;
}

void op_moveq() {
  // The signed byte in the opcode's low bits fills the whole register: a low byte of 0xFF loads
  // −1.
  uint32_t v = sext<1>(C.opcode);
  C.regs[RX()] = v;
  flags_nz<4>(v);
}

// Charges n × 2^adj cycles, using the word or long adjustment according to the size.
template <int S>
inline void movem_charge(uint32_t n) {
  m68000_cycles_left -= static_cast<int32_t>(n << (S == 2 ? C.adj_movem_word : C.adj_movem_long));
}

template <int S, int M>
void op_movem_store() {
  uint32_t mask = m68000_fetch16();
  uint32_t n = 0;
  // In pre-decrement form the mask is reversed: bit 0 means A7 (regs[15]). Taking the lowest set
  // bit first therefore stores A7 at the highest address, down to D0 at the lowest.
  if constexpr (M == PD) {
    const uint32_t ry = RY();
    uint32_t a = C.regs[8 + ry];
    while (mask) {
      // ctz picks the lowest set bit, and mask &= mask − 1 clears it. Each listed register is
      // visited once, in ascending bit order.
      const int i = __builtin_ctz(mask);
      mask &= mask - 1;
      a -= S;
      wr<S>(a, C.regs[15 - i]);
      ++n;
    }
    // An is written back only after the loop, so if it appears in the list its stored value is the
    // one it had before the instruction.
    C.regs[8 + ry] = a;
  } else {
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
  // In post-increment form An is read directly rather than through ea_addr, so it steps once by
  // the total at the end instead of once per register.
  if constexpr (M == PI) a = C.regs[8 + RY()];
  else a = ea_addr<M, S>(RY());
  while (mask) {
    const int i = __builtin_ctz(mask);
    mask &= mask - 1;
    uint32_t v = rd<S>(a);
    a += S;
    // Word loads are sign-extended to 32 bits, for data registers too.
    C.regs[i] = sext<S>(v);
    ++n;
  }
  // If An itself was in the list, this write-back replaces the value just loaded into it.
  if constexpr (M == PI) C.regs[8 + RY()] = a;
  movem_charge<S>(n);
}

// KIND 0 and 1 load a word or a long, and 2 and 3 store one. Bytes sit at every other address,
// high byte first.
template <int KIND>
void op_movep() {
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
  // Only the address is formed, with no memory access. The size matters only to the stepping
  // modes.
  C.regs[8 + RX()] = ea_addr<M, 4>(RY());
}

template <int M>
void op_pea() {
  // The address is formed before A7 drops, so an A7-based mode uses A7's old value.
  uint32_t a = ea_addr<M, 4>(RY());
  A7() -= 4;
  m68000_write32(A7(), a);
}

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

// Swaps the halves; flags come from the 32-bit result.
void op_swap() {
  uint32_t& r = C.regs[RY()];
  r = (r << 16) | (r >> 16);
  flags_nz<4>(r);
}

// Pushes An, points An at the pushed slot, then adds the displacement to A7. With A7 itself as An,
// the value pushed is A7 after the decrement.
void op_link() {
  const uint32_t ry = RY();
  A7() -= 4;
  m68000_write32(A7(), C.regs[8 + ry]);
  C.regs[8 + ry] = A7();
  A7() += sext<2>(m68000_fetch16());
}

// A7 comes from An's old value plus 4, then An is reloaded from that old address. With A7 as An,
// the loaded value wins.
void op_unlk() {
  const uint32_t ry = RY();
  const uint32_t old = C.regs[8 + ry];
  A7() = old + 4;
  C.regs[8 + ry] = m68000_read32(old);
}

// ---- status register ----

template <int OP>
void op_logic_ccr() {
  uint32_t imm = m68000_fetch16();
  uint32_t c = get_ccr();
  set_ccr(OP == A_AND ? (c & imm) : OP == A_OR ? (c | imm) : (c ^ imm));
}

template <int OP>
void op_logic_sr() {
  // The privilege check comes before the immediate fetch, so in user mode the extension word is
  // not consumed here.
  if (!privileged()) return;
  uint32_t imm = m68000_fetch16();
  uint32_t s = get_sr();
  m68000_set_sr(OP == A_AND ? (s & imm) : OP == A_OR ? (s | imm) : (s ^ imm));
}

template <int M>
void op_move_to_ccr() {
  set_ccr(read_ea<M, 2>(RY()));
}

template <int M>
void op_move_to_sr() {
  if (!privileged()) return;
  // A data register passes its full 32 bits to m68000_set_sr.
  if constexpr (M == DN) m68000_set_sr(C.regs[RY()]);
  else m68000_set_sr(read_ea<M, 2>(RY()));
}

template <int M>
void op_move_from_sr() {
  // This path has no privilege check, unlike the moves into SR.
  if constexpr (M == DN) {
    set_d<2>(RY(), get_sr());
  } else {
    uint32_t a = ea_addr<M, 2>(RY());
    m68000_write16(a, get_sr());
  }
}

void op_move_to_usp() {
  if (!privileged()) return;
  // Uses the banked copy in stack_bank[0] rather than A7.
  C.stack_bank[0] = C.regs[8 + RY()];
}
void op_move_from_usp() {
  if (!privileged()) return;
  C.regs[8 + RY()] = C.stack_bank[0];
}

void op_nop() {}

void op_reset() {
  if (!privileged()) return;
  // Only charges reset_cycles.
  m68000_cycles_left -= static_cast<int32_t>(C.reset_cycles);
}

// The immediate is fetched before the SR load. Zeroing the cycle budget ends the current slice at
// once.
void op_stop() {
  if (!privileged()) return;
  uint32_t imm = m68000_fetch16();
  C.stop_state |= 1;
  m68000_set_sr(imm);
  m68000_cycles_left = 0;
}

// SR and PC are popped through the current A7, and the new SR is applied only after both pops,
// since loading SR may change which stack is current.
void op_rte() {
  if (!privileged()) return;
  uint32_t sr = m68000_read16(A7());
  A7() += 2;
  C.pc = m68000_read32(A7());
  A7() += 4;
  m68000_set_sr(sr);
}

// The low four opcode bits pick exception 32 to 47.
void op_trap() { exception_adding_cost(32 + (C.opcode & 15)); }

void op_trapv() {
  // Raises exception 7 only when V is set.
  if (C.ccr_v & 0x80) exception_adding_cost(7);
}

template <int M>
void op_chk() {
  // The bound is signed 16-bit. Z comes from Dn's low word, and V and C are cleared.
  const int32_t bound = static_cast<int16_t>(read_ea<M, 2>(RY()));
  const uint32_t d = C.regs[RX()] & 0xFFFF;
  C.ccr_nonzero = d;
  C.ccr_v = 0;
  C.ccr_c = 0;
  const int32_t sd = static_cast<int16_t>(d);
  // A negative value sets N and traps. A value above the bound clears N and traps. Within range, N
  // keeps its old value.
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
  // A jump or branch back to C.prev_pc makes no progress, so the rest of the slice is dropped.
  if (C.pc == C.prev_pc) m68000_cycles_left = 0;
}

template <int CC>
void op_bcc_s() {
  // The 8-bit displacement in the opcode is added to the PC, which already points past the opcode.
  if (cond<CC>()) C.pc += sext<1>(C.opcode);
  else m68000_cycles_left -= C.adj_bcc_short_skip;
}

template <int CC>
void op_bcc_w() {
  // The PC is set past the extension word first, so a branch not taken continues after it. A taken
  // branch counts from the extension word's address.
  const uint32_t ext = C.pc;
  C.pc = ext + 2;
  if (cond<CC>()) C.pc = ext + sext<2>(m68000_read16(ext));
  else m68000_cycles_left -= C.adj_bcc_word_skip;
}

void op_bra_s() {
  C.pc += sext<1>(C.opcode);
  idle_check();
}
void op_bra_w() {
  const uint32_t ext = C.pc;
  C.pc = ext + sext<2>(m68000_fetch16());
  idle_check();
}
void op_bsr_s() {
  A7() -= 4;
  m68000_write32(A7(), C.pc);
  C.pc += sext<1>(C.opcode);
}
void op_bsr_w() {
  // The fetch moves the PC past the displacement, and that is the return address pushed. The
  // target is the extension word's address, pc − 2, plus the displacement.
  uint32_t d = m68000_fetch16();
  A7() -= 4;
  m68000_write32(A7(), C.pc);
  C.pc = C.pc - 2 + sext<2>(d);
}

// A true condition skips the extension word without touching the counter. Otherwise the counter's
// low word drops by one and the loop exits on reaching 0xFFFF: a count of 3 runs the loop body
// four times.
template <int CC>
void op_dbcc() {
  if (cond<CC>()) {
    C.pc += 2;
    return;
  }
  uint32_t& r = C.regs[RY()];
  const uint32_t w = (r - 1) & 0xFFFF;
  r = (r & 0xFFFF0000) | w;
  const uint32_t ext = C.pc;
  C.pc = ext + 2;
  if (w == 0xFFFF) {
    // DBF (CC 1) is charged no extra cycles on either path.
    if constexpr (CC != 1) m68000_cycles_left -= C.adj_dbcc_expired;
  } else {
    C.pc = ext + sext<2>(m68000_read16(ext));
    if constexpr (CC != 1) m68000_cycles_left -= C.adj_dbcc_loop;
  }
}

template <int CC, int M>
void op_scc() {
  // A memory destination is written without being read first.
  const uint32_t v = cond<CC>() ? 0xFF : 0;
  if constexpr (M == DN) set_d<1>(RY(), v);
  else m68000_write8(ea_addr<M, 1>(RY()), v);
}

template <int M>
void op_jmp() {
  // The idle check also catches a JMP back to its own instruction.
  C.pc = ea_addr<M, 4>(RY());
  idle_check();
}

template <int M>
void op_jsr() {
  // The target is formed before A7 drops, so an A7-relative mode uses its old value.
  uint32_t t = ea_addr<M, 4>(RY());
  A7() -= 4;
  m68000_write32(A7(), C.pc);
  C.pc = t;
}

void op_rts() {
  const uint32_t a = A7();
  A7() = a + 4;
  C.pc = m68000_read32(a);
}

// Pops the CCR word, then the PC, both through A7.
void op_rtr() {
  uint32_t v = m68000_read16(A7());
  A7() += 2;
  set_ccr(v);
  const uint32_t a = A7();
  A7() = a + 4;
  C.pc = m68000_read32(a);
}

// ---- shifts and rotates ----

enum ShiftKind { K_AS, K_LS, K_ROX, K_RO };

// The result is masked to the size and flags are set as for a register shift. Only AS and LS left
// shifts can set V. X follows C except for RO, which leaves X alone.
template <int KIND, bool LEFT, int S>
inline uint32_t shift(uint32_t v, uint32_t n) {  // n >= 1, v masked
  constexpr uint32_t w = S * 8;
  constexpr uint32_t M = MASK<S>;
  uint32_t r, c;
  bool ov = false;
  if constexpr (KIND == K_AS || KIND == K_LS) {
    if constexpr (LEFT) {
      if (n < w) {
        r = (v << n) & M;
        // C is the last bit shifted out, bit w − n of the input.
        c = (v >> (w - n)) & 1;
        if constexpr (KIND == K_AS) {
          // top covers the highest n + 1 bits, and V is set unless they are all equal. For byte n
          // = 1 the mask is 0xC0, so v = 0x40 overflows.
          const uint32_t top = (M << (w - n - 1)) & M;
          ov = (v & top) != 0 && (v & top) != top;
        }
      } else {
        r = 0;
        // A shift by exactly w moves the low bit out last; any longer shift leaves C clear.
        c = n == w ? (v & 1) : 0;
        if constexpr (KIND == K_AS) ov = v != 0;
      }
    } else if constexpr (KIND == K_AS) {
      const uint32_t sign = (v >> (w - 1)) & 1;
      if (n < w) {
        // The value is sign-extended and shifted as signed, so the sign bit fills from the top.
        r = static_cast<uint32_t>(static_cast<int32_t>(sext<S>(v)) >> n) & M;
        c = (v >> (n - 1)) & 1;
      } else {
        r = sign ? M : 0;
        c = sign;
      }
    } else {
      if (n < w) {
        r = v >> n;
        c = (v >> (n - 1)) & 1;
      } else {
        r = 0;
        c = n == w ? (v >> (w - 1)) & 1 : 0;
      }
    }
    C.ccr_x = c << 8;
  } else if constexpr (KIND == K_RO) {
    // w is a power of two, so the count is taken mod w. A zero remainder leaves the value
    // unchanged, with C the bit that would have moved last.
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
    // X forms a ring of w + 1 bits above the value, so the count is taken mod w + 1. A 64-bit ring
    // holds the 33 bits a long needs. Byte 0x80 with X set, rotated left once, gives 0x01 with C
    // and X set.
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
      c = static_cast<uint32_t>(ring >> w) & 1;
    }
    C.ccr_x = c << 8;
  }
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
    // The count is the register mod 64. A zero count only sets flags: V is cleared, C is copied
    // from X for ROX, and X and the register are unchanged.
    n = C.regs[RX()] & 63;
    if (n == 0) {
      const uint32_t v = C.regs[ry] & MASK<S>;
      C.ccr_n = v >> NSH<S>;
      C.ccr_nonzero = v;
      C.ccr_v = 0;
      C.ccr_c = KIND == K_ROX ? C.ccr_x : 0;
      return;
    }
    // Each step of a register count costs 2^adj_shift_step cycles.
    m68000_cycles_left -= static_cast<int32_t>(n << C.adj_shift_step);
  } else {
    // An immediate count of 0 means 8, as in op_addq.
    n = ((RX() - 1) & 7) + 1;
  }
  set_d<S>(ry, shift<KIND, LEFT, S>(C.regs[ry] & MASK<S>, n));
}

template <int KIND, bool LEFT, int M>
void op_shift_mem() {
  // Memory shifts always work on a word and move it one place.
  const uint32_t a = ea_addr<M, 2>(RY());
  const uint32_t v = m68000_read16(a);
  m68000_write16(a, shift<KIND, LEFT, 2>(v, 1));
}

// ---- bit operations ----

enum BitOp { B_TST, B_CHG, B_CLR, B_SET };

template <int OP>
inline uint32_t bit_apply(uint32_t v, uint32_t m) {
  if constexpr (OP == B_CHG) return v ^ m;
  else if constexpr (OP == B_CLR) return v & ~m;
  else return v | m;
}

template <int OP, bool DYN, int M>
void op_bit() {
  // A static bit number is fetched before the destination's extension words.
  uint32_t bit = DYN ? C.regs[RX()] : m68000_fetch16();
  if constexpr (M == DN) {
    // Register bit numbers are taken mod 32 and memory ones mod 8. Z reflects the tested bit
    // before any change.
    const uint32_t m = 1u << (bit & 31);
    uint32_t& r = C.regs[RY()];
    C.ccr_nonzero = r & m;
    if constexpr (OP != B_TST) r = bit_apply<OP>(r, m);
  } else if constexpr (M == IM) {
    // The immediate form can only test: its byte follows the bit number in the stream.
    const uint32_t v = m68000_fetch16() & 0xFF;
    C.ccr_nonzero = v & (1u << (bit & 7));
  } else {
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
    // Flags come from the original byte. Only bit 7 is then set, whether in the register or in
    // memory.
    flags_nz<1>(r & 0xFF);
    r |= 0x80;
  } else {
    const uint32_t a = ea_addr<M, 1>(RY());
    const uint32_t b = m68000_read8(a);
    flags_nz<1>(b);
    m68000_write8(a, b | 0x80);
  }
}

}  // namespace
}  // namespace m68k
