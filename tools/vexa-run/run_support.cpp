/*
 * Checks ROM-set part files against per-part size rules, converts RGB565 frames to and from 8-bit
 * RGB PNG, checksums frames with zlib's CRC-32, and streams 16-bit sound into WAV files and reads
 * them back. Every file written goes to a temporary first and is then renamed over the target:
 * PNGs and states through sgWriteFileAtomically, WAV files through closeAndRename. WavWriter is
 * used as open, then any number of append calls, then finish; a failed write or size check
 * abandons the temporary, and the destructor removes one never finished. readPng and readWav read
 * back exactly what writePng and WavWriter produce.
 */
#include "run_support.h"

#include <png.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "SGAtomicFile.h"
#include "vexa_romset_table.h"

namespace vexarun {

// Base 10, and the whole string must be consumed: "12x" and "1e3" fail at the stray character.
// strtoll skips leading whitespace and takes a sign, so " 7" and "+7" pass. Overflow sets ERANGE
// and is rejected like any value outside [low, high].
bool parseWholeNumber(const std::string& text, long long low, long long high, long long& out) {
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || v < low || v > high) return false;
  out = v;
  return true;
}

namespace {

// One entry per part file: the name doubles as the file suffix, and minimum and multiple are
// checked against the file's size in bytes.
struct PartRule {
  const char* name;
  long minimum;   // bytes the loader and the machine read at least
  long multiple;  // size must be a multiple of this (1: any)
};

// Minimums: the BIOS and program hold the 128 bytes of vectors the loader swaps, the program
// also the two patched words of "corvane"; the zoom table is a full 256 x 256; graphics parts
// hold at least one tile; usage tables are checked against their tile parts below.
const PartRule kRules[] = {
    {"bios_m68k", 128, 2},  {"bios_sfix", 32, 32},   {"zoom_table", 65536, 1}, {"game_m68k", 128, 2},
    {"game_z80", 1, 1},     {"game_sfix", 32, 32},   {"tiles", 128, 128},      {"adpcm", 1, 1},
    {"spr_usage", 4, 4},    {"gfix_usage", 1, 1},
};

// Reads errno at the moment of the call, so it must run right after the call that failed, before
// anything else can overwrite errno.
std::string errnoText() { return std::strerror(errno); }

// Flushes and closes `f` (`ok`: whether the writes before went well), then renames `tmp` over
// `path`; on any failure the temporary file is removed and `path` is left as it was.
bool closeAndRename(FILE* f, bool ok, const std::string& tmp, const std::string& path, std::string& error) {
  // The fflush and fclose calls sit on the left of &&, so both run even when the writes already
  // failed; the file is closed on every path. rename replaces path in one step, so a reader sees
  // either the old file or the complete new one.
  ok = (std::fflush(f) == 0) && ok;
  ok = (std::fclose(f) == 0) && ok;
  if (!ok || std::rename(tmp.c_str(), path.c_str()) != 0) {
    error = "cannot write " + path + ": " + errnoText();
    std::remove(tmp.c_str());
    return false;
  }
  return true;
}

}  // namespace

// Built once, in kRules order, on the first call; the static is initialised exactly once even if
// several threads call at the same time.
const std::vector<std::string>& romPartNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> v;
    for (const auto& r : kRules) v.push_back(r.name);
    return v;
  }();
  return names;
}

bool checkRomSet(const std::string& dir, const std::string& set, std::string& error) {
  std::string base = dir;
  // With an empty dir, base stays empty and the paths are relative to the working directory, e.g.
  // "<set>_tiles".
  if (!base.empty() && base.back() != '/') base += '/';
  // The machine's ROM-set table says which files a set reads (variants read their base set's, some
  // with the other BIOS) and how long its program must be for the words patched into it. A set
  // the table does not list is checked under its own name.
  const vexa_romsets::RomSetEntry* entry = vexa_romsets::find(set.c_str());
  // A set listed in the table reads the files of its fileBase; an unlisted set uses its own name
  // and gets no program-size check beyond the rule minimum.
  const std::string fileSet = entry ? entry->fileBase : set;
  const bool japBios = entry && entry->japBios;
  // sizes[i] follows kRules order, and the usage checks below read it by index: 5 is game_sfix, 6
  // tiles, 8 spr_usage and 9 gfix_usage. Reordering kRules means changing those indices as well.
  long sizes[sizeof(kRules) / sizeof(kRules[0])] = {};
  for (size_t i = 0; i < sizeof(kRules) / sizeof(kRules[0]); ++i) {
    const PartRule& r = kRules[i];
    // Only the first part, bios_m68k, is swapped, and only for sets the table marks as using the
    // other BIOS.
    std::string partName = (japBios && i == 0) ? "bios_m68k_jap" : r.name;
    std::string path = base + fileSet + "_" + partName;
    struct stat st {};
    // stat follows symbolic links, so a link that points to a regular file passes the S_ISREG
    // check.
    if (stat(path.c_str(), &st) != 0) {
      error = "ROM set \"" + set + "\": part \"" + partName + "\" missing (" + path + ": " + errnoText() + ")";
      return false;
    }
    if (!S_ISREG(st.st_mode)) {
      error = "ROM set \"" + set + "\": part \"" + r.name + "\" is not a regular file (" + path + ")";
      return false;
    }
    long minimum = r.minimum;
    // The table's program minimum can only raise the limit: std::max keeps the 128-byte floor for
    // the vectors.
    if (entry && std::strcmp(r.name, "game_m68k") == 0)
      minimum = std::max(minimum, static_cast<long>(vexa_romsets::programMinimum(*entry)));
    if (st.st_size < minimum) {
      error = "ROM set \"" + set + "\": part \"" + r.name + "\" is " + std::to_string(st.st_size) +
              " bytes, shorter than the " + std::to_string(minimum) + " the loader needs (" + path + ")";
      return false;
    }
    if (st.st_size % r.multiple != 0) {
      error = "ROM set \"" + set + "\": part \"" + r.name + "\" is " + std::to_string(st.st_size) +
              " bytes, not a multiple of " + std::to_string(r.multiple) + " (" + path + ")";
      return false;
    }
    sizes[i] = static_cast<long>(st.st_size);
  }
  // Usage tables must cover their tiles: 2 bits per sprite tile, 1 byte per cartridge fix tile.
  long spriteTiles = sizes[6] / 128, fixTiles = sizes[5] / 32;
  // Four sprite tiles share one usage byte. Example: tiles of 1280 bytes give 10 tiles, which need
  // (10 + 3) / 4 = 3 bytes; a 4-byte spr_usage covers 16. For the fix tiles, a 320-byte game_sfix
  // gives 10 tiles, so gfix_usage needs at least 10 bytes.
  if (sizes[8] * 4 < spriteTiles) {
    error = "ROM set \"" + set + "\": part \"spr_usage\" is " + std::to_string(sizes[8]) + " bytes, shorter than the " +
            std::to_string((spriteTiles + 3) / 4) + " its " + std::to_string(spriteTiles) + " sprite tiles need";
    return false;
  }
  if (sizes[9] < fixTiles) {
    error = "ROM set \"" + set + "\": part \"gfix_usage\" is " + std::to_string(sizes[9]) + " bytes, shorter than the " +
            std::to_string(fixTiles) + " its fix tiles need";
    return false;
  }
  return true;
}

bool readFile(const std::string& path, std::vector<uint8_t>& data, std::string& error) {
  // The unique_ptr with fclose as its deleter closes the file on every return path.
  std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "rb"), std::fclose);
  if (!f) {
    error = "cannot open " + path + ": " + errnoText();
    return false;
  }
  data.clear();
  uint8_t buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f.get())) > 0) data.insert(data.end(), buf, buf + n);
  if (std::ferror(f.get())) {
    error = "cannot read " + path + ": " + errnoText();
    return false;
  }
  return true;
}

bool writeFileAtomic(const std::string& path, const void* data, size_t size, std::string& error) {
  return sg2d::sgWriteFileAtomically(path, data, size, &error);
}

namespace {
// libpng's write callback: it appends each piece to the vector passed to png_set_write_fn. The
// whole PNG is built in memory, so the file can be written in one atomic step. Nothing is buffered
// here, which is why pngFlush does nothing.
void pngToVector(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}
void pngFlush(png_structp) {}

// Read cursor into a PNG already in memory: data is the whole file and pos is the next byte to
// hand to libpng.
struct PngReader {
  const std::vector<uint8_t>* data;
  size_t pos;
};
void pngFromVector(png_structp png, png_bytep out, png_size_t length) {
  auto* r = static_cast<PngReader*>(png_get_io_ptr(png));
  // png_error does not return; it jumps back to readPng's setjmp. A truncated file therefore ends
  // as a decode error and is never read past its end.
  if (r->pos + length > r->data->size()) png_error(png, "truncated PNG");
  std::memcpy(out, r->data->data() + r->pos, length);
  r->pos += length;
}
}  // namespace

bool writePng(const std::string& path, const uint16_t* pixels, int width, int height, std::string& error) {
  std::vector<uint8_t> encoded;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    error = "cannot set up the PNG encoder";
    return false;
  }
  std::vector<uint8_t> row(static_cast<size_t>(width) * 3);
  // Any libpng error raised while encoding jumps back here. The structs are freed and false is
  // returned before path has been touched.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    error = "cannot encode PNG " + path;
    return false;
  }
  png_set_write_fn(png, &encoded, pngToVector, pngFlush);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint16_t p = pixels[static_cast<size_t>(y) * width + x];
      // The top bits are copied into the low bits so that 0 maps to 0 and full scale to 255.
      // Examples: r = 31 gives 248 | 7 = 255, g = 63 gives 252 | 3 = 255, and r = 16 gives 128 | 4
      // = 132.
      unsigned r = p >> 11, g = (p >> 5) & 0x3F, b = p & 0x1F;
      row[3 * x + 0] = static_cast<uint8_t>((r << 3) | (r >> 2));
      row[3 * x + 1] = static_cast<uint8_t>((g << 2) | (g >> 4));
      row[3 * x + 2] = static_cast<uint8_t>((b << 3) | (b >> 2));
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return writeFileAtomic(path, encoded.data(), encoded.size(), error);
}

bool readPng(const std::string& path, std::vector<uint16_t>& pixels, int& width, int& height, std::string& error) {
  std::vector<uint8_t> data;
  if (!readFile(path, data, error)) return false;
  // The 8-byte PNG signature is checked before libpng is set up, so a file of another kind gets a
  // clear message.
  if (data.size() < 8 || png_sig_cmp(data.data(), 0, 8) != 0) {
    error = path + " is not a PNG file";
    return false;
  }
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    error = "cannot set up the PNG decoder";
    return false;
  }
  PngReader reader{&data, 0};
  std::vector<uint8_t> row;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    error = "cannot decode PNG " + path;
    return false;
  }
  png_set_read_fn(png, &reader, pngFromVector);
  png_read_info(png, info);
  // Only 8-bit RGB without interlacing is accepted, which is the format writePng produces. Any
  // other format is refused here rather than converted.
  if (png_get_color_type(png, info) != PNG_COLOR_TYPE_RGB || png_get_bit_depth(png, info) != 8 ||
      png_get_interlace_type(png, info) != PNG_INTERLACE_NONE) {
    png_destroy_read_struct(&png, &info, nullptr);
    error = path + " is not an 8-bit RGB PNG";
    return false;
  }
  width = static_cast<int>(png_get_image_width(png, info));
  height = static_cast<int>(png_get_image_height(png, info));
  pixels.assign(static_cast<size_t>(width) * height, 0);
  row.resize(static_cast<size_t>(width) * 3);
  for (int y = 0; y < height; ++y) {
    png_read_row(png, row.data(), nullptr);
    for (int x = 0; x < width; ++x) {
      // Dropping the low bits undoes writePng's expansion exactly, because the copied bits sit
      // below the shift: 132 >> 3 = 16 gives back the original red.
      unsigned r = row[3 * x] >> 3, g = row[3 * x + 1] >> 2, b = row[3 * x + 2] >> 3;
      pixels[static_cast<size_t>(y) * width + x] = static_cast<uint16_t>((r << 11) | (g << 5) | b);
    }
  }
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

// Each pixel is laid out low byte first before the CRC is taken, so the checksum does not depend
// on the host's byte order. A 304 x 224 frame becomes 136192 bytes, and the CRC is zlib's crc32
// with a starting value of 0.
uint32_t frameChecksum(const uint16_t* pixels, size_t count) {
  std::vector<uint8_t> bytes(count * 2);
  for (size_t i = 0; i < count; ++i) {
    bytes[2 * i] = static_cast<uint8_t>(pixels[i]);
    bytes[2 * i + 1] = static_cast<uint8_t>(pixels[i] >> 8);
  }
  return static_cast<uint32_t>(crc32(0L, bytes.data(), static_cast<uInt>(bytes.size())));
}

}  // namespace vexarun

namespace vexarun {
namespace {
// 12 bytes of RIFF header, a 24-byte "fmt " chunk and the 8-byte "data" chunk header; the sample
// bytes start right after them.
constexpr size_t kWavHeader = 44;

// Writes the low `bytes` bytes of v, least significant first; getLe reads them back the same way.
void putLe(uint8_t* p, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t getLe(const uint8_t* p, int bytes) {
  uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) v |= static_cast<uint32_t>(p[i]) << (8 * i);
  return v;
}
}  // namespace

// A writer destroyed without a successful finish removes its temporary file, so no partial WAV is
// left behind.
WavWriter::~WavWriter() { abandon(); }

// Does nothing once file_ is null. finish clears file_ before renaming, so a completed file is
// never removed here.
void WavWriter::abandon() {
  if (file_) {
    std::fclose(file_);
    file_ = nullptr;
    std::remove(tmp_.c_str());
  }
}

bool WavWriter::open(const std::string& path, int sampleRate, int channels, std::string& error) {
  // Drops any file already open, so one writer can be opened again for a new path.
  abandon();
  if (sampleRate <= 0 || channels <= 0) {
    error = "cannot write " + path + ": no sample rate or channels";
    return false;
  }
  path_ = path;
  channels_ = channels;
  samples_ = 0;
  // The temporary's name is stored in tmp_ even if fdopen then fails, so the descriptor can be
  // closed and the file unlinked.
  const int fd = sg2d::sgCreateTemporaryBeside(path, tmp_);
  file_ = fd < 0 ? nullptr : ::fdopen(fd, "wb");
  if (!file_) {
    if (fd >= 0) {
      ::close(fd);
      ::unlink(tmp_.c_str());
    }
    error = "cannot write " + path + ": " + errnoText();
    return false;
  }
  uint8_t h[kWavHeader] = {};
  std::memcpy(h, "RIFF", 4);
  // 36 is the RIFF size with no data yet. The byte rate is rate x channels x 2, e.g. 44100 x 2 x 2
  // = 176400, and the block is channels x 2 = 4 bytes for stereo.
  putLe(h + 4, 36, 4);  // sizes filled in by finish()
  std::memcpy(h + 8, "WAVEfmt ", 8);
  putLe(h + 16, 16, 4);
  putLe(h + 20, 1, 2);  // PCM
  putLe(h + 22, static_cast<uint32_t>(channels), 2);
  putLe(h + 24, static_cast<uint32_t>(sampleRate), 4);
  putLe(h + 28, static_cast<uint32_t>(sampleRate) * static_cast<uint32_t>(channels) * 2, 4);
  putLe(h + 32, static_cast<uint32_t>(channels) * 2, 2);
  putLe(h + 34, 16, 2);
  std::memcpy(h + 36, "data", 4);
  if (std::fwrite(h, 1, sizeof h, file_) != sizeof h) {
    error = "cannot write " + tmp_ + ": " + errnoText();
    abandon();
    return false;
  }
  return true;
}

bool WavWriter::append(const int16_t* samples, size_t count, std::string& error) {
  if (!file_) {
    error = "no WAV file open";
    return false;
  }
  if (count == 0) return true;
  // The RIFF sizes are 32-bit: the data must stay below 4 GB.
  if ((samples_ + count) * 2 > 0xFFFFFFFFull - kWavHeader) {
    error = "cannot write " + path_ + ": the sound is longer than a WAV file can hold";
    abandon();
    return false;
  }
  std::vector<uint8_t> bytes(count * 2);
  // Each sample is stored low byte first whatever the host's byte order, as WAV requires.
  for (size_t i = 0; i < count; ++i) putLe(&bytes[2 * i], static_cast<uint16_t>(samples[i]), 2);
  if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) {
    error = "cannot write " + tmp_ + ": " + errnoText();
    abandon();
    return false;
  }
  samples_ += count;
  return true;
}

bool WavWriter::finish(std::string& error) {
  if (!file_) {
    error = "no WAV file open";
    return false;
  }
  // Samples are interleaved, so the total must be a whole number of sample frames: 7 samples in
  // stereo are rejected.
  if (samples_ % static_cast<uint64_t>(channels_) != 0) {
    error = "cannot write " + path_ + ": a sample frame is incomplete";
    abandon();
    return false;
  }
  uint8_t sizes[4];
  // The RIFF size at offset 4 is the file length less 8, i.e. dataBytes + 36; the data size goes
  // at offset 40. append's limit guarantees both fit in 32 bits.
  const uint32_t dataBytes = static_cast<uint32_t>(samples_ * 2);
  bool ok = true;
  putLe(sizes, dataBytes + 36, 4);
  ok = ok && std::fseek(file_, 4, SEEK_SET) == 0 && std::fwrite(sizes, 1, 4, file_) == 4;
  putLe(sizes, dataBytes, 4);
  ok = ok && std::fseek(file_, 40, SEEK_SET) == 0 && std::fwrite(sizes, 1, 4, file_) == 4;
  // file_ is cleared before closing, so the writer holds no file whatever the outcome. On failure
  // closeAndRename removes the temporary itself.
  FILE* f = file_;
  file_ = nullptr;
  return closeAndRename(f, ok, tmp_, path_, error);
}

bool readWav(const std::string& path, WavData& wav, std::string& error) {
  std::vector<uint8_t> d;
  if (!readFile(path, d, error)) return false;
  auto bad = [&](const std::string& why) {
    error = path + " is not a valid WAV file: " + why;
    return false;
  };
  if (d.size() < 12 || std::memcmp(d.data(), "RIFF", 4) != 0 || std::memcmp(d.data() + 8, "WAVE", 4) != 0) {
    return bad("no RIFF/WAVE header");
  }
  // The declared RIFF size must match the file exactly, which catches both truncated files and
  // files with bytes added.
  if (getLe(&d[4], 4) != d.size() - 8) return bad("the RIFF size is not the file size less 8");
  wav = WavData{};
  bool haveFmt = false, haveData = false;
  size_t pos = 12;
  // The chunks are walked in order. Chunks other than "fmt " and "data" are skipped, a later "fmt
  // " replaces an earlier one, and each step includes the pad byte after a body of odd length.
  while (pos + 8 <= d.size()) {
    const uint32_t size = getLe(&d[pos + 4], 4);
    // The check is written as a subtraction so it cannot overflow. The loop condition already
    // ensures that pos + 8 does not exceed the file size.
    if (size > d.size() - pos - 8) return bad("a chunk runs past the end of the file");
    const uint8_t* body = &d[pos + 8];
    if (std::memcmp(&d[pos], "fmt ", 4) == 0) {
      if (size < 16) return bad("the format chunk is too short");
      wav.format = static_cast<int>(getLe(body, 2));
      wav.channels = static_cast<int>(getLe(body + 2, 2));
      wav.sampleRate = static_cast<int>(getLe(body + 4, 4));
      wav.byteRate = getLe(body + 8, 4);
      wav.blockAlign = static_cast<int>(getLe(body + 12, 2));
      wav.bitsPerSample = static_cast<int>(getLe(body + 14, 2));
      haveFmt = true;
    } else if (std::memcmp(&d[pos], "data", 4) == 0) {
      if (!haveFmt) return bad("the data chunk comes before the format chunk");
      if (wav.format != 1 || wav.bitsPerSample != 16) return bad("not 16-bit PCM");
      if (wav.blockAlign <= 0 || size % static_cast<uint32_t>(wav.blockAlign) != 0) {
        return bad("the data is not a whole number of sample frames");
      }
      // Every sample is 2 bytes. The block-align check above guarantees the data splits into whole
      // sample frames.
      wav.samples.resize(size / 2);
      for (size_t i = 0; i < wav.samples.size(); ++i) {
        wav.samples[i] = static_cast<int16_t>(getLe(body + 2 * i, 2));
      }
      haveData = true;
    }
    pos += 8 + size + (size & 1);
  }
  // A leftover of 1 to 7 bytes, too short to hold another chunk header, is reported as trailing
  // bytes.
  if (pos < d.size()) return bad("trailing bytes after the last chunk");
  if (!haveFmt || !haveData) return bad(haveFmt ? "no data chunk" : "no format chunk");
  return true;
}

}  // namespace vexarun
