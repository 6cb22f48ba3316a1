#include "vector_runner.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "fake_bus.h"
#include "m68000.h"

namespace m68kvec {
namespace {

using nlohmann::json;

std::string read_gzip(const std::string& path) {
  gzFile f = gzopen(path.c_str(), "rb");
  if (!f) throw std::runtime_error("cannot open " + path);
  std::string out;
  char buf[1 << 16];
  int n;
  while ((n = gzread(f, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  const bool bad = n < 0;
  gzclose(f);
  if (bad) throw std::runtime_error("cannot decompress " + path);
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

bool family_is(const CaseInfo& c, std::initializer_list<const char*> names) {
  for (const char* n : names)
    if (c.family == n) return true;
  return false;
}

const std::vector<Rule>& rules() {
  static const std::vector<Rule> r = {
      {{"address error", "the core models no address-error exception; such cases are skipped"},
       [](const CaseInfo&) { return 0u; }},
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

std::vector<std::string> list_vector_files(const std::string& folder) {
  std::vector<std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    const std::string name = e.path().filename().string();
    if (e.is_regular_file() && name.size() > 8 && name.ends_with(".json.gz")) files.push_back(e.path().string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

FileResult run_file(const std::string& path, size_t max_failure_notes) {
  ensure_core_ready();
  FileResult result;
  std::string name = std::filesystem::path(path).filename().string();
  result.file = name;
  const std::string family = name.substr(0, name.size() - 8);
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
    hard_check("pc", m68000_get_reg(nullptr, M68000_REG_PC), out.at("pc").get<uint32_t>() - 4);
    const uint32_t sr = m68000_get_reg(nullptr, M68000_REG_SR);
    hard_check("sr(system,X)", sr & 0xFFF0, info.sr_after & 0xFFF0);
    for (const json& cell : out.at("ram")) {
      const uint32_t a = cell[0].get<uint32_t>();
      const uint32_t want = cell[1].get<uint32_t>();
      const uint32_t got = bus.memory.peek(a);
      if (got != want) {
        char buf[64];
        std::snprintf(buf, sizeof buf, " ram[%06X]=%02X(want %02X)", a, got, want);
        hard += buf;
      }
    }

    uint32_t soft = 0;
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
