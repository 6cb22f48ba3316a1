// The audio manager: modes, creation, resign behaviours and the interruption operations (called directly:
// Linux delivers no interruptions).

#include <chrono>
#include <thread>

#include "SGApplication.h"
#include "audio_test_support.h"

namespace SGAudio::test {
namespace {

using ManagerTest = AudioTest;

// Exercises SGAudioManager on the loopback device: the mode table, configure and asynchronous
// creation of the singleton, and the interruption operations called by hand. It also covers resign
// behaviours, triggered both directly and through posted application events. ResignTest configures
// ambient-music mode and advances a two-second tone by 20 blocks of 512 frames, servicing the
// stream player after each, so that saved and resumed positions are away from zero. The
// interruption tests swap in a session activator that fails a chosen number of times, and they
// time how long endInterruption keeps retrying.
TEST_F(ManagerTest, ModesSetCategoryAndMusicPermission) {
    struct Case {
        int mode;
        const char* category;
        bool music;
    };
    // Modes 0 and 3 give the ambient category, and 1, 2 and any unknown mode such as 42 give solo
    // ambient. Mode 4 gives playback and mode 5 play-and-record. Only mode 0 forbids background
    // music.
    const Case cases[] = {
        {0, kCategoryAmbient, false},     {1, kCategorySoloAmbient, true}, {2, kCategorySoloAmbient, true},
        {3, kCategoryAmbient, true},      {4, kCategoryPlayback, true},    {5, kCategoryPlayAndRecord, true},
        {42, kCategorySoloAmbient, true},
    };
    SGAudioManager* manager = SGAudioManager::sharedManager();
    EXPECT_EQ(manager->mode(), 2);  // nothing configured
    EXPECT_FALSE(manager->isOtherAudioPlaying());
    for (const Case& c : cases) {
        manager->setMode(c.mode);
        EXPECT_EQ(manager->audioSessionCategory(), c.category) << c.mode;
        EXPECT_EQ(manager->willPlayBackgroundMusic(), c.music) << c.mode;
    }
}

TEST_F(ManagerTest, ConfigureCountsOnlyBeforeCreationAndEndMakesANewManager) {
    // A configure before the first sharedManager call sets that manager's mode; a later configure
    // only reaches the manager built after end.
    SGAudioManager::configure(0);
    SGAudioManager* first = SGAudioManager::sharedManager();
    EXPECT_EQ(first->mode(), 0);
    // sharedManagerState reads 2 both after creation and after end, so on its own it does not tell
    // whether a manager exists right now.
    EXPECT_EQ(SGAudioManager::sharedManagerState(), 2);
    SGAudioManager::configure(4);
    EXPECT_EQ(SGAudioManager::sharedManager(), first);
    EXPECT_EQ(first->mode(), 0);
    SGAudioManager::end();
    EXPECT_EQ(SGAudioManager::existingManager(), nullptr);
    EXPECT_EQ(SGAudioManager::sharedManagerState(), 2);
    // The next sharedManager call builds a new manager with the mode stored by the later
    // configure, 4.
    EXPECT_EQ(SGAudioManager::sharedManager()->mode(), 4);
}

TEST_F(ManagerTest, InitAsynchronouslyCreatesTheManagerOnItsThreadOnce) {
    SGAudioManager::initAsynchronously(1);
    SGAudioManager::initAsynchronously(0);  // state is no longer 0: ignored
    // Blocks until the background creation finishes; the manager then has mode 1 from the first
    // call and a working engine.
    SGAudioManager::waitForAsynchronousInit();
    EXPECT_EQ(SGAudioManager::sharedManagerState(), 2);
    ASSERT_NE(SGAudioManager::existingManager(), nullptr);
    EXPECT_EQ(SGAudioManager::existingManager()->mode(), 1);
    EXPECT_TRUE(SGAudioManager::existingManager()->soundEngine()->functioning());
}

class ResignTest : public AudioTest {
protected:
    void SetUp() override {
        AudioTest::SetUp();
        SGAudioManager::configure(kModeAmbientMusic);
        manager = SGAudioManager::sharedManager();
        path = writeTone("resign.wav", kWav16, 1, 440, 2.0);
        manager->playBackgroundMusic(path, true);
        // Move the stream on so that its position is not 0.
        for (int i = 0; i < 20; ++i) {
            render(manager->soundEngine()->openALDevice(), 512);
            manager->backgroundMusic()->audioSourcePlayer()->service();
        }
    }
    SGAudioManager* manager = nullptr;
    std::string path;
};

TEST_F(ResignTest, StopAndResumeBehaviourContinuesWhereItStopped) {
    // kAMRBStopPlay with true selects stop-and-resume and also starts observing application
    // events.
    manager->setResignBehavior(kAMRBStopPlay, true);
    EXPECT_TRUE(manager->isObservingAppEvents());
    SGLongAudioSource* music = manager->backgroundMusic();
    manager->applicationWillResignActive();
    EXPECT_TRUE(manager->resigned());
    EXPECT_EQ(manager->audioSessionCategory(), kCategoryAmbient);
    EXPECT_FALSE(music->isPlaying());
    EXPECT_TRUE(music->systemPaused());
    // 20 renders of 512 frames put the stream at 10240 frames, which is 10240 / kRate seconds,
    // allowed two frames either way.
    EXPECT_NEAR(music->systemPauseLocation(), 20 * 512.0 / kRate, 2.0 / kRate);
    // Channel 1 was never playing, so the resign does not system-pause it.
    EXPECT_FALSE(manager->audioSourceForChannel(1)->systemPaused());
    manager->applicationDidBecomeActive();
    EXPECT_FALSE(manager->resigned());
    EXPECT_TRUE(music->isPlaying());
    EXPECT_FALSE(music->systemPaused());
    // Becoming active continues from the saved location rather than from the start.
    EXPECT_NEAR(music->audioSourcePlayer()->currentTime(), 20 * 512.0 / kRate, 2.0 / kRate);
}

// Observed application events drive the same operations: focus and background alike, resigning once.
TEST_F(ResignTest, ObservedApplicationEventsResignAndReturn) {
    SGLongAudioSource* music = manager->backgroundMusic();
    sg2d::SGApplication::postEvent(sg2d::SGAppEvent::WillResignActive);
    EXPECT_TRUE(music->isPlaying()) << "nothing is observed before auto-handling is asked for";
    EXPECT_FALSE(manager->resigned());
    manager->setResignBehavior(kAMRBStopPlay, false);
    sg2d::SGApplication::postEvent(sg2d::SGAppEvent::WillResignActive);
    EXPECT_TRUE(music->isPlaying()) << "still not observed";

    manager->setResignBehavior(kAMRBStopPlay, true);
    struct Step {
        sg2d::SGAppEvent event;
        bool playing;
        bool resigned;
    };
    // DidEnterBackground after WillResignActive keeps the single resign, and foreground or active
    // ends it. LowMemory changes nothing, and WillTerminate stops the music while leaving resigned
    // false.
    const Step steps[] = {
        {sg2d::SGAppEvent::WillResignActive, false, true},
        {sg2d::SGAppEvent::DidEnterBackground, false, true},  // no second resign: the resume is kept
        {sg2d::SGAppEvent::WillEnterForeground, true, false},
        {sg2d::SGAppEvent::DidBecomeActive, true, false},
        {sg2d::SGAppEvent::DidEnterBackground, false, true},
        {sg2d::SGAppEvent::DidBecomeActive, true, false},
        {sg2d::SGAppEvent::LowMemory, true, false},
        {sg2d::SGAppEvent::WillTerminate, false, false},
    };
    int n = 0;
    for (const Step& step : steps) {
        sg2d::SGApplication::postEvent(step.event);
        EXPECT_EQ(music->isPlaying(), step.playing) << "step " << n;
        EXPECT_EQ(manager->resigned(), step.resigned) << "step " << n;
        ++n;
    }
    // A manager that is gone no longer hears the events.
    SGAudioManager::end();
    // Posting after end must not reach the destroyed manager; the test passes if this call
    // returns.
    sg2d::SGApplication::postEvent(sg2d::SGAppEvent::WillResignActive);
}

TEST_F(ResignTest, StopBehaviourAndDoNothing) {
    manager->applicationWillResignActive();  // behaviour 0
    EXPECT_TRUE(manager->isBackgroundMusicPlaying());
    manager->applicationDidBecomeActive();
    // kAMRBStop with false stops the music on resign without observing events, and becoming active
    // does not restart it.
    manager->setResignBehavior(kAMRBStop, false);
    EXPECT_FALSE(manager->isObservingAppEvents());
    manager->applicationWillResignActive();
    EXPECT_FALSE(manager->isBackgroundMusicPlaying());
    manager->applicationDidBecomeActive();
    EXPECT_FALSE(manager->isBackgroundMusicPlaying());
    EXPECT_EQ(manager->audioSessionCategory(), kCategoryAmbient);  // mode 3 restored
    EXPECT_TRUE(manager->willPlayBackgroundMusic());
    manager->playBackgroundMusic(path, true);
    // Terminating stops the music even when the app has not resigned.
    manager->applicationWillTerminate();
    EXPECT_FALSE(manager->isBackgroundMusicPlaying());
}

TEST_F(ManagerTest, InterruptionDropsAndRestoresTheContext) {
    SGAudioManager* manager = SGAudioManager::sharedManager();
    ALCcontext* context = manager->soundEngine()->openALContext();
    ASSERT_NE(context, nullptr);
    // Activates the session first so that beginInterruption has an active session to drop.
    ASSERT_TRUE(manager->audioSessionSetActive(true));
    manager->beginInterruption();
    EXPECT_TRUE(manager->interrupted());
    EXPECT_FALSE(manager->audioSessionActive());
    EXPECT_EQ(alcGetCurrentContext(), nullptr);
    manager->beginInterruption();  // a second begin changes nothing
    EXPECT_TRUE(manager->interrupted());

    // A play while no context is current reports the bad context; the manager restores it.
    const int id = 0;
    std::vector<std::int16_t> pcm(1000);
    alcMakeContextCurrent(context);
    // Loading needs a current OpenAL context, so it is made current just for the load and then
    // dropped again; 1000 zero 16-bit mono samples are 2000 bytes.
    ASSERT_TRUE(manager->soundEngine()->loadBufferFromData(id, pcm.data(), AL_FORMAT_MONO16, 2000, kRate));
    alcMakeContextCurrent(nullptr);
    // This play fails with kSoundIdNoSource but makes the manager end the interruption, so the
    // next play succeeds.
    EXPECT_EQ(manager->soundEngine()->playSound(id, 0, 1.f, 0.f, 1.f, false), kSoundIdNoSource);
    EXPECT_FALSE(manager->interrupted());
    EXPECT_EQ(alcGetCurrentContext(), context);
    EXPECT_TRUE(manager->audioSessionActive());
    EXPECT_NE(manager->soundEngine()->playSound(id, 0, 1.f, 0.f, 1.f, false), kSoundIdNoSource);

    manager->endInterruption();  // not interrupted: nothing
    EXPECT_EQ(alcGetCurrentContext(), context);
}

TEST_F(ManagerTest, InterruptionEndGivesUpAfterElevenActivationAttempts) {
    SGAudioManager* manager = SGAudioManager::sharedManager();
    int attempts = 0;
    // Deactivation always succeeds and activation always fails, so endInterruption runs through
    // every retry it makes.
    SGAudioManager::setSessionActivator([&](bool active) {
        if (active) ++attempts;
        return !active ? true : false;
    });
    manager->beginInterruption();
    const auto t0 = std::chrono::steady_clock::now();
    manager->endInterruption();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // Eleven activation attempts take at least 4.9 seconds in all, and the manager then stops
    // interrupting with the session still inactive.
    EXPECT_EQ(attempts, 11);
    EXPECT_GE(seconds, 4.9);
    EXPECT_FALSE(manager->interrupted());
    EXPECT_FALSE(manager->audioSessionActive());
    // The context comes back even though the session did not.
    EXPECT_EQ(alcGetCurrentContext(), manager->soundEngine()->openALContext());

    attempts = 0;
    int failuresLeft = 2;
    // Activation now fails twice, then succeeds. failuresLeft-- <= 0 compares 2, then 1, then 0,
    // so it first holds on the third attempt.
    SGAudioManager::setSessionActivator([&](bool active) {
        if (!active) return true;
        ++attempts;
        return failuresLeft-- <= 0;
    });
    manager->beginInterruption();
    manager->endInterruption();
    EXPECT_EQ(attempts, 3);
    EXPECT_TRUE(manager->audioSessionActive());
}

TEST_F(ManagerTest, MuteAndEnabledReachTheEngineAndBothChannels) {
    SGAudioManager* manager = SGAudioManager::sharedManager();
    manager->setMute(true);
    EXPECT_TRUE(manager->soundEngine()->mute());
    EXPECT_TRUE(manager->audioSourceForChannel(0)->mute());
    EXPECT_TRUE(manager->audioSourceForChannel(1)->mute());
    manager->setEnabled(false);
    EXPECT_FALSE(manager->soundEngine()->enabled());
    EXPECT_FALSE(manager->audioSourceForChannel(1)->enabled());
    // Only channels 0 and 1 exist, so channel 2 is null, and audioSourceLoad for channel 7 returns
    // nothing.
    EXPECT_EQ(manager->audioSourceForChannel(2), nullptr);
    EXPECT_EQ(manager->audioSourceLoad("x.wav", 7), nullptr);
}

}  // namespace
}  // namespace SGAudio::test
