// What the match-maker tests share: the application over the two-player lobby with the real transport and
// the netplay dialogs, a far transport on loopback, taps, keys and typed text pushed as SDL events.
#pragma once

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <SDL_keycode.h>

#include "AppBridge.h"
#include "EmuEvents.h"
#include "MainMenu.h"
#include "MatchMakerScreen.h"
#include "MultiplayerLobby.h"
#include "NetplayDialogs.h"
#include "NetplaySession.h"
#include "SGEventPump.h"
#include "SGMenuItem.h"
#include "SGSprite.h"
#include "SelectMode.h"
#include "StringsLoader.h"
#include "frontend_assets.h"
#include "match_transport.h"
#include "menu_flow_support.h"
#include "peer_process.h"
#include "settings_keys.h"

namespace mmtest {

using corvane::apptest::AppHarness;
using menutest::runningLayer;
using menutest::tapNode;
using Mode = MatchMakerScreen::Mode;
namespace inject = sg2d::sg_event_injection;

// The smaller identifier is player 1: the test decides which player this side becomes.
class FixedIdTransport : public match::NewMultiGameCenter {
 public:
  FixedIdTransport(uint32_t id, match::MatchSessionSink* sink = nullptr) : NewMultiGameCenter(sink) { peerId_ = id; }
};

struct FarSink : match::MatchSessionSink {
  int started = 0, lobbyErrors = 0;
  void startSession(const std::string&, uint32_t, uint32_t, bool) override { ++started; }
  void endSession(bool) override {}
  void onLobbyMessage(const uint8_t*, std::size_t) override {}
  void postLobbyError() override { ++lobbyErrors; }
  void postExit() override {}
};

inline std::string text(const char* key) { return StringsLoader::getInstance().getString(key); }

class MatchMaker : public ::testing::Test {
 protected:
  void SetUp() override {
    dialogs_ = std::make_unique<NetplayDialogs>(&local_);
    local_.setDialogs(dialogs_.get());
    local_.setDisplayName("alice");
    far_.setDisplayName("bob");
    installMatchTransport(&local_);
    started_ = menutest::startApp(harness_, [] {
      if (!menutest::bootTitle()) return static_cast<sg2d::SGScene*>(nullptr);
      return SceneFactory::createScene(kSceneMultiplayerLobby);
    });
    if (!started_) return;
    menutest::stepUntil(harness_, [&] { return (lobby_ = runningLayer<MultiplayerLobby>()) != nullptr; }, 60);
    harness_.step(2);
    // Any free port: tests run side by side.
    userDefaultsSetInt(settings::kNetplayHostPort.name, 0);
  }
  void TearDown() override {
    if (started_) {
      dialogs_->clear();
      EXPECT_EQ(harness_.finish(), 0);
    }
    installMatchTransport(nullptr);
    local_.setDialogs(nullptr);
    NetplaySession::getInstance()->endSession(false);
  }

  bool stepUntil(const std::function<bool()>& condition, int frames = 1200) {
    return menutest::stepUntil(harness_, [&] {
      far_.poll();
      return condition();
    }, frames);
  }

  // The lobby's button, then the screen the emulation thread asked for.
  MatchMakerScreen* open() {
    if (lobby_ == nullptr) {
      ADD_FAILURE() << "no lobby";
      return nullptr;
    }
    tapNode(harness_, lobby_->matchingButton());
    EXPECT_TRUE(lobby_->isMatching());
    stepUntil([&] { return dialogs_->matchMaker() != nullptr; }, 600);
    harness_.step(2);
    return dialogs_->matchMaker();
  }

  void key(SDL_Keycode code) {
    inject::pushKey(true, code);
    harness_.step();
    inject::pushKey(false, code);
    harness_.step();
  }

  // Typed into the address box: a tap opens it, Return ends the editing (and joins).
  void typeAddress(MatchMakerScreen* screen, const std::string& address) {
    tapNode(harness_, screen->addressBox());
    const std::string before = screen->addressBox()->getText();
    for (std::size_t i = 0; i < before.size(); ++i) key(SDLK_BACKSPACE);
    inject::pushText(address.c_str());
    harness_.step();
    key(SDLK_RETURN);
  }

  // The panel's signature colour at its left edge, half way up.
  bool panelDrawn() {
    harness_.step();
    const sg2d::SGSize win = sg2d::SGDirector::sharedDirector()->getWinSize();
    const float w = std::min(win.width * 0.86f, 860.0f);
    const auto px = harness_.pixel(int((win.width - w) / 2 + 4), int(win.height / 2));
    const frontend_assets::Rgb c = frontend_assets::signatureColour(203);
    return px[0] == c.r && px[1] == c.g && px[2] == c.b;
  }

  AppHarness harness_;
  bool started_ = false;
  MultiplayerLobby* lobby_ = nullptr;
  FixedIdTransport local_{1};
  FarSink farSink_;
  FixedIdTransport far_{0x7FFFFFFF, &farSink_};
  std::unique_ptr<NetplayDialogs> dialogs_;
};

}  // namespace mmtest
