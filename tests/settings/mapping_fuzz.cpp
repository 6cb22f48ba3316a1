// Any bytes as a controller mapping file: loading never crashes, every pair it keeps translates to
// the checked number of its text, and handing out sources stays among the mapped device codes.
#include "ControllersManager.h"

#include "SGUserDefault.h"
#include "app_paths.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {
std::string folder() {
  static std::string dir = [] {
    char tmpl[] = "/tmp/corvane-mapping-fuzz-XXXXXX";
    const char* made = mkdtemp(tmpl);
    if (!made) std::abort();
    setBundleDir(made);
    setDocumentsDir(made);
    sg2d::SGUserDefault::setStoreFilePath(std::string(made) + "/store.txt");
    return std::string(made);
  }();
  return dir;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = folder() + "/fuzz_mapping.xml";
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  ControllersLoader& loader = ControllersLoader::getInstance();
  const int parsed = loader.load("fuzz_mapping.xml");
  if (!parsed && !loader.mapping().empty()) std::abort();
  for (const auto& [device, game] : loader.mapping()) {
    const int code = ControllersLoader::toCode(device);
    if (std::to_string(code) == device && loader.translate(code) != ControllersLoader::toCode(game)) std::abort();
  }
  for (int code : {0, 4, 96, 97, 102, -72}) {
    const int translated = loader.translate(code);
    const int source = loader.nextUnusedSource(translated);
    if (source != 0 && loader.mapping().count(std::to_string(source)) == 0) {
      // A source comes from a key that converts to it; keys like "007" convert without being equal.
      bool fromKey = false;
      for (const auto& [device, game] : loader.mapping()) fromKey |= ControllersLoader::toCode(device) == source;
      if (!fromKey) std::abort();
    }
  }
  loader.clearUsedCodes();
  return 0;
}
