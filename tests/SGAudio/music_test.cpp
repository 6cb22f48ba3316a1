// Music channels over the loopback device: the streamed output, position, loops, mute, enable and the finish
// notice on the UI thread.

#include <thread>

#include "SGDirector.h"
#include "SGScheduler.h"
#include "audio_test_support.h"

namespace SGAudio::test {
namespace {

// Plays music through the shared manager in ambient-music mode and checks the rendered loopback
// output. The tests cover sample-exact continuity across pause, resume and rewind, loop counts,
// mute against volume, disabling, replacement of the stream player and the completion notice. The
// fixture's play helper renders in blocks of at most 512 frames and services the stream player
// after each, so the test thread keeps the player fed. position reads the player's frame position,
// and setup first drains pending UI work so that notices left by earlier tests are not counted.
class MusicTest : public AudioTest {
protected:
    void SetUp() override {
        AudioTest::SetUp();
        SGAudioManager::configure(kModeAmbientMusic);
        manager = SGAudioManager::sharedManager();
        ASSERT_TRUE(manager->soundEngine()->functioning());
        music = manager->backgroundMusic();
        // Notices queued by earlier tests are not ours.
        sg2d::SGDirector::sharedDirector()->getScheduler()->runPendingUiWork();
    }
    // Renders in small steps with a feeder step after each, so that the queue never runs dry however the
    // feeder thread is scheduled.
    std::vector<float> play(int frames) {
        std::vector<float> out;
        out.reserve(static_cast<std::size_t>(frames) * 2);
        while (frames > 0) {
            const int n = std::min(frames, 512);
            auto part = render(manager->soundEngine()->openALDevice(), n);
            out.insert(out.end(), part.begin(), part.end());
            // The player is null after a missing file was loaded, so it is only serviced when
            // present.
            if (music->audioSourcePlayer() != nullptr) music->audioSourcePlayer()->service();
            frames -= n;
        }
        return out;
    }
    std::int64_t position() { return music->audioSourcePlayer()->positionFrames(); }

    SGAudioManager* manager = nullptr;
    SGLongAudioSource* music = nullptr;
};

TEST_F(MusicTest, PauseAndResumeContinueTheSampleStream) {
    // A rising tone, so that each position has its own waveform.
    const std::string path = (fixtureDir() / "chirp.wav").string();
    {
        SF_INFO info{};
        info.samplerate = kRate;
        info.channels = 1;
        info.format = kWav16;
        SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
        ASSERT_NE(f, nullptr);
        std::vector<double> d(kRate * 2);
        for (std::size_t i = 0; i < d.size(); ++i) {
            const double t = static_cast<double>(i) / kRate;
            // A phase of 2π(200t + 150t²) gives a frequency that starts at 200 Hz and rises by 300
            // Hz each second.
            d[i] = 0.5 * std::sin(2 * M_PI * (200.0 * t + 150.0 * t * t));
        }
        sf_writef_double(f, d.data(), static_cast<sf_count_t>(d.size()));
        sf_close(f);
    }
    manager->playBackgroundMusic(path, false);
    ASSERT_TRUE(manager->isBackgroundMusicPlaying());
    // 30000 frames of uninterrupted playback serve as the reference for every later comparison.
    const auto reference = channel(play(30000), 0);
    manager->playBackgroundMusic(path, false);  // the same file: back to the start
    EXPECT_EQ(position(), 0);

    const auto before = channel(play(12000), 0);
    manager->pauseBackgroundMusic();
    EXPECT_TRUE(music->paused());
    EXPECT_FALSE(manager->isBackgroundMusicPlaying());
    // 12000 frames played put the paused position at 12000, within one frame, and the 5000 silent
    // frames that follow must not move it.
    EXPECT_NEAR(position(), 12000, 1);
    EXPECT_LT(rms(channel(play(5000), 0), 256), 1e-4);
    EXPECT_NEAR(position(), 12000, 1);
    manager->resumeBackgroundMusic();
    const auto after = channel(play(12000), 0);
    EXPECT_NEAR(position(), 24000, 1);
    // Stream continuity: the resumed output is the reference from sample 12000 on (a short fade aside).
    double err = 0.0;
    // The first 256 samples of each comparison are skipped for the fade, and resumed sample i must
    // match reference sample 12000 + i.
    for (std::size_t i = 256; i < after.size(); ++i) err = std::max(err, static_cast<double>(std::fabs(after[i] - reference[12000 + i])));
    EXPECT_LT(err, 2e-3);
    for (std::size_t i = 256; i < 12000; ++i) ASSERT_NEAR(before[i], reference[i], 2e-3) << i;

    manager->rewindBackgroundMusic();
    EXPECT_EQ(position(), 0);
    EXPECT_TRUE(manager->isBackgroundMusicPlaying());
    const auto rewound = channel(play(4000), 0);
    for (std::size_t i = 256; i < 4000; ++i) ASSERT_NEAR(rewound[i], reference[i], 2e-3) << i;
}

TEST_F(MusicTest, LoopCountsInTheOutput) {
    const double seconds = 0.2;
    const std::string path = writeTone("tune.wav", kWav16, 2, 440, seconds);
    // 0.2 s at kRate frames per second is the length of one play in frames.
    const int tune = static_cast<int>(seconds * kRate);
    struct Case {
        std::int64_t loops;
        int plays;  // -1: still sounding at the end
    };
    // Loop count 0 plays once, 2 plays three times and −1 repeats forever. Six tune lengths are
    // rendered so that three plays fit with room to spare.
    for (const Case c : {Case{0, 1}, Case{2, 3}, Case{-1, -1}}) {
        music->load(path);
        music->setNumberOfLoops(c.loops);
        music->play();
        const auto left = channel(play(tune * 6), 0);
        const auto [from, to] = activeSpan(left);
        if (c.plays < 0) {
            // Forever means the audible span runs to the last whole 256-frame block of the render.
            EXPECT_EQ(to, left.size() - left.size() % 256) << "forever";
            EXPECT_TRUE(music->isPlaying());
        } else {
            // The audible length may differ from plays times tune by up to 600 frames.
            EXPECT_NEAR(static_cast<double>(to - from), c.plays * tune, 600) << c.loops;
            EXPECT_FALSE(music->isPlaying()) << c.loops;
        }
        music->stop();
    }
}

TEST_F(MusicTest, FinishNoticeArrivesOnTheUiThreadOnly) {
    const std::string path = writeTone("short.wav", kWav16, 1, 440, 0.1);
    int calls = 0;
    std::thread::id calledOn;
    manager->setBackgroundMusicCompletionListener([&] {
        ++calls;
        calledOn = std::this_thread::get_id();
    });
    manager->playBackgroundMusic(path, false);
    // Half a second of rendering is well past the end of the 0.1 s tone, so the music has
    // finished.
    play(kRate / 2);
    EXPECT_FALSE(manager->isBackgroundMusicPlaying());
    // Let the feeder thread notice too; only one notice is posted whoever sees the end first.
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    // The notice is only posted, so nothing runs until this thread drains the UI queue.
    EXPECT_EQ(calls, 0);
    EXPECT_GE(sg2d::SGDirector::sharedDirector()->getScheduler()->runPendingUiWork(), 1u);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(calledOn, std::this_thread::get_id());
    // Played again after finishing, it starts from the beginning.
    EXPECT_EQ(position(), 0);
}

TEST_F(MusicTest, MuteKeepsTheVolumeAndDisablingPausesAndRewinds) {
    const std::string path = writeTone("vol.wav", kWav16, 1, 440, 2.0);
    manager->playBackgroundMusic(path, true);
    play(2048);
    const double full = rms(channel(play(8192), 0));
    ASSERT_GT(full, 0.05);
    music->setVolume(0.5f);
    play(2048);
    // Volume 0.5 halves the rms ratio, within 0.02.
    EXPECT_NEAR(rms(channel(play(8192), 0)) / full, 0.5, 0.02);

    manager->setMute(true);
    // Muting leaves the stored volume at 0.5.
    EXPECT_FLOAT_EQ(music->volume(), 0.5f);
    play(2048);
    EXPECT_LT(rms(channel(play(8192), 0)), 1e-4);
    music->setVolume(0.25f);  // nothing audible while muted
    play(2048);
    EXPECT_LT(rms(channel(play(8192), 0)), 1e-4);
    manager->setMute(false);
    play(2048);
    // After unmuting, the volume set while muted, 0.25, is what plays.
    EXPECT_NEAR(rms(channel(play(8192), 0)) / full, 0.25, 0.02);

    // Disabling stops the music and rewinds it to position 0.
    manager->setEnabled(false);
    EXPECT_FALSE(manager->isBackgroundMusicPlaying());
    EXPECT_EQ(position(), 0);
    music->play();  // does nothing while disabled
    EXPECT_LT(rms(channel(play(8192), 0), 256), 1e-4);
    manager->setEnabled(true);
    music->play();
    play(1024);
    EXPECT_GT(rms(channel(play(4096), 0)), 0.02);
}

TEST_F(MusicTest, PauseOnAStoppedChannelLeavesNothingToResume) {
    const std::string path = writeTone("stopped.wav", kWav16, 1, 440, 1.0);
    manager->preloadBackgroundMusic(path);
    // Preloading leaves the channel in state 1 without playing. A pause on this stopped channel
    // records nothing, so the resume that follows has nothing to continue.
    EXPECT_EQ(music->state(), 1);
    EXPECT_FALSE(manager->isBackgroundMusicPlaying());
    manager->pauseBackgroundMusic();
    EXPECT_FALSE(music->paused());
    manager->resumeBackgroundMusic();
    EXPECT_FALSE(manager->isBackgroundMusicPlaying());
}

TEST_F(MusicTest, ANewFileReplacesThePlayerAndAMissingOneLeavesItSilent) {
    const std::string a = writeTone("a.wav", kWav16, 1, 440, 1.0);
    const std::string b = writeTone("b.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 1, 660, 1.0);
    manager->playBackgroundMusic(a, true);
    SGStreamPlayer* first = music->audioSourcePlayer();
    manager->playBackgroundMusic(a, true);
    // Replaying the same path keeps the same player, while a different path swaps it. The 660 Hz
    // measured with a one percent margin shows that b is what plays.
    EXPECT_EQ(music->audioSourcePlayer(), first);
    manager->playBackgroundMusic(b, true);
    EXPECT_EQ(music->audioSourceFilePath(), b);
    play(2048);
    const auto left = channel(play(8192), 0);
    EXPECT_NEAR(frequency(left, 0, left.size()), 660.0, 6.6);
    // A missing file leaves no player, so resume and rewind afterwards produce only silence.
    manager->playBackgroundMusic((fixtureDir() / "nothing.mp3").string(), true);
    EXPECT_EQ(music->audioSourcePlayer(), nullptr);
    EXPECT_FALSE(manager->isBackgroundMusicPlaying());
    manager->resumeBackgroundMusic();
    manager->rewindBackgroundMusic();
    EXPECT_LT(rms(channel(render(manager->soundEngine()->openALDevice(), 8192), 0)), 1e-4);
}

TEST(MusicModes, ModeZeroLoadsAndStaysSilent) {
    // Builds its own manager in mode 0 on the loopback, resetting the manager before and after and
    // clearing the device opener so later tests set up their own.
    SGAudioManager::resetForTesting();
    installLoopback();
    SGAudioManager::configure(kModeEffectsOnly);
    SGAudioManager* manager = SGAudioManager::sharedManager();
    const std::string path = writeTone("mode0.wav", kWav16, 1, 440, 1.0);
    manager->playBackgroundMusic(path, true);
    // In mode 0 the music loads, with state 1 and a player present, but neither play nor resume
    // starts it.
    EXPECT_EQ(manager->backgroundMusic()->state(), 1);
    EXPECT_NE(manager->backgroundMusic()->audioSourcePlayer(), nullptr);
    EXPECT_FALSE(manager->isBackgroundMusicPlaying());
    manager->resumeBackgroundMusic();
    EXPECT_FALSE(manager->isBackgroundMusicPlaying());
    EXPECT_LT(rms(channel(render(manager->soundEngine()->openALDevice(), 8192), 0)), 1e-4);
    SGAudioManager::resetForTesting();
    SGSoundEngine::setDeviceOpener(nullptr);
}

}  // namespace
}  // namespace SGAudio::test
