/*
 * Checks the menu item variants on the MenuViewTest fixture, which supplies a receiver that logs
 * each activation under a registered name, helpers for solid sprites, textures and written image
 * files, and frame stepping with pixel reads. Label items are checked for their timed zoom when
 * selected and for the grey colour when disabled. Font and atlas items are checked for how they
 * build labels, and sprite and image items for the image shown in each state. Toggles cycle
 * through sub items, and a plain item is checked for its rect and for when activation reaches the
 * target.
 */
#include "SGArray.h"
#include "SGLabelAtlas.h"
#include "SGLabelTTF.h"
#include "SGSpriteFrame.h"
#include "menus_test_support.h"

namespace sg2d::test {
namespace {

using ItemTest = MenuViewTest;

// Registers the item with the receiver under "L", so its activations show up in the log as
// "L:activated", as the tests below expect.
SGMenuItemLabel* labelItem(Receiver* receiver, const char* text = "Go") {
    SGLabelTTF* label = SGLabelTTF::create(text, "DejaVu Sans", 20);
    auto* item = SGMenuItemLabel::create(label, receiver, menu_selector(Receiver::clicked));
    receiver->names.emplace_back("L", item);
    return item;
}

// ---- label items

TEST_F(ItemTest, LabelItemZoomsToOnePointTwoOfItsRestScaleEvenWhenReselectedMidZoom) {
    // Rest scale 0.5, so the zoom on select aims at 1.2 x 0.5 = 0.6.
    SGMenuItemLabel* item = labelItem(receiver);
    item->setScale(0.5f);
    scene->addChild(item);
    item->select();
    frame(0);     // an action's first tick starts it
    // The zoom goes from 0.5 to 0.6, so after 0.05 s the scale is 0.5 + 0.05 = 0.55.
    frame(0.05);  // half way: 0.55
    EXPECT_NEAR(item->getScale(), 0.55f, 1e-4);
    item->unselect();
    frame(0.02);
    // Selected again while the zoom-out is still running; the target stays 0.6 because the rest
    // scale was saved at the first selection and is not taken from the current, already enlarged
    // scale.
    item->select();  // back before the zoom out ended
    EXPECT_FLOAT_EQ(item->getRestScale(), 0.5f) << "the rest scale is the one before the first selection";
    // Ten 0.02 s frames are 0.2 s, long enough for the zoom to finish whichever way it is going.
    for (int i = 0; i < 10; ++i) frame(0.02);
    EXPECT_NEAR(item->getScale(), 0.6f, 1e-5) << "1.2 x the rest scale, not 1.2 x 1.2";
    item->unselect();
    for (int i = 0; i < 10; ++i) frame(0.02);
    EXPECT_NEAR(item->getScale(), 0.5f, 1e-5);
}

// Activating in the middle of a zoom stops the zoom action and puts the scale back to the rest
// value 1 before the target runs, so the callback sees 1.
TEST_F(ItemTest, ActivationMidZoomRestoresTheRestScaleBeforeTheCallback) {
    SGMenuItemLabel* item = labelItem(receiver);
    scene->addChild(item);
    float seen = 0.f;
    receiver->during = [&seen](SGMenuItem* sender) { seen = sender->getScale(); };
    item->select();
    frame(0);
    frame(0.05);
    ASSERT_GT(item->getScale(), 1.05f);
    item->activate();
    EXPECT_FLOAT_EQ(seen, 1.f);
    EXPECT_EQ(item->numberOfRunningActions(), 0u);
    // No zoom is left running, so a later frame leaves the scale at 1.
    frame(0.05);
    EXPECT_FLOAT_EQ(item->getScale(), 1.f);
}

// A disabled label item shows a fixed grey and keeps the real colour aside. Disabling it a second
// time must not save the grey as the real colour, or enabling would not bring (10, 200, 30) back.
TEST_F(ItemTest, DisabledLabelItemIsGreyAndGetsItsColourBack) {
    SGMenuItemLabel* item = labelItem(receiver);
    auto* label = dynamic_cast<SGLabelTTF*>(item->getLabel());
    ASSERT_NE(label, nullptr);
    label->setColor(Color3B(10, 200, 30));
    item->setEnabled(false);
    EXPECT_EQ(label->getColor(), Color3B(126, 126, 126));
    item->setEnabled(false);  // no change: the backup stays the real colour
    item->activate();
    item->select();
    EXPECT_FALSE(item->isSelected());
    EXPECT_TRUE(receiver->log.empty()) << "a disabled label item does nothing at all";
    item->setEnabled(true);
    EXPECT_EQ(label->getColor(), Color3B(10, 200, 30));
    item->activate();
    EXPECT_EQ(receiver->log, (Log{"L:activated"}));
}

// The item takes its label's size and sets the label's anchor to the origin. Setting the current
// label again, or a label that already has another parent, changes nothing.
TEST_F(ItemTest, SetLabelTakesTheLabelSizeAndRefusesTheSameOrAForeignNode) {
    SGMenuItemLabel* item = labelItem(receiver);
    SGNode* first = item->getLabel();
    EXPECT_EQ(item->getContentSize(), first->getContentSize());
    EXPECT_EQ(first->getAnchorPoint(), SGPoint(0, 0));
    item->setLabel(first);
    EXPECT_EQ(first->getParent(), item) << "the same label stays in place";
    EXPECT_EQ(item->getLabel(), first);
    SGNode* elsewhere = SGLabelTTF::create("x", "DejaVu Sans", 12);
    scene->addChild(elsewhere);
    item->setLabel(elsewhere);
    EXPECT_EQ(item->getLabel(), first);
    EXPECT_EQ(elsewhere->getParent(), scene);
    SGLabelTTF* longer = SGLabelTTF::create("A longer text", "DejaVu Sans", 20);
    // A new label replaces the old one, which is taken off the item, and the item takes the new
    // size.
    item->setLabel(longer);
    EXPECT_EQ(first->getParent(), nullptr);
    EXPECT_EQ(item->getContentSize(), longer->getContentSize());
    // After setString the item's size still matches the label, which now holds the shorter text,
    // so the width shrinks below 60.
    item->setString("Go");
    EXPECT_EQ(item->getContentSize(), longer->getContentSize());
    EXPECT_LT(item->getContentSize().width, 60.f);
    item->setLabel(nullptr);
    EXPECT_EQ(item->getChildrenCount(), 0u);
}

// Font name and size are shared statics, so they are saved at the start and put back at the end to
// keep later tests on the defaults; the defaults are "Marker Felt" at 32.
TEST_F(ItemTest, FontItemDefaultsApplyToLaterItemsOnly) {
    const unsigned int savedSize = SGMenuItemFont::fontSize();
    const std::string savedName = SGMenuItemFont::fontName();
    EXPECT_EQ(savedName, "Marker Felt");
    SGMenuItemFont* before = SGMenuItemFont::create("Play");
    // Changing the defaults leaves items that already exist at 32 and affects only items created
    // afterwards.
    SGMenuItemFont::setFontSize(20);
    SGMenuItemFont::setFontName("DejaVu Sans");
    SGMenuItemFont* after = SGMenuItemFont::create("Play");
    EXPECT_EQ(before->fontSizeObj(), 32u);
    EXPECT_EQ(after->fontSizeObj(), 20u);
    EXPECT_STREQ(after->fontNameObj(), "DejaVu Sans");
    EXPECT_GT(before->getContentSize().height, after->getContentSize().height);
    const SGSize small = after->getContentSize();
    // Changing the size of one item rebuilds its label at 40 with the same text.
    after->setFontSizeObj(40);
    EXPECT_GT(after->getContentSize().height, small.height) << "the label was rebuilt at the new size";
    EXPECT_STREQ(dynamic_cast<SGLabelTTF*>(after->getLabel())->getString(), "Play");
    SGMenuItemFont::setFontSize(savedSize);
    SGMenuItemFont::setFontName(savedName.c_str());
}

TEST_F(ItemTest, AtlasFontItemBuildsItsLabelFromACharacterMap) {
    ImageFolder folder;
    // A 32 x 8 map holds four 8 x 8 cells starting at '0', so "0123" is 32 wide and "01" is 16.
    const std::string map = folder.write("digits.png", 32, 8, Color3B(255, 255, 255));
    ASSERT_FALSE(map.empty());
    auto* item = SGMenuItemAtlasFont::createWithTarget("0123", map.c_str(), 8, 8, '0', receiver,
                                                       menu_selector(Receiver::clicked));
    auto* label = dynamic_cast<SGLabelAtlas*>(item->getLabel());
    ASSERT_NE(label, nullptr);
    EXPECT_STREQ(label->getString(), "0123");
    EXPECT_EQ(item->getContentSize(), SGSize(32, 8));
    item->setString("01");
    EXPECT_EQ(item->getContentSize(), SGSize(16, 8));
    // A map that cannot be read still gives a working, empty item.
    auto* broken = SGMenuItemAtlasFont::create("0", (folder.path + "/none.png").c_str(), 8, 8, '0');
    ASSERT_NE(broken, nullptr);
    EXPECT_TRUE(broken->isEnabled());
}

// ---- sprite and image items

TEST_F(ItemTest, SpriteItemShowsTheImageOfItsState) {
    // steps are run in order, and shown collects N, S and D for each image that is visible
    // afterwards. Where a selected or disabled image is missing, the normal image stands in for
    // it.
    struct Case {
        const char* name;
        bool withSelected, withDisabled, enabled;
        const char* steps;  // 's' select, 'u' unselect
        const char* shown;  // 'N', 'S', 'D' of the visible images
    };
    const std::vector<Case> cases = {
        {"normal", true, true, true, "", "N"},
        {"selected", true, true, true, "s", "S"},
        {"selected without a selected image", false, true, true, "s", "N"},
        {"disabled", true, true, false, "", "D"},
        {"disabled without a disabled image", true, false, false, "", "N"},
        {"unselected after selection", true, true, true, "su", "N"},
    };
    for (const Case& c : cases) {
        SGSprite* n = solidSprite(30, 20, Color3B(255, 0, 0));
        SGSprite* s = c.withSelected ? solidSprite(30, 20, Color3B(0, 255, 0)) : nullptr;
        SGSprite* d = c.withDisabled ? solidSprite(30, 20, Color3B(90, 90, 90)) : nullptr;
        auto* item = SGMenuItemSprite::createWithThreeImages(n, s, d);
        item->setEnabled(c.enabled);
        for (const char* step = c.steps; *step != 0; ++step) {
            if (*step == 's') item->select();
            if (*step == 'u') item->unselect();
        }
        std::string shown;
        if (n->isVisible()) shown += 'N';
        if (s != nullptr && s->isVisible()) shown += 'S';
        if (d != nullptr && d->isVisible()) shown += 'D';
        EXPECT_EQ(shown, c.shown) << c.name;
        // The size comes from the normal image, 30 x 20, whatever state the item is in.
        EXPECT_EQ(item->getContentSize(), SGSize(30, 20)) << c.name;
    }
}

TEST_F(ItemTest, SpriteItemImageSettersRefuseTheSameOrAForeignNode) {
    SGSprite* n = solidSprite(30, 20, Color3B(255, 0, 0));
    SGSprite* s = solidSprite(30, 20, Color3B(0, 255, 0));
    SGSprite* d = solidSprite(30, 20, Color3B(90, 90, 90));
    auto* item = SGMenuItemSprite::createWithThreeImages(n, s, d);
    // The three images are children tagged 1, 2 and 3 for normal, selected and disabled.
    EXPECT_EQ(item->getChildByTag(1), n);
    EXPECT_EQ(item->getChildByTag(2), s);
    EXPECT_EQ(item->getChildByTag(3), d);
    item->setSelectedImage(s);
    item->setDisabledImage(d);
    // Each of these setters is refused: an image already in place stays, and an image that already
    // fills another role is not moved. All three images stay children in their roles.
    item->setSelectedImage(n);  // the normal image is never taken into another role
    item->setDisabledImage(s);  // nor the selected one, which already has its place
    item->setNormalImage(n);
    EXPECT_EQ(item->getSelectedImage(), s);
    EXPECT_EQ(item->getDisabledImage(), d);
    EXPECT_EQ(item->getNormalImage(), n);
    EXPECT_EQ(item->getChildrenCount(), 3u);
    for (SGNode* image : {static_cast<SGNode*>(n), static_cast<SGNode*>(s), static_cast<SGNode*>(d)}) {
        EXPECT_EQ(image->getParent(), item);
    }
    SGSprite* bigger = solidSprite(50, 40, Color3B(0, 0, 255));
    // A new normal image detaches the old one and sets the size to 50 x 40.
    item->setNormalImage(bigger);
    EXPECT_EQ(item->getContentSize(), SGSize(50, 40));
    EXPECT_EQ(n->getParent(), nullptr);
    // Clearing the selected image detaches it, so selecting afterwards shows the normal image.
    item->setSelectedImage(nullptr);
    EXPECT_EQ(s->getParent(), nullptr);
    item->select();
    EXPECT_TRUE(bigger->isVisible());
    frame(1.0 / 60);
}

TEST_F(ItemTest, ImageItemFromGeneratedFilesDrawsEachState) {
    ImageFolder folder;
    const std::string normal = folder.write("button.png", 40, 30, Color3B(255, 0, 0));
    const std::string selected = folder.write("button_roll.png", 40, 30, Color3B(0, 255, 0));
    const std::string disabled = folder.write("button_disabled.png", 40, 30, Color3B(0, 0, 255));
    ASSERT_FALSE(normal.empty());
    SGMenuItemImage* item = SGMenuItemImage::createWithThreeImagesAndTarget(
        normal.c_str(), selected.c_str(), disabled.c_str(), receiver, menu_selector(Receiver::clicked));
    ASSERT_NE(item->getNormalImage(), nullptr);
    EXPECT_EQ(item->getContentSize(), SGSize(40, 30));
    SGMenu* menu = SGMenu::createWithItem(item);
    scene->addChild(menu);
    // Draws one frame and returns the colour at the item's centre.
    auto colourAtCentre = [this] {
        frame(1.0 / 60);
        const auto p = pixel(240, 160);
        return Color3B(p[0], p[1], p[2]);
    };
    EXPECT_EQ(colourAtCentre(), Color3B(255, 0, 0));
    // As the colours show, finger phase 0 presses the item, which shows the selected image, and
    // phase 2 lets go, which brings the normal image back.
    finger(0, 240, 160);
    EXPECT_EQ(colourAtCentre(), Color3B(0, 255, 0));
    finger(2, 240, 160);
    EXPECT_EQ(colourAtCentre(), Color3B(255, 0, 0));
    item->setEnabled(false);
    EXPECT_EQ(colourAtCentre(), Color3B(0, 0, 255));

    // An image file that cannot be read gives an item with no normal image and a size of zero, not
    // a null item.
    SGMenuItemImage* missing = SGMenuItemImage::createWithImages((folder.path + "/none.png").c_str(), nullptr);
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(missing->getNormalImage(), nullptr);
    EXPECT_EQ(missing->getContentSize(), SGSize(0, 0));
    EXPECT_NE(SGMenuItemImage::create(), nullptr);
}

TEST_F(ItemTest, ImageItemTakesSpriteFrames) {
    SGTexture2D* sheet = solidTexture(64, 32, Color3B(255, 255, 0));
    SGMenuItemImage* item = SGMenuItemImage::create();
    // Three 24 x 16 regions of one sheet; the normal frame sets the size, and the other two start
    // hidden until their state comes up.
    item->setNormalSpriteFrame(SGSpriteFrame::createWithTexture(sheet, SGRect(0, 0, 24, 16)));
    item->setSelectedSpriteFrame(SGSpriteFrame::createWithTexture(sheet, SGRect(24, 0, 24, 16)));
    item->setDisabledSpriteFrame(SGSpriteFrame::createWithTexture(sheet, SGRect(0, 16, 24, 16)));
    EXPECT_EQ(item->getContentSize(), SGSize(24, 16));
    ASSERT_NE(item->getSelectedImage(), nullptr);
    ASSERT_NE(item->getDisabledImage(), nullptr);
    EXPECT_FALSE(item->getSelectedImage()->isVisible());
    item->setEnabled(false);
    EXPECT_TRUE(item->getDisabledImage()->isVisible());
    EXPECT_FALSE(item->getNormalImage()->isVisible());
}

// ---- toggles

TEST_F(ItemTest, ToggleCyclesThroughItsSubItemsAndTakesTheirSize) {
    SGMenuItem* a = SGMenuItem::create();
    SGMenuItem* b = SGMenuItem::create();
    SGMenuItem* c = SGMenuItem::create();
    a->setContentSize(SGSize(10, 10));
    b->setContentSize(SGSize(20, 12));
    c->setContentSize(SGSize(30, 14));
    // Sub items of different sizes, ending with nullptr, so the test can see the toggle take each
    // one's size.
    auto* toggle = SGMenuItemToggle::createWithTarget(receiver, menu_selector(Receiver::clicked), a, b, c, nullptr);
    receiver->names.emplace_back("T", toggle);
    std::vector<unsigned int> seen = {toggle->getSelectedIndex()};
    std::vector<SGSize> sizes = {toggle->getContentSize()};
    // Each activate moves to the next sub item and wraps after the last, giving 0, 1, 2, 0, with
    // the size following each time. The receiver logs each activation under the toggle's own name.
    for (int i = 0; i < 3; ++i) {
        toggle->activate();
        seen.push_back(toggle->getSelectedIndex());
        sizes.push_back(toggle->getContentSize());
    }
    EXPECT_EQ(seen, (std::vector<unsigned int>{0, 1, 2, 0}));
    EXPECT_EQ(sizes, (std::vector<SGSize>{{10, 10}, {20, 12}, {30, 14}, {10, 10}}));
    EXPECT_EQ(receiver->log, (Log{"T:activated", "T:activated", "T:activated"})) << "the toggle's own target";
    EXPECT_EQ(toggle->getChildByTag(kSGCurrentItemTag), a);
    EXPECT_EQ(toggle->getChildrenCount(), 1u);
    // Only the current sub item is a child, and it sits at the centre of its own size: half of 10
    // x 10 is (5, 5).
    EXPECT_EQ(a->getPosition(), SGPoint(5, 5));

    // Any index past the last sub item is refused, including the largest unsigned value, so
    // selection stays at 0.
    toggle->setSelectedIndex(3);  // past the sub items: refused
    toggle->setSelectedIndex(0xFFFFFFFFu);
    EXPECT_EQ(toggle->getSelectedIndex(), 0u);
    EXPECT_EQ(toggle->selectedItem(), a);

    // select and unselect are passed on to the current sub item.
    toggle->select();
    EXPECT_TRUE(a->isSelected());
    toggle->unselect();
    EXPECT_FALSE(a->isSelected());
    // Disabling the toggle disables its sub items too, including the ones not shown, and a
    // disabled toggle does not move on when activated.
    toggle->setEnabled(false);
    EXPECT_FALSE(b->isEnabled());
    toggle->activate();
    EXPECT_EQ(toggle->getSelectedIndex(), 0u) << "a disabled toggle does not advance";
}

TEST_F(ItemTest, ToggleFromArrayOrItemAndEmptyToggles) {
    SGArray* items = SGArray::create();
    items->addObject(SGMenuItem::create());
    items->addObject(SGMenuItem::create());
    // A null target and selector are accepted, and an array-built toggle starts at index 0.
    auto* fromArray = SGMenuItemToggle::createWithTargetAndArray(nullptr, nullptr, items);
    EXPECT_EQ(fromArray->getSubItems()->count(), 2u);
    EXPECT_EQ(fromArray->getSelectedIndex(), 0u);

    // A toggle with no sub items accepts activate, select, unselect and setSelectedIndex without
    // doing anything and without gaining children.
    auto* empty = SGMenuItemToggle::create();
    EXPECT_EQ(empty->selectedItem(), nullptr);
    empty->activate();
    empty->select();
    empty->unselect();
    empty->setSelectedIndex(0);
    EXPECT_EQ(empty->getChildrenCount(), 0u);
    SGMenuItem* only = SGMenuItem::create();
    // Only after a sub item has been added does index 0 resolve to it.
    empty->addSubItem(only);
    empty->setSelectedIndex(0);
    EXPECT_EQ(empty->selectedItem(), only);
    EXPECT_TRUE(empty->isCascadeColorEnabled());
}

TEST_F(ItemTest, ItemRectAndPlainActivation) {
    SGMenuItem* item = SGMenuItem::createWithTarget(receiver, menu_selector(Receiver::clicked));
    receiver->names.emplace_back("I", item);
    item->setContentSize(SGSize(40, 20));
    item->setPosition(SGPoint(100, 50));
    // The rect is centred on the position: (100 - 40/2, 50 - 20/2) = (80, 40).
    const SGRect r = item->rect();
    EXPECT_EQ(r.origin, SGPoint(80, 40));
    EXPECT_EQ(r.size, SGSize(40, 20));
    // Of three activations only the first is logged: the second is blocked by the item being
    // disabled, the third by the cleared target.
    item->activate();
    item->setEnabled(false);
    item->activate();
    item->setTarget(nullptr, nullptr);
    item->setEnabled(true);
    item->activate();
    EXPECT_EQ(receiver->log, (Log{"I:activated"}));
}

}  // namespace
}  // namespace sg2d::test
