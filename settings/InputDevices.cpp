/*
 * Owns the running reader and controller manager at file scope and builds the link the shell
 * calls. start creates each device only when absent, so a repeated start reuses them; stop
 * destroys the controllers before the reader, after which the accessors return null.
 */
#include "InputDevices.h"

#include <memory>

#include "GameControllerManager.h"
#include "iCadeReader.h"

namespace {
std::unique_ptr<iCadeReader> g_reader;
std::unique_ptr<GameControllerManager> g_controllers;
// A function-local static, so the link exists on first use from any translation unit.
InputDeviceLink& inputDevices() {
  static InputDeviceLink link;
  return link;
}
}  // namespace

void installInputDeviceLink(InputDeviceLink link) { inputDevices() = std::move(link); }
const InputDeviceLink& inputDeviceLink() { return inputDevices(); }

void installInputDevices() {
  InputDeviceLink link;
  link.start = [] {
    if (!g_reader) {
      g_reader = std::make_unique<iCadeReader>();
      g_reader->setActive(true);
    }
    if (!g_controllers) g_controllers = std::make_unique<GameControllerManager>();
  };
  link.activateICade = [] {
    if (g_reader) g_reader->setActive(true);
  };
  link.stop = [] {
    g_controllers.reset();
    g_reader.reset();
  };
  installInputDeviceLink(std::move(link));
}

iCadeReader* runningICadeReader() { return g_reader.get(); }
GameControllerManager* runningGameControllerManager() { return g_controllers.get(); }
