// The effect engine over the loopback device: formats in and out, source rotation, the buffer table, gains.

#include <atomic>
#include <cstring>
#include <fstream>
#include <set>
#include <memory>
#include <thread>

#include "SGAudioReaders.h"
#include "SGDirector.h"
#include "SGNotificationCenter.h"
#include "SGScheduler.h"
#include "SGFileUtils.h"
#include "audio_test_support.h"

namespace SGAudio::test {
namespace {

// Removes the fixtures folder when the program ends.
class FixtureCleanup : public ::testing::Environment {
public:
    // Runs once after every test in the program has finished. The error_code overload reports a
    // failure to remove the folder in ec instead of throwing at exit.
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(fixtureDir(), ec);
    }
};
// gtest takes ownership of the environment. The pointer is kept only so that the registration can
// run as a namespace-scope initialiser before main.
const auto* const g_cleanup = ::testing::AddGlobalTestEnvironment(new FixtureCleanup);

// Each test gets its own engine and buffer manager, built after AudioTest has installed the
// loopback opener, so the engine's device renders into memory.
class EffectsTest : public AudioTest {
protected:
    void SetUp() override {
        AudioTest::SetUp();
        // The engine must be created after AudioTest::SetUp, because it opens its device through
        // the opener installed there.
        engine = std::make_unique<SGSoundEngine>();
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs against an
        // engine without a context.
        ASSERT_TRUE(engine->functioning());
        buffers = std::make_unique<SGBufferManager>(engine.get());
    }
    void TearDown() override {
        // The buffer manager was given the raw engine pointer, so it is destroyed before the
        // engine.
        buffers.reset();
        engine.reset();
        AudioTest::TearDown();
    }
    // Each call advances the mixer by `frames`. For example, mix(kRate) returns one second as
    // 88200 interleaved floats, and later calls continue from where it stopped.
    std::vector<float> mix(int frames) { return render(engine->openALDevice(), frames); }

    std::unique_ptr<SGSoundEngine> engine;
    std::unique_ptr<SGBufferManager> buffers;
};

// `name` serves both as the fixture file name and, with dots replaced, as the test-name suffix.
// `alFormat` is the format the reader must report for that file.
struct FormatCase {
    const char* name;
    int format;
    int channels;
    ALenum alFormat;
};

class EffectFormats : public EffectsTest, public ::testing::WithParamInterface<FormatCase> {};

// One second is rendered for a half-second tone, so the silence after the tone bounds the active
// span.
TEST_P(EffectFormats, ToneComesOutAt440HzForItsLength) {
    const FormatCase& c = GetParam();
    const double seconds = 0.5;
    const std::string path = writeTone(c.name, c.format, c.channels, 440.0, seconds);
    const int id = buffers->bufferForFile(path, true);
    ASSERT_GE(id, 0);
    // The buffer keeps the file's sample rate of 44100 Hz.
    EXPECT_EQ(engine->bufferFrequencyInHertz(id), kRate);
    const std::uint32_t source = engine->playSound(id, 0, 1.f, 0.f, 1.f, false);
    // The two sentinels differ: one means nothing was played, the other means no free source was
    // found.
    ASSERT_NE(source, kSoundIdNothingPlayed);
    ASSERT_NE(source, kSoundIdNoSource);
    // The tone is mono at pan 0, so the left channel alone carries it.
    const auto left = channel(mix(kRate), 0);
    // An amplitude of 0.5 gives a window RMS of about 0.354, far above the 0.02 threshold, so only
    // the tone windows count.
    const auto [from, to] = activeSpan(left);
    const double measured = frequency(left, from, to);
    // The tolerance is 1% of 440 Hz.
    EXPECT_NEAR(measured, 440.0, 4.4) << c.name;
    // Compressed formats may carry an encoder delay and padding of a few milliseconds.
    const double length = static_cast<double>(to - from) / kRate;
    // The span is measured in whole 256-frame windows of about 5.8 ms, so 0.01 s allows for a
    // window lost or gained at either end of an uncompressed tone.
    EXPECT_NEAR(length, seconds, c.format == kWav16 ? 0.01 : 0.06) << c.name;
}

// The reader reports 8-bit WAV as 8-bit, but 24-bit FLAC and the decoded Ogg and MP3 as 16-bit, as
// the table below expects.
TEST_P(EffectFormats, ReaderGivesTheOpenAlFormat) {
    const FormatCase& c = GetParam();
    const std::string path = writeTone(std::string("fmt-") + c.name, c.format, c.channels, 440.0, 0.1);
    const auto pcm = cdLoadAudioFileData(path);
    ASSERT_TRUE(pcm.has_value());
    EXPECT_EQ(pcm->format, c.alFormat);
    EXPECT_EQ(pcm->frequency, kRate);
}

// Files are written at run time through libsndfile, so each case also checks that libsndfile can
// encode that format.
INSTANTIATE_TEST_SUITE_P(
    Accepted, EffectFormats,
    ::testing::Values(FormatCase{"mono8.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 1, AL_FORMAT_MONO8},
                      FormatCase{"stereo8.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 2, AL_FORMAT_STEREO8},
                      FormatCase{"mono16.wav", kWav16, 1, AL_FORMAT_MONO16},
                      FormatCase{"stereo16.wav", kWav16, 2, AL_FORMAT_STEREO16},
                      FormatCase{"tone.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 1, AL_FORMAT_MONO16},
                      FormatCase{"tone.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 2, AL_FORMAT_STEREO16},
                      FormatCase{"tone.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 1, AL_FORMAT_MONO16},
                      FormatCase{"tone.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 1, AL_FORMAT_MONO16}),
    [](const auto& info) {
        // gtest accepts only letters, digits and underscores in parameter names, so "mono8.wav"
        // becomes "mono8_wav".
        std::string n = info.param.name;
        for (char& ch : n)
            if (ch == '.') ch = '_';
        return n;
    });

// A frequency of 0 writes zeros. libsndfile stores 0.0 as the unsigned 8-bit midpoint, and the
// reader must pass those bytes through unchanged.
TEST_F(EffectsTest, EightBitWavStaysUnsignedBytes) {
    const std::string path = writeTone("u8.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 1, 0.0, 0.01);
    // 0.01 s at 44100 Hz is 441 one-byte frames.
    const auto pcm = cdLoadPcmFileData(path);
    ASSERT_TRUE(pcm.has_value());
    ASSERT_FALSE(pcm->bytes.empty());
    // Silence is the mid value of unsigned 8-bit samples.
    for (std::uint8_t b : pcm->bytes) EXPECT_EQ(b, 128);
}

// Rewrites a FLAC file's stream header so that it claims `frames` frames.
void forgeFlacFrameCount(const std::string& path, std::uint64_t frames) {
    // The file is opened "r+b" so that the header bytes are overwritten in place and the rest of
    // the stream is kept.
    std::FILE* f = std::fopen(path.c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    // The first 26 bytes are the "fLaC" marker, the 4-byte block header, and the stream-info block
    // up to the end of the 36-bit sample count.
    unsigned char head[26];
    ASSERT_EQ(std::fread(head, 1, sizeof head, f), sizeof head);
    ASSERT_EQ(std::memcmp(head, "fLaC", 4), 0);
    // The 36-bit total sits 13.5 bytes into the stream-info block, which starts at byte 8.
    head[21] = static_cast<unsigned char>((head[21] & 0xF0) | ((frames >> 32) & 0x0F));
    for (int i = 0; i < 4; ++i) head[22 + i] = static_cast<unsigned char>(frames >> (24 - 8 * i));
    // The file is rewritten from offset 0 after the read moved the position past the header.
    std::fseek(f, 0, SEEK_SET);
    std::fwrite(head, 1, sizeof head, f);
    std::fclose(f);
}

// Each case must fail both in the raw reader and in the buffer manager.
TEST_F(EffectsTest, RefusedLayoutsGiveNoDataAndNoBuffer) {
    struct Case {
        std::string path;
        const char* why;
    };
    std::vector<Case> cases = {
        {writeTone("pcm24.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 1, 440, 0.1), "24-bit"},
        {writeTone("three.wav", kWav16, 3, 440, 0.1), "three channels"},
        {writeTone("bigendian.wav", kWav16 | SF_ENDIAN_BIG, 1, 440, 0.1), "big-endian WAV"},
        {writeTone("float.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1, 440, 0.1), "float WAV"},
        {writeTone("three.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 3, 440, 0.1), "three-channel OGG"},
        {writeTone("aiff-named.wav", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 1, 440, 0.1), "big-endian AIFF as .wav"},
        {(fixtureDir() / "missing.wav").string(), "missing"},
    };
    // A FLAC whose header claims 2^32 + 256 stereo frames: 4 bytes each overflows a 32-bit size.
    const std::string forged = writeTone("forged.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2, 440, 0.1);
    // The forged count is far above the 0.1 s actually encoded, so only the header's claim can
    // trigger the refusal.
    forgeFlacFrameCount(forged, (1ull << 32) + 256);
    cases.push_back({forged, "header claims more than the cap"});
    const std::string garbage = (fixtureDir() / "garbage.ogg").string();
    {
        std::FILE* f = std::fopen(garbage.c_str(), "wb");
        // "OggS" is the Ogg page marker, so the file is taken for Ogg by its signature and must
        // then fail to decode.
        std::fputs("OggS this is not a stream at all", f);
        std::fclose(f);
    }
    cases.push_back({garbage, "not audio"});

    // There are nine failed loads in all, and none of them may keep an id.
    const int expectedId = 0;
    for (const Case& c : cases) {
        EXPECT_FALSE(cdLoadAudioFileData(c.path).has_value()) << c.why;
        // The id taken for a failed load is handed to the next new path.
        EXPECT_EQ(buffers->bufferForFile(c.path, true), -1) << c.why;
    }
    // After all the failures, the first good file still gets id 0.
    const std::string good = writeTone("after-failures.wav", kWav16, 1, 440, 0.1);
    EXPECT_EQ(buffers->bufferForFile(good, true), expectedId);
}

// The checks below treat a group as 32 sources and expect strict round-robin.
TEST_F(EffectsTest, SourcesRotateAndTheThirtyThirdPlayCutsTheFirst) {
    ASSERT_EQ(engine->sourceTotal(), SGSoundEngine::kMaxSources);
    // An id below 0 would mean the fixture failed to load, so the test stops there.
    const int id = buffers->bufferForFile(writeTone("loop.wav", kWav16, 1, 440, 0.2), true);
    ASSERT_GE(id, 0);
    std::vector<std::uint32_t> names;
    // Past the end of the group several times over: the rotation must wrap, never read past the table.
    for (int i = 0; i < 3 * SGSoundEngine::kMaxSources + 5; ++i) {
        // None of the plays may fail, because group 0 is interruptible: a busy source is cut
        // rather than refused.
        names.push_back(engine->playSound(id, 0, 1.f, 0.f, 1.f, true));
        ASSERT_NE(names.back(), kSoundIdNoSource);
        ASSERT_NE(names.back(), kSoundIdNothingPlayed);
    }
    std::set<std::uint32_t> distinct(names.begin(), names.begin() + 32);
    EXPECT_EQ(distinct.size(), 32u);
    // Every play gets the same source as the play 32 before it, so the rotation wraps with period
    // 32.
    for (std::size_t i = 32; i < names.size(); ++i) EXPECT_EQ(names[i], names[i - 32]) << i;
    // The first source was restarted by the 33rd play, so every source is playing.
    for (int i = 0; i < 32; ++i) {
        ALint state = 0;
        // The plays are not rendered between calls, so a source that was not restarted would
        // already show a non-playing state.
        alGetSourcei(names[i], AL_SOURCE_STATE, &state);
        EXPECT_EQ(state, AL_PLAYING);
    }
}

TEST_F(EffectsTest, LockedSourcesAreSkipped) {
    const int id = buffers->bufferForFile(writeTone("lock.wav", kWav16, 1, 440, 0.2), true);
    // While this handle is alive its source is locked, and playSound must pass over it.
    auto held = engine->soundSourceForSound(id, 0);
    ASSERT_NE(held, nullptr);
    // 40 plays exceed the 32 sources, so the rotation reaches the locked slot at least once.
    for (int i = 0; i < 40; ++i) EXPECT_NE(engine->playSound(id, 0, 1.f, 0.f, 1.f, false), held->sourceId());
    const ALuint heldName = held->sourceId();
    held.reset();  // unlocks
    bool reused = false;
    // After the unlock, another 40 plays must land on the freed source at least once.
    for (int i = 0; i < 40; ++i) reused |= engine->playSound(id, 0, 1.f, 0.f, 1.f, false) == heldName;
    EXPECT_TRUE(reused);
}

TEST_F(EffectsTest, NonInterruptibleGroupWithEverySourceBusyGivesNoSource) {
    const int id = buffers->bufferForFile(writeTone("busy.wav", kWav16, 1, 440, 0.2), true);
    // With the group non-interruptible, a busy source is never cut. When all are busy, the play is
    // refused.
    engine->setSourceGroupNonInterruptible(0, true);
    // The first 32 plays fill every source of group 0.
    for (int i = 0; i < 32; ++i) ASSERT_NE(engine->playSound(id, 0, 1.f, 0.f, 1.f, true), kSoundIdNoSource) << i;
    EXPECT_EQ(engine->playSound(id, 0, 1.f, 0.f, 1.f, true), kSoundIdNoSource);
    // One stopped source is found again wherever it lies.
    engine->stopSound(engine->sourceName(17));
    EXPECT_EQ(engine->playSound(id, 0, 1.f, 0.f, 1.f, true), engine->sourceName(17));
}

TEST_F(EffectsTest, GroupsEmptyBlockedOrUndefined) {
    const int id = buffers->bufferForFile(writeTone("groups.wav", kWav16, 1, 440, 0.2), true);
    // The group sizes are 0, 30 and 2, which adds up to the 32 sources. Group 2 starts at source
    // index 30.
    ASSERT_TRUE(engine->defineSourceGroups({0, 30, 2}));
    EXPECT_EQ(engine->sourceGroupTotal(), 3);
    // Group 0 has no sources, so it yields no source.
    EXPECT_EQ(engine->playSound(id, 0, 1.f, 0.f, 1.f, false), kSoundIdNoSource);
    // Group 3 was never defined, and it also yields no source.
    EXPECT_EQ(engine->playSound(id, 3, 1.f, 0.f, 1.f, false), kSoundIdNoSource);
    // The first source of group 2 is index 0 + 30 = 30.
    EXPECT_EQ(engine->playSound(id, 2, 1.f, 0.f, 1.f, false), engine->sourceName(30));
    engine->setSourceGroupEnabled(2, true);  // blocks
    EXPECT_TRUE(engine->sourceGroupEnabled(2));
    // A group set this way plays nothing, and the result is the "nothing played" sentinel, not "no
    // source".
    EXPECT_EQ(engine->playSound(id, 2, 1.f, 0.f, 1.f, false), kSoundIdNothingPlayed);
    // 20 + 20 = 40 sources exceeds the 32 available, so the call is refused and the earlier three
    // groups stay in place.
    EXPECT_FALSE(engine->defineSourceGroups({20, 20}));  // more than the sources
    EXPECT_EQ(engine->sourceGroupTotal(), 3);
    // An invalid buffer id plays nothing, even though group 1 has 30 sources.
    EXPECT_EQ(engine->playSound(-1, 1, 1.f, 0.f, 1.f, false), kSoundIdNothingPlayed);
}

TEST_F(EffectsTest, BufferTableGrowsBySixteensAndIdsAreReusedLastFreedFirst) {
    // 88200 int16 values make 176400 bytes, enough for both loads below.
    std::vector<std::int16_t> pcm(4 * 44100 / 2);
    EXPECT_EQ(engine->bufferTotal(), 64);
    // Id 64 is one past the 64-entry table, so the table grows by 16 to 80.
    EXPECT_TRUE(engine->loadBufferFromData(64, pcm.data(), AL_FORMAT_STEREO16, 4 * 44100, 44100));
    EXPECT_EQ(engine->bufferTotal(), 80);
    // 4 × 44100 bytes of 4-byte stereo frames is 44100 frames, which at 44100 Hz lasts exactly 1
    // second.
    EXPECT_FLOAT_EQ(engine->bufferDurationInSeconds(64), 1.0f);
    // Id 90 is beyond 80, and one more step of 16 to 96 covers it.
    EXPECT_TRUE(engine->loadBufferFromData(90, pcm.data(), AL_FORMAT_MONO16, 1000, 22050));
    EXPECT_EQ(engine->bufferTotal(), 96);
    // Id 3 was never loaded, and its duration reads -1.
    EXPECT_EQ(engine->bufferDurationInSeconds(3), -1.f);
    // Null data is refused, and the id stays invalid.
    EXPECT_FALSE(engine->loadBufferFromData(5, nullptr, AL_FORMAT_MONO16, 10, 44100));
    EXPECT_FALSE(engine->validateBufferId(5));

    std::vector<std::string> paths;
    for (int i = 0; i < 4; ++i) paths.push_back(writeTone("ids" + std::to_string(i) + ".wav", kWav16, 1, 440, 0.05));
    // File ids start at 0, independent of ids 64 and 90 filled above.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(buffers->bufferForFile(paths[i], true), i);
    // With false, a path not yet loaded is not loaded and gets -1.
    EXPECT_EQ(buffers->bufferForFile(paths[3], false), -1);
    buffers->releaseBufferForFile(paths[0]);
    buffers->releaseBufferForFile(paths[2]);
    buffers->releaseBufferForFile(paths[3]);  // never loaded: nothing
    EXPECT_FALSE(engine->validateBufferId(0));
    // Id 2 was freed last, so it is handed out first.
    EXPECT_EQ(buffers->bufferForFile(paths[3], true), 2);
    // Id 0 was freed earlier, so it comes next.
    EXPECT_EQ(buffers->bufferForFile(paths[0], true), 0);
    EXPECT_EQ(buffers->bufferForFile(paths[1], true), 1);  // still loaded
}

TEST_F(EffectsTest, UnloadingStopsTheSourcesPlayingTheBuffer) {
    const std::string path = writeTone("unload.wav", kWav16, 1, 440, 1.0);
    const std::string other = writeTone("keep.wav", kWav16, 1, 660, 1.0);
    // The two files use different tones, 440 Hz and 660 Hz, so the output shows which buffer is
    // still heard.
    const int id = buffers->bufferForFile(path, true);
    const int keep = buffers->bufferForFile(other, true);
    const std::uint32_t a = engine->playSound(id, 0, 1.f, 0.f, 1.f, true);
    const std::uint32_t b = engine->playSound(id, 0, 1.f, 0.f, 1.f, true);
    const std::uint32_t c = engine->playSound(keep, 0, 1.f, 0.f, 1.f, true);
    // Releasing the file must stop both sources playing it and detach its buffer from them.
    buffers->releaseBufferForFile(path);
    for (std::uint32_t s : {a, b}) {
        ALint state = 0, buffer = -1;
        alGetSourcei(s, AL_SOURCE_STATE, &state);
        alGetSourcei(s, AL_BUFFER, &buffer);
        EXPECT_NE(state, AL_PLAYING);
        EXPECT_EQ(buffer, 0);
    }
    ALint state = 0;
    alGetSourcei(c, AL_SOURCE_STATE, &state);
    EXPECT_EQ(state, AL_PLAYING);
    // A released id no longer plays.
    EXPECT_EQ(engine->playSound(id, 0, 1.f, 0.f, 1.f, false), kSoundIdNothingPlayed);
    const auto left = channel(mix(8192), 0);
    // Only the 660 Hz tone from the untouched source may remain in the mix.
    EXPECT_NEAR(frequency(left, 0, left.size()), 660.0, 6.6);
}

TEST_F(EffectsTest, MasterGainMuteAndPanInTheOutput) {
    const int id = buffers->bufferForFile(writeTone("gain.wav", kWav16, 1, 440, 1.0), true);
    const std::uint32_t s = engine->playSound(id, 0, 1.f, 0.f, 1.f, true);
    ASSERT_NE(s, kSoundIdNoSource);
    // Discarding these frames lets a gain change settle before the next block is measured. The
    // same pattern follows every change below.
    mix(2048);  // past the start-up ramp
    const double full = rms(channel(mix(8192), 0));
    // A 0.5-amplitude tone at full gain is well above 0.05, so the later ratios are measured
    // against a real signal.
    ASSERT_GT(full, 0.05);
    engine->setMasterGain(0.5f);
    mix(2048);
    EXPECT_NEAR(rms(channel(mix(8192), 0)) / full, 0.5, 0.01);
    engine->setMute(true);
    // Muting leaves the stored master gain unchanged.
    EXPECT_FLOAT_EQ(engine->masterGain(), 0.5f);
    mix(2048);
    EXPECT_LT(rms(channel(mix(8192), 0)), 1e-4);
    engine->setMasterGain(0.4f);  // remembered only
    mix(2048);
    EXPECT_LT(rms(channel(mix(8192), 0)), 1e-4);
    engine->setMute(false);
    // The gain set while muted is applied on unmute.
    EXPECT_FLOAT_EQ(engine->masterGain(), 0.4f);
    mix(2048);
    EXPECT_NEAR(rms(channel(mix(8192), 0)) / full, 0.4, 0.01);

    engine->stopAllSounds();
    // The fourth argument of 1 pans the tone fully right.
    const std::uint32_t right = engine->playSound(id, 0, 1.f, 1.f, 1.f, true);
    ASSERT_NE(right, kSoundIdNoSource);
    mix(2048);
    const auto out = mix(8192);
    // A factor of 2 allows for some spill of the panned tone into the left channel.
    EXPECT_GT(rms(channel(out, 1)), 2.0 * rms(channel(out, 0)));
}

TEST_F(EffectsTest, DisabledEngineStopsAndPlaysNothing) {
    const int id = buffers->bufferForFile(writeTone("off.wav", kWav16, 1, 440, 1.0), true);
    const std::uint32_t s = engine->playSound(id, 0, 1.f, 0.f, 1.f, true);
    // Disabling stops sources that are already playing, as well as refusing new plays.
    engine->setEnabled(false);
    ALint state = 0;
    alGetSourcei(s, AL_SOURCE_STATE, &state);
    EXPECT_NE(state, AL_PLAYING);
    EXPECT_EQ(engine->playSound(id, 0, 1.f, 0.f, 1.f, false), kSoundIdNothingPlayed);
    engine->setEnabled(true);
    EXPECT_NE(engine->playSound(id, 0, 1.f, 0.f, 1.f, false), kSoundIdNothingPlayed);
}

TEST_F(EffectsTest, PauseAndResumeOneEffect) {
    const int id = buffers->bufferForFile(writeTone("pause.wav", kWav16, 1, 440, 1.0), true);
    const std::uint32_t s = engine->playSound(id, 0, 1.f, 0.f, 1.f, false);
    // 4410 frames is 0.1 s of playback before the pause.
    mix(4410);
    engine->pauseSound(s);
    // RMS is taken from frame 512 on, which skips the fade-out at the pause.
    EXPECT_LT(rms(channel(mix(4096), 0), 512), 1e-4);
    ALint offset = 0;
    alGetSourcei(s, AL_SAMPLE_OFFSET, &offset);
    // A paused source keeps its place, so the offset stays near the 4410 frames already played.
    EXPECT_NEAR(offset, 4410, 2);
    engine->resumeSound(s);
    EXPECT_GT(rms(channel(mix(4096), 0), 512), 0.05);
}

TEST_F(EffectsTest, SoundSourceOutlivingItsEngineIsDetached) {
    const int id = buffers->bufferForFile(writeTone("outlive.wav", kWav16, 1, 440, 0.2), true);
    auto source = engine->soundSourceForSound(id, 0);
    ASSERT_NE(source, nullptr);
    source->setGain(0.3f);
    EXPECT_NEAR(source->gain(), 0.3f, 1e-6);
    EXPECT_TRUE(source->play());
    // The duration comes from the 0.2 s buffer, at 8820 frames and 44100 Hz.
    EXPECT_NEAR(source->durationInSeconds(), 0.2f, 1e-3);
    buffers.reset();
    engine.reset();
    // Once the engine is gone, the source reports itself detached and every call below is a no-op
    // or returns false.
    EXPECT_FALSE(source->attached());
    EXPECT_FALSE(source->play());
    source->setGain(1.f);
    EXPECT_FALSE(source->isPlaying());
    source.reset();  // no write into the freed engine (AddressSanitizer)
}

TEST_F(EffectsTest, SoundSourceMuteKeepsItsGain) {
    const int id = buffers->bufferForFile(writeTone("srcmute.wav", kWav16, 1, 440, 1.0), true);
    auto source = engine->soundSourceForSound(id, 0);
    ASSERT_NE(source, nullptr);
    source->setLooping(true);
    source->setGain(0.6f);
    ASSERT_TRUE(source->play());
    mix(2048);
    const double loud = rms(channel(mix(8192), 0));
    // Muting keeps the gain the source was set to.
    source->setMute(true);
    EXPECT_FLOAT_EQ(source->gain(), 0.6f);
    // A gain set while muted is stored, but it stays silent until unmute.
    source->setGain(0.3f);
    mix(2048);
    EXPECT_LT(rms(channel(mix(8192), 0)), 1e-4);
    source->setMute(false);
    mix(2048);
    // 0.3 / 0.6 gives the expected ratio of 0.5.
    EXPECT_NEAR(rms(channel(mix(8192), 0)) / loud, 0.5, 0.01);
    source->setEnabled(false);
    EXPECT_FALSE(source->isPlaying());
    EXPECT_FALSE(source->play());
}

// This is a plain TEST with no fixture, so the opener is installed and cleared by hand here.
TEST(EffectEngineStart, NoContextMeansNotFunctioning) {
    installLoopback(/*withFormat=*/false);  // a loopback device refuses a context without its sample format
    SGSoundEngine engine;
    EXPECT_FALSE(engine.functioning());
    // With no context, the engine creates no sources, and every call below fails.
    EXPECT_EQ(engine.sourceTotal(), 0);
    EXPECT_FALSE(engine.getGainWorks());
    EXPECT_EQ(engine.playSound(0, 0, 1.f, 0.f, 1.f, false), kSoundIdNothingPlayed);
    // Two bytes of 8-bit mono data is a valid input, so the refusal comes from the missing
    // context.
    EXPECT_FALSE(engine.loadBufferFromData(0, "xx", AL_FORMAT_MONO8, 2, 8000));
    EXPECT_EQ(engine.soundSourceForSound(0, 0), nullptr);
    // An opener that returns no device must also leave the engine not functioning.
    SGSoundEngine::setDeviceOpener([](std::vector<ALCint>&) -> ALCdevice* { return nullptr; });
    SGSoundEngine noDevice;
    EXPECT_FALSE(noDevice.functioning());
    // No fixture TearDown runs here, so the opener is cleared before the next test.
    SGSoundEngine::setDeviceOpener(nullptr);
}

TEST_F(EffectsTest, BackgroundLoadsWhilePlaying) {
    class Observer : public sg2d::SGObject {
    public:
        void loaded(sg2d::SGObject*) { ++count; }
        int count = 0;
    };
    Observer observer;
    auto* centre = sg2d::SGNotificationCenter::sharedNotificationCenter();
    // The observer lives on the stack, so it is removed at the end of the test.
    centre->addObserver(&observer, notification_selector(Observer::loaded), kNotificationAsynchLoadComplete, nullptr);
    // UI work queued before this point is run now, so the count below reflects only this test.
    sg2d::SGDirector::sharedDirector()->getScheduler()->runPendingUiWork();
    std::vector<SGBufferLoadRequest> requests;
    for (int i = 0; i < 6; ++i)
        requests.emplace_back(100 + i, writeTone("bg" + std::to_string(i) + ".wav", kWav16, 1, 440, 0.3));
    const int id = buffers->bufferForFile(writeTone("fg.wav", kWav16, 1, 440, 0.1), true);
    // Ids 100 to 105 are beyond the 64-entry table, so the table grows by 16 three times, to 112,
    // which covers index 105.
    engine->loadBuffersAsynchronously(requests);
    // Plays and id checks run while the loads are in progress on another thread.
    for (int i = 0; i < 200; ++i) {
        engine->playSound(id, 0, 1.f, 0.f, 1.f, false);
        engine->validateBufferId(100 + i % 6);
    }
    engine->waitForAsynchronousLoads();
    // Progress reads 1 once every request has finished.
    EXPECT_FLOAT_EQ(engine->asynchLoadProgress(), 1.f);
    for (int i = 0; i < 6; ++i) EXPECT_TRUE(engine->validateBufferId(100 + i));
    EXPECT_EQ(engine->bufferTotal(), 112);
    // The completion notice waits for the UI thread.
    EXPECT_EQ(observer.count, 0);
    sg2d::SGDirector::sharedDirector()->getScheduler()->runPendingUiWork();
    // One notice is posted for the whole batch of six requests, not one per file.
    EXPECT_EQ(observer.count, 1);
    centre->removeAllObservers(&observer);
}

TEST(Utilities, FullPathFromRelativePath) {
    const auto bundle = fixtureDir() / "bundle";
    std::filesystem::create_directories(bundle / "sounds");
    { std::ofstream(bundle / "sounds" / "x.caf") << "x"; }
    const std::string previous = sg2d::SGFileUtilsLinux::getBundlePath();
    sg2d::SGFileUtilsLinux::setBundlePath(bundle.string());
    // Absolute paths are returned unchanged.
    EXPECT_EQ(SGUtilities::fullPathFromRelativePath("/var/x.caf"), "/var/x.caf");
    // A relative path that exists under the bundle is joined to it.
    EXPECT_EQ(SGUtilities::fullPathFromRelativePath("sounds/x.caf"), (bundle / "sounds" / "x.caf").string());
    // A relative path with no file in the bundle is returned as given.
    EXPECT_EQ(SGUtilities::fullPathFromRelativePath("sounds/y.caf"), "sounds/y.caf");
    // The bundle path is global, so it is restored for later tests.
    sg2d::SGFileUtilsLinux::setBundlePath(previous);
}

// The mixer's output rate changes the current context's device in place, keeping its other attributes (the
// loopback's sample format); nothing happens without a current context or for rates no device takes.
TEST_F(EffectsTest, MixerOutputRateResetsTheCurrentDevice) {
    ALCdevice* device = engine->openALDevice();
    auto frequencyOf = [device] {
        ALCint rate = 0;
        alcGetIntegerv(device, ALC_FREQUENCY, 1, &rate);
        return rate;
    };
    ASSERT_EQ(frequencyOf(), kRate);
    // cdSetMixerOutputRate acts on the current context's device, so that device must be this
    // engine's.
    ASSERT_EQ(alcGetContextsDevice(alcGetCurrentContext()), device);
    cdSetMixerOutputRate(22050.f);
    EXPECT_EQ(frequencyOf(), 22050);
    // A 440 Hz tone still sounds at 440 Hz when mixed at the new rate.
    const int id = buffers->bufferForFile(writeTone("rate.wav", kWav16, 1, 440.0, 0.5), true);
    ASSERT_GE(id, 0);
    ASSERT_NE(engine->playSound(id, 0, 1.f, 0.f, 1.f, false), kSoundIdNoSource);
    // The device now renders 22050 frames per second, so this is one second of output, and
    // frequency() is told the same rate.
    const auto left = channel(render(device, 22050), 0);
    const auto [from, to] = activeSpan(left);
    EXPECT_NEAR(frequency(left, from, to, 22050), 440.0, 4.4);
    // Zero, negative, huge and NaN rates are refused, and the device keeps 22050 Hz.
    for (float refused : {0.f, -1.f, 1e9f, std::nanf("")}) {
        cdSetMixerOutputRate(refused);
        EXPECT_EQ(frequencyOf(), 22050) << refused;
    }
    alcMakeContextCurrent(nullptr);
    cdSetMixerOutputRate(32000.f);
    EXPECT_EQ(frequencyOf(), 22050) << "no current context, nothing to change";
    // The engine's context is made current again before TearDown destroys the engine.
    alcMakeContextCurrent(engine->openALContext());
}

// A buffer filled from the caller's PCM holds it (OpenAL keeps its own copy here) and plays it.
TEST_F(EffectsTest, StaticBufferDataFillsTheBuffer) {
    // 22050 samples at 44100 Hz is 0.5 s of tone. An amplitude of 12000 is about 0.37 of full
    // scale.
    std::vector<std::int16_t> tone(static_cast<std::size_t>(kRate / 2));
    for (std::size_t i = 0; i < tone.size(); ++i) {
        tone[i] = static_cast<std::int16_t>(12000 * std::sin(2 * M_PI * 440.0 * double(i) / kRate));
    }
    ALuint buffer = 0;
    alGenBuffers(1, &buffer);
    ASSERT_NE(buffer, 0u);
    // The size is given in bytes, 2 per 16-bit sample, so 44100 bytes.
    cdBufferDataStatic(buffer, AL_FORMAT_MONO16, tone.data(), ALsizei(tone.size() * 2), kRate);
    ALint size = 0, rate = 0, bits = 0, channels = 0;
    alGetBufferi(buffer, AL_SIZE, &size);
    alGetBufferi(buffer, AL_FREQUENCY, &rate);
    alGetBufferi(buffer, AL_BITS, &bits);
    alGetBufferi(buffer, AL_CHANNELS, &channels);
    EXPECT_EQ(size, ALint(tone.size() * 2));
    EXPECT_EQ(rate, kRate);
    EXPECT_EQ(bits, 16);
    EXPECT_EQ(channels, 1);
    ALuint source = 0;
    // This source is made by hand, outside the engine's table, so it is also deleted by hand
    // below.
    alGenSources(1, &source);
    alSourcei(source, AL_BUFFER, ALint(buffer));
    alSourcePlay(source);
    const auto left = channel(render(engine->openALDevice(), kRate), 0);
    const auto [from, to] = activeSpan(left);
    EXPECT_NEAR(frequency(left, from, to), 440.0, 4.4);
    EXPECT_NEAR(double(to - from) / kRate, 0.5, 0.01);
    // Null or empty data changes nothing.
    cdBufferDataStatic(buffer, AL_FORMAT_MONO16, nullptr, 100, kRate);
    cdBufferDataStatic(buffer, AL_FORMAT_MONO16, tone.data(), 0, kRate);
    alSourceStop(source);
    // The buffer is detached before its size is read back.
    alSourcei(source, AL_BUFFER, 0);
    alGetBufferi(buffer, AL_SIZE, &size);
    EXPECT_EQ(size, ALint(tone.size() * 2));
    // The whole sequence, including the ignored null and empty calls, leaves no AL error pending.
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
    alDeleteSources(1, &source);
    alDeleteBuffers(1, &buffer);
}

}  // namespace
}  // namespace SGAudio::test
