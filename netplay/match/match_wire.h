// What travels on the match connection besides the session's own bytes: the hello each side
// sends first, the length framing of the reliable channel, and the name hash that orders the
// players. Pure functions over bytes, shared by both transports and the fuzz targets.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace match {

constexpr uint16_t kProtocolVersion = 1;
constexpr std::size_t kMaxFrame = 4096;      // payload bytes of one reliable frame
constexpr std::size_t kMaxNameBytes = 64;    // display name, UTF-8
constexpr std::size_t kMaxRomSetBytes = 32;  // ROM-set name, printable ASCII
constexpr std::size_t kDigestBytes = 32;     // SHA-256 of the ROM images
constexpr char kHelloTag[4] = {'h', 'e', 'l', 'o'};
constexpr char kQuit[4] = {'q', 'u', 'i', 't'};
constexpr char kRollTag[4] = {'r', 'o', 'l', 'l'};
constexpr char kRefusalTag[4] = {'d', 'e', 'n', 'y'};

struct Hello {
  uint16_t version = kProtocolVersion;
  uint16_t udpPort = 0;
  uint32_t peerId = 0;  // a random number per transport (the picker transport's identifiers)
  std::string name;
  std::string romSet;
  std::array<uint8_t, kDigestBytes> digest{};
};

// True for well-formed UTF-8 without overlong forms, surrogates or code points past U+10FFFF,
// and without control characters below U+0020.
bool isValidDisplayName(const std::string& name);
// Cuts a name to at most kMaxNameBytes on a character boundary and drops what is not valid.
std::string boundedDisplayName(const std::string& name);

// The hello's payload (it travels in one reliable frame). Encoding refuses a name or ROM-set
// name that would not decode.
bool encodeHello(const Hello& hello, std::vector<uint8_t>& out);
// False, with the reason, for anything but one exact hello.
bool decodeHello(const uint8_t* data, std::size_t length, Hello& out, std::string* why = nullptr);

// What a host answers, in place of its own hello, to a player it will not match: the tag and one
// reason byte, nothing about the host. A peer that predates it reads a frame that is no hello and
// closes the connection.
enum class Refusal : uint8_t { kVersion = 1, kRomSet = 2, kRomImages = 3 };
constexpr std::size_t kRefusalBytes = 5;
void encodeRefusal(Refusal reason, std::vector<uint8_t>& out);
// False for anything but the tag and a known reason.
bool decodeRefusal(const uint8_t* data, std::size_t length, Refusal& out);

// Player order: h = (h x 16777619 mod 2^32) xor byte, letters a-z folded to upper case.
uint32_t nameHash(const std::string& name);

// Reliable framing: a u32 length (little-endian, 1 to kMaxFrame) and the payload.
void appendFrame(const uint8_t* data, std::size_t length, std::vector<uint8_t>& out);

class FrameReader {
 public:
  enum class Result { kFrame, kNeedMore, kBad };
  // Adds received bytes. Holds at most one frame's worth plus its header.
  void feed(const uint8_t* data, std::size_t length);
  // The next whole frame in `frame`; kBad once a length is 0 or over kMaxFrame (the stream can
  // no longer be trusted: close it).
  Result next(std::vector<uint8_t>& frame);
  std::size_t buffered() const { return buffer_.size() - start_; }

 private:
  std::vector<uint8_t> buffer_;
  std::size_t start_ = 0;
  bool bad_ = false;
};

// The picker's exchange on the local network: a query of exactly the 4 bytes "cvq?", answered by
// every side that is available with "cva!", the TCP port to connect to (u16, little-endian), the
// name's length (one byte) and the display name. Answers come from anyone on the network.
constexpr char kPickerQuery[4] = {'c', 'v', 'q', '?'};
constexpr char kPickerAnswerTag[4] = {'c', 'v', 'a', '!'};
constexpr std::size_t kMaxPickerAnswer = 4 + 2 + 1 + kMaxNameBytes;

struct PickerAnswer {
  uint16_t port = 0;
  std::string name;
};
bool encodePickerAnswer(const PickerAnswer& answer, std::vector<uint8_t>& out);
// False, with the reason, for anything but one exact answer: the tag, a non-zero port, a valid
// name of 1 to kMaxNameBytes bytes and nothing after it.
bool decodePickerAnswer(const uint8_t* data, std::size_t length, PickerAnswer& out, std::string* why = nullptr);

// "address:port", "[v6 address]:port". False for anything else or a port outside 1-65535.
bool splitAddress(const std::string& text, std::string& host, uint16_t& port);

}  // namespace match
