// Memory peek and poke by 68000 address, through the memory map or straight into the blocks.
#include "cpu_bus.h"
#include "vexa_machine.h"

namespace {

// Selects the path every peek and poke here takes: 1 goes through the CPU memory map handlers, and
// any other value reads and writes the work RAM, ROM image and backup RAM blocks directly.
int g_accessMode = 1;

inline uint8_t* workBytes() { return reinterpret_cast<uint8_t*>(g_vexa.workRam); }

// Size codes throughout are 0 for 8 bits, 1 for 16 and 2 for 32; any other code reads 0 here and
// writes nothing in mapWrite.
uint32_t mapRead(uint32_t address, int size) {
  switch (size) {
    case 0: return vexaCpuRead8(address);
    case 1: return vexaCpuRead16(address);
    case 2: return vexaCpuRead32(address);
    default: return 0;
  }
}

void mapWrite(uint32_t address, uint32_t value, int size) {
  switch (size) {
    case 0: vexaCpuWrite8(address, value); break;
    case 1: vexaCpuWrite16(address, value); break;
    case 2: vexaCpuWrite32(address, value); break;
    default: break;
  }
}

// Addresses outside both ROM windows read 0, and bytes past the image end read 0xFF and words
// 0xFFFF, so a 32-bit read straddling the end gets 0xFFFF in its low half.
uint32_t romDirectRead(uint32_t address, int size) {
  const RomImage& img = g_vexa.gameM68k;
  const int64_t off = vexaRomOffsetOf(address);
  if (off < 0) return 0;
  const uint32_t o = static_cast<uint32_t>(off);
  // The word index at >> 1 stays below the allocation because at + 1 < size is checked first.
  auto word = [&](uint32_t at) -> uint32_t { return at + 1 < img.size ? img.words[at >> 1] : 0xFFFF; };
  switch (size) {
    case 0: return o < img.size ? img.bytes[o ^ 1] : 0xFF;
    case 1: return word(o & ~1u);
    case 2: return (word(o & ~1u) << 16) | word((o & ~1u) + 2);
    default: return 0;
  }
}

}  // namespace

void vexaSetAccessMode(int mode) { g_accessMode = mode; }

void vexaPokeWorkRam(uint32_t address, uint32_t value, int size) {
  if (g_accessMode == 1) {
    mapWrite(address, value, size);
    return;
  }
  switch (size) {
    // Direct work RAM access keeps only the low 16 bits of the address, so the 64 KiB block
    // repeats; for example, 0x10FF01 becomes byte index 0xFF00 after the ^ 1.
    case 0: workBytes()[(address & 0xFFFF) ^ 1] = static_cast<uint8_t>(value); break;
    case 1: g_vexa.workRam[(address & 0xFFFE) >> 1] = static_cast<uint16_t>(value); break;
    case 2:
      // The high word is written first, and the second word's address wraps on its own, so a
      // 32-bit poke at 0xFFFE writes word index 0x7FFF and then word index 0.
      g_vexa.workRam[(address & 0xFFFE) >> 1] = static_cast<uint16_t>(value >> 16);
      g_vexa.workRam[((address + 2) & 0xFFFE) >> 1] = static_cast<uint16_t>(value);
      break;
    default: break;
  }
}

void vexaPeekWorkRam(uint32_t address, uint32_t* dest, int size) {
  if (!dest) return;
  if (g_accessMode == 1) {
    *dest = mapRead(address, size);
    return;
  }
  switch (size) {
    case 0: *dest = workBytes()[(address & 0xFFFF) ^ 1]; break;
    case 1: *dest = g_vexa.workRam[(address & 0xFFFE) >> 1]; break;
    case 2:
      *dest = (static_cast<uint32_t>(g_vexa.workRam[(address & 0xFFFE) >> 1]) << 16) |
              g_vexa.workRam[((address + 2) & 0xFFFE) >> 1];
      break;
    default: *dest = 0; break;
  }
}

uint8_t vexaPeekWorkRam8(uint32_t a) { uint32_t v = 0; vexaPeekWorkRam(a, &v, 0); return static_cast<uint8_t>(v); }
uint16_t vexaPeekWorkRam16(uint32_t a) { uint32_t v = 0; vexaPeekWorkRam(a, &v, 1); return static_cast<uint16_t>(v); }
uint32_t vexaPeekWorkRam32(uint32_t a) { uint32_t v = 0; vexaPeekWorkRam(a, &v, 2); return v; }

// Only the low 24 bits count. The first 1 MiB maps one to one, and 0x200000 to 0x2FFFEF adds its
// low 20 bits to bankOffset, so 0x200010 with bankOffset 0x100000 gives 0x100010. Everything else,
// including 0x2FFFF0 to 0x2FFFFF, returns -1.
int64_t vexaRomOffsetOf(uint32_t address) {
  address &= 0xFFFFFF;
  if (address < 0x100000) return address;
  if (address >= 0x200000 && address <= 0x2FFFEF) return static_cast<int64_t>(g_vexa.bankOffset) + (address & 0xFFFFF);
  return -1;
}

void vexaPeekRom(uint32_t address, uint32_t* dest, int size) {
  if (!dest) return;
  *dest = g_accessMode == 1 ? mapRead(address, size) : romDirectRead(address, size);
}

uint8_t vexaPeekRom8(uint32_t a) { uint32_t v = 0; vexaPeekRom(a, &v, 0); return static_cast<uint8_t>(v); }
uint16_t vexaPeekRom16(uint32_t a) { uint32_t v = 0; vexaPeekRom(a, &v, 1); return static_cast<uint16_t>(v); }
uint32_t vexaPeekRom32(uint32_t a) { uint32_t v = 0; vexaPeekRom(a, &v, 2); return v; }

void vexaPokeBackupRam(uint32_t address, uint32_t value, int size) {
  if (g_accessMode == 1) {
    // backupLock is set to 0 for the length of the map write and then restored, so the write sees
    // the lock clear and the machine's own lock value is unchanged.
    const uint8_t lock = g_vexa.backupLock;
    g_vexa.backupLock = 0;
    mapWrite(address, value, size);
    g_vexa.backupLock = lock;
    return;
  }
  // Backup RAM is stored as plain bytes, most significant first, without the ^ 1 used for work
  // RAM; each byte's address wraps at 64 KiB, and an unknown size gives n = 0, which writes
  // nothing and reads back 0.
  const int n = size == 0 ? 1 : size == 1 ? 2 : size == 2 ? 4 : 0;
  for (int i = 0; i < n; ++i)
    g_vexa.backupRam[(address + i) & 0xFFFF] = static_cast<uint8_t>(value >> (8 * (n - 1 - i)));
}

void vexaPeekBackupRam(uint32_t address, uint32_t* dest, int size) {
  if (!dest) return;
  if (g_accessMode == 1) {
    *dest = mapRead(address, size);
    return;
  }
  const int n = size == 0 ? 1 : size == 1 ? 2 : size == 2 ? 4 : 0;
  uint32_t v = 0;
  for (int i = 0; i < n; ++i) v = (v << 8) | g_vexa.backupRam[(address + i) & 0xFFFF];
  *dest = v;
}

uint8_t vexaPeekBackupRam8(uint32_t a) { uint32_t v = 0; vexaPeekBackupRam(a, &v, 0); return static_cast<uint8_t>(v); }
uint16_t vexaPeekBackupRam16(uint32_t a) { uint32_t v = 0; vexaPeekBackupRam(a, &v, 1); return static_cast<uint16_t>(v); }
uint32_t vexaPeekBackupRam32(uint32_t a) { uint32_t v = 0; vexaPeekBackupRam(a, &v, 2); return v; }
