// The stand-in set's sound through vexa-run --wav: what the WAV holds, the tune after boot, the
// effects of A and B, and machine states saved mid-tune. Everything is measured from the
// produced samples.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "run_support.h"

namespace fs = std::filesystem;

namespace {

constexpr int kRate = 44100;
constexpr double kRefresh = 59.1856;
constexpr double kFrameSamples = kRate / kRefresh;  // sample frames in one video frame of real time

int runVexa(const std::string& args, std::string* output) {
  e2e::RunResult r = e2e::runVexaRun(args);
  *output = r.output;
  return r.status;
}

struct Stereo {
  std::vector<double> left, right;
  size_t size() const { return left.size(); }
};

double rms(const std::vector<double>& v, size_t from, size_t to) {
  double sum = 0;
  for (size_t i = from; i < to; ++i) sum += v[i] * v[i];
  return to > from ? std::sqrt(sum / static_cast<double>(to - from)) : 0;
}

// Power of frequency f in v[from, to) (Goertzel), normalised by the window length.
double power(const std::vector<double>& v, size_t from, size_t to, double f) {
  const double w = 2 * M_PI * f / kRate, c = 2 * std::cos(w);
  double s1 = 0, s2 = 0;
  for (size_t i = from; i < to; ++i) {
    double s0 = v[i] + c * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  const double n = static_cast<double>(to - from);
  return (s1 * s1 + s2 * s2 - c * s1 * s2) / (n * n);
}

class Sound : public e2e::ScratchDirTest {
 protected:
  Sound() : ScratchDirTest("vexa_sound_") {}
  std::string script(const std::string& name, const std::string& text) {
    std::ofstream(dir_ / name) << text;
    return path(name);
  }
  // Runs vexa-run with --wav and returns the samples; fails the test when anything is off.
  Stereo record(const std::string& args, const std::string& name) {
    std::string out;
    int status = runVexa(args + " --wav " + path(name), &out);
    EXPECT_EQ(status, 0) << args << "\n" << out;
    vexarun::WavData wav;
    std::string error;
    Stereo s;
    if (!vexarun::readWav(path(name), wav, error)) {
      ADD_FAILURE() << error;
      return s;
    }
    EXPECT_EQ(wav.channels, 2);
    for (size_t i = 0; i + 1 < wav.samples.size(); i += 2) {
      s.left.push_back(wav.samples[i]);
      s.right.push_back(wav.samples[i + 1]);
    }
    return s;
  }
};

TEST_F(Sound, WavHoldsSixteenBitStereoAtTheMachineRateForTheFramesRun) {
  for (int frames : {0, 1, 300}) {
    SCOPED_TRACE(frames);
    std::string out;
    ASSERT_EQ(runVexa("--frames " + std::to_string(frames) + " --wav " + path("run.wav"), &out), 0) << out;
    EXPECT_FALSE(fs::exists(path("run.wav.tmp")));
    vexarun::WavData wav;
    std::string error;
    ASSERT_TRUE(vexarun::readWav(path("run.wav"), wav, error)) << error;
    EXPECT_EQ(wav.format, 1);
    EXPECT_EQ(wav.channels, 2);
    EXPECT_EQ(wav.sampleRate, kRate);
    EXPECT_EQ(wav.bitsPerSample, 16);
    EXPECT_EQ(wav.blockAlign, 4);
    EXPECT_EQ(wav.byteRate, static_cast<uint32_t>(kRate * 4));
    // The samples of the frames run, no more (the output's initial silence is not a frame's).
    const double sampleFrames = static_cast<double>(wav.samples.size()) / 2;
    EXPECT_NEAR(sampleFrames, frames * kFrameSamples, kFrameSamples);
    if (frames > 0) {
      EXPECT_GT(sampleFrames, 0);  // every frame run adds its samples
    }
  }
}

TEST_F(Sound, TheTuneSoundsInBothChannelsFromBootAndIsInTune) {
  Stereo s = record("--frames 1000", "tune.wav");  // about 17 s: past the loop at 14.2 s
  ASSERT_GT(s.size(), 700000u);
  // Every half second carries sound on both sides.
  const size_t half = kRate / 2;
  for (size_t from = 0; from + half <= s.size(); from += half) {
    EXPECT_GT(rms(s.left, from, from + half), 800) << "left, from " << from / double(kRate) << " s";
    EXPECT_GT(rms(s.right, from, from + half), 800) << "right, from " << from / double(kRate) << " s";
  }
  // The pads sit left and right: the two sides are not the same signal.
  std::vector<double> side(s.size());
  for (size_t i = 0; i < s.size(); ++i) side[i] = s.left[i] - s.right[i];
  EXPECT_GT(rms(side, 0, s.size()), 100);
  // The lead opens on E5 (659.3 Hz) for its first quarter note: the note stands well above the
  // semitones around it, so the FM pitches are those of the scale.
  const size_t from = kRate / 20, to = kRate * 2 / 5;
  const double e5 = power(s.left, from, to, 659.26);
  EXPECT_GT(e5, 10 * power(s.left, from, to, 622.25));
  EXPECT_GT(e5, 10 * power(s.left, from, to, 698.46));
}

TEST_F(Sound, AFiresTheShotAndBRingsTheChimeWithoutDisturbingTheTune) {
  const int kFrames = 220, kPress = 100;
  Stereo quiet = record("--frames " + std::to_string(kFrames), "quiet.wav");
  const struct {
    const char* button;
    double minSeconds, maxSeconds;  // how long the effect sounds
  } kCases[] = {
      {"a", 0.25, 0.40},  // the shot: a 0.3 s sweep on ADPCM-A
      {"b", 0.60, 0.85},  // the chime: four bell strokes on ADPCM-B
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.button);
    std::string input = script(std::string(c.button) + ".input", std::to_string(kPress) + " " + c.button + "\n");
    Stereo fx = record("--frames " + std::to_string(kFrames) + " --input " + input, std::string(c.button) + ".wav");
    ASSERT_EQ(fx.size(), quiet.size());
    const double perFrame = static_cast<double>(quiet.size()) / kFrames;  // sample frames a video frame adds
    // The effect voice is one the tune never uses, so the difference is the effect alone.
    long first = -1, last = -1;
    double peak = 0;
    size_t lrDiffer = 0;
    for (size_t i = 0; i < fx.size(); ++i) {
      const double dl = fx.left[i] - quiet.left[i], dr = fx.right[i] - quiet.right[i];
      if (dl != 0 || dr != 0) {
        if (first < 0) first = static_cast<long>(i);
        last = static_cast<long>(i);
      }
      lrDiffer += dl != dr;
      peak = std::max(peak, std::fabs(dl));
    }
    ASSERT_GE(first, 0) << "the effect made no sound";
    // It starts in the frame the button is pressed in or within the driver's next tick.
    const double startFrame = first / perFrame + 1;
    EXPECT_GE(startFrame, kPress - 1.0);
    EXPECT_LT(startFrame, kPress + 2.5);
    const double seconds = static_cast<double>(last - first) / kRate;
    EXPECT_GE(seconds, c.minSeconds);
    EXPECT_LE(seconds, c.maxSeconds);
    EXPECT_EQ(lrDiffer, 0u) << "the effect is centred";
    EXPECT_GT(peak, 3000) << "loud enough to hear over the tune";
    EXPECT_LT(peak, 20000);
    // Most of its energy in its first half: it fades.
    std::vector<double> d(fx.size());
    for (size_t i = 0; i < fx.size(); ++i) d[i] = fx.left[i] - quiet.left[i];
    const size_t mid = static_cast<size_t>(first + (last - first) / 2);
    EXPECT_GT(rms(d, static_cast<size_t>(first), mid), 2 * rms(d, mid, static_cast<size_t>(last) + 1));
  }
}

TEST_F(Sound, AStateSavedMidTuneReplaysTheSameSamplesBitForBit) {
  // A shot and the chime are still sounding when the state is saved after frame 150.
  std::string input = script("fx.input", "140 a\n146 b\n");
  const int kTotal = 300, kSaveAt = 150;
  Stereo whole = record("--frames " + std::to_string(kTotal) + " --input " + input + " --save-at " +
                            std::to_string(kSaveAt) + ":" + path("mid.state"),
                        "whole.wav");
  Stereo rest = record("--frames " + std::to_string(kTotal - kSaveAt) + " --load-state " + path("mid.state"),
                       "rest.wav");
  ASSERT_GT(rest.size(), 0u);
  const size_t offset = whole.size() - rest.size();
  EXPECT_NEAR(static_cast<double>(offset), kSaveAt * kFrameSamples, kFrameSamples);
  size_t differ = 0;
  for (size_t i = 0; i < rest.size(); ++i) {
    differ += rest.left[i] != whole.left[offset + i] || rest.right[i] != whole.right[offset + i];
  }
  EXPECT_EQ(differ, 0u) << "of " << rest.size();
  EXPECT_GT(rms(rest.left, 0, rest.size()), 800);
}

}  // namespace
