// The match maker's join and host outcomes in the application: a join that fails says why and posts the lobby
// error, the address joined is remembered, the host shows its port and addresses and waits through refused
// players at each of them, a match found sends the host on as player 1, the match's end leaves nothing
// listening, and a second copy on the machine hosts on another port.
#include "matchmaker_fixture.h"

#include <SDL.h>

#include "AppController.h"
#include "transport_loopback.h"

namespace {

using namespace mmtest;
using menutest::runningLayer;
using menutest::tapNode;
using matchtest::connectRefused;

// The focus goes to another window and comes back; true when the program paused meanwhile.
bool pausedByALostFocus(corvane::apptest::AppHarness& harness) {
  sg2d::sg_event_injection::pushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
  harness.step(2);
  const bool paused = AppBridge::isPaused();
  sg2d::sg_event_injection::pushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
  harness.step(2);
  return paused;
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
  EXPECT_EQ(otherSink.started.load(), 0);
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

  // A player with other ROM images is refused at every address shown, and on both loopbacks; the host
  // waits on, says why and still shows where to join.
  FarSink strangerSink;
  match::NewMultiGameCenter stranger(&strangerSink);
  std::array<uint8_t, match::kDigestBytes> otherImages{};
  otherImages.fill(9);
  stranger.setRomSet("corvane", otherImages);
  std::vector<std::string> addresses = screen->shownAddresses();
  addresses.insert(addresses.begin(), {"127.0.0.1", "[::1]"});
  std::string error;
  for (const std::string& address : addresses) {
    SCOPED_TRACE(address);
    const int refused = strangerSink.lobbyErrors.load();
    ASSERT_TRUE(stranger.join(address + ":" + std::to_string(port), &error)) << error;
    ASSERT_TRUE(stepUntil([&] {
      stranger.poll();
      return strangerSink.lobbyErrors.load() == refused + 1;
    }, 600));
    ASSERT_TRUE(stepUntil([&] { return screen->status().find(text("netplay_fail_roms")) != std::string::npos; }, 60))
        << screen->status();
    EXPECT_EQ(dialogs_->matchMaker(), screen);
    EXPECT_EQ(screen->mode(), Mode::kHosting);
    EXPECT_NE(screen->status().find(text("netplay_port") + ": " + std::to_string(port)), std::string::npos);
    for (const std::string& a : screen->shownAddresses()) EXPECT_NE(screen->status().find(a), std::string::npos) << a;
  }
  EXPECT_EQ(strangerSink.started.load(), 0);

  // The right player: the screen goes and the lobby sends player 1 to the mode selection.
  ASSERT_TRUE(far_.join("[::1]:" + std::to_string(port), &error)) << error;
  ASSERT_TRUE(stepUntil([&] { return dialogs_->matchMaker() == nullptr; }, 900));
  EXPECT_TRUE(NetplaySession::getInstance()->hasSession());
  EXPECT_EQ(NetplaySession::getInstance()->getLocalPlayerNumber(), 1);
  EXPECT_TRUE(stepUntil([] { return runningLayer<SelectMode>() != nullptr; }, 1200));
  EXPECT_EQ(farSink_.started.load(), 1);
}

// Once the match is over nothing of it stays open: the host's port refuses a stranger, and a lost focus
// pauses the program again (while hosting and during the match it must not).
TEST_F(MatchMaker, TheEndOfTheMatchClosesTheHostsSocketsAndALostFocusPausesAgain) {
  if (!started_) GTEST_SKIP() << "no window";
  // What the program keeps running unfocused for, as its start-up sets it.
  AppController::shared().setKeepsRunningUnfocused([this] { return local_.isHostingOrConnected(); });
  struct Reset {
    ~Reset() { AppController::shared().setKeepsRunningUnfocused(nullptr); }
  } reset;
  EXPECT_TRUE(pausedByALostFocus(harness_)) << "nothing hosted yet";
  MatchMakerScreen* screen = open();
  ASSERT_NE(screen, nullptr);
  tapNode(harness_, screen->hostButton());
  ASSERT_EQ(screen->mode(), Mode::kHosting);
  const uint16_t port = local_.listeningPort();
  ASSERT_NE(port, 0);
  EXPECT_FALSE(pausedByALostFocus(harness_)) << "hosting";
  std::string error;
  ASSERT_TRUE(far_.join("127.0.0.1:" + std::to_string(port), &error)) << error;
  ASSERT_TRUE(stepUntil([] { return runningLayer<SelectMode>() != nullptr; }, 1200));
  EXPECT_FALSE(pausedByALostFocus(harness_)) << "in the match";
  // The other player leaves.
  far_.disconnect(true);
  ASSERT_TRUE(stepUntil([&] { return !NetplaySession::getInstance()->hasSession(); }, 600));
  EXPECT_FALSE(local_.isHostingOrConnected());
  EXPECT_TRUE(connectRefused(port));
  EXPECT_TRUE(pausedByALostFocus(harness_)) << "after the match";
}

// A second copy of the program on this machine already hosts on the usual port: this one hosts on a free
// port, shows that one, and is joined there.
TEST_F(MatchMaker, WhenTheUsualPortIsTakenTheHostShowsTheFreePortItTook) {
  if (!started_) GTEST_SKIP() << "no window";
  FarSink otherSink;
  match::NewMultiGameCenter otherCopy(&otherSink);
  std::string error;
  ASSERT_TRUE(otherCopy.host(match::NewMultiGameCenter::kAnyAddress, 0, &error)) << error;
  const uint16_t usual = otherCopy.listeningPort();
  userDefaultsSetInt(settings::kNetplayHostPort.name, usual);
  MatchMakerScreen* screen = open();
  ASSERT_NE(screen, nullptr);
  tapNode(harness_, screen->hostButton());
  ASSERT_EQ(screen->mode(), Mode::kHosting) << screen->status();
  const uint16_t port = local_.listeningPort();
  EXPECT_NE(port, 0);
  EXPECT_NE(port, usual);
  EXPECT_EQ(screen->shownPort(), port);
  EXPECT_NE(screen->status().find(text("netplay_port") + ": " + std::to_string(port)), std::string::npos)
      << screen->status();
  EXPECT_EQ(otherCopy.listeningPort(), usual) << "the other copy keeps its port";
  ASSERT_TRUE(far_.join("127.0.0.1:" + std::to_string(screen->shownPort()), &error)) << error;
  ASSERT_TRUE(stepUntil([&] { return dialogs_->matchMaker() == nullptr; }, 900));
  EXPECT_EQ(farSink_.started.load(), 1);
  EXPECT_EQ(otherSink.started.load(), 0);
}

}  // namespace
