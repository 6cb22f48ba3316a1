#include "save_data.h"

#include "atomic_file.h"
#include "app_paths.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

std::mutex gLock;
uint32_t gFlags[4];
int32_t gCounters[kSaveCounterCount];
std::string gCounterName;
bool gCounterCached = false;
int32_t gScores[kSaveScoreCount];
int32_t gTables[kSaveTableCount * kSaveTableSize];
std::string gScrambleKey = "CORVANESAVESCRAMBL";
uint8_t gKeystream[16];
bool gKeystreamReady = false;

std::string pathOf(const char* file) {
  char* p = getDocumentsFilePath(file ? file : "");
  std::string path = p ? p : "";
  std::free(p);
  return path;
}

// The file's bytes, at most `limit` of them; empty when missing or unreadable.
std::vector<uint8_t> readUpTo(const char* file, std::size_t limit) {
  std::vector<uint8_t> bytes;
  const std::string path = pathOf(file);
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return bytes;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return bytes;
  bytes.resize(limit);
  const std::size_t n = std::fread(bytes.data(), 1, limit, f);
  std::fclose(f);
  bytes.resize(n);
  return bytes;
}

bool writeWhole(const char* file, const void* data, std::size_t size) {
  std::string error;
  if (writeFileAtomically(pathOf(file), data, size, &error)) return true;
  std::fprintf(stderr, "save data: %s\n", error.c_str());
  return false;
}

int32_t readLE32(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                              static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

void writeLE32(uint8_t* p, int32_t value) {
  const uint32_t v = static_cast<uint32_t>(value);
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

// Fills `words` from a file of exactly words*4 bytes or more; a shorter file reads as all zero.
void readWords(const char* file, int32_t* words, int count, bool partial) {
  std::memset(words, 0, sizeof(int32_t) * count);
  const std::vector<uint8_t> bytes = readUpTo(file, static_cast<std::size_t>(count) * 4);
  if (!partial && bytes.size() < static_cast<std::size_t>(count) * 4) return;
  for (std::size_t k = 0; k + 4 <= bytes.size(); k += 4) words[k / 4] = readLE32(&bytes[k]);
}

bool writeWords(const char* file, const int32_t* words, int count) {
  std::vector<uint8_t> bytes(static_cast<std::size_t>(count) * 4);
  for (int k = 0; k < count; ++k) writeLE32(&bytes[k * 4u], words[k]);
  return writeWhole(file, bytes.data(), bytes.size());
}

void flagRead(const char* file) { readWords(file, reinterpret_cast<int32_t*>(gFlags), 4, false); }
bool flagWrite(const char* file) { return writeWords(file, reinterpret_cast<const int32_t*>(gFlags), 4); }
bool validFlag(int flag) { return flag >= 0 && flag < kSaveFlagCount; }

void counterLoad(const char* file) {
  const std::string name = file ? file : "";
  if (gCounterCached && name == gCounterName) return;
  gCounterName = name;
  gCounterCached = true;
  std::memset(gCounters, 0, sizeof gCounters);
  const std::vector<uint8_t> bytes = readUpTo(file, 4 + 4 * kSaveCounterCount);
  if (bytes.size() < 4) return;
  // A stored count past 40 reads 40; a negative count reads none.
  int32_t count = readLE32(bytes.data());
  if (count < 0) count = 0;
  if (count > kSaveCounterCount) count = kSaveCounterCount;
  if (bytes.size() < 4 + 4u * static_cast<std::size_t>(count)) return;  // counters unreadable: zeros
  for (int k = 0; k < count; ++k) gCounters[k] = readLE32(&bytes[4 + 4u * k]);
}

bool counterWrite(const char* file) {
  uint8_t bytes[4 + 4 * kSaveCounterCount];
  writeLE32(bytes, kSaveCounterCount);
  for (int k = 0; k < kSaveCounterCount; ++k) writeLE32(&bytes[4 + 4 * k], gCounters[k]);
  return writeWhole(file, bytes, sizeof bytes);
}

bool validCounter(int index) { return index >= 0 && index < kSaveCounterCount; }

// Drops the counter cache when `file` is the cached one, so a later load rereads it.
void forgetCounterCache(const char* file) {
  if (gCounterCached && gCounterName == (file ? file : "")) gCounterCached = false;
}

void tableRead(const char* file) {
  readWords(file, gTables, kSaveTableCount * kSaveTableSize, true);
}

void makeKeystream() {
  Rc4State state;
  rc4Init(state, reinterpret_cast<const uint8_t*>(gScrambleKey.data()), gScrambleKey.size());
  rc4Output(state, gKeystream, sizeof gKeystream);
  gKeystreamReady = true;
}

}  // namespace

void flagFileRead(const char* file) {
  std::lock_guard<std::mutex> lock(gLock);
  flagRead(file);
}

bool flagFileWrite(const char* file) {
  std::lock_guard<std::mutex> lock(gLock);
  return flagWrite(file);
}

bool flagFileTestBit(int flag, const char* file) {
  if (!validFlag(flag)) return false;
  std::lock_guard<std::mutex> lock(gLock);
  flagRead(file);
  return (gFlags[flag / 32] >> (flag % 32)) & 1u;
}

bool flagFileSetBit(int flag, const char* file) {
  if (!validFlag(flag)) return false;
  std::lock_guard<std::mutex> lock(gLock);
  flagRead(file);
  gFlags[flag / 32] |= 1u << (flag % 32);
  return flagWrite(file);
}

bool flagFileClearBit(int flag, const char* file) {
  if (!validFlag(flag)) return false;
  std::lock_guard<std::mutex> lock(gLock);
  flagRead(file);
  gFlags[flag / 32] &= ~(1u << (flag % 32));
  return flagWrite(file);
}

void counterFileLoad(const char* file) {
  std::lock_guard<std::mutex> lock(gLock);
  counterLoad(file);
}

bool counterFileWrite(const char* file) {
  std::lock_guard<std::mutex> lock(gLock);
  return counterWrite(file);
}

int32_t counterFileGet(int index, const char* file) {
  if (!validCounter(index)) return 0;
  std::lock_guard<std::mutex> lock(gLock);
  counterLoad(file);
  return gCounters[index];
}

bool counterFileAdd(int index, int32_t delta, const char* file) {
  if (!validCounter(index)) return false;
  std::lock_guard<std::mutex> lock(gLock);
  counterLoad(file);
  gCounters[index] = static_cast<int32_t>(static_cast<uint32_t>(gCounters[index]) + static_cast<uint32_t>(delta));
  return counterWrite(file);
}

bool counterFileSet(int index, int32_t value, const char* file) {
  if (!validCounter(index)) return false;
  std::lock_guard<std::mutex> lock(gLock);
  counterLoad(file);
  gCounters[index] = value;
  return counterWrite(file);
}

bool counterFileClear(int index, const char* file) { return counterFileSet(index, 0, file); }

bool counterFileClearAll(const char* file) {
  std::lock_guard<std::mutex> lock(gLock);
  counterLoad(file);
  std::memset(gCounters, 0, sizeof gCounters);
  return counterWrite(file);
}

void scoreFileRead(const char* file) {
  std::lock_guard<std::mutex> lock(gLock);
  readWords(file, gScores, kSaveScoreCount, false);
}

bool scoreFileWrite(const char* file) {
  std::lock_guard<std::mutex> lock(gLock);
  return writeWords(file, gScores, kSaveScoreCount);
}

int32_t scoreFileGet(int index, const char* file) {
  if (index < 0 || index >= kSaveScoreCount) return 0;
  std::lock_guard<std::mutex> lock(gLock);
  readWords(file, gScores, kSaveScoreCount, false);
  return gScores[index];
}

bool scoreFileSet(int32_t value, int index, const char* file) {
  if (index < 0 || index >= kSaveScoreCount) return false;
  std::lock_guard<std::mutex> lock(gLock);
  readWords(file, gScores, kSaveScoreCount, false);
  gScores[index] = value;
  return writeWords(file, gScores, kSaveScoreCount);
}

void scoreTableRead(const char* file) {
  std::lock_guard<std::mutex> lock(gLock);
  tableRead(file);
}

bool scoreTableWrite(const char* file) {
  std::lock_guard<std::mutex> lock(gLock);
  return writeWords(file, gTables, kSaveTableCount * kSaveTableSize);
}

std::array<int32_t, kSaveTableSize> scoreTableGet(int table, const char* file) {
  std::array<int32_t, kSaveTableSize> out{};
  if (table < 0 || table >= kSaveTableCount) return out;
  std::lock_guard<std::mutex> lock(gLock);
  tableRead(file);
  std::memcpy(out.data(), &gTables[table * kSaveTableSize], sizeof(int32_t) * kSaveTableSize);
  return out;
}

bool scoreTableInsert(int32_t score, int table, const char* file) {
  if (table < 0 || table >= kSaveTableCount) return false;
  std::lock_guard<std::mutex> lock(gLock);
  tableRead(file);
  int32_t* t = &gTables[table * kSaveTableSize];
  if (t[kSaveTableSize - 1] > score) return true;  // below the table: nothing to write
  for (int i = 0; i < kSaveTableSize; ++i) {
    if (t[i] < score) {
      std::memmove(&t[i + 1], &t[i], sizeof(int32_t) * (kSaveTableSize - 1 - i));
      t[i] = score;
      break;
    }
  }
  return writeWords(file, gTables, kSaveTableCount * kSaveTableSize);
}

bool saveFileCreate(const char* file) {
  std::lock_guard<std::mutex> lock(gLock);
  FILE* f = std::fopen(pathOf(file).c_str(), "ab");
  if (!f) {
    std::fprintf(stderr, "save data: cannot create %s\n", pathOf(file).c_str());
    return false;
  }
  return std::fclose(f) == 0;
}

bool saveFileTruncate(const char* file) {
  std::lock_guard<std::mutex> lock(gLock);
  forgetCounterCache(file);
  return writeWhole(file, "", 0);
}

bool saveFileDelete(const char* file) {
  std::lock_guard<std::mutex> lock(gLock);
  forgetCounterCache(file);
  const std::string path = pathOf(file);
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
  return ::unlink(path.c_str()) == 0;
}

std::string saveFilePath(const char* file) { return pathOf(file); }

void rc4Init(Rc4State& state, const uint8_t* key, std::size_t length) {
  for (int k = 0; k < 256; ++k) state.s[k] = static_cast<uint8_t>(k);
  state.i = state.j = 0;
  if (length == 0) return;
  uint8_t j = 0;
  for (int k = 0; k < 256; ++k) {
    j = static_cast<uint8_t>(j + state.s[k] + key[k % length]);
    std::swap(state.s[k], state.s[j]);
  }
}

void rc4Output(Rc4State& state, uint8_t* out, std::size_t length) {
  for (std::size_t n = 0; n < length; ++n) {
    state.i = static_cast<uint8_t>(state.i + 1);
    state.j = static_cast<uint8_t>(state.j + state.s[state.i]);
    std::swap(state.s[state.i], state.s[state.j]);
    out[n] = state.s[static_cast<uint8_t>(state.s[state.i] + state.s[state.j])];
  }
}

void saveScramble(uint8_t* buffer, std::size_t length) {
  std::lock_guard<std::mutex> lock(gLock);
  if (!gKeystreamReady) makeKeystream();
  for (std::size_t k = 0; k < length; ++k) buffer[k] ^= gKeystream[k % 16];
}

void saveSetScrambleKey(const std::string& key) {
  std::lock_guard<std::mutex> lock(gLock);
  gScrambleKey = key;
  gKeystreamReady = false;
}

std::string saveScrambleKey() {
  std::lock_guard<std::mutex> lock(gLock);
  return gScrambleKey;
}
