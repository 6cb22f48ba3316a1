// Interpolation, property modifiers and interrupt target groups.

#include "SGAudioFaders.h"
#include "audio_test_support.h"

namespace SGAudio::test {
namespace {

// Checks the fader and interrupt helpers. SGFloatInterpolator curves are tried over a table of
// cases, each modifier writes its interpolated value into a source, engine or music channel, and
// SGAudioInterruptTargetGroup forwards mute and enable to its children. Modifier tests build a
// buffer through an SGBufferManager over the shared manager's engine, take a source for it, call
// modify with a fraction from 0 to 1, and then read the property or the rendered mix back. Group
// tests use counting targets to see how many calls each child gets and whether late and nested
// children take on the group's state.
TEST(Interpolator, Table) {
    struct Case {
        int type;
        float start, end, t, expected;
    };
    // Linear at 0.5 from 0 to 10 gives 5. The S-curve gives 5 at the midpoint and 1.5625 at 0.25,
    // which is 10·t²(3−2t). Every named type reaches the end value at t = 1. Type 7 gives the end
    // at t = 1 but 0 at 0.5. NaN and 2 both give the end value.
    const Case cases[] = {
        {kIT_Linear, 0, 10, 0.5f, 5.f},
        {kIT_SCurve, 0, 10, 0.5f, 5.f},
        {kIT_SCurve, 0, 10, 0.25f, 1.5625f},
        {kIT_Exponential, 0, 1, 0.5f, 0.030250f},
        {kIT_Exponential, 1, 0, 0.5f, 0.03125f},
        {kIT_Exponential, 2, 4, 0.f, 2.f},  // rising at 0 is exactly the start
        {kIT_Linear, 3, 7, 1.f, 7.f},
        {kIT_SCurve, 3, 7, 1.f, 7.f},
        {kIT_Exponential, 3, 7, 1.f, 7.f},
        {7, 3, 7, 1.f, 7.f},
        {7, 3, 7, 0.5f, 0.f},
        {kIT_Linear, 3, 7, NAN, 7.f},
        {kIT_Linear, 3, 7, 2.f, 7.f},
    };
    for (const Case& c : cases) {
        SGFloatInterpolator in(c.type, c.start, c.end);
        EXPECT_NEAR(in.interpolate(c.t), c.expected, 1e-6) << c.type << " " << c.t;
    }
    // Also checked for exact equality, since the 1e-6 tolerance of the table would hide a tiny
    // offset at t = 0.
    EXPECT_EQ(SGFloatInterpolator(kIT_Exponential, 2, 4).interpolate(0.f), 2.f);
}

class FaderTest : public AudioTest {
protected:
    // Each test gets the shared manager and a new buffer manager over its engine; the unique_ptr
    // frees the buffer manager with the fixture.
    void SetUp() override {
        AudioTest::SetUp();
        manager = SGAudioManager::sharedManager();
        engine = manager->soundEngine();
        buffers = std::make_unique<SGBufferManager>(engine);
    }
    std::vector<float> mix(int frames) { return render(engine->openALDevice(), frames); }
    SGAudioManager* manager = nullptr;
    SGSoundEngine* engine = nullptr;
    std::unique_ptr<SGBufferManager> buffers;
};

TEST_F(FaderTest, SoundSourceFaderSetsTheInterpolatedGainInTheOutput) {
    const int id = buffers->bufferForFile(writeTone("fade.wav", kWav16, 1, 440, 1.0), true);
    auto source = engine->soundSourceForSound(id, 0);
    ASSERT_NE(source, nullptr);
    source->setLooping(true);
    ASSERT_TRUE(source->play());
    // Renders 2048 frames first so the full-gain rms is measured on a source that is already
    // sounding.
    mix(2048);
    const double full = rms(channel(mix(8192), 0));
    // Gain runs linearly from 1 to 0.2, so at 0.5 it is 1 + 0.5·(0.2 − 1) = 0.6. That value must
    // appear both in the source's gain and as a 0.6 ratio of rendered rms.
    SGSoundSourceFader fader(source, kIT_Linear, 1.f, 0.2f);
    fader.modify(0.5f);
    EXPECT_NEAR(source->gain(), 0.6f, 1e-6);
    mix(2048);
    EXPECT_NEAR(rms(channel(mix(8192), 0)) / full, 0.6, 0.01);
    // With the end moved to 0.1 and stop-on-complete set, modify(1) lands exactly on 0.1 and also
    // stops the source.
    fader.setEndValue(0.1f);
    fader.setStopTargetWhenComplete(true);
    fader.modify(1.f);
    EXPECT_FLOAT_EQ(fader.endValue(), 0.1f);
    EXPECT_NEAR(source->gain(), 0.1f, 1e-6);
    EXPECT_FALSE(source->isPlaying());
}

TEST_F(FaderTest, EachModifierDrivesItsProperty) {
    const int id = buffers->bufferForFile(writeTone("mods.wav", kWav16, 1, 440, 1.0), true);
    auto source = engine->soundSourceForSound(id, 0);
    ASSERT_NE(source, nullptr);
    // Pan from −1 to 1 at 0.75 is −1 + 0.75·2 = 0.5, read back through the panner's own target
    // property.
    SGSoundSourcePanner panner(source, kIT_Linear, -1.f, 1.f);
    panner.modify(0.75f);
    EXPECT_NEAR(panner._getTargetProperty(), 0.5f, 1e-6);
    SGSoundSourcePitchBender bender(source, kIT_Linear, 1.f, 2.f);
    bender.modify(0.5f);
    EXPECT_NEAR(source->pitch(), 1.5f, 1e-6);
    // Master gain from 1 to 0 at 0.25 gives 1 − 0.25 = 0.75.
    SGSoundEngineFader engineFader(engine, kIT_Linear, 1.f, 0.f);
    engineFader.modify(0.25f);
    EXPECT_NEAR(engine->masterGain(), 0.75f, 1e-6);
    // The music fader is made before anything plays on the channel. Completing it sets volume 1
    // and, with stop-on-complete, leaves the music paused.
    SGLongAudioSourceFader musicFader(manager->backgroundMusic(), kIT_Linear, 0.f, 1.f);
    manager->playBackgroundMusic(writeTone("modmusic.wav", kWav16, 1, 440, 1.0), true);
    musicFader.setStopTargetWhenComplete(true);
    musicFader.modify(1.f);
    EXPECT_FLOAT_EQ(manager->backgroundMusic()->volume(), 1.f);
    EXPECT_TRUE(manager->backgroundMusic()->paused());
}

// Counts what a group sends.
class CountingTarget : public SGAudioInterruptProtocol {
public:
    bool mute() override { return m_mute; }
    void setMute(bool mute) override {
        m_mute = mute;
        ++muteCalls;
    }
    bool enabled() override { return m_enabled; }
    void setEnabled(bool enabled) override {
        m_enabled = enabled;
        ++enableCalls;
    }
    // Every setter call is counted whether or not the value changes, so a group that resends an
    // unchanged value shows up as an extra call.
    int muteCalls = 0, enableCalls = 0;

private:
    bool m_mute = false, m_enabled = true;
};

TEST(InterruptGroup, MuteReachesEachChildOnceAndLateTargetsArriveMuted) {
    SGAudioInterruptTargetGroup group;
    CountingTarget a, b, late;
    group.addAudioInterruptTarget(&a);
    group.addAudioInterruptTarget(&b);
    // Reset after adding, since adding a target can itself send it the group's state, as the late
    // target shows.
    a.muteCalls = b.muteCalls = 0;
    group.setMute(true);
    // The repeated setMute(true) must not reach the children a second time.
    group.setMute(true);
    EXPECT_EQ(a.muteCalls, 1);
    EXPECT_EQ(b.muteCalls, 1);
    EXPECT_TRUE(a.mute() && b.mute());
    group.addAudioInterruptTarget(&late);
    EXPECT_TRUE(late.mute());
    group.setEnabled(false);
    EXPECT_FALSE(a.enabled() || b.enabled() || late.enabled());
    // A removed child keeps its last state, so b stays muted after the group unmutes.
    group.removeAudioInterruptTarget(&b);
    group.setMute(false);
    EXPECT_TRUE(b.mute());
    EXPECT_FALSE(a.mute());
    // Nested groups pass it on.
    SGAudioInterruptTargetGroup outer;
    outer.addAudioInterruptTarget(&group);
    // The inner group is unmuted here, and the outer group's mute reaches the grandchildren
    // through it.
    EXPECT_FALSE(group.mute());
    outer.setMute(true);
    EXPECT_TRUE(a.mute() && late.mute());
}

TEST_F(FaderTest, GroupOverRealTargetsSilencesTheMix) {
    const int id = buffers->bufferForFile(writeTone("grp.wav", kWav16, 1, 440, 1.0), true);
    ASSERT_NE(engine->playSound(id, 0, 1.f, 0.f, 1.f, true), kSoundIdNoSource);
    SGAudioInterruptTargetGroup group;
    // The engine and the music channel both serve as interrupt targets, so one group mute silences
    // effects and music alike.
    group.addAudioInterruptTarget(engine);
    group.addAudioInterruptTarget(manager->backgroundMusic());
    mix(2048);
    EXPECT_GT(rms(channel(mix(4096), 0)), 0.05);
    group.setMute(true);
    mix(2048);
    EXPECT_LT(rms(channel(mix(4096), 0)), 1e-4);
    EXPECT_TRUE(manager->backgroundMusic()->mute());
}

}  // namespace
}  // namespace SGAudio::test
