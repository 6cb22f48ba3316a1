// File work of vexa-run: ROM-set checks, PNG frames, machine-state files, frame checksums.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace vexarun {

// A whole decimal number in [low, high] into out; false for anything else (letters, nothing, out of range).
bool parseWholeNumber(const std::string& text, long long low, long long high, long long& out);

// The part files the loader reads for a set, in its order.
const std::vector<std::string>& romPartNames();

// Checks that every part "<dir>/<set>_<part>" exists and is large enough for what the loader
// and the machine read of it. False with a message naming the file otherwise.
bool checkRomSet(const std::string& dir, const std::string& set, std::string& error);

// Writes a 304 x 224 RGB565 frame as an 8-bit RGB PNG, atomically (temporary file + rename).
bool writePng(const std::string& path, const uint16_t* pixels, int width, int height, std::string& error);

// Reads a PNG written by writePng back into RGB565 (exact for such files). For tests and tools.
bool readPng(const std::string& path, std::vector<uint16_t>& pixels, int& width, int& height, std::string& error);

// Whole-file read and atomic write.
bool readFile(const std::string& path, std::vector<uint8_t>& data, std::string& error);
bool writeFileAtomic(const std::string& path, const void* data, size_t size, std::string& error);

// Streams 16-bit interleaved samples into a WAV file (PCM, little-endian). The samples go to
// a temporary file of its own beside the path (".<name>.XXXXXX") and finish() fills in the sizes and renames it to the path, so the path only ever
// holds a complete file. An unfinished writer removes its temporary file.
class WavWriter {
 public:
  WavWriter() = default;
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;
  ~WavWriter();
  bool open(const std::string& path, int sampleRate, int channels, std::string& error);
  bool append(const int16_t* samples, size_t count, std::string& error);
  bool finish(std::string& error);
  uint64_t samplesWritten() const { return samples_; }
  const std::string& temporaryPath() const { return tmp_; }

 private:
  void abandon();
  std::string path_, tmp_;
  FILE* file_ = nullptr;
  int channels_ = 0;
  uint64_t samples_ = 0;
};

// A WAV file as read back: its format fields and the 16-bit samples. For tests and tools.
struct WavData {
  int format = 0, channels = 0, sampleRate = 0, bitsPerSample = 0, blockAlign = 0;
  uint32_t byteRate = 0;
  std::vector<int16_t> samples;
};
// Reads a RIFF/WAVE file with a "fmt " chunk and 16-bit PCM "data"; false with a reason when the
// file is not one or its chunk sizes do not add up.
bool readWav(const std::string& path, WavData& wav, std::string& error);

// CRC-32 (zlib's) of the frame's pixels, each stored little-endian.
uint32_t frameChecksum(const uint16_t* pixels, size_t count);

}  // namespace vexarun
