// The local service's store and the wrapper's sign-in, caches and retries over it.
#include <sys/stat.h>

#include <cmath>

#include "SGNotificationCenter.h"
#include "service_env.h"

using namespace service_env;

namespace {

bool parses(const std::string& text, GameServiceStore* out = nullptr) {
  GameServiceStore store;
  std::string error;
  const bool ok = GameServiceStore::parse(reinterpret_cast<const uint8_t*>(text.data()), text.size(), store, &error);
  if (out) *out = store;
  return ok;
}

const std::string kHead = "corvane-game-service 1\n";

TEST(GameServiceStoreFormat, WrittenStoreReadsBackTheSame) {
  GameServiceStore store;
  store.achievements = {{"CORVANE_001", 100}, {"CORVANE_002", 33.5}, {"CORVANE_003", 0.000001}};
  store.bestScores = {{"LB_EASY", 123456789012345}, {"", -5}, {"CN_HARD_FAST", 0}};
  const std::string text = store.serialise();
  GameServiceStore back;
  ASSERT_TRUE(parses(text, &back)) << text;
  EXPECT_EQ(back.achievements, store.achievements);
  EXPECT_EQ(back.bestScores, store.bestScores);
  EXPECT_NE(text.find("score * -5\n"), std::string::npos) << "the default board is written as *";
}

TEST(GameServiceStoreFormat, RepeatedRecordsKeepTheBest) {
  GameServiceStore store;
  ASSERT_TRUE(parses(kHead + "achievement A 40\nachievement A 20\nscore B 7\nscore B 9\nscore B 8\n", &store));
  EXPECT_EQ(store.achievements.at("A"), 40);
  EXPECT_EQ(store.bestScores.at("B"), 9);
}

TEST(GameServiceStoreFormat, MalformedStoresAreRefused) {
  std::string many = kHead;
  for (std::size_t i = 0; i <= GameServiceStore::kMaxEntries; ++i) many += "score B" + std::to_string(i) + " 1\n";
  const std::pair<const char*, std::string> cases[] = {
      {"empty", ""},
      {"no header", "achievement A 1\n"},
      {"other header", "corvane-game-service 2\n"},
      {"header without newline", "corvane-game-service 1"},
      {"last line unterminated", kHead + "achievement A 1"},
      {"carriage return", kHead + "achievement A 1\r\n"},
      {"unknown record", kHead + "medal A 1\n"},
      {"two fields", kHead + "achievement A\n"},
      {"four fields", kHead + "achievement A 1 2\n"},
      {"double space", kHead + "achievement  A 1\n"},
      {"percent over 100", kHead + "achievement A 100.5\n"},
      {"negative percent", kHead + "achievement A -1\n"},
      {"exponent", kHead + "achievement A 1e2\n"},
      {"seven decimals", kHead + "achievement A 1.0000001\n"},
      {"bare dot", kHead + "achievement A 1.\n"},
      {"nan", kHead + "achievement A nan\n"},
      {"identifier with slash", kHead + "achievement ../x 1\n"},
      {"identifier non-ASCII", kHead + "achievement \xc3\xa9 1\n"},
      {"identifier too long", kHead + "achievement " + std::string(65, 'a') + " 1\n"},
      {"score overflow", kHead + "score B 9223372036854775808\n"},
      {"score sign only", kHead + "score B -\n"},
      {"score plus", kHead + "score B +5\n"},
      {"too many records", many},
      {"too large", kHead + std::string(GameServiceStore::kMaxBytes, '#')},
      {"NUL inside", kHead + std::string("achievement A\0 1\n", 17)},
  };
  for (const auto& [what, text] : cases) EXPECT_FALSE(parses(text)) << what;
  EXPECT_TRUE(parses(kHead + "achievement " + std::string(64, 'a') + " 100\nscore * -9223372036854775808\n"));
}

class LocalService : public ServiceTest {
 protected:
  std::unique_ptr<LocalGameService> fresh() {
    return std::make_unique<LocalGameService>(storePath().string(), &Achievement::catalogueDescriptions, nullptr);
  }
  static std::vector<ServiceAchievement> achievementsOf(LocalGameService& s) {
    std::vector<ServiceAchievement> out;
    s.loadAchievements([&](std::vector<ServiceAchievement> list, bool) { out = std::move(list); });
    drainUi();
    return out;
  }
  static std::vector<ServiceScore> scoresOf(LocalGameService& s) {
    std::vector<ServiceScore> out;
    s.loadBestScores([&](std::vector<ServiceScore> list, bool) { out = std::move(list); });
    drainUi();
    return out;
  }
};

TEST_F(LocalService, CompletionsRunAtTheNextFrameNeverInsideTheCall) {
  auto s = fresh();
  int calls = 0;
  bool result = false;
  s->reportAchievement("CORVANE_001", 100, [&](bool ok) { ++calls, result = ok; });
  s->reportScore("LB_EASY", 10, 0, [&](bool ok) { calls += ok ? 1 : 100; });
  bool signedIn = false;
  s->setAuthenticateHandler([&](bool ok) { signedIn = ok; });
  EXPECT_EQ(calls, 0);
  EXPECT_FALSE(signedIn);
  runQueuedUiRequests();
  EXPECT_EQ(calls, 2);
  EXPECT_TRUE(result);
  EXPECT_TRUE(signedIn);
}

TEST_F(LocalService, ReportsSurviveANewServiceAndNeverGoDown) {
  {
    auto s = fresh();
    s->reportAchievement("CORVANE_002", 50, nullptr);
    s->reportAchievement("CORVANE_002", 20, nullptr);  // lower: kept at 50
    s->reportScore("LB_HARD", 700, 0, nullptr);
    s->reportScore("LB_HARD", 300, 0, nullptr);  // lower: kept at 700
    s->reportScore("", 5, 0, nullptr);
    EXPECT_EQ(s->writeCount(), 3) << "reports that change nothing write nothing";
  }
  auto again = fresh();
  EXPECT_TRUE(again->loadError().empty());
  const auto achievements = achievementsOf(*again);
  ASSERT_EQ(achievements.size(), 1u);
  EXPECT_EQ(achievements[0].identifier, "CORVANE_002");
  EXPECT_EQ(achievements[0].percentComplete, 50);
  const auto scores = scoresOf(*again);
  ASSERT_EQ(scores.size(), 2u);
  EXPECT_EQ(scores[0].leaderboard, "");
  EXPECT_EQ(scores[0].value, 5);
  EXPECT_EQ(scores[1].leaderboard, "LB_HARD");
  EXPECT_EQ(scores[1].value, 700);
  // The file is whole and has no temporary neighbour left.
  for (const auto& entry : fs::directory_iterator(documents()))
    EXPECT_EQ(entry.path().filename().string().find(".game_service"), std::string::npos) << entry.path();
}

TEST_F(LocalService, AnUnreadableStoreIsKeptAsideAndTheServiceStartsEmpty) {
  const std::string junk = "corvane-game-service 1\nachievement CORVANE_001 500\n";
  std::ofstream(storePath(), std::ios::binary) << junk;
  auto s = fresh();
  EXPECT_NE(s->loadError().find("bad percentage"), std::string::npos) << s->loadError();
  EXPECT_EQ(readFile(storePath().string() + ".corrupt"), junk);
  EXPECT_TRUE(achievementsOf(*s).empty());
  bool ok = false;
  s->reportAchievement("CORVANE_003", 100, [&](bool r) { ok = r; });
  drainUi();
  EXPECT_TRUE(ok);
  EXPECT_EQ(readFile(storePath()), "corvane-game-service 1\nachievement CORVANE_003 100\n");
  EXPECT_EQ(readFile(storePath().string() + ".corrupt"), junk) << "the bad copy is never overwritten by a report";
}

TEST_F(LocalService, FailedReportsStoreNothing) {
  struct Case {
    const char* what;
    std::function<void(LocalGameService&, GameServiceBackend::Done)> report;
    bool inject;
  };
  const Case cases[] = {
      {"injected achievement", [](LocalGameService& s, auto d) { s.reportAchievement("CORVANE_001", 100, d); }, true},
      {"injected score", [](LocalGameService& s, auto d) { s.reportScore("LB_EASY", 9, 0, d); }, true},
      {"bad identifier", [](LocalGameService& s, auto d) { s.reportAchievement("a b", 100, d); }, false},
      {"nan percent", [](LocalGameService& s, auto d) { s.reportAchievement("A", std::nan(""), d); }, false},
      {"bad board", [](LocalGameService& s, auto d) { s.reportScore("x\ny", 1, 0, d); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto s = fresh();
    if (c.inject) s->failNextReportsForTesting(1);
    int result = -1;
    c.report(*s, [&](bool ok) { result = ok; });
    drainUi();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(s->writeCount(), 0);
    EXPECT_FALSE(fs::exists(storePath()));
  }
}

TEST_F(LocalService, AFailedWriteLeavesMemoryAsTheFileIs) {
  fs::create_directories(root_ / "dir");
  const fs::path path = root_ / "dir" / "store.txt";
  LocalGameService s(path.string(), nullptr, nullptr);
  s.reportScore("LB_EASY", 10, 0, nullptr);
  // The folder turns into a file: no write can succeed there, whoever runs the test.
  fs::remove_all(root_ / "dir");
  std::ofstream(root_ / "dir") << "x";
  bool ok = true;
  s.reportScore("LB_EASY", 20, 0, [&](bool r) { ok = r; });
  drainUi();
  EXPECT_FALSE(ok);
  EXPECT_EQ(scoresOf(s)[0].value, 10) << "the unwritten score is not kept either";
  fs::remove(root_ / "dir");
  fs::create_directories(root_ / "dir");
  s.reportScore("LB_EASY", 20, 0, [&](bool r) { ok = r; });
  drainUi();
  EXPECT_TRUE(ok);
  EXPECT_EQ(readFile(path), "corvane-game-service 1\nscore LB_EASY 20\n");
}

TEST_F(LocalService, TheStoreNeverGrowsPastWhatTheNextStartReads) {
  // Many boards run into the record limit; long identifiers with fractions run into the size limit first.
  const struct {
    const char* what;
    int reports;
    std::function<void(LocalGameService&, int, GameServiceBackend::Done)> report;
  } cases[] = {
      {"records", 1100,
       [](LocalGameService& s, int i, auto d) { s.reportScore("B" + std::to_string(i), 1, 0, d); }},
      {"bytes", 900,
       [](LocalGameService& s, int i, auto d) {
         std::string id = "A" + std::to_string(i);
         id += std::string(GameServiceStore::kMaxIdentifier - id.size(), 'x');
         s.reportAchievement(id, 12.345678, d);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(storePath());
    int accepted = 0, refused = 0;
    {
      auto s = fresh();
      for (int i = 0; i < c.reports; ++i) c.report(*s, i, [&](bool ok) { ++(ok ? accepted : refused); });
      drainUi();
      EXPECT_GT(refused, 0) << "the limit was never reached";
      EXPECT_EQ(s->writeCount(), accepted);
    }
    auto again = fresh();
    EXPECT_TRUE(again->loadError().empty()) << again->loadError();
    EXPECT_FALSE(fs::exists(storePath().string() + ".corrupt"));
    EXPECT_EQ(static_cast<int>(achievementsOf(*again).size() + scoresOf(*again).size()), accepted);
  }
}

TEST_F(LocalService, ThePlayerIsNamedByTheSettingOrTheLoginName) {
  auto s = fresh();
  EXPECT_FALSE(s->playerDisplayName().empty());
  sg2d::SGUserDefault::sharedUserDefault()->setStringForKey(LocalGameService::kPlayerNameKey,
                                                            "Ren\xc3\xa9\e[2J" + std::string(40, 'x'));
  const std::string name = s->playerDisplayName();
  EXPECT_EQ(name.rfind("Ren\xc3\xa9[2J", 0), 0u) << "control characters dropped";
  EXPECT_LE(name.size(), 32u);
  sg2d::SGUserDefault::sharedUserDefault()->setStringForKey(LocalGameService::kPlayerNameKey, "");
}

// ---------------------------------------------------------------------------------------------------------
// The wrapper over the local service.

class Observer : public sg2d::SGObject {
 public:
  void seen(sg2d::SGObject*) { ++count; }
  int count = 0;
};

class Wrapper : public ServiceTest {};

TEST_F(Wrapper, SignInLoadsCachesPostsTheNotificationAndStartsTheListener) {
  struct Transport : MatchTransport {
    void initListener() override { ++listens; }
    void showLobby() override {}
    void sendReliableData(const void*, std::size_t) override {}
    void sendUnreliableData(const void*, std::size_t) override {}
    const std::uint8_t* fetchRollbackPackets(std::size_t* n) override { return *n = 0, nullptr; }
    void disconnect(bool) override {}
    void showCustomDisconnectDialog(const char*) override {}
    void showDisconnectDialog() override {}
    void showDisconnectAlert() override {}
    void showWaitDialog() override {}
    void hideWaitDialog() override {}
    int listens = 0;
  } transport;
  installMatchTransport(&transport);
  Observer observer;
  sg2d::SGNotificationCenter::sharedNotificationCenter()->addObserver(
      &observer, notification_selector(Observer::seen), GameCenter::kEnableUiNotification, nullptr);
  {
    LocalGameService seed(storePath().string(), nullptr, nullptr);
    seed.reportAchievement("CORVANE_005", 100, nullptr);
  }
  installWrapper();
  sg2d::SGNotificationCenter::sharedNotificationCenter()->removeAllObservers(&observer);
  installMatchTransport(nullptr);

  EXPECT_TRUE(wrapper().isAuthenticated());
  EXPECT_TRUE(wrapper().isLoaded());
  EXPECT_TRUE(wrapper().isGameCenterEnabled());
  EXPECT_TRUE(wrapper().isGameCenterAvailable());
  EXPECT_EQ(observer.count, 1);
  EXPECT_EQ(transport.listens, 1);
  EXPECT_EQ(wrapper().achievementsDictionary().at("CORVANE_005"), 100);
  ASSERT_EQ(wrapper().descDictionary().size(), 15u);
  EXPECT_EQ(wrapper().descDictionary().at("CORVANE_008").title, "Medal 8");
  EXPECT_EQ(wrapper().descDictionary().at("CORVANE_008").points, 100);
}

TEST_F(Wrapper, AnIdentifierCachedCompleteIsNotSentAgain) {
  wrapper().reportAchievementIdentifier("CORVANE_001", 100);
  drainUi();
  ASSERT_EQ(service_->achievementReports.size(), 1u);
  wrapper().reportAchievementIdentifier("CORVANE_001", 100);
  wrapper().reportAchievementIdentifier("CORVANE_002", 50);
  wrapper().reportAchievementIdentifier("CORVANE_002", 100);  // not complete in the cache yet: sent
  drainUi();
  ASSERT_EQ(service_->achievementReports.size(), 3u);
  EXPECT_EQ(service_->achievementReports[1].identifier, "CORVANE_002");
  EXPECT_EQ(service_->achievementReports[2].percentComplete, 100);
}

TEST_F(Wrapper, FailedReportsAreResentAfterTheNextSignInAndLeaveTheSets) {
  service_->failNextReportsForTesting(3);
  wrapper().reportAchievementIdentifier("CORVANE_001", 100);
  wrapper().reportAchievementIdentifier("CORVANE_002", 40);  // a partial report
  wrapper().reportScoreForLeaderboardID(500, "LB_EASY");
  drainUi();
  EXPECT_EQ(wrapper().achievementsFailed(), (std::map<std::string, double>{{"CORVANE_001", 100}, {"CORVANE_002", 40}}));
  EXPECT_EQ(wrapper().scoreFailed(), (std::map<std::string, int64_t>{{"LB_EASY", 500}}));

  // Successes in between strand nothing.
  wrapper().reportAchievementIdentifier("CORVANE_003", 100);
  wrapper().reportScoreForLeaderboardID(100, "LB_HARD");
  drainUi();
  EXPECT_TRUE(wrapper().achievementReportsFailed());
  EXPECT_TRUE(wrapper().scoreReportsFailed());
  EXPECT_FALSE(fs::exists(storePath().string() + ".corrupt"));

  service_->signInAgain();
  drainUi();
  EXPECT_TRUE(wrapper().achievementsFailed().empty());
  EXPECT_TRUE(wrapper().scoreFailed().empty());

  // Sent at their own percentages, and kept across a restart.
  installWrapper();
  EXPECT_EQ(wrapper().achievementsDictionary(),
            (std::map<std::string, double>{{"CORVANE_001", 100}, {"CORVANE_002", 40}, {"CORVANE_003", 100}}));
  EXPECT_NE(readFile(storePath()).find("score LB_EASY 500\n"), std::string::npos);
}

TEST_F(Wrapper, ResendsThatFailAgainComeBackAndTheRestLeave) {
  service_->failNextReportsForTesting(2);
  wrapper().reportAchievementIdentifier("CORVANE_001", 100);
  wrapper().reportAchievementIdentifier("CORVANE_002", 100);
  drainUi();
  ASSERT_EQ(wrapper().achievementsFailed().size(), 2u);
  service_->failNextReportsForTesting(1);  // the first resend fails once more
  wrapper().authenticateGameCenter(true);  // signed in and reachable: resends straight away
  drainUi();
  EXPECT_EQ(wrapper().achievementsFailed(), (std::map<std::string, double>{{"CORVANE_001", 100}}));
  service_->signInAgain();
  drainUi();
  EXPECT_TRUE(wrapper().achievementsFailed().empty());
}

TEST_F(Wrapper, ScoresWaitAsTheBestPerBoardUntilSent) {
  service_->failNextReportsForTesting(3);
  wrapper().reportScoreForLeaderboardID(300, "LB_EASY");
  wrapper().reportScoreForLeaderboardID(200, "LB_EASY");  // a lower failure keeps the higher one waiting
  wrapper().reportScoreForLeaderboardID(900, "LB_HARD");
  drainUi();
  EXPECT_EQ(wrapper().scoreFailed(), (std::map<std::string, int64_t>{{"LB_EASY", 300}, {"LB_HARD", 900}}));
  wrapper().reportScoreForLeaderboardID(100, "LB_EASY");   // lower success: 300 still waits
  wrapper().reportScoreForLeaderboardID(1000, "LB_HARD");  // higher success: 900 has nothing to add
  drainUi();
  EXPECT_EQ(wrapper().scoreFailed(), (std::map<std::string, int64_t>{{"LB_EASY", 300}}));
  const std::size_t before = service_->scoreReports.size();
  service_->signInAgain();
  drainUi();
  EXPECT_TRUE(wrapper().scoreFailed().empty());
  service_->signInAgain();
  drainUi();
  EXPECT_EQ(service_->scoreReports.size(), before + 1) << "a sent score is not sent at every later sign-in";
  EXPECT_NE(readFile(storePath()).find("score LB_EASY 300\n"), std::string::npos);
}

TEST_F(Wrapper, ResetClearsTheCacheAndTheStoredAchievements) {
  wrapper().reportAchievementIdentifier("CORVANE_001", 100);
  drainUi();
  wrapper().resetAchievements();
  drainUi();
  EXPECT_TRUE(wrapper().achievementsDictionary().empty());
  wrapper().reportAchievementIdentifier("CORVANE_001", 100);
  drainUi();
  EXPECT_EQ(service_->achievementReports.size(), 2u) << "after a reset the identifier is sent again";
  installWrapper();
  EXPECT_EQ(wrapper().achievementsDictionary().size(), 1u);
}

}  // namespace
