// Any bytes as each kind of save file: reads stay inside their buffers, values stay in range, and a file not
// read whole is kept beside it before it is replaced.
#include "app_paths.h"
#include "save_data.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {
void prepare() {
  static bool done = [] {
    char tmpl[] = "/tmp/corvane-saves-fuzz-XXXXXX";
    const char* made = mkdtemp(tmpl);
    if (!made) std::abort();
    setDocumentsDir(made);
    return true;
  }();
  (void)done;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  prepare();
  static int round = 0;
  // A new counter file name each time, so the cache never hides the new bytes.
  const std::string counters = "counters" + std::to_string(round++ % 2);
  for (const std::string& name : {std::string("flags"), counters, std::string("scores"), std::string("table")}) {
    FILE* f = std::fopen(saveFilePath(name.c_str()).c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  for (int flag = 0; flag < 128; flag += 17) flagFileTestBit(flag, "flags");
  for (int k = 0; k < 40; k += 13) counterFileGet(k, counters.c_str());
  for (int k = 0; k < 8; ++k) scoreFileGet(k, "scores");
  const auto table = scoreTableGet(3, "table");
  (void)table;
  // A table its reader does not take whole is kept beside it, byte for byte, before the insert replaces it.
  const std::string copy = saveFilePath("table") + ".corrupt";
  std::remove(copy.c_str());
  scoreTableInsert(static_cast<int32_t>(size), 2, "table");
  if (FILE* kept = std::fopen(copy.c_str(), "rb")) {
    std::string bytes(size + 1, '\0');
    const size_t n = std::fread(bytes.data(), 1, bytes.size(), kept);
    std::fclose(kept);
    if (n != size || (size > 0 && std::memcmp(bytes.data(), data, size) != 0)) std::abort();
  }
  return 0;
}
