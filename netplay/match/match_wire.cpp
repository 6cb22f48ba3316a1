/*
 * Encodes and decodes the hello, refusal and picker-answer payloads as little-endian fixed fields
 * followed by strings, each prefixed with a one-byte length. Each decoder checks the tag and every
 * length before it reads, validates the contents after copying them, and writes its output only on
 * success. Display names go through one UTF-8 sequence checker, which both the validator and the
 * bounding function use. FrameReader keeps stream bytes in a buffer with a read offset, start_,
 * and returns length-prefixed frames; it stays bad for good after one invalid length.
 */
#include "match_wire.h"

#include <cstring>

namespace match {

namespace {

// Length of the UTF-8 sequence at s[i], or 0 when it is not valid.
std::size_t sequenceLength(const std::string& s, std::size_t i) {
  // Casting to uint8_t makes bytes of 0x80 and above compare as unsigned instead of as negative
  // chars.
  const auto b = [&](std::size_t k) { return static_cast<uint8_t>(s[k]); };
  const uint8_t c = b(i);
  std::size_t n;
  uint32_t cp;
  if (c < 0x80) return 1;
  // Lead bytes 0xC0 and 0xC1 are refused here, since they could only encode overlong two-byte
  // forms; that is why the overlong check below skips n == 2.
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
    cp = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    cp = c & 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    cp = c & 0x07;
  } else {
    return 0;
  }
  // A sequence that runs past the end of the string is invalid, checked before any continuation
  // byte is read.
  if (i + n > s.size()) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b(i + k) & 0x3F);
  }
  // For example, E0 80 80 decodes to 0, below 0x800, so it is an overlong form; F4 90 80 80
  // decodes to 0x110000, past the limit.
  if ((n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000) || cp > 0x10FFFF) return 0;
  // ED A0 80 decodes to 0xD800, a surrogate, which is not allowed in UTF-8.
  if (cp >= 0xD800 && cp <= 0xDFFF) return 0;
  return n;
}

void putU16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void putU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
// Little-endian: the bytes 34 12 give 0x1234.
uint16_t getU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t getU32(const uint8_t* p) {
  // p[3] is widened before its shift, so a top byte of 0x80 or above does not shift into the sign
  // bit of an int.
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

bool validRomSet(const std::string& s) {
  if (s.empty() || s.size() > kMaxRomSetBytes) return false;
  // Space and all non-ASCII bytes fail this test whether char is signed or unsigned.
  for (char c : s)
    if (c < 0x21 || c > 0x7E) return false;
  return true;
}

bool fail(std::string* why, const char* text) {
  if (why) *why = text;
  return false;
}

}  // namespace

bool isValidDisplayName(const std::string& name) {
  // The limit counts bytes, not characters.
  if (name.empty() || name.size() > kMaxNameBytes) return false;
  for (std::size_t i = 0; i < name.size();) {
    const std::size_t n = sequenceLength(name, i);
    if (n == 0) return false;
    // Only single-byte controls and DEL are refused; multi-byte characters are judged by
    // sequenceLength alone.
    if (n == 1 && (static_cast<uint8_t>(name[i]) < 0x20 || name[i] == 0x7F)) return false;
    i += n;
  }
  return true;
}

std::string boundedDisplayName(const std::string& name) {
  std::string out;
  for (std::size_t i = 0; i < name.size();) {
    const std::size_t n = sequenceLength(name, i);
    if (n == 0 || (n == 1 && (static_cast<uint8_t>(name[i]) < 0x20 || name[i] == 0x7F))) {
      ++i;
      continue;
    }
    // Stops at the first character that would not fit, so no sequence is split: with 63 bytes kept
    // and a two-byte character next, 65 exceeds 64 and the loop ends.
    if (out.size() + n > kMaxNameBytes) break;
    out.append(name, i, n);
    i += n;
  }
  // A name with nothing usable in it becomes "player", so the result is never empty.
  return out.empty() ? std::string("player") : out;
}

bool encodeHello(const Hello& h, std::vector<uint8_t>& out) {
  // Validation keeps the name at 64 bytes or fewer and the ROM-set name at 32 or fewer, so both
  // length bytes below hold their sizes exactly.
  if (!isValidDisplayName(h.name) || !validRomSet(h.romSet)) return false;
  out.assign(kHelloTag, kHelloTag + 4);
  putU16(out, h.version);
  putU16(out, h.udpPort);
  putU32(out, h.peerId);
  out.push_back(static_cast<uint8_t>(h.name.size()));
  out.insert(out.end(), h.name.begin(), h.name.end());
  out.push_back(static_cast<uint8_t>(h.romSet.size()));
  out.insert(out.end(), h.romSet.begin(), h.romSet.end());
  // The digest has no length byte; the decoder takes it to be exactly the bytes that remain.
  out.insert(out.end(), h.digest.begin(), h.digest.end());
  return true;
}

bool decodeHello(const uint8_t* data, std::size_t length, Hello& out, std::string* why) {
  constexpr std::size_t kFixed = 4 + 2 + 2 + 4;
  // 13 bytes: the fixed fields plus the name-length byte.
  if (!data || length < kFixed + 1) return fail(why, "short hello");
  if (std::memcmp(data, kHelloTag, 4) != 0) return fail(why, "not a hello");
  Hello h;
  h.version = getU16(data + 4);
  h.udpPort = getU16(data + 6);
  h.peerId = getU32(data + 8);
  std::size_t at = kFixed;
  const std::size_t nameLength = data[at++];
  // The extra 1 keeps room for the ROM-set length byte; at never exceeds length here, so the
  // subtraction cannot wrap.
  if (nameLength == 0 || nameLength > kMaxNameBytes || length - at < nameLength + 1) return fail(why, "bad name length");
  h.name.assign(reinterpret_cast<const char*>(data + at), nameLength);
  at += nameLength;
  const std::size_t romLength = data[at++];
  if (romLength == 0 || romLength > kMaxRomSetBytes || length - at < romLength) return fail(why, "bad ROM-set length");
  h.romSet.assign(reinterpret_cast<const char*>(data + at), romLength);
  at += romLength;
  // An exact remainder is required, so trailing bytes are refused as well as missing ones.
  if (length - at != kDigestBytes) return fail(why, "bad digest length");
  std::memcpy(h.digest.data(), data + at, kDigestBytes);
  // The checks on content come after the structural parse; out is left untouched on every failure.
  if (!isValidDisplayName(h.name)) return fail(why, "display name is not valid UTF-8 text");
  if (!validRomSet(h.romSet)) return fail(why, "bad ROM-set name");
  if (h.udpPort == 0) return fail(why, "no UDP port");
  out = std::move(h);
  return true;
}

void encodeRefusal(Refusal reason, std::vector<uint8_t>& out) {
  out.assign(kRefusalTag, kRefusalTag + 4);
  out.push_back(static_cast<uint8_t>(reason));
}

bool decodeRefusal(const uint8_t* data, std::size_t length, Refusal& out) {
  if (!data || length != kRefusalBytes || std::memcmp(data, kRefusalTag, 4) != 0) return false;
  // Only reasons 1 to 3 are known.
  if (data[4] < static_cast<uint8_t>(Refusal::kVersion) || data[4] > static_cast<uint8_t>(Refusal::kRomImages))
    return false;
  out = static_cast<Refusal>(data[4]);
  return true;
}

bool encodePickerAnswer(const PickerAnswer& a, std::vector<uint8_t>& out) {
  if (!isValidDisplayName(a.name) || a.port == 0) return false;
  out.assign(kPickerAnswerTag, kPickerAnswerTag + 4);
  putU16(out, a.port);
  out.push_back(static_cast<uint8_t>(a.name.size()));
  out.insert(out.end(), a.name.begin(), a.name.end());
  return true;
}

bool decodePickerAnswer(const uint8_t* data, std::size_t length, PickerAnswer& out, std::string* why) {
  constexpr std::size_t kFixed = 4 + 2 + 1;
  // At least 8 bytes: the 7 fixed bytes and one byte of name.
  if (!data || length < kFixed + 1) return fail(why, "short answer");
  if (length > kMaxPickerAnswer) return fail(why, "answer too long");
  if (std::memcmp(data, kPickerAnswerTag, 4) != 0) return fail(why, "not an answer");
  PickerAnswer a;
  a.port = getU16(data + 4);
  const std::size_t nameLength = data[6];
  if (a.port == 0) return fail(why, "no port");
  // The name must fill the rest of the datagram exactly: a 12-byte answer needs nameLength 5.
  if (nameLength == 0 || nameLength > kMaxNameBytes || length - kFixed != nameLength) return fail(why, "bad name length");
  a.name.assign(reinterpret_cast<const char*>(data + kFixed), nameLength);
  if (!isValidDisplayName(a.name)) return fail(why, "display name is not valid UTF-8 text");
  out = std::move(a);
  return true;
}

uint32_t nameHash(const std::string& name) {
  uint32_t h = 0;
  for (unsigned char c : name) {
    // Only ASCII letters are folded, so "bob" and "BOB" hash the same; bytes of multi-byte
    // characters are left as they are.
    if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 'a' + 'A');
    // The hash starts at 0: "A" gives 0 × 16777619 xor 0x41 = 0x41.
    h = (h * 16777619u) ^ c;
  }
  return h;
}

void appendFrame(const uint8_t* data, std::size_t length, std::vector<uint8_t>& out) {
  putU32(out, static_cast<uint32_t>(length));
  if (length) out.insert(out.end(), data, data + length);
}

void FrameReader::feed(const uint8_t* data, std::size_t length) {
  // Once bad, the reader drops all further input.
  if (bad_ || !data || !length) return;
  // When everything buffered has been consumed, the buffer is reset before new bytes are appended.
  if (start_ > 0 && start_ == buffer_.size()) {
    buffer_.clear();
    start_ = 0;
  }
  buffer_.insert(buffer_.end(), data, data + length);
}

FrameReader::Result FrameReader::next(std::vector<uint8_t>& frame) {
  if (bad_) return Result::kBad;
  const std::size_t have = buffer_.size() - start_;
  if (have < 4) return Result::kNeedMore;
  const uint32_t n = getU32(buffer_.data() + start_);
  // A bad length discards the buffer and latches bad_, so every later call returns kBad.
  if (n == 0 || n > kMaxFrame) {
    bad_ = true;
    buffer_.clear();
    start_ = 0;
    return Result::kBad;
  }
  // A partial frame leaves start_ where it is, and the header is read again on the next call.
  if (have - 4 < n) return Result::kNeedMore;
  frame.assign(buffer_.begin() + static_cast<std::ptrdiff_t>(start_ + 4),
               buffer_.begin() + static_cast<std::ptrdiff_t>(start_ + 4 + n));
  start_ += 4 + n;
  if (start_ == buffer_.size()) {
    buffer_.clear();
    start_ = 0;
  } else if (start_ > kMaxFrame) {
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(start_));
    start_ = 0;
  }
  return Result::kFrame;
}

bool splitAddress(const std::string& text, std::string& host, uint16_t& port) {
  std::string portText;
  if (!text.empty() && text[0] == '[') {
    const auto close = text.find(']');
    // The bracketed form requires ':' directly after ']', as in "[::1]:7000".
    if (close == std::string::npos || close + 1 >= text.size() || text[close + 1] != ':') return false;
    host = text.substr(1, close - 1);
    portText = text.substr(close + 2);
  } else {
    const auto colon = text.rfind(':');
    // Text that has more than one colon and no brackets, such as a bare IPv6 address, is refused.
    if (colon == std::string::npos || text.find(':') != colon) return false;
    host = text.substr(0, colon);
    portText = text.substr(colon + 1);
  }
  // At most five digits keeps p at 99999 or below, so it cannot overflow; leading zeros are
  // accepted, and "00080" gives 80.
  if (host.empty() || portText.empty() || portText.size() > 5) return false;
  uint32_t p = 0;
  for (char c : portText) {
    if (c < '0' || c > '9') return false;
    p = p * 10 + static_cast<uint32_t>(c - '0');
  }
  if (p == 0 || p > 65535) return false;
  port = static_cast<uint16_t>(p);
  return true;
}

}  // namespace match
