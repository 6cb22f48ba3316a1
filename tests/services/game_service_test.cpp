// The local service's store and the wrapper's sign-in, caches and retries over it.
#include <sys/stat.h>

#include <chrono>
#include <cmath>

#include "SGFileKeeper.h"
#include "SGNotificationCenter.h"
#include "service_env.h"

using namespace service_env;

namespace {

// True when the text is a store in its own form; what it keeps goes to `out`, what it names to `report`.
bool salvages(const std::string& text, GameServiceStore* out = nullptr, std::string* report = nullptr) {
  GameServiceStore store;
  std::string named;
  // salvage returns true only when the text needed no repair, and it fills the store with what it
  // kept in either case. Working on locals lets callers pass null for out or report when they need
  // only the verdict.
  const bool clean =
      GameServiceStore::salvage(reinterpret_cast<const uint8_t*>(text.data()), text.size(), store, named);
  if (out) *out = store;
  if (report) *report = named;
  return clean;
}

const std::string kHead = "corvane-game-service 1\n";

// Waits for every pending save; a test looks at a file, or starts a service that reads it, only after this. It
// returns as soon as they are done; a service that goes waits two seconds at most, which a loaded machine may pass.
bool saved() { return sg2d::sgSaveEverything(std::chrono::seconds(30)); }

TEST(GameServiceStoreFormat, WrittenStoreReadsBackTheSame) {
  GameServiceStore store;
  // The tiny fraction checks that the written text keeps enough digits to read back the identical
  // double.
  store.achievements = {{"CORVANE_001", 100}, {"CORVANE_002", 33.5}, {"CORVANE_003", 0.000001}};
  // This covers a large int64, a negative value and the default board, which has an empty name.
  store.bestScores = {{"LB_EASY", 123456789012345}, {"", -5}, {"CN_HARD_FAST", 0}};
  const std::string text = store.serialise();
  GameServiceStore back;
  std::string report;
  ASSERT_TRUE(salvages(text, &back, &report)) << text << report;
  EXPECT_EQ(report, "");
  EXPECT_EQ(back.achievements, store.achievements);
  EXPECT_EQ(back.bestScores, store.bestScores);
  EXPECT_NE(text.find("score * -5\n"), std::string::npos) << "the default board is written as *";
  // Text with no bytes at all salvages clean even without a header, and it holds no records.
  EXPECT_TRUE(salvages("", &back)) << "an empty file holds nothing to lose";
  EXPECT_EQ(back.size(), 0u);
}

TEST(GameServiceStoreFormat, RepeatedRecordsKeepTheBest) {
  GameServiceStore store;
  // Duplicates keep the highest value whatever the order: A 40 then 20 keeps 40, and B 7, 9, 8
  // keeps 9.
  ASSERT_TRUE(salvages(kHead + "achievement A 40\nachievement A 20\nscore B 7\nscore B 9\nscore B 8\n", &store));
  EXPECT_EQ(store.achievements.at("A"), 40);
  EXPECT_EQ(store.bestScores.at("B"), 9);
}

// A line that does not read is dropped alone and named by its number; the records around it stay. The bad
// lines would raise A or B if they were taken.
TEST(GameServiceStoreFormat, ABadLineIsDroppedAloneAndNamed) {
  const std::pair<std::string, const char*> cases[] = {
      {"medal A 1", "unknown record"},
      {"achievement A", "expected three fields"},
      {"achievement A 99 2", "expected three fields"},
      {"achievement  A 99", "expected three fields"},
      {"", "expected three fields"},
      {"corvane-game-service 1", "expected three fields"},
      {"achievement A 100.5", "bad percentage"},
      {"achievement A -1", "bad percentage"},
      {"achievement A 1e2", "bad percentage"},
      {"achievement A 99.0000001", "bad percentage"},
      {"achievement A 99.", "bad percentage"},
      {"achievement A nan", "bad percentage"},
      {"achievement ../x 1", "bad identifier"},
      {"achievement \xc3\xa9 1", "bad identifier"},
      {"achievement " + std::string(65, 'a') + " 1", "bad identifier"},
      {std::string("achievement A\0 99", 17), "bad identifier"},
      {"score B 9223372036854775808", "bad score"},
      {"score B -", "bad score"},
      {"score B +50", "bad score"},
      {"score B xyz", "bad score"},
      {"score a/b 50", "bad leaderboard"},
      {"score  50", "bad leaderboard"},
  };
  for (const auto& [line, why] : cases) {
    SCOPED_TRACE(line);
    GameServiceStore store;
    std::string report;
    // Every bad line would raise A or B if it were read, so the expected maps show that only the
    // bad line was dropped.
    EXPECT_FALSE(salvages(kHead + "achievement A 10\n" + line + "\nscore B 7\n", &store, &report));
    EXPECT_EQ(report, std::string("line 3: ") + why);
    EXPECT_EQ(store.achievements, (std::map<std::string, double>{{"A", 10}}));
    EXPECT_EQ(store.bestScores, (std::map<std::string, int64_t>{{"B", 7}}));
  }
  // The bounds are inclusive: a 64-character identifier at exactly 100 percent and the int64
  // minimum on the default board all read clean.
  EXPECT_TRUE(salvages(kHead + "achievement " + std::string(64, 'a') + " 100\nscore * -9223372036854775808\n"));
}

TEST(GameServiceStoreFormat, AWholeFileOutOfFormKeepsWhatReads) {
  std::string many = kHead;
  for (int i = 0; i < 1030; ++i) many += "score B" + std::to_string(i) + " 1\n";
  many += "score B0 99\n";  // a record already kept still rises past the limit
  std::map<std::string, int64_t> firstBoards;
  for (int i = 0; i < 1024; ++i) firstBoards["B" + std::to_string(i)] = i == 0 ? 99 : 1;
  // No header, and so full that adding one would make it too large to read back: the last records go.
  std::string full;
  std::vector<std::string> fullIds;
  // Each line is 12 + kMaxIdentifier + 6 characters. Lines are added while one more still fits, so
  // the text itself is within kMaxBytes, but its serialised form, which adds the header, is not.
  for (int i = 0; full.size() + 82 <= GameServiceStore::kMaxBytes; ++i) {
    std::string id = "A" + std::to_string(i);
    // Padding every identifier to kMaxIdentifier gives all lines the same length, so the trimming
    // below is predictable.
    id += std::string(GameServiceStore::kMaxIdentifier - id.size(), 'x');
    full += "achievement " + id + " 12.5\n";
    fullIds.push_back(id);
  }
  ASSERT_LE(full.size(), GameServiceStore::kMaxBytes);
  GameServiceStore firstOnes;
  for (const std::string& id : fullIds) firstOnes.achievements[id] = 12.5;
  std::size_t trimmed = 0;
  // Drops identifiers from the end until the serialised store fits. That is the set salvage is
  // expected to keep, and the count of dropped records appears in its report.
  for (; firstOnes.serialise().size() > GameServiceStore::kMaxBytes; ++trimmed)
    firstOnes.achievements.erase(fullIds[fullIds.size() - 1 - trimmed]);
  const std::map<std::string, double> fullTrimmed = firstOnes.achievements;
  ASSERT_GT(trimmed, 0u) << "the case must overflow";

  struct Case {
    const char* what;
    std::string text;
    std::map<std::string, double> achievements;
    std::map<std::string, int64_t> scores;
    std::string report;
  };
  // Text under a different header or with no final newline is not rejected outright: every record
  // line that reads is still kept, and the report names the problem. Lines ending in CRLF still
  // read.
  const Case cases[] = {
      {"no header", "achievement A 10\nscore B 7\n", {{"A", 10}}, {{"B", 7}}, "no header"},
      {"other header", "corvane-game-service 2\nachievement A 10\n", {{"A", 10}}, {}, "line 1: not the header"},
      {"header without newline", "corvane-game-service 1", {}, {}, "no final newline"},
      {"last line unterminated", kHead + "achievement A 10\nscore B 7", {{"A", 10}}, {{"B", 7}}, "no final newline"},
      {"carriage returns", kHead + "achievement A 10\r\nscore B 7\r\n", {{"A", 10}}, {{"B", 7}}, "carriage returns"},
      {"too many records", many, {}, firstBoards, "from line 1026: 6 records past the limit of 1024"},
      {"too large with its header", full, fullTrimmed, {},
       "no header; " + std::to_string(trimmed) + " records past the size limit"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GameServiceStore store;
    std::string report;
    EXPECT_FALSE(salvages(c.text, &store, &report));
    EXPECT_EQ(report, c.report);
    EXPECT_EQ(store.achievements, c.achievements);
    EXPECT_EQ(store.bestScores, c.scores);
    // Whatever salvage keeps must write back within kMaxBytes, so the next start can read it
    // whole.
    EXPECT_LE(store.serialise().size(), GameServiceStore::kMaxBytes);
  }
}

TEST(GameServiceStoreFormat, TheReportStaysShortHoweverMuchIsDropped) {
  std::string text = kHead;
  for (int i = 0; i < 500; ++i) text += "medal M" + std::to_string(i) + " 1\n";
  text += "score B 7\n";
  GameServiceStore store;
  std::string report;
  EXPECT_FALSE(salvages(text, &store, &report));
  EXPECT_LE(report.size(), GameServiceStore::kMaxReport);
  // The report lists dropped lines by number from the start and, once kMaxReport would be passed,
  // ends with "; and " and a count of the rest.
  EXPECT_EQ(report.rfind("line 2: unknown record; line 3: unknown record", 0), 0u) << report;
  // Every dropped line is either named or counted.
  const std::size_t more = report.rfind("; and ");
  ASSERT_NE(more, std::string::npos) << report;
  std::size_t named = 0;
  for (std::size_t at = report.find("line "); at != std::string::npos; at = report.find("line ", at + 1)) ++named;
  EXPECT_EQ(named + std::stoul(report.substr(more + 6)), 500u) << report;
  EXPECT_EQ(store.bestScores.at("B"), 7);
}

class LocalService : public ServiceTest {
 protected:
  // No completion runner is passed, so completions wait for the UI queue. The achievement
  // catalogue supplies the descriptions.
  std::unique_ptr<LocalGameService> fresh() {
    return std::make_unique<LocalGameService>(storePath().string(), &Achievement::catalogueDescriptions, nullptr);
  }
  static std::vector<ServiceAchievement> achievementsOf(LocalGameService& s) {
    std::vector<ServiceAchievement> out;
    // The load callback runs only when the UI queue is drained, so each helper drains before
    // returning the list.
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
  // A failed score report adds 100, so any failure shows in the count of 2 expected below.
  s->reportScore("LB_EASY", 10, 0, [&](bool ok) { calls += ok ? 1 : 100; });
  bool signedIn = false;
  s->setAuthenticateHandler([&](bool ok) { signedIn = ok; });
  EXPECT_EQ(calls, 0);
  EXPECT_FALSE(signedIn);
  // Report completions and the sign-in handler run here, never inside the calls that queued them.
  runQueuedUiRequests();
  EXPECT_EQ(calls, 2);
  EXPECT_TRUE(result);
  EXPECT_TRUE(signedIn);
}

TEST_F(LocalService, ReportsSurviveANewServiceAndNeverGoDown) {
  {
    auto s = fresh();
    s->reportAchievement("CORVANE_002", 50, nullptr);
    s->reportScore("LB_HARD", 700, 0, nullptr);
    s->reportScore("", 5, 0, nullptr);
    ASSERT_TRUE(saved());
    // Captured so the lower reports that follow can be shown to trigger no further write.
    const int writes = s->writeCount();
    EXPECT_GE(writes, 1);
    s->reportAchievement("CORVANE_002", 20, nullptr);  // lower: kept at 50
    s->reportScore("LB_HARD", 300, 0, nullptr);       // lower: kept at 700
    ASSERT_TRUE(saved());
    EXPECT_EQ(s->writeCount(), writes) << "reports that change nothing write nothing";
  }
  auto again = fresh();
  EXPECT_TRUE(salvages(readFile(storePath())));
  const auto achievements = achievementsOf(*again);
  ASSERT_EQ(achievements.size(), 1u);
  EXPECT_EQ(achievements[0].identifier, "CORVANE_002");
  EXPECT_EQ(achievements[0].percentComplete, 50);
  const auto scores = scoresOf(*again);
  ASSERT_EQ(scores.size(), 2u);
  // The default board, with its empty name, sorts before LB_HARD.
  EXPECT_EQ(scores[0].leaderboard, "");
  EXPECT_EQ(scores[0].value, 5);
  EXPECT_EQ(scores[1].leaderboard, "LB_HARD");
  EXPECT_EQ(scores[1].value, 700);
  // The file is whole and has no temporary neighbour left.
  for (const auto& entry : fs::directory_iterator(documents()))
    EXPECT_EQ(entry.path().filename().string().find(".game_service"), std::string::npos) << entry.path();
}

// A damaged store keeps every record that reads: the file as it was is kept beside it under a name never
// reused, the live file is written back in its own form, and one line says what was dropped.
TEST_F(LocalService, ADamagedStoreKeepsWhatReadsAndACopyOfItself) {
  std::string many = kHead, manyKept = kHead;
  for (int i = 0; i < 1030; ++i) {
    char board[8];
    // Zero-padded names such as B0007 sort in the order they were added, so the first 1024 lines
    // are exactly the serialised store manyKept.
    std::snprintf(board, sizeof board, "B%04d", i);
    many += std::string("score ") + board + " 5\n";
    if (i < 1024) manyKept += std::string("score ") + board + " 5\n";
  }
  const struct {
    const char* what;
    std::string text;
    std::string rewritten;
    std::string named;
  } cases[] = {
      {"bad score value", kHead + "achievement CORVANE_001 40\nscore LB_EASY xyz\nscore * 1200\n",
       kHead + "achievement CORVANE_001 40\nscore * 1200\n", "line 3: bad score"},
      {"bad percentage", kHead + "achievement CORVANE_001 500\nachievement CORVANE_002 40\n",
       kHead + "achievement CORVANE_002 40\n", "line 2: bad percentage"},
      {"unknown record", kHead + "score LB_EASY 9\nmedal CORVANE_001 1\n", kHead + "score LB_EASY 9\n",
       "line 3: unknown record"},
      {"bad identifier", kHead + "achievement ../../x 100\nscore LB_EASY 9\n", kHead + "score LB_EASY 9\n",
       "line 2: bad identifier"},
      {"missing header", "achievement CORVANE_001 100\nscore * 3\n", kHead + "achievement CORVANE_001 100\nscore * 3\n",
       "no header"},
      {"no final newline", kHead + "score * 3\nachievement CORVANE_001 100",
       kHead + "achievement CORVANE_001 100\nscore * 3\n", "no final newline"},
      {"too many records", many, manyKept, "from line 1026: 6 records past the limit of 1024"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The folder is emptied between cases so the kept copy's name starts again at ".corrupt".
    for (const auto& entry : fs::directory_iterator(documents())) fs::remove(entry.path());
    const std::string live = storePath().string(), kept = live + ".corrupt";
    std::ofstream(storePath(), std::ios::binary) << c.text;
    ::testing::internal::CaptureStdout();
    auto s = fresh();
    // Creating the service starts the repair. The wait returns once the rewrite and the kept copy
    // are on disk.
    const bool mended = saved();
    const std::string log = ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(mended);
    EXPECT_FALSE(s->leavesFileAlone());
    EXPECT_EQ(readFile(kept), c.text);
    EXPECT_EQ(readFile(storePath()), c.rewritten) << "written back, with every record that read";
    const auto lines = linesNaming(log, live);
    ASSERT_EQ(lines.size(), 1u) << log;
    EXPECT_NE(lines[0].find(c.named), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find(kept), std::string::npos) << lines[0];
    // The only write so far is the rewrite of the damaged store.
    EXPECT_EQ(s->writeCount(), 1);

    // Reports go on from what was kept; a later damage is kept under the next name, the first copy stays.
    const bool room = achievementsOf(*s).size() + scoresOf(*s).size() < GameServiceStore::kMaxEntries;
    // ok starts at the opposite of the expected answer, so a completion that never runs fails the
    // check. In the full-store case the report is refused.
    bool ok = !room;
    s->reportAchievement("CORVANE_003", 100, [&](bool r) { ok = r; });
    drainUi();
    EXPECT_EQ(ok, room);
    ASSERT_TRUE(saved());
    // Appends a bad line to the now clean store, so the next service finds damage again.
    std::ofstream(storePath(), std::ios::binary | std::ios::app) << "score LB_HARD many\n";
    const std::string damagedAgain = readFile(storePath());
    auto again = fresh();
    ASSERT_TRUE(saved());
    EXPECT_EQ(readFile(kept), c.text);
    // The second damage takes the next free name, and the first copy keeps its bytes.
    EXPECT_EQ(readFile(live + ".corrupt.2"), damagedAgain);
    EXPECT_EQ(achievementsOf(*again).size(), achievementsOf(*s).size());
    EXPECT_EQ(scoresOf(*again).size(), scoresOf(*s).size());
    // 19 is the length of the appended "score LB_HARD many\n". The rewrite is the store as it was
    // before that line was added.
    EXPECT_EQ(readFile(storePath()), damagedAgain.substr(0, damagedAgain.size() - 19));
  }
}

// A report is applied to the file as it is now: what another writer put there stays, and a reset clears only
// the achievements in the file, never bringing back what memory held before.
TEST_F(LocalService, AReportChangesOnlyItsOwnRecordInTheFile) {
  auto a = fresh();
  // Two services share one file, and each merges its reports into what the other saved.
  auto b = fresh();
  a->reportAchievement("CORVANE_001", 100, nullptr);
  a->reportScore("LB_EASY", 500, 0, nullptr);
  b->reportAchievement("CORVANE_002", 30, nullptr);
  ASSERT_TRUE(saved());
  EXPECT_EQ(readFile(storePath()),
            kHead + "achievement CORVANE_001 100\nachievement CORVANE_002 30\nscore LB_EASY 500\n");
  EXPECT_EQ(achievementsOf(*b).size(), 2u) << "memory becomes what was merged";
  EXPECT_EQ(scoresOf(*b).size(), 1u);
  // b never reported LB_EASY, but after the merge its memory holds 500, so a report of 400 changes
  // nothing.
  b->reportScore("LB_EASY", 400, 0, nullptr);  // lower than what the file holds: nothing to write
  ASSERT_TRUE(saved());
  // The reset below does write, but b's only write so far is its first save.
  EXPECT_EQ(b->writeCount(), 1);
  bool ok = false;
  b->resetAchievements([&](bool r) { ok = r; });
  drainUi();
  EXPECT_TRUE(ok);
  ASSERT_TRUE(saved());
  // The reset removes a's CORVANE_001 from the file too, and the score stays.
  EXPECT_EQ(readFile(storePath()), kHead + "score LB_EASY 500\n");
  a->reportScore("LB_HARD", 7, 0, nullptr);
  ASSERT_TRUE(saved());
  // a's next save merges into the file as it is now, so CORVANE_001, which a still held in memory,
  // does not come back.
  EXPECT_EQ(readFile(storePath()), kHead + "score LB_EASY 500\nscore LB_HARD 7\n");
  // After its save a's memory matches the merged file, which has no achievements.
  EXPECT_TRUE(achievementsOf(*a).empty());
}

TEST_F(LocalService, FailedReportsStoreNothing) {
  struct Case {
    const char* what;
    std::function<void(LocalGameService&, GameServiceBackend::Done)> report;
    bool inject;
  };
  // Injected failures reach the service, while a bad identifier, a NaN percent or a board with a
  // newline is refused by validation. Either way nothing is stored.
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
    // -1 stays if the completion never runs, which is distinct from false (0).
    int result = -1;
    c.report(*s, [&](bool ok) { result = ok; });
    drainUi();
    ASSERT_TRUE(saved());
    EXPECT_EQ(result, 0);
    EXPECT_EQ(s->writeCount(), 0);
    // Nothing is written, so the store file is never even created.
    EXPECT_FALSE(fs::exists(storePath()));
  }
}

// A report that would make a store the next start cuts short is refused; so is one that another copy's
// records push past the limits when it is written, which memory alone could not tell.
TEST_F(LocalService, TheStoreNeverGrowsPastWhatTheNextStartReads) {
  using Report = std::function<void(LocalGameService&, int, GameServiceBackend::Done)>;
  // Many boards run into the record limit; long identifiers with fractions run into the size limit first.
  const Report boards = [](LocalGameService& s, int i, auto d) { s.reportScore("B" + std::to_string(i), 1, 0, d); };
  // Identifiers at full length with many decimals make each line long, so the byte limit is
  // reached before the record limit.
  const Report longIds = [](LocalGameService& s, int i, auto d) {
    std::string id = "A" + std::to_string(i);
    id += std::string(GameServiceStore::kMaxIdentifier - id.size(), 'x');
    s.reportAchievement(id, 12.345678, d);
  };
  const struct {
    const char* what;
    int copies;
    int reports;  // by each copy, of records of its own
    Report report;
  } cases[] = {
      {"records", 1, 1100, boards},
      {"bytes", 1, 900, longIds},
      {"records from two copies", 2, 600, boards},
      {"bytes from two copies", 2, 450, longIds},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(storePath());
    int accepted = 0, refused = 0;
    {
      // Neither copy saves before both have reported: each takes its reports against its own records only.
      HeldLock lock(storePath());
      ASSERT_TRUE(lock.held());
      std::vector<std::unique_ptr<LocalGameService>> copies;
      // Each copy reads the store at creation, which is empty because of the remove above.
      for (int k = 0; k < c.copies; ++k) copies.push_back(fresh());
      for (int k = 0; k < c.copies; ++k)
        for (int i = 0; i < c.reports; ++i)
          c.report(*copies[k], k * c.reports + i, [&](bool ok) { ++(ok ? accepted : refused); });
      drainUi();
      // One copy alone reaches a limit in memory. Each of two copies stays under it, and only
      // their merge goes past.
      EXPECT_EQ(refused > 0, c.copies == 1) << "one copy alone runs into the limit";
      lock.release();
      ASSERT_TRUE(saved());
    }
    std::string report;
    // Whatever was saved must salvage clean, so the next start cuts nothing short and keeps no
    // ".corrupt" copy.
    EXPECT_TRUE(salvages(readFile(storePath()), nullptr, &report)) << report;
    auto again = fresh();
    ASSERT_TRUE(saved());
    EXPECT_FALSE(fs::exists(storePath().string() + ".corrupt"));
    const int kept = static_cast<int>(achievementsOf(*again).size() + scoresOf(*again).size());
    if (c.copies == 1)
      EXPECT_EQ(kept, accepted);
    else
      EXPECT_LT(kept, accepted) << "the second copy's reports past the limits were skipped";
    bool more = true;
    // The next index names a record not reported yet. Its refusal shows the file was filled to a
    // limit, with no room left that a skipped report could have used.
    c.report(*again, c.copies * c.reports, [&](bool ok) { more = ok; });
    drainUi();
    EXPECT_FALSE(more) << "filled up to the limits: no report skipped that still fitted";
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
  // The setting is cleared so later tests get the login name again.
  sg2d::SGUserDefault::sharedUserDefault()->setStringForKey(LocalGameService::kPlayerNameKey, "");
}

// ---------------------------------------------------------------------------------------------------------
// The wrapper over the local service.

class Observer : public sg2d::SGObject {
 public:
  // Counts every notification delivered to it.
  void seen(sg2d::SGObject*) { ++count; }
  int count = 0;
};

class Wrapper : public ServiceTest {};

TEST_F(Wrapper, SignInLoadsCachesPostsTheNotificationAndStartsTheListener) {
  // A transport stub whose only behaviour is counting initListener calls.
  struct Transport : MatchTransport {
    void initListener() override { ++listens; }
    void showLobby() override {}
    void sendReliableData(const void*, std::size_t) override {}
    void sendUnreliableData(const void*, std::size_t) override {}
    // The comma expression reports zero packets and returns null.
    const std::uint8_t* fetchRollbackPackets(std::size_t* n) override { return *n = 0, nullptr; }
    void disconnect(bool) override {}
    void showCustomDisconnectDialog(const char*) override {}
    void showDisconnectDialog() override {}
    void showDisconnectAlert() override {}
    void showWaitDialog() override {}
    void hideWaitDialog() override {}
    int listens = 0;
  } transport;
  // Installed before the wrapper, so the sign-in during installWrapper can start its listener.
  installMatchTransport(&transport);
  Observer observer;
  sg2d::SGNotificationCenter::sharedNotificationCenter()->addObserver(
      &observer, notification_selector(Observer::seen), GameCenter::kEnableUiNotification, nullptr);
  {
    // The seed service saves a record before the wrapper exists, so the wrapper's first load must
    // read it from the file.
    LocalGameService seed(storePath().string(), nullptr, nullptr);
    seed.reportAchievement("CORVANE_005", 100, nullptr);
    ASSERT_TRUE(saved());
  }
  installWrapper();
  // The observer lives on the stack and must be removed from the shared center before the test
  // ends. Only the sign-in inside installWrapper is counted.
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
  // The first report is sent because the cache does not yet hold CORVANE_001 at 100.
  wrapper().reportAchievementIdentifier("CORVANE_001", 100);
  drainUi();
  ASSERT_EQ(service_->achievementReports.size(), 1u);
  // Already complete in the cache, so this repeat is not sent. The two CORVANE_002 reports are
  // sent.
  wrapper().reportAchievementIdentifier("CORVANE_001", 100);
  wrapper().reportAchievementIdentifier("CORVANE_002", 50);
  wrapper().reportAchievementIdentifier("CORVANE_002", 100);  // not complete in the cache yet: sent
  drainUi();
  ASSERT_EQ(service_->achievementReports.size(), 3u);
  EXPECT_EQ(service_->achievementReports[1].identifier, "CORVANE_002");
  EXPECT_EQ(service_->achievementReports[2].percentComplete, 100);
}

TEST_F(Wrapper, FailedReportsAreResentAfterTheNextSignInAndLeaveTheSets) {
  // The next three reports fail: the two achievements and the score.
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
  // Both failure flags stay set after the later successes.
  EXPECT_TRUE(wrapper().achievementReportsFailed());
  EXPECT_TRUE(wrapper().scoreReportsFailed());
  EXPECT_FALSE(fs::exists(storePath().string() + ".corrupt"));

  // The sign-in resends every waiting report and empties both sets as the resends succeed.
  service_->signInAgain();
  drainUi();
  EXPECT_TRUE(wrapper().achievementsFailed().empty());
  EXPECT_TRUE(wrapper().scoreFailed().empty());

  // Sent at their own percentages, and kept across a restart.
  ASSERT_TRUE(saved());
  // Reinstalling reads the store again, which shows the resends reached the file at their own
  // percentages.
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
  // Signed in and reachable, the wrapper resends at once. The first resend, CORVANE_001, fails
  // again and is the one that stays waiting.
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
  // Only LB_EASY at 300 is waiting, so the next sign-in adds exactly one score report.
  const std::size_t before = service_->scoreReports.size();
  service_->signInAgain();
  drainUi();
  EXPECT_TRUE(wrapper().scoreFailed().empty());
  service_->signInAgain();
  drainUi();
  EXPECT_EQ(service_->scoreReports.size(), before + 1) << "a sent score is not sent at every later sign-in";
  ASSERT_TRUE(saved());
  EXPECT_NE(readFile(storePath()).find("score LB_EASY 300\n"), std::string::npos);
}

TEST_F(Wrapper, ResetClearsTheCacheAndTheStoredAchievements) {
  wrapper().reportAchievementIdentifier("CORVANE_001", 100);
  drainUi();
  // The reset clears the wrapper's cache and the achievements in the store.
  wrapper().resetAchievements();
  drainUi();
  EXPECT_TRUE(wrapper().achievementsDictionary().empty());
  wrapper().reportAchievementIdentifier("CORVANE_001", 100);
  drainUi();
  EXPECT_EQ(service_->achievementReports.size(), 2u) << "after a reset the identifier is sent again";
  ASSERT_TRUE(saved());
  // After the restart only the CORVANE_001 reported after the reset is loaded.
  installWrapper();
  EXPECT_EQ(wrapper().achievementsDictionary().size(), 1u);
}

}  // namespace
