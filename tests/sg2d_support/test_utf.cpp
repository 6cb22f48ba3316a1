/*
 * Tests the sgUTF conversions between UTF-8, UTF-16 and UTF-32 with a table-driven helper. For
 * each case the helper checks the returned status, the units written and how far the source cursor
 * moved. The later tests call the length, validation, engine-helper, wide-conversion,
 * byte-order-mark, trimming and character-class functions directly. The cases contrast strict with
 * lenient handling of surrogates and out-of-range values, and cover truncated and overlong
 * sequences and targets too small for the output.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sgUTF.h"

using namespace sg2d;

namespace {

// One table row: the input units, the flags, and the expected status, output units and source
// units consumed.
template <class From, class To>
struct ConversionCase {
    std::vector<From> in;
    ConversionFlags flags;
    ConversionResult result;
    std::vector<To> out;
    std::size_t consumed;  // source units the cursor moved
};

using U8to16 = ConversionCase<UTF8, UTF16>;

// Each converter takes the address of the source cursor, the source end, the address of the target
// cursor, the target end and the flags, and leaves both cursors where conversion stopped.
template <class From, class To>
using Converter = ConversionResult (*)(const From**, const From*, To**, To*, ConversionFlags);

// Converts into room units of target and checks the result, the output and where the source cursor stopped.
template <class From, class To>
void runConversion(Converter<From, To> convert, const ConversionCase<From, To>& c, std::size_t room = 16) {
    // The filler is never compared, because only the units before the final target cursor are read
    // back.
    std::vector<To> buf(room, To(0xAAAA));
    const From* src = c.in.data();
    To* dst = buf.data();
    EXPECT_EQ(convert(&src, c.in.data() + c.in.size(), &dst, buf.data() + room, c.flags), c.result);
    // The written span runs from the buffer start to the target cursor, so an expected {} means
    // nothing was written.
    EXPECT_EQ(std::vector<To>(buf.data(), dst), c.out);
    // For example, in {'a', 0xE2, 0x82} the 'a' converts and the cut-short sequence is left
    // unread, so the cursor moved 1.
    EXPECT_EQ(std::size_t(src - c.in.data()), c.consumed);
}

}  // namespace

TEST(UTFTest, UTF8ToUTF16Cases) {
    // Worked rows: 0xC3 0xA9 gives (0x03 << 6) | 0x29 = 0xE9. U+1F600 minus 0x10000 is 0xF600, so
    // the pair is 0xD800 + 0x3D = 0xD83D and 0xDC00 + 0x200 = 0xDE00.
    const U8to16 cases[] = {
        {{'h', 0xC3, 0xA9}, strictConversion, conversionOK, {'h', 0xE9}, 3},
        {{0xF0, 0x9F, 0x98, 0x80}, strictConversion, conversionOK, {0xD83D, 0xDE00}, 4},
        {{'a', 0xE2, 0x82}, strictConversion, sourceExhausted, {'a'}, 1},  // truncated
        {{'a', 0x80, 'b'}, strictConversion, sourceIllegal, {'a'}, 1},      // stray continuation byte
        {{0xC0, 0x80}, strictConversion, sourceIllegal, {}, 0},             // overlong NUL
        {{0xED, 0xA0, 0x80}, strictConversion, sourceIllegal, {}, 0},       // encoded surrogate
        {{0xED, 0xA0, 0x80}, lenientConversion, sourceIllegal, {}, 0},      // ill-formed even when lenient
        {{0xF4, 0x90, 0x80, 0x80}, strictConversion, sourceIllegal, {}, 0}, // above U+10FFFF
        {{0xF8, 0x88, 0x80, 0x80, 0x80}, lenientConversion, sourceIllegal, {}, 0},  // five-byte form
        {{0xE0, 0x9F, 0xBF}, strictConversion, sourceIllegal, {}, 0},       // overlong three-byte
        {{0xEF, 0xBF, 0xBF}, strictConversion, conversionOK, {0xFFFF}, 3},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // Failures carry the row index.
        SCOPED_TRACE(i);
        runConversion(ConvertUTF8toUTF16, cases[i]);
    }
}

// On targetExhausted the cursor stays before the character that did not fit, so it can be retried
// with more room.
TEST(UTFTest, UTF8ToUTF16TargetFullLeavesCharacterUnconsumed) {
    // Room for one unit: the pair for U+1F600 does not fit.
    runConversion(ConvertUTF8toUTF16, {{'x', 0xF0, 0x9F, 0x98, 0x80}, strictConversion, targetExhausted, {'x'}, 1}, 2);
    // With room for one unit, 'x' fills the target and 'y' stays unconsumed.
    runConversion(ConvertUTF8toUTF16, {{'x', 'y'}, strictConversion, targetExhausted, {'x'}, 1}, 1);
}

TEST(UTFTest, UTF8ToUTF32) {
    // Seven bytes of 1, 4 and 2 bytes give three code points.
    runConversion(ConvertUTF8toUTF32,
                  {{'A', 0xF0, 0x9F, 0x98, 0x80, 0xC3, 0xA9}, strictConversion, conversionOK, {'A', 0x1F600, 0xE9}, 7},
                  8);
}

TEST(UTFTest, UTF16ToUTF32Surrogates) {
    // A high surrogate at the very end gives sourceExhausted under either flag. One followed by a
    // non-surrogate, or a lone low surrogate, is rejected when strict and copied through as its
    // own value when lenient.
    const ConversionCase<UTF16, UTF32> cases[] = {
        {{0xD83D, 0xDE00}, strictConversion, conversionOK, {0x1F600}, 2},
        {{'a', 0xD800}, strictConversion, sourceExhausted, {'a'}, 1},  // final high surrogate
        {{'a', 0xD800}, lenientConversion, sourceExhausted, {'a'}, 1},
        {{0xD800, 'b'}, strictConversion, sourceIllegal, {}, 0},
        {{0xD800, 'b'}, lenientConversion, conversionOK, {0xD800, 'b'}, 2},  // passed through
        {{0xDC00, 'c'}, strictConversion, sourceIllegal, {}, 0},             // lone low surrogate
        {{0xDC00, 'c'}, lenientConversion, conversionOK, {0xDC00, 'c'}, 2},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        runConversion(ConvertUTF16toUTF32, cases[i], 8);
    }
}

TEST(UTFTest, UTF16ToUTF8Lengths) {
    // Units of 1, 2 and 3 bytes and one pair of 4 bytes: five source units become ten bytes.
    runConversion(ConvertUTF16toUTF8,
                  {{'A', 0xE9, 0x20AC, 0xD83D, 0xDE00},
                   strictConversion,
                   conversionOK,
                   {'A', 0xC3, 0xA9, 0xE2, 0x82, 0xAC, 0xF0, 0x9F, 0x98, 0x80},
                   5});
    // Five bytes of room: the four-byte character after the three-byte one stops with the cursor on
    // its high surrogate.
    runConversion(ConvertUTF16toUTF8,
                  {{0x20AC, 0xD83D, 0xDE00}, strictConversion, targetExhausted, {0xE2, 0x82, 0xAC}, 1}, 5);
}

TEST(UTFTest, UTF32ToUTF16) {
    // A value above U+10FFFF is skipped under strict with sourceIllegal while later values still
    // convert; under lenient it becomes 0xFFFD. A lone surrogate stops strict conversion with the
    // cursor on it. U+10FFFF splits into 0xDBFF 0xDFFF.
    const ConversionCase<UTF32, UTF16> cases[] = {
        {{0x110000}, lenientConversion, conversionOK, {0xFFFD}, 1},
        {{0x110000, 0x41}, strictConversion, sourceIllegal, {0x41}, 2},  // skipped, conversion continues
        {{0x41, 0xDC00, 0x42}, strictConversion, sourceIllegal, {0x41}, 1},
        {{0x41, 0xDC00, 0x42}, lenientConversion, conversionOK, {0x41, 0xFFFD, 0x42}, 3},
        {{0x10FFFF}, strictConversion, conversionOK, {0xDBFF, 0xDFFF}, 1},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        runConversion(ConvertUTF32toUTF16, cases[i], 8);
    }
}

TEST(UTFTest, UTF32ToUTF8) {
    // Here strict writes U+FFFD for 0x110000 yet still reports sourceIllegal. Lenient encodes a
    // lone surrogate as three bytes. The last row crosses each byte-count boundary: 0x7F, 0x80,
    // 0x7FF, 0x800.
    const ConversionCase<UTF32, UTF8> cases[] = {
        {{0x110000, 'z'}, strictConversion, sourceIllegal, {0xEF, 0xBF, 0xBD, 'z'}, 2},
        {{'a', 0xD800}, strictConversion, sourceIllegal, {'a'}, 1},
        {{'a', 0xD800}, lenientConversion, conversionOK, {'a', 0xED, 0xA0, 0x80}, 2},
        {{0x7F, 0x80, 0x7FF, 0x800},
         strictConversion,
         conversionOK,
         {0x7F, 0xC2, 0x80, 0xDF, 0xBF, 0xE0, 0xA0, 0x80},
         4},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        runConversion(ConvertUTF32toUTF8, cases[i]);
    }
}

TEST(UTFTest, StringLengthRejectsMalformedText) {
    // Both length functions give 0 for any malformed text, not the count before the fault. They
    // count code points, so an emoji and '!' count 2.
    const std::pair<std::string, int> cases[] = {
        {"h\xC3\xA9llo", 5},
        {"", 0},
        {"abc\xE2\x82", 0},             // last sequence cut short
        {"a\xC0\x80", 0},               // overlong
        {"a\xED\xA0\x80", 0},           // encoded surrogate
        {"a\xF4\x90\x80\x80", 0},       // above U+10FFFF
        {"\xF0\x9F\x98\x80!", 2},
    };
    for (auto& [text, length] : cases) {
        EXPECT_EQ(getUTF8StringLength(reinterpret_cast<const UTF8*>(text.c_str())), length) << text;
        EXPECT_EQ(sgUTF8CharacterCountOfString(text), length);
    }
    // A null string counts as 0 characters.
    EXPECT_EQ(sgUTF8CharacterCount(nullptr), 0);
    // Validation stops with the cursor at the start of the bad sequence, after the two valid
    // bytes.
    const std::string bad = "ok\xE2\x28\xA1";
    const UTF8* cursor = reinterpret_cast<const UTF8*>(bad.data());
    EXPECT_FALSE(isLegalUTF8String(&cursor, cursor + bad.size()));
    EXPECT_EQ(cursor, reinterpret_cast<const UTF8*>(bad.data()) + 2);
    // The count comes from the lead byte alone.
    EXPECT_EQ(getNumBytesForUTF8(0xF0), 4u);
    EXPECT_EQ(getNumBytesForUTF8(0x41), 1u);
}

TEST(UTFTest, EngineHelpersUTF8ToUTF16) {
    int length = -1;
    // The result is a new[] array ending in a zero unit, and the length leaves that unit out.
    // Invalid or null input gives nullptr, while empty input gives a one-unit array holding only
    // the terminator.
    unsigned short* u = sgUTF8ToUTF16("\xF0\x9F\x98\x80", &length);
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(length, 2);
    EXPECT_EQ(u[0], 0xD83D);
    EXPECT_EQ(u[1], 0xDE00);
    EXPECT_EQ(u[2], 0);
    delete[] u;
    EXPECT_EQ(sgUTF8ToUTF16("a\x80z"), nullptr);
    EXPECT_EQ(sgUTF8ToUTF16(nullptr), nullptr);
    u = sgUTF8ToUTF16("", &length);
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(u[0], 0);
    delete[] u;
}

TEST(UTFTest, EngineHelpersUTF16ToUTF8) {
    // Both byte-order-mark rows expect just "A", so the mark itself is not written to the output.
    struct Case {
        std::vector<unsigned short> units;  // zero-terminated below
        const char* expected;               // null: conversion fails
    } cases[] = {
        {{0xFFFE, 0x4100}, "A"},  // byte-swapped mark and letter
        {{0xFEFF, 0x0041}, "A"},
        {{0xD800}, nullptr},      // lone high surrogate at the end
        {{0xDC00, 'x'}, nullptr},
        {{'h', 0xE9}, "h\xC3\xA9"},
        {{}, ""},
    };
    for (auto& c : cases) {
        // The function reads up to a zero unit, so each case gets a terminated copy.
        std::vector<unsigned short> z = c.units;
        z.push_back(0);
        long length = -1;
        char* s = sgUTF16ToUTF8(z.data(), &length);
        if (!c.expected) {
            EXPECT_EQ(s, nullptr);
            continue;
        }
        ASSERT_NE(s, nullptr);
        EXPECT_STREQ(s, c.expected);
        // The reported length is the byte count without the terminator.
        EXPECT_EQ(length, long(std::string(c.expected).size()));
        delete[] s;
    }
    EXPECT_EQ(sgUTF16ToUTF8(nullptr), nullptr);
}

TEST(UTFTest, WideAndCodePoint) {
    char buf[8] = {};
    char* p = buf;
    // On success the pointer moves past the bytes written; on failure it stays put.
    EXPECT_TRUE(ConvertCodePointToUTF8(0x20AC, p));
    EXPECT_EQ(p, buf + 3);
    EXPECT_EQ(std::string(buf, 3), "\xE2\x82\xAC");
    p = buf;
    EXPECT_FALSE(ConvertCodePointToUTF8(0x110000, p));
    EXPECT_EQ(p, buf);
    EXPECT_FALSE(ConvertCodePointToUTF8(0xD800, p));

    const std::string text = "a\xC3\xA9";
    std::vector<UTF32> wide(text.size());
    char* out = reinterpret_cast<char*>(wide.data());
    const UTF8* err = nullptr;
    // With a width of 4, each code point fills one UTF32 unit, so out moves two units for two
    // characters.
    EXPECT_TRUE(ConvertUTF8toWide(4, text, out, err));
    EXPECT_EQ(out, reinterpret_cast<char*>(wide.data() + 2));
    EXPECT_EQ(wide[1], 0xE9u);
    const std::string broken = "ab\xFF";
    std::vector<UTF16> w16(broken.size());
    out = reinterpret_cast<char*>(w16.data());
    // On invalid input err points at the offending byte, here at offset 2.
    EXPECT_FALSE(ConvertUTF8toWide(2, broken, out, err));
    EXPECT_EQ(err, reinterpret_cast<const UTF8*>(broken.data()) + 2);
    std::string narrow(broken.size(), '\0');
    out = &narrow[0];
    // With a width of 1 the output pointer is left where it was on failure.
    EXPECT_FALSE(ConvertUTF8toWide(1, broken, out, err));
    EXPECT_EQ(out, &narrow[0]);
    // A width of 3 is not handled and trips the assertion whose text is matched.
    EXPECT_DEATH(ConvertUTF8toWide(3, text, out, err), "WideCharWidth == 1");

    // A mark needs at least two bytes, in either byte order.
    EXPECT_TRUE(hasUTF16ByteOrderMark("\xFF\xFE", 2));
    EXPECT_TRUE(hasUTF16ByteOrderMark("\xFE\xFF" "a", 3));
    EXPECT_FALSE(hasUTF16ByteOrderMark("\xFE", 1));
    EXPECT_FALSE(hasUTF16ByteOrderMark("ab", 2));
    std::string nonEmpty = "x";
    // The output string must be empty on entry.
    EXPECT_DEATH(convertUTF16ToUTF8String({'a'}, nonEmpty), "Out.empty\\(\\)");
}

TEST(UTFTest, SpacesAndTrim) {
    using V = std::vector<unsigned short>;
    // Only trailing runs are removed, including tab, newline, 0x2028 and 0x3000. Inner spaces
    // stay, and all-space input becomes empty.
    const std::pair<V, V> trims[] = {
        {{'a', 'b', ' ', 0x3000}, {'a', 'b'}},
        {{' ', ' ', ' '}, {}},
        {{'a', ' ', 'b'}, {'a', ' ', 'b'}},
        {{}, {}},
        {{'x', '\t', '\n', 0x2028}, {'x'}},
    };
    // The pairs are copied, so the const table is not modified by the trim.
    for (auto [in, expected] : trims) {
        sgUTF16TrimTrailingSpaces(in);
        EXPECT_EQ(in, expected);
    }
    // The result is the index of the last unit that differs, or -1 when there is none or the input
    // is empty.
    EXPECT_EQ(sgUTF16FindLastNotChar({'a', 'a', 'b'}, 'b'), 1);
    EXPECT_EQ(sgUTF16FindLastNotChar({'b', 'b', 'b'}, 'b'), -1);
    EXPECT_EQ(sgUTF16FindLastNotChar({}, 'b'), -1);
    // Zero-width space 0x200B and 0xFEFF do not count as spaces.
    for (unsigned short s : {0x09, 0x0D, 0x20, 0x85, 0xA0, 0x1680, 0x2000, 0x200A, 0x202F, 0x205F, 0x3000})
        EXPECT_TRUE(sgIsUnicodeSpace(s)) << s;
    for (unsigned short s : {0x08, 0x0E, 0x21, 0x200B, 0xFEFF}) EXPECT_FALSE(sgIsUnicodeSpace(s)) << s;
    for (unsigned short s : {0x2E80, 0x4E00, 0x9FBF, 0xAC00, 0xF900, 0xFE4F}) EXPECT_TRUE(sgIsCJKUnicode(s)) << s;
    // These sit just past the ranges accepted above, for example 0x9FC0 against 0x9FBF.
    for (unsigned short s : {0x2FE0, 0x9FC0, 0xD7B0, 0x41}) EXPECT_FALSE(sgIsCJKUnicode(s)) << s;
    const unsigned short z[] = {'q', 'r', 0};
    // Both stop at the zero unit, which is not included.
    EXPECT_EQ(sgUTF16ToVector(z), (V{'q', 'r'}));
    EXPECT_EQ(sgUTF16Length(z), 2);
}
