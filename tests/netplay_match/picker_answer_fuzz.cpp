// Fuzz target: an answer to the picker's query as it comes off the local network.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "match_wire.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  match::PickerAnswer answer;
  if (!match::decodePickerAnswer(data, size, answer)) return 0;
  // A taken answer is bounded and encodes back to exactly its bytes.
  if (size > match::kMaxPickerAnswer || answer.port == 0 || answer.name.empty() ||
      answer.name.size() > match::kMaxNameBytes || !match::isValidDisplayName(answer.name))
    std::abort();
  std::vector<uint8_t> again;
  if (!match::encodePickerAnswer(answer, again) || again != std::vector<uint8_t>(data, data + size)) std::abort();
  return 0;
}
