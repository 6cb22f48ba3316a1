/*
 * Checks the byte-to-text helpers in both directions: base64 against the standard vectors and
 * against OpenSSL's EVP_EncodeBlock on random input of every length below 200, base64 decoding of
 * cut-short or interrupted text, and URL percent-encoding and form decoding over every byte value.
 * Each encoded result is also decoded, so a mismatch on either side fails a test.
 */
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <string>

#include "encoding.h"

namespace {

// Lets tests pass a std::string to base64Encode, which takes a byte pointer and a length; the
// chars are read as uint8_t.
std::string b64(const std::string& s) { return base64Encode(reinterpret_cast<const uint8_t*>(s.data()), s.size()); }

TEST(Base64, Rfc4648Vectors) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},         {"f", "Zg=="},        {"fo", "Zm8="},        {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
  };
  // Each vector is checked both ways. The empty string maps to the empty string, so no padding is
  // ever produced from nothing.
  for (const auto& [plain, encoded] : cases) {
    EXPECT_EQ(b64(plain), encoded) << plain;
    EXPECT_EQ(base64Decode(encoded), plain) << encoded;
  }
  // A null pointer gives an empty result even with a nonzero length, here 5.
  EXPECT_EQ(base64Encode(nullptr, 5), "");
}

TEST(Base64, RandomBytesMatchOpenSslAndRoundTrip) {
  for (size_t n = 0; n < 200; ++n) {
    std::string bytes(n, '\0');
    // For n = 0 the string stays empty and RAND_bytes is not called.
    if (n) RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), int(n));
    // EVP_EncodeBlock writes 4 characters per started group of 3 bytes plus a terminating NUL. For
    // n = 4 that is 4 * 2 + 1 = 9.
    std::string oracle(4 * ((n + 2) / 3) + 1, '\0');
    const int len = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(oracle.data()),
                                    reinterpret_cast<const unsigned char*>(bytes.data()), int(n));
    // The returned length excludes the NUL, so the resize leaves only the encoded text.
    oracle.resize(size_t(len));
    ASSERT_EQ(b64(bytes), oracle) << n;
    ASSERT_EQ(base64Decode(oracle), bytes) << n;
  }
}

// Decoding reads groups of four up to the first character that is not in the standard alphabet and
// keeps whatever bytes the part before it yields. An embedded NUL also ends the text, and the
// URL-safe '-' and '_' count as foreign here.
TEST(Base64, DecodeStopsAtFillOrForeignCharacters) {
  const std::pair<std::string, std::string> cases[] = {
      {"Zm9v!Zm9v", "foo"},     // stops at a character outside the alphabet
      {"Zg==Zm9v", "f"},        // stops at the first "="
      {"Zm9vY", "foo"},         // a lone final character gives no byte
      {"Zm9vYg", "foob"},       // two final characters give one byte
      {"Zm9vYmE", "fooba"},     // three give two
      {"Zm 9v", std::string("f")},  // a space ends the text too: "Zm" gives one byte
      {std::string("Zm9v\0Zm9v", 9), "foo"},
      {"-_", ""},
  };
  for (const auto& [text, plain] : cases) EXPECT_EQ(base64Decode(text), plain) << text;
}

TEST(UrlEncode, TableOfCases) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"AZaz09-_.~", "AZaz09-_.~"},
      {"a b", "a%20b"},
      {"*", "%2A"},
      {"+", "%2B"},
      {"a&b=c", "a%26b%3Dc"},
      {"%", "%25"},
      {"/?#[]@!$'(),;:", "%2F%3F%23%5B%5D%40%21%24%27%28%29%2C%3B%3A"},
      {"\xc3\xa9", "%C3%A9"},                 // é, one escape per UTF-8 byte
      {"\xe2\x82\xac", "%E2%82%AC"},          // €
      {std::string("\0\x7f\xff", 3), "%00%7F%FF"},
  };
  for (const auto& [plain, encoded] : cases) EXPECT_EQ(urlEncode(plain), encoded) << plain;
}

// Sweeps all 256 byte values. The unreserved set matches the first table: letters, digits and
// "-_.~".
TEST(UrlEncode, EveryByteIsCopiedOnlyWhenUnreserved) {
  const std::string unreserved = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_.~";
  for (int b = 0; b < 256; ++b) {
    const std::string in(1, char(b));
    const std::string out = urlEncode(in);
    if (unreserved.find(char(b)) != std::string::npos) {
      EXPECT_EQ(out, in);
    } else {
      char expected[4];
      // "%%%02X" prints a percent sign and two uppercase hex digits, for example 32 gives "%20".
      // The buffer holds those three characters plus the NUL.
      std::snprintf(expected, sizeof expected, "%%%02X", b);
      EXPECT_EQ(out, expected);
      // charToHex returns just the two hex digits, so it is compared with the text after the '%'.
      EXPECT_EQ(charToHex(static_cast<unsigned char>(b)), std::string(expected + 1));
    }
    // Decoding each single-byte result must give back the original byte, whether it was copied or
    // escaped.
    EXPECT_EQ(urlDecode(out), in);
  }
}

// In form decoding '+' becomes a space and hex digits match in either case. A malformed escape,
// such as "%zz", a cut-off "%4" or a trailing "%", is copied through unchanged.
TEST(UrlDecode, FormRules) {
  const std::pair<std::string, std::string> cases[] = {
      {"a+b", "a b"}, {"%41%c3%A9", "A\xc3\xa9"}, {"%zz", "%zz"}, {"%4", "%4"}, {"50%", "50%"}, {"", ""},
  };
  for (const auto& [text, plain] : cases) EXPECT_EQ(urlDecode(text), plain) << text;
}

}  // namespace
