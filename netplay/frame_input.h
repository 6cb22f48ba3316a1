// One player's (or both players') input for one frame, and the bit-stream helpers of the input
// compression.
#pragma once

#include <cstdint>

namespace netplay {

constexpr int kMaxInputBytes = 18;  // two players of at most 9 bytes

struct FrameInput {
  int32_t frame = -1;
  int32_t size = 0;
  uint8_t bits[kMaxInputBytes] = {};

  // size outside 1..18 is clamped into it; bytes may be null (all zero).
  void init(int32_t frameNumber, const uint8_t* bytes, int32_t byteCount);
  bool value(int i) const { return (bits[i / 8] >> (i % 8)) & 1; }
  void set(int i) { bits[i / 8] = static_cast<uint8_t>(bits[i / 8] | (1u << (i % 8))); }
  void clear(int i) { bits[i / 8] = static_cast<uint8_t>(bits[i / 8] & ~(1u << (i % 8))); }
  void erase();
  // Sizes and the first `size` bytes equal; unless bitsOnly, frame numbers too.
  bool equal(const FrameInput& other, bool bitsOnly) const;
};

// Bit streams: least significant bit of each byte first; each call advances *offset. The caller
// keeps the offset within the buffer.
void writeBitOne(uint8_t* buffer, int* offset);
void writeBitZero(uint8_t* buffer, int* offset);
void writeBitIndex(uint8_t* buffer, int* offset, int value);  // the 8 low bits of value
int readBit(const uint8_t* buffer, int* offset);
int readBitIndex(const uint8_t* buffer, int* offset);

}  // namespace netplay
