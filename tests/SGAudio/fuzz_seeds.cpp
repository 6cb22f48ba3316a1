// Writes the reader fuzz target's seeds: short tones in every layout the readers meet, taken or refused.
#include <sndfile.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

// Writes eight short seed files for the reader fuzz target into the directory given as the first
// argument, creating it if needed. The seeds cover WAV, OGG Vorbis, FLAC, MP3 and AIFF files in
// one, two and three channels, each 400 frames at 8000 Hz. The program returns 2 without an
// argument, 1 if any file fails to open for writing, and 0 otherwise.
int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const std::filesystem::path dir = argv[1];
    std::filesystem::create_directories(dir);
    struct Seed {
        const char* name;
        int format;
        int channels;
    };
    const Seed seeds[] = {
        {"a.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1},
        {"b.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 2},
        {"c.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 1},
        {"d.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2},
        {"e.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 1},
        {"f.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 1},
        {"g.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 3},
        {"h.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16 | SF_ENDIAN_BIG, 1},
    };
    int status = 0;
    for (const Seed& s : seeds) {
        SF_INFO info{};
        info.samplerate = 8000;
        info.channels = s.channels;
        info.format = s.format;
        const std::string path = (dir / s.name).string();
        SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
        if (f == nullptr) {
            status = 1;
            continue;
        }
        std::vector<double> d(400 * static_cast<std::size_t>(s.channels));
        // k / channels is integer division, so every channel of frame f gets 0.5·sin(0.3·f); with
        // two channels, k = 0 and k = 1 both give frame 0.
        for (std::size_t k = 0; k < d.size(); ++k) d[k] = 0.5 * std::sin(0.3 * static_cast<double>(k / s.channels));
        sf_writef_double(f, d.data(), 400);
        sf_close(f);
    }
    return status;
}
