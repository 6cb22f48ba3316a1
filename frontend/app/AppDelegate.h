// The engine's application object: launch (search paths, view, design resolution, director, event
// delivery, first scene), background and foreground, an orderly quit, and two small keyed stores.
#pragma once

#include <functional>
#include <map>
#include <string>

#include "SGApplication.h"
#include "SGObject.h"

namespace sg2d {
class SGNode;
class SGScene;
}

// Delivers the emulator's queued events to the front end once per drawn frame, on the UI thread.
class EventUpdater : public sg2d::SGObject {
 public:
  void update(float dt) override;
};

class AppDelegate : public sg2d::SGApplication {
 public:
  AppDelegate();
  ~AppDelegate() override;

  // The one application of the process.
  static AppDelegate& sharedInstance();

  bool applicationDidFinishLaunching() override;
  void applicationDidEnterBackground() override;
  void applicationWillEnterForeground() override;

  bool alwaysTrue() const { return true; }
  // Ends the main loop; the shell then stops the emulation, closes audio, flushes the store and returns
  // from main with status 0 (AppController::finish). Never exits the process from inside a frame.
  void quit();
  bool quitRequested() const { return quitRequested_; }

  // The scene the launch starts with (autoreleased); null leaves the director without a scene.
  using SceneFactory = std::function<sg2d::SGScene*()>;
  void setFirstSceneFactory(SceneFactory factory) { firstScene_ = std::move(factory); }
  // Work the platform side does once the engine has launched, before the main loop starts.
  void setAfterLaunch(std::function<void()> step) { afterLaunch_ = std::move(step); }

  // Keyed text store.
  void setStringValue(const char* key, const std::string& value);
  void setIntValue(const char* key, int value);
  void setDoubleValue(const char* key, double value);
  void setFloatValue(const char* key, float value) { setDoubleValue(key, value); }
  void setBoolValue(const char* key, bool value);
  int getIntValue(const char* key, int defaultValue) const;
  double getDoubleValue(const char* key, double defaultValue) const;
  float getFloatValue(const char* key, float defaultValue) const {
    return static_cast<float>(getDoubleValue(key, defaultValue));
  }
  bool getBoolValue(const char* key, bool defaultValue) const;
  std::string getStringValue(const char* key, const std::string& defaultValue) const;

  // Registry of objects by name (not owned); a null object removes the name.
  void setObject(const char* name, void* object);
  void* getObject(const char* name) const;

  EventUpdater* eventUpdater() const { return updater_; }

 private:
  const std::string* find(const char* key) const;

  std::map<std::string, std::string> settings_;
  std::map<std::string, void*> objects_;
  SceneFactory firstScene_;
  std::function<void()> afterLaunch_;
  EventUpdater* updater_ = nullptr;
  bool quitRequested_ = false;
};
