// The 68000 opcode handler table: one row per instruction form (handler, opcode mask and match, cycles
// on the 68000, 68010 and 68020), built at compile time from the handlers of m68000_ops.h.
#include "m68000_ops.h"

namespace m68k {
namespace {

// Builds at compile time a table of 68000 opcode rows, each holding a handler pointer, a mask, a
// match value and cycle counts for the 68000, 68010 and 68020, and exports it as a pointer and a
// row count. Family builders take a mode list L<...> and fold over it: each mode becomes mask and
// match bits through ea_mask/ea_match (or dst_mask/dst_match for MOVE destinations), and becomes
// cycles through the ByMode timing tables. make_table calls the builders in the order of the
// opcode lines. It then reorders the rows stably by how many mask bits they fix and appends a
// null-handler terminator. The static_assert pins the row count, so adding or removing a row means
// changing it and the rows array size.
struct Cy {
  int a, b, c;
};

struct Builder {
  // Sized one above the asserted row count so that the terminator written after sorting still
  // fits; an index past the end during constant evaluation stops compilation instead of
  // overwriting memory.
  OpcodeHandlerRow rows[1962] = {};
  uint32_t n = 0;
  constexpr void add(Handler h, uint32_t mask, uint32_t match, Cy cy) {
    // Cycle counts are narrowed to uint8_t, so values above 255 would wrap; the largest here, DIVS
    // with abs.L on the 68000 (158 + 12 = 170), fits.
    rows[n++] = OpcodeHandlerRow{h, mask, match,
                                 {static_cast<uint8_t>(cy.a), static_cast<uint8_t>(cy.b), static_cast<uint8_t>(cy.c)}};
  }
};

// A mode list carried as a template pack, so each builder expands one row and one handler
// instantiation per mode with a fold expression. The byte lists also name PI7 and PD7, the
// register-7 forms of (An)+ and -(An), which get their own rows; SRC_B lacks AN.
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
  // For these modes the mask covers only mode bits 3-5, so one row serves all eight registers; the
  // other modes fix all six bits.
  return m == DN || m == AN || m == AI || m == PI || m == PD || m == DISP || m == INDEX;
}
// Effective-address field (bits 0-5) and the MOVE destination field (bits 6-11) of each mode.
struct ModeBits {
  // ea is mode<<3|register. dst puts the mode in bits 6-8 and the register in bits 9-11, so AL's
  // 0x3C0 is mode 7 register 1 and PI7's 0xEC0 is mode 3 register 7; PCD, PCX and IM carry 0 and
  // appear in no destination list.
  Mode mode;
  uint32_t ea, dst;
};
constexpr ModeBits kModeBits[] = {
    {DN, 0x00, 0x000},  {AN, 0x08, 0x040},    {AI, 0x10, 0x080},    {PI, 0x18, 0x0C0},  {PD, 0x20, 0x100},
    {DISP, 0x28, 0x140}, {INDEX, 0x30, 0x180}, {AW, 0x38, 0x1C0},   {AL, 0x39, 0x3C0},  {PCD, 0x3A, 0},
    {PCX, 0x3B, 0},     {IM, 0x3C, 0},       {PI7, 0x1F, 0xEC0},   {PD7, 0x27, 0xF00},
};
// A linear scan during constant evaluation; a mode not in kModeBits falls back to the DN entry.
constexpr const ModeBits& mode_bits(int m) {
  for (const ModeBits& b : kModeBits)
    if (b.mode == m) return b;
  return kModeBits[0];
}
// For example DISP gives mask 0x38 with match 0x28, accepting 0x28-0x2F (any An), while AL gives
// mask 0x3F with match 0x39, accepting only 0x39.
constexpr uint32_t ea_mask(int m) { return has_register_field(m) ? 0x38 : 0x3F; }
constexpr uint32_t ea_match(int m) { return mode_bits(m).ea; }
// The same rule for MOVE destinations: register modes leave bits 9-11 free, the rest fix all six
// destination bits.
constexpr uint32_t dst_mask(int m) { return has_register_field(m) ? 0x1C0 : 0xFC0; }
constexpr uint32_t dst_match(int m) { return mode_bits(m).dst; }

// Cycle counts written down mode by mode, so that no table depends on the order of the Mode enum.
// A mode a table does not name costs 0.
struct ByMode {
  // Indexed by the Mode value and zero-initialised, so DN and AN cost 0 in the effective-address
  // tables below.
  int v[kModeCount] = {};
  constexpr ByMode(std::initializer_list<std::pair<Mode, int>> entries) {
    // Entries are applied in order, so a mode named twice keeps its last value.
    for (const auto& [mode, cycles] : entries) v[mode] = cycles;
  }
  constexpr int operator[](int mode) const { return v[mode]; }
};

// Effective-address times of the 68000 (byte/word and long) and a 68020 estimate.
constexpr ByMode kEaTimeBW{{AI, 4},  {PI, 4},   {PD, 6},  {DISP, 8}, {INDEX, 10}, {AW, 8},  {AL, 12},
                           {PCD, 8}, {PCX, 10}, {IM, 4},  {PI7, 4},  {PD7, 6}};
// Each long entry is the byte/word entry plus 4, for the second bus word.
constexpr ByMode kEaTimeL{{AI, 8},   {PI, 8},   {PD, 10}, {DISP, 12}, {INDEX, 14}, {AW, 12}, {AL, 16},
                          {PCD, 12}, {PCX, 14}, {IM, 8},  {PI7, 8},   {PD7, 10}};
constexpr ByMode kEaTime020{{AI, 4},  {PI, 4},  {PD, 5}, {DISP, 5}, {INDEX, 7}, {AW, 4}, {AL, 4},
                            {PCD, 5}, {PCX, 7}, {IM, 2}, {PI7, 4},  {PD7, 5}};
// Destination time of MOVE on the 68020.
constexpr ByMode kMoveDestTime020{{AI, 2}, {PI, 2},  {PD, 3},  {DISP, 3}, {INDEX, 5},
                                  {AW, 2}, {AL, 4},  {PI7, 2}, {PD7, 3}};
// Only size 4 takes the long table; sizes 1 and 2 share kEaTimeBW.
constexpr int ea0(int m, int s) { return s == 4 ? kEaTimeL[m] : kEaTimeBW[m]; }
// The 68020 estimate differs by size only for a long immediate, which costs 4 instead of 2.
constexpr int ea20(int m, int s) { return m == IM && s == 4 ? 4 : kEaTime020[m]; }
constexpr int d20(int m) { return kMoveDestTime020[m]; }
// Size field in bits 6-7: 1 gives 0x00, 2 gives 0x40, and any other value gives 0x80.
constexpr uint32_t size_bits(int s) { return s == 1 ? 0x00 : s == 2 ? 0x40 : 0x80; }

// ---- family builders ----

template <int OP, int S, int... Ms>
constexpr void alu_to_dn(Builder& b, L<Ms...>, uint32_t base) {
  // The mask 0xF1C0 leaves the Dn field (bits 9-11) and the ea register free. Example: ADD.L
  // (d16,An),Dn costs 6 + 12 = 18 on the 68000 and 68010, and 2 + 5 = 7 on the 68020; ADD.W
  // #imm,Dn costs 10, or 8 on the 68010.
  auto cy = [](int m) -> Cy {
    int c0, c1;
    // CMP has no immediate case, so CMP.L #imm,Dn is 6 + 8 = 14 on both older models.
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
    return {c0, c1, 2 + ea20(m, S)};
  };
  (b.add(&op_alu_to_dn<OP, Ms, S>, 0xF1C0 | ea_mask(Ms), base | size_bits(S) | ea_match(Ms), cy(Ms)), ...);
}

template <int OP, int S, int... Ms>
constexpr void alu_to_ea(Builder& b, L<Ms...>, uint32_t base) {
  auto cy = [](int m) -> Cy {
    // A Dn destination comes only from the EOR calls, because alu_both_ways passes
    // memory-alterable lists here; bit 8 (0x100) selects the Dn-to-<ea> direction.
    if (m == DN) return {S == 4 ? 8 : 4, S == 4 ? 6 : 4, 2};  // EOR Dn,Dn
    // Example: ADD.W D0,(A0) costs 8 + 4 = 12 on the 68000, and 4 + 4 = 8 on the 68020.
    int c0 = (S == 4 ? 12 : 8) + ea0(m, S);
    return {c0, c0, 4 + ea20(m, S)};
  };
  (b.add(&op_alu_to_ea<OP, Ms, S>, 0xF1C0 | ea_mask(Ms), base | 0x100 | size_bits(S) | ea_match(Ms), cy(Ms)), ...);
}

template <int OP, int S, int... Ms>
constexpr void alu_imm(Builder& b, L<Ms...>, uint32_t base) {
  // Immediate forms have no register in bits 9-11, so the mask is 0xFFC0 and base picks the
  // operation there. Example: ADDI.L #imm,(A0) costs 20 + 8 = 28.
  auto cy = [](int m) -> Cy {
    if (OP == A_CMP) {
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
  // Opmode 0x0C0 (word) or 0x1C0 (long) in bits 6-8, with the An destination in bits 9-11.
  // Example: ADDA.W (A0),An costs 8 + 4 = 12; ADDA.L #imm,An costs 16, or 14 on the 68010.
  auto cy = [](int m) -> Cy {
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
  // Byte sources use SRC_B, which has no AN, and word/long sources use the caller's list (DATA_WL
  // for OR and AND, SRC_WL with AN for SUB and ADD). The Dn-to-<ea> rows take only
  // memory-alterable modes, which leaves ea modes 0 and 1 of those opmodes for ABCD/SBCD,
  // PACK/UNPK, EXG and ADDX/SUBX.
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
  // The ADDX/SUBX rows sit in ea modes 0 and 1 of the Dn-to-<ea> opmodes that alu_both_ways leaves
  // free.
  const uint32_t base = SUB ? 0x9100 : 0xD100;
  // Register form: both register fields (bits 9-11 and 0-2) are free.
  b.add(&op_addx_reg<SUB, 1>, 0xF1F8, base | 0x00, Cy{4, 4, 2});
  b.add(&op_addx_reg<SUB, 2>, 0xF1F8, base | 0x40, Cy{4, 4, 2});
  b.add(&op_addx_reg<SUB, 4>, 0xF1F8, base | 0x80, Cy{8, 6, 2});
  // Memory forms set bit 3. In byte size, a register field equal to 7 gets its own row with 2 in
  // place of 1 in the matching template argument: 0xFFF8/0x0E08 fixes the bits 9-11 register,
  // 0xF1FF/0x0F the bits 0-2 register, and 0xFFFF both. The extra fixed bits sort these rows after
  // the general one.
  b.add(&op_addx_mem<SUB, 1, 1, 1>, 0xF1F8, base | 0x08, Cy{18, 18, 12});
  b.add(&op_addx_mem<SUB, 1, 1, 2>, 0xFFF8, base | 0x0E08, Cy{18, 18, 12});
  b.add(&op_addx_mem<SUB, 1, 2, 1>, 0xF1FF, base | 0x0F, Cy{18, 18, 12});
  b.add(&op_addx_mem<SUB, 1, 2, 2>, 0xFFFF, base | 0x0E0F, Cy{18, 18, 12});
  b.add(&op_addx_mem<SUB, 2, 2, 2>, 0xF1F8, base | 0x48, Cy{18, 18, 12});
  // Word and long memory forms have no register-7 split; their template repeats the size in all
  // three places.
  b.add(&op_addx_mem<SUB, 4, 4, 4>, 0xF1F8, base | 0x88, Cy{30, 30, 12});
}

template <bool SUB, int S, int... Ms>
constexpr void addq(Builder& b, L<Ms...>) {
  auto cy = [](int m) -> Cy {
    if (m == DN) return {S == 4 ? 8 : 4, S == 4 ? 8 : 4, 2};
    // On the 68000, ADDQ.W to An costs 4 but SUBQ.W costs 8; long forms cost 8 on both models.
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
    if (m == DN) return {S == 4 ? 6 : 4, S == 4 ? 6 : 4, 2};
    int c0 = (S == 4 ? 12 : 8) + ea0(m, S);
    return {c0, c0, 4 + ea20(m, S)};
  };
  // Takes the mode as an integral_constant so that if constexpr can choose the handler
  // instantiation, which must be a compile-time constant; cy can take a plain int.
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
  // MOVE keeps its size in bits 12-13 with its own codes (byte 1, word 3, long 2), not size_bits.
  constexpr uint32_t sz = S == 1 ? 0x1000 : S == 2 ? 0x3000 : 0x2000;
  auto cy = [](int dm) -> Cy {
    // A -(An) destination is charged as (An). Example: MOVE.L D0,-(A1) costs 4 + 0 + 8 = 12 on the
    // 68000 and 14 on the 68010. Mask and match join the source field (bits 0-5) and destination
    // field (bits 6-11) under line bits 0xF000.
    int dd = dm == PD || dm == PD7 ? ea0(AI, S) : ea0(dm, S);
    int c0 = 4 + ea0(SM, S) + dd;
    int c1 = c0 + ((S == 4 && dm == PD) ? 2 : 0);
    return {c0, c1, 2 + ea20(SM, S) + d20(dm)};
  };
  (b.add(&op_move<S, SM, Ds>, 0xF000 | ea_mask(SM) | dst_mask(Ds), sz | ea_match(SM) | dst_match(Ds), cy(Ds)), ...);
}

// Forms the cross product: one move_row per source mode, each expanding every destination in dl.
template <int S, int... Ss, class DL>
constexpr void move_all(Builder& b, L<Ss...>, DL dl) {
  (move_row<S, Ss>(b, dl), ...);
}

template <int S, int... Ss>
constexpr void movea(Builder& b, L<Ss...>) {
  // MOVEA reuses MOVE's size code with destination mode 1 (0x040), leaving An in bits 9-11 free
  // through the 0xF1C0 mask.
  constexpr uint32_t sz = S == 2 ? 0x3040 : 0x2040;
  (b.add(&op_movea<S, Ss>, 0xF1C0 | ea_mask(Ss), sz | ea_match(Ss),
         Cy{4 + ea0(Ss, S), 4 + ea0(Ss, S), 2 + ea20(Ss, S)}),
   ...);
}

template <int OP, bool DYN, int... Ms>
constexpr void bitop(Builder& b, L<Ms...>) {
  // The operation sits in bits 6-7. DYN rows (0x0100) leave bits 9-11 free for the bit-number
  // register; static rows (0x0800) fix them with 0xFFC0.
  constexpr uint32_t opbits = OP == B_TST ? 0x00 : OP == B_CHG ? 0x40 : OP == B_CLR ? 0x80 : 0xC0;
  auto cy = [](int m) -> Cy {
    int c0;
    if (m == DN) {
      if (OP == B_TST) c0 = DYN ? 6 : 10;
      else if (OP == B_CLR) c0 = DYN ? 10 : 14;
      else c0 = DYN ? 8 : 12;
    } else {
      // Example: BCHG #n,(A0) costs 8 + 4 + 4 = 16, and BTST Dn,#imm costs 4 + 0 + 6 = 10.
      c0 = (OP == B_TST ? 4 : 8) + (DYN ? 0 : 4) + (m == IM ? 6 : ea0(m, 1));
    }
    return {c0, c0, 4 + ea20(m, 1)};
  };
  (b.add(&op_bit<OP, DYN, Ms>, (DYN ? 0xF1C0 : 0xFFC0) | ea_mask(Ms),
         (DYN ? 0x0100 : 0x0800) | opbits | ea_match(Ms), cy(Ms)),
   ...);
}

// Memory shifts are word-only, with KIND in bits 9-10 and direction in bit 8. Example: a shift on
// (A0) costs 8 + 4 = 12.
template <int KIND, bool LEFT, int... Ms>
constexpr void shift_mem(Builder& b, L<Ms...>) {
  (b.add(&op_shift_mem<KIND, LEFT, Ms>, 0xFFC0 | ea_mask(Ms),
         0xE0C0 | (KIND << 9) | (LEFT ? 0x100 : 0) | ea_match(Ms), Cy{8 + ea0(Ms, 2), 8 + ea0(Ms, 2), 4 + ea20(Ms, 2)}),
   ...);
}

template <int KIND, bool LEFT>
constexpr void shifts(Builder& b) {
  // Register forms put KIND in bits 3-4 instead; bits 9-11 (count or count register) and 0-2 (data
  // register) stay free through 0xF1F8.
  const uint32_t base = 0xE000 | (LEFT ? 0x100 : 0) | (KIND << 3);
  b.add(&op_shift_reg<KIND, LEFT, 1, false>, 0xF1F8, base | 0x00, Cy{6, 6, 6});
  b.add(&op_shift_reg<KIND, LEFT, 2, false>, 0xF1F8, base | 0x40, Cy{6, 6, 6});
  b.add(&op_shift_reg<KIND, LEFT, 4, false>, 0xF1F8, base | 0x80, Cy{8, 8, 8});
  // Bit 5 set selects the forms that take their count from a register.
  b.add(&op_shift_reg<KIND, LEFT, 1, true>, 0xF1F8, base | 0x20, Cy{6, 6, 6});
  b.add(&op_shift_reg<KIND, LEFT, 2, true>, 0xF1F8, base | 0x60, Cy{6, 6, 6});
  b.add(&op_shift_reg<KIND, LEFT, 4, true>, 0xF1F8, base | 0xA0, Cy{8, 8, 8});
  shift_mem<KIND, LEFT>(b, MALT_WL{});
}

template <int CC, int... Ms>
constexpr void scc(Builder& b, L<Ms...>) {
  auto cy = [](int m) -> Cy {
    // Only condition code 0 costs 6 for a Dn destination on the 68000; other codes cost 4.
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
  for (int cc = 0; cc < 16; ++cc) {
    // A displacement byte of 0xFF, for every code including BRA and BSR; its full mask sorts it
    // after the short-branch rows that also match.
    b.add(&op_illegal, 0xFFFF, 0x60FF | (cc << 8), Cy{0, 10, 6});  // 32-bit displacement
    // 0xFA-0xFC are the PCD, PCX and IM ea fields of the Scc slot, which DALT_B leaves free.
    for (int k = 0xFA; k <= 0xFC; ++k) b.add(&op_illegal, 0xFFFF, 0x5000 | (cc << 8) | k, Cy{0, 4, 4});  // TRAPcc
  }
}

template <int S, int... Ms>
constexpr void movem_store(Builder& b, L<Ms...>) {
  auto cy = [](int m) -> Cy {
    // (An), -(An), d16(An), d8(An,Xn), abs.W, abs.L
    int c0w = m == AI ? 12 : m == PD ? 8 : m == DISP ? 16 : m == INDEX ? 18 : m == AW ? 16 : 20;
    // Long adds 4, except -(An), which stays at 8.
    int c0 = S == 2 ? c0w : (m == PD ? 8 : c0w + 4);
    // The final 8 in this chain covers both AW and AL.
    int c2 = m == AI ? 8 : m == PD ? 4 : m == DISP ? 9 : m == INDEX ? 11 : 8;
    return {c0, c0, c2};
  };
  (b.add(&op_movem_store<S, Ms>, ea_mask(Ms) | 0xFFC0, (S == 2 ? 0x4880 : 0x48C0) | ea_match(Ms), cy(Ms)), ...);
}

template <int S, int... Ms>
constexpr void movem_load(Builder& b, L<Ms...>) {
  auto cy = [](int m) -> Cy {
    // Loads have no -(An) form; the final 18 is PCX.
    int c0w = m == AI ? 16 : m == PI ? 12 : m == DISP ? 20 : m == INDEX ? 22 : m == AW ? 20 : m == AL ? 24 : m == PCD ? 16 : 18;
    // Long adds 4, except (An)+, which stays at 12.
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

// Each v &= v - 1 clears the lowest set bit, so the loop runs once per set bit; for example 0xF1C0
// gives 7.
constexpr int popcount16(uint32_t v) {
  int n = 0;
  for (; v; v &= v - 1) ++n;
  return n;
}

// The sort at the end makes the call order below matter only among rows with equal mask bit
// counts.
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
  // PC-relative CMPI in each size fills ea fields that the DALT lists leave free in CMPI's slots.
  later(b, L<PCD, PCX>{}, 0xFFC0, 0x0C00);
  later(b, L<PCD, PCX>{}, 0xFFC0, 0x0C40);
  later(b, L<PCD, PCX>{}, 0xFFC0, 0x0C80);
  // CCR and SR forms use the IM ea field (0x3C) of the byte and word ORI/ANDI/EORI slots, which
  // the DALT lists leave free.
  b.add(&op_logic_ccr<A_OR>, 0xFFFF, 0x003C, Cy{20, 16, 12});
  b.add(&op_logic_ccr<A_AND>, 0xFFFF, 0x023C, Cy{20, 16, 12});
  b.add(&op_logic_ccr<A_EOR>, 0xFFFF, 0x0A3C, Cy{20, 16, 12});
  b.add(&op_logic_sr<A_OR>, 0xFFFF, 0x007C, Cy{20, 16, 12});
  b.add(&op_logic_sr<A_AND>, 0xFFFF, 0x027C, Cy{20, 16, 12});
  b.add(&op_logic_sr<A_EOR>, 0xFFFF, 0x0A7C, Cy{20, 16, 12});
  bitop<B_TST, true>(b, SRC_B{} /* with #imm, no An */);
  bitop<B_TST, false>(b, L<DN, AI, PI, PI7, PD, PD7, DISP, INDEX, AW, AL, PCD, PCX>{});
  bitop<B_CHG, true>(b, DALT_B{});
  bitop<B_CHG, false>(b, DALT_B{});
  bitop<B_CLR, true>(b, DALT_B{});
  bitop<B_CLR, false>(b, DALT_B{});
  bitop<B_SET, true>(b, DALT_B{});
  bitop<B_SET, false>(b, DALT_B{});
  // MOVEP takes ea mode 1 of the dynamic bit-operation slots, which no bit-operation list
  // includes. Data register in bits 9-11, address register in bits 0-2.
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
  // The 0xFFF0 mask lets bit 3 vary, covering ea modes 0 and 1 of CALLM's slot, which CTRL does
  // not use.
  b.add(&op_illegal, 0xFFF0, 0x06C0, Cy{0, 8, 8});  // RTM

  // Lines 1-3: MOVE and MOVEA.
  move_all<1>(b, SRC_B{}, DST_B{});
  // Word and long MOVE take AN sources but no PI7/PD7 rows.
  move_all<2>(b, SRC_WL{}, DST_WL{});
  move_all<4>(b, SRC_WL{}, DST_WL{});
  movea<2>(b, SRC_WL{});
  movea<4>(b, SRC_WL{});

  // Line 4.
  unary<0, 1>(b, DALT_B{}, 0x4000);
  // Bases 0x4000, 0x4200, 0x4400 and 0x4600 pair with KIND 0, 3, 1 and 2, so each operation lands
  // at its own opcode.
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
  // MOVE from SR fills the size-3 slot of NEGX (0x40C0); on the 68020 it is a flat 8.
  [&]<int... Ms>(L<Ms...>) {
    (b.add(&op_move_from_sr<Ms>, 0xFFC0 | ea_mask(Ms), 0x40C0 | ea_match(Ms),
           Cy{Ms == DN ? 6 : 8 + ea0(Ms, 2), Ms == DN ? 4 : 8 + ea0(Ms, 2), 8}),
     ...);
  }(DALT_WL{});
  later(b, DALT_WL{}, 0xFFC0, 0x42C0);  // MOVE from CCR
  // MOVE to CCR and to SR accept data modes with immediate, in the size-3 slots of NEG and NOT.
  [&]<int... Ms>(L<Ms...>) {
    (b.add(&op_move_to_ccr<Ms>, 0xFFC0 | ea_mask(Ms), 0x44C0 | ea_match(Ms),
           Cy{12 + ea0(Ms, 2), 12 + ea0(Ms, 2), 4 + ea20(Ms, 2)}),
     ...);
    (b.add(&op_move_to_sr<Ms>, 0xFFC0 | ea_mask(Ms), 0x46C0 | ea_match(Ms),
           Cy{12 + ea0(Ms, 2), 12 + ea0(Ms, 2), 8 + ea20(Ms, 2)}),
     ...);
  }(DATA_WL{});
  // NBCD and TAS take byte data-alterable modes, so ea mode 1 of NBCD's slot stays free for LINK.L
  // below.
  [&]<int... Ms>(L<Ms...>) {
    (b.add(&op_nbcd<Ms>, 0xFFC0 | ea_mask(Ms), 0x4800 | ea_match(Ms),
           Cy{Ms == DN ? 6 : 8 + ea0(Ms, 1), Ms == DN ? 6 : 8 + ea0(Ms, 1), Ms == DN ? 6 : 8 + ea20(Ms, 1)}),
     ...);
    (b.add(&op_tas<Ms>, 0xFFC0 | ea_mask(Ms), 0x4AC0 | ea_match(Ms),
           Cy{Ms == DN ? 4 : 10 + ea0(Ms, 1), Ms == DN ? 4 : 10 + ea0(Ms, 1), Ms == DN ? 4 : 12 + ea20(Ms, 1)}),
     ...);
  }(DALT_B{});
  b.add(&op_illegal, 0xFFF8, 0x4808, Cy{0, 0, 6});  // LINK.L
  b.add(&op_illegal, 0xFFFF, 0x480F, Cy{0, 0, 6});
  // SWAP and BKPT take ea modes 0 and 1 of PEA's slot, which CTRL lacks.
  b.add(&op_swap, 0xFFF8, 0x4840, Cy{4, 4, 4});
  b.add(&op_illegal, 0xFFF8, 0x4848, Cy{0, 10, 10});  // BKPT
  // The 68020 cost of JSR is taken as LEA's plus 2, and JMP's as LEA's.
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
  // EXT.W and EXT.L use the Dn field of the MOVEM store slots, and EXTB.L the Dn field of LEA into
  // A4, none of which those lists include.
  b.add(&op_ext_w, 0xFFF8, 0x4880, Cy{4, 4, 4});
  b.add(&op_ext_l, 0xFFF8, 0x48C0, Cy{4, 4, 4});
  b.add(&op_illegal, 0xFFF8, 0x49C0, Cy{0, 4, 4});  // EXTB.L
  movem_store<2>(b, L<AI, PD, DISP, INDEX, AW, AL>{});
  movem_store<4>(b, L<AI, PD, DISP, INDEX, AW, AL>{});
  movem_load<2>(b, L<AI, PI, DISP, INDEX, AW, AL, PCD, PCX>{});
  movem_load<4>(b, L<AI, PI, DISP, INDEX, AW, AL, PCD, PCX>{});
  tst<1>(b, DALT_B{});
  tst<2>(b, DALT_WL{});
  tst<4>(b, DALT_WL{});
  // Word and long also reject AN, which DALT_WL lacks.
  later(b, L<PCD, PCX, IM>{}, 0xFFC0, 0x4A00);
  later(b, L<AN, PCD, PCX, IM>{}, 0xFFC0, 0x4A40);
  later(b, L<AN, PCD, PCX, IM>{}, 0xFFC0, 0x4A80);
  // ILLEGAL sits in TAS's immediate slot and, unlike the rows from later, lists 4 cycles on the
  // 68000.
  b.add(&op_illegal, 0xFFFF, 0x4AFC, Cy{4, 4, 4});  // ILLEGAL
  [&]<int... Ms>(L<Ms...>) {
    (b.add(&op_chk<Ms>, 0xF1C0 | ea_mask(Ms), 0x4180 | ea_match(Ms),
           Cy{10 + ea0(Ms, 2), 8 + ea0(Ms, 2), 8 + ea20(Ms, 2)}),
     ...);
  }(DATA_WL{});
  later(b, DATA_WL{}, 0xF1C0, 0x4100);  // CHK.L
  later(b, L<DN, AI, PI, PD, DISP, INDEX, AW, AL, PCD, PCX, IM>{}, 0xFFC0, 0x4C00);  // MULU.L/MULS.L
  later(b, L<DN, AI, PI, PD, DISP, INDEX, AW, AL, PCD, PCX, IM>{}, 0xFFC0, 0x4C40);  // DIVU.L/DIVS.L
  // The trap vector number is in bits 0-3, left free by the mask.
  b.add(&op_trap, 0xFFF0, 0x4E40, Cy{4, 4, 4});
  b.add(&op_link, 0xFFF8, 0x4E50, Cy{16, 16, 5});
  b.add(&op_link, 0xFFFF, 0x4E57, Cy{16, 16, 5});
  b.add(&op_unlk, 0xFFF8, 0x4E58, Cy{12, 12, 6});
  b.add(&op_unlk, 0xFFFF, 0x4E5F, Cy{12, 12, 6});
  b.add(&op_move_to_usp, 0xFFF8, 0x4E60, Cy{4, 6, 2});
  b.add(&op_move_from_usp, 0xFFF8, 0x4E68, Cy{4, 6, 2});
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
  // Word and long ADDQ/SUBQ accept AN destinations; the byte forms do not.
  addq<false, 2>(b, ALT_WL{});
  addq<false, 4>(b, ALT_WL{});
  addq<true, 1>(b, DALT_B{});
  addq<true, 2>(b, ALT_WL{});
  addq<true, 4>(b, ALT_WL{});
  conditionals(b, std::make_integer_sequence<int, 16>{});

  // Line 6.
  b.add(&op_bra_s, 0xFF00, 0x6000, Cy{10, 10, 10});
  // The word form fixes the displacement byte to zero; the short row keeps it free and sorts
  // earlier.
  b.add(&op_bra_w, 0xFFFF, 0x6000, Cy{10, 10, 10});
  b.add(&op_bsr_s, 0xFF00, 0x6100, Cy{18, 18, 7});
  b.add(&op_bsr_w, 0xFFFF, 0x6100, Cy{18, 18, 7});

  // Line 7.
  b.add(&op_moveq, 0xF100, 0x7000, Cy{4, 4, 2});

  // Lines 8 and C: OR, AND, divide, multiply, decimal, EXG.
  alu_both_ways<A_OR>(b, DATA_WL{}, 0x8000);
  alu_both_ways<A_AND>(b, DATA_WL{}, 0xC000);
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
  // The ternaries choose between two fixed instantiations, since the loop variable cannot be a
  // template argument; sub 1 puts SBCD at 0x8100, sub 0 ABCD at 0xC100, with the same register-7
  // split as ADDX.
  for (int sub = 0; sub < 2; ++sub) {
    const uint32_t base = sub ? 0x8100 : 0xC100;
    b.add(sub ? &op_bcd_reg<true> : &op_bcd_reg<false>, 0xF1F8, base, Cy{6, 6, 4});
    b.add(sub ? &op_bcd_mem<true, 1, 1> : &op_bcd_mem<false, 1, 1>, 0xF1F8, base | 0x08, Cy{18, 18, 16});
    b.add(sub ? &op_bcd_mem<true, 1, 2> : &op_bcd_mem<false, 1, 2>, 0xFFF8, base | 0x0E08, Cy{18, 18, 16});
    b.add(sub ? &op_bcd_mem<true, 2, 1> : &op_bcd_mem<false, 2, 1>, 0xF1FF, base | 0x0F, Cy{18, 18, 16});
    b.add(sub ? &op_bcd_mem<true, 2, 2> : &op_bcd_mem<false, 2, 2>, 0xFFFF, base | 0x0E0F, Cy{18, 18, 16});
  }
  // PACK and UNPK use the same five register-7 shapes in the OR word/long Dn-to-<ea> slots, left
  // free by alu_both_ways.
  for (uint32_t base : {0x8140u, 0x8180u}) {  // PACK, UNPK
    b.add(&op_illegal, 0xF1F8, base, Cy{0, 8, 8});
    b.add(&op_illegal, 0xF1F8, base | 0x08, Cy{0, 8, 8});
    b.add(&op_illegal, 0xFFF8, base | 0x0E08, Cy{0, 8, 8});
    b.add(&op_illegal, 0xF1FF, base | 0x0F, Cy{0, 8, 8});
    b.add(&op_illegal, 0xFFFF, base | 0x0E0F, Cy{0, 8, 8});
  }
  // EXG uses three opmode/mode combinations of AND's Dn-to-<ea> slots.
  b.add(&op_exg_dd, 0xF1F8, 0xC140, Cy{6, 6, 2});
  b.add(&op_exg_aa, 0xF1F8, 0xC148, Cy{6, 6, 2});
  b.add(&op_exg_da, 0xF1F8, 0xC188, Cy{6, 6, 2});

  // Lines 9 and D: SUB and ADD.
  alu_both_ways<A_SUB>(b, SRC_WL{}, 0x9000);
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
  // Line B has only CMP to Dn and CMPA; its Dn-to-<ea> opmodes belong to EOR and CMPM below.
  alu_to_dn<A_CMP, 2>(b, SRC_WL{}, 0xB000);
  alu_to_dn<A_CMP, 4>(b, SRC_WL{}, 0xB000);
  alu_addr<A_CMP, 2>(b, SRC_WL{}, 0xB000);
  alu_addr<A_CMP, 4>(b, SRC_WL{}, 0xB000);
  // CMPM takes the AN field of the EOR slots, which DALT lists leave out, with the same register-7
  // split in byte size.
  b.add(&op_cmpm<1, 1, 1>, 0xF1F8, 0xB108, Cy{12, 12, 9});
  b.add(&op_cmpm<1, 1, 2>, 0xFFF8, 0xBF08, Cy{12, 12, 9});
  b.add(&op_cmpm<1, 2, 1>, 0xF1FF, 0xB10F, Cy{12, 12, 9});
  b.add(&op_cmpm<1, 2, 2>, 0xFFFF, 0xBF0F, Cy{12, 12, 9});
  b.add(&op_cmpm<2, 2, 2>, 0xF1F8, 0xB148, Cy{12, 12, 9});
  b.add(&op_cmpm<4, 4, 4>, 0xF1F8, 0xB188, Cy{20, 20, 9});
  // Unlike alu_both_ways, EOR passes DALT lists, so its Dn-destination rows exist.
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
  // Eight codes from 0xE8C0 to 0xEFC0, in bits 8-10, each with control-like modes plus Dn.
  for (uint32_t bf = 0; bf < 8; ++bf) {
    const uint32_t base = 0xE8C0 | (bf << 8);
    later(b, L<DN, AI, DISP, INDEX, AW, AL>{}, 0xFFC0, base);
    // Only codes 0, 1, 3 and 5 also get PC-relative rows.
    if (bf == 0 || bf == 1 || bf == 3 || bf == 5) later(b, L<PCD, PCX>{}, 0xFFC0, base);
  }

  // Line F.
  b.add(&op_line_f, 0xF000, 0xF000, Cy{4, 4, 4});
  // The five line-F rows share one handler and cost; the 0xF000 row fixes the fewest bits and
  // sorts first.
  b.add(&op_line_f, 0xF1C0, 0xF000, Cy{4, 4, 4});
  b.add(&op_line_f, 0xF1C0, 0xF040, Cy{4, 4, 4});
  b.add(&op_line_f, 0xF1F8, 0xF048, Cy{4, 4, 4});
  b.add(&op_line_f, 0xF1F8, 0xF078, Cy{4, 4, 4});

  // Order by specificity (fewest mask bits first), keeping the order of equal masks.
  Builder sorted;
  // Seventeen passes, one per mask bit count 0-16, each keeping input order, so the sort is stable
  // and a more specific row follows any less specific one.
  for (int bits = 0; bits <= 16; ++bits)
    for (uint32_t i = 0; i < b.n; ++i)
      if (popcount16(b.rows[i].mask) == bits) sorted.rows[sorted.n++] = b.rows[i];
  // The terminator sits just past n and is not counted in it.
  sorted.rows[sorted.n] = OpcodeHandlerRow{nullptr, 0, 0, {0, 0, 0}};
  return sorted;
}

// Being constexpr, the whole table is computed during compilation and kept in static storage.
constexpr Builder kTable = make_table();
// Changing any builder call changes this count, so it must move together with the rows array size.
static_assert(kTable.n == 1961, "the opcode handler table has 1961 rows");

}  // namespace

// The exported pointer refers to kTable's static array, so it stays valid for the program's
// lifetime; the row count excludes the terminator.
const OpcodeHandlerRow* const opcode_handler_table = kTable.rows;
const uint32_t opcode_handler_row_count = kTable.n;

}  // namespace m68k
