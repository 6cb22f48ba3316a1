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
#include "fixed_id_transport.h"
#include "frontend_assets.h"
#include "match_transport.h"
#include "menu_flow_support.h"
#include "netplay_screens_support.h"
#include "peer_process.h"
#include "settings_keys.h"

namespace mmtest {

using menutest::runningLayer;
using menutest::tapNode;
using Mode = MatchMakerScreen::Mode;
using netplaytest::FarSink;
namespace inject = sg2d::sg_event_injection;

// The smaller identifier is player 1: this side is.
struct PlayerOne : FixedIdTransport {
  PlayerOne() : FixedIdTransport(1) {}
};
struct PlayerTwo : FixedIdTransport {
  explicit PlayerTwo(match::MatchSessionSink* sink) : FixedIdTransport(0x7FFFFFFF, sink) {}
};

inline std::string text(const char* key) { return StringsLoader::getInstance().getString(key); }

class MatchMaker : public netplaytest::ScreensTest<PlayerOne, PlayerTwo> {
 protected:
  void SetUp() override {
    nameSides("alice", "bob");
    if (!launchWith([] {
          if (!menutest::bootTitle()) return static_cast<sg2d::SGScene*>(nullptr);
          return SceneFactory::createScene(kSceneMultiplayerLobby);
        }))
      return;
    menutest::stepUntil(harness_, [&] { return (lobby_ = runningLayer<MultiplayerLobby>()) != nullptr; }, 60);
    harness_.step(2);
    // Any free port: tests run side by side.
    userDefaultsSetInt(settings::kNetplayHostPort.name, 0);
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
    const sg2d::SGSize win = sg2d::SGDirector::sharedDirector()->getWinSize();
    const float w = std::min(win.width * 0.86f, 860.0f);
    return colourAt(sg2d::SGPoint((win.width - w) / 2 + 4, win.height / 2), 203);
  }

  MultiplayerLobby* lobby_ = nullptr;
};

}  // namespace mmtest
