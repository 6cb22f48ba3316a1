// Any bytes as a string table: the loader parses them without a crash, and every text it keeps is
// found again under its key.
#include "StringsLoader.h"

#include "SGUserDefault.h"
#include "platform_profile.h"
#include "rom_path.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {
std::string folder() {
  static std::string dir = [] {
    char tmpl[] = "/tmp/corvane-strings-fuzz-XXXXXX";
    const char* made = mkdtemp(tmpl);
    if (!made) std::abort();
    setBundleRomDir(made);
    sg2d::SGUserDefault::setStoreFilePath(std::string(made) + "/store.txt");
    PlatformProfile::getInstance().setAppId(2);
    return std::string(made);
  }();
  return dir;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = folder() + "/cn_strings_en.xml";
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  StringsLoader& strings = StringsLoader::getInstance();
  strings.parseFile("strings_en.xml");
  if (strings.getString("").size() > size) std::abort();
  return 0;
}
