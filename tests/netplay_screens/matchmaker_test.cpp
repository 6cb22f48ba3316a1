// The match maker in the application over the two-player lobby: the lobby's matching button sends the start
// command to the emulation thread, whose request for the lobby reaches the screen on the UI thread; taps,
// keys and typed text are pushed as SDL events; the other side is a second transport on loopback.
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

namespace {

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

std::string text(const char* key) { return StringsLoader::getInstance().getString(key); }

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

TEST_F(MatchMaker, CancelByTapOrKeyPostsTheLobbyErrorAndTheLobbysButtonWorksAgain) {
  if (!started_) GTEST_SKIP() << "no window";
  const struct {
    const char* how;
    std::function<void(MatchMakerScreen*)> cancel;
  } cases[] = {
      {"tap", [&](MatchMakerScreen* s) { tapNode(harness_, s->cancelButton()); }},
      {"escape", [&](MatchMakerScreen*) { key(SDLK_ESCAPE); }},
      {"keys to the button", [&](MatchMakerScreen*) {
         key(SDLK_RIGHT);  // host -> join
         key(SDLK_RIGHT);  // join -> cancel
         key(SDLK_LCTRL);  // activate
       }},
      {"cancel while hosting", [&](MatchMakerScreen* s) {
         tapNode(harness_, s->hostButton());
         ASSERT_EQ(s->mode(), Mode::kHosting);
         tapNode(harness_, s->cancelButton());
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    MatchMakerScreen* screen = open();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->mode(), Mode::kChoosing);
    EXPECT_TRUE(panelDrawn());
    c.cancel(screen);
    ASSERT_TRUE(stepUntil([&] { return dialogs_->matchMaker() == nullptr && !lobby_->isMatching(); }, 120));
    EXPECT_FALSE(panelDrawn());
    EXPECT_EQ(local_.listeningPort(), 0) << "the cancelled host still listens";
    EXPECT_EQ(runningLayer<MultiplayerLobby>(), lobby_);
  }
  // The lobby's own keys are back: its back key leaves now that it no longer matches.
  key(SDLK_ESCAPE);
  EXPECT_TRUE(stepUntil([] { return runningLayer<MainMenu>() != nullptr; }, 120));
}

TEST_F(MatchMaker, AJoinThatFailsShowsWhyPostsTheLobbyErrorAndTheAddressIsRemembered) {
  if (!started_) GTEST_SKIP() << "no window";
  // A host with another ROM set refuses the join.
  FarSink otherSink;
  match::NewMultiGameCenter otherSet(&otherSink);
  otherSet.setRomSet("other", {});
  std::string error;
  ASSERT_TRUE(otherSet.host("127.0.0.1", 0, &error)) << error;
  const struct {
    const char* what;
    std::string address;
    const char* reason;
  } cases[] = {
      {"nobody listens", "127.0.0.1:" + std::to_string(netplay_peer::closedLoopbackPort()), "netplay_fail_unreachable"},
      {"another ROM set", "127.0.0.1:" + std::to_string(otherSet.listeningPort()), "netplay_fail_romset"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MatchMakerScreen* screen = open();
    ASSERT_NE(screen, nullptr);
    // Not an address: said on the screen, which stays; nothing is posted.
    typeAddress(screen, "no port here");
    EXPECT_EQ(dialogs_->matchMaker(), screen);
    EXPECT_EQ(screen->mode(), Mode::kChoosing);
    EXPECT_EQ(screen->status(), text("netplay_bad_address"));
    harness_.step(5);
    EXPECT_TRUE(lobby_->isMatching());

    typeAddress(screen, c.address);
    ASSERT_TRUE(stepUntil([&] {
      otherSet.poll();
      return dialogs_->matchMaker() == nullptr && !lobby_->isMatching();
    }, 900));
    EXPECT_EQ(userDefaultsGetString(settings::kNetplayJoinAddress.name), c.address);
    ASSERT_TRUE(stepUntil([&] { return !dialogs_->shown().empty(); }, 60));
    const auto shown = dialogs_->shown().back();
    EXPECT_EQ(shown.kind, match::AlertKind::kRefused);
    EXPECT_EQ(shown.message, text(c.reason));
    EXPECT_NE(shown.message, c.reason) << "the reason is not translated";
    // Answering the refusal leaves the lobby where it is.
    tapNode(harness_, dialogs_->topButton());
    harness_.step(10);
    EXPECT_TRUE(dialogs_->shown().empty());
    EXPECT_EQ(runningLayer<MultiplayerLobby>(), lobby_);
  }
  // The next opening offers the address joined last.
  MatchMakerScreen* screen = open();
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(std::string(screen->addressBox()->getText()), cases[1].address);
  EXPECT_EQ(otherSink.started, 0);
}

TEST_F(MatchMaker, TheHostShowsItsPortWaitsThroughARefusedPlayerAndAMatchSendsItOn) {
  if (!started_) GTEST_SKIP() << "no window";
  MatchMakerScreen* screen = open();
  ASSERT_NE(screen, nullptr);
  // By keys: activate the focused first button (host).
  key(SDLK_LCTRL);
  ASSERT_EQ(screen->mode(), Mode::kHosting);
  const uint16_t port = local_.listeningPort();
  ASSERT_NE(port, 0);
  EXPECT_EQ(screen->shownPort(), port);
  EXPECT_NE(screen->status().find(text("netplay_port") + ": " + std::to_string(port)), std::string::npos)
      << screen->status();
  for (const std::string& a : screen->shownAddresses()) EXPECT_NE(screen->status().find(a), std::string::npos) << a;
  // Host and join are off while it waits.
  tapNode(harness_, screen->joinButton());
  EXPECT_EQ(screen->mode(), Mode::kHosting);

  // A player with other ROM images is refused; the host waits on and says why.
  FarSink strangerSink;
  match::NewMultiGameCenter stranger(&strangerSink);
  std::array<uint8_t, match::kDigestBytes> otherImages{};
  otherImages.fill(9);
  stranger.setRomSet("corvane", otherImages);
  std::string error;
  ASSERT_TRUE(stranger.join("127.0.0.1:" + std::to_string(port), &error)) << error;
  ASSERT_TRUE(stepUntil([&] {
    stranger.poll();
    return strangerSink.lobbyErrors == 1;
  }, 600));
  ASSERT_TRUE(stepUntil([&] { return screen->status().find(text("netplay_fail_roms")) != std::string::npos; }, 60))
      << screen->status();
  EXPECT_EQ(dialogs_->matchMaker(), screen);
  EXPECT_EQ(screen->mode(), Mode::kHosting);

  // The right player: the screen goes and the lobby sends player 1 to the mode selection.
  ASSERT_TRUE(far_.join("127.0.0.1:" + std::to_string(port), &error)) << error;
  ASSERT_TRUE(stepUntil([&] { return dialogs_->matchMaker() == nullptr; }, 900));
  EXPECT_TRUE(NetplaySession::getInstance()->hasSession());
  EXPECT_EQ(NetplaySession::getInstance()->getLocalPlayerNumber(), 1);
  EXPECT_TRUE(stepUntil([] { return runningLayer<SelectMode>() != nullptr; }, 1200));
  EXPECT_EQ(farSink_.started, 1);
}

}  // namespace
