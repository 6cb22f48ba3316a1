#include "cpm_harness.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "z80.h"

// The harness's bus: 64 KB of RAM and two trap ports.
uint8_t z80_memory[0x10000];

namespace {

constexpr unsigned kBdosEntry = 0xFE00;  // where CALL 5 jumps to
constexpr uint8_t kBdosPort = 0xFF;      // OUT to it serves the BDOS call in C
constexpr uint8_t kBootPort = 0xFE;      // OUT to it ends the run
constexpr size_t kTpa = 0x0100;

bool finished;
std::string* collected;
const std::function<void(char)>* output_sink;

void put(char c) {
  if (output_sink && *output_sink) (*output_sink)(c);
  else if (collected) collected->push_back(c);
}

void bdos() {
  const unsigned function = z80_get_reg(Z80_REG_BC) & 0xFF;
  if (function == 2) {
    put(static_cast<char>(z80_get_reg(Z80_REG_DE) & 0xFF));
  } else if (function == 9) {
    // Bounded: a string without its '$' stops after one pass over memory.
    for (unsigned a = z80_get_reg(Z80_REG_DE), n = 0; n < 0x10000; ++n, a = (a + 1) & 0xFFFF) {
      if (z80_memory[a] == '$') break;
      put(static_cast<char>(z80_memory[a]));
    }
  }
}

}  // namespace

uint32_t vexaZ80PortRead(uint32_t) { return 0xFF; }

void vexaZ80PortWrite(uint32_t port, uint32_t) {
  if ((port & 0xFF) == kBdosPort) bdos();
  else if ((port & 0xFF) == kBootPort) finished = true;
}

namespace cpm {

bool load_program(const std::string& path, std::vector<uint8_t>& program, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot open " + path;
    return false;
  }
  program.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (in.bad()) {
    error = "cannot read " + path;
    return false;
  }
  if (program.empty() || program.size() > kBdosEntry - kTpa) {
    error = path + ": a program must hold 1 to " + std::to_string(kBdosEntry - kTpa) + " bytes";
    return false;
  }
  return true;
}

RunResult run(const std::vector<uint8_t>& program, long long max_cycles, const std::function<void(char)>& sink) {
  RunResult result;
  std::memset(z80_memory, 0, sizeof z80_memory);
  std::memcpy(z80_memory + kTpa, program.data(), std::min(program.size(), size_t{kBdosEntry - kTpa}));
  // 0x0000: warm boot trap, then halt. 0x0005: JP to the BDOS trap; the word at 0x0006 is the top of memory.
  const uint8_t boot[] = {0xD3, kBootPort, 0x76};
  std::memcpy(z80_memory, boot, sizeof boot);
  const uint8_t entry[] = {0xC3, kBdosEntry & 0xFF, kBdosEntry >> 8};
  std::memcpy(z80_memory + 5, entry, sizeof entry);
  const uint8_t trap[] = {0xD3, kBdosPort, 0xC9};
  std::memcpy(z80_memory + kBdosEntry, trap, sizeof trap);

  z80_reset(nullptr);
  z80_set_irq_callback([](int) { return 0; });
  z80_set_reg(Z80_REG_PC, kTpa);
  z80_set_reg(Z80_REG_SP, kBdosEntry);
  finished = false;
  collected = &result.output;
  output_sink = &sink;
  while (!finished && result.cycles < max_cycles) result.cycles += z80_execute(1 << 20);
  result.finished = finished;
  collected = nullptr;
  output_sink = nullptr;
  return result;
}

}  // namespace cpm
