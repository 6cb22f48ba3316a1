/*
 * Converts text among UTF-8, UTF-16 and UTF-32 under the Unicode well-formedness rules. In each
 * Convert loop, a read helper decodes one character without consuming it, then the target room is
 * checked, then a write helper encodes the character. The source advances only after a successful
 * write, so when a loop stops, both cursors mark the first unconverted character. Strict mode
 * stops on surrogates that cannot be converted; lenient mode lets them through or substitutes
 * U+FFFD, depending on the routine. Wrappers above these loops size buffers, handle byte-order
 * marks and own the new arrays. The UTF-16 helpers at the end classify and trim single code units.
 */
#include "sgUTF.h"

#include <cstring>

#include "sgMacros.h"

namespace sg2d {

namespace {

constexpr UTF32 kSurHighStart = 0xD800;
constexpr UTF32 kSurHighEnd = 0xDBFF;
constexpr UTF32 kSurLowStart = 0xDC00;
constexpr UTF32 kSurLowEnd = 0xDFFF;
// Supplementary code points start here: surrogate pairs encode ch - kHalfBase, and decoding adds
// it back.
constexpr UTF32 kHalfBase = 0x10000;

// Indexed by the total byte count of a sequence. writeUTF8 ORs kLeadMarks[bytes] into the lead
// byte, and offsetFor reads kLeadMarks[n + 1]. Entries 0 and 1 are zero because a single byte
// carries no mark.
constexpr UTF8 kLeadMarks[7] = {0x00, 0x00, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC};

// Classifies only by the lead byte's range. Bytes below 0xC0 count as having no trailing bytes,
// including stray continuation bytes 0x80–0xBF. Those become one-byte sequences that isLegalUTF8
// then rejects.
int trailingBytes(UTF8 lead) {
    if (lead < 0xC0) return 0;
    if (lead < 0xE0) return 1;
    if (lead < 0xF0) return 2;
    if (lead < 0xF8) return 3;
    if (lead < 0xFC) return 4;
    return 5;
}

// Value subtracted after accumulating a sequence with n trailing bytes.
constexpr UTF32 offsetFor(int n) {
    // accumulate sums raw bytes that still carry their marker bits, and this offset cancels them.
    // For n = 1 it is 0xC0<<6 plus 0x80, which is 0x3080, as the static_assert checks.
    UTF32 offset = UTF32(kLeadMarks[n + 1]) << (6 * n);
    for (int k = 0; k < n; ++k) offset += UTF32(0x80) << (6 * k);
    return offset;
}

constexpr UTF32 kOffsets[6] = {offsetFor(0), offsetFor(1), offsetFor(2), offsetFor(3), offsetFor(4), offsetFor(5)};
static_assert(kOffsets[1] == 0x3080);

bool isSurrogate(UTF32 ch) { return ch >= kSurHighStart && ch <= kSurLowEnd; }

// Shifts by 6 between bytes but not after the last one. For example, C3 A9: 0xC3<<6 = 0x30C0, plus
// 0xA9 = 0x3169, minus kOffsets[1] 0x3080 = 0xE9.
UTF32 accumulate(const UTF8* p, int n) {
    UTF32 ch = 0;
    for (int i = 0; i <= n; ++i) {
        ch += p[i];
        if (i < n) ch <<= 6;
    }
    return ch - kOffsets[n];
}

// Has no upper cut-off, so callers cap values above UNI_MAX_LEGAL_UTF32 first.
int utf8Length(UTF32 ch) {
    if (ch < 0x80) return 1;
    if (ch < 0x800) return 2;
    if (ch < 0x10000) return 3;
    return 4;
}

// Fills the sequence from its end: each continuation byte takes the low 6 bits plus 0x80, and the
// bits that remain go into the lead byte. For 0xE9 in two bytes: out[1] = 0x29|0x80 = 0xA9, then
// ch = 3, so out[0] = 0x03|0xC0 = 0xC3.
void writeUTF8(UTF8* out, UTF32 ch, int bytes) {
    for (int i = bytes - 1; i > 0; --i) {
        out[i] = UTF8((ch & 0x3F) | 0x80);
        ch >>= 6;
    }
    out[0] = UTF8(ch | kLeadMarks[bytes]);
}

// Reads one UTF-8 character of n + 1 bytes without consuming it; returns false (with result set)
// when the conversion must stop.
bool readUTF8(const UTF8* src, const UTF8* end, int& n, UTF32& ch, ConversionResult& result) {
    n = trailingBytes(*src);
    // Fewer than n + 1 bytes remain. For example, a lead byte 0xE2 with only two bytes left gives
    // n = 2, end - src = 2, so the result is sourceExhausted.
    if (n >= end - src) {
        result = sourceExhausted;
        return false;
    }
    if (!isLegalUTF8(src, n + 1)) {
        result = sourceIllegal;
        return false;
    }
    ch = accumulate(src, n);
    return true;
}

// Reads one UTF-16 character of one or two units without consuming it; returns false (with result set)
// when the conversion must stop.
bool readUTF16(const UTF16* src, const UTF16* end, ConversionFlags flags, int& units, UTF32& ch,
               ConversionResult& result) {
    ch = src[0];
    units = 1;
    // A high surrogate that is the last unit always reports sourceExhausted, in both modes.
    if (ch >= kSurHighStart && ch <= kSurHighEnd) {
        if (src + 1 >= end) {
            result = sourceExhausted;
            return false;
        }
        const UTF32 low = src[1];
        if (low >= kSurLowStart && low <= kSurLowEnd) {
            // For example, D83D DE00 gives (0x3D<<10) + 0x200 + 0x10000 = 0x1F600. In lenient mode
            // an unpaired high or low surrogate is returned as a single unit.
            ch = ((ch - kSurHighStart) << 10) + (low - kSurLowStart) + kHalfBase;
            units = 2;
        } else if (flags == strictConversion) {
            result = sourceIllegal;
            return false;
        }
    } else if (flags == strictConversion && ch >= kSurLowStart && ch <= kSurLowEnd) {
        result = sourceIllegal;
        return false;
    }
    return true;
}

// Writes a code point no greater than UNI_MAX_LEGAL_UTF32 as one or two units (room for one is
// checked by the caller); returns false (with result set) when the conversion must stop.
bool writeUTF16(UTF16*& dst, const UTF16* end, UTF32 ch, ConversionFlags flags, ConversionResult& result) {
    if (ch > 0xFFFF) {
        // The caller checked room for one unit only, so a pair must check for the second slot
        // here.
        if (dst + 1 >= end) {
            result = targetExhausted;
            return false;
        }
        // For example, 0x1F600: v = 0xF600, so the high unit is 0x3D + 0xD800 = 0xD83D and the low
        // unit is 0x200 + 0xDC00 = 0xDE00.
        const UTF32 v = ch - kHalfBase;
        *dst++ = UTF16((v >> 10) + kSurHighStart);
        *dst++ = UTF16((v & 0x3FF) + kSurLowStart);
        return true;
    }
    // A surrogate value cannot stand alone in UTF-16 output: strict mode stops here, and lenient
    // mode writes U+FFFD instead.
    if (isSurrogate(ch)) {
        if (flags == strictConversion) {
            result = sourceIllegal;
            return false;
        }
        ch = UNI_REPLACEMENT_CHAR;
    }
    *dst++ = UTF16(ch);
    return true;
}

}  // namespace

// Continuation bytes must lie in 0x80–0xBF. The second-byte limits after E0, ED, F0 and F4 reject
// overlong 3- and 4-byte forms, encoded surrogates and values above 0x10FFFF. The function does
// not check length against the lead byte; callers pass trailingBytes + 1.
bool isLegalUTF8(const UTF8* source, int length) {
    if (length < 1 || length > 4) return false;
    for (int i = 1; i < length; ++i)
        if (source[i] < 0x80 || source[i] > 0xBF) return false;
    const UTF8 lead = source[0];
    if (length > 1) {
        const UTF8 second = source[1];
        switch (lead) {
            case 0xE0: if (second < 0xA0) return false; break;
            case 0xED: if (second > 0x9F) return false; break;
            case 0xF0: if (second < 0x90) return false; break;
            case 0xF4: if (second > 0x8F) return false; break;
            default: break;
        }
    }
    // Rejects a stray continuation byte used as a lead, and C0/C1, which could only form overlong
    // two-byte sequences.
    if (lead >= 0x80 && lead < 0xC2) return false;
    if (lead > 0xF4) return false;
    return true;
}

// Reads *source, so the range must not be empty.
bool isLegalUTF8Sequence(const UTF8* source, const UTF8* sourceEnd) {
    const int length = trailingBytes(*source) + 1;
    if (length > sourceEnd - source) return false;
    return isLegalUTF8(source, length);
}

// An empty range is legal. The cursor advances one whole sequence per step.
bool isLegalUTF8String(const UTF8** source, const UTF8* sourceEnd) {
    while (*source != sourceEnd) {
        const int length = trailingBytes(**source) + 1;
        if (length > sourceEnd - *source || !isLegalUTF8(*source, length)) return false;
        *source += length;
    }
    return true;
}

unsigned getNumBytesForUTF8(UTF8 firstByte) {
    return unsigned(trailingBytes(firstByte) + 1);
}

// A result of 0 means either empty text or an ill-formed sequence somewhere in it.
int getUTF8StringLength(const UTF8* utf8) {
    const UTF8* p = utf8;
    const UTF8* end = utf8 + std::strlen(reinterpret_cast<const char*>(utf8));
    int count = 0;
    while (p < end) {
        if (!isLegalUTF8Sequence(p, end)) return 0;
        p += trailingBytes(*p) + 1;
        ++count;
    }
    return count;
}

ConversionResult ConvertUTF8toUTF16(const UTF8** sourceStart, const UTF8* sourceEnd, UTF16** targetStart,
                                    UTF16* targetEnd, ConversionFlags flags) {
    ConversionResult result = conversionOK;
    const UTF8* src = *sourceStart;
    UTF16* dst = *targetStart;
    while (src < sourceEnd) {
        int n;
        UTF32 ch;
        if (!readUTF8(src, sourceEnd, n, ch, result)) break;
        // Room for one unit is enough to start; writeUTF16 checks for the second unit of a pair.
        if (dst >= targetEnd) {
            result = targetExhausted;
            break;
        }
        if (ch > UNI_MAX_LEGAL_UTF32) {
            if (flags == strictConversion) {
                result = sourceIllegal;
                break;
            }
            *dst++ = UTF16(UNI_REPLACEMENT_CHAR);
        } else if (!writeUTF16(dst, targetEnd, ch, flags, result)) {
            break;
        }
        // The source advances only after the write, so a stop leaves src at the start of the
        // character that failed.
        src += n + 1;
    }
    *sourceStart = src;
    *targetStart = dst;
    return result;
}

ConversionResult ConvertUTF8toUTF32(const UTF8** sourceStart, const UTF8* sourceEnd, UTF32** targetStart,
                                    UTF32* targetEnd, ConversionFlags flags) {
    ConversionResult result = conversionOK;
    const UTF8* src = *sourceStart;
    UTF32* dst = *targetStart;
    while (src < sourceEnd) {
        int n;
        UTF32 ch;
        if (!readUTF8(src, sourceEnd, n, ch, result)) break;
        if (dst >= targetEnd) {
            result = targetExhausted;
            break;
        }
        if (ch <= UNI_MAX_LEGAL_UTF32) {
            if (isSurrogate(ch)) {
                if (flags == strictConversion) {
                    result = sourceIllegal;
                    break;
                }
                *dst++ = UNI_REPLACEMENT_CHAR;
            } else {
                *dst++ = ch;
            }
        } else {
            result = sourceIllegal;
            *dst++ = UNI_REPLACEMENT_CHAR;
        }
        // n + 1 is the length of the sequence that readUTF8 validated.
        src += n + 1;
    }
    *sourceStart = src;
    *targetStart = dst;
    return result;
}

ConversionResult ConvertUTF16toUTF32(const UTF16** sourceStart, const UTF16* sourceEnd, UTF32** targetStart,
                                     UTF32* targetEnd, ConversionFlags flags) {
    ConversionResult result = conversionOK;
    const UTF16* src = *sourceStart;
    UTF32* dst = *targetStart;
    // Lenient mode copies lone surrogates into the output unchanged.
    while (src < sourceEnd) {
        int units;
        UTF32 ch;
        if (!readUTF16(src, sourceEnd, flags, units, ch, result)) break;
        if (dst >= targetEnd) {
            result = targetExhausted;
            break;
        }
        *dst++ = ch;
        src += units;
    }
    *sourceStart = src;
    *targetStart = dst;
    return result;
}

ConversionResult ConvertUTF16toUTF8(const UTF16** sourceStart, const UTF16* sourceEnd, UTF8** targetStart,
                                    UTF8* targetEnd, ConversionFlags flags) {
    ConversionResult result = conversionOK;
    const UTF16* src = *sourceStart;
    UTF8* dst = *targetStart;
    while (src < sourceEnd) {
        int units;
        UTF32 ch;
        if (!readUTF16(src, sourceEnd, flags, units, ch, result)) break;
        if (ch > UNI_MAX_LEGAL_UTF32) ch = UNI_REPLACEMENT_CHAR;
        const int bytes = utf8Length(ch);
        // Room is checked against the encoded size before writing. For example, a pair decoding to
        // 0x1F600 needs 4 bytes; with 3 left the loop stops with src still at the high surrogate.
        if (bytes > targetEnd - dst) {
            result = targetExhausted;
            break;
        }
        writeUTF8(dst, ch, bytes);
        dst += bytes;
        src += units;
    }
    *sourceStart = src;
    *targetStart = dst;
    return result;
}

ConversionResult ConvertUTF32toUTF16(const UTF32** sourceStart, const UTF32* sourceEnd, UTF16** targetStart,
                                     UTF16* targetEnd, ConversionFlags flags) {
    ConversionResult result = conversionOK;
    const UTF32* src = *sourceStart;
    UTF16* dst = *targetStart;
    while (src < sourceEnd) {
        if (dst >= targetEnd) {
            result = targetExhausted;
            break;
        }
        const UTF32 ch = *src;
        if (ch > UNI_MAX_LEGAL_UTF32) {
            // In strict mode the loop continues, so sourceIllegal is returned unless a later stop
            // replaces it with another code.
            if (flags == strictConversion)
                result = sourceIllegal;  // nothing written; the next value follows
            else
                *dst++ = UTF16(UNI_REPLACEMENT_CHAR);
        } else if (!writeUTF16(dst, targetEnd, ch, flags, result)) {
            break;
        }
        ++src;
    }
    *sourceStart = src;
    *targetStart = dst;
    return result;
}

ConversionResult ConvertUTF32toUTF8(const UTF32** sourceStart, const UTF32* sourceEnd, UTF8** targetStart,
                                    UTF8* targetEnd, ConversionFlags flags) {
    ConversionResult result = conversionOK;
    const UTF32* src = *sourceStart;
    UTF8* dst = *targetStart;
    while (src < sourceEnd) {
        UTF32 ch = *src;
        // In lenient mode a surrogate value is written as its three-byte form unchanged.
        if (flags == strictConversion && isSurrogate(ch)) {
            result = sourceIllegal;
            break;
        }
        bool replaced = false;
        if (ch > UNI_MAX_LEGAL_UTF32) {
            ch = UNI_REPLACEMENT_CHAR;
            replaced = true;
        }
        const int bytes = utf8Length(ch);
        if (bytes > targetEnd - dst) {
            result = targetExhausted;
            break;
        }
        // This is set only after the room check, so a replacement that does not fit reports
        // targetExhausted instead.
        if (replaced) result = sourceIllegal;
        writeUTF8(dst, ch, bytes);
        dst += bytes;
        ++src;
    }
    *sourceStart = src;
    *targetStart = dst;
    return result;
}

// resultPtr must have room for 4 bytes and advances only on success. An out-of-range value still
// leaves U+FFFD written in the buffer while returning false.
bool ConvertCodePointToUTF8(unsigned source, char*& resultPtr) {
    const UTF32* sourceStart = &source;
    UTF8* target = reinterpret_cast<UTF8*>(resultPtr);
    const ConversionResult result =
        ConvertUTF32toUTF8(&sourceStart, sourceStart + 1, &target, target + 4, strictConversion);
    if (result != conversionOK) return false;
    resultPtr = reinterpret_cast<char*>(target);
    return true;
}

bool hasUTF16ByteOrderMark(const char* bytes, std::size_t length) {
    if (length < 2) return false;
    const auto b0 = static_cast<unsigned char>(bytes[0]), b1 = static_cast<unsigned char>(bytes[1]);
    return (b0 == 0xFE && b1 == 0xFF) || (b0 == 0xFF && b1 == 0xFE);
}

// resultPtr must hold source.size() units of the given width. That is always enough, because no
// UTF-8 character yields more units than it has bytes. Width 1 validates and then copies the
// bytes. On failure errorPtr marks the first bad character, and resultPtr does not move.
bool ConvertUTF8toWide(unsigned wideCharWidth, const std::string& source, char*& resultPtr,
                       const UTF8*& errorPtr) {
    SG_FATAL_ASSERT(wideCharWidth == 1 || wideCharWidth == 2 || wideCharWidth == 4,
                    "WideCharWidth == 1 || WideCharWidth == 2 || WideCharWidth == 4");
    ConversionResult result = conversionOK;
    const UTF8* pos = reinterpret_cast<const UTF8*>(source.data());
    const UTF8* end = pos + source.size();
    if (wideCharWidth == 1) {
        if (!isLegalUTF8String(&pos, end)) {
            errorPtr = pos;
            return false;
        }
        std::memcpy(resultPtr, source.data(), source.size());
        resultPtr += source.size();
        return true;
    }
    if (wideCharWidth == 2) {
        UTF16* target = reinterpret_cast<UTF16*>(resultPtr);
        result = ConvertUTF8toUTF16(&pos, end, &target, target + source.size(), strictConversion);
        if (result == conversionOK) resultPtr = reinterpret_cast<char*>(target);
    } else {
        UTF32* target = reinterpret_cast<UTF32*>(resultPtr);
        result = ConvertUTF8toUTF32(&pos, end, &target, target + source.size(), strictConversion);
        if (result == conversionOK) resultPtr = reinterpret_cast<char*>(target);
    }
    // Cannot trigger with the sizing above, so reaching it means a wrong capacity.
    SG_FATAL_ASSERT(result != targetExhausted, "ConvertUTF8toUTFXX exhausted target buffer");
    if (result != conversionOK) errorPtr = pos;
    return result == conversionOK;
}

bool convertUTF16ToUTF8String(const std::vector<UTF16>& src, std::string& out) {
    SG_FATAL_ASSERT(out.empty(), "Out.empty()");
    if (src.empty()) return true;
    std::vector<UTF16> swapped;
    const UTF16* begin = src.data();
    const UTF16* end = begin + src.size();
    // A first unit of 0xFFFE is a byte-order mark read in the other order. The copy is
    // byte-swapped, after which the mark reads 0xFEFF and is dropped below.
    if (*begin == 0xFFFE) {
        swapped.assign(begin, end);
        for (UTF16& u : swapped) u = UTF16((u >> 8) | (u << 8));
        begin = swapped.data();
        end = begin + swapped.size();
    }
    if (*begin == 0xFEFF) ++begin;
    // One unit never needs more than 3 bytes, and a pair of units needs 4, so four bytes per unit
    // is an upper bound.
    out.resize(src.size() * 4 + 1);
    UTF8* dst = reinterpret_cast<UTF8*>(&out[0]);
    UTF8* dstEnd = dst + out.size();
    const ConversionResult result = ConvertUTF16toUTF8(&begin, end, &dst, dstEnd, strictConversion);
    SG_FATAL_ASSERT(result != targetExhausted, "CR != targetExhausted");
    if (result != conversionOK) {
        out.clear();
        return false;
    }
    // Shrinks the string to the bytes actually written.
    out.resize(reinterpret_cast<char*>(dst) - &out[0]);
    return true;
}

// A null pointer counts as zero characters.
long sgUTF8CharacterCount(const char* utf8) {
    if (!utf8) return 0;
    return getUTF8StringLength(reinterpret_cast<const UTF8*>(utf8));
}

long sgUTF8CharacterCountOfString(const std::string& utf8) {
    return sgUTF8CharacterCount(utf8.c_str());
}

// The string must be zero-terminated; no null check is made.
int sgUTF16Length(const unsigned short* str) {
    int length = 0;
    while (str[length] != 0) ++length;
    return length;
}

unsigned short* sgUTF8ToUTF16(const char* str, int* outLength) {
    if (!str) return nullptr;
    const std::size_t bytes = std::strlen(str);
    // The array is zero-initialised, with one extra slot for the terminator. An empty input
    // returns an array holding only 0, not null.
    auto* out = new unsigned short[bytes + 1]();
    const UTF8* src = reinterpret_cast<const UTF8*>(str);
    UTF16* dst = out;
    // bytes units always suffice: no UTF-8 character yields more units than it has bytes.
    const ConversionResult result = ConvertUTF8toUTF16(&src, src + bytes, &dst, out + bytes, strictConversion);
    if (result != conversionOK) {
        delete[] out;
        return nullptr;
    }
    *dst = 0;
    if (outLength) *outLength = sgUTF16Length(out);
    return out;
}

char* sgUTF16ToUTF8(const unsigned short* str, long* outLength) {
    if (!str) return nullptr;
    // Goes through convertUTF16ToUTF8String, so a leading byte-order mark is honoured and dropped.
    const std::vector<UTF16> units(str, str + sgUTF16Length(str));
    std::string utf8;
    if (!convertUTF16ToUTF8String(units, utf8)) return nullptr;
    char* out = new char[utf8.size() + 1];
    std::memcpy(out, utf8.c_str(), utf8.size() + 1);
    if (outLength) *outLength = long(utf8.size());
    return out;
}

// The vector excludes the terminator. str must not be null.
std::vector<unsigned short> sgUTF16ToVector(const unsigned short* str) {
    return std::vector<unsigned short>(str, str + sgUTF16Length(str));
}

// Matches the code points of the Unicode White_Space property.
bool sgIsUnicodeSpace(unsigned short ch) {
    return (ch >= 0x09 && ch <= 0x0D) || ch == 0x20 || ch == 0x85 || ch == 0xA0 || ch == 0x1680 ||
           (ch >= 0x2000 && ch <= 0x200A) || ch == 0x2028 || ch == 0x2029 || ch == 0x202F || ch == 0x205F ||
           ch == 0x3000;
}

// Tests five fixed ranges of one UTF-16 unit. Surrogate units fall outside all of them, so
// characters that need a pair never match.
bool sgIsCJKUnicode(unsigned short ch) {
    return (ch >= 0x2E80 && ch <= 0x2FDF) || (ch >= 0x2FF0 && ch <= 0x9FBF) || (ch >= 0xAC00 && ch <= 0xD7AF) ||
           (ch >= 0xF900 && ch <= 0xFAFF) || (ch >= 0xFE30 && ch <= 0xFE4F);
}

// Removes spaces only from the end; leading and inner spaces stay.
void sgUTF16TrimTrailingSpaces(std::vector<unsigned short>& str) {
    while (!str.empty() && sgIsUnicodeSpace(str.back())) str.pop_back();
}

// Returns the index of the last element that differs from c, or -1 when str is empty or every
// element equals c.
int sgUTF16FindLastNotChar(const std::vector<unsigned short>& str, unsigned short c) {
    for (int i = int(str.size()) - 1; i >= 0; --i)
        if (str[i] != c) return i;
    return -1;
}

}  // namespace sg2d
