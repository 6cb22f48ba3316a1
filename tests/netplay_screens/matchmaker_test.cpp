// The match maker opened from the two-player lobby: the lobby's matching button sends the start command to the
// emulation thread, whose request for the lobby reaches the screen on the UI thread; every way of cancelling
// posts the lobby error, and the lobby's button opens the screen again. One test: the ThreadSanitizer run
// takes the whole suite in one process, and the emulation thread ends with the first application.
#include "matchmaker_fixture.h"

namespace {

using namespace mmtest;
using menutest::runningLayer;
using menutest::tapNode;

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
    EXPECT_FALSE(local_.isHostingOrConnected());
    EXPECT_EQ(runningLayer<MultiplayerLobby>(), lobby_);
  }
  // The lobby's own keys are back: its back key leaves now that it no longer matches.
  key(SDLK_ESCAPE);
  EXPECT_TRUE(stepUntil([] { return runningLayer<MainMenu>() != nullptr; }, 120));
}

}  // namespace
