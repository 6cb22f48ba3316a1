// Fuzz target: the hello, the refusal and the reliable framing as they come off a connection.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "match_wire.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The whole input as one hello: a decoded one must encode back to the same bytes.
  match::Hello hello;
  if (match::decodeHello(data, size, hello)) {
    std::vector<uint8_t> again;
    if (!match::encodeHello(hello, again) || again != std::vector<uint8_t>(data, data + size)) std::abort();
  }
  // The whole input as a host's refusal: only the exact form decodes.
  match::Refusal refusal;
  if (match::decodeRefusal(data, size, refusal)) {
    std::vector<uint8_t> again;
    match::encodeRefusal(refusal, again);
    if (again != std::vector<uint8_t>(data, data + size)) std::abort();
  }
  // The input as a stream cut into reads of varying size.
  match::FrameReader reader;
  std::vector<uint8_t> frame;
  size_t at = 0;
  size_t step = size ? (data[0] % 17) + 1 : 1;
  while (at < size) {
    const size_t n = size - at < step ? size - at : step;
    reader.feed(data + at, n);
    at += n;
    for (;;) {
      const auto r = reader.next(frame);
      if (r != match::FrameReader::Result::kFrame) break;
      if (frame.empty() || frame.size() > match::kMaxFrame) std::abort();
    }
    if (reader.buffered() > 2 * (match::kMaxFrame + 4) + 17) std::abort();
    step = step * 3 % 29 + 1;
  }
  return 0;
}
