/*
 * Each mix call first pulls n samples from every source into that source's own buffer. It then
 * sums the samples, each scaled by volume / kUnity, in 64 bits, and clamps the sum to 16 bits.
 */
#include "audio_mixer.h"

#include <algorithm>
#include <cstring>
#include <utility>

AudioMixer::AudioMixer() {
  std::memset(volumes_, 0, sizeof volumes_);
}

bool AudioMixer::addSource(Source callback, int32_t volume) {
  if (count_ >= kMaxSources) return false;
  callbacks_[count_] = std::move(callback);
  volumes_[count_] = volume;
  ++count_;
  return true;
}

void AudioMixer::mix(int32_t n, int16_t* out) {
  if (n < 1 || n > kMaxSamples || !out) return;
  for (int j = 0; j < count_; ++j) {
    if (callbacks_[j]) callbacks_[j](n, sourceBuffers_[j]);
  }
  std::fill(mixBuffer_, mixBuffer_ + n, 0);
  // 64-bit products and sums: a volume past unity times a full-scale sample, or sixteen loud
  // sources, would overflow 32 bits.
  for (int j = 0; j < count_; ++j) {
    if (!callbacks_[j]) continue;
    const int64_t volume = volumes_[j];
    const int16_t* samples = sourceBuffers_[j];
    for (int32_t k = 0; k < n; ++k) mixBuffer_[k] += volume * samples[k] / kUnity;
  }
  for (int32_t k = 0; k < n; ++k) {
    // The range is ±32767, so -32768 never comes out. Two full-scale -32768 sources at unity sum
    // to -65536 and give -32767.
    out[k] = static_cast<int16_t>(std::clamp<int64_t>(mixBuffer_[k], -32767, 32767));
  }
}
