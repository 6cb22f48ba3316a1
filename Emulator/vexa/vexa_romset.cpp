// ROM-set loader and ROM-set table.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "rom_path.h"
#include "vexa_machine.h"
#include "vexa_romset_table.h"
#include "ym2610.h"

namespace {

// This limit also keeps st_size within the uint32_t it is cast to below.
constexpr uint64_t kMaxPartSize = 512ull << 20;  // larger files are refused as not a ROM part


// The field is zeroed and then gets at most one byte less than its size, so the name always ends
// in a NUL and no tail of a longer earlier name survives.
void setName(const char* name) {
  std::memset(g_vexa.romSetName, 0, sizeof(g_vexa.romSetName));
  std::memcpy(g_vexa.romSetName, name, strnlen(name, sizeof(g_vexa.romSetName) - 1));
}

// A 16-bit word written directly into an image (same byte order as the memory map).
bool patchWord(RomImage& img, uint32_t offset, uint16_t value) {
  // The offset is rounded down to even, and size < 2 is tested first so size - 2 cannot wrap; for
  // example, with size 0x100, offset 0xFF writes word index 0x7F and offset 0x100 is refused.
  offset &= ~1u;
  if (img.size < 2 || offset > img.size - 2) return false;
  img.words[offset >> 1] = value;
  return true;
}

// The message uses the same <set>_<part> name vexaReadRomPart builds, and shows that name in place
// of the path when none resolves.
void missingPart(char* error, size_t errorSize, const char* part) {
  char* path = nullptr;
  char file[64];
  std::snprintf(file, sizeof(file), "%s_%s", g_vexa.romSetName, part);
  path = getBundleRomPath(file);
  std::snprintf(error, errorSize, "ROM part \"%s\" is missing or shorter than 128 bytes (%s)", file,
                path ? path : file);
  std::free(path);
}

}  // namespace

void vexaReleaseImage(RomImage& image) {
  std::free(image.bytes);
  // words aliases bytes, so this single free covers both before the image resets to empty.
  image = RomImage{};
}

bool vexaReadRomPart(const char* part, RomImage& image) {
  // Any earlier image is dropped first, so every failure below leaves the image empty; the file
  // name comes from romSetName, which must already hold the set's file base.
  vexaReleaseImage(image);
  char file[64];
  std::snprintf(file, sizeof(file), "%s_%s", g_vexa.romSetName, part);
  char* path = getBundleRomPath(file);
  if (!path) return false;
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  std::free(path);
  if (fd < 0) return false;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0 ||
      static_cast<uint64_t>(st.st_size) > kMaxPartSize) {
    close(fd);
    return false;
  }
  const uint32_t size = static_cast<uint32_t>(st.st_size);
  // Even length plus one spare word of zeros: word reads below `size` stay inside.
  const size_t alloc = ((static_cast<size_t>(size) + 1) & ~static_cast<size_t>(1)) + 2;
  uint8_t* bytes = static_cast<uint8_t*>(std::calloc(alloc, 1));
  if (!bytes) {
    close(fd);
    return false;
  }
  size_t got = 0;
  while (got < size) {
    ssize_t n = read(fd, bytes + got, size - got);
    if (n < 0 && errno == EINTR) continue;
    // A zero-byte read before size is reached, as when the file shrank after fstat, ends the loop
    // and fails the length check below.
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  close(fd);
  if (got != size) {  // a short read leaves the image empty rather than half-filled
    std::free(bytes);
    return false;
  }
  image.bytes = bytes;
  image.words = reinterpret_cast<uint16_t*>(bytes);
  image.size = size;
  return true;
}

void vexaReleaseRoms() {
  VexaMachine& m = g_vexa;
  for (RomImage* img : {&m.biosM68k, &m.biosSfix, &m.zoomTable, &m.gameM68k, &m.gameZ80, &m.gameSfix, &m.tiles,
                        &m.adpcm, &m.sprUsage, &m.gfixUsage})
    vexaReleaseImage(*img);
  // The sound chip's ADPCM pointer is cleared because m.adpcm.bytes has just been freed.
  vexaYmSetAdpcmImage(nullptr, 0);
  vexaSelectFixSource(m.fixSource);  // drop references to the freed usage table
  vexaUpdateReadPages();
  std::memset(m.romSetName, 0, sizeof(m.romSetName));
}

bool vexaRunRomSetTable(char* error, size_t errorSize) {
  VexaMachine& m = g_vexa;
  const vexa_romsets::RomSetEntry* entry = vexa_romsets::find(m.romSetName);
  if (!entry) {
    std::snprintf(error, errorSize, "unknown ROM set \"%s\"", m.romSetName);
    return false;
  }
  // The requested name is kept because setName replaces it with fileBase, so for example sth97_jap
  // reads its parts as sth97_game_m68k and so on.
  char fullName[16];
  std::memcpy(fullName, m.romSetName, sizeof(fullName));
  setName(entry->fileBase);

  // Read results are not checked here; a missing part stays empty, and only the two program parts
  // are size-checked below.
  vexaReadRomPart(entry->japBios ? "bios_m68k_jap" : "bios_m68k", m.biosM68k);
  vexaReadRomPart("bios_sfix", m.biosSfix);
  vexaReadRomPart("zoom_table", m.zoomTable);
  vexaReadRomPart("game_m68k", m.gameM68k);
  vexaReadRomPart("game_z80", m.gameZ80);
  vexaReadRomPart("game_sfix", m.gameSfix);
  vexaReadRomPart("tiles", m.tiles);
  vexaReadRomPart("adpcm", m.adpcm);
  vexaYmSetAdpcmImage(m.adpcm.bytes, m.adpcm.size);
  vexaReadRomPart("spr_usage", m.sprUsage);
  vexaReadRomPart("gfix_usage", m.gfixUsage);

  bool ok = true;
  // Only the first missing program is reported, the BIOS before the game, and the parts that did
  // load stay in place when false is returned.
  if (m.biosM68k.size < 128) {
    missingPart(error, errorSize, entry->japBios ? "bios_m68k_jap" : "bios_m68k");
    ok = false;
  } else if (m.gameM68k.size < 128) {
    missingPart(error, errorSize, "game_m68k");
    ok = false;
  }

  // Patches land only inside the image; a program too small for a site skips that site.
  for (int i = 0; i < entry->patchCount; ++i) patchWord(m.gameM68k, entry->patches[i].offset, entry->patches[i].value);
  if (entry->varrow2) {
    patchWord(m.biosM68k, 40, 0x0001);
    patchWord(m.biosM68k, 42, 0x4770);
    patchWord(m.gameM68k, 40, 0x0001);
    patchWord(m.gameM68k, 42, 0x4770);
  }

  // Tiles are counted in 128-byte units, so a 0x400000-byte tile part gives 0x8000 tiles; only
  // greddon entries with a power-of-two count get a mask, here 0x7FFF, and all others get 0.
  m.tileCount = m.tiles.size >> 7;
  m.tileMask = 0;
  if (entry->greddon && m.tileCount && (m.tileCount & (m.tileCount - 1)) == 0) m.tileMask = m.tileCount - 1;
  m.fixBankScheme = static_cast<uint32_t>(entry->fixBankScheme);
  if (entry->systemMode >= 0) m.systemMode = static_cast<uint32_t>(entry->systemMode);
  if (entry->lowByteRule >= 0) m.lowByteRule = static_cast<uint32_t>(entry->lowByteRule);
  // Without restoreName, romSetName keeps the file base after loading.
  if (entry->restoreName) setName(fullName);
  vexaSelectFixSource(m.fixSource);  // the usage table reference follows the new image
  vexaUpdateReadPages();
  return ok;
}

bool vexaLoadRomSet(char* error, size_t errorSize) {
  VexaMachine& m = g_vexa;
  if (!vexaRunRomSetTable(error, errorSize)) return false;
  // Both programs are known to hold at least 128 bytes here, so the game's first 128 bytes can be
  // saved and then overwritten with the BIOS's.
  std::memcpy(m.savedVectors, m.gameM68k.bytes, 128);
  std::memcpy(m.gameM68k.bytes, m.biosM68k.bytes, 128);
  m.vectorSource = 0;
  std::memset(m.vram, 0, sizeof(m.vram));
  std::memset(m.palette, 0, sizeof(m.palette));
  std::memset(m.shadow, 0, sizeof(m.shadow));
  m.vramModulo = 1;
  m.autoAnimFrame = 0;
  m.autoAnimSpeed = 8;
  return true;
}

bool vexaPatchRom(uint32_t offset, uint32_t value, int size) {
  RomImage& img = g_vexa.gameM68k;
  // Only offsets in the unbanked first 1 MiB are accepted, and byte writes use offset ^ 1 to match
  // the word layout.
  if (offset >= 0x100000) return false;
  switch (size) {
    case 0:
      if (offset >= img.size) return false;
      img.bytes[offset ^ 1] = static_cast<uint8_t>(value);
      return true;
    case 1:
      return patchWord(img, offset, static_cast<uint16_t>(value));
    case 2: {
      uint32_t even = offset & ~1u;
      // A 32-bit patch needs four bytes from the even offset; with size 0x100, offset 0xFD writes
      // word indexes 0x7E and 0x7F, while 0xFE is refused.
      if (img.size < 4 || even > img.size - 4) return false;
      img.words[even >> 1] = static_cast<uint16_t>(value >> 16);
      img.words[(even >> 1) + 1] = static_cast<uint16_t>(value);
      return true;
    }
    default:
      return false;
  }
}
