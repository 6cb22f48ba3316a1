// Z80 sound-CPU glue: the flat memory image, bank windows, ports and interrupt lines.
#include <cstring>

#include "cpu_bus.h"
#include "vexa_machine.h"
#include "ym2610.h"
#include "z80/z80.h"

uint8_t z80_memory[0x10000];

namespace {

struct Window {
  uint32_t base, size, mask, port;
};
// Index order of the bank registers: 16 KB, 8 KB, 4 KB, 2 KB.
constexpr Window kWindows[4] = {
    {0x8000, 0x4000, 0x0F, 0x0B},
    {0xC000, 0x2000, 0x1F, 0x0A},
    {0xE000, 0x1000, 0x3F, 0x09},
    {0xF000, 0x0800, 0x7F, 0x08},
};
constexpr uint16_t kInitialBanks[4] = {0x8000, 0xC000, 0xE000, 0xF000};

int acknowledgeIrq(int) { return 0; }

// Copies [offset, offset + size) of the sound ROM to `dest`, only the part that exists.
void copyFromRom(uint32_t dest, uint32_t offset, uint32_t size) {
  const RomImage& rom = g_vexa.gameZ80;
  if (offset >= rom.size) return;
  uint32_t n = rom.size - offset < size ? rom.size - offset : size;
  std::memcpy(z80_memory + dest, rom.bytes + offset, n);
}

}  // namespace

void vexaZ80Init() {
  z80_init(0);
  std::memset(z80_memory, 0, sizeof(z80_memory));
  copyFromRom(0, 0, 0xF800);
  std::memcpy(g_vexa.z80Banks, kInitialBanks, sizeof(kInitialBanks));
  z80_reset(nullptr);
  z80_set_irq_callback(acknowledgeIrq);
}

int vexaZ80Run(int cycles) { return z80_execute(cycles); }

void vexaZ80Nmi() {
  z80_set_irq_line(Z80_NMI_LINE, 1);
  z80_set_irq_line(Z80_NMI_LINE, 0);
}

void vexaZ80BankSelect(int window, uint16_t port) {
  const Window& w = kWindows[window];
  g_vexa.z80Banks[window] = port;
  uint32_t offset = ((port >> 8) & w.mask) * w.size;
  copyFromRom(w.base, offset, w.size);
}

bool vexaZ80BankValid(int window, uint16_t value) {
  return value == kInitialBanks[window] || (value & 0xFF) == kWindows[window].port;
}

// After a state load: windows the program selected are rebuilt from their bank; windows it
// never selected get back the linear mapping they had since boot.
void vexaZ80ReapplyBanks() {
  for (int i = 0; i < 4; ++i) {
    uint16_t reg = g_vexa.z80Banks[i];
    if ((reg & 0xFF) == kWindows[i].port) {
      vexaZ80BankSelect(i, reg);
    } else if (kWindows[i].base < 0xF800) {
      uint32_t size = kWindows[i].base + kWindows[i].size > 0xF800 ? 0xF800 - kWindows[i].base : kWindows[i].size;
      copyFromRom(kWindows[i].base, kWindows[i].base, size);
    }
  }
}

uint32_t vexaZ80PortRead(uint32_t port) {
  switch (port & 0xFF) {
    case 0x00:
      g_vexa.soundPending = 0;
      return g_vexa.soundCommand;
    case 0x04: case 0x05: case 0x06:
      return vexaYmRead(port & 3);
    case 0x08: vexaZ80BankSelect(3, static_cast<uint16_t>(port)); return 0;
    case 0x09: vexaZ80BankSelect(2, static_cast<uint16_t>(port)); return 0;
    case 0x0A: vexaZ80BankSelect(1, static_cast<uint16_t>(port)); return 0;
    case 0x0B: vexaZ80BankSelect(0, static_cast<uint16_t>(port)); return 0;
    default: return 0;
  }
}

void vexaZ80PortWrite(uint32_t port, uint32_t value) {
  switch (port & 0xFF) {
    case 0x04: case 0x05: case 0x06: case 0x07:
      vexaYmWrite(port & 3, static_cast<uint8_t>(value));
      break;
    case 0x0C:
      g_vexa.soundReply = static_cast<uint8_t>(value);
      break;
    default:
      break;
  }
}
