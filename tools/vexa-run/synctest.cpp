/*
 * Drives the emulator through a rollback session's sync test. runSyncTest registers five callbacks
 * and adds two players. For each frame it hands the scripted button masks to the session as local
 * input and advances one frame. The callbacks reach the emulator and the session only through the
 * file-scope g_emu and g_session, so g_emu must be set before the session starts, and only one
 * test can run at a time. State buffers circulate between saveState and freeBuffer through the
 * g_spare pool and are deleted at the end of a completed run.
 */
#include "synctest.h"

#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "rollback_session.h"
#include "run_support.h"
#include "synctest_backend.h"
#include "vexa_emulator.h"

namespace vexarun {
namespace {

// The session is started with this size for each of two players, so a frame's synchronized input
// is 8 bytes: player 1's mask, then player 2's.
constexpr int kInputSize = 4;  // one player's button mask, little-endian

// Set by runSyncTest before the session exists, because every callback below dereferences it.
VexaEmulator* g_emu = nullptr;
netplay::RollbackSession* g_session = nullptr;
std::vector<uint8_t*> g_spare;  // state buffers given back, for the next saves

// Reuses a pooled buffer when one exists and allocates getStateSize bytes otherwise. A failed save
// returns the buffer to the pool, so it is not lost. The checksum is zlib's crc32 of the bytes
// actually written, cast to int, so it may be negative. The trailing int argument is ignored.
bool saveState(uint8_t** buffer, int* length, int* checksum, int) {
  const int capacity = g_emu->getStateSize();
  uint8_t* buf = nullptr;
  if (g_spare.empty()) {
    buf = new uint8_t[static_cast<size_t>(capacity)];
  } else {
    buf = g_spare.back();
    g_spare.pop_back();
  }
  // Goes in as the buffer's capacity and comes back as the number of bytes written, which becomes
  // the reported length.
  int size = capacity;
  if (!g_emu->saveState(buf, &size, false)) {
    g_spare.push_back(buf);
    return false;
  }
  *buffer = buf;
  *length = size;
  *checksum = static_cast<int>(crc32(0, buf, static_cast<uInt>(size)));
  return true;
}

bool loadState(uint8_t* buffer, int length) { return g_emu->loadState(buffer, length, false); }

// Does not delete: the buffer goes back into the pool for the next saveState. Null is ignored.
void freeBuffer(void* buffer) {
  if (buffer) g_spare.push_back(static_cast<uint8_t*>(buffer));
}

// The two states of a mismatch go to the current folder for comparison.
bool logState(const char* name, uint8_t* buffer, int length) {
  std::string error;
  if (!buffer || length <= 0) return false;
  return writeFileAtomic(name, buffer, static_cast<size_t>(length), error);
}

// Assembles the four bytes little-endian, so bytes 01 02 00 00 give 0x0201. The top byte is
// widened first because p[3] << 24 in int can exceed INT_MAX.
uint32_t mask(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

// Serves both the main loop and the session's replays. The buffer is zeroed before the session
// fills both players' inputs. The session is told the frame is done only after runFrame returns 0;
// a nonzero result stops with false.
bool advanceFrame(int) {
  uint8_t inputs[2 * kInputSize] = {};
  rollback_synchronize_input(g_session, inputs, sizeof inputs, nullptr);
  g_emu->setPlayerButtons(1, mask(inputs));
  g_emu->setPlayerButtons(2, mask(inputs + kInputSize));
  if (g_emu->runFrame(false, false, false) != 0) return false;
  rollback_advance_frame(g_session);
  return true;
}

}  // namespace

int runSyncTest(VexaEmulator& emu, long frames, int distance, const InputScript& script) {
  g_emu = &emu;
  netplay::SessionCallbacks cb;
  cb.saveGameState = saveState;
  cb.loadGameState = loadState;
  cb.logGameState = logState;
  cb.freeBuffer = freeBuffer;
  cb.advanceFrame = advanceFrame;
  if (rollback_start_synctest(&g_session, &cb, "corvane", 2, kInputSize, distance) != netplay::kOk) {
    std::fprintf(stderr, "vexa-run: sync test distance %d is not a multiple of 3 from 3 to 27\n", distance);
    return 2;
  }
  netplay::SessionPlayer player;
  int handles[2] = {0, 0};
  // Players are numbered 1 and 2. The handles are kept because local input is added by handle.
  for (int p = 0; p < 2; ++p) {
    player.playerNumber = p + 1;
    rollback_add_player(g_session, &player, &handles[p]);
  }
  // Frames are counted from 1, and that number is what script.at receives.
  for (long f = 1; f <= frames; ++f) {
    rollback_idle(g_session, 0);
    const FrameInput in = script.at(f);
    uint8_t b1[kInputSize], b2[kInputSize];
    std::memcpy(b1, &in.p1, kInputSize);
    std::memcpy(b2, &in.p2, kInputSize);
    rollback_add_local_input(g_session, handles[0], b1, kInputSize);
    rollback_add_local_input(g_session, handles[1], b2, kInputSize);
    if (!advanceFrame(0)) {
      std::fprintf(stderr, "vexa-run: the machine stopped: %s\n", vexaLastError());
      rollback_close_session(g_session);
      return 1;
    }
  }
  rollback_close_session(g_session);
  // The pool is emptied only after the session is closed, so buffers handed back during the run
  // are freed too.
  for (uint8_t* b : g_spare) delete[] b;
  g_spare.clear();
  std::printf("synctest: %ld frames, every replay at distance %d matched\n", frames, distance);
  return 0;
}

}  // namespace vexarun
