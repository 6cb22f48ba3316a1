// Calendar chip and event timer.
#include <vector>

#include "event_timer.h"
#include "vexa_test_util.h"

namespace {

// Serial interface: bit 0 data, bit 1 clock, bit 2 strobe. A bit is taken on the clock's falling edge.
void shiftBit(int bit) {
  // Raises the clock with the data bit, then drops it with the same bit, so the falling edge
  // samples a steady value while strobe stays low.
  vexaCalendarWrite(static_cast<uint32_t>(bit) | 2);
  vexaCalendarWrite(static_cast<uint32_t>(bit));
}
void shiftBits(uint64_t value, int count) {
  // Sends the low count bits of value, least significant first; for example command 8 goes out as
  // 0, 0, 0, 1.
  for (int i = 0; i < count; ++i) shiftBit(static_cast<int>((value >> i) & 1));
}
void strobe() {
  // Strobe is raised with data and clock low and then released; the chip acts on the bits shifted
  // so far, taking the last four as the command.
  vexaCalendarWrite(4);
  vexaCalendarWrite(0);
}
void command(int cmd) {
  shiftBits(static_cast<uint64_t>(cmd), 4);
  strobe();
}

// Sets the clock through the time-set command (fields in BCD; month and weekday plain).
void setTime(uint32_t year, uint32_t month, uint32_t day, uint32_t weekday, uint32_t h, uint32_t m, uint32_t s) {
  // Packs the 48-bit time word: seconds in bits 0-7, minutes 8-15, hours 16-23, day 24-31, weekday
  // 32-35, month 36-39, year 40-47. Day and the fields above it are widened to 64 bits before
  // shifting. For 23:59:59 on day 0x28 the low 32 bits are 0x28235959.
  uint64_t bits = s | (m << 8) | (h << 16) | (static_cast<uint64_t>(day) << 24) |
                  (static_cast<uint64_t>(weekday) << 32) | (static_cast<uint64_t>(month) << 36) |
                  (static_cast<uint64_t>(year) << 40);
  shiftBits(bits, 48);
  command(2);
}

// The tick argument counts sixtieths of a second, as one hour being 3600 * 60 below shows.
void tickSeconds(int seconds) { vexaCalendarTick(60 * seconds); }

TEST(Calendar, InitAndOneHour) {
  vexaCalendarInit();
  const VexaCalendar& c = vexaCalendarState();
  EXPECT_EQ(c.year, 0x99u);
  EXPECT_EQ(c.month, 1u);
  EXPECT_EQ(c.day, 0x04u);
  EXPECT_EQ(c.weekday, 1u);
  // One hour after the initial 00:00:00 moves only the BCD hours to 0x01; the day stays 0x04.
  vexaCalendarTick(3600 * 60);
  EXPECT_EQ(c.hours, 0x01u);
  EXPECT_EQ(c.minutes, 0u);
  EXPECT_EQ(c.seconds, 0u);
  EXPECT_EQ(c.day, 0x04u);
}

TEST(Calendar, DateRollovers) {
  struct Case {
    uint32_t year, month, day;
    uint32_t expYear, expMonth, expDay;
  } cases[] = {
      {0x99, 2, 0x28, 0x99, 3, 0x01},  // not a leap year
      {0x00, 2, 0x28, 0x00, 2, 0x29},  // 2000: the 29th first
      {0x00, 2, 0x29, 0x00, 3, 0x01},
      {0x99, 12, 0x31, 0x00, 1, 0x01},  // year wraps
      {0x98, 4, 0x30, 0x98, 5, 0x01},
      {0x98, 7, 0x31, 0x98, 8, 0x01},
      {0x98, 9, 0x09, 0x98, 9, 0x10},  // BCD carry
  };
  for (const Case& k : cases) {
    vexaCalendarInit();
    // Every case starts at 23:59:59 on weekday 6, so one second carries through seconds, minutes
    // and hours into the day and wraps the weekday to 0.
    setTime(k.year, k.month, k.day, 6, 0x23, 0x59, 0x59);
    tickSeconds(1);
    const VexaCalendar& c = vexaCalendarState();
    // The message prints the starting date in hex, so BCD fields read as they are written in the
    // table.
    EXPECT_EQ(c.year, k.expYear) << std::hex << k.year << "-" << k.month << "-" << k.day;
    EXPECT_EQ(c.month, k.expMonth) << std::hex << k.year << "-" << k.month << "-" << k.day;
    EXPECT_EQ(c.day, k.expDay) << std::hex << k.year << "-" << k.month << "-" << k.day;
    EXPECT_EQ(c.hours, 0u);
    EXPECT_EQ(c.weekday, 0u);  // 6 wraps to 0
  }
}

TEST(Calendar, PulsePeriods) {
  vexaCalendarInit();
  uint32_t out = vexaCalendarOutput(0);
  vexaCalendarTick(1);
  EXPECT_NE(vexaCalendarOutput(0), out);  // period 1: every frame
  // Command 8 sets the pulse period to 30 ticks, so the 120 ticks below give 120 / 30 = 4 toggles.
  command(8);
  out = vexaCalendarOutput(0);
  int toggles = 0;
  for (int i = 0; i < 120; ++i) {
    vexaCalendarTick(1);
    if (vexaCalendarOutput(0) != out) {
      ++toggles;
      out = vexaCalendarOutput(0);
    }
  }
  EXPECT_EQ(toggles, 4);
  command(7);
  out = vexaCalendarOutput(0);
  vexaCalendarTick(1);
  EXPECT_NE(vexaCalendarOutput(0), out);
  EXPECT_EQ(vexaCalendarOutput(2), 0u);
}

TEST(Calendar, ReadOutWalksTheTimeBits) {
  vexaCalendarInit();
  setTime(0x97, 0x0B, 0x25, 3, 0x13, 0x45, 0x37);
  const uint64_t time = 0x37ull | (0x45ull << 8) | (0x13ull << 16) | (0x25ull << 24) | (3ull << 32) |
                        (0xBull << 36) | (0x97ull << 40);
  // Command 3 sets readOutMode to 1, the same state the round-trip test below saves.
  command(3);
  command(1);  // restarts the count, data output = bit 0
  EXPECT_EQ(vexaCalendarOutput(1), time & 1);
  std::vector<uint32_t> seen;
  // Each clock pulse advances the read-out by one bit, so pulse i exposes bit i of the time word.
  for (int i = 1; i <= 52; ++i) {
    shiftBit(0);
    seen.push_back(vexaCalendarOutput(1));
  }
  for (int i = 1; i <= 47; ++i) EXPECT_EQ(seen[i - 1], (time >> i) & 1) << i;
  // seen[46] is bit 47, the top year bit, which the output holds through the five extra pulses.
  for (int i = 48; i <= 52; ++i) EXPECT_EQ(seen[i - 1], seen[46]) << i;  // keeps its value
  EXPECT_EQ(vexaCalendarState().readOutMode, 0u);
  EXPECT_EQ(vexaCalendarState().bitCount, 0u);
}

TEST(Calendar, ManyBitsWithoutStrobeStayInBounds) {
  vexaCalendarInit();
  // 128 ones with no strobe, twice the 64-bit shift buffer.
  shiftBits(~0ull, 64);
  shiftBits(~0ull, 64);  // past the 64-bit buffer
  EXPECT_LE(vexaCalendarState().bitCount, 64u);
  strobe();  // command from the last four bits (ones): ignored
  EXPECT_EQ(vexaCalendarState().bitCount, 0u);
  // A pulse period still at 1 shows command 15 changed nothing, while the strobe still cleared the
  // count.
  EXPECT_EQ(vexaCalendarState().pulsePeriod, 1u);
}

TEST(Calendar, StateRoundTripAndRefusal) {
  vexaCalendarInit();
  setTime(0x05, 6, 0x15, 2, 0x10, 0x20, 0x30);
  command(3);
  // Five bits after command 3 leave readOutMode 1 and bitCount 5 to be saved and restored.
  shiftBits(0, 5);
  uint8_t blob[kVexaCalendarStateSize];
  vexaCalendarSaveState(blob);
  EXPECT_EQ(blob[76] | blob[77] | blob[78] | blob[79], 0);
  vexaCalendarInit();
  ASSERT_TRUE(vexaCalendarLoadState(blob));
  EXPECT_EQ(vexaCalendarState().readOutMode, 1u);
  EXPECT_EQ(vexaCalendarState().bitCount, 5u);
  EXPECT_EQ(vexaCalendarState().minutes, 0x20u);

  uint8_t bad[kVexaCalendarStateSize];
  std::copy(blob, blob + sizeof(blob), bad);
  // Byte 48 begins the field at index 12 of the blob's 4-byte fields, the bit count; 200 exceeds
  // the 64-bit buffer.
  bad[12 * 4] = 200;  // bit count beyond the buffer
  vexaCalendarInit();
  EXPECT_FALSE(vexaCalendarLoadState(bad));
  // A refused blob leaves the freshly initialised state, so minutes stay 0 instead of 0x20.
  EXPECT_EQ(vexaCalendarState().minutes, 0u);  // unchanged

  // The sync blob goes through the facade's cursors.
  VexaEmulator emu;
  // Four spare bytes past the state size let the cursor checks show that writer and reader advance
  // by exactly kVexaCalendarStateSize.
  uint8_t out[kVexaCalendarStateSize + 4] = {};
  uint8_t* w = out;
  ASSERT_TRUE(vexaCalendarLoadState(blob));
  emu.writeSyncBlob(&w);
  EXPECT_EQ(w, out + kVexaCalendarStateSize);
  vexaCalendarInit();
  const uint8_t* r = out;
  emu.readSyncBlob(&r);
  EXPECT_EQ(r, out + kVexaCalendarStateSize);
  EXPECT_EQ(vexaCalendarState().hours, 0x10u);
}

std::vector<int> g_fired;
void record(int param) { g_fired.push_back(param); }

TEST(EventTimer, SlotsDeadlinesAndOrder) {
  vexaTimerResetForTest();
  // One step after the reset puts now at kVexaTimerStep; delays given to vexaTimerSet count from
  // now.
  vexaTimerStep();
  g_fired.clear();
  EXPECT_EQ(vexaTimerSet(7, record, 2 * kVexaTimerStep), 0);
  EXPECT_EQ(vexaTimerSet(8, record, 2 * kVexaTimerStep), 1);
  EXPECT_EQ(vexaTimerSet(9, record, 10.0), 2);
  // Slots 0 to 2 are all armed, so a fourth timer gets -1 and never fires.
  EXPECT_EQ(vexaTimerSet(10, record, 0.0), -1);  // all armed: dropped
  EXPECT_EQ(vexaTimerSlotOf(9), 2);
  vexaTimerStep();
  EXPECT_TRUE(g_fired.empty());
  vexaTimerStep();
  // Both deadlines fall on the second step after setting; equal deadlines fire in slot order, and
  // a fired slot is freed.
  EXPECT_EQ(g_fired, (std::vector<int>{7, 8}));  // same deadline: slot order
  EXPECT_EQ(vexaTimerSlotOf(7), -1);
  EXPECT_EQ(vexaTimerSet(11, record, 0.0), 0);  // freed slots are reused first
  vexaTimerClear(0);
  vexaTimerClear(5);  // ignored
  vexaTimerStep();
  EXPECT_EQ(g_fired.size(), 2u);
  // Reset plus four steps leaves now at four step lengths, and the 10.0 timer in slot 2 has not
  // fired.
  EXPECT_NEAR(vexaTimerNow(), 4 * kVexaTimerStep, 1e-12);
}

TEST(EventTimer, StateRoundTripAndRefusal) {
  vexaTimerResetForTest();
  vexaTimerStep();
  // Armed slots restored by vexaTimerLoadState take this callback, as the firing below shows.
  vexaTimerSetRestoreCallback(record);
  vexaTimerSet(3, record, 5 * kVexaTimerStep);
  uint8_t state[kVexaTimerStateSize];
  vexaTimerSaveState(state);
  vexaTimerFreeAll();
  ASSERT_TRUE(vexaTimerLoadState(state));
  EXPECT_EQ(vexaTimerSlotOf(3), 0);
  g_fired.clear();
  for (int i = 0; i < 5; ++i) vexaTimerStep();
  EXPECT_EQ(g_fired, std::vector<int>{3});  // the armed slot got the restore callback

  uint8_t bad[kVexaTimerStateSize];
  std::copy(state, state + sizeof(state), bad);
  // Byte 12 is a slot's free flag; any value other than 0 or 1 makes the load fail.
  bad[12] = 2;  // free flag neither 0 nor 1
  const double now = vexaTimerNow();
  EXPECT_FALSE(vexaTimerLoadState(bad));
  EXPECT_EQ(vexaTimerNow(), now);
  vexaTimerSetRestoreCallback(nullptr);
}

}  // namespace
