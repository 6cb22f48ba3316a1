// Shared fixture: the core on the fake bus with a known vector table and a program area.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "fake_bus.h"
#include "m68000.h"

namespace m68ktest {

constexpr uint32_t kResetSsp = 0x8000;
constexpr uint32_t kResetPc = 0x1000;
// Exception vector v points at kHandlerBase + v * 0x10.
constexpr uint32_t kHandlerBase = 0x40000;
constexpr uint32_t handler(uint32_t vector) { return kHandlerBase + vector * 0x10; }

class CpuTest : public ::testing::Test {
 protected:
  m68kfake::Memory& mem() { return m68kfake::bus().memory; }

  void SetUp() override {
    m68kfake::bus().reset();
    mem().poke32(0, kResetSsp);
    mem().poke32(4, kResetPc);
    for (uint32_t v = 2; v < 256; ++v) mem().poke32(v * 4, handler(v));
    m68000_set_cpu_type(1);
    m68000_set_reg(M68000_REG_IRQ_LEVEL, 0);
    m68000_reset();
    m68000_set_reg(M68000_REG_USP, 0x6000);
  }

  // Writes opcode words at addr (default: the reset PC) and points PC there.
  void code(const std::vector<uint32_t>& words, uint32_t addr = kResetPc) {
    uint32_t a = addr;
    for (uint32_t w : words) {
      mem().poke16(a, w);
      a += 2;
    }
    m68000_set_reg(M68000_REG_PC, addr);
  }

  int32_t step() { return m68000_execute(0); }
  uint32_t reg(int i) { return m68000_get_reg(nullptr, i); }
  void set(int i, uint32_t v) { m68000_set_reg(i, v); }
  uint32_t sr() { return reg(M68000_REG_SR); }
  uint32_t pc() { return reg(M68000_REG_PC); }
  void enter_user_mode() { set(M68000_REG_SR, 0x0000); }
};

}  // namespace m68ktest
