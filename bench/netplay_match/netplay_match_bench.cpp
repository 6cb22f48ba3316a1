// The netplay work of one frame over loopback: the session manager's idle, inputs, synchronise and
// advance on one side with the transport's packet I/O, a bare rollback session on the other, each
// frame 1/60 s apart on a test clock. Inputs never change, so nothing rolls back.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

#include "EmuCommands.h"
#include "GameManager.h"
#include "NetplaySession.h"
#include "SGUserDefault.h"
#include "app_paths.h"
#include "clock.h"
#include "match_bridge.h"
#include "match_transport.h"
#include "platform_profile.h"
#include "rollback_session.h"
#include "rom_path.h"
#include "transport_carrier.h"
#include "vexa_emulator.h"

namespace {

// Dialog hooks that show nothing, so no UI appears during the run.
struct Quiet : match::MatchDialogs {
  void showLobby() override {}
  void showAlert(match::AlertKind, const std::string&, const std::string&, const std::string&) override {}
  void dismissAlert(match::AlertKind) override {}
};

// Records that the remote side was told to start a session; the connect loop below waits for this
// flag.
struct PeerSink : match::MatchSessionSink {
  void startSession(const std::string&, uint32_t, uint32_t, bool) override { started = true; }
  void endSession(bool) override {}
  void leaveSession() override {}
  void onLobbyMessage(const uint8_t*, std::size_t) override {}
  void postLobbyError() override {}
  void postExit() override {}
  bool started = false;
};

void BM_NetplayFrameOnLoopback(benchmark::State& state) {
  namespace fs = std::filesystem;
  // The per-process folder keeps concurrent runs apart; the documents folder and the user-default
  // store are pointed into it, and it is removed at the end.
  const fs::path root = fs::temp_directory_path() / ("corvane_netplay_bench_" + std::to_string(getpid()));
  fs::create_directories(root / "Documents");
  setDocumentsDir((root / "Documents").c_str());
  sg2d::SGUserDefault::setStoreFilePath((root / "UserDefault.txt").string());
  PlatformProfile::getInstance().setAppId(2);
  setBundleRomDir(nullptr);
  // The state pool saves the real machine.
  static VexaEmulator machine;
  static const bool booted = postEmulatorBootCmd(&machine, "corvane");
  if (!booted) {
    state.SkipWithError("the stand-in set did not boot");
    return;
  }

  netplay::ManualClock clock(10000);
  Quiet quiet;
  match::NewMultiGameCenter local(nullptr, &quiet);
  PeerSink peerSink;
  match::NewMultiGameCenter remote(&peerSink, &quiet);
  local.setDisplayName("alice");
  remote.setDisplayName("bob");
  std::string error;
  // Hosts on port 0; remote joins on whatever port listeningPort() then reports.
  if (!local.host("127.0.0.1", 0, &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  // The transport is installed before the session starts multiplayer.
  installMatchTransport(&local);
  NetplaySession* s = NetplaySession::getInstance();
  s->setClock(&clock);
  s->startMultiplayer();
  remote.join("127.0.0.1:" + std::to_string(local.listeningPort()), &error);
  // Gives the join up to 5000 rounds of 1 ms, driving the host's queued UI work and the remote's
  // polling. A timeout is not reported here; the isRunning check below catches it.
  for (int i = 0; i < 5000 && !(s->hasSession() && peerSink.started); ++i) {
    runQueuedUiRequests();
    remote.poll();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // The carrier sends through remote, addressed to the host by the hash of the host's display
  // name, the same id the peer gives its remote player.
  TransportCarrier carrier(remote, match::nameHash("alice"));
  netplay::SessionCallbacks cb;
  // Static, because the save lambda captures nothing; it hands out these same 16 bytes every time,
  // and no freeBuffer is set.
  static uint8_t dummy[16];
  cb.saveGameState = [](uint8_t** b, int* n, int* c, int) {
    *b = dummy;
    *n = sizeof dummy;
    *c = 0;
    return true;
  };
  cb.loadGameState = [](uint8_t*, int) { return true; };
  cb.advanceFrame = [](int) { return true; };
  cb.onEvent = [](netplay::SessionEvent*) { return true; };
  netplay::SessionEnvironment env;
  env.transport = &carrier;
  env.clock = &clock;
  netplay::RollbackSession* peer = nullptr;
  rollback_start_session(&peer, &cb, "test", 2, 8, 0, env);
  netplay::SessionPlayer me, them;
  me.playerNumber = 2;
  them.type = netplay::kPlayerRemote;
  them.playerNumber = 1;
  them.remoteId = match::nameHash("alice");
  int peerHandle = 0, h = 0;
  rollback_add_player(peer, &me, &peerHandle);
  rollback_add_player(peer, &them, &h);
  // The handshake, and the start gate: the peer is ready and the sync state is in.
  for (int i = 0; i < 3000 && !s->isRunning(); ++i) {
    s->idle();
    rollback_idle(peer, 0);
    clock.advance(16);
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  if (!s->isRunning()) {
    state.SkipWithError("the sessions did not synchronise");
    return;
  }
  s->setReadyFlags(true, true, true);
  const uint8_t input[8] = {1, 2, 0, 0, 0, 0, 0, 0};
  uint8_t both[16];
  int frames = 0;
  // Bytes sent during the handshake are left out of the rate counter.
  const uint64_t sentBefore = s->bytesSent();
  for (auto _ : state) {
    // This side: what the host's frame step does around one emulated frame.
    s->idle();
    s->addLocalInput(input, 0);
    s->addLocalInput(input, 1);
    s->synchronizeInput(both);
    s->advanceFrame();
    s->idle();
    runQueuedUiRequests();
    // The peer's frame (timed too: it stands for the other machine).
    rollback_idle(peer, 0);
    rollback_add_local_input(peer, peerHandle, input, 8);
    rollback_synchronize_input(peer, both, 16, nullptr);
    rollback_advance_frame(peer);
    remote.poll();
    // Steps of 16, 16 and 17 ms give 50 ms per 3 frames.
    clock.advance(frames % 3 == 2 ? 17 : 16);
    ++frames;
  }
  // Seconds are counted on the test clock at 60 frames a second, not on the wall: 6000 frames are
  // 100 s.
  const double seconds = frames / 60.0;
  if (!s->hasSession()) state.SkipWithError("the session ended");
  state.counters["bytes_per_second"] = seconds > 0 ? static_cast<double>(s->bytesSent() - sentBefore) / seconds : 0;
  // Uses the host's UDP total since it began hosting, handshake included.
  state.counters["udp_bytes_per_second_on_the_wire"] =
      seconds > 0 ? static_cast<double>(local.stats().bytesSentUdp) / (seconds + 1e-9) : 0;
  // The session singleton keeps a pointer to this function's clock, so it is cleared before the
  // clock goes out of scope.
  s->endSession(false);
  installMatchTransport(nullptr);
  rollback_close_session(peer);
  s->setClock(nullptr);
  fs::remove_all(root);
}
BENCHMARK(BM_NetplayFrameOnLoopback)->Unit(benchmark::kMicrosecond)->Iterations(6000)->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace

// Stops the emulation thread, then _Exit skips static destructors, the function-static machine's
// among them, and atexit handlers.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  GameManager::getInstance()->stopEmulationThread();
  std::_Exit(0);
}
