#pragma once
// Writing 16-bit sound to a file: the build's asset generator makes the game's effects and music with it.

#include <cstddef>
#include <cstdint>
#include <string>

namespace SGAudio {

// Interleaved 16-bit samples (`frames` frames of `channels` channels, 1 or 2) at `rate` Hz. The format follows
// the extension: ".mp3" MPEG layer III, ".wav" 16-bit PCM; anything else is refused. The file is written under
// a temporary name and renamed into place, so a failed write leaves no partial file. False with a reason.
bool writeSoundFile(const std::string& path, const std::int16_t* samples, std::size_t frames, int channels, int rate,
                    std::string* error);

}  // namespace SGAudio
