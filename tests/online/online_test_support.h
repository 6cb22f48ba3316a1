// Shared set-up of the online screens' tests: the headless GL target with a fresh director, a private
// Documents folder with the title's achievements, the achievements service over a local store there, and
// helpers to tap an item and to find the screen on stage.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "Achievement.h"
#include "GameCenter.h"
#include "LocalGameService.h"
#include "SGArray.h"
#include "SGDirector.h"
#include "SGMenu.h"
#include "SGMenuItem.h"
#include "SGScene.h"
#include "SocialManager.h"
#include "app_paths.h"
#include "frontend_gl_support.h"
#include "match_bridge.h"

namespace online_test {

class OnlineGLTest : public frontend_test::FrontendGLTest {
 protected:
  void SetUp() override {
    FrontendGLTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    std::filesystem::create_directories(root_ + "/Documents");
    setDocumentsDir((root_ + "/Documents/").c_str());
    Achievement::buildList();
    SocialManager::setAchievementSinkForTesting([](const std::string&, float) {});
    service_ = std::make_shared<LocalGameService>(LocalGameService::defaultStorePath(),
                                                  &Achievement::catalogueDescriptions, nullptr);
    GameCenter::installSharedInstance(std::make_unique<GameCenter>(service_, 1));
    drain();
    keep(scene);
  }
  void TearDown() override {
    if (sg2d::SGDirector::hasSharedDirector()) GameCenter::sharedInstance().dismissModalView();
    drain();
    GameCenter::installSharedInstance(nullptr);
    service_.reset();
    SocialManager::setAchievementSinkForTesting(nullptr);
    Achievement::clearList();
    setDocumentsDir(nullptr);
    FrontendGLTest::TearDown();
  }

  // The UI thread's queued work (service completions, reports), then a frame.
  void drain() {
    for (int i = 0; i < 16; ++i) runQueuedUiRequests();
  }
  void settle(int frames = 3) {
    for (int i = 0; i < frames; ++i) {
      drain();
      frame();
    }
  }

  // Runs a scene as the director's running scene and gives its layer of type T.
  template <class T>
  T* show(sg2d::SGScene* next) {
    EXPECT_NE(next, nullptr);
    if (next == nullptr) return nullptr;
    director->replaceScene(next);
    settle();
    return layerOf<T>(director->getRunningScene());
  }
  template <class T>
  static T* layerOf(sg2d::SGScene* s) {
    if (s == nullptr || s->getChildren() == nullptr) return nullptr;
    for (unsigned i = 0; i < s->getChildren()->count(); ++i)
      if (auto* layer = dynamic_cast<T*>(static_cast<sg2d::SGNode*>(s->getChildren()->objectAtIndex(i)))) return layer;
    return nullptr;
  }
  template <class T>
  T* running() {
    return layerOf<T>(director->getRunningScene());
  }

  // A tap on a menu item where it stands on screen.
  void tapItem(sg2d::SGMenu* menu, sg2d::SGMenuItem* item) {
    ASSERT_NE(menu, nullptr);
    ASSERT_NE(item, nullptr);
    const sg2d::SGPoint p = item->getParent()->convertToWorldSpace(item->getPosition());
    sg2d::SGTouch* touch = touchAt(p.x, p.y);
    ASSERT_TRUE(menu->onTouchBegan(touch, nullptr)) << "nothing under the tap at " << p.x << ", " << p.y;
    menu->onTouchEnded(touch, nullptr);
  }
  // A stand-in main menu: a scene the factory gives for id 3, counted.
  sg2d::SGScene* installMainMenu() {
    mainMenu_ = keep(sg2d::SGScene::create());
    SceneFactory::installScene(kSceneMainMenu, [this] {
      ++mainMenus_;
      return mainMenu_;
    });
    return mainMenu_;
  }

  std::shared_ptr<LocalGameService> service_;
  sg2d::SGScene* mainMenu_ = nullptr;
  int mainMenus_ = 0;
};

}  // namespace online_test
