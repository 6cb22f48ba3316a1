// The platform side of the application shell: fixes the profile, opens the window and the GL view, runs the
// engine's launch, turns the window's life-cycle events into pause and resume, owns the two prompts, and
// ends the program in order.
#pragma once

#include <functional>
#include <string>

#include "AppDelegate.h"

class AlertBackend;

struct LaunchOptions {
  std::string bundleDir;  // built assets; empty: the build's bundle
  std::string dataDir;    // the Documents folder; empty: $XDG_DATA_HOME/corvane/Documents
  std::string romsDir;    // ROM files; empty: the bundle folder
  bool headless = false;  // a framebuffer on the surfaceless EGL context instead of a window
  int width = 960;        // window size in points (headless: pixels)
  int height = 540;
  AppDelegate::SceneFactory firstScene;
};

class AppController {
 public:
  static AppController& shared();

  // Everything before the main loop: folders, profile, window, device, life-cycle observer, the engine's
  // launch. False with a reason when the window or the Documents folder cannot be had.
  bool launch(const LaunchOptions& options, std::string* error);
  // Runs the main loop until the program ends (quit, window closed, SDL_QUIT), then finish().
  int runMainLoop();
  // After the main loop: stops and joins the emulation thread, closes audio, flushes the store and closes
  // the view. Returns the process's exit status (0). Safe to call twice.
  int finish();
  // The end after the display went away: input devices and the emulation thread stopped, the engine's
  // sound ended, the store flushed; nothing that draws or talks to the window system.
  void endWithoutDisplay();

  // Life cycle (also reached through the application's event observers).
  void willResignActive();
  void didBecomeActive();
  void didEnterBackground();
  void willEnterForeground();
  void pause();   // music, then the director
  void resume();
  // Asked when the window loses the keyboard focus: true while the program must run on unfocused (a network
  // match or its lobby, whose other side waits on this one). Null: a lost focus always pauses.
  void setKeepsRunningUnfocused(std::function<bool()> ask) { keepsRunningUnfocused_ = std::move(ask); }

  // Prompts, on the UI thread.
  void saveReplay();
  void rateThisApp();
  void setAlertBackend(AlertBackend* backend);  // null: the platform message box
  int popupId() const { return popupId_; }
  bool isViewLaunched() const { return launched_; }

 private:
  AppController() = default;
  void answer(int button);
  void afterEngineLaunch();

  AlertBackend* alerts_ = nullptr;
  int popupId_ = 0;
  int observerId_ = 0;
  bool launched_ = false;
  bool finished_ = true;
  std::function<bool()> keepsRunningUnfocused_;
  bool resigned_ = false;  // the last lost focus paused the program
};
