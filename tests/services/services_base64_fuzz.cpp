// libFuzzer target: Base64 and percent-decoding of outside text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "encoding.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::string bytes = base64Decode(text);
  if (bytes.size() > size) std::abort();
  // What decoding keeps must survive a round trip.
  const std::string again = base64Encode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  if (base64Decode(again) != bytes) std::abort();
  if (base64Decode(base64Encode(data, size)) != text) std::abort();
  const std::string decoded = urlDecode(text);
  if (decoded.size() > size) std::abort();
  if (urlDecode(urlEncode(text)) != text) std::abort();
  return 0;
}
