// 68000 memory map and I/O registers.
#include <cstring>

#include "cpu_bus.h"
#include "event_timer.h"
#include "m68000/m68000.h"
#include "vexa_machine.h"

// The single machine record shared by every machine source file.
VexaMachine g_vexa;
// One host pointer per 64 KB page of the 24-bit space. The CPU core fetches opcodes through these
// and reads data through vexaCpuReadPages.
const uint16_t* vexaCpuFetchPages[256];
const uint16_t* vexaCpuReadPages[256];
// Start with palette bank 0 and the board fix layer, matching what a boot selects.
uint16_t* g_curPalette = g_vexa.palette[0];
uint16_t* g_curShadow = g_vexa.shadow[0];
uint8_t g_boardFixUsage[4096];
const RomImage* g_curFix = &g_vexa.biosSfix;
const uint8_t* g_curFixUsage = g_boardFixUsage;
uint32_t g_curFixUsageSize = sizeof(g_boardFixUsage);

namespace {

// Direct read pages: one host pointer per 64 KB of the 24-bit space for the regions that are plain
// memory (program ROM pages wholly inside the image, work RAM, the bank window, the BIOS); null
// sends the access through the decoder below. Opcode fetches are most of all accesses: the 68000
// reads these pages itself (vexaCpuFetchPages).
const uint16_t* (&g_readPage)[256] = vexaCpuFetchPages;

// ROM reads are bounded by the image: past its end (or with no image) they read all ones.
inline uint32_t romByte(const RomImage& img, uint32_t off) {
  // Words are stored in host order, so the 68000's byte A lives at A^1; the bounds test uses that
  // swapped index. Offset 0x10 reads index 0x11.
  return (off ^ 1) < img.size ? img.bytes[off ^ 1] : 0xFF;
}
inline uint32_t romWord(const RomImage& img, uint32_t off) {
  // Word reads align down to an even offset before the bounds test.
  off &= ~1u;
  return off < img.size ? img.words[off >> 1] : 0xFFFF;
}

// Work RAM is 64 KB, mirrored across the whole 0x100000..0x1FFFFF region by the 16-bit mask.
inline uint32_t workByte(uint32_t a) {
  return reinterpret_cast<const uint8_t*>(g_vexa.workRam)[(a & 0xFFFF) ^ 1];
}

// The sound port at 0x320000 reads the Z80's reply, with the top bit cleared while a command is
// pending, or 1 before any boot. 0x320001 is statusA with the two calendar outputs XORed into bits
// 6 and 7.
uint32_t soundByteRead(uint32_t a) {
  switch (a & 0xFFFF) {
    case 0x0000:
      if (!g_vexa.booted) return 1;
      return g_vexa.soundPending ? (g_vexa.soundReply & 0x7F) : g_vexa.soundReply;
    case 0x0001:
      return (g_vexa.statusA ^ (vexaCalendarOutput(0) << 6) ^ (vexaCalendarOutput(1) << 7)) & 0xFF;
    default:
      return 0;
  }
}

uint32_t videoWordRead(uint32_t a) {
  switch (a & 7) {
    case 0:
    case 2:
      return g_vexa.vramLatch;
    case 4:
      return g_vexa.vramModulo;
    case 6:
      return ((g_vexa.autoAnimFrame & 7) | (g_vexa.currentLine * 128 + 0x7C00)) & 0xFFFF;
    default:
      return 0;
  }
}

// Stores the command and marks it pending. Only byte writes ask the title's hook, and never during
// silent frames; a hook that returns 0 drops the NMI. Otherwise the Z80 gets an NMI and 300 cycles
// at once so it can take the command.
void soundCommandWrite(uint32_t value, bool askHook) {
  g_vexa.soundCommand = static_cast<uint8_t>(value);
  g_vexa.soundPending = 1;
  if (askHook && !g_vexa.silentFrames) {
    const GameHooks& hooks = vexaGetGameHooks();
    if (hooks.soundCommand && hooks.soundCommand(value & 0xFF) == 0) return;
  }
  if (g_vexa.booted) {
    vexaZ80Nmi();
    vexaZ80Run(300);
  }
}

// Only the listed odd addresses in the latch page act. Each pair selects one of two settings:
// vectors, fix source, backup-RAM lock and palette bank.
void systemLatchWrite(uint32_t a) {
  switch (a & 0xFFFF) {
    case 0x0003:
      g_vexa.vectorSource = 0;
      vexaApplyVectorSource();
      break;
    case 0x0013:
      g_vexa.vectorSource = 1;
      vexaApplyVectorSource();
      break;
    case 0x000B: vexaSelectFixSource(0); break;
    case 0x001B: vexaSelectFixSource(1); break;
    case 0x000D: g_vexa.backupLock = 1; break;
    case 0x001D: g_vexa.backupLock = 0; break;
    case 0x000F: vexaSelectPaletteBank(1); break;
    case 0x001F: vexaSelectPaletteBank(0); break;
    default: break;
  }
}

void bankRegisterWrite(uint32_t a, uint32_t value) {
  // Only addresses above 0x2FFFEF act, and only for a program image larger than 1 MB.
  if (a <= 0x2FFFEF || g_vexa.gameM68k.size <= 0x100000) return;
  // The bank is 1 MB plus (value&7) MB; a bank past the image falls back to 0x100000. With a 2 MB
  // image, value 1 gives 0x200000, which is not below the size, so the bank stays at 0x100000.
  uint32_t bank = ((value & 7) << 20) + 0x100000;
  if (bank >= g_vexa.gameM68k.size) bank = 0x100000;
  g_vexa.bankOffset = bank;
  vexaUpdateReadPages();
}

void videoWordWrite(uint32_t a, uint32_t value) {
  VexaMachine& m = g_vexa;
  switch (a & 0xF) {
    case 0x0:
      // Setting the address also latches that VRAM word for the data port to read.
      m.vramAddr = value & 0xFFFF;
      m.vramLatch = m.vram[m.vramAddr];
      break;
    case 0x2:
      m.vram[m.vramAddr & 0xFFFF] = static_cast<uint16_t>(value);
      // The step wraps within the 32K half selected by bit 15. Address 0x8010 with modulo 0x20
      // becomes 0x8030, and 0x7FFF with modulo 1 becomes 0x0000.
      m.vramAddr = (m.vramAddr & 0x8000) | ((m.vramAddr + m.vramModulo) & 0x7FFF);
      m.vramLatch = m.vram[m.vramAddr];
      break;
    case 0x4:
      // Bit 14 is copied into bit 15, so 0x7FFF becomes 0xFFFF and, after the 15-bit wrap, steps
      // the address back by one.
      m.vramModulo = static_cast<uint16_t>((value & 0x4000) ? (value | 0x8000) : (value & 0x7FFF));
      break;
    case 0x6:
      // The high byte plus 1 is the auto-animation period in frames; the low byte holds the mode
      // flags tested by the frame loop.
      m.autoAnimSpeed = (value >> 8) + 1;
      m.modeFlags = value & 0xFF;
      break;
    case 0x8:
      // With mode flag 0x20, writing either half re-arms the raster target (timerReload+59)/384
      // lines after the current one.
      m.timerReload = (m.timerReload & 0xFFFF) | (value << 16);
      if (m.modeFlags & 0x20) m.rasterTarget = m.currentLine + (m.timerReload + 59) / 384;
      break;
    case 0xA:
      m.timerReload = (m.timerReload & 0xFFFF0000u) | value;
      if (m.modeFlags & 0x20) m.rasterTarget = m.currentLine + (m.timerReload + 59) / 384;
      break;
    default:
      break;
  }
}

inline void paletteStore(uint32_t index, uint16_t v) {
  g_curPalette[index] = v;
  // Colour 0 of every 16-colour palette gets the fixed 0xF81F marker in the shadow instead of a
  // converted colour.
  g_curShadow[index] = (index & 0xF) ? vexaPaletteToRgb565(v) : 0xF81F;
}

// The palette window spans 0x400000..0x401FFF, 8 KB or 4096 words, which is one bank.
inline bool paletteInWindow(uint32_t a) { return (a & 0xFFE000) == 0x400000; }

}  // namespace

// Each channel is a 4-bit value (R in bits 8-11, G in 4-7, B in 0-3) extended by a low bit taken
// from bit 14, 13 or 12. Green lands in bits 6-10, so bit 5 is always 0. 0x0F00 gives r = 0x1E, or
// 0xF000.
uint16_t vexaPaletteToRgb565(uint16_t v) {
  uint32_t r = (((v >> 8) & 0xF) << 1) | ((v >> 14) & 1);
  uint32_t g = (((v >> 4) & 0xF) << 1) | ((v >> 13) & 1);
  uint32_t b = ((v & 0xF) << 1) | ((v >> 12) & 1);
  return static_cast<uint16_t>((r << 11) | (g << 6) | b);
}

void vexaSelectPaletteBank(int bank) {
  // Any nonzero bank selects bank 1.
  bank = bank ? 1 : 0;
  g_vexa.paletteBankSelect = static_cast<uint8_t>(bank);
  g_curPalette = g_vexa.palette[bank];
  g_curShadow = g_vexa.shadow[bank];
}

// Also swaps the tile-usage table the renderer consults along with the fix tiles, so the two
// always come from the same source.
void vexaSelectFixSource(int source) {
  if (source == 1) {
    g_curFix = &g_vexa.gameSfix;
    g_curFixUsage = g_vexa.gfixUsage.bytes;
    g_curFixUsageSize = g_vexa.gfixUsage.size;
    g_vexa.fixSource = 1;
  } else {
    g_curFix = &g_vexa.biosSfix;
    g_curFixUsage = g_boardFixUsage;
    g_curFixUsageSize = sizeof(g_boardFixUsage);
    g_vexa.fixSource = 0;
  }
}

void vexaRebuildPalette() {
  for (int b = 0; b < 2; ++b)
    for (int i = 0; i < 4096; ++i) g_vexa.shadow[b][i] = vexaPaletteToRgb565(g_vexa.palette[b][i]);
}

// Goes through the same decoder as a 68000 word write to 0x3C0006.
void vexaWriteModeRegister(uint32_t value) { videoWordWrite(0x3C0006, value & 0xFFFF); }

void vexaWriteTimerReload(uint32_t value) {
  VexaMachine& m = g_vexa;
  m.timerReload = value;
  if (m.modeFlags & 0x20) m.rasterTarget = m.currentLine + (m.timerReload + 59) / 384;
}

// Overwrites the program image's first 128 bytes with the saved vectors or with the BIOS's. Images
// under 128 bytes are left untouched.
void vexaApplyVectorSource() {
  RomImage& game = g_vexa.gameM68k;
  if (game.size < 128) return;
  if (g_vexa.vectorSource == 1) {
    std::memcpy(game.bytes, g_vexa.savedVectors, 128);
  } else if (g_vexa.vectorSource == 0 && g_vexa.biosM68k.size >= 128) {
    std::memcpy(game.bytes, g_vexa.biosM68k.bytes, 128);
  }
}

// Pages 0x00-0x0F hold the program's first MB, 0x10-0x1F mirror work RAM, 0x20-0x2F hold the bank
// window and 0xC0-0xC1 hold the BIOS. A ROM page is direct only when all 64 KB lie inside the
// image.
void vexaUpdateReadPages() {
  const RomImage& game = g_vexa.gameM68k;
  const RomImage& bios = g_vexa.biosM68k;
  auto romPage = [](const RomImage& img, uint64_t offset) -> const uint16_t* {
    return offset + 0x10000 <= img.size ? img.words + offset / 2 : nullptr;
  };
  for (int p = 0; p < 256; ++p) g_readPage[p] = nullptr;
  for (int p = 0; p < 16; ++p) {
    g_readPage[p] = romPage(game, static_cast<uint64_t>(p) << 16);
    g_readPage[0x10 + p] = g_vexa.workRam;
    g_readPage[0x20 + p] = romPage(game, g_vexa.bankOffset + (static_cast<uint64_t>(p) << 16));
  }
  g_readPage[0xC0] = romPage(bios, 0);
  g_readPage[0xC1] = romPage(bios, 0x10000);
  vexaUpdateDataReadPages();
}

// Idle-loop skipping. A program waiting for an interrupt spins on "tst.b abs.l / bne-or-beq back"
// over a work-RAM flag. Nothing but the 68000 itself writes work RAM and interrupts arrive only
// between slices, so once the loop is seen going round unchanged (same instruction, address and
// value, no write, the same cycle cost per round) the rounds left in the slice are charged at
// once. Whole rounds only: the last round still runs, so registers, cycles and overshoot end
// exactly as without skipping.
namespace {
// The loop being watched: instruction PC, flag address and value, the write count and slice seen
// at the last read, the cycles left then, the per-round cost and the consistent rounds so far.
struct IdleWatch {
  uint32_t pc = ~0u, address = ~0u, value = 0, writes = 0;
  int32_t cyclesLeft = 0, delta = 0, sliceCycles = 0;
  int rounds = 0;
};
IdleWatch g_idle;
uint32_t g_writeCount = 0;
bool g_idleSkip = true;
uint64_t g_idleSkipped = 0;

// Checks for tst.b abs.l of this address followed by a branch back to pc. The branch sits at pc+6
// and its displacement counts from pc+8, so -8 (0xF8 short, 0xFFF8 word) means pc. Bit 0x0100
// tells beq from bne, and the branch must be taken for this value. Trace mode must be off.
bool isPollLoop(uint32_t pc, uint32_t address, uint32_t value) {
  if (vexaCpuRead16(pc) != 0x4A39 || vexaCpuRead32(pc + 2) != address) return false;
  const uint32_t branch = vexaCpuRead16(pc + 6);
  bool back;
  if ((branch & 0xFEFF) == 0x6600) back = vexaCpuRead16(pc + 8) == 0xFFF8;  // bne.w / beq.w to pc
  else back = (branch & 0xFEFF) == 0x66F8;                                   // bne.s / beq.s to pc
  if (!back) return false;
  const bool taken = (branch & 0x0100) ? value == 0 : value != 0;
  return taken && m68000_context.sr_t1 == 0 && m68000_context.sr_t0 == 0;
}

[[gnu::noinline]] void watchIdle(uint32_t a, uint32_t value) {
  IdleWatch& w = g_idle;
  const uint32_t pc = m68000_context.prev_pc;
  if (pc != w.pc || a != w.address || value != w.value || w.writes != g_writeCount ||
      w.sliceCycles != m68000_slice_cycles) {
    // Any change of instruction, address, value, writes or slice starts a fresh watch with no
    // rounds counted.
    w = IdleWatch{pc, a, value, g_writeCount, m68000_cycles_left, 0, m68000_slice_cycles, 0};
    return;
  }
  const int32_t delta = w.cyclesLeft - m68000_cycles_left;
  w.cyclesLeft = m68000_cycles_left;
  // A non-positive or changed cost per round restarts the round count.
  if (delta <= 0 || (w.rounds > 0 && delta != w.delta)) {
    w.delta = delta;
    w.rounds = 0;
    return;
  }
  w.delta = delta;
  if (++w.rounds < 2 || !isPollLoop(pc, a, value)) return;
  // Keeps at least one round unskipped. With 1000 cycles left and 28 per round: 999/28 - 1 = 34
  // rounds, so 952 are charged and 48 remain to run for real.
  const int32_t skip = (m68000_cycles_left - 1) / delta - 1;
  if (skip > 0) {
    m68000_cycles_left -= skip * delta;
    w.cyclesLeft = m68000_cycles_left;
    g_idleSkipped += static_cast<uint64_t>(skip) * static_cast<uint64_t>(delta);
  }
}
}  // namespace

// Rebuilds the data pages, because the work-RAM pages depend on this setting.
void vexaSetIdleSkip(bool on) {
  g_idleSkip = on;
  vexaUpdateDataReadPages();
}

// The 68000 reads the direct pages itself, except work RAM while the idle watch looks at its reads.
void vexaUpdateDataReadPages() {
  for (int p = 0; p < 256; ++p) vexaCpuReadPages[p] = g_readPage[p];
  // Null work-RAM data pages send those reads to vexaCpuRead8, which still finds the page there
  // and can hand them to watchIdle.
  if (g_idleSkip)
    for (int p = 0x10; p < 0x20; ++p) vexaCpuReadPages[p] = nullptr;
}
void vexaForgetIdleWatch() { g_idle = IdleWatch{}; }
uint64_t vexaIdleCyclesSkipped() { return g_idleSkipped; }

// The decoders behind the direct pages, kept out of line so the fast paths need no stack frame.
[[gnu::noinline]] static uint32_t read8Slow(uint32_t a);
[[gnu::noinline]] static uint32_t read16Slow(uint32_t a);
[[gnu::noinline]] static uint32_t read32Slow(uint32_t a);

uint32_t vexaCpuRead8(uint32_t a) {
  a &= 0xFFFFFF;
  // A direct page reads straight from host memory; only byte reads of work RAM feed the idle
  // watch.
  if (const uint16_t* page = g_readPage[a >> 16]) {
    const uint32_t v = reinterpret_cast<const uint8_t*>(page)[(a & 0xFFFF) ^ 1];
    if (page == g_vexa.workRam && g_idleSkip) watchIdle(a, v);
    return v;
  }
  return read8Slow(a);
}

uint32_t vexaCpuRead16(uint32_t a) {
  a &= 0xFFFFFF;
  if (const uint16_t* page = g_readPage[a >> 16]) return page[(a & 0xFFFF) >> 1];
  return read16Slow(a);
}

uint32_t vexaCpuRead32(uint32_t a) {
  a &= 0xFFFFFF;
  if (const uint16_t* page = g_readPage[a >> 16]) {
    // A long at 0xFFFE of a page would cross it, so it goes to the decoder.
    if ((a & 0xFFFF) < 0xFFFE) {
      const uint32_t i = (a & 0xFFFF) >> 1;
      return (static_cast<uint32_t>(page[i]) << 16) | page[i + 1];
    }
  }
  return read32Slow(a);
}

static uint32_t read8Slow(uint32_t a) {
  // The top nibble of the 24-bit address picks the region and the next nibble picks the 64 KB page
  // within it.
  const uint32_t sub = (a >> 16) & 0xF;
  switch (a >> 20) {
    case 0x0: return romByte(g_vexa.gameM68k, a & 0xFFFFF);
    case 0x1: return workByte(a);
    case 0x2: return romByte(g_vexa.gameM68k, g_vexa.bankOffset + (a & 0xFFFFF));
    case 0x3:
      switch (sub) {
        case 0x0:
          switch (a & 0xFFFF) {
            case 0x0000: return g_vexa.p1Port;
            case 0x0001: return 0xFF;
            case 0x0081: return 0x80;
            default: return 0;
          }
        case 0x2: return soundByteRead(a);
        case 0x4:
          switch (a & 0xFFFF) {
            case 0x0000: return g_vexa.p2Port;
            case 0x0001: return 0xFF;
            default: return 0;
          }
        case 0x8: return (a & 0xFFFF) == 0 ? g_vexa.statusB : 0;
        // Odd video-page bytes return the byte at PC+2 when it lies in the program, bank or BIOS
        // area, and 0xFF elsewhere. Even bytes give the high byte of the video word.
        case 0xC:
          if (a & 1) {
            uint32_t pc = (m68000_get_reg(nullptr, M68000_REG_PC) + 2) & 0xFFFFFF;
            uint32_t region = pc >> 20;
            if (region == 0 || region == 2 || (pc >= 0xC00000 && pc < 0xC20000)) return vexaCpuRead8(pc);
            return 0xFF;
          }
          return videoWordRead(a) >> 8;
        default: return 0xFF;  // includes the system latch
      }
    case 0x4:
      if (sub != 0) return 0xFF;
      if (!paletteInWindow(a)) return 0;
      // Palette words are read big-endian: the even byte is the high half.
      return (a & 1) ? (g_curPalette[(a & 0x1FFE) >> 1] & 0xFF) : (g_curPalette[(a & 0x1FFE) >> 1] >> 8);
    case 0x8:
      if (sub != 0) return 0xFF;
      // Only even addresses carry memory-card data, at index (a>>1)&0x7FF; odd bytes read 0xFF and
      // words read 0xFF00|byte.
      return (a & 1) ? 0xFF : g_vexa.memCard[(a >> 1) & 0x7FF];
    case 0xC:
      if (sub > 1) return 0xFF;
      return romByte(g_vexa.biosM68k, a & 0xFFFFF);
    case 0xD:
      if (sub != 0) return 0xFF;
      return g_vexa.backupRam[a & 0xFFFF];
    default: return 0xFF;
  }
}

static uint32_t read16Slow(uint32_t a) {
  const uint32_t sub = (a >> 16) & 0xF;
  switch (a >> 20) {
    case 0x0: return romWord(g_vexa.gameM68k, a & 0xFFFFE);
    case 0x1: return g_vexa.workRam[(a & 0xFFFE) >> 1];
    case 0x2: return romWord(g_vexa.gameM68k, g_vexa.bankOffset + (a & 0xFFFFE));
    case 0x3:
      switch (sub) {
        case 0x0: case 0x2: case 0x4: case 0x8: return 0;
        case 0xC: return videoWordRead(a);
        // Unmapped word reads return 0xF0F0; long reads use 0xFF00FF00.
        default: return 0xF0F0;
      }
    case 0x4:
      if (sub != 0) return 0xF0F0;
      return paletteInWindow(a) ? g_curPalette[(a & 0x1FFE) >> 1] : 0;
    case 0x8:
      if (sub != 0) return 0xF0F0;
      return 0xFF00 | g_vexa.memCard[(a >> 1) & 0x7FF];
    case 0xC:
      if (sub > 1) return 0xF0F0;
      return romWord(g_vexa.biosM68k, a & 0xFFFFE);
    case 0xD: {
      if (sub != 0) return 0xF0F0;
      const uint8_t* b = g_vexa.backupRam;
      // Backup RAM is kept in 68000 order, so a word is b[a]<<8 | b[a+1], wrapping inside its 64
      // KB.
      return (static_cast<uint32_t>(b[a & 0xFFFF]) << 8) | b[(a + 1) & 0xFFFF];
    }
    default: return 0xF0F0;
  }
}

static uint32_t read32Slow(uint32_t a) {
  const uint32_t region = a >> 20, sub = (a >> 16) & 0xF;
  // I/O ports read 0 as longs. Video longs fall through to two word reads, and other pages return
  // the unmapped pattern.
  if (region == 3) {
    switch (sub) {
      case 0x0: case 0x2: case 0x4: case 0x8: return 0;
      case 0xC: break;
      default: return 0xFF00FF00u;
    }
  } else if (region == 8) {
    if (sub == 0) return 0;
    return 0xFF00FF00u;
  } else if (region == 0xD && sub == 0) {
    const uint8_t* b = g_vexa.backupRam;
    return (static_cast<uint32_t>(b[a & 0xFFFF]) << 24) | (b[(a + 1) & 0xFFFF] << 16) |
           (b[(a + 2) & 0xFFFF] << 8) | b[(a + 3) & 0xFFFF];
  } else if ((region >= 5 && region <= 7) || region >= 0xE || (region >= 9 && region <= 0xB) ||
             (region == 4 && sub != 0) || (region == 0xC && sub > 1) || (region == 0xD && sub != 0)) {
    return 0xFF00FF00u;
  } else if (region == 1) {
    return (static_cast<uint32_t>(g_vexa.workRam[(a & 0xFFFE) >> 1]) << 16) |
           g_vexa.workRam[((a + 2) & 0xFFFE) >> 1];
  }
  // Two word reads; the palette window's end is checked per half.
  uint32_t second = region == 4 ? ((a & 0xFF0000) | ((a + 2) & 0xFFFF)) : ((a + 2) & 0xFFFFFF);
  return (vexaCpuRead16(a) << 16) | vexaCpuRead16(second);
}

void vexaCpuWrite8(uint32_t a, uint32_t value) {
  // Every write bumps the counter, so a watched idle loop that sees any store starts over.
  ++g_writeCount;
  a &= 0xFFFFFF;
  value &= 0xFF;
  const uint32_t sub = (a >> 16) & 0xF;
  switch (a >> 20) {
    case 0x1:
      reinterpret_cast<uint8_t*>(g_vexa.workRam)[(a & 0xFFFF) ^ 1] = static_cast<uint8_t>(value);
      break;
    case 0x2:
      if (sub == 0xF) bankRegisterWrite(a, value);
      break;
    case 0x3:
      switch (sub) {
        case 0x2:
          if ((a & 0xFFFF) == 0) soundCommandWrite(value, true);
          break;
        case 0x8: vexaCalendarWrite(value); break;
        case 0xA: systemLatchWrite(a); break;
        case 0xC:
          // Byte writes to the video registers act only at even addresses, with the byte copied
          // into both halves: 0x12 becomes 0x1212.
          if (!(a & 1)) videoWordWrite(a, value | (value << 8));
          break;
        default: break;
      }
      // Any byte write to 0x300001 kicks the frame loop's watchdog.
      if (a == 0x300001) g_vexa.watchdog = 0;
      break;
    case 0x4:
      if (sub == 0 && paletteInWindow(a)) {
        uint32_t index = (a & 0x1FFE) >> 1;
        uint16_t old = g_curPalette[index];
        // Merges the byte into the current palette word: odd bytes replace the low half and even
        // bytes the high half.
        uint16_t v = (a & 1) ? static_cast<uint16_t>((old & 0xFF00) | value)
                             : static_cast<uint16_t>((old & 0x00FF) | (value << 8));
        paletteStore(index, v);
      }
      break;
    case 0x8:
      if (sub == 0) g_vexa.memCard[(a >> 1) & 0x7FF] = static_cast<uint8_t>(value);
      break;
    case 0xD:
      // While the lock is set, backup-RAM writes are dropped.
      if (sub == 0 && !g_vexa.backupLock) g_vexa.backupRam[a & 0xFFFF] = static_cast<uint8_t>(value);
      break;
    default: break;
  }
}

namespace {
// A word write after the title hook (long writes come here without passing the hook).
void write16Inner(uint32_t a, uint32_t value) {
  const uint32_t sub = (a >> 16) & 0xF;
  switch (a >> 20) {
    case 0x1:
      // The word at 0x10FD82 is adjusted before storing. In mode 1 a high byte of 0x80 loses bit
      // 15, and with lowByteRule 0 a nonzero low byte is cleared.
      if ((a & 0xFFFF) == 0xFD82 || (a & 0xFFFF) == 0xFD83) {
        if (g_vexa.systemMode == 1 && (value >> 8) == 0x80) value &= 0x7FFF;
        if (g_vexa.lowByteRule == 0 && (value & 0xFF)) value &= 0xFF00;
      }
      g_vexa.workRam[(a & 0xFFFE) >> 1] = static_cast<uint16_t>(value);
      break;
    case 0x2:
      // Word writes reach the bank register only in the 0x2F0000 page and only with their low
      // byte.
      if ((a & 0xFF0000) == 0x2F0000) bankRegisterWrite(a, value & 0xFF);
      break;
    case 0x3:
      switch (sub) {
        case 0x2:
          // A word write sends its high byte as the command and never asks the title's hook.
          if ((a & 0xFFFF) == 0) soundCommandWrite(value >> 8, false);
          break;
        case 0x8: vexaCalendarWrite(value & 0xFF); break;
        case 0xA: systemLatchWrite(a); break;
        case 0xC: videoWordWrite(a, value); break;
        default: break;
      }
      break;
    case 0x4:
      if (sub == 0 && paletteInWindow(a)) paletteStore((a & 0x1FFE) >> 1, static_cast<uint16_t>(value));
      break;
    case 0x8:
      if (sub == 0) g_vexa.memCard[(a >> 1) & 0x7FF] = static_cast<uint8_t>(value);
      break;
    case 0xD:
      if (sub == 0 && !g_vexa.backupLock) {
        g_vexa.backupRam[a & 0xFFFF] = static_cast<uint8_t>(value >> 8);
        g_vexa.backupRam[(a + 1) & 0xFFFF] = static_cast<uint8_t>(value);
      }
      break;
    default: break;
  }
}
}  // namespace

void vexaCpuWrite16(uint32_t a, uint32_t value) {
  ++g_writeCount;
  a &= 0xFFFFFF;
  value &= 0xFFFF;
  const GameHooks& hooks = vexaGetGameHooks();
  // The hook sees every word write first and returns the value that is stored, masked to 16 bits.
  if (hooks.write16) value = hooks.write16(a, value) & 0xFFFF;
  write16Inner(a, value);
}

void vexaCpuWrite32(uint32_t a, uint32_t value) {
  ++g_writeCount;
  a &= 0xFFFFFF;
  const uint32_t region = a >> 20, sub = (a >> 16) & 0xF;
  switch (region) {
    case 0x1:
      // Long writes to work RAM bypass both the hook and the 0x10FD82 rule.
      g_vexa.workRam[(a & 0xFFFE) >> 1] = static_cast<uint16_t>(value >> 16);
      g_vexa.workRam[((a + 2) & 0xFFFE) >> 1] = static_cast<uint16_t>(value);
      return;
    case 0x2:
      write16Inner(a, value >> 16);
      write16Inner((a + 2) & 0xFFFFFF, value & 0xFFFF);
      return;
    case 0x3:
      if (sub == 0x8) {
        vexaCalendarWrite(value & 0xFF);
      } else if (sub == 0xC) {
        write16Inner(a, value >> 16);
        // The second half stays inside the same 64 KB page, as long reads do.
        write16Inner((a & 0xFF0000) | ((a + 2) & 0xFFFF), value & 0xFFFF);
      }
      return;  // ports, sound and latch ignore long writes
    case 0x4:
      if (sub == 0) {
        write16Inner(a, value >> 16);
        write16Inner((a & 0xFF0000) | ((a + 2) & 0xFFFF), value & 0xFFFF);
      }
      return;
    case 0xD:
      if (sub == 0 && !g_vexa.backupLock) {
        // Bytes are stored in 68000 order, most significant first, wrapping within 64 KB.
        for (int i = 0; i < 4; ++i)
          g_vexa.backupRam[(a + i) & 0xFFFF] = static_cast<uint8_t>(value >> (24 - 8 * i));
      }
      return;
    default:
      return;
  }
}

void vexaLineATrapHook() {}
