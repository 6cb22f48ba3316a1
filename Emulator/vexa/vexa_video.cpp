// Sprite and fix-layer renderer into the 352 x 256 RGB565 frame buffer.
#include <cstring>

#include "vexa_machine.h"

// Renders sprites and the fix layer into a buffer of RGB565 words, one band of rows at a time.
// vexaRenderBand fills the band with the backdrop colour, draws the 384 sprites in VRAM order so
// that later sprites cover earlier ones, then lays the fix layer over them. The shrink table, zoom
// table and sprite usage image shape each sprite row. A title hook can skip, filter or just watch
// fix tiles. copyFrame copies the visible window out.
uint16_t g_frameBuffer[kFbPitch * kFbRows];
// x 24, y 16, 304 wide, 224 high: the columns 24 to 327 that vexaRenderBand clears are exactly
// this window's width.
VexaWindow g_window = {24, 16, 304, 224};

namespace {

// Screen columns (of 16) kept by each horizontal shrink value, left to right.
struct ShrinkRow {
  int count;
  uint8_t cols[16];
};

struct ShrinkTable {
  ShrinkRow rows[16];
  // Row h keeps the first h + 1 columns of `order`, stored in ascending order. For example, h = 1
  // keeps columns 8 and 4, giving cols {4, 8} and count 2.
  ShrinkTable() {
    // The column each further shrink step adds.
    static const uint8_t order[16] = {8, 4, 12, 2, 14, 6, 10, 0, 9, 3, 15, 7, 13, 1, 11, 5};
    for (int h = 0; h < 16; ++h) {
      bool kept[16] = {};
      for (int i = 0; i <= h; ++i) kept[order[i]] = true;
      rows[h].count = 0;
      for (int c = 0; c < 16; ++c)
        if (kept[c]) rows[h].cols[rows[h].count++] = static_cast<uint8_t>(c);
    }
  }
};
const ShrinkTable g_shrink;

inline uint16_t average(uint16_t a, uint16_t b) {
  // Halves a ^ b and masks the bit each field would receive from its upper neighbour (bits 4, 10
  // and 15). Adding a & b then gives each colour's rounded-down mean without any carry between
  // fields.
  return static_cast<uint16_t>((((a ^ b) >> 1) & 0x7BCF) + (a & b));
}

inline uint32_t le32(const uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

inline int spriteUsage(uint32_t tile) {
  const RomImage& u = g_vexa.sprUsage;
  // Each 32-bit word holds 2 bits for 16 tiles. Tile 35 reads the word at byte 8, shifted by 6.
  // Tiles past the image get 0, which means opaque.
  uint32_t off = (tile >> 4) * 4;
  if (off + 4 > u.size) return 0;
  return (le32(u.bytes + off) >> (2 * (tile & 15))) & 3;
}

inline uint32_t zoomLine(uint32_t shrink, uint32_t v) {
  const RomImage& z = g_vexa.zoomTable;
  uint32_t off = shrink * 256 + v;
  // Without a (complete) table every line maps to itself.
  return off < z.size ? z.bytes[off] : v;
}

// Blend 1 gives half source, half destination. Blend 2 gives about a quarter source.
inline void plot(uint16_t* d, uint16_t s, int blend) {
  switch (blend) {
    case 1: *d = average(s, *d); break;
    case 2: *d = average(average(s, *d), *d); break;
    default: *d = s; break;
  }
}

// Eight pixels of one tile-row word; `shiftOf(i)` gives the bit position of screen pixel i.
template <bool Flip>
inline void drawWord(uint16_t* dst, uint32_t w, const uint16_t* pal, int blend) {
  if (!w) return;
  // Nonzero exactly when some nibble of w is 0, i.e. transparent. Without one, and without
  // blending, the eight pixels are stored without a test.
  const bool noneTransparent = ((w - 0x11111111u) & ~w & 0x88888888u) == 0;
  if (noneTransparent && blend == 0) {
    for (int i = 0; i < 8; ++i) dst[i] = pal[(w >> (Flip ? 4 * i : 28 - 4 * i)) & 0xF];
    return;
  }
  for (int i = 0; i < 8; ++i) {
    const uint32_t idx = (w >> (Flip ? 4 * i : 28 - 4 * i)) & 0xF;
    if (idx) plot(dst + i, pal[idx], blend);
  }
}

// Draws one 16-pixel tile row starting at `dst`.
void drawSpriteRow(uint16_t* dst, const uint8_t* src, const uint16_t* pal, int shrink, bool hflip, int blend) {
  const uint32_t w0 = le32(src), w1 = le32(src + 4);
  // Shrink 15 keeps all 16 columns. w0 holds columns 0-7, top nibble first. A flipped row draws w1
  // first and takes nibbles from the bottom.
  if (shrink == 15) {  // full width: whole words
    if (hflip) {
      drawWord<true>(dst, w1, pal, blend);
      drawWord<true>(dst + 8, w0, pal, blend);
    } else {
      drawWord<false>(dst, w0, pal, blend);
      drawWord<false>(dst + 8, w1, pal, blend);
    }
    return;
  }
  const ShrinkRow& sr = g_shrink.rows[shrink];
  for (int k = 0; k < sr.count; ++k) {
    // Kept columns are packed from `dst` on, so the sprite is `count` pixels wide. With hflip each
    // source column is mirrored.
    const int c = hflip ? 15 - sr.cols[k] : sr.cols[k];
    const uint32_t idx = ((c < 8 ? w0 : w1) >> (28 - 4 * (c & 7))) & 0xF;
    if (idx) plot(dst + k, pal[idx], blend);
  }
}

void renderSprites(int first, int last) {
  const VexaMachine& m = g_vexa;
  const uint16_t* vram = m.vram;
  const uint16_t* shadow = g_curShadow;
  const RomImage& tiles = m.tiles;
  const uint32_t tileCount = m.tileCount, tileMask = m.tileMask;
  const uint32_t animFrame = m.autoAnimFrame;

  // A sprite whose control has bit 0x40 keeps the previous sprite's Y, height and vertical shrink.
  // It sits h + 1 pixels to the right of that sprite.
  int chainX = 0, chainH = 1, chainY = 0, chainHeight = 0, chainVs = 1;
  for (int s = 0; s < 384; ++s) {
    const uint16_t ctl = vram[0x8200 + s];
    const uint16_t shrinkWord = vram[0x8000 + s];
    if (ctl & 0x40) {
      // Chained: next to the previous sprite; the X position wraps at 512 like the hardware's.
      chainX = (chainX + chainH + 1) & 0x1FF;
      chainH = (shrinkWord >> 8) & 0xF;
    } else {
      chainH = (shrinkWord >> 8) & 0xF;
      chainVs = shrinkWord & 0xFF;
      chainX = vram[0x8400 + s] >> 7;
      chainHeight = (ctl & 0x3F) * 16;
      // The 9-bit Y counts up from the bottom: a stored 496 gives row 16. The height is control
      // bits 0-5 times 16 lines, capped at 512.
      chainY = 512 - (ctl >> 7);
      if (chainHeight > 512) chainHeight = 512;
    }
    if (chainHeight == 0) continue;
    int x = chainX;
    // X 497-511 becomes -15 to -1, partly visible. X 321-496 is off screen.
    if (x >= 497) x -= 512;
    else if (x > 320) continue;

    const int height = chainHeight, y = chainY, vs = chainVs, h = chainH;
    const bool wrapMode = height == 512 && vs != 0;
    const uint16_t* slots = vram + 64 * s;

    int r = first;
    while (r <= last) {
      // A negative offset either reaches the sprite's wrapped part through +512, or the rows
      // before y are jumped over.
      int offset = r - y;
      if (offset < 0) {
        if (offset + 512 >= height) {
          r = y;  // skip the rows above the sprite
          continue;
        }
        offset += 512;
      } else if (offset >= height) {
        break;
      }
      uint32_t v = offset & 0xFF, flip = 0;
      if (offset & 0x100) {
        v = 255 - v;
        flip = 0x1FF;
      }
      if (wrapMode) {
        // A full-height sprite with shrink vs repeats its lines back and forth every 2·vs. With vs
        // = 10, v = 15 becomes 4 and the flip is toggled.
        v %= 2 * vs;
        if (v >= static_cast<uint32_t>(vs)) {
          v = 2 * vs - 1 - v;
          flip ^= 0x1FF;
        }
      }
      const uint32_t srcLine = (zoomLine(vs, v) ^ flip) & 0x1FF;
      // Each sprite has 32 slots of two words (tile, attributes), each covering 16 lines.
      const uint32_t slot = srcLine >> 4;
      const uint16_t attr = slots[2 * slot + 1];
      uint32_t rowInTile = srcLine & 0xF;
      if (attr & 2) rowInTile = 15 - rowInTile;

      uint32_t tile = slots[2 * slot];
      if (tileCount > 0x40000) tile |= (attr & 0x70u) << 12;
      else if (tileCount > 0x20000) tile |= (attr & 0x30u) << 12;
      else if (tileCount > 0x10000) tile |= (attr & 0x10u) << 12;
      // Auto animation replaces the low 3 (or 2) bits. Tile 0x103 at frame 6 with attr 8 gives
      // 0x101.
      if (attr & 8) tile = (tile & ~7u) | ((tile + animFrame) & 7);
      else if (attr & 4) tile = (tile & ~3u) | ((tile + animFrame) & 3);

      const int blend = spriteUsage(tile);
      // The tile is folded into the ROM by mask, else by modulo. The byte bound still rejects rows
      // past the image.
      uint32_t romTile = tileMask ? (tile & tileMask) : (tileCount ? tile % tileCount : tile);
      const uint64_t off = static_cast<uint64_t>(romTile) * 128 + rowInTile * 8;
      if (off + 8 <= tiles.size) {
        drawSpriteRow(g_frameBuffer + r * kFbPitch + x + 16, tiles.bytes + off, shadow + (attr >> 8) * 16, h,
                      attr & 1, blend);
      }
      ++r;
    }
  }
}

void renderFix(bool draw) {
  const VexaMachine& m = g_vexa;
  const GameHooks& hooks = vexaGetGameHooks();
  const RomImage& fix = *g_curFix;

  int banks[32] = {};
  const bool banked = g_curFix == &m.gameSfix && m.fixBankScheme == 1 && m.gameSfix.size > 4096;
  if (banked) {
    int filled = 0, current = 0;
    // Words at 0x7500 are scanned in steps of 2. A 0x0200 whose partner 0x80 words later has high
    // byte 0xFF sets the bank from its low 2 bits. Each word visited fills one entry, or two on a
    // hit.
    for (uint32_t i = 0x7500; filled < 32; i += 2) {
      if (m.vram[i] == 0x0200 && (m.vram[i + 0x80] >> 8) == 0xFF) {
        current = m.vram[i + 0x80] & 3;
        banks[filled++] = current;
        if (filled == 32) break;
      }
      banks[filled++] = current;
    }
  }

  // A zero reply to the all-zero call skips the whole layer, including the closing call.
  if (hooks.fixTileFilter && hooks.fixTileFilter(0, 0, 0, 0) == 0) return;

  const uint32_t tileLimit = m.gameSfix.size / 32;
  for (int r = 1; r <= 31; ++r) {
    for (int c = 1; c <= 38; ++c) {
      // The map is stored by column, 32 words each. Row 0, column 0 and column 39 are never drawn.
      const uint16_t word = m.vram[0x7000 + 32 * c + r];
      uint32_t tile = word & 0xFFF;
      const int pal = word >> 12;
      // (r - 2) mod 32 taken as a non-negative index: row 1 uses the last bank entry.
      if (banked) tile = (tile | (static_cast<uint32_t>(banks[(r - 2) & 31]) << 12)) ^ 0x3000;
      if (tile >= tileLimit) continue;
      // Tiles marked empty are skipped before the hook sees them.
      if (tile >= g_curFixUsageSize || g_curFixUsage[tile] == 0) continue;
      if (hooks.fixTileFilter && hooks.fixTileFilter(c, r, static_cast<int>(tile), pal) == 0) continue;
      // With draw false, tiles are still reported to the hook but not drawn.
      if (!draw || (tile + 1) * 32 > fix.size) continue;
      const uint8_t* src = fix.bytes + tile * 32;
      const uint16_t* colours = g_curShadow + pal * 16;
      // Pixels are taken from the low nibble first. Nibble 0 is transparent.
      uint16_t* dst = g_frameBuffer + (8 * r) * kFbPitch + 16 + 8 * c;
      for (int y = 0; y < 8; ++y, dst += kFbPitch) {
        uint32_t w = le32(src + 4 * y);
        for (int x = 0; x < 8; ++x, w >>= 4)
          if (w & 0xF) dst[x] = colours[w & 0xF];
      }
    }
  }
  // The call with -1 everywhere ends the hook's pass.
  if (hooks.fixTileFilter) hooks.fixTileFilter(-1, -1, -1, -1);
}

}  // namespace

void vexaSetupWindow() { g_window = VexaWindow{24, 16, 304, 224}; }

void vexaRenderBand(int first, int last, bool withFix, bool draw) {
  if (first < 0) first = 0;
  // Only `last` is limited from above. If last < first, no sprite rows are drawn.
  if (first > 255) first = 255;
  if (last > 255) last = 255;
  if (draw && first <= last) {
    const uint16_t backdrop = g_curShadow[4095];
    for (int r = first; r <= last; ++r) {
      uint16_t* line = g_frameBuffer + r * kFbPitch;
      for (int x = 24; x < 328; ++x) line[x] = backdrop;
    }
    renderSprites(first, last);
  }
  // Without pixels the fix layer matters only for the title's tile watcher.
  if (withFix && (draw || vexaGetGameHooks().fixTileFilter)) renderFix(draw);
}

void vexaDebugDrawTile(uint32_t tile, uint16_t* dest) {
  const RomImage& tiles = g_vexa.tiles;
  if (!dest || tile >= tiles.size / 128) return;
  for (int row = 0; row < 16; ++row)
    drawSpriteRow(dest + row * kFbPitch, tiles.bytes + tile * 128 + row * 8, g_curShadow + 16, 15, false, 0);
}

void VexaEmulator::copyFrame(uint16_t* dest, int rowStepPixels) {
  if (!dest) return;
  for (int y = 0; y < g_window.h; ++y) {
    std::memcpy(dest, g_frameBuffer + (g_window.y + y) * kFbPitch + g_window.x, g_window.w * sizeof(uint16_t));
    dest += rowStepPixels;
  }
}
