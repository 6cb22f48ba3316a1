// The sibling family's replay player in the real application: a short replay recorded on the stand-in set by
// the real host, then played through the scene: the start event starts playback, a pause shows the menu (its
// touches back after a moment), the volume steps, and the end returns to the list with the menu music.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "AppBridge.h"
#include "AudioEngine.h"
#include "EmuCommands.h"
#include "EmuEvents.h"
#include "GameManager.h"
#include "emu_thread_call.h"
#include "HFRecord.h"
#include "HFReplayScene.h"
#include "KelMenu.h"
#include "MainMenu.h"
#include "MusicTracks.h"
#include "NetplaySession.h"
#include "ReplayRecord.h"
#include "SGLabelTTF.h"
#include "SGMenu.h"
#include "StringsLoader.h"
#include "app_paths.h"
#include "match_bridge.h"
#include "match_transport.h"
#include "menu_flow_support.h"
#include "menus_test_support.h"
#include "settings_keys.h"

namespace {

using menutest::runningLayer;
using menutest::stepUntil;

using hosttest::onThread;

// A one-player game of about `frames` frames recorded and saved by the host as the recording titles do; its
// file name, or empty when it could not be made.
std::string recordReplay(int frames) {
  GameManager* gm = GameManager::getInstance();
  gm->setRecordingAppId(3);
  postEmulatorStartSinglePlayerCmd();
  onThread([] {});
  if (!gm->startWhenReady()) return {};
  postEmulatorStartLevelCmd();
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (gm->getFrameCounter() < frames && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  std::string name;
  bool saved = false;
  onThread([&] {
    gm->pauseEmulation();
    saved = gm->saveReplay(&name);
    gm->stopEmulation(true);
  });
  gm->setRecordingAppId(0);
  // The recording game's start event is not the player's.
  discardEmulatorEvents();
  return saved ? name : std::string();
}

// A replay made with no game played in the process: the booted machine's state and `frames` frames of no
// input, written as the recorder writes them. Its file name, or empty.
std::string writeReplayWithoutAGame(int frames) {
  std::string name;
  onThread([&] {
    EmulatorBase* emulator = GameManager::getEmulator();
    if (emulator == nullptr) return;
    ReplayRecord record(*emulator, ReplayRecord::kBytesPerFrame, 0, 1, false, 0);
    const uint8_t none[ReplayRecord::kBytesPerFrame] = {};
    for (int i = 0; i < frames; ++i) record.storeFrame(i, none);
    if (!record.writeFile(&name)) name.clear();
  });
  return name;
}

// The real transport, counting the wait dialogs asked of it.
class WaitCountingTransport : public match::NewMultiGameCenter {
 public:
  void showWaitDialog() override {
    ++waits;
    NewMultiGameCenter::showWaitDialog();
  }
  std::atomic<int> waits{0};
};

std::string itemText(HFReplayScene* layer, int which) {
  auto* label = dynamic_cast<sg2d::SGLabelTTF*>(layer->item(which)->getLabel());
  return label != nullptr ? label->getString() : std::string();
}

class ReplayScene : public menutest::AppTest {
 protected:
  // The replay scene on stage over a fresh recording, "volume" stored as given; null when it failed.
  // `chosen` may change the name stored as the choice.
  HFReplayScene* open(int frames, int storedVolume,
                      std::function<std::string(const std::string&)> chosen = [](const std::string& n) { return n; }) {
    return openOn([frames] { return recordReplay(frames); }, storedVolume, std::move(chosen));
  }

  // The same over the recording `make` writes after the boot.
  HFReplayScene* openOn(std::function<std::string()> make, int storedVolume,
                        std::function<std::string(const std::string&)> chosen = [](const std::string& n) { return n; }) {
    started_ = menutest::startApp(harness_, [this, make, storedVolume, chosen] {
      if (!menutest::bootTitle()) return static_cast<sg2d::SGScene*>(nullptr);
      name_ = make();
      userDefaultsSetString(settings::kRecordFile.name, name_.empty() ? name_ : chosen(name_));
      userDefaultsSetInt(settings::kVolume.name, storedVolume);
      return HFReplayScene::scene();
    });
    if (!started_) return nullptr;
    EXPECT_FALSE(name_.empty()) << "no recording";
    HFReplayScene* layer = nullptr;
    stepUntil(harness_, [&] { return (layer = runningLayer<HFReplayScene>()) != nullptr; }, 60);
    return layer;
  }

  // Playback under way: the start event has started the recording and frames run.
  bool playing() {
    GameManager* gm = GameManager::getInstance();
    if (!stepUntil(harness_, [gm] { return gm->getMode() == GameManager::kReplay && !gm->isPaused(); }, 600))
      return false;
    const int from = gm->getFrameCounter();
    return stepUntil(harness_, [gm, from] { return gm->getFrameCounter() > from + 5; }, 600);
  }

  // The shell's pause (the window lost the focus), up to the menu on stage.
  bool pauseToMenu(HFReplayScene* layer) {
    GameManager::getInstance()->requestPause();
    return stepUntil(harness_, [layer] { return layer->isMenuShown(); }, 60);
  }

  // A key pressed and released through the window, and the frame that handles it.
  void press(SDL_Keycode key) {
    menus_test::pressKey(key);
    harness_.step(2);
  }

  std::string name_;
};

TEST_F(ReplayScene, TheStartEventPlaysTheReplayAndItsEndReturnsToTheListWithTheMenuMusic) {
  HFReplayScene* layer = open(90, 3);
  if (!started_) GTEST_SKIP() << "no window";
  ASSERT_NE(layer, nullptr);
  ASSERT_TRUE(playing());
  EXPECT_EQ(getEmulatorEventHandler(), static_cast<EventHandler*>(layer));
  EXPECT_FALSE(layer->isVisible()) << "the game screen is shown, not the menu";
  EXPECT_NE(layer->getParent()->getChildByTag(AppBridge::kGameLayerTag), nullptr);
  EXPECT_EQ(getMusicTrackState(), 0);

  HFRecord* list = nullptr;
  ASSERT_TRUE(stepUntil(harness_, [&] { return (list = runningLayer<HFRecord>()) != nullptr; }, 3000));
  EXPECT_EQ(getMusicTrackState(), 1);
  EXPECT_EQ(getMusicTrackName(), "02 - GO AHEAD.mp3");
  EXPECT_EQ(list->names(), std::vector<std::string>{name_});
  EXPECT_FALSE(userDefaultsGetBool(settings::kIsFirstLaunch.name));
}

// This test's process has played no game: the player sets up its own one-player session, so the game layer
// starts at once instead of waiting for a peer behind the wait dialog.
class ReplayInAFreshProcess : public ReplayScene {
 protected:
  void TearDown() override {
    ReplayScene::TearDown();
    installMatchTransport(nullptr);
  }
  WaitCountingTransport transport_;
};

TEST_F(ReplayInAFreshProcess, ThePlayerStartsItsOwnOnePlayerSessionAndPlaysWithoutAWait) {
  installMatchTransport(&transport_);
  HFReplayScene* layer = openOn([] { return writeReplayWithoutAGame(240); }, 3);
  if (!started_) GTEST_SKIP() << "no window";
  ASSERT_NE(layer, nullptr);
  const bool played = playing();
  EXPECT_EQ(transport_.waits.load(), 0) << "the game layer waited for a peer";
  ASSERT_TRUE(played);
  EXPECT_TRUE(NetplaySession::getInstance()->isReadyToRun());
  EXPECT_FALSE(isMultiplayerGame());
  EXPECT_EQ(getEmulatorEventHandler(), static_cast<EventHandler*>(layer));
}

TEST_F(ReplayScene, AChoiceThatIsNotAPlainRecordingNameIsNotPlayed) {
  // A sound recording, moved out of Documents and named by a path from the store.
  HFReplayScene* layer = open(90, 3, [](const std::string& name) {
    const std::string outside = "../" + name;
    std::filesystem::rename(documentsFilePath(name), std::filesystem::path(documentsFilePath(outside)).lexically_normal());
    return outside;
  });
  if (!started_) GTEST_SKIP() << "no window";
  ASSERT_NE(layer, nullptr);
  GameManager* gm = GameManager::getInstance();
  HFRecord* list = nullptr;
  ASSERT_TRUE(stepUntil(harness_, [&] { return (list = runningLayer<HFRecord>()) != nullptr; }, 600));
  EXPECT_NE(gm->getMode(), GameManager::kReplay);
  EXPECT_TRUE(list->names().empty());
}

TEST_F(ReplayScene, PauseShowsTheMenuWhoseTouchesComeBackAfterAMomentAndResumePlaysOn) {
  HFReplayScene* layer = open(300, 3);
  if (!started_) GTEST_SKIP() << "no window";
  ASSERT_NE(layer, nullptr);
  ASSERT_TRUE(playing());
  GameManager* gm = GameManager::getInstance();

  ASSERT_TRUE(pauseToMenu(layer));
  const double shown = harness_.clockSeconds();
  EXPECT_TRUE(layer->isVisible());
  EXPECT_TRUE(gm->isPaused());
  EXPECT_EQ(layer->getKeyFocus(), 0);
  // The touch that paused must not reach the menu: neither touches nor keys for a moment.
  while (harness_.clockSeconds() - shown < 0.3) {
    EXPECT_FALSE(layer->getMenu()->isTouchEnabled()) << harness_.clockSeconds() - shown;
    EXPECT_FALSE(layer->isNavigationEnabled());
    harness_.step();
  }
  ASSERT_TRUE(stepUntil(harness_, [layer] { return layer->getMenu()->isTouchEnabled(); }, 12));
  EXPECT_TRUE(layer->isNavigationEnabled());

  const int frame = gm->getFrameCounter();
  menutest::tapNode(harness_, layer->item(HFReplayScene::kResume));
  EXPECT_FALSE(layer->isMenuShown());
  EXPECT_FALSE(layer->isVisible());
  EXPECT_EQ(gm->getMode(), GameManager::kReplay);
  EXPECT_TRUE(stepUntil(harness_, [gm, frame] { return gm->getFrameCounter() > frame + 5; }, 600))
      << "playback goes on";
}

TEST_F(ReplayScene, AStoredVolumeOutsideTheStepsIsReadAsTheMenusReadItAndStepSixMutes) {
  // The stored value as the scene takes it: 1..5 stay, above is the loudest, below 0 the default, 0 and 6 off.
  const struct {
    int stored, step;
    const char* shown;
  } cases[] = {{1, 1, "1 "}, {5, 5, "5 "}, {6, 6, "OFF "}, {0, 6, "OFF "}, {7, 5, "5 "}, {42, 5, "5 "}, {-3, 3, "3 "}};
  HFReplayScene* layer = open(300, 6);
  if (!started_) GTEST_SKIP() << "no window";
  ASSERT_NE(layer, nullptr);
  ASSERT_TRUE(playing());
  EXPECT_EQ(getEmulatorVolume(), 0) << "6 is off";

  const std::string prefix = StringsLoader::getInstance().getString("sound_volume");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    userDefaultsSetInt(settings::kVolume.name, c.stored);
    HFReplayScene* fresh = HFReplayScene::create();
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->getVolumeStep(), c.step);
    EXPECT_EQ(itemText(fresh, HFReplayScene::kVolume), prefix + c.shown);
  }

  // Stepping from off wraps to 1 and climbs to 6, which mutes music, effects and the machine.
  ASSERT_TRUE(pauseToMenu(layer));
  const struct {
    int stored;
    const char* shown;
    float mixer;
    int machine;
  } steps[] = {{1, "1 ", 0.2f, 20},  {2, "2 ", 0.4f, 40},  {3, "3 ", 0.6f, 60},
               {4, "4 ", 0.8f, 80}, {5, "5 ", 1.f, 100}, {6, "OFF ", 0.f, 0}};
  for (const auto& s : steps) {
    SCOPED_TRACE(s.shown);
    layer->cycleVolume();
    EXPECT_EQ(itemText(layer, HFReplayScene::kVolume), prefix + s.shown);
    EXPECT_EQ(layer->getKeyFocus(), HFReplayScene::kVolume);
    EXPECT_FLOAT_EQ(SoundHelper::getEffectsVolume(), s.mixer);
    EXPECT_FLOAT_EQ(SGAudio::AudioEngine::sharedEngine()->getBackgroundMusicVolume(), s.mixer);
    EXPECT_EQ(userDefaultsGetInt(settings::kVolume.name), s.stored);
    layer->resume();
    EXPECT_EQ(getEmulatorVolume(), s.machine);
    ASSERT_TRUE(pauseToMenu(layer));
  }
}

// The paused menu by keys: down and up wrap round the three items (from none, down is the first and up the
// last); Activate runs the focused one: the volume steps, resume plays on, quit leaves for the main menu.
TEST_F(ReplayScene, TheMenuKeysWrapAndActivateResumeVolumeAndQuit) {
  HFReplayScene* layer = open(600, 3);
  if (!started_) GTEST_SKIP() << "no window";
  ASSERT_NE(layer, nullptr);
  ASSERT_TRUE(playing());
  GameManager* gm = GameManager::getInstance();
  const auto toMenu = [&] {
    return pauseToMenu(layer) && stepUntil(harness_, [layer] { return layer->isNavigationEnabled(); }, 60);
  };
  const auto expectFocus = [&](int focus) {
    EXPECT_EQ(layer->getKeyFocus(), focus);
    for (int i = HFReplayScene::kResume; i <= HFReplayScene::kQuit; ++i) {
      EXPECT_EQ(layer->item(i)->isSelected(), i == focus) << i;
      EXPECT_EQ(layer->item(i)->getColor(), i == focus ? (sg2d::Color3B{255, 255, 255}) : (sg2d::Color3B{220, 130, 0}))
          << i;
    }
  };
  ASSERT_TRUE(toMenu());
  const struct {
    SDL_Keycode key;
    int focus;
  } moves[] = {{SDLK_DOWN, 1}, {SDLK_DOWN, 2}, {SDLK_DOWN, 3}, {SDLK_DOWN, 1},
               {SDLK_UP, 3},   {SDLK_UP, 2},   {SDLK_UP, 1},   {SDLK_DOWN, 2}};
  for (const auto& m : moves) {
    SCOPED_TRACE(testing::Message() << "key " << m.key << " to " << m.focus);
    press(m.key);
    expectFocus(m.focus);
  }

  // On the volume: one step up, stored, the focus stays.
  press(SDLK_CAPSLOCK);
  EXPECT_EQ(layer->getVolumeStep(), 4);
  EXPECT_EQ(userDefaultsGetInt(settings::kVolume.name), 4);
  expectFocus(HFReplayScene::kVolume);
  EXPECT_TRUE(layer->isMenuShown());

  // On resume: the menu goes and the replay plays on.
  press(SDLK_UP);
  press(SDLK_CAPSLOCK);
  EXPECT_FALSE(layer->isMenuShown());
  EXPECT_FALSE(layer->isVisible());
  const int frame = gm->getFrameCounter();
  EXPECT_TRUE(stepUntil(harness_, [gm, frame] { return !gm->isPaused() && gm->getFrameCounter() > frame + 5; }, 600));

  // On quit (up from no focus is the last item): the main menu.
  ASSERT_TRUE(toMenu());
  expectFocus(0);
  press(SDLK_UP);
  expectFocus(HFReplayScene::kQuit);
  userDefaultsSetBool(settings::kIsFirstLaunch.name, false);
  press(SDLK_CAPSLOCK);
  EXPECT_TRUE(stepUntil(harness_, [] { return runningLayer<MainMenu>() != nullptr; }, 60));
  EXPECT_TRUE(userDefaultsGetBool(settings::kIsFirstLaunch.name));
}

}  // namespace
