// Shared helpers of the machine tests: hand-made ROM part files in a temporary folder and tiny
// 68000/Z80 programs written as bytes.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "rom_path.h"
#include "vexa_emulator.h"

namespace vexatest {

// A 68000 image as the 68000 sees it (big-endian bytes).
struct Image68k {
  std::vector<uint8_t> bytes;
  explicit Image68k(size_t size, uint8_t fill = 0) : bytes(size, fill) {}
  void w16(uint32_t a, uint16_t v) {
    bytes.at(a) = static_cast<uint8_t>(v >> 8);
    bytes.at(a + 1) = static_cast<uint8_t>(v);
  }
  void w32(uint32_t a, uint32_t v) {
    w16(a, static_cast<uint16_t>(v >> 16));
    w16(a + 2, static_cast<uint16_t>(v));
  }
  void code(uint32_t a, std::initializer_list<uint16_t> words) {
    for (uint16_t w : words) {
      w16(a, w);
      a += 2;
    }
  }
  // Part files hold little-endian 16-bit words.
  std::vector<uint8_t> asPartFile() const {
    std::vector<uint8_t> out(bytes);
    for (size_t i = 0; i + 1 < out.size(); i += 2) std::swap(out[i], out[i + 1]);
    return out;
  }
};

class RomDir {
 public:
  RomDir() {
    char tmpl[] = "/tmp/vexa-test-XXXXXX";
    char* d = mkdtemp(tmpl);
    if (!d) std::abort();
    dir_ = d;
    setBundleRomDir(dir_.c_str());
  }
  ~RomDir() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
    setBundleRomDir(nullptr);
  }
  void write(const std::string& set, const std::string& part, const std::vector<uint8_t>& data) {
    std::ofstream f(dir_ + "/" + set + "_" + part, std::ios::binary);
    f.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  }
  void remove(const std::string& set, const std::string& part) {
    std::filesystem::remove(dir_ + "/" + set + "_" + part);
  }
  const std::string& path() const { return dir_; }

 private:
  std::string dir_;
};

// The BIOS maps its vectors over the program's: stack 0x10F000, start 0x400, level-1 handler
// 0x500, level-2 handler 0x540.
inline Image68k makeBios() {
  Image68k bios(0x1000);
  bios.w32(0, 0x0010F000);
  bios.w32(4, 0x00000400);
  bios.w32(0x64, 0x00000500);
  bios.w32(0x68, 0x00000540);
  return bios;
}

// Main loop: interrupts on, kick the watchdog, count loops at 0x100000.
// Level 1: count at 0x100004 and send the count's low byte as a sound command.
// Level 2: count at 0x100008.
inline Image68k makeProgram(size_t size = 0x2000) {
  Image68k p(size);
  p.w32(40, 0x00014770);  // vector 10 as a loaded state always has it
  p.code(0x400, {0x46FC, 0x2000,                      // move.w #$2000,sr
                 0x13FC, 0x0000, 0x0030, 0x0001,      // move.b #0,$300001
                 0x52B9, 0x0010, 0x0000,              // addq.l #1,$100000
                 0x60F0});                            // bra.s -> 0x404
  p.code(0x500, {0x52B9, 0x0010, 0x0004,              // addq.l #1,$100004
                 0x13F9, 0x0010, 0x0007, 0x0032, 0x0000,  // move.b $100007,$320000
                 0x4E73});                            // rte
  p.code(0x540, {0x52B9, 0x0010, 0x0008, 0x4E73});    // addq.l #1,$100008; rte
  return p;
}

// Z80: stack at the top, idle loop; NMI handler answers each command with command + 1.
inline std::vector<uint8_t> makeZ80Program(size_t size = 0x10000) {
  std::vector<uint8_t> z(size);
  for (size_t i = 0; i < size; ++i) z[i] = static_cast<uint8_t>((i * 7 + (i >> 8)) & 0xFF);
  const uint8_t start[] = {0xF3, 0x31, 0xFF, 0xFF, 0x18, 0xFE};  // di; ld sp,$ffff; jr $
  std::copy(std::begin(start), std::end(start), z.begin());
  const uint8_t nmi[] = {0xF5, 0xDB, 0x00, 0x3C, 0xD3, 0x0C, 0xF1, 0xED, 0x45};  // push af; in a,(0); inc a; out ($c),a; pop af; retn
  std::copy(std::begin(nmi), std::end(nmi), z.begin() + 0x66);
  return z;
}

// Writes a complete small "corvane" set.
inline void writeCorvaneSet(RomDir& dir, const Image68k& program = makeProgram()) {
  dir.write("corvane", "bios_m68k", makeBios().asPartFile());
  dir.write("corvane", "game_m68k", program.asPartFile());
  dir.write("corvane", "game_z80", makeZ80Program());
  dir.write("corvane", "bios_sfix", std::vector<uint8_t>(0x1000, 0x11));
  std::vector<uint8_t> zoom(0x10000);
  for (int s = 0; s < 256; ++s)
    for (int v = 0; v < 256; ++v) zoom[s * 256 + v] = static_cast<uint8_t>(v * (s + 1) / 256);
  dir.write("corvane", "zoom_table", zoom);
  dir.write("corvane", "game_sfix", std::vector<uint8_t>(0x2000, 0x21));
  dir.write("corvane", "tiles", std::vector<uint8_t>(0x4000, 0x12));
  dir.write("corvane", "adpcm", std::vector<uint8_t>(0x1000, 0x08));
  dir.write("corvane", "spr_usage", std::vector<uint8_t>(0x100, 0));
  dir.write("corvane", "gfix_usage", std::vector<uint8_t>(0x100, 1));
}

// The frame loop's first call in a process only sets it up; do that once so that every boot in
// a test runs exactly one silent frame, however the tests are split into processes.
class LoopInitEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    VexaEmulator emu;
    emu.runFrame(false, false, false);
  }
};

}  // namespace vexatest
