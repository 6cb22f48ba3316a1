// The list menu's touches with and without descriptions, its sounds, and the zooming text item.
#include <string>
#include <vector>

#include "KelMenu.h"
#include "SGLabelTTF.h"
#include "StringsLoader.h"
#include "frontend_gl_support.h"

namespace frontend_test {
namespace {

using Log = std::vector<std::string>;

class Target : public sg2d::SGObject {
 public:
  void clicked(sg2d::SGObject* sender) { log.push_back(names[sender] + ":activated"); }
  std::map<sg2d::SGObject*, std::string> names;
  Log log;
};

class KelMenuTest : public FrontendGLTest {
 protected:
  void SetUp() override {
    FrontendGLTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    StringsLoader::getInstance().loadLanguage(1);  // the built English table
    KelMenu::setSoundPlayer([this](const std::string& s) { sounds.push_back(s); });
    target = keep(new Target());
    target->release();
  }
  // A 100 x 40 item centred at (x, y) of the window (the menu's origin is the window's centre).
  sg2d::SGMenuItem* item(const std::string& name, float x, float y) {
    auto* it = sg2d::SGMenuItem::createWithTarget(target, menu_selector(Target::clicked));
    it->setContentSize(sg2d::SGSize(100, 40));
    it->setPosition(sg2d::SGPoint(x - width() / 2.f, y - height() / 2.f));
    target->names[it] = name;
    return it;
  }
  Log sounds;
  Target* target = nullptr;
};

TEST_F(KelMenuTest, DescribedMenuShowsOnTheFirstTapAndOpensOnTheSecond) {
  auto* label = sg2d::SGLabelTTF::create("", "Thonburi", 14);
  auto* a = item("a", 100, 100);
  auto* b = item("b", 300, 100);
  auto* plain = item("plain", 200, 250);
  KelMenu* menu = KelMenu::createWithDescriptions(false, label, {{a, "desc_main_mission"}, {b, "desc_settings"},
                                                                 {plain, ""}});
  scene->addChild(label);
  scene->addChild(menu);
  frame();
  const std::string descA = StringsLoader::getInstance().getString("desc_main_mission");
  const std::string descB = StringsLoader::getInstance().getString("desc_settings");
  ASSERT_NE(descA, "desc_main_mission");

  ASSERT_TRUE(tap(menu, touchAt(100, 100)));  // first tap on a: its description
  EXPECT_EQ(sounds, (Log{"preSelectEffect.mp3"}));
  EXPECT_EQ(std::string(label->getString()), descA);
  EXPECT_TRUE(target->log.empty());
  EXPECT_EQ(menu->getSelectedItem(), a);  // stays selected
  EXPECT_TRUE(a->isSelected());

  ASSERT_TRUE(tap(menu, touchAt(110, 95)));  // second tap: opens a
  EXPECT_EQ(sounds, (Log{"preSelectEffect.mp3", "selectEffect.mp3"}));
  EXPECT_EQ(target->log, (Log{"a:activated"}));

  ASSERT_TRUE(tap(menu, touchAt(300, 100)));  // another item: its description first
  EXPECT_EQ(std::string(label->getString()), descB);
  EXPECT_FALSE(a->isSelected());
  EXPECT_TRUE(b->isSelected());
  EXPECT_EQ(target->log, (Log{"a:activated"}));
  EXPECT_EQ(sounds.back(), "preSelectEffect.mp3");

  ASSERT_TRUE(tap(menu, touchAt(200, 250)));  // no description: opens at once
  EXPECT_EQ(target->log, (Log{"a:activated", "plain:activated"}));
  EXPECT_EQ(sounds.back(), "selectEffect.mp3");

  EXPECT_FALSE(menu->onTouchBegan(touchAt(5, 5), nullptr));  // outside every item
  EXPECT_FALSE(plain->isSelected());

  // b was described last, so a tap would open it; a description set by the screen makes it describe again.
  menu->setDescription("desc_gamecenter");
  EXPECT_EQ(std::string(label->getString()), StringsLoader::getInstance().getString("desc_gamecenter"));
  ASSERT_TRUE(tap(menu, touchAt(300, 100)));
  EXPECT_EQ(std::string(label->getString()), descB);
  EXPECT_EQ(target->log.size(), 2u);
}

TEST_F(KelMenuTest, PlainMenuOpensOnTheFirstTapAndRefusesASecondFinger) {
  auto* a = item("a", 100, 100);
  auto* hidden = item("hidden", 300, 100);
  hidden->setVisible(false);
  KelMenu* menu = KelMenu::create(true, a, hidden, nullptr);
  scene->addChild(menu);
  frame();
  EXPECT_TRUE(menu->isHorizontal());
  ASSERT_TRUE(tap(menu, touchAt(100, 100)));
  EXPECT_EQ(target->log, (Log{"a:activated"}));
  EXPECT_TRUE(sounds.empty());
  EXPECT_FALSE(menu->onTouchBegan(touchAt(300, 100), nullptr));  // hidden items are not tapped
  ASSERT_TRUE(menu->onTouchBegan(touchAt(100, 100), nullptr));
  EXPECT_FALSE(menu->onTouchBegan(touchAt(100, 100), nullptr));  // one finger at a time
  menu->onTouchMoved(touchAt(400, 300), nullptr);                // off the item: unselected
  EXPECT_FALSE(a->isSelected());
  menu->onTouchEnded(touchAt(400, 300), nullptr);
  EXPECT_EQ(target->log, (Log{"a:activated"}));
}

TEST_F(KelMenuTest, ScrollingShowsDescriptionsAndActivationPlaysTheOpenSound) {
  auto* label = sg2d::SGLabelTTF::create("", "Thonburi", 14);
  auto* a = item("a", 100, 100);
  auto* b = item("b", 300, 100);
  KelMenu* menu = KelMenu::createWithDescriptions(false, label, {{a, "easy"}, {b, "hard"}});
  scene->addChild(menu);
  menu->scrollSelection(-1);  // back from nothing: the last
  EXPECT_EQ(menu->getSelectedItem(), b);
  EXPECT_EQ(std::string(label->getString()), StringsLoader::getInstance().getString("hard"));
  menu->scrollSelection(5);  // far beyond the end still lands on an item
  EXPECT_EQ(menu->getSelectedItem(), a);
  EXPECT_FALSE(b->isSelected());
  menu->activateSelected();
  EXPECT_EQ(target->log, (Log{"a:activated"}));
  EXPECT_EQ(sounds, (Log{"selectEffect.mp3"}));
  // The described item was shown by scrolling: a tap on it now opens it.
  ASSERT_TRUE(tap(menu, touchAt(100, 100)));
  EXPECT_EQ(target->log, (Log{"a:activated", "a:activated"}));
  auto* empty = KelMenu::create(false, nullptr);
  empty->scrollSelection(1);
  empty->activateSelected();
  EXPECT_EQ(empty->getSelectedItem(), nullptr);
}

TEST_F(KelMenuTest, LabelItemZoomsWhileSelectedAndNotWhenDisabled) {
  auto* text = sg2d::SGLabelTTF::create("Go", "Thonburi", 20);
  KelMenuItemLabel* it = KelMenuItemLabel::create(text, target, menu_selector(Target::clicked));
  auto* menu = KelMenu::create(false, it, nullptr);
  scene->addChild(menu);
  frame();
  it->setEnabled(false);
  it->select();
  EXPECT_FALSE(it->isSelected());
  EXPECT_EQ(it->getActionByTag(int(0xC0C05002u)), nullptr);
  it->setEnabled(true);
  it->setScale(0.8f);
  it->select();
  EXPECT_TRUE(it->isSelected());
  EXPECT_NE(it->getActionByTag(int(0xC0C05002u)), nullptr);
  EXPECT_FLOAT_EQ(it->getRestScale(), 0.8f);
  frame(0.05);
  frame(0.2);
  EXPECT_FLOAT_EQ(it->getScale(), 1.2f);  // an absolute target, not 0.8 x 1.2
  it->unselect();
  frame(0.05);
  frame(0.2);
  EXPECT_FLOAT_EQ(it->getScale(), 1.0f);
  EXPECT_FALSE(it->isSelected());
}

}  // namespace
}  // namespace frontend_test
