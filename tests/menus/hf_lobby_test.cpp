// The sibling family's lobby in the real application: its matching request travels through the emulation
// thread and the session manager to the real match transport, whose lobby dialog is counted; and its fixed
// texts in Chinese.
#include <gtest/gtest.h>

#include <atomic>

#include "AppBridge.h"
#include "EmuEvents.h"
#include "HFMultiplayerLobby.h"
#include "KelMenu.h"
#include "SGLabelTTF.h"
#include "SGMenuItem.h"
#include "StringsLoader.h"
#include "match_transport.h"
#include "menu_flow_support.h"
#include "settings_keys.h"

namespace {

using corvane::apptest::AppHarness;

// The transport's own dialogs, counting the lobby requests that reach them.
class CountingDialogs : public match::MatchDialogs {
 public:
  void showLobby() override {
    ++lobbies;
    match::MatchDialogs::showLobby();
  }
  std::atomic<int> lobbies{0};
};

class HFLobby : public ::testing::Test {
 protected:
  void TearDown() override {
    if (started_) {
      EXPECT_EQ(harness_.finish(), 0);
    }
    installMatchTransport(nullptr);
    if (transport_ != nullptr) transport_->setDialogs(nullptr);
    installEmulationHostLink({});
  }

  HFMultiplayerLobby* launch(int language) {
    started_ = menutest::startApp(harness_, [language] {
      if (!menutest::bootTitle()) return static_cast<sg2d::SGScene*>(nullptr);
      userDefaultsSetInt(settings::kLanguage.name, language);
      return HFMultiplayerLobby::scene();
    });
    if (!started_) return nullptr;
    HFMultiplayerLobby* lobby = nullptr;
    menutest::stepUntil(harness_, [&] { return (lobby = menutest::runningLayer<HFMultiplayerLobby>()) != nullptr; },
                        60);
    harness_.step(2);
    return lobby;
  }

  // Steps long enough for a posted command to run and its lobby request to reach the UI thread.
  void settle() {
    for (int i = 0; i < 30; ++i) menutest::stepUntil(harness_, [] { return false; }, 1);
  }

  AppHarness harness_;
  bool started_ = false;
  match::NewMultiGameCenter* transport_ = nullptr;
  CountingDialogs dialogs_;
};

TEST_F(HFLobby, ATapWhileMatchingPostsNothingAndALobbyErrorEndsMatching) {
  transport_ = match::NewMultiGameCenter::sharedInstance();
  transport_->setDialogs(&dialogs_);
  installMatchTransport(transport_);
  HFMultiplayerLobby* lobby = launch(1);
  if (!started_) GTEST_SKIP() << "no window";
  ASSERT_NE(lobby, nullptr);
  EXPECT_EQ(getEmulatorEventHandler(), static_cast<EventHandler*>(lobby));

  menutest::tapNode(harness_, lobby->matchingLabel());
  ASSERT_TRUE(menutest::stepUntil(harness_, [&] { return dialogs_.lobbies.load() == 1; }, 300));
  EXPECT_TRUE(lobby->isMatching());
  EXPECT_EQ(lobby->matchingLabel()->getColor().b, 255) << "the label turns white";

  // Again on the label, on the plate and by key: nothing more is asked of the transport.
  menutest::tapNode(harness_, lobby->matchingLabel());
  if (lobby->matchingPlate() != nullptr) menutest::tapNode(harness_, lobby->matchingPlate());
  lobby->moveFocusDown();
  lobby->activateFocused();
  settle();
  EXPECT_EQ(dialogs_.lobbies.load(), 1);

  // A failed match: the next tap asks again.
  postEmulatorLobbyErrorEvent();
  ASSERT_TRUE(menutest::stepUntil(harness_, [&] { return !lobby->isMatching(); }, 60));
  menutest::tapNode(harness_, lobby->matchingLabel());
  EXPECT_TRUE(menutest::stepUntil(harness_, [&] { return dialogs_.lobbies.load() == 2; }, 300));
}

// Each language in a launch of its own: the lobby reads the language when it is built.
class HFLobbyTexts : public HFLobby, public ::testing::WithParamInterface<int> {};

TEST_P(HFLobbyTexts, ChineseShowsTheFixedTextsOtherLanguagesTheTables) {
  const int language = GetParam();
  HFMultiplayerLobby* lobby = launch(language);
  if (!started_) GTEST_SKIP() << "no window";
  ASSERT_NE(lobby, nullptr);
  const bool chinese = language == HFMultiplayerLobby::kChineseLanguage;
  StringsLoader& strings = StringsLoader::getInstance();
  const struct {
    sg2d::SGLabelTTF* label;
    const char* key;
    const char* fixed;
  } texts[] = {
      {lobby->titleLabel(), "multiplayer_title", HFMultiplayerLobby::kChineseTitle},
      {dynamic_cast<sg2d::SGLabelTTF*>(lobby->matchingLabel()->getLabel()), "matching_start_button",
       HFMultiplayerLobby::kChineseMatching},
      {lobby->warningLabel(), "warning_text", HFMultiplayerLobby::kChineseWarning},
  };
  for (const auto& t : texts) {
    SCOPED_TRACE(t.key);
    ASSERT_NE(t.label, nullptr);
    // The table's text is another one, so the check tells the two apart.
    ASSERT_NE(strings.getString(t.key), t.fixed);
    EXPECT_EQ(std::string(t.label->getString()), chinese ? std::string(t.fixed) : strings.getString(t.key));
  }
  EXPECT_EQ(std::string(HFMultiplayerLobby::kChineseTitle), "多人游戏");
  EXPECT_EQ(std::string(HFMultiplayerLobby::kChineseMatching), "开始配对");
}

INSTANTIATE_TEST_SUITE_P(Languages, HFLobbyTexts, ::testing::Values(4, 1));

}  // namespace
