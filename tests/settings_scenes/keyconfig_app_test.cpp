// The control layout editor in the launched application: the first-use size range, finger drags with the
// window clamp and the overlap rules, the size slider's shift to the left and the sprites' exact cover, the
// ways out, and layout files and stored values it must not trust.
#include <cmath>
#include <fstream>

#include "SGControlSlider.h"
#include "SGMenuItem.h"
#include "Settings.h"
#include "keyconfig_support.h"

namespace settings_test {
namespace {

constexpr LayoutRect R(int x, int y, int w, int h) {
  return LayoutRect{int16_t(x), int16_t(y), int16_t(w), int16_t(h)};
}

// The drag tests' layout in a 480 x 320 window: the controls in the lower half, clear of the buttons.
std::vector<TestItem> dragItems() {
  return {{"a", R(380, 230, 60, 60), R(380, 230, 60, 60)},
          {"b", R(300, 230, 60, 60), R(300, 230, 60, 60)},
          {"dpad", R(10, 170, 100, 100), R(10, 170, 100, 100)},
          {"lock", R(200, 250, 40, 40), R(200, 250, 40, 40), true}};
}

struct FirstUse {
  int bWidth;  // of a maximum of 80
  int original, minimum, maximum;
};

class KeyConfigFirstUse : public KeyConfigApp, public ::testing::WithParamInterface<FirstUse> {};

TEST_P(KeyConfigFirstUse, TheBButtonsShareOfItsMaximumSetsTheSizeRange) {
  const FirstUse c = GetParam();
  CHECK_STARTED(openEditor(makeLayout({{"a", R(380, 230, 60, 60), R(380, 230, 80, 80)},
                                       {"b", R(280, 230, c.bWidth, c.bWidth), R(280, 230, 80, 80)},
                                       {"dpad", R(10, 170, 100, 100), R(10, 170, 100, 100)},
                                       {"lock", R(200, 250, 40, 40), R(200, 250, 40, 40), true}})));
  KeyConfiguration* layer = editor();
  ASSERT_NE(layer, nullptr);
  keepPicture("editor_first_use_" + std::to_string(c.bWidth));
  const Store store = flushedStore();
  ASSERT_TRUE(store.count("OriginalSizePercent"));
  EXPECT_EQ(store.at("OriginalSizePercent").i, c.original);
  EXPECT_EQ(store.at("MinSizePercent").i, c.minimum);
  EXPECT_EQ(store.at("MaxSizePercent").i, c.maximum);
  EXPECT_FLOAT_EQ(layer->getSizePercent(), float(c.original));
  ASSERT_TRUE(store.count("OriginalOpacity"));
  EXPECT_FLOAT_EQ(store.at("OriginalOpacity").f, 0.5f);
  EXPECT_FLOAT_EQ(layer->getMinSizePercent(), float(c.minimum));
  EXPECT_FLOAT_EQ(layer->getMaxSizePercent(), float(c.maximum));
  EXPECT_FLOAT_EQ(layer->getSizeSlider()->getMinimumValue(), float(c.minimum));
  EXPECT_FLOAT_EQ(layer->getSizeSlider()->getMaximumValue(), float(c.maximum));
  EXPECT_FLOAT_EQ(layer->getSizeSlider()->getValue(), float(c.original));
  EXPECT_FLOAT_EQ(layer->getOpacitySlider()->getValue(), 0.5f);
  // The locked control is never shown; the touch view hides the d-pad.
  EXPECT_EQ(layer->getSprites().count("lock"), 0u);
  EXPECT_EQ(layer->getSprites().count("dpad"), 0u);
  EXPECT_EQ(layer->getSprites().size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Shares, KeyConfigFirstUse,
                         ::testing::Values(FirstUse{76, 100, 50, 100}, FirstUse{80, 100, 50, 100},
                                           FirstUse{64, 80, 30, 80}, FirstUse{48, 60, 25, 60}));

TEST_F(KeyConfigApp, DragsStopAtTheWindowEdgeAndAtOtherControls) {
  CHECK_STARTED(openEditor(makeLayout(dragItems())));
  ASSERT_NE(editor(), nullptr);
  ASSERT_FALSE(editor()->isEditing());
  down(1, 400, 250);
  ASSERT_TRUE(editor()->isEditing());
  EXPECT_EQ(editor()->dragCount(), 0u) << "the first touch only enters editing";
  up(1, 400, 250);
  EXPECT_FALSE(editor()->getSizeSlider()->isVisible());
  for (const auto& [name, sprite] : editor()->getSprites()) EXPECT_TRUE(sprite->isOutlined()) << name;
  keepPicture("editor_editing");

  // Past the right and bottom edges: the control stops at them, the finger still on it.
  down(1, 400, 250);
  EXPECT_EQ(editor()->dragCount(), 1u);
  move(1, 470, 250);
  EXPECT_EQ(rectOf("a"), R(420, 230, 60, 60));
  move(1, 470, 315);
  EXPECT_EQ(rectOf("a"), R(420, 260, 60, 60));
  EXPECT_EQ(editor()->dragCount(), 1u);
  up(1, 470, 315);
  EXPECT_EQ(editor()->dragCount(), 0u);

  // Onto b (touching edges count): refused; the finger is then off the control and the drag is over.
  down(1, 450, 290);
  move(1, 390, 290);
  EXPECT_EQ(rectOf("a"), R(420, 260, 60, 60));
  EXPECT_EQ(editor()->dragCount(), 0u);
  move(1, 445, 290);
  EXPECT_EQ(rectOf("a"), R(420, 260, 60, 60)) << "an ended drag moves nothing";
  up(1, 445, 290);

  // The left and top edges, with b.
  down(1, 330, 260);
  move(1, 150, 100);
  EXPECT_EQ(rectOf("b"), R(120, 70, 60, 60));
  move(1, 20, 10);
  EXPECT_EQ(rectOf("b"), R(0, 0, 60, 60));
  up(1, 20, 10);

  // The sprites follow: a's top-left corner is its rectangle's.
  KeyConfigButton* a = editor()->getSprites().at("a");
  const sg2d::SGPoint corner = a->convertToWorldSpace(sg2d::SGPoint(0, a->getContentSize().height));
  EXPECT_NEAR(corner.x, 420, 0.01);
  EXPECT_NEAR(corner.y, 320 - 260, 0.01);
  EXPECT_EQ(harness.finish(), 0);
}

TEST_F(KeyConfigApp, AControlAlreadyOverlappingMayMoveOn) {
  CHECK_STARTED(openEditor(makeLayout(dragItems())));
  enterEditing();
  custom().setItemRect("a", R(350, 230, 60, 60));  // over b's right part, as a resize can leave it
  down(1, 380, 260);
  move(1, 375, 260);
  EXPECT_EQ(rectOf("a"), R(345, 230, 60, 60)) << "still overlapping, but it overlapped before";
  move(1, 420, 250);
  EXPECT_EQ(rectOf("a"), R(390, 220, 60, 60));
  up(1, 420, 250);
  // Now clear of b, it cannot be pushed back onto it.
  down(1, 420, 250);
  move(1, 380, 250);
  EXPECT_EQ(rectOf("a"), R(390, 220, 60, 60));
  up(1, 380, 250);
  EXPECT_EQ(harness.finish(), 0);
}

TEST_F(KeyConfigApp, TwoFingersDragTwoControlsAndASecondFingerOnOneIsIgnored) {
  CHECK_STARTED(openEditor(makeLayout(dragItems())));
  enterEditing();
  down(1, 400, 250);
  down(2, 410, 260);
  EXPECT_EQ(editor()->dragCount(), 1u) << "a second finger on a dragged control";
  move(2, 430, 270);
  EXPECT_EQ(rectOf("a"), R(380, 230, 60, 60)) << "the second finger moves nothing";
  up(2, 430, 270);
  up(1, 400, 250);

  down(1, 400, 250);  // a
  down(2, 320, 250);  // b
  EXPECT_EQ(editor()->dragCount(), 2u);
  move(1, 410, 200);
  move(2, 300, 180);
  EXPECT_EQ(rectOf("a"), R(390, 180, 60, 60));
  EXPECT_EQ(rectOf("b"), R(280, 160, 60, 60));
  up(1, 410, 200);
  up(2, 300, 180);
  EXPECT_EQ(editor()->dragCount(), 0u);
  // The locked control is never taken.
  down(1, 210, 260);
  EXPECT_EQ(editor()->dragCount(), 0u);
  up(1, 210, 260);
  EXPECT_EQ(harness.finish(), 0);
}

TEST_F(KeyConfigApp, TheTouchViewHasNoDpadAndThePadViewOne) {
  CHECK_STARTED(openEditor(makeLayout(dragItems())));
  ASSERT_TRUE(editor()->isTouchView());
  ASSERT_TRUE(editor()->isModeButtonShown()) << "opened from the settings";
  enterEditing();
  down(1, 50, 200);
  EXPECT_EQ(editor()->dragCount(), 0u) << "the hidden d-pad cannot be dragged";
  up(1, 50, 200);
  // b onto the d-pad: nothing blocks it in the touch view.
  down(1, 330, 260);
  move(1, 130, 230);
  EXPECT_EQ(rectOf("b"), R(100, 200, 60, 60));
  up(1, 130, 230);
  custom().setItemRect("b", R(300, 230, 60, 60));

  // The pad view (back to the controls, then the mode button): the d-pad is shown and blocks.
  tap(editor()->getBackButton());
  ASSERT_FALSE(editor()->isEditing());
  tap(editor()->getModeButton());
  ASSERT_FALSE(editor()->isTouchView());
  EXPECT_EQ(labelOf(editor()->getModeLabel()), text("pad_control_button"));
  EXPECT_EQ(editor()->getSprites().count("dpad"), 1u);
  enterEditing();
  down(1, 330, 260);
  move(1, 130, 230);
  EXPECT_EQ(rectOf("b"), R(300, 230, 60, 60));
  up(1, 130, 230);
  down(1, 50, 200);
  EXPECT_EQ(editor()->dragCount(), 1u) << "the d-pad is dragged in the pad view";
  up(1, 50, 200);
  EXPECT_EQ(harness.finish(), 0);
}

// b grows into a and moves left by half its width; the d-pad grows into b and moves left by one and a half of
// its widths, which would pass the window's left edge.
std::vector<TestItem> growItems() {
  return {{"a", R(400, 250, 60, 60), R(400, 250, 60, 60)},
          {"b", R(340, 250, 40, 40), R(340, 250, 80, 80)},
          {"dpad", R(150, 160, 60, 60), R(150, 160, 160, 160)},
          {"lock", R(10, 10, 30, 30), R(10, 10, 30, 30), true}};
}

TEST_F(KeyConfigApp, GrowingShiftsAControlLeftOfTheOneItRunsInto) {
  CHECK_STARTED(openEditor(makeLayout(growItems()),
                           {{"OriginalSizePercent", 50}, {"MinSizePercent", 25}, {"MaxSizePercent", 100},
                            {"ControlsSizePercent", 50}},
                           {{"Opacity", 1.f}, {"OriginalOpacity", 1.f}}));
  KeyConfiguration* layer = editor();
  ASSERT_NE(layer, nullptr);
  ASSERT_FLOAT_EQ(layer->getSizePercent(), 50.f);
  layer->getSizeSlider()->setValue(100);
  harness.step(2);
  EXPECT_FLOAT_EQ(layer->getSizePercent(), 100.f);
  EXPECT_EQ(rectOf("a"), R(400, 250, 60, 60));
  EXPECT_EQ(rectOf("b"), R(300, 240, 80, 80)) << "half its width left, and inside the window";
  EXPECT_EQ(rectOf("dpad"), R(0, 160, 160, 160)) << "one and a half widths left, stopped at 0";
  EXPECT_EQ(rectOf("lock"), R(10, 10, 30, 30));
  EXPECT_EQ(flushedStore().at("ControlsSizePercent").i, 100);

  // The slider at its minimum applies nothing.
  layer->getSizeSlider()->setValue(10);
  harness.step(1);
  EXPECT_FLOAT_EQ(layer->getSizePercent(), 100.f);

  // Each shown sprite covers exactly its rectangle: its colour on the inside rows and columns, none outside.
  tap(layer->getModeButton());  // the pad view shows the d-pad too
  harness.step(2);
  keepPicture("editor_grown");
  for (const std::string name : {"a", "b", "dpad"}) {
    ASSERT_EQ(layer->getSprites().count(name), 1u) << name;
    const LayoutRect r = rectOf(name);
    const Swatch s = swatchFor(name);
    auto is = [&](int x, int yTop) {
      const auto p = harness.pixel(x, 320 - 1 - yTop);
      return std::abs(p[0] - s.r) < 8 && std::abs(p[1] - s.g) < 8 && std::abs(p[2] - s.b) < 8;
    };
    const int x0 = r.x, y0 = r.y, x1 = r.x + r.w - 1, y1 = std::min(r.y + r.h - 1, 319);
    for (auto [x, y] : {std::pair{x0, y0}, {x1, y0}, {x0, y1}, {x1, y1}, {(x0 + x1) / 2, (y0 + y1) / 2}})
      EXPECT_TRUE(is(x, y)) << name << " inside at " << x << "," << y;
    if (x0 > 0) {
      EXPECT_FALSE(is(x0 - 1, (y0 + y1) / 2)) << name << " left of it";
    }
    if (x1 < 479) {
      EXPECT_FALSE(is(x1 + 1, (y0 + y1) / 2)) << name << " right of it";
    }
    if (y0 > 0) {
      EXPECT_FALSE(is((x0 + x1) / 2, y0 - 1)) << name << " above it";
    }
    if (y1 < 319) {
      EXPECT_FALSE(is((x0 + x1) / 2, y1 + 1)) << name << " below it";
    }
  }
  EXPECT_EQ(harness.finish(), 0);
}

TEST_F(KeyConfigApp, BackSavesTheLayoutAndReturnsToTheSettings) {
  CHECK_STARTED(openEditor(makeLayout(dragItems())));
  enterEditing();
  down(1, 400, 250);
  move(1, 420, 200);
  up(1, 420, 200);
  const LayoutRect moved = rectOf("a");
  ASSERT_EQ(moved, R(400, 180, 60, 60));
  tap(editor()->getBackButton());  // leaves editing only
  ASSERT_NE(editor(), nullptr);
  EXPECT_FALSE(editor()->isEditing());
  EXPECT_TRUE(editor()->getSizeSlider()->isVisible());
  for (const auto& [name, sprite] : editor()->getSprites()) EXPECT_FALSE(sprite->isOutlined()) << name;
  const auto file = harness.documentsDir() / "layout_custom.xml";
  EXPECT_FALSE(std::filesystem::exists(file));

  tap(editor()->getBackButton());
  harness.step(2);
  EXPECT_NE(running<Settings>(), nullptr);
  ASSERT_TRUE(std::filesystem::exists(file));
  ControlsLayout back;
  ASSERT_TRUE(back.loadFromPath(file.string()));
  EXPECT_EQ(back.getItems(), custom().getItems());
  EXPECT_EQ(back.getItemRect("a"), moved);
  EXPECT_EQ(sounds.back(), "backButtonEffect.mp3");
  EXPECT_EQ(harness.finish(), 0);
}

TEST_F(KeyConfigApp, FromThePausedGameBackReturnsToTheGamePaused) {
  CHECK_STARTED(openEditor(makeLayout(dragItems()), {}, {}, {{"comeFromEmuScene", true}}));
  ASSERT_NE(editor(), nullptr);
  EXPECT_FALSE(editor()->isModeButtonShown()) << "a single-player game";
  tap(editor()->getBackButton());
  harness.step(2);
  EXPECT_EQ(runningScene(), gameScene);
  EXPECT_TRUE(userDefaultsGetBool("pauseGame"));
  EXPECT_FALSE(userDefaultsGetBool("comeFromEmuScene"));
  EXPECT_TRUE(std::filesystem::exists(harness.documentsDir() / "layout_custom.xml"));
  EXPECT_EQ(harness.finish(), 0);
}

TEST_F(KeyConfigApp, TheBackKeyLeavesWithoutWritingEvenWhileEditing) {
  CHECK_STARTED(openEditor(makeLayout(dragItems())));
  enterEditing();
  down(1, 400, 250);
  move(1, 420, 200);
  up(1, 420, 200);
  ASSERT_TRUE(inject::pushKey(true, SDLK_ESCAPE));
  ASSERT_TRUE(inject::pushKey(false, SDLK_ESCAPE));
  harness.step(3);
  EXPECT_NE(running<Settings>(), nullptr);
  EXPECT_FALSE(std::filesystem::exists(harness.documentsDir() / "layout_custom.xml"));
  EXPECT_EQ(rectOf("a"), R(400, 180, 60, 60)) << "the edit stays in memory";
  EXPECT_EQ(harness.finish(), 0);
}

TEST_F(KeyConfigApp, ResetBringsBackTheDefaultLayoutSizeAndOpacity) {
  CHECK_STARTED(openEditor(makeLayout(dragItems()), {{"OriginalSizePercent", 90}, {"ControlsSizePercent", 70}},
                           {{"OriginalOpacity", 0.8f}, {"Opacity", 0.3f}}));
  enterEditing();
  down(1, 400, 250);
  move(1, 420, 200);
  up(1, 420, 200);
  ASSERT_NE(rectOf("a"), R(380, 230, 60, 60));
  tap(editor()->getBackButton());
  tap(editor()->getResetButton());
  EXPECT_EQ(custom().getItems(), GameManager::getInstance()->getDefaultLayout().getItems());
  EXPECT_FLOAT_EQ(editor()->getSizePercent(), 90.f);
  EXPECT_FLOAT_EQ(editor()->getOpacityValue(), 0.8f);
  EXPECT_FLOAT_EQ(GameManager::getInstance()->getControlsOpacity(), 0.8f);
  const Store store = flushedStore();
  EXPECT_EQ(store.at("ControlsSizePercent").i, 90);
  EXPECT_FLOAT_EQ(store.at("Opacity").f, 0.8f);
  EXPECT_EQ(editor()->getSprites().at("a")->getOpacity(), 204);
  EXPECT_EQ(harness.finish(), 0);
}

// References edited by hand are read within the editor's ranges: the reset never hides the controls.
TEST_F(KeyConfigApp, ResetWithReferencesOutOfRangeKeepsTheControlsVisible) {
  CHECK_STARTED(openEditor(makeLayout(dragItems()), {{"OriginalSizePercent", 0}, {"ControlsSizePercent", 70}},
                           {{"OriginalOpacity", -5.f}, {"Opacity", 0.3f}}));
  tap(editor()->getResetButton());
  EXPECT_FLOAT_EQ(editor()->getSizePercent(), 100.f);
  EXPECT_FLOAT_EQ(editor()->getOpacityValue(), 0.5f);
  EXPECT_FLOAT_EQ(editor()->getOpacitySlider()->getValue(), 0.5f);
  EXPECT_FLOAT_EQ(GameManager::getInstance()->getControlsOpacity(), 0.5f);
  const Store store = flushedStore();
  EXPECT_EQ(store.at("ControlsSizePercent").i, 100);
  EXPECT_FLOAT_EQ(store.at("Opacity").f, 0.5f);
  ASSERT_FALSE(editor()->getSprites().empty());
  for (const auto& [name, sprite] : editor()->getSprites()) EXPECT_EQ(sprite->getOpacity(), 127) << name;
  EXPECT_EQ(harness.finish(), 0);
}

// A touch on the opacity slider reaches the host's controls, the store and the sprites at once; at the
// track's start the controls stay visible.
TEST_F(KeyConfigApp, TheOpacitySliderReachesTheHostTheStoreAndTheSpritesAtOnce) {
  CHECK_STARTED(openEditor(makeLayout(dragItems()), {}, {{"OriginalOpacity", 0.5f}, {"Opacity", 0.5f}}));
  sg2d::extension::SGControlSlider* slider = editor()->getOpacitySlider();
  ASSERT_NE(slider, nullptr);
  struct Case {
    float at;     // along the track
    float value;  // what the slider gives
  };
  const Case cases[] = {{0.8f, 0.8f}, {0.25f, 0.25f}, {0.f, KeyConfiguration::kLowestSliderOpacity}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.at);
    const sg2d::SGSize size = slider->getContentSize();
    tapAt(slider->convertToWorldSpace(sg2d::SGPoint(size.width * c.at, size.height / 2)));
    ASSERT_FALSE(editor()->isEditing()) << "the slider takes the touch";
    EXPECT_NEAR(slider->getValue(), c.value, 0.01f);
    const float shown = slider->getValue();
    EXPECT_FLOAT_EQ(editor()->getOpacityValue(), shown);
    EXPECT_FLOAT_EQ(GameManager::getInstance()->getControlsOpacity(), shown);
    EXPECT_FLOAT_EQ(flushedStore().at("Opacity").f, shown);
    ASSERT_FALSE(editor()->getSprites().empty());
    for (const auto& [name, sprite] : editor()->getSprites())
      EXPECT_EQ(sprite->getOpacity(), static_cast<int>(shown * 255)) << name;
  }
  EXPECT_EQ(harness.finish(), 0);
}

// A layout file is the user's to edit: an empty source or maximum rectangle, or a missing image, leaves that
// control out instead of drawing it with an infinite scale or no texture.
TEST_F(KeyConfigApp, ControlsWithoutASizeOrAnImageAreLeftOut) {
  ControlsLayout layout = makeLayout(dragItems());
  layout.getItems()["a"].states["default"].srcRect = R(0, 0, 0, 32);
  layout.getItems()["b"].maxRect = R(300, 230, 0, 0);
  ControlsLayoutItem missing = layout.getItems()["b"];
  missing.name = "c";
  missing.dstRect = missing.maxRect = R(200, 170, 40, 40);
  missing.states["default"].srcFile = "no_such_control.png";
  layout.getItems()["c"] = missing;
  CHECK_STARTED(openEditor(layout));
  KeyConfiguration* layer = editor();
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(layer->getSprites().count("a"), 0u);
  EXPECT_EQ(layer->getSprites().count("c"), 0u);
  EXPECT_EQ(layer->getSprites().count("b"), 1u);
  EXPECT_FALSE(std::isnan(layer->getSizePercent()));
  EXPECT_FLOAT_EQ(layer->getSizePercent(), 100.f) << "b's empty maximum derives nothing";
  harness.step(2);  // drawn without trouble
  EXPECT_EQ(harness.finish(), 0);
}

// Stored percentages out of range are read within it, so a size never overflows a rectangle's 16 bits.
TEST_F(KeyConfigApp, StoredSizePercentagesAreReadWithinRange) {
  ControlsLayout layout = makeLayout(dragItems());
  layout.getItems()["b"].maxRect = R(300, 230, 60, 60);
  CHECK_STARTED(openEditor(layout, {{"OriginalSizePercent", 100}, {"ControlsSizePercent", 2000000},
                                    {"MinSizePercent", -40}, {"MaxSizePercent", 90000}},
                           {{"Opacity", std::nanf("")}}));
  KeyConfiguration* layer = editor();
  ASSERT_NE(layer, nullptr);
  EXPECT_FLOAT_EQ(layer->getMaxSizePercent(), 100.f);
  EXPECT_FLOAT_EQ(layer->getMinSizePercent(), 50.f);
  EXPECT_GE(layer->getSizePercent(), layer->getMinSizePercent());
  EXPECT_LE(layer->getSizePercent(), layer->getMaxSizePercent());
  EXPECT_FLOAT_EQ(layer->getOpacityValue(), 0.5f);
  layer->getSizeSlider()->setValue(99);
  harness.step(1);
  for (const auto& [name, item] : custom().getItems()) {
    EXPECT_GE(item.dstRect.w, 0) << name;
    EXPECT_LE(item.dstRect.w, item.maxRect.w) << name;
  }
  EXPECT_EQ(harness.finish(), 0);
}

}  // namespace
}  // namespace settings_test
