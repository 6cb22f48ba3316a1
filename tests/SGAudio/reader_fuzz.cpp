// libFuzzer target: effect files from outside, through both readers. Whatever a reader accepts must be a
// whole number of frames in a format OpenAL takes, within the size cap.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "SGAudioReaders.h"

namespace {

void check(const std::optional<SGAudio::PcmData>& pcm) {
    if (!pcm) return;
    int frameBytes = 0;
    switch (pcm->format) {
        case AL_FORMAT_MONO8: frameBytes = 1; break;
        case AL_FORMAT_MONO16:
        case AL_FORMAT_STEREO8: frameBytes = 2; break;
        case AL_FORMAT_STEREO16: frameBytes = 4; break;
        default: std::abort();
    }
    if (pcm->bytes.size() % frameBytes != 0) std::abort();
    if (static_cast<std::int64_t>(pcm->bytes.size()) > SGAudio::kMaxEffectBytes) std::abort();
    if (pcm->frequency < SGAudio::kMinEffectRate || pcm->frequency > SGAudio::kMaxEffectRate) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    check(SGAudio::cdLoadPcmMemory(data, size));
    check(SGAudio::cdLoadConvertedMemory(data, size));
    return 0;
}
