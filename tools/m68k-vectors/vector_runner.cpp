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
};

struct Rule {
  KnownDifference text;
  std::function<uint32_t(const CaseInfo&)> mask;  // fields masked for this case, 0 when it does not apply
};

bool in(uint32_t op, uint32_t mask, uint32_t match) { return (op & mask) == match; }

// The core's documented choices where they differ from the reference processor. Each entry masks only the
// fields it names, only for the instructions it names.
const std::vector<Rule>& rules() {
  static const std::vector<Rule> r = {
      {{"address error", "the core models no address-error exception; such cases are skipped"},
       [](const CaseInfo&) { return 0u; }},
      {{"Bcc.S time", "Bcc with an 8-bit displacement costs 8 taken and 6 not taken (manual 10 and 8)"},
       [](const CaseInfo& c) {
         const uint32_t low = c.opcode & 0xFF;
         return in(c.opcode, 0xF000, 0x6000) && (c.opcode & 0x0E00) != 0 && low != 0 && low != 0xFF ? kCycles
                                                                                                      : 0u;
       }},
      {{"DBF time", "DBF costs 14 whether it loops or expires"},
       [](const CaseInfo& c) { return in(c.opcode, 0xFFF8, 0x51C8) ? kCycles : 0u; }},
      {{"ADDQ.W to An time", "ADDQ.W #q,An costs 4 (manual 8)"},
       [](const CaseInfo& c) { return in(c.opcode, 0xF1F8, 0x5048) ? kCycles : 0u; }},
      {{"long register ALU time",
        "ADD.L/SUB.L/ADDA.L/SUBA.L from Dn or An and AND.L/OR.L Dn,Dn cost 6 (manual 8)"},
       [](const CaseInfo& c) {
         const uint32_t o = c.opcode;
         return in(o, 0xB1F0, 0x9080) || in(o, 0xB1F0, 0x91C0) || in(o, 0xB1F8, 0x8080) ? kCycles : 0u;
       }},
      {{"immediate to register time",
        "ADD/SUB/AND/OR.B/.W #imm,Dn cost 10 (manual 8); ADDA.W/SUBA.W #imm cost 14 (manual 12)"},
       [](const CaseInfo& c) {
         const uint32_t o = c.opcode & 0xF1FF;
         const bool alu = (in(o, 0xB1BF, 0x903C) || in(o, 0xB1BF, 0x803C));
         return alu || o == 0xD0FC || o == 0x90FC ? kCycles : 0u;
       }},
      {{"MULU/MULS time", "multiplies cost a fixed 54 + effective-address time (manual 38 + 2n)"},
       [](const CaseInfo& c) { return in(c.opcode, 0xF0C0, 0xC0C0) ? kCycles : 0u; }},
      {{"DIVU/DIVS time", "divides cost the manual's maximum (140/158 + effective-address time), zero divide adds 38"},
       [](const CaseInfo& c) { return in(c.opcode, 0xF0C0, 0x80C0) ? kCycles : 0u; }},
      {{"MOVEM time", "MOVEM base times of the core's table (4 or 8 above the manual for most modes)"},
       [](const CaseInfo& c) { return in(c.opcode, 0xFB80, 0x4880) ? kCycles : 0u; }},
      {{"JMP d8(An,Xn) and PEA (An) time", "JMP d8(An,Xn) costs 12 (manual 14), PEA (An) 10 (manual 12)"},
       [](const CaseInfo& c) { return in(c.opcode, 0xFFF8, 0x4EF0) || in(c.opcode, 0xFFF8, 0x4850) ? kCycles : 0u; }},
      {{"exception instruction time",
        "line A/F cost 4; TRAP, TRAPV and a trapping CHK add the exception time to the instruction's own"},
       [](const CaseInfo& c) {
         const uint32_t o = c.opcode;
         return (o & 0xF000) == 0xA000 || (o & 0xF000) == 0xF000 || in(o, 0xFFF0, 0x4E40) || o == 0x4E76 || in(o, 0xF1C0, 0x4180) ? kCycles
                                                                                                          : 0u;
       }},
      {{"Scc Dn time", "Scc Dn with conditions 2-15 costs 4 whether true or false (manual 6 when true)"},
       [](const CaseInfo& c) {
         return in(c.opcode, 0xF0F8, 0x50C0) && (c.opcode & 0x0E00) != 0 ? kCycles : 0u;
       }},
      {{"bit operation on Dn time", "BCHG/BCLR/BSET on Dn cost the manual's maximum for every bit number"},
       [](const CaseInfo& c) {
         const uint32_t o = c.opcode;
         return (in(o, 0xF138, 0x0100) || in(o, 0xFF38, 0x0800)) && (o & 0xC0) != 0 ? kCycles : 0u;
       }},
      {{"CHK flags", "CHK: the manual leaves N (no trap), Z, V and C undefined"},
       [](const CaseInfo& c) {
         return in(c.opcode, 0xF1C0, 0x4180) ? kFlagN | kFlagZ | kFlagV | kFlagC : 0u;
       }},
      {{"divide overflow flags", "DIVU/DIVS overflow: the manual leaves N and Z undefined"},
       [](const CaseInfo& c) { return in(c.opcode, 0xF0C0, 0x80C0) && (c.sr_after & 2) ? kFlagN | kFlagZ : 0u; }},
      {{"LINK A7 pushes the decremented A7",
        "LINK A7 stores A7 after its decrement (the reference stores the value before it)"},
       [](const CaseInfo& c) { return c.opcode == 0x4E57 ? kLinkA7Push : 0u; }},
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
  ensure_core_ready();
  FileResult result;
  std::string name = std::filesystem::path(path).filename().string();
  result.file = name;
  const std::string family = vectorfiles::stem(path);
  const json cases = json::parse(read_gzip(path));
  auto& bus = m68kfake::bus();

  for (const json& tc : cases) {
    const json& in = tc.at("initial");
    const json& out = tc.at("final");
    if (tc.value("address_error", false)) {
      ++result.skipped;
      continue;
    }
    CaseInfo info{family, in.at("prefetch")[0].get<uint32_t>(), in.at("prefetch")[1].get<uint32_t>(),
                  in.at("sr").get<uint32_t>(), out.at("sr").get<uint32_t>(), &in};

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

    const int32_t cycles = m68000_execute(0);

    std::string hard;  // mismatches no difference may mask
    auto hard_check = [&](const char* what, uint32_t got, uint32_t want) {
      if (got != want) {
        char buf[96];
        std::snprintf(buf, sizeof buf, " %s=%08X(want %08X)", what, got, want);
        hard += buf;
      }
    };
    for (int i = 0; i < 15; ++i) hard_check(kRegNames[i], m68000_get_reg(nullptr, i), out.at(kRegNames[i]).get<uint32_t>());
    hard_check("usp", m68000_get_reg(nullptr, M68000_REG_USP), out.at("usp").get<uint32_t>());
    hard_check("ssp", m68000_get_reg(nullptr, M68000_REG_ISP), out.at("ssp").get<uint32_t>());
    // The reference's pc is its prefetch address (next instruction + 4), except after a STOP that stopped:
    // it then holds the next instruction's address itself.
    const bool stopped = info.opcode == 0x4E72 && (info.sr_before & 0x2000);
    hard_check("pc", m68000_get_reg(nullptr, M68000_REG_PC), out.at("pc").get<uint32_t>() - (stopped ? 0 : 4));
    const uint32_t sr = m68000_get_reg(nullptr, M68000_REG_SR);
    hard_check("sr(system,X)", sr & 0xFFF0, info.sr_after & 0xFFF0);
    uint32_t soft = 0;
    const uint32_t a7_before = (info.sr_before & 0x2000) ? in.at("ssp").get<uint32_t>() : in.at("usp").get<uint32_t>();
    const uint32_t pushed_at = (a7_before - 4) & 0xFFFFFF;
    for (const json& cell : out.at("ram")) {
      const uint32_t a = cell[0].get<uint32_t>();
      const uint32_t want = cell[1].get<uint32_t>();
      const uint32_t got = bus.memory.peek(a);
      if (got != want && info.opcode == 0x4E57 && ((a - pushed_at) & 0xFFFFFF) < 4) {
        soft |= kLinkA7Push;
      } else if (got != want) {
        char buf[64];
        std::snprintf(buf, sizeof buf, " ram[%06X]=%02X(want %02X)", a, got, want);
        hard += buf;
      }
    }

    const uint32_t flag_diff = (sr ^ info.sr_after) & 0xF;
    if (flag_diff & 8) soft |= kFlagN;
    if (flag_diff & 4) soft |= kFlagZ;
    if (flag_diff & 2) soft |= kFlagV;
    if (flag_diff & 1) soft |= kFlagC;
    const int32_t want_cycles = tc.at("length").get<int32_t>();
    if (cycles != want_cycles) soft |= kCycles;

    // Apply the named differences that cover this case.
    uint32_t covered = 0;
    std::vector<const Rule*> used;
    for (const Rule& r : rules()) {
      const uint32_t m = r.mask(info);
      if (m & soft) {
        covered |= m;
        used.push_back(&r);
      }
    }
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
