// A replay: the machine state at the start of a game plus 16 bytes of player input for every
// frame that followed (player 1's 8-byte input record, then player 2's). Recorded while a game
// runs, written as a ".rec" file into Documents, read back for playback or, header only, for
// the replay list.
//
// ".rec" file, little-endian: u32 version (1); the 40-byte header (i32 total input bytes,
// i32 frameCount, i32 stage, i32 difficulty, i32 main game mode, u8 player-2 flag, 3 zero bytes,
// i64 creation time in seconds since 1970, u32 compressed state size, 4 zero bytes); the
// inputs; the start state compressed as the machine saves it.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

class EmulatorBase;

struct ReplayFileHeader {
  int32_t totalInputBytes = 0;
  int32_t frameCount = 0;
  int32_t stage = 0;
  int32_t difficulty = 0;
  int32_t mainGameMode = 0;
  uint8_t player2 = 0;
  int64_t creationTime = 0;
  uint32_t stateSize = 0;
};

class ReplayRecord {
 public:
  static constexpr uint32_t kVersion = 1;
  static constexpr int kFileHeaderSize = 44;  // version and header
  static constexpr int kBytesPerFrame = 16;
  static constexpr int kInitialCapacityFrames = 512;
  // The header's i32 total holds this many frames at most (about 26 days at 59 Hz).
  static constexpr int32_t kMaxFrames = INT32_MAX / kBytesPerFrame;

  // Starts a recording: frameCount 0, creation time now, and the machine's state taken at once
  // (compressed). Every recording holds 16 bytes per frame; another bytesPerFrame is taken as 16.
  ReplayRecord(EmulatorBase& emulator, int bytesPerFrame, int stage, int difficulty, bool player2,
               int mainGameMode);
  ~ReplayRecord() = default;
  ReplayRecord(const ReplayRecord&) = delete;
  ReplayRecord& operator=(const ReplayRecord&) = delete;

  // Reads the Documents file `name`; with headerOnly the inputs and state are not read and the
  // machine is not touched. See readFile.
  static ReplayRecord* loadFromFile(EmulatorBase& emulator, const std::string& name, bool headerOnly);

  // Reads the file (see the format above) and, unless headerOnly, loads its start state into the
  // machine. A file whose header does not add up (version other than 1, total other than
  // frameCount x 16, sizes past the end of the file or past a compressed state's bound) is
  // refused before anything is allocated from it; a refused state leaves the machine as it was.
  // isLoaded() tells whether the machine took the state; hasHeader() whether the header was
  // read and is sound. False with a reason (lastError) otherwise.
  bool readFile(const std::string& name, bool headerOnly);
  bool readPath(const std::string& path, bool headerOnly);

  // Writes the replay as "YYYYMMDDhhmm.rec" (creation time in local time) into Documents,
  // atomically and never over an existing file: when the minute's name is taken the next free
  // minute is used. False with a reason (lastError) when nothing was written; the name used
  // goes to *writtenName.
  bool writeFile(std::string* writtenName = nullptr);
  // The file's bytes.
  std::vector<uint8_t> serialize() const;

  // Stores one frame's 16 bytes at `index`; frames skipped over read as zero. False (nothing
  // stored) for a negative index, one past kMaxFrames, or when memory runs out.
  bool storeFrame(int index, const uint8_t* bytes);
  // Copies the 16 bytes of frame `index`; false and nothing copied outside 0..frameCount-1.
  bool fetchFrame(int index, uint8_t* destination) const;

  // "%04i%02i%02i%02i%02i.rec" of the time in local time.
  static std::string fileNameFor(int64_t creationTime);

  bool isLoaded() const { return loaded_; }
  bool hasHeader() const { return hasHeader_; }
  int getFrameCount() const { return header_.frameCount; }
  int getStage() const { return header_.stage; }
  int getDifficulty() const { return header_.difficulty; }
  time_t getCreationTime() const { return static_cast<time_t>(header_.creationTime); }
  int getBytesPerFrame() const { return bytesPerFrame_; }
  int getMainGameMode() const { return header_.mainGameMode; }
  bool getPlayer2Flag() const { return header_.player2 != 0; }
  int getCapacityFrames() const { return capacityFrames_; }
  const ReplayFileHeader& getHeader() const { return header_; }
  const std::string& lastError() const { return lastError_; }

  // The largest compressed state a file may carry.
  static uint32_t maxStateSize();

 private:
  explicit ReplayRecord(EmulatorBase& emulator);
  bool fail(const std::string& why);

  EmulatorBase& emulator_;
  std::vector<uint8_t> inputs_;
  ReplayFileHeader header_;
  int capacityFrames_ = 0;
  int bytesPerFrame_ = kBytesPerFrame;
  bool loaded_ = false;
  bool hasHeader_ = false;
  std::vector<uint8_t> state_;
  std::string lastError_;
};
