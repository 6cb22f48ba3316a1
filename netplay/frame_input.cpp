/*
 * Fills, clears and compares per-frame input buffers, and reads and writes single bits and 8-bit
 * values in a bit stream whose shared offset each call advances.
 */
#include "frame_input.h"

#include <algorithm>
#include <cstring>

namespace netplay {

void FrameInput::init(int32_t frameNumber, const uint8_t* bytes, int32_t byteCount) {
  frame = frameNumber;
  // A count of 0 becomes 1 and a count of 25 becomes 18; the buffer is zeroed first, so bytes past
  // size stay zero even when bytes is given.
  size = std::clamp(byteCount, 1, kMaxInputBytes);
  erase();
  if (bytes) std::memcpy(bits, bytes, static_cast<size_t>(size));
}

void FrameInput::erase() { std::memset(bits, 0, sizeof bits); }

bool FrameInput::equal(const FrameInput& other, bool bitsOnly) const {
  if (!bitsOnly && frame != other.frame) return false;
  if (size != other.size) return false;
  // size is a public field that may hold any value, so the clamp keeps the comparison inside bits.
  int n = std::clamp(size, 0, kMaxInputBytes);
  return std::memcmp(bits, other.bits, static_cast<size_t>(n)) == 0;
}

void writeBitOne(uint8_t* buffer, int* offset) {
  buffer[*offset / 8] = static_cast<uint8_t>(buffer[*offset / 8] | (1u << (*offset % 8)));
  ++*offset;
}

void writeBitZero(uint8_t* buffer, int* offset) {
  buffer[*offset / 8] = static_cast<uint8_t>(buffer[*offset / 8] & ~(1u << (*offset % 8)));
  ++*offset;
}

// Value 5 is written as 1,0,1,0,0,0,0,0 in that order, and readBitIndex rebuilds 5 from the same
// eight bits.
void writeBitIndex(uint8_t* buffer, int* offset, int value) {
  for (int i = 0; i < 8; ++i) {
    if ((value >> i) & 1) {
      writeBitOne(buffer, offset);
    } else {
      writeBitZero(buffer, offset);
    }
  }
}

int readBit(const uint8_t* buffer, int* offset) {
  int b = (buffer[*offset / 8] >> (*offset % 8)) & 1;
  ++*offset;
  return b;
}

int readBitIndex(const uint8_t* buffer, int* offset) {
  int v = 0;
  for (int i = 0; i < 8; ++i) v |= readBit(buffer, offset) << i;
  return v;
}

}  // namespace netplay
