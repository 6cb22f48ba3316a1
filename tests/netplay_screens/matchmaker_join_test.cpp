// The match maker's join and host outcomes in the application: a join that fails says why and posts the lobby
// error, the address joined is remembered, the host shows its port and waits through a refused player, and a
// match found sends the host on as player 1.
#include "matchmaker_fixture.h"

namespace {

using namespace mmtest;
using menutest::runningLayer;
using menutest::tapNode;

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
    return strangerSink.lobbyErrors.load() == 1;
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
  EXPECT_EQ(farSink_.started.load(), 1);
}

}  // namespace
