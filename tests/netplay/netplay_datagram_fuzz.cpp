// libFuzzer target: datagrams from the peer. A two-player session (on the test clock, with a
// cheap game) takes the fuzzer's bytes as a run of datagrams, before or after a completed
// handshake, and keeps running frames on whatever inputs they carried.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "clock.h"
#include "p2p_backend.h"
#include "peer_message.h"
#include "rollback_session.h"

using namespace netplay;

namespace {

struct FuzzTransport : PacketTransport {
  std::vector<std::vector<uint8_t>> inbox, sent;
  void netplaySendPacket(const uint8_t* data, int length, uint32_t) override { sent.emplace_back(data, data + length); }
  void netplayReceivePackets(Receiver& r) override {
    std::vector<std::vector<uint8_t>> now;
    now.swap(inbox);
    for (auto& p : now) r.onPacket(2, p.data(), static_cast<int>(p.size()));
  }
};

uint32_t g_state = 0;
RollbackSession* g_session = nullptr;

bool save(uint8_t** buffer, int* length, int* checksum, int) {
  *buffer = new uint8_t[4];
  std::memcpy(*buffer, &g_state, 4);
  *length = 4;
  *checksum = static_cast<int>(g_state);
  return true;
}
bool load(uint8_t* buffer, int length) {
  if (length == 4) std::memcpy(&g_state, buffer, 4);
  return true;
}
void release(void* b) { delete[] static_cast<uint8_t*>(b); }
void frame() {
  uint8_t in[16];
  if (rollback_synchronize_input(g_session, in, sizeof in, nullptr) != kOk) return;
  for (uint8_t b : in) g_state = (g_state ^ b) * 16777619u;
  rollback_advance_frame(g_session);
}
bool advance(int) {
  frame();
  return true;
}

// Answers every sync request the session sent with a reply of magic 0x5151.
void answer(FuzzTransport& t) {
  for (const auto& s : t.sent) {
    PeerMessage m;
    if (!decodeMessage(s.data(), static_cast<int>(s.size()), &m) || m.type != kMsgSyncRequest) continue;
    PeerMessage r;
    r.magic = 0x5151;
    r.type = kMsgSyncReply;
    r.random = m.random;
    std::vector<uint8_t> bytes;
    encodeMessage(r, bytes);
    t.inbox.push_back(bytes);
  }
  t.sent.clear();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  ManualClock clock(1000);
  FuzzTransport transport;
  SessionEnvironment env;
  env.transport = &transport;
  env.clock = &clock;
  env.seed = 1;
  SessionCallbacks cb;
  cb.saveGameState = save;
  cb.loadGameState = load;
  cb.freeBuffer = release;
  cb.advanceFrame = advance;
  g_state = 0;
  if (rollback_start_session(&g_session, &cb, "fuzz", 2, 8, 0, env) != kOk) return 0;
  SessionPlayer local, remote;
  local.playerNumber = 1;
  remote.type = kPlayerRemote;
  remote.playerNumber = 2;
  remote.remoteId = 2;
  int h = 0;
  rollback_add_player(g_session, &local, &h);
  rollback_add_player(g_session, &remote, &h);
  rollback_set_frame_delay(g_session, 1, data[0] & 3);
  if (data[0] & 0x80) {
    for (int i = 0; i < 6; ++i) {
      answer(transport);
      rollback_idle(g_session, 0);
    }
  }
  // Datagrams: a length byte, then that many bytes.
  size_t pos = 1;
  while (pos < size) {
    size_t n = data[pos++];
    if (n == 0) n = 300;  // room for long input messages
    if (n > size - pos) n = size - pos;
    transport.inbox.emplace_back(data + pos, data + pos + n);
    pos += n;
    clock.advance(16);
    rollback_idle(g_session, 0);
    uint8_t mine[8] = {static_cast<uint8_t>(pos), 0, 0, 0, 0, 0, 0, 0};
    if (rollback_add_local_input(g_session, 1, mine, 8) == kOk) frame();
  }
  for (int i = 0; i < 4; ++i) {
    clock.advance(300);
    rollback_idle(g_session, 0);
  }
  rollback_close_session(g_session);
  g_session = nullptr;
  return 0;
}
