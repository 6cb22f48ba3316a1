// The application's real launch, in-process, for end-to-end tests of the front end: a window through SDL's
// offscreen video driver (or the surfaceless GL view), temporary XDG folders, SDL's dummy audio, the
// director's clock stepped one frame per call, input pushed as SDL events through the platform's own
// translation, and frames read back from GL.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "AppController.h"

namespace corvane::apptest {

// How long a test waits for the keeper's saves before it looks at a file: sg2d::sgSaveEverything returns as soon
// as they are done, so only a fault ever waits this long. The end of a run waits two seconds at most, which a
// loaded machine may pass.
inline constexpr std::chrono::seconds kSaveWait{30};

class AppHarness {
 public:
  struct Options {
    int width = 480;  // window points (headless: pixels)
    int height = 320;
    bool headless = false;
    AppDelegate::SceneFactory firstScene;
    std::string bundleDir;  // empty: the build's bundle
  };

  // Makes the temporary XDG_DATA_HOME and XDG_CONFIG_HOME (the store file follows them) and selects the
  // offscreen video and dummy audio drivers. Nothing is launched yet.
  AppHarness();
  // Ends the application when still running and removes the folders.
  ~AppHarness();
  AppHarness(const AppHarness&) = delete;
  AppHarness& operator=(const AppHarness&) = delete;

  // The shell's launch, then the engine's (the first scene is run). False with the reason when no window
  // or GL context can be had.
  bool start(const Options& options, std::string* error);
  // One main-loop pass: the director's clock moves on 1/60 s (or `seconds`), SDL's queue is pumped through the
  // platform's event pump, then the director runs its frame (drawing nothing while the animation is stopped).
  // Longer passes let a test wait out time-based animations with fewer frames drawn.
  void step(int frames = 1, double seconds = 1.0 / 60.0);
  // True while the director exists (an ended program purges it on the next pass).
  bool running() const;
  // The shell's orderly end; its exit status.
  int finish();

  // RGBA of the view's pixel (x, y counted from the bottom) as last drawn.
  std::array<std::uint8_t, 4> pixel(int x, int y) const;
  double clockSeconds() const { return clock_; }

  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path documentsDir() const { return root_ / "data" / "corvane" / "Documents"; }
  std::filesystem::path storeFile() const { return root_ / "config" / "corvane" / "UserDefault.txt"; }

 private:
  std::filesystem::path root_;
  std::string savedData_, savedConfig_;
  bool hadData_ = false, hadConfig_ = false;
  double clock_ = 1000.0;
  bool started_ = false;
};

// Launches or skips: without GL the test skips, except in CI (CI=true) where it fails.
#define CORVANE_START_APP(harness, options)                                                     \
  do {                                                                                          \
    std::string startError_;                                                                    \
    if (!(harness).start((options), &startError_)) {                                            \
      if (::corvane::apptest::glRequired()) FAIL() << "no window (required when CI=true): " << startError_; \
      GTEST_SKIP() << "no window on this machine: " << startError_;                             \
    }                                                                                           \
  } while (0)

bool glRequired();

}  // namespace corvane::apptest
