#include "AppController.h"

#include "Alerts.h"
#include "AppBridge.h"
#include "AudioEngine.h"
#include "SGActionManager.h"
#include "SGAtomicFile.h"
#include "SGDirector.h"
#include "SGDirectorCaller.h"
#include "SGEGLView.h"
#include "SGFileKeeper.h"
#include "SGFileUtils.h"
#include "SGRenderHooks.h"
#include "SGUserDefault.h"
#include "StringsLoader.h"
#include "app_paths.h"
#include "platform_profile.h"
#include "rom_path.h"
#include "settings_keys.h"
#include "sgLog.h"

using namespace sg2d;

namespace {
MessageBoxAlertBackend g_messageBox;
}

AppController& AppController::shared() {
  static AppController controller;
  return controller;
}

bool AppController::launch(const LaunchOptions& options, std::string* error) {
  // Folders first: everything after may read the bundle or write Documents.
  setBundleDir(options.bundleDir.c_str());
  SGFileUtilsLinux::setBundlePath(getBundleDir());
  setBundleRomDir(!options.romsDir.empty() ? options.romsDir.c_str() : options.bundleDir.c_str());
  setDocumentsDir(options.dataDir.c_str());
  SGFileUtilsLinux::setDocumentsPath(options.dataDir);
  std::string why;
  if (!createDocumentsDir(&why)) {
    if (error != nullptr) *error = "cannot use the Documents folder: " + why;
    return false;
  }
  // Temporary files a killed write left behind (never one another running copy is still writing).
  sg2d::sgRemoveStaleTemporaries(getDocumentsDir());
  const std::string store = SGUserDefault::getStoreFilePath();
  const std::size_t slash = store.rfind('/');
  if (slash != std::string::npos && slash > 0) sg2d::sgRemoveStaleTemporaries(store.substr(0, slash), 0);

  PlatformProfile& profile = PlatformProfile::getInstance();
  profile.setAppId(2);
  profile.setAuxId(2);
  profile.setTitleId(2);
  profile.setLandscape(1);
  // No usage-analytics session is started here: this build has no analytics service and sends nothing.

  // The engine's libraries hook into the director before it is first made.
  sgInstallRenderHooks();
  sgRegisterActionManager();

  SGViewOptions view;
  view.title = "corvane";
  view.width = options.width;
  view.height = options.height;
  view.depthBits = 24;
  SGEGLView* glView = options.headless ? SGEGLView::createHeadless(view, &why) : SGEGLView::createWindowed(view, &why);
  if (glView == nullptr) {
    if (error != nullptr) *error = "cannot open the window: " + why;
    return false;
  }
  glView->makeCurrent();
  const SGSize frame = glView->getFrameSize();
  sgLogDebug("WIDTH : %f      HEIGHT : %f      ", static_cast<double>(frame.width), static_cast<double>(frame.height));
  DeviceInfo& device = DeviceInfo::getInstance();
  device.setScreenPixels(static_cast<int32_t>(frame.width), static_cast<int32_t>(frame.height));
  device.detect();

  if (observerId_ == 0) {
    observerId_ = SGApplication::addEventObserver([this](SGAppEvent event) {
      switch (event) {
        case SGAppEvent::WillResignActive: willResignActive(); break;
        case SGAppEvent::DidBecomeActive: didBecomeActive(); break;
        case SGAppEvent::DidEnterBackground: didEnterBackground(); break;
        case SGAppEvent::WillEnterForeground: willEnterForeground(); break;
        default: break;
      }
    });
  }
  ShellLink shell;
  shell.saveReplayPrompt = [this] { saveReplay(); };
  shell.ratingPrompt = [this] { rateThisApp(); };
  shell.activateICade = [] {
    if (auto f = inputDeviceLink().activateICade) f();
  };
  installShellLink(std::move(shell));

  AppDelegate& app = AppDelegate::sharedInstance();
  app.setFirstSceneFactory(options.firstScene);
  app.setAfterLaunch([this] { afterEngineLaunch(); });
  AppBridge::setPausedFlag(false);
  // An earlier run in this process stopped the emulation thread at its end.
  if (auto restart = emulationHostLink().restartThread) restart();
  finished_ = false;
  resigned_ = false;
  return true;
}

void AppController::afterEngineLaunch() {
  // The arcade-cabinet reader and the game controllers.
  if (auto start = inputDeviceLink().start) start();
  StringsLoader::getInstance();
  popupId_ = 0;
  PlatformProfile& profile = PlatformProfile::getInstance();
  profile.setViewLandscape(profile.isLandscape() != 0 ? 1 : 0);
  launched_ = true;
}

int AppController::runMainLoop() {
  const int status = AppDelegate::sharedInstance().run();
  const int end = finish();
  return status != 0 ? status : end;
}

int AppController::finish() {
  if (finished_) return 0;
  finished_ = true;
  launched_ = false;
  // No controller or cabinet input may reach a scene that is going away.
  if (auto stop = inputDeviceLink().stop) stop();
  // The emulation thread may still be running a frame or waiting paused: it is woken, stopped and joined
  // before anything it uses goes away.
  if (auto shutdown = emulationHostLink().shutdown) shutdown();
  if (SGDirector::hasSharedDirector()) {
    SGDirector::sharedDirector()->end();
    SGDirector::sharedDirector()->mainLoop();  // purges the director and ends the view
  }
  delete SGEGLView::sharedOpenGLView();
  SGAudio::AudioEngine::end();
  // What the player changed is written now; what cannot be in two seconds (another program holds a lock)
  // is named on the terminal.
  sg2d::sgFinishSaving();
  SGDirectorCaller::destroy();
  runQueuedUiRequests();  // nothing queued may outlive the shell
  return 0;
}

void AppController::endWithoutDisplay() {
  if (finished_) return;
  finished_ = true;
  launched_ = false;
  if (auto stop = inputDeviceLink().stop) stop();
  if (auto stopThread = emulationHostLink().stopThread) stopThread();
  SGAudio::AudioEngine::end();
  sg2d::sgFinishSaving();
}

void AppController::willResignActive() {
  // On a desktop another window takes the focus all the time, a second copy of the program among them;
  // a match must not stop there, or the other side waits on a frozen one.
  resigned_ = !(keepsRunningUnfocused_ && keepsRunningUnfocused_());
  if (!resigned_) return;
  AppBridge::setPaused(true);
  pause();
}

void AppController::didBecomeActive() {
  if (!resigned_) return;
  resigned_ = false;
  AppBridge::setPaused(false);
  resume();
}

void AppController::didEnterBackground() {
  // The application's own background handling has run already (animation and effects).
  AppBridge::setPaused(true);
}

void AppController::willEnterForeground() {
  AppBridge::setPaused(false);
}

void AppController::pause() {
  AppBridge::pauseMusicTrack();
  if (SGDirector::hasSharedDirector()) SGDirector::sharedDirector()->pause();
}

void AppController::resume() {
  if (SGDirector::hasSharedDirector()) SGDirector::sharedDirector()->resume();
  AppBridge::resumeMusicTrack();
}

void AppController::setAlertBackend(AlertBackend* backend) { alerts_ = backend; }

void AppController::saveReplay() {
  popupId_ = 1;
  const StringsLoader& texts = StringsLoader::getInstance();
  AlertRequest request;
  request.title = texts.getString("game_name");
  request.message = texts.getString("save_replay");
  request.buttons = {texts.getString("no"), texts.getString("yes")};
  request.cancelIndex = 0;
  // The game stays frozen while the question is open.
  if (SGDirector::hasSharedDirector()) SGDirector::sharedDirector()->stopAnimation();
  answer((alerts_ != nullptr ? alerts_ : &g_messageBox)->show(request));
}

void AppController::rateThisApp() {
  popupId_ = 2;
  if (!userDefaultsGetBoolOr(settings::kAskedForRating.name, false)) {
    const StringsLoader& texts = StringsLoader::getInstance();
    AlertRequest request;
    request.title = texts.getString("rate-popup-title");
    request.buttons = {texts.getString("rate-popup-btn3"), texts.getString("rate-popup-btn1"),
                       texts.getString("rate-popup-btn2")};
    request.cancelIndex = 0;
    answer((alerts_ != nullptr ? alerts_ : &g_messageBox)->show(request));
  }
  userDefaultsFlush();
}

void AppController::answer(int button) {
  if (popupId_ == 1) {
    if (button == 1) {
      if (auto save = emulationHostLink().saveReplay) save();
    }
    AppBridge::resumeMusicTrack();
    if (SGDirector::hasSharedDirector()) SGDirector::sharedDirector()->startAnimation();
  } else if (popupId_ == 2) {
    // This title has no store review page of its own; the first button only records the answer.
    if (button == 0 || button == 1) userDefaultsSetBool(settings::kAskedForRating.name, true);
  }
}
