// Conversions between UTF-8, UTF-16 and UTF-32 with the Unicode well-formedness rules,
// and the UTF-16 helpers of the bitmap-font label.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace sg2d {

using UTF8 = unsigned char;
using UTF16 = unsigned short;
using UTF32 = unsigned int;

constexpr UTF32 UNI_REPLACEMENT_CHAR = 0xFFFD;
constexpr UTF32 UNI_MAX_LEGAL_UTF32 = 0x10FFFF;

enum ConversionResult {
    conversionOK = 0,
    sourceExhausted = 1,  // the source ends inside a character
    targetExhausted = 2,  // no room in the target
    sourceIllegal = 3,    // ill-formed source, or a value that may not be converted
};

enum ConversionFlags {
    strictConversion = 0,
    lenientConversion = 1,
};

// Each conversion advances both cursors past what it converted. When it stops early the source
// cursor is left at the start of the character it stopped on.
ConversionResult ConvertUTF8toUTF16(const UTF8** sourceStart, const UTF8* sourceEnd, UTF16** targetStart,
                                    UTF16* targetEnd, ConversionFlags flags);
ConversionResult ConvertUTF8toUTF32(const UTF8** sourceStart, const UTF8* sourceEnd, UTF32** targetStart,
                                    UTF32* targetEnd, ConversionFlags flags);
ConversionResult ConvertUTF16toUTF8(const UTF16** sourceStart, const UTF16* sourceEnd, UTF8** targetStart,
                                    UTF8* targetEnd, ConversionFlags flags);
ConversionResult ConvertUTF16toUTF32(const UTF16** sourceStart, const UTF16* sourceEnd, UTF32** targetStart,
                                     UTF32* targetEnd, ConversionFlags flags);
ConversionResult ConvertUTF32toUTF16(const UTF32** sourceStart, const UTF32* sourceEnd, UTF16** targetStart,
                                     UTF16* targetEnd, ConversionFlags flags);
ConversionResult ConvertUTF32toUTF8(const UTF32** sourceStart, const UTF32* sourceEnd, UTF8** targetStart,
                                    UTF8* targetEnd, ConversionFlags flags);

bool isLegalUTF8(const UTF8* source, int length);
bool isLegalUTF8Sequence(const UTF8* source, const UTF8* sourceEnd);
// On false the cursor is left at the first truncated or ill-formed sequence.
bool isLegalUTF8String(const UTF8** source, const UTF8* sourceEnd);
unsigned getNumBytesForUTF8(UTF8 firstByte);
// Code points of a zero-terminated text; 0 as soon as a sequence is truncated or ill-formed.
int getUTF8StringLength(const UTF8* utf8);

bool ConvertCodePointToUTF8(unsigned source, char*& resultPtr);
bool hasUTF16ByteOrderMark(const char* bytes, std::size_t length);
bool ConvertUTF8toWide(unsigned wideCharWidth, const std::string& source, char*& resultPtr,
                       const UTF8*& errorPtr);
// Honours a leading byte-order mark (either order); out must be empty.
bool convertUTF16ToUTF8String(const std::vector<UTF16>& src, std::string& out);

long sgUTF8CharacterCount(const char* utf8);
long sgUTF8CharacterCountOfString(const std::string& utf8);

int sgUTF16Length(const unsigned short* str);
// New zero-terminated array (delete[]); null for null or ill-formed input.
unsigned short* sgUTF8ToUTF16(const char* str, int* outLength = nullptr);
// New zero-terminated byte array (delete[]); null for null input or a failed conversion.
char* sgUTF16ToUTF8(const unsigned short* str, long* outLength = nullptr);
std::vector<unsigned short> sgUTF16ToVector(const unsigned short* str);
bool sgIsUnicodeSpace(unsigned short ch);
bool sgIsCJKUnicode(unsigned short ch);
void sgUTF16TrimTrailingSpaces(std::vector<unsigned short>& str);
int sgUTF16FindLastNotChar(const std::vector<unsigned short>& str, unsigned short c);

}  // namespace sg2d
