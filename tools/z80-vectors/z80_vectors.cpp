/*
 * Runs single-instruction Z80 test vectors against the core and counts, per file, the cases that
 * pass. z80_memory and the two port hooks form the core's bus: memory is plain, and each port
 * access consumes the next entry of the case's expected port list, logging mismatches to
 * port_problems. expected_differences builds, once, a table of known deviations keyed by file
 * stem. run_file selects the entries that name its file and folds them per field into Relaxation
 * values. For each case it then loads the initial state, executes one instruction, and compares
 * registers, cycles, RAM and port traffic. A passing case that needed a relaxation is tallied
 * under that difference's name.
 */
#include "z80_vectors.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "vector_files.h"
#include "z80.h"

// The bus of the vector runner: plain memory, and ports that replay the case's list.
uint8_t z80_memory[0x10000];

namespace {

// One expected bus access. direction is the first character of the case's string ('r' or 'w' is
// checked), or '?' when that string is empty.
struct PortEvent {
  unsigned port;
  unsigned value;
  char direction;
};

// The port state is global because the hooks receive only the port and value. run_file resets all
// of it before each case.
std::vector<PortEvent> expected_ports;
size_t next_port;
std::vector<std::string> port_problems;
// Computed as 0xFFFF & ~relax_port.mask, so the INI family's mask of 0xFF00 leaves 0x00FF.
unsigned port_high_mask;  // 0xFFFF, or 0x00FF where the port's high byte is an expected difference
bool port_relaxed;        // a port matched only through port_high_mask

// Keeps at most four problems per case, so a sequence thrown out of step does not flood the
// failure line.
void port_problem(const std::string& text) {
  if (port_problems.size() < 4) port_problems.push_back(text);
}

// Uppercase, zero-padded to the given width, e.g. hex(0x3A, 4) gives "003A".
std::string hex(unsigned v, int digits) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%0*X", digits, v);
  return buffer;
}

}  // namespace

// Consumes the next expected event whether it matches or not, so one extra access shifts every
// later comparison. It returns the vector's value even on a mismatch, and 0xFF once the list is
// exhausted.
uint32_t vexaZ80PortRead(uint32_t port) {
  if (next_port >= expected_ports.size()) {
    port_problem("unexpected port read " + hex(port, 4));
    return 0xFF;
  }
  const PortEvent& e = expected_ports[next_port++];
  if (e.direction != 'r') port_problem("port read " + hex(port, 4) + " where a write was expected");
  else if ((e.port & port_high_mask) != (port & port_high_mask))
    port_problem("port read " + hex(port, 4) + ", expected " + hex(e.port, 4));
  else if (e.port != (port & 0xFFFF))
    port_relaxed = true;
  return e.value;
}

// Compares only the low byte of the value and never sets port_relaxed, so writes cannot earn
// credit for a port difference.
void vexaZ80PortWrite(uint32_t port, uint32_t value) {
  if (next_port >= expected_ports.size()) {
    port_problem("unexpected port write " + hex(port, 4));
    return;
  }
  const PortEvent& e = expected_ports[next_port++];
  if (e.direction != 'w') port_problem("port write " + hex(port, 4) + " where a read was expected");
  else if ((e.port & port_high_mask) != (port & port_high_mask) || e.value != (value & 0xFF))
    port_problem("port write " + hex(port, 4) + "=" + hex(value & 0xFF, 2) + ", expected " + hex(e.port, 4) + "=" +
                 hex(e.value, 2));
}

namespace z80vectors {

namespace {

// Two lowercase digits, the form used in file stems such as "dd cb __ 06".
std::string lower_hex(unsigned op) {
  std::string s = hex(op, 2);
  std::transform(s.begin(), s.end(), s.begin(), ::tolower);
  return s;
}

// Every prefix is paired with every op in prefix-major order and lower-cased, so {"ed "} with 0xA2
// gives "ed a2".
std::vector<std::string> expand(std::initializer_list<const char*> prefixes, std::initializer_list<unsigned> ops) {
  std::vector<std::string> out;
  for (const char* p : prefixes)
    for (unsigned op : ops) out.push_back(std::string(p) + hex(op, 2));
  for (std::string& s : out) std::transform(s.begin(), s.end(), s.begin(), ::tolower);
  return out;
}

// Inclusive of last. range("cb ", 0x00, 0x7F) yields 128 stems.
std::vector<std::string> range(const char* prefix, unsigned first, unsigned last, unsigned step = 1) {
  std::vector<std::string> out;
  for (unsigned op = first; op <= last; op += step) {
    std::string s = std::string(prefix) + hex(op, 2);
    std::transform(s.begin(), s.end(), s.begin(), ::tolower);
    out.push_back(s);
  }
  return out;
}

std::vector<std::string> concat(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

}  // namespace

// The static local is built on the first call only. Later calls return the same list.
const std::vector<ExpectedDifference>& expected_differences() {
  static const std::vector<ExpectedDifference> list = [] {
    // The unprefixed forms also run behind a DD or FD prefix that has no index form for them.
    auto with_xy = [](std::vector<std::string> ops) {
      std::vector<std::string> out = ops;
      for (const char* prefix : {"dd ", "fd "})
        for (const std::string& op : ops) out.push_back(prefix + op);
      return out;
    };
    // Splits each opcode into x, y and z fields. For x == 1 (register loads), an opcode counts
    // when either operand field is 4, 5 or 6, except 0x76. For x == 2 (ALU), it counts when the
    // source field is 4 to 6. Otherwise only the listed opcodes count. Example: 0x66 has x=1, y=4,
    // z=6 and is included; 0x41 is not. All 256 "cb __" stems are added for each prefix.
    auto index_forms = [] {
      std::vector<std::string> out;
      for (const char* prefix : {"dd ", "fd "}) {
        for (unsigned op = 0; op < 256; ++op) {
          const unsigned x = op >> 6, y = (op >> 3) & 7, z = op & 7;
          bool index = false;
          if (x == 1) index = op != 0x76 && (y == 4 || y == 5 || y == 6 || z == 4 || z == 5 || z == 6);
          else if (x == 2) index = z >= 4 && z <= 6;
          else
            for (unsigned o : {0x09u, 0x19u, 0x29u, 0x39u, 0x21u, 0x22u, 0x23u, 0x24u, 0x25u, 0x26u, 0x2Au, 0x2Bu,
                               0x2Cu, 0x2Du, 0x2Eu, 0x34u, 0x35u, 0x36u, 0xE1u, 0xE3u, 0xE5u, 0xE9u, 0xF9u})
              index = index || op == o;
          if (index) out.push_back(prefix + lower_hex(op));
        }
        for (unsigned op = 0; op < 256; ++op) out.push_back(std::string(prefix) + "cb __ " + lower_hex(op));
      }
      return out;
    };
    // INC, DEC and the ALU (CP aside) on IXh, IXl, (IX+d), and the indexed rotates, shifts and BIT.
    auto indexed_flag_forms = [] {
      std::vector<std::string> out;
      for (const char* prefix : {"dd ", "fd "}) {
        for (unsigned op : {0x24u, 0x25u, 0x2Cu, 0x2Du, 0x34u, 0x35u}) out.push_back(prefix + lower_hex(op));
        for (unsigned op = 0x80; op < 0xB8; ++op)
          if ((op & 7) >= 4 && (op & 7) <= 6) out.push_back(prefix + lower_hex(op));
        for (unsigned op = 0; op < 0x80; ++op) out.push_back(std::string(prefix) + "cb __ " + lower_hex(op));
      }
      return out;
    };
    std::vector<ExpectedDifference> l;
    // Mask 0x28 removes the two bits named in the description from the F comparison for every
    // listed file.
    l.push_back({"bits 5 and 3 of F: cleared by INC, DEC, the 8-bit ALU (CP aside), the CB rotates, shifts and "
                 "BIT, IN r,(C), NEG, LD A,I/R, RRD, RLD, CPI and its family; kept by RLCA, RRCA, RLA, RRA and "
                 "LDI and its family; taken from A by SCF and CCF",
                 "f", 0x28, 0, false,
                 concat({with_xy(concat({expand({""}, {0x04, 0x05, 0x0C, 0x0D, 0x14, 0x15, 0x1C, 0x1D, 0x24, 0x25,
                                                       0x2C, 0x2D, 0x34, 0x35, 0x3C, 0x3D, 0x07, 0x0F, 0x17, 0x1F,
                                                       0x37, 0x3F, 0xC6, 0xCE, 0xD6, 0xDE, 0xE6, 0xEE, 0xF6}),
                                         range("", 0x80, 0xB7)})),
                         indexed_flag_forms(), range("cb ", 0x00, 0x7F),
                         expand({"ed "}, {0x40, 0x48, 0x50, 0x58, 0x60, 0x68, 0x70, 0x78, 0x44, 0x4C, 0x54, 0x5C,
                                          0x64, 0x6C, 0x74, 0x7C, 0x57, 0x5F, 0x67, 0x6F, 0xA0, 0xA8, 0xB0, 0xB8,
                                          0xA1, 0xA9, 0xB1, 0xB9})})});
    l.push_back({"R: an index form counts one more fetch than the processor", "r", 0, 1, false, index_forms()});
    // Mask 0xBF leaves only bit 6 of F compared.
    l.push_back({"INI/OUTI family: F is N plus Z when B reaches 0", "f", 0xBF, 0, false,
                 expand({"ed "}, {0xA2, 0xA3, 0xAA, 0xAB, 0xB2, 0xB3, 0xBA, 0xBB})});
    // Masks the port's high byte for reads, through port_high_mask.
    l.push_back({"INI family: the port's high byte is B after its decrement", "port", 0xFF00, 0, false,
                 expand({"ed "}, {0xA2, 0xAA, 0xB2, 0xBA})});
    l.push_back({"HALT: PC stays on the HALT opcode while halted", "pc", 0, -1, false, with_xy({"76"})});
    // The three EI entries (pc, r, cycles) are limited to cases starting with IFF1 = 0.
    l.push_back({"EI that enables interrupts runs the next instruction (a NOP here) in the same step", "pc", 0, 1,
                 true, with_xy({"fb"})});
    l.push_back({"EI that enables interrupts runs the next instruction (a NOP here) in the same step", "r", 0, 1,
                 true, with_xy({"fb"})});
    // With unchanged set, the core's IFF1 is compared against the case's initial value rather than
    // the final one.
    l.push_back({"RETI leaves IFF1 alone (the processor copies IFF2 into it)", "iff1", 0, 0, false,
                 expand({"ed "}, {0x4D, 0x5D, 0x6D, 0x7D}), {}, true});
    // Timing. The core charges an index-prefixed instruction by its entry in the DD/FD cycle table
    // alone; for an instruction without an index form that entry is 4, where the processor takes 4
    // for the prefix plus the instruction's own time.
    {
      // Each file gets its own delta: minus the unprefixed instruction's table entry. An entry of
      // 7 turns a vector's 11 cycles into an expected 4.
      ExpectedDifference plain{"DD/FD before an instruction without an index form: 4 T-states in all (the processor: "
                               "4 plus the instruction's own)",
                               "cycles", 0, 0, false, {}, {}};
      const unsigned char* unprefixed = z80_cycle_table(Z80_TABLE_OP);
      const std::vector<std::string> indexed = index_forms();
      for (const char* prefix : {"dd ", "fd "})
        for (unsigned op = 0; op < 256; ++op) {
          const std::string file = prefix + lower_hex(op);
          // Prefix bytes are excluded here, and index forms keep their own timing.
          if (op == 0xCB || op == 0xDD || op == 0xED || op == 0xFD) continue;
          if (std::find(indexed.begin(), indexed.end(), file) != indexed.end()) continue;
          plain.files.push_back(file);
          plain.file_deltas.push_back(-static_cast<int>(unprefixed[op]));
        }
      l.push_back(plain);
    }
    {
      auto half_index = [](std::initializer_list<unsigned> ops) {
        std::vector<std::string> out;
        for (const char* prefix : {"dd ", "fd "})
          for (unsigned op : ops) out.push_back(prefix + lower_hex(op));
        return out;
      };
      // Covers INC/DEC of the high and low halves, and LD A from them. In 0x40 to 0x6F it takes
      // loads from H or L and loads into them, skipping the (HL) forms with z = 6. In 0x80 to 0xBF
      // it takes ALU ops, CP included, on H or L.
      std::vector<unsigned> ops = {0x24, 0x25, 0x2C, 0x2D, 0x7C, 0x7D};
      for (unsigned op = 0x40; op < 0x70; ++op)
        if ((op & 7) == 4 || (op & 7) == 5 || (op >= 0x60 && op < 0x70 && (op & 7) != 6)) ops.push_back(op);
      for (unsigned op = 0x80; op < 0xC0; ++op)
        if ((op & 7) == 4 || (op & 7) == 5) ops.push_back(op);
      std::vector<std::string> files;
      for (unsigned op : ops)
        for (const std::string& f : half_index({op})) files.push_back(f);
      l.push_back({"IXh/IXl/IYh/IYl as operand (INC, DEC, LD, ALU): 9 T-states (the processor 8)", "cycles", 0, 1,
                   false, files});
      l.push_back({"LD IXh/IXl/IYh/IYl,n: 9 T-states (the processor 11)", "cycles", 0, -2, false,
                   half_index({0x26, 0x2E})});
    }
    l.push_back({"RETN and RETI: 8 T-states (the processor 14)", "cycles", 0, -6, false,
                 expand({"ed "}, {0x45, 0x4D, 0x55, 0x5D, 0x65, 0x6D, 0x75, 0x7D})});
    l.push_back({"EI that enables interrupts runs the next instruction (a NOP here) in the same step", "cycles", 0, 4,
                 true, with_xy({"fb"})});
    return l;
  }();
  return list;
}

namespace {

// One field's combined relaxation for a single case.
struct Relaxation {
  unsigned mask = 0;
  int delta = 0;
  bool unchanged = false;
};

// at() throws on a missing key; run_file turns that into a "bad case" failure.
unsigned field_value(const nlohmann::json& state, const char* key) { return state.at(key).get<unsigned>(); }

// Memory is zeroed before the case's cells are written, so bytes from the previous case never
// remain. Addresses are masked to 16 bits. The IRQ callback always returns 0.
void load_state(const nlohmann::json& s) {
  z80_reset(nullptr);
  z80_set_irq_callback([](int) { return 0; });
  auto v = [&](const char* k) { return field_value(s, k); };
  z80_set_reg(Z80_REG_PC, v("pc"));
  z80_set_reg(Z80_REG_SP, v("sp"));
  z80_set_reg(Z80_REG_AF, v("a") << 8 | v("f"));
  z80_set_reg(Z80_REG_BC, v("b") << 8 | v("c"));
  z80_set_reg(Z80_REG_DE, v("d") << 8 | v("e"));
  z80_set_reg(Z80_REG_HL, v("h") << 8 | v("l"));
  z80_set_reg(Z80_REG_IX, v("ix"));
  z80_set_reg(Z80_REG_IY, v("iy"));
  z80_set_reg(Z80_REG_AF2, v("af_"));
  z80_set_reg(Z80_REG_BC2, v("bc_"));
  z80_set_reg(Z80_REG_DE2, v("de_"));
  z80_set_reg(Z80_REG_HL2, v("hl_"));
  z80_set_reg(Z80_REG_I, v("i"));
  z80_set_reg(Z80_REG_R, v("r"));
  z80_set_reg(Z80_REG_IM, v("im"));
  z80_set_reg(Z80_REG_IFF1, v("iff1"));
  z80_set_reg(Z80_REG_IFF2, v("iff2"));
  std::memset(z80_memory, 0, sizeof z80_memory);
  for (const auto& cell : s.at("ram")) z80_memory[cell.at(0).get<unsigned>() & 0xFFFF] = cell.at(1).get<uint8_t>();
}

}  // namespace

// A read or JSON error sets error and returns with zero counts. Errors inside a single case only
// fail that case.
FileResult run_file(const std::string& path, size_t max_failure_lines) {
  FileResult result;
  result.name = vectorfiles::stem(path);
  std::string text;
  if (!vectorfiles::readGzip(path, text)) {
    result.error = "cannot read " + path;
    return result;
  }
  nlohmann::json cases;
  try {
    cases = nlohmann::json::parse(text);
  } catch (const std::exception& e) {
    result.error = "bad JSON in " + path + ": " + e.what();
    return result;
  }

  // The differences that name this file, each with its delta for it.
  std::vector<std::pair<const ExpectedDifference*, int>> differences;
  for (const ExpectedDifference& d : expected_differences()) {
    const auto at = std::find(d.files.begin(), d.files.end(), result.name);
    if (at == d.files.end()) continue;
    // file_deltas is indexed by the file's position in files. Entries without file_deltas use
    // their single delta.
    differences.emplace_back(&d, d.file_deltas.empty() ? d.delta : d.file_deltas[at - d.files.begin()]);
  }

  for (const auto& c : cases) {
    std::vector<std::string> problems;
    std::vector<const ExpectedDifference*> applied;
    std::vector<std::string> relaxed_fields;  // fields that matched only through a difference
    try {
      const auto& initial = c.at("initial");
      // Relaxations that apply to this case.
      Relaxation relax_f, relax_r, relax_pc, relax_port, relax_iff1, relax_cycles;
      // Differences on the same field combine: masks are ORed, deltas added, and unchanged holds
      // if any entry sets it. Any field name not listed here lands on relax_port.
      for (const auto& [d, delta] : differences) {
        if (d->only_when_iff1_clear && field_value(initial, "iff1") != 0) continue;
        applied.push_back(d);
        Relaxation* target = !std::strcmp(d->field, "f")      ? &relax_f
                             : !std::strcmp(d->field, "r")    ? &relax_r
                             : !std::strcmp(d->field, "pc")   ? &relax_pc
                             : !std::strcmp(d->field, "iff1") ? &relax_iff1
                             : !std::strcmp(d->field, "cycles") ? &relax_cycles
                                                              : &relax_port;
        target->mask |= d->mask;
        target->delta += delta;
        target->unchanged = target->unchanged || d->unchanged;
      }
      // Set before the instruction runs, because the port hooks read it.
      port_high_mask = 0xFFFF & ~relax_port.mask;
      const auto& final = c.at("final");
      load_state(initial);
      expected_ports.clear();
      next_port = 0;
      port_problems.clear();
      port_relaxed = false;
      if (c.contains("ports"))
        for (const auto& p : c.at("ports"))
          expected_ports.push_back({p.at(0).get<unsigned>(), p.at(1).get<unsigned>(),
                                    p.at(2).get<std::string>().empty() ? '?' : p.at(2).get<std::string>()[0]});

      const int spent = z80_execute(0);  // a budget of 0 runs exactly one instruction

      // keep is the set of bits still compared. plain_match records whether the unrelaxed value
      // already matched, so relaxed_fields lists only fields that needed help. The delta is added
      // modulo the field width: a vector PC of 0x0000 with delta -1 expects 0xFFFF.
      auto check = [&](const char* name, unsigned got, unsigned want, unsigned width_mask, const Relaxation& r) {
        const unsigned keep = width_mask & ~r.mask;
        const bool plain_match = (got & width_mask) == (want & width_mask);
        // Looks the field up in the initial state by the same name.
        if (r.unchanged) want = field_value(initial, name);
        want = (want + static_cast<unsigned>(r.delta)) & width_mask;
        const bool match = (got & keep) == (want & keep);
        if (match && !plain_match) relaxed_fields.push_back(name);
        if (!match)
          problems.push_back(std::string(name) + " " + hex(got, width_mask > 0xFF ? 4 : 2) + " expected " +
                             hex(want, width_mask > 0xFF ? 4 : 2));
      };
      const Relaxation none;
      auto v = [&](const char* k) { return field_value(final, k); };
      const unsigned af = z80_get_reg(Z80_REG_AF), bc = z80_get_reg(Z80_REG_BC), de = z80_get_reg(Z80_REG_DE),
                     hl = z80_get_reg(Z80_REG_HL);
      check("pc", z80_get_reg(Z80_REG_PC), v("pc"), 0xFFFF, relax_pc);
      check("sp", z80_get_reg(Z80_REG_SP), v("sp"), 0xFFFF, none);
      check("a", af >> 8, v("a"), 0xFF, none);
      check("f", af & 0xFF, v("f"), 0xFF, relax_f);
      check("b", bc >> 8, v("b"), 0xFF, none);
      check("c", bc & 0xFF, v("c"), 0xFF, none);
      check("d", de >> 8, v("d"), 0xFF, none);
      check("e", de & 0xFF, v("e"), 0xFF, none);
      check("h", hl >> 8, v("h"), 0xFF, none);
      check("l", hl & 0xFF, v("l"), 0xFF, none);
      check("ix", z80_get_reg(Z80_REG_IX), v("ix"), 0xFFFF, none);
      check("iy", z80_get_reg(Z80_REG_IY), v("iy"), 0xFFFF, none);
      check("af_", z80_get_reg(Z80_REG_AF2), v("af_"), 0xFFFF, none);
      check("bc_", z80_get_reg(Z80_REG_BC2), v("bc_"), 0xFFFF, none);
      check("de_", z80_get_reg(Z80_REG_DE2), v("de_"), 0xFFFF, none);
      check("hl_", z80_get_reg(Z80_REG_HL2), v("hl_"), 0xFFFF, none);
      check("i", z80_get_reg(Z80_REG_I), v("i"), 0xFF, none);
      // R keeps bit 7; only the low seven bits count, as on the processor.
      const unsigned r = z80_get_reg(Z80_REG_R), want_r = v("r");
      const size_t problems_before_r = problems.size();
      // The delta applies to the low seven bits only, and bit 7 comes from the vector. A want of
      // 0x7F with delta 1 gives 0x00, not 0x80. Delta 0 is passed so check does not add it twice.
      check("r", r, (want_r & 0x80) | ((want_r + static_cast<unsigned>(relax_r.delta)) & 0x7F), 0xFF,
            Relaxation{relax_r.mask, 0});
      // Checked separately because check's own plain_match compares against the already adjusted
      // value.
      if (problems.size() == problems_before_r && r != want_r) relaxed_fields.push_back("r");
      check("im", z80_get_reg(Z80_REG_IM), v("im"), 0xFF, none);
      check("iff1", z80_get_reg(Z80_REG_IFF1), v("iff1"), 0xFF, relax_iff1);
      check("iff2", z80_get_reg(Z80_REG_IFF2), v("iff2"), 0xFF, none);
      // T-states: one entry of the case's bus activity per clock.
      const int plain_cycles = static_cast<int>(c.at("cycles").size());
      // Cycles are only offset, never masked. A case of 8 bus entries with delta -6 expects 2.
      const int want_cycles = plain_cycles + relax_cycles.delta;
      if (spent == want_cycles && spent != plain_cycles) relaxed_fields.push_back("cycles");
      if (spent != want_cycles)
        problems.push_back("cycles " + std::to_string(spent) + " expected " + std::to_string(want_cycles));
      // Only the RAM cells listed in the final state are compared.
      for (const auto& cell : final.at("ram")) {
        const unsigned address = cell.at(0).get<unsigned>() & 0xFFFF;
        const unsigned want = cell.at(1).get<unsigned>();
        if (z80_memory[address] != want)
          problems.push_back("ram[" + hex(address, 4) + "] " + hex(z80_memory[address], 2) + " expected " +
                             hex(want, 2));
      }
      // Fewer accesses than expected is reported here, subject to the four-problem cap.
      if (next_port != expected_ports.size()) port_problem("port accesses missing");
      problems.insert(problems.end(), port_problems.begin(), port_problems.end());
    } catch (const std::exception& e) {
      // Missing keys or wrong JSON types fail the case instead of aborting the file.
      problems.push_back(std::string("bad case: ") + e.what());
    }
    if (problems.empty()) {
      ++result.passed;
      // A difference is credited only when its field actually matched through a relaxation; the
      // port difference is credited through port_relaxed instead.
      for (const ExpectedDifference* d : applied) {
        const bool port = !std::strcmp(d->field, "port") && port_relaxed;
        if (port || std::find(relaxed_fields.begin(), relaxed_fields.end(), d->field) != relaxed_fields.end())
          ++result.relaxed[d->name];
      }
    } else {
      ++result.failed;
      // Cases beyond max_failure_lines still count as failed but add no line, so a cap of 0 keeps
      // none.
      if (result.failures.size() < max_failure_lines) {
        std::string line = c.value("name", std::string("?")) + ":";
        for (const std::string& p : problems) line += " " + p + ";";
        result.failures.push_back(line);
      }
    }
  }
  return result;
}

}  // namespace z80vectors
