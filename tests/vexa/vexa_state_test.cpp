// Machine states: sizes, round trips, determinism, refusal of bad states, park and restore; and
// the frame loop's render bands across frames.
#include <cstring>
#include <functional>
#include <vector>

#include <zlib.h>

#include "cpu_bus.h"
#include "event_timer.h"
#include "m68000/m68000.h"
#include "vexa_machine.h"
#include "vexa_test_util.h"
#include "z80/z80.h"

using namespace vexatest;

namespace {

constexpr int kTail = 18;
uint8_t g_tailData[kTail];

void saveTail(uint8_t** cursor) {
  std::memcpy(*cursor, g_tailData, kTail);
  *cursor += kTail;
}
void loadTail(const uint8_t** cursor) {
  std::memcpy(g_tailData, *cursor, kTail);
  *cursor += kTail;
}

// The machine state as saveState writes it.
std::vector<uint8_t> stateOf(VexaEmulator& emu, bool compressed = false) {
  std::vector<uint8_t> s(kVexaStateBufferSize);
  int n = static_cast<int>(s.size());
  EXPECT_TRUE(emu.saveState(s.data(), &n, compressed));
  s.resize(n);
  return s;
}

// A program with raster interrupts at line 100 whose level-2 handler moves sprite 0 and
// recolours palette entry 0x21, so frames depend on mid-frame timing.
Image68k rasterProgram() {
  Image68k p = makeProgram();
  p.code(0x400, {0x33FC, 0x0050, 0x003C, 0x0006,
                 0x33FC, 0x0000, 0x003C, 0x0008,
                 0x33FC, 38397, 0x003C, 0x000A,
                 0x33FC, 0x0001, 0x003C, 0x0004,          // VRAM modulo 1
                 0x46FC, 0x2000,
                 0x13FC, 0x0000, 0x0030, 0x0001,
                 0x52B9, 0x0010, 0x0000,
                 0x60F0});
  p.code(0x540, {0x52B9, 0x0010, 0x0008,                   // count
                 0x33FC, 0x8200, 0x003C, 0x0000,           // VRAM address: sprite 0 control
                 0x33FC, 0xE002, 0x003C, 0x0002,           // Y 64, two tiles high
                 0x33FC, 0x8400, 0x003C, 0x0000,
                 0x33F9, 0x0010, 0x0002, 0x003C, 0x0002,   // X from the loop counter's low word
                 0x33F9, 0x0010, 0x0002, 0x0040, 0x0042,   // palette 2 colour 1
                 0x4E73});
  return p;
}

class StateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GameHooks hooks{};
    hooks.saveStateExtra = saveTail;
    hooks.loadStateExtra = loadTail;
    vexaSetGameHooks(&hooks);
    for (int i = 0; i < kTail; ++i) g_tailData[i] = static_cast<uint8_t>(i * 11);
    writeCorvaneSet(dir_, rasterProgram());
    ASSERT_EQ(emu_.bootRomSet("corvane", 44100), 0) << vexaLastError();
    // Graphics the sprite draws with.
    for (int i = 0; i < 16; ++i) vexaCpuWrite16(0x400040 + 2 * i, 0x1111 * (i & 7));
  }
  void TearDown() override { vexaSetGameHooks(nullptr); }

  std::vector<uint8_t> save() { return stateOf(emu_); }
  std::vector<uint8_t> saveCompressed() { return stateOf(emu_, true); }
  std::vector<uint16_t> frame() {
    std::vector<uint16_t> out(304 * 224);
    emu_.copyFrame(out.data(), 304);
    return out;
  }
  void run(int frames, int seed) {
    for (int i = 0; i < frames; ++i) {
      emu_.setPlayerButtons(1, static_cast<uint32_t>((i * 37 + seed) & 0x3F0F));
      emu_.runFrame(true, true, true);
    }
  }

  RomDir dir_;
  VexaEmulator emu_;
};

TEST_F(StateTest, SizeAndEveryByteWritten) {
  run(5, 1);
  std::vector<uint8_t> a(kVexaStateBufferSize, 0xAA), b(kVexaStateBufferSize, 0x55);
  int sa = kVexaStateBufferSize, sb = kVexaStateBufferSize;
  ASSERT_TRUE(emu_.saveState(a.data(), &sa, false));
  ASSERT_TRUE(emu_.saveState(b.data(), &sb, false));
  EXPECT_EQ(sa, 300666);
  EXPECT_EQ(sa, sb);
  EXPECT_TRUE(std::equal(a.begin(), a.begin() + sa, b.begin()));
  EXPECT_EQ(a[sa], 0xAA);  // nothing past the state
  int small = 1000;
  EXPECT_FALSE(emu_.saveState(a.data(), &small, false));
  EXPECT_FALSE(emu_.saveState(a.data(), &small, true));
  EXPECT_EQ(emu_.getStateSize(), 310000);
}

TEST_F(StateTest, RoundTripsRestoreTheMachine) {
  run(10, 2);
  const std::vector<uint8_t> plain = save();
  const std::vector<uint8_t> packed = saveCompressed();
  EXPECT_LT(packed.size(), plain.size());
  run(10, 3);
  ASSERT_TRUE(emu_.loadState(packed.data(), static_cast<int>(packed.size()), true)) << vexaLastError();
  EXPECT_EQ(save(), plain);
  run(3, 4);
  ASSERT_TRUE(emu_.loadState(plain.data(), static_cast<int>(plain.size()), false)) << vexaLastError();
  EXPECT_EQ(save(), plain);
}

TEST_F(StateTest, DeterministicAfterLoad) {
  run(30, 5);
  const std::vector<uint8_t> start = save();
  run(40, 6);
  const std::vector<uint8_t> endA = save();
  const std::vector<uint16_t> frameA = frame();
  ASSERT_GT(vexaPeekWorkRam32(0x100008), 0u);  // raster interrupts happened
  ASSERT_TRUE(emu_.loadState(start.data(), static_cast<int>(start.size()), false));
  run(40, 6);
  EXPECT_EQ(save(), endA);
  EXPECT_EQ(frame(), frameA);
}

TEST_F(StateTest, BadStatesAreRefusedAndChangeNothing) {
  run(8, 7);
  const std::vector<uint8_t> good = save();
  const std::vector<uint8_t> packed = saveCompressed();
  run(2, 8);
  const std::vector<uint8_t> current = save();
  const std::vector<uint16_t> currentFrame = frame();

  auto patched = [&](size_t offset, std::vector<uint8_t> bytes) {
    std::vector<uint8_t> s = good;
    std::copy(bytes.begin(), bytes.end(), s.begin() + offset);
    return s;
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> data;
    bool compressed;
  };
  std::vector<uint8_t> flipped = packed;
  flipped[flipped.size() - 2] ^= 0x40;  // the checksum no longer matches
  std::vector<uint8_t> garbled = packed;
  for (size_t i = 2; i < garbled.size() - 4; i += 7) garbled[i] ^= 0x5A;
  std::vector<uint8_t> packedShort(packed.begin(), packed.end() - 10);
  std::vector<uint8_t> packedOther(kVexaStateBufferSize);
  {
    // A well-formed compressed stream of another length.
    std::vector<uint8_t> raw(good.begin(), good.end() - 1);
    uLongf n = static_cast<uLongf>(packedOther.size());
    ASSERT_EQ(compress2(packedOther.data(), &n, raw.data(), raw.size(), 1), Z_OK);
    packedOther.resize(n);
  }
  std::vector<Case> cases = {
      {"truncated", std::vector<uint8_t>(good.begin(), good.end() - 1), false},
      {"one byte more", [&] { auto s = good; s.push_back(0); return s; }(), false},
      {"buffer-sized", [&] { auto s = good; s.resize(kVexaStateBufferSize); return s; }(), false},
      {"tiny", std::vector<uint8_t>(16, 0), false},
      {"corrupt stream", flipped, true},
      {"garbled stream", garbled, true},
      {"cut stream", packedShort, true},
      {"stream of another size", packedOther, true},
      {"not a stream", std::vector<uint8_t>(500, 0x33), true},
      {"bank offset", patched(133264, {0x34, 0x12, 0x00, 0x00}), false},
      {"bank offset far", patched(133264, {0x00, 0x00, 0x00, 0x40}), false},
      {"sound bank", patched(133268, {0x07, 0x12}), false},
      {"palette bank", patched(297128, {2}), false},
      {"fix source", patched(297129, {7}), false},
      {"VRAM address", patched(297140, {0x00, 0x00, 0x01, 0x00}), false},
      {"vector source", patched(131200, {5}), false},
      {"animation speed", patched(133284, {0, 0, 0, 0}), false},
      {"current line", patched(133276, {0x00, 0x10, 0, 0}), false},
      {"68000 level", patched(297168 + 70, {9}), false},
      {"Z80 mode", patched(297296 + 2110, {3}), false},
      {"Z80 PC", patched(297296 + 2048 + 2, {1}), false},
      {"calendar bit count", patched(299416 + 48, {99}), false},
      {"timer flag", patched(300592 + 12, {3}), false},
      {"timer time", patched(300592 + 48, {0, 0, 0, 0, 0, 0, 0xF8, 0x7F}), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(emu_.loadState(c.data.data(), static_cast<int>(c.data.size()), c.compressed));
    EXPECT_STRNE(vexaLastError(), "");
    EXPECT_EQ(save(), current);
  }
  EXPECT_FALSE(emu_.loadState(nullptr, 100, false));
  EXPECT_FALSE(emu_.loadState(good.data(), 0, false));
  EXPECT_FALSE(emu_.loadState(good.data(), -5, true));
  EXPECT_EQ(save(), current);
  // Still running exactly as before.
  ASSERT_TRUE(emu_.loadState(good.data(), static_cast<int>(good.size()), false));
  run(2, 8);
  EXPECT_EQ(save(), current);
  EXPECT_EQ(frame(), currentFrame);
}

TEST_F(StateTest, SectionsAndFieldsAtTheirOffsets) {
  VexaMachine& m = g_vexa;
  vexaWorkRamWords()[1] = 0xA1B2;
  vexaBackupRam()[3] = 0xC4;
  m.p1Port = 0x11; m.p2Port = 0x22; m.statusA = 0x33; m.statusB = 0x44;
  m.memCard[5] = 0x55;
  m.watchdog = 0x01020304;
  m.backupLock = 1; m.soundCommand = 0x66; m.soundPending = 1; m.soundReply = 0x77;
  m.z80Banks[0] = 0x030B; m.z80Banks[3] = 0x0508;
  m.currentLine = 0x99; m.autoAnimFrame = 0x1234; m.autoAnimSpeed = 0x17;
  m.vram[0x8201] = 0xBEEF;
  m.palette[1][2] = 0x4321; m.shadow[1][3] = 0x8765;
  m.vramLatch = 0x2468; m.autoAnimCounter = 0x05; m.vramAddr = 0x7531;
  m.modeFlags = 0xD0; m.rasterFlag = 1; m.rasterTarget = 0x123; m.timerReload = 0xCAFE0042; m.vramModulo = 0x8003;
  m68000_set_reg(M68000_REG_D0, 0x11223344);
  m68000_set_reg(M68000_REG_PC, 0x00012346);
  z80_memory[0xF801] = 0x5A;
  z80_set_reg(Z80_REG_PC, 0x1234);
  z80_set_reg(Z80_REG_AF, 0xA5C3);
  z80_set_reg(Z80_REG_BC, 0xBEEF);
  z80_set_reg(Z80_REG_IM, 2);
  z80_set_reg(Z80_REG_R, 0x9C);
  z80_set_reg(Z80_REG_EI_CHAIN, 0x10000 | 0x0ABC);
  vexaCalendarTick(60);  // one second
  const std::vector<uint8_t> s = save();
  ASSERT_EQ(s.size(), 300648u + kTail);

  struct Field { const char* what; size_t offset; std::vector<uint8_t> bytes; } fields[] = {
      {"work RAM, little-endian words", 2, {0xB2, 0xA1}},
      {"backup RAM, 68000 order", 65536 + 3, {0xC4}},
      {"saved game vector 10 as stored", 131072 + 40, {0x01, 0x00, 0x70, 0x47}},
      {"vector source", 131200, {0, 0, 0, 0}},
      {"ports and status", 131204, {0x11, 0x22, 0x33, 0x44}},
      {"memory card", 131208 + 5, {0x55}},
      {"watchdog", 133256, {0x04, 0x03, 0x02, 0x01}},
      {"lock, command, pending, reply", 133260, {1, 0x66, 1, 0x77}},
      {"bank offset", 133264, {0, 0, 0, 0}},
      {"Z80 banks", 133268, {0x0B, 0x03, 0x00, 0xC0, 0x00, 0xE0, 0x08, 0x05}},
      {"current line", 133276, {0x99, 0, 0, 0}},
      {"auto-animation frame and speed", 133280, {0x34, 0x12, 0, 0, 0x17, 0, 0, 0}},
      {"video RAM", 133288 + 2 * 0x8201, {0xEF, 0xBE}},
      {"palette bank 1", 264360 + 8192 + 4, {0x21, 0x43}},
      {"shadow bank 1", 280744 + 8192 + 6, {0x65, 0x87}},
      {"palette select, fix source, latch", 297128, {0, 0, 0x68, 0x24}},
      {"auto-animation counter", 297132, {0x05, 0, 0, 0}},
      {"VRAM address", 297140, {0x31, 0x75, 0, 0}},
      {"mode, raster flag, target, reload", 297148,
       {0xD0, 0, 0, 0, 1, 0, 0, 0, 0x23, 0x01, 0, 0, 0x42, 0x00, 0xFE, 0xCA}},
      {"VRAM modulo", 297164, {0x03, 0x80}},
      {"68000 D0", 297168, {0x44, 0x33, 0x22, 0x11}},
      {"68000 PC", 297168 + 64, {0x46, 0x23, 0x01, 0x00}},
      {"Z80 work RAM", 297296 + 1, {0x5A}},
      {"Z80 PC", 297296 + 2048, {0x34, 0x12, 0, 0}},
      {"Z80 A high, F", 297296 + 2056, {0, 0, 0, 0xA5, 0xC3, 0, 0, 0}},
      {"Z80 BC shifted", 297296 + 2064, {0, 0, 0xEF, 0xBE}},
      {"Z80 interrupt mode, zero", 297296 + 2110, {2, 0}},
      {"Z80 extension: marker, cut EI run, R not kept", 297296 + 2112, {'V', 'X', 'Z', '1', 0xBC, 0x0A, 1, 0}},
      {"calendar seconds", 299416, {0x01, 0, 0, 0}},
      {"calendar year", 299416 + 20, {0x99, 0, 0, 0}},
      {"calendar trailing zero", 299416 + 76, {0, 0, 0, 0}},
      {"title tail", 300648, {0, 11, 22}},
  };
  for (const Field& f : fields)
    EXPECT_TRUE(std::equal(f.bytes.begin(), f.bytes.end(), s.begin() + f.offset)) << f.what;
  double now;
  std::memcpy(&now, s.data() + 300592 + 48, 8);
  EXPECT_EQ(now, vexaTimerNow());
}

TEST_F(StateTest, VectorTenAndCalendarReadOutAfterLoad) {
  Image68k program = rasterProgram();
  program.w32(40, 0x12345678);
  writeCorvaneSet(dir_, program);
  ASSERT_EQ(emu_.bootRomSet("corvane", 44100), 0) << vexaLastError();
  vexaCpuWrite8(0x3A0013, 0);  // the game's own vectors
  ASSERT_EQ(vexaCpuRead32(40), 0x12345678u);
  // Calendar in read-out mode, part way through the time.
  vexaCalendarTick(60 * 37);  // 00:00:37: seconds 0x37
  auto shift = [](int bit) {
    vexaCalendarWrite(static_cast<uint32_t>(bit) | 2);
    vexaCalendarWrite(static_cast<uint32_t>(bit));
  };
  auto command = [&shift](int cmd) {
    for (int i = 0; i < 4; ++i) shift((cmd >> i) & 1);
    vexaCalendarWrite(4);
    vexaCalendarWrite(0);
  };
  command(3);
  command(1);
  shift(0);
  shift(0);
  const std::vector<uint8_t> s = save();
  command(2);  // sets the time from the shifted bits and restarts the count
  ASSERT_TRUE(emu_.loadState(s.data(), static_cast<int>(s.size()), false)) << vexaLastError();
  EXPECT_EQ(vexaCpuRead32(40), 0x00014770u);  // vector 10 always the stored value
  std::vector<uint32_t> bits;
  for (int i = 0; i < 6; ++i) {
    shift(0);
    bits.push_back(vexaCalendarOutput(1));
  }
  // Bits 3..8 of the time 0x37 (seconds) then minutes 0.
  EXPECT_EQ(bits, (std::vector<uint32_t>{0, 1, 1, 0, 0, 0}));
}

TEST_F(StateTest, SupervisorStackAndPendingInterruptSurvive) {
  run(3, 9);
  // User mode with distinct stacks, and a level-3 request masked by the SR.
  m68000_set_reg(M68000_REG_SR, 0x2700);
  m68000_set_reg(M68000_REG_ISP, 0x0010E000);
  m68000_set_reg(M68000_REG_SR, 0x0700);  // user mode, mask 7
  m68000_set_reg(M68000_REG_USP, 0x0010D000);
  m68000_set_irq_level(3);
  ASSERT_EQ(m68000_get_reg(nullptr, M68000_REG_IRQ_LEVEL), 3u);
  const std::vector<uint8_t> s = save();
  m68000_set_irq_level(0);
  m68000_set_reg(M68000_REG_SR, 0x2000);
  m68000_set_reg(M68000_REG_ISP, 0x00100100);
  m68000_set_reg(M68000_REG_USP, 0x00100200);
  ASSERT_TRUE(emu_.loadState(s.data(), static_cast<int>(s.size()), false));
  EXPECT_EQ(m68000_get_reg(nullptr, M68000_REG_SR), 0x0700u);
  EXPECT_EQ(m68000_get_reg(nullptr, M68000_REG_ISP), 0x0010E000u);
  EXPECT_EQ(m68000_get_reg(nullptr, M68000_REG_USP), 0x0010D000u);
  EXPECT_EQ(m68000_get_reg(nullptr, 15), 0x0010D000u);
  EXPECT_EQ(m68000_get_reg(nullptr, M68000_REG_IRQ_LEVEL), 3u);
  EXPECT_EQ(save(), s);
}

// The Z80's interrupt line loads through the line entry, after everything an acceptance reads. A saved
// state holds the line up only while interrupts are off: it loads as it was, whatever the live processor's
// IFF1 and mode. A state with the line up and IFF1 on takes the interrupt as the line entry does.
TEST_F(StateTest, Z80InterruptLineLoadsThroughTheLineEntry) {
  auto set_up = [](unsigned iff1) {
    z80_set_reg(Z80_REG_PC, 0x1234);
    z80_set_reg(Z80_REG_SP, 0xFFF0);
    z80_set_reg(Z80_REG_IM, 1);
    z80_set_reg(Z80_REG_IFF1, 0);
    z80_set_reg(Z80_REG_IFF2, 0);
    z80_set_irq_line(Z80_IRQ_LINE, 1);
    z80_set_reg(Z80_REG_IFF1, iff1);
  };
  set_up(0);
  const std::vector<uint8_t> held = save();
  z80_set_irq_line(Z80_IRQ_LINE, 0);
  z80_set_reg(Z80_REG_IFF1, 1);  // the live processor takes interrupts
  z80_set_reg(Z80_REG_PC, 0x0100);
  ASSERT_TRUE(emu_.loadState(held.data(), static_cast<int>(held.size()), false)) << vexaLastError();
  EXPECT_EQ(z80_get_reg(Z80_REG_PC), 0x1234u);
  EXPECT_EQ(z80_get_reg(Z80_REG_SP), 0xFFF0u);
  EXPECT_EQ(z80_get_reg(Z80_REG_IRQ_STATE), 1u);
  EXPECT_EQ(save(), held);

  set_up(1);
  const std::vector<uint8_t> open = save();
  z80_set_irq_line(Z80_IRQ_LINE, 0);
  ASSERT_TRUE(emu_.loadState(open.data(), static_cast<int>(open.size()), false)) << vexaLastError();
  EXPECT_EQ(z80_get_reg(Z80_REG_PC), 0x38u);
  EXPECT_EQ(z80_get_reg(Z80_REG_SP), 0xFFEEu);
  EXPECT_EQ(z80_get_reg(-4), 0x1234u);  // the word on the stack: where the interrupt returns to
  EXPECT_EQ(z80_get_reg(Z80_REG_IFF1), 0u);
}

// A state saved while a runaway run of EIs is cut resumes the run; R comes back as saved. A
// state without the extension (zero bytes) loads with no cut run and R = 0.
// R is not kept (the idle-loop skip advances it by the slice's leftover budget); it loads as 0.
TEST_F(StateTest, Z80CutEiRunSurvivesRLoadsAsZeroAndPlainStatesLoadWithout) {
  z80_set_reg(Z80_REG_R, 0x45);
  z80_set_reg(Z80_REG_EI_CHAIN, 0x10000 | 0x1234);
  std::vector<uint8_t> s = save();
  z80_set_reg(Z80_REG_R, 0);
  z80_set_reg(Z80_REG_EI_CHAIN, 0);
  z80_set_reg(Z80_REG_R, 0x33);
  ASSERT_TRUE(emu_.loadState(s.data(), static_cast<int>(s.size()), false)) << vexaLastError();
  EXPECT_EQ(z80_get_reg(Z80_REG_R), 0u);
  EXPECT_EQ(z80_get_reg(Z80_REG_EI_CHAIN), 0x11234u);
  std::vector<uint8_t> bad = s;
  bad[297296 + 2118] = 2;  // a cut-run flag other than 0 or 1
  EXPECT_FALSE(emu_.loadState(bad.data(), static_cast<int>(bad.size()), false));
  std::fill(s.begin() + 297296 + 2111, s.begin() + 297296 + 2120, 0);
  ASSERT_TRUE(emu_.loadState(s.data(), static_cast<int>(s.size()), false)) << vexaLastError();
  EXPECT_EQ(z80_get_reg(Z80_REG_R), 0u);
  EXPECT_EQ(z80_get_reg(Z80_REG_EI_CHAIN), 0u);
}

TEST_F(StateTest, Z80WindowsAfterLoad) {
  std::vector<uint8_t> rom = makeZ80Program();
  std::vector<uint8_t> linear(z80_memory + 0x8000, z80_memory + 0xF800);
  ASSERT_TRUE(std::equal(linear.begin(), linear.end(), rom.begin() + 0x8000));
  std::vector<uint8_t> s = save();
  ASSERT_TRUE(emu_.loadState(s.data(), static_cast<int>(s.size()), false));
  // Never banked: the linear mapping stays.
  EXPECT_TRUE(std::equal(linear.begin(), linear.end(), z80_memory + 0x8000));

  vexaZ80PortRead(0x030B);  // 16 KB window := bank 3
  vexaZ80PortRead(0x0508);  // 2 KB window := bank 5
  EXPECT_TRUE(std::equal(rom.begin() + 3 * 0x4000, rom.begin() + 4 * 0x4000, z80_memory + 0x8000));
  s = save();
  vexaZ80PortRead(0x010B);
  vexaZ80PortRead(0x0108);
  ASSERT_TRUE(emu_.loadState(s.data(), static_cast<int>(s.size()), false));
  EXPECT_TRUE(std::equal(rom.begin() + 3 * 0x4000, rom.begin() + 4 * 0x4000, z80_memory + 0x8000));
  EXPECT_TRUE(std::equal(rom.begin() + 5 * 0x800, rom.begin() + 6 * 0x800, z80_memory + 0xF000));
  EXPECT_TRUE(std::equal(rom.begin() + 0xC000, rom.begin() + 0xF000, z80_memory + 0xC000));
  // A bank past the ROM leaves the window but records the register.
  vexaZ80PortRead(0x7F08);
  EXPECT_EQ(g_vexa.z80Banks[3], 0x7F08);
  EXPECT_TRUE(std::equal(rom.begin() + 5 * 0x800, rom.begin() + 6 * 0x800, z80_memory + 0xF000));
}

TEST_F(StateTest, ParkAndRestore) {
  run(6, 10);
  const std::vector<uint8_t> before = save();
  EXPECT_EQ(emu_.restoreParkedState(), 0);  // nothing parked yet
  ASSERT_EQ(emu_.parkState(), 1);
  EXPECT_EQ(g_vexa.gameM68k.size, 0u);
  EXPECT_EQ(emu_.runFrame(true, true, true), -1);  // parked: nothing runs
  ASSERT_EQ(emu_.restoreParkedState(), 1) << vexaLastError();
  EXPECT_STREQ(g_vexa.romSetName, "corvane");
  EXPECT_EQ(save(), before);
  EXPECT_EQ(emu_.runFrame(true, true, true), 0);
}

TEST_F(StateTest, TitleTailTravelsWithTheState) {
  const std::vector<uint8_t> s = save();
  std::memset(g_tailData, 0, kTail);
  ASSERT_TRUE(emu_.loadState(s.data(), static_cast<int>(s.size()), false));
  for (int i = 0; i < kTail; ++i) EXPECT_EQ(g_tailData[i], static_cast<uint8_t>(i * 11));
  // Without the title's hooks the state is 18 bytes shorter, and this one is refused.
  vexaSetGameHooks(nullptr);
  EXPECT_FALSE(emu_.loadState(s.data(), static_cast<int>(s.size()), false));
  EXPECT_EQ(save().size(), 300648u);
}

TEST_F(StateTest, EveryFrameRendersFromTheTop) {
  vexaSetGameHooks(nullptr);
  writeCorvaneSet(dir_);  // the plain program: no video writes
  ASSERT_EQ(emu_.bootRomSet("corvane", 44100), 0);
  for (int f = 0; f < 3; ++f) {
    // The raster line moves down from frame to frame and the backdrop changes colour.
    g_vexa.modeFlags = 0x10;
    g_vexa.rasterTarget = 50 + 50 * f;
    const uint16_t backdrop = static_cast<uint16_t>(0x1234 + f);
    g_vexa.shadow[0][4095] = backdrop;
    emu_.runFrame(true, false, false);
    const std::vector<uint16_t> px = frame();
    for (size_t i = 0; i < px.size(); ++i) ASSERT_EQ(px[i], backdrop) << "frame " << f << " pixel " << i;
  }
  // A raster past line 243 still leaves no row undrawn.
  g_vexa.modeFlags = 0x10;
  g_vexa.rasterTarget = 250;
  g_vexa.shadow[0][4095] = 0x7777;
  emu_.runFrame(true, false, false);
  for (uint16_t p : frame()) ASSERT_EQ(p, 0x7777);
  // Nothing is drawn when rendering is skipped.
  g_vexa.shadow[0][4095] = 0x0101;
  emu_.runFrame(false, false, false);
  for (uint16_t p : frame()) ASSERT_EQ(p, 0x7777);
}

// Runs `frames` frames with scripted input; returns the states after every 25th frame and the last frame.
std::vector<std::vector<uint8_t>> runRecorded(VexaEmulator& emu, int frames) {
  std::vector<std::vector<uint8_t>> out;
  for (int i = 1; i <= frames; ++i) {
    emu.setPlayerButtons(1, (i / 7) % 3 == 0 ? 0x100 | 0x8 : ((i / 11) % 2 ? 0x1 : 0x200));
    emu.runFrame(true, true, false);
    if (i % 25 == 0 || i == frames) {
      std::vector<uint8_t> s = stateOf(emu);
      std::vector<uint16_t> px(304 * 224);
      emu.copyFrame(px.data(), 304);
      s.insert(s.end(), reinterpret_cast<uint8_t*>(px.data()), reinterpret_cast<uint8_t*>(px.data() + px.size()));
      out.push_back(std::move(s));
    }
  }
  return out;
}

TEST(IdleSkip, SameMachineAsRunningEveryRound) {
  RomDir dir;
  Image68k program = rasterProgram();
  // The main loop waits for the vertical blank on a work-RAM flag that the level-1 handler sets.
  program.code(0x400, {0x33FC, 0x0050, 0x003C, 0x0006, 0x33FC, 0x0000, 0x003C, 0x0008,
                       0x33FC, 38397, 0x003C, 0x000A, 0x46FC, 0x2000,
                       0x4A39, 0x0010, 0x0020,                  // wait: tst.b $100020
                       0x6700, 0xFFF8,                          //       beq.w wait
                       0x4239, 0x0010, 0x0020,                  // clr.b $100020
                       0x13FC, 0x0000, 0x0030, 0x0001,          // kick the watchdog
                       0x52B9, 0x0010, 0x0000,
                       0x60E4});                                // bra.s wait
  program.code(0x500, {0x52B9, 0x0010, 0x0004, 0x13FC, 0x0001, 0x0010, 0x0020, 0x4E73});
  writeCorvaneSet(dir, program);
  VexaEmulator emu;
  ASSERT_EQ(emu.bootRomSet("corvane", 22050), 0);
  const std::vector<uint8_t> start = stateOf(emu);
  vexaSetIdleSkip(false);
  const auto every = runRecorded(emu, 100);
  EXPECT_GT(vexaPeekWorkRam32(0x100000), 90u);  // the wait loop ran once per frame
  ASSERT_TRUE(emu.loadState(start.data(), static_cast<int>(start.size()), false));
  vexaSetIdleSkip(true);
  const uint64_t before = vexaIdleCyclesSkipped();
  const auto skipped = runRecorded(emu, 100);
  EXPECT_GT(vexaIdleCyclesSkipped() - before, 100u * 264 * 300);  // most of every frame is waiting
  ASSERT_EQ(every.size(), skipped.size());
  for (size_t i = 0; i < every.size(); ++i) EXPECT_TRUE(every[i] == skipped[i]) << "checkpoint " << i;
}

TEST(IdleSkip, StandInSetRunsTheSameWithAndWithout) {
  const std::string bundle = CORVANE_BUNDLE_DIR;
  if (!std::filesystem::exists(bundle + "/corvane_game_m68k")) GTEST_SKIP() << "stand-in set not built";
  setBundleRomDir(bundle.c_str());
  VexaEmulator emu;
  ASSERT_EQ(emu.bootRomSet("corvane", 44100), 0) << vexaLastError();
  const std::vector<uint8_t> start = stateOf(emu);
  vexaSetIdleSkip(false);
  const auto every = runRecorded(emu, 300);
  ASSERT_TRUE(emu.loadState(start.data(), static_cast<int>(start.size()), false));
  vexaSetIdleSkip(true);
  const uint64_t before = vexaIdleCyclesSkipped();
  const auto skipped = runRecorded(emu, 300);
  EXPECT_GT(vexaIdleCyclesSkipped(), before);
  setBundleRomDir(nullptr);
  ASSERT_EQ(every.size(), skipped.size());
  for (size_t i = 0; i < every.size(); ++i) EXPECT_TRUE(every[i] == skipped[i]) << "checkpoint " << i;
}

}  // namespace
