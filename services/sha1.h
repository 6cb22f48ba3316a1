// SHA-1 (FIPS 180-1) and HMAC-SHA1 (RFC 2104), used to sign service requests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

enum ReportType : int {
  kReportHex = 0,      // "%02X" pairs separated by single spaces
  kReportDecimal = 1,  // "%u" values separated by single spaces
};

class Sha1 {
 public:
  static constexpr size_t kDigestSize = 20;
  static constexpr size_t kBlockSize = 64;

  Sha1();
  ~Sha1();
  Sha1(const Sha1&) = delete;
  Sha1& operator=(const Sha1&) = delete;

  void reset();
  void update(const uint8_t* bytes, uint32_t length);
  // Pads, stores the digest, then wipes the block buffer, count and state.
  void final();
  void getDigest(uint8_t out[kDigestSize]) const;

  // The digest as text (59 characters for hex). An unknown type gives "Error: Unknown report type!".
  std::string report(ReportType type) const;
  // Appends the text to the terminated text already in `text`, whose whole size is `capacity`.
  // Answers false and leaves the buffer untouched when it does not fit or `text` is null.
  bool report(char* text, size_t capacity, ReportType type) const;

  // Absorbs a whole file, read to its end; false when it cannot be opened or a read fails.
  // The caller then calls final().
  bool hashFile(const char* path);

 protected:
  void transform(const uint8_t block[kBlockSize]);

 private:
  uint32_t state_[5];
  uint32_t count_[2];  // bit count: low, high
  uint8_t buffer_[kBlockSize];
  uint8_t digest_[kDigestSize];
  uint32_t workspace_[16];
};

class HmacSha1 : public Sha1 {
 public:
  HmacSha1() = default;
  ~HmacSha1();

  // Any message length; refuses negative lengths and null pointers with a non-zero length.
  bool compute(const uint8_t* message, int32_t messageLength, const uint8_t* key, int32_t keyLength,
               uint8_t out[kDigestSize]);

 private:
  uint8_t innerPad_[kBlockSize] = {};
  uint8_t outerPad_[kBlockSize] = {};
  uint8_t keyBlock_[kBlockSize] = {};
  uint8_t innerDigest_[kDigestSize] = {};
};
