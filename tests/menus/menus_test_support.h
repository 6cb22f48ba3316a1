// What the menu-flow tests share: the application launched as main launches it, the screen on stage, input
// pushed as SDL events, waits bounded in frames and in real time, and colours counted in a window area.
#pragma once

#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "AppBridge.h"
#include "GameManager.h"
#include "HostLink.h"
#include "InGameScenes.h"
#include "MenuScenes.h"
#include "SGArray.h"
#include "SGDirector.h"
#include "SGEGLView.h"
#include "SGEventPump.h"
#include "SGScene.h"
#include "SGTransition.h"
#include "app_harness.h"
#include "frontend_assets.h"
#include "title_hooks.h"

namespace menus_test {

using corvane::apptest::AppHarness;
using corvane::apptest::kSaveWait;

// The installs main makes, and a first scene made as main makes it (the splash unless `first` is given).
inline AppHarness::Options launchOptions(std::function<sg2d::SGScene*()> first = {}, int width = 960,
                                         int height = 540) {
  installGameManagerHostLink();
  InGameScenes::install();
  MenuScenes::install();
  AppHarness::Options options;
  options.width = width;
  options.height = height;
  options.firstScene = [first] {
    installGameManagerTitleHooks(*GameManager::getInstance());
    return first ? first() : MenuScenes::firstScene();
  };
  return options;
}

// The layer of type T on the running scene (or on the scene a transition brings in), else null.
template <class T>
T* onStage() {
  sg2d::SGScene* scene = sg2d::SGDirector::sharedDirector()->getRunningScene();
  if (auto* transition = dynamic_cast<sg2d::SGTransitionScene*>(scene)) scene = transition->getInScene();
  if (scene == nullptr || scene->getChildren() == nullptr) return nullptr;
  for (unsigned i = 0; i < scene->getChildren()->count(); ++i)
    if (auto* layer = dynamic_cast<T*>(static_cast<sg2d::SGNode*>(scene->getChildren()->objectAtIndex(i))))
      return layer;
  return nullptr;
}

// Steps frame by frame until the condition holds; at most `frames` frames and `seconds` of real time (the
// emulation thread runs in real time, so a short sleep goes with each frame when `sleepMs` is given).
inline bool stepUntil(AppHarness& h, const std::function<bool()>& done, int frames, double seconds = 60,
                      int sleepMs = 0) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  for (int i = 0; i < frames && std::chrono::steady_clock::now() < end; ++i) {
    if (done()) return true;
    h.step();
    if (sleepMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(sleepMs));
  }
  return done();
}

inline void pressKey(SDL_Keycode key) {
  sg2d::sg_event_injection::pushKey(true, key);
  sg2d::sg_event_injection::pushKey(false, key);
}

// Key events as SDL sends them: a press, a held key's repeats, a release.
struct KeyEvent {
  SDL_Keycode key;
  enum { kDown, kRepeat, kUp } what;
};
inline std::vector<KeyEvent> keyPress(SDL_Keycode key, int repeats = 0) {
  std::vector<KeyEvent> events{{key, KeyEvent::kDown}};
  for (int i = 0; i < repeats; ++i) events.push_back({key, KeyEvent::kRepeat});
  events.push_back({key, KeyEvent::kUp});
  return events;
}
inline std::vector<KeyEvent> operator+(std::vector<KeyEvent> a, const std::vector<KeyEvent>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
inline void pushKeys(const std::vector<KeyEvent>& events) {
  for (const KeyEvent& e : events)
    sg2d::sg_event_injection::pushKey(e.what != KeyEvent::kUp, e.key, e.what == KeyEvent::kRepeat);
}

// A click at a point in the director's coordinates (y upwards); the mouse takes window points (y downwards).
inline void tapAt(float x, float y) {
  const float height = sg2d::SGDirector::sharedDirector()->getWinSize().height;
  sg2d::sg_event_injection::pushMouseButton(true, 1, int(x), int(height - y));
  sg2d::sg_event_injection::pushMouseButton(false, 1, int(x), int(height - y));
}

// The centre of a node in the director's coordinates.
inline sg2d::SGPoint centreOf(sg2d::SGNode* node) {
  const sg2d::SGSize size = node->getContentSize();
  return node->convertToWorldSpace(sg2d::SGPoint(size.width / 2, size.height / 2));
}

// The node's box in the director's coordinates.
inline sg2d::SGRect worldBox(sg2d::SGNode* node) {
  const sg2d::SGSize size = node->getContentSize();
  const sg2d::SGPoint a = node->convertToWorldSpace(sg2d::SGPoint(0, 0));
  const sg2d::SGPoint b = node->convertToWorldSpace(sg2d::SGPoint(size.width, size.height));
  return sg2d::SGRect(std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y));
}

// How many pixels of the area, as last drawn, lie within `tolerance` of the colour in every channel.
inline int countColour(const sg2d::SGRect& area, frontend_assets::Rgb colour, int tolerance = 3) {
  sg2d::SGEGLView* view = sg2d::SGEGLView::sharedOpenGLView();
  const int x = std::max(0, int(area.origin.x)), y = std::max(0, int(area.origin.y));
  const int w = int(area.size.width), h = int(area.size.height);
  if (view == nullptr || w <= 0 || h <= 0) return 0;
  view->makeCurrent();
  const std::vector<std::uint8_t> rgba = view->readPixels(x, y, w, h);
  int hits = 0;
  for (size_t i = 0; i + 3 < rgba.size(); i += 4)
    hits += std::abs(rgba[i] - colour.r) <= tolerance && std::abs(rgba[i + 1] - colour.g) <= tolerance &&
            std::abs(rgba[i + 2] - colour.b) <= tolerance;
  return hits;
}

// The bottom-left of a full-window background's tinted floor (a sixth of the window's height, less a margin
// for the fitting's rounding).
inline sg2d::SGRect signatureArea() {
  const float side = sg2d::SGDirector::sharedDirector()->getWinSize().height / 6;
  return sg2d::SGRect(4, 4, side - 8, side - 8);
}
inline bool showsBackground(int index) {
  const sg2d::SGRect area = signatureArea();
  return countColour(area, frontend_assets::backgroundColour(index)) >= int(area.size.width * area.size.height * 0.9f);
}
inline int backgroundIndex(const char* name) {
  for (size_t i = 0; i < frontend_assets::kBackgrounds.size(); ++i)
    if (std::string(frontend_assets::kBackgrounds[i].name) == name) return int(i);
  return -1;
}

// Records the effects played.
struct SoundLog {
  SoundLog() {
    SoundHelper::setPlayObserverForTesting([this](const std::string& name) { played.push_back(name); });
  }
  ~SoundLog() { SoundHelper::setPlayObserverForTesting({}); }
  int count(const std::string& name) const { return int(std::count(played.begin(), played.end(), name)); }
  std::vector<std::string> played;
};

// A quit path must end the main loop, never the process: while armed, an exit from inside the test fails it.
struct ExitGuard {
  ExitGuard() {
    armed() = true;
    static const bool registered = [] {
      std::atexit([] {
        if (armed()) {
          std::fputs("the program exited from inside the test instead of ending its main loop\n", stderr);
          std::_Exit(70);
        }
      });
      return true;
    }();
    (void)registered;
  }
  ~ExitGuard() { armed() = false; }
  static bool& armed() {
    static bool flag = false;
    return flag;
  }
};

}  // namespace menus_test
