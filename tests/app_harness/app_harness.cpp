/*
 * Implements the harness declared in app_harness.h. The constructor points the XDG folders and the
 * SDL and OpenAL drivers at a fresh temporary tree. start launches the shell, then the engine, and
 * hands the director a clock that the harness owns. step advances that clock and runs one
 * pump-and-frame pass per frame. The destructor ends the application, restores the environment,
 * waits on pending saves and removes the tree. finish is guarded by started_, so a failed start, a
 * test and the destructor can all call it while the shell is ended only once.
 */
#include "app_harness.h"

#include <unistd.h>

#include <cstdlib>

#include "SGDirector.h"
#include "SGDirectorCaller.h"
#include "SGEGLView.h"
#include "SGEventPump.h"
#include "SGFileKeeper.h"
#include "SGUserDefault.h"
#include "gl_fixture.h"

namespace corvane::apptest {

namespace fs = std::filesystem;

bool glRequired() { return corvane::glfixture::glRequired(); }

namespace {
// Puts a variable back as the constructor found it. A variable that was set gets its saved value
// again, even an empty one. A variable that was absent is removed again.
void restore(const char* name, bool had, const std::string& value) {
  if (had) {
    setenv(name, value.c_str(), 1);
  } else {
    unsetenv(name);
  }
}
}  // namespace

AppHarness::AppHarness() {
  // mkdtemp rewrites the six X's in place, so the template must be a writable array and not a
  // string literal. A failure aborts, since nothing below can work without the folder.
  char tmpl[] = "/tmp/corvane-app-XXXXXX";
  const char* made = mkdtemp(tmpl);
  if (made == nullptr) std::abort();
  root_ = made;
  fs::create_directories(root_ / "data");
  fs::create_directories(root_ / "config");
  const char* data = std::getenv("XDG_DATA_HOME");
  const char* config = std::getenv("XDG_CONFIG_HOME");
  hadData_ = data != nullptr;
  hadConfig_ = config != nullptr;
  savedData_ = data != nullptr ? data : "";
  savedConfig_ = config != nullptr ? config : "";
  setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  setenv("ALSOFT_DRIVERS", "null", 1);  // engine audio without a sound card
  sg2d::SGUserDefault::setStoreFilePath("");  // follow the new XDG_CONFIG_HOME
}

AppHarness::~AppHarness() {
  // The shell ends first, while the variables still name the temporary folders.
  finish();
  restore("XDG_DATA_HOME", hadData_, savedData_);
  restore("XDG_CONFIG_HOME", hadConfig_, savedConfig_);
  // Reset once more, so the store path now follows the restored XDG_CONFIG_HOME and not the folder
  // about to be removed.
  sg2d::SGUserDefault::setStoreFilePath("");
  sg2d::sgSaveEverything(kSaveWait);  // a save in flight would put a file back as the folder goes
  std::error_code ignored;
  fs::remove_all(root_, ignored);
}

bool AppHarness::start(const Options& options, std::string* error) {
  LaunchOptions launch;
  launch.width = options.width;
  launch.height = options.height;
  launch.headless = options.headless;
  launch.firstScene = options.firstScene;
  launch.bundleDir = options.bundleDir;
  AppController& shell = AppController::shared();
  // started_ is still false here, so finish() would do nothing. A failed shell launch is therefore
  // undone directly on the shell.
  if (!shell.launch(launch, error)) {
    shell.finish();
    return false;
  }
  started_ = true;
  // The director paces by this clock from its first frame.
  sg2d::SGDirector::sharedDirector()->setClock([this](double* seconds) {
    *seconds = clock_;
    return true;
  });
  if (!AppDelegate::sharedInstance().applicationDidFinishLaunching()) {
    if (error != nullptr) *error = "the engine's launch failed";
    // started_ is true by now, so finish() ends the shell that did launch.
    finish();
    return false;
  }
  return true;
}

void AppHarness::step(int frames, double seconds) {
  for (int i = 0; i < frames; ++i) {
    // The clock moves before the pump and the frame, so that frame already sees the new time. From
    // the initial 1000.0, one default step gives 1000.0 + 1/60.
    clock_ += seconds;
    sg2d::SGEventPump::pumpEvents();
    sg2d::SGDirectorCaller::sharedDirectorCaller()->doCaller();
  }
}

bool AppHarness::running() const { return sg2d::SGDirector::hasSharedDirector(); }

int AppHarness::finish() {
  // A second call, or a call before a successful start, returns 0 without touching the shell.
  if (!started_) return 0;
  started_ = false;
  return AppController::shared().finish();
}

std::array<std::uint8_t, 4> AppHarness::pixel(int x, int y) const {
  sg2d::SGEGLView* view = sg2d::SGEGLView::sharedOpenGLView();
  // With no view, or with a short read, the result is all zeros instead of a failure.
  if (view == nullptr) return {0, 0, 0, 0};
  // Made current before reading, so the read comes from this view's context.
  view->makeCurrent();
  const auto bytes = view->readPixels(x, y, 1, 1);
  if (bytes.size() < 4) return {0, 0, 0, 0};
  return {bytes[0], bytes[1], bytes[2], bytes[3]};
}

}  // namespace corvane::apptest
