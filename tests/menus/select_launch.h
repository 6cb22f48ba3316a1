// What the selection screens' tests share: the application launched with the ROM set booted and single-player
// play started before the first screen, waits for a screen by type, and the mission unlock file.
#pragma once

#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>

#include "EmuCommands.h"
#include "MissionSelect.h"
#include "menu_flow_support.h"

namespace menutest {

class SelectLaunch : public AppTest {
 protected:
  // How many frames waitFor waits when not told.
  explicit SelectLaunch(int waitFrames) : waitFrames_(waitFrames) {}

  // Launches at 1280 x 720 (the backgrounds' own size) with the ROM set booted and the scene given.
  bool launch(std::function<sg2d::SGScene*()> first) {
    started_ = startApp(harness_, [first] {
      if (!bootTitle()) return static_cast<sg2d::SGScene*>(nullptr);
      postEmulatorStartSinglePlayerCmd();
      return first();
    });
    return started_;
  }

  template <class T>
  T* waitFor(int frames) {
    T* layer = nullptr;
    stepUntil(harness_, [&] { return (layer = runningLayer<T>()) != nullptr; }, frames);
    return layer;
  }
  template <class T>
  T* waitFor() {
    return waitFor<T>(waitFrames_);
  }

 private:
  int waitFrames_;
};

// The unlock flag file with the given flags set (16 bytes, little-endian words).
inline void writeUnlockFlags(const std::filesystem::path& documents, std::initializer_list<int> flags) {
  unsigned char bytes[16] = {};
  for (int f : flags) bytes[f / 8] |= static_cast<unsigned char>(1u << (f % 8));
  std::filesystem::create_directories(documents);
  std::ofstream(documents / MissionSelect::kUnlockFile, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

}  // namespace menutest

// A test without a window is skipped (a failure where GL is required: startApp says so).
#define LAUNCH(first)                                \
  do {                                               \
    if (!launch(first)) GTEST_SKIP() << "no window"; \
  } while (0)
