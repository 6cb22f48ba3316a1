/*
 * Connects AudioSystem to an SDL2 audio device. initSoundSystem opens the audio subsystem and a
 * paused device using the ring's sample rate and channel count, 16-bit samples and kTakeFrames
 * frames per buffer. The device's callback thread then calls audioCallback, which passes each
 * buffer to fillDeviceBuffer; that method pulls the samples with audio_take and scales them by the
 * volume that playSoundSystem captured. closeSoundSystem closes the device before it quits the
 * subsystem, and pause and play only toggle the device.
 */
#include "audio_sdl.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>

template <typename T>
AudioSystemSDL<T>& AudioSystemSDL<T>::getInstance() {
  static AudioSystemSDL instance;
  return instance;
}

template <typename T>
void AudioSystemSDL<T>::initSoundSystem() {
  // A second call while a device is open does nothing, so setup can run again without opening
  // another device.
  if (device_) return;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    std::fprintf(stderr, "AudioSystemSDL::initSoundSystem: SDL_InitSubSystem error %s\n", SDL_GetError());
    return;
  }
  // This flag is recorded so that closeSoundSystem quits the subsystem only when this object
  // initialised it.
  subsystem_ = true;
  SDL_AudioSpec want{}, have{};
  want.freq = this->sampleRate();
  want.format = AUDIO_S16SYS;
  want.channels = uint8_t(this->channels());
  want.samples = AudioSystem<T>::kTakeFrames;
  want.callback = &AudioSystemSDL::audioCallback;
  // The callback is static, so userdata is how it gets back to this instance.
  want.userdata = this;
  // No changes allowed: SDL converts to whatever the device wants. Opened paused.
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (!device_) {
    std::fprintf(stderr, "AudioSystemSDL::initSoundSystem: SDL_OpenAudioDevice error %s\n", SDL_GetError());
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    subsystem_ = false;
  }
}

template <typename T>
void AudioSystemSDL<T>::closeSoundSystem() {
  if (device_) {
    SDL_CloseAudioDevice(device_);  // waits for a running callback to return
    device_ = 0;
  }
  if (subsystem_) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    subsystem_ = false;
  }
}

template <typename T>
void AudioSystemSDL<T>::playSoundSystem() {
  // The volume is read only here and stored in an atomic for the callback thread. A provider
  // change therefore takes effect at the next play, not during playback.
  volume_ = std::clamp(this->volumePercent(), 0, 100);
  if (!device_) return;
  SDL_PauseAudioDevice(device_, 0);
  if (SDL_GetAudioDeviceStatus(device_) != SDL_AUDIO_PLAYING)
    std::fprintf(stderr, "AudioSystemSDL::playSoundSystem: SDL_PauseAudioDevice error %s\n", SDL_GetError());
}

template <typename T>
void AudioSystemSDL<T>::pauseSoundSystem() {
  if (device_) SDL_PauseAudioDevice(device_, 1);
}

template <typename T>
void AudioSystemSDL<T>::fillDeviceBuffer(T* dest, int samples) {
  this->audio_take(dest, samples);
  const int v = volume_;
  // At 100 the samples pass through unchanged. At 50, a sample of 1000 becomes 1000 * 50 / 100 =
  // 500.
  if (v >= 100) return;
  for (int i = 0; i < samples; ++i) dest[i] = T(int(dest[i]) * v / 100);
}

template <typename T>
void AudioSystemSDL<T>::audioCallback(void* user, uint8_t* stream, int len) {
  auto* self = static_cast<AudioSystemSDL*>(user);
  // SDL gives len in bytes. With short samples, a 4096-byte buffer becomes 2048 samples, which is
  // 1024 stereo frames.
  self->fillDeviceBuffer(reinterpret_cast<T*>(stream), len / int(sizeof(T)));
}

template class AudioSystemSDL<short>;
