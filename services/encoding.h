// Base64 (RFC 4648, standard alphabet with "=" fill) and percent-encoding (RFC 3986 unreserved set).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern const char base64Alphabet[65];

std::string base64Encode(const uint8_t* bytes, size_t length);
// Reads up to the end, the first "=" or the first character outside the alphabet.
std::string base64Decode(std::string_view text);

// Copies A-Z a-z 0-9 - _ . ~ and writes every other byte as "%" and two upper-case hex digits.
std::string urlEncode(std::string_view text);
// Form decoding: "%XX" gives the byte, "+" a space; a "%" without two hex digits stays as it is.
std::string urlDecode(std::string_view text);
std::string charToHex(unsigned char byte);
