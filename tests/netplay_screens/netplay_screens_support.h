// What the netplay screens' tests share: the far side's session sink, a plain screen to draw over, and the
// fixture that launches the application with two transports on loopback (this side's with the drawn dialogs)
// and reads the colours drawn.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "EmuEvents.h"
#include "NetplayDialogs.h"
#include "NetplaySession.h"
#include "SGLayer.h"
#include "SGScene.h"
#include "app_harness.h"
#include "frontend_assets.h"
#include "match_transport.h"
#include "menu_flow_support.h"

namespace netplaytest {

// What the far side's transport hears.
struct FarSink : match::MatchSessionSink {
  std::atomic<int> started{0}, endedWithoutDialog{0}, endedWithDialog{0}, lobbyErrors{0};
  void startSession(const std::string&, uint32_t, uint32_t, bool) override { ++started; }
  void endSession(bool showDialog) override { ++(showDialog ? endedWithDialog : endedWithoutDialog); }
  void leaveSession() override {}
  void onLobbyMessage(const uint8_t*, std::size_t) override {}
  void postLobbyError() override { ++lobbyErrors; }
  void postExit() override {}
};

// A screen that is not the main menu.
class Underneath : public sg2d::SGLayer {
 public:
  static sg2d::SGScene* scene() {
    auto* layer = new Underneath();
    layer->init();
    layer->autorelease();
    sg2d::SGScene* s = sg2d::SGScene::create();
    s->addChild(layer);
    return s;
  }
};

// This side's transport is made as `Local` is by default, the far one's with the far sink.
template <class Local, class Far = Local>
class ScreensTest : public ::testing::Test {
 protected:
  // This side's drawn dialogs and the two sides' names.
  void nameSides(const char* localName, const char* farName) {
    dialogs_ = std::make_unique<NetplayDialogs>(&local_);
    local_.setDialogs(dialogs_.get());
    local_.setDisplayName(localName);
    far_.setDisplayName(farName);
  }

  // Launches with this side's transport installed.
  bool launchWith(std::function<sg2d::SGScene*()> first) {
    installMatchTransport(&local_);
    started_ = menutest::startApp(harness_, std::move(first));
    return started_;
  }

  // Names the two sides, lets the test prepare its sockets, then launches over a plain screen.
  void launch(const char* localName, const char* farName, const std::function<void()>& prepare = {}) {
    nameSides(localName, farName);
    const std::array<uint8_t, match::kDigestBytes> digest{};
    local_.setRomSet("corvane", digest);
    far_.setRomSet("corvane", digest);
    if (prepare) prepare();
    launchWith([] { return Underneath::scene(); });
  }
  void TearDown() override {
    if (started_) {
      dialogs_->clear();
      EXPECT_EQ(harness_.finish(), 0);
    }
    installMatchTransport(nullptr);
    local_.setDialogs(nullptr);
    NetplaySession::getInstance()->endSession(false);
    // Ending a session that never got going posts a lobby error: it is not the next test's.
    discardEmulatorEvents();
  }

  // Frames, with the far side polled as its own UI thread would.
  bool stepUntil(const std::function<bool()>& condition, int frames = 600) {
    return menutest::stepUntil(harness_, [&] {
      far_.poll();
      return condition();
    }, frames);
  }

  // Frames past the first moment of the dialog on top, after which keys answer it: its first frame, then the
  // delay in one pass.
  void waitOutAnswerDelay() {
    harness_.step(2);
    harness_.step(1, NetplayDialogs::kKeyAnswerDelay);
  }

  // Whether the window shows the signature colour at that point (GL coordinates).
  bool colourAt(sg2d::SGPoint at, int colour) {
    harness_.step();
    const auto px = harness_.pixel(int(at.x), int(at.y));
    const frontend_assets::Rgb c = frontend_assets::signatureColour(colour);
    return px[0] == c.r && px[1] == c.g && px[2] == c.b;
  }

  corvane::apptest::AppHarness harness_;
  bool started_ = false;
  FarSink farSink_;
  Local local_;
  Far far_{&farSink_};
  std::unique_ptr<NetplayDialogs> dialogs_;
};

}  // namespace netplaytest
