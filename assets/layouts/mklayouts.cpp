// Writes the bundle's touch-control layouts: landscape 1024 x 768, portrait 768 x 1024 and the
// window's default 1280 x 720. Usage: mklayouts BUNDLE_DIR
#include <cstdio>
#include <string>

#include "ControlsLayout.h"

namespace {

struct Placement {
  const char* name;
  int x, y, size;
};

// Each control's images sit side by side in its own picture, one square cell per state.
void addItem(ControlsLayout& layout, const Placement& p) {
  static const char* const kButtonStates[] = {"default", "pressed"};
  static const char* const kDpadStates[] = {"default", "pressed", "up", "down", "left",
                                            "right", "up-left", "up-right", "down-left", "down-right"};
  const bool dpad = std::string(p.name) == "dpad";
  const int cell = dpad ? 256 : 128;
  ControlsLayoutItem item;
  item.name = p.name;
  const int count = dpad ? 10 : 2;
  for (int i = 0; i < count; ++i) {
    ControlsLayoutState& state = item.states[dpad ? kDpadStates[i] : kButtonStates[i]];
    state.srcFile = std::string("touch_") + p.name + ".png";
    state.srcRect = LayoutRect{static_cast<int16_t>(i * cell), 0, static_cast<int16_t>(cell),
                               static_cast<int16_t>(cell)};
  }
  item.dstRect = LayoutRect{static_cast<int16_t>(p.x), static_cast<int16_t>(p.y), static_cast<int16_t>(p.size),
                            static_cast<int16_t>(p.size)};
  item.maxRect = item.dstRect;
  layout.getItems()[p.name] = item;
}

bool write(const std::string& dir, const char* file, std::initializer_list<Placement> placements) {
  ControlsLayout layout;
  for (const auto& p : placements) addItem(layout, p);
  std::string error;
  if (!layout.saveToPath(dir + "/" + file, &error)) {
    std::fprintf(stderr, "mklayouts: %s\n", error.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: mklayouts BUNDLE_DIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  // Stick at the bottom left, the four buttons in a square at the bottom right, start and coin
  // at the top right, the state-load button at the top left.
  bool ok = write(dir, "layout_1024x768.xml",
                  {{"dpad", 40, 488, 240}, {"a", 904, 648, 96}, {"b", 792, 648, 96}, {"c", 904, 536, 96},
                   {"d", 792, 536, 96}, {"start", 920, 24, 80}, {"coin", 824, 24, 80}, {"load", 24, 24, 80}});
  ok = write(dir, "layout_768x1024.xml",
             {{"dpad", 40, 744, 240}, {"a", 648, 904, 96}, {"b", 536, 904, 96}, {"c", 648, 792, 96},
              {"d", 536, 792, 96}, {"start", 664, 24, 80}, {"coin", 568, 24, 80}, {"load", 24, 24, 80}}) && ok;
  ok = write(dir, "layout_1280x720.xml",
             {{"dpad", 40, 440, 240}, {"a", 1160, 600, 96}, {"b", 1048, 600, 96}, {"c", 1160, 488, 96},
              {"d", 1048, 488, 96}, {"start", 1176, 24, 80}, {"coin", 1080, 24, 80}, {"load", 24, 24, 80}}) && ok;
  return ok ? 0 : 1;
}
