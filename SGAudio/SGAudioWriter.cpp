/*
 * Writes 16-bit interleaved samples to a WAV or MP3 file with libsndfile, choosing the format by
 * extension. Data goes into a temporary file beside the target, which is renamed over the target
 * only after a complete write and close. Any failure removes the temporary file and reports the
 * reason through the optional error string.
 */
#include "SGAudioWriter.h"

#include <sndfile.h>

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "SGAtomicFile.h"

namespace SGAudio {

namespace {
// The return value is always false, so callers can return it directly; error may be null.
bool fail(std::string* error, const std::string& why) {
    if (error) *error = why;
    return false;
}
bool endsWith(const std::string& s, const char* tail) {
    const std::string t(tail);
    return s.size() >= t.size() && s.compare(s.size() - t.size(), t.size(), t) == 0;
}
}  // namespace

bool writeSoundFile(const std::string& path, const std::int16_t* samples, std::size_t frames, int channels, int rate,
                    std::string* error) {
    if (channels != 1 && channels != 2) return fail(error, "only mono or stereo");
    // The accepted rates run from 8000 to 48000 Hz inclusive.
    if (rate < 8000 || rate > 48000) return fail(error, "unsupported sample rate");
    // Null samples are allowed only with zero frames.
    if (samples == nullptr && frames != 0) return fail(error, "no samples");
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    // Extensions match case-sensitively, so ".WAV" is rejected.
    if (endsWith(path, ".mp3")) {
        info.format = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
    } else if (endsWith(path, ".wav")) {
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    } else {
        return fail(error, "unknown sound file extension: " + path);
    }
    // The format is checked before any file is created, so a refusal leaves nothing behind.
    if (!sf_format_check(&info)) return fail(error, "this libsndfile cannot write that format");
    std::string temporary;
    const int fd = sg2d::sgCreateTemporaryBeside(path, temporary);
    if (fd < 0) return fail(error, "cannot create a temporary file for " + path + ": " + std::strerror(errno));
    // With SF_TRUE, sf_close also closes fd; only when opening fails is fd closed here.
    SNDFILE* file = sf_open_fd(fd, SFM_WRITE, &info, SF_TRUE);
    if (file == nullptr) {
        ::close(fd);
        ::unlink(temporary.c_str());
        return fail(error, std::string("cannot open ") + temporary + ": " + sf_strerror(nullptr));
    }
    const sf_count_t written = sf_writef_short(file, samples, static_cast<sf_count_t>(frames));
    const bool complete = written == static_cast<sf_count_t>(frames);
    // The error text is taken before sf_close, which invalidates the handle.
    const std::string why = complete ? "" : sf_strerror(file);
    if (sf_close(file) != 0 || !complete) {
        ::unlink(temporary.c_str());
        return fail(error, "writing " + path + " failed: " + why);
    }
    // rename replaces an existing target in one step; on failure the temporary file is removed.
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return fail(error, "cannot rename into " + path);
    }
    return true;
}

}  // namespace SGAudio
