// SHA-1 and HMAC-SHA1 against the published vectors and against OpenSSL as the oracle.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "sha1.h"
#include "tls_test_server.h"

namespace {

// Produces lowercase hex, two digits per byte; b holds the two digits plus snprintf's terminator.
std::string hex(const uint8_t* d, size_t n) {
  std::string s;
  char b[3];
  for (size_t i = 0; i < n; ++i) {
    std::snprintf(b, sizeof b, "%02x", d[i]);
    s += b;
  }
  return s;
}

// Runs the update, final, getDigest sequence on a fresh Sha1 and returns the 20-byte digest as 40
// hex digits.
std::string sha1Hex(const std::string& message) {
  Sha1 sha;
  sha.update(reinterpret_cast<const uint8_t*>(message.data()), uint32_t(message.size()));
  sha.final();
  uint8_t d[20];
  sha.getDigest(d);
  return hex(d, 20);
}

// Reference digest from OpenSSL's one-shot EVP_Digest; n receives the digest length, which is 20
// for SHA-1.
std::string opensslSha1(const std::string& message) {
  uint8_t d[20];
  unsigned int n = 0;
  EVP_Digest(message.data(), message.size(), d, &n, EVP_sha1(), nullptr);
  return hex(d, 20);
}

// The message comes before the key here and in opensslHmac, matching the order compute takes them.
// A false return from compute is recorded as a test failure.
std::string hmacHex(const std::string& message, const std::string& key) {
  HmacSha1 h;
  uint8_t d[20];
  EXPECT_TRUE(h.compute(reinterpret_cast<const uint8_t*>(message.data()), int32_t(message.size()),
                        reinterpret_cast<const uint8_t*>(key.data()), int32_t(key.size()), d));
  return hex(d, 20);
}

std::string opensslHmac(const std::string& message, const std::string& key) {
  uint8_t d[20];
  unsigned int n = 0;
  HMAC(EVP_sha1(), key.data(), int(key.size()), reinterpret_cast<const uint8_t*>(message.data()), message.size(),
       d, &n);
  return hex(d, 20);
}

// Random test data from OpenSSL. A zero length returns an empty string without calling RAND_bytes.
std::string randomBytes(size_t n) {
  std::string s(n, '\0');
  if (n) RAND_bytes(reinterpret_cast<unsigned char*>(s.data()), int(n));
  return s;
}

TEST(Sha1, Fips180Vectors) {
  EXPECT_EQ(sha1Hex("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
  EXPECT_EQ(sha1Hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
  // One million "a", fed in uneven pieces so that blocks straddle the calls.
  Sha1 sha;
  // Since 997 is not a multiple of 64, successive pieces end at shifting offsets within a block.
  // 1000000 bytes are 1003 pieces of 997 followed by a last piece of 9.
  const std::string piece(997, 'a');
  size_t left = 1000000;
  while (left > 0) {
    const size_t n = std::min(left, piece.size());
    sha.update(reinterpret_cast<const uint8_t*>(piece.data()), uint32_t(n));
    left -= n;
  }
  sha.final();
  uint8_t d[20];
  sha.getDigest(d);
  EXPECT_EQ(hex(d, 20), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
}

TEST(Sha1, EveryLengthAcrossTheBlockBoundariesMatchesOpenSsl) {
  // 55 bytes still fit the length into the last block, 56 need another; 64 and 119/120 likewise.
  const std::string message = randomBytes(300);
  // Compares all 301 prefixes of one random message, lengths 0 through 300, which reach into a
  // fifth 64-byte block. The failure message names the length.
  for (size_t n = 0; n <= message.size(); ++n)
    ASSERT_EQ(sha1Hex(message.substr(0, n)), opensslSha1(message.substr(0, n))) << "length " << n;
}

// After final, reset must return the object to its initial state: hashing the same 14 bytes again
// gives the same digest, equal to OpenSSL's. The expression sizeof secret - 1 leaves out the
// array's terminator.
TEST(Sha1, ObjectIsReusableAfterResetAndFinalLeavesNoState) {
  Sha1 sha;
  const uint8_t secret[] = "secret message";
  sha.update(secret, sizeof secret - 1);
  sha.final();
  uint8_t first[20];
  sha.getDigest(first);
  sha.reset();
  sha.update(secret, sizeof secret - 1);
  sha.final();
  uint8_t second[20];
  sha.getDigest(second);
  EXPECT_EQ(hex(first, 20), hex(second, 20));
  EXPECT_EQ(hex(first, 20), opensslSha1("secret message"));
}

// The object's own bytes, seen through storage the test owns, so that what final() and the destructor
// leave behind can be looked at.
struct Sha1Storage {
  // Raw bytes sized and aligned for a Sha1, and make constructs one in place. The struct has no
  // destructor, so the test ends each object's lifetime by calling ~Sha1 itself.
  alignas(Sha1) unsigned char bytes[sizeof(Sha1)];
  Sha1* make() { return new (bytes) Sha1; }
  // Copies every byte, zeros included, so find can search the whole object.
  std::string text() const { return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes); }
};

TEST(Sha1, FinalAndTheDestructorLeaveNoMessageBehind) {
  // After final() two objects that hashed different messages (of different lengths) differ in their
  // digest only: no message byte, count or state is left.
  Sha1Storage a, b;
  const std::string messageA = "secret message", messageB = "another secret, longer";
  // Each object hashes a different message, 14 and 22 bytes long, and is finalized but not
  // destroyed.
  for (auto [storage, message] : {std::pair{&a, &messageA}, std::pair{&b, &messageB}}) {
    Sha1* sha = storage->make();
    sha->update(reinterpret_cast<const uint8_t*>(message->data()), uint32_t(message->size()));
    sha->final();
  }
  // first starts past the end, so if no byte differs, first stays greater than last and the
  // assertion fails. Otherwise first and last bound the span of differing bytes, which must be at
  // most kDigestSize long.
  size_t first = sizeof(Sha1), last = 0;
  for (size_t i = 0; i < sizeof(Sha1); ++i) {
    if (a.bytes[i] == b.bytes[i]) continue;
    first = std::min(first, i);
    last = i;
  }
  ASSERT_LE(first, last) << "the digests differ";
  EXPECT_LT(last - first, Sha1::kDigestSize) << "bytes beyond the digest still differ";
  EXPECT_EQ(a.text().find("secret"), std::string::npos);

  // The destructor wipes the digest, and a message still being absorbed.
  uint8_t digest[Sha1::kDigestSize];
  // The digest is copied out before destruction so that its bytes can be searched for afterwards.
  reinterpret_cast<Sha1*>(a.bytes)->getDigest(digest);
  reinterpret_cast<Sha1*>(a.bytes)->~Sha1();
  EXPECT_EQ(a.text().find(std::string(reinterpret_cast<const char*>(digest), sizeof digest)), std::string::npos);
  reinterpret_cast<Sha1*>(b.bytes)->~Sha1();
  // The 14 bytes are fewer than a block, so they stay pending inside the object. Asserting that
  // they are visible shows the search can find them before the destructor runs.
  Sha1* pending = b.make();
  pending->update(reinterpret_cast<const uint8_t*>(messageA.data()), uint32_t(messageA.size()));
  ASSERT_NE(b.text().find("secret"), std::string::npos);
  pending->~Sha1();
  EXPECT_EQ(b.text().find("secret"), std::string::npos);
}

TEST(Sha1, ReportForms) {
  Sha1 sha;
  sha.update(reinterpret_cast<const uint8_t*>("abc"), 3);
  sha.final();
  // Uppercase hex pairs separated by single spaces: 20 times 2 digits plus 19 spaces make 59
  // characters.
  const std::string hexText = "A9 99 3E 36 47 06 81 6A BA 3E 25 71 78 50 C2 6C 9C D0 D8 9D";
  const std::string decText = "169 153 62 54 71 6 129 106 186 62 37 113 120 80 194 108 156 208 216 157";
  EXPECT_EQ(sha.report(kReportHex), hexText);
  EXPECT_EQ(hexText.size(), 59u);
  EXPECT_EQ(sha.report(kReportDecimal), decText);
  // A value outside the known report types gives an error text instead of a digest.
  EXPECT_EQ(sha.report(static_cast<ReportType>(7)), "Error: Unknown report type!");

  // The buffer form appends to the text already there, within the stated capacity.
  char buf[80] = "sum: ";
  ASSERT_TRUE(sha.report(buf, sizeof buf, kReportHex));
  EXPECT_EQ(std::string(buf), "sum: " + hexText);

  // Too small by one byte: refused, and the buffer and the bytes after it are untouched.
  char small[66];
  std::memset(small, '#', sizeof small);
  std::strcpy(small, "sum: ");
  EXPECT_FALSE(sha.report(small, 5 + 59, kReportHex));
  EXPECT_EQ(std::string(small), "sum: ");
  EXPECT_EQ(small[64], '#');
  EXPECT_EQ(small[65], '#');
  EXPECT_TRUE(sha.report(small, 5 + 59 + 1, kReportHex));
  EXPECT_EQ(std::string(small), "sum: " + hexText);

  // A buffer with no terminator within its capacity is refused, and so is a null buffer.
  char unterminated[4] = {'a', 'b', 'c', 'd'};
  EXPECT_FALSE(sha.report(unterminated, sizeof unterminated, kReportHex));
  EXPECT_FALSE(sha.report(nullptr, 100, kReportHex));

  // For an unknown type, the buffer form writes the error text over what was there rather than
  // appending to it.
  char err[40] = "old";
  EXPECT_TRUE(sha.report(err, sizeof err, static_cast<ReportType>(2)));
  EXPECT_EQ(std::string(err), "Error: Unknown report type!");
}

TEST(Sha1, HashFileReadsToTheEndAndReportsReadErrors) {
  // The 20011 bytes make two whole 8000-byte chunks and a 4011-byte remainder.
  servicestest::TempDir dir;
  // Two whole 8000-byte chunks and a remainder.
  const std::string content = randomBytes(20011);
  const std::string path = dir.path() + "/data.bin";
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(content.data(), 1, content.size(), f);
  std::fclose(f);
  Sha1 sha;
  ASSERT_TRUE(sha.hashFile(path.c_str()));
  sha.final();
  uint8_t d[20];
  sha.getDigest(d);
  EXPECT_EQ(hex(d, 20), opensslSha1(content));

  // A pipe cannot be sized by seeking; it is still read to its end.
  const std::string fifo = dir.path() + "/pipe";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Opening a FIFO blocks until the other end is opened, so the writer and hashFile meet there.
  // The join comes after hashFile has read to the end that the writer's fclose marks.
  std::thread writer([&] {
    FILE* w = std::fopen(fifo.c_str(), "wb");
    if (w == nullptr) return;
    std::fwrite(content.data(), 1, content.size(), w);
    std::fclose(w);
  });
  Sha1 piped;
  const bool ok = piped.hashFile(fifo.c_str());
  writer.join();
  ASSERT_TRUE(ok);
  piped.final();
  piped.getDigest(d);
  EXPECT_EQ(hex(d, 20), opensslSha1(content));

  // A folder opens for reading but every read fails.
  Sha1 other;
  EXPECT_FALSE(other.hashFile(dir.path().c_str()));
  // A missing path and a null path are also refused.
  EXPECT_FALSE(other.hashFile((dir.path() + "/missing").c_str()));
  EXPECT_FALSE(other.hashFile(nullptr));
}

// The seven RFC 2202 HMAC-SHA1 cases, where key4 is the bytes 1 through 25. Case 5 is checked
// against its full 20-byte MAC.
TEST(HmacSha1, Rfc2202Vectors) {
  struct Case {
    std::string key, data, mac;
  };
  std::string key4;
  for (int i = 1; i <= 25; ++i) key4 += char(i);
  const Case cases[] = {
      {std::string(20, '\x0b'), "Hi There", "b617318655057264e28bc0b6fb378c8ef146be00"},
      {"Jefe", "what do ya want for nothing?", "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
      {std::string(20, '\xaa'), std::string(50, '\xdd'), "125d7342b9ac11cd91a39af48aa17b4f63f175d3"},
      {key4, std::string(50, '\xcd'), "4c9007f4026250c6bc8414f9bf50c86c2d7235da"},
      {std::string(20, '\x0c'), "Test With Truncation", "4c1a03424b55e07fe7f27be1d58bb9324a9a5a04"},
      {std::string(80, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
       "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
      {std::string(80, '\xaa'), "Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data",
       "e8e99d0f45237d786d6bbaa7965c7808bbff1a91"},
  };
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(hmacHex(cases[i].data, cases[i].key), cases[i].mac) << "case " << i + 1;
}

TEST(HmacSha1, RandomKeysAndMessagesMatchOpenSsl) {
  // Keys around the 64-byte block (65 is hashed first); messages up to 64 KiB, across 4032 bytes.
  const size_t keyLengths[] = {0, 1, 20, 63, 64, 65, 200};
  // Seven key lengths times ten message lengths give 70 computations, each with fresh random bytes
  // and each checked against OpenSSL.
  const size_t messageLengths[] = {0, 1, 55, 56, 64, 4031, 4032, 4033, 8192, 65536};
  HmacSha1 reused;  // one object for every computation: nothing may carry over
  for (size_t k : keyLengths)
    for (size_t m : messageLengths) {
      const std::string key = randomBytes(k), message = randomBytes(m);
      uint8_t d[20];
      ASSERT_TRUE(reused.compute(reinterpret_cast<const uint8_t*>(message.data()), int32_t(m),
                                 reinterpret_cast<const uint8_t*>(key.data()), int32_t(k), d));
      EXPECT_EQ(hex(d, 20), opensslHmac(message, key)) << "key " << k << " message " << m;
    }
}

// HMAC first hashes keys longer than the 64-byte block, so a 65-byte key and its SHA-1 digest give
// the same MAC. A 64-byte key is used as it is, so its digest gives a different MAC, and OpenSSL
// still agrees with the result.
TEST(HmacSha1, KeyOfSixtyFourBytesIsUsedAsItIsAndLongerKeysAreHashed) {
  const std::string key64 = randomBytes(64), key65 = randomBytes(65);
  // A 65-byte key acts exactly like its 20-byte digest; a 64-byte key does not.
  uint8_t digest65[20];
  {
    Sha1 s;
    s.update(reinterpret_cast<const uint8_t*>(key65.data()), 65);
    s.final();
    s.getDigest(digest65);
  }
  const std::string hashedKey(reinterpret_cast<char*>(digest65), 20);
  EXPECT_EQ(hmacHex("message", key65), hmacHex("message", hashedKey));
  uint8_t digest64[20];
  {
    Sha1 s;
    s.update(reinterpret_cast<const uint8_t*>(key64.data()), 64);
    s.final();
    s.getDigest(digest64);
  }
  EXPECT_NE(hmacHex("message", key64), hmacHex("message", std::string(reinterpret_cast<char*>(digest64), 20)));
  EXPECT_EQ(hmacHex("message", key64), opensslHmac("message", key64));
}

// out is prefilled with 0x77 so the loop below can show that no refused call wrote to it.
// INT32_MIN covers the most negative length.
TEST(HmacSha1, RefusesNegativeLengthsAndMissingBytes) {
  HmacSha1 h;
  const uint8_t msg[4] = {1, 2, 3, 4}, key[4] = {5, 6, 7, 8};
  uint8_t out[20];
  std::memset(out, 0x77, sizeof out);
  EXPECT_FALSE(h.compute(msg, -1, key, 4, out));
  EXPECT_FALSE(h.compute(msg, 4, key, -5, out));
  EXPECT_FALSE(h.compute(msg, INT32_MIN, key, 4, out));
  EXPECT_FALSE(h.compute(nullptr, 4, key, 4, out));
  EXPECT_FALSE(h.compute(msg, 4, nullptr, 4, out));
  for (uint8_t b : out) EXPECT_EQ(b, 0x77);
  // Empty inputs are fine.
  EXPECT_TRUE(h.compute(nullptr, 0, nullptr, 0, out));
  EXPECT_EQ(hex(out, 20), opensslHmac("", ""));
}

}  // namespace
