// Shared helpers of the engine audio tests: sound fixtures written with libsndfile at test time, OpenAL's
// loopback device installed as the engines' device, and measurements of the rendered mix.
#pragma once

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "SGAudioManager.h"
#include "SGSoundEngine.h"

namespace SGAudio::test {

constexpr int kRate = 44100;

// A folder of its own per test program, removed at the end.
inline const std::filesystem::path& fixtureDir() {
    static const std::filesystem::path dir = [] {
        std::string tmpl = (std::filesystem::temp_directory_path() / "sgaudio-XXXXXX").string();
        std::vector<char> buf(tmpl.begin(), tmpl.end());
        buf.push_back('\0');
        const char* made = mkdtemp(buf.data());
        return std::filesystem::path(made != nullptr ? made : "/tmp");
    }();
    return dir;
}

// Writes a sine of `freq` Hz (or silence when freq is 0) for `seconds` in the given libsndfile format.
inline std::string writeTone(const std::string& name, int format, int channels, double freq, double seconds,
                             double amplitude = 0.5, int rate = kRate) {
    const std::string path = (fixtureDir() / name).string();
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    EXPECT_NE(f, nullptr) << name << ": " << sf_strerror(nullptr);
    if (f == nullptr) return path;
    const auto frames = static_cast<sf_count_t>(std::llround(seconds * rate));
    std::vector<double> data(static_cast<std::size_t>(frames) * channels);
    for (sf_count_t i = 0; i < frames; ++i) {
        const double v = amplitude * std::sin(2.0 * M_PI * freq * static_cast<double>(i) / rate);
        for (int c = 0; c < channels; ++c) data[static_cast<std::size_t>(i) * channels + c] = v;
    }
    sf_writef_double(f, data.data(), frames);
    sf_close(f);
    return path;
}

inline constexpr int kWav16 = SF_FORMAT_WAV | SF_FORMAT_PCM_16;

// Installs the loopback device as every new engine's device: the mix is rendered into memory on demand.
inline void installLoopback(bool withFormat = true) {
    SGSoundEngine::setMixerSampleRate(static_cast<float>(kRate));
    SGSoundEngine::setDeviceOpener([withFormat](std::vector<ALCint>& attributes) -> ALCdevice* {
        auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(
            alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
        if (open == nullptr) return nullptr;
        ALCdevice* device = open(nullptr);
        // Without the sample format a loopback device takes no context.
        if (withFormat)
            attributes.insert(attributes.end(), {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT,
                                                 ALC_FLOAT_SOFT, ALC_HRTF_SOFT, ALC_FALSE});
        return device;
    });
}

// Interleaved stereo float frames.
inline std::vector<float> render(ALCdevice* device, int frames) {
    static auto renderSamples =
        reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
    std::vector<float> out(static_cast<std::size_t>(frames) * 2);
    if (device != nullptr && renderSamples != nullptr && frames > 0) renderSamples(device, out.data(), frames);
    return out;
}

inline std::vector<float> channel(const std::vector<float>& stereo, int which) {
    std::vector<float> out(stereo.size() / 2);
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = stereo[2 * i + which];
    return out;
}

inline double rms(const std::vector<float>& s, std::size_t from = 0, std::size_t to = SIZE_MAX) {
    to = std::min(to, s.size());
    if (to <= from) return 0.0;
    double sum = 0.0;
    for (std::size_t i = from; i < to; ++i) sum += static_cast<double>(s[i]) * s[i];
    return std::sqrt(sum / static_cast<double>(to - from));
}

inline double peak(const std::vector<float>& s) {
    double p = 0.0;
    for (float v : s) p = std::max(p, std::fabs(static_cast<double>(v)));
    return p;
}

// First and one-past-last frame of the windows whose RMS exceeds the threshold; {0, 0} when all is quiet.
inline std::pair<std::size_t, std::size_t> activeSpan(const std::vector<float>& s, double threshold = 0.02,
                                                      std::size_t window = 256) {
    std::size_t first = SIZE_MAX, last = 0;
    for (std::size_t w = 0; w + window <= s.size(); w += window) {
        if (rms(s, w, w + window) > threshold) {
            first = std::min(first, w);
            last = w + window;
        }
    }
    if (first == SIZE_MAX) return {0, 0};
    return {first, last};
}

// Frequency from rising zero crossings (interpolated) inside [from, to).
inline double frequency(const std::vector<float>& s, std::size_t from, std::size_t to, int rate = kRate) {
    double firstCross = -1.0, lastCross = -1.0;
    int count = 0;
    for (std::size_t i = std::max<std::size_t>(from, 1); i < std::min(to, s.size()); ++i) {
        if (s[i - 1] < 0.f && s[i] >= 0.f) {
            const double t = static_cast<double>(i - 1) + s[i - 1] / (s[i - 1] - s[i]);
            if (firstCross < 0) firstCross = t;
            lastCross = t;
            ++count;
        }
    }
    if (count < 2) return 0.0;
    return (count - 1) * static_cast<double>(rate) / (lastCross - firstCross);
}

// Fresh module state for every test: loopback device, no manager, no configuration.
class AudioTest : public ::testing::Test {
protected:
    void SetUp() override {
        SGAudioManager::resetForTesting();
        installLoopback();
    }
    void TearDown() override {
        SGAudioManager::resetForTesting();
        SGSoundEngine::setDeviceOpener(nullptr);
    }
};

}  // namespace SGAudio::test
