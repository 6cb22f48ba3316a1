// What the selection screens' tests share: the application launched with the ROM set booted and single-player
// play started before the first screen, waits for a screen by type, and the mission unlock file.
#pragma once

#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>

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

// The unlock flag file with the given flags set (16 bytes, little-endian words), replaced whole as another copy
// of the game saves it. What it replaces is kept (beside Documents) for the rest of the test: a rewrite in place,
// or a new file on the freed inode of one the program read before, within one tick of the file system's clock
// looks to the running program like the file it read, and it would go on with the flags it had.
inline void writeUnlockFlags(const std::filesystem::path& documents, std::initializer_list<int> flags) {
  namespace fs = std::filesystem;
  unsigned char bytes[16] = {};
  for (int f : flags) bytes[f / 8] |= static_cast<unsigned char>(1u << (f % 8));
  const fs::path file = documents / MissionSelect::kUnlockFile, edit = documents / "unlock-edit",
                 replaced = documents.parent_path() / "replaced-unlock-files";
  fs::create_directories(documents);
  fs::create_directories(replaced);
  std::ofstream(edit, std::ios::binary).write(reinterpret_cast<const char*>(bytes), sizeof bytes);
  if (fs::exists(file)) {
    const auto kept = std::distance(fs::directory_iterator(replaced), fs::directory_iterator());
    fs::create_hard_link(file, replaced / std::to_string(kept));
  }
  fs::rename(edit, file);
}

}  // namespace menutest

// A test without a window is skipped (a failure where GL is required: startApp says so).
#define LAUNCH(first)                                \
  do {                                               \
    if (!launch(first)) GTEST_SKIP() << "no window"; \
  } while (0)
