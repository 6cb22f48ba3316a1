/*
 * Declares the 16 MB flat RAM that the benchmark's bus functions address.
 */
#pragma once
#include <cstdint>

constexpr uint32_t kFlatRamSize = 0x1000000;
extern uint8_t flat_ram[];
