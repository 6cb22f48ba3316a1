/*
 * Keeps one replay: a header of the match's choices, a fixed number of input bytes per frame and
 * the machine's start state. Recording builds the record with the choices, which saves the start
 * state, then fills frames through storeFrame and ends with writeFile, which serializes everything
 * and stores it under a name taken from the creation minute. Playback goes through loadFromFile
 * and readPath, which check the header against the format and the file size, read the inputs and
 * state, hand the state to the emulator and then serve frames through fetchFrame.
 */
#include "ReplayRecord.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

#include <zlib.h>

#include "app_paths.h"
#include "host_files.h"
#include "vexa_emulator.h"

namespace {

// Little-endian, lowest byte first; get32 and get64 read the same order back.
void put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void put64(uint8_t* p, uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
// p[3] is widened before the shift so that shifting a promoted int into its sign bit cannot
// overflow.
uint32_t get32(const uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
uint64_t get64(const uint8_t* p) { return get32(p) | (static_cast<uint64_t>(get32(p + 4)) << 32); }

// read may return fewer bytes than asked, so it loops; EINTR is retried, while end of file or any
// other error fails.
bool readExactly(int fd, void* buffer, size_t size) {
  auto* p = static_cast<uint8_t*>(buffer);
  while (size > 0) {
    ssize_t n = read(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Closes the descriptor on every return path of readPath.
struct FdCloser {
  int fd;
  ~FdCloser() {
    if (fd >= 0) close(fd);
  }
};

// How many later minutes writeFile tries when a replay of the same minute exists: a day's worth.
constexpr int kNameAttempts = 24 * 60;

}  // namespace

// The largest state a file may declare: zlib's bound for a full-size state buffer, so any larger
// stateSize is rejected before allocation.
uint32_t ReplayRecord::maxStateSize() { return static_cast<uint32_t>(compressBound(kVexaStateBufferSize)); }

ReplayRecord::ReplayRecord(EmulatorBase& emulator) : emulator_(emulator) {}

ReplayRecord::ReplayRecord(EmulatorBase& emulator, int bytesPerFrame, int stage, int difficulty, bool player2,
                           int mainGameMode)
    : emulator_(emulator) {
  (void)bytesPerFrame;  // the format holds 16 bytes a frame; anything else would not read back
  header_.stage = stage;
  header_.difficulty = difficulty;
  header_.mainGameMode = mainGameMode;
  header_.player2 = player2 ? 1 : 0;
  header_.creationTime = static_cast<int64_t>(std::time(nullptr));
  // Sized for the largest state, then shrunk to what saveState reports; on failure the state stays
  // empty and writeFile later refuses the record.
  state_.assign(static_cast<size_t>(emulator_.getStateSize()), 0);
  int size = static_cast<int>(state_.size());
  if (emulator_.saveState(state_.data(), &size, true) && size > 0) {
    state_.resize(static_cast<size_t>(size));
  } else {
    state_.clear();
    lastError_ = "the machine's start state could not be saved";
  }
  header_.stateSize = static_cast<uint32_t>(state_.size());
  hasHeader_ = true;
}

bool ReplayRecord::fail(const std::string& why) {
  lastError_ = why;
  return false;
}

// Always returns a new record, even when reading failed; the caller owns it and must check its
// load result and error.
ReplayRecord* ReplayRecord::loadFromFile(EmulatorBase& emulator, const std::string& name, bool headerOnly) {
  auto* record = new ReplayRecord(emulator);
  record->readFile(name, headerOnly);
  return record;
}

bool ReplayRecord::readFile(const std::string& name, bool headerOnly) {
  return readPath(documentsFilePath(name), headerOnly);
}

// Everything is reset first, so a failed read leaves no data from an earlier file.
bool ReplayRecord::readPath(const std::string& path, bool headerOnly) {
  loaded_ = false;
  hasHeader_ = false;
  header_ = ReplayFileHeader{};
  inputs_.clear();
  inputs_.shrink_to_fit();
  capacityFrames_ = 0;
  bytesPerFrame_ = kBytesPerFrame;
  state_.clear();
  lastError_.clear();

  // O_NONBLOCK keeps open from waiting on a FIFO; fstat then rejects anything that is not a
  // regular file.
  FdCloser file{open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
  if (file.fd < 0) return fail("cannot open " + path + ": " + std::strerror(errno));
  struct stat st {};
  if (fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode)) return fail(path + " is not a regular file");
  uint8_t head[kFileHeaderSize];
  if (!readExactly(file.fd, head, sizeof head)) return fail(path + ": short header");
  if (get32(head) != kVersion) return fail(path + ": unknown version " + std::to_string(get32(head)));

  ReplayFileHeader h;
  const uint8_t* p = head + 4;
  h.totalInputBytes = static_cast<int32_t>(get32(p));
  h.frameCount = static_cast<int32_t>(get32(p + 4));
  h.stage = static_cast<int32_t>(get32(p + 8));
  h.difficulty = static_cast<int32_t>(get32(p + 12));
  h.mainGameMode = static_cast<int32_t>(get32(p + 16));
  h.player2 = p[20];
  h.creationTime = static_cast<int64_t>(get64(p + 24));
  h.stateSize = get32(p + 32);

  // Every size is checked against the format and the file before anything is allocated.
  if (h.frameCount < 0 || h.totalInputBytes < 0 ||
      static_cast<int64_t>(h.frameCount) * kBytesPerFrame != h.totalInputBytes) {
    return fail(path + ": input size does not match the frame count");
  }
  if (h.stateSize > maxStateSize()) return fail(path + ": state size too large");
  const int64_t needed = int64_t{kFileHeaderSize} + h.totalInputBytes + h.stateSize;
  // The header, inputs and state must all fit in the file's real size, so a truncated or forged
  // header cannot trigger a large allocation.
  if (needed > static_cast<int64_t>(st.st_size)) return fail(path + ": shorter than its header says");
  header_ = h;
  hasHeader_ = true;
  // Header-only reads serve listings and need no start state.
  if (headerOnly) return true;

  if (h.stateSize == 0) return fail(path + ": no start state");
  try {
    inputs_.resize(static_cast<size_t>(h.totalInputBytes));
    state_.resize(h.stateSize);
  } catch (const std::bad_alloc&) {
    inputs_.clear();
    state_.clear();
    return fail(path + ": out of memory");
  }
  if (!readExactly(file.fd, inputs_.data(), inputs_.size()) || !readExactly(file.fd, state_.data(), state_.size())) {
    inputs_.clear();
    state_.clear();
    return fail(path + ": short read");
  }
  capacityFrames_ = h.frameCount;
  // The state buffer is freed after loading, so a loaded record cannot be written again, as
  // writeFile needs state_.
  loaded_ = emulator_.loadState(state_.data(), static_cast<int>(state_.size()), true);
  state_.clear();
  state_.shrink_to_fit();
  if (!loaded_) {
    inputs_.clear();
    capacityFrames_ = 0;
    return fail(path + ": the machine refused the start state: " + vexaLastError());
  }
  return true;
}

// Layout: version, input byte count, frame count, stage, difficulty, main game mode, player2 byte,
// padding, creation time, state size, then the inputs and the state.
std::vector<uint8_t> ReplayRecord::serialize() const {
  const size_t total = static_cast<size_t>(header_.frameCount) * kBytesPerFrame;
  std::vector<uint8_t> out(kFileHeaderSize + total + state_.size(), 0);
  uint8_t* p = out.data();
  put32(p, kVersion);
  put32(p + 4, static_cast<uint32_t>(total));
  put32(p + 8, static_cast<uint32_t>(header_.frameCount));
  put32(p + 12, static_cast<uint32_t>(header_.stage));
  put32(p + 16, static_cast<uint32_t>(header_.difficulty));
  put32(p + 20, static_cast<uint32_t>(header_.mainGameMode));
  p[24] = header_.player2;
  put64(p + 28, static_cast<uint64_t>(header_.creationTime));
  put32(p + 36, static_cast<uint32_t>(state_.size()));
  if (total) std::memcpy(p + kFileHeaderSize, inputs_.data(), total);
  if (!state_.empty()) std::memcpy(p + kFileHeaderSize + total, state_.data(), state_.size());
  return out;
}

bool ReplayRecord::writeFile(std::string* writtenName) {
  if (state_.empty()) return fail("no start state to write");
  const std::vector<uint8_t> bytes = serialize();
  const int64_t t0 = header_.creationTime;
  std::string chosen, error;
  // Attempt i names the file by creationTime plus i minutes, so an existing replay of the same
  // minute pushes the new one to the next free minute.
  auto pathFor = [t0](int i) { return documentsFilePath(fileNameFor(t0 + 60 * int64_t{i})); };
  if (!host::createFileAtomicFirstFree(pathFor, kNameAttempts, bytes.data(), bytes.size(), &chosen, &error)) {
    return fail(error);
  }
  // Keeps only the file name, without the documents directory.
  if (writtenName) *writtenName = chosen.substr(chosen.rfind('/') + 1);
  return true;
}

bool ReplayRecord::storeFrame(int index, const uint8_t* bytes) {
  if (index < 0 || index >= kMaxFrames || !bytes) return false;
  // Capacity doubles from its current size (or the initial one) until it covers index, so a
  // capacity of 1000 with index 2500 grows to 2000, then 4000, capped at kMaxFrames, which still
  // exceeds index.
  if (capacityFrames_ == 0 || index >= capacityFrames_) {
    int64_t capacity = capacityFrames_ == 0 ? kInitialCapacityFrames : capacityFrames_;
    while (index >= capacity) capacity *= 2;
    if (capacity > kMaxFrames) capacity = kMaxFrames;
    try {
      inputs_.resize(static_cast<size_t>(capacity) * kBytesPerFrame, 0);
    } catch (const std::bad_alloc&) {
      return false;
    }
    capacityFrames_ = static_cast<int>(capacity);
  }
  // Skipped frames stay zero-filled and count toward frameCount, so they replay as zero inputs.
  if (index >= header_.frameCount) header_.frameCount = index + 1;
  header_.totalInputBytes = header_.frameCount * kBytesPerFrame;
  std::memcpy(inputs_.data() + static_cast<size_t>(index) * kBytesPerFrame, bytes, kBytesPerFrame);
  return true;
}

bool ReplayRecord::fetchFrame(int index, uint8_t* destination) const {
  if (index < 0 || index >= header_.frameCount || !destination ||
      static_cast<size_t>(index + 1) * kBytesPerFrame > inputs_.size()) {
    return false;
  }
  std::memcpy(destination, inputs_.data() + static_cast<size_t>(index) * kBytesPerFrame, kBytesPerFrame);
  return true;
}

// Local time to the minute as YYYYMMDDhhmm.rec; a fixed all-zero name is used when the conversion
// fails.
std::string ReplayRecord::fileNameFor(int64_t creationTime) {
  const time_t t = static_cast<time_t>(creationTime);
  struct tm local {};
  if (!localtime_r(&t, &local)) return "000000000000.rec";
  char name[64];
  std::snprintf(name, sizeof name, "%04i%02i%02i%02i%02i.rec", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                local.tm_hour, local.tm_min);
  return name;
}
