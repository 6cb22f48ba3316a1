// The far side of a match, played by the test itself: a rollback peer on the cheap hash game whose packets
// leave on a match transport's unreliable channel behind the "roll" tag and arrive as the packets that
// transport fetched. The test's thread steps it, so the test decides which of its inputs the other side has.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "clock.h"
#include "netplay_harness.h"
#include "udp.h"

namespace nptest {

// The packets of one fetch: records of a u16 length (native order) and that many bytes.
inline std::vector<std::vector<uint8_t>> splitRecords(const uint8_t* block, std::size_t length) {
  std::vector<std::vector<uint8_t>> out;
  std::size_t at = 0;
  while (block != nullptr && at + 2 <= length) {
    uint16_t n = 0;
    std::memcpy(&n, block + at, 2);
    at += 2;
    if (at + n > length) break;
    out.emplace_back(block + at, block + at + n);
    at += n;
  }
  return out;
}

// A lobby message as a peer sends it: the i32 type, then its i32 values (native order).
inline std::vector<uint8_t> lobbyMessage(int32_t type, std::vector<int32_t> values = {}) {
  std::vector<uint8_t> m(4 + 4 * values.size());
  std::memcpy(m.data(), &type, 4);
  if (!values.empty()) std::memcpy(m.data() + 4, values.data(), 4 * values.size());
  return m;
}

class MatchPeer : public PacketTransport {
 public:
  // Sends one datagram ("roll" and the packet) on the unreliable channel.
  using Send = std::function<void(const uint8_t* bytes, std::size_t length)>;
  // Every rollback packet that arrived since the last call, the tag removed.
  using Fetch = std::function<std::vector<std::vector<uint8_t>>()>;

  // Plays `playerNumber` (1 or 2) with no input delay.
  MatchPeer(int playerNumber, Send send, Fetch fetch) : send_(std::move(send)), fetch_(std::move(fetch)) {
    peer_.game = &game_;
    peer_.honourTimeSync = false;  // the test paces it
    SessionEnvironment env;
    env.transport = this;
    env.clock = &SteadyClock::instance();
    env.refreshRate = [] { return 59.18; };
    SessionCallbacks cb = callbacks();
    g_active = &peer_;
    rollback_start_session(&peer_.session, &cb, "corvane", 2, kInputSize, 0, env);
    peer_.localHandle = playerNumber;
    peer_.remoteHandle = 3 - playerNumber;
    SessionPlayer local;
    local.type = kPlayerLocal;
    local.playerNumber = playerNumber;
    SessionPlayer remote;
    remote.type = kPlayerRemote;
    remote.playerNumber = 3 - playerNumber;
    remote.remoteId = kOtherSide;
    int handle = 0;
    rollback_add_player(peer_.session, &local, &handle);
    rollback_add_player(peer_.session, &remote, &handle);
    rollback_set_frame_delay(peer_.session, playerNumber, 0);
  }
  ~MatchPeer() override {
    g_active = &peer_;
    if (peer_.session != nullptr) rollback_close_session(peer_.session);
    g_active = nullptr;
  }
  MatchPeer(const MatchPeer&) = delete;
  MatchPeer& operator=(const MatchPeer&) = delete;

  // Hears the other side; with `frame`, once running, adds its next input and runs that frame.
  void step(bool frame = false) { stepPeer(peer_, frame); }
  bool running() const { return peer_.running; }
  // Frames this side has run (its inputs given for each of them).
  int frames() { return peer_.frame(); }

  void netplaySendPacket(const uint8_t* data, int length, uint32_t) override {
    if (length < 0) return;
    out_.assign({'r', 'o', 'l', 'l'});
    out_.insert(out_.end(), data, data + length);
    send_(out_.data(), out_.size());
  }
  void netplayReceivePackets(Receiver& receiver) override {
    for (const std::vector<uint8_t>& p : fetch_()) receiver.onPacket(kOtherSide, p.data(), static_cast<int>(p.size()));
  }

 private:
  static constexpr uint32_t kOtherSide = 1;
  HashGame game_;
  Peer peer_;
  Send send_;
  Fetch fetch_;
  std::vector<uint8_t> out_;
};

}  // namespace nptest
