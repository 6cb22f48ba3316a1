// The front-end base layer: keys through the players' bindings, the focus map, the attached list, the
// background's units and the refusal of a missing scene.
#include <string>
#include <vector>

#include "KelLayer.h"
#include "KelMenu.h"
#include "ControllersManager.h"
#include "KeyBindings.h"
#include "SGLabelTTF.h"
#include "StringsLoader.h"
#include "SGArray.h"
#include "SGMenuItem.h"
#include "SGSprite.h"
#include "frontend_assets.h"
#include "frontend_gl_support.h"

namespace frontend_test {
namespace {

using Log = std::vector<std::string>;

// Records what the key handling asks for, then does it.
class RecordingLayer : public KelLayer {
 public:
  static RecordingLayer* make() {
    auto* layer = new RecordingLayer();
    layer->init();
    layer->autorelease();
    return layer;
  }
  void moveFocusUp() override { log.push_back("up"), KelLayer::moveFocusUp(); }
  void moveFocusDown() override { log.push_back("down"), KelLayer::moveFocusDown(); }
  void moveFocusLeft() override { log.push_back("left"), KelLayer::moveFocusLeft(); }
  void moveFocusRight() override { log.push_back("right"), KelLayer::moveFocusRight(); }
  void activateFocused() override { log.push_back("activate"), KelLayer::activateFocused(); }
  void onBackKey() override { log.push_back("back"), KelLayer::onBackKey(); }
  void clicked(sg2d::SGObject* sender) { log.push_back(names[sender] + ":activated"); }
  Log log;
  std::map<sg2d::SGObject*, std::string> names;
};

// An item that writes select and unselect into its layer's log.
class Item : public sg2d::SGMenuItem {
 public:
  static Item* make(RecordingLayer* layer, const std::string& name) {
    auto* item = new Item();
    item->initWithTarget(layer, menu_selector(RecordingLayer::clicked));
    item->setContentSize(sg2d::SGSize(40, 20));
    item->layer_ = layer;
    layer->names[item] = name;
    item->autorelease();
    return item;
  }
  void select() override {
    layer_->log.push_back(layer_->names[this] + ":select");
    SGMenuItem::select();
  }
  void unselect() override {
    layer_->log.push_back(layer_->names[this] + ":unselect");
    SGMenuItem::unselect();
  }

 private:
  RecordingLayer* layer_ = nullptr;
};

// Key codes bound per player: player 1 has 1..8, player 2 has 11..18 (up, down, left, right, A, C, pause, D).
constexpr int kBits[] = {KeyBindings::kUp, KeyBindings::kDown,  KeyBindings::kLeft,  KeyBindings::kRight,
                         KeyBindings::kA,  KeyBindings::kC,     KeyBindings::kPause, KeyBindings::kD};

class KelLayerTest : public FrontendGLTest {
 protected:
  void SetUp() override {
    FrontendGLTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    KeyBindings& bindings = KeyBindings::getInstance();
    bindings.loadBindings();
    for (int p = 0; p < 2; ++p)
      for (int i = 0; i < 8; ++i) ASSERT_TRUE(bindings.setBinding(p, KeyBindings::kKindKeyboard, kBits[i], 10 * p + i + 1));
    layer = RecordingLayer::make();
    scene->addChild(layer);
    frame();  // entered without a transition: navigation still comes on
    ASSERT_TRUE(layer->isNavigationEnabled());
  }
  void players(int n) { sg2d::SGUserDefault::sharedUserDefault()->setIntegerForKey("nb_simultaneous_players", n); }
  RecordingLayer* layer = nullptr;
};

TEST_F(KelLayerTest, KeysMapThroughTheBindingsOfEachPlayer) {
  struct Case {
    const char* what;
    int players;
    int code;
    std::function<void()> bind;
    Log expected;
    int lastPlayer;
  };
  const Case cases[] = {
      {"player 1 up", 1, 1, nullptr, {"up"}, 0},
      {"player 1 down, left, right", 1, 2, nullptr, {"down"}, 0},
      {"player 1 C activates", 1, 6, nullptr, {"activate"}, 0},
      {"player 1 D goes back", 1, 8, nullptr, {"back"}, 0},
      {"player 2 alone is not read with one player", 1, 11, nullptr, {}, -1},
      {"player-2-only binding with two players", 2, 11, nullptr, {"up"}, 1},
      {"A wins over pause of the same player", 1, 77,
       [] {
         KeyBindings::getInstance().setBinding(0, KeyBindings::kKindKeyboard, KeyBindings::kPause, 77);
         KeyBindings::getInstance().setBinding(0, KeyBindings::kKindKeyboard, KeyBindings::kA, 77);
       },
       {"activate"}, 0},
      {"a stored count beyond the two players reads player 2 only", 9, 17, nullptr, {"back"}, 1},
      {"a count below one reads player 1", -3, 1, nullptr, {"up"}, 0},
      {"an unbound code", 2, 999, nullptr, {}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    players(c.players);
    if (c.bind) c.bind();
    layer->log.clear();
    pressKey(c.code);  // press and release: only the press acts
    EXPECT_EQ(layer->log, c.expected);
    EXPECT_EQ(layer->getLastInputPlayer(), c.lastPlayer);
  }
}

TEST_F(KelLayerTest, FocusRegistrationAndMovesBetweenNeighbours) {
  Item* a = Item::make(layer, "a");
  Item* b = Item::make(layer, "b");
  Item* c = Item::make(layer, "c");
  layer->registerFocusNode(a, {nullptr, nullptr, nullptr, b}, false);  // the first one takes the focus
  layer->registerFocusNode(b, {nullptr, c, a, nullptr}, false);
  EXPECT_EQ(layer->getFocusedNode(), a);
  EXPECT_EQ(layer->log, (Log{"a:select"}));
  layer->log.clear();
  pressKey(2);  // down: a -> b
  pressKey(4);  // right: b -> c, which is not registered: selected, but no focus remains
  pressKey(2);  // nothing focused, nothing moves
  EXPECT_EQ(layer->log, (Log{"down", "a:unselect", "b:select", "right", "b:unselect", "c:select", "down"}));
  EXPECT_EQ(layer->getFocusedNode(), nullptr);
  EXPECT_TRUE(layer->focusNode(b));
  EXPECT_FALSE(layer->focusNode(c));
  layer->log.clear();
  pressKey(5);  // A on b
  EXPECT_EQ(layer->log, (Log{"activate", "b:activated"}));
  // Registering again with makeCurrent moves the focus; unregistering it falls back to the lowest pointer.
  layer->registerFocusNode(a, {}, true);
  EXPECT_EQ(layer->getFocusedNode(), a);
  layer->unregisterFocusNode(a);
  EXPECT_EQ(layer->getFocusedNode(), b);
  layer->unregisterFocusNode(b);
  EXPECT_EQ(layer->getFocusedNode(), nullptr);
}

TEST_F(KelLayerTest, OnlyMenuItemsAreSelectedOrActivated) {
  // A plain node in the focus map: keys move to it and away without treating it as an item.
  auto* plain = sg2d::SGNode::create();
  Item* item = Item::make(layer, "item");
  layer->registerFocusNode(plain, {nullptr, item, nullptr, nullptr}, true);
  layer->registerFocusNode(item, {plain, nullptr, nullptr, nullptr}, false);
  layer->log.clear();
  pressKey(5);  // activate on the plain node: nothing is activated
  pressKey(4);  // right to the item
  pressKey(3);  // left back to the plain node
  EXPECT_EQ(layer->log, (Log{"activate", "right", "item:select", "left", "item:unselect"}));
}

TEST_F(KelLayerTest, RemovingTheFocusedNodeTakesItOutOfNavigation) {
  ASSERT_NO_FATAL_FAILURE(layer->setBackground("menu_ppal"));
  Item* a = Item::make(layer, "a");
  Item* b = Item::make(layer, "b");
  layer->addToBackground(a);
  layer->addToBackground(b);
  layer->registerFocusNode(a, {nullptr, nullptr, nullptr, b}, true);
  layer->registerFocusNode(b, {nullptr, nullptr, a, nullptr}, false);
  layer->removeFromBackground(b);
  frame();  // the autorelease pool empties: b would be gone if navigation still pointed at it
  EXPECT_FALSE(layer->isFocusRegistered(b));
  layer->log.clear();
  pressKey(2);  // a's down neighbour was b: cleared, so nothing happens
  pressKey(5);
  EXPECT_EQ(layer->log, (Log{"down", "activate", "a:activated"}));
  // The focused node itself: the focus moves to what is left (nothing).
  layer->removeFromBackground(a);
  frame();
  EXPECT_EQ(layer->getFocusedNode(), nullptr);
  EXPECT_EQ(layer->focusCount(), 0u);
  for (int code = 1; code <= 6; ++code) pressKey(code);
}

TEST_F(KelLayerTest, AttachedListsScrollByDirection) {
  ASSERT_NO_FATAL_FAILURE(layer->setBackground("menu_ppal"));
  struct Case {
    bool horizontal;
    std::vector<int> keys;
    Log selections;  // the selected item after each key
  };
  const Case cases[] = {
      {false, {2, 1, 1, 2}, {"0", "2", "1", "2"}},  // down from nothing: first; up: wraps to the last
      {false, {1}, {"2"}},                          // up from nothing: the last
      {false, {3, 4}, {"-", "-"}},                  // left and right leave a vertical list alone
      {true, {3, 3, 4, 4}, {"0", "1", "0", "2"}},   // left is the next item
      {true, {1, 2}, {"-", "-"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.horizontal ? "horizontal" : "vertical");
    std::vector<sg2d::SGMenuItem*> items;
    for (int i = 0; i < 3; ++i) {
      items.push_back(Item::make(layer, std::to_string(i)));
      items.back()->setPosition(sg2d::SGPoint(0, -30.f * i));
    }
    KelMenu* menu = KelMenu::createWithItems(c.horizontal, items);
    layer->addToBackground(menu);
    ASSERT_EQ(layer->getAttachedList(), menu);
    Log seen;
    for (int key : c.keys) {
      pressKey(key);
      seen.push_back(menu->getSelectedItem() ? layer->names[menu->getSelectedItem()] : "-");
    }
    EXPECT_EQ(seen, c.selections);
    layer->removeFromBackground(menu);
    EXPECT_EQ(layer->getAttachedList(), nullptr);
    frame();
    pressKey(2);  // no list left to scroll
  }
}

TEST_F(KelLayerTest, ActivateRunsTheFocusedItemThenTheListSelection) {
  ASSERT_NO_FATAL_FAILURE(layer->setBackground("menu_ppal"));
  std::vector<std::string> sounds;
  KelMenu::setSoundPlayer([&](const std::string& s) { sounds.push_back(s); });
  Item* focused = Item::make(layer, "focused");
  Item* listed = Item::make(layer, "listed");
  layer->registerFocusNode(focused, {}, true);
  KelMenu* menu = KelMenu::createWithItems(false, {listed});
  layer->addToBackground(menu);
  pressKey(2);  // selects the list's only item
  layer->log.clear();
  pressKey(5);
  EXPECT_EQ(layer->log, (Log{"activate", "focused:activated", "listed:activated"}));
  EXPECT_EQ(sounds, (std::vector<std::string>{"selectEffect.mp3"}));
}

TEST_F(KelLayerTest, BackgroundUnitsAndItsSignatureOnScreen) {
  layer->setBackground("menu_ppal");
  ASSERT_NE(layer->getBackground(), nullptr);
  EXPECT_FLOAT_EQ(layer->getBackgroundWidth(), 1280.f);
  EXPECT_FLOAT_EQ(layer->getBackgroundHeight(), 720.f);
  // 1280 x 720 in 480 x 320: scale 0.375, 270 high, bands of 25 above and below.
  EXPECT_FLOAT_EQ(layer->getBackground()->getScale(), 0.375f);
  auto* child = keep(sg2d::SGNode::create());
  layer->addToBackgroundAt(child, 640, 360);
  EXPECT_EQ(child->getParent(), layer->getBackground());
  frame();
  const auto sig = frontend_assets::backgroundColour(0);
  EXPECT_TRUE(sameColour(at(10, 35), sig.r, sig.g, sig.b));  // inside the 45-point floor
  EXPECT_TRUE(sameColour(at(10, 10), 0, 0, 0));               // the band below
  // Another screen's background shows another colour in the same place.
  layer->setBackground("cn_bg_settings");
  frame();
  const auto other = frontend_assets::backgroundColour(7);
  EXPECT_TRUE(sameColour(at(10, 35), other.r, other.g, other.b));
  EXPECT_EQ(child->getParent(), nullptr);  // the old background went with its children
}

TEST_F(KelLayerTest, NullScenesAreRefusedAndTheScreenStays) {
  EXPECT_FALSE(layer->replaceScene(SceneFactory::createScene(kSceneId10)));
  EXPECT_FALSE(layer->pushScene(SceneFactory::createScene(kSceneId21)));
  frame();
  EXPECT_EQ(director->getRunningScene(), scene);
  EXPECT_EQ(director->getSceneStackCount(), 1u);
  // Back on the first screen: nothing to pop, and the director keeps running.
  pressKey(7);
  frame();
  EXPECT_EQ(director->getRunningScene(), scene);
  // With a screen below it, back returns there.
  auto* next = sg2d::SGScene::create();
  EXPECT_TRUE(layer->pushScene(next));
  frame();
  EXPECT_EQ(director->getRunningScene(), next);
  layer->onBackKey();
  frame();
  EXPECT_EQ(director->getRunningScene(), scene);
}

TEST_F(KelLayerTest, NavigationFollowsTheStage) {
  auto* dispatcherDelegates = director->getKeyboardDispatcher()->getDelegates();
  auto registered = [&] {
    for (unsigned i = 0; i < dispatcherDelegates->count(); ++i) {
      auto* handler = dynamic_cast<sg2d::SGKeyboardHandler*>(dispatcherDelegates->objectAtIndex(i));
      if (handler && handler->getDelegate() == static_cast<sg2d::SGKeyboardDelegate*>(layer)) return true;
    }
    return false;
  };
  EXPECT_TRUE(registered());
  layer->retain();
  layer->removeFromParentWithCleanup(true);
  frame();
  EXPECT_FALSE(layer->isNavigationEnabled());
  EXPECT_FALSE(registered());
  layer->log.clear();
  pressKey(1);
  EXPECT_TRUE(layer->log.empty());
  layer->release();
}

TEST_F(KelLayerTest, ButtonFactoriesAndTheirStatesOnScreen) {
  layer->setBackground("menu_ppal");
  StringsLoader::getInstance().loadLanguage(1);
  layer->setLabelFont("Thonburi", 16);
  // The coloured label takes 0xBBGGRR: 0x0000FF is red.
  sg2d::SGMenuItemSprite* start = layer->createColouredLabelledButtonAt(
      menu_selector(RecordingLayer::clicked), "btn_start", "select", 0x0000FF, 640, 360);
  ASSERT_NE(start, nullptr);
  auto* label = dynamic_cast<sg2d::SGLabelTTF*>(start->getChildByTag(KelLayer::kButtonLabelTag));
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(std::string(label->getString()), StringsLoader::getInstance().getString("select"));
  EXPECT_EQ(label->getColor().r, 255);
  EXPECT_EQ(label->getColor().b, 0);
  EXPECT_FLOAT_EQ(label->getPosition().x, 128.f);  // centred on the 256 x 88 item
  EXPECT_FLOAT_EQ(label->getPosition().y, 44.f);
  // No image: no label either.
  sg2d::SGMenuItemSprite* none = layer->createLabelledButtonAt(layer, nullptr, "no_such_button", "select", 0, 0);
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(none->getChildByTag(KelLayer::kButtonLabelTag), nullptr);
  // A fitted label is held to 0.85 of the width.
  sg2d::SGLabelTTF* fitted = layer->createFittedLabelAt("desc_main_mission", 10, 10, 300, 200);
  EXPECT_LE(fitted->getContentSize().width, 0.85f * 300);
  EXPECT_LT(fitted->getFontSize(), 16.f);

  // Each state of the button shows its own colour at (w / 6, h / 2) of the item.
  sg2d::SGMenuItemSprite* back = layer->createButtonAt(menu_selector(RecordingLayer::clicked), "btn_back", 200, 200);
  auto* menu = KelMenu::createWithItems(false, {back});
  menu->setPosition(sg2d::SGPoint(0, 0));
  layer->addToBackground(menu);
  auto colourOnScreen = [&] {
    frame();
    const sg2d::SGPoint p = back->convertToWorldSpace(sg2d::SGPoint(96.f / 6, 48.f));
    return at(int(p.x), int(p.y));
  };
  const int backIndex = 2;  // "btn_back" in the pack's button list
  for (int state = 0; state < 3; ++state) {
    SCOPED_TRACE(state);
    back->unselect();
    back->setEnabled(state != 2);
    if (state == 1) back->select();
    const auto c = frontend_assets::buttonColour(backIndex, state);
    EXPECT_TRUE(sameColour(colourOnScreen(), c.r, c.g, c.b));
  }
}

TEST_F(KelLayerTest, ControllerHintsOnlyForTheirController) {
  layer->setBackground("menu_ppal");
  const unsigned before = layer->getBackground()->getChildrenCount();
  // This build always runs with controller kind 1, which shows no hints.
  ControllersManager::getInstance()->setController(9, true);
  ASSERT_EQ(ControllersManager::getInstance()->getControllerKind(), 1);
  layer->addControllerHints(100, 100);
  EXPECT_EQ(layer->getBackground()->getChildrenCount(), before);
}

}  // namespace
}  // namespace frontend_test
