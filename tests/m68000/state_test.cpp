// Saving and restoring the processor through the register interface, as the machine's state format does.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

#include "cpu_fixture.h"

using namespace m68ktest;
using m68kfake::bus;

namespace {

// The indices a machine state stores: D0-A7, PC, SR, the stack pointers and the core's pending state.
constexpr int kSaved[] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16,
                          17, 19, 20, M68000_REG_IRQ_LEVEL, M68000_REG_STOP_STATE, M68000_REG_IRQ_CYCLES};

std::array<uint32_t, std::size(kSaved)> save() {
  std::array<uint32_t, std::size(kSaved)> v{};
  for (size_t i = 0; i < std::size(kSaved); ++i) v[i] = m68000_get_reg(nullptr, kSaved[i]);
  return v;
}

void restore(const std::array<uint32_t, std::size(kSaved)>& v) {
  m68000_begin_restore();
  for (size_t i = 0; i < std::size(kSaved); ++i) m68000_set_reg(kSaved[i], v[i]);
  m68000_end_restore();
}

struct Scenario {
  const char* name;
  uint32_t saved_sr, saved_level, saved_stop;
  uint32_t live_sr, live_level;
};

class StateRoundTrip : public CpuTest, public ::testing::WithParamInterface<Scenario> {};

}  // namespace

TEST_P(StateRoundTrip, RestoresExactlyAndAcceptsNothing) {
  const Scenario& s = GetParam();
  // Build the state to save.
  for (int i = 0; i < 15; ++i) set(i, 0x01010101u * (i + 1));
  set(M68000_REG_SR, 0x2700);
  set(15, 0x7000);              // supervisor stack
  set(M68000_REG_USP, 0x5000);  // user stack
  set(M68000_REG_PC, 0x123456);
  set(M68000_REG_SR, s.saved_sr);
  set(M68000_REG_IRQ_LEVEL, s.saved_level);
  set(M68000_REG_STOP_STATE, s.saved_stop);
  set(M68000_REG_IRQ_CYCLES, 44);
  const auto saved = save();

  // Disturb the live processor: other mode, other stacks, a level that the restored mask would let through.
  for (int i = 0; i < 15; ++i) set(i, 0xDEAD0000u + i);
  set(M68000_REG_SR, s.live_sr);
  set(15, 0x3333);
  set(M68000_REG_USP, 0x4444);
  set(M68000_REG_ISP, 0x5555);
  set(M68000_REG_IRQ_LEVEL, s.live_level);

  bus().logging = true;
  restore(saved);
  bus().logging = false;
  EXPECT_TRUE(bus().log.empty()) << "the restore touched memory (an interrupt frame?)";
  EXPECT_EQ(save(), saved) << s.name;
  EXPECT_EQ(reg(M68000_REG_USP), 0x5000u);
  EXPECT_EQ(reg(M68000_REG_ISP), 0x7000u);
  EXPECT_FALSE(m68000_restoring());
}

INSTANTIATE_TEST_SUITE_P(
    M68000State, StateRoundTrip,
    ::testing::Values(Scenario{"supervisor into supervisor", 0x2315, 2, 0, 0x2000, 6},
                      Scenario{"supervisor into user", 0x2700, 5, 0, 0x0000, 0},
                      Scenario{"user into supervisor", 0x0008, 0, 0, 0x2700, 0},
                      Scenario{"user with pending level into user", 0x0000, 0, 0, 0x0000, 3},
                      Scenario{"stopped supervisor with level under mask", 0x2400, 3, 1, 0x2000, 0},
                      Scenario{"halted with level 7 pending", 0x2700, 7, 2, 0x0000, 1}),
    [](const ::testing::TestParamInfo<Scenario>& info) {
      std::string n = info.param.name;
      for (char& c : n)
        if (c == ' ') c = '_';
      return n;
    });

TEST_F(CpuTest, RestoredPendingLevelIsAcceptedOnlyWhenRaisedAgain) {
  set(M68000_REG_SR, 0x2700);
  set(M68000_REG_IRQ_LEVEL, 0);
  const auto saved = save();
  // The machine sets the level again while loading; inside a restore it is only stored.
  m68000_begin_restore();
  for (size_t i = 0; i < std::size(kSaved); ++i) m68000_set_reg(kSaved[i], saved[i]);
  m68000_set_reg(M68000_REG_SR, 0x2000);
  m68000_set_irq_level(2);
  m68000_end_restore();
  EXPECT_EQ(reg(M68000_REG_IRQ_LEVEL), 2u);
  EXPECT_EQ(pc(), saved[16]);
  // Raised outside a restore it is accepted as usual.
  m68000_set_irq_level(2);
  EXPECT_EQ(pc(), handler(26));
}

TEST_F(CpuTest, ContextCopyRoundTripKeepsLiveTables) {
  std::vector<uint8_t> blob(m68000_context_size());
  EXPECT_EQ(m68000_get_context(nullptr), m68000_context_size());
  set(3, 0x33);
  m68000_get_context(blob.data());
  set(3, 0);
  // Corrupt the copied table pointer: a restored record must not bring it in.
  M68000Context copy;
  std::memcpy(&copy, blob.data(), sizeof copy);
  copy.cycle_table = nullptr;
  EXPECT_EQ(m68000_get_reg(&copy, 3), 0x33u);
  m68000_set_context(&copy);
  EXPECT_EQ(reg(3), 0x33u);
  code({0x7001});
  EXPECT_EQ(step(), 4);
  m68000_set_context(nullptr);  // copies nothing
  EXPECT_EQ(reg(0), 1u);
}
