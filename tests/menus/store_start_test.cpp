// A settings store the user edited by hand, read by a real start: every setting that reads survives the splash,
// and the one warning names what was dropped.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "SplashScreen.h"
#include "menus_test_support.h"

namespace menus_test {
namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(HandEditedStore, EverySettingThatReadsSurvivesAStart) {
  struct Case {
    const char* name;
    const char* volumeLine;
    const char* closing;
    int volume;           // after the start: the first-run value when the line was dropped
    const char* warning;  // in the one log line
  };
  const Case cases[] = {
      {"unreadable value", "i\tvolume\tloud\n", "end\t5\n", 3, "did not read (volume)"},
      {"line the count does not know", "i\tvolume\t5\n", "end\t4\n", 5, "count"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AppHarness h;
    const std::string text = std::string("corvane-user-defaults 1\n") +
                             "i\tControlsSizePercent\t70\n"
                             "i\tlanguage\t4\n"
                             "i\tp1_btn_a_keyboard\t97\n"
                             "i\ttouchControlState\t1\n" +
                             c.volumeLine + c.closing;
    fs::create_directories(h.storeFile().parent_path());
    std::ofstream(h.storeFile(), std::ios::binary) << text;

    std::string error;
    ::testing::internal::CaptureStdout();
    const bool started = h.start(launchOptions(), &error);
    if (started) h.step();
    const std::string log = ::testing::internal::GetCapturedStdout();
    if (!started) {
      if (corvane::apptest::glRequired()) FAIL() << "no window (required when CI=true): " << error;
      GTEST_SKIP() << "no window on this machine: " << error;
    }
    ASSERT_NE(onStage<SplashScreen>(), nullptr);
    EXPECT_EQ(userDefaultsGetInt("language"), 4);
    EXPECT_EQ(userDefaultsGetInt("touchControlState"), 1);
    EXPECT_EQ(userDefaultsGetInt("ControlsSizePercent"), 70);
    EXPECT_EQ(userDefaultsGetInt("p1_btn_a_keyboard"), 97);
    EXPECT_EQ(userDefaultsGetInt("volume"), c.volume);
    const std::string kept = h.storeFile().string() + ".corrupt";
    EXPECT_EQ(readFile(kept), text);
    size_t warnings = 0;
    for (size_t at = log.find("SGUserDefault"); at != std::string::npos; at = log.find("SGUserDefault", at + 1))
      ++warnings;
    EXPECT_EQ(warnings, 1u) << log;
    EXPECT_NE(log.find(c.warning), std::string::npos) << log;
    EXPECT_NE(log.find(kept), std::string::npos) << log;
    EXPECT_EQ(h.finish(), 0);
  }
}

}  // namespace
}  // namespace menus_test
