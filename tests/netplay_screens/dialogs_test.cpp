// The netplay dialogs drawn over the running scene: a real match between two transports on loopback, the
// session manager as the application's sink, taps pushed as mouse events, keys as SDL key events and pad
// buttons as the codes the controllers send, pixels read back.
#include <gtest/gtest.h>

#include <SDL.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "EmuEvents.h"
#include "KelLayer.h"
#include "KeyBindings.h"
#include "MainMenu.h"
#include "SGKeyCodes.h"
#include "SGKeyDispatchers.h"
#include "NetplayDialogs.h"
#include "NetplaySession.h"
#include "SGMenuItem.h"
#include "SGSprite.h"
#include "StringsLoader.h"
#include "frontend_assets.h"
#include "match_transport.h"
#include "menu_flow_support.h"
#include "netplay_screens_support.h"
#include "settings_keys.h"

namespace {

using match::AlertKind;
using menutest::runningLayer;
using menutest::stepUntil;
using netplaytest::Underneath;

// A screen that takes the emulator's events, counting the exits; as a screen does, it lets go as it goes.
struct FarHandler : EmulatorHandler {
  ~FarHandler() override { clearEmulatorEventHandler(this); }
  const char* getHandlerName() override { return "far"; }
  void emuExit() override { ++exits; }
  int exits = 0;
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
    // The screen that takes events next finds no exit left waiting to send its player away.
    FarHandler next;
    setEmulatorEventHandler(&next);
    harness_.step(3);
    EXPECT_EQ(handler.exits + next.exits, c.handler ? 1 : 0);
    clearEmulatorEventHandler(&next);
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

// ---- Keys and pads ----------------------------------------------------------------------------------------

// This side's transport, noting which button of which dialog was chosen (and acting on it only when asked).
class AnswerLog : public match::NewMultiGameCenter {
 public:
  void alertAnswered(AlertKind kind, int button) override {
    answers.emplace_back(kind, button);
    if (actOnAnswers) NewMultiGameCenter::alertAnswered(kind, button);
  }
  std::vector<std::pair<AlertKind, int>> answers;
  bool actOnAnswers = false;
};

// A screen under the dialogs, noting every key it acts on.
class KeyProbe : public KelLayer {
 public:
  static KeyProbe* create() {
    auto* layer = new KeyProbe();
    layer->init();
    layer->autorelease();
    return layer;
  }
  void moveFocusUp() override { acts.push_back("up"); }
  void moveFocusDown() override { acts.push_back("down"); }
  void moveFocusLeft() override { acts.push_back("left"); }
  void moveFocusRight() override { acts.push_back("right"); }
  void activateFocused() override { acts.push_back("activate"); }
  void onBackKey() override { acts.push_back("back"); }
  std::vector<std::string> acts;
};

class DialogKeys : public netplaytest::ScreensTest<AnswerLog, match::NewMultiGameCenter> {
 protected:
  void SetUp() override {
    launch("alice", "bob");
    if (!started_) return;
    probe_ = KeyProbe::create();
    sg2d::SGDirector::sharedDirector()->getRunningScene()->addChild(probe_);
    harness_.step(2);
  }

  // Three buttons, the middle one leaving (and focused first), up long enough to take answers.
  void showThree() {
    showThreeNow();
    waitOutAnswerDelay();
  }
  void showThreeNow() {
    dialogs_->showAlert(AlertKind::kRefused, "game_name", "title_disconnected", {"button_menu", "button_disconnect", "Ok"},
                        1);
    harness_.step();
  }
  int focus() const { return dialogs_->shown().empty() ? -1 : dialogs_->shown().back().focus; }
  void key(SDL_Keycode code) {
    sg2d::sg_event_injection::pushKey(true, code);
    harness_.step();
    sg2d::sg_event_injection::pushKey(false, code);
    harness_.step();
  }
  // A controller's button as it reaches the screens: its code through the keyboard dispatcher.
  void pad(int code) {
    sg2d::SGKeyboardDispatcher* keys = sg2d::SGDirector::sharedDirector()->getKeyboardDispatcher();
    keys->dispatchKeyboardEvent(code, true, nullptr);
    keys->dispatchKeyboardEvent(code, false, nullptr);
    harness_.step();
  }

  KeyProbe* probe_ = nullptr;
};

// Every way a player answers, read through the bindings as on every screen: activate chooses the focused
// button, back the one that leaves; the screen underneath hears none of it.
TEST_F(DialogKeys, EveryPlayersKeysAndPadButtonsAnswerAsOnTheScreens) {
  if (!started_) GTEST_SKIP() << "no window";
  namespace kc = sg2d::keycode;
  struct Case {
    const char* what;
    std::function<void()> press;
    int chosen;  // the button answered; -1: none
  };
  const std::vector<Case> cases = {
      {"Escape", [&] { key(SDLK_ESCAPE); }, 1},
      {"Enter, player 1's pause", [&] { key(SDLK_RETURN); }, 1},
      {"Right Ctrl, player 1's D", [&] { key(SDLK_RCTRL); }, 1},
      {"Caps Lock, player 1's A", [&] { key(SDLK_CAPSLOCK); }, 0},
      {"Left Ctrl, player 1's C", [&] { key(SDLK_LCTRL); }, 0},
      {"a pad's A", [&] { pad(kc::kButtonA); }, 0},
      {"a pad's B as the game's mapping sends it", [&] { pad(kc::kButtonB); }, 1},
      {"a pad's B or back as the menus' mapping sends it", [&] { pad(kc::kButtonBack); }, 1},
      {"a key no binding names", [&] { key(SDLK_SPACE); }, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dialogs_->clear();
    local_.answers.clear();
    showThree();
    key(SDLK_LEFT);
    ASSERT_EQ(focus(), 0);
    c.press();
    if (c.chosen < 0) {
      EXPECT_TRUE(local_.answers.empty());
      EXPECT_EQ(dialogs_->shown().size(), 1u);
    } else {
      EXPECT_EQ(local_.answers, (std::vector<std::pair<AlertKind, int>>{{AlertKind::kRefused, c.chosen}}));
      EXPECT_TRUE(dialogs_->shown().empty());
    }
    EXPECT_EQ(probe_->acts, std::vector<std::string>{});
  }
  // With the dialogs gone the screen has its keys again.
  dialogs_->clear();
  key(SDLK_ESCAPE);
  key(SDLK_UP);
  EXPECT_EQ(probe_->acts, (std::vector<std::string>{"back", "up"}));
}

// Keys the player bound, not a fixed list: activate moved to X leaves Caps Lock doing nothing; a second
// player's binding counts once two play.
TEST_F(DialogKeys, TheBindingsThePlayersChoseDecide) {
  if (!started_) GTEST_SKIP() << "no window";
  namespace kc = sg2d::keycode;
  KeyBindings& bindings = KeyBindings::getInstance();
  ASSERT_TRUE(bindings.setBinding(0, KeyBindings::kKindKeyboard, KeyBindings::kA, kc::letter('x')));
  showThree();
  key(SDLK_LEFT);
  key(SDLK_CAPSLOCK);
  EXPECT_TRUE(local_.answers.empty());
  key(SDLK_x);
  EXPECT_EQ(local_.answers, (std::vector<std::pair<AlertKind, int>>{{AlertKind::kRefused, 0}}));
  bindings.resetToDefaults(0, KeyBindings::kKindKeyboard);

  // Player 2's A is keypad 1, heard once two players are on.
  local_.answers.clear();
  showThree();
  key(SDLK_KP_1);
  EXPECT_TRUE(local_.answers.empty());
  userDefaultsSetInt(settings::kNbSimultaneousPlayers.name, 2);
  key(SDLK_KP_1);
  userDefaultsSetInt(settings::kNbSimultaneousPlayers.name, 1);
  EXPECT_EQ(local_.answers, (std::vector<std::pair<AlertKind, int>>{{AlertKind::kRefused, 1}}));
  EXPECT_EQ(probe_->acts, std::vector<std::string>{});
}

// The arrows move the focus along the row and round its ends; the focused button is drawn selected (it
// stands out, grown) and the others not.
TEST_F(DialogKeys, TheArrowsMoveTheShownFocusAcrossTheButtons) {
  if (!started_) GTEST_SKIP() << "no window";
  showThree();
  ASSERT_EQ(focus(), 1) << "the button that leaves is focused first";
  sg2d::SGMenuItem* leaving = dialogs_->topButton();
  ASSERT_NE(leaving, nullptr);
  harness_.step(10);
  EXPECT_TRUE(leaving->isSelected());
  EXPECT_GT(leaving->getScale(), 1.1f);
  struct Step {
    SDL_Keycode key;
    int focus;
  };
  for (const Step& s : {Step{SDLK_RIGHT, 2}, Step{SDLK_RIGHT, 0}, Step{SDLK_DOWN, 1}, Step{SDLK_LEFT, 0},
                        Step{SDLK_LEFT, 2}, Step{SDLK_UP, 1}, Step{SDLK_UP, 0}}) {
    key(s.key);
    EXPECT_EQ(focus(), s.focus) << SDL_GetKeyName(s.key);
  }
  harness_.step(10);
  sg2d::SGMenuItem* first = dialogs_->topButton();
  EXPECT_TRUE(first->isSelected());
  EXPECT_GT(first->getScale(), 1.1f);
  EXPECT_FALSE(leaving->isSelected());
  EXPECT_FLOAT_EQ(leaving->getScale(), 1.0f);
  EXPECT_TRUE(local_.answers.empty()) << "moving answers nothing";
  EXPECT_EQ(probe_->acts, std::vector<std::string>{});
}

// Dialogs over one another: only the one on top answers, by keys and by Escape alike, and the one under it
// answers next.
TEST_F(DialogKeys, OnlyTheDialogOnTopAnswers) {
  if (!started_) GTEST_SKIP() << "no window";
  using Answers = std::vector<std::pair<AlertKind, int>>;
  dialogs_->showAlert(AlertKind::kDisconnect, "game_name", "title_disconnected", "button_menu");
  dialogs_->showAlert(AlertKind::kDisconnectAlert, "game_name", "message_disconnected", "Ok");
  waitOutAnswerDelay();
  key(SDLK_RETURN);
  EXPECT_EQ(local_.answers, (Answers{{AlertKind::kDisconnectAlert, 0}}));
  dialogs_->showAlert(AlertKind::kRefused, "game_name", "netplay_fail_closed", "Ok");
  waitOutAnswerDelay();
  key(SDLK_ESCAPE);
  EXPECT_EQ(local_.answers, (Answers{{AlertKind::kDisconnectAlert, 0}, {AlertKind::kRefused, 0}}));
  ASSERT_EQ(dialogs_->shown().size(), 1u);
  EXPECT_EQ(dialogs_->shown().front().kind, AlertKind::kDisconnect);
  waitOutAnswerDelay();
  key(SDLK_CAPSLOCK);
  EXPECT_EQ(local_.answers.size(), 3u);
  EXPECT_EQ(local_.answers.back(), std::make_pair(AlertKind::kDisconnect, 0));
  EXPECT_TRUE(dialogs_->shown().empty());
  EXPECT_EQ(probe_->acts, std::vector<std::string>{});
}

// ---- Deliberate answers only ------------------------------------------------------------------------------

// A dialog that comes up in the middle of play meets a player who is firing and pausing: in its first moment
// (the director's time) activate and back choose nothing, the arrows move the focus at once; after it, the
// same key answers. A tap on a button is deliberate and answers at once.
TEST_F(DialogKeys, ActivateAndBackWaitOutTheDialogsFirstMomentTheArrowsAndTapsDoNot) {
  if (!started_) GTEST_SKIP() << "no window";
  namespace kc = sg2d::keycode;
  const float delay = NetplayDialogs::kKeyAnswerDelay;
  struct Case {
    const char* what;
    std::function<void()> press;
    int chosen;
  };
  const std::vector<Case> cases = {
      {"Caps Lock, player 1's fire", [&] { key(SDLK_CAPSLOCK); }, 1},
      {"Enter, player 1's pause", [&] { key(SDLK_RETURN); }, 1},
      {"Escape", [&] { key(SDLK_ESCAPE); }, 1},
      {"a pad's A", [&] { pad(kc::kButtonA); }, 1},
      {"a pad's B as the game's mapping sends it", [&] { pad(kc::kButtonB); }, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dialogs_->clear();
    local_.answers.clear();
    // The frame it came up in does not count.
    showThreeNow();
    harness_.step(1, delay - 0.01f);
    c.press();
    EXPECT_TRUE(local_.answers.empty()) << "answered in its first moment";
    ASSERT_EQ(dialogs_->shown().size(), 1u);
    harness_.step(1, 0.01f);
    c.press();
    EXPECT_EQ(local_.answers, (std::vector<std::pair<AlertKind, int>>{{AlertKind::kRefused, c.chosen}}));
    EXPECT_TRUE(dialogs_->shown().empty());
  }

  // The arrows from the first frame on.
  dialogs_->clear();
  showThreeNow();
  key(SDLK_RIGHT);
  EXPECT_EQ(focus(), 2);
  key(SDLK_LEFT);
  key(SDLK_LEFT);
  EXPECT_EQ(focus(), 0);
  // A tap at once.
  local_.answers.clear();
  menutest::tapNode(harness_, dialogs_->topButton());
  EXPECT_EQ(local_.answers, (std::vector<std::pair<AlertKind, int>>{{AlertKind::kRefused, 0}}));
  EXPECT_EQ(probe_->acts, std::vector<std::string>{});
}

// The dialog under the one answered comes back on top: that is its first moment again, so the key that
// answered the upper one, pressed twice, does not answer both.
TEST_F(DialogKeys, ADialogBackOnTopTakesItsFirstMomentAgain) {
  if (!started_) GTEST_SKIP() << "no window";
  using Answers = std::vector<std::pair<AlertKind, int>>;
  dialogs_->showAlert(AlertKind::kDisconnect, "game_name", "title_disconnected", "button_menu");
  harness_.step(2);
  dialogs_->showAlert(AlertKind::kDisconnectAlert, "game_name", "message_disconnected", "Ok");
  waitOutAnswerDelay();
  key(SDLK_RETURN);
  key(SDLK_RETURN);
  EXPECT_EQ(local_.answers, (Answers{{AlertKind::kDisconnectAlert, 0}}));
  waitOutAnswerDelay();
  key(SDLK_RETURN);
  EXPECT_EQ(local_.answers, (Answers{{AlertKind::kDisconnectAlert, 0}, {AlertKind::kDisconnect, 0}}));
}

// Keys already down: one held when the dialog came up, or pressed in its first moment and kept down, never
// answers it, however long it stays down and whatever repeats of it arrive (a pad sends its held keys again; the
// window's own key repeats); its release does not either. Let go and pressed again, it answers.
TEST_F(DialogKeys, AKeyHeldDownOrRepeatedNeverAnswers) {
  if (!started_) GTEST_SKIP() << "no window";
  namespace kc = sg2d::keycode;
  sg2d::SGKeyboardDispatcher* keys = sg2d::SGDirector::sharedDirector()->getKeyboardDispatcher();
  struct Case {
    const char* what;
    SDL_Keycode sdl;
    int code;
    bool downBeforeItCameUp;
  };
  for (const Case& c : {Case{"fire held as it came up", SDLK_CAPSLOCK, kc::kCapsLock, true},
                        Case{"pause held as it came up", SDLK_RETURN, kc::kEnter, true},
                        Case{"fire pressed in its first moment and held", SDLK_CAPSLOCK, kc::kCapsLock, false}}) {
    SCOPED_TRACE(c.what);
    dialogs_->clear();
    local_.answers.clear();
    if (c.downBeforeItCameUp) {
      sg2d::sg_event_injection::pushKey(true, c.sdl);
      harness_.step();
      showThreeNow();
    } else {
      showThreeNow();
      sg2d::sg_event_injection::pushKey(true, c.sdl);
      harness_.step();
    }
    harness_.step(1, 2.0f);
    keys->dispatchKeyboardEvent(c.code, true, nullptr);
    sg2d::sg_event_injection::pushKey(true, c.sdl, true);
    harness_.step();
    EXPECT_TRUE(local_.answers.empty()) << "a repeat answered";
    sg2d::sg_event_injection::pushKey(false, c.sdl);
    harness_.step();
    EXPECT_TRUE(local_.answers.empty()) << "the release answered";
    ASSERT_EQ(dialogs_->shown().size(), 1u);
    key(c.sdl);
    EXPECT_EQ(local_.answers, (std::vector<std::pair<AlertKind, int>>{{AlertKind::kRefused, 1}}));
  }
}

// Over a match, the wait dialog's Disconnect is this side's own choice, however it is made: the far side hears
// "quit" (its session ends as for a peer that quit), and this side is told of no lost connection but leaves the
// match's screens at once, by the exit to the screen that takes it, or to the main menu when none does.
TEST_F(DialogKeys, TheWaitDialogsDisconnectLeavesWithNoWordOfALostConnection) {
  if (!started_) GTEST_SKIP() << "no window";
  namespace kc = sg2d::keycode;
  local_.actOnAnswers = true;
  struct Case {
    const char* what;
    std::function<void()> choose;
    bool screenTakesTheExit;
  };
  const std::vector<Case> cases = {
      {"a tap", [&] { menutest::tapNode(harness_, dialogs_->topButton()); }, false},
      {"Escape", [&] { key(SDLK_ESCAPE); }, false},
      {"Enter", [&] { key(SDLK_RETURN); }, false},
      {"Left Ctrl on the focused button", [&] { key(SDLK_LCTRL); }, false},
      {"a pad's B", [&] { pad(kc::kButtonB); }, false},
      {"Escape, over a screen that takes the exit", [&] { key(SDLK_ESCAPE); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sg2d::SGDirector::sharedDirector()->replaceScene(Underneath::scene());
    ASSERT_TRUE(stepUntil([] { return runningLayer<Underneath>() != nullptr; }, 60));
    FarHandler screen;
    if (c.screenTakesTheExit) setEmulatorEventHandler(&screen);
    local_.answers.clear();
    const int farQuits = farSink_.endedWithoutDialog.load();
    std::string error;
    ASSERT_TRUE(local_.host("127.0.0.1", 0, &error)) << error;
    ASSERT_TRUE(far_.join("127.0.0.1:" + std::to_string(local_.listeningPort()), &error)) << error;
    ASSERT_TRUE(stepUntil([&] { return local_.isMatched() && far_.isMatched() && NetplaySession::getInstance()->hasSession(); }));
    MultiGameCenterBridge().showWaitDialog();
    ASSERT_TRUE(stepUntil([&] { return !dialogs_->shown().empty(); }));
    waitOutAnswerDelay();
    c.choose();
    ASSERT_TRUE(stepUntil([&] { return farSink_.endedWithoutDialog.load() == farQuits + 1; }));
    EXPECT_EQ(farSink_.endedWithDialog.load(), 0);
    EXPECT_FALSE(NetplaySession::getInstance()->hasSession());
    EXPECT_FALSE(local_.isHostingOrConnected());
    if (c.screenTakesTheExit) {
      EXPECT_TRUE(stepUntil([&] { return screen.exits == 1; }, 60));
      harness_.step(10);
      EXPECT_NE(runningLayer<Underneath>(), nullptr) << "the screen that took the exit decides where it leads";
    } else {
      EXPECT_TRUE(stepUntil([] { return runningLayer<MainMenu>() != nullptr; }, 60));
      harness_.step(10);
    }
    // A dialog stays up until answered: none came.
    EXPECT_TRUE(dialogs_->shown().empty()) << "shown: " << dialogs_->shown().front().message;
    EXPECT_EQ(local_.answers, (std::vector<std::pair<AlertKind, int>>{{AlertKind::kWait, 0}}));
    clearEmulatorEventHandler(&screen);
    // Nor is an exit left waiting for the next screen.
    FarHandler next;
    setEmulatorEventHandler(&next);
    harness_.step(3);
    EXPECT_EQ(screen.exits + next.exits, c.screenTakesTheExit ? 1 : 0);
    clearEmulatorEventHandler(&next);
  }
}

}  // namespace
