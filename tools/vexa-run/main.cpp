// vexa-run: boots a ROM set on the emulated machine without a window and runs it.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <limits>
#include <string>
#include <vector>

#include <unistd.h>

#include "audio_system.h"
#include "input_script.h"
#include "rom_path.h"
#include "SaveStateFiles.h"
#include "run_support.h"
#include "sgLog.h"
#include "synctest.h"
#include "vexa_emulator.h"

namespace {

// Frames per second of the real machine. The bench divides its fps by this value, so 118.4 fps
// prints as 2.00 x real time.
constexpr double kRefreshRate = 59.1856;
// Passed to bootRomSet. The WAV header later takes its rate from the capture back end, not from
// this constant.
constexpr int kSampleRate = 44100;

// Printed verbatim by -h and --help, after which the program exits with status 0. Its option list
// matches the branches in parseArgs.
const char* kHelp = R"(Usage: vexa-run [options]

Boots a ROM set on the emulated Vexa machine, runs frames with scripted input and writes frames,
checksums and machine states.

  --roms DIR          folder holding the part files "<set>_<part>" (default: the build's bundle)
  --set NAME          ROM set to boot (default: corvane, the stand-in set)
  --frames N          frames to run after the boot (default 60; 3000 with --bench)
  --input FILE        scripted input, see below
  --png-at N:FILE     write frame N as PNG (repeatable)
  --png-last FILE     write the last frame as PNG
  --png-every N:DIR   write every Nth frame as DIR/frame_NNNNNN.png
  --checksum          print the CRC-32 of the last frame
  --checksums         print the CRC-32 of every frame
  --load-state FILE   load a compressed machine state after the boot, before the first frame
  --save-state FILE   save the machine state after the last frame
  --save-at N:FILE    save the machine state after frame N (repeatable)
  --raw-states        write states uncompressed, for inspection (default: zlib, level 1);
                      --load-state takes compressed states only, as they carry a check
  --no-render         skip all pixel drawing (the machine runs the same)
  --no-sound          do not generate sound samples
  --no-idle-skip      run the 68000's idle loops instruction by instruction instead of skipping
                      them (the machine runs the same, only slower)
  --wav FILE          write the sound of the frames run as a WAV file (16-bit stereo at the
                      machine's sample rate, 44100 Hz): each frame adds the samples the machine
                      made in it (rate / 59 sample frames); the run never waits for sound
  --bench             run the frames as fast as possible; print frames per second and the
                      ratio to real time (59.1856 Hz); add --no-render to bench without drawing
  --repeat R          with --bench: R timed runs, each printed, then their median
  --synctest D        run the frames through the rollback sync test: every D frames (a multiple
                      of 3 from 3 to 27) they are replayed from a saved state and the states'
                      checksums compared; a mismatch prints which frame and exits with status 1
  --verbose           trace lines too (by default only warnings and errors)
  -h, --help          this text

Frames are numbered from 1: frame 1 is the first frame run after the boot (or after the loaded
state). A checksum line reads "frame N crc32 XXXXXXXX" (CRC-32 of the 304 x 224 RGB565 pixels,
each stored little-endian).

Input script: a text file, one entry per line; '#' starts a comment.
  FIRST[-LAST] P1 [P2]
FIRST-LAST is a range of frames (or a single frame). P1 and P2 are the buttons of players 1
and 2 held in those frames: button names joined by '+' (up down left right a b c d start
select), a mask number (0x1 up, 0x2 down, 0x4 left, 0x8 right, 0x100 A, 0x200 B, 0x400 C,
0x800 D, 0x1000 start, 0x2000 select), or '-' for none. A missing P2 means none. Frames the
script does not name have no buttons held; where ranges overlap the later line wins.
Example:
  # hold right for frames 10-40, fire on frame 20, player 2 presses start on frame 50
  10-40 right
  20    right+a
  50    -      start

A state file is loaded as the game loads its own: a regular file, compressed, whose check holds;
anything else (an uncompressed state included) is refused. A missing or malformed
ROM set or state file is reported and vexa-run exits with status 1; bad options exit with 2.
)";

// frames = -1 means "not given"; parseArgs replaces it with 60, or 3000 with --bench. pngAt and
// saveAt map a frame number to every path asked for at that frame. Because the map is ordered,
// rbegin() gives the highest frame requested.
struct Options {
  std::string roms, set = "corvane", inputPath, pngLast, saveState, loadState, wav;
  long frames = -1;
  std::map<long, std::vector<std::string>> pngAt, saveAt;
  long pngEvery = 0;
  std::string pngEveryDir;
  bool checksum = false, checksums = false, rawStates = false, render = true, sound = true, bench = false;
  bool idleSkip = true;
  int repeat = 1;
  int synctest = 0;
};

// Exit status 2 marks bad options; fail below exits with 1 for a missing ROM set, a bad state file
// or a failed write, matching the help text.
[[noreturn]] void usageError(const std::string& msg) {
  std::fprintf(stderr, "vexa-run: %s (see --help)\n", msg.c_str());
  std::exit(2);
}

[[noreturn]] void fail(const std::string& msg) {
  std::fprintf(stderr, "vexa-run: %s\n", msg.c_str());
  std::exit(1);
}

// Accepts a decimal number from minimum up to LONG_MAX and turns anything else into a usage error.
// Example: "--frames -3" fails the minimum of 0, and "--repeat 2x" fails on the stray letter.
long parseCount(const std::string& s, const char* what, long minimum) {
  long long v = 0;
  if (!vexarun::parseWholeNumber(s, minimum, std::numeric_limits<long>::max(), v))
    usageError(std::string("bad ") + what + " '" + s + "'");
  return static_cast<long>(v);
}

// Splits at the first colon, so the path may contain colons itself: "5:a:b.png" gives frame 5 and
// path "a:b.png". A missing colon or an empty path is a usage error, and frame numbers start at 1.
std::pair<long, std::string> parseFrameAndPath(const std::string& s, const char* option) {
  auto colon = s.find(':');
  if (colon == std::string::npos || colon + 1 >= s.size()) usageError(std::string(option) + " wants N:PATH");
  return {parseCount(s.substr(0, colon), "frame number", 1), s.substr(colon + 1)};
}

// Walks argv once. For single-valued options a later occurrence overrides an earlier one, while
// --png-at and --save-at accumulate. The checks after the loop compare options with each other, so
// the order they were given in does not matter.
Options parseArgs(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Takes the next argument by advancing i, so the loop does not see it again as an option.
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) usageError(a + " needs a value");
      return argv[++i];
    };
    if (a == "-h" || a == "--help") {
      std::fputs(kHelp, stdout);
      std::exit(0);
    } else if (a == "--verbose") {
      // Takes effect at once, so trace lines are on before any ROM or state work starts.
      sg2d::sgSetVerboseLogging(true);
    } else if (a == "--roms") {
      o.roms = value();
    } else if (a == "--set") {
      o.set = value();
    } else if (a == "--frames") {
      o.frames = parseCount(value(), "frame count", 0);
    } else if (a == "--input") {
      o.inputPath = value();
    } else if (a == "--png-at") {
      auto [n, p] = parseFrameAndPath(value(), "--png-at");
      o.pngAt[n].push_back(p);
    } else if (a == "--png-last") {
      o.pngLast = value();
    } else if (a == "--png-every") {
      auto [n, p] = parseFrameAndPath(value(), "--png-every");
      // Only the last --png-every given counts.
      o.pngEvery = n;
      o.pngEveryDir = p;
    } else if (a == "--checksum") {
      o.checksum = true;
    } else if (a == "--checksums") {
      o.checksums = true;
    } else if (a == "--load-state") {
      o.loadState = value();
    } else if (a == "--save-state") {
      o.saveState = value();
    } else if (a == "--save-at") {
      auto [n, p] = parseFrameAndPath(value(), "--save-at");
      o.saveAt[n].push_back(p);
    } else if (a == "--raw-states") {
      o.rawStates = true;
    } else if (a == "--no-render") {
      o.render = false;
    } else if (a == "--no-sound") {
      o.sound = false;
    } else if (a == "--no-idle-skip") {
      o.idleSkip = false;
    } else if (a == "--wav") {
      o.wav = value();
    } else if (a == "--bench") {
      o.bench = true;
    } else if (a == "--synctest") {
      o.synctest = static_cast<int>(parseCount(value(), "sync-test distance", 1));
    } else if (a == "--repeat") {
      o.repeat = static_cast<int>(parseCount(value(), "repeat count", 1));
    } else {
      usageError("unknown option '" + a + "'");
    }
  }
  if (o.frames < 0) o.frames = o.bench ? 3000 : 60;
  if (o.bench && o.frames == 0) usageError("--bench needs at least one frame");
  if (!o.wav.empty() && !o.sound) usageError("--wav needs sound: drop --no-sound");
  if (!o.wav.empty() && o.bench) usageError("--wav cannot be combined with --bench");
  // A frame the run never reaches would silently write nothing.
  for (const auto* at : {&o.pngAt, &o.saveAt}) {
    // Only the highest requested frame needs checking. Example: "--frames 60 --png-at 61:x.png" is
    // rejected before anything runs.
    if (!at->empty() && at->rbegin()->first > o.frames) {
      usageError(std::string(at == &o.pngAt ? "--png-at" : "--save-at") + " frame " +
                 std::to_string(at->rbegin()->first) + " is past the last frame (" + std::to_string(o.frames) + ")");
    }
  }
  return o;
}

// The directory is --roms if given, otherwise the bundle directory. getBundleRomDir hands back a
// malloc'd string, which is freed here, and a null result becomes an empty directory. checkRomSet
// runs before booting, so a missing or short part is reported by file name.
void boot(VexaEmulator& emu, const Options& o) {
  std::string dir = o.roms;
  if (dir.empty()) {
    char* d = getBundleRomDir();
    dir = d ? d : "";
    std::free(d);
  }
  std::string error;
  if (!vexarun::checkRomSet(dir, o.set, error)) fail(error);
  if (emu.bootRomSet(o.set.c_str(), kSampleRate) != 0) {
    fail("cannot boot ROM set \"" + o.set + "\" from " + dir + ": " + vexaLastError());
  }
}

void saveStateFile(VexaEmulator& emu, const std::string& path, bool raw) {
  // getStateSize gives the buffer size. size is passed in as the buffer's capacity and comes back
  // as the bytes actually written, which may be fewer once compressed.
  std::vector<uint8_t> buf(static_cast<size_t>(emu.getStateSize()));
  int size = static_cast<int>(buf.size());
  if (!emu.saveState(buf.data(), &size, !raw)) fail("cannot save the machine state to " + path);
  std::string error;
  // Written through a temporary and a rename, so an existing state file is replaced only when the
  // new one is complete.
  if (!vexarun::writeFileAtomic(path, buf.data(), static_cast<size_t>(size), error)) fail(error);
}

void loadStateFile(VexaEmulator& emu, const std::string& path) {
  // The game's own reader: a regular file within a compressed state's bound, whose stream checks
  // out. An uncompressed state has no check that would catch a damaged one, so it is refused.
  std::string error;
  if (loadStateFromPath(emu, path, &error)) return;
  // The emulator's own last error is appended in parentheses when it has one.
  const std::string why = vexaLastError();
  fail("state file: " + error + (why.empty() ? "" : " (" + why + ")"));
}

// The WAV file being written, removed when SIGINT or SIGTERM ends the run before it is complete.
char g_wavTemporary[4096];
// Unlinks the partial file, restores the default action and raises the signal again. The process
// then ends with the signal's usual status instead of returning into the interrupted run.
extern "C" void removeWavAndDie(int sig) {
  if (g_wavTemporary[0]) unlink(g_wavTemporary);
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

void removeWavOnInterrupt(const std::string& temporary) {
  // Paths longer than the buffer are cut short by snprintf.
  std::snprintf(g_wavTemporary, sizeof g_wavTemporary, "%s", temporary.c_str());
  struct sigaction sa {};
  sa.sa_handler = removeWavAndDie;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
}

// No buttons are set and no sound is captured: the third argument is false. Only the frames are
// timed, not boot or state loading. Returns frames per second.
double runBench(VexaEmulator& emu, const Options& o) {
  auto start = std::chrono::steady_clock::now();
  for (long f = 0; f < o.frames; ++f) emu.runFrame(o.render, o.sound, false);
  std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  return static_cast<double>(o.frames) / elapsed.count();
}

}  // namespace

int main(int argc, char** argv) {
  Options o = parseArgs(argc, argv);
  // boot() checks o.roms itself; the bundle directory is set here as well, since bootRomSet
  // receives only the set name.
  if (!o.roms.empty()) setBundleRomDir(o.roms.c_str());

  vexarun::InputScript script;
  std::string error;
  // The script is loaded before booting, so a bad script fails before any emulation. Without
  // --input the default-constructed script is used.
  if (!o.inputPath.empty() && !script.load(o.inputPath, error)) fail(error);

  static VexaEmulator emu;
  vexaSetIdleSkip(o.idleSkip);

  if (o.bench) {
    std::vector<double> fps;
    // Every repeat boots again and reloads the state, so each timed run starts from the same
    // machine state.
    for (int r = 0; r < o.repeat; ++r) {
      boot(emu, o);
      if (!o.loadState.empty()) loadStateFile(emu, o.loadState);
      double v = runBench(emu, o);
      fps.push_back(v);
      std::printf("bench: %ld frames, rendering %s, idle skip %s: %.1f fps, %.2f x real time\n", o.frames,
                  o.render ? "on" : "skipped", o.idleSkip ? "on" : "off", v, v / kRefreshRate);
    }
    if (o.repeat > 1) {
      std::vector<double> s = fps;
      std::sort(s.begin(), s.end());
      // Taken from a sorted copy: the middle value for an odd count, the mean of the two middle
      // values for an even count. Example: 110, 120, 115 gives 115; 100, 110, 120, 130 gives 115.
      double median = s.size() % 2 ? s[s.size() / 2] : (s[s.size() / 2 - 1] + s[s.size() / 2]) / 2;
      std::printf("bench median of %d: %.1f fps, %.2f x real time\n", o.repeat, median, median / kRefreshRate);
    }
    return 0;
  }

  boot(emu, o);
  if (!o.loadState.empty()) loadStateFile(emu, o.loadState);
  // The sync test's return value becomes the exit status. In this path the PNG, checksum,
  // save-state and WAV options are not applied.
  if (o.synctest) return vexarun::runSyncTest(emu, o.frames, o.synctest, script);

  // Sound goes to the capture back end, which never waits: with --wav its sink takes each frame's
  // samples as soon as they are made; without, the samples are generated and not kept.
  AudioSystemCapture<short>& capture = vexaAudioCapture();
  static vexarun::WavWriter wav;  // static: an exit on failure still removes its temporary file
  std::string wavError;
  const bool wantWav = !o.wav.empty();
  if (wantWav) {
    // The WAV can only be written when the capture back end is the active sound output and has
    // been set up.
    if (&vexaAudioOutput() != &capture || !capture.isSetUp()) fail("no sound output to capture");
    // The ring starts with silence that no frame made: drop it.
    std::vector<short> prefill(static_cast<size_t>(capture.fill()));
    // Taking out what the ring already holds empties it, so the WAV starts with the first frame's
    // samples.
    if (!prefill.empty()) capture.audio_take(prefill.data(), static_cast<int>(prefill.size()));
    if (!wav.open(o.wav, capture.sampleRate(), capture.channels(), wavError)) fail(wavError);
    removeWavOnInterrupt(wav.temporaryPath());
    // The sink captures wavError by reference. After the first failed append it stops writing, and
    // the frame loop sees the error after that frame.
    capture.setSink([&](const short* s, size_t n) {
      if (wavError.empty()) wav.append(s, n, wavError);
    });
  }
  // Baseline for the end of the run: any rise in dropped samples means the ring lost sound, and
  // the WAV is refused.
  const uint64_t droppedBefore = capture.droppedSamples();

  std::vector<uint16_t> frame(static_cast<size_t>(kVexaFrameWidth) * kVexaFrameHeight);
  auto writeFrame = [&](const std::string& path) {
    std::string err;
    if (!vexarun::writePng(path, frame.data(), kVexaFrameWidth, kVexaFrameHeight, err)) fail(err);
  };
  for (long f = 1; f <= o.frames; ++f) {
    // The buttons are set before runFrame, so they apply to frame f. Frame numbers start at 1, as
    // the script's do.
    vexarun::FrameInput in = script.at(f);
    emu.setPlayerButtons(1, in.p1);
    emu.setPlayerButtons(2, in.p2);
    if (emu.runFrame(o.render, o.sound, wantWav) != 0) fail(std::string("the machine stopped: ") + vexaLastError());
    if (!wavError.empty()) fail(wavError);
    emu.copyFrame(frame.data(), kVexaFrameWidth);
    if (o.checksums || (o.checksum && f == o.frames)) {
      std::printf("frame %ld crc32 %08x\n", f, vexarun::frameChecksum(frame.data(), frame.size()));
    }
    if (auto it = o.pngAt.find(f); it != o.pngAt.end()) {
      for (const auto& p : it->second) writeFrame(p);
    }
    // Example: "--png-every 30:out" writes out/frame_000030.png, out/frame_000060.png and so on.
    // The 32-byte buffer holds the name for any long frame number.
    if (o.pngEvery > 0 && f % o.pngEvery == 0) {
      char name[32];
      std::snprintf(name, sizeof name, "/frame_%06ld.png", f);
      writeFrame(o.pngEveryDir + name);
    }
    if (f == o.frames && !o.pngLast.empty()) writeFrame(o.pngLast);
    // States are saved after the frame's PNGs and checksum, so a state saved at frame N matches
    // frame N's picture.
    if (auto it = o.saveAt.find(f); it != o.saveAt.end()) {
      for (const auto& p : it->second) saveStateFile(emu, p, o.rawStates);
    }
  }
  // With --frames 0 the loop never runs, so --png-last writes the frame as it stands after the
  // boot or the loaded state.
  if (o.frames == 0 && !o.pngLast.empty()) {
    emu.copyFrame(frame.data(), kVexaFrameWidth);
    writeFrame(o.pngLast);
  }
  if (!o.saveState.empty()) saveStateFile(emu, o.saveState, o.rawStates);
  if (wantWav) {
    // Hands on samples still held in the ring. The sink is then cleared so that no later sound
    // reaches the writer or wavError.
    capture.drainToSink();
    capture.setSink(nullptr);
    if (!wavError.empty()) fail(wavError);
    if (capture.droppedSamples() != droppedBefore) fail("sound samples were lost: " + o.wav + " not written");
    // Until finish renames the temporary, the path given to --wav is left as it was.
    if (!wav.finish(wavError)) fail(wavError);
  }
  return 0;
}
