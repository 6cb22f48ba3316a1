#!/usr/bin/env python3
"""Generates the graphics parts of the stand-in ROM set and the palette include of the game.

  mkgfx.py PARTDIR PREFIX INCDIR

Part files go to PARTDIR as PREFIX + part name, palettes.inc to INCDIR:
  bios_sfix, game_sfix  8x8 fix tiles: 32 bytes a tile, 8 rows of one little-endian 32-bit word,
                        leftmost pixel in bits 0-3. Tile number = ASCII code of the glyph.
  gfix_usage            one byte per game_sfix tile, 1 when the tile has a visible pixel.
  tiles                 16x16 sprite tiles: 128 bytes a tile, 16 rows of two little-endian 32-bit
                        words (left eight pixels first), leftmost pixel in bits 28-31.
  spr_usage             2 bits per sprite tile (value 1: drawn half transparent).
  zoom_table            256 rows of 256 bytes: row s maps a line of the sprite's top half to a
                        source line at vertical shrink s.
  palettes.inc          the game's palette words (assembler include).
Only the standard library is used, so the build needs nothing but python3.
"""
import os
import sys

FIX_TILES = 4096
SPR_TILES = 1024

# Sprite tile numbers (mirrored in game.s; tile numbers of animated groups are aligned).
T_BLANK, T_SHIP, T_BULLET = 0, 1, 2
T_ROCK = 8          # 4 slots (left-top, left-bottom, right-top, right-bottom) x 4 frames
T_EMBLEM = 32       # 4 x 4 tiles, tile 32 + 4 * column + row
T_BEACON = 48       # 8 frames
T_TEST = 56         # fully opaque test pattern
T_CLOUD = 64        # 4 tiles, half transparent

# A 5x7 font of our own; '#' is ink. Unlisted characters are blank.
FONT = {
    '0': [".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###."],
    '1': ["..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."],
    '2': [".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"],
    '3': ["####.", "....#", "....#", ".###.", "....#", "....#", "####."],
    '4': ["...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."],
    '5': ["#####", "#....", "####.", "....#", "....#", "#...#", ".###."],
    '6': ["..##.", ".#...", "#....", "####.", "#...#", "#...#", ".###."],
    '7': ["#####", "....#", "...#.", "..#..", ".#...", ".#...", ".#..."],
    '8': [".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###."],
    '9': [".###.", "#...#", "#...#", ".####", "....#", "...#.", ".##.."],
    'A': [".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"],
    'B': ["####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."],
    'C': [".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."],
    'D': ["###..", "#..#.", "#...#", "#...#", "#...#", "#..#.", "###.."],
    'E': ["#####", "#....", "#....", "####.", "#....", "#....", "#####"],
    'F': ["#####", "#....", "#....", "####.", "#....", "#....", "#...."],
    'G': [".###.", "#...#", "#....", "#.###", "#...#", "#...#", ".####"],
    'H': ["#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"],
    'I': [".###.", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."],
    'J': ["..###", "...#.", "...#.", "...#.", "...#.", "#..#.", ".##.."],
    'K': ["#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"],
    'L': ["#....", "#....", "#....", "#....", "#....", "#....", "#####"],
    'M': ["#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"],
    'N': ["#...#", "#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#"],
    'O': [".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."],
    'P': ["####.", "#...#", "#...#", "####.", "#....", "#....", "#...."],
    'Q': [".###.", "#...#", "#...#", "#...#", "#.#.#", "#..#.", ".##.#"],
    'R': ["####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"],
    'S': [".####", "#....", "#....", ".###.", "....#", "....#", "####."],
    'T': ["#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."],
    'U': ["#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."],
    'V': ["#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."],
    'W': ["#...#", "#...#", "#...#", "#.#.#", "#.#.#", "#.#.#", ".#.#."],
    'X': ["#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#"],
    'Y': ["#...#", "#...#", ".#.#.", "..#..", "..#..", "..#..", "..#.."],
    'Z': ["#####", "....#", "...#.", "..#..", ".#...", "#....", "#####"],
    '-': [".....", ".....", ".....", "#####", ".....", ".....", "....."],
    ':': [".....", "..#..", "..#..", ".....", "..#..", "..#..", "....."],
    '.': [".....", ".....", ".....", ".....", ".....", ".##..", ".##.."],
    '>': ["#....", ".#...", "..#..", "...#.", "..#..", ".#...", "#...."],
    '?': [".###.", "#...#", "....#", "...#.", "..#..", ".....", "..#.."],
    '!': ["..#..", "..#..", "..#..", "..#..", "..#..", ".....", "..#.."],
    '/': ["....#", "....#", "...#.", "..#..", ".#...", "#....", "#...."],
    '=': [".....", ".....", "#####", ".....", "#####", ".....", "....."],
}


def fix_glyph_pixels(ch):
    """8x8 colour indices: 1 ink, 2 shadow (down-right of ink), 0 transparent."""
    px = [[0] * 8 for _ in range(8)]
    rows = FONT.get(ch)
    if rows is None:
        return px
    for y, line in enumerate(rows):
        for x, c in enumerate(line):
            if c == '#':
                px[y][x + 1] = 1
    for y in range(8):
        for x in range(8):
            if px[y][x] == 0 and y > 0 and x > 0 and px[y - 1][x - 1] == 1:
                px[y][x] = 2
    return px


def arrow_pixels(left):
    px = [[0] * 8 for _ in range(8)]
    for y in range(8):
        w = 4 - abs(y - 3) if y < 7 else 0
        for x in range(max(w, 0)):
            px[y][x + 1 if left else 6 - x] = 1
    return px


# Fix tiles the game's intro, stages and bonus show, at the tile numbers the title's watcher
# looks for: the intro title 1041.., stage banners 1378 + 2 x stage (odd numbers between are
# dashes), the stage-clear mark 1442, left arrows 2857-2863, right arrows 2880-2886, bonus
# letters 2888-2892.
def game_fix_tiles():
    tiles = {}
    for i, ch in enumerate("CORVANE"):
        tiles[1041 + i] = fix_glyph_pixels(ch)
    for t in range(1377, 1392):
        tiles[t] = fix_glyph_pixels(str((t - 1378) // 2 + 1) if t % 2 == 0 else '-')
    tiles[1442] = fix_glyph_pixels('!')
    for t in range(2857, 2864):
        tiles[t] = arrow_pixels(True)
    for t in range(2880, 2887):
        tiles[t] = arrow_pixels(False)
    for i, ch in enumerate("BONUS"):
        tiles[2888 + i] = fix_glyph_pixels(ch)
    return tiles


def pack_fix_tile(px):
    out = bytearray()
    for y in range(8):
        word = 0
        for x in range(8):
            word |= (px[y][x] & 0xF) << (4 * x)
        out += word.to_bytes(4, 'little')
    return out


def pack_sprite_tile(px):
    out = bytearray()
    for y in range(16):
        for half in range(2):
            word = 0
            for i in range(8):
                word |= (px[y][8 * half + i] & 0xF) << (28 - 4 * i)
            out += word.to_bytes(4, 'little')
    return out


def blank16():
    return [[0] * 16 for _ in range(16)]


def ship_tile():
    px = blank16()
    for y in range(16):
        half = y // 2          # an arrow head widening downwards
        for x in range(16):
            d = abs(x - 7.5)
            if d <= half * 0.9 + 0.5 and y < 14:
                px[y][x] = 1 if d < 1.5 else (2 if d < half * 0.5 + 1 else 3)
    for x in (5, 6, 9, 10):    # exhaust
        px[14][x] = 4
        px[15][x] = 5
    return px


def bullet_tile():
    px = blank16()
    for y in range(2, 12):
        for x in range(6, 10):
            px[y][x] = 1 if 7 <= x <= 8 else 2
    return px


def rock_pixels(frame):
    """32x32 rock with a crater that turns a quarter per frame."""
    import math
    big = [[0] * 32 for _ in range(32)]
    cx, cy = 15.5, 15.5
    ang = frame * math.pi / 2
    kx, ky = cx + 7 * math.cos(ang), cy + 7 * math.sin(ang)
    for y in range(32):
        for x in range(32):
            r = math.hypot(x - cx, y - cy)
            if r <= 14.5:
                shade = 1 + int((x + y) / 16)          # 1..4, lit from the top left
                if math.hypot(x - kx, y - ky) <= 4:
                    shade = 5
                if r > 13.5:
                    shade = 6
                big[y][x] = shade
    return big


def emblem_pixels():
    """64x64 concentric squares in 15 colours, with a frame in colour 15."""
    big = [[0] * 64 for _ in range(64)]
    for y in range(64):
        for x in range(64):
            d = int(max(abs(x - 31.5), abs(y - 31.5)))
            big[y][x] = 15 if d >= 30 else 1 + (d // 3) % 14
    return big


def beacon_tile(frame):
    import math
    px = blank16()
    for y in range(16):
        for x in range(16):
            dx, dy = x - 7.5, y - 7.5
            r = math.hypot(dx, dy)
            if 4.5 <= r <= 7.5:
                seg = int(((math.atan2(dy, dx) + math.pi) / (2 * math.pi)) * 8) % 8
                px[y][x] = 2 if seg == frame else 1
            elif r < 2.5:
                px[y][x] = 3
    return px


def test_tile():
    # Fully opaque, so its pixels do not depend on what lies beneath: index 1 + (x + 2y) mod 15.
    return [[1 + (x + 2 * y) % 15 for x in range(16)] for y in range(16)]


def cloud_pixels():
    import math
    big = [[0] * 64 for _ in range(16)]
    for y in range(16):
        for x in range(64):
            e = ((x - 31.5) / 31.5) ** 2 + ((y - 7.5) / 7.5) ** 2
            if e <= 1.0:
                big[y][x] = 1 if e > 0.6 else (2 if e > 0.25 else 3)
    return big


def cut(big, tx, ty):
    return [row[16 * tx:16 * tx + 16] for row in big[16 * ty:16 * ty + 16]]


def sprite_tiles():
    tiles = [blank16() for _ in range(SPR_TILES)]
    tiles[T_SHIP] = ship_tile()
    tiles[T_BULLET] = bullet_tile()
    for f in range(4):
        big = rock_pixels(f)
        for slot, (tx, ty) in enumerate([(0, 0), (0, 1), (1, 0), (1, 1)]):
            tiles[T_ROCK + 4 * slot + f] = cut(big, tx, ty)
    em = emblem_pixels()
    for c in range(4):
        for r in range(4):
            tiles[T_EMBLEM + 4 * c + r] = cut(em, c, r)
    for f in range(8):
        tiles[T_BEACON + f] = beacon_tile(f)
    tiles[T_TEST] = test_tile()
    cl = cloud_pixels()
    for c in range(4):
        tiles[T_CLOUD + c] = cut(cl, c, 0)
    return tiles


def zoom_table():
    # Shrink s shows s + 1 of the top half's 256 source lines, evenly spaced; the screen lines
    # past that show source line 255, which the game keeps blank.
    out = bytearray()
    for s in range(256):
        for v in range(256):
            out.append((v * 256) // (s + 1) if v <= s else 0xFF)
    return out


def rgb(r, g, b):
    """Palette word from 5-bit channels: bits 8-11/4-7/0-3 the high four bits, 14/13/12 the low."""
    return ((r & 1) << 14) | ((g & 1) << 13) | ((b & 1) << 12) | ((r >> 1) << 8) | ((g >> 1) << 4) | (b >> 1)


def palettes():
    """(palette number, 16 words) in bank 0 and in bank 1 (the alternate set shown while B is held)."""
    def pal(*cols):
        cols = list(cols) + [(0, 0, 0)] * (16 - len(cols))
        return [rgb(*c) for c in cols]
    bank0 = {
        0: pal((0, 0, 0), (31, 31, 31), (4, 4, 8)),          # fix: white text
        1: pal((0, 0, 0), (31, 28, 6), (6, 4, 0)),           # fix: yellow
        2: pal((0, 0, 0), (8, 28, 31), (0, 4, 8)),           # fix: cyan
        3: pal((0, 0, 0), (31, 8, 8), (8, 0, 0)),            # fix: red
        4: pal((0, 0, 0), (31, 31, 8), (10, 6, 0)),          # fix: stage banner
        6: pal((0, 0, 0), (31, 20, 28), (10, 2, 8)),         # fix: intro title
        8: pal((0, 0, 0), (8, 31, 8), (0, 8, 0)),            # fix: arrows
        10: pal((0, 0, 0), (31, 31, 31), (0, 12, 4)),        # fix: stage clear
        14: pal((0, 0, 0), (31, 16, 4), (8, 2, 0)),          # fix: bonus
        16: pal((0, 0, 0), (31, 31, 31), (20, 24, 31), (8, 12, 26), (31, 20, 4), (31, 8, 0)),  # ship
        17: pal((0, 0, 0), (26, 22, 18), (22, 18, 14), (18, 14, 11), (14, 11, 8), (6, 5, 4), (9, 7, 5)),
        18: pal(*[(0, 0, 0)] + [((i * 2) % 32, (31 - i * 2) % 32, (8 + i * 3) % 32) for i in range(1, 15)] + [(31, 31, 31)]),
        19: pal((0, 0, 0), (31, 31, 20), (31, 16, 0)),       # bullets
        20: pal((0, 0, 0), (20, 20, 24), (26, 26, 28), (31, 31, 31)),   # cloud
        21: [rgb(2 * i, 31 - 2 * i, 2 * i) for i in range(16)],         # test tile: colour i = (2i, 31-2i, 2i)
        22: pal((0, 0, 0), (10, 12, 14), (31, 30, 8), (31, 10, 4)),     # beacon
    }
    bank1 = {}
    for n, words in bank0.items():
        alt = []
        for i, w in enumerate(words):
            # Alternate set: channels swapped (red <-> blue).
            r = ((w >> 7) & 0x1E) | ((w >> 14) & 1)
            g = ((w >> 3) & 0x1E) | ((w >> 13) & 1)
            b = ((w << 1) & 0x1E) | ((w >> 12) & 1)
            alt.append(rgb(b, g, r))
        bank1[n] = alt
    return bank0, bank1


# Backdrop colours of the raster bands: band 0 from the frame start, bands 1-10 from the raster
# interrupts at lines 24, 48, ..., 240.
def backdrop_gradient():
    cols = []
    for k in range(11):
        cols.append(rgb(3 * k, 2 + k, 10 + k))
    return cols


def write_palette_include(path):
    bank0, bank1 = palettes()
    lines = ["| Generated by mkgfx.py: palette words (bank 0, bank 1) and the backdrop gradient.",
             "| Table format: palette number (word), then its 16 colour words; ends with 0xFFFF."]
    for label, bank in (("palettes_bank0", bank0), ("palettes_bank1", bank1)):
        lines.append(f"{label}:")
        for n in sorted(bank):
            lines.append(f"    .word {n}")
            lines.append("    .word " + ", ".join(f"0x{w:04X}" for w in bank[n]))
        lines.append("    .word 0xFFFF")
    lines.append("backdrop_gradient:")
    lines.append("    .word " + ", ".join(f"0x{w:04X}" for w in backdrop_gradient()))
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")


def main():
    if len(sys.argv) != 4:
        print("usage: mkgfx.py PARTDIR PREFIX INCDIR", file=sys.stderr)
        return 2
    out, prefix, incdir = sys.argv[1], sys.argv[2], sys.argv[3]
    os.makedirs(out, exist_ok=True)
    os.makedirs(incdir, exist_ok=True)

    fix = bytearray()
    usage = bytearray()
    special = game_fix_tiles()
    for t in range(FIX_TILES):
        if t in special:
            px = special[t]
        else:
            px = fix_glyph_pixels(chr(t)) if 0x20 <= t < 0x7F else [[0] * 8 for _ in range(8)]
        fix += pack_fix_tile(px)
        usage.append(1 if any(any(row) for row in px) else 0)
    spr = sprite_tiles()
    tiles = b"".join(pack_sprite_tile(px) for px in spr)
    spr_usage = bytearray(SPR_TILES // 4)
    for t in range(T_CLOUD, T_CLOUD + 4):
        word, bit = t >> 4, 2 * (t & 15)
        v = int.from_bytes(spr_usage[4 * word:4 * word + 4], 'little') | (1 << bit)
        spr_usage[4 * word:4 * word + 4] = v.to_bytes(4, 'little')

    parts = {
        "bios_sfix": bytes(fix),    # the board fix ROM: never drawn (the board's usage table is empty)
        "game_sfix": bytes(fix),
        "gfix_usage": bytes(usage),
        "tiles": tiles,
        "spr_usage": bytes(spr_usage),
        "zoom_table": bytes(zoom_table()),
    }
    for name, data in parts.items():
        path = os.path.join(out, prefix + name)
        with open(path + ".tmp", "wb") as f:
            f.write(data)
        os.replace(path + ".tmp", path)
    write_palette_include(os.path.join(incdir, "palettes.inc"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
