#pragma once
// Whole-file decoding of effects into PCM that OpenAL takes as it is.

#include <AL/al.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace SGAudio {

struct PcmData {
    std::vector<std::uint8_t> bytes;  // 8-bit as unsigned bytes, 16-bit as native-endian signed samples
    ALenum format = 0;                // AL_FORMAT_MONO8/MONO16/STEREO8/STEREO16
    int frequency = 0;
};

// Largest decoded effect accepted; longer sounds belong on a music channel, which streams.
constexpr std::int64_t kMaxEffectBytes = 32ll << 20;
// Sample rates OpenAL is asked to take.
constexpr int kMinEffectRate = 1000;
constexpr int kMaxEffectRate = 384000;

// By extension: "wav" (any case) or none goes to the WAV reader, everything else to the converting reader.
std::optional<PcmData> cdLoadAudioFileData(const std::string& path);
// Little-endian WAV of 8 or 16 bits and 1 or 2 channels, taken as stored; every other layout is refused.
std::optional<PcmData> cdLoadPcmFileData(const std::string& path);
// Any readable format (OGG, FLAC, MP3, AIFF, ...) of 1 or 2 channels, converted to 16-bit.
std::optional<PcmData> cdLoadConvertedFileData(const std::string& path);

// The same readers over bytes in memory (used by the fuzz target).
std::optional<PcmData> cdLoadPcmMemory(const std::uint8_t* data, std::size_t size);
std::optional<PcmData> cdLoadConvertedMemory(const std::uint8_t* data, std::size_t size);

}  // namespace SGAudio
