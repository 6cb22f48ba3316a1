#include <algorithm>
#include <cstdlib>

#include "ym_fixture.h"

namespace {

// ---- ports ---------------------------------------------------------------------------------

TEST_F(YmTest, DataGoesOnlyToThePartWhoseAddressPortWasLastWritten) {
  writeA(0x00, 0x55);  // SSG fine tune A, readable back through port 1
  // Address through port 2, data through port 1: ignored.
  vexaYmWrite(2, 0x00);
  vexaYmWrite(1, 0xAA);
  vexaYmWrite(0, 0x00);
  EXPECT_EQ(vexaYmRead(1), 0x55);
  // Address through port 0, data through port 3: ignored (ADPCM-A start would not play).
  vexaYmWrite(0, 0x00);
  vexaYmWrite(3, 0x01);
  vexaYmWrite(0, 0x00);
  EXPECT_EQ(vexaYmRead(1), 0x55);
}

TEST_F(YmTest, PortReads) {
  struct Case { int latch; int port; int expected; } cases[] = {
      {0x0D, 1, 0x00},  // last readable SSG register
      {0xFF, 1, 0x01},  // the chip's identification read
      {0x20, 1, 0x00},
      {0x00, 3, 0x00},
      {0x00, 0, 0x00},  // no timer flags yet
      {0x00, 2, 0x00},  // no ADPCM end flags yet
  };
  writeA(0x0D, 0x00);
  for (const auto& c : cases) {
    vexaYmWrite(0, uint8_t(c.latch));
    EXPECT_EQ(vexaYmRead(c.port), c.expected) << "latch " << c.latch << " port " << c.port;
  }
  writeA(0x02, 0x9C);
  vexaYmWrite(0, 0x02);
  EXPECT_EQ(vexaYmRead(1), 0x9C);
}

TEST_F(YmTest, AnySampleRateGeneratesWithoutHanging) {
  for (int rate : {0, 1, 8000, 96000, 10000000}) {
    vexaYmInit(rate);
    writeA(0x07, 0x38);
    writeA(0x08, 0x0F);
    writeA(0x06, 0x00);
    fmSimpleVoice(1, 4, 1038, 1, 15);
    keyOn(1);
    auto s = render(500);
    int loud = 0;
    for (int16_t v : s) loud = std::max(loud, std::abs(int(v)));
    if (rate == 0) EXPECT_EQ(loud, 0);
    else EXPECT_GT(loud, 1000) << rate;
  }
}

// ---- FM --------------------------------------------------------------------------------------

struct FmCase { int rate, ch, block, fnum, mul; };

class FmFrequency : public YmTest, public ::testing::WithParamInterface<FmCase> {};

TEST_P(FmFrequency, NoteComesOutAtTheRegisterFrequency) {
  const FmCase c = GetParam();
  vexaYmInit(c.rate);
  fmSimpleVoice(c.ch, c.block, c.fnum, c.mul, 15);
  keyOn(c.ch);
  render(c.rate / 10);  // attack
  auto s = render(c.rate);
  // Published OPN relation: f = fnum x 2^(block-1) x (clock / 144) / 2^20, times the multiplier.
  double expected = c.fnum * std::pow(2.0, c.block - 1) * (kVexaYmClock / 144.0) / 1048576.0 *
                    (c.mul ? c.mul : 0.5);
  double measured = measureFrequency(leftChannel(s), c.rate);
  EXPECT_NEAR(measured, expected, expected * 0.01);
  int peak = 0;
  for (int16_t v : s) peak = std::max(peak, std::abs(int(v)));
  EXPECT_GT(peak, 4000);  // a full-level operator, not a stray signal
}

INSTANTIATE_TEST_SUITE_P(Notes, FmFrequency,
                         ::testing::Values(FmCase{44100, 1, 4, 1038, 1},   // A4 on channel 2
                                           FmCase{44100, 5, 2, 600, 3},    // multiplier 3, part B
                                           FmCase{44100, 4, 6, 700, 1},
                                           FmCase{44100, 2, 3, 900, 0},    // multiplier 0: half
                                           FmCase{22050, 1, 4, 1038, 2}));

struct ReleaseCase { int rr; };
class FmRelease : public YmTest, public ::testing::WithParamInterface<ReleaseCase> {};

// Peak amplitude in windows of `w` samples.
std::vector<int> envelopeOf(const std::vector<double>& x, int w) {
  std::vector<int> e;
  for (size_t i = 0; i + w <= x.size(); i += w) {
    int p = 0;
    for (int k = 0; k < w; ++k) p = std::max(p, int(std::fabs(x[i + k])));
    e.push_back(p);
  }
  return e;
}

TEST_P(FmRelease, KeyOffDecaysToSilenceAtTheReleaseRate) {
  const int rr = GetParam().rr;
  const int block = 4, fnum = 1038;
  fmSimpleVoice(1, block, fnum, 1, rr);
  keyOn(1);
  render(kRate / 10);
  auto held = leftChannel(render(kRate / 20));
  keyOff(1);
  auto tail = leftChannel(render(kRate * 3));

  // The release rate: 4 x RR + 2 plus the key-scale offset (key code >> 3 with key scale 0);
  // below rate 48 the attenuation grows on average by (4 + rate % 4) / 8 every
  // 2^(11 - rate / 4) envelope clocks of clock / 144 / 3 Hz. 512 steps are 48 dB.
  int keyCode = (block << 2) | (fnum >> 7 >= 7 ? std::min(3, (fnum >> 7) - 6) : 0);
  int rate = std::min(63, 4 * rr + 2 + (keyCode >> 3));
  ASSERT_LT(rate, 48);
  double perClock = (4 + rate % 4) / 8.0 / double(1 << (11 - rate / 4));
  double egClock = kVexaYmClock / 144.0 / 3.0;
  double expected48dB = 512 / perClock / egClock;
  double expectedSilent = 1023 / perClock / egClock;

  const int w = 200;  // longer than one period of the 440 Hz note
  auto heldEnv = envelopeOf(held, w);
  int peakHeld = *std::max_element(heldEnv.begin(), heldEnv.end());
  auto env = envelopeOf(tail, w);
  double threshold = peakHeld * std::pow(10.0, -48.0 / 20.0);
  size_t k = 0;
  while (k < env.size() && env[k] > threshold) ++k;
  ASSERT_LT(k, env.size());
  double measured = (k * w + w / 2.0) / kRate;
  EXPECT_NEAR(measured, expected48dB, expected48dB * 0.05 + 2.0 * w / kRate);

  size_t silentFrom = size_t((expectedSilent * 1.05) * kRate) + 1000;
  ASSERT_LT(silentFrom, tail.size());
  for (size_t i = silentFrom; i < tail.size(); ++i) ASSERT_EQ(tail[i], 0) << "sample " << i;
  // Still sounding well before the envelope reaches its end.
  size_t loudUntil = size_t(expected48dB * 0.8 * kRate);
  EXPECT_GT(*std::max_element(tail.begin() + loudUntil - 200, tail.begin() + loudUntil), threshold);
}

INSTANTIATE_TEST_SUITE_P(Rates, FmRelease, ::testing::Values(ReleaseCase{6}, ReleaseCase{8}, ReleaseCase{10}));

// Operator 1 of channel 1 as the state section shows it: phase, envelope state and attenuation.
struct OperatorView {
  uint32_t phase;
  int state;
  int att;
};
OperatorView channelOneOperatorOne() {
  uint8_t st[kVexaYmStateSize];
  vexaYmSaveState(st);
  const uint8_t* q = st + 544 + 60 + 12;
  auto get32 = [](const uint8_t* p) { return uint32_t(p[0] | p[1] << 8 | p[2] << 16) | uint32_t(p[3]) << 24; };
  return {get32(q), q[4], int(get32(q + 8))};
}

// The attack follows the OPN law att += (~att * inc) >> 4, one step per envelope clock that the
// rate selects. Rate 60 (AR 30, key code 0) steps by 8 on every clock: 1023, 511, 255, ... 1, 0.
// Rate 40 (AR 20) steps by 1 on every fourth clock, visiting the values the law gives for inc 1.
TEST_F(YmTest, FmAttackFollowsTheExponentialLawAtItsRate) {
  struct Case { int ar, inc, clocksPerStep; } cases[] = {{30, 8, 1}, {20, 1, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ar);
    SetUp();
    fmSimpleVoice(1, 0, 0x200, 1, 15);
    writeA(0x51, c.ar);  // key scale 0; key code 0 adds nothing to the rate
    keyOn(1);
    std::vector<int> visited = {channelOneOperatorOne().att};
    int samples = 0;
    while (visited.back() != 0 && samples < kRate) {
      render(1);
      ++samples;
      const OperatorView o = channelOneOperatorOne();
      if (o.att != visited.back()) visited.push_back(o.att);
      if (o.att == 0) {
        EXPECT_NE(o.state, 4);  // attack over: decay (or sustain)
      }
    }
    std::vector<int> expected = {1023};
    while (expected.back() != 0) expected.push_back(std::max(0, expected.back() + ((~expected.back() * c.inc) >> 4)));
    EXPECT_EQ(visited, expected);
    // Duration: one step per clocksPerStep envelope clocks of clock / 144 / 3 Hz.
    const double egClock = kVexaYmClock / 144.0 / 3.0;
    const double want = (expected.size() - 1) * c.clocksPerStep / egClock * kRate;
    EXPECT_NEAR(samples, want, want * 0.03 + 3);
  }
}

// Key on starts the operator's phase at 0, wherever the previous note left it.
TEST_F(YmTest, FmKeyOnRestartsThePhase) {
  fmSimpleVoice(1, 4, 1038, 1, 15);
  keyOn(1);
  EXPECT_EQ(channelOneOperatorOne().phase, 0u);
  render(1001);
  ASSERT_NE(channelOneOperatorOne().phase, 0u);
  keyOff(1);
  render(37);
  const uint32_t released = channelOneOperatorOne().phase;
  ASSERT_NE(released, 0u);
  keyOn(1);
  EXPECT_EQ(channelOneOperatorOne().phase, 0u);
  render(1);
  EXPECT_NE(channelOneOperatorOne().phase, 0u);
}

// Detune 5-7 lowers the pitch by exactly what 1-3 raises it, and 1 < 2 < 3 at a high key code.
TEST_F(YmTest, FmNegativeDetuneMirrorsPositive) {
  auto increment = [&](int dt) {
    SetUp();
    fmSimpleVoice(1, 7, 0x7FF, 1, 15);
    writeA(0x31, (dt << 4) | 1);
    keyOn(1);
    render(10);
    const uint32_t a = channelOneOperatorOne().phase;
    render(1);
    return int64_t(uint32_t(channelOneOperatorOne().phase - a));
  };
  const int64_t plain = increment(0);
  int64_t previous = 0;
  for (int dt = 1; dt <= 3; ++dt) {
    SCOPED_TRACE(dt);
    const int64_t up = increment(dt) - plain, down = increment(dt + 4) - plain;
    EXPECT_GT(up, previous);
    EXPECT_NEAR(down, -up, 1);
    previous = up;
  }
}

TEST_F(YmTest, FmChannelKeyedOffStaysSilent) {
  fmSimpleVoice(2, 4, 1038, 1, 15);
  auto s = render(2000);
  for (int16_t v : s) ASSERT_EQ(v, 0);
}

TEST_F(YmTest, MixerClampsTwoFullScaleChannels) {
  for (int ch : {1, 2}) {
    fmSimpleVoice(ch, 4, 1038, 1, 15);
    for (int k = 1; k < 4; ++k) writeA(0x40 + 4 * k + ch, 0);  // all four carriers at full level
    keyOn(ch);
  }
  auto s = render(kRate / 10);
  EXPECT_EQ(*std::max_element(s.begin(), s.end()), 32767);
  EXPECT_EQ(*std::min_element(s.begin(), s.end()), -32768);
}

struct LfoAmCase { int ams; double depthDb; };
class FmLfoAm : public YmTest, public ::testing::WithParamInterface<LfoAmCase> {};

// Tremolo: the LFO's triangle (0-126 attenuation steps of 96/1024 dB) shifted by the AMS depth.
TEST_P(FmLfoAm, TremoloDepthAndRate) {
  const LfoAmCase c = GetParam();
  const int lfo = 5;  // divisor 44
  writeA(0x22, 0x08 | lfo);
  fmSimpleVoice(1, 7, 1038, 1, 15);  // about 3.5 kHz
  writeA(0x61, 0x80);                 // AM on operator 1
  writeA(0xB5, 0xC0 | (c.ams << 4));
  keyOn(1);
  auto l = leftChannel(render(2 * kRate));
  auto env = envelopeOf(l, 50);
  env.erase(env.begin(), env.begin() + 20);
  int hi = *std::max_element(env.begin(), env.end()), lo = *std::min_element(env.begin(), env.end());
  EXPECT_NEAR(20 * std::log10(double(hi) / lo), c.depthDb, 0.6);
  if (c.ams == 0) return;
  // One triangle per 128 LFO steps of 44 samples at clock / 144.
  double mid = (hi + lo) / 2.0;
  int cycles = 0;
  for (size_t i = 1; i < env.size(); ++i) cycles += env[i - 1] < mid && env[i] >= mid;
  double seconds = env.size() * 50.0 / kRate;
  EXPECT_NEAR(cycles, seconds * (kVexaYmClock / 144.0) / 44 / 128, 1.5);
}

INSTANTIATE_TEST_SUITE_P(Depths, FmLfoAm,
                         ::testing::Values(LfoAmCase{0, 0.0}, LfoAmCase{1, 15 * 96.0 / 1024},
                                           LfoAmCase{2, 63 * 96.0 / 1024}, LfoAmCase{3, 126 * 96.0 / 1024}));

TEST_F(YmTest, LfoVibratoSwingsByThePmDepth) {
  writeA(0x22, 0x08 | 2);
  fmSimpleVoice(1, 4, 1038, 1, 15);
  writeA(0xB5, 0xC0 | 7);  // PMS 7: 80 cents
  keyOn(1);
  auto l = leftChannel(render(kRate));
  std::vector<double> t;
  for (size_t i = 1; i < l.size(); ++i)
    if (l[i - 1] < 0 && l[i] >= 0) t.push_back(double(i - 1) + l[i - 1] / (l[i - 1] - l[i]));
  double fMax = 0, fMin = 1e9;
  for (size_t i = 8; i < t.size(); i += 8) {
    double f = 8 * kRate / (t[i] - t[i - 8]);
    fMax = std::max(fMax, f);
    fMin = std::min(fMin, f);
  }
  double base = 1038 * 8 * (kVexaYmClock / 144.0) / 1048576.0;
  EXPECT_NEAR(fMax / base, std::pow(2.0, 80 / 1200.0), 0.01);
  EXPECT_NEAR(fMin / base, std::pow(2.0, -80 / 1200.0), 0.01);
}

// Rising mean crossings of `x` within [from, to), interpolated between samples.
std::vector<double> risingCrossings(const std::vector<double>& x, size_t from, size_t to) {
  std::vector<double> t;
  for (size_t i = std::max<size_t>(from, 1); i < to && i < x.size(); ++i)
    if (x[i - 1] < 0 && x[i] >= 0) t.push_back(double(i - 1) + x[i - 1] / (x[i - 1] - x[i]));
  return t;
}

// The vibrato's frequency offset for each of the 32 LFO steps, measured over the samples that
// step lasts, against the published OPN offsets: with fnum 1024 (only fnum bit 10 set) and PM
// depth 7 they are 0, 0, 32, 48, 64, 64, 80, 96 half-fnum units rising, mirrored falling, then
// negated. Steps 0 and 1 share the unshifted pitch; steps 2 and 4 are 1.5625 % and 3.125 % up.
TEST_F(YmTest, LfoVibratoFollowsThePublishedOffsetPerStep) {
  static constexpr int kRise[8] = {0, 0, 32, 48, 64, 64, 80, 96};
  writeA(0x22, 0x08 | 0);  // slowest LFO: each step lasts about 343 samples
  fmSimpleVoice(1, 7, 1024, 1, 15);
  writeA(0xB5, 0xC0 | 7);
  keyOn(1);
  const double fb = double(kVexaYmClock) / kRate / 144.0;
  const uint32_t lfoInc = uint32_t(fb * 16777216.0 / 108);
  const int frames = int((128ull << 24) / lfoInc) + 8;  // one LFO period
  auto l = leftChannel(render(frames));
  // The phase advances after sample n with the step of LFO count (n + 1) x increment.
  auto stepAt = [&](size_t n) { return int((((n + 1) * uint64_t(lfoInc)) >> 24) & 127) >> 2; };
  auto fn = [&](int index) { return double(uint32_t(index * 32.0 * 64.0 * fb)); };
  size_t runStart = 0;
  int checked = 0;
  for (size_t n = 1; n <= l.size(); ++n) {
    if (n < l.size() && stepAt(n) == stepAt(runStart)) continue;
    const int s = stepAt(runStart);
    auto t = risingCrossings(l, runStart + 14, n);  // crossings within the step's own samples
    if (n - runStart > 300 && t.size() > 10) {
      const int q = s & 15;
      const int off = (s < 16 ? 1 : -1) * kRise[q < 8 ? q : 15 - q];
      const double expected = fn(2048 + off) / 67108864.0 * kRate;  // 2^26 phase units per cycle
      const double measured = double(t.size() - 1) * kRate / (t.back() - t.front());
      EXPECT_NEAR(measured / expected, 1.0, 0.001) << "LFO step " << s;
      ++checked;
    }
    runStart = n;
  }
  EXPECT_EQ(checked, 32);
}

// Turning the LFO off takes the vibrato's current offset away at once.
TEST_F(YmTest, LfoOffReturnsToTheUnshiftedPitch) {
  writeA(0x22, 0x08 | 0);
  fmSimpleVoice(1, 7, 1024, 1, 15);
  writeA(0xB5, 0xC0 | 7);
  keyOn(1);
  render(343 * 7 + 100);  // inside LFO step 7: 96 half-fnum units (4.7 %) up
  writeA(0x22, 0x00);
  const double fb = double(kVexaYmClock) / kRate / 144.0;
  const double base = double(uint32_t(2048 * 32.0 * 64.0 * fb)) / 67108864.0 * kRate;
  EXPECT_NEAR(measureFrequency(leftChannel(render(4000)), kRate) / base, 1.0, 0.001);
  // Also for a note keyed on before the next generate.
  writeA(0x22, 0x08 | 0);
  render(343 * 7 + 100);
  writeA(0x22, 0x00);
  keyOff(1);
  keyOn(1);
  EXPECT_NEAR(measureFrequency(leftChannel(render(4000)), kRate) / base, 1.0, 0.001);
}

struct SsgEgCase { int mode; bool repeats; bool sharpJumps; int endsLoud; };  // -1: either
class FmSsgEg : public YmTest, public ::testing::WithParamInterface<SsgEgCase> {};

// SSG-EG shapes measured on the envelope of the note: repeating or not, saw or triangle, and
// the level a holding shape ends on.
TEST_P(FmSsgEg, EnvelopeShape) {
  const SsgEgCase c = GetParam();
  fmSimpleVoice(1, 7, 1038, 1, 15, 20, 15);
  writeA(0x91, c.mode);
  keyOn(1);
  auto env = envelopeOf(leftChannel(render(kRate / 2)), 50);
  int peak = *std::max_element(env.begin(), env.end());
  int rises = 0, sharp = 0;
  for (size_t i = 1; i < env.size(); ++i) {
    if (env[i] > env[i - 1] * 1.05 + 20) ++rises;
    bool a = env[i] > peak / 2, b = env[i - 1] > peak / 2, qa = env[i] < peak / 20, qb = env[i - 1] < peak / 20;
    if ((a && qb) || (b && qa)) ++sharp;
  }
  EXPECT_EQ(rises > 20, c.repeats) << std::hex << c.mode;
  EXPECT_EQ(sharp > 5, c.sharpJumps) << std::hex << c.mode;
  int last = env.back();
  if (c.endsLoud >= 0) {
    EXPECT_EQ(last > peak / 2, c.endsLoud == 1) << std::hex << c.mode;
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, FmSsgEg,
                         ::testing::Values(SsgEgCase{0x08, true, true, -1},   // \\\\ saw down
                                           SsgEgCase{0x09, false, false, 0},  // \___
                                           SsgEgCase{0x0A, true, false, -1},  // \/\/ triangle
                                           SsgEgCase{0x0B, false, false, 1},  // \---
                                           SsgEgCase{0x0C, true, true, -1},   // //// saw up
                                           SsgEgCase{0x0D, false, false, 1},  // /---
                                           SsgEgCase{0x0E, true, false, -1},  // /\/\ triangle
                                           SsgEgCase{0x0F, false, false, 0}));  // /___

// ---- SSG -------------------------------------------------------------------------------------

struct SsgCase { int rate, channel, period; };
class SsgFrequency : public YmTest, public ::testing::WithParamInterface<SsgCase> {};

TEST_P(SsgFrequency, ToneComesOutAtTheRegisterFrequency) {
  const SsgCase c = GetParam();
  vexaYmInit(c.rate);
  writeA(0x07, 0x3F & ~(1 << c.channel));  // only this channel's tone
  writeA(2 * c.channel, c.period & 0xFF);
  writeA(2 * c.channel + 1, c.period >> 8);
  writeA(0x08 + c.channel, 0x0F);
  auto s = render(c.rate);
  double expected = 2000000.0 / (16.0 * c.period);  // 2 MHz SSG clock, 16 per period
  double measured = measureFrequency(leftChannel(s), c.rate);
  EXPECT_NEAR(measured, expected, expected * 0.01);
  // Square wave between 0 and twice the level-15 volume.
  int hi = *std::max_element(s.begin(), s.end());
  EXPECT_NEAR(hi, 2 * 32767 / 3, 2);
}

INSTANTIATE_TEST_SUITE_P(Tones, SsgFrequency,
                         ::testing::Values(SsgCase{44100, 0, 284}, SsgCase{44100, 1, 50},
                                           SsgCase{44100, 2, 1000}, SsgCase{22050, 0, 142},
                                           SsgCase{44100, 1, 4095}));

TEST_F(YmTest, SsgVolumeStepsAreOneAndAHalfDecibels) {
  writeA(0x07, 0x3F);  // tones and noise off: the channel is constantly high
  int last = 0;
  for (int level = 1; level <= 15; ++level) {
    writeA(0x08, level);
    int v = render(4)[6];
    if (level > 1) {
      EXPECT_NEAR(20 * std::log10(double(v) / last), 3.0, 0.1) << level;  // 2 x 1.5 dB
    }
    last = v;
  }
  writeA(0x08, 0);
  EXPECT_EQ(render(4)[6], 0);
}

TEST_F(YmTest, SsgNoiseIsNotATone) {
  writeA(0x07, 0x37);  // noise on channel A only
  writeA(0x06, 0x01);
  writeA(0x08, 0x0F);
  auto s = render(kRate / 4);
  int lo = *std::min_element(s.begin(), s.end()), hi = *std::max_element(s.begin(), s.end());
  EXPECT_LT(lo, hi / 4);
  EXPECT_GT(hi, 20000);
  long changes = 0;
  for (size_t i = 2; i < s.size(); i += 2) changes += s[i] != s[i - 2];
  EXPECT_GT(changes, 1000);
}

// The noise generator runs on whether or not a channel hears it, and however the generate calls
// are cut: after a stretch heard (noise followed sample by sample), a stretch unheard in one call,
// and the same in single-sample calls, the noise heard next is the same. Slow and fast noise.
TEST_F(YmTest, SsgNoiseRunsOnTheSameHeardOrNotHoweverTheCallsAreCut) {
  for (int period : {0, 3, 31}) {
    writeA(0x07, 0x37);  // noise on channel A only
    writeA(0x06, period);
    uint8_t start[kVexaYmStateSize];  // every way starts from the same counters
    vexaYmSaveState(start);
    std::vector<int16_t> after[3];
    for (int way = 0; way < 3; ++way) {
      ASSERT_TRUE(vexaYmLoadState(start));
      writeA(0x08, way == 0 ? 0x0F : 0x00);
      if (way == 2) {
        for (int i = 0; i < 4410; ++i) render(1);
      } else {
        render(4410);
      }
      writeA(0x08, 0x0F);
      after[way] = render(2000);
    }
    long changes = 0;
    for (size_t i = 2; i < after[0].size(); i += 2) changes += after[0][i] != after[0][i - 2];
    EXPECT_GT(changes, 20) << "period " << period;
    EXPECT_EQ(after[1], after[0]) << "one silent call, period " << period;
    EXPECT_EQ(after[2], after[0]) << "single-sample silent calls, period " << period;
  }
}

TEST_F(YmTest, SsgEnvelopeRampsAtTheEnvelopePeriod) {
  writeA(0x07, 0x3F);
  writeA(0x08, 0x10);  // channel A follows the envelope
  const int period = 100;  // 32 steps of 100 x 8 SSG clocks: 12.8 ms per ramp
  writeA(0x0B, period);
  writeA(0x0C, 0);
  writeA(0x0D, 0x0C);  // sawtooth up, repeating
  auto l = leftChannel(render(kRate));
  int resets = 0;
  for (size_t i = 1; i < l.size(); ++i) resets += l[i] < l[i - 1] / 4;
  double ramp = 32.0 * period * 8 / 2000000.0;
  EXPECT_NEAR(resets, 1.0 / ramp, 1.0);
}

// Every envelope shape over its first four periods against the shape rule. The step counts 31 down
// to 0, one step per envelope period; the level is the step, inverted while the shape attacks. At the
// end of a period a holding shape stays on step 0 (its attack flipped first when it alternates), any
// other restarts at 31 with the attack flipped when it alternates. Shapes 0-7 hold, and alternate
// exactly when they attack.
TEST_F(YmTest, SsgEnvelopeShapesFollowTheHoldAlternateAttackRule) {
  vexaYmInit(250000);  // one sample is exactly 8 SSG clocks, so an envelope step is a whole number of samples
  constexpr int kSamplesPerStep = 4;
  constexpr int kPeriods = 4;
  auto expected_level = [](int shape, int k) {
    int attack = (shape & 4) ? 31 : 0;
    const bool hold = (shape & 8) ? (shape & 1) != 0 : true;
    const bool alternate = (shape & 8) ? (shape & 2) != 0 : attack != 0;
    const int period = k / 32, step = 31 - k % 32;
    if (period > 0 && hold) return alternate ? attack ^ 31 : attack;
    if (alternate && (period & 1)) attack ^= 31;
    return step ^ attack;
  };
  writeA(0x07, 0x3F);  // tone and noise off: channel A sounds its volume for the whole sample
  writeA(0x08, 0x10);  // channel A follows the envelope
  writeA(0x0B, kSamplesPerStep);
  writeA(0x0C, 0);
  // The write restarts the envelope; the first step lasts one sample less than the others, so sample
  // 4k + 1 lies inside step k.
  auto levels_of = [&](int shape) {
    writeA(0x0D, shape);
    const auto l = leftChannel(render(kPeriods * 32 * kSamplesPerStep + kSamplesPerStep));
    std::vector<int> out;
    for (int k = 0; k < kPeriods * 32; ++k) out.push_back(int(l[size_t(k * kSamplesPerStep + 1)]));
    return out;
  };
  // The output of each level, from shape 13 (attack then hold), whose first period climbs through all 32.
  const std::vector<int> climb = levels_of(0x0D);
  std::vector<int> output(climb.begin(), climb.begin() + 32);
  EXPECT_EQ(output[0], 0);
  EXPECT_NEAR(output[31], 2 * (32767 / 3), 2);
  for (int v = 1; v < 32; ++v) ASSERT_GT(output[v], output[v - 1]) << "level " << v;
  for (int shape = 0; shape < 16; ++shape) {
    const std::vector<int> got = levels_of(shape);
    for (int k = 0; k < kPeriods * 32; ++k)
      ASSERT_EQ(got[size_t(k)], output[size_t(expected_level(shape, k))]) << "shape " << shape << ", step " << k;
  }
}

// ---- ADPCM-A -------------------------------------------------------------------------------

std::vector<uint8_t> sampleImage(size_t size) {
  std::vector<uint8_t> rom(size, 0);
  uint32_t x = 12345;
  for (size_t i = 0; i < size; ++i) {
    x = x * 1103515245u + 12345u;
    rom[i] = uint8_t(x >> 16);
  }
  for (size_t i = 0x100; i < 0x128 && i < size; ++i) rom[i] = 0x77;  // climbs and wraps
  for (size_t i = 0x128; i < 0x140 && i < size; ++i) rom[i] = 0x9F;
  return rom;
}

// ADPCM-A written out from the formulas: 49 step sizes, value (2 x (n & 7) + 1) x size / 8.
std::vector<int> referenceAdpcmA(const std::vector<uint8_t>& rom, uint32_t fromByte, int nibbles, int mul,
                                 int shift) {
  static const int kSteps[49] = {
      16, 17, 19, 21, 23, 25, 28, 31, 34, 37, 41, 45, 50, 55, 60, 66, 73, 80, 88, 97, 107, 118, 130, 143, 157,
      173, 190, 209, 230, 253, 279, 307, 337, 371, 408, 449, 494, 544, 598, 658, 724, 796, 876, 963, 1060,
      1166, 1282, 1411, 1552};
  static const int kAdj[8] = {-1, -1, -1, -1, 2, 5, 7, 9};
  std::vector<int> out;
  int acc = 0, idx = 0;
  for (int k = 0; k < nibbles; ++k) {
    uint8_t b = rom[fromByte + k / 2];
    int n = (k & 1) ? (b & 15) : (b >> 4);
    int v = (2 * (n & 7) + 1) * kSteps[idx] / 8;
    acc += (n & 8) ? -v : v;
    acc &= 0xFFF;
    if (acc & 0x800) acc -= 0x1000;
    idx = std::clamp(idx + kAdj[n & 7], 0, 48);
    out.push_back((acc * mul >> shift) & ~3);
  }
  return out;
}

std::vector<int> dedupe(const std::vector<int>& v) {
  std::vector<int> r;
  for (int x : v)
    if (r.empty() || r.back() != x) r.push_back(x);
  return r;
}

void startAdpcmA(int ch, int startReg, int endReg, int il = 0) {
  writeB(0x10 + ch, startReg & 0xFF);
  writeB(0x18 + ch, startReg >> 8);
  writeB(0x20 + ch, endReg & 0xFF);
  writeB(0x28 + ch, endReg >> 8);
  writeB(0x01, 0x3F);               // total level 0
  writeB(0x08 + ch, 0xC0 | (~il & 0x1F));  // both sides
  writeB(0x00, 1 << ch);
}

// Renders one frame at a time until the end flag of `bit` appears (or `limit` frames pass).
std::vector<int> playUntilFlag(uint8_t bit, int limit, int* framesToFlag) {
  std::vector<int> left;
  *framesToFlag = -1;
  for (int n = 0; n < limit; ++n) {
    left.push_back(render(1)[0]);
    if ((vexaYmRead(2) & bit) && *framesToFlag < 0) {
      *framesToFlag = n + 1;
      break;
    }
  }
  return left;
}

TEST_F(YmTest, AdpcmADecodesToTheFormulaValuesAndStopsAtItsEnd) {
  auto rom = sampleImage(0x1000);
  vexaYmSetAdpcmImage(rom.data(), uint32_t(rom.size()));
  startAdpcmA(0, 0x0001, 0x0001);  // bytes 0x100-0x1FF; the last byte's nibbles are the end
  int frames = 0;
  auto left = playUntilFlag(0x01, 5000, &frames);
  ASSERT_GT(frames, 0) << "end flag never raised";

  // Volume 0 dB: multiplier 15, shift 1; the mix doubles.
  auto expected = referenceAdpcmA(rom, 0x100, 510, 15, 1);
  std::vector<int> want{0};
  for (int v : expected) want.push_back(2 * v);
  EXPECT_EQ(dedupe(left), dedupe(want));
  // 511 nibble periods of clock / 144 / 3 (the 511th finds the end address).
  EXPECT_NEAR(frames, 511 * kRate / (kVexaYmClock / 432.0), 2.0);
  // Stopped: silence, and the flag stays until acknowledged.
  for (int16_t v : render(100)) ASSERT_EQ(v, 0);
  EXPECT_EQ(vexaYmRead(2), 0x01);
  writeA(0x1C, 0x01);
  EXPECT_EQ(vexaYmRead(2), 0x00);
}

TEST_F(YmTest, AdpcmAEndFlagHiddenWhileMasked) {
  auto rom = sampleImage(0x1000);
  vexaYmSetAdpcmImage(rom.data(), uint32_t(rom.size()));
  writeA(0x1C, 0x04);  // mask channel 2
  startAdpcmA(2, 0x0002, 0x0002);
  startAdpcmA(3, 0x0003, 0x0003);
  int frames = 0;
  playUntilFlag(0x08, 5000, &frames);
  ASSERT_GT(frames, 0);
  render(100);
  EXPECT_EQ(vexaYmRead(2), 0x08);  // channel 3 only; channel 2 ended as well but is masked
  writeA(0x1C, 0x00);              // unmasking does not bring back an end that was hidden
  EXPECT_EQ(vexaYmRead(2), 0x08);
  startAdpcmA(2, 0x0002, 0x0002);
  playUntilFlag(0x04, 5000, &frames);
  EXPECT_GT(frames, 0);
}

TEST_F(YmTest, AdpcmANeverReadsOutsideTheImage) {
  struct Case { int startReg, endReg; bool plays; int nibbles; } cases[] = {
      {0x0010, 0x0020, false, 0},   // start beyond the 0x1000-byte image: never starts, no flag
      {0x000F, 0x00FF, true, 0x200}, // end far beyond: stops at the image's last byte, flag raised
      {0x0008, 0x0002, true, 0x1000}, // end before start: runs to the end of the image
  };
  for (const auto& c : cases) {
    SetUp();
    auto rom = sampleImage(0x1000);
    vexaYmSetAdpcmImage(rom.data(), uint32_t(rom.size()));
    startAdpcmA(0, c.startReg, c.endReg);
    int frames = 0;
    auto left = playUntilFlag(0x01, 20000, &frames);
    if (!c.plays) {
      EXPECT_EQ(frames, -1);
      for (int v : left) EXPECT_EQ(v, 0);
      continue;
    }
    ASSERT_GT(frames, 0) << c.startReg;
    EXPECT_NEAR(frames, (c.nibbles + 1) * kRate / (kVexaYmClock / 432.0), 2.0) << c.startReg;
    auto expected = referenceAdpcmA(rom, uint32_t(c.startReg) << 8, c.nibbles, 15, 1);
    std::vector<int> want{0};
    for (int v : expected) want.push_back(2 * v);
    EXPECT_EQ(dedupe(left), dedupe(want)) << c.startReg;
  }
}

TEST_F(YmTest, AdpcmAIsSilentWhenLevelsAddUpTo63) {
  auto rom = sampleImage(0x1000);
  vexaYmSetAdpcmImage(rom.data(), uint32_t(rom.size()));
  writeB(0x01, 0x3F - 40);  // TL 40
  writeB(0x10, 0x01);
  writeB(0x18, 0x00);
  writeB(0x20, 0x01);
  writeB(0x28, 0x00);
  writeB(0x08, 0xC0 | (~23 & 0x1F));  // IL 23: 63 in total
  writeB(0x00, 0x01);
  for (int16_t v : render(1000)) ASSERT_EQ(v, 0);
  writeB(0x08, 0xC0 | (~22 & 0x1F));  // 62: audible again at the next nibble
  int loud = 0;
  for (int16_t v : render(1000)) loud |= v;
  EXPECT_NE(loud, 0);
}

// ---- ADPCM-B -------------------------------------------------------------------------------

// ADPCM-B from the formulas: accumulator += delta x step size / 8, step size x scale / 64.
std::vector<int> referenceAdpcmB(const std::vector<uint8_t>& rom, uint32_t fromByte, int nibbles) {
  static const int kDelta[16] = {1, 3, 5, 7, 9, 11, 13, 15, -1, -3, -5, -7, -9, -11, -13, -15};
  static const int kScale[16] = {57, 57, 57, 57, 77, 102, 128, 153, 57, 57, 57, 57, 77, 102, 128, 153};
  std::vector<int> a;
  int acc = 0, step = 127;
  for (int k = 0; k < nibbles; ++k) {
    uint8_t b = rom[fromByte + k / 2];
    int n = (k & 1) ? (b & 15) : (b >> 4);
    acc = std::clamp(acc + kDelta[n] * step / 8, -32768, 32767);
    step = std::clamp(step * kScale[n] / 64, 127, 24576);
    a.push_back(acc);
  }
  return a;
}

class AdpcmBTest : public YmTest {
 protected:
  // At 62500 Hz a delta-N of 4608 is exactly 1/16 nibble per sample.
  static constexpr int kBRate = 62500;
  void startB(int startReg, int endReg, int control = 0x80, int volume = 255) {
    writeA(0x11, 0xC0);
    writeA(0x12, startReg & 0xFF);
    writeA(0x13, startReg >> 8);
    writeA(0x14, endReg & 0xFF);
    writeA(0x15, endReg >> 8);
    writeA(0x19, 4608 & 0xFF);
    writeA(0x1A, 4608 >> 8);
    writeA(0x1B, volume);
    writeA(0x10, control);
  }
  static int mixed(int v, int volume) { return std::clamp(2 * ((v * volume) >> 9), -32768, 32767); }
};

TEST_F(AdpcmBTest, DecodesInterpolatesStopsAtItsEndAndRaisesItsFlag) {
  vexaYmInit(kBRate);
  auto rom = sampleImage(0x1000);
  vexaYmSetAdpcmImage(rom.data(), uint32_t(rom.size()));
  startB(0x0001, 0x0001);  // 0x100-0x1FF: 510 nibbles before the end address
  auto a = referenceAdpcmB(rom, 0x100, 510);
  auto l = leftChannel(render(16 * 511 - 1));
  for (int k = 0; k < 510; ++k) {
    // Nibble k is decoded at frame 16k + 15 (fraction 0: the previous value); half-way to the
    // next decode the output is the mean of the two.
    int before = k ? a[k - 1] : 0;
    ASSERT_EQ(l[16 * k + 15], mixed(before, 255)) << "nibble " << k;
    if (16 * k + 23 < int(l.size())) {
      ASSERT_EQ(l[16 * k + 23], mixed((before + a[k]) >> 1, 255)) << k;
    }
  }
  EXPECT_EQ(vexaYmRead(2), 0x00);
  auto after = render(1);  // the tick that finds the end address
  EXPECT_EQ(after[0], 0);
  EXPECT_EQ(vexaYmRead(2), 0x80);
  for (int16_t v : render(200)) ASSERT_EQ(v, 0);
  writeA(0x1C, 0x80);
  EXPECT_EQ(vexaYmRead(2), 0x00);
}

TEST_F(AdpcmBTest, RepeatRestartsAtTheStartWithoutAFlag) {
  vexaYmInit(kBRate);
  auto rom = sampleImage(0x1000);
  vexaYmSetAdpcmImage(rom.data(), uint32_t(rom.size()));
  startB(0x0001, 0x0001, 0x90);
  auto a = referenceAdpcmB(rom, 0x100, 510);
  auto l = leftChannel(render(16 * 512 + 16 * 40));
  // Step 511 finds the end and goes back to the start; step 512 + k decodes nibble k again.
  EXPECT_EQ(l[16 * 511 - 1], 0);
  for (int k = 1; k < 40; ++k) EXPECT_EQ(l[16 * (512 + k) - 1], mixed(a[k - 1], 255)) << k;
  EXPECT_EQ(vexaYmRead(2), 0x00);
}

TEST_F(AdpcmBTest, MaskedEndFlagAndImageBounds) {
  vexaYmInit(kBRate);
  auto rom = sampleImage(0x800);
  vexaYmSetAdpcmImage(rom.data(), uint32_t(rom.size()));
  writeA(0x1C, 0x80);
  startB(0x0001, 0x0001);
  render(16 * 512);
  EXPECT_EQ(vexaYmRead(2), 0x00);  // ended while masked
  writeA(0x1C, 0x00);

  // End beyond the image: the end is pulled in to its last byte, which is not played.
  startB(0x0007, 0x00FF);
  auto a = referenceAdpcmB(rom, 0x700, 0x1FE);
  auto l = leftChannel(render(16 * 0x1FF - 1));
  EXPECT_EQ(l[16 * 0x1FD + 15], mixed(a[0x1FC], 255));
  EXPECT_EQ(vexaYmRead(2), 0x00);
  render(1);
  EXPECT_EQ(vexaYmRead(2), 0x80);
  writeA(0x1C, 0x80);
  writeA(0x1C, 0x00);

  // Start beyond the image: nothing plays, no flag.
  startB(0x0010, 0x0020);
  for (int16_t v : render(2000)) ASSERT_EQ(v, 0);
  EXPECT_EQ(vexaYmRead(2), 0x00);

  // Without an image nothing plays.
  vexaYmSetAdpcmImage(nullptr, 0);
  startB(0x0001, 0x0001);
  for (int16_t v : render(2000)) ASSERT_EQ(v, 0);
}

// The reset bit stops the unit and raises its end flag, with the start bit or alone (the usual
// way to stop a sample), and also while a sample plays; masked, it raises nothing.
TEST_F(AdpcmBTest, ResetBitStopsAndFlags) {
  vexaYmInit(kBRate);
  auto rom = sampleImage(0x1000);
  vexaYmSetAdpcmImage(rom.data(), uint32_t(rom.size()));
  struct Case { int control; bool playingFirst; bool masked; } cases[] = {
      {0x81, false, false}, {0x01, false, false}, {0x01, true, false}, {0x01, true, true}};
  for (const auto& c : cases) {
    writeA(0x1C, 0x80);
    writeA(0x1C, c.masked ? 0x80 : 0x00);
    if (c.playingFirst) {
      startB(0x0001, 0x0004);
      int loud = 0;
      for (int16_t v : render(400)) loud = std::max(loud, std::abs(int(v)));
      ASSERT_GT(loud, 0);
      writeA(0x10, c.control);
    } else {
      startB(0x0001, 0x0004, c.control);
    }
    EXPECT_EQ(vexaYmRead(2), c.masked ? 0x00 : 0x80) << c.control << " " << c.playingFirst;
    for (int16_t v : render(200)) ASSERT_EQ(v, 0) << c.control << " " << c.playingFirst;
  }
}

// ---- timers ---------------------------------------------------------------------------------

struct TimerCase { int timer, value; };
class TimerPeriod : public YmTest, public ::testing::WithParamInterface<TimerCase> {};

int irqRaises() {
  int n = 0;
  for (auto [line, state] : g_irqLog) n += line == 0 && state == 1;
  return n;
}

TEST_P(TimerPeriod, FiresAfterItsPeriodInScanlinesAndInterruptsTheZ80) {
  const TimerCase c = GetParam();
  if (c.timer == 0) {
    writeA(0x24, c.value >> 2);
    writeA(0x25, c.value & 3);
    writeA(0x27, 0x05);  // run A, A sets its flag
  } else {
    writeA(0x26, c.value);
    writeA(0x27, 0x0A);
  }
  // Periods at 8 MHz: A (1024 - value) x 18 us, B (256 - value) x 288 us; one scanline 64 us.
  double period = c.timer == 0 ? (1024 - c.value) * 18e-6 : (256 - c.value) * 288e-6;
  int expectedLines = int(std::ceil(period / kVexaTimerStep));
  std::vector<int> fires;
  const uint8_t flag = c.timer == 0 ? 0x01 : 0x02;
  for (int line = 1; fires.size() < 5 && line < 20000; ++line) {
    int before = irqRaises();
    vexaTimerStep();
    if (irqRaises() > before) {
      fires.push_back(line);
      EXPECT_EQ(vexaYmRead(0) & 0x03, flag);
      EXPECT_EQ(g_irqLog.back(), std::make_pair(0, 1));
      writeA(0x27, c.timer == 0 ? 0x15 : 0x2A);  // acknowledge, keep running
      EXPECT_EQ(g_irqLog.back(), std::make_pair(0, 0));
      EXPECT_EQ(vexaYmRead(0) & 0x03, 0);
    }
  }
  ASSERT_EQ(fires.size(), 5u);
  EXPECT_EQ(fires[0], expectedLines);
  for (size_t i = 1; i < fires.size(); ++i) EXPECT_EQ(fires[i] - fires[i - 1], expectedLines);
}

INSTANTIATE_TEST_SUITE_P(Periods, TimerPeriod,
                         ::testing::Values(TimerCase{0, 1000}, TimerCase{0, 700}, TimerCase{0, 1023},
                                           TimerCase{0, 3}, TimerCase{1, 255}, TimerCase{1, 101}));

TEST_F(YmTest, TimerWithoutFlagEnableRunsSilentlyAndStops) {
  writeA(0x24, 0xFA);  // A = 1000
  writeA(0x25, 0x00);
  writeA(0x27, 0x01);  // run, no flag
  for (int i = 0; i < 100; ++i) vexaTimerStep();
  EXPECT_EQ(vexaYmRead(0), 0);
  EXPECT_TRUE(g_irqLog.empty());
  EXPECT_GE(vexaTimerSlotOf(0), 0);
  writeA(0x27, 0x00);
  EXPECT_EQ(vexaTimerSlotOf(0), -1);
  // Both timers at once take two slots and interrupt once until acknowledged.
  writeA(0x26, 0xFF);
  writeA(0x27, 0x0F);
  EXPECT_GE(vexaTimerSlotOf(0), 0);
  EXPECT_GE(vexaTimerSlotOf(1), 0);
  for (int i = 0; i < 30; ++i) vexaTimerStep();
  EXPECT_EQ(vexaYmRead(0) & 3, 3);
  EXPECT_EQ(irqRaises(), 1);
  writeA(0x27, 0x1F);  // acknowledge A only: B still holds the line
  EXPECT_EQ(g_irqLog.back(), std::make_pair(0, 1));
  writeA(0x27, 0x2F);
  EXPECT_EQ(g_irqLog.back(), std::make_pair(0, 0));
}

TEST_F(YmTest, CsmKeysChannelThreeOnTimerA) {
  fmSimpleVoice(2, 4, 1038, 1, 15);
  writeA(0xAD, (4 << 3) | (1038 >> 8));  // CSM uses the per-operator frequencies: operator 1
  writeA(0xA9, 1038 & 0xFF);
  writeA(0x24, 0x00);
  writeA(0x25, 0x00);
  writeA(0x27, 0x81);  // CSM, timer A running
  for (int16_t v : render(100)) ASSERT_EQ(v, 0);
  for (int i = 0; i < 300; ++i) vexaTimerStep();
  int loud = 0;
  for (int16_t v : render(2000)) loud = std::max(loud, std::abs(int(v)));
  EXPECT_GT(loud, 4000);
}

}  // namespace
