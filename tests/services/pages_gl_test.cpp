// The achievements and leaderboards pages, pushed over a running scene of the headless view and read back.
#include "GameCenterPage.h"
#include "KelLayer.h"
#include "SGActionManager.h"
#include "SGDirector.h"
#include "SGEGLView.h"
#include "SGEventPump.h"
#include "SGLayer.h"
#include "SGMenuItem.h"
#include "SGRenderHooks.h"
#include "SGScene.h"
#include "gl_fixture.h"
#include "service_env.h"

using namespace service_env;
using namespace sg2d;

namespace {

constexpr int kWidth = 480;
constexpr int kHeight = 320;
const Color3B kUnderneath{200, 40, 40};
constexpr std::int32_t kEscapeKey = 27;  // the platform's code of the Escape key

// Each test gets a headless GL view on offscreen SDL drivers and a director driven by a fake
// clock. Its first scene holds a solid kUnderneath layer, so a page pushed over it, and its
// removal, can be checked by reading pixels.
class Pages : public ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    // A director left by an earlier test would mean the setup below does not start fresh.
    ASSERT_FALSE(SGDirector::hasSharedDirector());
    SGViewOptions options;
    options.width = kWidth;
    options.height = kHeight;
    options.depthBits = 16;
    std::string error;
    view_ = SGEGLView::createHeadless(options, &error);
    if (view_ == nullptr) {
      // Without a view the test is skipped, unless the fixture says GL is required, in which case
      // it fails.
      if (corvane::glfixture::glRequired()) FAIL() << "no GL view (required when CI=true): " << error;
      GTEST_SKIP() << "no GL view on this machine: " << error;
    }
    ASSERT_TRUE(view_->makeCurrent());
    SGEventPump::pumpEvents();
    director_ = SGDirector::sharedDirector();
    // The director reads time from now_, which frame() advances by 1/60 s, so frame timing does
    // not depend on the machine.
    director_->setClock([this](double* seconds) {
      *seconds = now_;
      return true;
    });
    director_->setOpenGLView(view_);
    view_->setDesignResolutionSize(kWidth, kHeight, kResolutionExactFit);
    director_->setProjection(kSGDirectorProjection2D);
    SGScene* scene = SGScene::create();
    scene->addChild(SGLayerColor::createWithColor(Color4B(kUnderneath.r, kUnderneath.g, kUnderneath.b, 255)));
    director_->runWithScene(scene);
    // One frame so the first scene is running before a test pushes anything over it.
    frame();
  }
  void TearDown() override {
    if (SGDirector::hasSharedDirector()) {
      // Any page still up is dismissed, then end() and one more mainLoop() let the director shut
      // down before the view is deleted.
      wrapper().dismissModalView();
      SGDirector::sharedDirector()->end();
      SGDirector::sharedDirector()->mainLoop();
    }
    delete SGEGLView::sharedOpenGLView();
    // Touch state is reset so a tap injected here cannot leak into the next test.
    SGEGLViewProtocol::resetTouches();
    ServiceTest::TearDown();
  }
  // One frame: the UI thread's queued work, then the director's pass.
  void frame() {
    runQueuedUiRequests();
    now_ += 1 / 60.0;
    director_->mainLoop();
  }
  Color3B pixel(float x, float y) {
    // One pixel at integer-truncated coordinates; its first three bytes are taken as red, green,
    // blue.
    const auto bytes = view_->readPixels(static_cast<int>(x), static_cast<int>(y), 1, 1);
    return Color3B(bytes[0], bytes[1], bytes[2]);
  }
  Color3B markerPixel(GameCenterPage* page, int row) {
    const SGRect r = page->markerRect(row);
    // Samples the centre of the row's marker, away from its edges.
    return pixel(r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2);
  }
  // Null when no page is up or the controller is not a GameCenterPage.
  GameCenterPage* shownPage() { return dynamic_cast<GameCenterPage*>(wrapper().gameCenterViewController()); }

  SGEGLView* view_ = nullptr;
  SGDirector* director_ = nullptr;
  // Starts the fake clock at 50 s.
  double now_ = 50.0;
};

void expectColour(const Color3B& got, const Color3B& want, const char* where) {
  EXPECT_EQ(int(got.r), int(want.r)) << where;
  EXPECT_EQ(int(got.g), int(want.g)) << where;
  EXPECT_EQ(int(got.b), int(want.b)) << where;
}

TEST_F(Pages, ReportsSurviveARestartAndTheAchievementsPageShowsTheUnlockedOne) {
  wrapper().reportAchievementIdentifier("CORVANE_003", 100);
  wrapper().reportAchievementIdentifier("CORVANE_006", 40);
  wrapper().reportScoreForLeaderboardID(1234, "LB_EASY");
  drainUi();
  // Saved on the keeper's thread: a service that goes waits two seconds at most, which a loaded machine may pass.
  ASSERT_TRUE(sg2d::sgSaveEverything(std::chrono::seconds(30)));
  installWrapper();  // a new service on the same Documents folder
  EXPECT_EQ(wrapper().achievementsDictionary().at("CORVANE_003"), 100);
  EXPECT_EQ(wrapper().achievementsDictionary().at("CORVANE_006"), 40);

  // The scene keeps its own reference, so release() only drops the test's. The section stays alive
  // as a child.
  auto* section = new KelLayer();
  ASSERT_TRUE(section->init());
  director_->getRunningScene()->addChild(section);
  section->release();
  frame();
  EXPECT_TRUE(section->isNavigationEnabled());
  // Setting the section turns its navigation off; closing the page must turn it back on and clear
  // the section.
  SocialManager::getInstance().setSection(section);
  EXPECT_FALSE(section->isNavigationEnabled());
  SocialManager::getInstance().showAchievements();
  frame();
  GameCenterPage* page = shownPage();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(director_->getRunningScene(), page);
  // The page is pushed as a scene over the first one, making two on the stack.
  EXPECT_EQ(director_->getSceneStackCount(), 2u);
  ASSERT_EQ(page->rows().size(), 15u);
  EXPECT_EQ(page->rows()[2].left, "Medal 3");
  EXPECT_EQ(page->rows()[2].middle, "20 pts");
  EXPECT_EQ(page->rows()[2].right, "Unlocked");
  EXPECT_EQ(page->rows()[5].right, "40%");
  EXPECT_EQ(page->rows()[0].right, "Locked");

  expectColour(markerPixel(page, 2), GameCenterPage::kUnlocked, "row 3, unlocked");
  expectColour(markerPixel(page, 0), GameCenterPage::kLocked, "row 1, locked");
  expectColour(markerPixel(page, 5), GameCenterPage::kLocked, "row 6, partly done");
  expectColour(markerPixel(page, 14), GameCenterPage::kLocked, "row 15");
  const SGRect header = page->headerRect();
  // Samples two pixels below the header's top edge, at three quarters of the width.
  expectColour(pixel(kWidth * 0.75f, header.origin.y + header.size.height - 2), GameCenterPage::kHeader, "header");
  expectColour(pixel(kWidth / 2.0f, 2), GameCenterPage::kBackground, "page background");

  // Escape closes it: the scene underneath is back and the section's navigation is on again.
  ASSERT_TRUE(sg_event_injection::pushKey(true, kEscapeKey));
  ASSERT_TRUE(sg_event_injection::pushKey(false, kEscapeKey));
  SGEventPump::pumpEvents();
  frame();
  EXPECT_EQ(wrapper().gameCenterViewController(), nullptr);
  EXPECT_FALSE(wrapper().isViewPresented());
  EXPECT_EQ(director_->getSceneStackCount(), 1u);
  expectColour(pixel(kWidth / 2.0f, kHeight / 2.0f), kUnderneath, "the scene underneath");
  EXPECT_TRUE(section->isNavigationEnabled());
  EXPECT_EQ(SocialManager::getInstance().getSection(), nullptr);
}

TEST_F(Pages, TheLeaderboardsPageShowsTheBestScorePerBoardAndClosesOnDone) {
  wrapper().reportScoreForLeaderboardID(900, "LB_HARD");
  wrapper().reportScoreForLeaderboardID(1234, "LB_EASY");
  wrapper().reportScoreForLeaderboardID(800, "LB_EASY");
  drainUi();
  SocialManager::getInstance().showLeaderboards();
  frame();
  GameCenterPage* page = shownPage();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->viewState(), GameCenter::kViewStateLeaderboards);
  // A second frame is needed because the scores reach the page one frame after it is shown.
  frame();  // the scores arrive
  ASSERT_EQ(page->rows().size(), 2u);
  EXPECT_EQ(page->rows()[0].left, "Easy");
  EXPECT_EQ(page->rows()[1].left, "Hard");
  EXPECT_EQ(page->rows()[0].right, "1234");
  EXPECT_EQ(page->rows()[1].right, "900");
  expectColour(markerPixel(page, 0), GameCenterPage::kScore, "first board");
  expectColour(markerPixel(page, 1), GameCenterPage::kScore, "second board");
  // There is no third row, so its marker position shows the page background.
  expectColour(markerPixel(page, 2), GameCenterPage::kBackground, "no third board");

  // A second request while it is up changes nothing.
  SocialManager::getInstance().showAchievements();
  frame();
  EXPECT_EQ(shownPage(), page);
  EXPECT_EQ(page->viewState(), GameCenter::kViewStateLeaderboards);
  EXPECT_EQ(director_->getSceneStackCount(), 2u);

  // A tap on Done.
  const SGRect done = page->doneItem()->getBoundingBox();
  const float x = done.origin.x + done.size.width / 2, y = done.origin.y + done.size.height / 2;
  // Touch y grows downward, so the node's y is flipped and both coordinates are normalised to
  // 0..1. The two finger events at the same point make a tap.
  ASSERT_TRUE(sg_event_injection::pushFinger(0, 1, x / kWidth, (kHeight - y) / kHeight));
  ASSERT_TRUE(sg_event_injection::pushFinger(2, 1, x / kWidth, (kHeight - y) / kHeight));
  SGEventPump::pumpEvents();
  frame();
  EXPECT_EQ(wrapper().gameCenterViewController(), nullptr);
  EXPECT_EQ(director_->getSceneStackCount(), 1u);
  expectColour(pixel(kWidth / 2.0f, kHeight / 2.0f), kUnderneath, "the scene underneath");
}

TEST_F(Pages, AnEmptyLeaderboardSaysSoAndAPageOutlivingItsWrapperClosesItself) {
  SocialManager::getInstance().showLeaderboards();
  frame();
  frame();
  GameCenterPage* page = shownPage();
  ASSERT_NE(page, nullptr);
  EXPECT_TRUE(page->rows().empty());
  expectColour(markerPixel(page, 0), GameCenterPage::kBackground, "no rows");
  // retain keeps the page alive once the wrapper is gone. close() and a frame must still pop it,
  // and release() balances the retain.
  page->retain();
  GameCenter::installSharedInstance(nullptr);  // the wrapper goes while its page is up
  page->close();
  frame();
  EXPECT_EQ(director_->getSceneStackCount(), 1u);
  page->release();
  // Puts a wrapper back so TearDown's dismissModalView has one.
  installWrapper();
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Render hooks and the action manager are registered once, before any test builds a director.
  sgInstallRenderHooks();
  sgRegisterActionManager();
  return RUN_ALL_TESTS();
}
