// The layout editor changes the layout the emulation thread hit-tests touches on. A reader thread does what
// the emulation thread does (the touch lock held, the active layout's rectangles read) while fingers drag
// controls, the size slider resizes them and the reset copies the default layout in: every rectangle it
// reads is whole, and under ThreadSanitizer nothing is reported.
#include <atomic>
#include <thread>

#include "SGControlSlider.h"
#include "SGMenuItem.h"
#include "keyconfig_support.h"

namespace settings_test {
namespace {

constexpr LayoutRect R(int x, int y, int w, int h) {
  return LayoutRect{int16_t(x), int16_t(y), int16_t(w), int16_t(h)};
}

TEST_F(KeyConfigApp, TheEmulationThreadReadsWholeRectanglesWhileTheEditorWorks) {
  CHECK_STARTED(openEditor(makeLayout({{"a", R(380, 230, 60, 60), R(380, 230, 80, 80)},
                                       {"b", R(300, 230, 60, 60), R(300, 230, 80, 80)},
                                       {"dpad", R(10, 170, 100, 100), R(10, 170, 100, 100)},
                                       {"lock", R(200, 250, 40, 40), R(200, 250, 40, 40), true}}),
                           {{"OriginalSizePercent", 75}, {"MinSizePercent", 25}, {"MaxSizePercent", 100},
                            {"ControlsSizePercent", 75}}));
  ASSERT_NE(editor(), nullptr);
  GameManager* host = GameManager::getInstance();
  std::atomic<bool> stop{false};
  std::atomic<long> reads{0}, torn{0};
  std::thread reader([&] {
    while (!stop.load()) {
      std::lock_guard<std::mutex> lock(host->touchMutex());
      const ControlsLayout* layout = host->getActiveLayout();
      for (const char* name : {"a", "b"}) {
        const LayoutRect r = layout->getItemRect(name);
        // Every rectangle the editor writes is square and inside the window.
        if (r.w != r.h || r.x < 0 || r.y < 0 || r.x + r.w > 480 || r.y + r.h > 320) torn.fetch_add(1);
        (void)layout->itemContainsPoint(name, LayoutPoint{r.x + 1, r.y + 1});
      }
      reads.fetch_add(1);
    }
  });

  enterEditing();
  for (int round = 0; round < 3; ++round) {
    down(1, 400, 250);
    for (int step = 0; step < 10; ++step) move(1, 400 + 4 * step, 250 + 3 * step);
    up(1, 436, 277);
    down(1, 436, 277);
    for (int step = 10; step > 0; --step) move(1, 400 + 4 * step, 250 + 3 * step);
    up(1, 404, 253);
  }
  tap(editor()->getBackButton());  // out of editing
  for (float size : {60.f, 90.f, 100.f, 50.f}) {
    editor()->getSizeSlider()->setValue(size);
    harness.step(1);
  }
  for (int i = 0; i < 3; ++i) tap(editor()->getResetButton());
  stop.store(true);
  reader.join();
  EXPECT_GT(reads.load(), 0);
  EXPECT_EQ(torn.load(), 0);
  EXPECT_EQ(host->getCustomLayout().getItems(), host->getDefaultLayout().getItems());
  EXPECT_EQ(harness.finish(), 0);
}

}  // namespace
}  // namespace settings_test
