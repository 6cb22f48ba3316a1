// The machine facade: the one object through which the host and the tools drive the emulated
// Vexa machine. All machine state is file-scope; one machine per process. Everything runs on
// the emulation thread.
#pragma once

#include <cstddef>
#include <cstdint>

class VexaEmulator;

// Title-specific functions the machine calls back into. Any entry may be null.
struct GameHooks {
  void (*saveStateExtra)(uint8_t** cursor);          // appends title data, advances the cursor
  void (*loadStateExtra)(const uint8_t** cursor);    // reads the same bytes back
  void (*analogInput)(int player, int x, int y);
  void (*characterSelect)(int player, int character);
  int (*soundCommand)(int command);                  // 0 drops the command; null delivers
  void (*startSession)(int stage, int character1, int character2, int difficultyIndex,
                       int mainGameMode, int netplayFrameDelay);
  void (*startIntro)(VexaEmulator* emulator);
  void (*startHowToPlay)(VexaEmulator* emulator);
  void (*startLocalGame)(VexaEmulator* emulator);
  int (*readScore)(int player);
  int (*fixTileFilter)(int column, int row, int tile, int palette);  // nonzero draws
  void (*peerLost)(int player);
  uint32_t (*write16)(uint32_t address, uint32_t value);             // value to store
  void* (*reserved13)(void* p);
  void (*buttonFilter)(uint32_t* buttons);
  void (*auxInputFilter)(int16_t* value);
  void (*extraHook)(int a, int b);
  int (*reserved17)(void* p, int a, int b, int c, int d, int e, int f, int g, int h);
};

// Installs the title's table (copied). Call before booting; a null pointer clears every entry.
void vexaSetGameHooks(const GameHooks* hooks);
const GameHooks& vexaGetGameHooks();

// Abstract machine interface: 50 operations, in this slot order.
class EmulatorBase {
 public:
  virtual int getBytesPerPixel() = 0;                 // 0
  virtual int getFrameHeight() = 0;                   // 1
  virtual int getFrameWidth() = 0;                    // 2
  virtual int getPixelFormat() = 0;                   // 3
  virtual int getPixelType() = 0;                     // 4
  virtual float getRefreshRate() = 0;                 // 5
  virtual void onResume() = 0;                        // 6
  virtual void onPause() = 0;                         // 7
  virtual void onFrameLoopStop() = 0;                 // 8
  virtual void pauseAudio() = 0;                      // 9
  virtual void flushAudio() = 0;                      // 10
  virtual void onFrameLoopStart() = 0;                // 11
  virtual bool isAudioPrimed() = 0;                   // 12
  virtual bool isAudioBacklogged() = 0;               // 13
  virtual void clearInputs() = 0;                     // 14
  virtual int bootRomSet(const char* romSetName, int sampleRate) = 0;  // 15
  virtual void unloadRomSet() = 0;                    // 16
  virtual void reloadDeferredRoms() = 0;              // 17
  virtual int getAnalogRange() = 0;                   // 18
  virtual int getAnalogRangeX() = 0;                  // 19
  virtual int getAnalogRangeY() = 0;                  // 20
  virtual void applyButtonHook(uint32_t* buttons) = 0;   // 21
  virtual void applyAuxInputHook(int16_t* value) = 0;    // 22
  virtual void reserved23() = 0;                      // 23
  virtual void setPlayerButtons(int player, uint32_t mask) = 0;       // 24
  virtual void setTouchPosition(int x, int y, bool absolute) = 0;     // 25
  virtual void setPlayerAnalog(int player, int x, int y) = 0;         // 26
  virtual void setPlayerCharacter(int player, int character) = 0;     // 27
  virtual int runFrame(bool render, bool generateAudio, bool outputAudio) = 0;  // 28
  virtual void reserved29() = 0;                      // 29
  virtual int reserved30() = 0;                       // 30
  virtual void copyFrame(uint16_t* dest, int rowStepPixels) = 0;      // 31
  virtual double paceFrame(double lastFrameTime) = 0;                 // 32
  virtual int startIntro() = 0;                       // 33
  virtual int startHowToPlay() = 0;                   // 34
  virtual int startLocalGame() = 0;                   // 35
  virtual void startSession(int stage, int character1, int character2, int difficultyIndex,
                            int mainGameMode, int netplayFrameDelay) = 0;  // 36
  virtual void onPeerLost(int player) = 0;            // 37
  virtual int getStateSize() = 0;                     // 38
  virtual bool loadState(const void* buffer, int size, bool compressed) = 0;  // 39
  virtual bool saveState(void* buffer, int* size, bool compress) = 0;        // 40
  virtual void readSyncBlob(const uint8_t** cursor) = 0;   // 41
  virtual void writeSyncBlob(uint8_t** cursor) = 0;        // 42
  virtual int restoreParkedState() = 0;               // 43
  virtual int parkState() = 0;                        // 44
  virtual void applyExtraHook(int a, int b) = 0;      // 45
  virtual void reserved46() = 0;                      // 46
  virtual int reserved47() = 0;                       // 47
  virtual bool supportsAutofire() = 0;                // 48
  virtual int applyAutofire(uint32_t* buttons, int* counter, int playerIndex) = 0;  // 49
};

class VexaEmulator : public EmulatorBase {
 public:
  int getBytesPerPixel() override;
  int getFrameHeight() override;
  int getFrameWidth() override;
  int getPixelFormat() override;
  int getPixelType() override;
  float getRefreshRate() override;
  void onResume() override;
  void onPause() override;
  void onFrameLoopStop() override;
  void pauseAudio() override;
  void flushAudio() override;
  void onFrameLoopStart() override;
  bool isAudioPrimed() override;
  bool isAudioBacklogged() override;
  void clearInputs() override;
  // Boots the set (reads "<name>_<part>" files through getBundleRomPath) and runs the frame
  // loop once silently. Returns 0 on success; -1 when the machine cannot boot (null or too long
  // name, unknown set, missing or unusable program/BIOS image): vexaLastError() says why and
  // the machine stays unbooted (runFrame then returns -1).
  int bootRomSet(const char* romSetName, int sampleRate) override;
  void unloadRomSet() override;
  void reloadDeferredRoms() override;
  int getAnalogRange() override;
  int getAnalogRangeX() override;
  int getAnalogRangeY() override;
  void applyButtonHook(uint32_t* buttons) override;
  void applyAuxInputHook(int16_t* value) override;
  void reserved23() override;
  void setPlayerButtons(int player, uint32_t mask) override;
  void setTouchPosition(int x, int y, bool absolute) override;
  void setPlayerAnalog(int player, int x, int y) override;
  void setPlayerCharacter(int player, int character) override;
  // One emulated frame. render=false skips all pixel drawing (netplay re-simulation, benches);
  // machine state and the title's fix-tile hook calls are the same either way.
  // Returns 0; -1 when no boot succeeded.
  int runFrame(bool render, bool generateAudio, bool outputAudio) override;
  void reserved29() override;
  int reserved30() override;
  void copyFrame(uint16_t* dest, int rowStepPixels) override;
  double paceFrame(double lastFrameTime) override;
  int startIntro() override;
  int startHowToPlay() override;
  int startLocalGame() override;
  void startSession(int stage, int character1, int character2, int difficultyIndex,
                    int mainGameMode, int netplayFrameDelay) override;
  void onPeerLost(int player) override;
  int getStateSize() override;  // 310000: the buffer size callers provide
  // Uncompressed: `size` must be exactly the length saveState reported. Compressed: the zlib
  // stream. Anything truncated, corrupt, of another size or with out-of-range contents is
  // refused (false) and the running machine is left unchanged.
  bool loadState(const void* buffer, int size, bool compressed) override;
  // *size: in = capacity of buffer, out = bytes written. Compressed uses zlib level 1.
  bool saveState(void* buffer, int* size, bool compress) override;
  void readSyncBlob(const uint8_t** cursor) override;  // 80 bytes; invalid blobs are ignored
  void writeSyncBlob(uint8_t** cursor) override;       // 80 bytes
  int restoreParkedState() override;
  int parkState() override;
  void applyExtraHook(int a, int b) override;
  void reserved46() override;
  int reserved47() override;
  bool supportsAutofire() override;
  int applyAutofire(uint32_t* buttons, int* counter, int playerIndex) override;
};

// ---- File-scope functions for the title hooks, the host and the tools --------------------
constexpr int kVexaStateBufferSize = 310000;
constexpr int kVexaStateCoreSize = 300648;   // without the title tail
constexpr int kVexaFrameWidth = 304;
constexpr int kVexaFrameHeight = 224;

enum VexaKey { kKeyA = 0, kKeyB, kKeyC, kKeyD, kKeyUp, kKeyDown, kKeyLeft, kKeyRight,
               kKeyStart, kKeySelect };

void vexaPressKey(int player, int key);     // player 1 or 2, key 0..9; others ignored
void vexaReleaseKey(int player, int key);
void vexaRunSilentFrames(int count);

// Why the last boot, state load or restore failed ("" after a successful boot).
const char* vexaLastError();
bool vexaIsBooted();
// Charges the remaining rounds of a 68000 wait loop ("tst.b abs.l" on a work-RAM flag, then a
// branch back) at once instead of running them; the machine ends every slice exactly as without
// it. On by default; off for comparisons.
void vexaSetIdleSkip(bool on);
uint64_t vexaIdleCyclesSkipped();  // total so far in this process
// Pauses the audio output when booted and releases every ROM image; the machine is unbooted
// until the next boot.
void vexaShutdown();

// The title hooks read work RAM as 16-bit words (68000 byte A at offset A^1) and backup RAM
// as bytes in 68000 order. The blocks live as long as the process.
uint16_t* vexaWorkRamWords();
uint8_t* vexaBackupRam();

// Memory peek and poke (24-bit 68000 addresses; size 0 byte, 1 word, 2 long; big-endian view).
void vexaSetAccessMode(int mode);   // 1 through the memory map (default), else direct
void vexaPokeWorkRam(uint32_t address, uint32_t value, int size);
void vexaPeekWorkRam(uint32_t address, uint32_t* dest, int size);
uint8_t vexaPeekWorkRam8(uint32_t address);
uint16_t vexaPeekWorkRam16(uint32_t address);
uint32_t vexaPeekWorkRam32(uint32_t address);
bool vexaPatchRom(uint32_t offset, uint32_t value, int size);  // false when outside the image
void vexaPeekRom(uint32_t address, uint32_t* dest, int size);
uint8_t vexaPeekRom8(uint32_t address);
uint16_t vexaPeekRom16(uint32_t address);
uint32_t vexaPeekRom32(uint32_t address);
int64_t vexaRomOffsetOf(uint32_t address);  // program address -> image offset, -1 outside
void vexaPokeBackupRam(uint32_t address, uint32_t value, int size);
void vexaPeekBackupRam(uint32_t address, uint32_t* dest, int size);
uint8_t vexaPeekBackupRam8(uint32_t address);
uint16_t vexaPeekBackupRam16(uint32_t address);
uint32_t vexaPeekBackupRam32(uint32_t address);

// Helpers for title code and tools; nothing in the machine calls them.
// Recomputes both banks' RGB565 shadows from the palette words; colour 0 of each palette is
// converted like the others (a palette write stores a fixed marker there instead).
void vexaRebuildPalette();
// The mode register (auto-animation speed and mode flags) as a word write of `value` sets it.
void vexaWriteModeRegister(uint32_t value);
// The whole 32-bit timer reload; with mode flag 0x20 the raster target is reloaded as on a write.
void vexaWriteTimerReload(uint32_t value);
void vexaClearPlayer1Keys();
uint32_t vexaM68000Pc();
// Draws the 16 rows of sprite tile `tile` (a tile-ROM index) at full width with palette 1 of the
// current shadow bank into `dest`, a buffer of 16 rows with a pitch of 352 pixels; colour 0 is
// not drawn. A tile outside the image draws nothing.
void vexaDebugDrawTile(uint32_t tile, uint16_t* dest);

// The process-wide emulator mutex (held for whole frames, state save/load, park/restore).
class Mutex;
Mutex& vexaEmulatorMutex();
