// Background music of the game screens over the engine audio facade. Callable from the UI and
// the emulation thread.
#pragma once

#include <string>

// Starts the named track unless it is already playing (a stopped or paused same track starts
// again); an empty name does nothing.
void playMusicTrack(const std::string& name, bool loop);
void stopMusicTrack();
void pauseMusicTrack();   // only while playing
void resumeMusicTrack();  // only while paused
void setMusicTrackVolume(float volume);
// 0 stopped, 1 playing, 2 paused.
int getMusicTrackState();
// The track last started (empty before the first).
std::string getMusicTrackName();
