// The machine's audio output: a ring of interleaved 16-bit samples between the emulation thread
// (producer, once per emulated frame) and a consumer (the sound device's callback thread, or the
// caller of a capture). Back ends derive from AudioSystem and implement its first six operations;
// nothing here includes a platform header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

template <typename T>
class AudioSystem {
 public:
  // (stereo frames, destination of frames x channels samples)
  using Generator = std::function<void(int, T*)>;

  static constexpr int kPrefill = 2048;    // samples of silence the ring starts with
  static constexpr int kTakeFrames = 1024; // frames the device pulls per buffer

  AudioSystem() = default;
  AudioSystem(const AudioSystem&) = delete;
  AudioSystem& operator=(const AudioSystem&) = delete;

  // Back-end operations (slots 0-5).
  virtual void initSoundSystem() = 0;
  virtual void closeSoundSystem() = 0;
  virtual void updateSoundSystem() = 0;
  virtual void playSoundSystem() = 0;
  virtual void pauseSoundSystem() = 0;
  virtual void flushSoundSystem() = 0;
  // Derived classes call teardown() in their own destructor (the back end is gone by the time
  // this one runs); this one only frees what is left.
  virtual ~AudioSystem();

  virtual bool hasMinimumFill();  // fill >= 2048
  virtual bool isNearlyFull();    // fill >= channels x 6144
  virtual int reserved10() { return 0; }
  virtual int reserved11() { return 0; }
  virtual void resume();          // set up and paused: play, not paused
  virtual void pause();           // set up and not paused: pause, paused

  // Ring of ringFactor x channels x 8 samples, 2048 of them silence; then initSoundSystem.
  bool setup(int sampleRate, int channels, int samplesPerFrame, Generator generator,
             int ringFactor);
  void teardown();
  // Back to the 2048 samples of silence, then pause. The total read is kept.
  void flush();
  // One emulated frame: generate samples-per-frame frames and, when `output`, hand them to the
  // ring. Never sleeps (the caller holds the emulator lock): when the ring has no room the frame
  // is kept for deliverPending() and dropped if the ring still has no room at the next frame.
  void renderFrame(bool output);
  // Hands over a frame that renderFrame could not place, waiting up to 32 ms for room when the
  // back end has a real-time consumer. Call without holding the emulator lock. True when
  // nothing is left pending.
  bool deliverPending();

  // Producer: copies n samples in; waits (outside the lock) up to 32 ms for room when the back
  // end has a real-time consumer, else drops at once. Returns false when the samples were dropped.
  bool audio_give(const T* samples, int n);
  // Consumer: always fills n samples; missing ones repeat the last frame handed out.
  int audio_take(T* dest, int n);

  // Read under the ring's lock.
  int fill();
  uint64_t totalWritten();
  uint64_t totalRead();
  uint64_t droppedSamples();

  bool isSetUp() const { return setUp_; }
  bool isPaused() const { return paused_; }
  int channels() const { return channels_; }
  int sampleRate() const { return sampleRate_; }
  int samplesPerFrame() const { return samplesPerFrame_; }
  int ringSize() const { return ringSize_; }

  // The output level (percent) the back end applies when playback starts.
  void setVolumeProvider(std::function<int()> provider) { volumeProvider_ = std::move(provider); }
  int volumePercent() const { return volumeProvider_ ? volumeProvider_() : 100; }

  static int defaultRingFactor() { return defaultRingFactor_; }

 protected:
  // True when the consumer runs in real time on another thread, so that a short wait for it
  // helps. A capture has no such consumer: neither side ever waits.
  virtual bool waitsForPeer() const { return true; }

 private:
  int giveLocked(const T* samples, int n);  // copies n samples; caller holds the lock and made room
  void reportDropLocked();                   // the first drop since the last successful hand-over
  template <typename V>
  V readLocked(const V& counter) {
    std::lock_guard<std::mutex> lock(mutex_);
    return counter;
  }

  int channels_ = 0;
  int sampleRate_ = 0;
  int samplesPerFrame_ = 0;
  int bytesPerSample_ = 2;
  int ringSize_ = 0;
  std::vector<T> ring_;
  std::vector<T> scratch_;
  std::vector<T> pending_;
  int pendingCount_ = 0;
  Generator generator_;
  std::mutex mutex_;
  int writeIndex_ = 0, readIndex_ = 0;
  uint64_t totalWritten_ = 0, totalRead_ = 0, dropped_ = 0;
  int fill_ = 0;
  std::vector<T> lastFrame_;
  bool setUp_ = false;
  bool paused_ = true;
  bool dropReported_ = false;
  std::function<int()> volumeProvider_;
  static int defaultRingFactor_;
};

// A back end without a device: the samples go to the caller. With a sink, what the ring holds is
// passed on after every frame while playing; without one the samples stay in the ring for
// audio_take. A full ring (paused, or nobody taking) drops new frames at once. Never sleeps.
template <typename T>
class AudioSystemCapture : public AudioSystem<T> {
 public:
  using Sink = std::function<void(const T*, size_t)>;
  ~AudioSystemCapture() override { this->teardown(); }
  void setSink(Sink sink) { sink_ = std::move(sink); }

  void initSoundSystem() override {}
  void closeSoundSystem() override {}
  void updateSoundSystem() override { drainToSink(); }
  void playSoundSystem() override {}
  void pauseSoundSystem() override {}
  void flushSoundSystem() override {}
  void drainToSink();

 protected:
  bool waitsForPeer() const override { return false; }

 private:
  Sink sink_;
  std::vector<T> buffer_;
};

extern template class AudioSystem<short>;
extern template class AudioSystemCapture<short>;

// The process's one audio output. Until a platform back end is installed it is a capture with no
// sink. Install before the first boot; the caller keeps ownership (null restores the capture).
AudioSystem<short>& vexaAudioOutput();
void vexaSetAudioOutput(AudioSystem<short>* output);
AudioSystemCapture<short>& vexaAudioCapture();
