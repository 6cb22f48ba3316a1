// What the menu-flow tests share: the running screen by type, taps on a node's centre pushed as real mouse
// events, and stepping until something holds.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

#include "SGArray.h"
#include "SGDirector.h"
#include "SGEventPump.h"
#include "SGLayer.h"
#include "SGScene.h"
#include "SGTransition.h"
#include "SceneFactory.h"
#include "app_harness.h"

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

// A screen the main menu's id gives in these tests, where the main menu is not under test.
class MainMenuStandIn : public sg2d::SGLayer {
 public:
  static sg2d::SGScene* scene() {
    auto* layer = new MainMenuStandIn();
    layer->init();
    layer->autorelease();
    sg2d::SGScene* scene = sg2d::SGScene::create();
    scene->addChild(layer);
    return scene;
  }
};

inline void installMainMenuStandIn() {
  SceneFactory::installScene(kSceneMainMenu, [] { return MainMenuStandIn::scene(); });
}

}  // namespace menutest
