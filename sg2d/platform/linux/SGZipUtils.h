// Compressed files: gzip files, the CCZ container and zlib/gzip streams in memory.
// Every output buffer is malloc'ed; the caller releases it with std::free.
#pragma once

namespace sg2d {

// Largest output any inflater produces; a stream or header claiming more is refused.
constexpr long kMaxInflatedBytes = 256l << 20;

// Reads a gzip (or plain) file whole. Returns its length, or -1 with *out null.
int sgInflateGZipFile(const char* path, unsigned char** out);

// Reads a CCZ container ("CCZ!" plain, "CCZp" scrambled; the path is resolved by the file utilities).
// Returns the uncompressed length, or -1 with *out null when the file is missing, malformed, or its
// stream does not inflate to exactly the length of its header.
int sgInflateCCZFile(const char* path, unsigned char** out);

// Inflates a zlib or gzip stream (header detected). Returns the output length, or 0 with *out null on
// any error (including a truncated stream).
int sgInflateMemory(unsigned char* in, long inLength, unsigned char** out);
int sgInflateMemoryWithHint(unsigned char* in, long inLength, unsigned char** out, long outLengthHint);
// The worker: zlib's status (Z_OK on success) and the output length apart.
int sgInflateMemoryWithHintCore(unsigned char* in, long inLength, unsigned char** out, long* outLength,
                                long outLengthHint);

// The 128-bit key of "CCZp" files as four words; a change rebuilds the keystream before its next use.
void sgSetCCZKeyWord(int index, unsigned int value);
void sgSetCCZKey(unsigned int k1, unsigned int k2, unsigned int k3, unsigned int k4);

// Scrambles (or unscrambles: the operation is its own inverse) the words of a "CCZp" file from offset
// 12 on, in place, with the current key. Our own writers use it to make such files.
void sgScrambleCCZWords(unsigned char* file, unsigned long fileLength);

}  // namespace sg2d
