/*
 * Computes SHA-1 with streaming update and final, plus HMAC-SHA1 built on the same state. Callers
 * reset, feed bytes through update or hashFile, then call final followed by getDigest or report.
 * final clears the working state, so a new hash must start with reset. Buffers that held message
 * or key data are overwritten before the objects go away.
 */
#include "sha1.h"

#include <cstdio>
#include <cstring>

namespace {

inline uint32_t rol(uint32_t v, int n) { return (v << n) | (v >> (32 - n)); }

// Writes through a volatile pointer so the zeroing stores are not dropped as dead writes.
void wipe(void* p, size_t n) {
  volatile uint8_t* b = static_cast<volatile uint8_t*>(p);
  while (n--) *b++ = 0;
}

}  // namespace

Sha1::Sha1() { reset(); }

Sha1::~Sha1() {
  reset();
  wipe(buffer_, sizeof buffer_);
  wipe(digest_, sizeof digest_);
  wipe(workspace_, sizeof workspace_);
}

// Loads the SHA-1 initial chaining values and zeroes the bit count and all buffers.
void Sha1::reset() {
  state_[0] = 0x67452301u;
  state_[1] = 0xEFCDAB89u;
  state_[2] = 0x98BADCFEu;
  state_[3] = 0x10325476u;
  state_[4] = 0xC3D2E1F0u;
  count_[0] = count_[1] = 0;
  std::memset(buffer_, 0, sizeof buffer_);
  std::memset(digest_, 0, sizeof digest_);
  std::memset(workspace_, 0, sizeof workspace_);
}

void Sha1::transform(const uint8_t block[kBlockSize]) {
  uint32_t* w = workspace_;
  for (int i = 0; i < 16; ++i)
    w[i] = uint32_t(block[4 * i]) << 24 | uint32_t(block[4 * i + 1]) << 16 | uint32_t(block[4 * i + 2]) << 8 |
           uint32_t(block[4 * i + 3]);
  uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3], e = state_[4];
  // The sixteen words serve as a ring for the expanded schedule.
  auto word = [w](int t) {
    if (t < 16) return w[t];
    const uint32_t v = rol(w[(t + 13) & 15] ^ w[(t + 8) & 15] ^ w[(t + 2) & 15] ^ w[t & 15], 1);
    w[t & 15] = v;
    return v;
  };
  auto round = [&](uint32_t f, uint32_t k, int t) {
    const uint32_t temp = rol(a, 5) + f + e + word(t) + k;
    e = d;
    d = c;
    c = rol(b, 30);
    b = a;
    a = temp;
  };
  // The four 20-round stages use the choose, parity, majority and parity functions with the
  // standard SHA-1 round constants.
  for (int t = 0; t < 20; ++t) round((b & c) | (~b & d), 0x5A827999u, t);
  for (int t = 20; t < 40; ++t) round(b ^ c ^ d, 0x6ED9EBA1u, t);
  for (int t = 40; t < 60; ++t) round((b & c) | (b & d) | (c & d), 0x8F1BBCDCu, t);
  for (int t = 60; t < 80; ++t) round(b ^ c ^ d, 0xCA62C1D6u, t);
  state_[0] += a;
  state_[1] += b;
  state_[2] += c;
  state_[3] += d;
  state_[4] += e;
}

void Sha1::update(const uint8_t* bytes, uint32_t length) {
  if (length == 0 || bytes == nullptr) return;
  // count_ is a 64-bit count of bits split over two words; used is the number of bytes already
  // waiting in the buffer.
  uint32_t used = (count_[0] >> 3) & 63;
  const uint32_t bitsLow = length << 3;
  count_[0] += bitsLow;
  // A low word smaller than what was added means it wrapped, so one carries into the high word;
  // length >> 29 adds the bits of length << 3 that did not fit in 32.
  if (count_[0] < bitsLow) ++count_[1];
  count_[1] += length >> 29;
  uint32_t i = 0;
  // For example used 60 and length 10: i = 4 fills and hashes the buffer, no whole block follows,
  // and the last 6 bytes go to the start of the buffer.
  if (used + length >= 64) {
    i = 64 - used;
    std::memcpy(buffer_ + used, bytes, i);
    transform(buffer_);
    for (; i + 63 < length; i += 64) transform(bytes + i);
    used = 0;
  }
  std::memcpy(buffer_ + used, bytes + i, length - i);
}

void Sha1::final() {
  uint8_t length[8];
  // The bit count is taken before padding changes it, and is stored big-endian with the high word
  // first.
  for (int i = 0; i < 4; ++i) {
    length[i] = uint8_t(count_[1] >> (24 - 8 * i));
    length[4 + i] = uint8_t(count_[0] >> (24 - 8 * i));
  }
  const uint8_t pad = 0x80, zero = 0;
  update(&pad, 1);
  while (((count_[0] >> 3) & 63) != 56) update(&zero, 1);
  update(length, 8);
  for (int i = 0; i < 20; ++i) digest_[i] = uint8_t(state_[i >> 2] >> (24 - 8 * (i & 3)));
  // Leave no message data behind in the buffer, the state or the workspace.
  std::memset(buffer_, 0, sizeof buffer_);
  count_[0] = count_[1] = 0;
  std::memset(state_, 0, sizeof state_);
  // Hashing the zeroed buffer overwrites the workspace words left over from the last real block.
  transform(buffer_);
  wipe(length, sizeof length);
}

void Sha1::getDigest(uint8_t out[kDigestSize]) const { std::memcpy(out, digest_, kDigestSize); }

std::string Sha1::report(ReportType type) const {
  if (type != kReportHex && type != kReportDecimal) return "Error: Unknown report type!";
  std::string text;
  char item[8];
  // item fits a space, three decimal digits and the terminator.
  for (size_t i = 0; i < kDigestSize; ++i) {
    const char* sep = i == 0 ? "" : " ";
    if (type == kReportHex)
      std::snprintf(item, sizeof item, "%s%02X", sep, unsigned(digest_[i]));
    else
      std::snprintf(item, sizeof item, "%s%u", sep, unsigned(digest_[i]));
    text += item;
  }
  return text;
}

bool Sha1::report(char* text, size_t capacity, ReportType type) const {
  if (text == nullptr || capacity == 0) return false;
  const size_t used = strnlen(text, capacity);
  if (used == capacity) return false;  // not terminated within its buffer
  const std::string add = report(type);
  // For an unknown type the error text replaces the buffer's content instead of being appended to
  // it.
  if (type != kReportHex && type != kReportDecimal) {
    if (add.size() + 1 > capacity) return false;
    std::memcpy(text, add.c_str(), add.size() + 1);
    return true;
  }
  if (used + add.size() + 1 > capacity) return false;
  std::memcpy(text + used, add.c_str(), add.size() + 1);
  return true;
}

// Reads the file in 8000-byte chunks into the running hash; a short read ends the loop, and the
// result is false only on a read error. It calls neither reset nor final.
bool Sha1::hashFile(const char* path) {
  if (path == nullptr) return false;
  std::FILE* f = std::fopen(path, "rb");
  if (f == nullptr) return false;
  uint8_t chunk[8000];
  bool ok = true;
  for (;;) {
    const size_t n = std::fread(chunk, 1, sizeof chunk, f);
    if (n > 0) update(chunk, uint32_t(n));
    if (n < sizeof chunk) {
      ok = !std::ferror(f);
      break;
    }
  }
  std::fclose(f);
  wipe(chunk, sizeof chunk);
  return ok;
}

HmacSha1::~HmacSha1() {
  wipe(innerPad_, sizeof innerPad_);
  wipe(outerPad_, sizeof outerPad_);
  wipe(keyBlock_, sizeof keyBlock_);
  wipe(innerDigest_, sizeof innerDigest_);
}

bool HmacSha1::compute(const uint8_t* message, int32_t messageLength, const uint8_t* key, int32_t keyLength,
                       uint8_t out[kDigestSize]) {
  if (messageLength < 0 || keyLength < 0 || out == nullptr) return false;
  if ((message == nullptr && messageLength > 0) || (key == nullptr && keyLength > 0)) return false;
  std::memset(keyBlock_, 0, sizeof keyBlock_);
  std::memset(innerPad_, 0x36, sizeof innerPad_);
  std::memset(outerPad_, 0x5C, sizeof outerPad_);
  // Keys up to a block long are zero-padded to the block; longer keys are replaced by their
  // 20-byte digest, zero-padded the same way.
  if (size_t(keyLength) <= kBlockSize) {
    if (keyLength > 0) std::memcpy(keyBlock_, key, size_t(keyLength));
  } else {
    reset();
    update(key, uint32_t(keyLength));
    final();
    getDigest(keyBlock_);
  }
  for (size_t i = 0; i < kBlockSize; ++i) {
    innerPad_[i] ^= keyBlock_[i];
    outerPad_[i] ^= keyBlock_[i];
  }
  // Pad then message through update: no working buffer limits the message length.
  reset();
  update(innerPad_, kBlockSize);
  update(message, uint32_t(messageLength));
  final();
  getDigest(innerDigest_);
  reset();
  update(outerPad_, kBlockSize);
  update(innerDigest_, kDigestSize);
  final();
  getDigest(out);
  return true;
}
