// The sync-test backend's own rules, on a trivial game: distances it can serve, when input is
// taken, how two inputs of one frame combine, and what it does not support.
#include <gtest/gtest.h>

#include <cstring>

#include "rollback_session.h"
#include "synctest_backend.h"

namespace {

using namespace netplay;

// Hands back a one-byte buffer made with new[], length 1 and checksum 0, and reports success; the
// buffer has to go back through nopFree, whose delete[] matches that new[].
bool nopSave(uint8_t** buffer, int* length, int* checksum, int) {
  *buffer = new uint8_t[1]{0};
  *length = 1;
  *checksum = 0;
  return true;
}
// Accepts any buffer without reading it, so every load succeeds.
bool nopLoad(uint8_t*, int) { return true; }
void nopFree(void* b) { delete[] static_cast<uint8_t*>(b); }

// Only the save, load and free callbacks are set; any other member keeps its SessionCallbacks
// default.
SessionCallbacks nopCallbacks() {
  SessionCallbacks cb;
  cb.saveGameState = nopSave;
  cb.loadGameState = nopLoad;
  cb.freeBuffer = nopFree;
  return cb;
}

// In the table, the accepted distances 3, 6 and 27 are positive multiples of 3 up to 27, while 1
// and 4 (not multiples of 3), 30 and 33 (past 27), 0 and a negative value are refused.
TEST(SyncTestBackendTest, OnlyDistancesTheSavedStatesServeAreAccepted) {
  SessionCallbacks cb = nopCallbacks();
  struct Case {
    int distance, code;
  };
  for (Case c : {Case{3, kOk}, Case{6, kOk}, Case{27, kOk}, Case{0, kUnsupported}, Case{-3, kUnsupported},
                 Case{1, kUnsupported}, Case{4, kUnsupported}, Case{30, kUnsupported}, Case{33, kUnsupported}}) {
    // The session pointer starts as a non-null dummy, so the check below proves a refused start
    // writes nullptr rather than leaving the old value.
    RollbackSession* s = reinterpret_cast<RollbackSession*>(1);
    EXPECT_EQ(rollback_start_synctest(&s, &cb, "g", 2, 8, c.distance), c.code) << c.distance;
    EXPECT_EQ(s != nullptr, c.code == kOk) << c.distance;
    if (s) rollback_close_session(s);
  }
}

TEST(SyncTestBackendTest, InputIsTakenAfterTheFirstIdleAndCombinesWithinAFrame) {
  SessionCallbacks cb = nopCallbacks();
  RollbackSession* s = nullptr;
  ASSERT_EQ(rollback_start_synctest(&s, &cb, "g", 2, 4, 6), kOk);
  SessionPlayer p;
  int handle = -1;
  // Player number 2 gets handle 1, so numbers count from 1 and handles from 0; number 3 lies past
  // the two players the session was started with.
  p.playerNumber = 2;
  ASSERT_EQ(rollback_add_player(s, &p, &handle), kOk);
  EXPECT_EQ(handle, 1);
  p.playerNumber = 3;
  EXPECT_EQ(rollback_add_player(s, &p, &handle), kPlayerOutOfRange);

  const uint8_t a[4] = {0x01, 0x10, 0, 0}, b[4] = {0x02, 0, 0, 0x80};
  // Input before the first rollback_idle is refused.
  EXPECT_EQ(rollback_add_local_input(s, 0, a, 4), kNotSynchronized);
  ASSERT_EQ(rollback_idle(s, 0), kOk);
  EXPECT_EQ(rollback_add_local_input(s, 1, a, 4), kOk);
  // A second input for the same handle in the same frame is ORed into the first: 0x01|0x02 = 0x03,
  // 0x10|0 = 0x10, 0|0x80 = 0x80.
  EXPECT_EQ(rollback_add_local_input(s, 1, b, 4), kOk);
  // Outside the 18-byte input: refused rather than written past it.
  EXPECT_EQ(rollback_add_local_input(s, 2, a, 4), kInvalidHandle);
  EXPECT_EQ(rollback_add_local_input(s, -1, a, 4), kInvalidHandle);
  // Ten bytes exceed the four each player gets in the eight-byte output.
  EXPECT_EQ(rollback_add_local_input(s, 1, a, 10), kUnsupported);
  uint8_t out[8] = {};
  int flags = -1;
  // Handle 1's bytes land in the second four-byte slot, out[4..7]; handle 0 gave nothing, so its
  // slot stays zero, and flags going from -1 to 0 shows the call writes it.
  ASSERT_EQ(rollback_synchronize_input(s, out, sizeof out, &flags), kOk);
  const uint8_t want[8] = {0, 0, 0, 0, 0x03, 0x10, 0, 0x80};
  EXPECT_EQ(std::memcmp(out, want, 8), 0);
  EXPECT_EQ(flags, 0);
  ASSERT_EQ(rollback_advance_frame(s), kOk);
  // A null flags pointer is accepted.
  ASSERT_EQ(rollback_synchronize_input(s, out, sizeof out, nullptr), kOk);
  EXPECT_EQ(std::memcmp(out, "\0\0\0\0\0\0\0\0", 8), 0);  // the next frame starts from nothing

  EXPECT_EQ(rollback_set_frame_delay(s, 0, 1), kUnsupported);
  EXPECT_EQ(rollback_set_disconnect_timeout(s, 1), kUnsupported);
  EXPECT_EQ(rollback_set_disconnect_notify_start(s, 1), kUnsupported);
  EXPECT_EQ(rollback_close_session(s), kOk);
}

}  // namespace
