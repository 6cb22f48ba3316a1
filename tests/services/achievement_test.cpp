// The achievement list: unlocks, the last one, new marks, stored state, titles, and unlocks from a second
// thread while the UI thread reads and reports.
#include <atomic>
#include <map>
#include <random>

#include "service_env.h"

using namespace service_env;

namespace {

// Returns true when every lead byte is followed by the right number of continuation bytes of the
// form 10xxxxxx and none of them run past the end of the string.
bool validUtf8(const std::string& s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    // The number of continuation bytes comes from the lead byte's high bits: 0 for 0xxxxxxx, 1 for
    // 110xxxxx, 2 for 1110xxxx and 3 for 11110xxx. Any other lead byte, including a stray
    // continuation byte, gets 9, which the next line rejects.
    const std::size_t extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : 9;
    // For a multibyte lead, i + extra must stay below the size, and the added 1 makes the test
    // always pass for a single byte. Example: a 2-byte string starting with 0xE3 gives 0 + 2 >= 2
    // + 0, so it is rejected as cut short.
    if (extra == 9 || i + extra >= s.size() + (extra == 0)) return false;
    for (std::size_t k = 1; k <= extra; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += extra + 1;
  }
  return true;
}

// Fixture that captures every achievement report, together with the thread that ran it, so tests
// can count reports per identifier and check where they ran.
class Achievements : public ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    SocialManager::setAchievementSinkForTesting([this](const std::string& id, float percent) {
      reports.push_back({id, percent});
      reportThreads.push_back(std::this_thread::get_id());
    });
  }
  // Drains queued UI work before removing the sink, so reports the test left queued still run
  // while this fixture's sink is installed.
  void TearDown() override {
    drainUi();
    SocialManager::setAchievementSinkForTesting(nullptr);
    ServiceTest::TearDown();
  }
  std::vector<ServiceAchievement> reports;
  std::vector<std::thread::id> reportThreads;
};

// Index i has identifier CORVANE_ followed by i + 1 in three digits and numeric id 10001060 + i,
// so index 7 is CORVANE_008 and 10001067. Every target is 1, and the 15 point values sum to 500.
TEST_F(Achievements, TheListOfFifteen) {
  Achievement::buildList();
  ASSERT_EQ(Achievement::count(), 15);
  int points = 0;
  for (int i = 0; i < 15; ++i) {
    const Achievement* a = Achievement::at(i);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->getIndex(), i);
    char id[16];
    std::snprintf(id, sizeof id, "CORVANE_%03d", i + 1);
    EXPECT_EQ(a->getGameCenterId(), id);
    EXPECT_EQ(a->getNumericId(), std::to_string(10001060 + i));
    EXPECT_EQ(a->getTarget(), 1);
    EXPECT_FALSE(a->isUnlocked());
    points += a->getPoints();
  }
  EXPECT_EQ(points, 500);
  EXPECT_EQ(Achievement::at(7)->getPoints(), 100);
  // Indices outside 0..14 give nullptr rather than an entry.
  EXPECT_EQ(Achievement::at(-1), nullptr);
  EXPECT_EQ(Achievement::at(15), nullptr);
  drainUi();
  EXPECT_TRUE(reports.empty()) << "nothing unlocked, nothing reported";
}

// Unlocks indices 0..13 in order. Index 14 stays locked through each of those steps and unlocks by
// itself after the fourteenth.
TEST_F(Achievements, UnlockingAllOthersUnlocksTheLastAndEachIsReportedOnce) {
  Achievement::buildList();
  for (int i = 0; i < 14; ++i) {
    EXPECT_FALSE(Achievement::at(14)->isUnlocked()) << "after " << i;
    Achievement::unlockByIndex(i);
  }
  // None of these may add a report: -1, 15 and 1000 fall outside the list, and index 3 is already
  // unlocked.
  for (int i : {-1, 15, 1000, 3, 3}) Achievement::unlockByIndex(i);  // out of range, and a second unlock
  EXPECT_TRUE(Achievement::at(14)->isUnlocked());
  EXPECT_TRUE(Achievement::at(14)->isNew());
  EXPECT_TRUE(Achievement::anyNew());
  EXPECT_TRUE(reports.empty()) << "reports wait for the UI thread";
  drainUi();
  // Fourteen direct unlocks plus the automatic one make 15 reports, each at 100 percent with each
  // id once. The automatic unlock comes last, so its id is the final report.
  ASSERT_EQ(reports.size(), 15u);
  std::map<std::string, int> perId;
  for (const auto& r : reports) {
    ++perId[r.identifier];
    EXPECT_EQ(r.percentComplete, 100);
  }
  EXPECT_EQ(perId.size(), 15u);
  EXPECT_EQ(reports.back().identifier, "CORVANE_015");
  for (int i = 0; i < 15; ++i) {
    // Each unlock sets its bit in the flag file and stores progress 1, the target. Bit 15 has no
    // entry and stays clear.
    EXPECT_TRUE(flagFileTestBit(i, Achievement::kFlagFile)) << i;
    EXPECT_EQ(counterFileGet(i, Achievement::kProgressFile), 1) << i;
  }
  EXPECT_FALSE(flagFileTestBit(15, Achievement::kFlagFile));
  // Clearing the new marks leaves the unlocks in place.
  Achievement::clearAllNew();
  EXPECT_FALSE(Achievement::anyNew());
  EXPECT_TRUE(Achievement::at(14)->isUnlocked());
}

// A bit stored before buildList makes the entry unlocked without the new mark, and building still
// queues one report for it. A later unlock of that index adds no report.
TEST_F(Achievements, AStoredBitStartsUnlockedNotNewAndIsReportedAgain) {
  flagFileSetBit(4, Achievement::kFlagFile);
  Achievement::buildList();
  EXPECT_TRUE(Achievement::at(4)->isUnlocked());
  EXPECT_FALSE(Achievement::at(4)->isNew());
  EXPECT_FALSE(Achievement::anyNew());
  EXPECT_FALSE(Achievement::at(5)->isUnlocked());
  drainUi();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].identifier, "CORVANE_005");
  Achievement::unlockByIndex(4);
  drainUi();
  EXPECT_EQ(reports.size(), 1u);
  EXPECT_FALSE(Achievement::anyNew());
}

TEST_F(Achievements, ProgressIsStoredBelowTheTargetAndUnlocksAtIt) {
  // The last constructor argument acts as the target here: progress is capped at 5, and the entry
  // unlocks when it reaches 5.
  Achievement a(9, "CORVANE_010", "corvane_010", 10, "10001069", 0, 5);
  a.addProgress(2);
  EXPECT_EQ(counterFileGet(9, Achievement::kProgressFile), 2);
  // Negative progress is clamped to 0, and the clamped value is what gets stored.
  a.setProgress(-3);
  EXPECT_EQ(a.getProgress(), 0);
  EXPECT_EQ(counterFileGet(9, Achievement::kProgressFile), 0);
  a.addProgress(2147483647);  // no overflow: capped at the target
  EXPECT_TRUE(a.isUnlocked());
  EXPECT_EQ(a.getProgress(), 5);
  EXPECT_EQ(counterFileGet(9, Achievement::kProgressFile), 5);
  // Once the entry is unlocked, setProgress leaves progress at the target, and only the one unlock
  // is reported.
  a.setProgress(1);
  EXPECT_EQ(a.getProgress(), 5) << "an unlocked entry keeps its progress";
  drainUi();
  EXPECT_EQ(reports.size(), 1u);
}

// Languages 1, 2, 6 and 7 show up to 21 bytes whole and otherwise keep at most 17 bytes plus
// "...", dropping a character that would be split. Languages 3 and 5 keep 30 bytes uncut. Example:
// 16 a's followed by a two-byte character put that character at bytes 16 and 17, so only the 16
// a's are kept.
TEST_F(Achievements, TitlesAreCutAtCharacterBoundariesInTheLanguagesThatCut) {
  struct Case {
    int language;
    std::string title;
    std::string shown;
  };
  const std::string e = "\xc3\xa9";             // é, two bytes
  const std::string jp = "\xe3\x83\xa1";        // メ, three bytes
  const Case cases[] = {
      {1, std::string(21, 'a'), std::string(21, 'a')},
      {1, std::string(22, 'a'), std::string(17, 'a') + "..."},
      {2, std::string(16, 'a') + e + "tude finale", std::string(16, 'a') + "..."},  // é spans bytes 16-17
      {2, std::string(17, 'a') + e + "tude finale", std::string(17, 'a') + "..."},
      {6, std::string(15, 'b') + e + e + "cccccc", std::string(15, 'b') + e + "..."},
      {7, "\xc2\xa1" + std::string(15, 'x') + "\xc2\xbf" + "yyyy", "\xc2\xa1" + std::string(15, 'x') + "..."},
      {3, jp + jp + jp + jp + jp + jp + jp + jp + jp + jp, jp + jp + jp + jp + jp + jp + jp + jp + jp + jp},
      {5, std::string(30, 'd'), std::string(30, 'd')},
  };
  // SCOPED_TRACE labels each failure with the case's language and title, and every result must
  // also be well-formed UTF-8.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.language) + " " + c.title);
    const std::string shown = Achievement::shortenTitle(c.title, c.language);
    EXPECT_EQ(shown, c.shown);
    EXPECT_TRUE(validUtf8(shown));
  }
}

// The bundles written for French and Japanese supply entry 1's title once loadLanguage switches to
// them. Before any switch, the title is "Medal 2".
TEST_F(Achievements, TheTitleFollowsTheLanguage) {
  writeBundle("cn_strings_fr.xml", stringsTable({{"corvane_002", "Deuxi\xc3\xa8me m\xc3\xa9" "daille de la campagne"}}));
  writeBundle("cn_strings_jp.xml", stringsTable({{"corvane_002", "\xe4\xba\x8c\xe7\x95\xaa\xe7\x9b\xae\xe3\x81\xae"
                                                                 "\xe5\x8b\xb2\xe7\xab\xa0\xe3\x82\x92\xe6\x89\x8b"}}));
  Achievement::buildList();
  Achievement* a = Achievement::at(1);
  EXPECT_EQ(a->getTitle(), "Medal 2");
  StringsLoader::getInstance().loadLanguage(2);
  const std::string fr = a->getTitle();
  // The French title keeps its first 17 bytes, which end on a character boundary, and then adds
  // "...".
  EXPECT_EQ(fr, "Deuxi\xc3\xa8me m\xc3\xa9" "dail...");
  EXPECT_TRUE(validUtf8(fr));
  StringsLoader::getInstance().loadLanguage(3);
  // The Japanese bundle's title is 24 bytes and comes back whole.
  EXPECT_EQ(a->getTitle().size(), 24u) << "Japanese is never cut";
  // Switches the loader back to language 1, the language the test started in.
  StringsLoader::getInstance().loadLanguage(1);
}

// Unlocks from the emulation thread while the UI thread reads the entries and runs the queued reports.
TEST_F(Achievements, UnlocksFromASecondThreadStayConsistentAndReportOnce) {
  Achievement::buildList();
  std::atomic<bool> done{false};
  // The emulation thread unlocks each of indices 0..13 three times in a shuffled order, and the
  // fixed seed keeps that order the same on every run. Index 14 is left to unlock by itself.
  std::thread emulation([&] {
    std::mt19937 random(7);
    std::vector<int> order;
    for (int round = 0; round < 3; ++round)
      for (int i = 0; i < 14; ++i) order.push_back(i);
    std::shuffle(order.begin(), order.end(), random);
    for (int i : order) {
      Achievement::unlockByIndex(i);
      std::this_thread::yield();
    }
    done = true;
  });
  int reads = 0;
  while (!done) {
    // Runs the reports queued so far on this thread, interleaved with the other thread's unlocks.
    runQueuedUiRequests();
    // The last entry is read first: once it is unlocked, every other entry already was.
    const bool last = Achievement::at(14)->isUnlocked();
    int unlocked = 0;
    for (int i = 0; i < 14; ++i) {
      Achievement* a = Achievement::at(i);
      // New only ever goes with unlocked.
      const bool isNew = a->isNew();
      if (isNew) {
        EXPECT_TRUE(a->isUnlocked());
      }
      unlocked += a->isUnlocked();
      EXPECT_FALSE(a->getTitle().empty());
    }
    // An unlock is never undone, so once the last entry was seen unlocked before the loop, the
    // count here must be 14.
    if (last) {
      EXPECT_EQ(unlocked, 14);
    }
    // The result is unused; the call only exercises anyNew while unlocks are still going on.
    Achievement::anyNew();
    ++reads;
  }
  emulation.join();
  // Runs the reports still queued after the last unlock, so all 15 are counted below.
  drainUi();
  EXPECT_GT(reads, 0);
  std::map<std::string, int> perId;
  for (const auto& r : reports) ++perId[r.identifier];
  EXPECT_EQ(perId.size(), 15u);
  // Each of the 15 identifiers must be reported exactly once, even though 0..13 were each unlocked
  // three times, and every report must have run on this test's own thread.
  for (const auto& [id, n] : perId) EXPECT_EQ(n, 1) << id;
  for (const auto& t : reportThreads) EXPECT_EQ(t, std::this_thread::get_id()) << "reports run on the UI thread";
  for (int i = 0; i < 15; ++i) {
    EXPECT_TRUE(Achievement::at(i)->isUnlocked());
    // Nothing cleared the new marks, so every entry is still new.
    EXPECT_TRUE(Achievement::at(i)->isNew());
    EXPECT_TRUE(flagFileTestBit(i, Achievement::kFlagFile));
  }
}

}  // namespace
