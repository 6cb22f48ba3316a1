// Shared set-up of the front end's GL tests: the headless target as the window (one point per pixel), a fresh
// director on a stepped clock running an empty scene, a private user-defaults store, the built bundle, and
// touches and keys delivered the way the platform delivers them.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "KelMenu.h"
#include "SGAutoreleasePool.h"
#include "SGDirector.h"
#include "SGFileKeeper.h"
#include "SGGLStateCache.h"
#include "SGKeyDispatchers.h"
#include "SGScene.h"
#include "SGTouch.h"
#include "SGUserDefault.h"
#include "SceneFactory.h"
#include "app_paths.h"
#include "director_harness.h"
#include "gl_fixture.h"
#include "platform_profile.h"

namespace frontend_test {

using Pixel = std::array<std::uint8_t, 4>;

class FrontendGLTest : public corvane::glfixture::GLTest, public corvane::glfixture::DirectorHarness {
 protected:
  std::pair<int, int> targetSize() const override { return {480, 320}; }

  void SetUp() override {
    GLTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    char tmpl[] = "/tmp/frontend_gl_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    sg2d::SGUserDefault::setStoreFilePath(root_ + "/store.txt");
    setBundleDir(nullptr);  // the built bundle
    PlatformProfile::getInstance().setAppId(2);
    PlatformProfile::getInstance().setTitleId(2);
    sg2d::glStateInvalidateCache();
    startDirector(width(), height());
    if (HasFatalFailure()) return;
    scene = sg2d::SGScene::create();
    director->runWithScene(scene);
    frame(0);
  }

  void TearDown() override {
    KelMenu::setSoundPlayer(nullptr);
    for (int id = 0; id <= 30; ++id) SceneFactory::installScene(id, nullptr);
    SceneFactory::installScene(kSceneControllerRemap, nullptr);
    releaseKept();
    stopDirector();
    sg2d::SGPoolManager::sharedPoolManager()->pop();
    sg2d::sgSaveEverything(std::chrono::seconds(30));  // a save in flight would put a file back as the folder goes
    std::error_code ignored;
    if (!root_.empty()) std::filesystem::remove_all(root_, ignored);
    GLTest::TearDown();
  }

  int width() const { return targetSize().first; }
  int height() const { return targetSize().second; }
  void frame(double dt = 1.0 / 60) { DirectorHarness::frame(dt); }
  Pixel at(int x, int y) { return target().pixel(x, y); }

  // A finger at (x, y) in GL points (y up), as the touch the dispatcher hands on.
  sg2d::SGTouch* touchAt(float x, float y) {
    auto* touch = new sg2d::SGTouch();
    touch->autorelease();
    touch->setTouchInfo(++touchIds_, x, float(height()) - y);
    return touch;
  }
  // A whole tap on a menu: began, then ended when claimed.
  static bool tap(KelMenu* menu, sg2d::SGTouch* touch) {
    if (!menu->onTouchBegan(touch, nullptr)) return false;
    menu->onTouchEnded(touch, nullptr);
    return true;
  }
  void pressKey(int code) {
    director->getKeyboardDispatcher()->dispatchKeyboardEvent(code, true, nullptr);
    director->getKeyboardDispatcher()->dispatchKeyboardEvent(code, false, nullptr);
  }

  sg2d::SGScene* scene = nullptr;
  std::string root_;

 private:
  int touchIds_ = 0;
};

inline ::testing::AssertionResult sameColour(const Pixel& p, std::uint8_t r, std::uint8_t g, std::uint8_t b,
                                             int tolerance = 2) {
  if (std::abs(p[0] - r) <= tolerance && std::abs(p[1] - g) <= tolerance && std::abs(p[2] - b) <= tolerance)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "pixel (" << int(p[0]) << ", " << int(p[1]) << ", " << int(p[2])
                                       << ") expected (" << int(r) << ", " << int(g) << ", " << int(b) << ")";
}

}  // namespace frontend_test
