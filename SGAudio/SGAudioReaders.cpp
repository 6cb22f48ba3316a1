/*
 * Decodes whole effect sounds with libsndfile, from a path or a memory buffer, into PcmData. The
 * WAV reader accepts little-endian 8- or 16-bit mono or stereo and keeps the samples as stored.
 * The converting reader accepts any format libsndfile opens with 1 or 2 channels and reads it as
 * 16-bit. Both check the sample rate and cap the decoded size before allocating. Memory input goes
 * through a virtual I/O table over MemoryFile, and each decode function takes ownership of the
 * SNDFILE and closes it on every return.
 */
#include "SGAudioReaders.h"

#include <sndfile.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

namespace SGAudio {
namespace {

// A read cursor over the caller's bytes; the buffer must outlive the SNDFILE, and pos stays within
// 0 to size.
struct MemoryFile {
    const std::uint8_t* data;
    sf_count_t size;
    sf_count_t pos;
};

sf_count_t memLength(void* user) { return static_cast<MemoryFile*>(user)->size; }
sf_count_t memSeek(sf_count_t offset, int whence, void* user) {
    auto* f = static_cast<MemoryFile*>(user);
    sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? f->pos : f->size;
    sf_count_t next = base + offset;
    // With size 100 and pos 40, a SEEK_CUR of -50 gives -10, which returns -1 and leaves pos
    // unchanged.
    if (next < 0 || next > f->size) return -1;
    f->pos = next;
    return f->pos;
}
sf_count_t memRead(void* ptr, sf_count_t count, void* user) {
    auto* f = static_cast<MemoryFile*>(user);
    // The count is clamped to the bytes left; with size 100, pos 90 and count 32, 10 bytes are
    // copied, and at the end 0.
    sf_count_t n = std::max<sf_count_t>(0, std::min(count, f->size - f->pos));
    if (n > 0) std::memcpy(ptr, f->data + f->pos, static_cast<std::size_t>(n));
    f->pos += n;
    return n;
}
// Writes are refused, since files are only opened for reading.
sf_count_t memWrite(const void*, sf_count_t, void*) { return 0; }
sf_count_t memTell(void* user) { return static_cast<MemoryFile*>(user)->pos; }

struct SndCloser {
    void operator()(SNDFILE* f) const { sf_close(f); }
};
using SndHandle = std::unique_ptr<SNDFILE, SndCloser>;

bool rateAccepted(int rate) { return rate >= kMinEffectRate && rate <= kMaxEffectRate; }

// Reads up to `frames` frames; the header's count is not trusted beyond the cap checked by the caller.
std::optional<PcmData> readPcm(SNDFILE* file, const SF_INFO& info) {
    const int channels = info.channels;
    const int sub = info.format & SF_FORMAT_SUBMASK;
    const bool eightBit = sub == SF_FORMAT_PCM_U8;
    const std::int64_t bytesPerFrame = static_cast<std::int64_t>(channels) * (eightBit ? 1 : 2);
    // The cap is checked by division, so frames times bytesPerFrame cannot overflow; stereo 16-bit
    // has 4 bytes per frame, so the most accepted is 33554432 / 4 = 8388608 frames. Callers
    // guarantee 1 or 2 channels, so the divisor is never zero.
    if (info.frames < 0 || info.frames > kMaxEffectBytes / bytesPerFrame) return std::nullopt;
    PcmData out;
    try {
        out.bytes.resize(static_cast<std::size_t>(info.frames * bytesPerFrame));
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    sf_count_t got = 0;
    if (eightBit) {
        // Raw read keeps the stored unsigned bytes, which is what the 8-bit OpenAL formats expect.
        got = sf_read_raw(file, out.bytes.data(), static_cast<sf_count_t>(out.bytes.size()));
        if (got < 0) return std::nullopt;
        // A partial trailing frame is dropped; for stereo 8-bit, 7 bytes read become 6.
        got -= got % bytesPerFrame;
    } else {
        // libsndfile converts each stored layout into native shorts here.
        sf_count_t frames = sf_readf_short(file, reinterpret_cast<short*>(out.bytes.data()), info.frames);
        if (frames < 0) return std::nullopt;
        got = frames * bytesPerFrame;
    }
    // The buffer shrinks to what was actually read, so a file shorter than its header claims
    // yields fewer bytes.
    out.bytes.resize(static_cast<std::size_t>(got));
    out.format = channels == 1 ? (eightBit ? AL_FORMAT_MONO8 : AL_FORMAT_MONO16)
                               : (eightBit ? AL_FORMAT_STEREO8 : AL_FORMAT_STEREO16);
    out.frequency = info.samplerate;
    return out;
}

std::optional<PcmData> decodeWav(SNDFILE* raw, const SF_INFO& info) {
    // Ownership is taken before any check, so every early return closes the file.
    SndHandle file(raw);
    if (file == nullptr) return std::nullopt;
    const int major = info.format & SF_FORMAT_TYPEMASK;
    const int sub = info.format & SF_FORMAT_SUBMASK;
    const int endian = info.format & SF_FORMAT_ENDMASK;
    if (info.channels < 1 || info.channels > 2) return std::nullopt;
    if (major != SF_FORMAT_WAV && major != SF_FORMAT_WAVEX) return std::nullopt;
    // The big-endian flag is set by the callers from the RIFX magic.
    if (endian == SF_ENDIAN_BIG) return std::nullopt;
    if (sub != SF_FORMAT_PCM_U8 && sub != SF_FORMAT_PCM_16) return std::nullopt;
    if (!rateAccepted(info.samplerate)) return std::nullopt;
    return readPcm(file.get(), info);
}

// info is taken by value, so rewriting its format does not change the caller's copy.
std::optional<PcmData> decodeConverted(SNDFILE* raw, SF_INFO info) {
    SndHandle file(raw);
    if (file == nullptr) return std::nullopt;
    if (info.channels < 1 || info.channels > 2) return std::nullopt;
    if (!rateAccepted(info.samplerate)) return std::nullopt;
    // Everything is converted to 16-bit, whatever the stored layout.
    info.format = (info.format & ~SF_FORMAT_SUBMASK) | SF_FORMAT_PCM_16;
    return readPcm(file.get(), info);
}

bool isBigEndianRiff(const std::uint8_t* head, std::size_t size) {
    return size >= 4 && std::memcmp(head, "RIFX", 4) == 0;
}

SNDFILE* openPath(const std::string& path, SF_INFO* info) {
    std::memset(info, 0, sizeof *info);
    return sf_open(path.c_str(), SFM_READ, info);
}

SNDFILE* openMemory(MemoryFile* mem, SF_INFO* info) {
    // The function table is shared by all calls; each call passes its own MemoryFile.
    static SF_VIRTUAL_IO io = {memLength, memSeek, memRead, memWrite, memTell};
    std::memset(info, 0, sizeof *info);
    return sf_open_virtual(&io, SFM_READ, info, mem);
}

}  // namespace

std::optional<PcmData> cdLoadAudioFileData(const std::string& path) {
    const auto slash = path.find_last_of('/');
    const auto dot = path.find_last_of('.');
    std::string ext;
    // Only a dot after the last slash counts: "a.b/c" has no extension and goes to the WAV reader,
    // "x.WAV" becomes "wav", and "x.ogg" goes to the converting reader.
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) ext = path.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    if (ext.empty() || ext == "wav") return cdLoadPcmFileData(path);
    return cdLoadConvertedFileData(path);
}

std::optional<PcmData> cdLoadPcmFileData(const std::string& path) {
    SF_INFO info;
    SNDFILE* file = openPath(path, &info);
    // The file is checked only when libsndfile reported no byte order; if it cannot be reopened,
    // the reported format stands.
    if (file != nullptr && (info.format & SF_FORMAT_ENDMASK) == 0) {
        // libsndfile reports the byte order of a RIFX file only through its magic.
        std::uint8_t head[4] = {};
        if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
            std::size_t n = std::fread(head, 1, 4, f);
            std::fclose(f);
            if (isBigEndianRiff(head, n)) info.format |= SF_ENDIAN_BIG;
        }
    }
    return decodeWav(file, info);
}

std::optional<PcmData> cdLoadConvertedFileData(const std::string& path) {
    SF_INFO info;
    SNDFILE* file = openPath(path, &info);
    return decodeConverted(file, info);
}

std::optional<PcmData> cdLoadPcmMemory(const std::uint8_t* data, std::size_t size) {
    MemoryFile mem{data, static_cast<sf_count_t>(size), 0};
    SF_INFO info;
    SNDFILE* file = openMemory(&mem, &info);
    // isBigEndianRiff checks the size itself, so a buffer shorter than 4 bytes is never treated as
    // RIFX.
    if (file != nullptr && isBigEndianRiff(data, size)) info.format |= SF_ENDIAN_BIG;
    return decodeWav(file, info);
}

std::optional<PcmData> cdLoadConvertedMemory(const std::uint8_t* data, std::size_t size) {
    MemoryFile mem{data, static_cast<sf_count_t>(size), 0};
    SF_INFO info;
    SNDFILE* file = openMemory(&mem, &info);
    return decodeConverted(file, info);
}

}  // namespace SGAudio
