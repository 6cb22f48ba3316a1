#include <cstring>

#include "ym_fixture.h"

namespace {

std::vector<uint8_t> image(size_t size) {
  std::vector<uint8_t> rom(size);
  uint32_t x = 99;
  for (auto& b : rom) {
    x = x * 1664525u + 1013904223u;
    b = uint8_t(x >> 24);
  }
  return rom;
}

void put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

class YmStateTest : public YmTest {
 protected:
  std::vector<uint8_t> rom = image(0x40000);

  void SetUp() override {
    YmTest::SetUp();
    vexaYmSetAdpcmImage(rom.data(), uint32_t(rom.size()));
  }

  // Everything at once: four FM voices with LFO, feedback and SSG-EG, three SSG tones with
  // noise and the envelope, three ADPCM-A channels and ADPCM-B on repeat.
  void busyChip() {
    writeA(0x22, 0x08 | 5);  // LFO on
    int chans[4] = {1, 2, 4, 5};
    for (int i = 0; i < 4; ++i) {
      int ch = chans[i];
      fmSimpleVoice(ch, 3 + i, 600 + 97 * i, 1 + i, 4 + i, 6, 5);
      auto w = ch < 3 ? writeA : writeB;
      w(0xB0 + ch % 3, (i << 3) | (i * 2));       // feedback, algorithm
      w(0xB4 + ch % 3, 0xC0 | (i << 4) | (i + 4)); // AMS, PMS
      w(0x40 + 4 + ch % 3, 0x10);                  // operator 3 audible too
      w(0x60 + ch % 3, 0x80 | 6);                  // AM on operator 1
      w(0x90 + ch % 3, i == 3 ? 0x0A : 0);         // SSG-EG on the last voice
      keyOn(ch);
    }
    writeA(0x00, 200); writeA(0x01, 0);
    writeA(0x02, 77); writeA(0x03, 1);
    writeA(0x04, 0x33); writeA(0x05, 2);
    writeA(0x06, 7);
    writeA(0x07, 0x30);  // tones on, noise on A, B, C off... noise on A only
    writeA(0x08, 0x0C); writeA(0x09, 0x10); writeA(0x0A, 0x08);
    writeA(0x0B, 40); writeA(0x0C, 0); writeA(0x0D, 0x0E);
    for (int ch = 0; ch < 3; ++ch) {
      writeB(0x10 + ch, ch + 1); writeB(0x18 + ch, 0);
      writeB(0x20 + ch, 0xFF); writeB(0x28 + ch, 0x03);
      writeB(0x08 + ch, 0xC0 | 0x18);
    }
    writeB(0x01, 0x38);
    writeB(0x00, 0x07);
    writeA(0x11, 0x80);
    writeA(0x12, 0x00); writeA(0x13, 0x02);
    writeA(0x14, 0xFF); writeA(0x15, 0x02);
    writeA(0x19, 0x34); writeA(0x1A, 0x12);
    writeA(0x1B, 0xA0);
    writeA(0x10, 0x90);
  }
};

// A boot gives the same sound whatever the chip played before: two machines that rebooted after
// different games stay in step (the SSG's tone, noise and envelope counters start afresh).
TEST_F(YmStateTest, InitLeavesNothingOfWhatWasPlayedBeforeInTheSsg) {
  auto ssgTune = [&] {
    writeA(0x00, 90); writeA(0x01, 0);
    writeA(0x02, 33); writeA(0x03, 1);
    writeA(0x06, 9);
    writeA(0x07, 0x34);  // tones A and B, noise on A and B
    writeA(0x08, 0x0F); writeA(0x09, 0x10);
    writeA(0x0B, 30); writeA(0x0C, 0); writeA(0x0D, 0x0E);
    return render(4000);
  };
  vexaYmInit(kRate);
  const auto fresh = ssgTune();
  busyChip();
  render(3001);
  vexaYmInit(kRate);
  EXPECT_EQ(ssgTune(), fresh);
}

TEST_F(YmStateTest, StateSavedMidNoteReproducesTheSamplesBitForBit) {
  busyChip();
  render(3000);
  keyOff(2);  // one voice in its release when the state is taken
  render(500);
  uint8_t state[kVexaYmStateSize];
  vexaYmSaveState(state);
  auto expected = render(30000);

  // Into a freshly initialised chip.
  vexaYmInit(kRate);
  ASSERT_TRUE(vexaYmLoadState(state));
  auto fresh = render(30000);
  ASSERT_EQ(fresh.size(), expected.size());
  EXPECT_TRUE(fresh == expected) << "first difference at "
                                 << (std::mismatch(fresh.begin(), fresh.end(), expected.begin()).first -
                                     fresh.begin());
  // And over the running chip.
  ASSERT_TRUE(vexaYmLoadState(state));
  EXPECT_TRUE(render(30000) == expected);
  // Saving again right after a load gives the same section.
  ASSERT_TRUE(vexaYmLoadState(state));
  uint8_t again[kVexaYmStateSize];
  vexaYmSaveState(again);
  EXPECT_EQ(std::memcmp(state, again, kVexaYmStateSize), 0);
  int loud = 0;
  for (int16_t v : expected) loud = std::max(loud, std::abs(int(v)));
  EXPECT_GT(loud, 1000);  // the comparison is about real sound
}

// The section's reserved bytes, zero in the plain layout.
std::vector<int> reservedOffsets() {
  std::vector<int> r;
  for (int c = 0; c < 6; ++c)
    for (int s = 0; s < 4; ++s)
      for (int k = 5; k < 8; ++k) r.push_back(544 + c * 60 + 12 + s * 12 + k);
  r.push_back(922);
  r.push_back(923);
  for (int i = 0; i < 6; ++i) {
    r.push_back(924 + i * 24 + 2);
    r.push_back(924 + i * 24 + 3);
  }
  for (int k = 1092; k < 1096; ++k) r.push_back(k);
  return r;
}

TEST_F(YmStateTest, PlainLayoutLoadsAndAdpcmContinuesExactly) {
  // ADPCM state is all in the plain layout, so it continues exactly even without the extras.
  for (int ch = 0; ch < 2; ++ch) {
    writeB(0x10 + ch, ch + 1); writeB(0x18 + ch, 0);
    writeB(0x20 + ch, 0xFF); writeB(0x28 + ch, 0x03);
    writeB(0x08 + ch, 0xDF);
  }
  writeB(0x01, 0x3F);
  writeB(0x00, 0x03);
  writeA(0x11, 0xC0); writeA(0x12, 0x00); writeA(0x13, 0x02); writeA(0x14, 0xFF); writeA(0x15, 0x03);
  writeA(0x19, 0x00); writeA(0x1A, 0x40); writeA(0x1B, 0xFF); writeA(0x10, 0x80);
  render(2000);
  uint8_t state[kVexaYmStateSize];
  vexaYmSaveState(state);
  for (int off : reservedOffsets()) state[off] = 0;
  auto expected = render(5000);
  vexaYmInit(kRate);
  ASSERT_TRUE(vexaYmLoadState(state));
  EXPECT_TRUE(render(5000) == expected);
}

uint32_t get32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }

// The frequency words are the rate-adjusted ones (fnum x 2 through the frequency table, shifted
// by the block), as other machines write them; a state in the plain layout, which carries no
// block/fnum, plays on at the pitch of the registers it holds.
TEST_F(YmStateTest, FrequencyWordsAreRateAdjustedAndPlainStatesKeepThePitch) {
  fmSimpleVoice(1, 4, 1038, 1, 15);
  writeA(0xAD, (4 << 3) | (1038 >> 8));  // channel 3's special-mode frequency for operator 1
  writeA(0xA9, 1038 & 0xFF);
  keyOn(1);
  render(2000);
  uint8_t state[kVexaYmStateSize];
  vexaYmSaveState(state);
  const double fb = double(kVexaYmClock) / kRate / 144.0;
  const uint32_t word = uint32_t(2076 * 32.0 * 64.0 * fb) >> (7 - 4);
  EXPECT_EQ(get32(state + 544 + 60 + 8), word);
  EXPECT_EQ(get32(state + 904 + 4), word);
  for (int off : reservedOffsets()) state[off] = 0;
  auto expected = render(5000);
  vexaYmInit(kRate);
  ASSERT_TRUE(vexaYmLoadState(state));
  auto loaded = render(5000);
  EXPECT_TRUE(loaded == expected);
  const double hz = 1038 * 8 * (kVexaYmClock / 144.0) / 1048576.0;
  EXPECT_NEAR(measureFrequency(leftChannel(loaded), kRate), hz, hz * 0.002);
}

// A disabled tone keeps counting past a short period; a load must take that counter as it was.
TEST_F(YmStateTest, DisabledShortToneSurvivesALoadAndResumesTheSame) {
  writeA(0x07, 0x3F);  // every tone and noise off
  render(747);
  uint8_t saved[kVexaYmStateSize], again[kVexaYmStateSize];
  vexaYmSaveState(saved);
  ASSERT_TRUE(vexaYmLoadState(saved));
  vexaYmSaveState(again);
  EXPECT_EQ(std::memcmp(saved, again, sizeof saved), 0);

  auto toneOn = [] {
    writeA(0x00, 0x40); writeA(0x01, 0x00);
    writeA(0x08, 0x0F);
    writeA(0x07, 0x3E);
    return render(747);
  };
  auto expected = toneOn();
  vexaYmInit(kRate);
  ASSERT_TRUE(vexaYmLoadState(saved));
  EXPECT_TRUE(toneOn() == expected);
}

TEST_F(YmStateTest, DamagedValuesAreRefusedAndLeaveTheChipAlone) {
  busyChip();
  render(2000);
  uint8_t good[kVexaYmStateSize];
  vexaYmSaveState(good);
  auto reference = render(3000);

  struct Bad { const char* what; int offset; int size; uint32_t value; } cases[] = {
      {"interrupt flag", 521, 1, 2},
      {"part flag", 920, 1, 5},
      {"mode", 524, 4, 0x100},
      {"timer A value", 532, 4, 0x400},
      {"timer B count", 540, 4, 0x10000},
      {"envelope state", 544 + 60 + 12 + 4, 1, 9},
      {"attenuation", 544 + 60 + 12 + 8, 4, 1024},
      {"feedback output", 544 + 60, 4, 0x100000},
      {"ADPCM-A flag", 924, 1, 3},
      {"ADPCM-A address", 924 + 4, 4, 0x2000000},
      {"ADPCM-A fraction", 924 + 8, 4, 0x10000},
      {"ADPCM-A accumulator", 924 + 12, 4, 2048},
      {"ADPCM-A step index", 924 + 16, 4, 769},
      {"ADPCM-A negative step index", 924 + 16, 4, uint32_t(-16)},
      {"ADPCM-B address", 1068, 4, 0x2000000},
      {"ADPCM-B accumulator", 1068 + 8, 4, uint32_t(-40000)},
      {"ADPCM-B step size", 1068 + 16, 4, 126},
      {"ADPCM-B large step size", 1068 + 16, 4, 24577},
      {"extension marker", 544 + 12 + 5, 1, 9},
  };
  for (const auto& c : cases) {
    uint8_t bad[kVexaYmStateSize];
    std::memcpy(bad, good, sizeof bad);
    if (c.size == 1) bad[c.offset] = uint8_t(c.value);
    else put32(bad + c.offset, c.value);
    ASSERT_TRUE(vexaYmLoadState(good));
    EXPECT_FALSE(vexaYmValidateState(bad)) << c.what;
    EXPECT_FALSE(vexaYmLoadState(bad)) << c.what;
    EXPECT_TRUE(render(3000) == reference) << c.what << ": the refused state changed the chip";
  }
  uint8_t nan[kVexaYmStateSize];
  std::memcpy(nan, good, sizeof nan);
  double q = std::nan("");
  std::memcpy(nan + 512, &q, 8);
  EXPECT_FALSE(vexaYmLoadState(nan));
}

TEST_F(YmStateTest, TimerSlotsAreFoundAgainAfterALoad) {
  writeA(0x24, 0xFA);  // timer A = 1000: 7 scanlines
  writeA(0x25, 0x00);
  writeA(0x27, 0x05);
  for (int i = 0; i < 3; ++i) vexaTimerStep();
  uint8_t ym[kVexaYmStateSize], timer[kVexaTimerStateSize];
  vexaYmSaveState(ym);
  vexaTimerSaveState(timer);

  // A fresh machine: the chip's init frees the slots; then the sections in state order.
  vexaTimerResetForTest();
  vexaTimerStep();
  vexaYmInit(kRate);
  g_irqLog.clear();
  ASSERT_TRUE(vexaYmLoadState(ym));
  ASSERT_TRUE(vexaTimerLoadState(timer));
  int line = 0, first = -1;
  for (; line < 20 && first < 0; ++line) {
    vexaTimerStep();
    if (!g_irqLog.empty()) first = line + 1;
  }
  EXPECT_EQ(first, 4);  // 7 lines after arming, 3 of them before the save
  // Stopping the timer frees exactly the slot it holds.
  writeA(0x27, 0x10);
  EXPECT_EQ(vexaTimerSlotOf(0), -1);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(vexaTimerSlotOf(i), -1);
}

int g_foreignCalls = 0;
void foreignCallback(int) { ++g_foreignCalls; }

TEST_F(YmStateTest, SlotsWithForeignParametersAreIgnored) {
  // A state whose event timer holds a slot the chip never armed (parameter 7).
  ASSERT_GE(vexaTimerSet(7, foreignCallback, 3 * kVexaTimerStep), 0);
  uint8_t timer[kVexaTimerStateSize];
  vexaTimerSaveState(timer);
  vexaTimerFreeAll();
  ASSERT_TRUE(vexaTimerLoadState(timer));  // armed slots get the chip's callback back
  g_irqLog.clear();
  for (int i = 0; i < 10; ++i) vexaTimerStep();
  EXPECT_EQ(g_foreignCalls, 0);
  EXPECT_TRUE(g_irqLog.empty());
  EXPECT_EQ(vexaYmRead(0), 0);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(vexaTimerSlotOf(i), -1);
  EXPECT_EQ(vexaTimerSlotOf(7), -1);
}

}  // namespace
