// The online screens on the headless GL target: the Game Center section's two-step entries and keys, the
// achievements and high-score screen's score text, report, pages and back flow, the factory rows the online
// screens install, and the microblog section's switch and sign-out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AchievementsScreen.h"
#include "AppBridge.h"
#include "CredentialStore.h"
#include "GameCenterPage.h"
#include "GameCenterSection.h"
#include "HFTwitterScenes.h"
#include "InGameScenes.h"
#include "KeyBindings.h"
#include "KelMenu.h"
#include "MicroblogAccount.h"
#include "NetplaySession.h"
#include "OnlineScenes.h"
#include "SGFileKeeper.h"
#include "SGLabelTTF.h"
#include "StringsLoader.h"
#include "online_test_support.h"
#include "platform_profile.h"
#include "save_data.h"

namespace {

using online_test::OnlineGLTest;
using sg2d::SGScene;

// Resolves a string key to the text the screen actually shows, so label checks compare against the
// loaded wording rather than the key itself.
std::string text(const char* key) { return StringsLoader::getInstance().getString(key); }

// Gives the keyboard key bound to player 0's control bit; at() throws if that control has no
// binding, so a missing binding fails the test instead of quietly pressing some other key.
int keyFor(int bit) { return KeyBindings::getInstance().currentBindings(0, KeyBindings::kKindKeyboard).at(bit); }

// ---- Game Center section ------------------------------------------------------------------------------

class GameCenterSectionTest : public OnlineGLTest {};

// Two taps on the same entry: the first only selects and arms it, and the second presents the
// achievements page, whose header colour is then read back from the screen.
TEST_F(GameCenterSectionTest, TwoTapsOnTrophiesOpenTheAchievementsPage) {
  auto* section = show<GameCenterSection>(GameCenterSection::scene());
  ASSERT_NE(section, nullptr);
  KelMenuItemLabel* achievements = section->entries().entry(GameCenterEntries::kAchievements);
  KelMenuItemLabel* leaderboards = section->entries().entry(GameCenterEntries::kLeaderboards);
  // Where the page's header will stand: the section's own picture there now.
  GameCenter& wrapper = GameCenter::sharedInstance();
  // Sampled before any tap, at the top centre, so the header colour seen later is shown to come
  // from the page and not from the section's own picture.
  const frontend_test::Pixel before = at(width() / 2, height() - 8);

  tapItem(section->menu(), achievements);
  settle();
  EXPECT_EQ(section->entries().position(), GameCenterEntries::kAchievements);
  EXPECT_TRUE(section->entries().armed(GameCenterEntries::kAchievements));
  EXPECT_STREQ(static_cast<sg2d::SGLabelTTF*>(section->entries().description())->getString(),
               text("desc_achievement_button").c_str());
  EXPECT_TRUE(achievements->getColor() == sg2d::Color3B(255, 255, 255));
  EXPECT_TRUE(leaderboards->getColor() == GameCenterSection::kEntryColour);
  EXPECT_FALSE(wrapper.isViewPresented()) << "the first tap only selects";
  EXPECT_EQ(director->getRunningScene(), static_cast<SGScene*>(section->getParent()));

  // The entry is armed now, so this second tap on it presents the page instead of selecting again.
  tapItem(section->menu(), achievements);
  settle();
  ASSERT_TRUE(wrapper.isViewPresented());
  auto* page = dynamic_cast<GameCenterPage*>(director->getRunningScene());
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->viewState(), GameCenter::kViewStateAchievements);
  const sg2d::SGRect header = page->headerRect();
  // The middle of the page's header rectangle, read in screen pixels.
  const auto shown = at(int(header.origin.x + header.size.width / 2), int(header.origin.y + header.size.height / 2));
  EXPECT_TRUE(frontend_test::sameColour(shown, GameCenterPage::kHeader.r, GameCenterPage::kHeader.g,
                                        GameCenterPage::kHeader.b));
  // Without this, the header check above could pass on a colour the section already drew there.
  EXPECT_FALSE(frontend_test::sameColour(before, GameCenterPage::kHeader.r, GameCenterPage::kHeader.g,
                                         GameCenterPage::kHeader.b));
  // The flags stay as they were: a further tap opens it again at once.
  EXPECT_TRUE(section->entries().armed(GameCenterEntries::kAchievements));
}

// Each tap lands on an entry other than the one selected, so each only moves the selection; the
// last tap returns to achievements but does not open it, because leaderboards was selected just
// before.
TEST_F(GameCenterSectionTest, ATapOnEachEntryInTurnOnlyMovesTheSelection) {
  auto* section = show<GameCenterSection>(GameCenterSection::scene());
  ASSERT_NE(section, nullptr);
  tapItem(section->menu(), section->entries().entry(GameCenterEntries::kAchievements));
  tapItem(section->menu(), section->entries().entry(GameCenterEntries::kLeaderboards));
  tapItem(section->menu(), section->entries().entry(GameCenterEntries::kAchievements));
  settle();
  EXPECT_FALSE(GameCenter::sharedInstance().isViewPresented());
  EXPECT_EQ(section->entries().position(), GameCenterEntries::kAchievements);
}

// Each case starts on a freshly shown section with nothing selected. From the table: down goes
// first to achievements and up first to leaderboards, both wrap between the two entries, and
// select opens only the selected entry.
TEST_F(GameCenterSectionTest, KeySequencesSelectAndOpen) {
  const int up = keyFor(KeyBindings::kUp), down = keyFor(KeyBindings::kDown), select = keyFor(KeyBindings::kA);
  struct Case {
    const char* name;
    std::vector<int> keys;
    int position;
    int openedPage;  // -1: none
  };
  const Case cases[] = {
      {"down", {down}, GameCenterEntries::kAchievements, -1},
      {"down down", {down, down}, GameCenterEntries::kLeaderboards, -1},
      {"down down down", {down, down, down}, GameCenterEntries::kAchievements, -1},
      {"up", {up}, GameCenterEntries::kLeaderboards, -1},
      {"up up", {up, up}, GameCenterEntries::kAchievements, -1},
      {"activate with nothing selected", {select}, GameCenterEntries::kNone, -1},
      {"down activate", {down, select}, GameCenterEntries::kAchievements, GameCenter::kViewStateAchievements},
      {"up activate", {up, select}, GameCenterEntries::kLeaderboards, GameCenter::kViewStateLeaderboards},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* section = show<GameCenterSection>(GameCenterSection::scene());
    ASSERT_NE(section, nullptr);
    ASSERT_TRUE(section->isNavigationEnabled());
    // Keys go in the order listed; for "down activate", down selects achievements and select then
    // opens its page.
    for (int key : c.keys) pressKey(key);
    settle();
    EXPECT_EQ(section->entries().position(), c.position);
    // A selected entry is drawn white; it stays armed unless select has just opened its page.
    for (int p : {GameCenterEntries::kAchievements, GameCenterEntries::kLeaderboards}) {
      const bool selected = p == c.position;
      EXPECT_EQ(section->entries().entry(p)->getColor() == sg2d::Color3B(255, 255, 255), selected) << p;
      // Opening disarms the opened entry.
      EXPECT_EQ(section->entries().armed(p), selected && c.openedPage < 0) << p;
    }
    GameCenter& wrapper = GameCenter::sharedInstance();
    EXPECT_EQ(wrapper.isViewPresented(), c.openedPage >= 0);
    if (c.openedPage >= 0) {
      EXPECT_EQ(wrapper.viewState(), c.openedPage);
      // Closing the page here lets the next case start with no view presented.
      wrapper.dismissModalView();
      settle();
    }
  }
}

TEST_F(GameCenterSectionTest, BackLeadsToTheMainMenuThroughTheFactory) {
  // The fixture's main menu must be installed for back to have somewhere to go; the test at 550
  // covers the case without one.
  SGScene* menu = installMainMenu();
  userDefaultsSetBool("isFirstLaunch", true);
  // Registers the online scenes with the factory, so kSceneGameCenter resolves to the section
  // below.
  OnlineScenes::install();
  // The section is reached by its id, as the main menu opens it.
  auto* section = show<GameCenterSection>(SceneFactory::createScene(kSceneGameCenter));
  ASSERT_NE(section, nullptr);
  pressKey(keyFor(KeyBindings::kPause));  // the back key
  settle();
  // Back replaces the section with the installed menu, builds it once, and clears the first-launch
  // flag set just before.
  EXPECT_EQ(director->getRunningScene(), menu);
  EXPECT_EQ(mainMenus_, 1);
  EXPECT_FALSE(userDefaultsGetBool("isFirstLaunch"));
  // OnlineScenes::install also sets the in-game achievements screen (see the test at 804);
  // clearing it keeps later tests from finding it already set.
  InGameScenes::setAchievementsScreen(nullptr);
}

// With no main menu installed, going back leaves the running scene in place and keeps the
// section's menu.
TEST_F(GameCenterSectionTest, WithoutAMainMenuBackStays) {
  auto* section = show<GameCenterSection>(GameCenterSection::scene());
  ASSERT_NE(section, nullptr);
  SGScene* before = director->getRunningScene();
  section->goBack();
  settle();
  EXPECT_EQ(director->getRunningScene(), before);
  EXPECT_NE(section->menu(), nullptr) << "nothing was taken down";
}

TEST_F(GameCenterSectionTest, TheFamilySectionSelectsAgainAfterOpeningByTouch) {
  auto* section = show<HFGameCenterSection>(HFGameCenterSection::scene());
  ASSERT_NE(section, nullptr);
  KelMenuItemLabel* achievements = section->entries().entry(GameCenterEntries::kAchievements);
  tapItem(section->menu(), achievements);
  tapItem(section->menu(), achievements);
  settle();
  GameCenter& wrapper = GameCenter::sharedInstance();
  ASSERT_TRUE(wrapper.isViewPresented());
  EXPECT_FALSE(section->entries().armed(GameCenterEntries::kAchievements));
  EXPECT_TRUE(achievements->getColor() == HFGameCenterSection::kFamilyColour);
  wrapper.dismissModalView();
  settle();
  tapItem(section->menu(), achievements);
  settle();
  EXPECT_FALSE(wrapper.isViewPresented()) << "the family's section selects again first";
  EXPECT_TRUE(section->entries().armed(GameCenterEntries::kAchievements));
}

// ---- Achievements and high-score screen ---------------------------------------------------------------

class AchievementsScreenTest : public OnlineGLTest {
 protected:
  // Resets the three defaults the screen reads at open, so each test chooses score or list mode
  // only through its own settings; it returns early if the base setup skipped or failed.
  void SetUp() override {
    OnlineGLTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    userDefaultsSetBool("isNewHighScore", false);
    userDefaultsSetInt("newHighScore", 0);
    userDefaultsSetBool("cheatedLeaderBoards", false);
  }
  void TearDown() override {
    // The score test changes the session difficulty through sendDifficulty; -1 is set back so
    // later tests do not inherit it.
    NetplaySession::getInstance()->sendDifficulty(-1);
    OnlineGLTest::TearDown();
  }
  AchievementsScreen* open() { return show<AchievementsScreen>(AchievementsScreen::scene()); }
  static std::string shown(sg2d::SGLabelTTF* label) { return label != nullptr ? label->getString() : "(none)"; }
  // Flushes pending saves, then parses the local service's store file with salvage. It returns -1
  // when the bytes cannot be salvaged or the board has no entry, and it looks up "*" for an empty
  // board name.
  int64_t bestScore(const std::string& board) {
    // Reports are saved on the file keeper's thread.
    EXPECT_TRUE(sg2d::sgSaveEverything(std::chrono::seconds(30)));
    GameServiceStore store;
    const std::string bytes = readBytes(service_->storePath());
    std::string damage;
    if (!GameServiceStore::salvage(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), store, damage))
      return -1;
    const auto it = store.bestScores.find(board.empty() ? "*" : board);
    return it == store.bestScores.end() ? -1 : it->second;
  }
  // Reads the whole file in 4096-byte chunks. A missing file gives an empty string, which salvage
  // then receives as zero bytes.
  static std::string readBytes(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return {};
    std::string out;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out.append(buffer, n);
    std::fclose(f);
    return out;
  }
};

// Only the first uppercase X is replaced and everything else is copied literally, so percent signs
// are never read as a format. For example, "X and X" with 3 gives "3 and X", "xX" with 0 gives
// "x0", and -40 keeps its sign.
TEST(AchievementsScoreText, TheFirstXBecomesTheScore) {
  struct Case {
    const char* text;
    int score;
    const char* shown;
  };
  const Case cases[] = {
      {"Score: X", 1234, "Score: 1234"},
      {"Score", 1234, "Score"},                      // no X: unchanged
      {"100% of X %d%s%n", 7, "100% of 7 %d%s%n"},  // never a format
      {"X and X", 3, "3 and X"},
      {"xX", 0, "x0"},
      {"", 5, ""},
      {"X", -40, "-40"},
  };
  for (const Case& c : cases) EXPECT_EQ(AchievementsScreen::scoreText(c.text, c.score), c.shown) << c.text;
}

// A cheated score goes to the board built with (true, difficulty, true) and a plain one to (false,
// difficulty, false). The opposite board's best score is read before the screen opens and must be
// the same afterwards. For example, {true, 3, 7800} puts 7800 on the fast board for difficulty 3
// and leaves the plain board as it was.
TEST_F(AchievementsScreenTest, HighScoreModeShowsTheScoreAndReportsItToTheBoardOfItsKind) {
  struct Case {
    bool cheated;
    int difficulty;
    int score;
  };
  const Case cases[] = {{false, 0, 1200}, {true, 0, 3400}, {false, 2, 5600}, {true, 3, 7800}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.cheated) + " " + std::to_string(c.difficulty));
    userDefaultsSetBool("isNewHighScore", true);
    userDefaultsSetInt("newHighScore", c.score);
    userDefaultsSetBool("cheatedLeaderBoards", c.cheated);
    NetplaySession::getInstance()->sendDifficulty(c.difficulty);
    // This reads the board of the opposite kind, before opening the screen can report anything.
    const int64_t otherBefore =
        bestScore(SocialManager::leaderboardFor(2, 2, -1, !c.cheated, c.difficulty, !c.cheated).identifier);
    AchievementsScreen* screen = open();
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(screen->isHighScoreMode());
    EXPECT_FALSE(screen->isListMode());
    EXPECT_EQ(shown(screen->scoreLabel()), AchievementsScreen::scoreText(text("score"), c.score));
    EXPECT_NE(shown(screen->scoreLabel()).find(std::to_string(c.score)), std::string::npos);
    // Lets the screen make its report before the store is read back.
    settle();
    const auto plain = SocialManager::leaderboardFor(2, 2, -1, false, c.difficulty, false);
    const auto fast = SocialManager::leaderboardFor(2, 2, -1, true, c.difficulty, true);
    // If the two boards shared an identifier, the two checks below could not tell which one got
    // the report.
    ASSERT_NE(plain.identifier, fast.identifier);
    EXPECT_EQ(bestScore(c.cheated ? fast.identifier : plain.identifier), c.score);
    EXPECT_EQ(bestScore(c.cheated ? plain.identifier : fast.identifier), otherBefore);
  }
}

// A high score with a new achievement takes two backs, score then list then menu; every other case
// goes to the menu in one. Leaving the score clears isNewHighScore but keeps achievements new for
// the list, and reaching the menu clears every new flag and sets isFirstLaunch.
TEST_F(AchievementsScreenTest, BackGoesFromTheScoreToTheListToTheMenuClearingTheNewFlags) {
  struct Case {
    const char* name;
    bool highScore;
    int newAchievement;                // -1: none
    std::vector<const char*> screens;  // after each back: "list", "menu"
  };
  const Case cases[] = {
      {"score and achievements", true, 4, {"list", "menu"}},
      {"score only", true, -1, {"menu"}},
      {"achievements only", false, 5, {"menu"}},
      {"neither", false, -1, {"menu"}},
  };
  // Installed once; every case's final back must land on this same scene.
  SGScene* menu = installMainMenu();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears new flags left by the previous case, so only this case's unlock counts.
    Achievement::clearAllNew();
    if (c.newAchievement >= 0) Achievement::unlockByIndex(c.newAchievement);
    userDefaultsSetBool("isNewHighScore", c.highScore);
    userDefaultsSetInt("newHighScore", 900);
    userDefaultsSetBool("isFirstLaunch", false);
    AchievementsScreen* screen = open();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->isHighScoreMode(), c.highScore);
    EXPECT_EQ(screen->isListMode(), !c.highScore && c.newAchievement >= 0);
    for (const char* next : c.screens) {
      pressKey(keyFor(KeyBindings::kPause));
      settle();
      if (std::string(next) == "list") {
        // Back from the score shows a different AchievementsScreen in list mode, so the running
        // one is fetched again.
        screen = running<AchievementsScreen>();
        ASSERT_NE(screen, nullptr);
        EXPECT_TRUE(screen->isListMode());
        EXPECT_FALSE(userDefaultsGetBool("isNewHighScore"));
        EXPECT_TRUE(Achievement::anyNew()) << "still shown as new in the list";
      } else {
        EXPECT_EQ(director->getRunningScene(), menu);
      }
    }
    EXPECT_FALSE(userDefaultsGetBool("isNewHighScore"));
    EXPECT_FALSE(Achievement::anyNew());
    EXPECT_TRUE(userDefaultsGetBool("isFirstLaunch"));
  }
}

// With no main menu installed, back from the list keeps the same screen object and leaves the
// achievements new.
TEST_F(AchievementsScreenTest, WithoutAMainMenuBackStaysAndKeepsTheNewFlags) {
  Achievement::unlockByIndex(2);
  AchievementsScreen* screen = open();
  ASSERT_NE(screen, nullptr);
  ASSERT_TRUE(screen->isListMode());
  screen->goBack();
  settle();
  EXPECT_EQ(running<AchievementsScreen>(), screen);
  EXPECT_TRUE(Achievement::anyNew());
}

// With achievements 0 and 7 new, the list has three pages, and page p starts at index p × 5. Right
// on the last page and left on the first page both stay put, and the label keeps its trailing
// space. New rows are drawn in blue at full opacity, the others in white at 150.
TEST_F(AchievementsScreenTest, PagesOfFiveWithTheirLabelsAndButtons) {
  Achievement::unlockByIndex(0);
  Achievement::unlockByIndex(7);
  AchievementsScreen* screen = open();
  ASSERT_NE(screen, nullptr);
  ASSERT_TRUE(screen->isListMode());
  EXPECT_EQ(AchievementsScreen::pageCount(), 3);
  const int right = keyFor(KeyBindings::kRight), left = keyFor(KeyBindings::kLeft);
  struct Step {
    int key;  // 0: none
    const char* label;
    bool previousShown, nextShown;
    int firstIndex;
  };
  const Step steps[] = {
      {0, "1 / 3 ", false, true, 0},    {right, "2 / 3 ", true, true, 5}, {right, "3 / 3 ", true, false, 10},
      {right, "3 / 3 ", true, false, 10}, {left, "2 / 3 ", true, true, 5}, {left, "1 / 3 ", false, true, 0},
      {left, "1 / 3 ", false, true, 0},
  };
  const auto [newColour, otherColour] = std::pair{sg2d::Color3B(0, 179, 255), sg2d::Color3B(255, 255, 255)};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.label);
    if (s.key != 0) pressKey(s.key);
    settle(1);
    EXPECT_EQ(shown(screen->pageLabel()), s.label);
    EXPECT_EQ(screen->previousButton()->isVisible(), s.previousShown);
    EXPECT_EQ(screen->nextButton()->isVisible(), s.nextShown);
    for (int row = 0; row < AchievementsScreen::kRowsPerPage; ++row) {
      Achievement* a = Achievement::at(s.firstIndex + row);
      ASSERT_NE(a, nullptr);
      EXPECT_EQ(shown(screen->titleLabel(row)), a->getTitle()) << row;
      EXPECT_EQ(shown(screen->pointsLabel(row)), std::to_string(a->getPoints()) + " pts") << row;
      const bool isNew = a->getIndex() == 0 || a->getIndex() == 7;
      EXPECT_EQ(int(screen->titleLabel(row)->getOpacity()), isNew ? 255 : 150) << row;
      EXPECT_TRUE(screen->titleLabel(row)->getColor() == (isNew ? newColour : otherColour)) << row;
    }
  }
}

// The list is emptied under an open screen. Paging either way stays on page 0, the label becomes
// "1 / 1 ", the rows go blank and both buttons hide; buildList restores the list for later tests.
TEST_F(AchievementsScreenTest, AnEmptyListKeepsPageOneWithEmptyRows) {
  Achievement::unlockByIndex(1);
  AchievementsScreen* screen = open();
  ASSERT_NE(screen, nullptr);
  ASSERT_TRUE(screen->isListMode());
  Achievement::clearList();  // the list goes away under the screen
  screen->nextPage();
  EXPECT_EQ(screen->currentPage(), 0);
  EXPECT_EQ(shown(screen->pageLabel()), "1 / 1 ");
  screen->previousPage();
  EXPECT_EQ(screen->currentPage(), 0);
  for (int row = 0; row < AchievementsScreen::kRowsPerPage; ++row) {
    EXPECT_EQ(shown(screen->titleLabel(row)), "");
    EXPECT_EQ(shown(screen->pointsLabel(row)), "");
  }
  EXPECT_FALSE(screen->nextButton()->isVisible());
  EXPECT_FALSE(screen->previousButton()->isVisible());
  Achievement::buildList();
}

TEST_F(AchievementsScreenTest, LeftAndRightDoNothingOnTheScoreAndOnAnEmptyScreen) {
  // A new achievement would normally open the list; both cases here avoid list mode, so paging
  // keys have nothing to page.
  Achievement::unlockByIndex(9);  // a list would follow
  struct Case {
    const char* name;
    bool highScore;
  };
  for (const Case& c : {Case{"score", true}, Case{"neither", false}}) {
    SCOPED_TRACE(c.name);
    // Clearing the new flag on achievement 9 leaves the screen in neither score nor list mode.
    if (!c.highScore) Achievement::clearAllNew();
    userDefaultsSetBool("isNewHighScore", c.highScore);
    AchievementsScreen* screen = open();
    ASSERT_NE(screen, nullptr);
    EXPECT_FALSE(screen->isListMode());
    for (int key : {keyFor(KeyBindings::kRight), keyFor(KeyBindings::kRight), keyFor(KeyBindings::kLeft)})
      pressKey(key);
    settle();
    // Left and right neither page nor leave: the same screen stays on page 0 and no page label
    // exists.
    EXPECT_EQ(running<AchievementsScreen>(), screen);
    EXPECT_EQ(screen->currentPage(), 0);
    EXPECT_EQ(screen->pageLabel(), nullptr);
    EXPECT_EQ(screen->isHighScoreMode(), c.highScore);
  }
}

// createAchievementsScreen gives nothing until OnlineScenes::install registers the screen. After
// that, with isNewHighScore set, it builds a scene whose layer is a score-mode AchievementsScreen,
// and the factory also builds the Game Center section by its id.
TEST_F(AchievementsScreenTest, TheInGameScenesReachTheScreenOnceInstalled) {
  InGameScenes::setAchievementsScreen(nullptr);
  EXPECT_EQ(InGameScenes::createAchievementsScreen(), nullptr);
  OnlineScenes::install();
  userDefaultsSetBool("isNewHighScore", true);
  SGScene* s = InGameScenes::createAchievementsScreen();
  ASSERT_NE(s, nullptr);
  auto* screen = layerOf<AchievementsScreen>(s);
  ASSERT_NE(screen, nullptr);
  EXPECT_TRUE(screen->isHighScoreMode());
  ASSERT_NE(SceneFactory::createScene(kSceneGameCenter), nullptr);
  EXPECT_NE(layerOf<GameCenterSection>(SceneFactory::createScene(kSceneGameCenter)), nullptr);
  InGameScenes::setAchievementsScreen(nullptr);
}

}  // namespace
