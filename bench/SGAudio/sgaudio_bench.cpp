// Effect play, effect load and the music feeder, on OpenAL's loopback device.
#include <AL/alc.h>
#include <AL/alext.h>
#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "AudioEngine.h"
#include "SGAudioManager.h"
#include "SGSoundEngine.h"

namespace {

using namespace SGAudio;

// Sets the mixer to 44100 Hz and installs an opener that opens OpenAL's loopback device. Such a
// device produces audio only when renderFrames pulls it, so the benchmark sets the mixer's pace.
void installLoopback() {
    SGSoundEngine::setMixerSampleRate(44100.f);
    SGSoundEngine::setDeviceOpener([](std::vector<ALCint>& attributes) -> ALCdevice* {
        auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(
            alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
        // Asks for stereo float output, which matches the two floats per frame that renderFrames
        // allocates.
        attributes.insert(attributes.end(),
                          {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT});
        return open != nullptr ? open(nullptr) : nullptr;
    });
}

// Writes a 440 Hz sine at half amplitude and 44100 Hz into the temp directory. If sf_open fails,
// the path is still returned and nothing is written.
std::string writeTone(const std::string& name, int format, int channels, double seconds) {
    const std::string path = (std::filesystem::temp_directory_path() / ("sgaudio-bench-" + name)).string();
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = channels;
    info.format = format;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (f == nullptr) return path;
    // For example, 0.2 s in mono gives 8820 samples, and 5 s in stereo gives 441000.
    std::vector<double> d(static_cast<std::size_t>(seconds * 44100) * channels);
    // Integer division by channels turns the sample index into a frame index, so every channel of
    // a frame holds the same value.
    for (std::size_t i = 0; i < d.size(); ++i) d[i] = 0.5 * std::sin(2 * M_PI * 440.0 * (i / channels) / 44100.0);
    sf_writef_double(f, d.data(), static_cast<sf_count_t>(d.size() / channels));
    sf_close(f);
    return path;
}

void renderFrames(ALCdevice* device, int frames) {
    // Looked up once, on the first call, and kept for later calls.
    static auto renderSamples =
        reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
    std::vector<float> buf(static_cast<std::size_t>(frames) * 2);
    renderSamples(device, buf.data(), frames);
}

// playEffect of an effect already loaded, through the facade.
void BM_PlayEffectLoaded(benchmark::State& state) {
    installLoopback();
    const std::string path = writeTone("fx.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 0.2);
    AudioEngine* audio = AudioEngine::sharedEngine();
    // Preloading keeps the decode out of the timed loop, so each iteration measures only
    // playEffect.
    audio->preloadEffect(path.c_str());
    for (auto _ : state) benchmark::DoNotOptimize(audio->playEffect(path.c_str()));
    AudioEngine::end();
}
BENCHMARK(BM_PlayEffectLoaded);

// Loading a 1-second MP3 effect (decode and buffer upload).
void BM_LoadOneSecondMp3(benchmark::State& state) {
    installLoopback();
    const std::string path = writeTone("fx1s.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 1, 1.0);
    SGSoundEngine engine;
    // Every iteration decodes the file and uploads a buffer again.
    for (auto _ : state) benchmark::DoNotOptimize(engine.loadBuffer(0, path));
    // Clears the opener that installLoopback set.
    SGSoundEngine::setDeviceOpener(nullptr);
}
BENCHMARK(BM_LoadOneSecondMp3)->Unit(benchmark::kMillisecond);

// The feeder thread's CPU time per second of music consumed in real time, as a share of one core.
void BM_MusicFeederShareOfCore(benchmark::State& state) {
    installLoopback();
    SGAudioManager::configure(kModeAmbientMusic);
    SGAudioManager* manager = SGAudioManager::sharedManager();
    const std::string path = writeTone("music.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 2, 5.0);
    manager->playBackgroundMusic(path, true);
    ALCdevice* device = manager->soundEngine()->openALDevice();
    double share = 0.0;
    for (auto _ : state) {
        // The feeder's CPU time counter is read before and after, and only the difference is used.
        const std::int64_t cpu0 = SGStreamPlayer::feederNanoseconds();
        const auto t0 = std::chrono::steady_clock::now();
        // One second of output consumed at the pace of a sound card: 100 periods of 10 ms.
        for (int i = 0; i < 100; ++i) {
            // 441 frames is 10 ms at 44100 Hz.
            renderFrames(device, 441);
            // Sleeping to absolute deadlines from t0 keeps render time from adding drift across
            // the 100 periods.
            std::this_thread::sleep_until(t0 + std::chrono::milliseconds(10 * (i + 1)));
        }
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        // For example, 20 ms of feeder CPU over 1.0 s of wall time gives 0.02, reported as 2%.
        share = static_cast<double>(SGStreamPlayer::feederNanoseconds() - cpu0) / 1e9 / wall;
        // With manual time, the reported time is the measured wall time, not the loop's own
        // timing.
        state.SetIterationTime(wall);
    }
    state.counters["feeder_core_percent"] = share * 100.0;
    SGAudioManager::end();
    SGSoundEngine::setDeviceOpener(nullptr);
}
// One iteration per run, repeated five times, with only the aggregates reported.
BENCHMARK(BM_MusicFeederShareOfCore)->UseManualTime()->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);

}  // namespace
