// Register writes and key events through the sound chip's ports, shared by its tests and its
// benchmark.
#pragma once

#include <cstdint>

#include "ym2610.h"

inline void writeA(int reg, int value) {
  vexaYmWrite(0, uint8_t(reg));
  vexaYmWrite(1, uint8_t(value));
}
inline void writeB(int reg, int value) {
  vexaYmWrite(2, uint8_t(reg));
  vexaYmWrite(3, uint8_t(value));
}

// FM channel `ch` is 0-5; the chip uses 1, 2, 4 and 5.
inline void keyOn(int ch) { writeA(0x28, 0xF0 | (ch % 3) | (ch >= 3 ? 4 : 0)); }
inline void keyOff(int ch) { writeA(0x28, (ch % 3) | (ch >= 3 ? 4 : 0)); }
