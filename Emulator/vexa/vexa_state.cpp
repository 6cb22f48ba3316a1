// Machine state: save, load (validated, all or nothing), park and restore.
//
// Sections, in order: machine 297168 bytes, 68000 128, Z80 2120, calendar 80, YM2610 1096, event
// timer 56, then the title's tail. Three sections carry extensions in bytes the plain layout
// leaves zero, each behind its own marker, so that plain states still load and extended ones
// continue exactly where they were saved:
// - 68000, bytes 80-95: supervisor stack pointer, stop state, cycles of the pending interrupt, then
//   the marker "VXC1" (kCpuExtMagic). Without the marker those three keep their current values.
// - Z80, bytes 2112-2119: the marker "VXZ1" (kZ80ExtMagic), then the resume address (16 bits) and
//   flag of a cut run of EIs, and a byte kept zero. Without the marker: no cut run. R := 0 on every
//   load: the idle-loop skip advances R by what is left of the slice's budget, which a reload does
//   not reproduce, and no program of the set reads R, so keeping R would only make equal states
//   compare unequal.
// - YM2610, its reserved bytes (see ym2610.cpp, saveExtension): marker byte 1, then the envelope,
//   LFO and SSG counters and the block/fnum words the plain layout leaves out.
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "event_timer.h"
#include "m68000/m68000.h"
#include "mutex.h"
#include "vexa_machine.h"
#include "ym2610.h"
#include "z80/z80.h"

namespace {

constexpr size_t kMachineSize = 297168;
constexpr size_t kCpuSize = 128;
constexpr size_t kZ80Size = 2120;
constexpr size_t kOffCpu = kMachineSize;
constexpr size_t kOffZ80 = kOffCpu + kCpuSize;
constexpr size_t kOffCalendar = kOffZ80 + kZ80Size;
constexpr size_t kOffYm = kOffCalendar + kVexaCalendarStateSize;
constexpr size_t kOffTimer = kOffYm + kVexaYmStateSize;
constexpr size_t kCoreSize = kOffTimer + kVexaTimerStateSize;
static_assert(kCoreSize == kVexaStateCoreSize, "section sizes");
constexpr size_t kTailCapacity = kVexaStateBufferSize - kCoreSize;
// Marks the 68000 section's extension (supervisor stack pointer, stop state, interrupt cycles).
constexpr uint32_t kCpuExtMagic = 0x31435856;  // "VXC1"
// Marks the Z80 section's extension (cut EI run, R).
constexpr uint32_t kZ80ExtMagic = 0x315A5856;  // "VXZ1"
constexpr size_t kZ80ExtOffset = 2112;

uint8_t g_scratch[kVexaStateBufferSize];
uint8_t g_parkBuffer[kVexaStateBufferSize];
int g_parkSize = 0;
bool g_parked = false;
char g_parkName[16];

// ---- little-endian helpers ----
inline void put8(uint8_t*& p, uint32_t v) { *p++ = static_cast<uint8_t>(v); }
inline void put16(uint8_t*& p, uint32_t v) {
  put8(p, v);
  put8(p, v >> 8);
}
inline void put32(uint8_t*& p, uint32_t v) {
  put16(p, v);
  put16(p, v >> 16);
}
inline void putBytes(uint8_t*& p, const void* src, size_t n) {
  std::memcpy(p, src, n);
  p += n;
}
inline uint32_t get8(const uint8_t*& p) { return *p++; }
inline uint32_t get16(const uint8_t*& p) {
  uint32_t v = p[0] | (p[1] << 8);
  p += 2;
  return v;
}
inline uint32_t get32(const uint8_t*& p) {
  uint32_t v = p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
  p += 4;
  return v;
}
inline void getBytes(const uint8_t*& p, void* dst, size_t n) {
  std::memcpy(dst, p, n);
  p += n;
}

// Work RAM and VRAM are kept as host words; the state stores them little-endian.
void putWords(uint8_t*& p, const uint16_t* words, size_t count) {
  for (size_t i = 0; i < count; ++i) put16(p, words[i]);
}
void getWords(const uint8_t*& p, uint16_t* words, size_t count) {
  for (size_t i = 0; i < count; ++i) words[i] = static_cast<uint16_t>(get16(p));
}

// ---- machine section ----
void saveMachine(uint8_t* out) {
  const VexaMachine& m = g_vexa;
  uint8_t* p = out;
  putWords(p, m.workRam, 0x8000);
  putBytes(p, m.backupRam, sizeof(m.backupRam));
  putBytes(p, m.savedVectors, 128);
  put32(p, m.vectorSource);
  put8(p, m.p1Port);
  put8(p, m.p2Port);
  put8(p, m.statusA);
  put8(p, m.statusB);
  putBytes(p, m.memCard, sizeof(m.memCard));
  put32(p, m.watchdog);
  put8(p, m.backupLock);
  put8(p, m.soundCommand);
  put8(p, m.soundPending);
  put8(p, m.soundReply);
  put32(p, m.bankOffset);
  for (int i = 0; i < 4; ++i) put16(p, m.z80Banks[i]);
  put32(p, m.currentLine);
  put32(p, m.autoAnimFrame);
  put32(p, m.autoAnimSpeed);
  putWords(p, m.vram, 0x10000);
  putWords(p, &m.palette[0][0], 8192);
  putWords(p, &m.shadow[0][0], 8192);
  put8(p, m.paletteBankSelect);
  put8(p, m.fixSource);
  put16(p, m.vramLatch);
  put32(p, m.autoAnimCounter);
  put32(p, m.reserved1);
  put32(p, m.vramAddr);
  put32(p, m.reserved2);
  put32(p, m.modeFlags);
  put32(p, m.rasterFlag);
  put32(p, m.rasterTarget);
  put32(p, m.timerReload);
  put16(p, m.vramModulo);
  put16(p, m.reserved16);
}

// Checks the fields that index memory or select banks; nothing is changed.
bool validateMachine(const uint8_t* in, char* why, size_t whySize) {
  const uint8_t* p = in + 131200;
  uint32_t vectorSource = get32(p);
  p = in + 133264;
  uint32_t bank = get32(p);
  uint16_t banks[4];
  for (int i = 0; i < 4; ++i) banks[i] = static_cast<uint16_t>(get16(p));
  uint32_t currentLine = get32(p);
  get32(p);
  uint32_t animSpeed = get32(p);
  p = in + 297128;
  uint32_t paletteSelect = get8(p);
  uint32_t fixSource = get8(p);
  p = in + 297140;
  uint32_t vramAddr = get32(p);
  get32(p);
  uint32_t modeFlags = get32(p);

  const char* bad = nullptr;
  if (vectorSource > 1) bad = "vector source";
  else if ((bank & 0xFFFFF) != 0 || bank > 0x800000) bad = "program bank offset";
  else if (currentLine > 264) bad = "current line";
  else if (animSpeed < 1 || animSpeed > 256) bad = "auto-animation speed";
  else if (paletteSelect > 1) bad = "palette bank";
  else if (fixSource > 1) bad = "fix source";
  else if (vramAddr > 0xFFFF) bad = "VRAM address";
  else if (modeFlags > 0xFF) bad = "video mode";
  for (int i = 0; !bad && i < 4; ++i)
    if (!vexaZ80BankValid(i, banks[i])) bad = "sound bank register";
  if (bad) std::snprintf(why, whySize, "invalid %s in machine state", bad);
  return bad == nullptr;
}

void loadMachine(const uint8_t* in) {
  VexaMachine& m = g_vexa;
  const uint8_t* p = in;
  getWords(p, m.workRam, 0x8000);
  getBytes(p, m.backupRam, sizeof(m.backupRam));
  getBytes(p, m.savedVectors, 128);
  m.vectorSource = get32(p);
  m.p1Port = static_cast<uint8_t>(get8(p));
  m.p2Port = static_cast<uint8_t>(get8(p));
  m.statusA = static_cast<uint8_t>(get8(p));
  m.statusB = static_cast<uint8_t>(get8(p));
  getBytes(p, m.memCard, sizeof(m.memCard));
  m.watchdog = get32(p);
  m.backupLock = static_cast<uint8_t>(get8(p));
  m.soundCommand = static_cast<uint8_t>(get8(p));
  m.soundPending = static_cast<uint8_t>(get8(p));
  m.soundReply = static_cast<uint8_t>(get8(p));
  m.bankOffset = get32(p);
  for (int i = 0; i < 4; ++i) m.z80Banks[i] = static_cast<uint16_t>(get16(p));
  m.currentLine = get32(p);
  m.autoAnimFrame = get32(p);
  m.autoAnimSpeed = get32(p);
  getWords(p, m.vram, 0x10000);
  getWords(p, &m.palette[0][0], 8192);
  getWords(p, &m.shadow[0][0], 8192);
  m.paletteBankSelect = static_cast<uint8_t>(get8(p));
  m.fixSource = static_cast<uint8_t>(get8(p));
  m.vramLatch = static_cast<uint16_t>(get16(p));
  m.autoAnimCounter = get32(p);
  m.reserved1 = get32(p);
  m.vramAddr = get32(p);
  m.reserved2 = get32(p);
  m.modeFlags = get32(p);
  m.rasterFlag = get32(p);
  m.rasterTarget = get32(p);
  m.timerReload = get32(p);
  m.vramModulo = static_cast<uint16_t>(get16(p));
  m.reserved16 = static_cast<uint16_t>(get16(p));

  vexaSelectPaletteBank(m.paletteBankSelect);
  vexaUpdateReadPages();
  vexaForgetIdleWatch();
  // Vector 10 of the saved game vectors is always the stored value 0x47700001.
  static const uint8_t kVector10[4] = {0x01, 0x00, 0x70, 0x47};
  std::memcpy(m.savedVectors + 40, kVector10, 4);
  vexaApplyVectorSource();
  vexaSelectFixSource(m.fixSource);
}

// ---- 68000 section ----
void saveCpu(uint8_t* out) {
  uint8_t* p = out;
  for (int i = 0; i < 16; ++i) put32(p, m68000_get_reg(nullptr, i));
  put32(p, m68000_get_reg(nullptr, M68000_REG_PC));
  const uint32_t sr = m68000_get_reg(nullptr, M68000_REG_SR);
  put16(p, sr & 0xFF00);
  put16(p, m68000_get_reg(nullptr, M68000_REG_IRQ_LEVEL) & 7);  // the pending interrupt
  put32(p, m68000_get_reg(nullptr, M68000_REG_USP));
  put32(p, sr & 0x00FF);
  put32(p, m68000_get_reg(nullptr, M68000_REG_ISP));
  put32(p, m68000_get_reg(nullptr, M68000_REG_STOP_STATE));
  put32(p, m68000_get_reg(nullptr, M68000_REG_IRQ_CYCLES));
  put32(p, kCpuExtMagic);
  std::memset(p, 0, out + kCpuSize - p);
}

bool validateCpu(const uint8_t* in) {
  const uint8_t* p = in + 70;
  if (get16(p) > 7) return false;
  p = in + 76;
  if (get32(p) > 0xFF) return false;
  p = in + 84;
  uint32_t stop = get32(p);
  get32(p);
  uint32_t magic = get32(p);
  if (magic == kCpuExtMagic && stop > 3) return false;
  return true;
}

void loadCpu(const uint8_t* in) {
  const uint8_t* p = in;
  uint32_t regs[16];
  for (int i = 0; i < 16; ++i) regs[i] = get32(p);
  const uint32_t pc = get32(p);
  const uint32_t srHigh = get16(p);
  const uint32_t irqLevel = get16(p);
  const uint32_t usp = get32(p);
  const uint32_t srLow = get32(p);
  const uint32_t isp = get32(p);
  const uint32_t stop = get32(p);
  const uint32_t irqCycles = get32(p);
  const bool extended = get32(p) == kCpuExtMagic;

  m68000_begin_restore();
  for (int i = 0; i < 16; ++i) m68000_set_reg(i, regs[i]);
  m68000_set_reg(M68000_REG_PC, pc);
  m68000_set_reg(M68000_REG_SR, srHigh | srLow);
  m68000_set_reg(M68000_REG_USP, usp);
  if (extended) {
    m68000_set_reg(M68000_REG_ISP, isp);
    m68000_set_reg(M68000_REG_STOP_STATE, stop);
    m68000_set_reg(M68000_REG_IRQ_CYCLES, irqCycles);
  }
  m68000_set_reg(M68000_REG_IRQ_LEVEL, irqLevel);
  m68000_end_restore();
}

// ---- Z80 section ----
void saveZ80(uint8_t* out) {
  uint8_t* p = out;
  putBytes(p, z80_memory + 0xF800, 0x800);
  put32(p, z80_get_reg(Z80_REG_PC));
  put32(p, z80_get_reg(Z80_REG_SP));
  const uint32_t af = z80_get_reg(Z80_REG_AF);
  put32(p, (af << 16) & 0xFF000000u);
  put32(p, af & 0xFF);
  for (int r : {Z80_REG_BC, Z80_REG_DE, Z80_REG_HL, Z80_REG_IX, Z80_REG_IY}) put32(p, (z80_get_reg(r) & 0xFFFF) << 16);
  put32(p, (z80_get_reg(Z80_REG_I) & 0xFF) << 16);
  const uint32_t af2 = z80_get_reg(Z80_REG_AF2);
  put32(p, (af2 << 16) & 0xFF000000u);
  put32(p, af2 & 0xFF);
  for (int r : {Z80_REG_BC2, Z80_REG_DE2, Z80_REG_HL2}) put32(p, (z80_get_reg(r) & 0xFFFF) << 16);
  put8(p, z80_get_reg(Z80_REG_IRQ_STATE) ? 1 : 0);
  put8(p, (z80_get_reg(Z80_REG_IFF1) ? 1 : 0) | (z80_get_reg(Z80_REG_IFF2) ? 2 : 0) |
              (z80_get_reg(Z80_REG_HALT) ? 4 : 0));
  put8(p, z80_get_reg(Z80_REG_IM));
  std::memset(p, 0, out + kZ80Size - p);
  p = out + kZ80ExtOffset;
  put32(p, kZ80ExtMagic);
  const uint32_t chain = z80_get_reg(Z80_REG_EI_CHAIN);
  put16(p, chain & 0xFFFF);
  put8(p, chain >> 16);
  put8(p, 0);  // R is not kept: see the section notes above
}

bool validateZ80(const uint8_t* in) {
  const uint8_t* p = in + 2048;
  if (get32(p) > 0xFFFF || get32(p) > 0xFFFF) return false;  // PC, SP
  if (get32(p) & 0x00FFFFFF) return false;                      // A in the top byte only
  if (get32(p) > 0xFF) return false;                            // F
  for (int i = 0; i < 5; ++i)
    if (get32(p) & 0xFFFF) return false;
  if (get32(p) & 0xFF00FFFF) return false;  // I
  if (get32(p) & 0x00FFFFFF) return false;
  if (get32(p) > 0xFF) return false;
  for (int i = 0; i < 3; ++i)
    if (get32(p) & 0xFFFF) return false;
  if (get8(p) > 1 || get8(p) > 7 || get8(p) > 2) return false;
  p = in + kZ80ExtOffset;
  if (get32(p) == kZ80ExtMagic) {
    get16(p);
    if (get8(p) > 1) return false;  // the cut-run flag
  }
  return true;
}

void loadZ80(const uint8_t* in) {
  const uint8_t* p = in;
  getBytes(p, z80_memory + 0xF800, 0x800);
  z80_set_reg(Z80_REG_PC, get32(p));
  z80_set_reg(Z80_REG_SP, get32(p));
  uint32_t a = get32(p);
  z80_set_reg(Z80_REG_AF, ((a >> 16) & 0xFF00) | get32(p));
  for (int r : {Z80_REG_BC, Z80_REG_DE, Z80_REG_HL, Z80_REG_IX, Z80_REG_IY}) z80_set_reg(r, get32(p) >> 16);
  z80_set_reg(Z80_REG_I, get32(p) >> 16);
  a = get32(p);
  z80_set_reg(Z80_REG_AF2, ((a >> 16) & 0xFF00) | get32(p));
  for (int r : {Z80_REG_BC2, Z80_REG_DE2, Z80_REG_HL2}) z80_set_reg(r, get32(p) >> 16);
  const uint32_t irqLine = get8(p);
  const uint32_t flags = get8(p);
  z80_set_reg(Z80_REG_IFF1, flags & 1);
  z80_set_reg(Z80_REG_IFF2, (flags >> 1) & 1);
  z80_set_reg(Z80_REG_HALT, (flags >> 2) & 1);
  z80_set_reg(Z80_REG_IM, get8(p));
  p = in + kZ80ExtOffset;
  if (get32(p) == kZ80ExtMagic) {
    const uint32_t chainPc = get16(p);
    z80_set_reg(Z80_REG_EI_CHAIN, get8(p) << 16 | chainPc);
    get8(p);
    z80_set_reg(Z80_REG_R, 0);
  } else {
    z80_set_reg(Z80_REG_EI_CHAIN, 0);
    z80_set_reg(Z80_REG_R, 0);
  }
  vexaZ80ReapplyBanks();
  // The line last, through the line entry: with everything it reads already loaded, a saved state
  // (line up only while interrupts are off) takes nothing, and any other is taken as the core would.
  z80_set_reg(Z80_REG_IRQ_STATE, irqLine);
}

// Runs the title's save hook into `out` (capacity kTailCapacity); returns the bytes written.
size_t saveTail(uint8_t* out) {
  const GameHooks& hooks = vexaGetGameHooks();
  if (!hooks.saveStateExtra) return 0;
  uint8_t* cursor = out;
  hooks.saveStateExtra(&cursor);
  return static_cast<size_t>(cursor - out);
}

uint8_t g_tail[kTailCapacity];

// Writes the whole state into `out` (room for kVexaStateBufferSize bytes); returns its length.
size_t saveAll(uint8_t* out) {
  saveMachine(out);
  saveCpu(out + kOffCpu);
  saveZ80(out + kOffZ80);
  vexaCalendarSaveState(out + kOffCalendar);
  vexaYmSaveState(out + kOffYm);
  vexaTimerSaveState(out + kOffTimer);
  size_t tail = saveTail(out + kCoreSize);
  return kCoreSize + tail;
}

// Loads an uncompressed state of exactly `size` bytes; false leaves the machine unchanged.
bool loadAll(const uint8_t* in, size_t size) {
  if (!vexaIsBooted()) {
    vexaSetError("machine state refused: no ROM set is booted");
    return false;
  }
  const size_t tail = saveTail(g_tail);  // the title's tail has a fixed length
  if (size != kCoreSize + tail) {
    vexaSetError("machine state refused: %zu bytes, expected %zu", size, kCoreSize + tail);
    return false;
  }
  char why[128];
  if (!validateMachine(in, why, sizeof(why))) {
    vexaSetError("machine state refused: %s", why);
    return false;
  }
  if (!validateCpu(in + kOffCpu) || !validateZ80(in + kOffZ80)) {
    vexaSetError("machine state refused: invalid processor registers");
    return false;
  }
  if (!vexaCalendarValidateState(in + kOffCalendar)) {
    vexaSetError("machine state refused: invalid calendar section");
    return false;
  }
  if (!vexaTimerValidateState(in + kOffTimer)) {
    vexaSetError("machine state refused: invalid event timer section");
    return false;
  }
  if (!vexaYmValidateState(in + kOffYm)) {
    vexaSetError("machine state refused: invalid sound chip section");
    return false;
  }

  loadMachine(in);
  loadCpu(in + kOffCpu);
  loadZ80(in + kOffZ80);
  vexaCalendarLoadState(in + kOffCalendar);
  // After the processors, so that what the chip's rebuild does to the Z80's interrupt line and
  // the timer slots happens in the order of the sections.
  vexaYmLoadState(in + kOffYm);
  vexaTimerLoadState(in + kOffTimer);
  const GameHooks& hooks = vexaGetGameHooks();
  if (hooks.loadStateExtra) {
    const uint8_t* cursor = in + kCoreSize;
    hooks.loadStateExtra(&cursor);
  }
  return true;
}

}  // namespace

bool vexaIsParked() { return g_parked; }

bool VexaEmulator::saveState(void* buffer, int* size, bool compress) {
  if (!buffer || !size || *size <= 0) return false;
  if (!compress) {
    MutexLock lock(vexaEmulatorMutex());
    size_t n = saveAll(g_scratch);
    if (n > static_cast<size_t>(*size)) return false;
    std::memcpy(buffer, g_scratch, n);
    *size = static_cast<int>(n);
    return true;
  }
  std::memset(g_scratch, 0, sizeof(g_scratch));
  size_t n;
  {
    MutexLock lock(vexaEmulatorMutex());
    n = saveAll(g_scratch);
  }
  uLongf outLen = static_cast<uLongf>(*size);
  if (compress2(static_cast<Bytef*>(buffer), &outLen, g_scratch, n, 1) != Z_OK) return false;
  *size = static_cast<int>(outLen);
  return true;
}

bool VexaEmulator::loadState(const void* buffer, int size, bool compressed) {
  if (!buffer || size <= 0) {
    vexaSetError("machine state refused: empty buffer");
    return false;
  }
  if (compressed) {
    uLongf outLen = sizeof(g_scratch);
    if (uncompress(g_scratch, &outLen, static_cast<const Bytef*>(buffer), static_cast<uLong>(size)) != Z_OK) {
      vexaSetError("machine state refused: not a valid compressed state");
      return false;
    }
    MutexLock lock(vexaEmulatorMutex());
    return loadAll(g_scratch, outLen);
  }
  MutexLock lock(vexaEmulatorMutex());
  return loadAll(static_cast<const uint8_t*>(buffer), static_cast<size_t>(size));
}

int VexaEmulator::parkState() {
  int size = sizeof(g_parkBuffer);
  if (!saveState(g_parkBuffer, &size, false)) return 0;
  MutexLock lock(vexaEmulatorMutex());
  g_parkSize = size;
  // The release empties the set name; keep it to find the set again on restore.
  std::memcpy(g_parkName, g_vexa.romSetName, sizeof(g_parkName));
  vexaReleaseRoms();
  g_parked = true;
  return 1;
}

int VexaEmulator::restoreParkedState() {
  if (!g_parked) return 0;
  {
    MutexLock lock(vexaEmulatorMutex());
    std::memcpy(g_vexa.romSetName, g_parkName, sizeof(g_parkName));
    char error[400];
    if (!vexaRunRomSetTable(error, sizeof(error))) {
      vexaSetError("cannot restore parked machine: %s", error);
      return 0;
    }
    g_parked = false;
  }
  return loadState(g_parkBuffer, g_parkSize, false) ? 1 : 0;
}
