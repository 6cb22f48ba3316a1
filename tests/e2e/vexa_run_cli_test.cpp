// The vexa-run executable: PNG goldens, state files across runs, and its error exits.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "run_support.h"

namespace fs = std::filesystem;

namespace {

using e2e::copyStandInSet;
using Result = e2e::RunResult;
Result run(const std::string& args) { return e2e::runVexaRun(args); }

// Splits output on newlines with std::getline, so a trailing newline adds no empty last entry and
// empty output gives an empty vector; the tests count these entries as frames or report lines.
std::vector<std::string> lines(const std::string& s) {
  std::vector<std::string> out;
  std::stringstream ss(s);
  std::string l;
  while (std::getline(ss, l)) out.push_back(l);
  return out;
}

// Each test gets its own scratch directory under the "vexa_cli_" prefix, and path() names files
// inside it, so runs never share state, input or image files.
class VexaRunCli : public e2e::ScratchDirTest {
 protected:
  VexaRunCli() : ScratchDirTest("vexa_cli_") {}
  // The stream is a temporary that closes at the end of the statement, so the file is complete on
  // disk before the next run reads it.
  void writeText(const std::string& name, const std::string& text) { std::ofstream(dir_ / name) << text; }
};

// Each list entry runs vexa-run once and compares its last frame with the checked-in PNG pixel by
// pixel, so any rendering change shows up as a count of differing pixels.
TEST_F(VexaRunCli, FramesMatchThePngGoldens) {
  // goldens.txt: NAME FRAMES INPUT ('-' for none); tests/e2e/regenerate_goldens.sh rewrites them.
  std::ifstream list(std::string(E2E_DATA_DIR) + "/goldens.txt");
  ASSERT_TRUE(list) << "missing goldens.txt";
  std::string line;
  int count = 0;
  while (std::getline(list, line)) {
    // Blank lines and lines starting with '#' are skipped, so the list can hold notes.
    if (line.empty() || line[0] == '#') continue;
    std::stringstream ls(line);
    std::string name, frames, input;
    ls >> name >> frames >> input;
    SCOPED_TRACE(name);
    std::string args = "--frames " + frames + " --png-last " + path(name + ".png");
    if (input != "-") args += " --input " + std::string(E2E_DATA_DIR) + "/" + input;
    Result r = run(args);
    ASSERT_EQ(r.status, 0) << r.output;
    std::vector<uint16_t> got, want;
    int gw, gh, ww, wh;
    std::string error;
    ASSERT_TRUE(vexarun::readPng(path(name + ".png"), got, gw, gh, error)) << error;
    ASSERT_TRUE(vexarun::readPng(std::string(E2E_DATA_DIR) + "/" + name + ".png", want, ww, wh, error)) << error;
    // Width and height are asserted equal first, so the element-wise loop below compares pixels at
    // the same positions.
    ASSERT_EQ(gw, ww);
    ASSERT_EQ(gh, wh);
    size_t diff = 0;
    for (size_t i = 0; i < got.size(); ++i) diff += got[i] != want[i];
    EXPECT_EQ(diff, 0u) << "pixels differ from the golden";
    ++count;
  }
  // At least three goldens must have run, so a missing or emptied list cannot pass silently.
  EXPECT_GE(count, 3);
}

TEST_F(VexaRunCli, ACompressedStateCarriesARunOverAndAnUncompressedOneIsRefused) {
  writeText("first.input", "20-60 right\n45 right+a\n55-70 up+a\n");
  writeText("second.input", "1-10 right\n5-20 up+a\n");  // frames 51-70 of the first run, counted after the load
  // The first run prints one checksum line per frame for all 80 frames and saves the compressed
  // state after frame 50, the point the second run resumes from.
  Result first = run("--frames 80 --checksums --input " + path("first.input") + " --save-at 50:" + path("c.state"));
  // --raw-states applies to every save of the run: make the uncompressed one in a second run.
  Result raw = run("--frames 50 --input " + path("first.input") + " --raw-states --save-state " + path("r.state"));
  ASSERT_EQ(first.status, 0) << first.output;
  ASSERT_EQ(raw.status, 0) << raw.output;
  // The compressed state must be strictly smaller than the uncompressed one of the same moment.
  EXPECT_LT(fs::file_size(path("c.state")), fs::file_size(path("r.state")));
  auto firstLines = lines(first.output);
  ASSERT_EQ(firstLines.size(), 80u);
  Result second = run("--frames 30 --checksums --input " + path("second.input") + " --load-state " + path("c.state"));
  ASSERT_EQ(second.status, 0) << second.output;
  auto secondLines = lines(second.output);
  ASSERT_EQ(secondLines.size(), 30u);
  for (int i = 0; i < 30; ++i) {
    // "frame N crc32 X": compare the checksums of frame 51 + i and frame 1 + i.
    EXPECT_EQ(firstLines[50 + i].substr(firstLines[50 + i].find("crc32")),
              secondLines[i].substr(secondLines[i].find("crc32")))
        << "frame " << 51 + i;
  }
  // An uncompressed state has no check: one with a flipped bit or an overwritten first word would
  // load as if whole, so none is taken, the intact one included.
  std::vector<uint8_t> bytes;
  std::string error;
  ASSERT_TRUE(vexarun::readFile(path("r.state"), bytes, error)) << error;
  auto flipped = bytes;
  // A single bit is flipped partway into the file, leaving its length unchanged.
  flipped[1000] ^= 0x10;
  auto overwritten = bytes;
  overwritten[0] = overwritten[1] = 0x78;
  ASSERT_TRUE(vexarun::writeFileAtomic(path("flipped.state"), flipped.data(), flipped.size(), error)) << error;
  ASSERT_TRUE(vexarun::writeFileAtomic(path("first_word.state"), overwritten.data(), overwritten.size(), error));
  // All three states, the untouched one too, must end with status 1 and print no "crc32" line,
  // which shows that no frame ran.
  for (const char* state : {"r.state", "flipped.state", "first_word.state"}) {
    Result r = run("--frames 1 --checksum --load-state " + path(state));
    EXPECT_EQ(r.status, 1) << state << "\n" << r.output;
    EXPECT_NE(r.output.find("not a compressed state of this machine"), std::string::npos) << state << "\n" << r.output;
    EXPECT_EQ(r.output.find("crc32"), std::string::npos) << state;
  }
}

TEST_F(VexaRunCli, BadRomSetsStatesAndScriptsExitNonZeroWithAClearMessage) {
  fs::path roms = dir_ / "roms";
  fs::create_directories(roms);
  copyStandInSet(roms);
  // A good state is made from the copied set, so the damaged variants below start from a real file
  // of this machine.
  Result ok = run("--roms " + roms.string() + " --frames 2 --save-state " + path("good.state"));
  ASSERT_EQ(ok.status, 0) << ok.output;
  std::vector<uint8_t> good;
  std::string error;
  ASSERT_TRUE(vexarun::readFile(path("good.state"), good, error));
  auto writeBytes = [&](const std::string& name, const std::vector<uint8_t>& data) {
    ASSERT_TRUE(vexarun::writeFileAtomic(path(name), data.data(), data.size(), error)) << error;
  };
  // The first half of a good state's bytes, then a copy with its middle byte inverted, an empty
  // file and 1000 identical bytes: each must be refused with its own message.
  writeBytes("truncated.state", {good.begin(), good.begin() + good.size() / 2});
  auto corrupt = good;
  corrupt[corrupt.size() / 2] ^= 0xFF;
  writeBytes("corrupt.state", corrupt);
  writeBytes("empty.state", {});
  writeBytes("junk.state", std::vector<uint8_t>(1000, 0x41));
  writeText("bad.input", "1 right\n2 sideways\n");
  ASSERT_EQ(mkfifo(path("fifo.state").c_str(), 0600), 0);  // nobody ever writes: a read would block for good
  { std::ofstream(path("sparse.state")); }
  // 2 << 30 is 2147483648 bytes, made by resizing with no data written; the size check must refuse
  // it before any read.
  fs::resize_file(path("sparse.state"), uintmax_t{2} << 30);

  // Each case gives the arguments, the expected exit status and a substring the output must hold;
  // the table uses 2 for bad command-line usage and 1 for failures with files, sets, states or
  // scripts.
  const struct {
    std::string args;
    int status;
    std::string message;
  } kCases[] = {
      {"--roms " + (dir_ / "nowhere").string(), 1, "part \"bios_m68k\" missing"},
      {"--set nosuchset", 1, "ROM set \"nosuchset\": part \"bios_m68k\" missing"},
      {"--load-state " + path("missing.state"), 1, "missing.state"},
      {"--load-state " + path("truncated.state"), 1, "truncated, corrupt or not a compressed state"},
      {"--load-state " + path("corrupt.state"), 1, "truncated, corrupt or not a compressed state"},
      // A damaged compressed state is reported by zlib's verdict, not by a raw retry's length check.
      {"--load-state " + path("corrupt.state"), 1, "not a valid compressed state"},
      {"--load-state " + path("truncated.state"), 1, "not a valid compressed state"},
      {"--load-state " + path("junk.state"), 1, "truncated, corrupt or not a compressed state"},
      {"--load-state " + path("empty.state"), 1, "is empty"},
      // Read as the game reads its states: regular files only, refused by size before any read.
      {"--load-state /dev/zero", 1, "/dev/zero is not a regular file"},
      {"--load-state " + path("fifo.state"), 1, "fifo.state is not a regular file"},
      {"--load-state " + path("sparse.state"), 1, "sparse.state is larger than any machine state"},
      {"--input " + path("bad.input"), 1, "line 2: bad player 1 buttons 'sideways'"},
      {"--frames many", 2, "bad frame count"},
      {"--png-at 10", 2, "--png-at wants N:PATH"},
      {"--frames 5 --save-at 6:" + path("late.state"), 2, "--save-at frame 6 is past the last frame (5)"},
      {"--frames 5 --png-at 3:" + path("a.png") + " --png-at 9:" + path("late.png"), 2,
       "--png-at frame 9 is past the last frame (5)"},
      {"--wobble", 2, "unknown option '--wobble'"},
      {"--wav " + (dir_ / "nowhere" / "x.wav").string(), 1, "cannot write " + (dir_ / "nowhere").string()},
      {"--no-sound --wav " + path("x.wav"), 2, "--wav needs sound"},
      {"--bench --wav " + path("x.wav"), 2, "--wav cannot be combined with --bench"},
  };
  for (const auto& c : kCases) {
    // Cases that start with --frames are run again with their own arguments alone, because an
    // appended "--frames 1" would change the frame count their message depends on, for example
    // "past the last frame (5)".
    Result r = run(c.args + " --frames 1");
    if (c.args.rfind("--frames", 0) == 0) r = run(c.args);
    EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.output;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << c.args << "\n" << r.output;
  }

  // A part missing or shorter than the loader needs, in an otherwise good set.
  const struct {
    const char* part;
    long size;  // -1 removes it
    const char* message;
  } kParts[] = {
      {"game_z80", -1, "part \"game_z80\" missing"},
      {"tiles", -1, "part \"tiles\" missing"},
      {"game_m68k", 0x40000, "part \"game_m68k\" is 262144 bytes, shorter than the 412544 the loader needs"},
      {"zoom_table", 4096, "part \"zoom_table\" is 4096 bytes, shorter"},
  };
  // Each part is copied aside, then removed or shortened, and restored after its run, so every
  // case damages only that one part of an otherwise good set.
  for (const auto& c : kParts) {
    // Files in a set directory are named after the set, "corvane_", followed by the part name.
    fs::path file = roms / (std::string("corvane_") + c.part);
    fs::path keep = dir_ / "keep";
    fs::copy_file(file, keep, fs::copy_options::overwrite_existing);
    if (c.size < 0) {
      fs::remove(file);
    } else {
      fs::resize_file(file, static_cast<uintmax_t>(c.size));
    }
    Result r = run("--roms " + roms.string() + " --frames 1");
    EXPECT_EQ(r.status, 1) << c.part << "\n" << r.output;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << c.part << "\n" << r.output;
    fs::copy_file(keep, file, fs::copy_options::overwrite_existing);
  }
}

// SIGINT or SIGTERM in the middle of a --wav run leaves neither the WAV file nor its temporary.
TEST_F(VexaRunCli, InterruptedWavRunRemovesItsTemporaryFile) {
  for (int sig : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(sig);
    const std::string wav = path("cut.wav"), tmp = wav + ".tmp";
    // The child runs a million frames with rendering off, so it is still writing sound when the
    // signal arrives; if execl fails it ends with _exit(127) and never runs the parent's test
    // code.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      execl(VEXA_RUN_PATH, VEXA_RUN_PATH, "--frames", "1000000", "--no-render", "--wav", wav.c_str(),
            static_cast<char*>(nullptr));
      _exit(127);
    }
    // Wait until the run is writing sound.
    for (int i = 0; i < 1000 && !(fs::exists(tmp) && fs::file_size(tmp) > 44); ++i) usleep(10000);
    ASSERT_TRUE(fs::exists(tmp));
    kill(child, sig);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // The child must die from that very signal, not exit normally, and must leave neither the
    // finished WAV nor its temporary file behind.
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), sig);
    EXPECT_FALSE(fs::exists(tmp));
    EXPECT_FALSE(fs::exists(wav));
  }
}

TEST_F(VexaRunCli, BiosShowsARedBackdropWhenTheGameHeaderIsWrong) {
  fs::path roms = dir_ / "roms";
  fs::create_directories(roms);
  copyStandInSet(roms);
  std::vector<uint8_t> game;
  std::string error;
  ASSERT_TRUE(vexarun::readFile((roms / "corvane_game_m68k").string(), game, error)) << error;
  // Flipping bit 0x20 turns an ASCII capital into lower case, so the header check fails while the
  // file keeps its size.
  game[0x104] ^= 0x20;  // file byte 0x104 is 68000 byte 0x105: "VEXAGAME" becomes "VEXAGaME"
  ASSERT_TRUE(vexarun::writeFileAtomic((roms / "corvane_game_m68k").string(), game.data(), game.size(), error));
  Result r = run("--roms " + roms.string() + " --frames 3 --png-last " + path("nogame.png"));
  ASSERT_EQ(r.status, 0) << r.output;
  std::vector<uint16_t> px;
  int w, h;
  ASSERT_TRUE(vexarun::readPng(path("nogame.png"), px, w, h, error)) << error;
  size_t red = 0;
  // Every pixel of the last frame must equal this one value, so the whole screen is the backdrop,
  // with nothing drawn on it.
  for (uint16_t p : px) red += p == ((30 << 11));  // palette word 0x0F00
  EXPECT_EQ(red, px.size());
}

TEST_F(VexaRunCli, BenchReportsFramesPerSecondAndTheRatioToRealTime) {
  for (const char* extra : {"", " --no-render", " --no-render --no-idle-skip"}) {
    Result r = run(std::string("--bench --frames 30 --repeat 3") + extra);
    ASSERT_EQ(r.status, 0) << r.output;
    auto l = lines(r.output);
    // Exactly four lines: the first names the settings, and the fourth holds the median; the test
    // reads only those two.
    ASSERT_EQ(l.size(), 4u) << r.output;
    // An empty extra leaves rendering on; both non-empty extras contain --no-render.
    EXPECT_NE(l[0].find(*extra ? "rendering skipped" : "rendering on"), std::string::npos) << l[0];
    const bool skipOff = std::string(extra).find("--no-idle-skip") != std::string::npos;
    EXPECT_NE(l[0].find(skipOff ? "idle skip off" : "idle skip on"), std::string::npos) << l[0];
    double fps = 0, ratio = 0;
    ASSERT_EQ(std::sscanf(l[3].c_str(), "bench median of 3: %lf fps, %lf x real time", &fps, &ratio), 2) << l[3];
    EXPECT_GT(fps, 0);
    // The ratio is frames per second divided by the 59.1856 Hz refresh: 591.856 fps must report
    // 10.0, to within 0.01.
    EXPECT_NEAR(ratio, fps / 59.1856, 0.01);
  }
}

}  // namespace
