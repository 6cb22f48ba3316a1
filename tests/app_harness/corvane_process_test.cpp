// The real corvane binary as a child process: the machine's sound reaches the sound device, and losing
// the display ends the program in order.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../held_lock.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

std::string readText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A child with its own environment changes; stdout and stderr go to `log`. Killed if still running. With a
// `user`, it runs as that user (the test runs as root) and nothing else. With `ignored`, it starts with that
// signal ignored, as nohup starts a program.
class Child {
 public:
  Child(const std::vector<std::string>& argv, const std::vector<std::string>& env, const fs::path& log,
        uid_t user = 0, int ignored = 0) {
    const pid_t parent = ::getpid();
    pid_ = ::fork();
    if (pid_ != 0) return;
    // The program goes with the test when the test dies (a crash, a sanitizer's abort) instead of running on.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(127);
    // The signals that end it arrive as they would from a terminal, even when the test runs where they are
    // ignored or blocked (a shell's background job ignores SIGINT).
    sigset_t ends;
    sigemptyset(&ends);
    for (int sig : {SIGHUP, SIGINT, SIGTERM}) {
      ::signal(sig, SIG_DFL);
      sigaddset(&ends, sig);
    }
    ::sigprocmask(SIG_UNBLOCK, &ends, nullptr);
    if (ignored != 0) ::signal(ignored, SIG_IGN);
    // "NAME=value" sets a variable, a bare "NAME" removes it.
    for (const auto& e : env) {
      if (e.find('=') == std::string::npos)
        ::unsetenv(e.c_str());
      else
        ::putenv(const_cast<char*>(e.c_str()));
    }
    const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(out, 1);
    ::dup2(out, 2);
    if (user != 0 &&
        (::setgroups(0, nullptr) != 0 || ::setresgid(user, user, user) != 0 || ::setresuid(user, user, user) != 0))
      ::_exit(126);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  ~Child() {
    if (pid_ > 0 && !done_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  pid_t pid() const { return pid_; }
  bool running() {
    if (done_) return false;
    if (::waitpid(pid_, &status_, WNOHANG) == pid_) done_ = true;
    return !done_;
  }
  // The wait status, or -1 when the child still runs after `seconds`.
  int waitFor(double seconds) {
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (running() && Clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return done_ ? status_ : -1;
  }

 private:
  pid_t pid_ = -1;
  int status_ = 0;
  bool done_ = false;
};

// Polls until `ready` holds or `seconds` pass.
template <typename F>
bool waitUntil(double seconds, F ready, std::chrono::milliseconds every = std::chrono::milliseconds(100)) {
  const auto end = Clock::now() + std::chrono::duration<double>(seconds);
  while (Clock::now() < end) {
    if (ready()) return true;
    std::this_thread::sleep_for(every);
  }
  return ready();
}

std::string describe(int status) {
  if (status == -1) return "still running";
  if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
  return "wait status " + std::to_string(status);
}

class CorvaneProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("corvane_process_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::vector<std::string> folders() const {
    return {"XDG_DATA_HOME=" + (dir_ / "data").string(), "XDG_CONFIG_HOME=" + (dir_ / "config").string(),
            "ALSOFT_DRIVERS=null"};
  }
  std::vector<std::string> command() const { return {CORVANE_PATH, "--data-dir", (dir_ / "docs").string()}; }
  void loseTheDisplay(int how);
  fs::path dir_;
};

constexpr int kRate = 44100;

// Power of frequency f in v[from, to) (Goertzel), normalised by the window length.
double power(const std::vector<double>& v, size_t from, size_t to, double f) {
  const double w = 2 * M_PI * f / kRate, c = 2 * std::cos(w);
  double s1 = 0, s2 = 0;
  for (size_t i = from; i < to; ++i) {
    const double s0 = v[i] + c * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  const double n = static_cast<double>(to - from);
  return (s1 * s1 + s2 * s2 - c * s1 * s2) / (n * n);
}

double rms(const std::vector<double>& v, size_t from, size_t to) {
  double sum = 0;
  for (size_t i = from; i < to; ++i) sum += v[i] * v[i];
  return to > from ? std::sqrt(sum / static_cast<double>(to - from)) : 0;
}

// What reached the device, 16-bit stereo. On a loaded machine the device may run dry for a moment and
// repeat the last frame it had: those repeats are not the machine's, so they are left out and the music is
// measured as the machine made it.
void readDevice(const fs::path& raw, std::vector<double>& left, std::vector<double>& right) {
  left.clear();
  right.clear();
  std::ifstream in(raw, std::ios::binary);
  const std::string bytes(std::istreambuf_iterator<char>(in), {});
  std::vector<int16_t> samples(bytes.size() / 2);
  // An empty vector's data() may be null, which memcpy must not get even for no bytes.
  if (!samples.empty()) std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
  for (size_t i = 0; i + 1 < samples.size(); i += 2) {
    if (i >= 2 && samples[i] == samples[i - 2] && samples[i + 1] == samples[i - 1]) continue;
    left.push_back(samples[i]);
    right.push_back(samples[i + 1]);
  }
}

// Where the tune starts: the device plays silence until the game does.
size_t onsetOf(const std::vector<double>& left) {
  size_t onset = 0;
  while (onset < left.size() && std::fabs(left[onset]) < 200) ++onset;
  return onset;
}

TEST_F(CorvaneProcess, TheGamesTunePlaysOnTheSoundDevice) {
  // SDL's disk driver writes what reaches the device (16-bit stereo at the machine's rate) to a file.
  const fs::path raw = dir_ / "device.raw";
  std::vector<std::string> env = folders();
  env.push_back("SDL_VIDEODRIVER=offscreen");
  env.push_back("SDL_AUDIODRIVER=disk");
  env.push_back("SDL_DISKAUDIOFILE=" + raw.string());
  // A killed write's leftover in Documents goes at start; one just made (another copy may be writing it)
  // stays.
  fs::create_directories(dir_ / "docs");
  const fs::path stale = dir_ / "docs" / ".game_service.txt.Ab12Cd", fresh = dir_ / "docs" / ".layout.xml.Xy34Zw";
  std::ofstream(stale) << "part";
  std::ofstream(fresh) << "part";
  fs::last_write_time(stale, fs::last_write_time(stale) - std::chrono::hours(2));
  Child corvane(command(), env, dir_ / "log");
  // Enough of the machine's own sound after the tune started, however slowly a loaded machine makes it.
  std::vector<double> left, right;
  const bool enough = waitUntil(180, [&] {
    if (!corvane.running()) return true;
    readDevice(raw, left, right);
    return onsetOf(left) + kRate * 5 / 2 < left.size();
  });
  ::kill(corvane.pid(), SIGTERM);
  const int status = corvane.waitFor(30);
  ASSERT_TRUE(enough) << "the device got too little sound\n" << readText(dir_ / "log");
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << describe(status) << "\n" << readText(dir_ / "log");
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_TRUE(fs::exists(fresh));
  // Without --verbose the terminal gets warnings and errors only: no trace lines, nothing about the
  // device-size variants of images that do not exist.
  const std::string log = readText(dir_ / "log");
  for (const char* trace : {"WIDTH :", "surface size", "CV EMUSCENE", "ReadSaveState", "cannot read image file",
                            "Finished finding controllers", "initListener", "registerListener", "audio_give"})
    EXPECT_EQ(log.find(trace), std::string::npos) << trace << "\n" << log;

  readDevice(raw, left, right);
  const size_t onset = onsetOf(left);
  ASSERT_LT(onset + kRate * 2, left.size()) << "the device got no sound, or too little after it";
  // Two seconds of music on both sides, and the lead's first quarter note is E5 (659.3 Hz), well above
  // the semitones around it: the machine runs at its own rate and pitch. The program starts with the
  // intro, whose effects mix with the tune, so "well above" is three times.
  for (size_t from = onset; from + kRate / 2 <= onset + 2 * kRate; from += kRate / 2) {
    EXPECT_GT(rms(left, from, from + kRate / 2), 800) << "left, " << (from - onset) / double(kRate) << " s in";
    EXPECT_GT(rms(right, from, from + kRate / 2), 800) << "right, " << (from - onset) / double(kRate) << " s in";
  }
  const size_t from = onset + kRate / 40, to = onset + kRate * 3 / 10;
  const double e5 = power(left, from, to, 659.26);
  EXPECT_GT(e5, 3 * power(left, from, to, 622.25));
  EXPECT_GT(e5, 3 * power(left, from, to, 698.46));
}

// Ends the child with `sig` (SIGTERM, as a log-out would); the exit status.
int endNow(Child& corvane, int sig = SIGTERM) {
  ::kill(corvane.pid(), sig);
  return corvane.waitFor(30);
}

// With --verbose, the game service's trace line that follows the start's last read and change of the settings:
// from then on the splash leaves the store alone until the intro, 8 s later.
constexpr const char* kStartSettled = "**registerListener";

std::vector<std::string> withVerbose(std::vector<std::string> argv) {
  argv.push_back("--verbose");
  return argv;
}

// What a new user may get wrong at the start ends the program at once with a message saying what is
// wrong and status 1, before a window opens: no splash that leads nowhere, no intro that never ends, no
// window nobody can see.
TEST_F(CorvaneProcess, BadStartConditionsEndAtOnceWithAMessage) {
  const fs::path bundle = CORVANE_BUNDLE_DIR;
  const fs::path empty = dir_ / "empty", truncated = dir_ / "truncated";
  fs::create_directories(empty);
  fs::create_directories(truncated);
  for (const auto& entry : fs::directory_iterator(bundle))
    if (entry.is_regular_file() && entry.path().filename().string().rfind("corvane_", 0) == 0)
      fs::copy_file(entry.path(), truncated / entry.path().filename());
  fs::resize_file(truncated / "corvane_game_m68k", 1000);
  const struct {
    const char* what;
    std::vector<std::string> args;
    std::vector<std::string> env;
    std::string says;
  } kCases[] = {
      {"an empty ROM folder", {"--roms", empty.string()}, {"SDL_VIDEODRIVER=offscreen"}, "part \"bios_m68k\" missing"},
      {"a truncated program", {"--roms", truncated.string()}, {"SDL_VIDEODRIVER=offscreen"},
       "part \"game_m68k\" is 1000 bytes, shorter than"},
      {"no ROM folder", {"--roms", (dir_ / "nowhere").string()}, {"SDL_VIDEODRIVER=offscreen"},
       "the ROM folder \"" + (dir_ / "nowhere").string() + "\" does not exist"},
      {"no bundle", {"--bundle", (dir_ / "nowhere").string()}, {"SDL_VIDEODRIVER=offscreen"},
       "the bundle folder \"" + (dir_ / "nowhere").string() + "\" does not exist"},
      {"a bundle without assets", {"--bundle", empty.string()}, {"SDL_VIDEODRIVER=offscreen"}, "holds no built assets"},
      {"no display", {}, {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"},
       "no display: DISPLAY and WAYLAND_DISPLAY are not set"},
  };
  for (const auto& c : kCases) {
    std::vector<std::string> argv = command(), env = folders();
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    env.insert(env.end(), c.env.begin(), c.env.end());
    env.push_back("SDL_AUDIODRIVER=dummy");
    Child corvane(withVerbose(argv), env, dir_ / "log");
    const int status = corvane.waitFor(60);
    const std::string log = readText(dir_ / "log");
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << c.what << ": " << describe(status) << "\n" << log;
    EXPECT_NE(log.find(std::string("corvane: ")), std::string::npos) << c.what << "\n" << log;
    EXPECT_NE(log.find(c.says), std::string::npos) << c.what << "\n" << log;
    // Said before a window opened (its trace line), not after a splash that leads nowhere, however long a
    // loaded machine takes to get there.
    EXPECT_EQ(log.find("surface size"), std::string::npos) << c.what << "\n" << log;
  }
}

constexpr uid_t kNobody = 65534;

// A store the user who runs the game cannot read (left by a run under sudo: another owner, mode 600) in the
// user's own folder is the same, byte for byte, after a start, and the terminal says why nothing is saved.
TEST_F(CorvaneProcess, AStoreTheUserCannotReadIsLeftAsItWas) {
  const fs::path store = dir_ / "config" / "corvane" / "UserDefault.txt";
  fs::create_directories(store.parent_path());
  const std::string text = "corvane-user-defaults 1\ni\tlanguage\t4\ns\tplayerName\tAda\ni\tvolume\t0\nend\t3\n";
  std::ofstream(store, std::ios::binary) << text;
  std::vector<std::string> env = folders();
  env.push_back("SDL_VIDEODRIVER=offscreen");
  env.push_back("SDL_AUDIODRIVER=dummy");
  uid_t user = 0;
  if (::geteuid() == 0) {
    // Root reads every file: the game runs as another user, whose folders these are.
    user = kNobody;
    env.push_back("HOME=" + dir_.string());
    for (const fs::path& p : {dir_, dir_ / "config", dir_ / "config" / "corvane"})
      ASSERT_EQ(::chown(p.c_str(), kNobody, kNobody), 0) << p;
    ASSERT_EQ(::chmod(store.c_str(), 0600), 0);
  } else {
    ASSERT_EQ(::chmod(store.c_str(), 0), 0);
  }
  const fs::path log = dir_ / "log";
  const std::string said = "Sg2d: " + store.string() + ": cannot open it: Permission denied; it is left as it is";
  Child corvane(withVerbose(command()), env, log, user);
  const bool started = waitUntil(90, [&] {
    const std::string out = readText(log);
    return !corvane.running() || (out.find(said) != std::string::npos && out.find(kStartSettled) != std::string::npos);
  });
  const int status = endNow(corvane);
  const std::string out = readText(log);
  ASSERT_TRUE(started) << out;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << describe(status) << "\n" << out;
  ::chmod(store.c_str(), 0600);
  EXPECT_EQ(readText(store), text);
  std::vector<std::string> beside;
  for (const auto& e : fs::directory_iterator(store.parent_path())) beside.push_back(e.path().filename().string());
  EXPECT_EQ(beside, std::vector<std::string>{"UserDefault.txt"});
  // Said once, in one line that says the run's changes are lost.
  std::vector<std::string> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);)
    if (line.find(store.string()) != std::string::npos) lines.push_back(line);
  ASSERT_EQ(lines.size(), 1u) << out;
  EXPECT_EQ(lines[0].rfind(said, 0), 0u) << lines[0];
  EXPECT_TRUE(lines[0].ends_with("in this run are not saved")) << lines[0];
}

ino_t inodeOf(const fs::path& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0 ? st.st_ino : 0;
}

// As another copy of the game writes the store: under its lock (taken without waiting, as the game takes it,
// and tried again for a while), the store as it is with `line` added and the count raised, renamed into
// place. The store as it was goes to `before`, the new file's inode to `written`.
void addToStore(const fs::path& store, const std::string& line, std::string& before, ino_t& written) {
  const int lock = ::open((store.string() + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(lock, 0) << std::strerror(errno);
  const bool locked = waitUntil(10, [&] { return ::flock(lock, LOCK_EX | LOCK_NB) == 0; });
  if (locked) {
    before = readText(store);
    const size_t end = before.rfind("end\t");
    if (end != std::string::npos) {
      const int count = std::stoi(before.substr(end + 4));
      const fs::path edit = store.parent_path() / "edit";
      std::ofstream(edit, std::ios::binary)
          << before.substr(0, end) + line + "\nend\t" + std::to_string(count + 1) + "\n";
      fs::rename(edit, store);
      written = inodeOf(store);
    }
  }
  ::close(lock);
  ASSERT_TRUE(locked) << "the store's lock stays taken";
  ASSERT_NE(before.rfind("end\t"), std::string::npos) << before;
}

// Every setting of `before` is in `after` (its value the game's latest).
void keepsEveryKeyOf(const std::string& before, const std::string& after) {
  for (size_t from = before.find('\n') + 1, to; (to = before.find('\n', from)) != std::string::npos; from = to + 1) {
    const std::string line = before.substr(from, to - from);
    const std::string key = line.substr(0, line.find('\t', 2) + 1);
    if (line.rfind("end\t", 0) != 0) {
      EXPECT_NE(after.find("\n" + key), std::string::npos) << line << "\n" << after;
    }
  }
}

// Keys another program writes into the store while the game runs are still there after the game's own later
// saves and after its exit: one written once the game saved its first settings, before its next save; one
// written after the game's last look at the store, just before its end, which a game that wrote what it holds
// in memory at its end would lose.
TEST_F(CorvaneProcess, AKeyWrittenWhileTheGameRunsSurvivesItsExit) {
  const fs::path store = dir_ / "config" / "corvane" / "UserDefault.txt";
  const fs::path log = dir_ / "log";
  std::vector<std::string> env = folders();
  env.push_back("SDL_VIDEODRIVER=offscreen");
  env.push_back("SDL_AUDIODRIVER=dummy");
  Child corvane(withVerbose(command()), env, log);
  // The store is new: it is there once the game saved its first settings. Looked for often, to come before
  // the start's next save.
  ASSERT_TRUE(waitUntil(90, [&] { return !corvane.running() || fs::exists(store); }, std::chrono::milliseconds(5)))
      << readText(log);
  ASSERT_TRUE(corvane.running()) << readText(log);
  std::string first, second;
  ino_t ours = 0;
  ASSERT_NO_FATAL_FAILURE(addToStore(store, "s\tplayerName\tAda", first, ours));
  // The game's next save of its own (more of its start's settings) replaces the file; the start is done with
  // the store.
  ASSERT_TRUE(waitUntil(90, [&] {
    return !corvane.running() ||
           (inodeOf(store) != ours && readText(log).find(kStartSettled) != std::string::npos);
  })) << readText(log);
  ASSERT_TRUE(corvane.running()) << readText(log);
  ASSERT_NO_FATAL_FAILURE(addToStore(store, "s\tdeveloperPageUrl\thttps://example.org/corvane", second, ours));
  EXPECT_NE(second.find("\ns\tplayerName\tAda\n"), std::string::npos) << "lost at the game's own save\n" << second;
  keepsEveryKeyOf(first, second);
  const int status = endNow(corvane);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << describe(status) << "\n" << readText(log);
  const std::string after = readText(store);
  EXPECT_NE(after.find("\ns\tplayerName\tAda\n"), std::string::npos) << after;
  EXPECT_NE(after.find("\ns\tdeveloperPageUrl\thttps://example.org/corvane\n"), std::string::npos) << after;
  keepsEveryKeyOf(second, after);
}

// However the game is told to end, a log-out (SIGTERM), Ctrl-C (SIGINT) or its terminal closing (SIGHUP), it
// ends in order with status 0: with another program holding the settings store's lock for the whole run, the
// store is left as it was and the terminal names once what was not saved and why.
TEST_F(CorvaneProcess, EachSignalToEndEndsInOrderAndNamesWhatAHeldLockKeptUnsaved) {
  const fs::path store = dir_ / "config" / "corvane" / "UserDefault.txt";
  const fs::path lock = store.string() + ".lock";
  const fs::path log = dir_ / "log";
  const std::string text = "corvane-user-defaults 1\ni\tlanguage\t1\ni\tvolume\t5\nend\t2\n";
  const std::string unsaved = "Sg2d: " + store.string() + ": not saved";
  const std::string because = " (another program holds the lock " + lock.string() + ")";
  std::vector<std::string> env = folders();
  env.push_back("SDL_VIDEODRIVER=offscreen");
  env.push_back("SDL_AUDIODRIVER=dummy");
  const struct {
    int sig;
    const char* name;
  } kCases[] = {{SIGHUP, "SIGHUP"}, {SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // Nothing of the row before, its log least of all: its start's trace line is not this one's.
    fs::remove_all(dir_);
    fs::create_directories(store.parent_path());
    std::ofstream(store, std::ios::binary) << text;
    const ino_t inode = inodeOf(store);
    const fs::file_time_type written = fs::last_write_time(store);
    const HeldLock holder(store);
    ASSERT_TRUE(holder.held());
    Child corvane(withVerbose(command()), env, log);
    // The start has read the store and changed settings in it, which wait for the lock.
    ASSERT_TRUE(waitUntil(90, [&] {
      return !corvane.running() || readText(log).find(kStartSettled) != std::string::npos;
    })) << readText(log);
    ASSERT_TRUE(corvane.running()) << readText(log);
    const int status = endNow(corvane, c.sig);
    const std::string out = readText(log);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << describe(status) << "\n" << out;
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
      if (line.find(store.string() + ": not saved") != std::string::npos) lines.push_back(line);
    ASSERT_EQ(lines.size(), 1u) << out;
    EXPECT_EQ(lines[0].rfind(unsaved + ": ", 0), 0u) << lines[0];
    EXPECT_TRUE(lines[0].ends_with(because)) << lines[0];
    EXPECT_EQ(readText(store), text);
    EXPECT_EQ(inodeOf(store), inode);
    EXPECT_EQ(fs::last_write_time(store), written);
    std::vector<std::string> beside;
    for (const auto& e : fs::directory_iterator(store.parent_path())) beside.push_back(e.path().filename().string());
    std::sort(beside.begin(), beside.end());
    EXPECT_EQ(beside, (std::vector<std::string>{"UserDefault.txt", "UserDefault.txt.lock"}));
  }
}

// Started as nohup starts it, the game lives on through a hang-up into its intro, and still ends in order when
// told to.
TEST_F(CorvaneProcess, AHangUpIgnoredFromTheStartStaysIgnored) {
  const fs::path log = dir_ / "log";
  std::vector<std::string> env = folders();
  env.push_back("SDL_VIDEODRIVER=offscreen");
  env.push_back("SDL_AUDIODRIVER=dummy");
  Child corvane(withVerbose(command()), env, log, 0, SIGHUP);
  ASSERT_TRUE(waitUntil(90, [&] {
    return !corvane.running() || readText(log).find(kStartSettled) != std::string::npos;
  })) << readText(log);
  ASSERT_TRUE(corvane.running()) << readText(log);
  ::kill(corvane.pid(), SIGHUP);
  // The intro loads its machine state after the splash: a game the hang-up ended never gets there.
  const std::string intro = "ReadSaveState[";
  ASSERT_TRUE(waitUntil(90, [&] { return !corvane.running() || readText(log).find(intro) != std::string::npos; }))
      << readText(log);
  EXPECT_TRUE(corvane.running()) << readText(log);
  const int status = endNow(corvane);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << describe(status) << "\n" << readText(log);
}

// The game service's file with one line that does not read: the best scores stay in the live file, the copy
// an earlier damage left is kept, and this one is kept beside it.
TEST_F(CorvaneProcess, AGameServiceFileWithABadLineKeepsItsBestScoresAndEveryEarlierCopy) {
  const fs::path live = dir_ / "docs" / "game_service.txt";
  fs::create_directories(live.parent_path());
  const std::string earlier = "corvane-game-service 1\nachievement CORVANE_001 1000\n";
  const std::string damaged = "corvane-game-service 1\nscore * 48200\nscore xyz\nscore LB_HARD 9100\n";
  std::ofstream(live.string() + ".corrupt", std::ios::binary) << earlier;
  std::ofstream(live, std::ios::binary) << damaged;
  const std::string rewritten = "corvane-game-service 1\nscore * 48200\nscore LB_HARD 9100\n";
  std::vector<std::string> env = folders();
  env.push_back("SDL_VIDEODRIVER=offscreen");
  env.push_back("SDL_AUDIODRIVER=dummy");
  Child corvane(command(), env, dir_ / "log");
  // The service starts with the application; a loaded machine may take its time to get there.
  ASSERT_TRUE(waitUntil(120, [&] { return !corvane.running() || readText(live) == rewritten; }))
      << readText(live) << "\n" << readText(dir_ / "log");
  ::kill(corvane.pid(), SIGTERM);
  const int status = corvane.waitFor(30);
  const std::string said = readText(dir_ / "log");
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << describe(status) << "\n" << said;
  EXPECT_EQ(readText(live), rewritten);
  EXPECT_EQ(readText(live.string() + ".corrupt"), earlier);
  EXPECT_EQ(readText(live.string() + ".corrupt.2"), damaged);
  EXPECT_FALSE(fs::exists(live.string() + ".corrupt.3"));
  std::vector<std::string> lines;
  std::istringstream log(said);
  for (std::string line; std::getline(log, line);)
    if (line.find(live.string()) != std::string::npos) lines.push_back(line);
  ASSERT_EQ(lines.size(), 1u) << said;
  EXPECT_NE(lines[0].find("line 3"), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find(live.string() + ".corrupt.2"), std::string::npos) << lines[0];
}

#ifdef XVFB_PATH
// An X server of its own on a free display; the display's name once it is ready.
// A display number of its own each time: one that an ended server just gave up is not taken again.
std::string startXServer(std::unique_ptr<Child>& server, const fs::path& log, int number) {
  int fds[2];
  if (::pipe(fds) != 0) return {};
  server = std::make_unique<Child>(
      std::vector<std::string>{XVFB_PATH, ":" + std::to_string(number), "-displayfd", std::to_string(fds[1]),
                               "-screen", "0", "1280x720x24", "-nolisten", "tcp"},
      std::vector<std::string>{}, log);
  ::close(fds[1]);
  std::string ready;
  char c;
  while (::read(fds[0], &c, 1) == 1 && c != '\n') ready += c;
  ::close(fds[0]);
  return ready.empty() ? std::string() : ":" + ready;
}

// The X server ends (`how`: SIGTERM, as at a log-out) or vanishes (SIGKILL) under a running game.
void CorvaneProcess::loseTheDisplay(int how) {
  {
    std::unique_ptr<Child> server;
    const std::string display = startXServer(server, dir_ / "xvfb.log", 300 + ::getpid() % 600);
    ASSERT_FALSE(display.empty()) << readText(dir_ / "xvfb.log");
    ASSERT_TRUE(waitUntil(30, [&] { return fs::exists("/tmp/.X11-unix/X" + display.substr(1)); }));
    std::vector<std::string> env = folders();
    env.push_back("DISPLAY=" + display);
    env.push_back("SDL_VIDEODRIVER=x11");
    env.push_back("SDL_AUDIODRIVER=dummy");
    const fs::path log = dir_ / "log";
    Child corvane(withVerbose(command()), env, log);
    // The game runs: its window is open and its start has changed the settings the end must save.
    ASSERT_TRUE(waitUntil(60, [&] {
      return !corvane.running() || readText(log).find(kStartSettled) != std::string::npos;
    })) << readText(log);
    ASSERT_TRUE(corvane.running()) << readText(log);
    ::kill(server->pid(), how);
    const int status = corvane.waitFor(30);
    const std::string text = readText(log);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << describe(status) << "\n" << text;
    EXPECT_NE(text.find("the connection to the display was lost"), std::string::npos) << text;
    EXPECT_EQ(text.find("double free"), std::string::npos) << text;
    // The store is whole: its last line counts its records.
    const std::string store = readText(dir_ / "config" / "corvane" / "UserDefault.txt");
    EXPECT_EQ(store.rfind("corvane-user-defaults 1\n", 0), 0u) << store;
    EXPECT_NE(store.rfind("\nend\t"), std::string::npos) << store;
  }
}

TEST_F(CorvaneProcess, TheXServerEndingEndsTheGameInOrderWithStatusOne) { loseTheDisplay(SIGTERM); }
TEST_F(CorvaneProcess, TheXServerVanishingEndsTheGameInOrderWithStatusOne) { loseTheDisplay(SIGKILL); }
#endif

}  // namespace
