// The settings screens inside the launched application: the real director and shell, keys and touches pushed
// as SDL events, the sounds the screens play recorded, and the main menu stood in for by a plain scene.
#pragma once

#include <gtest/gtest.h>

#include <SDL.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "AppBridge.h"
#include "GameManager.h"
#include "HostLink.h"
#include "KeyBindings.h"
#include "SGArray.h"
#include "SGDirector.h"
#include "SGEGLView.h"
#include "SGEventPump.h"
#include "SGLabelTTF.h"
#include "SGScene.h"
#include "SGFileKeeper.h"
#include "SGUserDefault.h"
#include "SceneFactory.h"
#include "SettingsScenes.h"
#include "SolidColourScene.h"
#include "StringsLoader.h"
#include "app_harness.h"
#include "platform_profile.h"

namespace settings_test {

namespace inject = sg2d::sg_event_injection;
using corvane::apptest::AppHarness;
using Store = std::map<std::string, sg2d::SGUserDefault::Value>;

// Looks the key up in the language that was loaded last, which startWith sets from the store at
// launch, so a test compares labels against the same strings the screen shows.
inline std::string text(const std::string& key) { return StringsLoader::getInstance().getString(key); }
inline std::string labelOf(sg2d::SGLabelTTF* label) { return label ? label->getString() : std::string("<none>"); }
inline bool endsWith(const std::string& s, const std::string& tail) {
  // The size check comes first so that the compare start cannot wrap below zero; for example, s
  // "ab.xml" and tail ".xml" compare from position 2 over 4 characters.
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// SetUp installs the host link, the settings scenes, a sound recorder and a plain main menu; a
// test then launches through startOn or startWith, and TearDown finishes the harness and
// uninstalls what was installed.
class SettingsApp : public ::testing::Test {
 protected:
  void SetUp() override {
    installGameManagerHostLink();
    SettingsScenes::install();
    // Each sound the screens play is appended in order, so a test can clear the vector and compare
    // the exact sequence that one action produced.
    SettingsScenes::setSoundPlayer([this](const std::string& s) { sounds.push_back(s); });
    SceneFactory::installScene(kSceneMainMenu, [this] {
      // Kept so a test can check that leaving a screen made this plain scene the running one.
      mainMenu = SolidColourScene::create(10, 20, 30);
      return mainMenu;
    });
  }
  void TearDown() override {
    harness.finish();
    // Language 1 is also what startWith loads when the store has no "language" value, so the next
    // test begins with the same strings.
    StringsLoader::getInstance().loadLanguage(1);
    SettingsScenes::setSoundPlayer(nullptr);
    for (int id : {kSceneMainMenu, kSceneSettings, kSceneLanguage, kSceneVideoOptions, kSceneGame})
      SceneFactory::installScene(id, nullptr);
    PlatformProfile::getInstance().setAppId(0);
  }

  // Launches on the screen of the scene id, with the store holding `stored` first.
  bool startOn(int sceneId, const std::map<std::string, int>& stored = {}) {
    return startWith([sceneId] { return SceneFactory::createScene(sceneId); }, stored);
  }
  bool startWith(std::function<sg2d::SGScene*()> make, const std::map<std::string, int>& stored = {}) {
    AppHarness::Options options;
    options.firstScene = [make, stored] {
      // Stored values are written inside the launch and before the language is read, so a stored
      // "language" chooses the strings the first scene is built with.
      for (const auto& [key, value] : stored) userDefaultsSetInt(key.c_str(), value);
      // What the splash does at every start.
      StringsLoader::getInstance().loadLanguage(userDefaultsGetIntOr("language", 1));
      return make();
    };
    std::string error;
    if (!harness.start(options, &error)) {
      // Kept for CHECK_STARTED's skip or failure message.
      startError = error;
      return false;
    }
    // Three main-loop passes let the first scene become the running one before the test looks for
    // its layers.
    harness.step(3);
    return true;
  }

  template <class Layer>
  static Layer* running() {
    sg2d::SGScene* scene = sg2d::SGDirector::sharedDirector()->getRunningScene();
    if (scene == nullptr || scene->getChildren() == nullptr) return nullptr;
    for (unsigned i = 0; i < scene->getChildren()->count(); ++i)
      if (auto* layer = dynamic_cast<Layer*>(static_cast<sg2d::SGNode*>(scene->getChildren()->objectAtIndex(i))))
        return layer;
    return nullptr;
  }
  static sg2d::SGScene* runningScene() { return sg2d::SGDirector::sharedDirector()->getRunningScene(); }

  // The SDL key whose engine code player 1's keyboard binding of the bit uses.
  static SDL_Keycode sdlKeyFor(int bit) {
    const auto bindings = KeyBindings::getInstance().currentBindings(0, KeyBindings::kKindKeyboard);
    const auto it = bindings.find(bit);
    if (it == bindings.end()) return SDLK_UNKNOWN;
    std::vector<SDL_Keycode> candidates{SDLK_UP, SDLK_DOWN, SDLK_LEFT, SDLK_RIGHT, SDLK_RETURN, SDLK_SPACE,
                                        SDLK_TAB, SDLK_LSHIFT, SDLK_RSHIFT, SDLK_LCTRL, SDLK_RCTRL, SDLK_LALT,
                                        SDLK_RALT, SDLK_CAPSLOCK, SDLK_LGUI, SDLK_DELETE, SDLK_END, SDLK_HOME};
    for (SDL_Keycode k = SDLK_a; k <= SDLK_z; ++k) candidates.push_back(k);
    for (SDL_Keycode k = SDLK_0; k <= SDLK_9; ++k) candidates.push_back(k);
    // In SDL the keypad codes run 1 to 9 and then 0, so this range covers all ten keypad digits.
    for (SDL_Keycode k = SDLK_KP_1; k <= SDLK_KP_0; ++k) candidates.push_back(k);
    for (SDL_Keycode k : candidates) {
      const auto code = sg2d::SGEventPump::engineKeyCode(k);
      if (code && *code == it->second) return k;
    }
    return SDLK_UNKNOWN;
  }
  void press(int bit) {
    const SDL_Keycode key = sdlKeyFor(bit);
    ASSERT_NE(key, SDLK_UNKNOWN) << "no key for input bit " << bit;
    // Down and up are both queued before stepping, so two passes handle one whole press, the
    // single step that the focus tests count on.
    ASSERT_TRUE(inject::pushKey(true, key));
    ASSERT_TRUE(inject::pushKey(false, key));
    harness.step(2);
  }
  // A finger down and up on the node's centre.
  void tap(sg2d::SGNode* node) {
    ASSERT_NE(node, nullptr);
    const sg2d::SGSize size = node->getContentSize();
    // The centre is taken in the node's own space and converted to world space, whose origin is
    // bottom left.
    tapAt(node->convertToWorldSpace(sg2d::SGPoint(size.width / 2, size.height / 2)));
  }
  void tapAt(sg2d::SGPoint p) {
    const sg2d::SGSize win = sg2d::SGDirector::sharedDirector()->getWinSize();
    // Fingers are given as fractions of the window from the top left, so y is flipped; in a 480 by
    // 320 window, point (240, 80) becomes (0.5, 0.75).
    const float x = p.x / win.width, y = (win.height - p.y) / win.height;
    // Phase 0 is down and 2 is up; a pass in between makes the down be handled before the up.
    ASSERT_TRUE(inject::pushFinger(0, 1, x, y));
    harness.step(1);
    ASSERT_TRUE(inject::pushFinger(2, 1, x, y));
    harness.step(2);
  }

  // The store as written to its file.
  Store flushedStore() {
    // The store is flushed and saving awaited before the file is read, so the parsed values are
    // the ones on disk.
    sg2d::SGUserDefault::sharedUserDefault()->flush();
    EXPECT_TRUE(sg2d::sgSaveEverything(corvane::apptest::kSaveWait));
    std::ifstream in(harness.storeFile());
    std::stringstream text;
    text << in.rdbuf();
    Store values;
    EXPECT_TRUE(sg2d::SGUserDefault::parse(text.str(), values)) << harness.storeFile();
    return values;
  }
  static bool sameValue(const sg2d::SGUserDefault::Value& a, const sg2d::SGUserDefault::Value& b) {
    // Every field is compared whatever the type, so two values differ if any member differs.
    return a.type == b.type && a.b == b.b && a.i == b.i && a.f == b.f && a.d == b.d && a.s == b.s;
  }
  static std::vector<std::string> changedKeys(const Store& before, const Store& after) {
    // Keys that are new or changed in `after` come first, in key order, then keys only present in
    // `before`.
    std::vector<std::string> changed;
    for (const auto& [key, value] : after) {
      const auto it = before.find(key);
      if (it == before.end() || !sameValue(it->second, value)) changed.push_back(key);
    }
    for (const auto& [key, value] : before)
      if (after.count(key) == 0) changed.push_back(key);
    return changed;
  }

  // RGBA bytes of a rectangle of the last frame (x, y from the bottom left, in pixels).
  static std::vector<std::uint8_t> readBack(int x, int y, int w, int h) {
    sg2d::SGEGLView* view = sg2d::SGEGLView::sharedOpenGLView();
    view->makeCurrent();
    return view->readPixels(x, y, w, h);
  }

  AppHarness harness;
  std::string startError;
  std::vector<std::string> sounds;
  sg2d::SGScene* mainMenu = nullptr;
};

// Launches or skips: without GL the test skips, except in CI (CI=true) where it fails.
#define CHECK_STARTED(started)                                                                        \
  do {                                                                                                \
    if (!(started)) {                                                                                 \
      if (::corvane::apptest::glRequired()) FAIL() << "no window (required when CI=true): " << startError; \
      GTEST_SKIP() << "no window on this machine: " << startError;                                    \
    }                                                                                                 \
  } while (0)
// These expand to a return when skipping or failing, so they belong only in a test body, never in
// a helper that returns a value.
#define START_ON(...) CHECK_STARTED(startOn(__VA_ARGS__))
#define START_WITH(...) CHECK_STARTED(startWith(__VA_ARGS__))

}  // namespace settings_test
