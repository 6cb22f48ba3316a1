// The default device on openal-soft's null back end: a real-time mixer without a sound card, as in CI. The
// back end is chosen before the library first reads its configuration, so this is a program of its own.

#include <chrono>
#include <cstdlib>
#include <thread>

#include "AudioEngine.h"
#include "SGDirector.h"
#include "SGScheduler.h"
#include "audio_test_support.h"

namespace {
const int g_nullBackEnd = setenv("ALSOFT_DRIVERS", "null", 1);
}

namespace SGAudio::test {
namespace {

bool waitUntil(const std::function<bool()>& done, double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        sg2d::SGDirector::sharedDirector()->getScheduler()->runPendingUiWork();
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
}

TEST(NullDevice, EffectsAndMusicRunInRealTimeOnTheDefaultDevice) {
    ASSERT_EQ(g_nullBackEnd, 0);
    SGSoundEngine::setDeviceOpener(nullptr);
    AudioEngine* audio = AudioEngine::sharedEngine();
    SGSoundEngine* engine = PlatformAudioEngine::sharedEngine()->soundEngine();
    ASSERT_TRUE(engine->functioning());
    EXPECT_EQ(engine->sourceTotal(), SGSoundEngine::kMaxSources);
    EXPECT_TRUE(engine->getGainWorks());

    const std::string fx = writeTone("null-fx.wav", kWav16, 1, 440, 0.1);
    const unsigned id = audio->playEffect(fx.c_str());
    ASSERT_NE(id, kSoundIdNothingPlayed);
    ASSERT_NE(id, kSoundIdNoSource);
    EXPECT_TRUE(waitUntil(
        [&] {
            ALint state = 0;
            alGetSourcei(id, AL_SOURCE_STATE, &state);
            return state == AL_STOPPED;
        },
        5.0));

    // The feeder thread alone keeps the music going here; the notice comes through the UI-thread queue.
    int finished = 0;
    SGAudioManager::existingManager()->setBackgroundMusicCompletionListener([&] { ++finished; });
    const std::string tune = writeTone("null-tune.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 2, 330, 0.5);
    audio->playBackgroundMusic(tune.c_str(), false);
    EXPECT_TRUE(audio->isBackgroundMusicPlaying());
    EXPECT_TRUE(waitUntil([&] { return finished == 1; }, 10.0));
    EXPECT_FALSE(audio->isBackgroundMusicPlaying());
    AudioEngine::end();
    std::error_code ec;
    std::filesystem::remove_all(fixtureDir(), ec);
}

}  // namespace
}  // namespace SGAudio::test
