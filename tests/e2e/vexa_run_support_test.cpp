// vexa-run's input scripts, ROM-set checks, PNG and WAV files.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "input_script.h"
#include "run_support.h"

namespace fs = std::filesystem;
using namespace vexarun;

// Each script line is a frame or an inclusive range, then player 1's buttons, then optionally
// player 2's. Buttons are names joined by '+', or a hex or decimal mask; '-' leaves player 1
// empty, as line "30 - select+b" shows. Frames no line names read as 0 for both players.
TEST(InputScript, ParsesRangesNamesNumbersAndComments) {
  InputScript s;
  std::string error;
  ASSERT_TRUE(s.parse("# comment\n"
                      "10-20 right+a   # held\n"
                      "15 0x108 start\n"
                      "\n"
                      "30 - select+b\n"
                      "40 264\n",
                      error))
      << error;
  // Frames 14 and 16 still read the 10-20 range, so the line for frame 15 replaces both players'
  // input only on that one frame. The 264 on frame 40 is the same mask as 0x108 written in
  // decimal.
  const struct {
    long frame;
    uint32_t p1, p2;
  } kCases[] = {
      {1, 0, 0},          {9, 0, 0},           {10, kRight | kA, 0}, {14, kRight | kA, 0},
      {15, 0x108, kStart},  // later line wins
      {16, kRight | kA, 0}, {20, kRight | kA, 0}, {21, 0, 0},        {30, 0, kSelect | kB},
      {40, 0x108, 0},
  };
  for (const auto& c : kCases) {
    FrameInput in = s.at(c.frame);
    EXPECT_EQ(in.p1, c.p1) << "frame " << c.frame;
    EXPECT_EQ(in.p2, c.p2) << "frame " << c.frame;
  }
}

TEST(InputScript, RefusesMalformedLinesNamingTheLine) {
  const char* kBad[] = {
      "10\n",                 // no buttons
      "x right\n",            // bad frame
      "0 right\n",            // frames start at 1
      "20-10 right\n",        // empty range
      "5 jump\n",             // unknown button
      "5 right+\n",           // dangling '+'
      "5 0x10000\n",          // bits outside the ten keys
      "5 a b c\n",            // too many words
      "5 -1\n",               // negative mask
      "1-2-3 a\n",            // bad range
  };
  for (const char* text : kBad) {
    InputScript s;
    std::string error;
    EXPECT_FALSE(s.parse(std::string("1 a\n") + text, error)) << text;
    EXPECT_NE(error.find("line 2"), std::string::npos) << text << " -> " << error;
  }
  InputScript s;
  std::string error;
  // A script that cannot be opened fails through load, and its error must include the path it
  // tried.
  EXPECT_FALSE(s.load("/nonexistent/script.txt", error));
  EXPECT_NE(error.find("/nonexistent/script.txt"), std::string::npos);
}

class RomSetCheck : public e2e::ScratchDirTest {
 protected:
  RomSetCheck() : ScratchDirTest("vexa_romcheck_") {}
  void SetUp() override {
    ScratchDirTest::SetUp();
    e2e::copyStandInSet(dir_);
  }
  // Cuts the file for one part to the given size in bytes; a part whose file is missing makes
  // resize_file throw.
  void truncate(const std::string& p, uintmax_t size) { fs::resize_file(dir_ / ("corvane_" + p), size); }
};

TEST_F(RomSetCheck, AcceptsTheStandInSetAndNamesEachFault) {
  std::string error;
  // The set name is the prefix of every file name, so "othername" finds none of the copied files.
  // Its error names the BIOS file it looked for.
  ASSERT_TRUE(checkRomSet(dir_, "corvane", error)) << error;
  EXPECT_FALSE(checkRomSet(dir_, "othername", error));
  EXPECT_NE(error.find("othername_bios_m68k"), std::string::npos) << error;
  // "_jap" variants read their base set's files, some with the other BIOS.
  EXPECT_FALSE(checkRomSet(dir_, "sth98_jap", error));
  // The leading '/' and trailing ':' pin the whole file name in the error. This tells
  // "sth98_bios_m68k" apart from the "_jap" BIOS that the next case expects.
  EXPECT_NE(error.find("/sth98_bios_m68k:"), std::string::npos) << error;
  EXPECT_FALSE(checkRomSet(dir_, "sth97_jap", error));
  EXPECT_NE(error.find("/sth97_bios_m68k_jap:"), std::string::npos) << error;
  // A name the ROM-set table does not list is checked under its own name, as the machine reads it.
  EXPECT_FALSE(checkRomSet(dir_, "corvane_jap", error));
  EXPECT_NE(error.find("/corvane_jap_bios_m68k:"), std::string::npos) << error;

  // Each case breaks a single part and gives a piece of text its error must contain. A size of 0
  // still counts as a file that exists but is too short.
  const struct {
    const char* part;
    long size;      // -1: remove the file
    const char* expect;
  } kCases[] = {
      {"tiles", -1, "part \"tiles\" missing"},
      {"game_m68k", 0x1000, "shorter than the 412544"},   // patch sites at 0x64B58/0x64B7E
      {"bios_m68k", 64, "shorter than the 128"},
      {"zoom_table", 65535, "\"zoom_table\" is 65535 bytes, shorter"},
      {"tiles", 200, "not a multiple of 128"},
      {"spr_usage", 128, "\"spr_usage\" is 128 bytes, shorter than the 256"},
      {"gfix_usage", 100, "\"gfix_usage\" is 100 bytes, shorter than the 4096"},
      {"adpcm", 0, "\"adpcm\" is 0 bytes"},
  };
  for (const auto& c : kCases) {
    // SetUp is called again so the whole set is copied back before each case. Otherwise the
    // "tiles" file removed by the first case would still be missing when a later case truncates
    // it.
    SetUp();
    if (c.size < 0) {
      fs::remove(dir_ / (std::string("corvane_") + c.part));
    } else {
      truncate(c.part, static_cast<uintmax_t>(c.size));
    }
    EXPECT_FALSE(checkRomSet(dir_, "corvane", error)) << c.part;
    EXPECT_NE(error.find(c.expect), std::string::npos) << c.part << ": " << error;
  }
}

TEST(Png, RoundTripsRgb565ExactlyAndRefusesOtherFiles) {
  std::vector<uint16_t> px(304 * 224);
  // A multiply and shift of the index fills the pixels with a pattern that is not uniform, so a
  // round trip that loses or swaps any bits would show up in the comparison.
  for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<uint16_t>(i * 2654435761u >> 7);
  fs::path p = fs::temp_directory_path() / ("vexa_png_" + std::to_string(getpid()) + ".png");
  std::string error;
  ASSERT_TRUE(writePng(p, px.data(), 304, 224, error)) << error;
  std::vector<uint16_t> back;
  int w = 0, h = 0;
  ASSERT_TRUE(readPng(p, back, w, h, error)) << error;
  EXPECT_EQ(w, 304);
  EXPECT_EQ(h, 224);
  EXPECT_EQ(back, px);
  // An empty result means the write left no temporary file beside the finished PNG.
  EXPECT_EQ(e2e::temporaryBeside(p), "");

  {
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f << "not a png";
  }
  // Text that is not PNG data, and then an empty file, must both be refused rather than decoded.
  EXPECT_FALSE(readPng(p, back, w, h, error));
  fs::resize_file(p, 0);
  EXPECT_FALSE(readPng(p, back, w, h, error));
  fs::remove(p);
  // Writing into a directory that does not exist fails, and the error names the target path.
  EXPECT_FALSE(writePng("/nonexistent/dir/x.png", px.data(), 304, 224, error));
  EXPECT_NE(error.find("/nonexistent/dir/x.png"), std::string::npos) << error;
}

TEST(Wav, WriterAndReaderRoundTripAndBadFilesAreRefusedWithAReason) {
  fs::path p = fs::temp_directory_path() / ("vexa_wav_" + std::to_string(getpid()) + ".wav");
  // 2000 samples at two channels make 1000 stereo sample frames.
  std::vector<int16_t> samples(2 * 1000);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>(i * 2654435761u >> 9);
  // The extreme values at the start check that the full signed 16-bit range survives the write and
  // the read.
  samples[0] = -32768;
  samples[1] = 32767;
  std::string error;
  {
    WavWriter w;
    ASSERT_TRUE(w.open(p, 44100, 2, error)) << error;
    EXPECT_FALSE(fs::exists(p));  // nothing at the path until the file is complete
    // append counts single samples, not frames: 600 here and 1400 next.
    ASSERT_TRUE(w.append(samples.data(), 600, error)) << error;  // in two pieces
    ASSERT_TRUE(w.append(samples.data() + 600, samples.size() - 600, error)) << error;
    ASSERT_TRUE(w.finish(error)) << error;
  }
  EXPECT_EQ(e2e::temporaryBeside(p), "");
  // The file is a 44-byte header plus 2 bytes for each of the 2000 samples, so 4044 bytes.
  EXPECT_EQ(fs::file_size(p), 44u + 2 * samples.size());
  WavData wav;
  ASSERT_TRUE(readWav(p, wav, error)) << error;
  EXPECT_EQ(wav.format, 1);
  EXPECT_EQ(wav.channels, 2);
  EXPECT_EQ(wav.sampleRate, 44100);
  // The byte rate is 44100 frames per second times 2 channels times 2 bytes, which is 176400. The
  // block align is 4, the size of one stereo frame.
  EXPECT_EQ(wav.byteRate, 44100u * 4);
  EXPECT_EQ(wav.blockAlign, 4);
  EXPECT_EQ(wav.bitsPerSample, 16);
  EXPECT_EQ(wav.samples, samples);

  // An unfinished writer leaves nothing behind, nor does an incomplete sample frame.
  fs::path q = p.string() + "2";
  {
    // This writer goes out of scope without finish, so no file may appear at q.
    WavWriter w;
    ASSERT_TRUE(w.open(q, 44100, 2, error)) << error;
    ASSERT_TRUE(w.append(samples.data(), 10, error));
  }
  EXPECT_FALSE(fs::exists(q));
  EXPECT_EQ(e2e::temporaryBeside(q), "");
  {
    WavWriter w;
    ASSERT_TRUE(w.open(q, 44100, 2, error)) << error;
    // 3 samples is one and a half stereo frames, so finish refuses and leaves no file.
    ASSERT_TRUE(w.append(samples.data(), 3, error));
    EXPECT_FALSE(w.finish(error));
    EXPECT_NE(error.find("incomplete"), std::string::npos) << error;
  }
  EXPECT_FALSE(fs::exists(q));
  EXPECT_EQ(e2e::temporaryBeside(q), "");
  WavWriter w;
  EXPECT_FALSE(w.open("/nonexistent/dir/x.wav", 44100, 2, error));
  EXPECT_NE(error.find("/nonexistent/dir/x.wav"), std::string::npos) << error;

  // The good file's bytes are the base for each damaged copy.
  std::vector<uint8_t> good;
  ASSERT_TRUE(readFile(p, good, error));
  // Returns a copy of the good bytes with the given bytes written over them at offset at.
  auto with = [&](size_t at, std::vector<uint8_t> bytes) {
    auto d = good;
    std::copy(bytes.begin(), bytes.end(), d.begin() + static_cast<long>(at));
    return d;
  };
  // The offsets follow the 44-byte canonical header: 20 is the format tag, 34 the bits per sample,
  // 36 the data chunk id and 40 the data size. 0xFFFF claims more than the 4000 data bytes
  // present. Cutting 4 bytes leaves the RIFF size larger than the file.
  const struct {
    const char* name;
    std::vector<uint8_t> data;
    const char* reason;
  } kBad[] = {
      {"empty", {}, "no RIFF/WAVE header"},
      {"not RIFF", with(0, {'R', 'I', 'F', 'X'}), "no RIFF/WAVE header"},
      {"truncated", {good.begin(), good.end() - 4}, "RIFF size"},
      {"data chunk longer than the file", with(40, {0xFF, 0xFF, 0, 0}), "past the end"},
      {"8-bit", with(34, {8, 0}), "not 16-bit PCM"},
      {"not PCM", with(20, {3, 0}), "not 16-bit PCM"},
      {"half a sample frame", with(40, {0x9E, 0x0F, 0, 0}), "whole number of sample frames"},  // 3998 bytes
      {"no data chunk", with(36, {'d', 'a', 't', 'x'}), "no data chunk"},
  };
  for (const auto& c : kBad) {
    // Each damaged copy is written to q and must be refused with its own reason.
    ASSERT_TRUE(writeFileAtomic(q, c.data.data(), c.data.size(), error)) << error;
    EXPECT_FALSE(readWav(q, wav, error)) << c.name;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
  }
  fs::remove(p);
  fs::remove(q);
}
