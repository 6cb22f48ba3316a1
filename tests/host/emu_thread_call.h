// Tests that play the UI thread run work on the emulation thread and wait for it, as a synchronous command.
#pragma once

#include <functional>
#include <utility>

#include "EmuCommands.h"

namespace hosttest {

class FnCmd : public EmuCommand {
 public:
  explicit FnCmd(std::function<void()> fn) : fn_(std::move(fn)) {}
  void execute() override { fn_(); }

 private:
  std::function<void()> fn_;
};

// Runs fn on the emulation thread and returns once it has run.
inline void onThread(std::function<void()> fn) { pushEmuCommandAndWait(new FnCmd(std::move(fn))); }

}  // namespace hosttest
