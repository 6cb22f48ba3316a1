// corvane: opens the window, runs the launch and the main loop, and ends in order.
#include <cstdio>
#include <cstring>
#include <string>

#include "AppController.h"
#include "GameCenter.h"
#include "GameManager.h"
#include "HostLink.h"
#include "InGameScenes.h"
#include "InputDevices.h"
#include "MenuScenes.h"
#include "OnlineScenes.h"
#include "match_transport.h"
#include "SceneFactory.h"
#include "SettingsScenes.h"
#include "SGApplication.h"
#include "title_hooks.h"

namespace {

void usage(FILE* out) {
  std::fputs(
      "usage: corvane [--bundle DIR] [--data-dir DIR] [--roms DIR]\n"
      "  --bundle DIR    the built assets (default: the build's bundle folder)\n"
      "  --data-dir DIR  the Documents folder: replays, states, the custom layout\n"
      "                  (default: $XDG_DATA_HOME/corvane/Documents)\n"
      "  --roms DIR      the ROM files (default: the bundle folder)\n",
      out);
}

}  // namespace

int main(int argc, char** argv) {
  LaunchOptions options;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    std::string* target = nullptr;
    if (std::strcmp(arg, "--bundle") == 0) target = &options.bundleDir;
    if (std::strcmp(arg, "--data-dir") == 0) target = &options.dataDir;
    if (std::strcmp(arg, "--roms") == 0) target = &options.romsDir;
    if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
      usage(stdout);
      return 0;
    }
    if (target == nullptr) {
      std::fprintf(stderr, "corvane: unknown option %s\n", arg);
      usage(stderr);
      return 2;
    }
    if (i + 1 >= argc || argv[i + 1][0] == '\0') {
      std::fprintf(stderr, "corvane: %s needs a folder\n", arg);
      return 2;
    }
    *target = argv[++i];
  }
  // Until the menu scenes exist the program opens a single-player arcade game.
  InGameScenes::install();
  MenuScenes::install();
  OnlineScenes::install();
  SettingsScenes::install();
  bool bootFailed = false;
  options.firstScene = [&bootFailed] {
    // The host exists from here on, with the launch's folders in place.
    installGameManagerTitleHooks(*GameManager::getInstance());
    sg2d::SGScene* scene = InGameScenes::startSinglePlayerArcade();
    bootFailed = scene == nullptr;
    return scene;
  };

  installGameManagerHostLink();
  installInputDevices();
  // Two-player games go over the network transport; the lobby asks it to host or join.
  installMatchTransport(match::NewMultiGameCenter::sharedInstance());
  AppController& shell = AppController::shared();
  std::string error;
  if (!shell.launch(options, &error)) {
    std::fprintf(stderr, "corvane: %s\n", error.c_str());
    shell.finish();
    return 1;
  }
  if (bootFailed) {
    std::fprintf(stderr, "corvane: the ROM set \"%s\" did not start: %s\n", SceneFactory::kTitleRomSet,
                 GameManager::getInstance()->getLastBootError().c_str());
    shell.finish();
    return 1;
  }
  // The achievements and leaderboards service signs the local player in now, and again whenever the
  // application comes back to the foreground (reports that failed meanwhile are sent then).
  GameCenter::sharedInstance();
  sg2d::SGApplication::addEventObserver([](sg2d::SGAppEvent event) {
    if (event == sg2d::SGAppEvent::WillEnterForeground) GameCenter::sharedInstance().backend().signInAgain();
    // The page goes while the director that shows it still exists.
    if (event == sg2d::SGAppEvent::WillTerminate && GameCenter::sharedInstance().gameCenterViewController())
      GameCenter::sharedInstance().dismissModalView();
  });
  return shell.runMainLoop();
}
