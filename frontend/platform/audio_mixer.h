// Mixes up to sixteen pulled 16-bit sources into one 16-bit buffer. About 1.3 MiB: allocate it on
// the heap.
#pragma once

#include <cstdint>
#include <functional>

class AudioMixer {
 public:
  static constexpr int kMaxSources = 16;
  static constexpr int kMaxSamples = 32768;
  static constexpr int32_t kUnity = 65536;
  using Source = std::function<void(int32_t count, int16_t* buffer)>;

  AudioMixer();
  // False (nothing stored) when all sixteen places are taken.
  bool addSource(Source callback, int32_t volume);
  int count() const { return count_; }
  // Leaves `out` untouched for n outside 1..32768. A source without a callback is silence.
  void mix(int32_t n, int16_t* out);

 private:
  int count_ = 0;
  int16_t sourceBuffers_[kMaxSources][kMaxSamples];
  int64_t mixBuffer_[kMaxSamples];
  int32_t volumes_[kMaxSources];
  Source callbacks_[kMaxSources];
};
