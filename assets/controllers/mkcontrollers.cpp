// Writes the controller mapping files of every device into the bundle, in the loader's own format.
// Each device gets the same pair: its buttons arrive with the same raw codes here.
#include <cstdio>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ControllersManager.h"
#include "SGKeyCodes.h"
#include "atomic_file.h"

namespace {

namespace kc = sg2d::keycode;

// Menus: A (and X) activate, B (and Y) and the back button go back.
const std::vector<std::pair<int, int>> kMenus = {
    {kc::kButtonA, kc::kButtonA},      // A bit: activate
    {kc::kButtonB, kc::kEnter},        // pause bit: back
    {kc::kButtonX, kc::kLeftCtrl},     // C bit: activate
    {kc::kButtonY, kc::kRightCtrl},    // D bit: back
    {kc::kButtonBack, kc::kEnter},     // back
};

// Play: the face buttons are A-D, shoulders give coin, triggers give start, back pauses.
const std::vector<std::pair<int, int>> kGame = {
    {kc::kButtonA, kc::kButtonA},      // A
    {kc::kButtonB, kc::kButtonB},      // B
    {kc::kButtonX, kc::kLeftCtrl},     // C
    {kc::kButtonY, kc::kRightCtrl},    // D
    {kc::kButtonL1, kc::kLeftAlt},     // coin
    {kc::kButtonR1, kc::kRightAlt},    // start
    {kc::kButtonL2, kc::kLeftAlt},     // coin
    {kc::kButtonR2, kc::kRightAlt},    // start
    {kc::kButtonBack, kc::kEnter},     // pause
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: mkcontrollers BUNDLE_DIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  std::set<std::string> written;
  for (int index = 1; index <= ControllersLoader::kDeviceCount; ++index) {
    const std::pair<const char*, const std::vector<std::pair<int, int>>*> files[] = {
        {ControllersLoader::menuFileName(index), &kMenus}, {ControllersLoader::gameFileName(index), &kGame}};
    for (const auto& [name, pairs] : files) {
      if (!written.insert(name).second) continue;
      const std::string text = ControllersLoader::formatMappingFile(*pairs);
      std::string error;
      if (!writeFileAtomically(dir + "/" + name, text.data(), text.size(), &error)) {
        std::fprintf(stderr, "mkcontrollers: %s: %s\n", name, error.c_str());
        return 1;
      }
    }
  }
  std::printf("mkcontrollers: %zu files\n", written.size());
  return 0;
}
