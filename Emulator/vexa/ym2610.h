// YM2610 (OPNB) sound chip: four FM channels, SSG, six ADPCM-A channels, ADPCM-B, timers A and B
// on the event timer, interrupt line to the Z80. Plain functions over file-scope state; only the
// emulation thread calls them.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int kVexaYmClock = 8000000;
constexpr size_t kVexaYmStateSize = 1096;

// Frees every event-timer slot, builds the tables for `sampleRate`, installs the timer and
// interrupt handlers, then resets. Called at every boot.
void vexaYmInit(int sampleRate);
void vexaYmReset();

// Z80 OUT to ports 4-7 (port 0-3). Returns the interrupt flag.
int vexaYmWrite(int port, uint8_t value);
// Z80 IN from ports 4-6 (port 0-3).
uint8_t vexaYmRead(int port);

// Timer overflow (0 timer A, 1 timer B); the event timer calls it through the chip's callback.
void vexaYmTimerOver(int timer);
// The callback the chip arms event-timer slots with (parameter = timer). The machine's state
// loader gets it through vexaTimerSetRestoreCallback, installed by vexaYmInit.
void vexaYmTimerCallback(int timer);

// Writes `frames` stereo frames (left, right) to `dest`. The audio output's sample generator.
void vexaYmUpdate(int frames, int16_t* dest);

// The "adpcm" image both ADPCM units read (null/0 when there is none). Sets both views; the
// second form sets only the ADPCM-B view (a second reference with its own size). Call whenever
// the image is read, reloaded or released; playback never reads outside the given size.
void vexaYmSetAdpcmImage(const uint8_t* data, uint32_t size);
void vexaYmSetAdpcmBImage(const uint8_t* data, uint32_t size);

// State section (little-endian). Load checks every value first; when it returns false the chip
// is left unchanged. The timer slots are found again through the event timer after its own
// section has been loaded.
void vexaYmSaveState(uint8_t out[kVexaYmStateSize]);
bool vexaYmLoadState(const uint8_t in[kVexaYmStateSize]);
bool vexaYmValidateState(const uint8_t in[kVexaYmStateSize]);  // the load's checks alone
