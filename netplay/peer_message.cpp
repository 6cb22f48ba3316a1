/*
 * Packs a PeerMessage as little-endian bytes: a 3-byte header (magic, then type) followed by a
 * payload that depends on the type. messageSize reports the same lengths that encodeMessage writes
 * and decodeMessage demands. Decoding checks the exact length for each known type before reading
 * any field.
 */
#include "peer_message.h"

#include <cstring>

namespace netplay {
namespace {

void put16(std::vector<uint8_t>& o, uint16_t v) {
  o.push_back(static_cast<uint8_t>(v));
  o.push_back(static_cast<uint8_t>(v >> 8));
}
void put32(std::vector<uint8_t>& o, uint32_t v) {
  for (int i = 0; i < 4; ++i) o.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
// Low byte first, so the bytes 0x34 0x12 read as 0x1234.
uint16_t get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

int messageSize(const PeerMessage& msg) {
  switch (msg.type) {
    case kMsgSyncRequest:
    case kMsgSyncReply:
    case kMsgQualityReply:
      // 3 header bytes plus one 4-byte value.
      return 7;
    case kMsgInput:
      // For example, 40 bits give 30 + 5 = 35 bytes.
      return kInputHeaderSize + (msg.numBits + 7) / 8;
    case kMsgQualityReport:
      // 3 header bytes, 1 advantage byte and a 4-byte ping.
      return 8;
    case kMsgKeepAlive:
      return 3;
    default:
      return 0;
  }
}

void encodeMessage(const PeerMessage& msg, std::vector<uint8_t>& out) {
  // Cleared first so a reused buffer holds only this message.
  out.clear();
  put16(out, msg.magic);
  out.push_back(msg.type);
  switch (msg.type) {
    case kMsgSyncRequest:
    case kMsgSyncReply:
      put32(out, msg.random);
      break;
    case kMsgInput:
      for (uint32_t w : msg.peerConnectStatus) put32(out, w);
      put32(out, msg.startFrame);
      put32(out, msg.ackField);
      put16(out, msg.numBits);
      out.push_back(msg.inputSize);
      // numBits is rounded up to whole bytes. Any bits past numBits in the last byte go out as
      // they are held.
      out.insert(out.end(), msg.bits, msg.bits + (msg.numBits + 7) / 8);
      break;
    case kMsgQualityReport:
      // The signed advantage travels as its raw byte, and decode casts it back to int8_t.
      out.push_back(static_cast<uint8_t>(msg.frameAdvantage));
      put32(out, msg.ping);
      break;
    case kMsgQualityReply:
      put32(out, msg.pong);
      break;
    default:
      break;
  }
}

bool decodeMessage(const uint8_t* data, int length, PeerMessage* out) {
  if (!data || length < kHeaderSize) return false;
  PeerMessage& m = *out;
  m.magic = get16(data);
  m.type = data[2];
  const uint8_t* p = data + kHeaderSize;
  switch (m.type) {
    case kMsgSyncRequest:
    case kMsgSyncReply:
      if (length != 7) return false;
      m.random = get32(p);
      return true;
    case kMsgInput: {
      if (length < kInputHeaderSize) return false;
      for (int i = 0; i < 4; ++i) m.peerConnectStatus[i] = get32(p + 4 * i);
      // Offsets are 3 header bytes plus 16 status bytes = 19, then 23, 27 and 29, ending at 30 =
      // kInputHeaderSize.
      m.startFrame = get32(data + 19);
      m.ackField = get32(data + 23);
      m.numBits = get16(data + 27);
      m.inputSize = data[29];
      // Checked before the copy, so the copy never exceeds bits' kMaxInputBitBytes bytes.
      if (m.numBits > kMaxInputBits) return false;
      const int bytes = (m.numBits + 7) / 8;
      if (length != kInputHeaderSize + bytes) return false;
      // Zeroed so that bytes from an earlier message don't remain past this payload.
      std::memset(m.bits, 0, sizeof m.bits);
      std::memcpy(m.bits, data + kInputHeaderSize, static_cast<size_t>(bytes));
      return true;
    }
    case kMsgQualityReport:
      if (length != 8) return false;
      m.frameAdvantage = static_cast<int8_t>(p[0]);
      m.ping = get32(p + 1);
      return true;
    case kMsgQualityReply:
      if (length != 7) return false;
      m.pong = get32(p);
      return true;
    case kMsgKeepAlive:
      return length == 3;
    default:
      // An unknown type decodes with only magic and type filled in.
      return true;  // no layout: the endpoint decides
  }
}

}  // namespace netplay
