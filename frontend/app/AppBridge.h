// Engine-side code reaches the emulation host, the platform shell, the match transport and the engine
// audio only through these functions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "InputDevices.h"
#include "match_bridge.h"

namespace sg2d {
class SGNode;
}

// What the shell needs of the emulation host. The host installs it when it starts; every entry is optional
// and an entry left empty does nothing (music falls back to the engine audio's background track).
struct EmulationHostLink {
  std::function<void()> requestPause;     // interrupted: pause a game or replay, end an intro or demo
  std::function<void()> pauseEmulation;
  std::function<void()> resumeEmulation;
  std::function<void()> pumpEvents;       // hands every queued emulator event to the registered handler
  std::function<void()> saveReplay;       // saves the last game's replay; returns when done
  std::function<void()> pauseMusic;
  std::function<void()> resumeMusic;
  // Stops and joins the emulation thread (waking it when paused). Called once, after the main loop.
  std::function<void()> shutdown;
  // The same without touching graphics, for an end after the display is gone.
  std::function<void()> stopThread;
  // Starts the thread again after one of the two above, for a second launch in the same process.
  std::function<void()> restartThread;
  // A new, initialised, autoreleased in-game layer, or null when it cannot be made.
  std::function<sg2d::SGNode*()> createGameLayer;
};
void installEmulationHostLink(EmulationHostLink link);
const EmulationHostLink& emulationHostLink();

// What the platform shell offers the engine side: the two prompts and the arcade-cabinet reader. Requests
// are queued and run on the UI thread at the next frame; they never wait.
struct ShellLink {
  std::function<void()> saveReplayPrompt;
  std::function<void()> ratingPrompt;
  std::function<void()> activateICade;
};
void installShellLink(ShellLink link);


namespace AppBridge {
void requestSaveReplay();
void requestRating();
void activateICade();
bool isOtherMusicPlaying();  // no other player's audio is tracked on the desktop
const char* getAppVersion();
bool isPaused();
void setPausedFlag(bool flag);
// Stores the flag; true also asks the host to pause and stops the director's animation, false starts it.
void setPaused(bool flag);
void enterGameScreen();
void leaveGameScreen(bool offerReplaySave);
void pauseGameScreen();
void resumeGameScreen();
// The menu music: the host's track when it installs one, else the engine audio's background track.
void pauseMusicTrack();
void resumeMusicTrack();
void onReturnToMenu();
void onLayoutSetup();
constexpr int kGameLayerTag = 99;
constexpr int kGameLayerZ = 2;
}  // namespace AppBridge

// The engine audio's effects, as the menus use them.
namespace SoundHelper {
void playEffect(const std::string& name);
void preloadEffect(const std::string& name);
void stopAllEffects();
void pauseAllEffects();
void resumeAllEffects();
float getEffectsVolume();
void setEffectsVolume(float volume);
// Tests: every effect asked for is also told to the observer (an empty observer: none).
void setPlayObserverForTesting(std::function<void(const std::string&)> observer);
}  // namespace SoundHelper

// Thin typed wrappers over the user-defaults store.
bool userDefaultsGetBool(const char* key);
bool userDefaultsGetBoolOr(const char* key, bool defaultValue);
void userDefaultsSetBool(const char* key, bool value);
int userDefaultsGetInt(const char* key);
int userDefaultsGetIntOr(const char* key, int defaultValue);
void userDefaultsSetInt(const char* key, int value);
float userDefaultsGetFloat(const char* key);
float userDefaultsGetFloatOr(const char* key, float defaultValue);
void userDefaultsSetFloat(const char* key, float value);
double userDefaultsGetDouble(const char* key);
double userDefaultsGetDoubleOr(const char* key, double defaultValue);
void userDefaultsSetDouble(const char* key, double value);
std::string userDefaultsGetString(const char* key);
std::string userDefaultsGetStringOr(const char* key, const std::string& defaultValue);
void userDefaultsSetString(const char* key, const std::string& value);
void userDefaultsFlush();
