// The facade over the whole module, on the loopback device.

#include <atomic>
#include <filesystem>
#include <thread>

#include "AudioEngine.h"
#include "SGDirector.h"
#include "SGScheduler.h"
#include "audio_test_support.h"

namespace SGAudio::test {
namespace {

// Drives the public AudioEngine facade against the loopback device and checks what reaches the
// rendered mix. The tests cover clamped volumes, effects played by path with their buffers kept
// for later plays, and pause, resume and stop of effects. They also cover background music
// control, mute and enable being forwarded only on a change, a full end and rebuild, and effects
// played on one thread while another pauses and resumes music. Each test reaches the module
// through the shared singleton, and TearDown ends it so the next test builds a new one.
class FacadeTest : public AudioTest {
protected:
    // Ends the module before the base class teardown, so no shared engine built by this test
    // outlives it.
    void TearDown() override {
        AudioEngine::end();
        AudioTest::TearDown();
    }
    // Looks the device up through the current shared engine on every call, so it follows the
    // engine rebuilt after AudioEngine::end rather than a stale one.
    ALCdevice* device() { return PlatformAudioEngine::sharedEngine()->soundEngine()->openALDevice(); }
};

TEST_F(FacadeTest, TypeIdIsTheHashOfTheMangledName) {
    // Upper-cased bytes of "N7SGAudio11AudioEngineE", multiplied by 16777619 then xored, from 0.
    EXPECT_EQ(AudioEngine::sharedEngine()->getClassTypeInfo(), 1754063448u);
}

TEST_F(FacadeTest, VolumesAreClamped) {
    struct Case {
        float in, stored;
    };
    // NaN is stored as 1, each infinity goes to the nearer bound, and an in-range value passes
    // unchanged; each case is tried on both the music and the effects volume.
    const Case cases[] = {{1.5f, 1.f}, {-0.2f, 0.f}, {0.5f, 0.5f}, {NAN, 1.f}, {INFINITY, 1.f}, {-INFINITY, 0.f}};
    AudioEngine* audio = AudioEngine::sharedEngine();
    for (const Case& c : cases) {
        audio->setBackgroundMusicVolume(c.in);
        EXPECT_FLOAT_EQ(audio->getBackgroundMusicVolume(), c.stored) << c.in;
        audio->setEffectsVolume(c.in);
        EXPECT_FLOAT_EQ(audio->getEffectsVolume(), c.stored) << c.in;
    }
}

TEST_F(FacadeTest, EffectsPlayByPathAndALoadedPathOpensNoFileAgain) {
    AudioEngine* audio = AudioEngine::sharedEngine();
    // A path that does not exist yields kSoundIdNothingPlayed rather than a source id.
    EXPECT_EQ(audio->playEffect((fixtureDir() / "none.mp3").c_str()), kSoundIdNothingPlayed);
    const std::string path = writeTone("facade.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 1, 440, 0.5);
    const unsigned first = audio->playEffect(path.c_str());
    EXPECT_NE(first, kSoundIdNothingPlayed);
    EXPECT_NE(first, kSoundIdNoSource);
    EXPECT_NE(first, 0u);
    // Gone from disk: a second play can only come from the loaded buffer.
    std::filesystem::remove(path);
    const unsigned second = audio->playEffect(path.c_str());
    EXPECT_NE(second, kSoundIdNothingPlayed);
    EXPECT_NE(second, first);  // the next source in turn
    // Renders both overlapping plays and measures pitch only over the span where the left channel
    // is audible; 4.4 Hz is one percent of 440.
    const auto left = channel(render(device(), kRate), 0);
    const auto [from, to] = activeSpan(left);
    EXPECT_NEAR(frequency(left, from, to), 440.0, 4.4);
    // Once the buffer is unloaded and the file is gone from disk, nothing is left to play from.
    audio->unloadEffect(path.c_str());
    EXPECT_EQ(audio->playEffect(path.c_str()), kSoundIdNothingPlayed);
}

TEST_F(FacadeTest, StopPauseAndResumeEffects) {
    AudioEngine* audio = AudioEngine::sharedEngine();
    const std::string path = writeTone("loopfx.wav", kWav16, 1, 440, 0.5);
    audio->preloadEffect(path.c_str());
    // Looping keeps the effect sounding through every render below, so silence can only come from
    // the pause and stop calls; silence is rms below 1e-4 and sound is rms above 0.05.
    const unsigned id = audio->playEffect(path.c_str(), true);
    // Renders 2048 frames first so the effect is already sounding when it is paused.
    render(device(), 2048);
    audio->pauseAllEffects();
    EXPECT_LT(rms(channel(render(device(), 4096), 0), 512), 1e-4);
    audio->resumeAllEffects();
    EXPECT_GT(rms(channel(render(device(), 4096), 0), 512), 0.05);
    audio->pauseEffect(id);
    EXPECT_LT(rms(channel(render(device(), 4096), 0), 512), 1e-4);
    // Resuming and then stopping the same id must end in silence, so a stop takes hold even on a
    // source that was just resumed.
    audio->resumeEffect(id);
    audio->stopEffect(id);
    EXPECT_LT(rms(channel(render(device(), 4096), 0), 512), 1e-4);
    audio->playEffect(path.c_str(), true);
    audio->stopAllEffects();
    EXPECT_LT(rms(channel(render(device(), 4096), 0), 512), 1e-4);
}

TEST_F(FacadeTest, MusicThroughTheFacade) {
    AudioEngine* audio = AudioEngine::sharedEngine();
    EXPECT_TRUE(audio->willPlayBackgroundMusic());  // mode 3
    // Mode 3 maps to the ambient category, the same pairing the manager tests' mode table expects.
    EXPECT_EQ(SGAudioManager::existingManager()->audioSessionCategory(), kCategoryAmbient);
    const std::string path = writeTone("facade-music.wav", kWav16, 1, 440, 1.0);
    audio->playBackgroundMusic(path.c_str(), true);
    EXPECT_TRUE(audio->isBackgroundMusicPlaying());
    audio->pauseBackgroundMusic();
    EXPECT_FALSE(audio->isBackgroundMusicPlaying());
    audio->resumeBackgroundMusic();
    EXPECT_TRUE(audio->isBackgroundMusicPlaying());
    // Stops with release true and then with release false, replaying after each, so both stop
    // paths leave the channel able to start again.
    for (bool release : {true, false}) {
        audio->stopBackgroundMusic(release);
        EXPECT_FALSE(audio->isBackgroundMusicPlaying());
        audio->playBackgroundMusic(path.c_str(), true);
    }
    audio->rewindBackgroundMusic();
    EXPECT_TRUE(audio->isBackgroundMusicPlaying());
}

TEST_F(FacadeTest, MuteAndEnabledSendOnlyChanges) {
    PlatformAudioEngine* platform = PlatformAudioEngine::sharedEngine();
    SGAudioManager* manager = platform->audioManager();
    platform->setMute(false);  // already false
    EXPECT_FALSE(manager->mute());
    // Muted on the manager behind the object's back: an unchanged setMute must not undo it.
    manager->setMute(true);
    platform->setMute(false);
    EXPECT_TRUE(manager->mute());
    // A real change to true and back to false goes through, so the manager follows the object
    // again.
    platform->setMute(true);
    platform->setMute(false);
    EXPECT_FALSE(manager->mute());
    // Disabling reaches both the manager and the sound engine beneath it.
    platform->setEnabled(false);
    EXPECT_FALSE(manager->enabled());
    EXPECT_FALSE(platform->soundEngine()->enabled());
}

TEST_F(FacadeTest, EndRebuildsEverythingAndForgetsBuffers) {
    AudioEngine* audio = AudioEngine::sharedEngine();
    const std::string path = writeTone("rebuild.wav", kWav16, 1, 440, 0.2);
    // The first play loads the buffer and leaves a sound source for the file, which the test then
    // holds.
    ASSERT_NE(audio->playEffect(path.c_str()), kSoundIdNothingPlayed);
    auto held = PlatformAudioEngine::sharedEngine()->soundSourceForFile(path);
    ASSERT_NE(held, nullptr);
    SGAudioManager* before = SGAudioManager::existingManager();
    AudioEngine::end();
    EXPECT_EQ(SGAudioManager::existingManager(), nullptr);
    // A source held outside the module survives end but is no longer attached.
    EXPECT_FALSE(held->attached());
    // Released before the rebuild so the old source is not kept alive.
    held.reset();
    audio = AudioEngine::sharedEngine();
    std::filesystem::remove(path);
    // A new module: the buffer of the earlier load is gone with the old one.
    EXPECT_EQ(audio->playEffect(path.c_str()), kSoundIdNothingPlayed);
    EXPECT_NE(SGAudioManager::existingManager(), nullptr);
    (void)before;
    // A new file loads and plays normally in the rebuilt module.
    const std::string again = writeTone("rebuild2.wav", kWav16, 1, 440, 0.2);
    EXPECT_NE(audio->playEffect(again.c_str()), kSoundIdNothingPlayed);
}

TEST_F(FacadeTest, UiThreadEffectsWithEmulationThreadMusicResumes) {
    AudioEngine* audio = AudioEngine::sharedEngine();
    const std::string fx = writeTone("ui.wav", kWav16, 1, 440, 0.05);
    const std::string tune = writeTone("thread-music.wav", kWav16, 2, 330, 0.3);
    audio->playBackgroundMusic(tune.c_str(), true);
    std::atomic<bool> stop{false};
    // Pauses and resumes the music from a second thread for as long as the effects loop runs.
    std::thread emulation([&] {
        while (!stop.load()) {
            AudioEngine::sharedEngine()->pauseBackgroundMusic();
            AudioEngine::sharedEngine()->resumeBackgroundMusic();
        }
    });
    int played = 0;
    // Each pass plays a short effect and raises the effects volume from 0.5 by 0.001 each time,
    // reaching 0.799 at i = 299. It then renders 256 frames and runs the UI work queued for this
    // thread.
    for (int i = 0; i < 300; ++i) {
        if (audio->playEffect(fx.c_str()) != kSoundIdNothingPlayed) ++played;
        audio->setEffectsVolume(0.5f + 0.001f * i);
        render(device(), 256);
        sg2d::SGDirector::sharedDirector()->getScheduler()->runPendingUiWork();
    }
    stop.store(true);
    emulation.join();
    // Every one of the 300 plays must get a source despite the concurrent music calls.
    EXPECT_EQ(played, 300);
    // The second thread may stop between its pause and its resume, so the music is resumed here
    // before it is checked.
    audio->resumeBackgroundMusic();
    EXPECT_TRUE(audio->isBackgroundMusicPlaying());
}

}  // namespace
}  // namespace SGAudio::test
