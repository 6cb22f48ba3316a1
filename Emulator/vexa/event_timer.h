// Event timer (emulated time in scanline steps, three callback slots) and the calendar chip.
// Both run only on the emulation thread.
#pragma once

#include <cstddef>
#include <cstdint>

// ---- Event timer -------------------------------------------------------------------------
using VexaTimerCallback = void (*)(int param);

constexpr double kVexaTimerStep = 6.4e-5;   // seconds per scanline
constexpr int kVexaTimerSlots = 3;
constexpr size_t kVexaTimerStateSize = 56;  // 3 x (deadline f64, param i32, free i32) + now f64

// Arms the first free slot (0, 1, 2) to call `cb(param)` once `delay` seconds have passed.
// Returns the slot, or -1 when all three are armed (nothing is armed then).
int vexaTimerSet(int param, VexaTimerCallback cb, double delaySeconds);
void vexaTimerClear(int slot);       // out-of-range slots are ignored
void vexaTimerFreeAll();
double vexaTimerNow();
// Advances one scanline and fires every armed slot whose deadline has passed, in slot order.
// A slot is marked free after its callback returns (a callback may arm another slot).
void vexaTimerStep();
// The armed slot holding `param`, or -1. Lets the owner of a slot find it again after a state load.
int vexaTimerSlotOf(int param);

// The callback that armed slots get back when a machine state is loaded (the saved state
// cannot carry function pointers). The sound chip installs its timer callback here at init.
void vexaTimerSetRestoreCallback(VexaTimerCallback cb);

// State section (little-endian). Load validates first (finite times, free flag 0 or 1) and
// changes nothing when it returns false.
void vexaTimerSaveState(uint8_t out[kVexaTimerStateSize]);
bool vexaTimerLoadState(const uint8_t in[kVexaTimerStateSize]);
bool vexaTimerValidateState(const uint8_t in[kVexaTimerStateSize]);  // the load's checks only
// Back to the never-stepped state (tests only; the machine never resets the time).
void vexaTimerResetForTest();

// ---- Calendar chip -----------------------------------------------------------------------
constexpr size_t kVexaCalendarStateSize = 80;  // 19 fields + one zero word, 32-bit each

struct VexaCalendar {
  uint32_t seconds, minutes, hours, day, month, year, weekday;  // BCD except month, weekday
  uint32_t frameCounter, pulseCounter, pulsePeriod, pulseOutput, dataOutput;
  uint32_t bitCount, prevClock, prevStrobe, readOutMode, reserved;
  uint32_t shiftLow, shiftHigh;
};

void vexaCalendarInit();                  // 1999-01-04, weekday 1, 00:00:00, pulse period 1
void vexaCalendarTick(int frames);        // advance by whole frames (60 per second)
void vexaCalendarWrite(uint32_t value);   // bit 0 data, bit 1 clock, bit 2 strobe
uint32_t vexaCalendarOutput(int which);   // 0 pulse output, 1 data output, else 0
const VexaCalendar& vexaCalendarState();  // read-only view (tests, tools)

// 80-byte state section, also the netplay sync blob. Load validates (counters and BCD fields in
// range) and changes nothing when it returns false.
void vexaCalendarSaveState(uint8_t out[kVexaCalendarStateSize]);
bool vexaCalendarLoadState(const uint8_t in[kVexaCalendarStateSize]);
bool vexaCalendarValidateState(const uint8_t in[kVexaCalendarStateSize]);
