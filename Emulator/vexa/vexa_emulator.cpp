// The facade, boot, reset, the frame loop and the player inputs.
#include "vexa_emulator.h"

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "audio_system.h"
#include "event_timer.h"
#include "m68000/m68000.h"
#include "mutex.h"
#include "vexa_machine.h"
#include "ym2610.h"

namespace {

// The title's hook table, copied in by vexaSetGameHooks; every call site checks its entry for null
// before calling it.
GameHooks g_hooks = {};
// Held by vexaRunFrame while the machine runs and by vexaShutdown, so a shutdown cannot land in
// the middle of a frame.
Mutex g_emulatorMutex;
bool g_ramKept = false;
// Set by the first vexaRunFrame call. That call only primes the timer, clears player 1's keys and
// sets up audio, then returns 0 without emulating anything.
bool g_loopInitialised = false;
// Set by a failed boot and by vexaShutdown, and cleared only by a successful vexaBoot. While it is
// set, vexaRunFrame returns -1 and vexaIsBooted reports false even if m.booted is still 1.
bool g_bootFailed = false;
// vsnprintf truncates longer messages to 511 characters plus the terminator.
char g_lastError[512] = "";

// The frame rate reported to the host; paceFrame uses its inverse, about 16.896 ms, as the frame
// period.
constexpr float kRefreshRate = 59.1856f;

// Returns m68000_execute's result minus the request. If it reports 770 for a 768-cycle request,
// the frame loop gets 2 back and asks for 766 on the next line.
inline int runM68000(int cycles) { return m68000_execute(cycles) - cycles; }

// Zeroes the ten key flags of one player row (index 0 or 1).
void clearKeys(int playerIndex) { std::memset(g_vexa.keys[playerIndex], 0, 10); }

// Builds an active-low port byte: 0xFF when nothing is held, and each held key clears its bit.
// Opposite directions held together cancel out. For example, up with A gives 0xFF & ~0x01 & ~0x10
// = 0xEE.
uint8_t portFromKeys(const uint8_t* k) {
  uint8_t v = 0xFF;
  if (k[kKeyUp] && !k[kKeyDown]) v &= ~0x01;
  if (k[kKeyDown] && !k[kKeyUp]) v &= ~0x02;
  if (k[kKeyLeft] && !k[kKeyRight]) v &= ~0x04;
  if (k[kKeyRight] && !k[kKeyLeft]) v &= ~0x08;
  if (k[kKeyA]) v &= ~0x10;
  if (k[kKeyB]) v &= ~0x20;
  if (k[kKeyC]) v &= ~0x40;
  if (k[kKeyD]) v &= ~0x80;
  return v;
}

// Starts the Z80, the calendar and the YM at the boot sample rate, then resets last so that
// vexaReset rebuilds the read pages before the 68000 restarts.
void initChips() {
  vexaZ80Init();
  vexaCalendarInit();
  vexaYmInit(static_cast<int>(g_vexa.sampleRate));
  vexaReset();
}

}  // namespace

void vexaSetError(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(g_lastError, sizeof(g_lastError), fmt, args);
  va_end(args);
}

const char* vexaLastError() { return g_lastError; }
// Both conditions are needed: vexaShutdown leaves m.booted set and marks the machine unbooted only
// through g_bootFailed.
bool vexaIsBooted() { return g_vexa.booted && !g_bootFailed; }

// A null pointer installs an all-null table, so every hook call site then skips its call.
void vexaSetGameHooks(const GameHooks* hooks) { g_hooks = hooks ? *hooks : GameHooks{}; }
const GameHooks& vexaGetGameHooks() { return g_hooks; }
Mutex& vexaEmulatorMutex() { return g_emulatorMutex; }

uint16_t* vexaWorkRamWords() { return g_vexa.workRam; }
uint8_t* vexaBackupRam() { return g_vexa.backupRam; }

// Players are 1-based here and map to key rows 0 and 1. Any other player or a key outside 0..9 is
// ignored.
void vexaPressKey(int player, int key) {
  if ((player == 1 || player == 2) && key >= 0 && key < 10) g_vexa.keys[player - 1][key] = 1;
}

void vexaReleaseKey(int player, int key) {
  if ((player == 1 || player == 2) && key >= 0 && key < 10) g_vexa.keys[player - 1][key] = 0;
}

void vexaClearPlayer1Keys() { clearKeys(0); }
uint32_t vexaM68000Pc() { return m68000_get_reg(nullptr, M68000_REG_PC); }

// Frames run with no drawing and no audio. silentFrames makes soundCommandWrite skip the title's
// sound hook while they run. If the frame loop was never initialised, the first of these calls
// only initialises it.
void vexaRunSilentFrames(int count) {
  if (count <= 0) return;
  g_vexa.silentFrames = 1;
  for (int i = 0; i < count; ++i) vexaRunFrame(true, false, false);
  g_vexa.silentFrames = 0;
}

// Snapshots the key flags into the port bytes the 68000 reads. With systemMode 0, select goes to
// statusA bits 0 and 1 (base 0x07), and start goes to statusB bits 0 (P1) and 2 (P2). With mode 1,
// all four go to statusB and statusA is left as it was. Any other mode updates only the joystick
// ports.
void vexaLatchInputs() {
  VexaMachine& m = g_vexa;
  const uint8_t* k1 = m.keys[0];
  const uint8_t* k2 = m.keys[1];
  m.p1Port = portFromKeys(k1);
  m.p2Port = portFromKeys(k2);
  if (m.systemMode == 0) {
    uint8_t a = 0x07;
    if (k1[kKeySelect]) a &= ~0x01;
    if (k2[kKeySelect]) a &= ~0x02;
    m.statusA = a;
    uint8_t b = 0xFF;
    if (k1[kKeyStart]) b &= ~0x01;
    if (k2[kKeyStart]) b &= ~0x04;
    m.statusB = b;
  } else if (m.systemMode == 1) {
    uint8_t b = 0xFF;
    if (k1[kKeyStart]) b &= ~0x01;
    if (k1[kKeySelect]) b &= ~0x02;
    if (k2[kKeyStart]) b &= ~0x04;
    if (k2[kKeySelect]) b &= ~0x08;
    m.statusB = b;
  }
}

// Clears the backup-RAM lock and the sound handshake. A program image over 1 MB gets its bank
// window at 0x100000; otherwise bankOffset is kept. The read pages are rebuilt before m68000_reset
// so the reset reads the current map.
void vexaReset() {
  VexaMachine& m = g_vexa;
  m.backupLock = 0;
  m.soundCommand = 0;
  m.soundPending = 0;
  m.soundReply = 0;
  if (m.gameM68k.size > 0x100000) m.bankOffset = 0x100000;
  vexaUpdateReadPages();
  m68000_reset();
}

// A frame is 264 lines. Each line runs the Z80 for 256 cycles, steps the timer and runs the 68000
// for 768 cycles less the previous overshoot. Everything up to the audio delivery runs under the
// emulator mutex.
int vexaRunFrame(bool render, bool generate, bool output) {
  VexaMachine& m = g_vexa;
  MutexLock lock(g_emulatorMutex);
  if (!g_loopInitialised) {
    vexaTimerStep();
    g_loopInitialised = true;
    clearKeys(0);
    if (m.booted && !g_bootFailed) {
      const int rate = static_cast<int>(m.sampleRate);
      // Stereo output at the boot rate; the YM fills the buffers through the callback. The third
      // argument is rate/59, which is 747 at 44100 Hz.
      vexaAudioOutput().setup(rate, 2, rate / 59, [](int n, short* dest) { vexaYmUpdate(n, dest); }, 1024);
    }
    return 0;
  }
  // A failed or absent boot, or a parked machine, refuses the frame with -1 and leaves everything
  // untouched.
  if (g_bootFailed || !m.booted || vexaIsParked()) return -1;

  vexaLatchInputs();
  m.currentLine = 0;
  // Every frame starts its render bands at the top, so no row keeps a previous frame's pixels.
  m.nextRenderLine = 20;
  int overshoot = 0;
  for (int line = 0; line < 264; ++line) {
    vexaZ80Run(256);
    vexaTimerStep();
    overshoot = runM68000(768 - overshoot);
    // Cleared every line and set only on the line where the raster interrupt fires.
    m.rasterFlag = 0;
    // Mode flag 0x10 enables the raster interrupt at rasterTarget. With 0x80 the target is
    // re-armed (timerReload+3)/384 lines ahead; for example, a reload of 381 gives the next line.
    if ((m.modeFlags & 0x10) && m.currentLine == m.rasterTarget) {
      if (m.modeFlags & 0x80) m.rasterTarget = m.currentLine + (m.timerReload + 3) / 384;
      m.rasterFlag = 1;
      if (m.currentLine < m.nextRenderLine || m.nextRenderLine < 20) m.nextRenderLine = 20;
      const uint32_t end = m.currentLine < 243 ? m.currentLine : 243;
      if (end >= m.nextRenderLine) {
        vexaRenderBand(static_cast<int>(m.nextRenderLine) - 20, static_cast<int>(end) - 20, false, render);
        m.nextRenderLine = end + 1;
      }
      // Remembered so the closing band after the loop starts from the last split.
      m.lastRasterLine = m.currentLine;
    }
    m.currentLine += 1;
    // Raised after the line's cycles have run, so the handler runs in the next line's slice.
    if (m.rasterFlag) m68000_set_irq_level(2);
  }
  m.rasterTarget = (m.modeFlags & 0x40) ? (m.timerReload + 3) / 384 : 1000;

  // The rest of the frame, from where the raster bands stopped (a band never passes line 243).
  uint32_t start = m.lastRasterLine < m.nextRenderLine ? m.lastRasterLine : m.nextRenderLine;
  // Draws the rest of the frame with the fix layer; vexaRenderBand clamps 255 to its last row.
  if (start < 20) start = 20;
  vexaRenderBand(static_cast<int>(start) - 20, 255, true, render);
  m.lastRasterLine = 0;

  // One calendar tick per frame.
  vexaCalendarTick(1);
  // Advances the auto-animation frame every autoAnimSpeed frames. With speed 5 the counter runs
  // 0..4, the sixth frame finds 5 and advances, and after that the frame advances every five
  // frames.
  if (m.autoAnimCounter >= m.autoAnimSpeed) {
    m.autoAnimCounter = 0;
    m.autoAnimFrame += 1;
  }
  m.autoAnimCounter += 1;

  // A byte write to 0x300001 clears this counter. After more than 7 frames without one, the 68000
  // is reset.
  m.watchdog += 1;
  if (m.watchdog > 7) m68000_reset();

  // The per-frame interrupt, level 1, raised at the end of every frame.
  m68000_set_irq_level(1);
  AudioSystem<short>& audio = vexaAudioOutput();
  // generate renders this frame's samples; output also resumes playback, and the samples are
  // handed over after the lock is released.
  if (generate) {
    if (output) audio.resume();
    audio.renderFrame(output);
  }
  lock.release();  // the sound back end takes its samples without the machine locked
  if (generate && output) audio.deliverPending();
  return 0;
}

namespace {

// Boot order: pause the old audio, release the images, check the name, clear the machine, load the
// set, start the chips. Every failure sets the error text and g_bootFailed and returns -1.
int vexaBoot(const char* name, int sampleRate) {
  VexaMachine& m = g_vexa;
  g_lastError[0] = '\0';
  if (m.booted) vexaAudioOutput().pause();
  vexaReleaseRoms();
  if (!name) {
    vexaSetError("no ROM-set name given");
    g_bootFailed = true;
    return -1;
  }
  // strnlen stops at the buffer size, so the name may have at most 15 characters and still keep
  // its terminator.
  if (strnlen(name, sizeof(m.romSetName)) >= sizeof(m.romSetName)) {
    vexaSetError("ROM-set name too long (at most %zu characters)", sizeof(m.romSetName) - 1);
    g_bootFailed = true;
    return -1;
  }
  std::memset(m.romSetName, 0, sizeof(m.romSetName));
  std::memcpy(m.romSetName, name, std::strlen(name));
  // The flag is raised before the load; if the load fails, g_bootFailed keeps runFrame refusing.
  m.booted = 1;
  // A zero or negative rate is stored as 0.
  m.sampleRate = sampleRate > 0 ? static_cast<uint32_t>(sampleRate) : 0;
  m.lowByteRule = 2;
  m.systemMode = 0;
  vexaSetupWindow();
  // A reboot starts the machine afresh: no register keeps a value from the previous run.
  m.watchdog = 0;
  m.bankOffset = 0;
  vexaUpdateReadPages();
  vexaForgetIdleWatch();
  m.vectorSource = 0;
  m.modeFlags = 0;
  m.timerReload = 0;
  m.rasterTarget = 0;
  m.rasterFlag = 0;
  m.currentLine = 0;
  m.autoAnimCounter = 0;
  m.vramAddr = 0;
  m.vramLatch = 0;
  m.p1Port = m.p2Port = m.statusA = m.statusB = 0;
  m.nextRenderLine = m.lastRasterLine = 0;
  // Work RAM, backup RAM and the frame buffer start at zero on every boot.
  std::memset(m.workRam, 0, sizeof(m.workRam));
  std::memset(m.backupRam, 0, sizeof(m.backupRam));
  std::memset(g_frameBuffer, 0, sizeof(g_frameBuffer));

  vexaSetupWindow();
  char error[400];
  // On failure the loader's message is wrapped with the set name and the partly loaded images are
  // released.
  if (!vexaLoadRomSet(error, sizeof(error))) {
    vexaSetError("cannot boot ROM set \"%s\": %s", name, error);
    vexaReleaseRoms();
    g_bootFailed = true;
    return -1;
  }
  // initChips ends with vexaReset, which places the bank window and resets the 68000.
  initChips();
  // Mode 1 starts on the cartridge fix layer, and any other mode on the board's.
  vexaSelectFixSource(m.systemMode == 1 ? 1 : 0);
  vexaSelectPaletteBank(0);
  g_ramKept = true;
  g_bootFailed = false;
  return 0;
}

}  // namespace

// Takes the mutex so that no frame is running. Afterwards g_bootFailed blocks frames until the
// next successful boot.
void vexaShutdown() {
  MutexLock lock(g_emulatorMutex);
  if (g_vexa.booted) vexaAudioOutput().pause();
  vexaReleaseRoms();
  g_bootFailed = true;
  vexaSetError("the machine was shut down");
}

// ---- Facade ------------------------------------------------------------------------------

int VexaEmulator::getBytesPerPixel() { return 2; }
int VexaEmulator::getFrameHeight() { return kVexaFrameHeight; }
int VexaEmulator::getFrameWidth() { return kVexaFrameWidth; }
int VexaEmulator::getPixelFormat() { return 0x1907; }
int VexaEmulator::getPixelType() { return 0x8363; }
float VexaEmulator::getRefreshRate() { return kRefreshRate; }
void VexaEmulator::onResume() {}
void VexaEmulator::onPause() {}
void VexaEmulator::onFrameLoopStop() {}
void VexaEmulator::pauseAudio() { vexaAudioOutput().pause(); }
void VexaEmulator::flushAudio() { vexaAudioOutput().flush(); }
void VexaEmulator::onFrameLoopStart() {}
// Both audio queries only forward to the shared audio output.
bool VexaEmulator::isAudioPrimed() { return vexaAudioOutput().hasMinimumFill(); }
bool VexaEmulator::isAudioBacklogged() { return vexaAudioOutput().isNearlyFull(); }
void VexaEmulator::clearInputs() {
  clearKeys(0);
  clearKeys(1);
}

// Boots and then makes one vexaRunFrame call without audio. The very first call in the process
// only initialises the loop; later boots run a real frame with drawing.
int VexaEmulator::bootRomSet(const char* romSetName, int sampleRate) {
  if (vexaBoot(romSetName, sampleRate) != 0) {
    std::fprintf(stderr, "vexa: %s\n", g_lastError);
    return -1;
  }
  return vexaRunFrame(true, false, false);
}

void VexaEmulator::unloadRomSet() {}

// The ADPCM image is re-read and then handed to the YM so that it plays from the new block,
// followed by the tile image.
void VexaEmulator::reloadDeferredRoms() {
  vexaReadRomPart("adpcm", g_vexa.adpcm);
  vexaYmSetAdpcmImage(g_vexa.adpcm.bytes, g_vexa.adpcm.size);
  vexaReadRomPart("tiles", g_vexa.tiles);
}

// Both axes report the same range, 512.
int VexaEmulator::getAnalogRange() { return 512; }
int VexaEmulator::getAnalogRangeX() { return getAnalogRange(); }
int VexaEmulator::getAnalogRangeY() { return getAnalogRange(); }
void VexaEmulator::applyButtonHook(uint32_t* buttons) {
  if (g_hooks.buttonFilter) g_hooks.buttonFilter(buttons);
}
void VexaEmulator::applyAuxInputHook(int16_t* value) {
  if (g_hooks.auxInputFilter) g_hooks.auxInputFilter(value);
}
void VexaEmulator::reserved23() {}

// Host mask bits: 0x1 up, 0x2 down, 0x4 left, 0x8 right, 0x100..0x800 A..D, 0x1000 start, 0x2000
// select. Each of the ten keys is either pressed or released, so the mask replaces the player's
// whole state; 0x1101 holds up, A and start.
void VexaEmulator::setPlayerButtons(int player, uint32_t mask) {
  static const struct { uint32_t bit; int key; } kMap[] = {
      {0x1, kKeyUp},    {0x2, kKeyDown},    {0x4, kKeyLeft},    {0x8, kKeyRight},       {0x100, kKeyA},
      {0x200, kKeyB},   {0x400, kKeyC},     {0x800, kKeyD},     {0x1000, kKeyStart},    {0x2000, kKeySelect}};
  for (const auto& e : kMap) {
    if (mask & e.bit) vexaPressKey(player, e.key);
    else vexaReleaseKey(player, e.key);
  }
}

void VexaEmulator::setTouchPosition(int, int, bool) {}
void VexaEmulator::setPlayerAnalog(int player, int x, int y) {
  if ((player == 1 || player == 2) && g_hooks.analogInput) g_hooks.analogInput(player, x, y);
}
void VexaEmulator::setPlayerCharacter(int player, int character) {
  if ((player == 1 || player == 2) && g_hooks.characterSelect) g_hooks.characterSelect(player, character);
}

int VexaEmulator::runFrame(bool render, bool generateAudio, bool outputAudio) {
  return vexaRunFrame(render, generateAudio, outputAudio);
}

void VexaEmulator::reserved29() {}
int VexaEmulator::reserved30() { return 1; }

double VexaEmulator::paceFrame(double lastFrameTime) {
  // The director's presentation times come from the monotonic clock; "now" must be the same clock.
  const double now =
      std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
  // The frame period in seconds, 1/59.1856, about 0.016896.
  const float period = 1.0f / getRefreshRate();
  const double late = (now - (lastFrameTime + period)) * 1000.0;
  // A NaN last-frame time returns 0 without sleeping.
  if (std::isnan(late)) return 0;
  if (late > -1.0) return late;  // late truncated to whole milliseconds is not negative
  // A last-frame time in the future would otherwise sleep for as long; one frame at most.
  const double periodMs = std::floor(period * 1000.0) + 1;
  const long sleepMs = static_cast<long>(std::min(std::trunc(-late), periodMs));
  // Splits the milliseconds into whole seconds and nanoseconds, as nanosleep expects.
  timespec sleep{sleepMs / 1000, (sleepMs % 1000) * 1000000L};
  nanosleep(&sleep, nullptr);
  return 0;
}

// The three start entries return 1 when the title's hook exists and ran, and 0 when it is absent.
int VexaEmulator::startIntro() {
  if (!g_hooks.startIntro) return 0;
  g_hooks.startIntro(this);
  return 1;
}
int VexaEmulator::startHowToPlay() {
  if (!g_hooks.startHowToPlay) return 0;
  g_hooks.startHowToPlay(this);
  return 1;
}
int VexaEmulator::startLocalGame() {
  if (!g_hooks.startLocalGame) return 0;
  g_hooks.startLocalGame(this);
  return 1;
}
void VexaEmulator::startSession(int stage, int character1, int character2, int difficultyIndex, int mainGameMode,
                                int netplayFrameDelay) {
  if (g_hooks.startSession)
    g_hooks.startSession(stage, character1, character2, difficultyIndex, mainGameMode, netplayFrameDelay);
}
void VexaEmulator::onPeerLost(int player) {
  if ((player == 1 || player == 2) && g_hooks.peerLost) g_hooks.peerLost(player);
}
int VexaEmulator::getStateSize() { return kVexaStateBufferSize; }

// The sync blob holds only the calendar state. A null cursor, or a cursor pointing at null, is
// left alone; otherwise it moves past kVexaCalendarStateSize bytes.
void VexaEmulator::readSyncBlob(const uint8_t** cursor) {
  if (!cursor || !*cursor) return;
  vexaCalendarLoadState(*cursor);
  *cursor += kVexaCalendarStateSize;
}
void VexaEmulator::writeSyncBlob(uint8_t** cursor) {
  if (!cursor || !*cursor) return;
  vexaCalendarSaveState(*cursor);
  *cursor += kVexaCalendarStateSize;
}

void VexaEmulator::applyExtraHook(int a, int b) {
  if (g_hooks.extraHook) g_hooks.extraHook(a, b);
}
void VexaEmulator::reserved46() {}
int VexaEmulator::reserved47() { return 0; }
bool VexaEmulator::supportsAutofire() { return true; }
int VexaEmulator::applyAutofire(uint32_t*, int*, int) { return 0; }
