// The machine record and the internal functions shared by the machine's source files.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vexa_emulator.h"

// One ROM part file read whole. Empty: null pointers, size 0. The block is padded with zero
// bytes to an even length plus one spare word, so a word read at any offset below `size` stays
// inside the allocation.
struct RomImage {
  uint8_t* bytes = nullptr;
  uint16_t* words = nullptr;  // the same block
  uint32_t size = 0;
};

struct VexaMachine {
  // ROM images.
  RomImage biosM68k, biosSfix, zoomTable, gameM68k, gameZ80, gameSfix, tiles, adpcm, sprUsage,
      gfixUsage;

  // RAM. Work RAM: little-endian words (68000 byte A at offset A ^ 1). Backup RAM: 68000 order.
  uint16_t workRam[0x8000];
  uint8_t backupRam[0x10000];
  uint16_t vram[0x10000];
  uint16_t palette[2][4096];
  uint16_t shadow[2][4096];
  uint8_t memCard[2048];

  // I/O state.
  uint8_t p1Port, p2Port, statusA, statusB;
  uint8_t savedVectors[128];
  uint32_t vectorSource;
  uint32_t watchdog;
  uint8_t backupLock, soundCommand, soundPending, soundReply;
  uint32_t bankOffset;
  uint16_t z80Banks[4];  // 16 KB, 8 KB, 4 KB, 2 KB windows
  uint8_t paletteBankSelect;
  uint8_t fixSource;

  // Video registers.
  uint32_t vramAddr;
  uint16_t vramLatch;
  uint16_t vramModulo;
  uint32_t modeFlags;
  uint32_t autoAnimSpeed, autoAnimCounter, autoAnimFrame;
  uint32_t timerReload, rasterTarget, currentLine, rasterFlag;
  uint32_t reserved1, reserved2;
  uint16_t reserved16;

  // Input state: ten key flags per player (A B C D up down left right start select).
  uint8_t keys[2][10];

  // Run state.
  char romSetName[16];
  uint32_t booted;
  uint32_t sampleRate;
  uint32_t systemMode;
  uint32_t lowByteRule;
  uint8_t silentFrames;

  // Frame state.
  uint32_t nextRenderLine, lastRasterLine;

  // Loader settings.
  uint32_t tileCount, tileMask, fixBankScheme;
};

extern VexaMachine g_vexa;

// Current palette/shadow bank and fix-layer source (rebuilt from the selectors).
extern uint16_t* g_curPalette;
extern uint16_t* g_curShadow;
extern const RomImage* g_curFix;
extern const uint8_t* g_curFixUsage;
extern uint32_t g_curFixUsageSize;
extern uint8_t g_boardFixUsage[4096];

// Frame buffer: 352 x 256 RGB565.
constexpr int kFbPitch = 352;
constexpr int kFbRows = 256;
extern uint16_t g_frameBuffer[kFbPitch * kFbRows];
struct VexaWindow { int x, y, w, h; };
extern VexaWindow g_window;

// Memory map helpers. The read pages must be rebuilt whenever an image, the bank offset or the
// work RAM location changes.
void vexaUpdateReadPages();
// Memory changed outside the 68000 (state load, boot): the idle-loop watch starts over.
void vexaForgetIdleWatch();
// Rebuilds the 68000's direct data-read pages from the read pages and the idle-skip setting.
void vexaUpdateDataReadPages();
uint16_t vexaPaletteToRgb565(uint16_t v);
void vexaSelectPaletteBank(int bank);
void vexaSelectFixSource(int source);  // 0 board, 1 cartridge
void vexaApplyVectorSource();           // copies the vectors named by vectorSource

// Renderer.
void vexaSetupWindow();
// Rows first..last (clamped to 255); draws when `draw`, and always walks the fix layer's
// title hook when `withFix` (so the title sees the same calls whether or not pixels are drawn).
void vexaRenderBand(int first, int last, bool withFix, bool draw);

// Z80 glue.
void vexaZ80Init();
int vexaZ80Run(int cycles);
void vexaZ80Nmi();
void vexaZ80BankSelect(int window, uint16_t port);
void vexaZ80ReapplyBanks();
bool vexaZ80BankValid(int window, uint16_t value);

// ROM loader.
bool vexaReadRomPart(const char* part, RomImage& image);
void vexaReleaseImage(RomImage& image);
void vexaReleaseRoms();
// Runs the ROM-set table for the current name. Sets `error` and returns false when the set is
// unknown or the program/BIOS images are missing or too small.
bool vexaRunRomSetTable(char* error, size_t errorSize);
bool vexaLoadRomSet(char* error, size_t errorSize);

// Frame loop.
int vexaRunFrame(bool render, bool generate, bool output);
void vexaLatchInputs();
void vexaReset();

void vexaSetError(const char* fmt, ...);
bool vexaIsParked();
