// netplay-peer: one side of a netplay match without a window. It boots the stand-in set, drives
// the emulation host with the commands and events the scenes would, hosts or joins over the
// network transport, plays scripted input and writes the checksum of every final frame.
#include <unistd.h>

#include <zlib.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "atomic_file.h"
#include "run_support.h"
#include "EmuCommands.h"
#include "EmuEvents.h"
#include "GameManager.h"
#include "NetplaySession.h"
#include "SGUserDefault.h"
#include "app_paths.h"
#include "audio_system.h"
#include "input_script.h"
#include "match_bridge.h"
#include "match_transport.h"
#include "platform_profile.h"
#include "title_hooks.h"
#include "sgLog.h"
#include "vexa_emulator.h"

namespace {

// Printed by --help, which exits with status 0 before the host-or-join check in parse.
const char* kHelp = R"(Usage: netplay-peer (--host PORT | --join ADDRESS:PORT) [options]

  --host PORT          listen for the other player (0: any free port, see --port-file)
  --bind ADDRESS       address to listen on (default 127.0.0.1)
  --join ADDRESS:PORT  connect to a hosting player ("[v6]:port" for IPv6)
  --port-file FILE     write the port listened on to FILE
  --name NAME          display name (default: the login name)
  --rom-set NAME       ROM-set name announced in the hello (default corvane)
  --input FILE         scripted input in vexa-run's format; this side plays its player's column
  --frames N           final frames to play and check (default 600)
  --checksums FILE     write "frame crc32" for frames 1..N
  --ship N             ship chosen (default 0 for player 1, 1 for player 2)
  --stage N            stage the hosting player picks (0-6, default 0); the game is over after
                       the last one
  --pace FPS           hold the frame loop at FPS frames per second (default: as fast as it goes)
  --events FILE        write the title's score and achievement events as they go out, then the
                       final scores of both players
  --loss P --delay MS --jitter MS --reorder P --duplicate P --seed S
                       impair outgoing datagrams (off unless one is given)
  --timeout S          give up after S seconds (default 300)
  --data-dir DIR       Documents and settings folder (default: a fresh temporary folder)
  --hang-at N          stop doing anything (no poll, no frames) once frame N is final
  --plain-machine      leave this title's hooks out: the machine plays on from its boot, with
                       no stage start and no game over (long runs)
  --verbose            trace lines too (by default only warnings and errors)
A game over ends the match early: the frames up to it are written and the status is 0.
Exit status: 0 all frames checked, 1 usage, 2 boot failed, 3 timeout, 4 lobby error or refused.
)";

// Filled by parse. Port 0 asks for any free port, ship -1 means the player number minus 1, hangAt
// -1 means never hang, and an empty dataDir means a temporary folder that is removed at the end.
struct Options {
  bool host = false;
  uint16_t port = 0;
  std::string bind = "127.0.0.1";
  std::string join;
  std::string portFile;
  std::string name;
  std::string romSet = "corvane";
  std::string input;
  long frames = 600;
  std::string checksums;
  int ship = -1;
  int stage = 0;
  double pace = 0;
  std::string events;
  match::Impairment impairment;
  int timeout = 300;
  std::string dataDir;
  long hangAt = -1;
  bool titleHooks = true;
};

// Accepts only text that strtod consumes entirely and that lies within [low, high]; NaN fails both
// comparisons. For example, "0.25" with 0..1 gives 0.25, while "0.25x", "" and "2" fail and leave
// out untouched.
bool realNumber(const std::string& text, double low, double high, double& out) {
  if (text.empty()) return false;
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (*end != '\0' || !(v >= low && v <= high)) return false;
  out = v;
  return true;
}

// value() advances i past the option's argument; a missing value or an out-of-range number prints
// a message and exits with 1, while an unknown option returns false. A repeated option keeps its
// last value.
bool parse(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "netplay-peer: %s needs a value\n", a.c_str());
        std::exit(1);
      }
      return argv[++i];
    };
    // The option's value as a number in its range, or a message and the end of the run.
    auto whole = [&](long long low, long long high) -> long long {
      const std::string v = value();
      long long n = 0;
      if (!vexarun::parseWholeNumber(v, low, high, n)) {
        std::fprintf(stderr, "netplay-peer: %s takes a whole number from %lld to %lld, not \"%s\"\n", a.c_str(), low,
                     high, v.c_str());
        std::exit(1);
      }
      return n;
    };
    auto real = [&](double low, double high) -> double {
      const std::string v = value();
      double x = 0;
      if (!realNumber(v, low, high, x)) {
        std::fprintf(stderr, "netplay-peer: %s takes a number from %g to %g, not \"%s\"\n", a.c_str(), low, high,
                     v.c_str());
        std::exit(1);
      }
      return x;
    };
    if (a == "--host") {
      o.host = true;
      o.port = static_cast<uint16_t>(whole(0, 65535));
    } else if (a == "--bind") {
      o.bind = value();
    } else if (a == "--join") {
      o.join = value();
    } else if (a == "--port-file") {
      o.portFile = value();
    } else if (a == "--name") {
      o.name = value();
    } else if (a == "--rom-set") {
      o.romSet = value();
    } else if (a == "--input") {
      o.input = value();
    } else if (a == "--frames") {
      o.frames = static_cast<long>(whole(1, 100000000));
    } else if (a == "--checksums") {
      o.checksums = value();
    } else if (a == "--ship") {
      o.ship = static_cast<int>(whole(0, 255));
    } else if (a == "--stage") {
      o.stage = static_cast<int>(whole(0, 6));
    } else if (a == "--pace") {
      o.pace = real(0, 1000);
    } else if (a == "--events") {
      o.events = value();
    } else if (a == "--loss") {
      o.impairment.enabled = true;
      o.impairment.loss = real(0, 1);
    } else if (a == "--delay") {
      o.impairment.enabled = true;
      o.impairment.delayMs = static_cast<uint32_t>(whole(0, 60000));
    } else if (a == "--jitter") {
      o.impairment.enabled = true;
      o.impairment.jitterMs = static_cast<uint32_t>(whole(0, 60000));
    } else if (a == "--reorder") {
      o.impairment.enabled = true;
      o.impairment.reorder = real(0, 1);
    } else if (a == "--duplicate") {
      o.impairment.enabled = true;
      o.impairment.duplicate = real(0, 1);
    } else if (a == "--seed") {
      // Unlike the other impairment options, a seed alone does not enable impairment.
      o.impairment.seed = static_cast<uint64_t>(whole(0, 0x7fffffffffffffffLL));
    } else if (a == "--timeout") {
      o.timeout = static_cast<int>(whole(1, 86400));
    } else if (a == "--data-dir") {
      o.dataDir = value();
    } else if (a == "--plain-machine") {
      o.titleHooks = false;
    } else if (a == "--verbose") {
      // Takes effect during parsing, so it applies to everything logged afterwards.
      sg2d::sgSetVerboseLogging(true);
    } else if (a == "--hang-at") {
      o.hangAt = static_cast<long>(whole(0, 100000000));
    } else if (a == "--help" || a == "-h") {
      std::fputs(kHelp, stdout);
      std::exit(0);
    } else {
      std::fprintf(stderr, "netplay-peer: unknown option '%s' (see --help)\n", a.c_str());
      return false;
    }
  }
  // Fails when both modes are given (true == true) and when neither is (false == false).
  if (o.host == !o.join.empty()) {
    std::fprintf(stderr, "netplay-peer: give one of --host PORT and --join ADDRESS:PORT (see --help)\n");
    return false;
  }
  return true;
}

// Wraps a lambda as an EmuCommand. main passes these to pushEmuCommandAndWait so that pending,
// finals and the machine are touched where commands execute, not alongside the frame observer.
class FnCmd : public EmuCommand {
 public:
  explicit FnCmd(std::function<void()> f) : f_(std::move(f)) {}
  void execute() override { f_(); }

 private:
  std::function<void()> f_;
};

// The scenes' part: choices on connect, the game start, and the end.
class PeerScene : public EmulatorHandler {
 public:
  void emuConnect(const char* name, int player) override {
    std::fprintf(stderr, "netplay-peer: connected to \"%s\" as player %d\n", name, player);
    localPlayer = player;
    connected = true;
  }
  void emuLobbyError() override { lobbyError = true; }
  void emuStart() override { startSeen = true; }
  void emuExit() override { exited = true; }
  void emuGameOver() override { gameOver = true; }
  void emuHighScore(int score, int) override { events.push_back("score " + std::to_string(score)); }
  void emuAchievement(int id) override { events.push_back("achievement " + std::to_string(id)); }
  int localPlayer = 0;
  bool connected = false, lobbyError = false, startSeen = false, exited = false, gameOver = false;
  std::vector<std::string> events;
};

// The frame checksum is the CRC-32 of a saved state. buf must hold at least the state size. Only
// the size that saveState leaves in size is hashed, and a failed save gives 0.
uint32_t stateCrc(EmulatorBase* emu, std::vector<uint8_t>& buf) {
  int size = static_cast<int>(buf.size());
  if (!emu->saveState(buf.data(), &size, false)) return 0;
  return static_cast<uint32_t>(crc32(0, buf.data(), static_cast<uInt>(size)));
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!parse(argc, argv, o)) return 1;
  vexarun::InputScript script;
  if (!o.input.empty()) {
    std::string error;
    if (!script.load(o.input, error)) {
      std::fprintf(stderr, "netplay-peer: %s: %s\n", o.input.c_str(), error.c_str());
      return 1;
    }
  }
  namespace fs = std::filesystem;
  // The folder is named after the process id so that concurrent peers do not share settings; only
  // this generated folder is removed at the end.
  fs::path data = o.dataDir.empty() ? fs::temp_directory_path() / ("netplay-peer-" + std::to_string(getpid()))
                                    : fs::path(o.dataDir);
  fs::create_directories(data / "Documents");
  setDocumentsDir((data / "Documents").c_str());
  sg2d::SGUserDefault::setStoreFilePath((data / "UserDefault.txt").string());
  PlatformProfile::getInstance().setAppId(2);
  PlatformProfile::getInstance().setTitleId(2);

  GameManager* gm = GameManager::getInstance();
  gm->setFramePace(o.pace);
  // Static so that it lives until the end of the process; std::_Exit later skips its destructor.
  static VexaEmulator emu;
  if (!postEmulatorBootCmd(&emu, "corvane")) {
    std::fprintf(stderr, "netplay-peer: boot failed: %s\n", gm->getLastBootError().c_str());
    return 2;
  }
  if (o.titleHooks) installGameManagerTitleHooks(*gm);

  // Final frames: a frame's state is final once every input before it is confirmed.
  std::map<int, uint32_t> pending;
  std::map<int, uint32_t> finals;
  // The observer updates this count while the main loop reads it, hence the atomics.
  std::atomic<long> finalCount{0};
  std::atomic<bool> hung{false};
  pushEmuCommandAndWait(new FnCmd([&] {
    // Called once per frame run. It drains audio, records the frame's checksum and promotes the
    // frames that have become final.
    gm->setFrameObserver([&](int frame) {
      // Nobody listens here: drop the frame's sound, or the full ring slows the pacer below 60 frames/s.
      static std::vector<short> sound;
      if (const int queued = vexaAudioOutput().fill(); queued > 0) {
        sound.resize(static_cast<size_t>(queued));
        vexaAudioOutput().audio_take(sound.data(), queued);
      }
      // Sized once, on the first call, from the machine's state size.
      static std::vector<uint8_t> buf(static_cast<size_t>(emu.getStateSize()));
      pending[frame] = stateCrc(&emu, buf);
      const int32_t confirmed = NetplaySession::getInstance()->getLastConfirmedFrame();
      // The map is ordered, so promotion stops at the first frame that is not yet final. With
      // confirmed 10, frames up to 11 move to finals and frame 12 waits. Frames beyond --frames
      // are erased without being kept.
      for (auto it = pending.begin(); it != pending.end() && it->first - 1 <= confirmed;) {
        if (it->first <= o.frames) finals[it->first] = it->second;
        it = pending.erase(it);
      }
      finalCount.store(static_cast<long>(finals.size()));
      // This counts final frames, not the game frame number, so --hang-at 0 hangs on the first
      // observed frame.
      if (o.hangAt >= 0 && static_cast<long>(finals.size()) >= o.hangAt) {
        hung.store(true);
        std::fprintf(stderr, "netplay-peer: hanging at frame %ld\n", static_cast<long>(finals.size()));
        std::fflush(stderr);
        for (;;) pause();  // a peer that stops answering (the test kills it)
      }
    });
  }));

  match::NewMultiGameCenter transport;
  if (!o.name.empty()) transport.setDisplayName(o.name);
  // The digest is taken of the corvane set, whatever name --rom-set announces.
  transport.setRomSet(o.romSet, match::romSetDigest("corvane"));
  if (o.impairment.enabled) transport.setImpairment(o.impairment);
  installMatchTransport(&transport);
  PeerScene scene;
  setEmulatorEventHandler(&scene);

  std::string error;
  if (o.host) {
    if (!transport.host(o.bind, o.port, &error)) {
      std::fprintf(stderr, "netplay-peer: %s\n", error.c_str());
      return 1;
    }
    if (!o.portFile.empty()) {
      // listeningPort reports the real port, which matters when --host 0 let the system pick one.
      // A failed write is only reported.
      const std::string text = std::to_string(transport.listeningPort()) + "\n";
      std::string why;
      if (!writeFileAtomically(o.portFile, text.data(), text.size(), &why))
        std::fprintf(stderr, "netplay-peer: %s\n", why.c_str());
    }
    // The host posts the multiplayer start after it is listening; the guest queues its command
    // before join connects.
    pushEmuCommand(new EmulatorStartMultiPlayerCmd);
  } else {
    pushEmuCommand(new EmulatorStartGuestMultiPlayerCmd);
    if (!transport.join(o.join, &error)) {
      std::fprintf(stderr, "netplay-peer: %s\n", error.c_str());
      return 1;
    }
  }

  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::seconds(o.timeout);
  // Each of these flags lets its step happen once per run.
  bool choicesSent = false, levelPosted = false, started = false, quitSent = false;
  // Starting at the epoch makes the first pre-start iteration poll the network at once.
  Clock::time_point lastNetworkPoll{};
  const Clock::time_point startTime = Clock::now();
  long lastReported = 0;
  Clock::time_point lastStatus = startTime;
  Clock::time_point doneAt{};
  int status = 0;
  bool gameOver = false;
  for (;;) {
    // Running UI requests and events on this thread is what makes the PeerScene callbacks fire
    // here for the checks below.
    runQueuedUiRequests();
    pumpEmulatorEvents();
    if (scene.gameOver) {
      // The game over comes once both sides confirmed every frame run: all of them are final.
      gameOver = true;
      // Moves every pending frame up to --frames into finals inside a command, so the observer
      // cannot add frames while this runs.
      pushEmuCommandAndWait(new FnCmd([&] {
        for (const auto& [frame, crc] : pending)
          if (frame <= o.frames) finals[frame] = crc;
        pending.clear();
        finalCount.store(static_cast<long>(finals.size()));
      }));
      std::fprintf(stderr, "netplay-peer: game over at frame %d\n", gm->getGameFrame());
      // What the game scene does at a game over.
      NetplaySession::getInstance()->cleanDisconnect(true);
      break;
    }
    if (scene.lobbyError) {
      std::fprintf(stderr, "netplay-peer: lobby error\n");
      status = 4;
      break;
    }
    // Runs once after connecting. By default player 1 takes ship 0 and player 2 ship 1; only
    // player 1 sends the stage and difficulty.
    if (scene.connected && !choicesSent) {
      choicesSent = true;
      const int ship = o.ship >= 0 ? o.ship : scene.localPlayer - 1;
      if (scene.localPlayer == 1) {
        postEmulatorStageSelectCmd(o.stage);
        postEmulatorSetDifficultyCmd(1);
      }
      postEmulatorCharacterSelectCmd(ship, false, false, 1);
    }
    NetplaySession* session = NetplaySession::getInstance();
    // The game scene opens once both ships and the host's sync state are known on this side.
    if (choicesSent && !levelPosted && session->isSyncReceived() && session->getCharacterChoice(1) != -1 &&
        session->getCharacterChoice(2) != -1) {
      levelPosted = true;
      postEmulatorStartLevelCmd();
    }
    if (!started) {
      // What the game layer does each frame until the start.
      if (levelPosted && gm->startWhenReady()) {
        started = true;
        gm->resumeEmulation();
      } else if (Clock::now() - lastNetworkPoll > std::chrono::milliseconds(4)) {
        lastNetworkPoll = Clock::now();
        postEmulatorProcessNetworkEventsCmd();
      }
    }
    if (started) {
      // This side plays its own player's column of the script.
      const vexarun::FrameInput in = script.at(gm->getGameFrame() + 1);
      gm->setPendingButtons(scene.localPlayer == 2 ? in.p2 : in.p1, 0);
      gm->clearPendingButtons(~(scene.localPlayer == 2 ? in.p2 : in.p1), 0);
    }
    // Progress lines are traces: a run at the default level says only how it ended.
    if (sg2d::sgVerboseLogging() && Clock::now() - lastStatus > std::chrono::seconds(5)) {
      lastStatus = Clock::now();
      const auto st = transport.stats();
      std::fprintf(stderr, "netplay-peer: frame %d, confirmed %d, wait %d, udp queued %llu refused %llu\n",
                   gm->getGameFrame(), NetplaySession::getInstance()->getLastConfirmedFrame(),
                   gm->getNetplayWaitFrames(), static_cast<unsigned long long>(st.datagramsQueued),
                   static_cast<unsigned long long>(st.datagramsRefused));
    }
    // Reports whenever the count crosses a multiple of 1000; for example, going from 998 to 1003
    // prints once.
    if (sg2d::sgVerboseLogging() && finalCount.load() / 1000 != lastReported / 1000) {
      lastReported = finalCount.load();
      std::fprintf(stderr, "netplay-peer: %ld frames final after %.1f s\n", lastReported,
                   std::chrono::duration<double>(Clock::now() - startTime).count());
    }
    if (finalCount.load() >= o.frames) {
      // doneAt is set once. The quit goes out 2 s later, and the loop ends 0.5 s after that.
      if (doneAt == Clock::time_point{}) doneAt = Clock::now();
      // Keep playing a little, so that the peer receives what it still needs for its last frames.
      if (!quitSent && Clock::now() - doneAt > std::chrono::seconds(2)) {
        quitSent = true;
        postEmulatorCleanDisconnectCmd(1);
      }
      if (quitSent && Clock::now() - doneAt > std::chrono::milliseconds(2500)) break;
    }
    // Status 3, the same as the final check below uses for too few final frames.
    if (Clock::now() > deadline) {
      std::fprintf(stderr, "netplay-peer: timed out with %ld of %ld frames final\n", finalCount.load(), o.frames);
      status = 3;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  NetplaySession* session = NetplaySession::getInstance();
  std::fprintf(stderr, "netplay-peer: %llu rollbacks, %d frames waited\n",
               static_cast<unsigned long long>(session->rollbacks()), gm->getNetplayFramesWaited());
  // Scores are read inside a command. The file holds the event lines, then "final P1 P2".
  if (!o.events.empty()) {
    pumpEmulatorEvents();
    int scores[2] = {0, 0};
    pushEmuCommandAndWait(new FnCmd([&] {
      scores[0] = hookReadScore(1);
      scores[1] = hookReadScore(2);
    }));
    std::ostringstream out;
    for (const std::string& e : scene.events) out << e << "\n";
    out << "final " << scores[0] << " " << scores[1] << "\n";
    const std::string text = out.str();
    std::string why;
    if (!writeFileAtomically(o.events, text.data(), text.size(), &why))
      std::fprintf(stderr, "netplay-peer: %s\n", why.c_str());
  }
  // The transport and handler are detached before the emulation thread stops.
  installMatchTransport(nullptr);
  clearEmulatorEventHandler(&scene);
  gm->stopEmulationThread();
  // Written after the emulation thread has stopped, so finals no longer changes. Each line holds a
  // frame and its CRC in hex, in ascending frame order.
  if (!o.checksums.empty()) {
    std::ostringstream out;
    for (const auto& [frame, crc] : finals) out << frame << " " << std::hex << crc << std::dec << "\n";
    const std::string text = out.str();
    std::string why;
    if (!writeFileAtomically(o.checksums, text.data(), text.size(), &why))
      std::fprintf(stderr, "netplay-peer: %s\n", why.c_str());
  }
  // Only a folder this run created is removed; a --data-dir folder is kept.
  if (o.dataDir.empty()) fs::remove_all(data);
  const auto st = transport.stats();
  std::fprintf(stderr,
               "netplay-peer: %ld frames final; udp sent %llu bytes, queued %llu, refused %llu, dropped %llu\n",
               finalCount.load(), static_cast<unsigned long long>(st.bytesSentUdp),
               static_cast<unsigned long long>(st.datagramsQueued), static_cast<unsigned long long>(st.datagramsRefused),
               static_cast<unsigned long long>(st.datagramsDropped));
  std::fflush(stderr);
  // The singletons' threads are stopped; skip the static destructors of the machine.
  std::_Exit(status == 0 && !gameOver && finalCount.load() < o.frames ? 3 : status);
}
