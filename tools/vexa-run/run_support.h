// File work of vexa-run: ROM-set checks, PNG frames, machine-state files, frame checksums.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vexarun {

// The part files the loader reads for a set, in its order.
const std::vector<std::string>& romPartNames();

// Checks that every part "<dir>/<set>_<part>" exists and is large enough for what the loader
// and the machine read of it. False with a message naming the file otherwise.
bool checkRomSet(const std::string& dir, const std::string& set, std::string& error);

// Writes a 304 x 224 RGB565 frame as an 8-bit RGB PNG, atomically (temporary file + rename).
bool writePng(const std::string& path, const uint16_t* pixels, int width, int height, std::string& error);

// Reads a PNG written by writePng back into RGB565 (exact for such files). For tests and tools.
bool readPng(const std::string& path, std::vector<uint16_t>& pixels, int& width, int& height, std::string& error);

// Whole-file read and atomic write.
bool readFile(const std::string& path, std::vector<uint8_t>& data, std::string& error);
bool writeFileAtomic(const std::string& path, const void* data, size_t size, std::string& error);

// CRC-32 (zlib's) of the frame's pixels, each stored little-endian.
uint32_t frameChecksum(const uint16_t* pixels, size_t count);

}  // namespace vexarun
