// A fast fake bus for the benchmark: 16 MB of flat big-endian RAM.
#include <cstring>

#include "cpu_bus.h"
#include "flat_bus.h"

// No direct pages: every fetch and read goes through the bus functions.
const uint16_t* vexaCpuFetchPages[256];
const uint16_t* vexaCpuReadPages[256];

alignas(64) uint8_t flat_ram[kFlatRamSize + 8];

static inline uint16_t be16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return __builtin_bswap16(v);
}

uint32_t vexaCpuRead8(uint32_t a) { return flat_ram[a & 0xFFFFFF]; }
uint32_t vexaCpuRead16(uint32_t a) { return be16(flat_ram + (a & 0xFFFFFE)); }
uint32_t vexaCpuRead32(uint32_t a) {
  uint32_t v;
  std::memcpy(&v, flat_ram + (a & 0xFFFFFE), 4);
  return __builtin_bswap32(v);
}
void vexaCpuWrite8(uint32_t a, uint32_t v) { flat_ram[a & 0xFFFFFF] = static_cast<uint8_t>(v); }
void vexaCpuWrite16(uint32_t a, uint32_t v) {
  const uint16_t w = __builtin_bswap16(static_cast<uint16_t>(v));
  std::memcpy(flat_ram + (a & 0xFFFFFE), &w, 2);
}
void vexaCpuWrite32(uint32_t a, uint32_t v) {
  const uint32_t w = __builtin_bswap32(v);
  std::memcpy(flat_ram + (a & 0xFFFFFE), &w, 4);
}
void vexaLineATrapHook() {}
