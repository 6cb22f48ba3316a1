// The sibling family's replay list in the real application: fixture folders of recordings in Documents, the
// slots read back, removal driven through the list's own buttons.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "AppBridge.h"
#include "EmuCommands.h"
#include "HFRecord.h"
#include "HFReplayScene.h"
#include "ReplayRecord.h"
#include "SGLabelTTF.h"
#include "SGMenuItem.h"
#include "StringsLoader.h"
#include "app_paths.h"
#include "hf_mission_count.h"
#include "menu_flow_support.h"
#include "menus_test_support.h"
#include "settings_keys.h"

namespace {

using corvane::apptest::AppHarness;
namespace fs = std::filesystem;

void put(std::vector<uint8_t>& out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(uint8_t(value >> (8 * i)));
}

// A recording as the recorder writes it, without inputs or start state (the list reads the header only).
void writeRecording(const std::string& name, int64_t creationTime, int stage, int difficulty) {
  std::vector<uint8_t> bytes;
  put(bytes, 1, 4);           // version
  put(bytes, 0, 4);           // input bytes
  put(bytes, 0, 4);           // frames
  put(bytes, uint32_t(stage), 4);
  put(bytes, uint32_t(difficulty), 4);
  put(bytes, 0, 4);           // game mode
  put(bytes, 0, 4);           // player-2 flag and padding
  put(bytes, uint64_t(creationTime), 8);
  put(bytes, 0, 4);           // state size
  put(bytes, 0, 4);
  std::ofstream(documentsFilePath(name), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                                  std::streamsize(bytes.size()));
}

// Every text the slot item shows.
std::vector<std::string> slotTexts(sg2d::SGNode* item) {
  std::vector<std::string> texts;
  sg2d::SGArray* children = item->getChildren();
  for (unsigned i = 0; children != nullptr && i < children->count(); ++i)
    if (auto* label = dynamic_cast<sg2d::SGLabelTTF*>(static_cast<sg2d::SGNode*>(children->objectAtIndex(i))))
      texts.push_back(label->getString());
  return texts;
}

bool shows(sg2d::SGNode* item, const std::string& key) {
  const std::string wanted = StringsLoader::getInstance().getString(key);
  for (const std::string& t : slotTexts(item))
    if (t == wanted) return true;
  return false;
}

TEST(RecordNames, SortedByNumberKeepingTheirNames) {
  // "999.rec" comes before the long names by number, after them by letters.
  const std::vector<std::string> names{"202401010930.rec", "0001.rec", "12.rec", "notes.rec", "1e5.rec", "999.rec",
                                       "202301010930.rec", "../x.rec", "7.REC", ".rec", "3.rec.bak"};
  EXPECT_EQ(HFRecord::sortReplayNames(names),
            (std::vector<std::string>{"0001.rec", "12.rec", "999.rec", "202301010930.rec", "202401010930.rec"}));
}

// The header is outside input: only a stage of the build's missions names a picture, and no stage overflows.
TEST(RecordSlotItem, OnlyAStageOfTheMissionsHasAPicture) {
  const struct {
    int stage;
    std::string picture;
  } cases[] = {{0, "hf_vignette_mission1"},
               {kHFMissionCount - 1, "hf_vignette_mission" + std::to_string(kHFMissionCount)},
               {kHFMissionCount, ""},
               {-1, ""},
               {INT_MAX, ""},
               {INT_MIN, ""}};
  for (const auto& c : cases) EXPECT_EQ(RecordSlotItem::stagePicture(c.stage), c.picture) << c.stage;
}

class RecordList : public menutest::AppTest {
 protected:
  // The list opened once the fixture is written by `fill` into the application's Documents.
  HFRecord* open(const std::function<void()>& fill) {
    started_ = menutest::startApp(harness_, [fill] {
      if (!menutest::bootTitle()) return static_cast<sg2d::SGScene*>(nullptr);
      fill();
      return HFRecord::scene();
    });
    if (!started_) return nullptr;
    HFRecord* list = nullptr;
    menutest::stepUntil(harness_, [&] { return (list = menutest::runningLayer<HFRecord>()) != nullptr; });
    return list;
  }
};

TEST_F(RecordList, TwentyFiveRecordingsShowTheTwentyOldest) {
  const int64_t base = 1700000000;
  HFRecord* list = open([base] {
    // Written newest first, so the folder's order is not the answer.
    for (int i = 24; i >= 0; --i) writeRecording(ReplayRecord::fileNameFor(base + i * 3600), base + i * 3600, i % 3, i % 4);
  });
  if (!started_) GTEST_SKIP() << "no GL";
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->names().size(), 25u);
  for (int i = 0; i < HFRecord::kSlotCount; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(list->names()[i], ReplayRecord::fileNameFor(base + i * 3600));
    EXPECT_EQ(list->slotData(i).empty, 0);
    EXPECT_FALSE(list->slotData(i).damaged);
    EXPECT_EQ(list->slotData(i).creationTime, base + i * 3600);
    EXPECT_EQ(list->slotData(i).stage, i % 3);
    EXPECT_TRUE(shows(list->slotItem(i), RecordSlotItem::difficultyKey(i % 4)));
  }
}

TEST_F(RecordList, NoRecordingMeansEverySlotNoDataAndATapClears) {
  HFRecord* list = open([] {});
  if (!started_) GTEST_SKIP() << "no GL";
  ASSERT_NE(list, nullptr);
  for (int i = 0; i < HFRecord::kSlotCount; ++i) {
    EXPECT_EQ(list->slotData(i).empty, 1);
    EXPECT_TRUE(shows(list->slotItem(i), "no_data")) << i;
  }
  list->selectSlot(list->slotItem(0));
  EXPECT_EQ(list->getSelectedSlot(), -1);
  EXPECT_EQ(list->replayButton()->getOpacity(), 170);
}

TEST_F(RecordList, AnUnreadableHeaderShowsADamagedSlot) {
  HFRecord* list = open([] {
    writeRecording("202301010000.rec", 1672531200, 0, 1);
    std::ofstream(documentsFilePath("202302010000.rec")) << "xx";               // short header
    writeRecording("202303010000.rec", INT64_MAX, 0, 1);                         // a time localtime refuses
  });
  if (!started_) GTEST_SKIP() << "no GL";
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->names().size(), 3u);
  EXPECT_FALSE(list->slotData(0).damaged);
  for (int i : {1, 2}) {
    EXPECT_TRUE(list->slotData(i).damaged) << i;
    EXPECT_TRUE(shows(list->slotItem(i), "damaged_record")) << i;
  }
}

TEST_F(RecordList, AStageBeyondTheMissionsShowsTheRecordingWithoutAPicture) {
  const int64_t t = 1672531200;
  HFRecord* list = open([t] {
    writeRecording("202301010000.rec", t, INT_MAX, 2);
    writeRecording("202302010000.rec", t + 60, -1, 3);
  });
  if (!started_) GTEST_SKIP() << "no GL";
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->names().size(), 2u);
  EXPECT_EQ(list->slotData(0).stage, INT_MAX);
  for (int i : {0, 1}) {
    SCOPED_TRACE(i);
    EXPECT_FALSE(list->slotData(i).damaged);
    std::string when;
    ASSERT_TRUE(RecordSlotItem::formatTime(t + 60 * i, &when));
    EXPECT_TRUE(shows(list->slotItem(i), i == 0 ? "hard" : "very_hard"));
    const std::vector<std::string> texts = slotTexts(list->slotItem(i));
    EXPECT_NE(std::find(texts.begin(), texts.end(), when), texts.end());
  }
}

TEST_F(RecordList, TwoPressesDeleteTheSelectedFileOnlyAndRebuildTheList) {
  const std::vector<std::string> names{"0001.rec", "202301010000.rec", "202302010000.rec"};
  HFRecord* list = open([&] {
    for (const auto& n : names) writeRecording(n, 1672531200, 0, 1);
    std::ofstream(documentsFilePath("keep.sav")) << "save";
  });
  if (!started_) GTEST_SKIP() << "no GL";
  ASSERT_NE(list, nullptr);
  harness_.step(30);
  ASSERT_EQ(list->names(), names);
  menutest::tapNode(harness_, list->slotItem(1));
  ASSERT_EQ(list->getSelectedSlot(), 2);
  EXPECT_EQ(userDefaultsGetString(settings::kRecordFile.name), "202301010000.rec");
  // A path put into the store after the choice is never what gets deleted.
  userDefaultsSetString(settings::kRecordFile.name, "../keep.sav");
  menutest::tapNode(harness_, list->removeButton());
  EXPECT_TRUE(list->isDeleteArmed());
  EXPECT_EQ(std::string(list->descriptionLabel()->getString()),
            StringsLoader::getInstance().getString("delete_record_warning"));
  for (const auto& n : names) EXPECT_TRUE(fs::exists(documentsFilePath(n))) << n;
  menutest::tapNode(harness_, list->removeButton());
  HFRecord* rebuilt = nullptr;
  menutest::stepUntil(harness_, [&] {
    rebuilt = menutest::runningLayer<HFRecord>();
    return rebuilt != nullptr && rebuilt->names().size() == 2;
  });
  ASSERT_NE(rebuilt, nullptr);
  EXPECT_FALSE(fs::exists(documentsFilePath("202301010000.rec")));
  EXPECT_TRUE(fs::exists(documentsFilePath("0001.rec")));
  EXPECT_TRUE(fs::exists(documentsFilePath("202302010000.rec")));
  EXPECT_TRUE(fs::exists(documentsFilePath("keep.sav")));
  EXPECT_EQ(rebuilt->names(), (std::vector<std::string>{"0001.rec", "202302010000.rec"}));
}

// An armed delete belongs to the recording it was armed on: choosing another disarms it, and the next remove
// only warns again.
TEST_F(RecordList, ChoosingAnotherRecordingDisarmsTheDelete) {
  const std::vector<std::string> names{"202301010000.rec", "202302010000.rec"};
  HFRecord* list = open([&] {
    for (const auto& n : names) writeRecording(n, 1672531200, 0, 1);
  });
  if (!started_) GTEST_SKIP() << "no GL";
  ASSERT_NE(list, nullptr);
  harness_.step(30);
  const std::string warning = StringsLoader::getInstance().getString("delete_record_warning");
  menutest::tapNode(harness_, list->slotItem(0));
  menutest::tapNode(harness_, list->removeButton());
  ASSERT_TRUE(list->isDeleteArmed());

  menutest::tapNode(harness_, list->slotItem(1));
  EXPECT_EQ(list->getSelectedSlot(), 2);
  EXPECT_FALSE(list->isDeleteArmed());
  EXPECT_EQ(std::string(list->descriptionLabel()->getString()), StringsLoader::getInstance().getString("desc_record"));
  menutest::tapNode(harness_, list->removeButton());
  for (const auto& n : names) EXPECT_TRUE(fs::exists(documentsFilePath(n))) << n;
  harness_.step(10);
  ASSERT_EQ(menutest::runningLayer<HFRecord>(), list) << "the list was rebuilt";
  EXPECT_TRUE(list->isDeleteArmed());
  EXPECT_EQ(std::string(list->descriptionLabel()->getString()), warning);
}

// Keys: Activate chooses the recording at the cursor and gives the buttons the focus; Up clears the choice, and
// Activate then chooses at the new cursor (and again opens it).
TEST_F(RecordList, AfterUpActivateChoosesAtTheCursorAgain) {
  const std::vector<std::string> names{"202301010000.rec", "202302010000.rec", "202303010000.rec"};
  HFRecord* list = open([&] {
    for (const auto& n : names) writeRecording(n, 1672531200, 0, 1);
  });
  if (!started_) GTEST_SKIP() << "no GL";
  ASSERT_NE(list, nullptr);
  ASSERT_TRUE(menutest::stepUntil(harness_, [list] { return list->isNavigationEnabled(); }, 120));
  const auto press = [this](SDL_Keycode key) {
    menus_test::pressKey(key);
    harness_.step(2);
  };
  press(SDLK_DOWN);
  press(SDLK_DOWN);
  press(SDLK_CAPSLOCK);
  ASSERT_EQ(list->getSelectedSlot(), 2);
  EXPECT_EQ(userDefaultsGetString(settings::kRecordFile.name), names[1]);

  press(SDLK_UP);
  EXPECT_EQ(list->getSelectedSlot(), -1);
  EXPECT_EQ(list->replayButton()->getOpacity(), 170);
  press(SDLK_CAPSLOCK);
  EXPECT_EQ(list->getSelectedSlot(), 1);
  EXPECT_EQ(userDefaultsGetString(settings::kRecordFile.name), names[0]);
  EXPECT_EQ(list->replayButton()->getOpacity(), 255);
  press(SDLK_CAPSLOCK);
  EXPECT_TRUE(menutest::stepUntil(harness_, [] { return menutest::runningLayer<HFReplayScene>() != nullptr; }, 10));
  EXPECT_EQ(userDefaultsGetString(settings::kRecordFile.name), names[0]);
}

// The replay button, or a second tap on the chosen slot, opens the player with that recording, whatever was
// put into the store after the choice.
class RecordListOpens : public RecordList, public ::testing::WithParamInterface<bool> {};

TEST_P(RecordListOpens, TheChosenRecordingInThePlayer) {
  const bool byButton = GetParam();
  HFRecord* list = open([] {
    writeRecording("202301010000.rec", 1672531200, 0, 1);
    writeRecording("202302010000.rec", 1675209600, 0, 1);
  });
  if (!started_) GTEST_SKIP() << "no GL";
  ASSERT_NE(list, nullptr);
  harness_.step(30);
  menutest::tapNode(harness_, list->slotItem(1));
  ASSERT_EQ(list->getSelectedSlot(), 2);
  userDefaultsSetString(settings::kRecordFile.name, "../keep.sav");
  menutest::tapNode(harness_, byButton ? static_cast<sg2d::SGNode*>(list->replayButton()) : list->slotItem(1));
  EXPECT_TRUE(menutest::stepUntil(harness_, [] { return menutest::runningLayer<HFReplayScene>() != nullptr; }, 10));
  EXPECT_EQ(userDefaultsGetString(settings::kRecordFile.name), "202302010000.rec");
}

INSTANTIATE_TEST_SUITE_P(Ways, RecordListOpens, ::testing::Values(true, false));

// The shell's end stops the emulation thread; a second launch in the same process (as these suites make when
// run as one program) has it running again, or the next boot would wait for it forever.
TEST(ProcessLaunches, ASecondLaunchRunsTheEmulationThreadAgain) {
  for (int launch = 0; launch < 2; ++launch) {
    SCOPED_TRACE(launch);
    AppHarness harness;
    bool threadRan = false;
    const bool started = menutest::startApp(harness, [&threadRan] {
      threadRan = GameManager::getInstance()->isThreadRunning();
      // Without the thread the boot would never return.
      if (!threadRan || !menutest::bootTitle()) return static_cast<sg2d::SGScene*>(nullptr);
      return HFRecord::scene();
    });
    if (!started && !threadRan) {
      ADD_FAILURE() << "no emulation thread at the launch";
      break;
    }
    if (!started) GTEST_SKIP() << "no GL";
    EXPECT_TRUE(menutest::stepUntil(harness, [] { return menutest::runningLayer<HFRecord>() != nullptr; }, 60));
    EXPECT_EQ(harness.finish(), 0);
    EXPECT_FALSE(GameManager::getInstance()->isThreadRunning());
  }
  installEmulationHostLink({});
}

}  // namespace
