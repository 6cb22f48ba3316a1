// Memory map and I/O decoding, inputs, the frame loop's interrupts and the watchdog.
#include <chrono>
#include <cstring>
#include <vector>

#include "cpu_bus.h"
#include "event_timer.h"
#include "m68000/m68000.h"
#include "vexa_machine.h"
#include "z80/z80.h"
#include "vexa_test_util.h"

using namespace vexatest;

namespace {

class MachineTest : public ::testing::Test {
 protected:
  void boot(const Image68k& program = makeProgram()) {
    writeCorvaneSet(dir_, program);
    ASSERT_EQ(emu_.bootRomSet("corvane", 44100), 0) << vexaLastError();
  }
  RomDir dir_;
  VexaEmulator emu_;
};

TEST_F(MachineTest, UnmappedAndReadOnlyRegions) {
  boot();
  struct Case { uint32_t address; uint32_t r8, r16, r32; } cases[] = {
      {0x500000, 0xFF, 0xF0F0, 0xFF00FF00u},
      {0x310000, 0xFF, 0xF0F0, 0xFF00FF00u},  // other sub-region of region 3
      {0x3A0000, 0xFF, 0xF0F0, 0xFF00FF00u},  // system latch reads
      {0x410000, 0xFF, 0xF0F0, 0xFF00FF00u},  // palette region, sub-region 1
      {0xC20000, 0xFF, 0xF0F0, 0xFF00FF00u},  // past the BIOS sub-regions
      {0x300002, 0x00, 0x0000, 0x00000000u},  // player port area: other addresses 0, words 0
  };
  for (const Case& c : cases) {
    EXPECT_EQ(vexaCpuRead8(c.address), c.r8) << std::hex << c.address;
    EXPECT_EQ(vexaCpuRead16(c.address), c.r16) << std::hex << c.address;
    EXPECT_EQ(vexaCpuRead32(c.address), c.r32) << std::hex << c.address;
  }
  // Writes to ROM do nothing.
  uint32_t before = vexaCpuRead16(0x400);
  vexaCpuWrite16(0x400, 0x1234);
  vexaCpuWrite8(0xC00000, 0x12);
  EXPECT_EQ(vexaCpuRead16(0x400), before);
}

TEST_F(MachineTest, RomReadsPastASmallImageAreBounded) {
  boot(makeProgram(0x2001));  // odd size: the last byte has no partner
  EXPECT_EQ(vexaCpuRead16(0x0F0000), 0xFFFFu);
  EXPECT_EQ(vexaCpuRead8(0x0FFFFF), 0xFFu);
  EXPECT_EQ(vexaCpuRead32(0x0FFFFE), (0xFFFFu << 16) | vexaCpuRead16(0x100000));
  EXPECT_EQ(vexaCpuRead16(0x2FFFF0), 0xFFFFu);     // bank window, nothing banked there
  EXPECT_EQ(vexaCpuRead16(0xC10000), 0xFFFFu);     // BIOS window past its 4 KB image
  EXPECT_EQ(vexaCpuRead8(0x002001), 0x00u);        // the odd last file byte reads as loaded
  EXPECT_EQ(vexaCpuRead8(0x002000), 0xFFu);        // its partner lies past the file
}

TEST_F(MachineTest, WorkRamByteWordLongAndMirror) {
  boot();
  vexaCpuWrite32(0x101000, 0x11223344);
  EXPECT_EQ(vexaCpuRead8(0x101000), 0x11u);
  EXPECT_EQ(vexaCpuRead8(0x101003), 0x44u);
  EXPECT_EQ(vexaCpuRead16(0x101002), 0x3344u);
  EXPECT_EQ(vexaCpuRead16(0x1F1000), 0x1122u);  // mirrored through the region
  vexaCpuWrite8(0x101001, 0xAB);
  EXPECT_EQ(vexaCpuRead16(0x101000), 0x11ABu);
  EXPECT_EQ(vexaWorkRamWords()[0x1000 / 2], 0x11ABu);  // host words, byte A at A ^ 1
  vexaCpuWrite32(0x10FFFE, 0xCAFEBABE);                // long at the last word wraps
  EXPECT_EQ(vexaCpuRead16(0x10FFFE), 0xCAFEu);
  EXPECT_EQ(vexaCpuRead16(0x100000), 0xBABEu);
}

TEST_F(MachineTest, SystemWordFilter) {
  boot();
  struct Case { uint32_t mode, rule, in, out; } cases[] = {
      {1, 2, 0x8001, 0x0001}, {1, 0, 0x8001, 0x0000}, {0, 2, 0x8001, 0x8001}, {0, 0, 0x8012, 0x8000}};
  for (const Case& c : cases) {
    g_vexa.systemMode = c.mode;
    g_vexa.lowByteRule = c.rule;
    vexaCpuWrite16(0x10FD82, c.in);
    EXPECT_EQ(vexaCpuRead16(0x10FD82), c.out) << c.mode << " " << c.rule;
  }
  vexaCpuWrite8(0x10FD83, 0x55);  // byte writes are not filtered
  EXPECT_EQ(vexaCpuRead8(0x10FD83), 0x55u);
}

TEST_F(MachineTest, Write16HookDecidesTheStoredValue) {
  boot();
  static uint32_t seen = 0;
  GameHooks hooks{};
  hooks.write16 = [](uint32_t address, uint32_t value) -> uint32_t {
    seen = address;
    return value ^ 0xFFFF;
  };
  vexaSetGameHooks(&hooks);
  vexaCpuWrite16(0x1F2000, 0x1234);
  vexaCpuWrite32(0x102004, 0x00010002);  // long writes bypass the hook
  vexaSetGameHooks(nullptr);
  EXPECT_EQ(seen, 0x1F2000u);
  EXPECT_EQ(vexaCpuRead16(0x102000), 0xEDCBu);
  EXPECT_EQ(vexaCpuRead32(0x102004), 0x00010002u);
}

TEST_F(MachineTest, PaletteWritesFillTheShadow) {
  boot();
  vexaCpuWrite16(0x400002, 0x7FFF);
  EXPECT_EQ(g_vexa.shadow[0][1], 0xFFDF);
  vexaCpuWrite16(0x400000, 0x1234);
  vexaCpuWrite16(0x400020, 0x7FFF);
  EXPECT_EQ(g_vexa.shadow[0][0], 0xF81F);
  EXPECT_EQ(g_vexa.shadow[0][16], 0xF81F);
  // Byte writes merge into the stored word; reads give the byte back.
  vexaCpuWrite8(0x400005, 0x0F);  // blue 15
  EXPECT_EQ(vexaCpuRead16(0x400004), 0x000Fu);
  EXPECT_EQ(g_vexa.shadow[0][2], 0x001E);
  vexaCpuWrite8(0x400004, 0x4F);  // red 15 with its low bit
  EXPECT_EQ(vexaCpuRead8(0x400004), 0x4Fu);
  EXPECT_EQ(g_vexa.shadow[0][2], static_cast<uint16_t>(0xF800 | 0x001E));
  // Outside the 8 KB window: reads 0, writes ignored; a long read checks each half.
  vexaCpuWrite16(0x402000, 0x1111);
  EXPECT_EQ(vexaCpuRead16(0x402000), 0u);
  vexaCpuWrite16(0x401FFE, 0x0ABC);
  EXPECT_EQ(vexaCpuRead32(0x401FFE), 0x0ABC0000u);
  // Bank 1 through the system latch: a byte write to 0x3A000F; a word write to 0x3A000E does nothing.
  vexaCpuWrite16(0x3A000E, 0);
  EXPECT_EQ(g_vexa.paletteBankSelect, 0);
  vexaCpuWrite8(0x3A000F, 0);
  EXPECT_EQ(g_vexa.paletteBankSelect, 1);
  vexaCpuWrite16(0x400002, 0x0F00);
  EXPECT_EQ(g_vexa.shadow[1][1], 0xF000);
  EXPECT_EQ(g_vexa.shadow[0][1], 0xFFDF);
  vexaCpuWrite8(0x3A001F, 0);
  EXPECT_EQ(vexaCpuRead16(0x400002), 0x7FFFu);
}

TEST_F(MachineTest, VideoRegisters) {
  boot();
  vexaCpuWrite16(0x3C0004, 0x4001);
  EXPECT_EQ(g_vexa.vramModulo, 0xC001);
  EXPECT_EQ(vexaCpuRead16(0x3C0004), 0xC001u);
  vexaCpuWrite16(0x3C0004, 1);
  struct Case { uint16_t start, next; } cases[] = {{0x7FFF, 0x0000}, {0xFFFF, 0x8000}, {0x1234, 0x1235}};
  for (const Case& c : cases) {
    vexaCpuWrite16(0x3C0000, c.start);
    vexaCpuWrite16(0x3C0002, 0xBEEF);
    EXPECT_EQ(g_vexa.vram[c.start], 0xBEEF);
    EXPECT_EQ(g_vexa.vramAddr, c.next);
  }
  vexaCpuWrite16(0x3C0000, 0x1234);
  EXPECT_EQ(vexaCpuRead16(0x3C0000), 0xBEEFu);  // read latch
  EXPECT_EQ(vexaCpuRead8(0x3C0002), 0xBEu);
  // A byte write at an even address writes the byte into both halves.
  vexaCpuWrite8(0x3C0002, 0x5A);
  EXPECT_EQ(g_vexa.vram[0x1234], 0x5A5A);
  // Mode: speed and flags; reload with flag 0x20 moves the raster target.
  g_vexa.currentLine = 10;
  vexaCpuWrite16(0x3C0006, 0x0320);
  EXPECT_EQ(g_vexa.autoAnimSpeed, 4u);
  EXPECT_EQ(g_vexa.modeFlags, 0x20u);
  vexaCpuWrite16(0x3C0008, 0x0000);
  vexaCpuWrite16(0x3C000A, 384 * 5 - 59);
  EXPECT_EQ(g_vexa.rasterTarget, 15u);
  // Line counter register.
  g_vexa.autoAnimFrame = 9;
  EXPECT_EQ(vexaCpuRead16(0x3C0006), static_cast<uint32_t>((1 | (10 * 128 + 0x7C00)) & 0xFFFF));
  // Odd-address byte reads give the program byte at the program counter + 2 when that lies in
  // the program ROM, the bank window or the BIOS; 0xFF anywhere else.
  struct Pc { uint32_t pc, byte; } pcs[] = {
      {0x0003FE, 0x46}, {0x2003FE, 0x46}, {0xC00004, 0x04}, {0x0FFFFE, 0xFF}, {0x10F000, 0xFF}};
  for (const Pc& c : pcs) {
    m68000_set_reg(M68000_REG_PC, c.pc);
    EXPECT_EQ(vexaCpuRead8(0x3C0001), c.byte) << std::hex << c.pc;
    EXPECT_EQ(vexaCpuRead8(0x3C0007), c.byte) << std::hex << c.pc;
  }
}

TEST_F(MachineTest, BankRegister) {
  struct Case { size_t size; uint32_t value; uint32_t bank; } cases[] = {
      {0x100000, 1, 0}, {0x200000, 1, 0x100000}, {0x200000, 2, 0x100000}, {0x400000, 2, 0x300000}};
  for (const Case& c : cases) {
    Image68k program = makeProgram(c.size);
    if (c.size > 0x300002) program.w16(0x300000, 0x7777);
    boot(program);
    g_vexa.bankOffset = 0;
    vexaCpuWrite8(0x2FFFF1, c.value);
    EXPECT_EQ(g_vexa.bankOffset, c.bank) << c.size << " " << c.value;
    if (c.bank == 0x300000) {
      EXPECT_EQ(vexaCpuRead16(0x200000), 0x7777u);
    }
  }
  vexaCpuWrite8(0x2FFFE0, 1);  // below 0x2FFFF0: no effect
  EXPECT_EQ(g_vexa.bankOffset, 0x300000u);
}

TEST_F(MachineTest, BackupRamLockAndByteOrder) {
  boot();
  vexaCpuWrite16(0xD00010, 0x1234);
  EXPECT_EQ(vexaBackupRam()[0x10], 0x12);
  EXPECT_EQ(vexaCpuRead32(0xD00010) >> 16, 0x1234u);
  vexaCpuWrite8(0x3A000D, 0);  // lock
  vexaCpuWrite16(0xD00010, 0xFFFF);
  vexaCpuWrite8(0xD00012, 0xFF);
  vexaCpuWrite32(0xD00010, 0);
  EXPECT_EQ(vexaCpuRead16(0xD00010), 0x1234u);
  EXPECT_EQ(vexaCpuRead8(0xD00012), 0u);
  vexaCpuWrite8(0x3A001D, 0);
  vexaCpuWrite8(0xD00012, 0xFF);
  EXPECT_EQ(vexaCpuRead8(0xD00012), 0xFFu);
}

TEST_F(MachineTest, MemoryCard) {
  boot();
  vexaCpuWrite8(0x800003, 0x42);  // byte n at 0x800000 + 2n, odd or even address
  EXPECT_EQ(vexaCpuRead8(0x800002), 0x42u);
  EXPECT_EQ(vexaCpuRead8(0x800003), 0xFFu);
  EXPECT_EQ(vexaCpuRead16(0x800002), 0xFF42u);
  EXPECT_EQ(vexaCpuRead8(0x801002), 0x42u);  // repeats every 4 KB
  vexaCpuWrite16(0x800004, 0x1299);
  EXPECT_EQ(vexaCpuRead8(0x800004), 0x99u);
}

TEST_F(MachineTest, InputPortsAndStatusBytes) {
  boot();
  struct Case { int player; uint32_t mask; uint8_t p1, p2; } cases[] = {
      {1, 0x5, 0xFA, 0xFF}, {1, 0x3, 0xFF, 0xFF}, {1, 0xC, 0xFF, 0xFF}, {1, 0xF00, 0x0F, 0xFF},
      {2, 0x2, 0xFF, 0xFD}, {3, 0x1, 0xFF, 0xFF}};
  for (const Case& c : cases) {
    emu_.clearInputs();
    emu_.setPlayerButtons(c.player, c.mask);
    vexaLatchInputs();
    EXPECT_EQ(vexaCpuRead8(0x300000), c.p1) << c.mask;
    EXPECT_EQ(vexaCpuRead8(0x340000), c.p2) << c.mask;
  }
  // System mode 0: selects are coins in status A, starts in status B.
  struct Status { uint32_t m1, m2; uint8_t a, b; } status[] = {
      {0x2000, 0, 0x06, 0xFF}, {0, 0x2000, 0x05, 0xFF}, {0x1000, 0x1000, 0x07, 0xFA}};
  for (const Status& s : status) {
    emu_.setPlayerButtons(1, s.m1);
    emu_.setPlayerButtons(2, s.m2);
    vexaLatchInputs();
    EXPECT_EQ(g_vexa.statusA, s.a);
    EXPECT_EQ(vexaCpuRead8(0x380000), s.b);
  }
  EXPECT_EQ(vexaCpuRead8(0x300081), 0x80u);
  EXPECT_EQ(vexaCpuRead8(0x340001), 0xFFu);
}

TEST_F(MachineTest, CalendarThroughTheMemoryMap) {
  boot();
  vexaLatchInputs();
  ASSERT_EQ(g_vexa.statusA, 0x07);
  vexaCalendarInit();
  EXPECT_EQ(vexaCpuRead8(0x320001), 0x07u);
  vexaCalendarTick(60);  // an even number of pulse toggles; one second: bit 0 of the time is 1
  EXPECT_EQ(vexaCpuRead8(0x320001), 0x07u);
  vexaCalendarTick(1);
  EXPECT_EQ(vexaCpuRead8(0x320001), 0x47u);  // pulse output in bit 6
  // Byte, word and long writes anywhere in 0x38xxxx pass their low byte (bit 0 data, 1 clock, 2 strobe).
  int n = 0;
  auto write = [&n](uint32_t bits) {
    switch (n++ % 3) {
      case 0: vexaCpuWrite8(0x380000 + 2 * n + 1, bits | 0xF8); break;
      case 1: vexaCpuWrite16(0x38A000 + 2 * n, bits | 0xFFF8); break;
      default: vexaCpuWrite32(0x38F000 + 4 * n, bits | 0xFFFFFF00u); break;
    }
  };
  auto command = [&write](int cmd) {
    for (int i = 0; i < 4; ++i) {
      write(((cmd >> i) & 1) | 2);
      write((cmd >> i) & 1);
    }
    write(4);
    write(0);
  };
  command(8);
  EXPECT_EQ(vexaCalendarState().pulsePeriod, 30u);
  command(3);
  command(1);  // read-out: data output := bit 0 of the time
  EXPECT_EQ(vexaCalendarOutput(1), 1u);
  EXPECT_EQ(vexaCpuRead8(0x320001), 0xC7u);  // data output in bit 7
  EXPECT_EQ(vexaCpuRead8(0x380002), 0u);      // status B is only at 0x380000
}

TEST_F(MachineTest, SoundCommandReachesTheZ80AndTheReplyComesBack) {
  boot();
  static int hookCalls = 0;
  static int dropValue = -1;
  GameHooks hooks{};
  hooks.soundCommand = [](int command) -> int {
    ++hookCalls;
    return command == dropValue ? 0 : 1;
  };
  vexaSetGameHooks(&hooks);
  vexaCpuWrite8(0x320000, 0x41);
  EXPECT_EQ(hookCalls, 1);
  EXPECT_EQ(g_vexa.soundPending, 0);  // the NMI handler read the command
  EXPECT_EQ(vexaCpuRead8(0x320000), 0x42u);
  // A dropped command stays latched and pending; the Z80 is not told.
  dropValue = 0x10;
  vexaCpuWrite8(0x320000, 0x10);
  EXPECT_EQ(g_vexa.soundPending, 1);
  EXPECT_EQ(vexaCpuRead8(0x320000), 0x42u & 0x7F);
  // While silent frames run the hook is not asked.
  g_vexa.silentFrames = 1;
  vexaCpuWrite8(0x320000, 0x10);
  g_vexa.silentFrames = 0;
  EXPECT_EQ(hookCalls, 2);
  EXPECT_EQ(vexaCpuRead8(0x320000), 0x11u);
  // Word writes deliver the high byte without asking the hook.
  vexaCpuWrite16(0x320000, 0x2000);
  EXPECT_EQ(hookCalls, 2);
  EXPECT_EQ(vexaCpuRead8(0x320000), 0x21u);
  vexaSetGameHooks(nullptr);
}

TEST_F(MachineTest, Z80PortsOnlyActWhereListed) {
  boot();
  // IN from port 0 gives the command and clears the pending flag, even with no command sent.
  g_vexa.soundCommand = 0x5C;
  g_vexa.soundPending = 1;
  EXPECT_EQ(vexaZ80PortRead(0xFF00), 0x5Cu);
  EXPECT_EQ(g_vexa.soundPending, 0);
  vexaZ80PortRead(0x0000);
  EXPECT_EQ(g_vexa.soundPending, 0);
  // Port 0x0C stores the reply; whatever the high byte of the port.
  vexaZ80PortWrite(0x120C, 0x66);
  EXPECT_EQ(g_vexa.soundReply, 0x66);
  // OUT to the command and bank ports, and IN from unlisted ports, change nothing.
  const std::vector<uint8_t> memory(z80_memory, z80_memory + 0x10000);
  uint16_t banks[4];
  std::memcpy(banks, g_vexa.z80Banks, sizeof(banks));
  for (uint32_t port : {0x0300u, 0x0301u, 0x0302u, 0x0303u, 0x0308u, 0x0309u, 0x030Au, 0x030Bu, 0x030Du})
    vexaZ80PortWrite(port, 0x99);
  for (uint32_t port : {0x0307u, 0x030Cu, 0x0310u, 0x03FFu}) EXPECT_EQ(vexaZ80PortRead(port), 0u) << port;
  EXPECT_EQ(g_vexa.soundCommand, 0x5C);
  EXPECT_EQ(g_vexa.soundReply, 0x66);
  EXPECT_EQ(std::memcmp(banks, g_vexa.z80Banks, sizeof(banks)), 0);
  EXPECT_TRUE(std::equal(memory.begin(), memory.end(), z80_memory));
  // A bank select through IN reads 0 and maps the window from the port's high byte.
  const std::vector<uint8_t> rom = makeZ80Program();
  EXPECT_EQ(vexaZ80PortRead(0x0209), 0u);
  EXPECT_EQ(g_vexa.z80Banks[2], 0x0209);
  EXPECT_TRUE(std::equal(rom.begin() + 0x2000, rom.begin() + 0x3000, z80_memory + 0xE000));
  EXPECT_EQ(vexaZ80PortRead(0x430A), 0u);  // 8 KB window: bank 0x43 & 0x1F = 3
  EXPECT_TRUE(std::equal(rom.begin() + 0x6000, rom.begin() + 0x8000, z80_memory + 0xC000));
}

// Each window takes as many bits of the port's high byte as its bank count needs (16 KB: 4, 8 KB:
// 5, 4 KB: 6, 2 KB: 7). Every 2 KB block of this sound ROM starts with its own number, and each
// bank value has the bit above the window's mask set, so a mask one bit wider or narrower shows.
TEST_F(MachineTest, BankWindowsTakeTheirBitsOfTheBankNumber) {
  std::vector<uint8_t> rom = makeZ80Program(0x80000);
  for (uint32_t block = 0; block < 0x80000 / 0x800; ++block) {
    rom[block * 0x800 + 0x10] = static_cast<uint8_t>(block);
    rom[block * 0x800 + 0x11] = static_cast<uint8_t>(block >> 8);
  }
  writeCorvaneSet(dir_);
  dir_.write("corvane", "game_z80", rom);
  ASSERT_EQ(emu_.bootRomSet("corvane", 44100), 0) << vexaLastError();
  struct Case { const char* window; uint32_t port, base, offset; } cases[] = {
      {"16 KB", 0x1B0B, 0x8000, 0x0B * 0x4000},
      {"8 KB", 0x350A, 0xC000, 0x15 * 0x2000},
      {"4 KB", 0x7509, 0xE000, 0x35 * 0x1000},
      {"2 KB", 0xB508, 0xF000, 0x35 * 0x800},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.window);
    EXPECT_EQ(vexaZ80PortRead(c.port), 0u);
    const uint32_t block = z80_memory[c.base + 0x10] | z80_memory[c.base + 0x11] << 8;
    EXPECT_EQ(block, c.offset / 0x800);
  }
}

TEST_F(MachineTest, SystemLatchSwitchesVectorsAndFixSource) {
  boot();
  // Loaded: BIOS vectors over the program's first 128 bytes.
  EXPECT_EQ(vexaCpuRead32(4), 0x00000400u);
  EXPECT_EQ(vexaCpuRead32(40), 0u);
  vexaCpuWrite8(0x3A0013, 0);
  EXPECT_EQ(g_vexa.vectorSource, 1u);
  EXPECT_EQ(vexaCpuRead32(4), 0u);  // the program's own vectors
  EXPECT_EQ(vexaCpuRead32(40), 0x00014770u);
  vexaCpuWrite8(0x3A0003, 0);
  EXPECT_EQ(vexaCpuRead32(4), 0x00000400u);
  vexaCpuWrite8(0x3A001B, 0);
  EXPECT_EQ(g_curFix, &g_vexa.gameSfix);
  vexaCpuWrite8(0x3A000B, 0);
  EXPECT_EQ(g_curFix, &g_vexa.biosSfix);
}

TEST_F(MachineTest, FrameInterruptsAndRaster) {
  Image68k program = makeProgram();
  // Start: raster at line 100 every frame (mode 0x50, reload with (reload + 3) / 384 = 100; the
  // reload is chosen so that (reload + 59) / 384, the rounding of the reload register writes, is 101).
  program.code(0x400, {0x33FC, 0x0050, 0x003C, 0x0006,   // move.w #$50,$3c0006
                       0x33FC, 0x0000, 0x003C, 0x0008,   // move.w #0,$3c0008
                       0x33FC, 38750, 0x003C, 0x000A,    // move.w #38750,$3c000a
                       0x46FC, 0x2000,
                       0x13FC, 0x0000, 0x0030, 0x0001,   // loop: kick the watchdog
                       0x52B9, 0x0010, 0x0000,
                       0x60F0});
  boot(program);
  const uint32_t vblanks = vexaPeekWorkRam32(0x100004);
  emu_.runFrame(false, false, false);  // the target is set at the end of this frame
  const uint32_t rasters = vexaPeekWorkRam32(0x100008);
  for (int i = 0; i < 5; ++i) emu_.runFrame(false, false, false);
  EXPECT_EQ(vexaPeekWorkRam32(0x100004) - vblanks, 6u);
  EXPECT_EQ(vexaPeekWorkRam32(0x100008) - rasters, 5u);
  EXPECT_EQ(g_vexa.rasterTarget, 100u);
  // Without 0x10 no level-2 interrupt.
  g_vexa.modeFlags = 0x40;
  const uint32_t before = vexaPeekWorkRam32(0x100008);
  emu_.runFrame(false, false, false);
  EXPECT_EQ(vexaPeekWorkRam32(0x100008), before);
}

TEST_F(MachineTest, RasterSplitDrawsRowsAboveWithTheEarlierColours) {
  Image68k program = makeProgram();
  program.code(0x500, {0x33FC, 0x0F00, 0x0040, 0x1FFE, 0x4E73});  // vblank: backdrop red; rte
  program.code(0x540, {0x33FC, 0x000F, 0x0040, 0x1FFE, 0x4E73});  // raster: backdrop blue; rte
  boot(program);
  const uint16_t red = 0xF000, blue = 0x001E;
  std::vector<uint16_t> px(304 * 224);
  struct Case { uint32_t line; int firstBlueRow; } cases[] = {
      {120, 120 - 20 - 16},  // band rows 0..100 drawn at the raster line, the rest at the end
      {250, 243 - 20 - 16 + 1},  // past line 243 the band stops at frame-buffer row 223
      {10, 0},               // above the first drawn line: nothing drawn early, all blue
  };
  for (const Case& c : cases) {
    g_vexa.modeFlags = 0x10;
    g_vexa.rasterTarget = c.line;
    emu_.runFrame(true, false, false);
    emu_.copyFrame(px.data(), 304);
    for (int y = 0; y < 224; ++y)
      ASSERT_EQ(px[y * 304 + 150], y < c.firstBlueRow ? red : blue) << "raster " << c.line << " row " << y;
  }
}

TEST_F(MachineTest, WatchdogResetsAfterEightQuietFrames) {
  Image68k program = makeProgram();
  program.code(0x400, {0x52B9, 0x0010, 0x0010, 0x60FE});  // addq.l #1,$100010; bra.s self
  boot(program);  // the boot's silent frame is the first quiet frame
  EXPECT_EQ(vexaPeekWorkRam32(0x100010), 1u);
  for (int i = 0; i < 7; ++i) emu_.runFrame(false, false, false);
  EXPECT_EQ(vexaPeekWorkRam32(0x100010), 1u);  // reset at the end of the 8th frame
  emu_.runFrame(false, false, false);
  EXPECT_EQ(vexaPeekWorkRam32(0x100010), 2u);
  emu_.runFrame(false, false, false);
  EXPECT_EQ(vexaPeekWorkRam32(0x100010), 3u);  // and at the end of every later one

  boot();  // a program that kicks the watchdog keeps running
  for (int i = 0; i < 20; ++i) emu_.runFrame(false, false, false);
  EXPECT_LE(g_vexa.watchdog, 1u);
}

TEST_F(MachineTest, PeekAndPoke) {
  boot();
  vexaSetAccessMode(1);
  g_vexa.systemMode = 1;
  vexaPokeWorkRam(0x10FD82, 0x8001, 1);
  EXPECT_EQ(vexaPeekWorkRam16(0x10FD82), 0x0001u);
  vexaCpuWrite8(0x3A000D, 0);  // lock
  vexaPokeBackupRam(0xD00020, 0xA1B2C3D4, 2);
  EXPECT_EQ(vexaPeekBackupRam32(0xD00020), 0xA1B2C3D4u);
  EXPECT_EQ(g_vexa.backupLock, 1);
  EXPECT_TRUE(vexaPatchRom(0x1000, 0x601E, 1));
  EXPECT_EQ(vexaPeekRom16(0x1000), 0x601Eu);
  EXPECT_FALSE(vexaPatchRom(0x2000, 1, 1));  // past the 8 KB image
  EXPECT_FALSE(vexaPatchRom(0x1FFE, 1, 2));
  vexaSetAccessMode(0);
  vexaPokeWorkRam(0x10FD82, 0x8001, 1);  // direct: no filter
  EXPECT_EQ(vexaPeekWorkRam16(0x10FD82), 0x8001u);
  vexaPokeWorkRam(0x100101, 0x77, 0);
  EXPECT_EQ(vexaPeekWorkRam8(0x100101), 0x77u);
  EXPECT_EQ(vexaPeekRom32(0x1000), 0x601E0000u);
  EXPECT_EQ(vexaPeekRom16(0x1FFFFE), 0u);  // out of range
  EXPECT_EQ(vexaRomOffsetOf(0x200010), static_cast<int64_t>(g_vexa.bankOffset) + 0x10);
  EXPECT_EQ(vexaRomOffsetOf(0x2FFFF0), -1);
  vexaSetAccessMode(1);
}

TEST_F(MachineTest, FacadePacingUsesTheMonotonicClock) {
  const double now =
      std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
  const double period = 1.0f / emu_.getRefreshRate();
  // Ten seconds late: the lateness in milliseconds, without sleeping.
  const double late = emu_.paceFrame(now - 10.0);
  EXPECT_NEAR(late, (10.0 - period) * 1000.0, 500.0);
  // Early, or a last-frame time far in the future: at most one frame of sleep, then 0.
  for (double last : {now, now + 3600.0}) {
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(emu_.paceFrame(last), 0.0);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));
  }
}

TEST_F(MachineTest, ToolHelpers) {
  boot();
  // Palette rebuild: both banks, colour 0 converted like any other colour.
  vexaCpuWrite16(0x400000, 0x7FFF);
  vexaCpuWrite16(0x400022, 0x0F00);
  vexaCpuWrite8(0x3A000F, 0);
  vexaCpuWrite16(0x400020, 0x000F);
  vexaCpuWrite8(0x3A001F, 0);
  ASSERT_EQ(g_vexa.shadow[0][0], 0xF81F);
  g_vexa.shadow[0][17] = 0;
  vexaRebuildPalette();
  EXPECT_EQ(g_vexa.shadow[0][0], 0xFFDF);
  EXPECT_EQ(g_vexa.shadow[0][17], 0xF000);
  EXPECT_EQ(g_vexa.shadow[1][16], 0x001E);
  EXPECT_EQ(g_vexa.shadow[1][1], 0x0000);

  // Register writers: the mode register, then the whole reload with and without flag 0x20.
  g_vexa.currentLine = 7;
  g_vexa.rasterTarget = 1000;
  vexaWriteModeRegister(0x0F40);
  EXPECT_EQ(g_vexa.autoAnimSpeed, 16u);
  EXPECT_EQ(g_vexa.modeFlags, 0x40u);
  vexaWriteTimerReload(0x00012345);
  EXPECT_EQ(g_vexa.timerReload, 0x00012345u);
  EXPECT_EQ(g_vexa.rasterTarget, 1000u);
  vexaWriteModeRegister(0x0020);
  vexaWriteTimerReload(384 * 3 - 59);
  EXPECT_EQ(g_vexa.rasterTarget, 10u);
  vexaWriteTimerReload(0xFFFFFFFFu);  // unsigned 32-bit arithmetic wraps
  EXPECT_EQ(g_vexa.rasterTarget, 7u + 58u / 384u);

  // Player 1's keys alone are released.
  emu_.setPlayerButtons(1, 0x101);
  emu_.setPlayerButtons(2, 0x101);
  vexaClearPlayer1Keys();
  vexaLatchInputs();
  EXPECT_EQ(g_vexa.p1Port, 0xFF);
  EXPECT_EQ(g_vexa.p2Port, 0xEE);

  m68000_reset();  // start address from the BIOS vectors
  EXPECT_EQ(vexaM68000Pc(), 0x400u);
}

}  // namespace
