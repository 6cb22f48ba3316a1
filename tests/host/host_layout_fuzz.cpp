// libFuzzer target: layout files from outside (Documents, the bundle). Whatever loads must not
// crash, must write back to a file that loads to the same items, and must survive the editor's
// hit and overlap tests and a rescale.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ControlsLayout.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ControlsLayout layout;
  layout.loadFromBuffer(reinterpret_cast<const char*>(data), size);

  const std::string text = layout.serialize();
  ControlsLayout back;
  if (!back.loadFromBuffer(text.data(), text.size()) || !(back.getItems() == layout.getItems())) std::abort();

  for (const auto& [name, item] : layout.getItems()) {
    const ControlsLayoutItem* hit = nullptr;
    layout.findOverlappingItem(name, item.dstRect, &hit, true);
    layout.findItemAtPoint({item.dstRect.x, item.dstRect.y}, &hit);
    item.stateOrDefault("pressed");
  }
  back.rescale(1024, 768, 2048, 1536, 1.5f);
  back.rescale(768, 1024, 320, 480, 0.3125f);
  return 0;
}
