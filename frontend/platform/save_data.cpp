#include "save_data.h"

#include "app_paths.h"
#include "SGAtomicFile.h"
#include "SGFileKeeper.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace {

using Kept = sg2d::SGKeptFile<std::string>;
using Edit = std::function<bool(std::string&)>;
using Words = std::vector<int32_t>;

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

// What the exit message calls a file's unsaved changes.
std::string nameOf(const char* file) { return file ? file : ""; }

// Save files hold a few hundred bytes; a larger one is not read, and so never replaced.
constexpr std::size_t kMaxSaveFileSize = 1 << 20;

int32_t readLE32(const char* p) {
  const auto* b = reinterpret_cast<const uint8_t*>(p);
  return static_cast<int32_t>(static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                              static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24);
}

void appendLE32(std::string& out, int32_t value) {
  const uint32_t v = static_cast<uint32_t>(value);
  for (int shift = 0; shift < 32; shift += 8) out += static_cast<char>(static_cast<uint8_t>(v >> shift));
}

// The first `count` words as a reader takes them: with `partial`, as many whole words as there are and zeros
// after them; without, a file shorter than `count` words reads all zero. Bytes past them are not read.
Words wordsOf(const std::string& bytes, int count, bool partial) {
  Words words(static_cast<std::size_t>(count), 0);
  const std::size_t wanted = 4u * static_cast<std::size_t>(count);
  if (!partial && bytes.size() < wanted) return words;
  const std::size_t have = std::min(bytes.size(), wanted);
  for (std::size_t k = 0; k + 4 <= have; k += 4) words[k / 4] = readLE32(&bytes[k]);
  return words;
}

std::string bytesOf(const int32_t* words, int count) {
  std::string out;
  for (int k = 0; k < count; ++k) appendLE32(out, words[k]);
  return out;
}

std::string bytesOf(const Words& words) { return bytesOf(words.data(), static_cast<int>(words.size())); }

// The counters as the counter file's reader takes them: a stored count past 40 reads 40, a negative one none,
// and counters cut short read all zero.
Words countersOf(const std::string& bytes) {
  Words counters(kSaveCounterCount, 0);
  if (bytes.size() < 4) return counters;
  const int32_t count = std::clamp(readLE32(bytes.data()), 0, kSaveCounterCount);
  if (bytes.size() < 4 + 4u * static_cast<std::size_t>(count)) return counters;
  for (int k = 0; k < count; ++k) counters[k] = readLE32(&bytes[4 + 4u * k]);
  return counters;
}

// The counter file as the program writes it: the count, then every counter.
std::string counterBytes(const int32_t* counters) {
  std::string out;
  appendLE32(out, kSaveCounterCount);
  return out + bytesOf(counters, kSaveCounterCount);
}

// Whether a file of these bytes is one its reader takes whole; a rewrite of any other drops some of them.
// An empty file (as saveFileCreate makes) reads as all zero.
bool flagsFit(const std::string& b) { return b.empty() || b.size() == 16; }
bool scoresFit(const std::string& b) { return b.empty() || b.size() == 4u * kSaveScoreCount; }
// Tables read as many whole words as there are.
bool tableFits(const std::string& b) { return b.size() <= 4u * kSaveTableCount * kSaveTableSize && b.size() % 4 == 0; }
// A count of at most 40 with as many counters after it.
bool countersFit(const std::string& b) {
  if (b.empty()) return true;
  if (b.size() < 4) return false;
  const int32_t count = readLE32(b.data());
  return count >= 0 && count <= kSaveCounterCount && b.size() == 4 + 4u * static_cast<std::size_t>(count);
}

// A kind of progress file: which files read whole, and what one that does not becomes when it is mended (what
// its reader takes of it, as the program writes it).
struct Layout {
  const char* what;
  bool (*fits)(const std::string&);
  std::string (*mend)(const std::string&);
};

const Layout kFlags{"a flag file (16 bytes)", flagsFit,
                    [](const std::string& b) { return bytesOf(wordsOf(b, 4, false)); }};
const Layout kScores{"an integer file (32 bytes)", scoresFit,
                     [](const std::string& b) { return bytesOf(wordsOf(b, kSaveScoreCount, false)); }};
const Layout kTable{"a score table (whole numbers, at most 160 bytes)", tableFits,
                    [](const std::string& b) { return bytesOf(wordsOf(b, kSaveTableCount * kSaveTableSize, true)); }};
const Layout kCounters{"a counter file (a count of at most 40, then as many counters)", countersFit,
                       [](const std::string& b) { return counterBytes(countersOf(b).data()); }};
// For a file reached only by truncate: any bytes are whole.
const Layout kAnyBytes{"a file", [](const std::string&) { return true; }, [](const std::string& b) { return b; }};

Kept::TypedFormat formatOf(const Layout& layout) {
  Kept::TypedFormat format;
  format.read = [what = layout.what, fits = layout.fits, mend = layout.mend](const std::string& text,
                                                                              std::string& damage) {
    if (fits(text)) return text;
    damage = "it is " + std::to_string(text.size()) + " bytes, not " + what;
    return mend(text);
  };
  format.write = [](const std::string& bytes) { return bytes; };
  return format;
}

sg2d::SGFileKind progressKind() {
  sg2d::SGFileKind kind;
  kind.what = "the progress";
  kind.maxBytes = kMaxSaveFileSize;
  // Several copies of the game may run at once: each write is a read-modify-write under the file's lock.
  kind.shared = true;
  return kind;
}

// The keeper of each file, by path, and the kind it checks the file as.
struct Entry {
  std::unique_ptr<Kept> file;
  const Layout* layout;
};
std::map<std::string, Entry> gFiles;

// Caller holds gLock. Null when there is no Documents path. A file that is there but cannot be read is held by
// its keeper: the run's changes to it live in memory only, and one message says why.
Kept* keeperOf(const char* file, const Layout& layout) {
  const std::string path = pathOf(file);
  if (path.empty()) return nullptr;
  auto it = gFiles.find(path);
  // A keeper reads with the checks it was made with: a file first reached as another kind (a truncate knows
  // none) gets this kind's once nothing of it is in flight.
  if (it != gFiles.end() && &layout != &kAnyBytes && it->second.layout != &layout && !it->second.file->held() &&
      it->second.file->finish(std::chrono::milliseconds(0))) {
    gFiles.erase(it);
    it = gFiles.end();
  }
  if (it == gFiles.end()) {
    auto kept = std::make_unique<Kept>(path, progressKind(), formatOf(layout));
    kept->open();
    it = gFiles.emplace(path, Entry{std::move(kept), &layout}).first;
  }
  return it->second.file.get();
}

// Caller holds gLock. The file as this run sees it: what another copy saved (or removed) since it was last read
// here, with this run's unsaved changes over it.
std::string bytesIn(const char* file, const Layout& layout) {
  Kept* kept = keeperOf(file, layout);
  if (!kept) return {};
  kept->refresh();
  return kept->with([](const std::string& bytes) { return bytes; });
}

// Caller holds gLock. The change is in memory at once and written soon off this thread, over what the file
// holds by then (so it must hold copies of what it sets, never what it read). True when it is taken; false when
// the file is held (it then changes memory only). A change of the whole file `replaces` those before it.
bool changeFile(const char* file, const Layout& layout, Edit edit, bool replaces = false) {
  // The change takes in what another copy saved first.
  Kept* kept = keeperOf(file, layout);
  if (!kept) return false;
  kept->change(nameOf(file), std::move(edit), replaces);
  return !kept->held();
}

// Makes `s` into `out`; true when that changed it.
bool become(std::string& s, std::string out) {
  if (out == s) return false;
  s = std::move(out);
  return true;
}

Edit replaceWith(std::string bytes) {
  // An empty file counts as changed even over empty memory: a missing file is then made.
  return [bytes = std::move(bytes)](std::string& s) { return become(s, bytes) || bytes.empty(); };
}

Edit setFlag(int flag, bool on) {
  return [flag, on](std::string& s) {
    Words words = wordsOf(s, 4, false);
    const uint32_t bit = 1u << (flag % 32);
    const uint32_t word = static_cast<uint32_t>(words[flag / 32]);
    words[flag / 32] = static_cast<int32_t>(on ? word | bit : word & ~bit);
    return become(s, bytesOf(words));
  };
}

Edit setScore(int index, int32_t value) {
  return [index, value](std::string& s) {
    Words words = wordsOf(s, kSaveScoreCount, false);
    words[index] = value;
    return become(s, bytesOf(words));
  };
}

Edit insertScore(int table, int32_t score) {
  return [table, score](std::string& s) {
    Words words = wordsOf(s, kSaveTableCount * kSaveTableSize, true);
    int32_t* t = &words[static_cast<std::size_t>(table) * kSaveTableSize];
    // A score goes after those equal to it; one below the table changes nothing.
    int32_t* at = std::upper_bound(t, t + kSaveTableSize, score, std::greater<int32_t>());
    if (at == t + kSaveTableSize) return false;
    std::copy_backward(at, t + kSaveTableSize - 1, t + kSaveTableSize);
    *at = score;
    return become(s, bytesOf(words));
  };
}

bool validFlag(int flag) { return flag >= 0 && flag < kSaveFlagCount; }
bool validCounter(int index) { return index >= 0 && index < kSaveCounterCount; }

void flagRead(const char* file) {
  const Words words = wordsOf(bytesIn(file, kFlags), 4, false);
  for (int k = 0; k < 4; ++k) gFlags[k] = static_cast<uint32_t>(words[k]);
}

void scoreRead(const char* file) {
  const Words words = wordsOf(bytesIn(file, kScores), kSaveScoreCount, false);
  std::copy(words.begin(), words.end(), gScores);
}

void tableRead(const char* file) {
  const Words words = wordsOf(bytesIn(file, kTable), kSaveTableCount * kSaveTableSize, true);
  std::copy(words.begin(), words.end(), gTables);
}

void counterLoad(const char* file) {
  const std::string name = nameOf(file);
  if (gCounterCached && name == gCounterName) return;
  gCounterName = name;
  gCounterCached = true;
  const Words counters = countersOf(bytesIn(file, kCounters));
  std::copy(counters.begin(), counters.end(), gCounters);
}

// The cache is the counters' truth for the run: every write is all of it.
bool counterWrite(const char* file) { return changeFile(file, kCounters, replaceWith(counterBytes(gCounters)), true); }

// Drops the counter cache when `file` is the cached one, so a later load rereads it.
void forgetCounterCache(const char* file) {
  if (gCounterCached && gCounterName == nameOf(file)) gCounterCached = false;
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
  return changeFile(file, kFlags, replaceWith(bytesOf(reinterpret_cast<const int32_t*>(gFlags), 4)), true);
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
  const bool taken = changeFile(file, kFlags, setFlag(flag, true));
  flagRead(file);
  return taken;
}

bool flagFileClearBit(int flag, const char* file) {
  if (!validFlag(flag)) return false;
  std::lock_guard<std::mutex> lock(gLock);
  const bool taken = changeFile(file, kFlags, setFlag(flag, false));
  flagRead(file);
  return taken;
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
  std::fill(std::begin(gCounters), std::end(gCounters), 0);
  return counterWrite(file);
}

void scoreFileRead(const char* file) {
  std::lock_guard<std::mutex> lock(gLock);
  scoreRead(file);
}

bool scoreFileWrite(const char* file) {
  std::lock_guard<std::mutex> lock(gLock);
  return changeFile(file, kScores, replaceWith(bytesOf(gScores, kSaveScoreCount)), true);
}

int32_t scoreFileGet(int index, const char* file) {
  if (index < 0 || index >= kSaveScoreCount) return 0;
  std::lock_guard<std::mutex> lock(gLock);
  scoreRead(file);
  return gScores[index];
}

bool scoreFileSet(int32_t value, int index, const char* file) {
  if (index < 0 || index >= kSaveScoreCount) return false;
  std::lock_guard<std::mutex> lock(gLock);
  const bool taken = changeFile(file, kScores, setScore(index, value));
  scoreRead(file);
  return taken;
}

void scoreTableRead(const char* file) {
  std::lock_guard<std::mutex> lock(gLock);
  tableRead(file);
}

bool scoreTableWrite(const char* file) {
  std::lock_guard<std::mutex> lock(gLock);
  return changeFile(file, kTable, replaceWith(bytesOf(gTables, kSaveTableCount * kSaveTableSize)), true);
}

std::array<int32_t, kSaveTableSize> scoreTableGet(int table, const char* file) {
  std::array<int32_t, kSaveTableSize> out{};
  if (table < 0 || table >= kSaveTableCount) return out;
  std::lock_guard<std::mutex> lock(gLock);
  tableRead(file);
  std::copy_n(&gTables[table * kSaveTableSize], kSaveTableSize, out.begin());
  return out;
}

bool scoreTableInsert(int32_t score, int table, const char* file) {
  if (table < 0 || table >= kSaveTableCount) return false;
  std::lock_guard<std::mutex> lock(gLock);
  const bool taken = changeFile(file, kTable, insertScore(table, score));
  tableRead(file);
  return taken;
}

bool saveFileCreate(const char* file) {
  std::lock_guard<std::mutex> lock(gLock);
  // Through the keeper like every write: a missing file is made empty under its lock, durably, and one that is
  // there reads as it is and is left so (a pipe in its place is held, never opened for writing).
  Kept* kept = keeperOf(file, kAnyBytes);
  if (!kept) return false;
  kept->saveSoon();
  return !kept->held();
}

bool saveFileTruncate(const char* file) {
  std::lock_guard<std::mutex> lock(gLock);
  forgetCounterCache(file);
  return changeFile(file, kAnyBytes, replaceWith(std::string()), true);
}

bool saveFileDelete(const char* file) {
  std::lock_guard<std::mutex> lock(gLock);
  forgetCounterCache(file);
  const std::string path = pathOf(file);
  struct stat st;
  const bool there = !path.empty() && ::lstat(path.c_str(), &st) == 0;
  if (path.empty() || (there && S_ISDIR(st.st_mode))) return false;
  // The keeper removes it under its lock, soon and off this thread, and drops what of it is still to be
  // written: nothing pending brings it back.
  Kept* kept = keeperOf(file, kAnyBytes);
  const bool pending = kept && !kept->unsaved().empty();
  return kept && kept->remove() && (there || pending);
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
