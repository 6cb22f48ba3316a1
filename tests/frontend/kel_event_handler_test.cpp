// The emulator-aware base layer: one registered handler, the answers to connect, lobby error and exit, and the
// scene factory's table as the callers see it.
#include <string>
#include <typeinfo>
#include <vector>

#include "AppBridge.h"
#include "ControllersManager.h"
#include "EmuCommands.h"
#include "EmuEvents.h"
#include "KelLayerEventHandler.h"
#include "frontend_gl_support.h"

namespace frontend_test {
namespace {

class Screen : public KelLayerEventHandler {
 public:
  static Screen* make() {
    auto* s = new Screen();
    s->init();
    s->autorelease();
    return s;
  }
};

// Every command queued so far, taken off the queue (no emulation thread runs in this program).
std::vector<std::string> takeCommands() {
  std::vector<std::string> names;
  while (EmuCommand* c = tryPopEmuCommand()) {
    if (dynamic_cast<EmulatorStartGuestMultiPlayerCmd*>(c))
      names.push_back("guest start");
    else if (dynamic_cast<EmulatorCharacterSelectCmd*>(c))
      names.push_back("character");
    else
      names.push_back(typeid(*c).name());
    delete c;
  }
  return names;
}

class KelEventHandlerTest : public FrontendGLTest {
 protected:
  void SetUp() override {
    FrontendGLTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    takeCommands();
    discardEmulatorEvents();
    // Stand-ins for the screens other parts of the program install: a scene we can recognise.
    SceneFactory::installScene(kSceneGame, [this] { return game = sg2d::SGScene::create(); });
    SceneFactory::installScene(kScenePlayerSelect, [this] { return playerSelect = sg2d::SGScene::create(); });
    screen = Screen::make();
    scene->addChild(screen);
    frame();
  }
  void TearDown() override {
    discardEmulatorEvents();
    takeCommands();
    FrontendGLTest::TearDown();
  }
  void deliver(EmuEvent* event) {
    pushEmuEvent(event);
    pumpEmulatorEvents();
    frame();
  }
  Screen* screen = nullptr;
  sg2d::SGScene* game = nullptr;
  sg2d::SGScene* playerSelect = nullptr;
};

TEST_F(KelEventHandlerTest, TheScreenThatEnteredLastReceives) {
  EXPECT_EQ(getEmulatorEventHandler(), static_cast<EventHandler*>(screen));
  Screen* second = Screen::make();
  scene->addChild(second);
  EXPECT_EQ(getEmulatorEventHandler(), static_cast<EventHandler*>(second));
  // The first one leaves after the second registered: the second keeps the events.
  screen->removeFromParentWithCleanup(true);
  EXPECT_EQ(getEmulatorEventHandler(), static_cast<EventHandler*>(second));
  second->removeFromParentWithCleanup(true);
  EXPECT_EQ(getEmulatorEventHandler(), nullptr);
  // With nobody registered, events wait for the next screen.
  pushEmuEvent(new EmulatorLobbyErrorEvent());
  pumpEmulatorEvents();
  EmuEvent* waiting = popEmuEvent();
  EXPECT_NE(waiting, nullptr);
  delete waiting;
}

TEST_F(KelEventHandlerTest, ConnectAsFirstPlayerGoesToTheGame) {
  deliver(new EmulatorConnectEvent("peer", 1));
  EXPECT_TRUE(userDefaultsGetBool("isFirstPlayer"));
  EXPECT_EQ(takeCommands(), (std::vector<std::string>{"guest start", "character"}));
  ASSERT_NE(game, nullptr);
  EXPECT_EQ(director->getRunningScene(), game);
  EXPECT_EQ(director->getSceneStackCount(), 1u);  // replaced, not pushed
}

TEST_F(KelEventHandlerTest, ConnectAsSecondPlayerPushesTheShipSelection) {
  userDefaultsSetBool("isFirstPlayer", true);
  deliver(new EmulatorConnectEvent("peer", 2));
  EXPECT_FALSE(userDefaultsGetBoolOr("isFirstPlayer", true));
  EXPECT_EQ(takeCommands(), (std::vector<std::string>{"guest start"}));
  ASSERT_NE(playerSelect, nullptr);
  EXPECT_EQ(director->getRunningScene(), playerSelect);
  EXPECT_EQ(director->getSceneStackCount(), 2u);  // going back returns to the lobby
}

TEST_F(KelEventHandlerTest, TitlesWithoutTheScreenTheyAskForStay) {
  // Titles 3 to 8 ask for scene 10, which this build lacks: refused, the screen stays.
  PlatformProfile::getInstance().setTitleId(5);
  deliver(new EmulatorConnectEvent("peer", 1));
  EXPECT_EQ(director->getRunningScene(), scene);
  EXPECT_EQ(takeCommands(), (std::vector<std::string>{"guest start"}));
  // Title 3 starts the game as second player too.
  PlatformProfile::getInstance().setTitleId(3);
  deliver(new EmulatorConnectEvent("peer", 2));
  EXPECT_EQ(director->getRunningScene(), game);
}

TEST_F(KelEventHandlerTest, LobbyErrorAndExitWithoutAMainMenuLeaveTheScreen) {
  deliver(new EmulatorLobbyErrorEvent());
  EXPECT_EQ(director->getRunningScene(), scene);
  deliver(new EmulatorExitEvent());  // no main menu in this build yet: the factory gives null
  EXPECT_EQ(director->getRunningScene(), scene);
  EXPECT_TRUE(takeCommands().empty());
  // With a main menu, exit goes there.
  sg2d::SGScene* menu = nullptr;
  SceneFactory::installScene(kSceneMainMenu, [&] { return menu = sg2d::SGScene::create(); });
  deliver(new EmulatorExitEvent());
  EXPECT_EQ(director->getRunningScene(), menu);
}

TEST_F(KelEventHandlerTest, FactoryTable) {
  SceneFactory::installScene(kSceneGame, nullptr);
  SceneFactory::installScene(kScenePlayerSelect, nullptr);
  // Every id but 1 (which boots the machine; its own program tests it): nothing installed gives null.
  for (int id = 2; id <= 25; ++id) EXPECT_EQ(SceneFactory::createScene(id), nullptr) << id;
  EXPECT_EQ(SceneFactory::createScene(0), nullptr);
  EXPECT_EQ(SceneFactory::createScene(-4), nullptr);
  // An installed game scene serves both the game and the resumed game.
  int made = 0;
  SceneFactory::installScene(kSceneGame, [&] {
    ++made;
    return sg2d::SGScene::create();
  });
  sg2d::SGScene* first = SceneFactory::createScene(kSceneGame);
  sg2d::SGScene* resumed = SceneFactory::createScene(kSceneGameResume);
  EXPECT_NE(first, nullptr);
  EXPECT_NE(resumed, nullptr);
  EXPECT_NE(first, resumed);
  EXPECT_EQ(made, 2);
  // Ids without a screen in this build stay null even when something is installed under them.
  SceneFactory::installScene(kSceneId10, [] { return sg2d::SGScene::create(); });
  EXPECT_EQ(SceneFactory::createScene(kSceneId10), nullptr);
  SceneFactory::installScene(kSceneMainMenu, [] { return sg2d::SGScene::create(); });
  EXPECT_NE(SceneFactory::createScene(kSceneMainMenu), nullptr);
  // The controls id leads to the touch-layout editor while no external controller is in use.
  sg2d::SGScene* editor = nullptr;
  SceneFactory::installScene(kSceneControllerRemap, [] { return sg2d::SGScene::create(); });
  SceneFactory::installScene(kSceneControls, [&] { return editor = sg2d::SGScene::create(); });
  ASSERT_FALSE(ControllersManager::getInstance()->hasExternalController());
  EXPECT_EQ(SceneFactory::createScene(kSceneControls), editor);
  EXPECT_NE(editor, nullptr);
  SceneFactory::installScene(kSceneControllerRemap, nullptr);
}

}  // namespace
}  // namespace frontend_test
