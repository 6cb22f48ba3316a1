// The machine's side of the two CPU cores: the only ways they reach memory and I/O.
// The emulated machine defines these; CPU tests link a small fake machine in its place.
#pragma once

#include <cstdint>

// 68000 bus. Addresses arrive already masked to 24 bits; layout is big-endian.
uint32_t vexaCpuRead8(uint32_t address);    // 0..0xFF; undecoded -> 0xFF
uint32_t vexaCpuRead16(uint32_t address);   // bit 0 ignored; undecoded -> 0xF0F0
uint32_t vexaCpuRead32(uint32_t address);   // one call per long; undecoded -> 0xFF00FF00
void vexaCpuWrite8(uint32_t address, uint32_t value);
void vexaCpuWrite16(uint32_t address, uint32_t value);
void vexaCpuWrite32(uint32_t address, uint32_t value);  // high word first
void vexaLineATrapHook();
// Pages the 68000 fetches instruction words from without a call: one pointer per 64 KB of the
// 24-bit space to that page's words in host order, or null where fetches go through
// vexaCpuRead16/32. A page may be listed only while those would read the same words.
extern const uint16_t* vexaCpuFetchPages[256];
// The same for data reads; the machine leaves out pages whose reads it needs to see.
extern const uint16_t* vexaCpuReadPages[256];

// Z80 side: flat 64 KB memory owned by the machine, and port I/O (16-bit port numbers).
extern uint8_t z80_memory[0x10000];
uint32_t vexaZ80PortRead(uint32_t port);
void vexaZ80PortWrite(uint32_t port, uint32_t value);
