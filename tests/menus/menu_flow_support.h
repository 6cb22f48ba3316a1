// What the menu-flow tests share: the running screen by type, taps on a node's centre pushed as real mouse
// events, stepping until something holds, and the fixture that owns the launched application.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "AppBridge.h"
#include "GameManager.h"
#include "HostLink.h"
#include "KelLayer.h"
#include "InGameScenes.h"
#include "MenuScenes.h"
#include "SGArray.h"
#include "SGDirector.h"
#include "SGEventPump.h"
#include "SGLayer.h"
#include "SGScene.h"
#include "SGTransition.h"
#include "SceneFactory.h"
#include "app_harness.h"
#include "title_hooks.h"

namespace menutest {

// The layer of type T on the running scene (not during a transition), or null.
template <class T>
T* runningLayer() {
  sg2d::SGScene* scene = sg2d::SGDirector::sharedDirector()->getRunningScene();
  if (scene == nullptr || dynamic_cast<sg2d::SGTransitionScene*>(scene) != nullptr) return nullptr;
  sg2d::SGArray* children = scene->getChildren();
  if (children == nullptr) return nullptr;
  for (unsigned i = 0; i < children->count(); ++i)
    if (auto* layer = dynamic_cast<T*>(static_cast<sg2d::SGNode*>(children->objectAtIndex(i)))) return layer;
  return nullptr;
}

// Steps (with a short real pause, so the emulation thread gets on) until the condition holds; false when
// it never did within the frames.
inline bool stepUntil(corvane::apptest::AppHarness& harness, const std::function<bool()>& condition,
                      int frames = 1200) {
  for (int i = 0; i < frames; ++i) {
    if (condition()) return true;
    harness.step();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return condition();
}

// A press and release of the left button at a point in GL coordinates (origin bottom left).
inline void tapPoint(corvane::apptest::AppHarness& harness, sg2d::SGPoint gl) {
  const float height = sg2d::SGDirector::sharedDirector()->getWinSize().height;
  const int x = int(gl.x), y = int(height - gl.y);
  sg2d::sg_event_injection::pushMouseButton(true, 1, x, y);
  harness.step();
  sg2d::sg_event_injection::pushMouseButton(false, 1, x, y);
  harness.step();
}

// A tap on the centre of the node as drawn.
inline void tapNode(corvane::apptest::AppHarness& harness, sg2d::SGNode* node) {
  ASSERT_NE(node, nullptr);
  const sg2d::SGSize size = node->getContentSize();
  tapPoint(harness, node->convertToWorldSpace(sg2d::SGPoint(size.width / 2, size.height / 2)));
}

// The application launched (at the backgrounds' own size unless told otherwise) with the host link, the in-game
// and the menu scenes installed, and its first scene running. False when there is no window: a failure where
// GL is required.
inline bool startApp(corvane::apptest::AppHarness& harness, std::function<sg2d::SGScene*()> first, int width = 1280,
                     int height = 720, const std::string& bundle = {}) {
  installGameManagerHostLink();
  InGameScenes::install();
  MenuScenes::install();
  corvane::apptest::AppHarness::Options options;
  options.width = width;
  options.height = height;
  options.bundleDir = bundle;
  options.firstScene = std::move(first);
  std::string error;
  if (!harness.start(options, &error)) {
    if (corvane::apptest::glRequired()) ADD_FAILURE() << error;
    return false;
  }
  harness.step(2);
  return true;
}

// The title's hooks and its ROM set booted, as the application's start does; false when the set did not boot.
inline bool bootTitle() {
  installGameManagerTitleHooks(*GameManager::getInstance());
  return SceneFactory::bootTitleRomSet();
}

// Where the screens put their back button (the top right corner), in GL coordinates.
inline sg2d::SGPoint backButtonPoint(KelLayer* layer) {
  const float W = layer->getBackgroundWidth(), H = layer->getBackgroundHeight();
  return layer->getBackground()->convertToWorldSpace(sg2d::SGPoint(W - W / 14.5f, H - H / 9.8f));
}

// A test over the application in the harness: what it launched is finished at the end (the main loop must end
// cleanly) and the host link goes with it.
class AppTest : public ::testing::Test {
 protected:
  void TearDown() override {
    if (started_) {
      EXPECT_EQ(harness_.finish(), 0);
    }
    installEmulationHostLink({});
  }

  corvane::apptest::AppHarness harness_;
  bool started_ = false;
};

}  // namespace menutest
