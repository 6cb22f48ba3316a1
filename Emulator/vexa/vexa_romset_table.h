// The ROM-set table: per set, the name its part files are read under, which BIOS it boots, the
// machine settings it needs and the words patched into its program. Shared by the machine and the
// tools that check a set's files before a boot, so that both agree on what a set reads.
#pragma once

#include <cstdint>
#include <cstring>

namespace vexa_romsets {

struct Patch {
  uint32_t offset;
  uint16_t value;
};

struct RomSetEntry {
  const char* name;
  const char* fileBase;    // part files are read under this name
  bool japBios;            // "bios_m68k_jap"
  int systemMode;          // -1 unchanged
  int fixBankScheme;
  int lowByteRule;         // -1 unchanged
  bool restoreName;        // write the full name back after reading
  const Patch* patches;
  int patchCount;
  bool greddon;
  bool varrow2;
};

inline constexpr Patch kCorvanePatches[] = {{0x64B58, 0x601E}, {0x64B7E, 0x601E}};
inline constexpr Patch kVarrow2Patches[] = {{0x1476C, 0xA000}, {0x1476E, 0x4E75}, {0x14770, 0x06AF}, {0x14772, 0x0000},
                                 {0x14774, 0x0002}, {0x14776, 0x0002}, {0x14778, 0x4E73}};
inline constexpr Patch kHfenPatches[] = {{0x97AAA, 0x023C}, {0x97AAC, 0x00EE}, {0x97AAE, 0x4E75}};
inline constexpr Patch kGreddonPatches[] = {
    {0x6B97C, 0x4E75}, {0x6B97E, 0x4E71}, {0x6038E, 0x4E75}, {0x60390, 0x4E71}, {0x6039A, 0x4E75},
    {0x6039C, 0x4E71}, {0xD468, 0x4E71},  {0xD46A, 0x4E71},  {0xD46C, 0x4E71},  {0xD46E, 0x4E71},
    {0xD470, 0x4E71},  {0xD472, 0x4E71},  {0x6AFD2, 0x4E75}, {0x6AFD4, 0x4E71}, {0x6AFD6, 0x4E71},
    {0x6B3D8, 0x00FF}, {0x7D41E, 0x4E75}, {0x7D500, 0x4E75}, {0x7D46E, 0x4E75}, {0x7D3AE, 0x4E75}};

#define PATCHES(p) p, static_cast<int>(sizeof(p) / sizeof(p[0]))
inline constexpr RomSetEntry kRomSets[] = {
    {"corvane", "corvane", false, -1, 0, -1, false, PATCHES(kCorvanePatches), false, false},
    {"nimbrel", "nimbrel", false, -1, 0, -1, false, nullptr, 0, false, false},
    {"sth97", "sth97", false, -1, 0, -1, false, nullptr, 0, false, false},
    {"sth97_jap", "sth97", true, -1, 0, -1, true, nullptr, 0, false, false},
    {"sth98", "sth98", false, 1, 0, -1, false, nullptr, 0, false, false},
    {"sth98_jap", "sth98", false, 1, 0, 0, true, nullptr, 0, false, false},
    {"ostwen", "ostwen", false, 1, 1, -1, false, nullptr, 0, false, false},
    {"ostwen_jap", "ostwen", false, 1, 1, 0, true, nullptr, 0, false, false},
    {"varrow2", "varrow2", false, -1, 0, -1, false, PATCHES(kVarrow2Patches), false, true},
    {"varrow2_jap", "varrow2", true, -1, 0, -1, true, PATCHES(kVarrow2Patches), false, false},
    {"brakkono", "brakkono", false, 0, 0, -1, false, nullptr, 0, false, false},
    {"hfen", "hfen", false, -1, 0, -1, false, PATCHES(kHfenPatches), false, false},
    {"hfen2", "hfen2", false, 1, 0, -1, false, nullptr, 0, false, false},
    {"hfenx", "hfenx", false, -1, 0, -1, false, nullptr, 0, false, false},
    {"hfen3", "hfen3", false, -1, 1, -1, false, nullptr, 0, false, false},
    {"kovash2", "kovash2", false, 1, 0, -1, false, nullptr, 0, false, false},
    {"lunfeld", "lunfeld", false, 0, 0, -1, false, nullptr, 0, false, false},
    {"greddon", "greddon", false, 0, 0, -1, false, PATCHES(kGreddonPatches), true, false},
    {"varrow5sp", "varrow5sp", false, 1, 0, -1, false, nullptr, 0, false, false},
    {"dunmere", "dunmere", false, 1, 0, -1, false, nullptr, 0, false, false},
    {"dunmere_jap", "dunmere", true, 1, 0, -1, false, nullptr, 0, false, false},
    {"brakkon2", "brakkon2", false, 0, 0, -1, false, nullptr, 0, false, false},
    {"brakkon2_jap", "brakkon2", true, 0, 0, -1, false, nullptr, 0, false, false},
};
#undef PATCHES

inline const RomSetEntry* find(const char* name) {
  for (const RomSetEntry& e : kRomSets)
    if (std::strcmp(name, e.name) == 0) return &e;
  return nullptr;
}

// Bytes the program part must hold for every patched word to land inside it.
inline uint32_t programMinimum(const RomSetEntry& e) {
  uint32_t end = 0;
  for (int i = 0; i < e.patchCount; ++i)
    if ((e.patches[i].offset & ~1u) + 2 > end) end = (e.patches[i].offset & ~1u) + 2;
  return end;
}

}  // namespace vexa_romsets
