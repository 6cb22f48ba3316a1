// Rollback netplay costs: one 8-frame rollback on the real machine (state load, eight frames
// without rendering, the states saved on the way), and the session's own work per frame for two
// peers over an in-memory link (no game).
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstring>
#include <vector>

#include "clock.h"
#include "memory_link.h"
#include "rollback_session.h"
#include "sync.h"
#include "rom_path.h"
#include "vexa_emulator.h"

using namespace netplay;

namespace {

// The one machine that every callback below works on; the callbacks are plain functions with no
// context argument, so the machine and the sync they use live in globals.
VexaEmulator g_emu;
Sync* g_sync = nullptr;

// Allocates a buffer of getStateSize() bytes, lets saveState write into it and report the size it
// used, and checksums only those bytes with crc32. The caller owns the buffer and gives it back
// through release, which uses delete[] to match the new[].
bool machineSave(uint8_t** buffer, int* length, int* checksum, int) {
  const int capacity = g_emu.getStateSize();
  auto* b = new uint8_t[static_cast<size_t>(capacity)];
  int size = capacity;
  g_emu.saveState(b, &size, false);
  *buffer = b;
  *length = size;
  *checksum = static_cast<int>(crc32(0, b, static_cast<uInt>(size)));
  return true;
}
bool machineLoad(uint8_t* buffer, int length) { return g_emu.loadState(buffer, length, false); }
void release(void* b) { delete[] static_cast<uint8_t*>(b); }
// Reads 16 bytes of synchronised input, one 8-byte slot per player, and uses the first 4 bytes of
// each slot as that player's button mask: player 1 at offset 0, player 2 at offset 8.
bool machineFrame(int) {
  uint8_t values[16];
  g_sync->synchronizeInputs(values, sizeof values);
  uint32_t p1, p2;
  std::memcpy(&p1, values, 4);
  std::memcpy(&p2, values + 8, 4);
  g_emu.setPlayerButtons(1, p1);
  g_emu.setPlayerButtons(2, p2);
  g_emu.runFrame(false, false, false);
  g_sync->incrementFrame();
  return true;
}

void BM_EightFrameRollbackOnTheMachine(benchmark::State& state) {
  setBundleRomDir(CORVANE_BUNDLE_DIR);
  // The set is booted twice, and a failure on either boot skips the benchmark.
  for (int i = 0; i < 2; ++i) {
    if (g_emu.bootRomSet("corvane", 44100) != 0) {
      state.SkipWithError("cannot boot the stand-in set");
      return;
    }
  }
  uint32_t status[4] = {};
  Sync sync(status);
  g_sync = &sync;
  Sync::Config c;
  c.callbacks.saveGameState = machineSave;
  c.callbacks.loadGameState = machineLoad;
  c.callbacks.freeBuffer = release;
  c.callbacks.advanceFrame = machineFrame;
  c.numPlayers = 2;
  c.inputSize = 8;
  sync.init(c);
  // Records frames 0 to 10 before timing; f & 8 makes the input 0 for frames 0-7 and 8 for frames
  // 8-10. Each frame runs through machineFrame, so the sync has saved states to roll back to.
  for (int f = 0; f < 11; ++f) {
    FrameInput in;
    in.init(-1, nullptr, 8);
    in.bits[0] = static_cast<uint8_t>(f & 8);
    sync.addLocalInput(0, in);
    machineFrame(0);
  }
  // Every iteration rolls back to frame 3 again. A false return marks the error, but the loop
  // still runs on.
  for (auto _ : state) {
    if (!sync.adjustSimulation(3)) state.SkipWithError("no saved state for frame 3");
  }
  state.SetLabel("load frame 3, run frames 3-10, save 6 and 9");
}
BENCHMARK(BM_EightFrameRollbackOnTheMachine)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);

// ---- The session's own cost per frame --------------------------------------------------

struct Side {
  // One peer: its session and the handle of its local player.
  RollbackSession* session = nullptr;
  int handle = 0;
};
// Tells tinyRun which session to read inputs from. It must point at a side before any session call
// that can call back, which is why it is set before idle and close.
Side* g_side = nullptr;
uint32_t g_state = 0;

// Hands out a fresh 4-byte copy of g_state with checksum 0, freed by release.
bool tinySave(uint8_t** buffer, int* length, int* checksum, int) {
  *buffer = new uint8_t[4];
  std::memcpy(*buffer, &g_state, 4);
  *length = 4;
  *checksum = 0;
  return true;
}
bool tinyLoad(uint8_t* buffer, int) {
  std::memcpy(&g_state, buffer, 4);
  return true;
}
// Mixes player 1's first byte (in[0]) and player 2's (in[8]) into the state: from 1 with inputs 2
// and 3, the state becomes 1*31+2+3 = 36.
void tinyRun() {
  uint8_t in[16];
  rollback_synchronize_input(g_side->session, in, sizeof in, nullptr);
  g_state = g_state * 31 + in[0] + in[8];
  rollback_advance_frame(g_side->session);
}
bool tinyAdvance(int) {
  tinyRun();
  return true;
}

void BM_SessionWorkPerFrameForTwoPeers(benchmark::State& state) {
  ManualClock clock(1000);
  // The link delays packets by 30 ms with 10 ms of jitter and loses 2 % of them.
  MemoryLink::Conditions cond;
  cond.delayMs = 30;
  cond.jitterMs = 10;
  cond.loss = 0.02;
  MemoryLink link(clock, cond, 5);
  Side sides[2];
  SessionCallbacks cb;
  cb.saveGameState = tinySave;
  cb.loadGameState = tinyLoad;
  cb.freeBuffer = release;
  cb.advanceFrame = tinyAdvance;
  // Side 0 is player 1 and side 1 is player 2; each names the other through its link end's peerId,
  // and the remote player's handle goes to h, which is not used.
  for (int i = 0; i < 2; ++i) {
    SessionEnvironment env;
    env.transport = &link.end(i);
    env.clock = &clock;
    env.seed = static_cast<uint64_t>(i) + 1;
    rollback_start_session(&sides[i].session, &cb, "bench", 2, 8, 0, env);
    SessionPlayer local, remote;
    local.playerNumber = i + 1;
    remote.type = kPlayerRemote;
    remote.playerNumber = 2 - i;
    remote.remoteId = link.end(i).peerId();
    int h = 0;
    rollback_add_player(sides[i].session, &local, &sides[i].handle);
    rollback_add_player(sides[i].session, &remote, &h);
  }
  int n = 0;
  for (auto _ : state) {
    for (Side& s : sides) {
      g_side = &s;
      rollback_idle(s.session, 0);
      // The input byte rises by one every 9 frames and wraps after 16 steps: frames 0-8 send 0,
      // 9-17 send 1, and frame 144 sends 0 again.
      uint8_t in[8] = {static_cast<uint8_t>((n / 9) & 0x0F)};
      // The frame is only simulated when the session accepts the input.
      if (rollback_add_local_input(s.session, s.handle, in, 8) == kOk) tinyRun();
    }
    // Steps of 17, 17 and 16 ms (when ++n is 1, 2 and 3) make 50 ms per 3 frames, a 60 Hz display.
    clock.advance(++n % 3 ? 17 : 16);
  }
  for (Side& s : sides) {
    g_side = &s;
    rollback_close_session(s.session);
  }
  state.SetLabel("both peers, per displayed frame");
}
BENCHMARK(BM_SessionWorkPerFrameForTwoPeers)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);

}  // namespace
