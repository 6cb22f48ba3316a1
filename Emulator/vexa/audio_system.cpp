/*
 * Implements the sample ring shared by the emulation thread and a consumer. setup sizes ring_ and
 * starts it with kPrefill samples of silence. renderFrame and audio_give copy samples in through
 * giveLocked, and audio_take copies them out; writeIndex_ and readIndex_ each wrap at ringSize_.
 * fill_ counts the samples held, and mutex_ guards it together with the indices and the running
 * totals. A frame that finds no room is either parked in pending_ for deliverPending or counted in
 * dropped_, depending on waitsForPeer. vexaAudioOutput returns the installed back end, or the
 * sink-less capture when none is installed.
 */
#include "audio_system.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

template <typename T>
int AudioSystem<T>::defaultRingFactor_ = 1024;

template <typename T>
AudioSystem<T>::~AudioSystem() {
  setUp_ = false;  // the back end was closed by the derived destructor
}

template <typename T>
bool AudioSystem<T>::hasMinimumFill() {
  std::lock_guard<std::mutex> lock(mutex_);
  return fill_ >= kPrefill;
}

template <typename T>
bool AudioSystem<T>::isNearlyFull() {
  std::lock_guard<std::mutex> lock(mutex_);
  // The threshold grows with the channel count: stereo counts as nearly full from 12288 samples.
  return fill_ >= channels_ * 6144;
}

template <typename T>
void AudioSystem<T>::resume() {
  if (setUp_ && paused_) {
    playSoundSystem();
    paused_ = false;
  }
}

template <typename T>
void AudioSystem<T>::pause() {
  if (setUp_ && !paused_) {
    pauseSoundSystem();
    paused_ = true;
  }
}

template <typename T>
bool AudioSystem<T>::setup(int sampleRate, int channels, int samplesPerFrame, Generator generator,
                           int ringFactor) {
  teardown();
  // A non-positive factor reuses the last factor given, and whichever factor is used becomes the
  // new default.
  if (ringFactor <= 0) ringFactor = defaultRingFactor_;
  defaultRingFactor_ = ringFactor;
  channels_ = std::max(1, channels);
  sampleRate_ = sampleRate;
  samplesPerFrame_ = std::max(0, samplesPerFrame);
  generator_ = std::move(generator);
  bytesPerSample_ = 2;
  // The ring always holds at least one sample more than the prefill. For example, factor 1024 in
  // stereo gives 1024 * 2 * 8 = 16384 samples.
  ringSize_ = std::max(ringFactor * channels_ * 8, kPrefill + 1);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ring_.assign(size_t(ringSize_), T(0));  // includes the 2048 samples of silence
    // Writing resumes after the silence, so the consumer reads kPrefill zeros before any generated
    // sample.
    writeIndex_ = kPrefill;
    readIndex_ = 0;
    totalWritten_ = kPrefill;
    totalRead_ = 0;
    fill_ = kPrefill;
    dropped_ = 0;
    lastFrame_.assign(size_t(channels_), T(0));
    pendingCount_ = 0;
  }
  // setUp_ is set before the back end opens, so a consumer calling audio_take reads the ring
  // instead of getting zeros.
  setUp_ = true;
  initSoundSystem();
  return true;
}

template <typename T>
void AudioSystem<T>::teardown() {
  if (!setUp_) return;
  // The back end closes before mutex_ is taken: the SDL back end waits there for a running
  // callback, and that callback takes mutex_ inside audio_take.
  closeSoundSystem();
  std::lock_guard<std::mutex> lock(mutex_);
  ring_.clear();
  ring_.shrink_to_fit();
  scratch_.clear();
  scratch_.shrink_to_fit();
  pending_.clear();
  pendingCount_ = 0;
  fill_ = 0;
  setUp_ = false;
  paused_ = true;  // a closed back end plays nothing; the next set-up starts paused
}

template <typename T>
void AudioSystem<T>::flush() {
  if (!setUp_) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    writeIndex_ = kPrefill;
    readIndex_ = 0;
    totalWritten_ = 0;
    fill_ = kPrefill;
    std::fill(ring_.begin(), ring_.begin() + kPrefill, T(0));
    pendingCount_ = 0;
  }
  flushSoundSystem();
  pause();
}

template <typename T>
int AudioSystem<T>::giveLocked(const T* samples, int n) {
  int copied = 0;
  while (copied < n) {
    // When the writer is behind the reader, the room ends at the reader; otherwise it ends at the
    // array's end and the copy wraps. Example: ring 16384, write 16000, read 500, n 800: first 384
    // samples to the end, then wrap, then 416 more before the reader. Callers check total room
    // first, so the loop ends.
    int space = readIndex_ - writeIndex_;
    if (space <= 0) space = ringSize_ - writeIndex_;
    int chunk = std::min(n - copied, space);
    std::memcpy(&ring_[size_t(writeIndex_)], samples + copied, size_t(chunk) * sizeof(T));
    fill_ += chunk;
    writeIndex_ += chunk;
    totalWritten_ += uint64_t(chunk);
    if (writeIndex_ >= ringSize_) writeIndex_ = 0;
    copied += chunk;
  }
  // A successful hand-over re-enables the single timeout message.
  dropReported_ = false;
  return copied;
}

template <typename T>
void AudioSystem<T>::reportDropLocked() {
  // Without a consumer (no sound device, or a capture nobody drains) a full ring is the normal state:
  // the missing device was reported when it failed to open.
  if (dropReported_ || !waitsForPeer()) return;
  dropReported_ = true;
  std::fprintf(stderr, "audio_give(): timeout\n");
}

template <typename T>
bool AudioSystem<T>::audio_give(const T* samples, int n) {
  if (!setUp_ || n <= 0) return false;
  std::unique_lock<std::mutex> lock(mutex_);
  // n is capped at the ring size so that the wait below can end; samples past the cap are not
  // copied.
  if (n > ringSize_) n = ringSize_;
  int waits = 0;
  // The producer retries up to 32 times, sleeping 1 ms each time with the lock released so the
  // consumer can drain.
  while (ringSize_ - fill_ < n) {
    if (!waitsForPeer() || waits >= 32) {
      dropped_ += uint64_t(n);
      reportDropLocked();
      return false;
    }
    lock.unlock();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ++waits;
    lock.lock();
  }
  giveLocked(samples, n);
  return true;
}

template <typename T>
int AudioSystem<T>::audio_take(T* dest, int n) {
  if (n <= 0) return 0;
  std::unique_lock<std::mutex> lock(mutex_);
  if (!setUp_) {
    std::memset(dest, 0, size_t(n) * sizeof(T));
    return n;
  }
  // The consumer waits at most two 1 ms tries for the producer, and only when the back end waits
  // for a peer.
  for (int tries = 0; fill_ < n && tries < 2 && waitsForPeer(); ++tries) {
    lock.unlock();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    lock.lock();
  }
  int want = std::min(n, fill_);
  int copied = 0;
  while (copied < want) {
    int chunk = std::min(want - copied, ringSize_ - readIndex_);
    std::memcpy(dest + copied, &ring_[size_t(readIndex_)], size_t(chunk) * sizeof(T));
    fill_ -= chunk;
    readIndex_ += chunk;
    if (readIndex_ >= ringSize_) readIndex_ = 0;
    totalRead_ += uint64_t(chunk);
    copied += chunk;
    // lastFrame_ always holds the last channels_ samples handed out, ready to pad an underrun.
    if (copied >= channels_) {
      std::memcpy(lastFrame_.data(), dest + copied - channels_, size_t(channels_) * sizeof(T));
    }
  }
  // The shortfall repeats the last frame, and totalRead_ counts the padding as read. Example:
  // stereo, 2000 of 2048 copied, so the remaining 48 samples alternate the last left and right
  // values.
  if (copied < n) {
    totalRead_ += uint64_t(n - copied);
    for (int i = copied; i < n; ++i) dest[i] = lastFrame_[size_t((i - copied) % channels_)];
  }
  return n;
}

template <typename T>
void AudioSystem<T>::renderFrame(bool output) {
  if (!setUp_) return;
  const int n = samplesPerFrame_ * channels_;
  // scratch_ is rebuilt only when samples per frame times channels changes.
  if (scratch_.size() != size_t(n)) scratch_.assign(size_t(n), T(0));
  // A frame left pending from the last call goes in first so the order stays intact; if there is
  // still no room, it is dropped.
  if (pendingCount_ > 0) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (ringSize_ - fill_ >= pendingCount_) {
      giveLocked(pending_.data(), pendingCount_);
    } else {
      dropped_ += uint64_t(pendingCount_);
      reportDropLocked();
    }
    pendingCount_ = 0;
  }
  // The generator runs even when output is false, so the sound state keeps advancing.
  if (generator_) generator_(samplesPerFrame_, scratch_.data());
  if (output && n > 0) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (ringSize_ - fill_ >= n) {
      giveLocked(scratch_.data(), n);
    } else if (waitsForPeer()) {
      pending_.assign(scratch_.begin(), scratch_.end());
      pendingCount_ = n;
    } else {
      dropped_ += uint64_t(n);
      reportDropLocked();
    }
  }
  // For a capture, this is where the ring is drained to the sink, and only while playing.
  if (!paused_) updateSoundSystem();
}

template <typename T>
bool AudioSystem<T>::deliverPending() {
  if (!setUp_ || pendingCount_ == 0) return true;
  int n = pendingCount_;
  // The count is cleared before the hand-over, so a failed audio_give drops the frame instead of
  // keeping it pending.
  pendingCount_ = 0;
  return audio_give(pending_.data(), n);
}

template <typename T>
int AudioSystem<T>::fill() {
  return readLocked(fill_);
}

template <typename T>
uint64_t AudioSystem<T>::totalWritten() {
  return readLocked(totalWritten_);
}

template <typename T>
uint64_t AudioSystem<T>::totalRead() {
  return readLocked(totalRead_);
}

template <typename T>
uint64_t AudioSystem<T>::droppedSamples() {
  return readLocked(dropped_);
}

template <typename T>
void AudioSystemCapture<T>::drainToSink() {
  if (!sink_ || !this->isSetUp()) return;
  int n = this->fill();
  if (n <= 0) return;
  buffer_.resize(size_t(n));
  this->audio_take(buffer_.data(), n);
  sink_(buffer_.data(), size_t(n));
}

template class AudioSystem<short>;
template class AudioSystemCapture<short>;

namespace {
AudioSystem<short>* g_output = nullptr;
}

AudioSystemCapture<short>& vexaAudioCapture() {
  static AudioSystemCapture<short> capture;
  return capture;
}

AudioSystem<short>& vexaAudioOutput() {
  return g_output ? *g_output : vexaAudioCapture();
}

void vexaSetAudioOutput(AudioSystem<short>* output) { g_output = output; }
