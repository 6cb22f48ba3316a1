#include "save_data.h"

#include "atomic_file.h"
#include "app_paths.h"
#include "SGAtomicFile.h"

#include <fcntl.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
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

// Save files hold a few hundred bytes; a larger one is not read, and so never replaced.
constexpr std::size_t kMaxSaveFileSize = 1 << 20;

// Files that are there but could not be read (or are damaged and could not be kept aside), by path, with
// what this run made of them: never replaced in this run, they live on in memory.
std::map<std::string, std::vector<uint8_t>> gHeld;

void hold(const std::string& path, std::vector<uint8_t> bytes, const std::string& why) {
  if (gHeld.emplace(path, std::move(bytes)).second)
    std::fprintf(stderr, "save data: %s; the file is left untouched and progress made in this run is not saved\n",
                 why.c_str());
}

// The file's bytes, at most `limit` of them; empty when missing. A file that is there but cannot be read
// reads empty and is held.
std::vector<uint8_t> readUpTo(const char* file, std::size_t limit) {
  const std::string path = pathOf(file);
  std::vector<uint8_t> bytes;
  if (auto held = gHeld.find(path); held != gHeld.end()) {
    bytes = held->second;
  } else {
    std::string text, error;
    if (sg2d::sgReadWholeFile(path, text, kMaxSaveFileSize, &error) == sg2d::SGReadResult::Unreadable)
      hold(path, {}, error);
    bytes.assign(text.begin(), text.end());
  }
  if (bytes.size() > limit) bytes.resize(limit);
  return bytes;
}

// Whether a file of these bytes is one its reader takes whole; a rewrite of any other drops some of them.
using Fits = bool (*)(const std::string& bytes);
bool anything(const std::string&) { return true; }

// Replaces the file, unless it is held (then only the memory changes) or is there but cannot be read now.
// A file its reader did not take whole is first kept beside it.
bool writeWhole(const char* file, const void* data, std::size_t size, Fits fits) {
  const std::string path = pathOf(file);
  const auto* begin = static_cast<const uint8_t*>(data);
  const std::vector<uint8_t> bytes(begin, begin + size);
  if (auto held = gHeld.find(path); held != gHeld.end()) {
    held->second = bytes;
    return false;
  }
  std::string text, error, kept;
  switch (sg2d::sgReadWholeFile(path, text, kMaxSaveFileSize, &error)) {
    case sg2d::SGReadResult::Unreadable: hold(path, bytes, error); return false;
    case sg2d::SGReadResult::Missing: break;
    case sg2d::SGReadResult::Read:
      if (fits(text)) break;
      if (!sg2d::sgKeepCopyBeside(path, text, kept, &error)) {
        hold(path, bytes, path + " is damaged and cannot be kept aside (" + error + ")");
        return false;
      }
      std::fprintf(stderr, "save data: %s was damaged (%zu bytes); the original is kept as %s\n", path.c_str(),
                   text.size(), kept.c_str());
      break;
  }
  if (writeFileAtomically(path, data, size, &error)) return true;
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

bool writeWords(const char* file, const int32_t* words, int count, Fits fits) {
  std::vector<uint8_t> bytes(static_cast<std::size_t>(count) * 4);
  for (int k = 0; k < count; ++k) writeLE32(&bytes[k * 4u], words[k]);
  return writeWhole(file, bytes.data(), bytes.size(), fits);
}

// An empty file (as saveFileCreate makes) reads as all zero.
bool flagsFit(const std::string& b) { return b.empty() || b.size() == 16; }
bool scoresFit(const std::string& b) { return b.empty() || b.size() == 4u * kSaveScoreCount; }
// Tables read as many whole words as there are.
bool tableFits(const std::string& b) { return b.size() <= 4u * kSaveTableCount * kSaveTableSize && b.size() % 4 == 0; }
// A count of at most 40 with as many counters after it.
bool countersFit(const std::string& b) {
  if (b.empty()) return true;
  if (b.size() < 4) return false;
  const int32_t count = readLE32(reinterpret_cast<const uint8_t*>(b.data()));
  return count >= 0 && count <= kSaveCounterCount && b.size() == 4 + 4u * static_cast<std::size_t>(count);
}

void flagRead(const char* file) { readWords(file, reinterpret_cast<int32_t*>(gFlags), 4, false); }
bool flagWrite(const char* file) { return writeWords(file, reinterpret_cast<const int32_t*>(gFlags), 4, flagsFit); }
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
  return writeWhole(file, bytes, sizeof bytes, countersFit);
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
  return writeWords(file, gScores, kSaveScoreCount, scoresFit);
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
  return writeWords(file, gScores, kSaveScoreCount, scoresFit);
}

void scoreTableRead(const char* file) {
  std::lock_guard<std::mutex> lock(gLock);
  tableRead(file);
}

bool scoreTableWrite(const char* file) {
  std::lock_guard<std::mutex> lock(gLock);
  return writeWords(file, gTables, kSaveTableCount * kSaveTableSize, tableFits);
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
  return writeWords(file, gTables, kSaveTableCount * kSaveTableSize, tableFits);
}

bool saveFileCreate(const char* file) {
  std::lock_guard<std::mutex> lock(gLock);
  const std::string path = pathOf(file);
  // Whatever is there already is not opened: a pipe in its place would hold the open for good.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0 && errno == EEXIST) return true;
  if (fd < 0) {
    std::fprintf(stderr, "save data: cannot create %s: %s\n", path.c_str(), std::strerror(errno));
    return false;
  }
  return ::close(fd) == 0;
}

bool saveFileTruncate(const char* file) {
  std::lock_guard<std::mutex> lock(gLock);
  forgetCounterCache(file);
  return writeWhole(file, "", 0, anything);
}

bool saveFileDelete(const char* file) {
  std::lock_guard<std::mutex> lock(gLock);
  forgetCounterCache(file);
  const std::string path = pathOf(file);
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
  if (::unlink(path.c_str()) != 0) return false;
  gHeld.erase(path);
  return true;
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
