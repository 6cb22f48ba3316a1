/*
 * Backs the 68000 core's bus functions with the sparse memory of one static Bus. Reads build
 * big-endian words and longs byte by byte through peek. Writes store through poke and then call
 * the optional on_write hook. Every access is appended to the bus log while logging is set. A page
 * is allocated zeroed on its first write and recorded in touched_, so clear frees only those
 * pages.
 */
#include "fake_bus.h"

#include <cstring>

#include "cpu_bus.h"

// No direct pages: every fetch and read goes through the bus functions.
const uint16_t* vexaCpuFetchPages[256];
const uint16_t* vexaCpuReadPages[256];

namespace m68kfake {

uint8_t Memory::peek(uint32_t a) const {
  a &= 0xFFFFFF;
  const auto& p = pages_[a >> kPageBits];
  // An unallocated page reads as 0 without being allocated; a = 0x123456 selects page 0x123,
  // offset 0x456.
  return p ? p[a & ((1u << kPageBits) - 1)] : 0;
}

void Memory::poke(uint32_t a, uint8_t v) {
  a &= 0xFFFFFF;
  auto& p = pages_[a >> kPageBits];
  if (!p) {
    p = std::make_unique<uint8_t[]>(1u << kPageBits);
    std::memset(p.get(), 0, 1u << kPageBits);
    touched_.push_back(a >> kPageBits);
  }
  p[a & ((1u << kPageBits) - 1)] = v;
}

void Memory::clear() {
  for (uint32_t page : touched_) pages_[page].reset();
  touched_.clear();
}

Bus& bus() {
  static Bus b;
  return b;
}

}  // namespace m68kfake

using m68kfake::bus;

namespace {
void note(char kind, int size, uint32_t a, uint32_t v) {
  if (bus().logging) bus().log.push_back({kind, size, a, v});
}
}  // namespace

uint32_t vexaCpuRead8(uint32_t address) {
  uint32_t v = bus().memory.peek(address);
  note('r', 1, address, v);
  return v;
}
uint32_t vexaCpuRead16(uint32_t address) {
  // Word and long accesses drop bit 0 of the address, but the log and on_write get the address as
  // the core passed it.
  uint32_t v = bus().memory.peek16(address & ~1u);
  note('r', 2, address, v);
  return v;
}
uint32_t vexaCpuRead32(uint32_t address) {
  uint32_t v = bus().memory.peek32(address & ~1u);
  note('r', 4, address, v);
  return v;
}
void vexaCpuWrite8(uint32_t address, uint32_t value) {
  bus().memory.poke(address, static_cast<uint8_t>(value));
  note('w', 1, address, value & 0xFF);
  if (bus().on_write) bus().on_write(address, value & 0xFF);
}
void vexaCpuWrite16(uint32_t address, uint32_t value) {
  bus().memory.poke16(address & ~1u, value);
  note('w', 2, address, value & 0xFFFF);
  if (bus().on_write) bus().on_write(address, value & 0xFFFF);
}
void vexaCpuWrite32(uint32_t address, uint32_t value) {
  bus().memory.poke32(address & ~1u, value);
  note('w', 4, address, value);
  if (bus().on_write) bus().on_write(address, value);
}
void vexaLineATrapHook() { ++bus().line_a_calls; }
