// The controller remapping screen in the launched application, with an SDL virtual controller read through
// the real event pump: the screen the factory opens while a controller is connected, the capture of a button
// for an action (the action that held it is left unmapped), buttons that may not be taken, the file written
// on finishing, the reset, and the keys the screen ignores.
#include <fstream>
#include <sstream>

#include "CVControllersConfig.h"
#include "GameControllerManager.h"
#include "InputDevices.h"
#include "SGMenu.h"
#include "SGMenuItem.h"
#include "Settings.h"
#include "../settings/input_test_util.h"
#include "keyconfig_pictures.h"
#include "remap_mapping.h"
#include "settings_app_support.h"

namespace settings_test {
namespace {

class RemapApp : public SettingsApp {
 protected:
  void SetUp() override {
    SettingsApp::SetUp();
    // The offscreen window never has the keyboard focus, which SDL otherwise asks of controller input.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
    installInputDevices();
    pad = inputtest::VirtualPad::attach("Desk Pad");
    ASSERT_TRUE(pad.ok()) << SDL_GetError();
  }
  void TearDown() override {
    SettingsApp::TearDown();
    pad.detach();
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    installInputDeviceLink({});
  }

  // Launches on a plain scene until the controller is in player 1's slot, loads a mapping made of `pairs`
  // (device code, game code) and opens the controls screen.
  bool openWithMapping(const std::vector<std::pair<int, int>>& pairs) {
    if (!startWith([] { return SolidColourScene::create(0, 0, 0); })) return false;
    for (int i = 0; i < 10 && runningGameControllerManager()->controllerInSlot(0) < 0; ++i) harness.step();
    EXPECT_GE(runningGameControllerManager()->controllerInSlot(0), 0);
    writeMapping(pairs);
    return openScreen();
  }
  void writeMapping(const std::vector<std::pair<int, int>>& pairs) {
    std::ofstream((harness.documentsDir() / "test_mapping.xml").string()) << remaptest::mappingText(pairs);
    EXPECT_TRUE(remaptest::loadMapping("test_mapping.xml"));
  }
  bool openScreen() {
    sg2d::SGScene* scene = SceneFactory::createScene(kSceneControls);
    if (scene == nullptr) return false;
    sg2d::SGDirector::sharedDirector()->replaceScene(scene);
    harness.step(3);
    return screen() != nullptr;
  }
  CVControllersConfig* screen() { return running<CVControllersConfig>(); }
  std::string face(int i) { return labelOf(screen()->getFaceLabel(i)); }
  std::string status() { return labelOf(screen()->getStatusLabel()); }
  // A second and a bit: the screen looks at the last button once a second.
  void waitForPoll() { harness.step(70); }
  void button(SDL_GameControllerButton b) {
    pad.button(b, true);
    harness.step(2);
    pad.button(b, false);
    harness.step(2);
  }

  inputtest::VirtualPad pad;
};

const std::vector<std::pair<int, int>> kMapping = {{99, 96}, {97, 97}, {108, 108}, {23, 23}};

TEST_F(RemapApp, CapturingAButtonMovesItFromTheActionThatHeldIt) {
  CHECK_STARTED(openWithMapping(kMapping));
  ASSERT_NE(screen(), nullptr) << "a connected controller opens the remapping screen";
  auto code = [this](int i) { return screen()->getDeviceCode(i); };
  EXPECT_EQ(code(0), 99);
  EXPECT_EQ(code(1), 97);
  EXPECT_EQ(code(3), 23);
  EXPECT_EQ(face(0), " X ");
  EXPECT_EQ(face(1), " B ");
  EXPECT_EQ(face(3), " ") << "a code with no face leaves the text";
  EXPECT_FALSE(screen()->getFaceLabel(0)->isVisible());
  keepPicture("remap_view");

  tap(screen()->getEditItem());
  ASSERT_TRUE(screen()->isEditing());
  EXPECT_TRUE(screen()->getActionButton(1)->isVisible());
  EXPECT_FALSE(screen()->getBackItem()->isVisible());
  tap(screen()->getActionButton(1));  // bomb
  ASSERT_TRUE(screen()->isCapturing());
  EXPECT_EQ(status(), text("press_button"));
  keepPicture("remap_capturing");
  waitForPoll();
  EXPECT_TRUE(screen()->isCapturing()) << "nothing pressed yet";

  // Triggers and the pause button are refused; the screen keeps waiting.
  pad.trigger(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767);
  harness.step(2);
  pad.trigger(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 0);
  waitForPoll();
  EXPECT_EQ(status(), text("invalid_button"));
  EXPECT_TRUE(screen()->isCapturing());
  button(SDL_CONTROLLER_BUTTON_START);
  waitForPoll();
  EXPECT_EQ(status(), text("invalid_button"));
  EXPECT_TRUE(screen()->isCapturing());
  EXPECT_TRUE(screen()->isEditing()) << "the pause button's key is ignored while editing";
  EXPECT_EQ(code(1), 97);

  button(SDL_CONTROLLER_BUTTON_X);
  waitForPoll();
  EXPECT_FALSE(screen()->isCapturing());
  EXPECT_EQ(code(0), -1);
  EXPECT_EQ(face(0), " ? ");
  EXPECT_EQ(code(1), 99);
  EXPECT_EQ(face(1), " X ");
  EXPECT_EQ(status(), "");
  EXPECT_TRUE(screen()->isEditing()) << "until the edit item is touched again";
  keepPicture("remap_captured");

  const auto file = harness.documentsDir() / "controller_custom_game.xml";
  EXPECT_FALSE(std::filesystem::exists(file));
  tap(screen()->getEditItem());
  ASSERT_FALSE(screen()->isEditing());
  ASSERT_TRUE(std::filesystem::exists(file));
  std::ifstream in(file);
  std::stringstream written;
  written << in.rdbuf();
  EXPECT_EQ(written.str(), remaptest::mappingText({{4, 4}, {108, 4}, {109, 108}, {-1, 96}, {99, 97},
                                                                 {code(2), 108}, {23, 23}}));
  EXPECT_TRUE(userDefaultsGetBool("useCustomXML"));
  EXPECT_FALSE(screen()->getNameLabel(0)->isVisible()) << "an unmapped action's name is hidden";
  EXPECT_TRUE(screen()->getBackItem()->isVisible());
  EXPECT_EQ(harness.finish(), 0);
}

TEST_F(RemapApp, ResetRebuildsTheScreenWithoutLeavingTheOldOneBehind) {
  CHECK_STARTED(openWithMapping(kMapping));
  CVControllersConfig* layer = screen();
  ASSERT_NE(layer, nullptr);
  userDefaultsSetBool("useCustomXML", true);
  const size_t shown = layer->getBackground()->getChildren()->count();
  sg2d::SGMenuItem* oldEdit = layer->getEditItem();
  oldEdit->retain();
  tap(layer->getResetItem());
  harness.step(2);
  EXPECT_FALSE(userDefaultsGetBool("useCustomXML"));
  EXPECT_EQ(layer->getChildren()->count(), 1u) << "one background";
  EXPECT_EQ(layer->getBackground()->getChildren()->count(), shown);
  EXPECT_EQ(layer->getDeviceCode(0), 99) << "the mapping read again from the start";
  EXPECT_EQ(oldEdit->getParent(), nullptr);
  oldEdit->release();
  // One touch on the edit item toggles once: no second, older edit item under it.
  tap(layer->getEditItem());
  EXPECT_TRUE(layer->isEditing());
  EXPECT_EQ(harness.finish(), 0);
}

TEST_F(RemapApp, KeysMoveTheFocusOnPressOnlyAndNotWhileEditing) {
  CHECK_STARTED(openWithMapping(kMapping));
  ASSERT_NE(screen(), nullptr);
  ASSERT_EQ(screen()->getFocus(), 0);
  press(KeyBindings::kRight);  // press and release: one step
  EXPECT_EQ(screen()->getFocus(), 1);
  press(KeyBindings::kRight);
  EXPECT_EQ(screen()->getFocus(), 2);
  press(KeyBindings::kRight);
  EXPECT_EQ(screen()->getFocus(), 1);
  press(KeyBindings::kLeft);
  EXPECT_EQ(screen()->getFocus(), 2);
  press(KeyBindings::kLeft);
  EXPECT_EQ(screen()->getFocus(), 1);
  press(KeyBindings::kC);  // the edit item
  ASSERT_TRUE(screen()->isEditing());
  press(KeyBindings::kLeft);
  press(KeyBindings::kC);
  press(KeyBindings::kPause);
  EXPECT_EQ(screen()->getFocus(), 1) << "keys are ignored while editing";
  EXPECT_TRUE(screen()->isEditing());
  ASSERT_NE(screen(), nullptr);
  EXPECT_EQ(harness.finish(), 0);
}

// Right, right and C reach the reset item: the custom mapping is off and the screen is built again.
TEST_F(RemapApp, RightRightAndCResetTheMapping) {
  CHECK_STARTED(openWithMapping(kMapping));
  CVControllersConfig* layer = screen();
  ASSERT_NE(layer, nullptr);
  userDefaultsSetBool("useCustomXML", true);
  sg2d::SGMenuItem* oldReset = layer->getResetItem();
  oldReset->retain();
  press(KeyBindings::kRight);
  press(KeyBindings::kRight);
  ASSERT_EQ(layer->getFocus(), 2);
  EXPECT_TRUE(oldReset->isSelected());
  EXPECT_FALSE(layer->getEditItem()->isSelected());
  sounds.clear();
  press(KeyBindings::kC);
  EXPECT_FALSE(userDefaultsGetBool("useCustomXML"));
  EXPECT_FALSE(layer->isEditing()) << "C on the reset item does not edit";
  EXPECT_EQ(sounds, std::vector<std::string>{SettingsScenes::kSelectSound});
  EXPECT_EQ(screen(), layer);
  EXPECT_EQ(oldReset->getParent(), nullptr) << "the screen is new";
  EXPECT_NE(layer->getResetItem(), oldReset);
  EXPECT_EQ(layer->getDeviceCode(0), 99);
  oldReset->release();
  EXPECT_EQ(harness.finish(), 0);
}

// Codes handed out on one visit do not shift what the next visit shows.
TEST_F(RemapApp, ASecondVisitShowsTheSameMapping) {
  CHECK_STARTED(openWithMapping({{100, 96}, {99, 96}, {97, 97}, {23, 23}}));
  ASSERT_NE(screen(), nullptr);
  const int first = screen()->getDeviceCode(0);
  EXPECT_TRUE(first == 99 || first == 100);
  tap(screen()->getBackItem());
  harness.step(2);
  ASSERT_NE(running<Settings>(), nullptr);
  ASSERT_TRUE(openScreen());
  EXPECT_EQ(screen()->getDeviceCode(0), first);
  EXPECT_EQ(screen()->getDeviceCode(1), 97);
  EXPECT_EQ(harness.finish(), 0);
}

TEST(RemapFaces, FaceTextsAndNamePositionsByCode) {
  struct Case {
    int code, kind;
    const char* face;
    float x, y;  // of the background's size; negative: hidden
  };
  const Case cases[] = {
      {96, 1, " A ", 1 / 1.1f, 3.f / 6},    {97, 1, " B ", 1 / 1.1f, 3.4f / 6},     {99, 1, " X ", 1 / 1.1f, 2.5f / 6},
      {100, 1, " Y ", 1 / 1.1f, 3.9f / 6},  {102, 1, " L1 / L2 ", 1 - 1 / 1.1f, 4.7f / 6},
      {103, 1, " R1 / R2 ", 1 / 1.1f, 4.7f / 6}, {-1, 1, " ? ", -1, -1},        {108, 1, "old", 1 / 1.1f, 4.77f / 6},
      {96, 2, "old", 1 / 1.1f, 4.77f / 6},  {23, 2, nullptr, 1 / 1.1f, 3.4f / 6}, {7, 2, nullptr, 1 / 1.1f, 3.f / 6},
  };
  for (const Case& c : cases) {
    if (c.face != nullptr) {
      EXPECT_EQ(CVControllersConfig::faceText(c.code, c.kind, "old"), c.face) << c.code;
    }
    float x = -1, y = -1;
    const bool shown = CVControllersConfig::namePosition(c.code, c.kind, &x, &y);
    EXPECT_EQ(shown, c.x >= 0) << c.code;
    if (shown) {
      EXPECT_FLOAT_EQ(x, c.x) << c.code << " kind " << c.kind;
      EXPECT_FLOAT_EQ(y, c.y) << c.code << " kind " << c.kind;
    }
  }
}

}  // namespace
}  // namespace settings_test
