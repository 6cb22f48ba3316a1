// Test harness of the rollback session: peers that each run their own frame loop (input,
// synchronise, run, advance) through the C entry points, over an in-memory link on a test clock.
// The session's callbacks are plain functions, so the peer whose turn it is is kept in g_active.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "clock.h"
#include "memory_link.h"
#include "p2p_backend.h"
#include "rollback_session.h"

namespace nptest {

using namespace netplay;

constexpr int kInputSize = 8;  // one player's input record

struct Peer;

// The game a peer runs: one frame from both players' inputs, its state out and in.
class Game {
 public:
  virtual ~Game() = default;
  virtual void run(const uint8_t* inputs) = 0;
  virtual std::vector<uint8_t> save() = 0;
  virtual bool load(const uint8_t* data, int length) = 0;
  // Called before the peer takes its turn (a shared machine swaps states here).
  virtual void enter(Peer&) {}
};

// A cheap deterministic game: a frame counter and a running hash of every input it ran.
class HashGame : public Game {
 public:
  void run(const uint8_t* inputs) override {
    ++frames_;
    for (int i = 0; i < 2 * kInputSize; ++i) hash_ = (hash_ ^ inputs[i]) * 16777619u;
    hash_ ^= frames_;
  }
  std::vector<uint8_t> save() override {
    std::vector<uint8_t> v(8);
    std::memcpy(v.data(), &frames_, 4);
    std::memcpy(v.data() + 4, &hash_, 4);
    return v;
  }
  bool load(const uint8_t* data, int length) override {
    if (length != 8) return false;
    std::memcpy(&frames_, data, 4);
    std::memcpy(&hash_, data + 4, 4);
    return true;
  }

 private:
  uint32_t frames_ = 0, hash_ = 2166136261u;
};

struct Peer {
  RollbackSession* session = nullptr;
  Game* game = nullptr;
  int localHandle = 0, remoteHandle = 0;
  std::function<uint32_t(int n)> script;  // local buttons of the n-th local input
  int inputsAdded = 0;
  bool running = false;
  int skip = 0;  // frames still to wait after a time-sync event
  bool honourTimeSync = true;
  std::vector<SessionEvent> events;
  std::vector<uint32_t> checksums;  // by frame: checksum of the game state after it
  std::vector<uint32_t> lastInputs;  // by frame: both players' first input words as run, last time
  int loads = 0, saves = 0, frees = 0, framesRun = 0;
  int refused = 0, longestStall = 0, stall = 0, maxAhead = 0;
  std::vector<uint8_t> parked;  // this peer's state while another holds a shared machine
  bool closeOnDisconnect = false;
  bool failSaves = false;  // the game cannot save its state

  Peer2PeerBackend& backend() { return *static_cast<Peer2PeerBackend*>(session); }
  int frame() { return backend().sync().getFrameCount(); }
  int count(int code) const {
    int n = 0;
    for (const auto& e : events) n += e.code == code;
    return n;
  }
};

inline Peer* g_active = nullptr;

inline uint32_t crc(const std::vector<uint8_t>& v) {
  return static_cast<uint32_t>(crc32(0, v.data(), static_cast<uInt>(v.size())));
}

inline bool cbBegin(const char*) { return true; }
inline bool cbSave(uint8_t** buffer, int* length, int* checksum, int) {
  if (g_active->failSaves) return false;
  std::vector<uint8_t> s = g_active->game->save();
  *buffer = new uint8_t[s.size()];
  std::memcpy(*buffer, s.data(), s.size());
  *length = static_cast<int>(s.size());
  *checksum = static_cast<int>(crc(s));
  ++g_active->saves;
  return true;
}
inline bool cbLoad(uint8_t* buffer, int length) {
  ++g_active->loads;
  return g_active->game->load(buffer, length);
}
inline bool cbLog(const char*, uint8_t*, int) { return true; }
inline void cbFree(void* buffer) {
  if (buffer && g_active) ++g_active->frees;
  delete[] static_cast<uint8_t*>(buffer);
}
inline void runOneFrame(Peer& p);
inline bool cbAdvance(int) {
  runOneFrame(*g_active);
  return true;
}
inline bool cbEvent(SessionEvent* ev) {
  Peer& p = *g_active;
  p.events.push_back(*ev);
  if (ev->code == kEventRunning) p.running = true;
  if (ev->code == kEventTimeSync && p.honourTimeSync) p.skip = ev->u.timeSync.framesAhead;
  if (ev->code == kEventDisconnected && p.closeOnDisconnect) {
    rollback_close_session(p.session);
    p.session = nullptr;
  }
  return true;
}

inline SessionCallbacks callbacks() {
  SessionCallbacks cb;
  cb.beginGame = cbBegin;
  cb.saveGameState = cbSave;
  cb.loadGameState = cbLoad;
  cb.logGameState = cbLog;
  cb.freeBuffer = cbFree;
  cb.advanceFrame = cbAdvance;
  cb.onEvent = cbEvent;
  return cb;
}

inline uint32_t le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

// One frame as the user's loop runs it, also inside a rollback.
inline void runOneFrame(Peer& p) {
  uint8_t inputs[2 * kInputSize] = {};
  int flags = 0;
  if (rollback_synchronize_input(p.session, inputs, sizeof inputs, &flags) != kOk) return;
  const int f = p.frame();
  p.game->run(inputs);
  ++p.framesRun;
  if (static_cast<int>(p.checksums.size()) <= f) {
    p.checksums.resize(static_cast<size_t>(f) + 1, 0);
    p.lastInputs.resize(static_cast<size_t>(f) + 1, 0);
  }
  p.checksums[static_cast<size_t>(f)] = crc(p.game->save());
  p.lastInputs[static_cast<size_t>(f)] = le32(inputs) ^ (le32(inputs + kInputSize) << 16);
  rollback_advance_frame(p.session);
}

// One displayed frame of a peer: idle, then (when running and not waiting) input and a frame.
// Returns the code of the input, or -1 when no frame was due.
inline int stepPeer(Peer& p, bool runFrame = true) {
  g_active = &p;
  p.game->enter(p);
  rollback_idle(p.session, 0);
  if (!p.session || !p.running || !runFrame) return -1;
  if (p.skip > 0) {
    --p.skip;
    return -1;
  }
  uint8_t in[kInputSize] = {};
  const uint32_t buttons = p.script ? p.script(p.inputsAdded) : 0;
  std::memcpy(in, &buttons, 4);
  const int rc = rollback_add_local_input(p.session, p.localHandle, in, kInputSize);
  if (rc != kOk) {
    ++p.refused;
    p.longestStall = std::max(p.longestStall, ++p.stall);
    return rc;
  }
  p.stall = 0;
  ++p.inputsAdded;
  p.maxAhead = std::max(p.maxAhead, p.frame() - p.backend().sync().getLastConfirmedFrame());
  runOneFrame(p);
  return rc;
}

// Two peers over one link: peer 0 is player 1, peer 1 is player 2.
struct Pair {
  ManualClock clock{1000};
  MemoryLink link;
  Peer peers[2];
  uint32_t tick = 0;

  Pair(const MemoryLink::Conditions& conditions, uint64_t seed, Game* g0, Game* g1, int frameDelay = 1)
      : link(clock, conditions, seed, 1, 2) {
    Game* games[2] = {g0, g1};
    for (int i = 0; i < 2; ++i) {
      Peer& p = peers[i];
      p.game = games[i];
      SessionEnvironment env;
      env.transport = &link.end(i);
      env.clock = &clock;
      env.seed = seed * 2 + static_cast<uint64_t>(i) + 1;
      env.refreshRate = [] { return 59.18; };
      SessionCallbacks cb = callbacks();
      g_active = &p;
      rollback_start_session(&p.session, &cb, "corvane", 2, kInputSize, 0, env);
      p.localHandle = i + 1;
      p.remoteHandle = 2 - i;
      SessionPlayer local;
      local.type = kPlayerLocal;
      local.playerNumber = p.localHandle;
      SessionPlayer remote;
      remote.type = kPlayerRemote;
      remote.playerNumber = p.remoteHandle;
      remote.remoteId = link.end(i).peerId();
      int h = 0;
      rollback_add_player(p.session, &local, &h);
      rollback_add_player(p.session, &remote, &h);
      rollback_set_frame_delay(p.session, p.localHandle, frameDelay);
    }
  }
  ~Pair() {
    for (Peer& p : peers) {
      g_active = &p;
      if (p.session) rollback_close_session(p.session);
    }
    g_active = nullptr;
  }
  // 59 frames a second on the test clock: 17, 17, 16, ... milliseconds.
  void advanceClock() { clock.advance(++tick % 3 == 0 ? 16 : 17); }
  // Idles both until both run (or the limit passes); true when they do.
  bool connect(int maxTicks = 2000) {
    for (int t = 0; t < maxTicks && !(peers[0].running && peers[1].running); ++t) {
      stepPeer(peers[0], false);
      stepPeer(peers[1], false);
      advanceClock();
    }
    return peers[0].running && peers[1].running;
  }
};

}  // namespace nptest
