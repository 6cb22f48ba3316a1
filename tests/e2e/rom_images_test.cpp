// The produced stand-in part files checked against the formats the machine reads. These need
// no machine: they catch a generator or packing fault before it shows up as a wrong picture.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "run_support.h"

namespace {

using e2e::bundlePart;
using e2e::fixPixel;
using e2e::le32;

// 68000 images keep each 16-bit word low byte first.
uint16_t word68k(const std::vector<uint8_t>& img, uint32_t offset) {
  return static_cast<uint16_t>(img[offset] | (img[offset + 1] << 8));
}
uint32_t long68k(const std::vector<uint8_t>& img, uint32_t offset) {
  return (static_cast<uint32_t>(word68k(img, offset)) << 16) | word68k(img, offset + 2);
}

}  // namespace

TEST(RomImages, EveryPartTheLoaderReadsIsThereAndPassesTheRunnersChecks) {
  std::string error;
  EXPECT_TRUE(vexarun::checkRomSet(CORVANE_BUNDLE_DIR, "corvane", error)) << error;
  const struct {
    const char* name;
    size_t size;
  } kSizes[] = {{"bios_m68k", 0x20000}, {"game_m68k", 0x300000}, {"game_z80", 0x20000},
                {"bios_sfix", 0x20000}, {"game_sfix", 0x20000},  {"gfix_usage", 4096},
                {"tiles", 0x20000},     {"spr_usage", 256},      {"zoom_table", 65536}};
  for (const auto& s : kSizes) EXPECT_EQ(bundlePart(s.name).size(), s.size) << s.name;
  EXPECT_FALSE(bundlePart("adpcm").empty());
}

TEST(RomImages, ProgramImagesAreWordSwappedWithVectorsAndHeaderWhereTheBiosLooks) {
  auto bios = bundlePart("bios_m68k");
  auto game = bundlePart("game_m68k");
  ASSERT_GE(game.size(), 0x300000u);
  EXPECT_EQ(long68k(bios, 0), 0x10F300u);    // stack in work RAM
  EXPECT_EQ(long68k(bios, 4), 0xC00400u);    // reset code inside the BIOS
  EXPECT_EQ(long68k(game, 4), 0xC00400u);    // a watchdog reset goes back through the BIOS
  EXPECT_EQ(long68k(game, 0x100), 0x56455841u);  // "VEXA"
  EXPECT_EQ(long68k(game, 0x104), 0x47414D45u);  // "GAME"
  uint32_t entry = long68k(game, 0x108);
  EXPECT_GE(entry, 0x200u);
  EXPECT_LT(entry, 0x14770u);
  // Level 1 and 2 autovectors point into the program.
  EXPECT_LT(long68k(game, 0x64), 0x14770u);
  EXPECT_LT(long68k(game, 0x68), 0x14770u);
  // The loader's patch sites hold a NOP, then the "missing" answer; 0x601E lands on MOVEQ #0.
  for (uint32_t site : {0x64B58u, 0x64B7Eu}) {
    EXPECT_EQ(word68k(game, site), 0x4E71) << std::hex << site;
    EXPECT_EQ(word68k(game, site + 2), 0x7001) << std::hex << site;
    EXPECT_EQ(word68k(game, site + 2 + 0x1E), 0x7000) << std::hex << site;
    EXPECT_EQ(word68k(game, site + 4 + 0x1E), 0x4E75) << std::hex << site;
  }
  EXPECT_EQ(word68k(game, 0x14770), 0x4E73);  // RTE where a loaded state points line-A
  EXPECT_EQ(long68k(game, 40), 0x14770u);     // and the game's own line-A vector agrees
  // Bank headers at image offsets 1 MB and 2 MB.
  EXPECT_EQ(long68k(game, 0x100004), 0u);
  EXPECT_EQ(long68k(game, 0x200004), 1u);
  EXPECT_EQ(game[0x100010 ^ 1], 'B');
}

TEST(RomImages, Z80ProgramHasItsEntryPointsAndBankedData) {
  auto z80 = bundlePart("game_z80");
  EXPECT_EQ(z80[0], 0xF3);      // DI at reset
  EXPECT_EQ(z80[0x38], 0xF5);   // PUSH AF: timer interrupt handler
  EXPECT_EQ(z80[0x66], 0xF5);   // PUSH AF: command (NMI) handler
  EXPECT_EQ(z80[0x10000], 0x5A);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&z80[0x10001]), 10), "Z80 BANK 4");
}

TEST(RomImages, FixTilesAreAsciiGlyphsAndTheUsageTableMarksExactlyTheInkedOnes) {
  auto sfix = bundlePart("game_sfix");
  auto usage = bundlePart("gfix_usage");
  ASSERT_EQ(sfix.size() / 32, usage.size());
  for (size_t t = 0; t < usage.size(); ++t) {
    bool inked = false;
    for (int i = 0; i < 32; ++i) inked |= sfix[t * 32 + i] != 0;
    ASSERT_EQ(usage[t] != 0, inked) << "tile " << t;
  }
  EXPECT_EQ(usage[' '], 0);
  EXPECT_NE(usage['A'], 0);
  // 'I' is a vertical stroke: its centre column (x 3) is ink on rows 1-5, column 0 never.
  for (int y = 1; y <= 5; ++y) EXPECT_EQ(fixPixel(sfix, 'I', 3, y), 1) << y;
  for (int y = 0; y < 8; ++y) EXPECT_EQ(fixPixel(sfix, 'I', 0, y), 0) << y;
  // Shadow pixels (index 2) sit down-right of ink.
  EXPECT_EQ(fixPixel(sfix, 'I', 4, 2), 2);
}

TEST(RomImages, SpriteTilesUsageAndZoomTableFollowTheirFormats) {
  auto tiles = bundlePart("tiles");
  auto usage = bundlePart("spr_usage");
  auto zoom = bundlePart("zoom_table");
  // Test tile 56: pixel (x, y) = 1 + (x + 2y) mod 15; row = two little-endian words, leftmost
  // pixel in bits 28-31 of the first.
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      uint32_t w = le32(tiles, 56 * 128 + 8 * y + 4 * (x / 8));
      int px = (w >> (28 - 4 * (x % 8))) & 0xF;
      ASSERT_EQ(px, 1 + (x + 2 * y) % 15) << x << "," << y;
    }
  }
  EXPECT_EQ(le32(tiles, 0), 0u);  // tile 0 blank
  // Usage: 2 bits per tile; the cloud tiles 64-67 are half transparent, nothing else is.
  for (int t = 0; t < 1024; ++t) {
    uint32_t w = le32(usage, 4 * (t >> 4));
    int v = (w >> (2 * (t & 15))) & 3;
    ASSERT_EQ(v, (t >= 64 && t <= 67) ? 1 : 0) << "tile " << t;
  }
  // Zoom: row 255 is the identity; every row s keeps s + 1 increasing lines, then line 255.
  for (int v = 0; v < 256; ++v) ASSERT_EQ(zoom[255 * 256 + v], v);
  for (int s = 0; s < 256; ++s) {
    EXPECT_EQ(zoom[s * 256], 0) << s;
    for (int v = 1; v <= s; ++v) ASSERT_GT(zoom[s * 256 + v], zoom[s * 256 + v - 1]) << s << "," << v;
    for (int v = s + 1; v < 256; ++v) ASSERT_EQ(zoom[s * 256 + v], 0xFF) << s << "," << v;
  }
}
