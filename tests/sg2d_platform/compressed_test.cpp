// gzip files, the CCZ container, zlib/gzip streams in memory, and zip entries.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "SGFileUtils.h"
#include "SGZipUtils.h"
#include "fixture_writers.h"

using namespace sg2d;
using fixtures::Bytes;
using fixtures::TempDir;

namespace {

// Copies n bytes out of a buffer from the library and frees it through SGFreeBuffer when take
// returns; a null pointer gives an empty vector, whatever n is.
Bytes take(unsigned char* p, long n) {
    SGFreeBuffer owned(p);
    return p ? Bytes(p, p + n) : Bytes{};
}

// SetUp points the bundle at the test's temporary folder, so bare names such as t.ccz resolve
// there. TearDown restores the default bundle and resets the CCZ key, because both are
// process-wide and would otherwise carry into later tests.
class CompressedTest : public ::testing::Test {
protected:
    void SetUp() override {
        SGFileUtils::purgeFileUtils();
        SGFileUtilsLinux::setBundlePath(dir.path());
    }
    void TearDown() override {
        SGFileUtils::purgeFileUtils();
        SGFileUtilsLinux::setBundlePath(CORVANE_BUNDLE_DIR);
        sgSetCCZKey(0, 0, 0, 0);
    }
    TempDir dir;
};

// Each length is checked whole: the returned count and every byte must match.
TEST_F(CompressedTest, GzipFilesOfEverySizeReadWhole) {
    // 524288 is the first read exactly: a second read returns 0 and ends the loop.
    for (size_t length : {size_t{0}, size_t{1000}, size_t{524287}, size_t{524288}, size_t{524289}, size_t{1572864},
                          size_t{2000000}}) {
        SCOPED_TRACE(length);
        // Seeded by the length, so each file's content differs.
        const Bytes content = fixtures::pattern(length, static_cast<uint32_t>(length));
        const std::string path = dir.write("f.gz", fixtures::gzipBytes(content));
        // Starts as a non-null dummy so the test sees that the call sets out.
        unsigned char* out = reinterpret_cast<unsigned char*>(1);
        const int n = sgInflateGZipFile(path.c_str(), &out);
        ASSERT_EQ(n, static_cast<int>(length));
        EXPECT_EQ(take(out, n), content);
    }
    // A file that is not gzip at all reads as it is.
    const std::string plain = dir.write("plain.bin", std::string("just bytes"));
    unsigned char* out = nullptr;
    const int n = sgInflateGZipFile(plain.c_str(), &out);
    EXPECT_EQ(take(out, n), Bytes({'j', 'u', 's', 't', ' ', 'b', 'y', 't', 'e', 's'}));
}

// Every failure must return −1 and leave out null, whether the file is truncated, fails its CRC,
// holds broken deflate data, is missing or is a directory.
TEST_F(CompressedTest, BrokenGzipFilesFail) {
    const Bytes gz = fixtures::gzipBytes(fixtures::pattern(600000, 9));
    Bytes truncated(gz.begin(), gz.begin() + static_cast<long>(gz.size() / 2));
    Bytes badCrc = gz;
    badCrc[badCrc.size() - 6] ^= 0xFF;  // the CRC-32 in the trailer
    Bytes corrupt = gz;
    for (size_t i = 20; i < 60; ++i) corrupt[i] ^= 0x5A;
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"truncated", dir.write("t.gz", truncated)},
        {"trailer CRC wrong", dir.write("c.gz", badCrc)},
        {"deflate data corrupt", dir.write("d.gz", corrupt)},
        {"missing", dir.path() + "/missing.gz"},
        {"directory", dir.path()},
    };
    for (const auto& [name, path] : cases) {
        SCOPED_TRACE(name);
        unsigned char* out = reinterpret_cast<unsigned char*>(1);
        EXPECT_EQ(sgInflateGZipFile(path.c_str(), &out), -1);
        EXPECT_EQ(out, nullptr);
    }
}

// The CCZ reader accepts versions 0 to 2 of the plain signature, only version 0 of the scrambled
// one, and only compression type 0. The header's length must equal what the stream inflates to,
// and a length far beyond the stream's size is refused.
TEST_F(CompressedTest, CczVersionsAndLyingHeaders) {
    const Bytes content = fixtures::pattern(70000, 4);
    const uint32_t len = static_cast<uint32_t>(content.size());
    // Byte 5 of the header holds the compression type.
    auto withCompression = [](Bytes b, unsigned type) {
        b[5] = static_cast<unsigned char>(type);
        return b;
    };
    struct Case {
        const char* name;
        Bytes file;
        bool ok;
    };
    // The scrambled file is built and later read under this key; the same word 2 is restored
    // below.
    sgSetCCZKey(0x01234567, 0x89ABCDEF, 0xFEDCBA98, 0x76543210);
    const Bytes scrambled = fixtures::cczFile(content, "CCZp", 0, len);
    std::vector<Case> cases = {
        {"plain v0", fixtures::cczFile(content, "CCZ!", 0, len), true},
        {"plain v1", fixtures::cczFile(content, "CCZ!", 1, len), true},
        {"plain v2", fixtures::cczFile(content, "CCZ!", 2, len), true},
        {"plain v3", fixtures::cczFile(content, "CCZ!", 3, len), false},
        {"compression type 1", withCompression(fixtures::cczFile(content, "CCZ!", 0, len), 1), false},
        {"scrambled v0", scrambled, true},
        {"scrambled v1", fixtures::cczFile(content, "CCZp", 1, len), false},
        {"header longer than the stream", fixtures::cczFile(content, "CCZ!", 0, len + 100), false},
        {"header shorter than the stream", fixtures::cczFile(content, "CCZ!", 0, len - 1), false},
        {"header beyond any ratio", fixtures::cczFile(Bytes(10, 1), "CCZ!", 0, 0x7FFFFFFF), false},
        {"short file", Bytes{'C', 'C', 'Z', '!', 0, 0, 0, 0, 0, 0}, false},
        {"other signature", fixtures::cczFile(content, "CCZx", 0, len), false},
        {"empty content", fixtures::cczFile(Bytes{}, "CCZ!", 2, 0), true},
    };
    Bytes badStream = fixtures::cczFile(content, "CCZ!", 0, len);
    // Byte 40 lies past the header, inside the compressed stream.
    badStream[40] ^= 0xFF;
    cases.push_back({"corrupt stream", badStream, false});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dir.write("t.ccz", c.file);
        unsigned char* out = reinterpret_cast<unsigned char*>(1);
        const int n = sgInflateCCZFile("t.ccz", &out);  // resolved in the bundle
        if (c.ok) {
            // Only the empty case expects no bytes; every other passing case holds content.
            const Bytes expected = std::string(c.name) == "empty content" ? Bytes{} : content;
            ASSERT_EQ(n, static_cast<int>(expected.size()));
            EXPECT_EQ(take(out, n), expected);
        } else {
            EXPECT_EQ(n, -1);
            EXPECT_EQ(out, nullptr);
        }
    }
    // The scrambled file needs the key it was made with; a changed key word rebuilds the keystream.
    dir.write("s.ccz", scrambled);
    unsigned char* out = nullptr;
    // Changing only word 2 makes the scrambled file unreadable; setting it back to its first value
    // makes it readable again.
    sgSetCCZKeyWord(2, 0x11111111);
    EXPECT_EQ(sgInflateCCZFile("s.ccz", &out), -1);
    sgSetCCZKeyWord(2, 0xFEDCBA98);
    const int n = sgInflateCCZFile("s.ccz", &out);
    EXPECT_EQ(take(out, n), content);
    EXPECT_EQ(sgInflateCCZFile("missing.ccz", &out), -1);
}

// Scrambles an all-zero file, so each changed word shows the keystream directly. The first 12
// bytes stay zero, the second 4096 bytes differ from the first, fewer than 3 words stay zero, and
// a second pass restores all zeros, so the scramble undoes itself.
TEST_F(CompressedTest, ScrambledWordsCoverTheWholeFile) {
    sgSetCCZKey(1, 2, 3, 4);
    // Words past the keystream table's length still change, and not by a repeat of the table.
    Bytes file(12 + 4 * 3000, 0);
    sgScrambleCCZWords(file.data(), file.size());
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 12), Bytes(12, 0));
    const Bytes first(file.begin() + 12, file.begin() + 12 + 4096), second(file.begin() + 12 + 4096, file.begin() + 12 + 8192);
    EXPECT_NE(first, second);
    size_t zeroWords = 0;
    for (size_t i = 12; i + 4 <= file.size(); i += 4) zeroWords += std::memcmp(&file[i], "\0\0\0\0", 4) == 0;
    EXPECT_LT(zeroWords, 3u);
    sgScrambleCCZWords(file.data(), file.size());
    EXPECT_EQ(file, Bytes(file.size(), 0));
}

// The hint is the output buffer's starting size: a small one grows, an exact one is enough, and
// bytes after the stream's end are ignored. Every failure returns 0 with out null, and the core
// call reports Z_DATA_ERROR with an outLength of 0.
TEST(InflateMemory, StreamsInflateAndBrokenOnesFail) {
    const Bytes content = fixtures::pattern(300000, 5);
    Bytes z = fixtures::zlibBytes(content);
    Bytes gz = fixtures::gzipBytes(content);
    struct Case {
        const char* name;
        Bytes in;
        long hint;
        bool ok;
    };
    Bytes trailing = z;
    trailing.insert(trailing.end(), {1, 2, 3});
    Bytes corrupt = z;
    for (size_t i = 10; i < 30; ++i) corrupt[i] ^= 0xA5;
    const std::vector<Case> cases = {
        {"zlib, default hint", z, 262144, true},
        {"gzip, default hint", gz, 262144, true},
        {"zlib, tiny hint grows", z, 16, true},
        {"exact hint", z, static_cast<long>(content.size()), true},
        {"bytes after the end are ignored", trailing, 1000, true},
        {"truncated zlib", Bytes(z.begin(), z.begin() + static_cast<long>(z.size() / 3)), 64, false},
        {"truncated gzip", Bytes(gz.begin(), gz.end() - 4), 1 << 20, false},
        {"corrupt", corrupt, 262144, false},
        {"not compressed", Bytes(100, 'x'), 262144, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes in = c.in;
        unsigned char* out = reinterpret_cast<unsigned char*>(1);
        const int n = sgInflateMemoryWithHint(in.data(), static_cast<long>(in.size()), &out, c.hint);
        if (c.ok) {
            ASSERT_EQ(n, static_cast<int>(content.size()));
            EXPECT_EQ(take(out, n), content);
        } else {
            EXPECT_EQ(n, 0);
            EXPECT_EQ(out, nullptr);
            // Set to 7 so the test sees the core reset it to 0.
            long outLength = 7;
            // A data error, not a buffer grown until memory runs out.
            EXPECT_EQ(sgInflateMemoryWithHintCore(in.data(), static_cast<long>(in.size()), &out, &outLength, c.hint),
                      Z_DATA_ERROR);
            EXPECT_EQ(outLength, 0);
        }
    }
    // A whole stream of nothing: no length and no buffer (a length of 0 never comes with one).
    Bytes empty = fixtures::zlibBytes(Bytes());
    unsigned char* out = reinterpret_cast<unsigned char*>(1);
    EXPECT_EQ(sgInflateMemoryWithHint(empty.data(), static_cast<long>(empty.size()), &out, 1), 0);
    EXPECT_EQ(out, nullptr);
    // A null input or a zero length returns 0.
    EXPECT_EQ(sgInflateMemory(nullptr, 10, &out), 0);
    EXPECT_EQ(sgInflateMemory(z.data(), 0, &out), 0);
    const int n = sgInflateMemory(z.data(), static_cast<long>(z.size()), &out);
    EXPECT_EQ(take(out, n), content);
}

// Deflates 300 chunks of 1 MiB of zeros at level 9 into one stream and expects sgInflateMemory to
// refuse it with 0 and a null buffer.
TEST(InflateMemory, OutputBeyondTheCapIsRefused) {
    // 300 MB of zeros in about 300 KB of stream.
    z_stream s{};
    ASSERT_EQ(deflateInit(&s, 9), Z_OK);
    Bytes zeros(1 << 20, 0), out(1 << 20);
    Bytes stream;
    for (int i = 0; i < 300; ++i) {
        s.next_in = zeros.data();
        s.avail_in = static_cast<uInt>(zeros.size());
        // Drains deflate's output until a pass leaves room in out, meaning deflate had nothing
        // more to give for this input.
        do {
            s.next_out = out.data();
            s.avail_out = static_cast<uInt>(out.size());
            // Only the last chunk finishes the stream, so the whole output is one zlib stream.
            deflate(&s, i == 299 ? Z_FINISH : Z_NO_FLUSH);
            stream.insert(stream.end(), out.begin(), out.end() - s.avail_out);
        } while (s.avail_out == 0);
    }
    deflateEnd(&s);
    unsigned char* result = reinterpret_cast<unsigned char*>(1);
    EXPECT_EQ(sgInflateMemory(stream.data(), static_cast<long>(stream.size()), &result), 0);
    EXPECT_EQ(result, nullptr);
}

// ---- zip -------------------------------------------------------------------------------------------------

// Offset of the first central-directory record.
size_t centralRecord(const Bytes& zip) {
    // Scans for the central-directory signature, PK followed by the bytes 1 and 2, and returns the
    // first match, or npos when there is none.
    for (size_t i = 0; i + 4 <= zip.size(); ++i) {
        if (zip[i] == 'P' && zip[i + 1] == 'K' && zip[i + 2] == 1 && zip[i + 3] == 2) return i;
    }
    return std::string::npos;
}

// Each case reads an entry through both SGFileUtils::getFileDataFromZip and a ZipFile on the same
// archive and expects the same outcome from both.
TEST_F(CompressedTest, ZipEntriesFoundMissingAndCorrupt) {
    const Bytes a = fixtures::pattern(50000, 1), b = fixtures::pattern(3000, 2);
    const std::vector<std::pair<std::string, Bytes>> entries = {{"img/a.png", a}, {"b.txt", b}, {"img/empty", {}}};
    const Bytes deflated = fixtures::zipArchive(entries);
    const Bytes stored = fixtures::zipArchive(entries, true);

    // Stored data: a flipped byte only the CRC can catch. Deflated: a flipped byte in the stream.
    Bytes storedFlip = stored;
    // A local file header is 30 bytes followed by the name, so with no extra field this lands 100
    // bytes into img/a.png's data.
    storedFlip[30 + std::string("img/a.png").size() + 100] ^= 0x01;
    Bytes deflatedFlip = deflated;
    deflatedFlip[30 + std::string("img/a.png").size() + 200] ^= 0x01;
    // The central directory says the first entry is one byte shorter than it is.
    Bytes shortSize = deflated;
    const size_t cd = centralRecord(shortSize);
    ASSERT_NE(cd, std::string::npos);
    // Offset 24 in a central-directory record is the low byte of the uncompressed size.
    shortSize[cd + 24] = static_cast<unsigned char>(shortSize[cd + 24] - 1);
    const Bytes truncated(deflated.begin(), deflated.begin() + static_cast<long>(deflated.size() / 2));

    struct Case {
        const char* name;
        Bytes archive;
        const char* entry;
        const Bytes* expected;  // null: must fail
    };
    // The expected result for img/empty, an entry of zero bytes.
    const Bytes empty;
    const std::vector<Case> cases = {
        {"deflated entry", deflated, "img/a.png", &a},
        {"second entry", deflated, "b.txt", &b},
        {"empty entry", deflated, "img/empty", &empty},
        {"stored entry", stored, "img/a.png", &a},
        {"missing entry", deflated, "c.txt", nullptr},
        {"names are case-sensitive", deflated, "B.TXT", nullptr},
        {"stored byte flipped (CRC)", storedFlip, "img/a.png", nullptr},
        {"untouched entry of a damaged archive", storedFlip, "b.txt", &b},
        {"deflated byte flipped", deflatedFlip, "img/a.png", nullptr},
        {"size in directory too small", shortSize, "img/a.png", nullptr},
        {"truncated archive", truncated, "b.txt", nullptr},
        {"not an archive", Bytes(500, 'z'), "b.txt", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.write("t.zip", c.archive);
        // 77 is a marker: a failed read must reset it to 0.
        unsigned long size = 77;
        unsigned char* data = SGFileUtils::sharedFileUtils()->getFileDataFromZip(path.c_str(), c.entry, &size);
        // An empty filter indexes every entry.
        ZipFile zip(path, "");
        unsigned long size2 = 77;
        unsigned char* data2 = zip.getFileData(c.entry, &size2);
        if (c.expected) {
            ASSERT_NE(data, nullptr);
            EXPECT_EQ(take(data, static_cast<long>(size)), *c.expected);
            EXPECT_TRUE(zip.fileExists(c.entry));
            ASSERT_NE(data2, nullptr);
            EXPECT_EQ(take(data2, static_cast<long>(size2)), *c.expected);
        } else {
            EXPECT_EQ(data, nullptr);
            EXPECT_EQ(size, 0u);
            EXPECT_EQ(data2, nullptr);
            EXPECT_EQ(size2, 0u);
        }
    }
    // A null or empty archive path returns null.
    unsigned long size = 1;
    EXPECT_EQ(SGFileUtils::sharedFileUtils()->getFileDataFromZip(nullptr, "b.txt", &size), nullptr);
    EXPECT_EQ(SGFileUtils::sharedFileUtils()->getFileDataFromZip("", "b.txt", &size), nullptr);
}

// With the filter img/, only names starting with img/ are indexed, so snd/c.wav neither exists nor
// reads. setFilter with an empty string re-indexes everything and returns true, while on a missing
// archive it returns false and nothing is found.
TEST_F(CompressedTest, ZipFileFilterIndexesByPrefix) {
    const std::string path = dir.write(
        "f.zip", fixtures::zipArchive({{"img/a.png", {1}}, {"img/b.png", {2}}, {"snd/c.wav", {3}}}));
    ZipFile zip(path, "img/");
    EXPECT_TRUE(zip.fileExists("img/a.png"));
    EXPECT_TRUE(zip.fileExists("img/b.png"));
    EXPECT_FALSE(zip.fileExists("snd/c.wav"));
    EXPECT_EQ(zip.getFileData("snd/c.wav"), nullptr);
    EXPECT_EQ(zip.getFileData(""), nullptr);
    ASSERT_TRUE(zip.setFilter(""));
    unsigned long size = 0;
    EXPECT_EQ(take(zip.getFileData("snd/c.wav", &size), 1), Bytes{3});
    EXPECT_EQ(size, 1u);

    ZipFile none(dir.path() + "/missing.zip");
    EXPECT_FALSE(none.setFilter(""));
    EXPECT_FALSE(none.fileExists("img/a.png"));
    EXPECT_EQ(none.getFileData("img/a.png", &size), nullptr);
}

}  // namespace
