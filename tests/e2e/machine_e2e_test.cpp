// The emulated machine end to end on the stand-in ROM set "corvane": what the game draws after
// known input, its raster bands, its records, sound replies and banking, and machine states.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <zlib.h>

#include "e2e_support.h"
#include "run_support.h"
#include "vexa_emulator.h"

namespace {

// Work RAM of the stand-in game (see testrom/README.md).
constexpr uint32_t kPingReply = 0x100008, kLastCmd = 0x100006, kLastReply = 0x100007, kTimerReply = 0x100009;
constexpr uint32_t kPatchA = 0x10000A, kPatchB = 0x10000B, kCalendar = 0x100010;
constexpr uint32_t kScore = 0x101BA4, kShipX = 0x10380C, kShipY = 0x103808;
constexpr uint32_t kBestScore = 0xD00010;
constexpr size_t kStateMemoryCard = 131208, kStatePaletteBank = 297128;

constexpr uint32_t kRight = 0x8, kLeft = 0x4, kUp = 0x1, kA = 0x100, kB = 0x200;

using Frame = std::vector<uint16_t>;

std::vector<uint8_t> zlibCompress(const std::vector<uint8_t>& in) {
  uLongf n = compressBound(static_cast<uLong>(in.size()));
  std::vector<uint8_t> out(n);
  EXPECT_EQ(compress2(out.data(), &n, in.data(), static_cast<uLong>(in.size()), 1), Z_OK);
  out.resize(n);
  return out;
}

// "" when equal, else the size or the first differing offsets (a readable failure message).
std::string stateDiff(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  if (a.size() != b.size()) return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size());
  std::string out;
  int shown = 0;
  for (size_t i = 0; i < a.size() && shown < 8; ++i) {
    if (a[i] != b[i]) {
      out += " @" + std::to_string(i) + ":" + std::to_string(a[i]) + "/" + std::to_string(b[i]);
      ++shown;
    }
  }
  return out;
}

uint16_t rgb565(int r5, int g5, int b5) { return static_cast<uint16_t>((r5 << 11) | (g5 << 6) | b5); }

using e2e::bundlePart;
using e2e::fixPixel;
using e2e::le32;

int spritePixel(const std::vector<uint8_t>& tiles, int tile, int x, int y) {
  return (le32(tiles, tile * 128 + 8 * y + 4 * (x / 8)) >> (28 - 4 * (x % 8))) & 0xF;
}

class StandInSet : public ::testing::Test {
 protected:
  static VexaEmulator& emu() {
    static VexaEmulator e;
    return e;
  }
  void SetUp() override {
    // The first boot of a process only sets up the frame loop, later boots also run one silent
    // frame; booting twice gives every test the same start whatever ran before it.
    for (int i = 0; i < 2; ++i) ASSERT_EQ(emu().bootRomSet("corvane", 44100), 0) << vexaLastError();
    frameNo_ = 0;
  }
  // Runs one frame with the given buttons and returns its picture.
  Frame step(uint32_t p1 = 0, uint32_t p2 = 0) {
    emu().setPlayerButtons(1, p1);
    emu().setPlayerButtons(2, p2);
    EXPECT_EQ(emu().runFrame(true, true, false), 0);
    ++frameNo_;
    Frame f(304 * 224);
    emu().copyFrame(f.data(), 304);
    return f;
  }
  Frame runTo(int frame, uint32_t p1 = 0) {
    Frame f;
    while (frameNo_ < frame) f = step(p1);
    return f;
  }
  std::vector<uint8_t> saveState(bool compress) {
    std::vector<uint8_t> buf(static_cast<size_t>(emu().getStateSize()), 0);
    int size = static_cast<int>(buf.size());
    EXPECT_TRUE(emu().saveState(buf.data(), &size, compress));
    buf.resize(static_cast<size_t>(size));
    return buf;
  }
  // Every opaque pixel of sprite tile `tile` at screen (x, y) shows palette colour `colours`.
  static testing::AssertionResult spriteAt(const Frame& f, int tile, const std::vector<uint16_t>& colours, int x, int y) {
    static const auto tiles = bundlePart("tiles");
    int checked = 0;
    for (int ty = 0; ty < 16; ++ty) {
      for (int tx = 0; tx < 16; ++tx) {
        int idx = spritePixel(tiles, tile, tx, ty);
        if (idx == 0) continue;
        int sx = x + tx, sy = y + ty;
        if (sx < 0 || sy < 0 || sx >= 304 || sy >= 224) continue;
        ++checked;
        if (f[sy * 304 + sx] != colours.at(idx)) {
          return testing::AssertionFailure() << "tile " << tile << " at (" << x << "," << y << "): pixel (" << tx << ","
                                             << ty << ") is " << std::hex << f[sy * 304 + sx] << ", expected "
                                             << colours.at(idx);
        }
      }
    }
    if (checked == 0) return testing::AssertionFailure() << "nothing of tile " << tile << " on screen";
    return testing::AssertionSuccess();
  }
  // The ink of fix tile `ch` at fix column/row shows `ink` (index 1) and `shade` (index 2).
  static testing::AssertionResult fixCell(const Frame& f, int column, int row, char ch, uint16_t ink, uint16_t shade) {
    static const auto sfix = bundlePart("game_sfix");
    int x0 = 8 * column - 8, y0 = 8 * row - 16;
    int inked = 0;
    for (int y = 0; y < 8; ++y) {
      for (int x = 0; x < 8; ++x) {
        int idx = fixPixel(sfix, static_cast<unsigned char>(ch), x, y);
        if (idx == 0) continue;
        ++inked;
        uint16_t want = idx == 1 ? ink : shade;
        uint16_t got = f[(y0 + y) * 304 + x0 + x];
        if (got != want) {
          return testing::AssertionFailure() << "'" << ch << "' at column " << column << " row " << row << ": pixel ("
                                             << x << "," << y << ") is " << std::hex << got << ", expected " << want;
        }
      }
    }
    if (inked == 0) return testing::AssertionFailure() << "'" << ch << "' has no ink";
    return testing::AssertionSuccess();
  }
  int frameNo_ = 0;
};

const uint16_t kWhite = rgb565(31, 31, 31), kWhiteShade = rgb565(4, 4, 8);
const uint16_t kYellow = rgb565(31, 28, 6), kYellowShade = rgb565(6, 4, 0);
const std::vector<uint16_t> kShipColours = {0, rgb565(31, 31, 31), rgb565(20, 24, 31), rgb565(8, 12, 26),
                                            rgb565(31, 20, 4), rgb565(31, 8, 0)};

TEST_F(StandInSet, TitleTextAndTestTileArePixelExact) {
  Frame f = runTo(60);
  const std::string title = "CORVANE";
  for (size_t i = 0; i < title.size(); ++i) EXPECT_TRUE(fixCell(f, 16 + static_cast<int>(i), 4, title[i], kYellow, kYellowShade));
  const std::string score = "SCORE 00000000";
  for (size_t i = 0; i < score.size(); ++i) {
    if (score[i] != ' ') {
      EXPECT_TRUE(fixCell(f, 2 + static_cast<int>(i), 2, score[i], kWhite, kWhiteShade));
    }
  }
  // Test tile: opaque, palette 21 colour i = (2i, 31 - 2i, 2i).
  std::vector<uint16_t> pal21(16);
  for (int i = 0; i < 16; ++i) pal21[i] = rgb565(2 * i, 31 - 2 * i, 2 * i);
  EXPECT_TRUE(spriteAt(f, 56, pal21, 280, 200));
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) ASSERT_EQ(f[(200 + y) * 304 + 280 + x], pal21[1 + (x + 2 * y) % 15]) << x << "," << y;
  }
}

TEST_F(StandInSet, ShipFollowsPlayerOneOneFrameLater) {
  runTo(30);
  Frame f = step();
  ASSERT_TRUE(spriteAt(f, 1, kShipColours, 144, 144));
  // Right for 20 frames: each held frame moves the ship 2 pixels in the next frame's picture.
  for (int i = 0; i < 20; ++i) f = step(kRight);
  EXPECT_TRUE(spriteAt(f, 1, kShipColours, 182, 144));
  f = step();
  EXPECT_TRUE(spriteAt(f, 1, kShipColours, 184, 144));
  EXPECT_EQ(vexaPeekWorkRam16(kShipX), 664 + 40);
  // Up and left together for 10 frames, then player 2's joystick, which moves only player 2's
  // ship (from screen 80,144: X word 600, Y word 680).
  for (int i = 0; i < 10; ++i) f = step(kUp | kLeft);
  f = step(0, kRight | kUp);
  EXPECT_TRUE(spriteAt(f, 1, kShipColours, 164, 124));
  EXPECT_EQ(vexaPeekWorkRam16(0x10440C), 600 + 2);
  EXPECT_EQ(vexaPeekWorkRam16(0x104408), 680 - 2);
  f = step();
  EXPECT_TRUE(spriteAt(f, 1, kShipColours, 82, 142));
  f = step();
  EXPECT_TRUE(spriteAt(f, 1, kShipColours, 164, 124));
  EXPECT_EQ(vexaPeekWorkRam16(kShipY), 680 - 20);
  // The ship stops at the edge of the play area (X word 808: screen x 288).
  for (int i = 0; i < 100; ++i) f = step(kRight);
  f = step();
  EXPECT_TRUE(spriteAt(f, 1, kShipColours, 288, 124));
}

// Bounding box of pure white pixels in a screen rectangle: {x0, y0, x1, y1}, or all -1.
std::vector<int> whiteBox(const Frame& f, int x0, int y0, int x1, int y1) {
  std::vector<int> box = {-1, -1, -1, -1};
  for (int y = y0; y <= y1; ++y) {
    for (int x = x0; x <= x1; ++x) {
      if (f[y * 304 + x] != rgb565(31, 31, 31)) continue;
      if (box[0] < 0 || x < box[0]) box[0] = x;
      if (box[1] < 0) box[1] = y;
      box[2] = std::max(box[2], x);
      box[3] = y;
    }
  }
  return box;
}

TEST_F(StandInSet, EmblemShrinksThroughItsChainAndTheBeaconAutoAnimates) {
  // The emblem (four chained 16 x 64 sprites at 208,40, white border) is at its smallest
  // (horizontal shrink 8: 9 pixels a sprite; vertical 143: 36 of 64 lines) around frame 64 and
  // full size around frame 128.
  Frame small = runTo(64);
  EXPECT_EQ(whiteBox(small, 200, 36, 290, 110), (std::vector<int>{208, 40, 243, 75}));
  Frame full = runTo(128);
  EXPECT_EQ(whiteBox(full, 200, 36, 290, 110), (std::vector<int>{208, 40, 271, 103}));

  // Beacon at (256,150): tile 48 + (auto-animation frame & 7), one step every 8 frames.
  const std::vector<uint16_t> beacon = {0, rgb565(10, 12, 14), rgb565(31, 30, 8), rgb565(31, 10, 4)};
  auto shown = [&](const Frame& f) {
    int found = -1;
    for (int k = 0; k < 8; ++k) {
      if (spriteAt(f, 48 + k, beacon, 256, 150)) {
        EXPECT_EQ(found, -1) << "two beacon frames match";
        found = k;
      }
    }
    return found;
  };
  int first = shown(full);
  ASSERT_GE(first, 0);
  for (int step8 = 1; step8 <= 9; ++step8) {
    Frame f = runTo(128 + 8 * step8);
    EXPECT_EQ(shown(f), (first + step8) & 7) << "after " << 8 * step8 << " frames";
  }
}

TEST_F(StandInSet, RasterInterruptsChangeTheBackdropOnTheLinesTheyWereSetFor) {
  Frame f = runTo(60);
  // Interrupts at lines 24k (k = 1..10) set backdrop colour k = (3k, 2 + k, 10 + k); a band
  // drawn at line L ends at frame-buffer row L - 20, so colour k starts at row 24k - 19
  // (screen row 24k - 35); the end-of-frame band redraws from the last interrupt's row 220.
  auto band = [](int screenRow) {
    int fbRow = screenRow + 16;
    if (fbRow >= 220) return 10;
    return (fbRow + 19) / 24;
  };
  for (int y = 0; y < 224; ++y) {
    int k = band(y);
    for (int x : {0, 3, 7}) ASSERT_EQ(f[y * 304 + x], rgb565(3 * k, 2 + k, 10 + k)) << "row " << y << " column " << x;
  }
  // The first change lands exactly between screen rows 12 and 13.
  EXPECT_NE(f[12 * 304], f[13 * 304]);
}

TEST_F(StandInSet, ShotsScoreInBcdWhereTheHooksReadItAndReachBackupRamAndCard) {
  runTo(20);
  for (int shot = 0; shot < 3; ++shot) {
    step(kA);  // a new press fires
    step(kA);  // held: no second shot
    step();
  }
  Frame f = step();
  EXPECT_EQ(vexaPeekWorkRam32(kScore), 0x00000030u);
  // The title hooks' decoding: four bytes, two BCD digits each, most significant first.
  int score = 0;
  for (int k = 0; k < 4; ++k) {
    int b = vexaPeekWorkRam8(kScore + k);
    score = score * 100 + (b >> 4) * 10 + (b & 15);
  }
  EXPECT_EQ(score, 30);
  EXPECT_TRUE(fixCell(f, 2 + 6 + 6, 2, '3', kWhite, kWhiteShade));  // "SCORE 00000030"
  EXPECT_EQ(vexaPeekBackupRam32(kBestScore), 0x30u);
  EXPECT_EQ(vexaPeekBackupRam32(0xD00000), 0x56455841u);  // "VEXA" from the BIOS
  EXPECT_EQ(vexaPeekBackupRam16(0xD00004), 1);            // one BIOS start
  auto state = saveState(false);
  ASSERT_GT(state.size(), kStateMemoryCard + 6);
  const uint8_t card[] = {'C', 'V', 0, 0, 0, 0x30};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(state[kStateMemoryCard + i], card[i]) << i;
}

TEST_F(StandInSet, Z80AnswersCommandsPatchesAreAppliedAndBanksSwitch) {
  Frame f = runTo(10);
  EXPECT_EQ(vexaPeekWorkRam8(kPingReply), 0xFE);   // command 0x01 inverted
  EXPECT_EQ(vexaPeekWorkRam8(kLastCmd), 0x03);
  EXPECT_EQ(vexaPeekWorkRam8(kLastReply), 0xDA);   // banked signature 0x5A, bit 7 set
  EXPECT_EQ(vexaPeekWorkRam8(kPatchA), 0);
  EXPECT_EQ(vexaPeekWorkRam8(kPatchB), 0);
  EXPECT_TRUE(fixCell(f, 7, 25, '0', rgb565(8, 28, 31), rgb565(0, 4, 8)));   // "BANK 0 DATA OK"
  f = runTo(140);
  EXPECT_TRUE(fixCell(f, 7, 25, '1', rgb565(8, 28, 31), rgb565(0, 4, 8)));
  // The timer query every 64 frames counts the sound chip's interrupts on the Z80.
  uint8_t timer = vexaPeekWorkRam8(kTimerReply);
  EXPECT_TRUE(timer & 0x80);
  EXPECT_GT(timer & 0x7F, 0);
  step(kB);
  EXPECT_EQ(vexaPeekWorkRam8(kLastCmd), 0x11);
  EXPECT_EQ(vexaPeekWorkRam8(kLastReply), 0xEE);
}

TEST_F(StandInSet, CalendarIsReadThroughTheSerialPort) {
  runTo(200);
  // Read during frame 200 after 199 ticks of 60 a second: 00:00:03 on 1999-01-04 (a Monday).
  EXPECT_EQ(vexaPeekWorkRam8(kCalendar + 0), 0x03);
  EXPECT_EQ(vexaPeekWorkRam8(kCalendar + 1), 0x00);
  EXPECT_EQ(vexaPeekWorkRam8(kCalendar + 2), 0x00);
  EXPECT_EQ(vexaPeekWorkRam8(kCalendar + 3), 0x04);
  EXPECT_EQ(vexaPeekWorkRam8(kCalendar + 4), 0x11);  // month 1, weekday 1
  EXPECT_EQ(vexaPeekWorkRam8(kCalendar + 5), 0x99);
}

TEST_F(StandInSet, HoldingBShowsPaletteBankOne) {
  runTo(30);
  Frame f = step(kB);  // the bank is switched during this frame, before the end-of-frame fix layer
  // Bank 1 swaps red and blue: the yellow title turns light blue.
  EXPECT_TRUE(fixCell(f, 16, 4, 'C', rgb565(6, 28, 31), rgb565(0, 4, 6)));
  f = step();
  EXPECT_TRUE(fixCell(f, 16, 4, 'C', kYellow, kYellowShade));
}

// ---- Machine states ---------------------------------------------------------------------------

uint32_t inputAt(int i) { return (i % 7 == 0 ? kA : 0) | (i % 20 < 10 ? kRight : kLeft) | (i % 30 < 8 ? kUp : 0); }

TEST_F(StandInSet, LoadedStatesReplayTheSameFramesStatesAndChecksums) {
  for (int i = 0; i < 100; ++i) step(inputAt(i));
  auto raw = saveState(false);
  auto packed = saveState(true);
  EXPECT_LT(packed.size(), raw.size());
  EXPECT_EQ(raw.size(), static_cast<size_t>(kVexaStateCoreSize));  // no title tail without hooks

  const int M = 90;
  std::vector<uint32_t> sums;
  for (int i = 0; i < M; ++i) {
    Frame f = step(inputAt(100 + i));
    sums.push_back(vexarun::frameChecksum(f.data(), f.size()));
  }
  auto endRaw = saveState(false);

  for (bool compressed : {false, true}) {
    SCOPED_TRACE(compressed ? "compressed" : "uncompressed");
    const auto& s = compressed ? packed : raw;
    ASSERT_TRUE(emu().loadState(s.data(), static_cast<int>(s.size()), compressed)) << vexaLastError();
    EXPECT_EQ(stateDiff(saveState(false), raw), "");
    for (int i = 0; i < M; ++i) {
      Frame f = step(inputAt(100 + i));
      ASSERT_EQ(vexarun::frameChecksum(f.data(), f.size()), sums[i]) << "frame " << i;
    }
    EXPECT_EQ(stateDiff(saveState(false), endRaw), "");
  }
}

TEST_F(StandInSet, BadStatesAreRefusedAndLeaveTheMachineAsItWas) {
  for (int i = 0; i < 40; ++i) step(inputAt(i));
  auto good = saveState(false);
  auto packed = saveState(true);

  struct Case {
    const char* name;
    std::vector<uint8_t> data;
    bool compressed;
  };
  std::vector<Case> cases;
  cases.push_back({"raw, one byte short", {good.begin(), good.end() - 1}, false});
  cases.push_back({"raw, one byte more", good, false});
  cases.back().data.push_back(0);
  cases.push_back({"raw, half", {good.begin(), good.begin() + good.size() / 2}, false});
  cases.push_back({"raw, palette bank 7", good, false});
  cases.back().data[kStatePaletteBank] = 7;
  cases.push_back({"compressed, truncated", {packed.begin(), packed.end() - 10}, true});
  // A flipped byte can land where the stream does not notice it (say, the code length of an
  // unused symbol): corrupt the first byte from the middle on whose change zlib itself detects.
  cases.push_back({"compressed, corrupt", packed, true});
  for (size_t at = packed.size() / 2; at < packed.size(); ++at) {
    auto& d = cases.back().data;
    d[at] ^= 0x5A;
    std::vector<uint8_t> out(good.size() + 1);
    uLongf n = static_cast<uLongf>(out.size());
    if (uncompress(out.data(), &n, d.data(), static_cast<uLong>(d.size())) != Z_OK) break;
    d[at] ^= 0x5A;
  }
  ASSERT_NE(cases.back().data, packed);
  cases.push_back({"compressed, wrong checksum", packed, true});
  cases.back().data[packed.size() - 1] ^= 0x01;
  cases.push_back({"compressed, of a raw state", good, true});
  cases.push_back({"compressed, empty", {}, true});
  cases.push_back({"compressed, one byte short inside", zlibCompress({good.begin(), good.end() - 1}), true});
  cases.push_back({"compressed, one byte more inside", good, true});
  cases.back().data.push_back(0);
  cases.back().data = zlibCompress(cases.back().data);

  Frame reference;
  {
    ASSERT_TRUE(emu().loadState(good.data(), static_cast<int>(good.size()), false));
    reference = step(kRight);
    ASSERT_TRUE(emu().loadState(good.data(), static_cast<int>(good.size()), false));
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(emu().loadState(c.data.data(), static_cast<int>(c.data.size()), c.compressed));
    EXPECT_EQ(stateDiff(saveState(false), good), "");
  }
  EXPECT_EQ(step(kRight), reference);
}

}  // namespace

