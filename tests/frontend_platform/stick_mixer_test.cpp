/*
 * Tests for two components: StickGeometry, which turns an angle in degrees and a distance into a
 * bit mask of the sectors that contain the angle, and AudioMixer, which pulls samples from up to
 * 16 callback sources, scales each by its volume, sums them and clamps the result to the 16-bit
 * range.
 */
#include "audio_mixer.h"
#include "stick_geometry.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

TEST(StickGeometry, SectorsAsDirectionBits) {
  struct Case {
    float angle;
    float distance;
    int bits;
  };
  const StickGeometry stick;
  // Angles 40 and 55 set both 0x8 and 0x2, while 30 and 56 set one bit each, so by default
  // neighbouring sectors overlap. Angles -10 and 350 land in the same sector. The distance must
  // lie strictly between 0.1 and 1.5: both 0.11 and 1.49 give bits.
  const Case cases[] = {
      {30, 1, 0x8},         {40, 1, 0x8 | 0x2}, {55, 1, 0x8 | 0x2}, {56, 1, 0x2},   {350, 1, 0x8},
      {0, 1, 0x8},          {-10, 1, 0x8},      {90, 1, 0x2},       {180, 1, 0x4},  {270, 1, 0x1},
      {315, 1, 0x8 | 0x1},  {225, 1, 0x4 | 0x1}, {125, 1, 0x4 | 0x2}, {30, 0.1f, 0}, {30, 1.5f, 0},
      {30, 0.11f, 0x8},     {30, 1.49f, 0x8},
  };
  for (const auto& c : cases) EXPECT_EQ(stick.directionBits(c.angle, c.distance), c.bits) << c.angle << " " << c.distance;
}

TEST(StickGeometry, MarginsAndRadii) {
  StickGeometry stick;
  stick.setMargin(0);
  const std::array<float, 8> quadrants{315, 45, 135, 225, 45, 135, 225, 315};
  // With margin 0 the eight values are four start/end pairs, one for each quadrant, and each pair
  // is centred on 0, 90, 180 or 270 degrees.
  EXPECT_EQ(stick.getSectors(), quadrants);
  // Touching at the boundary, overlapping nowhere inside.
  EXPECT_EQ(stick.directionBits(44, 1), 0x8);
  EXPECT_EQ(stick.directionBits(46, 1), 0x2);

  stick.setMargin(20);
  // resetSectors restores the plain quadrants without applying the stored margin. Only
  // recomputeSectors widens them, so 315 becomes 295 with margin 20.
  stick.resetSectors();
  EXPECT_EQ(stick.getSectors(), quadrants);
  EXPECT_EQ(stick.getMargin(), 20);
  stick.recomputeSectors();
  EXPECT_EQ(stick.getSectors()[0], 295);

  // The negative minimum radius falls back to 0.1. The new 0.8 maximum rejects 0.9, which the
  // default maximum of 1.5 would have accepted.
  stick.setRadii(-1, 0.8f);
  EXPECT_FLOAT_EQ(stick.getMinRadius(), 0.1f);
  EXPECT_FLOAT_EQ(stick.getMaxRadius(), 0.8f);
  EXPECT_EQ(stick.directionBits(180, 0.9f), 0);
}

struct MixCase {
  const char* what;
  std::vector<std::vector<int16_t>> sources;  // one sample pattern per source
  std::vector<int32_t> volumes;
  std::vector<int16_t> expected;
};

TEST(AudioMixer, MixesWithUnityVolumeTruncationAndClamping) {
  // Volume is fixed point with 65536 as unity. Output is clamped to ±32767, so -32768 becomes
  // -32767. Scaling truncates toward zero, so -3 at half volume gives -1. With no sources the
  // prefilled 12345 is overwritten with zeros. A volume of 0x7FFFFFFF times 32767 would overflow
  // int32 but still clamps.
  const std::vector<MixCase> cases = {
      {"unity passes through", {{1, -1, 32767, -32768, 0}}, {65536}, {1, -1, 32767, -32767, 0}},
      {"two loud sources clamp", {{30000, -30000}, {30000, -30000}}, {65536, 65536}, {32767, -32767}},
      {"half volume truncates toward zero", {{-3, 3, -1, 7}}, {32768}, {-1, 1, 0, 3}},
      {"no sources is silence", {}, {}, {0, 0, 0}},
      {"large volumes do not overflow", {{32767, -32768}, {32767, -32768}}, {0x7FFFFFFF, 0x7FFFFFFF}, {32767, -32767}},
      {"negative volume inverts", {{1000, -1000}}, {-65536}, {-1000, 1000}},
  };
  for (const auto& c : cases) {
    auto mixer = std::make_unique<AudioMixer>();
    for (size_t s = 0; s < c.sources.size(); ++s) {
      const auto pattern = c.sources[s];
      ASSERT_TRUE(mixer->addSource([pattern](int32_t n, int16_t* out) {
        // Each source repeats its pattern over the requested count via k modulo the pattern
        // length.
        for (int32_t k = 0; k < n; ++k) out[k] = pattern[k % pattern.size()];
      }, c.volumes[s]));
    }
    std::vector<int16_t> out(c.expected.size(), 12345);
    mixer->mix(static_cast<int32_t>(out.size()), out.data());
    EXPECT_EQ(out, c.expected) << c.what;
  }
}

TEST(AudioMixer, RefusesSeventeenthSourceSkipsEmptyCallbacksAndBadCounts) {
  auto mixer = std::make_unique<AudioMixer>();
  int pulls = 0;
  for (int s = 0; s < 16; ++s) {
    // The empty Source at index 3 is still accepted and fills a slot, so 16 slots are used but
    // only 15 callbacks can be pulled.
    ASSERT_TRUE(mixer->addSource(s == 3 ? AudioMixer::Source() : [&pulls](int32_t n, int16_t* out) {
      ++pulls;
      for (int32_t k = 0; k < n; ++k) out[k] = 100;
    }, 65536));
  }
  EXPECT_FALSE(mixer->addSource([](int32_t, int16_t*) {}, 65536));
  EXPECT_EQ(mixer->count(), 16);
  std::vector<int16_t> out(4, 7);
  mixer->mix(0, out.data());
  // A count of 0 and a count of 40000 are both rejected before any source is pulled, so the buffer
  // keeps its 7s.
  mixer->mix(40000, out.data());
  EXPECT_EQ(out, std::vector<int16_t>(4, 7));
  EXPECT_EQ(pulls, 0);
  mixer->mix(4, out.data());
  EXPECT_EQ(pulls, 15);
  // 15 callable sources, each giving 100 at unity volume, sum to 1500.
  EXPECT_EQ(out, std::vector<int16_t>(4, 1500));
}

}  // namespace
