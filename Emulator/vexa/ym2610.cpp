// YM2610 sound chip. Tables are built at init from their formulas; the per-sample path is
// integer only.
#include "ym2610.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "event_timer.h"
#include "z80/z80.h"

namespace {

constexpr double kTimerBase = 144.0 / kVexaYmClock;  // seconds per timer step

enum EnvState : uint8_t { kEgOff = 0, kEgRelease = 1, kEgSustain = 2, kEgDecay = 3, kEgAttack = 4 };
constexpr int32_t kEnvQuiet = 1023;
constexpr int kTlRows = 13;
constexpr int kTlTabLen = kTlRows * 2 * 256;  // 6656
constexpr uint32_t kEgOverflow = 3u << 16;
constexpr uint32_t kAddrMask = 0x1FFFFFF;     // 2^25 nibbles

// Operator register order inside a channel record: operator 1, 3, 2, 4.
constexpr int S1 = 0, S3 = 1, S2 = 2, S4 = 3;

struct Operator {
  uint8_t dt = 0;          // detune register (0-7)
  uint8_t mul = 1;         // multiplier x 2 (register 0 -> 1, i.e. x0.5)
  uint32_t tl = 0;         // total level << 3
  uint8_t ksShift = 3;     // 3 - key scale
  uint8_t ksr = 0;         // key-scale rate offset in use
  uint8_t ar = 0, d1r = 0, d2r = 0, rr = 0;  // register rates
  uint8_t rate[5] = {};     // effective rate 0-63 by envelope state (off, release, sustain, decay, attack)
  int32_t sl = 0;          // sustain level as attenuation
  uint8_t ssg = 0;         // SSG-EG mode (bit 3 enables)
  uint8_t ssgInv = 0;      // SSG-EG output currently inverted
  uint8_t ssgHeld = 0;     // SSG-EG holding its end level
  uint8_t state = kEgOff;
  int32_t att = kEnvQuiet;
  uint8_t key = 0;
};

struct Channel {
  // Per-sample operator values side by side, so that the four are handled together.
  uint32_t phase[4] = {};
  uint32_t inc[4] = {};     // phase increment per sample (16.16 over a 10-bit sine index)
  uint32_t envBase[4] = {}; // attenuation with SSG-EG and total level, refreshed per envelope step
  uint32_t amMask[4] = {};  // all ones when AM is enabled
  Operator op[4];
  uint8_t alg = 0;
  uint8_t fb = 0;          // feedback register (0 off, 1-7)
  int32_t out[2] = {0, 0}; // operator 1's last two outputs
  uint32_t blockFnum = 0;  // block << 11 | fnum
  uint8_t kc = 0;          // key code (block << 2 | note)
  uint8_t ams = 8;         // AM depth shift
  uint8_t pms = 0;
  uint32_t panL = ~0u, panR = ~0u;
  bool freqDirty = true;
};

struct AdpcmA {
  uint8_t flag = 0;
  uint8_t data = 0;
  uint32_t start = 0, end = 0;  // bytes
  uint32_t addr = 0;            // nibbles
  uint32_t frac = 0;
  uint32_t step = 0;
  int32_t acc = 0;
  int32_t stepIdx = 0;
  int32_t out = 0;
  uint8_t il = 0;
  int32_t volMul = 0, volShift = 0;
  uint8_t route = 3;            // 0 none, 1 right, 2 left, 3 both
  uint8_t maskBit = 0;
};

struct AdpcmB {
  uint8_t portState = 0x20;
  uint8_t control2 = 1;
  uint32_t start = 0, end = 0, limit = ~0u;  // bytes
  uint32_t addr = 0;                         // nibbles
  uint32_t frac = 0;
  uint32_t step = 0;
  int32_t acc = 0, prevAcc = 0;
  int32_t stepSize = 127;
  int32_t out = 0;
  int32_t volume = 0;
  uint8_t route = 3;
  uint8_t data = 0;
  uint8_t endFlagBit = 0x80;
};

struct Ssg {
  uint32_t step = 0;            // counter units per 8 SSG clocks
  int32_t period[3] = {1, 1, 1}, count[3] = {1, 1, 1};
  uint8_t output[3] = {};
  int32_t periodN = 1, countN = 1;
  int32_t periodE = 1, countE = 1;
  int32_t countEnv = 0;         // envelope step 31..0
  uint8_t attack = 0, hold = 0, alternate = 0, holding = 0;
  uint8_t envelope[3] = {};     // channel follows the envelope
  uint32_t rng = 1;
  uint8_t outputN = 0xFF;
  int32_t vol[3] = {};
};

struct Chip {
  int rate = 0;
  double freqBase = 0;
  uint8_t regs[512] = {};
  double busyExpiry = 0;
  uint8_t addrLatch = 0;
  uint8_t partFlag = 0;
  uint8_t irqFlag = 0;
  uint8_t irqMask = 3;
  uint8_t status = 0;
  uint32_t mode = 0;
  uint8_t prescaler = 0;
  uint8_t fnHigh = 0;
  uint32_t timerA = 0, timerACount = 0;
  uint32_t timerB = 0, timerBCount = 0;
  int heldSlot[2] = {-1, -1};   // -2: unknown after a state load; ask the event timer
  uint32_t lfoCnt = 0, lfoInc = 0;
  uint32_t egTimer = 0, egTimerAdd = 0;
  uint32_t egCnt = 0;
  uint32_t ch3Fnum[3] = {};     // special-mode block/fnum: registers 0xA8, 0xA9, 0xAA
  uint8_t ch3High = 0;
  uint8_t ch3Kc[3] = {};
  Channel ch[6];
  Ssg ssg;
  AdpcmA a[6];
  uint8_t adpcmATl = 63;
  AdpcmB b;
  uint8_t adpcmStatus = 0;
  int lastPmStep = -1;
  const uint8_t* rom = nullptr;
  uint32_t romSize = 0;
  const uint8_t* romB = nullptr;
  uint32_t romBSize = 0;
};

Chip g;

// ---- tables -----------------------------------------------------------------------------
// Attenuations from 832 on (78 dB) are below the total-level table for every phase, so envelopes
// are capped there and the table is padded with silence up to the largest index a capped
// envelope, the AM depth and the sine table can reach: no bounds test per operator.
constexpr uint32_t kEnvCap = kTlTabLen / 8;
constexpr int kTlPadded = 12288;

struct Tables {
  int16_t tl[kTlPadded];
  uint16_t sin[1024];
  uint8_t egInc[64][8];
  uint8_t egShift[64];
  int32_t sl[16];
  int32_t jedi[49 * 16];
  int32_t ssgVol[32];
  int16_t pm[128][8][32];       // fnum offset (in half-fnum units) by fnum >> 4, depth, step
  // rate-dependent
  uint32_t fn[4096];
  int32_t dt[8][32];
  uint32_t lfoFreq[8];
  bool built = false;
};
Tables t;

constexpr uint8_t kKcTable[16] = {0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 3, 3, 3, 3, 3, 3};
constexpr uint8_t kAmsShift[4] = {8, 3, 1, 0};
constexpr int kLfoDiv[8] = {108, 77, 71, 67, 62, 44, 8, 5};
// Detune in published units (clock/144/2^20 Hz) by key code, detune 1-3.
constexpr uint8_t kDetune[4][32] = {
    {0},
    {0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 6, 6, 7, 8, 8, 8, 8},
    {1, 1, 1, 1, 2, 2, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 6, 6, 7, 8, 8, 9, 10, 11, 12, 13, 14, 16, 16, 16, 16},
    {2, 2, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 6, 6, 7, 8, 8, 9, 10, 11, 12, 13, 14, 16, 17, 19, 20, 22, 22, 22, 22}};
// LFO PM offsets (half-fnum units) that fnum bit 10 contributes, by depth and LFO step 0-7; each
// lower fnum bit contributes the same shifted right once more per bit.
constexpr uint8_t kPmBit10[8][8] = {
    {0, 0, 0, 0, 0, 0, 0, 0},      {0, 0, 0, 0, 4, 4, 4, 4},      {0, 0, 0, 4, 4, 4, 8, 8},
    {0, 0, 4, 4, 8, 8, 12, 12},    {0, 0, 4, 8, 8, 8, 12, 16},    {0, 0, 8, 12, 16, 16, 20, 24},
    {0, 0, 16, 24, 32, 32, 40, 48}, {0, 0, 32, 48, 64, 64, 80, 96}};
constexpr int kAdpcmASteps[49] = {
    16, 17, 19, 21, 23, 25, 28, 31, 34, 37, 41, 45, 50, 55, 60, 66, 73, 80, 88, 97, 107, 118, 130, 143, 157,
    173, 190, 209, 230, 253, 279, 307, 337, 371, 408, 449, 494, 544, 598, 658, 724, 796, 876, 963, 1060, 1166,
    1282, 1411, 1552};
constexpr int kAdpcmAAdjust[8] = {-1, -1, -1, -1, 2, 5, 7, 9};
constexpr int kAdpcmBDelta[16] = {1, 3, 5, 7, 9, 11, 13, 15, -1, -3, -5, -7, -9, -11, -13, -15};
constexpr int kAdpcmBScale[16] = {57, 57, 57, 57, 77, 102, 128, 153, 57, 57, 57, 57, 77, 102, 128, 153};

int roundByLowBit(int n) { return (n & 1) ? (n >> 1) + 1 : (n >> 1); }

void buildNoiseJumps();

void buildFixedTables() {
  if (t.built) return;
  buildNoiseJumps();
  for (int x = 0; x < 256; ++x) {
    int m = int(std::floor(65536.0 / std::pow(2.0, (x + 1) / 32.0 / 8.0)));
    int n = roundByLowBit(m >> 4) << 2;
    for (int i = 0; i < kTlRows; ++i) {
      t.tl[x * 2 + i * 512] = int16_t(n >> i);
      t.tl[x * 2 + 1 + i * 512] = int16_t(-(n >> i));
    }
  }
  for (int i = 0; i < 1024; ++i) {
    double m = std::sin((2 * i + 1) * M_PI / 1024.0);
    double o = 8.0 * std::log2(1.0 / std::fabs(m)) * 32.0;
    int n = roundByLowBit(int(2.0 * o));
    t.sin[i] = uint16_t(2 * n + (m < 0 ? 1 : 0));
  }
  for (int i = kTlTabLen; i < kTlPadded; ++i) t.tl[i] = 0;
  // Envelope: rates below 48 step every 2^(11 - rate/4) clocks with one of four 0/1 patterns;
  // from 48 on every clock with the pattern doubled every four rates; 60-63 step by 8.
  static constexpr uint8_t kPattern[4][8] = {
      {0, 1, 0, 1, 0, 1, 0, 1}, {0, 1, 0, 1, 1, 1, 0, 1}, {0, 1, 1, 1, 0, 1, 1, 1}, {0, 1, 1, 1, 1, 1, 1, 1}};
  static constexpr uint8_t kFastPattern[4][8] = {
      {1, 1, 1, 1, 1, 1, 1, 1}, {1, 1, 1, 2, 1, 1, 1, 2}, {1, 2, 1, 2, 1, 2, 1, 2}, {1, 2, 2, 2, 1, 2, 2, 2}};
  for (int r = 0; r < 64; ++r) {
    t.egShift[r] = uint8_t(r < 48 ? 11 - r / 4 : 0);
    for (int k = 0; k < 8; ++k) {
      if (r < 2) t.egInc[r][k] = 0;
      else if (r < 48) t.egInc[r][k] = kPattern[r & 3][k];
      else if (r < 60) t.egInc[r][k] = uint8_t(kFastPattern[r & 3][k] << ((r - 48) >> 2));
      else t.egInc[r][k] = 8;
    }
  }
  for (int i = 0; i < 16; ++i) t.sl[i] = (i == 15 ? 31 : i) * 32;
  for (int s = 0; s < 49; ++s)
    for (int n = 0; n < 16; ++n) {
      int v = (2 * (n & 7) + 1) * kAdpcmASteps[s] / 8;
      t.jedi[s * 16 + n] = (n & 8) ? -v : v;
    }
  double v = 32767.0;
  t.ssgVol[31] = 32767;
  for (int i = 30; i >= 1; --i) {
    v /= 1.188502227;
    t.ssgVol[i] = int32_t(std::lround(v));
  }
  t.ssgVol[0] = 0;
  // PM over 32 LFO steps: 0-7 rising, 8-15 the same falling, 16-31 the negative half; the offset
  // is the sum over fnum bits 4-10.
  for (int f = 0; f < 128; ++f)
    for (int d = 0; d < 8; ++d)
      for (int s = 0; s < 8; ++s) {
        int v = 0;
        for (int b = 0; b < 7; ++b)
          if (f & (1 << b)) v += kPmBit10[d][s] >> (6 - b);
        t.pm[f][d][s] = t.pm[f][d][15 - s] = int16_t(v);
        t.pm[f][d][16 + s] = t.pm[f][d][31 - s] = int16_t(-v);
      }
  static_assert((kEnvCap + 126) * 8 + 4400 <= kTlPadded, "padding covers every index");
  t.built = true;
}

void buildRateTables() {
  for (int i = 0; i < 4096; ++i) t.fn[i] = uint32_t(i * 32.0 * 64.0 * g.freqBase);
  for (int d = 0; d < 4; ++d)
    for (int k = 0; k < 32; ++k) {
      int32_t v = int32_t(kDetune[d][k] * 1024.0 * g.freqBase * 65536.0 / 1048576.0);
      t.dt[d][k] = v;
      t.dt[d + 4][k] = -v;
    }
  for (int i = 0; i < 8; ++i) t.lfoFreq[i] = uint32_t(g.freqBase * 16777216.0 / kLfoDiv[i]);
  g.egTimerAdd = uint32_t(65536.0 * g.freqBase);
  g.ssg.step = uint32_t(double(g.rate) * 0x8000 * 8 / (kVexaYmClock / 4.0));
}

// ---- interrupt and timers -----------------------------------------------------------------
void irqHandler(int state) { z80_set_irq_line(Z80_IRQ_LINE, state ? 1 : 0); }

int resolveSlot(int timer) {
  if (g.heldSlot[timer] == -2) g.heldSlot[timer] = vexaTimerSlotOf(timer);
  return g.heldSlot[timer];
}

void timerHandler(int timer, uint32_t count, double timerBase) {
  int held = resolveSlot(timer);
  if (count != 0 && held < 0) {
    g.heldSlot[timer] = vexaTimerSet(timer, vexaYmTimerCallback, count * timerBase);
  } else if (count == 0 && held >= 0) {
    vexaTimerClear(held);
    g.heldSlot[timer] = -1;
  }
}

void irqUpdateClear() {
  if (g.irqFlag && (g.status & g.irqMask) == 0) {
    g.irqFlag = 0;
    irqHandler(0);
  }
}

void irqUpdateSet() {
  if (!g.irqFlag && (g.status & g.irqMask) != 0) {
    g.irqFlag = 1;
    irqHandler(1);
  }
}

void modeWrite(uint8_t v) {
  if ((g.mode ^ v) & 0xC0) g.ch[2].freqDirty = true;  // channel 3 special mode toggled
  g.mode = v;
  if (v & 0x20) { g.status &= ~2; irqUpdateClear(); }
  if (v & 0x10) { g.status &= ~1; irqUpdateClear(); }
  if (v & 0x02) {
    if (g.timerBCount == 0) { g.timerBCount = (256 - g.timerB) << 4; timerHandler(1, g.timerBCount, kTimerBase); }
  } else if (g.timerBCount != 0) {
    g.timerBCount = 0;
    timerHandler(1, 0, kTimerBase);
  }
  if (v & 0x01) {
    if (g.timerACount == 0) { g.timerACount = 1024 - g.timerA; timerHandler(0, g.timerACount, kTimerBase); }
  } else if (g.timerACount != 0) {
    g.timerACount = 0;
    timerHandler(0, 0, kTimerBase);
  }
}

// ---- FM ----------------------------------------------------------------------------------
void updateRates(Operator& o) {
  auto eff = [&](int r) { return r ? uint8_t(std::min(63, 2 * r + o.ksr)) : uint8_t(0); };
  o.rate[kEgOff] = 0;
  o.rate[kEgAttack] = eff(o.ar);
  o.rate[kEgDecay] = eff(o.d1r);
  o.rate[kEgSustain] = eff(o.d2r);
  o.rate[kEgRelease] = uint8_t(std::min(63, 4 * o.rr + 2 + o.ksr));
}

void keyOn(Channel& c, int s) {
  Operator& o = c.op[s];
  if (o.key) return;
  o.key = 1;
  c.phase[s] = 0;
  o.ssgInv = 0;
  o.ssgHeld = 0;
  o.state = kEgAttack;
  if (o.rate[kEgAttack] >= 62) {  // instant attack
    o.att = 0;
    o.state = o.sl == 0 ? kEgSustain : kEgDecay;
  }
}

void keyOff(Operator& o) {
  if (!o.key) return;
  o.key = 0;
  if (o.state > kEgRelease) {
    if ((o.ssg & 8) && (o.ssgInv ^ ((o.ssg >> 2) & 1)) && o.att < 0x200) o.att = (0x200 - o.att) & 0x3FF;
    o.ssgInv = 0;
    o.state = kEgRelease;
  }
}

void calcChannelFreq(Channel& c, int chIndex, int pmStep) {
  const bool special = chIndex == 2 && (g.mode & 0xC0);
  for (int s = 0; s < 4; ++s) {
    Operator& o = c.op[s];
    uint32_t bf = c.blockFnum;
    uint8_t kc = c.kc;
    if (special && s != S4) {
      int idx = s == S1 ? 1 : (s == S2 ? 2 : 0);  // 0xA9 -> op 1, 0xAA -> op 2, 0xA8 -> op 3
      bf = g.ch3Fnum[idx];
      kc = g.ch3Kc[idx];
    }
    uint8_t ksr = uint8_t(kc >> o.ksShift);
    if (ksr != o.ksr) {
      o.ksr = ksr;
      updateRates(o);
    }
    int block = (bf >> 11) & 7;
    int index = int(bf & 0x7FF) * 2;
    if (c.pms && pmStep >= 0) index += t.pm[(bf & 0x7FF) >> 4][c.pms][pmStep];
    index = std::clamp(index, 0, 4095);
    int32_t fc = int32_t(t.fn[index] >> (7 - block)) + t.dt[o.dt][kc];
    if (fc < 0) fc = 0;
    c.inc[s] = uint32_t((uint64_t(uint32_t(fc)) * o.mul) >> 1);
  }
  c.freqDirty = false;
}

void setKc(uint32_t bf, uint8_t& kc) { kc = uint8_t(((bf >> 11) & 7) << 2 | kKcTable[(bf >> 7) & 15]); }

void writeFm(int r, uint8_t v) {
  int low = r & 0xFF;
  int c = low & 3;
  if (c == 3) return;
  int chIndex = c + (r >= 0x100 ? 3 : 0);
  Channel& ch = g.ch[chIndex];
  Operator& o = ch.op[(low >> 2) & 3];
  switch (low & 0xF0) {
    case 0x30:
      o.dt = (v >> 4) & 7;
      o.mul = (v & 15) ? uint8_t((v & 15) * 2) : 1;
      ch.freqDirty = true;
      break;
    case 0x40: o.tl = uint32_t(v & 0x7F) << 3; break;
    case 0x50:
      o.ksShift = uint8_t(3 - (v >> 6));
      o.ar = v & 0x1F;
      ch.freqDirty = true;  // the key-scale rate follows with the frequency
      updateRates(o);
      break;
    case 0x60:
      ch.amMask[(low >> 2) & 3] = (v & 0x80) ? ~0u : 0;
      o.d1r = v & 0x1F;
      updateRates(o);
      break;
    case 0x70: o.d2r = v & 0x1F; updateRates(o); break;
    case 0x80:
      o.sl = t.sl[v >> 4];
      o.rr = v & 15;
      updateRates(o);
      break;
    case 0x90: o.ssg = v & 0x0F; break;
    case 0xA0:
      switch (low & 0x0C) {
        case 0x00:
          ch.blockFnum = (uint32_t(g.fnHigh & 0x3F) << 8) | v;
          setKc(ch.blockFnum, ch.kc);
          ch.freqDirty = true;
          break;
        case 0x04: g.fnHigh = v & 0x3F; break;
        case 0x08:
          if (r < 0x100) {
            g.ch3Fnum[c] = (uint32_t(g.ch3High & 0x3F) << 8) | v;
            setKc(g.ch3Fnum[c], g.ch3Kc[c]);
            g.ch[2].freqDirty = true;
          }
          break;
        case 0x0C:
          if (r < 0x100) g.ch3High = v & 0x3F;
          break;
      }
      break;
    case 0xB0:
      if ((low & 0x0C) == 0) {
        ch.fb = (v >> 3) & 7;
        ch.alg = v & 7;
      } else if ((low & 0x0C) == 4) {
        ch.panL = (v & 0x80) ? ~0u : 0;
        ch.panR = (v & 0x40) ? ~0u : 0;
        ch.ams = kAmsShift[(v >> 4) & 3];
        ch.pms = v & 7;
        ch.freqDirty = true;
      }
      break;
    default: break;
  }
}

void keyOnOff(uint8_t v) {
  if ((v & 3) == 3) return;
  int chIndex = (v & 3) + ((v & 4) ? 3 : 0);
  Channel& ch = g.ch[chIndex];
  if (ch.freqDirty) calcChannelFreq(ch, chIndex, ch.pms ? g.lastPmStep : -1);  // fresh key-scale rates
  static constexpr int kSlot[4] = {S1, S2, S3, S4};  // bits 4-7 key operators 1-4
  for (int i = 0; i < 4; ++i) {
    if (v & (0x10 << i)) keyOn(ch, kSlot[i]);
    else keyOff(ch.op[kSlot[i]]);
  }
}

void writeModeReg(int r, uint8_t v) {
  switch (r) {
    case 0x22:
      g.lfoInc = (v & 8) ? t.lfoFreq[v & 7] : 0;
      if (!g.lfoInc) g.lfoCnt = 0;
      // The vibrato's current offset goes (or comes) with the LFO, also for a key on before the
      // next generate.
      g.lastPmStep = g.lfoInc ? int((g.lfoCnt >> 24) & 127) >> 2 : -1;
      for (auto& c : g.ch)
        if (c.pms) c.freqDirty = true;
      break;
    case 0x24: g.timerA = (g.timerA & 0x003) | (uint32_t(v) << 2); break;
    case 0x25: g.timerA = (g.timerA & 0x3FC) | (v & 3); break;
    case 0x26: g.timerB = v; break;
    case 0x27: modeWrite(v); break;
    case 0x28: keyOnOff(v); break;
    default: break;
  }
}

// One envelope clock. Returns whether the attenuation or the state changed.
// `tz`: trailing zero bits of the envelope counter; a rate with shift sh steps when tz >= sh.
inline bool egStep(Operator& o, uint32_t cnt, int tz) {
  if (o.state == kEgOff) return false;
  const int rate = o.rate[o.state];
  const int sh = t.egShift[rate];
  const bool tick = sh <= tz;
  if (!tick && !(o.ssg & 8) && !(o.state == kEgDecay && o.att >= o.sl)) return false;
  const int inc = tick ? t.egInc[rate][(cnt >> sh) & 7] : 0;
  switch (o.state) {
    case kEgAttack:
      if (rate >= 62) {  // instant, as at key on
        o.att = 0;
        o.state = kEgDecay;
        break;
      }
      if (!inc) return false;
      o.att += (~o.att * inc) >> 4;
      if (o.att <= 0) {
        o.att = 0;
        o.state = kEgDecay;
      }
      break;
    case kEgDecay:
    case kEgSustain:
      if (o.ssg & 8) {
        if (!o.ssgHeld) o.att += inc * 4;
        if (o.att >= 0x200 && !o.ssgHeld) {
          if (o.ssg & 1) {  // hold at the end level, inverted once when alternating
            if (o.ssg & 2) o.ssgInv ^= 1;
            o.ssgHeld = 1;
            o.att = 0x200;
          } else if (o.ssg & 2) {  // alternate: turn round and run the decay again
            o.ssgInv ^= 1;
            o.att = 0;
          } else {                 // repeat: back to the start through the attack
            o.att = 0x200;
            o.state = kEgAttack;
            break;
          }
        }
      } else {
        o.att += inc;
      }
      if (o.state == kEgDecay && o.att >= o.sl) o.state = kEgSustain;
      if (o.att > kEnvQuiet) o.att = kEnvQuiet;
      break;
    default:  // release
      o.att += inc;
      if (o.att >= kEnvQuiet) {
        o.att = kEnvQuiet;
        o.state = kEgOff;
      }
      break;
  }
  return true;
}

inline void refreshEnv(Channel& c, int s) {
  const Operator& o = c.op[s];
  uint32_t e = uint32_t(o.att);
  if ((o.ssg & 8) && o.state > kEgRelease) {
    if (o.ssgInv ^ ((o.ssg >> 2) & 1)) e = e >= 0x200 ? 0 : 0x200 - e;
    else if (e >= 0x200) e = kEnvQuiet;
  }
  c.envBase[s] = std::min(e + o.tl, kEnvCap);
}


// The four operators' phases and envelopes of a channel as one vector each, so that a sample's
// phase steps and AM-adjusted envelopes are one operation for all four.
typedef uint32_t U32x4 __attribute__((vector_size(16)));

inline U32x4 loadX4(const uint32_t* p) {
  U32x4 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline void storeX4(uint32_t* p, U32x4 v) { std::memcpy(p, &v, sizeof v); }

// A chunk's running copy of a channel's per-sample values, kept out of the channel record so that
// the output stores cannot make the compiler reload them for every sample.
struct Voice {
  U32x4 phase, inc, env, amMask;
  int32_t out0, out1;
  uint32_t ams;
  int fb;
};

inline Voice voiceOf(const Channel& c) {
  return Voice{loadX4(c.phase), loadX4(c.inc), loadX4(c.envBase), loadX4(c.amMask), c.out[0], c.out[1], c.ams, c.fb};
}

inline void storeVoice(const Voice& v, Channel& c) {
  storeX4(c.phase, v.phase);
  c.out[0] = v.out0;
  c.out[1] = v.out1;
}

// Operator output from the phase's sine index and the envelope's table row.
inline int32_t opOut(uint32_t sinIndex, uint32_t envRow, int32_t mod) {
  return t.tl[envRow + t.sin[(sinIndex + uint32_t(mod)) & 1023]];
}

// One sample of a channel with its algorithm fixed at compile time (the chunk loop picks it once).
template <int ALG>
[[gnu::always_inline]] inline int32_t channelCalc(Voice& c, uint32_t amValue) {
  const uint32_t am = amValue >> c.ams;
  const U32x4 pv = c.phase >> 16;
  c.phase += c.inc;
  const U32x4 ev = (c.env + (c.amMask & am)) << 3;
  uint32_t p[4], e[4];
  storeX4(p, pv);
  storeX4(e, ev);
  const auto opCalc = [&](int s, int32_t mod) { return opOut(p[s], e[s], mod); };
  int32_t fbMod = c.fb ? (c.out0 + c.out1) >> (10 - c.fb) : 0;
  int32_t o1 = opCalc(S1, fbMod);
  c.out1 = c.out0;
  c.out0 = o1;
  int32_t o2, o3;
  if constexpr (ALG == 0) {
    o2 = opCalc(S2, o1 >> 1);
    o3 = opCalc(S3, o2 >> 1);
    return opCalc(S4, o3 >> 1);
  } else if constexpr (ALG == 1) {
    o2 = opCalc(S2, 0);
    o3 = opCalc(S3, (o1 + o2) >> 1);
    return opCalc(S4, o3 >> 1);
  } else if constexpr (ALG == 2) {
    o2 = opCalc(S2, 0);
    o3 = opCalc(S3, o2 >> 1);
    return opCalc(S4, (o1 + o3) >> 1);
  } else if constexpr (ALG == 3) {
    o2 = opCalc(S2, o1 >> 1);
    o3 = opCalc(S3, 0);
    return opCalc(S4, (o2 + o3) >> 1);
  } else if constexpr (ALG == 4) {
    o2 = opCalc(S2, o1 >> 1);
    o3 = opCalc(S3, 0);
    return o2 + opCalc(S4, o3 >> 1);
  } else if constexpr (ALG == 5) {
    return opCalc(S2, o1 >> 1) + opCalc(S3, o1 >> 1) + opCalc(S4, o1 >> 1);
  } else if constexpr (ALG == 6) {
    return opCalc(S2, o1 >> 1) + opCalc(S3, 0) + opCalc(S4, 0);
  } else {
    return o1 + opCalc(S2, 0) + opCalc(S3, 0) + opCalc(S4, 0);
  }
}

// ---- SSG ---------------------------------------------------------------------------------
void ssgVolumeUpdate(int i) {
  uint8_t v = g.regs[8 + i];
  g.ssg.envelope[i] = (v & 0x10) ? 1 : 0;
  int level = v & 0x0F;
  g.ssg.vol[i] = level ? t.ssgVol[2 * level + 1] : 0;
}

void setPeriod(int32_t& period, int32_t& count, int32_t value) {
  int32_t old = period;
  period = value;
  count += period - old;
  if (count <= 0) count = 1;
}

void writeSsg(int r, uint8_t v) {
  Ssg& s = g.ssg;
  const int32_t step = int32_t(s.step);
  switch (r) {
    case 0: case 1: case 2: case 3: case 4: case 5: {
      int i = r >> 1;
      int32_t p = (((g.regs[2 * i + 1] & 0x0F) << 8) | g.regs[2 * i]) * step;
      setPeriod(s.period[i], s.count[i], p ? p : step);
      break;
    }
    case 6: {
      int32_t p = (v & 0x1F) * step;
      setPeriod(s.periodN, s.countN, p ? p : step);
      break;
    }
    case 8: case 9: case 10: ssgVolumeUpdate(r - 8); break;
    case 11: case 12: {
      int32_t p = ((g.regs[12] << 8) | g.regs[11]) * step;
      setPeriod(s.periodE, s.countE, p ? p : std::max(1, step / 2));
      break;
    }
    case 13:
      s.attack = (v & 4) ? 0x1F : 0;
      if (v & 8) {
        s.hold = v & 1;
        s.alternate = (v & 2) ? 1 : 0;
      } else {
        s.hold = 1;
        s.alternate = s.attack ? 1 : 0;
      }
      s.countE = s.periodE;
      s.countEnv = 0x1F;
      s.holding = 0;
      break;
    default: break;  // 7 is read where it is used; 14 and 15 are only stored
  }
}

void ssgReset() {
  g.ssg.rng = 1;
  g.ssg.output[0] = g.ssg.output[1] = g.ssg.output[2] = 0;
  g.ssg.outputN = 0xFF;
  for (int r = 0; r < 14; ++r) {
    g.regs[r] = 0;
    writeSsg(r, 0);
  }
}

// Time (0..span) a tone output was high during `span` counter units.
[[gnu::always_inline]] inline int32_t toneArea(int32_t& count, uint8_t& output, int32_t period, int32_t span) {
  if (count > span) {  // no edge inside the span, as for most samples of an audible tone
    count -= span;
    return output ? span : 0;
  }
  int32_t vol = output ? count : 0;
  count -= span;
  while (count <= 0) {
    count += period;
    if (count > 0) {
      output ^= 1;
      if (output) vol += period;
      break;
    }
    count += period;
    vol += period;
  }
  if (output) vol -= count;
  return vol;
}

// The mixer register decoded once per generate call (it cannot change inside one).
struct SsgMix {
  uint8_t r7;
  uint8_t gated;     // channels whose noise is enabled: split where the noise output changes
  uint8_t constant;  // tone and noise off: high for the whole sample
};

SsgMix ssgMix() {
  SsgMix m{g.regs[7], 0, 0};
  for (int i = 0; i < 3; ++i) {
    // A channel at fixed volume 0 adds nothing: its noise gate need not split the sample; only
    // its tone counter (when the tone is on) must go on as before.
    const bool muted = !g.ssg.envelope[i] && g.ssg.vol[i] == 0;
    if (!(m.r7 & (0x08 << i)) && !muted) m.gated |= uint8_t(1 << i);
    else if (m.r7 & (1 << i)) m.constant |= uint8_t(1 << i);
  }
  return m;
}

// With no channel gated the noise is not heard in the call: ssgChunk moves it on afterwards.
template <bool GATED>
[[gnu::always_inline]] inline int32_t ssgCalc(Ssg& s, const SsgMix& m) {
  const uint8_t r7 = m.r7;
  const uint8_t gated = m.gated;
  int32_t area[3] = {0, 0, 0};
#pragma GCC unroll 3
  for (int i = 0; i < 3; ++i) {
    if (gated & (1 << i)) continue;
    area[i] = (m.constant & (1 << i)) ? 0x8000 : toneArea(s.count[i], s.output[i], s.period[i], 0x8000);
  }
  if constexpr (GATED) {
    auto noiseStep = [&s]() {
      if ((s.rng + 1) & 2) s.outputN ^= 0xFF;
      if (s.rng & 1) s.rng ^= 0x24000;
      s.rng >>= 1;
      s.countN += s.periodN;
    };
    // A gated channel hears the noise output itself (its noise bit in r7 is clear): one tally of
    // the time the noise is high serves every gated channel whose tone is off.
    const uint8_t toneGated = uint8_t(gated & ~r7 & 7);
    int32_t left = 0x8000, noiseHigh = 0;
    do {
      int32_t span = std::min(s.countN, left);
      const bool high = s.outputN != 0;
      if (high) noiseHigh += span;
#pragma GCC unroll 3
      for (int i = 0; i < 3; ++i) {
        if (!(toneGated & (1 << i))) continue;
        if (high) area[i] += toneArea(s.count[i], s.output[i], s.period[i], span);
        else toneArea(s.count[i], s.output[i], s.period[i], span);
      }
      s.countN -= span;
      if (s.countN <= 0) noiseStep();
      left -= span;
    } while (left > 0);
#pragma GCC unroll 3
    for (int i = 0; i < 3; ++i)
      if (gated & r7 & (1 << i)) area[i] = noiseHigh;  // tone off: high whenever the noise is
  }

  if (!s.holding) {
    s.countE -= 0x8000;
    while (s.countE <= 0) {
      s.countE += s.periodE;
      if (s.holding) continue;
      if (--s.countEnv < 0) {
        if (s.hold) {
          if (s.alternate) s.attack ^= 0x1F;
          s.holding = 1;
          s.countEnv = 0;
        } else {
          if (s.alternate && (s.countEnv & 0x20)) s.attack ^= 0x1F;
          s.countEnv &= 0x1F;
        }
      }
    }
  }
  const int32_t envVol = t.ssgVol[(s.countEnv ^ s.attack) & 0x1F];
  uint32_t sum = 0;
#pragma GCC unroll 3
  for (int i = 0; i < 3; ++i) sum += uint32_t(area[i]) * uint32_t(s.envelope[i] ? envVol : s.vol[i]);
  return int32_t(sum / 0x18000);
}

// The noise generator is linear over its bits, and so is the test that flips its output, so
// 2^j steps at once are a fixed map: where each bit goes, and a mask whose parity with the
// starting bits says whether the output flips an odd number of times on the way.
struct NoiseJump {
  uint32_t to[32];
  uint32_t flipMask;
};
NoiseJump g_noiseJump[31];

uint32_t mapBits(const uint32_t* to, uint32_t x) {
  uint32_t r = 0;
  for (; x; x &= x - 1) r ^= to[__builtin_ctz(x)];
  return r;
}

void buildNoiseJumps() {
  NoiseJump& one = g_noiseJump[0];
  for (int b = 0; b < 32; ++b) {
    const uint32_t x = 1u << b;
    one.to[b] = ((x & 1) ? x ^ 0x24000 : x) >> 1;
  }
  one.flipMask = 3;  // the output flips when bits 0 and 1 differ
  for (int j = 1; j < 31; ++j) {
    const NoiseJump& half = g_noiseJump[j - 1];
    NoiseJump& next = g_noiseJump[j];
    next.flipMask = 0;
    for (int b = 0; b < 32; ++b) {
      next.to[b] = mapBits(half.to, half.to[b]);
      const uint32_t flips = ((half.flipMask >> b) & 1) ^ (__builtin_popcount(half.flipMask & half.to[b]) & 1);
      next.flipMask |= flips << b;
    }
  }
}

// What n samples of counting do to the noise: the steps it takes, all at once.
void noiseRun(Ssg& s, int n) {
  int64_t count = int64_t(s.countN) - int64_t(n) * 0x8000;
  if (count > 0) {
    s.countN = int32_t(count);
    return;
  }
  const int64_t steps = -count / s.periodN + 1;
  s.countN = int32_t(count + steps * s.periodN);
  for (int j = 0; j < 31 && (steps >> j); ++j) {
    if (!((steps >> j) & 1)) continue;
    const NoiseJump& jump = g_noiseJump[j];
    if (__builtin_popcount(s.rng & jump.flipMask) & 1) s.outputN ^= 0xFF;
    s.rng = mapBits(jump.to, s.rng);
  }
}

void ssgChunk(const SsgMix& m, int32_t* out, int n) {
  Ssg s = g.ssg;
  if (m.gated) {
    for (int i = 0; i < n; ++i) out[i] = ssgCalc<true>(s, m);
  } else {
    for (int i = 0; i < n; ++i) out[i] = ssgCalc<false>(s, m);
    noiseRun(s, n);
  }
  g.ssg = s;
}

// ---- ADPCM -------------------------------------------------------------------------------
// frequency base x n, from the exact ratio so that whole steps stay whole
uint32_t rateStep(double n) { return g.rate ? uint32_t(double(kVexaYmClock) * n / (144.0 * g.rate)) : 0; }
uint32_t adpcmAStep() { return rateStep(65536.0 / 3.0); }

void adpcmAVolume(AdpcmA& ch) {
  int v = ch.il + g.adpcmATl;
  if (v < 63) {
    ch.volMul = 15 - (v & 7);
    ch.volShift = (v >> 3) + 1;
  } else {
    ch.volMul = 0;
    ch.volShift = 0;
  }
}

void writeAdpcmA(int r, uint8_t v) {
  int low = r & 0xFF;
  if (low == 0x00) {
    for (int i = 0; i < 6; ++i) {
      if (!(v & (1 << i))) continue;
      AdpcmA& ch = g.a[i];
      if (v & 0x80) {
        ch.flag = 0;
      } else {
        ch.step = adpcmAStep();
        ch.addr = (ch.start * 2) & kAddrMask;
        ch.frac = 0;
        ch.acc = 0;
        ch.stepIdx = 0;
        ch.out = 0;
        ch.flag = (g.rom && g.romSize && ch.start < g.romSize) ? 1 : 0;
      }
    }
  } else if (low == 0x01) {
    g.adpcmATl = uint8_t(~v & 0x3F);
    for (auto& ch : g.a) adpcmAVolume(ch);
  } else if (low >= 0x08 && low <= 0x0D) {
    AdpcmA& ch = g.a[low - 0x08];
    ch.il = uint8_t(~v & 0x1F);
    ch.route = v >> 6;
    adpcmAVolume(ch);
  } else if (low >= 0x10 && low <= 0x2D && (low & 7) < 6) {
    int i = low & 7;
    AdpcmA& ch = g.a[i];
    ch.start = ((uint32_t(g.regs[0x118 + i]) << 8) | g.regs[0x110 + i]) << 8;
    ch.end = (((uint32_t(g.regs[0x128 + i]) << 8) | g.regs[0x120 + i]) << 8) | 0xFF;
  }
}

void writeAdpcmB(int r, uint8_t v) {
  AdpcmB& b = g.b;
  switch (r) {
    case 0x10:
      b.portState = uint8_t((v & 0xD1) | 0x20);
      if (v & 0x80) {
        b.frac = 0;
        b.acc = b.prevAcc = 0;
        b.stepSize = 127;
        b.out = 0;
        b.data = 0;
      }
      // The rest holds for every write, with or without start: the reset bit alone stops the
      // unit and raises its end flag.
      b.addr = (b.start * 2) & kAddrMask;
      if (g.romB && g.romBSize) {
        if (b.end >= g.romBSize) b.end = g.romBSize - 1;
        if (b.start < g.romBSize) {
          if (v & 1) {
            b.portState = 0;
            if (b.endFlagBit) g.adpcmStatus |= b.endFlagBit;
          }
        } else {
          b.portState = 0;
        }
      } else {
        b.portState = 0;
      }
      break;
    case 0x11:
      b.route = v >> 6;
      b.control2 = v | 1;
      break;
    case 0x12: case 0x13:
      b.start = ((uint32_t(g.regs[0x13]) << 8) | g.regs[0x12]) << 8;
      break;
    case 0x14: case 0x15:
      b.end = (((uint32_t(g.regs[0x15]) << 8) | g.regs[0x14]) << 8) + 255;
      break;
    case 0x19: case 0x1A:
      b.step = rateStep((g.regs[0x1A] << 8) | g.regs[0x19]);
      break;
    case 0x1B:
      if (b.volume) b.out = int32_t(int64_t(b.out) * v / b.volume);
      b.volume = v;
      break;
    default: break;
  }
}

void flagControl(uint8_t v) {
  for (int i = 0; i < 6; ++i) g.a[i].maskBit = (v & (1 << i)) ? 0 : uint8_t(1 << i);
  g.b.endFlagBit = (v & 0x80) ? 0 : 0x80;
  g.adpcmStatus &= uint8_t(~v);
}

// One output sample of a playing channel; returns its output (the channel may stop in it).
inline int32_t adpcmACalc(AdpcmA& ch) {
  ch.frac += ch.step;
  bool decoded = false;
  while (ch.frac >= 0x10000) {
    ch.frac -= 0x10000;
    const uint32_t byte = ch.addr >> 1;
    // Reaching the end address, or the end of the sample image, ends the sample.
    if ((ch.addr & 0x1FFFFF) == ((ch.end * 2) & 0x1FFFFF) || byte >= g.romSize) {
      ch.flag = 0;
      g.adpcmStatus |= ch.maskBit;
      break;
    }
    int nib;
    if (!(ch.addr & 1)) {
      ch.data = g.rom[byte];
      nib = ch.data >> 4;
    } else {
      nib = ch.data & 0x0F;
    }
    ch.addr = (ch.addr + 1) & kAddrMask;
    ch.acc += t.jedi[ch.stepIdx + nib];
    ch.acc = ((ch.acc + 2048) & 0xFFF) - 2048;
    ch.stepIdx = std::clamp(ch.stepIdx + kAdpcmAAdjust[nib & 7] * 16, 0, 768);
    decoded = true;
  }
  if (decoded) ch.out = ((ch.acc * ch.volMul) >> ch.volShift) & ~3;
  return ch.out;
}

// One output sample while playing; returns the output, 0 when the sample ends in it.
inline int32_t adpcmBCalc() {
  AdpcmB& b = g.b;
  b.frac += b.step;
  while (b.frac >= 0x10000) {
    b.frac -= 0x10000;
    if (b.addr == uint64_t(b.limit) * 2) b.addr = 0;
    bool stop = false;
    if (b.addr == ((b.end * 2) & kAddrMask)) {
      if (!(b.portState & 0x10) || b.start >= g.romBSize) {
        stop = true;
      } else {  // repeat: this step only goes back to the start
        b.addr = (b.start * 2) & kAddrMask;
        b.acc = b.prevAcc = 0;
        b.stepSize = 127;
        continue;
      }
    }
    // Never read beyond the sample image: running off it ends the sample.
    if (stop || (b.addr >> 1) >= g.romBSize) {
      if (b.endFlagBit) g.adpcmStatus |= b.endFlagBit;
      b.portState = 0;
      b.out = 0;
      return 0;
    }
    int nib;
    if (!(b.addr & 1)) {
      b.data = g.romB[b.addr >> 1];
      nib = b.data >> 4;
    } else {
      nib = b.data & 0x0F;
    }
    b.addr = (b.addr + 1) & kAddrMask;
    b.prevAcc = b.acc;
    b.acc = std::clamp(b.acc + kAdpcmBDelta[nib] * b.stepSize / 8, -32768, 32767);
    b.stepSize = std::clamp(b.stepSize * kAdpcmBScale[nib] / 64, 127, 24576);
  }
  int64_t interp = (int64_t(b.frac) * b.acc + int64_t(0x10000 - b.frac) * b.prevAcc) >> 16;
  b.out = int32_t(interp * b.volume);
  return b.out;
}

// ---- little-endian helpers for the state section ------------------------------------------
void put32(uint8_t* p, uint32_t v) { for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i)); }
uint32_t get32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }
int32_t gets32(const uint8_t* p) { return int32_t(get32(p)); }

constexpr int kChanOff = 544;
constexpr int kCh3Off = 904;
constexpr int kAdpcmAOff = 924;
constexpr int kAdpcmBOff = 1068;

// The section's reserved bytes (zero in the plain layout) carry the counters the layout leaves
// out, so that a loaded state continues bit for bit. Marker byte 0: plain layout.
constexpr int kExtMarker = 1;
constexpr int kExtLen = 24 * 3 + 2 + 6 * 2 + 4;

// The section's frequency words are the rate-adjusted ones (what the phase increments start
// from); the block/fnum behind them travels in the extension, or comes from the register image.
uint32_t freqWord(uint32_t bf) { return t.fn[(bf & 0x7FF) * 2] >> (7 - ((bf >> 11) & 7)); }
uint32_t imageBlockFnum(int lowReg, int highReg) {
  return (uint32_t(g.regs[highReg] & 0x3F) << 8) | g.regs[lowReg];
}

int extOffset(int i) {
  if (i < 72) {
    int op = i / 3;
    return kChanOff + (op / 4) * 60 + 12 + (op % 4) * 12 + 5 + i % 3;
  }
  i -= 72;
  if (i < 2) return 922 + i;
  i -= 2;
  if (i < 12) return kAdpcmAOff + (i / 2) * 24 + 2 + i % 2;
  i -= 12;
  return 1092 + i;
}

void saveExtension(uint8_t* out) {
  uint8_t e[kExtLen] = {};
  int n = 0;
  auto p8 = [&](uint32_t v) { e[n++] = uint8_t(v); };
  auto p32 = [&](uint32_t v) { for (int k = 0; k < 4; ++k) p8(v >> (8 * k)); };
  p8(kExtMarker);
  p32(g.egCnt);
  p32(g.egTimer);
  p32(g.lfoCnt);
  const Ssg& s = g.ssg;
  for (int i = 0; i < 3; ++i) p32(uint32_t(s.count[i]));
  p32(uint32_t(s.countN));
  p32(uint32_t(s.countE));
  p8(uint32_t(s.countEnv));
  p32(s.rng);
  p8(s.output[0] | s.output[1] << 1 | s.output[2] << 2 | (s.outputN ? 8 : 0) | s.holding << 4 |
     (s.attack ? 0x20 : 0));
  for (auto& c : g.ch)
    for (auto& o : c.op) p8(o.ssgInv | o.ssgHeld << 1 | o.key << 2);
  auto p16 = [&](uint32_t v) { p8(v); p8(v >> 8); };
  for (auto& c : g.ch) p16(c.blockFnum);
  for (uint32_t bf : g.ch3Fnum) p16(bf);
  for (int i = 0; i < kExtLen; ++i) out[extOffset(i)] = e[i];
}

bool checkExtension(const uint8_t* in) {
  uint8_t marker = in[extOffset(0)];
  if (marker == 0) return true;
  if (marker != kExtMarker) return false;
  // countEnv at byte 1 + 12 + 20 = 33
  return in[extOffset(33)] <= 31;
}

void loadExtension(const uint8_t* in) {
  uint8_t e[kExtLen];
  for (int i = 0; i < kExtLen; ++i) e[i] = in[extOffset(i)];
  int n = 1;
  auto g8 = [&]() { return e[n++]; };
  auto g32 = [&]() { uint32_t v = 0; for (int k = 0; k < 4; ++k) v |= uint32_t(g8()) << (8 * k); return v; };
  g.egCnt = g32();
  g.egTimer = g32() % kEgOverflow;
  g.lfoCnt = g32();
  Ssg& s = g.ssg;
  auto clampCount = [](uint32_t v, int32_t period) {
    return int32_t(std::clamp<int64_t>(int32_t(v), 1, std::max<int32_t>(1, period)));
  };
  // A disabled tone's counter runs up to 0x8000 units past its period (see vexaYmUpdate).
  for (int i = 0; i < 3; ++i) s.count[i] = clampCount(g32(), s.period[i] + 0x8000);
  s.countN = clampCount(g32(), s.periodN);
  s.countE = clampCount(g32(), s.periodE);
  s.countEnv = g8() & 0x1F;
  s.rng = g32() & 0x1FFFF;
  if (!s.rng) s.rng = 1;
  uint8_t f = g8();
  for (int i = 0; i < 3; ++i) s.output[i] = (f >> i) & 1;
  s.outputN = (f & 8) ? 0xFF : 0;
  s.holding = (f >> 4) & 1;
  s.attack = (f & 0x20) ? 0x1F : 0;
  for (auto& c : g.ch)
    for (auto& o : c.op) {
      uint8_t b = g8();
      o.ssgInv = b & 1;
      o.ssgHeld = (b >> 1) & 1;
      o.key = (b >> 2) & 1;
    }
  auto g16 = [&]() { uint32_t v = g8(); return (v | uint32_t(g8()) << 8) & 0x3FFF; };
  for (auto& c : g.ch) {
    c.blockFnum = g16();
    setKc(c.blockFnum, c.kc);
  }
  for (int i = 0; i < 3; ++i) {
    g.ch3Fnum[i] = g16();
    setKc(g.ch3Fnum[i], g.ch3Kc[i]);
  }
}

}  // namespace

void vexaYmInit(int sampleRate) {
  vexaTimerFreeAll();
  vexaTimerSetRestoreCallback(vexaYmTimerCallback);
  // 0 means no sound (generate writes silence); other rates are kept where every counter step
  // stays finite and fits its field.
  g.rate = sampleRate > 0 ? std::clamp(sampleRate, 1000, 384000) : 0;
  g.heldSlot[0] = g.heldSlot[1] = -1;
  buildFixedTables();
  vexaYmReset();
}

void vexaYmReset() {
  buildFixedTables();
  g.freqBase = g.rate ? double(kVexaYmClock) / g.rate / 144.0 : 0.0;
  buildRateTables();
  ssgReset();
  g.irqMask = 3;
  g.busyExpiry = 0;
  modeWrite(0x30);
  g.egTimer = 0;
  g.egCnt = 0;
  g.status = 0;
  if (g.irqFlag) {
    g.irqFlag = 0;
    irqHandler(0);
  }
  g.mode = 0;
  g.timerA = g.timerACount = g.timerB = g.timerBCount = 0;
  g.lfoCnt = g.lfoInc = 0;
  g.lastPmStep = -1;
  for (auto& c : g.ch) {
    for (auto& o : c.op) {
      o.att = kEnvQuiet;
      o.state = kEgOff;
      o.key = 0;
      o.ssgInv = o.ssgHeld = 0;
    }
    c.out[0] = c.out[1] = 0;
  }
  for (int part = 0; part < 2; ++part) {
    for (int r = 0xB6; r >= 0xB4; --r) {
      g.regs[part * 0x100 + r] = 0xC0;
      writeFm(part * 0x100 + r, 0xC0);
    }
    for (int r = 0xB2; r >= 0x30; --r) {
      g.regs[part * 0x100 + r] = 0;
      writeFm(part * 0x100 + r, 0);
    }
  }
  g.adpcmATl = 63;
  for (int i = 0; i < 6; ++i) {
    g.a[i].flag = 0;
    g.a[i].route = 3;
    g.a[i].maskBit = uint8_t(1 << i);
    adpcmAVolume(g.a[i]);
  }
  g.adpcmStatus = 0;
  g.b = AdpcmB{};
  for (auto& c : g.ch) c.freqDirty = true;
}

int vexaYmWrite(int port, uint8_t value) {
  switch (port & 3) {
    case 0: g.addrLatch = value; g.partFlag = 0; break;
    case 1: {
      if (g.partFlag != 0) break;
      int r = g.addrLatch;
      g.regs[r] = value;
      if (r < 0x10) writeSsg(r, value);
      else if ((r >= 0x10 && r <= 0x15) || (r >= 0x19 && r <= 0x1B)) writeAdpcmB(r, value);
      else if (r == 0x1C) flagControl(value);
      else if (r < 0x20) {}
      else if (r < 0x30) writeModeReg(r, value);
      else writeFm(r, value);
      break;
    }
    case 2: g.addrLatch = value; g.partFlag = 1; break;
    case 3: {
      if (g.partFlag != 1) break;
      int r = 0x100 + g.addrLatch;
      g.regs[r] = value;
      if (g.addrLatch < 0x30) writeAdpcmA(r, value);
      else writeFm(r, value);
      break;
    }
  }
  return g.irqFlag;
}

uint8_t vexaYmRead(int port) {
  switch (port & 3) {
    case 0: return g.status & 0x83;
    case 1:
      if (g.addrLatch <= 13) return g.regs[g.addrLatch];
      return g.addrLatch == 0xFF ? 1 : 0;
    case 2: return g.adpcmStatus;
    default: return 0;
  }
}

void vexaYmTimerOver(int timer) {
  if (timer == 1) {
    if (g.mode & 0x08) {
      g.status |= 2;
      irqUpdateSet();
    }
    g.timerBCount = (256 - g.timerB) << 4;
    timerHandler(1, g.timerBCount, kTimerBase);
  } else if (timer == 0) {
    if (g.mode & 0x04) {
      g.status |= 1;
      irqUpdateSet();
    }
    g.timerACount = 1024 - g.timerA;
    timerHandler(0, g.timerACount, kTimerBase);
    if (g.mode & 0x80) {  // CSM: key on every operator of channel 3 that is off
      for (int s = 0; s < 4; ++s)
        if (!g.ch[2].op[s].key) keyOn(g.ch[2], s);
    }
  }
}

void vexaYmTimerCallback(int timer) {
  if (timer != 0 && timer != 1) return;  // a slot from a foreign or damaged state
  g.heldSlot[timer] = -1;
  vexaYmTimerOver(timer);
}

namespace {

constexpr int kChunk = 256;

// Per-sample values every FM channel shares within a chunk.
struct ChunkTiming {
  uint32_t am[kChunk];      // LFO AM value
  int16_t pm[kChunk];       // new PM step at this sample, or -1 when it did not change
  uint8_t clocks[kChunk];   // envelope clocks before this sample's output
  uint8_t topTz[kChunk];    // most trailing zero bits among those clocks' counters (0 without clocks)
  uint32_t cnt[kChunk];     // envelope counter before those clocks
};

// One FM channel over a chunk, in the order the chip works per sample: PM frequency change,
// envelope clocks, output. Returns false when the channel went silent (all operators off).
// What an envelope clock can do to a channel: with the counter's trailing zero bits below
// `minShift` and no operator that looks at every clock, a clock changes nothing.
struct EgWatch {
  int minShift = 32;
  bool everyClock = false;
  bool anyOn = false;
};

EgWatch egWatch(const Channel& c) {
  EgWatch w;
  for (const auto& o : c.op) {
    if (o.state == kEgOff) continue;
    w.anyOn = true;
    w.minShift = std::min<int>(w.minShift, t.egShift[o.rate[o.state]]);
    if ((o.ssg & 8) || (o.state == kEgDecay && o.att >= o.sl)) w.everyClock = true;
  }
  return w;
}

template <int ALG>
bool fmChunkAlg(Channel& c, int ci, const ChunkTiming& tm, int n, int32_t* left, int32_t* right) {
  EgWatch w = egWatch(c);
  Voice v = voiceOf(c);
  const uint32_t panL = c.panL, panR = c.panR;
  const bool pms = c.pms != 0;
  bool on = true;
  for (int i = 0; i < n; ++i) {
    if (pms && tm.pm[i] >= 0) {
      calcChannelFreq(c, ci, tm.pm[i]);
      v.inc = loadX4(c.inc);
      w = egWatch(c);  // the key-scale rates may have moved
    }
    // Clocks that no operator looks at are passed over without a visit; a channel with every
    // operator off still stops at its first clock.
    const bool visit = tm.clocks[i] && (w.everyClock || !w.anyOn || tm.topTz[i] >= w.minShift);
    for (int k = 0; visit && k < tm.clocks[i]; ++k) {
      if (!w.anyOn) {  // all four operators off at an envelope clock
        on = false;
        break;
      }
      const uint32_t cnt = tm.cnt[i] + uint32_t(k) + 1;
      const int tz = cnt ? __builtin_ctz(cnt) : 32;
      if (tz < w.minShift && !w.everyClock) continue;
      bool changed = false;
      for (int s = 0; s < 4; ++s) {
        if (egStep(c.op[s], cnt, tz)) {
          refreshEnv(c, s);
          changed = true;
        }
      }
      if (changed) {
        v.env = loadX4(c.envBase);
        w = egWatch(c);
        if (!w.anyOn) {
          on = false;
          break;
        }
      }
    }
    if (!on) break;
    const int32_t out = channelCalc<ALG>(v, tm.am[i]) >> 1;
    left[i] += int32_t(uint32_t(out) & panL);
    right[i] += int32_t(uint32_t(out) & panR);
  }
  storeVoice(v, c);
  return on;
}

// The algorithm register cannot change inside a generate call: pick the loop once per chunk.
bool fmChunk(Channel& c, int ci, const ChunkTiming& tm, int n, int32_t* left, int32_t* right) {
  switch (c.alg & 7) {
    case 0: return fmChunkAlg<0>(c, ci, tm, n, left, right);
    case 1: return fmChunkAlg<1>(c, ci, tm, n, left, right);
    case 2: return fmChunkAlg<2>(c, ci, tm, n, left, right);
    case 3: return fmChunkAlg<3>(c, ci, tm, n, left, right);
    case 4: return fmChunkAlg<4>(c, ci, tm, n, left, right);
    case 5: return fmChunkAlg<5>(c, ci, tm, n, left, right);
    case 6: return fmChunkAlg<6>(c, ci, tm, n, left, right);
    default: return fmChunkAlg<7>(c, ci, tm, n, left, right);
  }
}

}  // namespace

// Each unit runs over a chunk of samples on its own (they share nothing within a sample but the
// ADPCM status, which only gathers bits), then the chunk is mixed: the same samples as working
// sample by sample, with each unit's state kept close while it runs.
void vexaYmUpdate(int frames, int16_t* dest) {
  if (frames <= 0 || !dest) return;
  if (g.rate == 0) {
    std::memset(dest, 0, size_t(frames) * 2 * sizeof(int16_t));
    return;
  }
  static constexpr int kFmChannels[4] = {1, 2, 4, 5};
  // Frequencies and the SSG counters of disabled channels.
  int pmStep = g.lfoInc ? int((g.lfoCnt >> 24) & 127) >> 2 : -1;
  for (int ci : kFmChannels)
    if (g.ch[ci].freqDirty) calcChannelFreq(g.ch[ci], ci, g.ch[ci].pms ? pmStep : -1);
  for (int i = 0; i < 3; ++i)
    if (g.regs[7] & (1 << i)) {
      if (g.ssg.count[i] <= 0x8000) g.ssg.count[i] += 0x8000;
      g.ssg.output[i] = 1;
    }
  for (int ci : kFmChannels)
    for (int s = 0; s < 4; ++s) refreshEnv(g.ch[ci], s);  // registers may have changed since the last call
  // Every call starts with the four FM channels active; one whose operators are all off at an
  // envelope clock stays out for the rest of the call.
  bool fmActive[4] = {true, true, true, true};
  g.lastPmStep = pmStep;
  const SsgMix mix = ssgMix();

  static ChunkTiming tm;
  int32_t fmL[kChunk], fmR[kChunk], ssg[kChunk], aL[kChunk], aR[kChunk], bL[kChunk], bR[kChunk];
  for (int done = 0; done < frames;) {
    const int n = std::min(kChunk, frames - done);
    for (int i = 0; i < n; ++i) {
      tm.am[i] = 0;
      tm.pm[i] = -1;
      if (g.lfoInc) {
        g.lfoCnt += g.lfoInc;
        int pos = int((g.lfoCnt >> 24) & 127);
        tm.am[i] = uint32_t(pos < 64 ? pos * 2 : 126 - (pos - 64) * 2);
        int step = pos >> 2;
        if (step != g.lastPmStep) {
          g.lastPmStep = step;
          tm.pm[i] = int16_t(step);
        }
      }
      tm.cnt[i] = g.egCnt;
      uint8_t clocks = 0;
      g.egTimer += g.egTimerAdd;
      while (g.egTimer >= kEgOverflow) {
        g.egTimer -= kEgOverflow;
        ++g.egCnt;
        ++clocks;
      }
      tm.clocks[i] = clocks;
      int topTz = 0;
      for (uint32_t k = 1; k <= clocks; ++k) {
        const uint32_t cnt = tm.cnt[i] + k;
        topTz = std::max(topTz, cnt ? __builtin_ctz(cnt) : 32);
      }
      tm.topTz[i] = uint8_t(topTz);
    }

    std::fill(fmL, fmL + n, 0);
    std::fill(fmR, fmR + n, 0);
    int lastPm = -1;
    for (int i = 0; i < n; ++i)
      if (tm.pm[i] >= 0) lastPm = tm.pm[i];
    for (int k = 0; k < 4; ++k) {
      Channel& c = g.ch[kFmChannels[k]];
      if (fmActive[k]) {
        Channel local = c;  // a private copy the compiler can keep close while it runs
        fmActive[k] = fmChunk(local, kFmChannels[k], tm, n, fmL, fmR);
        c = local;
      }
      // A silent channel still follows the vibrato, so that its next note starts in step.
      if (!fmActive[k] && lastPm >= 0 && c.pms) calcChannelFreq(c, kFmChannels[k], lastPm);
    }

    ssgChunk(mix, ssg, n);

    std::fill(bL, bL + n, 0);
    std::fill(bR, bR + n, 0);
    for (int i = 0; i < n && (g.b.portState & 0x80); ++i) {
      const int32_t v = adpcmBCalc() >> 9;
      if (g.b.route & 2) bL[i] = v;
      if (g.b.route & 1) bR[i] = v;
    }

    std::fill(aL, aL + n, 0);
    std::fill(aR, aR + n, 0);
    for (auto& chip : g.a) {
      if (!chip.flag) continue;
      AdpcmA ch = chip;
      const int32_t toL = (ch.route & 2) ? -1 : 0, toR = (ch.route & 1) ? -1 : 0;
      for (int i = 0; i < n && ch.flag; ++i) {
        const int32_t v = adpcmACalc(ch);
        aL[i] += v & toL;
        aR[i] += v & toR;
      }
      chip = ch;
    }

    for (int i = 0; i < n; ++i) {
      const int32_t left = aL[i] + bL[i] + ssg[i] + fmL[i];
      const int32_t right = aR[i] + bR[i] + ssg[i] + fmR[i];
      dest[2 * (done + i)] = int16_t(std::clamp(2 * left, -32768, 32767));
      dest[2 * (done + i) + 1] = int16_t(std::clamp(2 * right, -32768, 32767));
    }
    done += n;
  }
}

void vexaYmSetAdpcmImage(const uint8_t* data, uint32_t size) {
  g.rom = data;
  g.romSize = data ? size : 0;
  vexaYmSetAdpcmBImage(data, size);
}

void vexaYmSetAdpcmBImage(const uint8_t* data, uint32_t size) {
  g.romB = data;
  g.romBSize = data ? size : 0;
}

void vexaYmSaveState(uint8_t out[kVexaYmStateSize]) {
  std::memset(out, 0, kVexaYmStateSize);
  std::memcpy(out, g.regs, 512);
  std::memcpy(out + 512, &g.busyExpiry, 8);
  out[520] = g.addrLatch;
  out[521] = g.irqFlag;
  out[522] = g.irqMask;
  out[523] = g.status;
  put32(out + 524, g.mode);
  out[528] = g.prescaler;
  out[529] = g.fnHigh;
  out[530] = uint8_t(g.timerB);
  out[531] = g.b.portState;
  put32(out + 532, g.timerA);
  put32(out + 536, g.timerACount);
  put32(out + 540, g.timerBCount);
  for (int c = 0; c < 6; ++c) {
    uint8_t* p = out + kChanOff + c * 60;
    put32(p, uint32_t(g.ch[c].out[0]));
    put32(p + 4, uint32_t(g.ch[c].out[1]));
    put32(p + 8, freqWord(g.ch[c].blockFnum));
    for (int s = 0; s < 4; ++s) {
      const Operator& o = g.ch[c].op[s];
      uint8_t* q = p + 12 + s * 12;
      put32(q, g.ch[c].phase[s]);
      q[4] = o.state;
      put32(q + 8, uint32_t(o.att));
    }
  }
  for (int i = 0; i < 3; ++i) put32(out + kCh3Off + i * 4, freqWord(g.ch3Fnum[i]));
  out[kCh3Off + 12] = g.ch3High;
  for (int i = 0; i < 3; ++i) out[kCh3Off + 13 + i] = g.ch3Kc[i];
  out[920] = g.partFlag;
  out[921] = g.adpcmStatus;
  for (int i = 0; i < 6; ++i) {
    uint8_t* p = out + kAdpcmAOff + i * 24;
    const AdpcmA& a = g.a[i];
    p[0] = a.flag;
    p[1] = a.data;
    put32(p + 4, a.addr);
    put32(p + 8, a.frac);
    put32(p + 12, uint32_t(a.acc));
    put32(p + 16, uint32_t(a.stepIdx));
    put32(p + 20, uint32_t(a.out));
  }
  uint8_t* p = out + kAdpcmBOff;
  put32(p, g.b.addr);
  put32(p + 4, g.b.frac);
  put32(p + 8, uint32_t(g.b.acc));
  put32(p + 12, uint32_t(g.b.prevAcc));
  put32(p + 16, uint32_t(g.b.stepSize));
  put32(p + 20, uint32_t(g.b.out));
  saveExtension(out);
}

namespace {
bool validState(const uint8_t* in) {
  if (!in) return false;
  double busy;
  std::memcpy(&busy, in + 512, 8);
  if (!std::isfinite(busy)) return false;
  if (in[521] > 1 || in[920] > 1) return false;
  if (get32(in + 524) > 0xFF) return false;
  if (get32(in + 532) > 0x3FF || get32(in + 536) > 1024 || get32(in + 540) > 4096) return false;
  for (int c = 0; c < 6; ++c) {
    const uint8_t* p = in + kChanOff + c * 60;
    int32_t o0 = gets32(p), o1 = gets32(p + 4);
    if (o0 < -16384 || o0 > 16384 || o1 < -16384 || o1 > 16384) return false;
    for (int s = 0; s < 4; ++s) {
      const uint8_t* q = p + 12 + s * 12;
      if (q[4] > kEgAttack || get32(q + 8) > uint32_t(kEnvQuiet)) return false;
    }
  }
  for (int i = 0; i < 3; ++i)
    if (in[kCh3Off + 13 + i] > 31) return false;
  for (int i = 0; i < 6; ++i) {
    const uint8_t* p = in + kAdpcmAOff + i * 24;
    int32_t acc = gets32(p + 12), idx = gets32(p + 16), out = gets32(p + 20);
    if (p[0] > 1 || get32(p + 4) > kAddrMask || get32(p + 8) >= 0x10000) return false;
    if (acc < -2048 || acc > 2047 || idx < 0 || idx > 768 || out < -32768 || out > 32767) return false;
  }
  const uint8_t* p = in + kAdpcmBOff;
  int32_t acc = gets32(p + 8), prev = gets32(p + 12), stepSize = gets32(p + 16), out = gets32(p + 20);
  if (get32(p) > kAddrMask || get32(p + 4) >= 0x10000) return false;
  if (acc < -32768 || acc > 32767 || prev < -32768 || prev > 32767) return false;
  if (stepSize < 127 || stepSize > 24576 || out < -32768 * 255 || out > 32767 * 255) return false;
  return checkExtension(in);
}
}  // namespace

bool vexaYmValidateState(const uint8_t in[kVexaYmStateSize]) { return validState(in); }

bool vexaYmLoadState(const uint8_t in[kVexaYmStateSize]) {
  if (!validState(in)) return false;
  std::memcpy(g.regs, in, 512);
  std::memcpy(&g.busyExpiry, in + 512, 8);
  g.addrLatch = in[520];
  g.irqFlag = in[521];
  g.irqMask = in[522];
  g.status = in[523];
  g.mode = get32(in + 524);
  g.prescaler = in[528];
  g.fnHigh = in[529] & 0x3F;
  g.timerB = in[530];
  g.b.portState = in[531];
  g.timerA = get32(in + 532);
  g.timerACount = get32(in + 536);
  g.timerBCount = get32(in + 540);
  for (int c = 0; c < 6; ++c) {
    const uint8_t* p = in + kChanOff + c * 60;
    Channel& ch = g.ch[c];
    ch.out[0] = gets32(p);
    ch.out[1] = gets32(p + 4);
    const int part = c < 3 ? 0 : 0x100;
    ch.blockFnum = imageBlockFnum(part + 0xA0 + c % 3, part + 0xA4 + c % 3);
    setKc(ch.blockFnum, ch.kc);
    ch.freqDirty = true;
    for (int s = 0; s < 4; ++s) {
      const uint8_t* q = p + 12 + s * 12;
      Operator& o = ch.op[s];
      ch.phase[s] = get32(q);
      o.state = q[4];
      o.att = int32_t(get32(q + 8));
      o.key = o.state >= kEgSustain;
      o.ssgInv = o.ssgHeld = 0;
    }
  }
  for (int i = 0; i < 3; ++i) {
    g.ch3Fnum[i] = imageBlockFnum(0xA8 + i, 0xAC + i);
    setKc(g.ch3Fnum[i], g.ch3Kc[i]);
  }
  g.ch3High = in[kCh3Off + 12] & 0x3F;
  g.partFlag = in[920];
  g.adpcmStatus = in[921];
  for (int i = 0; i < 6; ++i) {
    const uint8_t* p = in + kAdpcmAOff + i * 24;
    AdpcmA& a = g.a[i];
    a.flag = p[0];
    a.data = p[1];
    a.addr = get32(p + 4);
    a.frac = get32(p + 8);
    a.acc = gets32(p + 12);
    a.stepIdx = gets32(p + 16);
    a.out = gets32(p + 20);
    a.step = adpcmAStep();
  }
  const uint8_t* p = in + kAdpcmBOff;
  g.b.addr = get32(p);
  g.b.frac = get32(p + 4);
  g.b.acc = gets32(p + 8);
  g.b.prevAcc = gets32(p + 12);
  g.b.stepSize = gets32(p + 16);
  g.b.out = gets32(p + 20);

  // Rebuild what the registers derive.
  for (int r = 0; r < 16; ++r) writeSsg(r, g.regs[r]);
  for (int part = 0; part < 2; ++part) {
    for (int r = 0x30; r <= 0x9D; ++r)
      if ((r & 3) != 3) writeFm(part * 0x100 + r, g.regs[part * 0x100 + r]);
    for (int r = 0xB0; r <= 0xB6; ++r)
      if ((r & 3) != 3) writeFm(part * 0x100 + r, g.regs[part * 0x100 + r]);
  }
  writeAdpcmA(0x101, g.regs[0x101]);
  for (int r = 0x108; r <= 0x12D; ++r) writeAdpcmA(r, g.regs[r]);
  g.b.volume = 0;
  for (int r = 0x11; r <= 0x1F; ++r) {
    if (r <= 0x15 || (r >= 0x19 && r <= 0x1B)) writeAdpcmB(r, g.regs[r]);
    else if (r == 0x1C) flagControl(g.regs[r]);
  }
  if (g.romB && g.romBSize && g.b.end >= g.romBSize) g.b.end = g.romBSize - 1;  // as a start does
  g.b.data = (g.romB && (g.b.addr >> 1) < g.romBSize) ? g.romB[g.b.addr >> 1] : 0;
  g.lfoInc = (g.regs[0x22] & 8) ? t.lfoFreq[g.regs[0x22] & 7] : 0;
  g.lastPmStep = -1;
  if (in[extOffset(0)] == kExtMarker) loadExtension(in);
  g.heldSlot[0] = g.heldSlot[1] = -2;
  return true;
}
