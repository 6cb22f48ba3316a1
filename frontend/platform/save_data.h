// Small fixed-size progress files in the Documents folder: 128-bit flag files, a file of 40
// counters, files of eight integers and score tables. Little-endian, no header except the
// counter file's count. Every operation is serialised by one lock, so achievement unlocks from the
// emulation thread and the scenes on the UI thread never interleave.
// Reads take in what another copy of the game saved since, under this run's unsaved changes. A
// change is in memory at once and saved soon off the caller's thread (sg2d::sgSaveEverything waits
// for it): the file's lock is taken without waiting, the file read again and the change made over
// what it holds by then, so copies of the game running together lose none of each other's flags,
// scores or table entries; a lock another copy holds is tried again later, never waited on.
// A file that is there but cannot be read (no permission, not a regular file, over 1 MiB, an I/O
// error, no file handles left) reads as all zero and is never replaced in that run: its changes
// stay in memory, writes answer false, and one line on the log says why. A file its reader does
// not take whole (of another size) is kept beside it as the next <name>.corrupt before it is
// mended.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

constexpr int kSaveFlagCount = 128;
constexpr int kSaveCounterCount = 40;
constexpr int kSaveScoreCount = 8;
constexpr int kSaveTableCount = 8;
constexpr int kSaveTableSize = 5;

// Every write answers true when the change is taken (it is saved soon, off this thread; a write
// that fails is tried again, and the log says why) and false when it is refused or the file is
// left as it is for the run.
// Flag files (exactly 16 bytes). Out-of-range flag numbers are refused: tests read false, writes
// do nothing and answer false.
void flagFileRead(const char* file);
bool flagFileWrite(const char* file);
bool flagFileTestBit(int flag, const char* file);
bool flagFileSetBit(int flag, const char* file);
bool flagFileClearBit(int flag, const char* file);

// The counter file (count 40 + 40 signed counters = 164 bytes), cached by name: loaded once, and
// every write saves the whole cache over the file.
void counterFileLoad(const char* file);
bool counterFileWrite(const char* file);
int32_t counterFileGet(int index, const char* file);
bool counterFileAdd(int index, int32_t delta, const char* file);
bool counterFileSet(int index, int32_t value, const char* file);
bool counterFileClear(int index, const char* file);
bool counterFileClearAll(const char* file);

// Integer files (exactly 32 bytes: eight signed integers).
void scoreFileRead(const char* file);
bool scoreFileWrite(const char* file);
int32_t scoreFileGet(int index, const char* file);
bool scoreFileSet(int32_t value, int index, const char* file);

// Score-table files (160 bytes: eight descending tables of five scores). A score below a table
// changes nothing, and is still taken.
void scoreTableRead(const char* file);
bool scoreTableWrite(const char* file);
std::array<int32_t, kSaveTableSize> scoreTableGet(int table, const char* file);
bool scoreTableInsert(int32_t score, int table, const char* file);

// Creates an empty file when missing (soon, under its lock, like every write) and leaves whatever is there
// untouched; false when the file is held (it is there but cannot be read) or there is no Documents folder.
bool saveFileCreate(const char* file);
// Replaces the file with an empty one (soon, like every write).
bool saveFileTruncate(const char* file);
// Removes the file (soon, under its lock, like every write) and drops the changes still to be saved
// for it, so that none of them brings it back; a later write makes it anew. True when the path
// existed (or changes still to be saved would have made it) and was not a folder.
bool saveFileDelete(const char* file);
// The file's full path in Documents.
std::string saveFilePath(const char* file);

// XORs the buffer with the 16-byte save keystream (applying it twice restores the buffer).
void saveScramble(uint8_t* buffer, std::size_t length);
// The keystream's key: 18 upper-case letters, a setting. Setting it recomputes the keystream.
void saveSetScrambleKey(const std::string& key);
std::string saveScrambleKey();

// The generic RC4 pieces the keystream is made from.
struct Rc4State {
  uint8_t s[256];
  uint8_t i = 0;
  uint8_t j = 0;
};
void rc4Init(Rc4State& state, const uint8_t* key, std::size_t length);
void rc4Output(Rc4State& state, uint8_t* out, std::size_t length);
