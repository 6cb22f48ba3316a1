/*
 * Turns controller reports into key events for the engine's keyboard dispatcher. Each platform
 * report first checks that the controller holds one of the two player slots, then goes to a
 * handler that updates the pressed flags, passes the button code through the ControllersLoader
 * mapping, and picks held events or one-shot presses by the host's emulation mode. Slots are
 * filled on connection, from the platform's player index when it names a free slot, else the first
 * free one. The menu latches live at file scope, so both slots share them.
 */
#include "GameControllerManager.h"

#include <string>

#include "ControllersManager.h"
#include "HostMode.h"
#include "SGDirector.h"
#include "SGKeyCodes.h"
#include "SGKeyDispatchers.h"
#include "sgLog.h"

namespace kc = sg2d::keycode;
namespace pads = sg2d::SGGameControllers;

namespace {

// A value at or beyond this magnitude counts as pressed: y = -0.3 sets down, y = -0.2 sets
// nothing. Latches clear only at exactly 0, so a value between 0 and 0.25 neither presses nor
// re-arms a latch.
constexpr float kPressPoint = 0.25f;
// The host's emulation modes.
constexpr int kIdle = 0, kIntro = 1, kGame = 2, kHowToPlay = 4;

// Menus take one press per push: a latch is set by the press it sent and cleared only when the input is
// back at rest. Shared by every controller.
bool s_downLatch = false;
bool s_upLatch = false;
bool s_leftLatch = false;
bool s_rightLatch = false;
bool s_aLatch = false;
bool s_bLatch = false;

}  // namespace

GameControllerManager::GameControllerManager() {
  manager_ = emulationHost();
  configureGameControllers();
}

GameControllerManager::~GameControllerManager() { pads::stop(); }

// When starting fails, the reason is logged and no controller is configured; construction still
// completes.
void GameControllerManager::configureGameControllers() {
  std::string error;
  if (!pads::start(this, &error)) {
    sg2d::sgLog("%s", error.c_str());
    return;
  }
  configureConnectedGameControllers();
  // Controllers present at the start arrive as connections through the event pump; there is no separate
  // discovery to wait for.
  sg2d::sgLogDebug("Finished finding controllers");
}

// Controllers with a platform player index go first, so they claim their own slots before the
// others take what is left. With one at index 1 and one with no index, the first gets slot 1 and
// the second slot 0.
void GameControllerManager::configureConnectedGameControllers() {
  const std::vector<int> controllers = pads::connectedControllers();
  for (int c : controllers) {
    if (pads::playerIndex(c) != -1) assignPresetController(c, pads::playerIndex(c));
  }
  for (int c : controllers) {
    if (pads::playerIndex(c) == -1) assignUnknownController(c);
  }
}

void GameControllerManager::gameControllerDidConnect(int controller) {
  sg2d::sgLog("Connected game controller: %s", pads::description(controller).c_str());
  const int index = pads::playerIndex(controller);
  if (index == -1) {
    assignUnknownController(controller);
  } else {
    assignPresetController(controller, index);
  }
  // Runs on every connection, including one that found no free slot and was left unassigned.
  ControllersManager::getInstance()->reset();
  ControllersManager::getInstance()->setControllerWithVariant(7, true, 0);
  pads::disableScreenSaver();
}

// Every slot holding this controller is emptied; the external flag is cleared even when the other
// slot still holds a controller.
void GameControllerManager::gameControllerDidDisconnect(int controller) {
  for (int& slot : ourControllers_) {
    if (slot == controller) slot = kNoController;
  }
  ControllersManager::getInstance()->setExternalController(false);
  sg2d::sgLog("Disconnected game controller: %s", pads::description(controller).c_str());
}

// Takes the first empty slot, 0 before 1, and writes it back as the controller's player index;
// with both slots taken the controller gets no slot.
void GameControllerManager::assignUnknownController(int controller) {
  for (int slot = 0; slot < 2; ++slot) {
    if (ourControllers_[slot] != kNoController) continue;
    pads::setPlayerIndex(controller, slot);
    configureController(controller, slot);
    return;
  }
}

void GameControllerManager::assignPresetController(int controller, int index) {
  // SDL numbers players past the two slots; such an index addresses no slot of ours.
  if (index < 0 || index > 1 || (ourControllers_[index] != kNoController && ourControllers_[index] != controller)) {
    // A slot held by another controller also sends this one to the first free slot; a slot already
    // holding this controller is assigned again in place.
    assignUnknownController(controller);
    return;
  }
  configureController(controller, index);
}

void GameControllerManager::configureController(int controller, int player) {
  if (player < 0 || player > 1) return;
  sg2d::sgLog("Assigning %s to player %d", pads::name(controller).c_str(), player);
  ourControllers_[player] = controller;
}

int GameControllerManager::controllerInSlot(int slot) const {
  return slot >= 0 && slot < 2 ? ourControllers_[slot] : kNoController;
}

bool GameControllerManager::inSlot(int controller) const {
  return controller != kNoController && (ourControllers_[0] == controller || ourControllers_[1] == controller);
}

int GameControllerManager::mode() const { return emulationMode(manager_); }

// Every button handler calls this, even when the mode then sends nothing, so the last keycode
// always follows the latest press.
int GameControllerManager::translated(int rawCode) {
  ControllersLoader& loader = ControllersLoader::getInstance();
  loader.setLastKeycode(rawCode);
  return loader.translate(rawCode);
}

void GameControllerManager::send(int code, bool pressed) {
  // With no director or no keyboard dispatcher the event is dropped.
  if (!sg2d::SGDirector::hasSharedDirector()) return;
  if (auto* keyboard = sg2d::SGDirector::sharedDirector()->getKeyboardDispatcher()) {
    keyboard->dispatchKeyboardEvent(code, pressed, nullptr);
  }
}

void GameControllerManager::sendMomentary(int code) {
  if (!sg2d::SGDirector::hasSharedDirector()) return;
  if (auto* keyboard = sg2d::SGDirector::sharedDirector()->getKeyboardDispatcher()) {
    keyboard->dispatchMomentaryPress(code, nullptr);
  }
}

// All four flags are recomputed from this report alone. In game mode every direction is sent each
// report, pressed or released, so centring the stick releases all four; in idle mode each newly
// pushed direction gets one momentary press; other modes ignore direction.
void GameControllerManager::directionChanged(float x, float y) {
  padUP_ = padDOWN_ = padRIGHT_ = padLEFT_ = false;
  if (y <= -kPressPoint) padDOWN_ = true;
  // y going from -0.5 to -0.1 keeps the down latch, so no second menu press comes until the axis
  // reaches 0.
  if (y == 0.f) s_downLatch = false;
  if (y >= kPressPoint) padUP_ = true;
  if (y == 0.f) s_upLatch = false;
  if (x <= -kPressPoint) padLEFT_ = true;
  if (x == 0.f) s_leftLatch = false;
  if (x >= kPressPoint) padRIGHT_ = true;
  if (x == 0.f) s_rightLatch = false;

  switch (mode()) {
    case kGame:
      send(kc::kUp, padUP_);
      send(kc::kDown, padDOWN_);
      send(kc::kRight, padRIGHT_);
      send(kc::kLeft, padLEFT_);
      break;
    case kIdle: {
      const struct {
        bool flag;
        bool* latch;
        int code;
      } order[] = {{padLEFT_, &s_leftLatch, kc::kLeft},
                   {padRIGHT_, &s_rightLatch, kc::kRight},
                   {padDOWN_, &s_downLatch, kc::kDown},
                   {padUP_, &s_upLatch, kc::kUp}};
      // A diagonal push sends two presses in this order, left or right before down or up.
      for (const auto& d : order) {
        if (d.flag && !*d.latch) {
          sendMomentary(d.code);
          *d.latch = true;
        }
      }
      break;
    }
    default:
      break;
  }
}

// In game, intro and how-to-play modes A is sent as held state on each report; in idle mode only
// the first press after rest goes out; replay sends nothing.
void GameControllerManager::buttonAChanged(float value) {
  btnA_ = value >= kPressPoint;
  if (value == 0.f) s_aLatch = false;
  const int code = translated(kc::kButtonA);
  switch (mode()) {
    case kGame:
    case kIntro:
    case kHowToPlay:
      send(code, btnA_);
      break;
    case kIdle:
      if (btnA_ && !s_aLatch) {
        sendMomentary(code);
        s_aLatch = true;
      }
      break;
    default:
      break;
  }
}

// B reaches the game and the menus only; the intro and how-to-play demos get nothing from it.
void GameControllerManager::buttonBChanged(float value) {
  btnB_ = value >= kPressPoint;
  if (value == 0.f) s_bLatch = false;
  const int code = translated(kc::kButtonB);
  switch (mode()) {
    case kGame:
      send(code, btnB_);
      break;
    case kIdle:
      if (btnB_ && !s_bLatch) {
        sendMomentary(code);
        s_bLatch = true;
      }
      break;
    default:
      break;
  }
}

// These buttons use the platform's pressed flag rather than the threshold and are sent in every
// mode, replay and demos included.
void GameControllerManager::pressedChanged(sg2d::SGPadButton button, bool pressed) {
  using B = sg2d::SGPadButton;
  int raw = 0;
  switch (button) {
    case B::X: btnX_ = pressed; raw = kc::kButtonX; break;
    case B::Y: btnY_ = pressed; raw = kc::kButtonY; break;
    case B::LeftShoulder: btnL1_ = pressed; raw = kc::kButtonL1; break;
    case B::RightShoulder: btnR1_ = pressed; raw = kc::kButtonR1; break;
    case B::LeftTrigger: btnL2_ = pressed; raw = kc::kButtonL2; break;
    case B::RightTrigger: btnR2_ = pressed; raw = kc::kButtonR2; break;
    default: return;  // A and B have handlers of their own
  }
  send(translated(raw), pressed);
}

// The pause button sends one momentary press in every mode.
void GameControllerManager::pausePressed() { sendMomentary(translated(kc::kButtonBack)); }

void GameControllerManager::controllerConnected(int controller) { gameControllerDidConnect(controller); }

void GameControllerManager::controllerDisconnected(int controller) { gameControllerDidDisconnect(controller); }

void GameControllerManager::directionChanged(int controller, float x, float y) {
  if (inSlot(controller)) directionChanged(x, y);
}

// A and B are judged by their analog value, the other buttons by the pressed flag.
void GameControllerManager::buttonChanged(int controller, sg2d::SGPadButton button, float value, bool pressed) {
  if (!inSlot(controller)) return;
  if (button == sg2d::SGPadButton::A) {
    buttonAChanged(value);
  } else if (button == sg2d::SGPadButton::B) {
    buttonBChanged(value);
  } else {
    pressedChanged(button, pressed);
  }
}

void GameControllerManager::pausePressed(int controller) {
  if (inSlot(controller)) pausePressed();
}

// Adds each sample to the one before it: input {1, 2, 3} with previous 5 gives output {6, 3, 5}
// and returns 3.
double GameControllerManager::simplp(const double* input, double* output, int n, double previous) {
  // An empty block has no last sample: the one before it stays the previous.
  if (n <= 0 || input == nullptr || output == nullptr) return previous;
  output[0] = input[0] + previous;
  for (int i = 1; i < n; ++i) output[i] = input[i] + input[i - 1];
  return input[n - 1];
}
