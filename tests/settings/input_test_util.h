// Shared by the input-device tests: a director whose keyboard dispatcher a recorder listens to, and SDL
// virtual game controllers driven through SDL's own joystick code.
#pragma once

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SGDirector.h"
#include "SGEventPump.h"
#include "SGKeyDispatchers.h"
#include "SGObject.h"
#include "settings_test_util.h"

namespace inputtest {

class KeyRecorder : public sg2d::SGObject, public sg2d::SGKeyboardDelegate {
 public:
  void onKeyPressed(int code, void*) override { log.push_back("down " + std::to_string(code)); }
  void onKeyReleased(int code, void*) override { log.push_back("up " + std::to_string(code)); }
  std::vector<std::string> take() {
    std::vector<std::string> out;
    out.swap(log);
    return out;
  }
  std::vector<std::string> log;
};

using Log = std::vector<std::string>;

// A director with a key recorder on its keyboard dispatcher.
class KeyboardTest : public settingstest::SettingsTest {
 protected:
  void SetUp() override {
    SettingsTest::SetUp();
    ASSERT_FALSE(sg2d::SGDirector::hasSharedDirector()) << "a previous test left a director behind";
    director_ = sg2d::SGDirector::sharedDirector();
    keys_ = new KeyRecorder();
    director_->getKeyboardDispatcher()->addDelegate(keys_);
  }
  void TearDown() override {
    if (director_ != nullptr) {
      director_->getKeyboardDispatcher()->removeDelegate(keys_);
      keys_->release();
      director_->end();
      director_->mainLoop();
    }
    SettingsTest::TearDown();
  }
  static void pump() { sg2d::SGEventPump::pumpEvents(); }

  sg2d::SGDirector* director_ = nullptr;
  KeyRecorder* keys_ = nullptr;
};

// One virtual controller: SDL maps its buttons and axes one to one onto the game-controller layout.
struct VirtualPad {
  SDL_Joystick* joystick = nullptr;
  SDL_JoystickID id = -1;

  static VirtualPad attach(const char* name) {
    SDL_VirtualJoystickDesc desc;
    SDL_zero(desc);
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.name = name;
    VirtualPad pad;
    const int index = SDL_JoystickAttachVirtualEx(&desc);
    if (index < 0) return pad;
    pad.joystick = SDL_JoystickOpen(index);
    pad.id = SDL_JoystickInstanceID(pad.joystick);
    // Triggers rest at the bottom of their travel.
    pad.trigger(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 0);
    pad.trigger(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 0);
    return pad;
  }
  bool ok() const { return joystick != nullptr; }
  void button(SDL_GameControllerButton b, bool down) const {
    SDL_JoystickSetVirtualButton(joystick, b, down ? 1 : 0);
  }
  void axis(SDL_GameControllerAxis a, int value) const {
    SDL_JoystickSetVirtualAxis(joystick, a, static_cast<Sint16>(value));
  }
  // A trigger's 0..32767 as the controller reads it (the joystick's full range maps onto it).
  void trigger(SDL_GameControllerAxis a, int value) const { axis(a, 2 * value - 32768); }
  void detach() {
    if (joystick == nullptr) return;
    SDL_JoystickClose(joystick);
    joystick = nullptr;
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
      if (SDL_JoystickGetDeviceInstanceID(i) == id) SDL_JoystickDetachVirtual(i);
    }
  }
};

}  // namespace inputtest
