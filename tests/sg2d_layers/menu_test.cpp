/*
 * Checks SGMenu end to end: how its align methods place children, its defaults and touch-handler
 * registration, and how it picks, tracks and activates items for touches. The MenuViewTest fixture
 * runs a real director and scene, turns tap and finger calls into SDL finger events, and moves the
 * clock only through frame. LoggingItem writes select and unselect into the shared Receiver log,
 * and Receiver adds activated, so each test compares one ordered log. WatchingLayer sits beside
 * the menus and records which touches fall through to it.
 */
#include <cmath>
#include <limits>

#include "SGArray.h"
#include "SGLayer.h"
#include "SGValues.h"
#include "menus_test_support.h"

namespace sg2d::test {
namespace {

using MenuTest = MenuViewTest;

// A layer below the menus that notes which touches reach it.
class WatchingLayer : public SGLayer {
public:
    // Calls init before setting the touch mode, priority and enabled flag, then autoreleases the
    // layer, so the scene that takes it through addChild keeps it alive. The mode decides which of
    // the two overrides below is called.
    static WatchingLayer* make(Log* log, int mode, int priority = 0) {
        auto* layer = new WatchingLayer();
        layer->init();
        layer->m_log = log;
        layer->setTouchMode(mode);
        layer->setTouchPriority(priority);
        layer->setTouchEnabled(true);
        layer->autorelease();
        return layer;
    }
    // Returning true claims the touch in one-by-one mode, so a test can see that a lower-priority
    // layer got a touch the menu refused.
    bool onTouchBegan(SGTouch*, SGEvent*) override {
        m_log->push_back("layer:began");
        return true;
    }
    void onTouchesBegan(SGSet*, SGEvent*) override { m_log->push_back("layer:touchesBegan"); }

private:
    // Not owned: it points at a Log local to the test, which outlives every tap made in that test.
    Log* m_log = nullptr;
};

// ---- layouts

struct LayoutCase {
    const char* name;
    // One child per size; even indices become SGMenuItem and odd ones plain SGNode, so every case
    // also shows that layout moves any child, not only items.
    std::vector<SGSize> sizes;
    std::function<void(SGMenu*)> align;
    // One position per child, checked in child order; untouched marks a child that the align call
    // must leave where it was.
    std::vector<SGPoint> expected;
    std::vector<float> scales = {};  // per child; 1 when missing
};

// Worked through the first cases: children 40 and 60 high stack to 100, so with padding 0 the top
// is at 50 and the centres land at 50 − 20 = 30 and 30 − 20 − 30 = −20. The default call gives
// 32.5 and −22.5, which is the same stack with 5 between the items (105 high, top at 52.5).
// Horizontally, 20 + 40 + 5 = 65 wide puts the first centre at −32.5 + 10 = −22.5.
TEST_F(MenuTest, LayoutExamples) {
    // Every child starts here, so an unmoved child can be told apart from one placed at a real
    // position.
    const SGPoint untouched(-999, -999);
    // In columns 2, 1 each row's x splits the 480-wide window into count + 1 parts (160 apart,
    // then 240), and the grid's 95-unit height halves to a whole 47, so the 30-high child lands at
    // 47 − 15 = 32. In rows 2, 1 the first column's centre is its left edge at −115 plus half its
    // 100 width, −65.
    const std::vector<LayoutCase> cases = {
        {"vertical, 40 and 60 high", {{10, 40}, {10, 60}}, [](SGMenu* m) { m->alignItemsVertically(); },
         {{0, 32.5f}, {0, -22.5f}}},
        {"vertical, padding 0", {{10, 40}, {10, 60}}, [](SGMenu* m) { m->alignItemsVerticallyWithPadding(0); },
         {{0, 30}, {0, -20}}},
        {"horizontal, 20 and 40 wide", {{20, 5}, {40, 5}}, [](SGMenu* m) { m->alignItemsHorizontally(); },
         {{-22.5f, 0}, {12.5f, 0}}},
        {"horizontal, padding 12", {{20, 5}, {40, 5}}, [](SGMenu* m) { m->alignItemsHorizontallyWithPadding(12); },
         {{-26, 0}, {16, 0}}},
        // Items take the room their scale gives them.
        {"vertical, the second item scaled by 2", {{10, 40}, {10, 60}}, [](SGMenu* m) { m->alignItemsVertically(); },
         {{0, 62.5f}, {0, -22.5f}}, {1, 2}},
        {"horizontal, the first item scaled by 0.5", {{20, 5}, {40, 5}},
         [](SGMenu* m) { m->alignItemsHorizontally(); }, {{-22.5f, 0}, {7.5f, 0}}, {0.5f, 1}},
        {"columns 2, 1", {{1, 30}, {1, 40}, {1, 50}}, [](SGMenu* m) { m->alignItemsInColumns(2, 1, 0); },
         {{-80, 32}, {80, 27}, {0, -23}}},
        {"rows 2, 1", {{100, 30}, {80, 40}, {120, 50}}, [](SGMenu* m) { m->alignItemsInRows(2, 1, 0); },
         {{-65, -85}, {-65, -125}, {50, -110}}},
        // Counts that do not cover the children: the rest stay where they were, empty lines are skipped.
        {"columns 1 of 3", {{1, 30}, {1, 40}, {1, 50}}, [](SGMenu* m) { m->alignItemsInColumns(1, 0); },
         {{0, 0}, untouched, untouched}},
        {"columns with empty rows", {{1, 30}, {1, 40}, {1, 50}},
         [](SGMenu* m) {
             // The array form takes its counts as SGInteger objects; the 0 and −3 entries leave no
             // row, so the places match columns 2, 1.
             SGArray* counts = SGArray::create();
             for (int c : {0, 2, 0, -3, 1}) counts->addObject(SGInteger::create(c));
             m->alignItemsInColumnsWithArray(counts);
         },
         {{-80, 32}, {80, 27}, {0, -23}}},
        {"rows 2, 1 over 2", {{100, 30}, {80, 40}}, [](SGMenu* m) { m->alignItemsInRows(2, 1, 0); },
         {{0, -85}, {0, -125}}},
        // A short last column is placed by what it holds, without widening the grid.
        {"rows 2, 5 over 3", {{100, 30}, {80, 40}, {120, 50}}, [](SGMenu* m) { m->alignItemsInRows(2, 5, 0); },
         {{0, -85}, {0, -125}, {115, -110}}},
        {"no counts", {{10, 10}}, [](SGMenu* m) { m->alignItemsInRowsWithArray(nullptr); }, {untouched}},
    };
    for (const LayoutCase& c : cases) {
        SGMenu* menu = SGMenu::create();
        std::vector<SGNode*> children;
        for (const SGSize& size : c.sizes) {
            SGNode* child = children.size() % 2 == 0 ? static_cast<SGNode*>(SGMenuItem::create()) : SGNode::create();
            child->setContentSize(size);
            child->setPosition(untouched);
            // Children beyond the scales list keep scale 1. In the scaled vertical case the second
            // item counts as 120 high, so the stack is 165 and the first centre moves to 82.5 − 20
            // = 62.5.
            if (children.size() < c.scales.size()) child->setScale(c.scales[children.size()]);
            menu->addChild(child);
            children.push_back(child);
        }
        c.align(menu);
        for (size_t i = 0; i < children.size(); ++i) {
            // All cases share one test, so the message carries the case name and child index.
            EXPECT_EQ(children[i]->getPosition(), c.expected[i]) << c.name << ", child " << i;
        }
    }
}

// The list helper keeps the given order and turns a null array into an empty vector.
TEST_F(MenuTest, LayoutListsBecomeIntegerArrays) {
    SGArray* counts = SGArray::create();
    for (int c : {3, 1, 2}) counts->addObject(SGInteger::create(c));
    EXPECT_EQ(sgArrayToUIntVector(counts), (std::vector<unsigned int>{3, 1, 2}));
    EXPECT_TRUE(sgArrayToUIntVector(nullptr).empty());
}

// ---- construction and registration

TEST_F(MenuTest, MenuIsAWindowSizedTargetedLayerAtItsCentre) {
    // createWithItems takes a nullptr-terminated list; the menu fills the 480 x 320 window, sits
    // at its centre, and gives each child its index as z order, so the second item has 1.
    SGMenu* menu = SGMenu::createWithItems(SGMenuItem::create(), SGMenuItem::create(), nullptr);
    EXPECT_EQ(menu->getPosition(), SGPoint(240, 160));
    EXPECT_EQ(menu->getContentSize(), SGSize(480, 320));
    EXPECT_EQ(menu->getTouchPriority(), kSGMenuHandlerPriority);
    EXPECT_EQ(menu->getChildrenCount(), 2u);
    EXPECT_EQ(static_cast<SGNode*>(menu->getChildren()->objectAtIndex(1))->getZOrder(), 1);
    EXPECT_TRUE(menu->isCascadeOpacityEnabled());
    // The touch handler is registered only once the menu enters the running scene, not when it is
    // created.
    EXPECT_EQ(director->getTouchDispatcher()->findHandler(menu), nullptr);
    scene->addChild(menu);
    SGTouchHandler* handler = director->getTouchDispatcher()->findHandler(menu);
    ASSERT_NE(handler, nullptr);
    EXPECT_EQ(handler->getPriority(), -128);
    // setHandlerPriority changes the priority held by the dispatcher, checked here after a frame
    // has run, while getTouchPriority still reports −128.
    menu->setHandlerPriority(-7);
    frame(0);
    EXPECT_EQ(director->getTouchDispatcher()->findHandler(menu)->getPriority(), -7);
    EXPECT_EQ(menu->getTouchPriority(), -128);
    // A null list or a null array gives an empty menu rather than failing.
    EXPECT_EQ(SGMenu::createWithItems(nullptr)->getChildrenCount(), 0u);
    EXPECT_EQ(SGMenu::createWithArray(nullptr)->getChildrenCount(), 0u);
}

// ---- touches through SDL events

TEST_F(MenuTest, MenuSwallowsATouchBeforeOrdinaryLayersSeeIt) {
    // Two layers: one all-at-once at the default priority 0, and one one-by-one at −127, just
    // after the menu's −128.
    Log layerLog;
    scene->addChild(WatchingLayer::make(&layerLog, kSGTouchesAllAtOnce));
    scene->addChild(WatchingLayer::make(&layerLog, kSGTouchesOneByOne, -127));
    addMenu({{LoggingItem::make(receiver, "A", {60, 40}), {0, 0}}});
    tap(240, 160);
    // Activation is logged after unselect, not at select.
    EXPECT_EQ(receiver->log, (Log{"A:select", "A:unselect", "A:activated"}));
    EXPECT_TRUE(layerLog.empty()) << "the menu at -128 swallowed the touch";
    tap(20, 20);  // outside every item: not claimed, the layers get it
    // The one-by-one layer at −127 claims the unclaimed touch, so the all-at-once layer logs
    // nothing.
    EXPECT_EQ(layerLog, (Log{"layer:began"}));
    EXPECT_EQ(receiver->log.size(), 3u);
}

// With no items to hit, the menu lets the touch go, so the all-at-once layer below sees it.
TEST_F(MenuTest, AnEmptyMenuClaimsNothing) {
    Log layerLog;
    scene->addChild(WatchingLayer::make(&layerLog, kSGTouchesAllAtOnce));
    scene->addChild(SGMenu::create());
    tap(240, 160);
    EXPECT_EQ(layerLog, (Log{"layer:touchesBegan"}));
}

// At x 255 both items contain the point; the menu gives the touch to the first child in its
// current order that contains it.
TEST_F(MenuTest, OverlappingItemsGoToTheEarlierChild) {
    LoggingItem* a = LoggingItem::make(receiver, "A", {60, 40});
    LoggingItem* b = LoggingItem::make(receiver, "B", {60, 40});
    SGMenu* menu = addMenu({{a, {0, 0}}, {b, {20, 0}}});
    tap(255, 160);  // inside both
    EXPECT_EQ(receiver->log, (Log{"A:select", "A:unselect", "A:activated"}));
    receiver->log.clear();
    menu->reorderChild(a, 5);  // b now comes first once the menu has been visited
    // The frame lets the menu be visited, so the new order applies before the next tap.
    frame(0);
    tap(255, 160);
    EXPECT_EQ(receiver->log, (Log{"B:select", "B:unselect", "B:activated"}));
    receiver->log.clear();
    tap(291, 160);  // b's right edge (250 + 40 + 1 rounding) is outside a
    tap(290, 160);  // edges count as inside
    // Only one B activation is logged, so the tap at 291 hit nothing and the one at 290 hit B.
    EXPECT_EQ(receiver->log, (Log{"B:select", "B:unselect", "B:activated"}));
}

// finger phase 0 is down, 1 is move and 2 is up, as tap uses them. While tracking, a move onto
// another item unselects the old one and selects the new one, and release activates whatever is
// selected then.
TEST_F(MenuTest, DragFromOneItemToAnotherAndReleaseOutside) {
    LoggingItem* a = LoggingItem::make(receiver, "A", {60, 40});
    LoggingItem* b = LoggingItem::make(receiver, "B", {60, 40});
    addMenu({{a, {-100, 0}}, {b, {100, 0}}});
    finger(0, 140, 160);
    finger(1, 150, 165);  // still over A: nothing changes
    finger(1, 340, 160);
    EXPECT_TRUE(b->isSelected());
    EXPECT_FALSE(a->isSelected());
    finger(2, 340, 160);
    EXPECT_EQ(receiver->log, (Log{"A:select", "A:unselect", "B:select", "B:unselect", "B:activated"}));
    receiver->log.clear();

    // Second round: press on A, drag to (240, 300), off every item, and release there.
    finger(0, 140, 160);
    finger(1, 240, 300);
    finger(2, 240, 300);
    EXPECT_EQ(receiver->log, (Log{"A:select", "A:unselect"})) << "released outside: nothing activated";
    receiver->log.clear();
    tap(140, 160);
    EXPECT_EQ(receiver->log.back(), "A:activated") << "the menu waits for the next touch again";
}

// Three cases that must not claim a touch: a disabled item, an invisible item, and an item whose
// menu has a hidden grandparent; each unclaimed tap reaches the all-at-once layer instead.
TEST_F(MenuTest, DisabledInvisibleAndHiddenAncestorsAreNeverHit) {
    Log layerLog;
    scene->addChild(WatchingLayer::make(&layerLog, kSGTouchesAllAtOnce));
    LoggingItem* disabled = LoggingItem::make(receiver, "disabled", {60, 40});
    LoggingItem* hidden = LoggingItem::make(receiver, "hidden", {60, 40});
    disabled->setEnabled(false);
    hidden->setVisible(false);
    addMenu({{disabled, {-100, 0}}, {hidden, {100, 0}}});

    SGNode* grandparent = SGNode::create();
    SGNode* parent = SGNode::create();
    grandparent->addChild(parent);
    scene->addChild(grandparent);
    LoggingItem* deep = LoggingItem::make(receiver, "deep", {60, 40});
    // The second argument puts the menu under parent instead of the scene; the item sits 100 above
    // the centre, at (240, 260).
    SGMenu* deepMenu = addMenu({{deep, {0, 100}}}, parent);
    grandparent->setVisible(false);

    tap(140, 160);
    tap(340, 160);
    tap(240, 260);
    EXPECT_TRUE(receiver->log.empty());
    EXPECT_EQ(layerLog.size(), 3u) << "unclaimed touches go on to the layer below";

    grandparent->setVisible(true);
    tap(240, 260);
    EXPECT_EQ(receiver->log, (Log{"deep:select", "deep:unselect", "deep:activated"}));
    // Either of invisible or disabled alone is enough to stop the menu claiming the tap.
    deepMenu->setVisible(false);
    deepMenu->setEnabled(true);
    tap(240, 260);
    deepMenu->setVisible(true);
    deepMenu->setEnabled(false);
    tap(240, 260);
    EXPECT_EQ(receiver->log.size(), 3u) << "an invisible or disabled menu claims nothing";
}

// finger's last argument is the touch id. Touch 1 presses A; touch 2 then goes down and up over B
// while the menu is still tracking touch 1.
TEST_F(MenuTest, ASecondFingerIsRefusedWhileTracking) {
    Log layerLog;
    scene->addChild(WatchingLayer::make(&layerLog, kSGTouchesAllAtOnce));
    LoggingItem* a = LoggingItem::make(receiver, "A", {60, 40});
    LoggingItem* b = LoggingItem::make(receiver, "B", {60, 40});
    addMenu({{a, {-100, 0}}, {b, {100, 0}}});
    finger(0, 140, 160, 1);
    finger(0, 340, 160, 2);
    finger(2, 340, 160, 2);
    // Touch 1 lifts over A, so A alone is activated; the menu refused touch 2's press, which
    // reached the layer as the single touchesBegan.
    finger(2, 140, 160, 1);
    EXPECT_EQ(receiver->log, (Log{"A:select", "A:unselect", "A:activated"}));
    EXPECT_EQ(layerLog, (Log{"layer:touchesBegan"}));
}

// Runs twice: round 0 removes the selected item itself, round 1 clears all the menu's children.
// Either way the menu drops its selection without calling unselect, and the later move and release
// activate nothing.
TEST_F(MenuTest, RemovingTheSelectedItemOrAllChildrenDuringATouchActivatesNothing) {
    for (int allChildren = 0; allChildren < 2; ++allChildren) {
        receiver->log.clear();
        LoggingItem* a = LoggingItem::make(receiver, "A", {60, 40});
        SGMenu* menu = addMenu({{a, {0, 0}}});
        finger(0, 240, 160);
        ASSERT_EQ(menu->getSelectedItem(), a);
        if (allChildren != 0) {
            menu->removeAllChildrenWithCleanup(true);
        } else {
            a->removeFromParentWithCleanup(true);
        }
        EXPECT_EQ(menu->getSelectedItem(), nullptr) << allChildren;
        frame(1.0 / 60);  // drains the pool: the item is gone now (AddressSanitizer sees any later use)
        finger(1, 250, 160);
        finger(2, 250, 160);
        EXPECT_EQ(receiver->log, (Log{"A:select"})) << allChildren;
        EXPECT_EQ(menu->getState(), kSGMenuStateWaiting);
        // Removed so the next round's menu is the only one at the centre.
        menu->removeFromParent();
    }
}

TEST_F(MenuTest, LeavingTheSceneWhileTrackingUnselects) {
    LoggingItem* a = LoggingItem::make(receiver, "A", {60, 40});
    SGMenu* menu = addMenu({{a, {0, 0}}});
    // Retained so the menu stays alive after leaving the scene and its state can be read; the
    // release at the end balances it.
    menu->retain();
    finger(0, 240, 160);
    // Leaving the scene while tracking calls unselect, puts the state back to waiting and
    // unregisters the touch handler, so the release below reaches nothing.
    scene->removeChild(menu);
    EXPECT_EQ(receiver->log, (Log{"A:select", "A:unselect"}));
    EXPECT_EQ(menu->getState(), kSGMenuStateWaiting);
    EXPECT_EQ(menu->getSelectedItem(), nullptr);
    EXPECT_EQ(director->getTouchDispatcher()->findHandler(menu), nullptr);
    finger(2, 240, 160);
    EXPECT_EQ(receiver->log.size(), 2u);
    menu->release();
}

// The callback removes A from its menu during the activation; the logged still valid shows A could
// still be used after that, and the child count of 0 shows the removal held.
TEST_F(MenuTest, ACallbackMayRemoveItsOwnItem) {
    LoggingItem* a = LoggingItem::make(receiver, "A", {60, 40});
    SGMenu* menu = addMenu({{a, {0, 0}}});
    receiver->during = [this](SGMenuItem* item) {
        item->removeFromParentWithCleanup(true);
        frame(0);  // a pool drain inside the callback must not free the item under it
        receiver->log.push_back(item->isEnabled() ? "still valid" : "?");
    };
    tap(240, 160);
    EXPECT_EQ(receiver->log, (Log{"A:select", "A:unselect", "A:activated", "still valid"}));
    EXPECT_EQ(menu->getChildrenCount(), 0u);
    frame(1.0 / 60);
}

// The callback replaces the scene mid-activation; after a frame the new scene runs, and a tap at
// the old item's place logs nothing more.
TEST_F(MenuTest, ACallbackMayReplaceTheScene) {
    LoggingItem* a = LoggingItem::make(receiver, "A", {60, 40});
    SGMenu* menu = addMenu({{a, {0, 0}}});
    SGScene* next = SGScene::create();
    receiver->during = [this, next](SGMenuItem*) {
        director->replaceScene(next);
        receiver->log.push_back("replaced");
    };
    tap(240, 160);
    frame(1.0 / 60);
    EXPECT_EQ(director->getRunningScene(), next);
    EXPECT_FALSE(menu == nullptr);
    EXPECT_EQ(receiver->log, (Log{"A:select", "A:unselect", "A:activated", "replaced"}));
    tap(240, 160);  // the old menu left with its scene
    EXPECT_EQ(receiver->log.size(), 4u);
}

}  // namespace
}  // namespace sg2d::test
