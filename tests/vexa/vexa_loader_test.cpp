// ROM-set loader on small hand-made part files in a temporary folder.
#include <cstring>

#include "cpu_bus.h"
#include "vexa_machine.h"
#include "vexa_test_util.h"

using namespace vexatest;

namespace {

// Each test constructs its own RomDir and VexaEmulator, while the machine state read through
// g_vexa is global, so each test boots before checking it.
class LoaderTest : public ::testing::Test {
 protected:
  RomDir dir_;
  VexaEmulator emu_;
};

TEST_F(LoaderTest, CompleteSetBootsWithBiosVectorsAndRunsFrames) {
  writeCorvaneSet(dir_);
  // bootRomSet returns 0 on success and -1 on failure, with the reason in vexaLastError, which is
  // empty after a good boot.
  ASSERT_EQ(emu_.bootRomSet("corvane", 44100), 0) << vexaLastError();
  EXPECT_STREQ(vexaLastError(), "");
  EXPECT_TRUE(vexaIsBooted());
  EXPECT_STREQ(g_vexa.romSetName, "corvane");
  // The program's first 128 bytes now match the BIOS, so the CPU starts from the BIOS vectors.
  EXPECT_EQ(std::memcmp(g_vexa.gameM68k.bytes, g_vexa.biosM68k.bytes, 128), 0);
  // savedVectors keeps host byte order, byte A at A ^ 1: bytes 40 to 43 hold vector 10, whose
  // value 0x00014770 puts 0x00 at byte 40 and 0x47 at byte 42.
  EXPECT_EQ(g_vexa.savedVectors[40 ^ 1], 0x00);  // the program's own vectors are kept aside
  EXPECT_EQ(g_vexa.savedVectors[42 ^ 1], 0x47);
  // Tiles are 128 bytes each: 0x4000 / 128 = 128 tiles.
  EXPECT_EQ(g_vexa.tileCount, 0x4000u / 128);
  EXPECT_EQ(emu_.runFrame(true, true, true), 0);
  EXPECT_GT(vexaPeekWorkRam32(0x100000), 0u);  // the program runs
}

TEST_F(LoaderTest, MissingOrShortProgramAndBiosAreClearErrors) {
  // Both short sizes fall below the 128 vector bytes compared against the BIOS above, 127 by one
  // byte.
  struct Case {
    const char* part;
    size_t size;  // 0 = file missing
    const char* mention;
  } cases[] = {{"game_m68k", 0, "game_m68k"}, {"bios_m68k", 0, "bios_m68k"}, {"game_m68k", 64, "game_m68k"},
               {"bios_m68k", 127, "bios_m68k"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.part);
    writeCorvaneSet(dir_);
    // Each case starts from a full set, then truncates one part to a 0x4E fill or deletes it.
    if (c.size) dir_.write("corvane", c.part, std::vector<uint8_t>(c.size, 0x4E));
    else dir_.remove("corvane", c.part);
    EXPECT_EQ(emu_.bootRomSet("corvane", 44100), -1);
    EXPECT_NE(std::strstr(vexaLastError(), c.mention), nullptr) << vexaLastError();
    EXPECT_FALSE(vexaIsBooted());
    EXPECT_EQ(emu_.runFrame(true, false, false), -1);  // an unbooted machine runs nothing
    // A failed boot releases the program as well, so no frame can run on a partly loaded set.
    EXPECT_EQ(g_vexa.gameM68k.size, 0u);              // nothing half-loaded is kept
  }
  writeCorvaneSet(dir_);
  EXPECT_EQ(emu_.bootRomSet("corvane", 44100), 0);  // and it recovers
}

TEST_F(LoaderTest, BadNamesAreRefused) {
  writeCorvaneSet(dir_);
  EXPECT_EQ(emu_.bootRomSet(nullptr, 44100), -1);
  EXPECT_NE(std::strstr(vexaLastError(), "name"), nullptr);
  // The set is unknown as well, yet the error says too long, so the length is checked before the
  // lookup.
  EXPECT_EQ(emu_.bootRomSet("corvane_with_a_long_name", 44100), -1);
  EXPECT_NE(std::strstr(vexaLastError(), "too long"), nullptr);
  EXPECT_EQ(emu_.bootRomSet("nosuchset", 44100), -1);
  EXPECT_NE(std::strstr(vexaLastError(), "unknown ROM set"), nullptr);
  EXPECT_EQ(emu_.bootRomSet("corvane", 44100), 0);
}

TEST_F(LoaderTest, ShutdownReleasesTheSetAndABootComesBack) {
  writeCorvaneSet(dir_);
  ASSERT_EQ(emu_.bootRomSet("corvane", 44100), 0);
  // Shutdown empties the program and marks the machine unbooted, so runFrame returns -1 until the
  // next boot.
  vexaShutdown();
  EXPECT_FALSE(vexaIsBooted());
  EXPECT_EQ(g_vexa.gameM68k.size, 0u);
  EXPECT_EQ(emu_.runFrame(true, true, true), -1);
  ASSERT_EQ(emu_.bootRomSet("corvane", 44100), 0);
  EXPECT_EQ(emu_.runFrame(true, true, true), 0);
}

TEST_F(LoaderTest, MissingOptionalPartsStillBoot) {
  writeCorvaneSet(dir_);
  // None of these eight parts is needed to boot; with no tiles the tile count is 0.
  for (const char* part : {"tiles", "adpcm", "zoom_table", "spr_usage", "gfix_usage", "game_sfix", "bios_sfix", "game_z80"})
    dir_.remove("corvane", part);
  ASSERT_EQ(emu_.bootRomSet("corvane", 44100), 0) << vexaLastError();
  EXPECT_EQ(g_vexa.tiles.size, 0u);
  EXPECT_EQ(g_vexa.tileCount, 0u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(emu_.runFrame(true, true, true), 0);
  // Switching to the cartridge fix ROM, absent here along with its usage table, must still let a
  // frame run.
  vexaCpuWrite8(0x3A001B, 0);  // cartridge fix ROM without its usage table
  EXPECT_EQ(emu_.runFrame(true, false, false), 0);
}

TEST_F(LoaderTest, PatchesLandOnlyInsideTheProgram) {
  // Small program: the two patch sites lie past its end and are skipped.
  writeCorvaneSet(dir_, makeProgram(0x2000));
  // A patch is written only when its word lies inside the loaded program, and the program size
  // stays the file's size.
  ASSERT_EQ(emu_.bootRomSet("corvane", 44100), 0);
  EXPECT_EQ(g_vexa.gameM68k.size, 0x2000u);
  // One site inside, one past the end.
  writeCorvaneSet(dir_, makeProgram(0x64B60));
  ASSERT_EQ(emu_.bootRomSet("corvane", 44100), 0);
  // 0x64B58 + 2 fits inside 0x64B60 bytes and is patched to 0x601E; 0x64B7E lies past the end and
  // reads 0xFFFF like any ROM address beyond the image.
  EXPECT_EQ(vexaCpuRead16(0x064B58), 0x601Eu);
  EXPECT_EQ(vexaCpuRead16(0x064B7E), 0xFFFFu);
  // Both inside.
  writeCorvaneSet(dir_, makeProgram(0x70000));
  ASSERT_EQ(emu_.bootRomSet("corvane", 44100), 0);
  EXPECT_EQ(vexaCpuRead16(0x064B58), 0x601Eu);
  EXPECT_EQ(vexaCpuRead16(0x064B7E), 0x601Eu);
}

TEST_F(LoaderTest, JapaneseVariantsReadTheBaseSetsFiles) {
  writeCorvaneSet(dir_);
  // The Japanese BIOS carries the marker 0x4A4A at 0x100, read back through the BIOS window at
  // 0xC00000.
  Image68k jbios = makeBios();
  jbios.w16(0x100, 0x4A4A);
  dir_.write("sth97", "bios_m68k_jap", jbios.asPartFile());
  dir_.write("sth97", "game_m68k", makeProgram().asPartFile());
  dir_.write("sth97", "tiles", std::vector<uint8_t>(256, 1));
  // sth97_jap has no folder of its own: the loader reads sth97's files and its bios_m68k_jap.
  ASSERT_EQ(emu_.bootRomSet("sth97_jap", 22050), 0) << vexaLastError();
  EXPECT_STREQ(g_vexa.romSetName, "sth97_jap");  // the full name is written back
  EXPECT_EQ(vexaCpuRead16(0xC00100), 0x4A4Au);
  EXPECT_EQ(g_vexa.systemMode, 0u);
  // The name now matches no files, so reloading the deferred parts leaves them empty.
  emu_.reloadDeferredRoms();
  EXPECT_EQ(g_vexa.tiles.size, 0u);

  // "dunmere_jap" keeps the base name, console mode, cartridge fix ROM.
  dir_.write("dunmere", "bios_m68k_jap", jbios.asPartFile());
  dir_.write("dunmere", "game_m68k", makeProgram().asPartFile());
  dir_.write("dunmere", "tiles", std::vector<uint8_t>(256, 1));
  ASSERT_EQ(emu_.bootRomSet("dunmere_jap", 22050), 0) << vexaLastError();
  // Unlike sth97_jap, the name is cut back to dunmere, so the deferred reload below finds the
  // 256-byte tiles part.
  EXPECT_STREQ(g_vexa.romSetName, "dunmere");
  EXPECT_EQ(g_vexa.systemMode, 1u);
  // Console mode selects the cartridge fix ROM as the current fix source.
  EXPECT_EQ(g_curFix, &g_vexa.gameSfix);
  emu_.reloadDeferredRoms();
  EXPECT_EQ(g_vexa.tiles.size, 256u);
}

TEST_F(LoaderTest, ConsoleSetsAndLowByteRule) {
  struct Case { const char* name; const char* files; uint32_t mode, rule, scheme; } cases[] = {
      {"sth98_jap", "sth98", 1, 0, 0}, {"ostwen", "ostwen", 1, 2, 1}, {"nimbrel", "nimbrel", 0, 2, 0}};
  for (const Case& c : cases) {
    // Only the BIOS and program are written for these sets, and they boot without the other parts.
    dir_.write(c.files, "bios_m68k", makeBios().asPartFile());
    dir_.write(c.files, "game_m68k", makeProgram().asPartFile());
    ASSERT_EQ(emu_.bootRomSet(c.name, 44100), 0) << c.name << ": " << vexaLastError();
    // Mode, low-byte rule and fix bank scheme follow the set's name: sth98_jap differs from ostwen
    // in rule and scheme, nimbrel from ostwen in mode and scheme.
    EXPECT_EQ(g_vexa.systemMode, c.mode) << c.name;
    EXPECT_EQ(g_vexa.lowByteRule, c.rule) << c.name;
    EXPECT_EQ(g_vexa.fixBankScheme, c.scheme) << c.name;
  }
}

TEST_F(LoaderTest, EveryRomSetOfTheTable) {
  struct Entry {
    const char* name;
    const char* files;
    bool japBios;
    uint32_t mode, scheme, rule;
    // Name that romSetName holds after the boot; only dunmere_jap and brakkon2_jap are cut back to
    // their base name.
    const char* nameAfter;
  } table[] = {
      {"corvane", "corvane", false, 0, 0, 2, "corvane"},
      {"nimbrel", "nimbrel", false, 0, 0, 2, "nimbrel"},
      {"sth97", "sth97", false, 0, 0, 2, "sth97"},
      {"sth97_jap", "sth97", true, 0, 0, 2, "sth97_jap"},
      {"sth98", "sth98", false, 1, 0, 2, "sth98"},
      {"sth98_jap", "sth98", false, 1, 0, 0, "sth98_jap"},
      {"ostwen", "ostwen", false, 1, 1, 2, "ostwen"},
      {"ostwen_jap", "ostwen", false, 1, 1, 0, "ostwen_jap"},
      {"varrow2", "varrow2", false, 0, 0, 2, "varrow2"},
      {"varrow2_jap", "varrow2", true, 0, 0, 2, "varrow2_jap"},
      {"brakkono", "brakkono", false, 0, 0, 2, "brakkono"},
      {"hfen", "hfen", false, 0, 0, 2, "hfen"},
      {"hfen2", "hfen2", false, 1, 0, 2, "hfen2"},
      {"hfenx", "hfenx", false, 0, 0, 2, "hfenx"},
      {"hfen3", "hfen3", false, 0, 1, 2, "hfen3"},
      {"kovash2", "kovash2", false, 1, 0, 2, "kovash2"},
      {"lunfeld", "lunfeld", false, 0, 0, 2, "lunfeld"},
      {"greddon", "greddon", false, 0, 0, 2, "greddon"},
      {"varrow5sp", "varrow5sp", false, 1, 0, 2, "varrow5sp"},
      {"dunmere", "dunmere", false, 1, 0, 2, "dunmere"},
      {"dunmere_jap", "dunmere", true, 1, 0, 2, "dunmere"},
      {"brakkon2", "brakkon2", false, 0, 0, 2, "brakkon2"},
      {"brakkon2_jap", "brakkon2", true, 0, 0, 2, "brakkon2"},
  };
  // Large enough for every patch site; bytes 0xEE mark unpatched words.
  Image68k program = makeProgram(0x98000);
  // Bytes below 0x2000 keep makeProgram's vectors and code; every patch site lies above them in
  // the 0xEE fill, and 0x98000 bytes reach past the highest site, 0x97AAE.
  std::fill(program.bytes.begin() + 0x2000, program.bytes.end(), 0xEE);
  Image68k bios = makeBios(), jbios = makeBios();
  bios.w16(0x100, 0x5353);
  jbios.w16(0x100, 0x4A4A);
  // Every folder holds both BIOS files, so a set that reads the wrong one fails the marker check.
  for (const Entry& e : table) {
    dir_.write(e.files, "bios_m68k", bios.asPartFile());
    dir_.write(e.files, "bios_m68k_jap", jbios.asPartFile());
    dir_.write(e.files, "game_m68k", program.asPartFile());
    dir_.write(e.files, "tiles", std::vector<uint8_t>(4 * 128, 1));  // four tiles: a power of two
  }
  struct Patch { uint32_t address; uint16_t value; };
  const std::vector<Patch> varrow2 = {{0x1476C, 0xA000}, {0x1476E, 0x4E75}, {0x14770, 0x06AF}, {0x14772, 0x0000},
                                      {0x14774, 0x0002}, {0x14776, 0x0002}, {0x14778, 0x4E73}};
  const std::map<std::string, std::vector<Patch>> patches = {
      {"corvane", {{0x64B58, 0x601E}, {0x64B7E, 0x601E}}},
      {"varrow2", varrow2},
      {"varrow2_jap", varrow2},
      {"hfen", {{0x97AAA, 0x023C}, {0x97AAC, 0x00EE}, {0x97AAE, 0x4E75}}},
      {"greddon", {{0x6B97C, 0x4E75}, {0x6B97E, 0x4E71}, {0x6038E, 0x4E75}, {0x60390, 0x4E71}, {0x6039A, 0x4E75},
                   {0x6039C, 0x4E71}, {0xD468, 0x4E71}, {0xD46A, 0x4E71}, {0xD46C, 0x4E71}, {0xD46E, 0x4E71},
                   {0xD470, 0x4E71}, {0xD472, 0x4E71}, {0x6AFD2, 0x4E75}, {0x6AFD4, 0x4E71}, {0x6AFD6, 0x4E71},
                   {0x6B3D8, 0x00FF}, {0x7D41E, 0x4E75}, {0x7D500, 0x4E75}, {0x7D46E, 0x4E75}, {0x7D3AE, 0x4E75}}},
  };
  // Sites of every set, so each boot also checks that the other sets' sites stay 0xEEEE.
  std::vector<uint32_t> allSites;
  for (const auto& [name, list] : patches)
    for (const Patch& p : list) allSites.push_back(p.address);

  for (const Entry& e : table) {
    SCOPED_TRACE(e.name);
    ASSERT_EQ(emu_.bootRomSet(e.name, 44100), 0) << vexaLastError();
    EXPECT_STREQ(g_vexa.romSetName, e.nameAfter);
    EXPECT_EQ(vexaCpuRead16(0xC00100), e.japBios ? 0x4A4Au : 0x5353u);
    EXPECT_EQ(g_vexa.systemMode, e.mode);
    EXPECT_EQ(g_vexa.fixBankScheme, e.scheme);
    EXPECT_EQ(g_vexa.lowByteRule, e.rule);
    // Console mode 1 selects the cartridge fix ROM, mode 0 the BIOS fix ROM.
    EXPECT_EQ(g_curFix, e.mode == 1 ? &g_vexa.gameSfix : &g_vexa.biosSfix);
    EXPECT_EQ(g_vexa.tileCount, 4u);
    // Four tiles would give a mask of 3; only greddon sets it, and every other set leaves tileMask
    // 0.
    EXPECT_EQ(g_vexa.tileMask, std::string(e.name) == "greddon" ? 3u : 0u);
    const auto it = patches.find(e.name);
    std::map<uint32_t, uint16_t> want;
    if (it != patches.end())
      for (const Patch& p : it->second) want[p.address] = p.value;
    for (uint32_t site : allSites)
      EXPECT_EQ(vexaCpuRead16(site), want.count(site) ? want[site] : 0xEEEEu) << std::hex << site;
    // Vector 10: patched in the BIOS (and so mapped over the program) and in the saved vectors.
    const bool vector10 = std::string(e.name) == "varrow2";
    // Only varrow2 has vector 10 patched to 0x00014770; varrow2_jap shares its program patches but
    // reads 0 here.
    EXPECT_EQ(vexaCpuRead32(0xC00028), vector10 ? 0x00014770u : 0u);
    EXPECT_EQ(vexaCpuRead32(40), vector10 ? 0x00014770u : 0u);
    // This latch write switches the vector source to the program, so address 40 then reads the
    // program's own vector.
    vexaCpuWrite8(0x3A0013, 0);
    EXPECT_EQ(vexaCpuRead32(40), 0x00014770u);  // the program's own vector 10 (makeProgram's, or patched)
  }
}

TEST_F(LoaderTest, OddSizedAndEmptyPartsAreSafe) {
  writeCorvaneSet(dir_, makeProgram(0x1001));
  // 130 bytes hold one whole tile; the two stray bytes are not counted.
  dir_.write("corvane", "tiles", std::vector<uint8_t>(130, 0x11));  // one tile and two stray bytes
  dir_.write("corvane", "zoom_table", std::vector<uint8_t>(3, 0));
  dir_.write("corvane", "game_z80", std::vector<uint8_t>(5, 0));
  dir_.write("corvane", "spr_usage", {});
  ASSERT_EQ(emu_.bootRomSet("corvane", 44100), 0) << vexaLastError();
  EXPECT_EQ(g_vexa.tileCount, 1u);
  // The 0x1001-byte program ends below 0x1002, so byte and word reads there give all ones.
  EXPECT_EQ(vexaCpuRead8(0x001002), 0xFFu);
  EXPECT_EQ(vexaCpuRead16(0x001002), 0xFFFFu);
  // Sound banks past a 5-byte sound ROM leave the windows alone.
  vexaZ80PortRead(0x050B);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(emu_.runFrame(true, true, true), 0);
}

}  // namespace
