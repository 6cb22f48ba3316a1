// The game screens' music helpers over the engine audio facade on OpenAL's loopback device.
#include <gtest/gtest.h>

#include "AudioEngine.h"
#include "MusicTracks.h"
#include "audio_test_support.h"

namespace {

using SGAudio::AudioEngine;

class MusicTracks : public SGAudio::test::AudioTest {};

TEST_F(MusicTracks, SameTrackIsNotRestartedUntilStoppedAndPauseResumeFollowTheState) {
  const std::string a = SGAudio::test::writeTone("a.wav", SGAudio::test::kWav16, 2, 440, 2.0);
  const std::string b = SGAudio::test::writeTone("b.wav", SGAudio::test::kWav16, 2, 660, 2.0);
  AudioEngine* engine = AudioEngine::sharedEngine();
  playMusicTrack("", true);
  EXPECT_EQ(getMusicTrackState(), 0);
  EXPECT_FALSE(engine->isBackgroundMusicPlaying());

  playMusicTrack(a, true);
  EXPECT_EQ(getMusicTrackState(), 1);
  EXPECT_TRUE(engine->isBackgroundMusicPlaying());
  // Paused behind the helpers' back: the same name while "playing" does nothing.
  engine->pauseBackgroundMusic();
  playMusicTrack(a, true);
  EXPECT_FALSE(engine->isBackgroundMusicPlaying());
  // Another track starts.
  playMusicTrack(b, true);
  EXPECT_TRUE(engine->isBackgroundMusicPlaying());

  stopMusicTrack();
  EXPECT_EQ(getMusicTrackState(), 0);
  EXPECT_FALSE(engine->isBackgroundMusicPlaying());
  resumeMusicTrack();  // not paused: nothing
  EXPECT_FALSE(engine->isBackgroundMusicPlaying());
  playMusicTrack(b, true);  // stopped: the same track starts again
  EXPECT_TRUE(engine->isBackgroundMusicPlaying());

  pauseMusicTrack();
  EXPECT_EQ(getMusicTrackState(), 2);
  EXPECT_FALSE(engine->isBackgroundMusicPlaying());
  pauseMusicTrack();
  EXPECT_EQ(getMusicTrackState(), 2);
  resumeMusicTrack();
  EXPECT_EQ(getMusicTrackState(), 1);
  EXPECT_TRUE(engine->isBackgroundMusicPlaying());
  setMusicTrackVolume(0.25f);
  EXPECT_FLOAT_EQ(engine->getBackgroundMusicVolume(), 0.25f);
  stopMusicTrack();
}

}  // namespace
