/*
 * Keeps one background track going through the engine's music calls, guarded by one mutex that
 * holds a state of stopped, playing or paused and the name last started. Play skips only a repeat
 * of the track already playing. Pause and resume act only from the matching state. Volume goes
 * straight to the engine without taking the lock.
 */
#include "MusicTracks.h"

#include <mutex>

#include "AudioEngine.h"

namespace {
std::mutex g_musicMutex;
// 0 stopped, 1 playing, 2 paused; only play, pause and resume move it away from 0.
int g_state = 0;
std::string g_track;
}  // namespace

void playMusicTrack(const std::string& name, bool loop) {
  if (name.empty()) return;
  std::lock_guard<std::mutex> lock(g_musicMutex);
  // A paused or stopped same track falls through and starts from the engine again.
  if (name == g_track && g_state == 1) return;
  g_track = name;
  SGAudio::AudioEngine::sharedEngine()->playBackgroundMusic(name.c_str(), loop);
  g_state = 1;
}

void stopMusicTrack() {
  std::lock_guard<std::mutex> lock(g_musicMutex);
  // Runs even when already stopped, and leaves g_track set so getMusicTrackName still reports it.
  SGAudio::AudioEngine::sharedEngine()->stopBackgroundMusic();
  g_state = 0;
}

void pauseMusicTrack() {
  std::lock_guard<std::mutex> lock(g_musicMutex);
  if (g_state != 1) return;
  SGAudio::AudioEngine::sharedEngine()->pauseBackgroundMusic();
  g_state = 2;
}

void resumeMusicTrack() {
  std::lock_guard<std::mutex> lock(g_musicMutex);
  if (g_state != 2) return;
  SGAudio::AudioEngine::sharedEngine()->resumeBackgroundMusic();
  g_state = 1;
}

void setMusicTrackVolume(float volume) { SGAudio::AudioEngine::sharedEngine()->setBackgroundMusicVolume(volume); }

int getMusicTrackState() {
  std::lock_guard<std::mutex> lock(g_musicMutex);
  return g_state;
}

std::string getMusicTrackName() {
  std::lock_guard<std::mutex> lock(g_musicMutex);
  return g_track;
}
