// The control layout editor's tests: a small layout of flat-coloured controls (a, b, dpad and a locked one),
// handed to the host before the editor opens, and fingers pushed through SDL at window points.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "ControlsLayout.h"
#include "KeyConfiguration.h"
#include "SGImage.h"
#include "keyconfig_pictures.h"
#include "settings_app_support.h"

namespace settings_test {

struct TestItem {
  std::string name;
  LayoutRect dst, max;
  bool locked = false;
};

// A control's picture: a 64 x 32 image whose left cell (the "default" state) is one flat colour, the right
// one ("pressed") blue.
struct Swatch {
  std::uint8_t r, g, b;
};
inline Swatch swatchFor(const std::string& name) {
  if (name == "a") return {230, 40, 40};
  if (name == "b") return {40, 230, 40};
  if (name == "dpad") return {240, 240, 40};
  return {200, 40, 220};
}

class KeyConfigApp : public SettingsApp {
 protected:
  void SetUp() override {
    SettingsApp::SetUp();
    SceneFactory::installScene(kSceneGame, [this] {
      gameScene = SolidColourScene::create(5, 6, 7);
      return gameScene;
    });
  }

  std::string imageFor(const std::string& name) {
    const std::filesystem::path path = harness.root() / ("control_" + name + ".png");
    if (!std::filesystem::exists(path)) {
      const Swatch s = swatchFor(name);
      std::vector<std::uint8_t> px(64 * 32 * 4);
      for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x) {
          std::uint8_t* p = &px[(y * 64 + x) * 4];
          // The pressed cell's first column repeats the swatch: filtering at the default cell's edge reads it.
          const bool left = x <= 32;
          p[0] = left ? s.r : 0, p[1] = left ? s.g : 0, p[2] = left ? s.b : 255, p[3] = 255;
        }
      sg2d::SGImage* image = new sg2d::SGImage();
      EXPECT_TRUE(image->initWithImageData(px.data(), int(px.size()), sg2d::SGImage::kImageFormatRawData, 64, 32));
      EXPECT_TRUE(image->saveToFile(path.c_str(), false));
      image->release();
    }
    return path.string();
  }

  ControlsLayout makeLayout(const std::vector<TestItem>& items) {
    ControlsLayout layout;
    for (const TestItem& t : items) {
      ControlsLayoutItem item;
      item.name = t.name;
      item.dstRect = t.dst;
      item.maxRect = t.max;
      item.locked = t.locked;
      item.states["default"] = ControlsLayoutState{imageFor(t.name), LayoutRect{0, 0, 32, 32}};
      item.states["pressed"] = ControlsLayoutState{imageFor(t.name), LayoutRect{32, 0, 32, 32}};
      layout.getItems()[t.name] = item;
    }
    return layout;
  }

  // The editor on `layout` (the host's default and custom layout), the store holding `ints` and `floats` first.
  bool openEditor(const ControlsLayout& layout, const std::map<std::string, int>& ints = {},
                  const std::map<std::string, float>& floats = {}, const std::map<std::string, bool>& bools = {}) {
    return startWith(
        [layout, floats, bools] {
          for (const auto& [key, value] : floats) userDefaultsSetFloat(key.c_str(), value);
          for (const auto& [key, value] : bools) userDefaultsSetBool(key.c_str(), value);
          GameManager* host = GameManager::getInstance();
          host->getDefaultLayout() = layout;
          host->getCustomLayout() = layout;
          host->setActiveLayout(&host->getCustomLayout());
          return SceneFactory::createScene(kSceneControls);
        },
        ints);
  }

  KeyConfiguration* editor() { return running<KeyConfiguration>(); }
  static ControlsLayout& custom() { return GameManager::getInstance()->getCustomLayout(); }
  static LayoutRect rectOf(const std::string& name) { return custom().getItemRect(name); }

  // Fingers at window points (origin top left), one main-loop pass each.
  void finger(int phase, int id, float x, float y) {
    const sg2d::SGSize win = sg2d::SGDirector::sharedDirector()->getWinSize();
    ASSERT_TRUE(inject::pushFinger(phase, id, (x + 0.5f) / win.width, (y + 0.5f) / win.height));
    harness.step(1);
  }
  void down(int id, float x, float y) { finger(0, id, x, y); }
  void move(int id, float x, float y) { finger(1, id, x, y); }
  void up(int id, float x, float y) { finger(2, id, x, y); }
  // The first touch outside the buttons only enters editing.
  void enterEditing(float x = 240, float y = 150) {
    down(9, x, y);
    up(9, x, y);
    ASSERT_TRUE(editor()->isEditing());
  }

  sg2d::SGScene* gameScene = nullptr;
};

}  // namespace settings_test
