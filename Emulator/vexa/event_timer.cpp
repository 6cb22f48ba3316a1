// Event timer and calendar chip.
#include "event_timer.h"

#include <cmath>
#include <cstring>

namespace {

// One callback slot. free is 1 while the slot is unarmed, and deadline is an emulated time on the
// same scale as now.
struct Slot {
  double deadline;
  int32_t param;
  int32_t free;
  VexaTimerCallback callback;
};

struct EventTimer {
  double now;
  double step;
  bool started;
  Slot slots[kVexaTimerSlots];
};

// All three slots start free. started stays false until the first step sets the step size.
EventTimer g_timer = {0.0, 0.0, false, {{0, 0, 1, nullptr}, {0, 0, 1, nullptr}, {0, 0, 1, nullptr}}};
// The callback that armed slots receive on a state load, because saved states hold no function
// pointers.
VexaTimerCallback g_restoreCallback = nullptr;

VexaCalendar g_cal;

// Stores little-endian whatever the host order, so saved sections read the same on every host.
void putU32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}
uint32_t getU32(const uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
// Copies the double's bit pattern and stores its 8 bytes little-endian.
void putF64(uint8_t* p, double d) {
  uint64_t v;
  std::memcpy(&v, &d, 8);
  for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
double getF64(const uint8_t* p) {
  uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v |= static_cast<uint64_t>(p[i]) << (8 * i);
  double d;
  std::memcpy(&d, &v, 8);
  return d;
}

// Only the low digit carries: 0x09 becomes 0x10 and 0x59 becomes 0x60. A high-digit overflow is
// not handled here, so callers wrap the high end themselves, as the year does at 0x99.
uint32_t bcdIncrement(uint32_t v) {
  v += 1;
  if ((v & 0xF) >= 0xA) v = (v & ~0xFu) + 0x10;
  return v;
}

// Packs the time into bits 0-47, the same layout that command 2 loads from and the readout sends
// one bit per clock.
uint64_t calendarTimeBits() {
  return static_cast<uint64_t>(g_cal.seconds & 0xFF) | (static_cast<uint64_t>(g_cal.minutes & 0xFF) << 8) |
         (static_cast<uint64_t>(g_cal.hours & 0xFF) << 16) | (static_cast<uint64_t>(g_cal.day & 0xFF) << 24) |
         (static_cast<uint64_t>(g_cal.weekday & 0xF) << 32) | (static_cast<uint64_t>(g_cal.month & 0xF) << 36) |
         (static_cast<uint64_t>(g_cal.year & 0xFF) << 40);
}

uint64_t shiftBuffer() { return g_cal.shiftLow | (static_cast<uint64_t>(g_cal.shiftHigh) << 32); }
void setShiftBuffer(uint64_t v) {
  g_cal.shiftLow = static_cast<uint32_t>(v);
  g_cal.shiftHigh = static_cast<uint32_t>(v >> 32);
}

void calendarDayElapsed() {
  VexaCalendar& c = g_cal;
  c.day = bcdIncrement(c.day);
  c.weekday = c.weekday >= 6 ? 0 : c.weekday + 1;
  bool nextMonth = false;
  switch (c.month) {
    // Days compare as BCD after the increment: the day after 0x31 is 0x32, which ends a 31-day
    // month.
    case 1: case 3: case 5: case 7: case 8: case 10: case 12: nextMonth = c.day == 0x32; break;
    case 4: case 6: case 9: case 11: nextMonth = c.day == 0x31; break;
    case 2: {
      // The BCD year is decoded to decimal first. Any year divisible by 4, 00 included, gives
      // February 29 days.
      uint32_t year = ((c.year >> 4) & 0xF) * 10 + (c.year & 0xF);
      nextMonth = c.day == ((year % 4 == 0) ? 0x30u : 0x29u);
      break;
    }
    default: break;
  }
  if (!nextMonth) return;
  c.day = 1;
  if (c.month == 12) {
    c.month = 1;
    // Year 99 wraps to 00 rather than becoming 0x9A.
    c.year = c.year == 0x99 ? 0 : bcdIncrement(c.year);
  } else {
    c.month += 1;
  }
}

void calendarSecondElapsed() {
  VexaCalendar& c = g_cal;
  c.seconds = bcdIncrement(c.seconds);
  // Each unit compares in BCD: 0x59 seconds increments to 0x60, which carries into the minutes.
  if (c.seconds < 0x60) return;
  c.seconds = 0;
  c.minutes = bcdIncrement(c.minutes);
  if (c.minutes < 0x60) return;
  c.minutes = 0;
  c.hours = bcdIncrement(c.hours);
  if (c.hours < 0x24) return;
  c.hours = 0;
  calendarDayElapsed();
}

}  // namespace

// ---- Event timer -------------------------------------------------------------------------

int vexaTimerSet(int param, VexaTimerCallback cb, double delaySeconds) {
  for (int i = 0; i < kVexaTimerSlots; ++i) {
    Slot& s = g_timer.slots[i];
    if (s.free) {
      // The deadline is relative to the current emulated time, not absolute.
      s.deadline = g_timer.now + delaySeconds;
      s.param = param;
      s.callback = cb;
      s.free = 0;
      return i;
    }
  }
  return -1;
}

void vexaTimerClear(int slot) {
  if (slot >= 0 && slot < kVexaTimerSlots) g_timer.slots[slot].free = 1;
}

void vexaTimerFreeAll() {
  for (Slot& s : g_timer.slots) s.free = 1;
}

double vexaTimerNow() { return g_timer.now; }

void vexaTimerStep() {
  if (!g_timer.started) {
    g_timer.started = true;
    // The first step frees every slot, so any slot armed before the timer ever stepped is cleared
    // here.
    g_timer.step = kVexaTimerStep;
    vexaTimerFreeAll();
  }
  // Time advances before deadlines are compared, so a delay of 0 fires on the next step.
  g_timer.now += g_timer.step;
  for (int i = 0; i < kVexaTimerSlots; ++i) {
    Slot& s = g_timer.slots[i];
    if (!s.free && g_timer.now >= s.deadline) {
      if (s.callback) s.callback(s.param);
      // Slots are checked in index order. If a callback arms a slot with a higher index whose
      // deadline has already passed, that slot fires in this same step; a lower-index slot waits
      // for the next step.
      s.free = 1;
    }
  }
}

int vexaTimerSlotOf(int param) {
  for (int i = 0; i < kVexaTimerSlots; ++i)
    if (!g_timer.slots[i].free && g_timer.slots[i].param == param) return i;
  return -1;
}

void vexaTimerSetRestoreCallback(VexaTimerCallback cb) { g_restoreCallback = cb; }

// Each slot takes 16 bytes: deadline at 0, param at 8, free at 12. now sits at byte 48, and
// callbacks are not saved.
void vexaTimerSaveState(uint8_t out[kVexaTimerStateSize]) {
  for (int i = 0; i < kVexaTimerSlots; ++i) {
    const Slot& s = g_timer.slots[i];
    putF64(out + 16 * i, s.deadline);
    putU32(out + 16 * i + 8, static_cast<uint32_t>(s.param));
    putU32(out + 16 * i + 12, static_cast<uint32_t>(s.free));
  }
  putF64(out + 48, g_timer.now);
}

bool vexaTimerValidateState(const uint8_t in[kVexaTimerStateSize]) {
  double now = getF64(in + 48);
  // now must be finite and non-negative. Deadlines are checked only for armed slots, since free
  // slots never compare theirs.
  if (!std::isfinite(now) || now < 0) return false;
  for (int i = 0; i < kVexaTimerSlots; ++i) {
    uint32_t free = getU32(in + 16 * i + 12);
    if (free > 1) return false;
    if (!free && !std::isfinite(getF64(in + 16 * i))) return false;
  }
  return true;
}

bool vexaTimerLoadState(const uint8_t in[kVexaTimerStateSize]) {
  if (!vexaTimerValidateState(in)) return false;
  double now = getF64(in + 48);
  for (int i = 0; i < kVexaTimerSlots; ++i) {
    Slot& s = g_timer.slots[i];
    s.deadline = getF64(in + 16 * i);
    s.param = static_cast<int32_t>(getU32(in + 16 * i + 8));
    s.free = static_cast<int32_t>(getU32(in + 16 * i + 12));
    // Every armed slot gets the restore callback, so it must be installed before a load.
    s.callback = s.free ? nullptr : g_restoreCallback;
  }
  g_timer.now = now;
  // A load before any step marks the timer as started, so the first step does not free the loaded
  // slots.
  if (!g_timer.started) {
    g_timer.started = true;
    g_timer.step = kVexaTimerStep;
  }
  return true;
}

void vexaTimerResetForTest() {
  g_timer = EventTimer{0.0, 0.0, false, {{0, 0, 1, nullptr}, {0, 0, 1, nullptr}, {0, 0, 1, nullptr}}};
}

// ---- Calendar ----------------------------------------------------------------------------

void vexaCalendarInit() {
  // Zeroes every counter, output, mode bit and the shift buffer before setting the date.
  g_cal = VexaCalendar{};
  g_cal.year = 0x99;
  g_cal.month = 1;
  g_cal.day = 0x04;
  g_cal.weekday = 1;
  g_cal.pulsePeriod = 1;
}

void vexaCalendarTick(int frames) {
  VexaCalendar& c = g_cal;
  for (int f = 0; f < frames; ++f) {
    c.pulseCounter += 1;
    // The pulse output toggles every pulsePeriod frames: each frame with period 1, or once per 30
    // frames with period 30.
    if (c.pulseCounter >= c.pulsePeriod) {
      c.pulseCounter = 0;
      c.pulseOutput ^= 1;
    }
    c.frameCounter += 1;
    // Sixty frames make one second.
    if (c.frameCounter > 59) {
      c.frameCounter = 0;
      calendarSecondElapsed();
    }
  }
}

void vexaCalendarWrite(uint32_t value) {
  VexaCalendar& c = g_cal;
  const uint32_t data = value & 1, clock = (value >> 1) & 1, strobe = (value >> 2) & 1;
  // Commands run on the falling edge of strobe.
  if (!strobe && c.prevStrobe) {
    // The last four bits shifted in; fewer than four count as zero-extended at the low end.
    uint64_t buffer = shiftBuffer();
    uint32_t command;
    if (c.bitCount >= 4) {
      // Example: ten bits shifted in land at positions 0-9, so bitCount 10 selects bits 6-9, the
      // last four shifted.
      command = c.bitCount - 4 < 64 ? static_cast<uint32_t>(buffer >> (c.bitCount - 4)) & 0xF : 0;
    } else {
      // Example: with bitCount 2, the two bits move to positions 2 and 3 of the command.
      command = static_cast<uint32_t>(buffer << (4 - c.bitCount)) & 0xF;
    }
    switch (command) {
      case 1:
        c.bitCount = 0;
        // Command 1 restarts the readout at bit 0 and presents the first time bit at once.
        if (c.readOutMode) c.dataOutput = static_cast<uint32_t>(calendarTimeBits() & 1);
        break;
      case 2:
        // Command 2 loads the time from the shifted bits, using the layout of calendarTimeBits.
        c.seconds = static_cast<uint32_t>(buffer & 0xFF);
        c.minutes = static_cast<uint32_t>((buffer >> 8) & 0xFF);
        c.hours = static_cast<uint32_t>((buffer >> 16) & 0xFF);
        c.day = static_cast<uint32_t>((buffer >> 24) & 0xFF);
        c.weekday = static_cast<uint32_t>((buffer >> 32) & 0xF);
        c.month = static_cast<uint32_t>((buffer >> 36) & 0xF);
        c.year = static_cast<uint32_t>((buffer >> 40) & 0xFF);
        c.reserved = 0;
        break;
      case 3: c.readOutMode = 1; break;
      case 7: c.pulsePeriod = 1; break;
      case 8: c.pulsePeriod = 30; break;
      default: break;
    }
    // Every strobe clears the shift buffer and count, whatever the command was.
    setShiftBuffer(0);
    c.bitCount = 0;
  }
  c.prevStrobe = strobe;
  if (!clock && c.prevClock) {
    // Data is sampled on the falling clock edge and stored at position bitCount, so the first bit
    // shifted lands in bit 0.
    if (c.bitCount < 64) setShiftBuffer(shiftBuffer() | (static_cast<uint64_t>(data) << c.bitCount));
    if (c.bitCount < 64) c.bitCount += 1;  // a count past the buffer stays at its end
    if (c.readOutMode) {
      // After each clock, dataOutput shows the next time bit for bits 0-47. Readout mode ends once
      // 52 clocks have passed.
      if (c.bitCount <= 47) c.dataOutput = static_cast<uint32_t>((calendarTimeBits() >> c.bitCount) & 1);
      if (c.bitCount >= 52) {
        c.readOutMode = 0;
        setShiftBuffer(0);
        c.bitCount = 0;
      }
    }
  }
  c.prevClock = clock;
}

uint32_t vexaCalendarOutput(int which) {
  if (which == 0) return g_cal.pulseOutput & 1;
  if (which == 1) return g_cal.dataOutput & 1;
  return 0;
}

const VexaCalendar& vexaCalendarState() { return g_cal; }

void vexaCalendarSaveState(uint8_t out[kVexaCalendarStateSize]) {
  // Writes the struct's 19 words in declaration order, then one zero word to reach 80 bytes.
  const uint32_t* fields = reinterpret_cast<const uint32_t*>(&g_cal);
  for (int i = 0; i < 19; ++i) putU32(out + 4 * i, fields[i]);
  putU32(out + 76, 0);
}

namespace {
// Fills the struct before checking it, so callers parse into a local and copy it only when the
// check passes.
bool parseCalendar(const uint8_t* in, VexaCalendar& c) {
  uint32_t* fields = reinterpret_cast<uint32_t*>(&c);
  for (int i = 0; i < 19; ++i) fields[i] = getU32(in + 4 * i);
  // Single-bit fields and the shift position index bits; refuse what the chip cannot hold.
  return c.bitCount <= 64 && c.pulseOutput <= 1 && c.dataOutput <= 1 && c.prevClock <= 1 &&
         c.prevStrobe <= 1 && c.readOutMode <= 1 && c.weekday <= 15 && c.month <= 15;
}
}  // namespace

bool vexaCalendarValidateState(const uint8_t in[kVexaCalendarStateSize]) {
  VexaCalendar c;
  return parseCalendar(in, c);
}

// g_cal is replaced only after the parse succeeds, so a rejected blob leaves the calendar
// unchanged.
bool vexaCalendarLoadState(const uint8_t in[kVexaCalendarStateSize]) {
  VexaCalendar c;
  if (!parseCalendar(in, c)) return false;
  g_cal = c;
  return true;
}
