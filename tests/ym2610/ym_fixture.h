// Shared helpers of the sound chip tests: rendering and measurements taken from the produced
// samples; register writes come from ym_ports.h.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "event_timer.h"
#include "ym2610.h"
#include "ym_ports.h"

extern std::vector<std::pair<int, int>> g_irqLog;  // (line, state) from z80_set_irq_line

inline std::vector<int16_t> render(int frames) {
  std::vector<int16_t> out(size_t(frames) * 2);
  vexaYmUpdate(frames, out.data());
  return out;
}

inline std::vector<double> leftChannel(const std::vector<int16_t>& s) {
  std::vector<double> l(s.size() / 2);
  for (size_t i = 0; i < l.size(); ++i) l[i] = s[2 * i];
  return l;
}

// Frequency from the rising crossings of the mean, interpolated between samples.
inline double measureFrequency(const std::vector<double>& x, int rate) {
  double mean = 0;
  for (double v : x) mean += v;
  mean /= double(x.size());
  double first = -1, last = -1;
  int crossings = 0;
  for (size_t i = 1; i < x.size(); ++i) {
    double a = x[i - 1] - mean, b = x[i] - mean;
    if (a < 0 && b >= 0) {
      double t = double(i - 1) + a / (a - b);
      if (first < 0) first = t;
      last = t;
      ++crossings;
    }
  }
  if (crossings < 2) return 0;
  return (crossings - 1) * rate / (last - first);
}

class YmTest : public ::testing::Test {
 protected:
  static constexpr int kRate = 44100;
  void SetUp() override {
    vexaTimerResetForTest();
    vexaTimerStep();  // the event timer's first step starts its clock
    g_irqLog.clear();
    vexaYmSetAdpcmImage(nullptr, 0);
    vexaYmInit(kRate);
  }
  void TearDown() override { vexaYmSetAdpcmImage(nullptr, 0); }

  // FM channel `ch` (0-5, YM2610 uses 1, 2, 4, 5): algorithm 7 with only operator 1 audible.
  static void fmSimpleVoice(int ch, int block, int fnum, int mul, int rr, int d1r = 0, int sl = 0) {
    auto w = ch < 3 ? writeA : writeB;
    int c = ch % 3;
    static const int kOps[4] = {0, 4, 8, 12};  // operators 1, 3, 2, 4
    for (int k = 0; k < 4; ++k) {
      int o = kOps[k] + c;
      w(0x30 + o, mul & 15);
      w(0x40 + o, k == 0 ? 0 : 0x7F);
      w(0x50 + o, 0x1F);
      w(0x60 + o, d1r);
      w(0x70 + o, 0);
      w(0x80 + o, (sl << 4) | rr);
      w(0x90 + o, 0);
    }
    w(0xB0 + c, 0x07);
    w(0xB4 + c, 0xC0);
    w(0xA4 + c, (block << 3) | (fnum >> 8));
    w(0xA0 + c, fnum & 0xFF);
  }
};
