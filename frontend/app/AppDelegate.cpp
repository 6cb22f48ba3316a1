/*
 * Implements the engine's application object. At launch it puts Documents before the bundle in the
 * search paths, binds the shared GL view to the director, and schedules one EventUpdater to run
 * every frame. It then runs the first-scene factory and the after-launch step. Background and
 * foreground stop and start the director's animation and the effects, and quit ends the director
 * and flushes the user-default store. Two in-memory maps keep settings as text and keep a
 * name-to-pointer registry that owns nothing.
 */
#include "AppDelegate.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "AppBridge.h"
#include "SGDirector.h"
#include "SGEGLView.h"
#include "SGFileUtils.h"
#include "SGNode.h"
#include "SGScheduler.h"
#include "SGUserDefault.h"
#include "app_paths.h"

using namespace sg2d;

namespace {
// The application exists from static initialisation to the end of the process, as the engine expects.
AppDelegate g_appDelegate;

// Copies a heap path into the list and frees it with std::free; a null path adds nothing.
void takePath(char* path, std::vector<std::string>& into) {
  if (path == nullptr) return;
  into.emplace_back(path);
  std::free(path);
}
}  // namespace

// Queued UI requests run before emulator events are pumped; dt is ignored.
void EventUpdater::update(float) {
  runQueuedUiRequests();
  if (auto pump = emulationHostLink().pumpEvents) pump();
}

AppDelegate::AppDelegate() = default;

AppDelegate::~AppDelegate() {
  // The updater stays with the process (the scheduler may still list it during static destruction).
}

AppDelegate& AppDelegate::sharedInstance() { return g_appDelegate; }

bool AppDelegate::applicationDidFinishLaunching() {
  // Cleared so that a second launch in the same process does not start out as quitting.
  quitRequested_ = false;
  // Documents first: a file there shadows the bundle's file of the same name. The file utilities start
  // with their resource root in the list, which would otherwise come before Documents.
  std::vector<std::string> paths;
  takePath(getDocumentsFilePath(""), paths);
  takePath(getBundleFilePath(""), paths);
  SGFileUtils::sharedFileUtils()->setSearchPaths(paths);

  SGEGLView* view = SGEGLView::sharedOpenGLView();
  // The view must already exist; AppController::launch makes it before the engine's launch.
  if (view == nullptr) return false;
  SGDirector* director = SGDirector::sharedDirector();
  director->setOpenGLView(view);
  const SGSize size = director->getWinSize();
  // The design resolution is the director's own window size with the no-border policy.
  view->setDesignResolutionSize(size.width, size.height, kResolutionNoBorder);
  director->setContentScaleFactor(2.0f);
  director->setDepthTest(false);

  // Made once and kept, so a relaunch schedules the same updater again.
  if (updater_ == nullptr) updater_ = new EventUpdater();
  director->getScheduler()->scheduleUpdateForTarget(updater_, 0, false);
  director->setAnimationInterval(1.0 / 60.0);

  if (firstScene_) {
    // A factory that returns null leaves the director without a running scene, and afterLaunch_
    // still runs.
    if (sg2d::SGScene* scene = firstScene_()) director->runWithScene(scene);
  }
  if (afterLaunch_) afterLaunch_();
  return true;
}

void AppDelegate::applicationDidEnterBackground() {
  if (SGDirector::hasSharedDirector()) SGDirector::sharedDirector()->stopAnimation();
  SoundHelper::pauseAllEffects();
}

void AppDelegate::applicationWillEnterForeground() {
  if (SGDirector::hasSharedDirector()) SGDirector::sharedDirector()->startAnimation();
  SoundHelper::resumeAllEffects();
}

void AppDelegate::quit() {
  quitRequested_ = true;
  if (SGDirector::hasSharedDirector()) SGDirector::sharedDirector()->end();
  // The store is flushed at once, while end() only asks the director to stop.
  SGUserDefault::sharedUserDefault()->flush();
}

const std::string* AppDelegate::find(const char* key) const {
  // A null key finds nothing, so getters return their default and setValue ignores it.
  if (key == nullptr) return nullptr;
  auto it = settings_.find(key);
  return it != settings_.end() ? &it->second : nullptr;
}

void AppDelegate::setStringValue(const char* key, const std::string& value) {
  if (key == nullptr) return;
  settings_[key] = value;
}

void AppDelegate::setIntValue(const char* key, int value) {
  setStringValue(key, std::to_string(value));
}

void AppDelegate::setDoubleValue(const char* key, double value) {
  char text[512];
  // "%f" keeps six decimals: 0.1234567 is stored as "0.123457".
  std::snprintf(text, sizeof text, "%f", value);
  setStringValue(key, text);
}

void AppDelegate::setBoolValue(const char* key, bool value) {
  setStringValue(key, value ? "true" : "false");
}

int AppDelegate::getIntValue(const char* key, int defaultValue) const {
  const std::string* v = find(key);
  // atoi's reading without its undefined overflow: leading digits, clamped.
  if (v == nullptr) return defaultValue;
  // Reads leading digits only: "42abc" gives 42, "abc" gives 0 (not the default), and "3000000000"
  // is clamped to 2147483647.
  long long n = std::strtoll(v->c_str(), nullptr, 10);
  if (n > 2147483647LL) n = 2147483647LL;
  if (n < -2147483648LL) n = -2147483648LL;
  return static_cast<int>(n);
}

double AppDelegate::getDoubleValue(const char* key, double defaultValue) const {
  const std::string* v = find(key);
  // Unparsable text gives 0.0, not the default.
  return v == nullptr ? defaultValue : std::atof(v->c_str());
}

bool AppDelegate::getBoolValue(const char* key, bool defaultValue) const {
  const std::string* v = find(key);
  // Only the exact text "true" reads as true; "1" or "TRUE" read false.
  return v == nullptr ? defaultValue : *v == "true";
}

std::string AppDelegate::getStringValue(const char* key, const std::string& defaultValue) const {
  const std::string* v = find(key);
  return v == nullptr ? defaultValue : *v;
}

void AppDelegate::setObject(const char* name, void* object) {
  if (name == nullptr) return;
  // Erasing makes the name read back as null, the same as a name never set.
  if (object == nullptr) {
    objects_.erase(name);
  } else {
    objects_[name] = object;
  }
}

void* AppDelegate::getObject(const char* name) const {
  if (name == nullptr) return nullptr;
  auto it = objects_.find(name);
  return it != objects_.end() ? it->second : nullptr;
}
