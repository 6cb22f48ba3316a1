#include "vector_runner.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "fake_bus.h"
#include "m68000.h"
#include "vector_files.h"

namespace m68kvec {
namespace {

using nlohmann::json;

std::string read_gzip(const std::string& path) {
  std::string out;
  if (!vectorfiles::readGzip(path, out)) throw std::runtime_error("cannot read " + path);
  return out;
}

struct CaseInfo {
  std::string family;  // file name without ".json.gz"
  uint32_t opcode;
  uint32_t ext;        // the word after the opcode
  uint32_t sr_before;
  uint32_t sr_after;   // the reference's
  const json* initial;
  const json* final;
  bool trapped;        // the reference took an exception (a frame went onto the supervisor stack)
  int bcd_source;      // operand bytes of ABCD, SBCD, NBCD (source -1 for NBCD); -1 for other instructions
  int bcd_dest;
  int source_word = -1;  // MULU, MULS, DIVU, DIVS, CHK: the 16-bit source operand as the core read it
  // Values the core's documented steps give, for the fields a difference compares with them instead of
  // with the reference: the result byte of a decimal instruction and the five flags (X N Z V C bits).
  int doc_result = -1;
  uint32_t doc_ccr = 0;
};

// What a difference does to one case: fields it leaves uncompared, and the core's cycles relative to the
// reference's. With `cycles` non-empty, the core's count must be the reference's plus one of its values.
struct Effect {
  uint32_t mask = 0;
  std::vector<int> cycles;
  bool skip = false;        // the case is not compared at all
  int core_cycles = -1;     // when 0 or more: the core's count must be exactly this; the reference's plays no part
  uint32_t documented = 0;  // fields compared with the documented values (CaseInfo doc_*) instead of the reference
  bool applies() const { return mask || !cycles.empty() || skip || core_cycles >= 0 || documented; }
};

struct Rule {
  KnownDifference text;
  std::function<Effect(const CaseInfo&)> effect;
};

bool in(uint32_t op, uint32_t mask, uint32_t match) { return (op & mask) == match; }
Effect none() { return {}; }
Effect masks(uint32_t fields) { return {fields, {}, false}; }
Effect cycles(std::initializer_list<int> deltas) { return {0, deltas, false}; }
Effect core_cycles(int n) { return {0, {}, false, n}; }
Effect documented(uint32_t fields) { return {0, {}, false, -1, fields}; }

uint32_t initial_reg(const CaseInfo& c, const char* name) { return c.initial->at(name).get<uint32_t>(); }
uint32_t final_reg(const CaseInfo& c, const char* name) { return c.final->at(name).get<uint32_t>(); }
const char* d_name(uint32_t r) {
  static const char* names[8] = {"d0", "d1", "d2", "d3", "d4", "d5", "d6", "d7"};
  return names[r & 7];
}
bool decimal(int byte) { return (byte & 0x0F) <= 9 && (byte >> 4) <= 9; }
bool is_abcd(uint32_t op) { return in(op, 0xF1F0, 0xC100); }
bool is_sbcd(uint32_t op) { return in(op, 0xF1F0, 0x8100); }
bool is_nbcd(uint32_t op) { return in(op, 0xFFC0, 0x4800); }
bool bcd_operands_decimal(const CaseInfo& c) {
  return decimal(c.bcd_dest) && (c.bcd_source < 0 || decimal(c.bcd_source));
}
bool is_mul(uint32_t op) { return in(op, 0xF0C0, 0xC0C0); }
bool is_div(uint32_t op) { return in(op, 0xF0C0, 0x80C0); }
bool is_chk(uint32_t op) { return in(op, 0xF1C0, 0x4180); }

// Effective-address time of a word source operand (mode and register in bits 0-5).
int word_ea_time(uint32_t op) {
  static const int by_mode[7] = {0, 0, 4, 4, 6, 8, 10};
  static const int by_register[5] = {8, 12, 8, 10, 4};  // abs.W, abs.L, d16(PC), d8(PC,Xn), #imm
  const uint32_t mode = (op >> 3) & 7, reg = op & 7;
  return mode < 7 ? by_mode[mode] : by_register[reg < 5 ? reg : 4];
}

// The processor's multiply time is 38 + 2n (plus the operand's time): n counts the one bits of the
// MULU source, or the places where neighbouring bits of the MULS source with a 0 appended differ.
int multiply_steps(uint32_t op, uint32_t source) {
  const uint32_t bits = (op & 0x0100) ? ((source << 1) ^ source) & 0xFFFF : source;
  return __builtin_popcount(bits);
}

// ABCD, SBCD and NBCD written out from the core's documented integer steps (an independent copy to
// compare against): the byte stored (the operand itself when nothing is stored) and X N Z V C.
void documented_decimal(CaseInfo& c) {
  const int32_t s = c.bcd_source, d = c.bcd_dest, x = (c.sr_before >> 4) & 1;
  const bool z_before = c.sr_before & 4;
  bool carry = false, n = false, v = false, stored = true;
  int32_t r;
  if (is_abcd(c.opcode)) {
    const int32_t lo = (s & 0x0F) + (d & 0x0F) + x;
    r = (s & 0xF0) + (d & 0xF0) + (lo > 9 ? lo + 6 : lo);
    carry = r > 0x99;
    if (carry) r -= 0xA0;
    n = r & 0x80;
    v = r & ~lo & 0x80;
  } else if (is_sbcd(c.opcode)) {
    int32_t lo = (d & 0x0F) - (s & 0x0F) - x;
    if (static_cast<uint32_t>(lo) > 9) lo -= 6;
    r = (d & 0xF0) - (s & 0xF0) + lo;
    carry = static_cast<uint32_t>(r) > 0x99;
    if (carry) r += 0xA0;
    n = carry;
  } else {
    r = 0x9A - d - x;
    if ((r & 0xFF) == 0x9A) {
      stored = false;
      n = true;
      r = d;
    } else {
      const int32_t u = (r & 0xFF) ^ 0xFF;
      if ((r & 0x0F) == 0x0A) r = (r & 0xF0) + 0x10;
      r &= 0xFF;
      v = r & u & 0x80;
      carry = true;
      n = r & 0x80;
    }
  }
  r &= 0xFF;
  const bool z = z_before && (!stored || r == 0);
  c.doc_result = r;
  c.doc_ccr = (carry ? 0x11u : 0u) | (n ? 8u : 0u) | (z ? 4u : 0u) | (v ? 2u : 0u);
}

// Cycles the core's MOVEM table adds to the manual's base time: 4 for a word form, 8 for a long one, except
// -(An) stores and (An)+ loads (equal), and PC-relative loads (equal as words, 4 as longs).
int movem_extra(uint32_t op) {
  const bool load = op & 0x0400, lng = op & 0x0040;
  const uint32_t mode = (op >> 3) & 7, reg = op & 7;
  if ((!load && mode == 4) || (load && mode == 3)) return 0;
  if (load && mode == 7 && (reg == 2 || reg == 3)) return lng ? 4 : 0;
  return lng ? 8 : 4;
}

// The core's documented choices where they differ from the reference processor. Each entry covers only the
// fields it names, only for the instructions and cases it names (`selects` says which in words); a cycle
// entry states the exact difference rather than leaving the count uncompared.
const std::vector<Rule>& rules() {
  static const std::vector<Rule> r = {
      {{"address error", "the core models no address-error exception; such cases are skipped",
        "every case the reference marks address_error"},
       [](const CaseInfo&) { return none(); }},
      {{"Bcc displacement 0xFF",
        "a branch whose displacement byte is 0xFF raises the illegal-instruction exception (the reference takes "
        "a short branch); such cases are skipped",
        "opcode & 0xF0FF == 0x60FF (BRA, BSR, Bcc with displacement byte 0xFF): the whole case"},
       [](const CaseInfo& c) { return in(c.opcode, 0xF0FF, 0x60FF) ? Effect{0, {}, true} : none(); }},
      {{"Bcc.S time", "Bcc with an 8-bit displacement costs 8 taken and 6 not taken (manual 10 and 8)",
        "opcode & 0xF000 == 0x6000, condition 2-15, displacement byte not 0x00 or 0xFF: cycles -2"},
       [](const CaseInfo& c) {
         const uint32_t low = c.opcode & 0xFF;
         return in(c.opcode, 0xF000, 0x6000) && (c.opcode & 0x0E00) != 0 && low != 0 && low != 0xFF ? cycles({-2})
                                                                                                      : none();
       }},
      {{"DBF time", "DBF costs 14 whether it loops or expires (manual 10 when it loops)",
        "opcode & 0xFFF8 == 0x51C8 (DBF Dn) whose counter did not expire (Dn.W after it is not 0xFFFF): "
        "cycles +4"},
       [](const CaseInfo& c) {
         if (!in(c.opcode, 0xFFF8, 0x51C8)) return none();
         return (final_reg(c, d_name(c.opcode)) & 0xFFFF) != 0xFFFF ? cycles({4}) : none();
       }},
      {{"ADDQ.W to An time", "ADDQ.W #q,An costs 4 (manual 8)", "opcode & 0xF1F8 == 0x5048: cycles -4"},
       [](const CaseInfo& c) { return in(c.opcode, 0xF1F8, 0x5048) ? cycles({-4}) : none(); }},
      {{"long register ALU time", "ADD.L/SUB.L/ADDA.L/SUBA.L from Dn or An and AND.L/OR.L Dn,Dn cost 6 (manual 8)",
        "opcode & 0xB1F0 == 0x9080 (ADD.L/SUB.L Dn|An,Dn), & 0xB1F0 == 0x91C0 (ADDA.L/SUBA.L Dn|An,An), "
        "& 0xB1F8 == 0x8080 (AND.L/OR.L Dn,Dn): cycles -2"},
       [](const CaseInfo& c) {
         const uint32_t o = c.opcode;
         return in(o, 0xB1F0, 0x9080) || in(o, 0xB1F0, 0x91C0) || in(o, 0xB1F8, 0x8080) ? cycles({-2}) : none();
       }},
      {{"immediate to register time",
        "ADD/SUB/AND/OR.B/.W #imm,Dn cost 10 (manual 8); ADDA.W/SUBA.W #imm cost 14 (manual 12)",
        "opcode & 0xB1BF == 0x903C or 0x803C (ADD/SUB/AND/OR.B/.W #imm,Dn), & 0xF1FF == 0xD0FC or 0x90FC "
        "(ADDA.W/SUBA.W #imm,An): cycles +2"},
       [](const CaseInfo& c) {
         const uint32_t o = c.opcode & 0xF1FF;
         const bool alu = in(o, 0xB1BF, 0x903C) || in(o, 0xB1BF, 0x803C);
         return alu || o == 0xD0FC || o == 0x90FC ? cycles({2}) : none();
       }},
      {{"MULU/MULS time", "multiplies cost a fixed 54 + effective-address time (the processor 38 + 2n)",
        "opcode & 0xF0C0 == 0xC0C0 (MULU.W, MULS.W): cycles 16 - 2n, n the one bits of the MULU source or "
        "the changes between neighbouring bits of the MULS source with a 0 appended"},
       [](const CaseInfo& c) {
         if (!is_mul(c.opcode) || c.source_word < 0) return none();
         return Effect{0, {16 - 2 * multiply_steps(c.opcode, static_cast<uint32_t>(c.source_word))}, false};
       }},
      {{"DIVU/DIVS time",
        "divides cost the manual's maximum (140/158 + effective-address time), zero divide adds 38; the "
        "processor's time depends on the operands",
        "opcode & 0xF0C0 == 0x80C0 (DIVU.W, DIVS.W): the core's cycles must be 140 (DIVU) or 158 (DIVS) + "
        "effective-address time, + 38 when the source is 0; the reference's are not used"},
       [](const CaseInfo& c) {
         if (!is_div(c.opcode) || c.source_word < 0) return none();
         return core_cycles(((c.opcode & 0x0100) ? 158 : 140) + word_ea_time(c.opcode) +
                            (c.source_word == 0 ? 38 : 0));
       }},
      {{"MOVEM time", "MOVEM base times of the core's table: 4 (word) or 8 (long) above the manual",
        "opcode & 0xFB80 == 0x4880 with an effective-address mode (bits 3-5 not 0, so not EXT), except -(An) "
        "stores and (An)+ loads: cycles +4 word, +8 long; PC-relative loads +0 word, +4 long"},
       [](const CaseInfo& c) {
         if (!in(c.opcode, 0xFB80, 0x4880) || (c.opcode & 0x38) == 0) return none();
         const int extra = movem_extra(c.opcode);
         return extra ? cycles({extra}) : none();
       }},
      {{"JMP d8(An,Xn) and PEA (An) time", "JMP d8(An,Xn) costs 12 (manual 14), PEA (An) 10 (manual 12)",
        "opcode & 0xFFF8 == 0x4EF0 or 0x4850: cycles -2"},
       [](const CaseInfo& c) {
         return in(c.opcode, 0xFFF8, 0x4EF0) || in(c.opcode, 0xFFF8, 0x4850) ? cycles({-2}) : none();
       }},
      {{"line A/F time", "line-A and line-F words cost 4 (the reference 34)",
        "opcode & 0xF000 == 0xA000 or 0xF000: cycles -30"},
       [](const CaseInfo& c) {
         return (c.opcode & 0xF000) == 0xA000 || (c.opcode & 0xF000) == 0xF000 ? cycles({-30}) : none();
       }},
      {{"TRAP and TRAPV time", "TRAP, and TRAPV when it traps, add the exception time to the instruction's own",
        "opcode & 0xFFF0 == 0x4E40 (TRAP #n); opcode 0x4E76 (TRAPV) with V set beforehand: cycles +4"},
       [](const CaseInfo& c) {
         return in(c.opcode, 0xFFF0, 0x4E40) || (c.opcode == 0x4E76 && (c.sr_before & 2)) ? cycles({4}) : none();
       }},
      {{"CHK trap time",
        "a trapping CHK costs its own 10 plus the exception time 40 (the processor 38, or 40 for a negative Dn "
        "whose 16-bit difference Dn - bound is negative or zero)",
        "opcode & 0xF1C0 == 0x4180 (CHK.W) that trapped: cycles +12; with Dn.W negative and (Dn.W - bound) "
        "zero or with bit 15 set, +10"},
       [](const CaseInfo& c) {
         if (!is_chk(c.opcode) || !c.trapped || c.source_word < 0) return none();
         const uint32_t d = initial_reg(c, d_name(c.opcode >> 9)) & 0xFFFF;
         // The processor's own test of Dn against the bound reads the difference's sign and zero, not its
         // overflow: a negative Dn equal to its bound takes the slower path too.
         const uint32_t difference = (d - static_cast<uint32_t>(c.source_word)) & 0xFFFF;
         const bool not_above = difference == 0 || (difference & 0x8000);
         return (d & 0x8000) && not_above ? cycles({10}) : cycles({12});
       }},
      {{"Scc Dn time", "Scc Dn with conditions 2-15 costs 4 whether true or false (manual 6 when true)",
        "opcode & 0xF0F8 == 0x50C0, condition 2-15, condition true (Dn.B after it is 0xFF): cycles -2"},
       [](const CaseInfo& c) {
         if (!in(c.opcode, 0xF0F8, 0x50C0) || (c.opcode & 0x0E00) == 0) return none();
         return (final_reg(c, d_name(c.opcode)) & 0xFF) == 0xFF ? cycles({-2}) : none();
       }},
      {{"bit operation on Dn time", "BCHG/BCLR/BSET on Dn cost the manual's maximum for every bit number",
        "opcode & 0xF138 == 0x0100 or & 0xFF38 == 0x0800 with bits 6-7 not 0 (BCHG, BCLR, BSET on Dn), bit "
        "number (mod 32) below 16: cycles +2"},
       [](const CaseInfo& c) {
         const uint32_t o = c.opcode;
         if (!((in(o, 0xF138, 0x0100) || in(o, 0xFF38, 0x0800)) && (o & 0xC0) != 0)) return none();
         const uint32_t bit = (o & 0x0100) ? initial_reg(c, d_name(o >> 9)) : c.ext;
         return (bit & 31) < 16 ? cycles({2}) : none();
       }},
      {{"CHK flags", "CHK that does not trap keeps N; the manual leaves N undefined",
        "opcode & 0xF1C0 == 0x4180 (CHK.W) that did not trap: N compared with N before the instruction"},
       [](const CaseInfo& c) { return is_chk(c.opcode) && !c.trapped ? documented(kFlagN) : none(); }},
      {{"divide overflow flags", "DIVU/DIVS overflow keeps N and Z; the manual leaves them undefined",
        "opcode & 0xF0C0 == 0x80C0 with V set after it: N and Z compared with N and Z before the instruction"},
       [](const CaseInfo& c) { return is_div(c.opcode) && (c.sr_after & 2) ? documented(kFlagN | kFlagZ) : none(); }},
      {{"LINK A7 pushes the decremented A7",
        "LINK A7 stores A7 after its decrement (the reference stores the value before it)",
        "opcode 0x4E57: the four bytes pushed not compared"},
       [](const CaseInfo& c) { return c.opcode == 0x4E57 ? masks(kLinkA7Push) : none(); }},
      {{"decimal digits above 9",
        "ABCD, SBCD and NBCD on bytes with a digit above 9 follow the core's integer steps, not the processor's",
        "opcode & 0xF1F0 == 0xC100 or 0x8100, or & 0xFFC0 == 0x4800, with an operand byte that is not two "
        "decimal digits: the result byte, X, N, Z, V and C compared with the core's steps, computed here"},
       [](const CaseInfo& c) {
         return c.bcd_dest >= 0 && !bcd_operands_decimal(c) ? documented(kDecimalResult | kFlags) : none();
       }},
      {{"ABCD V", "ABCD: V, which the manual leaves undefined, is bit 7 of the result without the low-digit sum",
        "opcode & 0xF1F0 == 0xC100 with decimal operands: V compared with the core's steps"},
       [](const CaseInfo& c) {
         return c.bcd_dest >= 0 && is_abcd(c.opcode) && bcd_operands_decimal(c) ? documented(kFlagV) : none();
       }},
      {{"SBCD and NBCD N and V",
        "SBCD sets N equal to C and clears V; NBCD of 0 with X clear sets N and stores nothing; the manual leaves "
        "N and V undefined",
        "opcode & 0xF1F0 == 0x8100 or & 0xFFC0 == 0x4800 with decimal operands: N and V compared with the "
        "core's steps"},
       [](const CaseInfo& c) {
         return c.bcd_dest >= 0 && (is_sbcd(c.opcode) || is_nbcd(c.opcode)) && bcd_operands_decimal(c)
                    ? documented(kFlagN | kFlagV)
                    : none();
       }},
  };
  return r;
}

constexpr const char* kRegNames[15] = {"d0", "d1", "d2", "d3", "d4", "d5", "d6", "d7",
                                       "a0", "a1", "a2", "a3", "a4", "a5", "a6"};

bool ensure_core_ready() {
  static bool ready = [] {
    m68kfake::bus().reset();
    m68000_reset();
    return true;
  }();
  return ready;
}

}  // namespace

const std::vector<KnownDifference>& known_differences() {
  static const std::vector<KnownDifference> list = [] {
    std::vector<KnownDifference> v;
    for (const Rule& r : rules()) v.push_back(r.text);
    return v;
  }();
  return list;
}

FileResult run_file(const std::string& path, size_t max_failure_notes) {
  FileResult result = run_cases(vectorfiles::stem(path), read_gzip(path), max_failure_notes);
  result.file = std::filesystem::path(path).filename().string();
  return result;
}

FileResult run_cases(const std::string& family, const std::string& json_text, size_t max_failure_notes) {
  ensure_core_ready();
  FileResult result;
  result.file = family;
  const json cases = json::parse(json_text);
  auto& bus = m68kfake::bus();

  for (const json& tc : cases) {
    const json& in = tc.at("initial");
    const json& out = tc.at("final");
    const uint32_t opcode = in.at("prefetch")[0].get<uint32_t>();
    const uint32_t sr_before = in.at("sr").get<uint32_t>();
    const uint32_t sr_after = out.at("sr").get<uint32_t>();
    // An exception enters supervisor mode and pushes a 6-byte frame. In supervisor mode the frame is
    // told from the instruction's own step of A7: CHK (A7)+ and -(A7) move it by 2 without trapping.
    const uint32_t ssp_before = in.at("ssp").get<uint32_t>(), ssp_after = out.at("ssp").get<uint32_t>();
    const int own_step = !is_chk(opcode) ? 0 : (opcode & 0x3F) == 0x1F ? 2 : (opcode & 0x3F) == 0x27 ? -2 : 0;
    const bool trapped = (sr_before & 0x2000) ? ssp_after != ssp_before + static_cast<uint32_t>(own_step)
                                              : (sr_after & 0x2000) != 0;
    CaseInfo info{family, opcode, in.at("prefetch")[1].get<uint32_t>(), sr_before, sr_after, &in, &out, trapped,
                  -1, -1};
    // Skipping differences first, so that each skipped case is counted under its own name.
    const Rule* skipped_by = nullptr;
    for (const Rule& r : rules())
      if (r.effect(info).skip) skipped_by = &r;
    if (!skipped_by && tc.value("address_error", false)) skipped_by = &rules().front();
    if (skipped_by) {
      ++result.skipped;
      ++result.masked[skipped_by->text.name];
      continue;
    }

    bus.reset();
    for (const json& cell : in.at("ram")) bus.memory.poke(cell[0].get<uint32_t>(), cell[1].get<uint8_t>());
    const uint32_t pc = in.at("pc").get<uint32_t>() - 4;
    bus.memory.poke16(pc, info.opcode);
    bus.memory.poke16(pc + 2, info.ext);

    m68000_begin_restore();
    m68000_set_reg(M68000_REG_SR, info.sr_before);
    for (int i = 0; i < 15; ++i) m68000_set_reg(i, in.at(kRegNames[i]).get<uint32_t>());
    m68000_set_reg(M68000_REG_USP, in.at("usp").get<uint32_t>());
    m68000_set_reg(M68000_REG_ISP, in.at("ssp").get<uint32_t>());
    m68000_set_reg(M68000_REG_PC, pc);
    m68000_set_reg(M68000_REG_IRQ_LEVEL, 0);
    m68000_set_reg(M68000_REG_STOP_STATE, 0);
    m68000_set_reg(M68000_REG_IRQ_CYCLES, 0);
    m68000_set_reg(M68000_REG_VBR, 0);
    m68000_end_restore();

    bus.logging = true;
    const int32_t cycles = m68000_execute(0);
    bus.logging = false;

    // Word source operands of the multiplies, divides and CHK: a register, the immediate word, or the
    // word read after the opcode and the operand's 16-bit extension word, if it has one.
    if (is_mul(opcode) || is_div(opcode) || is_chk(opcode)) {
      const uint32_t mode = (opcode >> 3) & 7, reg = opcode & 7;
      if (mode == 0) {
        info.source_word = static_cast<int>(in.at(kRegNames[reg]).get<uint32_t>() & 0xFFFF);
      } else if (mode == 7 && reg == 4) {
        info.source_word = static_cast<int>(info.ext);
      } else {
        const size_t at = 1 + ((mode == 5 || mode == 6 || (mode == 7 && reg != 1)) ? 1 : 0);
        size_t seen = 0;
        for (const m68kfake::Access& a : bus.log)
          if (a.kind == 'r' && a.size == 2 && seen++ == at) {
            info.source_word = static_cast<int>(a.value & 0xFFFF);
            break;
          }
      }
    }
    if (is_chk(opcode)) info.doc_ccr = sr_before & 8;                              // N kept
    if (is_div(opcode)) info.doc_ccr = sr_before & 0x0C;                           // N and Z kept

    // Decimal instructions: their operand bytes, and where the result goes (a register's low byte, or the
    // byte of the last read).
    const bool decimal_op = is_abcd(opcode) || is_sbcd(opcode) || is_nbcd(opcode);
    const bool decimal_memory = decimal_op && (is_nbcd(opcode) ? (opcode & 0x38) != 0 : (opcode & 0x08) != 0);
    int decimal_reg = -1;
    uint32_t decimal_address = 0;
    if (decimal_op) {
      std::vector<const m68kfake::Access*> reads;
      for (const m68kfake::Access& a : bus.log)
        if (a.kind == 'r' && a.size == 1) reads.push_back(&a);
      if (!decimal_memory) {
        decimal_reg = is_nbcd(opcode) ? static_cast<int>(opcode & 7) : static_cast<int>((opcode >> 9) & 7);
        info.bcd_dest = static_cast<int>(in.at(kRegNames[decimal_reg]).get<uint32_t>() & 0xFF);
        if (!is_nbcd(opcode)) info.bcd_source = static_cast<int>(in.at(kRegNames[opcode & 7]).get<uint32_t>() & 0xFF);
      } else if (!reads.empty()) {
        decimal_address = reads.back()->address & 0xFFFFFF;
        info.bcd_dest = static_cast<int>(reads.back()->value & 0xFF);
        if (!is_nbcd(opcode) && reads.size() >= 2) info.bcd_source = static_cast<int>(reads.front()->value & 0xFF);
      }
      if (info.bcd_dest >= 0 && (is_nbcd(opcode) || info.bcd_source >= 0)) documented_decimal(info);
    }

    std::string hard;  // mismatches no difference may mask
    uint32_t soft = 0;
    int core_decimal = -1;  // the result byte of a decimal instruction as the core left it
    auto hard_check = [&](const char* what, uint32_t got, uint32_t want) {
      if (got != want) {
        char buf[96];
        std::snprintf(buf, sizeof buf, " %s=%08X(want %08X)", what, got, want);
        hard += buf;
      }
    };
    for (int i = 0; i < 15; ++i) {
      const uint32_t got = m68000_get_reg(nullptr, i), want = out.at(kRegNames[i]).get<uint32_t>();
      if (i == decimal_reg && ((got ^ want) & 0xFFFFFF00) == 0) {
        core_decimal = static_cast<int>(got & 0xFF);
        if (got != want) soft |= kDecimalResult;
        continue;
      }
      hard_check(kRegNames[i], got, want);
    }
    hard_check("usp", m68000_get_reg(nullptr, M68000_REG_USP), out.at("usp").get<uint32_t>());
    hard_check("ssp", m68000_get_reg(nullptr, M68000_REG_ISP), out.at("ssp").get<uint32_t>());
    // The reference's pc is its prefetch address (next instruction + 4), except after a STOP that stopped:
    // it then holds the next instruction's address itself.
    const bool stopped = info.opcode == 0x4E72 && (info.sr_before & 0x2000);
    hard_check("pc", m68000_get_reg(nullptr, M68000_REG_PC), out.at("pc").get<uint32_t>() - (stopped ? 0 : 4));
    const uint32_t sr = m68000_get_reg(nullptr, M68000_REG_SR);
    hard_check("sr(system)", sr & 0xFFE0, info.sr_after & 0xFFE0);
    const uint32_t a7_before = (info.sr_before & 0x2000) ? in.at("ssp").get<uint32_t>() : in.at("usp").get<uint32_t>();
    const uint32_t pushed_at = (a7_before - 4) & 0xFFFFFF;
    for (const json& cell : out.at("ram")) {
      const uint32_t a = cell[0].get<uint32_t>();
      const uint32_t want = cell[1].get<uint32_t>();
      const uint32_t got = bus.memory.peek(a);
      if (got == want) continue;
      if (info.opcode == 0x4E57 && ((a - pushed_at) & 0xFFFFFF) < 4) {
        soft |= kLinkA7Push;
      } else if (decimal_memory && (a & 0xFFFFFF) == decimal_address) {
        soft |= kDecimalResult;
      } else {
        char buf[64];
        std::snprintf(buf, sizeof buf, " ram[%06X]=%02X(want %02X)", a, got, want);
        hard += buf;
      }
    }

    const uint32_t flag_diff = (sr ^ info.sr_after) & 0x1F;
    if (flag_diff & 0x10) soft |= kFlagX;
    if (flag_diff & 8) soft |= kFlagN;
    if (flag_diff & 4) soft |= kFlagZ;
    if (flag_diff & 2) soft |= kFlagV;
    if (flag_diff & 1) soft |= kFlagC;
    const int32_t want_cycles = tc.at("length").get<int32_t>();

    // Apply the named differences that cover this case. A cycle difference is exact: where one applies, the
    // core's count must be the reference's plus one of its values, or exactly the core's own documented
    // count; elsewhere the counts must be equal. A documented field is compared with the value of the
    // core's documented steps instead of the reference's.
    if (decimal_memory) core_decimal = bus.memory.peek(decimal_address);
    static const std::pair<uint32_t, uint32_t> kFlagBits[] = {
        {kFlagX, 0x10}, {kFlagN, 0x08}, {kFlagZ, 0x04}, {kFlagV, 0x02}, {kFlagC, 0x01}};
    const int32_t delta = cycles - want_cycles;
    if (delta != 0) soft |= kCycles;
    uint32_t covered = 0;
    std::vector<const Rule*> used;
    auto use = [&used](const Rule& r) {
      if (std::find(used.begin(), used.end(), &r) == used.end()) used.push_back(&r);
    };
    bool cycles_stated = false;
    for (const Rule& r : rules()) {
      const Effect e = r.effect(info);
      if (!e.applies()) continue;
      if (!e.cycles.empty() || e.core_cycles >= 0) {
        cycles_stated = true;
        const bool met = e.core_cycles >= 0 ? cycles == e.core_cycles
                                            : std::find(e.cycles.begin(), e.cycles.end(), delta) != e.cycles.end();
        if (met) {
          covered |= kCycles;
          if (delta != 0) use(r);
        } else if (e.core_cycles >= 0) {
          hard += " cycles(core's own " + std::to_string(e.core_cycles) + ")";
        }
      }
      if (e.mask & soft) {
        covered |= e.mask;
        use(r);
      }
      if (e.documented) {
        covered |= e.documented;
        if (e.documented & soft) use(r);
        if ((e.documented & kDecimalResult) && core_decimal != info.doc_result)
          hard += " result=" + std::to_string(core_decimal) + "(documented " + std::to_string(info.doc_result) + ")";
        for (const auto& [field, bit] : kFlagBits)
          if ((e.documented & field) && ((sr ^ info.doc_ccr) & bit))
            hard += " flag " + std::to_string(bit) + " differs from the documented steps";
      }
    }
    if (cycles_stated && !(covered & kCycles)) soft |= kCycles;
    if (hard.empty() && (soft & ~covered) == 0) {
      ++result.passed;
      for (const Rule* r : used) ++result.masked[r->text.name];
      continue;
    }
    ++result.failed;
    if (result.failures.size() < max_failure_notes) {
      char buf[160];
      std::snprintf(buf, sizeof buf, "%s [op %04X]: sr=%04X(want %04X) cycles=%d(want %d)",
                    tc.at("name").get<std::string>().c_str(), info.opcode, sr, info.sr_after, cycles, want_cycles);
      result.failures.push_back(buf + hard);
    }
  }
  return result;
}

}  // namespace m68kvec
