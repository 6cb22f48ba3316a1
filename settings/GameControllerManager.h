// Up to two game controllers, one per player, turned into key codes for the engine's keyboard dispatcher.
// Buttons pass through the controller mapping first; which events go out depends on the emulation mode
// (menus, intro demo, game, replay, how-to-play demo).
#pragma once

#include <array>

#include "SGGameControllers.h"

class GameManager;

class GameControllerManager : public sg2d::SGGameControllerListener {
 public:
  static constexpr int kNoController = -1;

  // Stores the host and starts listening to the platform's controllers.
  GameControllerManager();
  // Stops listening; the platform's controllers are closed.
  ~GameControllerManager() override;
  GameControllerManager(const GameControllerManager&) = delete;
  GameControllerManager& operator=(const GameControllerManager&) = delete;

  void configureGameControllers();
  void configureConnectedGameControllers();
  void gameControllerDidConnect(int controller);
  void gameControllerDidDisconnect(int controller);
  void assignUnknownController(int controller);
  void assignPresetController(int controller, int index);
  void configureController(int controller, int player);

  // The handlers of a controller in a slot.
  void directionChanged(float x, float y);
  void buttonAChanged(float value);
  void buttonBChanged(float value);
  void pressedChanged(sg2d::SGPadButton button, bool pressed);
  void pausePressed();

  // The controller in slot 0 (player 1) or 1 (player 2), or kNoController.
  int controllerInSlot(int slot) const;

  bool padUP() const { return padUP_; }
  void setPadUP(bool v) { padUP_ = v; }
  bool padDOWN() const { return padDOWN_; }
  void setPadDOWN(bool v) { padDOWN_ = v; }
  bool padRIGHT() const { return padRIGHT_; }
  void setPadRIGHT(bool v) { padRIGHT_ = v; }
  bool padLEFT() const { return padLEFT_; }
  void setPadLEFT(bool v) { padLEFT_ = v; }
  bool btnA() const { return btnA_; }
  void setBtnA(bool v) { btnA_ = v; }
  bool btnB() const { return btnB_; }
  void setBtnB(bool v) { btnB_ = v; }
  bool btnX() const { return btnX_; }
  void setBtnX(bool v) { btnX_ = v; }
  bool btnY() const { return btnY_; }
  void setBtnY(bool v) { btnY_ = v; }
  bool btnR1() const { return btnR1_; }
  void setBtnR1(bool v) { btnR1_ = v; }
  bool btnR2() const { return btnR2_; }
  void setBtnR2(bool v) { btnR2_ = v; }
  bool btnL1() const { return btnL1_; }
  void setBtnL1(bool v) { btnL1_ = v; }
  bool btnL2() const { return btnL2_; }
  void setBtnL2(bool v) { btnL2_ = v; }

  // A block filter: output[0] = input[0] + previous, output[i] = input[i] + input[i - 1]. Returns the
  // last input sample, to pass as `previous` with the next block (with n <= 0: `previous` itself).
  static double simplp(const double* input, double* output, int n, double previous);

 private:
  // The platform's reports; only controllers in a slot reach the handlers.
  void controllerConnected(int controller) override;
  void controllerDisconnected(int controller) override;
  void directionChanged(int controller, float x, float y) override;
  void buttonChanged(int controller, sg2d::SGPadButton button, float value, bool pressed) override;
  void pausePressed(int controller) override;

  bool inSlot(int controller) const;
  int mode() const;
  // Remembers the raw code for the remapping screen; the mapped code.
  static int translated(int rawCode);
  static void send(int code, bool pressed);
  // A press whose release is never sent (the menus' one press per push, the pause button).
  static void sendMomentary(int code);

  GameManager* manager_ = nullptr;
  std::array<int, 2> ourControllers_{kNoController, kNoController};
  bool padUP_ = false, padDOWN_ = false, padRIGHT_ = false, padLEFT_ = false;
  bool btnA_ = false, btnB_ = false, btnX_ = false, btnY_ = false;
  bool btnR1_ = false, btnR2_ = false, btnL1_ = false, btnL2_ = false;
};
