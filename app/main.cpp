// corvane: opens the window, runs the launch and the main loop, and ends in order.
#include <curl/curl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "AppController.h"
#include "DisplayLoss.h"
#include "EmuCommands.h"
#include "audio_sdl.h"
#include "GameCenter.h"
#include "GameManager.h"
#include "HostLink.h"
#include "InGameScenes.h"
#include "InputDevices.h"
#include "MenuScenes.h"
#include "NetplayDialogs.h"
#include "OnlineScenes.h"
#include "match_transport.h"
#include "SceneFactory.h"
#include "SettingsScenes.h"
#include "StringsLoader.h"
#include "app_paths.h"
#include "run_support.h"
#include "SGApplication.h"
#include "sgLog.h"
#include "title_hooks.h"

namespace {

void usage(FILE* out) {
  std::fputs(
      "usage: corvane [--bundle DIR] [--data-dir DIR] [--roms DIR] [--verbose]\n"
      "  --bundle DIR    the built assets (default: the build's bundle folder)\n"
      "  --data-dir DIR  the Documents folder: replays, states, the custom layout\n"
      "                  (default: $XDG_DATA_HOME/corvane/Documents)\n"
      "  --roms DIR      the ROM files (default: the bundle folder)\n"
      "  --verbose       trace lines too (by default only warnings and errors)\n",
      out);
}

bool isFolder(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The files the launch needs, looked at before a window opens: a clear message at once instead of a
// splash that leads nowhere or an intro that never ends.
bool checkStartFiles(const LaunchOptions& options, std::string* error) {
  setBundleDir(options.bundleDir.c_str());
  const std::string bundle = getBundleDir();
  if (!isFolder(bundle)) {
    *error = "the bundle folder \"" + bundle + "\" does not exist (--bundle names the built assets)";
    return false;
  }
  // The string tables are what every screen reads first; without them it is not a built bundle.
  struct stat st {};
  const std::string strings = bundleFilePath(std::string(StringsLoader::prefixForAppId(2)) +
                                             StringsLoader::fileNameForLanguage(1));
  if (stat(strings.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    *error = "the bundle folder \"" + bundle + "\" holds no built assets (no " + strings + ")";
    return false;
  }
  const std::string roms = options.romsDir.empty() ? bundle : options.romsDir;
  if (!isFolder(roms)) {
    *error = "the ROM folder \"" + roms + "\" does not exist";
    return false;
  }
  std::string why;
  if (!vexarun::checkRomSet(roms, SceneFactory::kTitleRomSet, why)) {
    *error = "cannot start: " + why;
    return false;
  }
  return true;
}

// A closed terminal ends the game as a log-out does, with the same bounded wait for the player's saves:
// SIGTERM is what SDL turns into the quit event the main loop reads, and kill() is safe in a handler.
void passHangUpOn(int) {
  const int saved = errno;
  ::kill(::getpid(), SIGTERM);
  errno = saved;
}

// A hang-up ignored by whoever started us (nohup) stays ignored.
void endOnHangUp() {
  struct sigaction old {};
  if (::sigaction(SIGHUP, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) return;
  struct sigaction action {};
  action.sa_handler = passHangUpOn;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGHUP, &action, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  endOnHangUp();
  LaunchOptions options;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    std::string* target = nullptr;
    if (std::strcmp(arg, "--bundle") == 0) target = &options.bundleDir;
    if (std::strcmp(arg, "--data-dir") == 0) target = &options.dataDir;
    if (std::strcmp(arg, "--roms") == 0) target = &options.romsDir;
    if (std::strcmp(arg, "--verbose") == 0) {
      sg2d::sgSetVerboseLogging(true);
      continue;
    }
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
  std::string problem;
  if (!checkStartFiles(options, &problem)) {
    std::fprintf(stderr, "corvane: %s\n", problem.c_str());
    return 1;
  }
  // libcurl's global state is set up once, before any thread exists (the online services use it).
  if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
    std::fprintf(stderr, "corvane: the network library cannot start\n");
    return 1;
  }
  InGameScenes::install();
  MenuScenes::install();
  OnlineScenes::install();
  SettingsScenes::install();
  options.firstScene = [] {
    // The host exists from here on, with the launch's folders in place.
    installGameManagerTitleHooks(*GameManager::getInstance());
    return MenuScenes::firstScene();
  };

  // The machine's music and effects go to an SDL sound device (the menus' sounds go through OpenAL);
  // the device's callback drains the ring that paces the emulation thread.
  AudioSystemSDL<short>& machineSound = AudioSystemSDL<short>::getInstance();
  machineSound.setVolumeProvider(getEmulatorVolume);
  vexaSetAudioOutput(&machineSound);

  installGameManagerHostLink();
  installInputDevices();
  // Two-player games go over the network transport; the lobby asks it to host or join.
  match::NewMultiGameCenter* transport = match::NewMultiGameCenter::sharedInstance();
  // Its dialogs are drawn over whatever scene runs.
  NetplayDialogs dialogs(transport);
  transport->setDialogs(&dialogs);
  // Invitations are listened for once the achievements service has signed a player in.
  transport->setPlayerAuthenticated([] { return GameCenter::sharedInstance().isAuthenticated(); });
  installMatchTransport(transport);
  AppController& shell = AppController::shared();
  // A match, or the lobby waiting for one, goes on while another window (the other player's copy on this
  // machine, say) has the focus.
  shell.setKeepsRunningUnfocused([transport] { return transport->isHostingOrConnected(); });
  std::string error;
  if (!shell.launch(options, &error)) {
    std::fprintf(stderr, "corvane: %s\n", error.c_str());
    shell.finish();
    machineSound.teardown();
    return 1;
  }
  watchDisplayConnection([&machineSound] {
    AppController::shared().endWithoutDisplay();
    machineSound.teardown();
  });
  // The achievements and leaderboards service signs the local player in now, and again whenever the
  // application comes back to the foreground (reports that failed meanwhile are sent then).
  GameCenter::sharedInstance();
  sg2d::SGApplication::addEventObserver([&dialogs](sg2d::SGAppEvent event) {
    if (event == sg2d::SGAppEvent::WillEnterForeground) GameCenter::sharedInstance().backend().signInAgain();
    // The page goes while the director that shows it still exists.
    if (event == sg2d::SGAppEvent::WillTerminate && GameCenter::sharedInstance().gameCenterViewController())
      GameCenter::sharedInstance().dismissModalView();
    if (event == sg2d::SGAppEvent::WillTerminate) dialogs.clear();
  });
  const int status = shell.runMainLoop();
  transport->setDialogs(nullptr);
  // The emulation thread is stopped by now: nothing feeds the device any more.
  machineSound.teardown();
  vexaSetAudioOutput(nullptr);
  if (MenuScenes::startFailed()) {
    // The splash found no way on: the ROM set did not boot.
    std::fprintf(stderr, "corvane: the ROM set \"%s\" did not start: %s\n", SceneFactory::kTitleRomSet,
                 GameManager::getInstance()->getLastBootError().c_str());
    return 1;
  }
  return status;
}
