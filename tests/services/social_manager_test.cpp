// The leaderboard choice, reports queued with their own values, the kept section and the pages it opens.
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>

#include "KelLayer.h"
#include "SGNode.h"
#include "service_env.h"
#include "settings_keys.h"

using namespace service_env;

namespace {

// Each case gives the app id, title id, sub id, story flag, difficulty and fast flag, then the
// expected report flag and board id.
TEST(Leaderboards, ByTitleAndDifficulty) {
  struct Case {
    int app, title, sub;
    bool story;
    int d;
    bool fast;
    bool report;
    const char* id;
  };
  // Worked readings of the table: app 2 at difficulty 7 falls back to LB_EASY, and the fast flag
  // picks the CN_*_FAST boards. App 15 reports nothing at difficulty 0 or 3, and title 14 changes
  // its board. App 18 maps difficulty 5 to lvl4 and 8 to lvl1. App 99 reports, but with an empty
  // id.
  const Case cases[] = {
      {2, 2, -1, false, 0, false, true, "LB_EASY"},
      {2, 2, -1, false, 1, false, true, "LB_MEDIUM"},
      {2, 2, -1, false, 2, false, true, "LB_HARD"},
      {2, 2, -1, false, 3, false, true, "LB_VERYHARD"},
      {2, 2, -1, false, 7, false, true, "LB_EASY"},
      {2, 2, -1, false, 0, true, true, "CN_EASY_FAST"},
      {2, 2, -1, false, 1, true, true, "CN_MEDIUM_FAST"},
      {2, 2, -1, false, 2, true, true, "CN_HARD_FAST"},
      {2, 2, -1, false, 3, true, true, "CN_VERYHARD_FAST"},
      {2, 2, -1, false, 7, true, true, "CN_EASY_FAST"},
      {7, 2, -1, false, 3, false, true, "HF3_LB_VERYHARD"},
      {3, 2, -1, false, 3, false, true, "harrowfen_1_very_hard"},
      {6, 2, -1, false, 0, false, true, "harrowfen_2_easy"},
      {8, 2, -1, false, 2, false, true, "harrowfen_X_hard"},
      {14, 2, 3, false, 1, false, true, "PELLOR_HARD"},
      {14, 2, 1, false, 0, false, true, "GRWT2_MEDIUM"},
      {15, 2, -1, false, 0, false, false, ""},
      {15, 2, -1, false, 1, false, true, "kestrix_normal"},
      {15, 2, -1, false, 2, false, true, "kestrix_insane"},
      {15, 14, -1, false, 2, false, true, "kestrix2_insane"},
      {15, 2, -1, false, 3, false, false, ""},
      {16, 2, -1, false, 1, false, true, "varrow_saga_2_lvl1"},
      {16, 2, -1, false, 4, false, true, "varrow_saga_2_lvl4"},
      {16, 2, -1, false, 7, false, true, "varrow_saga_2_lvl8"},
      {17, 2, 0, false, 2, false, true, "tw1_arcade_expert"},
      {17, 2, 1, true, 0, false, true, "tw2_story_mobile"},
      {17, 2, 2, true, 1, false, true, ""},
      {18, 2, -1, false, 0, false, true, "sth97_lvl1"},
      {18, 2, -1, false, 3, false, true, "sth97_lvl4"},
      {18, 2, -1, false, 5, false, true, "sth97_lvl4"},
      {18, 2, -1, false, 6, false, true, "sth97_lvl8"},
      {18, 2, -1, false, 7, false, true, "sth97_lvl8"},
      {18, 2, -1, false, 8, false, true, "sth97_lvl1"},
      {19, 2, -1, false, 4, false, true, "sth98_lvl4"},
      {20, 2, -1, false, 6, false, true, "qelvo_hard"},
      {20, 2, -1, false, 2, false, true, "qelvo_easy"},
      {99, 2, -1, false, 1, false, true, ""},
  };
  for (const Case& c : cases) {
    // Labels each failure with the app, the difficulty and the fast flag.
    SCOPED_TRACE("app " + std::to_string(c.app) + " d " + std::to_string(c.d) + (c.fast ? " fast" : ""));
    const auto board = SocialManager::leaderboardFor(c.app, c.title, c.sub, c.story, c.d, c.fast);
    EXPECT_EQ(board.report, c.report);
    EXPECT_EQ(board.identifier, c.id);
  }
}

class Social : public ServiceTest {
 protected:
  // The manager is a singleton, so the difficulty, the fast flag and section navigation are put
  // back for the next test.
  void TearDown() override {
    SocialManager& m = SocialManager::getInstance();
    m.setDifficulty(0);
    m.setFastMode(false);
    m.enableSectionNavigation();
    ServiceTest::TearDown();
  }
};

TEST_F(Social, ScoresGoToTheBoardOfTheDifficultyOnTheUiThread) {
  SocialManager& m = SocialManager::getInstance();
  m.setDifficulty(3);
  m.setFastMode(true);
  // The call only queues the report, so nothing reaches the service until drainUi runs the UI
  // thread's queue.
  m.reportScore(4321);
  m.setFastMode(false);  // set after the call: the queued report keeps its board
  EXPECT_TRUE(service_->scoreReports.empty()) << "queued, not sent inside the call";
  drainUi();
  ASSERT_EQ(service_->scoreReports.size(), 1u);
  // The board comes from the values at the time of the call: difficulty 3 with fast on gives
  // CN_VERYHARD_FAST, even though fast was turned off before the queue ran.
  EXPECT_EQ(service_->scoreReports[0].leaderboard, "CN_VERYHARD_FAST");
  EXPECT_EQ(service_->scoreReports[0].value, 4321);

  m.setScore(77);
  m.setDifficulty(1);
  // The form without an argument reports the score set beforehand.
  m.reportScore();
  drainUi();
  ASSERT_EQ(service_->scoreReports.size(), 2u);
  EXPECT_EQ(service_->scoreReports[1].leaderboard, "LB_MEDIUM");

  // App 15 at difficulty 0 has no board. The app id is set back to 2 before the queue runs, and
  // the count stays at 2, so the board was chosen, and refused, inside the call.
  PlatformProfile::getInstance().setAppId(15);
  m.setDifficulty(0);
  m.reportScore(5);
  PlatformProfile::getInstance().setAppId(2);
  drainUi();
  EXPECT_EQ(service_->scoreReports.size(), 2u) << "a title without a board for the difficulty reports nothing";
}

TEST_F(Social, AchievementReportsCarryTheirOwnValues) {
  SocialManager& m = SocialManager::getInstance();
  m.setAchievementId("CORVANE_004");
  m.setAchievementPercent(25);
  // Reports with the id and percent stored by the two setters.
  m.reportAchievement();
  m.setAchievementId("CORVANE_009");  // changed before the UI thread ran the first report
  m.setAchievementPercent(100);
  // The explicit arguments are used, not the stored values set just before.
  m.reportAchievement("CORVANE_010", 60);
  drainUi();
  ASSERT_EQ(service_->achievementReports.size(), 2u);
  EXPECT_EQ(service_->achievementReports[0].identifier, "CORVANE_004");
  EXPECT_EQ(service_->achievementReports[0].percentComplete, 25);
  EXPECT_EQ(service_->achievementReports[1].identifier, "CORVANE_010");
  EXPECT_EQ(service_->achievementReports[1].percentComplete, 60);
}

TEST_F(Social, TheSectionIsKeptWithNavigationOffUntilThePageCloses) {
  auto* section = new KelLayer();
  ASSERT_TRUE(section->init());
  section->setNavigationEnabled(true);
  SocialManager::getInstance().setSection(section);
  // Count 2 is the test's own reference from new plus the one the manager takes. Setting the
  // section also turns its navigation off.
  EXPECT_EQ(section->retainCount(), 2u);
  EXPECT_FALSE(section->isNavigationEnabled());
  section->retain();  // the test's own look after the manager lets go
  section->release();  // the scene lets go; the manager still holds it
  EXPECT_EQ(SocialManager::getInstance().getSection(), section);
  // Closing the page hands navigation back to the section and drops the manager's reference to it.
  wrapper().gameCenterViewControllerDidFinish();
  EXPECT_TRUE(section->isNavigationEnabled());
  EXPECT_EQ(SocialManager::getInstance().getSection(), nullptr);
  // Only the extra retain the test took is left.
  EXPECT_EQ(section->retainCount(), 1u);
  section->setNavigationEnabled(false);
  SocialManager::getInstance().enableSectionNavigation();  // again: nothing left to switch
  EXPECT_FALSE(section->isNavigationEnabled());
  // Drops the last reference.
  section->release();
}

// The desktop opener replaced by a script that adds its argument to a list, a line each.
class SocialPages : public Social {
 protected:
  // A script named xdg-open is placed first on PATH, so every page the manager opens is appended
  // to root_/opened.
  void SetUp() override {
    Social::SetUp();
    const fs::path stub = root_ / "xdg-open";
    std::ofstream(stub) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"$(dirname \"$0\")/opened\"\n";
    ASSERT_EQ(chmod(stub.c_str(), 0755), 0);
    const char* path = std::getenv("PATH");
    savedPath_ = path ? path : "";
    setenv("PATH", (root_.string() + ":" + savedPath_).c_str(), 1);
  }
  void TearDown() override {
    // PATH and both URLs are restored, because the manager outlives the fixture.
    setenv("PATH", savedPath_.c_str(), 1);
    SocialManager::getInstance().setPageUrl("");
    SocialManager::getInstance().setAppUrl("");
    Social::TearDown();
  }
  // What the opener got, in order, once there are `count` of them (or what there is after a bounded wait). The
  // opener runs on its own: a refused page is seen to stay refused when a later one reaches the list without it.
  std::vector<std::string> opened(size_t count) {
    // A 30-second deadline keeps the test from hanging when fewer pages arrive than expected.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
      std::vector<std::string> pages;
      std::istringstream in(readFile(root_ / "opened"));
      for (std::string page; std::getline(in, page);) pages.push_back(page);
      if (pages.size() >= count || std::chrono::steady_clock::now() >= deadline) return pages;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  std::string savedPath_;
};

TEST_F(SocialPages, TheAppLinkOpensThePageAndTheDeveloperPageComesFromTheSetting) {
  SocialManager& m = SocialManager::getInstance();
  // With no app URL set, the app link cannot be opened.
  EXPECT_FALSE(m.canOpenAppUrl());
  m.setPageUrl("https://example.org/corvane");
  m.setAppUrl("corvane-store://app/2");
  // The test expects the app link to open the page URL; the app URL itself never reaches the
  // opener.
  m.openAppUrl();
  EXPECT_EQ(opened(1), std::vector<std::string>{"https://example.org/corvane"});
  sg2d::SGUserDefault::sharedUserDefault()->setStringForKey(settings::kDeveloperPageUrl.name,
                                                            "https://example.org/maker");
  m.openDeveloperPage();
  EXPECT_EQ(opened(2), (std::vector<std::string>{"https://example.org/corvane", "https://example.org/maker"}));
  // Opening the developer page also replaces the stored page URL with the one from the setting.
  EXPECT_EQ(m.getPageUrl(), "https://example.org/maker");
  // A file URL is refused, and the review link opens nothing for this title. Neither appears in
  // the list that follows.
  m.setPageUrl("file:///etc/passwd");
  m.openPageUrl();
  m.openReviewPage();
  m.setPageUrl("https://example.org/after");
  m.openPageUrl();
  EXPECT_EQ(opened(3), (std::vector<std::string>{"https://example.org/corvane", "https://example.org/maker",
                                                 "https://example.org/after"}))
      << "only https pages open, and the review link is empty for this title";
}

}  // namespace
