/*
 * Connects the front end to an emulation host and a shell, each installed as a table of functions
 * that may be empty. One mutex guards installing and reading the tables, and each entry is copied
 * out before it is called. Music calls fall back to the audio engine when the host gives none, the
 * game layer lives in the running scene under kGameLayerTag, and shell prompts are posted to the
 * UI thread. Thin wrappers pass sound and user-default calls through to the engine and store.
 */
#include "AppBridge.h"

#include <atomic>
#include <deque>
#include <mutex>

#include "AudioEngine.h"
#include "SGDirector.h"
#include "SGNode.h"
#include "SGScene.h"
#include "SGUserDefault.h"
#include "platform_profile.h"

using sg2d::SGDirector;
using sg2d::SGNode;

namespace {

std::mutex g_linkLock;
EmulationHostLink g_host;
ShellLink g_shell;
// Written by setPaused and setPausedFlag, read by isPaused.
std::atomic<bool> g_paused{false};

// A copy, so that a link installed meanwhile never frees the function being called.
template <typename Member>
auto hostEntry(Member member) {
  std::lock_guard<std::mutex> lock(g_linkLock);
  return g_host.*member;
}
template <typename Member>
auto shellEntry(Member member) {
  std::lock_guard<std::mutex> lock(g_linkLock);
  return g_shell.*member;
}

// An empty std::function tests false, so an entry the host left unset does nothing.
void callHost(std::function<void()> EmulationHostLink::*member) {
  if (auto f = hostEntry(member)) f();
}

}  // namespace

// The host's pauseMusic, when installed, replaces the engine's background-music pause.
void AppBridge::pauseMusicTrack() {
  if (auto f = hostEntry(&EmulationHostLink::pauseMusic)) {
    f();
  } else {
    SGAudio::AudioEngine::sharedEngine()->pauseBackgroundMusic();
  }
}

void AppBridge::resumeMusicTrack() {
  if (auto f = hostEntry(&EmulationHostLink::resumeMusic)) {
    f();
  } else {
    SGAudio::AudioEngine::sharedEngine()->resumeBackgroundMusic();
  }
}

namespace {

SGNode* runningScene() {
  // Gives null before any director exists, so callers never ask for a director that has not been
  // created.
  if (!SGDirector::hasSharedDirector()) return nullptr;
  return SGDirector::sharedDirector()->getRunningScene();
}

SGNode* gameLayer() {
  SGNode* scene = runningScene();
  return scene != nullptr ? scene->getChildByTag(AppBridge::kGameLayerTag) : nullptr;
}

}  // namespace

void installEmulationHostLink(EmulationHostLink link) {
  std::lock_guard<std::mutex> lock(g_linkLock);
  g_host = std::move(link);
}

const EmulationHostLink& emulationHostLink() {
  return g_host;
}

void installShellLink(ShellLink link) {
  std::lock_guard<std::mutex> lock(g_linkLock);
  g_shell = std::move(link);
}

namespace AppBridge {

void requestSaveReplay() {
  postToUiThread([] {
    if (auto f = shellEntry(&ShellLink::saveReplayPrompt)) f();
  });
}

void requestRating() {
  postToUiThread([] {
    if (auto f = shellEntry(&ShellLink::ratingPrompt)) f();
  });
}

void activateICade() {
  postToUiThread([] {
    if (auto f = shellEntry(&ShellLink::activateICade)) f();
  });
}

bool isOtherMusicPlaying() { return false; }

const char* getAppVersion() { return "1.0"; }

bool isPaused() { return g_paused.load(); }

// Only the flag changes; the host and the director's animation are left alone.
void setPausedFlag(bool flag) { g_paused.store(flag); }

// Pausing asks the host to pause and then stops the director's animation; resuming only restarts
// the animation and makes no host call.
void setPaused(bool flag) {
  g_paused.store(flag);
  if (flag) {
    callHost(&EmulationHostLink::requestPause);
    if (SGDirector::hasSharedDirector()) SGDirector::sharedDirector()->stopAnimation();
  } else if (SGDirector::hasSharedDirector()) {
    SGDirector::sharedDirector()->startAnimation();
  }
}

void enterGameScreen() {
  pauseMusicTrack();
  SGNode* scene = runningScene();
  // Music is paused even when no layer is added. A scene that already holds a tagged layer returns
  // here, so repeated calls add at most one layer.
  if (scene == nullptr || scene->getChildByTag(kGameLayerTag) != nullptr) return;
  auto create = hostEntry(&EmulationHostLink::createGameLayer);
  SGNode* layer = create ? create() : nullptr;
  if (layer == nullptr) return;
  // ICade is activated only after a layer was created and attached.
  scene->addChildWithZOrderAndTag(layer, kGameLayerZ, kGameLayerTag);
  activateICade();
}

void leaveGameScreen(bool offerReplaySave) {
  resumeMusicTrack();
  const int app = PlatformProfile::getInstance().getAppId();
  // The replay-save prompt is offered only for app ids 3 to 8.
  if (offerReplaySave && app >= 3 && app <= 8) requestSaveReplay();
}

void pauseGameScreen() {
  SGNode* layer = gameLayer();
  if (layer == nullptr) return;
  // The exit callbacks run only for a running layer, so a second pause does not exit it twice; the
  // layer stays in the scene, hidden.
  if (layer->isRunning()) {
    layer->onExitTransitionDidStart();
    layer->onExit();
  }
  callHost(&EmulationHostLink::pauseEmulation);
  layer->setVisible(false);
}

void resumeGameScreen() {
  SGNode* layer = gameLayer();
  // With no game layer yet, resuming builds one as entering would.
  if (layer == nullptr) {
    enterGameScreen();
    return;
  }
  if (!layer->isRunning()) {
    layer->onEnter();
    layer->onEnterTransitionDidFinish();
  }
  callHost(&EmulationHostLink::resumeEmulation);
  activateICade();
  layer->setVisible(true);
}

void onReturnToMenu() {}
void onLayoutSetup() {}

}  // namespace AppBridge

namespace SoundHelper {

namespace {
std::function<void(const std::string&)>& playObserver() {
  static std::function<void(const std::string&)> observer;
  return observer;
}
}  // namespace

void setPlayObserverForTesting(std::function<void(const std::string&)> observer) {
  playObserver() = std::move(observer);
}

void playEffect(const std::string& name) {
  if (name.empty()) return;
  // The observer sees each non-empty name before the engine plays it.
  if (playObserver()) playObserver()(name);
  SGAudio::AudioEngine::sharedEngine()->playEffect(name.c_str(), false);
}

void preloadEffect(const std::string& name) {
  if (name.empty()) return;
  SGAudio::AudioEngine::sharedEngine()->preloadEffect(name.c_str());
}

void stopAllEffects() { SGAudio::AudioEngine::sharedEngine()->stopAllEffects(); }
void pauseAllEffects() { SGAudio::AudioEngine::sharedEngine()->pauseAllEffects(); }
void resumeAllEffects() { SGAudio::AudioEngine::sharedEngine()->resumeAllEffects(); }
float getEffectsVolume() { return SGAudio::AudioEngine::sharedEngine()->getEffectsVolume(); }
void setEffectsVolume(float volume) { SGAudio::AudioEngine::sharedEngine()->setEffectsVolume(volume); }

}  // namespace SoundHelper

namespace {
sg2d::SGUserDefault* store() { return sg2d::SGUserDefault::sharedUserDefault(); }
}  // namespace

// Getters without a default take the store's own default.
bool userDefaultsGetBool(const char* key) { return store()->getBoolForKey(key); }
bool userDefaultsGetBoolOr(const char* key, bool d) { return store()->getBoolForKey(key, d); }
void userDefaultsSetBool(const char* key, bool v) { store()->setBoolForKey(key, v); }
int userDefaultsGetInt(const char* key) { return store()->getIntegerForKey(key); }
int userDefaultsGetIntOr(const char* key, int d) { return store()->getIntegerForKey(key, d); }
void userDefaultsSetInt(const char* key, int v) { store()->setIntegerForKey(key, v); }
float userDefaultsGetFloat(const char* key) { return store()->getFloatForKey(key); }
float userDefaultsGetFloatOr(const char* key, float d) { return store()->getFloatForKey(key, d); }
void userDefaultsSetFloat(const char* key, float v) { store()->setFloatForKey(key, v); }
double userDefaultsGetDouble(const char* key) { return store()->getDoubleForKey(key); }
double userDefaultsGetDoubleOr(const char* key, double d) { return store()->getDoubleForKey(key, d); }
void userDefaultsSetDouble(const char* key, double v) { store()->setDoubleForKey(key, v); }
std::string userDefaultsGetString(const char* key) { return store()->getStringForKey(key); }
std::string userDefaultsGetStringOr(const char* key, const std::string& d) { return store()->getStringForKey(key, d); }
void userDefaultsSetString(const char* key, const std::string& v) { store()->setStringForKey(key, v); }
void userDefaultsFlush() { store()->flush(); }
