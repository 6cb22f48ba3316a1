// The emulator's audio output on an SDL2 audio device: the device's callback thread pulls
// 1024-frame buffers from the ring. No SDL header here, so that callers stay platform-free.
#pragma once

#include <atomic>
#include <cstdint>

#include "audio_system.h"

template <typename T>
class AudioSystemSDL : public AudioSystem<T> {
 public:
  ~AudioSystemSDL() override { this->teardown(); }

  // The process's instance (built on first use); install it with vexaSetAudioOutput.
  static AudioSystemSDL& getInstance();

  void initSoundSystem() override;
  void closeSoundSystem() override;
  void updateSoundSystem() override {}
  void playSoundSystem() override;
  void pauseSoundSystem() override;
  void flushSoundSystem() override {}

  bool isDeviceOpen() const { return device_ != 0; }
  // What the device callback does for one buffer: take `samples` from the ring, apply the volume.
  void fillDeviceBuffer(T* dest, int samples);

 protected:
  // Only a running device consumes; without one the producer must not wait for it.
  bool waitsForPeer() const override { return device_ != 0; }

 private:
  static void audioCallback(void* user, uint8_t* stream, int len);
  uint32_t device_ = 0;
  bool subsystem_ = false;
  std::atomic<int> volume_{100};
};

extern template class AudioSystemSDL<short>;
