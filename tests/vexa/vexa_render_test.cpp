// Sprite and fix-layer renderer on hand-made video memory, tiles and palettes, to exact pixels.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "vexa_machine.h"
#include "vexa_test_util.h"

namespace {

using Tile = std::vector<std::vector<uint8_t>>;  // [row][column] colour indexes

void setImage(RomImage& img, const std::vector<uint8_t>& data) {
  vexaReleaseImage(img);
  img.bytes = static_cast<uint8_t*>(std::calloc(data.size() + 4, 1));
  std::memcpy(img.bytes, data.data(), data.size());
  img.words = reinterpret_cast<uint16_t*>(img.bytes);
  img.size = static_cast<uint32_t>(data.size());
}

std::vector<uint8_t> encodeSpriteTile(const Tile& t) {
  std::vector<uint8_t> out(128);
  for (int r = 0; r < 16; ++r)
    for (int half = 0; half < 2; ++half) {
      uint32_t w = 0;
      for (int i = 0; i < 8; ++i) w |= static_cast<uint32_t>(t[r][8 * half + i] & 0xF) << (28 - 4 * i);
      for (int b = 0; b < 4; ++b) out[r * 8 + half * 4 + b] = static_cast<uint8_t>(w >> (8 * b));
    }
  return out;
}

std::vector<uint8_t> encodeFixTile(const Tile& t) {
  std::vector<uint8_t> out(32);
  for (int r = 0; r < 8; ++r) {
    uint32_t w = 0;
    for (int i = 0; i < 8; ++i) w |= static_cast<uint32_t>(t[r][i] & 0xF) << (4 * i);
    for (int b = 0; b < 4; ++b) out[r * 4 + b] = static_cast<uint8_t>(w >> (8 * b));
  }
  return out;
}

Tile patternTile(int seed) {
  Tile t(16, std::vector<uint8_t>(16));
  for (int r = 0; r < 16; ++r)
    for (int c = 0; c < 16; ++c) t[r][c] = static_cast<uint8_t>((r * 3 + c + seed) % 16);
  return t;
}

Tile solidTile(uint8_t index) { return Tile(16, std::vector<uint8_t>(16, index)); }

constexpr uint16_t kBackdrop = 0x0841;

uint16_t colour(int bank, int pal, int idx) { return static_cast<uint16_t>(0x1000 * bank + pal * 16 + idx + 0x100); }

class RenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vexaReleaseRoms();
    std::memset(g_vexa.vram, 0, sizeof(g_vexa.vram));
    for (int b = 0; b < 2; ++b)
      for (int i = 0; i < 4096; ++i) g_vexa.shadow[b][i] = colour(b, i / 16, i % 16);
    g_vexa.shadow[0][4095] = kBackdrop;
    g_vexa.shadow[1][4095] = static_cast<uint16_t>(kBackdrop + 1);
    vexaSelectPaletteBank(0);
    vexaSelectFixSource(1);
    std::memset(g_frameBuffer, 0, sizeof(g_frameBuffer));
    // Zoom row 255 is the identity; row 100 halves (source line 2v).
    std::vector<uint8_t> zoom(0x10000);
    for (int v = 0; v < 256; ++v) {
      zoom[255 * 256 + v] = static_cast<uint8_t>(v);
      zoom[100 * 256 + v] = static_cast<uint8_t>(2 * v);
    }
    setImage(g_vexa.zoomTable, zoom);
    tiles_.assign(16 * 128, 0);
    g_vexa.tileMask = 0;
    g_vexa.fixBankScheme = 0;
    g_vexa.autoAnimFrame = 0;
    setUsage({});
  }
  void TearDown() override {
    vexaSetGameHooks(nullptr);
    vexaReleaseRoms();
  }

  void putTile(int n, const Tile& t) {
    auto enc = encodeSpriteTile(t);
    if (tiles_.size() < (n + 1) * 128u) tiles_.resize((n + 1) * 128);
    std::copy(enc.begin(), enc.end(), tiles_.begin() + n * 128);
    setImage(g_vexa.tiles, tiles_);
    g_vexa.tileCount = g_vexa.tiles.size >> 7;
  }
  void setUsage(std::vector<std::pair<int, int>> entries) {
    std::vector<uint8_t> u(64);
    for (auto [tile, mode] : entries) u[(tile >> 4) * 4 + ((tile & 15) * 2) / 8] |= mode << ((tile & 15) * 2 % 8);
    setImage(g_vexa.sprUsage, u);
  }
  // Sprite s: top line y (1..512), x (0..511), height in tiles, shrinks, sticky flag.
  void sprite(int s, int x, int y, int heightTiles, int h = 15, int vs = 255, bool sticky = false) {
    g_vexa.vram[0x8000 + s] = static_cast<uint16_t>((h << 8) | vs);
    g_vexa.vram[0x8200 + s] = static_cast<uint16_t>((((512 - y) & 0x1FF) << 7) | (sticky ? 0x40 : 0) | heightTiles);
    g_vexa.vram[0x8400 + s] = static_cast<uint16_t>(x << 7);
  }
  void slot(int s, int t, int tile, int attr) {
    g_vexa.vram[64 * s + 2 * t] = static_cast<uint16_t>(tile);
    g_vexa.vram[64 * s + 2 * t + 1] = static_cast<uint16_t>(attr);
  }
  static uint16_t px(int col, int row) { return g_frameBuffer[row * kFbPitch + col]; }

  // Checks one 16-pixel tile row drawn at frame-buffer (col, row): index 0 shows the backdrop.
  void expectTileRow(int col, int row, const Tile& t, int tileRow, int pal, bool hflip = false, int bank = 0) {
    for (int c = 0; c < 16; ++c) {
      int idx = t[tileRow][hflip ? 15 - c : c];
      uint16_t want = idx ? colour(bank, pal, idx) : (bank ? kBackdrop + 1 : kBackdrop);
      ASSERT_EQ(px(col + c, row), want) << "col " << col + c << " row " << row;
    }
  }

  std::vector<uint8_t> tiles_;
};

TEST_F(RenderTest, SpriteTileToExactPixels) {
  Tile t = patternTile(5);
  putTile(1, t);
  sprite(0, 100, 30, 1);
  slot(0, 0, 1, 3 << 8);
  vexaRenderBand(0, 255, false, true);
  for (int r = 0; r < 16; ++r) expectTileRow(116, 30 + r, t, r, 3);
  for (int c = 24; c < 328; ++c) {
    EXPECT_EQ(px(c, 29), kBackdrop);
    EXPECT_EQ(px(c, 46), kBackdrop);
  }
  EXPECT_EQ(px(23, 30), 0);   // outside the backdrop columns
  EXPECT_EQ(px(328, 30), 0);
}

TEST_F(RenderTest, BandsGiveTheSamePictureAsOneCall) {
  putTile(1, patternTile(0));
  putTile(2, patternTile(7));
  sprite(0, 40, 20, 2);
  slot(0, 0, 1, 1 << 8);
  slot(0, 1, 2, 2 << 8);
  sprite(1, 200, 500, 3);  // starts 12 lines above line 0: wraps round to the top
  slot(1, 0, 2, 4 << 8);
  slot(1, 1, 1, 4 << 8);
  slot(1, 2, 2, 4 << 8);
  vexaRenderBand(0, 255, false, true);
  std::vector<uint16_t> whole(g_frameBuffer, g_frameBuffer + kFbPitch * kFbRows);
  std::memset(g_frameBuffer, 0, sizeof(g_frameBuffer));
  const int cuts[][2] = {{0, 0}, {1, 25}, {26, 26}, {27, 200}, {201, 255}};
  for (auto& b : cuts) vexaRenderBand(b[0], b[1], false, true);
  EXPECT_TRUE(std::equal(whole.begin(), whole.end(), g_frameBuffer));
  // The wrapped sprite: its lines 12..47 are rows 0..35.
  expectTileRow(216, 0, patternTile(7), 12, 4);
  expectTileRow(216, 4, patternTile(0), 0, 4);
  expectTileRow(216, 20, patternTile(7), 0, 4);
}

TEST_F(RenderTest, FlipsAndAutoAnimation) {
  Tile a = patternTile(1);
  putTile(8, a);
  putTile(13, patternTile(9));
  sprite(0, 60, 100, 1);
  slot(0, 0, 8, (6 << 8) | 3);  // both flips
  vexaRenderBand(0, 255, false, true);
  for (int r = 0; r < 16; ++r) expectTileRow(76, 100 + r, a, 15 - r, 6, true);
  // 8-frame auto-animation: tile 8 at frame 5 shows tile 13.
  g_vexa.autoAnimFrame = 5;
  slot(0, 0, 8, (6 << 8) | 8);
  vexaRenderBand(0, 255, false, true);
  expectTileRow(76, 100, patternTile(9), 0, 6);
}

TEST_F(RenderTest, HorizontalShrinkKeepsTheListedColumns) {
  // Kept screen columns per shrink value, as the hardware lists them.
  const std::vector<std::vector<int>> kept = {
      {8}, {4, 8}, {4, 8, 12}, {2, 4, 8, 12}, {2, 4, 8, 12, 14}, {2, 4, 6, 8, 12, 14},
      {2, 4, 6, 8, 10, 12, 14}, {0, 2, 4, 6, 8, 10, 12, 14}, {0, 2, 4, 6, 8, 9, 10, 12, 14},
      {0, 2, 3, 4, 6, 8, 9, 10, 12, 14}, {0, 2, 3, 4, 6, 8, 9, 10, 12, 14, 15},
      {0, 2, 3, 4, 6, 7, 8, 9, 10, 12, 14, 15}, {0, 2, 3, 4, 6, 7, 8, 9, 10, 12, 13, 14, 15},
      {0, 1, 2, 3, 4, 6, 7, 8, 9, 10, 12, 13, 14, 15}, {0, 1, 2, 3, 4, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
      {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}};
  Tile t(16, std::vector<uint8_t>(16));
  for (int c = 0; c < 16; ++c) t[0][c] = static_cast<uint8_t>(c);  // column c has index c (0 transparent)
  putTile(1, t);
  for (int flip = 0; flip < 2; ++flip) {
    for (int h = 0; h < 16; ++h) {
      SCOPED_TRACE(testing::Message() << "shrink " << h << " flip " << flip);
      std::memset(g_vexa.vram + 0x8000, 0, 0x600 * 2);
      sprite(0, 100, 50, 1, h);
      slot(0, 0, 1, (2 << 8) | flip);
      vexaRenderBand(50, 50, false, true);
      const auto& cols = kept[h];
      for (size_t k = 0; k < cols.size(); ++k) {
        int idx = flip ? 15 - cols[k] : cols[k];
        EXPECT_EQ(px(116 + static_cast<int>(k), 50), idx ? colour(0, 2, idx) : kBackdrop) << k;
      }
      EXPECT_EQ(px(116 + static_cast<int>(cols.size()), 50), kBackdrop);
    }
  }
}

TEST_F(RenderTest, HorizontalPositionWrapAndCutOff) {
  Tile t = solidTile(9);
  putTile(1, t);
  sprite(0, 500, 40, 1);  // X = -12: the first 12 pixels in the left margin
  slot(0, 0, 1, 1 << 8);
  sprite(1, 321, 80, 1);  // past the right edge: not drawn
  slot(1, 0, 1, 1 << 8);
  vexaRenderBand(0, 255, false, true);
  for (int c = 4; c < 20; ++c) EXPECT_EQ(px(c, 40), colour(0, 1, 9)) << c;
  EXPECT_EQ(px(20, 40), 0);  // left margin: no backdrop there
  for (int c = 24; c < 352; ++c) ASSERT_NE(px(c, 80), colour(0, 1, 9)) << c;
}

TEST_F(RenderTest, ChainsFollowTheirMaster) {
  putTile(1, solidTile(1));
  putTile(2, solidTile(2));
  putTile(3, solidTile(3));
  sprite(0, 50, 60, 2, 7, 255);          // master, 8 pixels wide
  slot(0, 0, 1, 1 << 8);
  sprite(1, 0, 0, 0, 15, 0, true);       // chained: X 58, height and Y of the master
  slot(1, 0, 2, 1 << 8);
  sprite(2, 0, 0, 0, 15, 0, true);       // X 74
  slot(2, 0, 3, 1 << 8);
  sprite(3, 0, 100, 0);                  // a master of height 0 ...
  slot(3, 0, 1, 1 << 8);
  sprite(4, 0, 0, 5, 15, 255, true);     // ... hides its chain
  slot(4, 0, 2, 1 << 8);
  vexaRenderBand(0, 255, false, true);
  for (int row : {60, 75}) {
    for (int c = 66; c < 74; ++c) EXPECT_EQ(px(c, row), colour(0, 1, 1)) << c;
    for (int c = 74; c < 90; ++c) EXPECT_EQ(px(c, row), colour(0, 1, 2)) << c;
    for (int c = 90; c < 106; ++c) EXPECT_EQ(px(c, row), colour(0, 1, 3)) << c;
  }
  EXPECT_EQ(px(80, 59), kBackdrop);
  EXPECT_EQ(px(80, 76), kBackdrop);  // slot 1 of the chained sprites is tile 0 (empty)
  for (int c = 24; c < 328; ++c) ASSERT_EQ(px(c, 100), kBackdrop);
}

TEST_F(RenderTest, LongChainsStayInsideTheFrameBuffer) {
  putTile(1, solidTile(4));
  sprite(0, 300, 10, 1);
  slot(0, 0, 1, 1 << 8);
  for (int s = 1; s < 60; ++s) {  // 60 x 16 pixels: the X position passes 512 more than once
    sprite(s, 0, 0, 0, 15, 0, true);
    slot(s, 0, 1, 1 << 8);
  }
  vexaRenderBand(0, 255, false, true);
  // X wraps modulo 512: 300 + 16k lands on 508 - 512 = -4 at k = 13, so columns 12.. are drawn again.
  EXPECT_EQ(px(12, 10), colour(0, 1, 4));
  EXPECT_EQ(px(327, 10), colour(0, 1, 4));
}

TEST_F(RenderTest, VerticalShrinkUsesTheZoomRow) {
  Tile rows(16, std::vector<uint8_t>(16));
  for (int r = 0; r < 16; ++r) rows[r].assign(16, static_cast<uint8_t>(r == 15 ? 1 : r + 1));
  putTile(1, rows);
  putTile(2, solidTile(14));
  sprite(0, 10, 70, 1, 15, 100);  // zoom row 100: source line 2v
  slot(0, 0, 1, 5 << 8);
  slot(0, 1, 2, 5 << 8);
  vexaRenderBand(0, 255, false, true);
  for (int v = 0; v < 8; ++v) EXPECT_EQ(px(30, 70 + v), colour(0, 5, 2 * v + 1)) << v;
  for (int v = 8; v < 16; ++v) EXPECT_EQ(px(30, 70 + v), colour(0, 5, 14)) << v;
}

TEST_F(RenderTest, PaletteBankAndBlending) {
  Tile t = patternTile(3);
  putTile(1, t);
  putTile(2, solidTile(1));
  sprite(0, 150, 120, 1);
  slot(0, 0, 1, 7 << 8);
  vexaSelectPaletteBank(1);
  vexaRenderBand(0, 255, false, true);
  for (int r = 0; r < 16; ++r) expectTileRow(166, 120 + r, t, r, 7, false, 1);
  vexaSelectPaletteBank(0);

  // Usage 1 twice over black: half, then three quarters of each channel (rounding down).
  g_vexa.shadow[0][4095] = 0;
  g_vexa.shadow[0][2 * 16 + 1] = 0xF81E;  // red 31, blue 30
  setUsage({{2, 1}});
  std::memset(g_vexa.vram + 0x8000, 0, 0x600 * 2);
  sprite(0, 20, 40, 1);
  slot(0, 0, 2, 2 << 8);
  sprite(1, 20, 40, 1);
  slot(1, 0, 2, 2 << 8);
  vexaRenderBand(40, 40, false, true);
  EXPECT_EQ(px(36, 40), static_cast<uint16_t>((23 << 11) | 22));
  setUsage({{2, 2}});  // quarter: avg(avg(s, 0), 0)
  std::memset(g_vexa.vram + 0x8000, 0, 0x600 * 2);
  sprite(0, 20, 40, 1);
  slot(0, 0, 2, 2 << 8);
  vexaRenderBand(40, 40, false, true);
  EXPECT_EQ(px(36, 40), static_cast<uint16_t>((7 << 11) | 7));
}

TEST_F(RenderTest, DebugTileDrawUsesPaletteOneAtFullWidth) {
  const Tile t = patternTile(5);
  putTile(2, t);
  std::vector<uint16_t> buf(16 * kFbPitch, 0xABCD);
  vexaDebugDrawTile(2, buf.data());
  for (int r = 0; r < 16; ++r)
    for (int c = 0; c < 16; ++c) {
      const int idx = t[r][c];
      ASSERT_EQ(buf[r * kFbPitch + c], idx ? colour(0, 1, idx) : 0xABCD) << r << " " << c;
    }
  EXPECT_EQ(buf[16], 0xABCD);  // nothing past the tile's 16 columns
  std::vector<uint16_t> untouched(16 * kFbPitch, 0xABCD);
  vexaDebugDrawTile(16, untouched.data());  // past the 16-tile image
  EXPECT_EQ(untouched, std::vector<uint16_t>(16 * kFbPitch, 0xABCD));
}

// Tile-number bits 16-18 come from attribute bits 4-6, as many of them as the tile count needs; a
// number past the count wraps by it.
TEST_F(RenderTest, AttributeBitsExtendTheTileNumber) {
  const uint32_t count = 0x40010;
  tiles_.assign(size_t(count) * 128, 0);
  struct Place { uint32_t tile; uint8_t index; } places[] = {
      {5, 1}, {0x10005, 2}, {0x20005, 3}, {0x30005, 4}, {0x40005, 5}, {0x70005 - count, 6}};
  for (const Place& p : places) {
    const auto enc = encodeSpriteTile(solidTile(p.index));
    std::copy(enc.begin(), enc.end(), tiles_.begin() + size_t(p.tile) * 128);
  }
  setImage(g_vexa.tiles, tiles_);
  struct Case { uint32_t claimed; int attrBits; uint8_t index; } cases[] = {
      {count, 0x00, 1},   {count, 0x10, 2},   {count, 0x20, 3},   {count, 0x30, 4},
      {count, 0x40, 5},   {count, 0x70, 6},   {0x30000, 0x70, 1}, {0x30000, 0x60, 3},
      {0x20000, 0x70, 2}, {0x20000, 0x20, 1}, {0x10000, 0x70, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << "count " << c.claimed << " bits " << c.attrBits);
    g_vexa.tileCount = c.claimed;
    sprite(0, 100, 30, 1);
    slot(0, 0, 5, (1 << 8) | c.attrBits);
    vexaRenderBand(0, 255, false, true);
    EXPECT_EQ(px(116, 30), colour(0, 1, c.index));
  }
}

TEST_F(RenderTest, TileNumbersPastTheImageDrawNothing) {
  putTile(1, solidTile(5));
  g_vexa.tileCount = 0x20000;  // claims more tiles than the image holds: no read past it
  sprite(0, 100, 30, 1);
  slot(0, 0, 0x1FF0, (1 << 8) | 0x10);
  vexaRenderBand(0, 255, false, true);
  for (int c = 116; c < 132; ++c) EXPECT_EQ(px(c, 30), kBackdrop);
  vexaReleaseImage(g_vexa.tiles);
  vexaReleaseImage(g_vexa.zoomTable);
  vexaReleaseImage(g_vexa.sprUsage);
  vexaRenderBand(0, 255, false, true);  // no graphics parts at all
  EXPECT_EQ(px(116, 30), kBackdrop);
}

// Fix tile n shows each nibble of its number in its own rows (row y: nibble y mod 4), so that tiles
// differing only in their bank bits, or in any other bits, draw differently.
int fixPixel(int tile, int y, int x) { return ((tile >> (4 * (y & 3))) + x + y) & 0xF; }

class FixTest : public RenderTest {
 protected:
  void setFixTiles(int count) {
    std::vector<uint8_t> fix(count * 32);
    for (int n = 0; n < count; ++n) {
      Tile t(8, std::vector<uint8_t>(8));
      for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c) t[r][c] = static_cast<uint8_t>(fixPixel(n, r, c));
      auto enc = encodeFixTile(t);
      std::copy(enc.begin(), enc.end(), fix.begin() + n * 32);
    }
    setImage(g_vexa.gameSfix, fix);
    setImage(g_vexa.gfixUsage, std::vector<uint8_t>(count, 1));
    vexaSelectFixSource(1);
  }
  void fixWord(int c, int r, int tile, int pal) { g_vexa.vram[0x7000 + 32 * c + r] = static_cast<uint16_t>((pal << 12) | tile); }
  void expectFixTile(int c, int r, int tile, int pal) {
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) {
        const int idx = fixPixel(tile, y, x);
        if (idx) ASSERT_EQ(px(16 + 8 * c + x, 8 * r + y), colour(0, pal, idx)) << c << "," << r;
        else ASSERT_EQ(px(16 + 8 * c + x, 8 * r + y), kBackdrop) << c << "," << r;
      }
  }
};

std::vector<std::vector<int>> g_calls;
int g_refuseAt = -1;
int recordFilter(int c, int r, int tile, int pal) {
  g_calls.push_back({c, r, tile, pal});
  return c == g_refuseAt ? 0 : 1;
}

TEST_F(FixTest, TilesHooksAndEdges) {
  setFixTiles(64);
  fixWord(5, 10, 7, 2);
  fixWord(38, 31, 9, 3);
  fixWord(0, 5, 7, 2);   // row 0 and column 39 are never drawn, column 0 neither
  fixWord(39, 5, 7, 2);
  fixWord(6, 0, 7, 2);
  fixWord(7, 12, 200, 2);  // past the fix ROM
  GameHooks hooks{};
  hooks.fixTileFilter = recordFilter;
  vexaSetGameHooks(&hooks);
  g_calls.clear();
  vexaRenderBand(0, 255, true, true);
  expectFixTile(5, 10, 7, 2);
  expectFixTile(38, 31, 9, 3);
  EXPECT_EQ(px(16 + 0 + 1, 40), 0);  // column 0 lies in the margin
  EXPECT_EQ(px(16 + 8 * 39 + 1, 41), 0);  // column 39 is past the backdrop too
  EXPECT_EQ(px(16 + 8 * 6 + 1, 1), kBackdrop);
  ASSERT_GE(g_calls.size(), 2u);
  EXPECT_EQ(g_calls.front(), (std::vector<int>{0, 0, 0, 0}));
  EXPECT_EQ(g_calls.back(), (std::vector<int>{-1, -1, -1, -1}));
  EXPECT_NE(std::find(g_calls.begin(), g_calls.end(), std::vector<int>{5, 10, 7, 2}), g_calls.end());

  // The same calls happen when nothing is drawn.
  auto drawnCalls = g_calls;
  g_calls.clear();
  vexaRenderBand(0, 255, true, false);
  EXPECT_EQ(g_calls, drawnCalls);

  // A refusal at (0, 0, 0, 0) suppresses the layer and the closing call; a refusal per tile skips it.
  std::memset(g_frameBuffer, 0, sizeof(g_frameBuffer));
  g_refuseAt = 0;
  g_calls.clear();
  vexaRenderBand(0, 255, true, true);
  EXPECT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(px(16 + 40, 80), kBackdrop);
  g_refuseAt = 5;
  vexaRenderBand(0, 255, true, true);
  EXPECT_EQ(px(16 + 40 + 1, 80), kBackdrop);
  expectFixTile(38, 31, 9, 3);
  g_refuseAt = -1;

  // With the board fix ROM selected no tile is drawn.
  vexaSetGameHooks(nullptr);
  setImage(g_vexa.biosSfix, std::vector<uint8_t>(64 * 32, 0x11));
  vexaSelectFixSource(0);
  vexaRenderBand(0, 255, true, true);
  EXPECT_EQ(px(16 + 40 + 1, 80), kBackdrop);
}

TEST_F(FixTest, RowBanksNeverIndexBelowZero) {
  setFixTiles(0x4000);
  g_vexa.fixBankScheme = 1;
  // 31 pairs without a bank word, then one setting bank 3: entry 31 (used by row 1) is 3, the rest 0.
  g_vexa.vram[0x7500 + 62] = 0x0200;
  g_vexa.vram[0x7500 + 62 + 0x80] = 0xFF03;
  fixWord(3, 1, 5, 1);  // row 1: bank entry 31 -> (5 | 0x3000) ^ 0x3000 = 5
  fixWord(3, 2, 5, 1);  // row 2: bank entry 0 -> 5 ^ 0x3000
  vexaRenderBand(0, 255, true, true);
  expectFixTile(3, 1, 5, 1);
  expectFixTile(3, 2, 0x3005, 1);
}

TEST_F(FixTest, RowBankWordsFillTwoEntries) {
  setFixTiles(0x4000);
  // Bank words at pairs 0 (bank 1) and 2 (bank 2): entries 1, 1, 1, 2, 2, 2, ... 2.
  g_vexa.vram[0x7500 + 0] = 0x0200;
  g_vexa.vram[0x7500 + 0x80] = 0xFF01;
  g_vexa.vram[0x7500 + 4] = 0x0200;
  g_vexa.vram[0x7500 + 4 + 0x80] = 0xFF06;   // low 2 bits
  g_vexa.vram[0x7500 + 2] = 0x0200;
  g_vexa.vram[0x7500 + 2 + 0x80] = 0xFE03;   // high byte not 0xFF: no bank word
  struct Row { int row, bank; } rows[] = {{2, 1}, {3, 1}, {4, 1}, {5, 2}, {6, 2}, {31, 2}, {1, 2}};
  for (const Row& r : rows) fixWord(4, r.row, 5, 1);
  g_vexa.fixBankScheme = 1;
  vexaRenderBand(0, 255, true, true);
  for (const Row& r : rows) expectFixTile(4, r.row, (5 | (r.bank << 12)) ^ 0x3000, 1);
  // Scheme 0, or a fix ROM of 4096 bytes or less: no banks.
  g_vexa.fixBankScheme = 0;
  vexaRenderBand(0, 255, true, true);
  for (const Row& r : rows) expectFixTile(4, r.row, 5, 1);
  g_vexa.fixBankScheme = 1;
  setFixTiles(128);
  vexaRenderBand(0, 255, true, true);
  for (const Row& r : rows) expectFixTile(4, r.row, 5, 1);
}

}  // namespace
