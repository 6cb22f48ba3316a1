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
constexpr int kEnvQuiet = 1023;

struct Operator {
  uint32_t phase = 0;
  uint32_t inc = 0;        // phase increment per sample (16.16, 10-bit sine index)
  uint8_t dt = 0;          // detune register (0-7)
  uint8_t mul = 1;         // multiplier x 2 (register 0 -> 1, i.e. x0.5)
  uint32_t tl = 0;         // total level << 3
  uint8_t ksShift = 3;     // 3 - key scale
  uint8_t ksr = 0;         // key-scale rate offset in use
  uint8_t ar = 0, d1r = 0, d2r = 0, rr = 0;  // register rates (ar/d1r/d2r 5-bit, rr 4-bit)
  uint8_t rateAr = 0, rateD1 = 0, rateD2 = 0, rateRr = 0;  // effective rates 0-63
  uint32_t sl = 0;         // sustain level as attenuation
  uint8_t ssg = 0;         // SSG-EG mode (bit 3 enables)
  uint8_t ssgInv = 0;      // SSG-EG output currently inverted
  uint8_t amOn = 0;
  uint8_t state = kEgOff;
  int32_t att = kEnvQuiet;
  uint8_t key = 0;
};

struct Channel {
  Operator op[4];          // register order: operator 1, 3, 2, 4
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
  uint32_t deltaN = 0;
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
  uint32_t period[3] = {}, count[3] = {};
  uint8_t output[3] = {};
  uint32_t periodN = 0, countN = 0;
  uint32_t periodE = 0, countE = 0;
  int32_t countEnv = 0;         // envelope step 31..0
  uint8_t attack = 0, hold = 0, alternate = 0, holding = 0;
  uint8_t envelope[3] = {};     // channel uses the envelope
  uint32_t rng = 1;
  uint8_t outputN = 0xFF;
  int32_t vol[3] = {};          // level or 0 when the envelope drives it
  uint8_t latch = 0;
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
  int heldSlot[2] = {-1, -1};   // -2: not known (after a state load); ask the event timer
  bool firing[2] = {false, false};
  uint32_t lfoCnt = 0, lfoInc = 0;
  uint32_t egTimer = 0, egTimerAdd = 0;
  uint32_t egCnt = 0;
  uint32_t ch3Fnum[3] = {};     // special-mode block/fnum per operator
  uint8_t ch3High = 0;
  uint8_t ch3Kc[3] = {};
  Channel ch[6];
  Ssg ssg;
  AdpcmA a[6];
  uint8_t adpcmATl = 63;
  AdpcmB b;
  uint8_t adpcmStatus = 0;
  const uint8_t* rom = nullptr;
  uint32_t romSize = 0;
  const uint8_t* romB = nullptr;
  uint32_t romBSize = 0;
};

Chip g;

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

void writeModeReg(int r, uint8_t v) {
  switch (r) {
    case 0x24: g.timerA = (g.timerA & 0x003) | (uint32_t(v) << 2); break;
    case 0x25: g.timerA = (g.timerA & 0x3FC) | (v & 3); break;
    case 0x26: g.timerB = v; break;
    case 0x27: modeWrite(v); break;
    default: break;
  }
}

void writeSsg(int r, uint8_t v) { (void)r; (void)v; }
void writeFm(int r, uint8_t v) { (void)r; (void)v; }
void writeAdpcmA(int r, uint8_t v) { (void)r; (void)v; }
void writeAdpcmB(int r, uint8_t v) { (void)r; (void)v; }

void flagControl(uint8_t v) {
  for (int i = 0; i < 6; ++i) g.a[i].maskBit = (v & (1 << i)) ? 0 : uint8_t(1 << i);
  g.b.endFlagBit = (v & 0x80) ? 0 : 0x80;
  g.adpcmStatus &= uint8_t(~v);
}

// ---- little-endian helpers for the state section ----
void put32(uint8_t* p, uint32_t v) { for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i)); }
uint32_t get32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }

}  // namespace

void vexaYmInit(int sampleRate) {
  vexaTimerFreeAll();
  vexaTimerSetRestoreCallback(vexaYmTimerCallback);
  g.rate = sampleRate > 0 ? sampleRate : 0;
  vexaYmReset();
}

void vexaYmReset() {
  g.freqBase = g.rate ? double(kVexaYmClock) / g.rate / 144.0 : 0.0;
  g.heldSlot[0] = g.heldSlot[1] = -1;
  g.irqMask = 3;
  g.busyExpiry = 0;
  modeWrite(0x30);
  g.egTimer = 0;
  g.egCnt = 0;
  g.status = 0;
  if (g.irqFlag) { g.irqFlag = 0; irqHandler(0); }
  g.mode = 0;
  g.timerA = g.timerACount = g.timerB = g.timerBCount = 0;
  for (auto& c : g.ch)
    for (auto& o : c.op) { o.att = kEnvQuiet; o.state = kEgOff; o.key = 0; }
  g.adpcmStatus = 0;
  for (int i = 0; i < 6; ++i) {
    g.a[i].flag = 0;
    g.a[i].route = 3;
    g.a[i].maskBit = uint8_t(1 << i);
  }
  g.adpcmATl = 63;
  g.b = AdpcmB{};
}

int vexaYmWrite(int port, uint8_t value) {
  switch (port & 3) {
    case 0: g.addrLatch = value; g.partFlag = 0; break;
    case 1: {
      if (g.partFlag != 0) break;
      int r = g.addrLatch;
      g.regs[r] = value;
      if (r < 0x10) writeSsg(r, value);
      else if (r < 0x1C && !(r >= 0x16 && r <= 0x18)) writeAdpcmB(r, value);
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
    if (g.mode & 0x08) { g.status |= 2; irqUpdateSet(); }
    g.timerBCount = (256 - g.timerB) << 4;
    timerHandler(1, g.timerBCount, kTimerBase);
  } else if (timer == 0) {
    if (g.mode & 0x04) { g.status |= 1; irqUpdateSet(); }
    g.timerACount = 1024 - g.timerA;
    timerHandler(0, g.timerACount, kTimerBase);
  }
}

void vexaYmTimerCallback(int timer) {
  if (timer != 0 && timer != 1) return;  // a slot from a foreign or damaged state
  g.heldSlot[timer] = -1;
  vexaYmTimerOver(timer);
}

void vexaYmUpdate(int frames, int16_t* dest) {
  if (frames > 0 && dest) std::memset(dest, 0, size_t(frames) * 2 * sizeof(int16_t));
}

void vexaYmSetAdpcmImage(const uint8_t* data, uint32_t size) {
  g.rom = data ? data : nullptr;
  g.romSize = data ? size : 0;
  vexaYmSetAdpcmBImage(data, size);
}

void vexaYmSetAdpcmBImage(const uint8_t* data, uint32_t size) {
  g.romB = data ? data : nullptr;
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
  out[920] = g.partFlag;
  out[921] = g.adpcmStatus;
}

bool vexaYmLoadState(const uint8_t in[kVexaYmStateSize]) {
  if (in[520 + 1] > 1 || in[920] > 1) return false;
  uint32_t timerA = get32(in + 532), timerACount = get32(in + 536), timerBCount = get32(in + 540);
  if (timerA > 0x3FF || timerACount > 1024 || timerBCount > 4096) return false;
  std::memcpy(g.regs, in, 512);
  std::memcpy(&g.busyExpiry, in + 512, 8);
  g.addrLatch = in[520];
  g.irqFlag = in[521];
  g.irqMask = in[522];
  g.status = in[523];
  g.mode = get32(in + 524) & 0xFF;
  g.prescaler = in[528];
  g.fnHigh = in[529];
  g.timerB = in[530];
  g.b.portState = in[531];
  g.timerA = timerA;
  g.timerACount = timerACount;
  g.timerBCount = timerBCount;
  g.partFlag = in[920];
  g.adpcmStatus = in[921];
  g.heldSlot[0] = g.heldSlot[1] = -2;
  return true;
}
