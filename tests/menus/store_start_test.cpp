// Settings stores as users leave them (edited by hand, kept elsewhere through a link), read and written by a
// real start: every setting that reads survives the splash's own writes, a linked store stays linked, and the
// start says what it dropped once.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "SGFileKeeper.h"
#include "SGUserDefault.h"
#include "SplashScreen.h"
#include "menus_test_support.h"

namespace menus_test {
namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

const std::string kSettings =
    "i\tControlsSizePercent\t70\n"
    "i\tlanguage\t4\n"
    "i\tp1_btn_a_keyboard\t97\n"
    "i\ttouchControlState\t1\n";

// Starts the application (to its splash) over the store as written, runs a moment and ends it in order; what
// the start wrote to the terminal.
std::string startAndFinish(AppHarness& h) {
  std::string error;
  ::testing::internal::CaptureStdout();
  const bool started = h.start(launchOptions(), &error);
  if (started) {
    h.step(30);
    // A damaged store is mended on the keeper's thread, which says so as it saves: the capture waits for it.
    EXPECT_TRUE(sg2d::sgSaveEverything(kSaveWait));
  }
  const std::string log = ::testing::internal::GetCapturedStdout();
  if (!started) {
    if (corvane::apptest::glRequired()) ADD_FAILURE() << "no window (required when CI=true): " << error;
    return "no window: " + error;
  }
  EXPECT_NE(onStage<SplashScreen>(), nullptr);
  EXPECT_EQ(userDefaultsGetInt("language"), 4);
  EXPECT_EQ(userDefaultsGetInt("ControlsSizePercent"), 70);
  EXPECT_EQ(userDefaultsGetInt("p1_btn_a_keyboard"), 97);
  EXPECT_EQ(h.finish(), 0);
  // The end waits two seconds at most for what it saves; the file is read once that is on the disk.
  EXPECT_TRUE(sg2d::sgSaveEverything(kSaveWait));
  return log;
}

// The store on the disk after the start: whole, with the hand-made settings and the splash's own.
void expectWholeWithTheStartsSettings(const std::string& text) {
  std::map<std::string, sg2d::SGUserDefault::Value> values;
  ASSERT_TRUE(sg2d::SGUserDefault::parse(text, values)) << text;
  EXPECT_EQ(values.at("language").i, 4);
  EXPECT_EQ(values.at("touchControlState").i, 1);
  EXPECT_TRUE(values.count("isFirstLaunch")) << text;
  EXPECT_TRUE(values.count("Splash1")) << text;
}

TEST(StoreAtStart, AHandEditedStoreLosesOnlyItsBrokenLineThroughTheStartsWrites) {
  AppHarness h;
  const std::string text = "corvane-user-defaults 1\n" + kSettings + "i\tvolume\tloud\nend\t5\n";
  fs::create_directories(h.storeFile().parent_path());
  std::ofstream(h.storeFile(), std::ios::binary) << text;
  const std::string log = startAndFinish(h);
  if (log.rfind("no window: ", 0) == 0) GTEST_SKIP() << log;
  // The splash read the first-run volume in place of the dropped one, and said so once for the whole start.
  EXPECT_EQ(userDefaultsGetInt("volume"), 3);
  const std::string kept = h.storeFile().string() + ".corrupt";
  EXPECT_EQ(readFile(kept), text);
  size_t warnings = 0;
  const std::string store = h.storeFile().string() + ":";
  for (size_t at = log.find(store); at != std::string::npos; at = log.find(store, at + 1)) ++warnings;
  EXPECT_EQ(warnings, 1u) << log;
  EXPECT_NE(log.find("did not read (volume)"), std::string::npos) << log;
  EXPECT_NE(log.find(kept), std::string::npos) << log;
  expectWholeWithTheStartsSettings(readFile(h.storeFile()));
}

// Users who keep their settings in a folder of dotfiles link the store there.
TEST(StoreAtStart, ALinkedStoreIsStillALinkAfterAStartAndHoldsItsSettings) {
  AppHarness h;
  const fs::path dotfiles = h.root() / "dotfiles", linked = dotfiles / "corvane-settings.txt";
  fs::create_directories(dotfiles);
  fs::create_directories(h.storeFile().parent_path());
  std::ofstream(linked, std::ios::binary) << "corvane-user-defaults 1\n" + kSettings + "end\t4\n";
  fs::create_symlink(linked, h.storeFile());
  const std::string log = startAndFinish(h);
  if (log.rfind("no window: ", 0) == 0) GTEST_SKIP() << log;
  EXPECT_EQ(log.find("SGUserDefault"), std::string::npos) << log;
  ASSERT_TRUE(fs::is_symlink(h.storeFile()));
  EXPECT_EQ(fs::read_symlink(h.storeFile()), linked);
  expectWholeWithTheStartsSettings(readFile(linked));
}

}  // namespace
}  // namespace menus_test
