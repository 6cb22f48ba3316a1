// The netplay dialogs drawn over the running scene: a real match between two transports on loopback, the
// session manager as the application's sink, taps pushed as mouse events, pixels read back.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "EmuEvents.h"
#include "MainMenu.h"
#include "NetplayDialogs.h"
#include "NetplaySession.h"
#include "SGMenuItem.h"
#include "SGSprite.h"
#include "StringsLoader.h"
#include "frontend_assets.h"
#include "match_transport.h"
#include "menu_flow_support.h"
#include "netplay_screens_support.h"

namespace {

using match::AlertKind;
using menutest::runningLayer;
using menutest::stepUntil;
using netplaytest::Underneath;

struct FarHandler : EmulatorHandler {
  const char* getHandlerName() override { return "far"; }
};

class NetplayDialogsTest : public netplaytest::ScreensTest<match::NewMultiGameCenter> {
 protected:
  void SetUp() override { launch("alice", "bob"); }

  // The two transports matched and the session manager's session started here.
  bool match() {
    std::string error;
    if (!local_.host("127.0.0.1", 0, &error)) {
      ADD_FAILURE() << error;
      return false;
    }
    if (!far_.join("127.0.0.1:" + std::to_string(local_.listeningPort()), &error)) {
      ADD_FAILURE() << error;
      return false;
    }
    return stepUntil([&] { return local_.isMatched() && far_.isMatched() && NetplaySession::getInstance()->hasSession(); });
  }

  std::vector<AlertKind> kinds() const {
    std::vector<AlertKind> out;
    for (const auto& s : dialogs_->shown()) out.push_back(s.kind);
    return out;
  }

  // The panel's colour at its left edge, half way up the window.
  bool panelDrawn() {
    const sg2d::SGSize win = sg2d::SGDirector::sharedDirector()->getWinSize();
    const float w = std::min(win.width * 0.8f, 640.0f);
    return colourAt(sg2d::SGPoint((win.width - w) / 2 + 4, win.height / 2), 200);
  }

  std::string text(const char* key) { return StringsLoader::getInstance().getString(key); }
};

// The session manager asks through the bridge, as on a paused peer or an interruption.
TEST_F(NetplayDialogsTest, TheWaitDialogShowsOnceWithItsSpinnerAndHidesOnResume) {
  if (!started_) GTEST_SKIP() << "no window";
  ASSERT_TRUE(match());
  EXPECT_FALSE(panelDrawn());
  MultiGameCenterBridge bridge;
  bridge.showWaitDialog();
  bridge.showWaitDialog();
  ASSERT_TRUE(stepUntil([&] { return !dialogs_->shown().empty(); }));
  harness_.step(5);
  ASSERT_EQ(kinds(), std::vector<AlertKind>{AlertKind::kWait});
  const auto shown = dialogs_->shown().front();
  EXPECT_EQ(shown.title, text("game_name"));
  EXPECT_EQ(shown.message, text("title_wait"));
  EXPECT_EQ(shown.button, text("button_disconnect"));
  EXPECT_NE(shown.message, "title_wait");
  EXPECT_TRUE(shown.spinner);
  EXPECT_TRUE(panelDrawn());
  bridge.showWaitDialog();
  harness_.step(3);
  EXPECT_EQ(kinds().size(), 1u);
  bridge.hideWaitDialog();
  ASSERT_TRUE(stepUntil([&] { return dialogs_->shown().empty(); }));
  EXPECT_FALSE(panelDrawn());
}

TEST_F(NetplayDialogsTest, AnInterruptionFromTheEmulationThreadIsShownOnTheUiThreadOnly) {
  if (!started_) GTEST_SKIP() << "no window";
  ASSERT_TRUE(match());
  // The session manager's calls on the emulation thread, through the bridge as it makes them.
  std::thread emulation([] {
    MultiGameCenterBridge bridge;
    bridge.showWaitDialog();
    bridge.showWaitDialog();
  });
  emulation.join();
  EXPECT_TRUE(dialogs_->shown().empty());
  ASSERT_TRUE(stepUntil([&] { return !dialogs_->shown().empty(); }));
  harness_.step(3);
  EXPECT_EQ(kinds(), std::vector<AlertKind>{AlertKind::kWait});
  // Even a request made straight to the dialogs on another thread waits for the UI thread.
  std::thread other([this] { dialogs_->showAlert(AlertKind::kDisconnectAlert, "game_name", "message_disconnected", "Ok"); });
  other.join();
  EXPECT_EQ(kinds(), std::vector<AlertKind>{AlertKind::kWait});
  harness_.step(2);
  EXPECT_EQ(kinds(), (std::vector<AlertKind>{AlertKind::kWait, AlertKind::kDisconnectAlert}));
}

TEST_F(NetplayDialogsTest, NoWaitDialogAfterACustomDisconnectMessage) {
  if (!started_) GTEST_SKIP() << "no window";
  ASSERT_TRUE(match());
  local_.showWaitDialog();
  harness_.step(3);
  local_.showCustomDisconnectDialog("message_disconnected");
  harness_.step(3);
  // The custom message took the wait dialog's place.
  ASSERT_EQ(kinds(), std::vector<AlertKind>{AlertKind::kCustom});
  EXPECT_EQ(dialogs_->shown().front().message, text("message_disconnected"));
  EXPECT_EQ(dialogs_->shown().front().button, text("button_menu"));
  EXPECT_FALSE(dialogs_->shown().front().spinner);
  local_.showWaitDialog();
  MultiGameCenterBridge().showWaitDialog();
  harness_.step(10);
  EXPECT_EQ(kinds(), std::vector<AlertKind>{AlertKind::kCustom});
}

TEST_F(NetplayDialogsTest, TheWaitDialogsButtonSendsQuitAndEndsTheSession) {
  if (!started_) GTEST_SKIP() << "no window";
  ASSERT_TRUE(match());
  MultiGameCenterBridge().showWaitDialog();
  ASSERT_TRUE(stepUntil([&] { return dialogs_->topButton() != nullptr; }));
  harness_.step(2);
  menutest::tapNode(harness_, dialogs_->topButton());
  // The far side heard "quit": its session ends without a dialog.
  ASSERT_TRUE(stepUntil([&] { return farSink_.endedWithoutDialog.load() == 1; }));
  EXPECT_EQ(farSink_.endedWithDialog.load(), 0);
  EXPECT_FALSE(local_.isMatched());
  EXPECT_FALSE(NetplaySession::getInstance()->hasSession());
  // Ending the session with its dialog: the disconnect dialog replaced the wait dialog.
  ASSERT_TRUE(stepUntil([&] { return kinds() == std::vector<AlertKind>{AlertKind::kDisconnect}; }, 60));
}

TEST_F(NetplayDialogsTest, TheDisconnectDialogsButtonGoesToTheMainMenuOnlyWhenNoScreenTakesTheExit) {
  if (!started_) GTEST_SKIP() << "no window";
  struct Case {
    bool handler;
    bool mainMenu;
  };
  for (const Case c : {Case{true, false}, Case{false, true}}) {
    SCOPED_TRACE(c.handler ? "with a handler" : "without a handler");
    FarHandler handler;
    if (c.handler) setEmulatorEventHandler(&handler);
    local_.showDisconnectDialog();
    harness_.step(3);
    ASSERT_EQ(kinds(), std::vector<AlertKind>{AlertKind::kDisconnect});
    EXPECT_EQ(dialogs_->shown().front().message, text("title_disconnected"));
    EXPECT_EQ(dialogs_->shown().front().button, text("button_menu"));
    // The dialog is modal: a tap beside its panel reaches nothing and leaves it up.
    menutest::tapPoint(harness_, sg2d::SGPoint(2, 2));
    ASSERT_EQ(kinds().size(), 1u);
    menutest::tapNode(harness_, dialogs_->topButton());
    harness_.step(5);
    EXPECT_TRUE(kinds().empty());
    EXPECT_EQ(runningLayer<MainMenu>() != nullptr, c.mainMenu);
    EXPECT_EQ(runningLayer<Underneath>() != nullptr, !c.mainMenu);
    clearEmulatorEventHandler(&handler);
  }
}

TEST_F(NetplayDialogsTest, TheDisconnectAlertHasALiteralOkButton) {
  if (!started_) GTEST_SKIP() << "no window";
  local_.showDisconnectAlert();
  harness_.step(3);
  ASSERT_EQ(kinds(), std::vector<AlertKind>{AlertKind::kDisconnectAlert});
  EXPECT_EQ(dialogs_->shown().front().message, text("message_disconnected"));
  EXPECT_EQ(dialogs_->shown().front().button, "Ok");
  EXPECT_TRUE(panelDrawn());
}

}  // namespace
