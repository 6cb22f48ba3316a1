// Two application processes find each other through the match maker and play: each is this program run
// with --side, the real launch in its own harness, every step a tap, a key or typed text. One hosts and
// shows its port; the other types that address:port and joins. Each goes where the lobby sends it (the
// host to the mode selection, the guest to the ship selection), on through the screens into the game, and
// writes the checksum of every final frame; the test compares the two.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <SDL_keycode.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "AppBridge.h"
#include "EmuCommands.h"
#include "EmuScene.h"
#include "GameManager.h"
#include "MatchMakerScreen.h"
#include "MultiplayerLobby.h"
#include "NetplayDialogs.h"
#include "NetplaySession.h"
#include "PlayerSelect.h"
#include "SGArray.h"
#include "SGEventPump.h"
#include "SGMenu.h"
#include "SGMenuItem.h"
#include "SGSprite.h"
#include "SelectMode.h"
#include "atomic_file.h"
#include "audio_system.h"
#include "emu_thread_call.h"
#include "match_transport.h"
#include "menu_flow_support.h"
#include "peer_process.h"
#include "settings_keys.h"
#include "vexa_emulator.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using corvane::apptest::AppHarness;
using menutest::runningLayer;
namespace inject = sg2d::sg_event_injection;

constexpr int kFrames = 600;

using netplay_peer::readText;

// ---- One side ---------------------------------------------------------------------------------------------

// The checksum of the machine's state after every frame, kept once the frame is final (every input before
// it confirmed by both sides). Written on the emulation thread, read on the UI thread.
struct FinalFrames {
  std::mutex mutex;
  std::map<int, uint32_t> pending, finals;
  std::vector<uint8_t> state;

  void observe(int frame) {
    // Nobody listens to the machine's sound here: drop it, or the full ring slows the pacer.
    static std::vector<short> sound;
    if (const int queued = vexaAudioOutput().fill(); queued > 0) {
      sound.resize(static_cast<size_t>(queued));
      vexaAudioOutput().audio_take(sound.data(), queued);
    }
    EmulatorBase* emu = GameManager::getEmulator();
    if (emu == nullptr) return;
    state.resize(static_cast<size_t>(emu->getStateSize()));
    int size = static_cast<int>(state.size());
    const uint32_t crc = emu->saveState(state.data(), &size, false)
                             ? static_cast<uint32_t>(crc32(0, state.data(), static_cast<uInt>(size)))
                             : 0;
    std::lock_guard<std::mutex> lock(mutex);
    pending[frame] = crc;
    const int32_t confirmed = NetplaySession::getInstance()->getLastConfirmedFrame();
    for (auto it = pending.begin(); it != pending.end() && it->first - 1 <= confirmed;) {
      if (it->first <= kFrames) finals[it->first] = it->second;
      it = pending.erase(it);
    }
  }
  std::size_t count() {
    std::lock_guard<std::mutex> lock(mutex);
    return finals.size();
  }
  std::string text() {
    std::lock_guard<std::mutex> lock(mutex);
    std::string out;
    for (const auto& [frame, crc] : finals) out += std::to_string(frame) + " " + std::to_string(crc) + "\n";
    return out;
  }
};

class Side {
 public:
  Side(bool hosting, fs::path dir) : hosting_(hosting), dir_(std::move(dir)) {}

  // 0 when the side played its frames; otherwise the step that failed, told on stderr.
  int run() {
    // The smaller name hash is player 1 ("alice" on the hosting side).
    transport_.setDisplayName(hosting_ ? "alice" : "bob");
    NetplayDialogs dialogs(&transport_);
    transport_.setDialogs(&dialogs);
    installMatchTransport(&transport_);
    const int status = play(dialogs);
    dialogs.clear();
    if (started_) harness_.finish();
    installMatchTransport(nullptr);
    transport_.setDialogs(nullptr);
    return status;
  }

 private:
  bool step(const std::function<bool()>& condition, int frames) {
    for (int i = 0; i < frames; ++i) {
      if (condition()) return true;
      harness_.step();
      std::this_thread::sleep_for(2ms);
    }
    return condition();
  }
  void tap(sg2d::SGNode* node) {
    const sg2d::SGSize size = node->getContentSize();
    menutest::tapPoint(harness_, node->convertToWorldSpace(sg2d::SGPoint(size.width / 2, size.height / 2)));
  }
  // Taps the node again (a moment apart) until the condition holds.
  bool tapUntil(const std::function<sg2d::SGNode*()>& node, const std::function<bool()>& condition) {
    for (int i = 0; i < 60; ++i) {
      tap(node());
      if (step(condition, 20)) return true;
    }
    return false;
  }
  void key(SDL_Keycode code) {
    inject::pushKey(true, code);
    harness_.step();
    inject::pushKey(false, code);
    harness_.step();
  }
  void note(const std::string& file, const std::string& text) {
    writeFileAtomically((dir_ / file).string(), text.data(), text.size(), nullptr);
  }
  int fail(int status, const char* what) {
    std::fprintf(stderr, "side %s: %s\n", hosting_ ? "host" : "guest", what);
    return status;
  }
  // The ship selection's start button, once its ships are in and still (a loaded machine may take a while).
  int startFromShips() {
    PlayerSelect* ships = nullptr;
    if (!step([&] { return (ships = runningLayer<PlayerSelect>()) != nullptr && ships->isLoaded(); }, 6000))
      return fail(16, "the ships did not load");
    if (!step([&] { return !ships->isSwitching(); }, 600)) return fail(16, "the ships kept moving");
    if (!tapUntil([&] { return static_cast<sg2d::SGNode*>(ships->buttonMenu()->getChildren()->objectAtIndex(3)); },
                  [] { return runningLayer<PlayerSelect>() == nullptr; }))
      return fail(16, "the start button did not leave the ships");
    if (!step([] { return runningLayer<EmuScene>() != nullptr; }, 3000)) return fail(16, "no game after the start");
    return 0;
  }

  int play(NetplayDialogs& dialogs) {
    started_ = menutest::startApp(harness_, [] {
      if (!menutest::bootTitle()) return static_cast<sg2d::SGScene*>(nullptr);
      return SceneFactory::createScene(kSceneMultiplayerLobby);
    });
    if (!started_) return fail(10, "no window");
    userDefaultsSetInt(settings::kNetplayHostPort.name, 0);
    hosttest::onThread([this] {
      GameManager::getInstance()->setFrameObserver([this](int frame) { frames_.observe(frame); });
    });
    MultiplayerLobby* lobby = nullptr;
    if (!step([&] { return (lobby = runningLayer<MultiplayerLobby>()) != nullptr; }, 120)) return fail(11, "no lobby");
    harness_.step(2);
    tap(lobby->matchingButton());
    if (!step([&] { return dialogs.matchMaker() != nullptr; }, 600)) return fail(12, "no match maker");
    MatchMakerScreen* screen = dialogs.matchMaker();
    harness_.step(2);
    if (hosting_) {
      tap(screen->hostButton());
      if (screen->mode() != MatchMakerScreen::Mode::kHosting) return fail(13, "not hosting");
      // What the player reads off the screen and tells the other.
      note("port", std::to_string(screen->shownPort()));
    } else {
      std::string port;
      if (!step([&] { return !(port = readText(dir_ / "port")).empty(); }, 6000)) return fail(13, "no port to join");
      tap(screen->addressBox());
      inject::pushText(("127.0.0.1:" + port).c_str());
      harness_.step();
      key(SDLK_RETURN);
      // Joining, or on a quick loopback already matched (the screen has gone then).
      const bool joining = dialogs.matchMaker() == screen ? screen->mode() == MatchMakerScreen::Mode::kJoining
                                                          : transport_.isMatched();
      if (!joining) return fail(14, "not joining");
    }
    // The connect event: the lobby sends each player on.
    if (hosting_) {
      SelectMode* mode = nullptr;
      if (!step([&] { return (mode = runningLayer<SelectMode>()) != nullptr; }, 3000))
        return fail(15, "the host did not reach the mode selection");
      note("host.scene", "SelectMode " + std::to_string(NetplaySession::getInstance()->getLocalPlayerNumber()));
      // The screen slides in: taps count once it stands (the first arms the button, the second opens the ships).
      if (!tapUntil([&] { return mode->arcadeButton(); }, [&] { return mode->isArcadeArmed(); }))
        return fail(15, "the arcade button was not armed");
      if (!tapUntil([&] { return mode->arcadeButton(); }, [] { return runningLayer<SelectMode>() == nullptr; }))
        return fail(15, "the arcade button did not open the ships");
    } else {
      if (!step([] { return runningLayer<PlayerSelect>() != nullptr; }, 3000))
        return fail(15, "the guest did not reach the ship selection");
      note("guest.scene", "PlayerSelect " + std::to_string(NetplaySession::getInstance()->getLocalPlayerNumber()));
    }
    if (const int status = startFromShips(); status != 0) return status;
    if (!step([&] { return frames_.count() >= static_cast<std::size_t>(kFrames); }, 60 * 120))
      return fail(17, "the frames did not become final");
    note(hosting_ ? "host.sums" : "guest.sums", frames_.text());
    // Play on a moment so the other side gets what it still needs for its last frames.
    harness_.step(120);
    return 0;
  }

  bool hosting_;
  fs::path dir_;
  AppHarness harness_;
  bool started_ = false;
  match::NewMultiGameCenter transport_;
  FinalFrames frames_;
};

// ---- The test ---------------------------------------------------------------------------------------------

// This program again, as one side.
netplay_peer::Peer side(const fs::path& dir, const std::string& role) {
  return netplay_peer::Peer(dir / (role + ".log"),
                            {fs::read_symlink("/proc/self/exe").string(), "--side", role, dir.string()});
}

TEST(MatchMakerTwoProcesses, HostAndJoinFromTheScreensReachTheGameAndPlayTheSameFrames) {
  const fs::path dir = fs::temp_directory_path() / ("corvane_mm2_" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  netplay_peer::Peer host = side(dir, "host");
  netplay_peer::Peer guest = side(dir, "guest");
  const int hostStatus = host.wait(400s);
  const int guestStatus = guest.wait(60s);
  if (hostStatus == 10 && guestStatus == 10 && !corvane::apptest::glRequired()) GTEST_SKIP() << "no window";
  ASSERT_EQ(hostStatus, 0) << host.log();
  ASSERT_EQ(guestStatus, 0) << guest.log();
  // Each side went where the lobby sends its player.
  EXPECT_EQ(readText(dir / "host.scene"), "SelectMode 1");
  EXPECT_EQ(readText(dir / "guest.scene"), "PlayerSelect 2");
  const std::string hostSums = readText(dir / "host.sums"), guestSums = readText(dir / "guest.sums");
  EXPECT_EQ(std::count(hostSums.begin(), hostSums.end(), '\n'), kFrames);
  EXPECT_EQ(hostSums, guestSums);
  // The checksums follow a running game, not one frozen state.
  std::set<std::string> distinct;
  std::istringstream lines(hostSums);
  for (std::string frame, crc; lines >> frame >> crc;) distinct.insert(crc);
  EXPECT_GT(distinct.size(), 100u);
  fs::remove_all(dir);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--side") {
    Side side(std::string(argv[2]) == "host", argv[3]);
    const int status = side.run();
    GameManager::getInstance()->stopEmulationThread();
    return status;
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
