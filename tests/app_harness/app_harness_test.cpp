// The application's launch, life cycle, orderly end and game-screen helpers, driven through the harness.
#include "app_harness.h"

#include <GLES2/gl2.h>
#include <SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Alerts.h"
#include "AppBridge.h"
#include "SGDirector.h"
#include "SGEGLView.h"
#include "SGEventPump.h"
#include "SGFileKeeper.h"
#include "SGFileUtils.h"
#include "SGScheduler.h"
#include "SolidColourScene.h"
#include "StringsLoader.h"
#include "platform_profile.h"
#include "settings_keys.h"

namespace corvane::apptest {
namespace {

namespace fs = std::filesystem;
using sg2d::SGDirector;
using sg2d::SGDisplayLinkDirector;

// Reads the whole file as text. A missing file gives an empty string, which the callers' find
// checks then report.
std::string readFile(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Null when the shared director is not the display-link kind.
SGDisplayLinkDirector* director() {
  return dynamic_cast<SGDisplayLinkDirector*>(SGDirector::sharedDirector());
}

// Options whose first scene fills the view with one colour, so a pixel read shows whether the
// scene was drawn. The colour values are captured by copy in the factory.
AppHarness::Options colourScene(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  AppHarness::Options o;
  o.firstScene = [=] { return SolidColourScene::create(r, g, b); };
  return o;
}

// Every test leaves the links empty for the next.
class AppShellTest : public ::testing::Test {
 protected:
  // Ends the app first. Then it clears the host link, alert backend and unfocused rule that tests
  // install, and puts back app id 2, which tests may change to 5.
  void TearDown() override {
    harness.finish();
    installEmulationHostLink({});
    AppController::shared().setAlertBackend(nullptr);
    AppController::shared().setKeepsRunningUnfocused(nullptr);
    PlatformProfile::getInstance().setAppId(2);
  }
  AppHarness harness;
};

TEST_F(AppShellTest, LaunchSetsUpTheEngineAndShowsTheFirstScene) {
  // A file in Documents shadows the bundle's file of the same name; the bundle still serves the others.
  const fs::path bundle = harness.root() / "bundle";
  fs::create_directories(bundle);
  fs::create_directories(harness.documentsDir());
  std::ofstream(bundle / "probe.txt") << "bundle";
  std::ofstream(bundle / "only_bundle.txt") << "bundle only";
  std::ofstream(harness.documentsDir() / "probe.txt") << "documents";

  int pumps = 0;
  EmulationHostLink link;
  link.pumpEvents = [&] { ++pumps; };
  installEmulationHostLink(link);
  AppHarness::Options options = colourScene(0x20, 0xC0, 0x40);
  options.bundleDir = bundle.string();
  CORVANE_START_APP(harness, options);
  // Three frames, which is why the pump counter below must read exactly 3.
  harness.step(3);

  auto* view = sg2d::SGEGLView::sharedOpenGLView();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->getDesignResolutionSize().width, 480.f);
  EXPECT_EQ(view->getDesignResolutionSize().height, 320.f);
  EXPECT_EQ(view->getResolutionPolicy(), sg2d::kResolutionNoBorder);
  EXPECT_FLOAT_EQ(SGDirector::sharedDirector()->getContentScaleFactor(), 2.f);
  EXPECT_EQ(glIsEnabled(GL_DEPTH_TEST), GL_FALSE);
  EXPECT_DOUBLE_EQ(SGDirector::sharedDirector()->getAnimationInterval(), 1.0 / 60.0);
  EXPECT_EQ(pumps, 3) << "the event updater runs once per drawn frame";

  // Two corners and the centre of the 480x320 view, each a few pixels inside the edge, must all
  // show the scene's colour.
  for (auto [x, y] : {std::pair{2, 2}, std::pair{240, 160}, std::pair{477, 317}}) {
    const auto p = harness.pixel(x, y);
    EXPECT_EQ(p[0], 0x20) << x << "," << y;
    EXPECT_EQ(p[1], 0xC0) << x << "," << y;
    EXPECT_EQ(p[2], 0x40) << x << "," << y;
  }

  const PlatformProfile& profile = PlatformProfile::getInstance();
  EXPECT_EQ(profile.getAppId(), 2);
  EXPECT_EQ(profile.getAuxId(), 2);
  EXPECT_EQ(profile.getTitleId(), 2);
  EXPECT_EQ(profile.getPlatformKind(), 1);
  EXPECT_EQ(profile.isLandscape(), 1);
  EXPECT_EQ(profile.isViewLandscape(), 1);
  const DeviceInfo& device = DeviceInfo::getInstance();
  EXPECT_EQ(device.getLandscapeScreenSize(), (std::pair<int32_t, int32_t>{480, 320}));
  EXPECT_EQ(device.getPortraitScreenSize(), (std::pair<int32_t, int32_t>{320, 480}));
  EXPECT_FLOAT_EQ(device.getSystemVersion(), 17.0f);
  EXPECT_FALSE(device.isRetina());

  // getFileData returns a buffer that this lambda releases with std::free. The lookup must find
  // the Documents copy before the bundle's.
  auto read = [](const char* name) {
    unsigned long size = 0;
    unsigned char* bytes = sg2d::SGFileUtils::sharedFileUtils()->getFileData(name, "rb", &size);
    std::string text(reinterpret_cast<char*>(bytes), size);
    std::free(bytes);
    return text;
  };
  EXPECT_EQ(read("probe.txt"), "documents");
  EXPECT_EQ(read("only_bundle.txt"), "bundle only");
}

// One window event after another, each with what the shell must have done by the end of that frame.
TEST_F(AppShellTest, WindowEventsPauseAndResumeInTheirOrder) {
  std::vector<std::string> log;
  int delivered = 0;
  EmulationHostLink link;
  link.requestPause = [&] { log.push_back("requestPause"); };
  link.pauseMusic = [&] { log.push_back("pauseMusic"); };
  link.resumeMusic = [&] { log.push_back("resumeMusic"); };
  link.pumpEvents = [&] { ++delivered; };
  installEmulationHostLink(link);
  CORVANE_START_APP(harness, colourScene(10, 20, 30));
  harness.step(2);

  // Each row gives the event pushed and the state after one frame: the pause flag, the link calls
  // in order, whether the animation stopped, and whether the director itself paused.
  struct Row {
    int event;
    bool pausedFlag;
    std::vector<std::string> calls;
    bool animationStopped;
    bool directorPaused;
  };
  // Only a lost focus also pauses the music and the director. Minimize and hide stop the animation
  // alone, and undoing them calls nothing.
  const std::vector<Row> rows = {
      {SDL_WINDOWEVENT_FOCUS_LOST, true, {"requestPause", "pauseMusic"}, true, true},
      {SDL_WINDOWEVENT_FOCUS_GAINED, false, {"resumeMusic"}, false, false},
      {SDL_WINDOWEVENT_MINIMIZED, true, {"requestPause"}, true, false},
      {SDL_WINDOWEVENT_RESTORED, false, {}, false, false},
      {SDL_WINDOWEVENT_HIDDEN, true, {"requestPause"}, true, false},
      {SDL_WINDOWEVENT_SHOWN, false, {}, false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.event);
    log.clear();
    // Both counts are taken before the event, to tell whether this one frame drew and delivered
    // events.
    const unsigned frames = SGDirector::sharedDirector()->getTotalFrames();
    const int deliveredBefore = delivered;
    ASSERT_TRUE(sg2d::sg_event_injection::pushWindowEvent(row.event));
    harness.step();
    EXPECT_EQ(AppBridge::isPaused(), row.pausedFlag);
    EXPECT_EQ(log, row.calls);
    EXPECT_EQ(director()->isAnimationStopped(), row.animationStopped);
    EXPECT_EQ(SGDirector::sharedDirector()->isPaused(), row.directorPaused);
    // Stopped: nothing is drawn or presented and no event is delivered.
    EXPECT_EQ(SGDirector::sharedDirector()->getTotalFrames() != frames, !row.animationStopped);
    EXPECT_EQ(delivered != deliveredBefore, !row.animationStopped);
  }
}

// While a match or its lobby runs, a lost focus pauses nothing: the other side (on this machine, the
// other copy's window, which has the focus) would wait on a frozen program. Once it is over, a lost
// focus pauses again, and a regained one undoes only a pause it made.
TEST_F(AppShellTest, ALostFocusPausesNothingWhileAMatchRuns) {
  std::vector<std::string> log;
  EmulationHostLink link;
  link.requestPause = [&] { log.push_back("requestPause"); };
  link.pauseMusic = [&] { log.push_back("pauseMusic"); };
  link.resumeMusic = [&] { log.push_back("resumeMusic"); };
  installEmulationHostLink(link);
  bool matchRuns = true;
  // matchRuns is captured by reference, so flipping it between rows changes how the next focus
  // change is handled.
  AppController::shared().setKeepsRunningUnfocused([&] { return matchRuns; });
  CORVANE_START_APP(harness, colourScene(10, 20, 30));
  harness.step(2);
  const struct {
    bool matchRuns;
    int event;
    std::vector<std::string> calls;
    bool paused;
  } kRows[] = {
      {true, SDL_WINDOWEVENT_FOCUS_LOST, {}, false},
      {true, SDL_WINDOWEVENT_FOCUS_GAINED, {}, false},
      {false, SDL_WINDOWEVENT_FOCUS_LOST, {"requestPause", "pauseMusic"}, true},
      {false, SDL_WINDOWEVENT_FOCUS_GAINED, {"resumeMusic"}, false},
      // Unfocused during the match, which ends before the focus comes back: nothing to undo.
      {true, SDL_WINDOWEVENT_FOCUS_LOST, {}, false},
      {false, SDL_WINDOWEVENT_FOCUS_GAINED, {}, false},
  };
  for (const auto& row : kRows) {
    SCOPED_TRACE(::testing::Message() << "event " << row.event << ", match " << row.matchRuns);
    matchRuns = row.matchRuns;
    log.clear();
    const unsigned frames = SGDirector::sharedDirector()->getTotalFrames();
    ASSERT_TRUE(sg2d::sg_event_injection::pushWindowEvent(row.event));
    // Two frames per row. A row that does not pause must also show the frame count rising.
    harness.step(2);
    EXPECT_EQ(log, row.calls);
    EXPECT_EQ(AppBridge::isPaused(), row.paused);
    EXPECT_EQ(director()->isAnimationStopped(), row.paused);
    EXPECT_EQ(SGDirector::sharedDirector()->isPaused(), row.paused);
    if (!row.paused) {
      EXPECT_GT(SGDirector::sharedDirector()->getTotalFrames(), frames);
    }
  }
}

TEST_F(AppShellTest, EventsQueuedWhileHiddenArriveInOrderAfterRestore) {
  std::mutex lock;
  std::vector<int> queue, seen;
  std::vector<size_t> seenPerFrame;
  EmulationHostLink link;
  // Runs once per delivered frame. It drains what the poster queued and records the running total,
  // so each entry of seenPerFrame marks one frame that pumped.
  link.pumpEvents = [&] {
    std::lock_guard<std::mutex> g(lock);
    seen.insert(seen.end(), queue.begin(), queue.end());
    queue.clear();
    seenPerFrame.push_back(seen.size());
  };
  installEmulationHostLink(link);
  CORVANE_START_APP(harness, colourScene(0, 0, 0));
  harness.step();
  // Minimizing stops the animation, so from the next frame on the pump no longer runs.
  ASSERT_TRUE(sg2d::sg_event_injection::pushWindowEvent(SDL_WINDOWEVENT_MINIMIZED));
  harness.step();
  // The emulation thread posts while the window is hidden.
  std::thread poster([&] {
    for (int i = 1; i <= 5; ++i) {
      std::lock_guard<std::mutex> g(lock);
      queue.push_back(i);
    }
  });
  // Joined before stepping, so all five values are queued before any frame could drain them.
  poster.join();
  harness.step(4);
  EXPECT_TRUE(seen.empty());
  const size_t framesBefore = seenPerFrame.size();
  ASSERT_TRUE(sg2d::sg_event_injection::pushWindowEvent(SDL_WINDOWEVENT_RESTORED));
  harness.step();
  // Exactly one pump follows the restore, and it takes all five values in posting order.
  ASSERT_EQ(seenPerFrame.size(), framesBefore + 1) << "one frame after the restore";
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4, 5}));
}

TEST_F(AppShellTest, UncoveredWindowIsRedrawnOnceWithoutSteppingWhileStopped) {
  int steps = 0;
  EmulationHostLink link;
  link.pumpEvents = [&] { ++steps; };
  installEmulationHostLink(link);
  CORVANE_START_APP(harness, colourScene(200, 100, 50));
  harness.step();
  // A lost focus stops the animation, which is the state in which an exposure must draw one frame
  // by itself.
  ASSERT_TRUE(sg2d::sg_event_injection::pushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST));
  harness.step();
  const unsigned frames = SGDirector::sharedDirector()->getTotalFrames();
  const int stepsBefore = steps;
  ASSERT_TRUE(sg2d::sg_event_injection::pushWindowEvent(SDL_WINDOWEVENT_EXPOSED));
  harness.step(3);
  // Three steps add one frame, not three, and the pump never ran, so the redraw presents without
  // stepping the game.
  EXPECT_EQ(SGDirector::sharedDirector()->getTotalFrames(), frames + 1);
  EXPECT_EQ(steps, stepsBefore);
  EXPECT_EQ(harness.pixel(5, 5)[0], 200);
  // While running, an exposure adds no frame of its own.
  ASSERT_TRUE(sg2d::sg_event_injection::pushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED));
  // Both events are pushed before the step, so the exposure arrives once the director is running
  // again.
  ASSERT_TRUE(sg2d::sg_event_injection::pushWindowEvent(SDL_WINDOWEVENT_EXPOSED));
  const unsigned running = SGDirector::sharedDirector()->getTotalFrames();
  harness.step();
  EXPECT_EQ(SGDirector::sharedDirector()->getTotalFrames(), running + 1);
}

// A stand-in emulation thread: runs frames until paused, waits while paused, ends when told.
class EmulationThread {
 public:
  // thread_ is declared last, so the mutex, the flags and the counter are constructed before the
  // thread starts running run().
  EmulationThread() : thread_([this] { run(); }) {}
  // Stopping joins, so the thread never outlives the mutex and condition variable it waits on.
  ~EmulationThread() { stop(); }
  void setPaused(bool paused) {
    {
      std::lock_guard<std::mutex> g(m_);
      paused_ = paused;
    }
    cv_.notify_all();
  }
  void stop() {
    {
      std::lock_guard<std::mutex> g(m_);
      stop_ = true;
    }
    cv_.notify_all();
    // The joinable check lets stop run twice, as it does here from the shutdown link and again
    // from the destructor.
    if (thread_.joinable()) thread_.join();
  }
  bool joined() const { return !thread_.joinable(); }
  int frames() const { return frames_.load(); }

 private:
  // Holds the lock except during the 1 ms sleep. A paused thread blocks in wait until setPaused or
  // stop wakes it. The loop checks stop_ before paused_, so a stop also ends a paused thread.
  void run() {
    std::unique_lock<std::mutex> g(m_);
    while (!stop_) {
      if (paused_) {
        cv_.wait(g);
        continue;
      }
      frames_.fetch_add(1);
      g.unlock();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      g.lock();
    }
  }
  std::mutex m_;
  std::condition_variable cv_;
  bool paused_ = false;
  bool stop_ = false;
  std::atomic<int> frames_{0};
  std::thread thread_;
};

TEST_F(AppShellTest, QuitAndSdlQuitEndInOrderWithTheThreadJoinedAndTheStoreWritten) {
  for (const bool bySdlQuit : {false, true}) {
    SCOPED_TRACE(bySdlQuit ? "SDL_QUIT" : "AppDelegate::quit");
    AppHarness h;
    EmulationThread emulation;
    emulation.setPaused(true);  // the hardest case: the thread is waiting
    bool shutdownCalledWhileLoopGone = false;
    EmulationHostLink link;
    // Records whether the main loop was already gone when the shell asked for shutdown, then joins
    // the thread as a real host would.
    link.shutdown = [&] {
      shutdownCalledWhileLoopGone = !SGDirector::hasSharedDirector() || director()->isAnimationStopped();
      emulation.stop();
    };
    installEmulationHostLink(link);
    std::string error;
    if (!h.start(colourScene(1, 2, 3), &error)) {
      if (glRequired()) FAIL() << error;
      GTEST_SKIP() << error;
    }
    h.step(2);
    userDefaultsSetString("lastWords", "kept on quit");
    if (bySdlQuit) {
      ASSERT_TRUE(sg2d::sg_event_injection::pushQuit());
    } else {
      AppDelegate::sharedInstance().quit();
    }
    // Up to ten frames for the quit to take effect. The loop exits early once the director is
    // gone.
    for (int i = 0; i < 10 && h.running(); ++i) h.step();
    EXPECT_FALSE(h.running()) << "the main loop ended";
    EXPECT_FALSE(emulation.joined()) << "nothing joins before the shell's end";
    EXPECT_EQ(h.finish(), 0);
    EXPECT_TRUE(emulation.joined());
    EXPECT_TRUE(shutdownCalledWhileLoopGone);
    // The end waits two seconds at most for the keeper's thread; a loaded machine may take longer.
    EXPECT_TRUE(sg2d::sgSaveEverything(kSaveWait));
    EXPECT_NE(readFile(h.storeFile()).find("kept on quit"), std::string::npos) << h.storeFile();
    // Cleared inside the loop, because this link's lambdas capture this round's emulation by
    // reference, and it is destroyed at the end of the round.
    installEmulationHostLink({});
  }
}

// The in-game layer a test puts on the scene: counts its enter and exit notices.
class TestGameLayer : public sg2d::SGNode {
 public:
  void onEnter() override {
    ++enters;
    SGNode::onEnter();
  }
  void onExit() override {
    ++exits;
    SGNode::onExit();
  }
  int enters = 0;
  int exits = 0;
};

TEST_F(AppShellTest, GameScreenHelpersPutOneLayerOnTheSceneAndPauseIt) {
  std::vector<std::string> log;
  int layersMade = 0;
  bool failInit = false;
  EmulationHostLink link;
  link.pauseEmulation = [&] { log.push_back("pauseEmulation"); };
  link.resumeEmulation = [&] { log.push_back("resumeEmulation"); };
  link.pauseMusic = [&] { log.push_back("pauseMusic"); };
  link.resumeMusic = [&] { log.push_back("resumeMusic"); };
  link.createGameLayer = [&]() -> sg2d::SGNode* {
    if (failInit) return nullptr;
    ++layersMade;
    auto* layer = new TestGameLayer();
    layer->init();
    layer->autorelease();
    return layer;
  };
  installEmulationHostLink(link);
  int iCade = 0, replayPrompts = 0;
  ShellLink shell;
  shell.activateICade = [&] { ++iCade; };
  shell.saveReplayPrompt = [&] { ++replayPrompts; };
  CORVANE_START_APP(harness, colourScene(0, 0, 0));
  installShellLink(shell);  // after the launch, which installs the real prompts
  harness.step();

  sg2d::SGNode* scene = SGDirector::sharedDirector()->getRunningScene();
  ASSERT_NE(scene, nullptr);
  // Entered twice. The second call must make no second layer and activate iCade no second time,
  // yet each call still pauses the music.
  AppBridge::enterGameScreen();
  AppBridge::enterGameScreen();
  harness.step();
  EXPECT_EQ(layersMade, 1);
  ASSERT_EQ(scene->getChildrenCount(), 1u);
  auto* layer = dynamic_cast<TestGameLayer*>(scene->getChildByTag(99));
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(layer->getZOrder(), 2);
  EXPECT_EQ(iCade, 1);
  EXPECT_EQ(log, (std::vector<std::string>{"pauseMusic", "pauseMusic"}));

  log.clear();
  // Pausing takes the layer out of the running tree and hides it at once, without a frame, and
  // pauses the emulation. Resuming re-enters the layer, shows it and activates iCade again.
  AppBridge::pauseGameScreen();
  EXPECT_EQ(layer->exits, 1);
  EXPECT_FALSE(layer->isRunning());
  EXPECT_FALSE(layer->isVisible());
  AppBridge::resumeGameScreen();
  harness.step();
  EXPECT_EQ(layer->enters, 2);
  EXPECT_TRUE(layer->isRunning());
  EXPECT_TRUE(layer->isVisible());
  EXPECT_EQ(log, (std::vector<std::string>{"pauseEmulation", "resumeEmulation"}));
  EXPECT_EQ(iCade, 2);

  // This title offers no replay save on leaving; a sibling title (app id 5) does.
  log.clear();
  // Under app id 2, a leave with true only resumes the music. After switching to id 5, a leave
  // with true prompts once and one with false does not prompt.
  AppBridge::leaveGameScreen(true);
  harness.step();
  EXPECT_EQ(replayPrompts, 0);
  EXPECT_EQ(log, (std::vector<std::string>{"resumeMusic"}));
  PlatformProfile::getInstance().setAppId(5);
  AppBridge::leaveGameScreen(true);
  AppBridge::leaveGameScreen(false);
  harness.step();
  EXPECT_EQ(replayPrompts, 1);

  // Resuming a scene without the layer enters it; a layer that cannot be made adds nothing.
  scene->removeChildByTag(99);
  failInit = true;
  AppBridge::resumeGameScreen();
  harness.step();
  EXPECT_EQ(scene->getChildrenCount(), 0u);
  EXPECT_EQ(iCade, 2);
  failInit = false;
  AppBridge::resumeGameScreen();
  harness.step();
  EXPECT_NE(scene->getChildByTag(99), nullptr);
  EXPECT_EQ(layersMade, 2);
}

TEST_F(AppShellTest, ReplayPromptSavesOnYesAndAlwaysResumes) {
  int saves = 0;
  std::vector<std::string> log;
  EmulationHostLink link;
  link.saveReplay = [&] {
    log.push_back("save");
    ++saves;
  };
  link.resumeMusic = [&] { log.push_back("resumeMusic"); };
  installEmulationHostLink(link);
  ScriptedAlertBackend alerts;
  AppController::shared().setAlertBackend(&alerts);
  CORVANE_START_APP(harness, colourScene(0, 0, 0));
  harness.step();

  // The scripted backend answers the next box with button 1. The link is reinstalled below so that
  // saveReplay can record whether the animation was stopped while the box was up.
  alerts.pushAnswer(1);  // "yes"
  bool stoppedWhileAsking = false;
  link.saveReplay = [&] {
    stoppedWhileAsking = director()->isAnimationStopped();
    log.push_back("save");
    ++saves;
  };
  installEmulationHostLink(link);
  PlatformProfile::getInstance().setAppId(5);
  AppBridge::leaveGameScreen(true);
  harness.step();
  ASSERT_EQ(alerts.shown().size(), 1u);
  EXPECT_EQ(alerts.shown()[0].buttons.size(), 2u);
  EXPECT_EQ(alerts.shown()[0].title, StringsLoader::getInstance().getString("game_name"));
  EXPECT_NE(alerts.shown()[0].title, "game_name");  // the bundle's string table, not the key
  EXPECT_EQ(saves, 1);
  EXPECT_TRUE(stoppedWhileAsking);
  // The music resumes on leaving, then the save runs, then the music resumes again once the box
  // closes.
  EXPECT_EQ(log, (std::vector<std::string>{"resumeMusic", "save", "resumeMusic"}));
  EXPECT_FALSE(director()->isAnimationStopped());
  // popupId() reads 1 after the replay box, as it reads 2 after the rating box below.
  EXPECT_EQ(AppController::shared().popupId(), 1);

  // No answer queued: the box answers cancel; nothing is saved, the game still resumes.
  log.clear();
  AppBridge::requestSaveReplay();
  harness.step();
  EXPECT_EQ(saves, 1);
  EXPECT_EQ(log, (std::vector<std::string>{"resumeMusic"}));
  EXPECT_FALSE(director()->isAnimationStopped());
}

TEST_F(AppShellTest, RatingPromptAnswersByButton) {
  ScriptedAlertBackend alerts;
  AppController::shared().setAlertBackend(&alerts);
  CORVANE_START_APP(harness, colourScene(0, 0, 0));
  const struct {
    int button;
    bool asked;
  } rows[] = {{2, false}, {0, true}, {1, true}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.button);
    // Reset in every row, so each row starts unasked regardless of the row before it.
    userDefaultsSetBool(settings::kAskedForRating.name, false);
    alerts.pushAnswer(row.button);
    AppBridge::requestRating();
    harness.step();
    EXPECT_EQ(userDefaultsGetBoolOr(settings::kAskedForRating.name, false), row.asked);
    const size_t shown = alerts.shown().size();
    AppBridge::requestRating();  // shown again only when the question was left open
    harness.step();
    EXPECT_EQ(alerts.shown().size(), shown + (row.asked ? 0 : 1));
  }
  EXPECT_EQ(AppController::shared().popupId(), 2);
  const StringsLoader& strings = StringsLoader::getInstance();
  // Button index 0 is rate-popup-btn3, followed by btn1 and btn2, which is how the rows' button
  // numbers map to answers.
  EXPECT_EQ(alerts.shown()[0].buttons,
            (std::vector<std::string>{strings.getString("rate-popup-btn3"), strings.getString("rate-popup-btn1"),
                                      strings.getString("rate-popup-btn2")}));
}

}  // namespace
}  // namespace corvane::apptest
