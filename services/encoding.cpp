/*
 * Converts bytes to and from Base64 and text to and from percent-encoding, using small character
 * classifiers shared by the decoders and the URL encoder.
 */
#include "encoding.h"

const char base64Alphabet[65] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

namespace {

// Inverse of base64Alphabet by ranges; returns -1 for '=' and any other character, which ends
// base64Decode.
int base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
         c == '.' || c == '~';
}

}  // namespace

std::string base64Encode(const uint8_t* bytes, size_t length) {
  std::string out;
  if (bytes == nullptr || length == 0) return out;
  // Reserves four characters per started group of three bytes: 4 input bytes reserve 8.
  out.reserve((length + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= length; i += 3) {
    const uint32_t v = uint32_t(bytes[i]) << 16 | uint32_t(bytes[i + 1]) << 8 | bytes[i + 2];
    out += base64Alphabet[v >> 18];
    out += base64Alphabet[(v >> 12) & 63];
    out += base64Alphabet[(v >> 6) & 63];
    out += base64Alphabet[v & 63];
  }
  // One leftover byte gives 8 bits, two characters and "=="; two leftover bytes give 16 bits,
  // three characters and "=".
  if (length - i == 1) {
    const uint32_t v = uint32_t(bytes[i]) << 16;
    out += base64Alphabet[v >> 18];
    out += base64Alphabet[(v >> 12) & 63];
    out += "==";
  } else if (length - i == 2) {
    const uint32_t v = uint32_t(bytes[i]) << 16 | uint32_t(bytes[i + 1]) << 8;
    out += base64Alphabet[v >> 18];
    out += base64Alphabet[(v >> 12) & 63];
    out += base64Alphabet[(v >> 6) & 63];
    out += '=';
  }
  return out;
}

std::string base64Decode(std::string_view text) {
  std::string out;
  uint32_t group = 0;
  int count = 0;
  for (char c : text) {
    const int v = base64Value(c);
    // The first character outside the alphabet, '=' included, ends decoding; nothing after it is
    // read.
    if (v < 0) break;
    group = group << 6 | uint32_t(v);
    if (++count == 4) {
      out += char(group >> 16);
      out += char(group >> 8);
      out += char(group);
      group = 0;
      count = 0;
    }
  }
  // A partial group keeps only whole bytes. Two characters are 12 bits, giving one byte with the 4
  // low bits dropped. Three characters are 18 bits, giving two bytes with 2 bits dropped. A lone
  // character's 6 bits give nothing.
  if (count == 2) {
    out += char(group >> 4);
  } else if (count == 3) {
    out += char(group >> 10);
    out += char(group >> 2);
  }
  return out;
}

// High nibble first, then the low one: 0x2F becomes "2F".
std::string charToHex(unsigned char byte) {
  static const char digits[] = "0123456789ABCDEF";
  return std::string{digits[byte >> 4], digits[byte & 15]};
}

std::string urlEncode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (unreserved(c)) {
      out += ch;
    } else {
      out += '%';
      out += charToHex(c);
    }
  }
  return out;
}

std::string urlDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+') {
      out += ' ';
    } else if (c == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
      out += char(hexValue(text[i + 1]) << 4 | hexValue(text[i + 2]));
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}
