/*
 * Decompresses data three ways: gzip or plain files read through zlib's gz layer, CCZ containers
 * (a 16-byte header followed by one zlib stream, optionally scrambled word by word with a
 * process-wide key), and zlib or gzip streams already in memory. Each path caps output at
 * kMaxInflatedBytes and hands back malloc'ed memory only on full success, freeing any partial
 * buffer on failure. The CCZ key lives in one mutex-guarded object whose keystream table is
 * rebuilt lazily, on the first scramble after any key word changes, so the key setters and
 * sgScrambleCCZWords may be called from different threads.
 */
#include "SGZipUtils.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include <zlib.h>

#include "SGFileUtils.h"

namespace sg2d {

namespace {

// zlib's deflate never does better than about 1032:1; a header promising more than that is lying.
constexpr unsigned long long kMaxDeflateRatio = 1032;
// Size of the first gzip read and of the first buffer; each later read asks for twice as much as
// the one before.
constexpr int kGzipFirstRead = 512 * 1024;

std::uint32_t readBE32(const unsigned char* p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

std::uint16_t readBE16(const unsigned char* p) {
    return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}

void writeBE32(unsigned char* p, std::uint32_t v) {
    p[0] = static_cast<unsigned char>(v >> 24);
    p[1] = static_cast<unsigned char>(v >> 16);
    p[2] = static_cast<unsigned char>(v >> 8);
    p[3] = static_cast<unsigned char>(v);
}

// ---- "CCZp" keystream ----------------------------------------------------------------------------------
// A table of 1024 words from xoshiro128** seeded with the key (each key word mixed with a distinct odd
// constant so an all-zero key still gives a live state). Word i of the payload is combined with
// table[i % 1024] ^ (i / 1024) * 0x9E3779B9, so every word is covered and the table never repeats as-is.
constexpr size_t kKeystreamWords = 1024;

// built is false whenever key differs from the key that produced table; every read or write of
// these fields happens with mutex held.
struct CCZKey {
    std::mutex mutex;
    std::array<std::uint32_t, 4> key{};
    std::array<std::uint32_t, kKeystreamWords> table{};
    bool built = false;
};

CCZKey& cczKey() {
    static CCZKey k;
    return k;
}

std::uint32_t rotl(std::uint32_t x, int k) {
    return (x << k) | (x >> (32 - k));
}

void buildKeystream(CCZKey& k) {
    std::uint32_t s[4] = {k.key[0] ^ 0x243F6A89u, k.key[1] ^ 0x85A308D3u, k.key[2] ^ 0x13198A2Fu,
                          k.key[3] ^ 0x03707345u};
    // Let the key words diffuse through the whole state before use.
    for (int round = 0; round < 16 + static_cast<int>(kKeystreamWords); ++round) {
        const std::uint32_t out = rotl(s[1] * 5, 7) * 9;
        const std::uint32_t t = s[1] << 9;
        s[2] ^= s[0];
        s[3] ^= s[1];
        s[1] ^= s[2];
        s[0] ^= s[3];
        s[2] ^= t;
        s[3] = rotl(s[3], 11);
        // The first 16 rounds only stir the state and their outputs are dropped; rounds 16 to 1039
        // fill table slots 0 to 1023 in order.
        if (round >= 16) k.table[static_cast<size_t>(round - 16)] = out;
    }
    k.built = true;
}

}  // namespace

void sgSetCCZKeyWord(int index, unsigned int value) {
    if (index < 0 || index > 3) return;
    CCZKey& k = cczKey();
    std::lock_guard<std::mutex> lock(k.mutex);
    // An unchanged word leaves the table valid, so setting the same key again costs no rebuild.
    if (k.key[static_cast<size_t>(index)] != value) {
        k.key[static_cast<size_t>(index)] = value;
        k.built = false;
    }
}

void sgSetCCZKey(unsigned int k1, unsigned int k2, unsigned int k3, unsigned int k4) {
    sgSetCCZKeyWord(0, k1);
    sgSetCCZKeyWord(1, k2);
    sgSetCCZKeyWord(2, k3);
    sgSetCCZKeyWord(3, k4);
}

void sgScrambleCCZWords(unsigned char* file, unsigned long fileLength) {
    // The first 12 bytes are never touched; a file shorter than that is left as it is.
    if (!file || fileLength < 12) return;
    CCZKey& k = cczKey();
    std::lock_guard<std::mutex> lock(k.mutex);
    if (!k.built) buildKeystream(k);
    // Only whole words are covered: for fileLength 23 there are (23 - 12) / 4 = 2 words, bytes 12
    // to 19, and bytes 20 to 22 stay unchanged.
    const unsigned long words = (fileLength - 12) / 4;
    for (unsigned long i = 0; i < words; ++i) {
        unsigned char* p = file + 12 + i * 4;
        // The keystream depends only on the key and i, so applying the XOR twice restores the
        // words; for example, i = 1025 uses table[1] mixed with 1 times the constant, because 1025
        // / 1024 = 1.
        const std::uint32_t ks = k.table[i % kKeystreamWords] ^ static_cast<std::uint32_t>((i / kKeystreamWords) * 0x9E3779B9u);
        writeBE32(p, readBE32(p) ^ ks);
    }
}

// ---- gzip files ------------------------------------------------------------------------------------------

int sgInflateGZipFile(const char* path, unsigned char** out) {
    if (!out) return -1;
    *out = nullptr;
    if (!path) return -1;
    // O_NONBLOCK keeps open from stalling on a FIFO or device node; the S_ISREG check below then
    // refuses anything but a regular file.
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    // Once gzdopen succeeds, gzclose closes fd, so fd is closed directly only on the failure paths
    // above and here.
    gzFile file = gzdopen(fd, "rb");
    if (!file) {
        ::close(fd);
        return -1;
    }
    long request = kGzipFirstRead;
    long capacity = kGzipFirstRead;
    long offset = 0;
    auto* buffer = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(capacity)));
    bool ok = buffer != nullptr;
    while (ok) {
        // Reads go straight into the unused tail: after a full first read, offset is 512 KiB,
        // request 1 MiB and capacity 1.5 MiB, leaving exactly request bytes past offset.
        const int n = gzread(file, buffer + offset, static_cast<unsigned>(request));
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0) break;
        offset += n;
        // A read shorter than asked means the stream has ended.
        if (n < request) break;
        request *= 2;
        // The grown size is checked against the cap before any reallocation, so no buffer beyond
        // kMaxInflatedBytes is ever requested.
        if (capacity + request > kMaxInflatedBytes) {
            ok = false;
            break;
        }
        capacity += request;
        auto* grown = static_cast<unsigned char*>(std::realloc(buffer, static_cast<size_t>(capacity)));
        if (!grown) {
            ok = false;
            break;
        }
        buffer = grown;
    }
    // A truncated or corrupt stream: zlib reports it beside the bytes it could produce.
    int err = Z_OK;
    if (ok) {
        gzerror(file, &err);
        if (err != Z_OK && err != Z_STREAM_END) ok = false;
    }
    gzclose(file);
    if (!ok) {
        std::free(buffer);
        return -1;
    }
    *out = buffer;
    return static_cast<int>(offset);
}

// ---- CCZ container ---------------------------------------------------------------------------------------

int sgInflateCCZFile(const char* path, unsigned char** out) {
    if (!out) return -1;
    *out = nullptr;
    if (!path) return -1;
    unsigned long size = 0;
    SGFreeBuffer file(SGFileUtils::sharedFileUtils()->getFileData(path, "rb", &size));
    // The 16-byte header holds the magic in bytes 0 to 3, compression in 4 and 5, version in 6 and
    // 7 and the uncompressed length in 12 to 15, with the zlib stream after it.
    if (!file || size < 16) return -1;
    unsigned char* bytes = file.get();
    const std::uint16_t compression = readBE16(bytes + 4);
    const std::uint16_t version = readBE16(bytes + 6);
    if (std::memcmp(bytes, "CCZ!", 4) == 0) {
        if (version > 2 || compression != 0) return -1;
    } else if (std::memcmp(bytes, "CCZp", 4) == 0) {
        if (version != 0 || compression != 0) return -1;
        // The words are unscrambled in place before the length is read, because the length at
        // offset 12 is the first scrambled word.
        sgScrambleCCZWords(bytes, size);
    } else {
        return -1;
    }
    const std::uint32_t length = readBE32(bytes + 12);
    const unsigned long long payload = size - 16;
    // Example: 1000 payload bytes allow a length of at most 1000 * 1032 + 64 = 1032064; any larger
    // header is refused before allocating.
    if (length > static_cast<std::uint32_t>(kMaxInflatedBytes) || length > payload * kMaxDeflateRatio + 64) return -1;
    // A zero length still gets a one-byte buffer, so malloc is never asked for zero bytes.
    auto* output = static_cast<unsigned char*>(std::malloc(length > 0 ? length : 1));
    if (!output) return -1;
    uLongf made = length;
    const int status = uncompress(output, &made, bytes + 16, static_cast<uLong>(payload));
    // A stream that makes fewer bytes than the header promised leaves the rest undefined: refuse it.
    if (status != Z_OK || made != length) {
        std::free(output);
        return -1;
    }
    *out = output;
    return static_cast<int>(length);
}

// ---- memory ----------------------------------------------------------------------------------------------

int sgInflateMemoryWithHintCore(unsigned char* in, long inLength, unsigned char** out, long* outLength,
                                long outLengthHint) {
    if (out) *out = nullptr;
    if (outLength) *outLength = 0;
    // zlib's avail_in is a 32-bit uInt, so longer input is refused rather than truncated by the
    // cast.
    if (!in || !out || !outLength || inLength <= 0 || inLength > 0x7FFFFFFFL) return Z_DATA_ERROR;
    // A hint of 0 or less starts at 256 KiB; the buffer then doubles on each full pass, 256 KiB,
    // 512 KiB, 1 MiB and so on, until it reaches the cap.
    long capacity = outLengthHint > 0 ? outLengthHint : 256 * 1024;
    if (capacity > kMaxInflatedBytes) capacity = kMaxInflatedBytes;
    auto* buffer = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(capacity)));
    if (!buffer) return Z_MEM_ERROR;

    z_stream stream{};
    stream.next_in = in;
    stream.avail_in = static_cast<uInt>(inLength);
    stream.next_out = buffer;
    stream.avail_out = static_cast<uInt>(capacity);
    // 15 + 32 selects a 32 KiB window with automatic detection of a zlib or gzip header.
    int status = inflateInit2(&stream, 15 + 32);
    if (status != Z_OK) {
        std::free(buffer);
        return status;
    }
    for (;;) {
        status = inflate(&stream, Z_NO_FLUSH);
        if (status == Z_STREAM_END) {
            *outLength = static_cast<long>(stream.total_out);
            inflateEnd(&stream);
            *out = buffer;
            return Z_OK;
        }
        // A stream that needs a preset dictionary cannot be inflated here, so it counts as bad
        // data.
        if (status == Z_NEED_DICT) status = Z_DATA_ERROR;
        if (status == Z_DATA_ERROR || status == Z_MEM_ERROR || status == Z_STREAM_ERROR) break;
        if (stream.avail_out > 0) {
            // Room left and no end: the input ran out before the stream ended (truncated).
            status = Z_DATA_ERROR;
            break;
        }
        // The buffer is full and already at the cap, so a longer stream is refused as a memory
        // error.
        if (capacity >= kMaxInflatedBytes) {
            status = Z_MEM_ERROR;
            break;
        }
        const long grown = capacity * 2 > kMaxInflatedBytes ? kMaxInflatedBytes : capacity * 2;
        auto* bigger = static_cast<unsigned char*>(std::realloc(buffer, static_cast<size_t>(grown)));
        if (!bigger) {
            status = Z_MEM_ERROR;
            break;
        }
        buffer = bigger;
        // inflate filled the old buffer exactly, so output continues at the old capacity inside
        // the possibly moved buffer.
        stream.next_out = buffer + capacity;
        stream.avail_out = static_cast<uInt>(grown - capacity);
        capacity = grown;
    }
    inflateEnd(&stream);
    std::free(buffer);
    return status;
}

int sgInflateMemoryWithHint(unsigned char* in, long inLength, unsigned char** out, long outLengthHint) {
    long outLength = 0;
    const int status = sgInflateMemoryWithHintCore(in, inLength, out, &outLength, outLengthHint);
    // A whole stream of nothing gives nothing, as an error does: a length of 0 never comes with a buffer.
    if (status == Z_OK && outLength == 0) std::free(*out);
    if (status != Z_OK || outLength == 0) {
        if (out) *out = nullptr;
        return 0;
    }
    return static_cast<int>(outLength);
}

int sgInflateMemory(unsigned char* in, long inLength, unsigned char** out) {
    return sgInflateMemoryWithHint(in, inLength, out, 256 * 1024);
}

}  // namespace sg2d
