/*
 * Tests the string table loader against title-prefixed XML tables written into a temporary bundle
 * folder. The tests cover which language table is chosen from the stored setting and the device
 * language, how elements are parsed, what happens when there is no English table, and when
 * formatted lookups substitute arguments. Each test starts from a fresh folder, store file and
 * reset loader. The device language is read through a provider lambda from the fixture's device_
 * field, so a test changes it by assigning device_ and then resetting the loader.
 */
#include "StringsLoader.h"

#include "SGApplication.h"
#include "SGFileKeeper.h"
#include "SGUserDefault.h"
#include "platform_profile.h"
#include "app_paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace {

class Strings : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/corvane-strings-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    setBundleDir(root_.c_str());
    sg2d::SGUserDefault::setStoreFilePath(root_ + "/store.txt");
    PlatformProfile::getInstance().setAppId(2);
    // The lambda captures this, so every later query sees the current device_ and not the value at
    // SetUp.
    StringsLoader::setDeviceLanguageProvider([this] { return device_; });
    // The reset comes after the folder, store and provider are set, so the next getInstance loads
    // from this test's folder.
    StringsLoader::resetForTesting();
  }
  void TearDown() override {
    setBundleDir(nullptr);
    sg2d::sgSaveEverything(std::chrono::seconds(30));  // a save in flight would put a file back as the folder goes
    // The template path has no quote characters, so wrapping it in single quotes keeps the shell
    // command to one argument.
    ASSERT_EQ(std::system(("rm -rf '" + root_ + "'").c_str()), 0);
  }
  void write(const std::string& name, const std::string& text) {
    std::ofstream(root_ + "/" + name, std::ios::binary) << text;
  }
  // A minimal well-formed table with the single key "hello"; the greeting each file holds shows
  // which table the loader read.
  static std::string table(const std::string& greeting) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<resources>\n  <string name=\"hello\">" + greeting +
           "</string>\n</resources>\n";
  }
  // The default of -1 tells "nothing stored" apart from every real id; the cases expect the loader
  // to store the id it settled on.
  int stored() { return sg2d::SGUserDefault::sharedUserDefault()->getIntegerForKey("language", -1); }

  std::string root_;
  int device_ = sg2d::kLanguageEnglish;
};

TEST_F(Strings, LanguageChoice) {
  struct Case {
    const char* what;
    // expectedId is the id after any fallback: stored 2 with no cn_strings_fr.xml gives 1.
    int storedLanguage;  // -1: none stored
    int device;
    const char* expectedText;
    int expectedId;
  };
  const Case cases[] = {
      {"Dutch device reads English", -1, sg2d::kLanguageDutch, "Hello", 1},
      {"Portuguese device reads the Brazilian table", -1, sg2d::kLanguagePortuguese, "Ola", 8},
      {"Japanese device", -1, sg2d::kLanguageJapanese, "Konnichiwa", 3},
      {"Arabic device reads English", -1, sg2d::kLanguageArabic, "Hello", 1},
      {"stored 9 reads Polish", 9, sg2d::kLanguageFrench, "Czesc", 9},
      {"stored 12 reads English", 12, sg2d::kLanguageFrench, "Hello", 1},
      {"stored 0 reads English", 0, sg2d::kLanguageFrench, "Hello", 1},
      {"missing French falls back to English", 2, sg2d::kLanguageEnglish, "Hello", 1},
      {"malformed German falls back to English", 5, sg2d::kLanguageEnglish, "Hello", 1},
  };
  write("cn_strings_en.xml", table("Hello"));
  write("cn_strings_bp.xml", table("Ola"));
  write("cn_strings_jp.xml", table("Konnichiwa"));
  write("cn_strings_pl.xml", table("Czesc"));
  // No closing resources tag, so the stored-5 case expects English.
  write("cn_strings_de.xml", "<resources><string name=\"hello\">Hallo</string>");
  write("strings_fr.xml", table("Bonjour"));  // without the title's prefix: not this title's table
  for (const Case& c : cases) {
    // A separate store file per case keeps a language stored by an earlier case from leaking into
    // the next; &c - cases is the index, 0 to 8.
    sg2d::SGUserDefault::setStoreFilePath(root_ + "/store-" + std::to_string(&c - cases) + ".txt");
    if (c.storedLanguage >= 0) sg2d::SGUserDefault::sharedUserDefault()->setIntegerForKey("language", c.storedLanguage);
    device_ = c.device;
    // The store and device are set before the reset, so the fresh instance picks its language from
    // them.
    StringsLoader::resetForTesting();
    StringsLoader& strings = StringsLoader::getInstance();
    EXPECT_EQ(strings.getString("hello"), c.expectedText) << c.what;
    EXPECT_EQ(strings.getLanguage(), c.expectedId) << c.what;
    EXPECT_EQ(stored(), c.expectedId) << c.what;
  }
}

// A later duplicate key replaces the earlier text. Empty and self-closing elements give "". Stray
// elements, nameless strings and CDATA are skipped, and inner whitespace is kept. Five keys
// remain: a, empty, self, b and c.
TEST_F(Strings, EmptyElementsKeepEveryLaterTextOnItsOwnKey) {
  write("cn_strings_en.xml",
        "<resources>\n"
        "  <string name=\"a\">Alpha</string>\n"
        "  <string name=\"empty\"></string>\n"
        "  <string name=\"self\"/>\n"
        "  <other>stray text</other>\n"
        "  <string name=\"b\">  Beta with spaces  </string>\n"
        "  <string>no name</string>\n"
        "  <string name=\"c\">Gamma<![CDATA[ignored]]></string>\n"
        "  <string name=\"a\">Alpha again</string>\n"
        "</resources>\n");
  StringsLoader& strings = StringsLoader::getInstance();
  EXPECT_EQ(strings.getString("a"), "Alpha again");
  EXPECT_EQ(strings.getString("empty"), "");
  EXPECT_EQ(strings.getString("self"), "");
  EXPECT_EQ(strings.getString("b"), "  Beta with spaces  ");
  EXPECT_EQ(strings.getString("c"), "Gamma");
  // An unknown key comes back as the key itself.
  EXPECT_EQ(strings.getString("missing key"), "missing key");
  EXPECT_EQ(strings.size(), 5u);
}

// With no files written the table stays empty, keys are echoed and the language still reads as 1.
TEST_F(Strings, MissingEnglishLeavesKeysAsTexts) {
  StringsLoader& strings = StringsLoader::getInstance();
  EXPECT_EQ(strings.size(), 0u);
  EXPECT_EQ(strings.getString("resume_game_button"), "resume_game_button");
  EXPECT_EQ(strings.getLanguage(), 1);
}

// Arguments are substituted only when their count and types match the conversions. Otherwise the
// raw text is returned, so 42L against %d and a star width both fail. %% counts as a literal and
// needs no argument.
TEST_F(Strings, FormattedTextsOnlyWhenTheConversionsFitTheArguments) {
  write("cn_strings_en.xml",
        "<resources><string name=\"score\">Score: %d</string><string name=\"two\">%s has %d</string>"
        "<string name=\"pct\">100%% %s</string><string name=\"star\">%*d</string>"
        "<string name=\"long\">%s%s</string></resources>");
  StringsLoader& strings = StringsLoader::getInstance();
  EXPECT_EQ(strings.getFormattedString("score", 42), "Score: 42");
  EXPECT_EQ(strings.getFormattedString("score", "text"), "Score: %d");
  EXPECT_EQ(strings.getFormattedString("score"), "Score: %d");
  EXPECT_EQ(strings.getFormattedString("score", 1, 2), "Score: %d");
  EXPECT_EQ(strings.getFormattedString("score", 42L), "Score: %d");
  EXPECT_EQ(strings.getFormattedString("two", "Ann", 3), "Ann has 3");
  EXPECT_EQ(strings.getFormattedString("two", 3, "Ann"), "%s has %d");
  EXPECT_EQ(strings.getFormattedString("pct", "done"), "100% done");
  EXPECT_EQ(strings.getFormattedString("star", 3, 4), "%*d");
  EXPECT_EQ(strings.getFormattedString("missing", 1), "missing");
  const std::string big(400, 'x');
  // Two 400-character arguments would give 800 characters, but the test expects the result to stop
  // at 511.
  EXPECT_EQ(strings.getFormattedString("long", big.c_str(), big.c_str()).size(), 511u);
}

}  // namespace
