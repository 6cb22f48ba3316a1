// The application with its input devices: the shell starts the iCade reader and the game controllers after
// the engine's launch, a virtual controller and cabinet letters reach the running scene's keyboard
// dispatcher through the real main-loop passes, the life cycle moves the reader, and the end stops both.
#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AppBridge.h"
#include "GameControllerManager.h"
#include "InputDevices.h"
#include "SGDirector.h"
#include "SGEventPump.h"
#include "SGGameControllers.h"
#include "SGKeyDispatchers.h"
#include "SGObject.h"
#include "SGTextInputSwitch.h"
#include "SolidColourScene.h"
#include "app_harness.h"
#include "iCadeReader.h"

namespace {

namespace inject = sg2d::sg_event_injection;
namespace textin = sg2d::SGTextInputSwitch;
using Log = std::vector<std::string>;

class KeyRecorder : public sg2d::SGObject, public sg2d::SGKeyboardDelegate {
 public:
  void onKeyPressed(int code, void*) override { log.push_back("down " + std::to_string(code)); }
  void onKeyReleased(int code, void*) override { log.push_back("up " + std::to_string(code)); }
  Log take() {
    Log out;
    out.swap(log);
    return out;
  }
  Log log;
};

class InputApp : public ::testing::Test {
 protected:
  void SetUp() override {
    // The offscreen window never has the keyboard focus, which SDL otherwise asks of controller input.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
    installInputDevices();
  }
  void TearDown() override {
    if (keys_ != nullptr && sg2d::SGDirector::hasSharedDirector()) {
      sg2d::SGDirector::sharedDirector()->getKeyboardDispatcher()->removeDelegate(keys_);
    }
    harness_.finish();
    if (keys_ != nullptr) keys_->release();
    if (joystick_ != nullptr) SDL_JoystickClose(joystick_);
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    installInputDeviceLink({});
  }
  void listen() {
    keys_ = new KeyRecorder();
    sg2d::SGDirector::sharedDirector()->getKeyboardDispatcher()->addDelegate(keys_);
  }
  // A virtual controller, present before the application starts.
  void attachPad() {
    SDL_VirtualJoystickDesc desc;
    SDL_zero(desc);
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.name = "Desk Pad";
    const int index = SDL_JoystickAttachVirtualEx(&desc);
    ASSERT_GE(index, 0) << SDL_GetError();
    joystick_ = SDL_JoystickOpen(index);
    ASSERT_NE(joystick_, nullptr) << SDL_GetError();
    SDL_JoystickSetVirtualAxis(joystick_, SDL_CONTROLLER_AXIS_TRIGGERLEFT, -32768);
    SDL_JoystickSetVirtualAxis(joystick_, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, -32768);
  }

  corvane::apptest::AppHarness harness_;
  KeyRecorder* keys_ = nullptr;
  SDL_Joystick* joystick_ = nullptr;
};

TEST_F(InputApp, APadAndCabinetLettersReachTheRunningScene) {
  attachPad();
  corvane::apptest::AppHarness::Options options;
  options.firstScene = [] { return SolidColourScene::create(0, 0, 0); };
  CORVANE_START_APP(harness_, options);
  ASSERT_NE(runningICadeReader(), nullptr);
  ASSERT_NE(runningGameControllerManager(), nullptr);
  EXPECT_TRUE(runningICadeReader()->active()) << "active from the launch";
  EXPECT_TRUE(textin::isOn());
  listen();
  harness_.step(2);
  const int pad = SDL_JoystickInstanceID(joystick_);
  EXPECT_EQ(runningGameControllerManager()->controllerInSlot(0), pad);

  // The menus: a stick push is one press; A passes untranslated while no mapping is loaded.
  SDL_JoystickSetVirtualAxis(joystick_, SDL_CONTROLLER_AXIS_LEFTY, 32767);
  harness_.step();
  SDL_JoystickSetVirtualButton(joystick_, SDL_CONTROLLER_BUTTON_A, 1);
  harness_.step();
  SDL_JoystickSetVirtualButton(joystick_, SDL_CONTROLLER_BUTTON_A, 0);
  harness_.step();
  EXPECT_EQ(keys_->take(), (Log{"down -74", "down 96"}));

  ASSERT_TRUE(inject::pushText("y"));
  ASSERT_TRUE(inject::pushText("t"));
  harness_.step();
  EXPECT_EQ(keys_->take(), (Log{"down 96", "up 96"}));

  // The engine side asks for the reader again (entering or resuming the game screen).
  runningICadeReader()->setActive(false);
  EXPECT_FALSE(textin::isOn());
  AppBridge::activateICade();
  harness_.step();
  EXPECT_TRUE(runningICadeReader()->isFirstResponder());

  EXPECT_EQ(harness_.finish(), 0);
  EXPECT_EQ(runningICadeReader(), nullptr);
  EXPECT_EQ(runningGameControllerManager(), nullptr);
  EXPECT_FALSE(sg2d::SGGameControllers::isStarted());
  EXPECT_FALSE(textin::isClaimed(textin::kReader));
}

TEST_F(InputApp, TheReaderLeavesTheTextInputInTheBackground) {
  corvane::apptest::AppHarness::Options options;
  options.firstScene = [] { return SolidColourScene::create(0, 0, 0); };
  CORVANE_START_APP(harness_, options);
  listen();
  harness_.step();
  ASSERT_TRUE(inject::pushWindowEvent(SDL_WINDOWEVENT_MINIMIZED));
  harness_.step();
  EXPECT_FALSE(runningICadeReader()->isFirstResponder());
  EXPECT_FALSE(textin::isOn());
  ASSERT_TRUE(inject::pushText("w"));
  harness_.step();
  EXPECT_TRUE(keys_->take().empty());

  ASSERT_TRUE(inject::pushWindowEvent(SDL_WINDOWEVENT_RESTORED));
  ASSERT_TRUE(inject::pushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED));
  harness_.step();
  EXPECT_TRUE(runningICadeReader()->isFirstResponder());
  ASSERT_TRUE(inject::pushText("w"));
  harness_.step();
  EXPECT_EQ(keys_->take(), (Log{"down -72"}));
}

}  // namespace
