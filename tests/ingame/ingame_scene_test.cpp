// The in-game scenes on the headless GL target: the pause menu and its keys, the volume, the high-score check
// after a game over, the achievements of the running game, the factory rows, and the start of a game on the
// real machine with the stand-in ROM set.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>
#include <string>
#include <vector>

#include "Achievement.h"
#include "AppBridge.h"
#include "AudioEngine.h"
#include "EmuCommands.h"
#include "EmuEvents.h"
#include "EmuScene.h"
#include "GameManager.h"
#include "HostLink.h"
#include "HowToPlay.h"
#include "InGameScenes.h"
#include "KeyBindings.h"
#include "MusicTracks.h"
#include "NetplaySession.h"
#include "SGActionManager.h"
#include "SGArray.h"
#include "StringsLoader.h"
#include "SGLabelTTF.h"
#include "SGMenu.h"
#include "SGMenuItem.h"
#include "SGRenderHooks.h"
#include "SocialManager.h"
#include "app_paths.h"
#include "frontend_gl_support.h"
#include "save_data.h"
#include "settings_keys.h"
#include "title_hooks.h"
#include "vexa_emulator.h"

namespace {

using frontend_test::FrontendGLTest;

// Fixture for every test below. SetUp gives each test its own Documents directory and a fresh
// achievement list. TearDown undoes those steps in reverse, so no emulator event, multiplayer
// flag, achievements screen or sink set by one test reaches the next.
class InGame : public FrontendGLTest {
 protected:
  void SetUp() override {
    FrontendGLTest::SetUp();
    // Returns before any setup when the base fixture skipped or failed, so nothing here runs
    // without a GL target.
    if (IsSkipped() || HasFatalFailure()) return;
    std::filesystem::create_directories(root_ + "/Documents");
    // The directory is created first, and the path given keeps its trailing slash.
    setDocumentsDir((root_ + "/Documents/").c_str());
    Achievement::buildList();
    // Every achievement report goes to this sink, which ignores both arguments.
    SocialManager::setAchievementSinkForTesting([](const std::string&, float) {});
    setMultiplayerGame(false);
    // Events left over from an earlier test are dropped, so deliver() only hands on what this test
    // posts.
    discardEmulatorEvents();
    keep(scene);  // tests replace it and come back to it
  }
  void TearDown() override {
    discardEmulatorEvents();
    setMultiplayerGame(false);
    // Tests that install an achievements screen factory rely on this reset, so the next test
    // starts without one.
    InGameScenes::setAchievementsScreen(nullptr);
    SocialManager::setAchievementSinkForTesting(nullptr);
    Achievement::clearList();
    setDocumentsDir(nullptr);
    FrontendGLTest::TearDown();
  }

  // An EmuScene layer on the running scene, its start step run.
  EmuScene* startScene() {
    EmuScene* layer = keep(EmuScene::create());
    EXPECT_NE(layer, nullptr);
    if (layer == nullptr) return nullptr;
    scene->addChild(layer);
    // Two frames, because a step scheduled with no delay runs on the second scheduler pass after
    // it was made; with one frame the layer would not yet be started.
    frame();
    frame();
    return layer;
  }
  // Delivers queued emulator events, then runs the frame whose scheduled steps act on them.
  // (A step scheduled with no delay runs on the second scheduler pass after it was made.)
  void deliver() {
    pumpEmulatorEvents();
    // frame(0) advances no time, so only zero-delay steps fire here; delayed steps such as
    // re-enabling the menu's touches wait for later frames.
    frame(0);
    frame(0);
  }
  // The pause menu open, as after a pause event.
  EmuScene* pausedScene() {
    EmuScene* layer = startScene();
    postEmulatorPauseEvent();
    deliver();
    // 0.4 s is past the delay before touches return (two 0.2 s frames in the first test), so the
    // menu comes back fully usable.
    frame(0.4);
    return layer;
  }
  // The stand-in set booted on the real machine, a one-player session with stage 3, difficulty 2 and ship 4
  // chosen, and the game screen on it (null, with the failure, when the set does not boot).
  EmuScene* bootedGameScene() {
    // The hooks are installed before the boot so that bootTitleRomSet goes through them.
    installGameManagerTitleHooks(*GameManager::getInstance());
    if (!SceneFactory::bootTitleRomSet()) {
      // The manager's last boot error becomes the failure text, so a set that does not boot says
      // why.
      ADD_FAILURE() << GameManager::getInstance()->getLastBootError();
      return nullptr;
    }
    NetplaySession* session = NetplaySession::getInstance();
    // These choices are read back later from the machine's work RAM by the start-event tests.
    session->startSinglePlayer();
    session->sendStageSelect(3);
    session->sendDifficulty(2);
    session->setCharacterChoice(1, 4);
    return startScene();
  }
  // keyFor returns this when the bit has no keyboard binding; callers assert against it before
  // pressing the key.
  static constexpr int kUnbound = -100000;
  int keyFor(int bit) {
    // Player 0's keyboard bindings, as they stand now, map each action bit to a key code.
    const auto bindings = KeyBindings::getInstance().currentBindings(0, KeyBindings::kKindKeyboard);
    const auto it = bindings.find(bit);
    return it == bindings.end() ? kUnbound : it->second;
  }
  // The null check comes first, so an index with no achievement counts as locked rather than being
  // dereferenced.
  static bool unlocked(int index) { return Achievement::at(index) != nullptr && Achievement::at(index)->isUnlocked(); }
};

TEST_F(InGame, StartStepHidesTheMenuAndPauseShowsItWithTouchesBackAfterAMoment) {
  EmuScene* layer = startScene();
  ASSERT_NE(layer, nullptr);
  // After the start step the layer is started but hidden with its menu closed, and it has made
  // itself the emulator's event handler.
  EXPECT_TRUE(layer->isStarted());
  EXPECT_FALSE(layer->isVisible());
  EXPECT_FALSE(layer->isMenuOpen());
  EXPECT_EQ(getEmulatorEventHandler(), static_cast<EventHandler*>(layer));

  postEmulatorPauseEvent();
  deliver();
  EXPECT_TRUE(layer->isMenuOpen());
  EXPECT_TRUE(layer->isVisible());
  EXPECT_TRUE(layer->getMenu()->isVisible());
  // -1 means no item has focus when the menu opens.
  EXPECT_EQ(layer->getFocusIndex(), -1);
  EXPECT_FALSE(layer->getMenu()->isTouchEnabled()) << "the pausing touch must not reach the menu";
  // Touches are still off after 0.2 s and on after 0.4 s, so the delay lies between the two.
  frame(0.2);
  EXPECT_FALSE(layer->getMenu()->isTouchEnabled());
  frame(0.2);
  EXPECT_TRUE(layer->getMenu()->isTouchEnabled());

  // Resume: hidden again.
  layer->getMenuItem(CommonEmuScene::kResume)->activate();
  EXPECT_FALSE(layer->isMenuOpen());
  EXPECT_FALSE(layer->isVisible());
}

// The pause menu in a 960 x 540 window.
class InGameWide : public InGame {
 protected:
  // Overriding targetSize makes the base fixture render into a 960 x 540 target instead of its
  // default size.
  std::pair<int, int> targetSize() const override { return {960, 540}; }
};

TEST_F(InGameWide, EveryLabelIsDrawnOnItsOwnButton) {
  EmuScene* layer = pausedScene();
  ASSERT_NE(layer, nullptr);
  // One more frame, so the pixels read below come from a frame drawn with the menu fully open.
  frame(0);
  // Each button's rectangle in window pixels (one point per pixel here, y up).
  struct Box {
    float left, bottom, right, top;
  };
  std::vector<Box> boxes;
  // The range kResume to kQuit is inclusive and gives one box per menu item.
  for (int i = CommonEmuScene::kResume; i <= CommonEmuScene::kQuit; ++i) {
    sg2d::SGMenuItem* item = layer->getMenuItem(i);
    ASSERT_NE(item, nullptr);
    const sg2d::SGSize size = item->getContentSize();
    const sg2d::SGPoint a = item->convertToWorldSpace(sg2d::SGPoint(0, 0));
    const sg2d::SGPoint b = item->convertToWorldSpace(sg2d::SGPoint(size.width, size.height));
    // min and max normalise the corners, so the box is correct whichever corner ends up lower or
    // further left.
    boxes.push_back({std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)});
  }
  // The labels' ink (their orange) in the column of the buttons: every row of it lies on a button, and
  // every button carries some.
  const int left = int(boxes[0].left), right = int(boxes[0].right);
  std::vector<int> inkOnButton(boxes.size(), 0);
  for (int y = 0; y < height(); ++y) {
    int ink = 0;
    for (int x = left; x < right; ++x) {
      const frontend_test::Pixel p = at(x, y);
      // A pixel counts as ink when red is above 170, green is between 80 and 170, and blue is
      // below 60; the comparisons add 1 or 0 to the row's count.
      ink += p[0] > 170 && p[1] > 80 && p[1] < 170 && p[2] < 60;
    }
    if (ink == 0) continue;
    bool onAButton = false;
    for (size_t i = 0; i < boxes.size(); ++i) {
      // The row's centre, y + 0.5, is tested against each box's edges. If boxes overlapped, the
      // row's ink would count for both.
      if (y + 0.5f >= boxes[i].bottom && y + 0.5f <= boxes[i].top) {
        onAButton = true;
        inkOnButton[i] += ink;
      }
    }
    EXPECT_TRUE(onAButton) << "label ink between the buttons at row " << y;
  }
  // More than 20 ink pixels per button is required, so a stray pixel does not pass for a label.
  for (size_t i = 0; i < boxes.size(); ++i) EXPECT_GT(inkOnButton[i], 20) << "button " << i << " has no label";
}

// Each case holds the stored setting, the level after one activation, the label suffix and the
// expected mixer volume. Levels 1 to 4 give a mixer volume of level times 0.2, 6 shows OFF with 0,
// and 6 wraps to 1. Stored 42 steps as 5 would (to 6), and -7 as 3 would (to 4).
TEST_F(InGame, SoundVolumeStepsWrapAndShowOff) {
  struct Case {
    int stored, next;
    const char* shown;
    float mixer;
  };
  const Case cases[] = {
      {5, 6, "OFF ", 0.f}, {6, 1, "1 ", 0.2f}, {1, 2, "2 ", 0.4f}, {3, 4, "4 ", 0.8f},
      {0, 1, "1 ", 0.2f},  // the settings menu's off
      {42, 6, "OFF ", 0.f},  // above the loudest: the loudest
      {-7, 4, "4 ", 0.8f},  // below 0: the default
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    userDefaultsSetInt("volume", c.stored);
    EmuScene* layer = pausedScene();
    ASSERT_NE(layer, nullptr);
    // The prefix comes from the loaded strings, so the expected label follows whatever text the
    // build ships.
    const std::string prefix = StringsLoader::getInstance().getString("sound_volume");
    layer->getMenuItem(CommonEmuScene::kSoundVolume)->activate();
    EXPECT_EQ(layer->getVolume(), c.next);
    EXPECT_EQ(userDefaultsGetInt("volume"), c.next);
    EXPECT_EQ(std::string(layer->getVolumeLabel()->getString()), prefix + c.shown);
    EXPECT_FLOAT_EQ(SoundHelper::getEffectsVolume(), c.mixer);
    EXPECT_FLOAT_EQ(SGAudio::AudioEngine::sharedEngine()->getBackgroundMusicVolume(), c.mixer);
    // Activating the volume item also moves the focus to it.
    EXPECT_EQ(layer->getFocusIndex(), CommonEmuScene::kSoundVolume);
    // The emulator takes the new level when the game resumes.
    layer->resumeGame();
    EXPECT_EQ(getEmulatorVolume(), CommonEmuScene::emulatorLevel(c.next));
    // The layer is removed, so the next case's pausedScene starts with a new layer on the same
    // scene.
    layer->removeFromParentWithCleanup(true);
  }
  // Level 6, shown as OFF, maps to emulator level 0.
  EXPECT_EQ(CommonEmuScene::emulatorLevel(6), 0);
}

TEST_F(InGame, KeysWrapTheFocusAndColourTheFocusedItem) {
  EmuScene* layer = pausedScene();
  ASSERT_NE(layer, nullptr);
  // Keys come from the current bindings, not fixed codes, so a rebinding does not break the test.
  const int down = keyFor(KeyBindings::kDown), up = keyFor(KeyBindings::kUp);
  ASSERT_NE(down, kUnbound);
  ASSERT_NE(up, kUnbound);
  // From no focus, the first down goes to item 1. Downs walk to 5, and the sixth wraps to 1; the
  // up after that wraps back to 5.
  const int expectedDown[] = {1, 2, 3, 4, 5, 1};
  for (int want : expectedDown) {
    pressKey(down);
    EXPECT_EQ(layer->getFocusIndex(), want);
  }
  pressKey(up);
  EXPECT_EQ(layer->getFocusIndex(), 5);
  // Only the focused item, 5, has the focused colour and the selected state; every other item has
  // the plain colour.
  for (int i = 1; i <= CommonEmuScene::kItemCount; ++i) {
    const sg2d::Color3B c = layer->getItemLabel(i)->getColor();
    const sg2d::Color3B want = i == 5 ? CommonEmuScene::kFocusedColour : CommonEmuScene::kItemColour;
    EXPECT_TRUE(c.r == want.r && c.g == want.g && c.b == want.b) << i;
    EXPECT_EQ(layer->getMenuItem(i)->isSelected(), i == 5) << i;
  }
  const std::string describe = StringsLoader::getInstance().getString("desc_sound_volume");
  // Three ups from 5 reach 2. The description label then shows that item's text, the sound volume
  // description.
  pressKey(up);
  pressKey(up);
  pressKey(up);
  EXPECT_EQ(layer->getFocusIndex(), 2);
  EXPECT_EQ(std::string(layer->getDescriptionLabel()->getString()), describe);

  // Activate runs the focused item: the volume steps.
  userDefaultsSetInt("volume", 2);
  const int before = layer->getVolume();
  pressKey(keyFor(KeyBindings::kA));
  // before % 6 + 1 adds one and wraps 6 to 1: the stored 2 becomes 3.
  EXPECT_EQ(layer->getVolume(), before % 6 + 1);
}

TEST_F(InGame, ASecondActivateDuringTheSceneChangeDoesNothing) {
  int made = 0;
  // The counter shows how many times the factory was asked for the video options scene.
  SceneFactory::installScene(kSceneVideoOptions, [&] {
    ++made;
    return sg2d::SGScene::create();
  });
  EmuScene* layer = pausedScene();
  ASSERT_NE(layer, nullptr);
  sg2d::SGMenuItem* video = layer->getMenuItem(CommonEmuScene::kVideoOptions);
  // The item is kept alive so that it can be activated again after the layer has started leaving.
  keep(video);
  video->activate();
  EXPECT_EQ(made, 1);
  EXPECT_FALSE(layer->isMenuOpen());
  // comeFromEmuScene is set when a screen is opened from the game.
  EXPECT_TRUE(userDefaultsGetBool("comeFromEmuScene"));
  video->activate();
  // Both the item's own activation and the focused-item path are tried; neither may build a second
  // scene.
  layer->activateFocused();
  EXPECT_EQ(made, 1);
}

TEST_F(InGame, AScreenThisBuildLacksIsRefusedAndTheMenuStays) {
  EmuScene* layer = pausedScene();
  ASSERT_NE(layer, nullptr);
  // With no factory scene installed for these items in this test, each activation is refused: the
  // menu stays open, the flag stays false, and the running scene is unchanged.
  for (int item : {CommonEmuScene::kKeyConfiguration, CommonEmuScene::kVideoOptions, CommonEmuScene::kQuit}) {
    layer->getMenuItem(item)->activate();
    EXPECT_TRUE(layer->isMenuOpen()) << item;
    EXPECT_FALSE(userDefaultsGetBool("comeFromEmuScene")) << item;
    EXPECT_EQ(director->getRunningScene(), scene) << item;
  }
}

TEST_F(InGame, QuitGoesToTheMainMenu) {
  sg2d::SGScene* menu = nullptr;
  // The factory records the scene it makes, so the test can compare it with the running scene.
  SceneFactory::installScene(kSceneMainMenu, [&] { return menu = sg2d::SGScene::create(); });
  EmuScene* layer = pausedScene();
  ASSERT_NE(layer, nullptr);
  layer->getMenuItem(CommonEmuScene::kQuit)->activate();
  // The scene replacement takes effect on the next frame.
  frame();
  EXPECT_EQ(director->getRunningScene(), menu);
  EXPECT_TRUE(userDefaultsGetBool("isFirstLaunch"));
}

TEST_F(InGame, GameOverChecksTheHighScoreThenLeaves) {
  struct Case {
    int difficulty;
    bool enabled;
    int touchState;
    int stored, score;
    bool isNew;
  };
  // A score equal to the stored best is not new; one point more is. Disabled high scores are never
  // new. Difficulties outside 0 to 7 are never new, and their entry 0 keeps its stored value.
  const Case cases[] = {
      {2, true, 2, 5000, 5000, false},  // equal to the best
      {2, true, 2, 5000, 5001, true},   // one point higher
      {2, false, 2, 5000, 9000, false},
      {0, true, 3, 100, 200, true},     // touch state 3 keeps its own file
      {7, true, 1, 0, 10, true},
      {-1, true, 2, 0, 10, false},
      {8, true, 2, 0, 10, false},       // past the file's eight entries
      {1000, true, 2, 0, 10, false},
  };
  int achievementsScreens = 0, menus = 0;
  InGameScenes::setAchievementsScreen([&] {
    ++achievementsScreens;
    return sg2d::SGScene::create();
  });
  SceneFactory::installScene(kSceneMainMenu, [&] {
    ++menus;
    return sg2d::SGScene::create();
  });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.difficulty);
    SCOPED_TRACE(c.score);
    // Both files are deleted, so each case starts from zero and the file not in use can be checked
    // to stay at 0.
    saveFileDelete("highscores");
    saveFileDelete("highscores_fast");
    const char* file = c.touchState == 3 ? "highscores_fast" : "highscores";
    const char* other = c.touchState == 3 ? "highscores" : "highscores_fast";
    // Out-of-range difficulties are checked against entry 0: -1, 8 and 1000 all look there.
    const int entry = c.difficulty >= 0 && c.difficulty < 8 ? c.difficulty : 0;
    scoreFileSet(c.stored, entry, file);
    userDefaultsSetInt("touchControlState", c.touchState);
    userDefaultsSetBool("isHighScoreEnabled", c.enabled);
    userDefaultsSetInt("player1Score", c.score);
    NetplaySession::getInstance()->sendDifficulty(c.difficulty);
    const int screensBefore = achievementsScreens, menusBefore = menus;

    EmuScene* layer = startScene();
    ASSERT_NE(layer, nullptr);
    // The event is handed to the layer on the next deliver().
    pushEmuEvent(new EmulatorGameOverEvent(false));
    deliver();
    EXPECT_TRUE(layer->isGameOver());
    EXPECT_EQ(userDefaultsGetBool("isNewHighScore"), c.isNew);
    EXPECT_EQ(scoreFileGet(entry, file), c.isNew ? c.score : c.stored);
    EXPECT_EQ(scoreFileGet(entry, other), 0);
    if (c.isNew) {
      EXPECT_EQ(userDefaultsGetInt("newHighScore"), c.score);
    }
    // A new score leads to the achievements screen and any other result to the main menu, exactly
    // one of them per game over.
    EXPECT_EQ(achievementsScreens - screensBefore, c.isNew ? 1 : 0);
    EXPECT_EQ(menus - menusBefore, c.isNew ? 0 : 1);
    // One frame lets the replacement run. The fixture's scene is then restored so the next case's
    // startScene adds its layer to it.
    frame();
    director->replaceScene(scene);
    frame();
  }
  // -1 is sent so that later tests do not inherit this loop's last difficulty.
  NetplaySession::getInstance()->sendDifficulty(-1);
}

TEST_F(InGame, GameOverEndsTheTwoPlayerSessionWhileTheEmulationSideUsesIt) {
  NetplaySession* session = NetplaySession::getInstance();
  session->startSession("peer", 2, 1);
  ASSERT_TRUE(session->hasSession());
  // Events queued so far are dropped, so deliver() below hands on only the game over.
  discardEmulatorEvents();
  setMultiplayerGame(true);
  EmuScene* layer = startScene();
  ASSERT_NE(layer, nullptr);
  // What the emulation thread does with the session every frame goes on during the game over.
  std::atomic<bool> stop{false};
  std::atomic<int> rounds{0};
  // The thread keeps calling the session as the emulation side would while the main thread handles
  // the game over, so a conflicting access shows up in sanitizer builds.
  std::thread frames([&] {
    while (!stop.load()) {
      session->idle();
      (void)session->getLastConfirmedFrame();
      rounds.fetch_add(1);
    }
  });
  while (rounds.load() < 10) std::this_thread::yield();
  pushEmuEvent(new EmulatorGameOverEvent(false));
  deliver();
  // The thread is stopped and joined before the assertions, so nothing touches the session while
  // it is checked and reset.
  stop.store(true);
  frames.join();
  EXPECT_TRUE(layer->isGameOver());
  EXPECT_FALSE(session->hasSession());
  // Puts the session back into single-player play for the tests that follow.
  session->startSinglePlayer();
}

TEST_F(InGame, ANewAchievementLeadsToTheAchievementsScreen) {
  int screens = 0;
  InGameScenes::setAchievementsScreen([&] {
    ++screens;
    return sg2d::SGScene::create();
  });
  // High scores are off, so only the new achievement can lead to the achievements screen.
  userDefaultsSetBool("isHighScoreEnabled", false);
  EmuScene* layer = startScene();
  ASSERT_NE(layer, nullptr);
  // Unlocking index 3 makes anyNew() true, which the game over then acts on.
  Achievement::unlockByIndex(3);
  ASSERT_TRUE(Achievement::anyNew());
  pushEmuEvent(new EmulatorGameOverEvent(false));
  deliver();
  EXPECT_EQ(screens, 1);
}

TEST_F(InGame, AchievementEventsByIdAndNoneLost) {
  EmuScene* layer = startScene();
  ASSERT_NE(layer, nullptr);
  // Two events in one frame: both handled.
  postEmulatorAchievementEvent(3);
  postEmulatorAchievementEvent(16);
  deliver();
  EXPECT_TRUE(flagFileTestBit(3, "missionunlock"));
  EXPECT_TRUE(unlocked(1));
  EXPECT_EQ(layer->pendingAchievementCount(), 0u);

  // Ids 2 to 8 set flag bits 2 to 8. Id 9 unlocks achievement 8. Ids 16 to 22 unlock achievements
  // 1 to 7, one id per achievement.
  for (int id = 2; id <= 8; ++id) postEmulatorAchievementEvent(id);
  postEmulatorAchievementEvent(9);
  for (int id = 16; id <= 22; ++id) postEmulatorAchievementEvent(id);
  postEmulatorAchievementEvent(1);   // no action
  postEmulatorAchievementEvent(23);  // no action
  deliver();
  for (int bit = 0; bit < 16; ++bit)
    EXPECT_EQ(flagFileTestBit(bit, "missionunlock"), bit >= 2 && bit <= 8) << bit;
  EXPECT_TRUE(unlocked(8));
  for (int a = 1; a <= 7; ++a) EXPECT_TRUE(unlocked(a)) << a;
  // Achievement 0 and achievements 9 to 14 stay locked after this batch.
  for (int a : {0, 9, 10, 11, 12, 13, 14}) EXPECT_FALSE(unlocked(a)) << a;
}

TEST_F(InGame, TheSixthShipUnlocksAchievementZeroInAnyOrder) {
  const std::vector<std::vector<int>> orders = {{10, 11, 12, 13, 14, 15}, {15, 13, 10, 14, 12, 11}};
  for (const auto& order : orders) {
    // Each order starts from a new list, an empty flag file and no ship marked as selected.
    Achievement::clearList();
    saveFileDelete(Achievement::kFlagFile);
    Achievement::buildList();
    for (int ship = 1; ship <= 6; ++ship) userDefaultsSetBool(settings::shipSelectedKey(ship).c_str(), false);
    for (size_t i = 0; i < order.size(); ++i) {
      // Ids 10 to 15 mark ships 1 to 6 (id minus 9). Achievement 0 unlocks only with the sixth
      // ship, whatever the order.
      EmuScene::applyAchievement(order[i]);
      EXPECT_TRUE(userDefaultsGetBool(settings::shipSelectedKey(order[i] - 9).c_str()));
      EXPECT_EQ(unlocked(0), i == order.size() - 1) << "after " << i + 1 << " ships";
    }
  }
}

TEST_F(InGame, ScoresUnlockTheirAchievements) {
  struct Case {
    int score;
    bool multiplayer;
    std::vector<int> expected;
  };
  const Case cases[] = {
      {99999, false, {}},
      {100000, false, {9}},
      {600000, false, {9, 10, 11}},
      {1000000, false, {9, 10, 11}},
      {1000000, true, {9, 10, 11, 13}},
      {999999, true, {9, 10, 11}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.score);
    Achievement::clearList();
    saveFileDelete(Achievement::kFlagFile);
    Achievement::buildList();
    setMultiplayerGame(c.multiplayer);
    EmuScene* layer = startScene();
    ASSERT_NE(layer, nullptr);
    // The second event carries the full score; player1Score ends at that value.
    postEmulatorHighScoreEvent(c.score / 2, 1);
    postEmulatorHighScoreEvent(c.score, 1);
    deliver();
    EXPECT_EQ(userDefaultsGetInt("player1Score"), c.score);
    // 100000 unlocks 9 and 600000 adds 10 and 11. 1000000 adds 13 only in a multiplayer game, and
    // 999999 in one does not.
    for (int a = 0; a < Achievement::kCount; ++a) {
      const bool want = std::find(c.expected.begin(), c.expected.end(), a) != c.expected.end();
      EXPECT_EQ(unlocked(a), want) << a;
    }
    layer->removeFromParentWithCleanup(true);
  }
}

TEST_F(InGame, TheFactoryMakesTheGameForFourteenAndFifteenOnly) {
  InGameScenes::install();
  for (int id : {kSceneGame, kSceneGameResume}) {
    sg2d::SGScene* made = SceneFactory::createScene(id);
    ASSERT_NE(made, nullptr) << id;
    // Each of the two ids gives a scene with exactly one child, and that child is an EmuScene.
    ASSERT_EQ(made->getChildrenCount(), 1u);
    EXPECT_NE(dynamic_cast<EmuScene*>(static_cast<sg2d::SGNode*>(made->getChildren()->objectAtIndex(0))), nullptr);
  }
  for (int id : {kSceneMainMenu, kSceneVideoOptions, kScenePlayerSelect, kSceneControls})
    EXPECT_EQ(SceneFactory::createScene(id), nullptr) << id;
}

TEST_F(InGame, ThePausedGameReturnsToItsMenu) {
  userDefaultsSetBool("pauseGame", true);
  EmuScene* layer = keep(EmuScene::create());
  ASSERT_NE(layer, nullptr);
  // With pauseGame set, creating the layer opens its menu at once and clears the flag, before the
  // layer is on any scene.
  EXPECT_TRUE(layer->isMenuOpen());
  EXPECT_FALSE(userDefaultsGetBool("pauseGame"));
  scene->addChild(layer);
  frame();
  EXPECT_TRUE(layer->isVisible());
}

TEST_F(InGame, HowToPlayLeavesForThePlayerSelection) {
  EXPECT_EQ(HowToPlay::nextSceneId(2), kScenePlayerSelect);
  // Id 2 leads to player selection; the other ids tried lead to the game.
  for (int app : {3, 12, 16, 19}) EXPECT_EQ(HowToPlay::nextSceneId(app), kSceneGame) << app;
  sg2d::SGScene* select = nullptr;
  SceneFactory::installScene(kScenePlayerSelect, [&] { return select = sg2d::SGScene::create(); });
  HowToPlay* layer = keep(HowToPlay::create());
  ASSERT_NE(layer, nullptr);
  scene->addChild(layer);
  // Two zero-delay frames run the start step, which makes the layer the emulator's event handler.
  frame(0);
  frame(0);
  EXPECT_EQ(getEmulatorEventHandler(), static_cast<EventHandler*>(layer));
  postEmulatorEndHowToPlayEvent(0);
  deliver();
  // Thirty frames give the scene change time to finish.
  for (int i = 0; i < 30; ++i) frame();
  EXPECT_EQ(director->getRunningScene(), select);
  // Once it has left, the layer is no longer the event handler.
  EXPECT_NE(getEmulatorEventHandler(), static_cast<EventHandler*>(layer));
}

// The real machine: the start event starts the game with the session's choices.
TEST_F(InGame, TheStartEventStartsTheGameWithTheSessionsChoices) {
  NetplaySession* session = NetplaySession::getInstance();
  ASSERT_NE(bootedGameScene(), nullptr);
  postEmulatorStartEvent();
  deliver();
  GameManager* manager = GameManager::getInstance();
  EXPECT_EQ(manager->getMode(), GameManager::kGame);
  EXPECT_FALSE(manager->isStopped());
  // Stop the machine, and wait until its thread is idle, before reading what the session start wrote.
  manager->stopEmulation(true);
  // The no-op is queued behind the stop, so once it has been handled the thread has finished with
  // the stop.
  pushEmuCommandAndWait(new NoopCmd);
  EXPECT_EQ(vexaPeekWorkRam8(0x10FD8E), 5) << "difficulty index 2";
  EXPECT_EQ(vexaPeekWorkRam8(0x1013B2), 4) << "player 1's ship";
  EXPECT_EQ(vexaPeekWorkRam8(0x1013BF), 3) << "stage";
  // Puts the session back into single-player play for the tests that follow.
  session->startSinglePlayer();
}

// A start event that comes late, while the emulation thread still works through what the screen queued (the
// stop of the running game, a new stage): the game starts on that thread after them, with the stage queued,
// and has started when the event's delivery returns. Under ThreadSanitizer nothing runs the machine beside it.
TEST_F(InGame, ALateStartEventStartsTheGameOnTheEmulationThreadAfterItsQueuedCommands) {
  NetplaySession* session = NetplaySession::getInstance();
  ASSERT_NE(bootedGameScene(), nullptr);
  GameManager* manager = GameManager::getInstance();
  // The machine's frames come at the emulation thread's own pace: a bounded wait on them.
  const auto framesRun = [&](int past) {
    // The loop gives up after 30 seconds. Each pass runs a frame so the UI side keeps going, then
    // sleeps 2 ms.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (manager->getGameFrame() <= past && std::chrono::steady_clock::now() < deadline) {
      frame();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return manager->getGameFrame() > past;
  };
  postEmulatorStartEvent();
  deliver();
  ASSERT_TRUE(framesRun(30)) << "the first start plays";

  // The screen stops the running game and queues another stage; the start event follows before the thread
  // has taken them.
  manager->stopEmulation(true);
  postEmulatorStageSelectCmd(5);
  // Fifty no-ops keep the thread busy, so the start event arrives while the stop and the stage
  // command are still queued.
  for (int i = 0; i < 50; ++i) pushEmuCommand(new NoopCmd);
  postEmulatorStartEvent();
  // Only the events are pumped, with no frame, so the checks below show the game has started by
  // the time delivery returns.
  pumpEmulatorEvents();
  EXPECT_EQ(manager->getMode(), GameManager::kGame);
  EXPECT_FALSE(manager->isStopped());
  EXPECT_FALSE(manager->isPaused());
  frame(0);
  EXPECT_TRUE(framesRun(30)) << "the late start plays";

  manager->stopEmulation(true);
  pushEmuCommandAndWait(new NoopCmd);
  // Stage 5 from the queued command, not 3 from the session, shows the start ran after the queued
  // commands.
  EXPECT_EQ(vexaPeekWorkRam8(0x1013BF), 5) << "the stage queued before the start";
  EXPECT_EQ(vexaPeekWorkRam8(0x1013B2), 4) << "player 1's ship";
  session->startSinglePlayer();
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Overwrite flag 0 selects OpenAL Soft's null driver only when the environment has not already
  // chosen one.
  setenv("ALSOFT_DRIVERS", "null", 0);
  // Render hooks, the action manager and the host link are installed once, before any test creates
  // a scene.
  sg2d::sgInstallRenderHooks();
  sg2d::sgRegisterActionManager();
  installGameManagerHostLink();
  const int result = RUN_ALL_TESTS();
  // The emulation thread is stopped after every test has run, before main returns the result.
  GameManager::getInstance()->stopEmulationThread();
  return result;
}
