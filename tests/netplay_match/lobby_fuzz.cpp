// Fuzz target: lobby messages as the peer sends them, and the record block the transport hands
// the rollback core.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "NetplaySession.h"
#include "match_bridge.h"

namespace {

// Adds up the lengths of the records the session delivers; a null or non-positive record aborts,
// so the fuzzer reports it as a crash.
class CountingReceiver : public netplay::PacketTransport::Receiver {
 public:
  void onPacket(uint32_t, const uint8_t* data, int length) override {
    if (!data || length <= 0) std::abort();
    bytes += static_cast<size_t>(length);
  }
  size_t bytes = 0;
};

// Hands the fuzz input to the session as the transport's block of packet records.
class BlockTransport : public MatchTransport {
 public:
  void initListener() override {}
  void showLobby() override {}
  void sendReliableData(const void*, std::size_t) override {}
  void sendUnreliableData(const void*, std::size_t) override {}
  // Returns the fuzz input itself as the block, so the pointer is only meaningful during the
  // current LLVMFuzzerTestOneInput call, which sets data and size again each time.
  const std::uint8_t* fetchRollbackPackets(std::size_t* length) override {
    *length = size;
    return data;
  }
  void disconnect(bool) override {}
  void showCustomDisconnectDialog(const char*) override {}
  void showDisconnectDialog() override {}
  void showDisconnectAlert() override {}
  void showWaitDialog() override {}
  void hideWaitDialog() override {}
  const uint8_t* data = nullptr;
  size_t size = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Tries every remote index from 0 to 3, since the parser's checks depend on which peer sent the
  // message.
  for (int remote = 0; remote <= 3; ++remote) {
    LobbyMessage m;
    // Rejected messages carry no guarantees, so only accepted ones are checked.
    if (!NetplaySession::parseLobbyMessage(data, size, remote, &m)) continue;
    if (size < 4 || size > NetplaySession::kMaxLobbyMessage) std::abort();
    // A sync-state message must be exactly the 4-byte header plus kSyncBlobSize, and its blob must
    // point into the input at offset 4 rather than at a copy.
    if (m.type == kLobbySyncState && (size != 4 + NetplaySession::kSyncBlobSize || m.blob != data + 4)) std::abort();
    // A character message must name the sending remote first and a character from 0 to
    // kMaxCharacter second.
    if (m.type == kLobbyCharacter && (m.values[0] != remote || m.values[1] < 0 ||
                                      m.values[1] > NetplaySession::kMaxCharacter))
      std::abort();
    if (m.type == kLobbyDifficulty && (m.values[0] < 0 || m.values[0] > NetplaySession::kMaxDifficulty)) std::abort();
  }
  // Static, so the installed transport stays alive between calls; only its data and size change
  // per input.
  static BlockTransport transport;
  installMatchTransport(&transport);
  transport.data = data;
  transport.size = size;
  CountingReceiver receiver;
  NetplaySession::getInstance()->netplayReceivePackets(receiver);
  // Delivered records can never add up to more bytes than the block held.
  if (receiver.bytes > size) std::abort();
  return 0;
}
