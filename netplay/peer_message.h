// The peer protocol's messages, packed little-endian as they travel after the transport's tag.
#pragma once

#include <cstdint>
#include <vector>

namespace netplay {

enum MessageType : uint8_t {
  kMsgInvalid = 0,
  kMsgSyncRequest = 1,
  kMsgSyncReply = 2,
  kMsgInput = 3,
  kMsgQualityReport = 4,
  kMsgQualityReply = 5,
  kMsgKeepAlive = 6,
};

constexpr int kHeaderSize = 3;
constexpr int kInputHeaderSize = 30;
constexpr int kMaxInputBits = 4095;
constexpr int kMaxInputBitBytes = (kMaxInputBits + 7) / 8;
constexpr int kMaxMessageSize = kInputHeaderSize + kMaxInputBitBytes;

struct PeerMessage {
  uint16_t magic = 0;
  uint8_t type = kMsgInvalid;
  uint32_t random = 0;                 // sync request and reply
  uint32_t peerConnectStatus[4] = {};  // input
  uint32_t startFrame = 0;
  uint32_t ackField = 0;               // bit 0 disconnect requested, bits 1-31 acknowledged frame
  uint16_t numBits = 0;
  uint8_t inputSize = 0;
  uint8_t bits[kMaxInputBitBytes] = {};
  int8_t frameAdvantage = 0;           // quality report
  uint32_t ping = 0;
  uint32_t pong = 0;                   // quality reply

  bool disconnectRequested() const { return ackField & 1; }
  int32_t ackFrame() const { return static_cast<int32_t>(ackField) >> 1; }
  void setAck(bool disconnect, int32_t frame) {
    ackField = (static_cast<uint32_t>(frame) << 1) | (disconnect ? 1u : 0u);
  }
};

// Size on the wire; 0 for a type that has no layout.
int messageSize(const PeerMessage& msg);
void encodeMessage(const PeerMessage& msg, std::vector<uint8_t>& out);
// Reads the header and, for types 1 to 6, the whole payload. False when the datagram is shorter
// or longer than its type's layout, or an input message's bit count is 4096 or more or runs past
// its payload. Types 0 and 7 and above decode as a bare header.
bool decodeMessage(const uint8_t* data, int length, PeerMessage* out);

}  // namespace netplay
