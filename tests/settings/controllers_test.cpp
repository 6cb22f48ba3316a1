/*
 * Tests the keycode mapping loader and the controller manager, both reached as process-wide
 * singletons. Each test writes small XML files of `<keycode value="device">game</keycode>` pairs
 * into the bundle or Documents folder. It then loads them by name and checks `translate`,
 * `mapping`, `nextUnusedSource` and the custom-file writer. The loader keeps its mapping and its
 * list of handed-out codes between calls, so the fixture resets both before every test. Settings
 * go through `store()`, and two tests fork or re-point the store file to see what actually reached
 * the disk.
 */
#include "ControllersManager.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <map>
#include <set>

#include "settings_test_util.h"

namespace {

using settingstest::readText;
using settingstest::writeText;
using Mapping = std::map<std::string, std::string>;

class Loader : public settingstest::SettingsTest {
 protected:
  // The loader is shared by every test in the process. Without these two calls, a test would
  // inherit the codes handed out and the mapping loaded by the test that ran before it.
  void SetUp() override {
    SettingsTest::SetUp();
    loader().clearUsedCodes();
    loader().load("");  // forget the previous test's mapping
  }
  static ControllersLoader& loader() { return ControllersLoader::getInstance(); }
  // `pairs` wraps a body in a `keycodes` root, and `pair` builds one element. For example,
  // `pair("96", "99")` yields a tab, `<keycode value="96">99</keycode>` and a newline, which maps
  // device code 96 to game code 99.
  static std::string pairs(const std::string& body) { return "<keycodes>\n" + body + "</keycodes>\n"; }
  static std::string pair(const std::string& device, const std::string& game) {
    return "\t<keycode value=\"" + device + "\">" + game + "</keycode>\n";
  }
  // Lists bare file names in `docs_`, so a test can check that a write left no temporary file
  // beside the custom one.
  std::vector<std::string> documents() const {
    std::vector<std::string> names;
    for (const auto& e : settingstest::fs::directory_iterator(docs_)) names.push_back(e.path().filename().string());
    return names;
  }
};

// `load` returns nonzero on success and 0 when the file is missing or empty. `translate` returns
// any code with no pair unchanged, negative codes included.
TEST_F(Loader, TranslateThroughTheMapping) {
  EXPECT_EQ(loader().translate(96), 96) << "nothing loaded: codes pass";
  writeText(bundle_ / "one.xml", pairs(pair("96", "99")));
  EXPECT_NE(loader().load("one.xml"), 0);
  EXPECT_EQ(loader().translate(96), 99);
  EXPECT_EQ(loader().translate(97), 97);
  EXPECT_EQ(loader().translate(-96), -96);

  // A failed load empties the earlier mapping rather than keeping it, so 96 passes through again.
  EXPECT_EQ(loader().load("missing.xml"), 0);
  EXPECT_TRUE(loader().mapping().empty());
  EXPECT_EQ(loader().translate(96), 96) << "a missing file leaves the mapping empty";

  writeText(bundle_ / "empty.xml", "");
  EXPECT_EQ(loader().load("empty.xml"), 0);
}

// Each case gets its own device code from 1000 upward, and its text is checked both directly
// through `toCode` and through a loaded file. The cases show that leading whitespace and one sign
// are accepted and trailing junk is dropped. They also show that text without leading digits, a
// doubled sign or a value outside int gives 0.
TEST_F(Loader, MappedTextConvertsAsACheckedDecimal) {
  const struct {
    const char* text;
    int code;
  } cases[] = {
      {"96", 96},           {"-72", -72},          {"  42", 42},             {"+5", 5},
      {"42abc", 42},        {"abc", 0},            {"", 0},                  {"-", 0},
      {"2147483647", INT_MAX}, {"-2147483648", INT_MIN}, {"2147483648", 0}, {"-2147483649", 0},
      {"99999999999999999999", 0}, {"0x10", 0},    {"\n\t7\n", 7},           {"++5", 0},
  };
  std::string body;
  int device = 1000;
  for (const auto& c : cases) body += pair(std::to_string(device++), c.text);
  writeText(bundle_ / "numbers.xml", pairs(body));
  ASSERT_NE(loader().load("numbers.xml"), 0);
  // Restarting at 1000 pairs each case with the device code the file gave it.
  device = 1000;
  for (const auto& c : cases) {
    EXPECT_EQ(ControllersLoader::toCode(c.text), c.code) << '"' << c.text << '"';
    // An empty element carries no text, so it pairs nothing and the code passes.
    const int expected = *c.text == '\0' ? device : c.code;
    EXPECT_EQ(loader().translate(device++), expected) << '"' << c.text << '"';
  }
}

// The mapping is keyed by the value text, so the second "96" overwrites the first and the map
// keeps two keys.
TEST_F(Loader, RepeatedValueKeepsTheLaterText) {
  writeText(bundle_ / "twice.xml", pairs(pair("96", "1") + pair("97", "2") + pair("96", "3")));
  ASSERT_NE(loader().load("twice.xml"), 0);
  EXPECT_EQ(loader().translate(96), 3);
  EXPECT_EQ(loader().translate(97), 2);
  EXPECT_EQ(loader().mapping().size(), 2u);
}

// `nextUnusedSource(game)` looks for device keys whose text is that game code. It takes them in
// string order of the keys, returns the first not yet handed out, and appends the result to
// `usedCodes`. For 96 the candidates are "102" then "4". When every candidate is used, the last
// one comes back again, and with no candidate the result is 0.
TEST_F(Loader, NextUnusedSource) {
  writeText(bundle_ / "two.xml", pairs(pair("4", "96") + pair("102", "96") + pair("5", "7")));
  ASSERT_NE(loader().load("two.xml"), 0);
  // Keys in byte order: "102" before "4".
  EXPECT_EQ(loader().nextUnusedSource(96), 102);
  EXPECT_EQ(loader().nextUnusedSource(96), 4);
  EXPECT_EQ(loader().nextUnusedSource(96), 4) << "all used: the last candidate";
  EXPECT_EQ(loader().nextUnusedSource(5), 0) << "no candidate";
  // Every returned value is recorded, repeats and the 0 included.
  EXPECT_EQ(loader().usedCodes(), (std::vector<int>{102, 4, 4, 0}));
  loader().clearUsedCodes();
  // After clearing, the search starts again from the first candidate.
  EXPECT_EQ(loader().nextUnusedSource(96), 102);
  // A new file keeps the codes already handed out.
  writeText(bundle_ / "again.xml", pairs(pair("102", "96") + pair("103", "96")));
  ASSERT_NE(loader().load("again.xml"), 0);
  // 102 was handed out again at the line above and the new load did not clear it, so 103 is next.
  EXPECT_EQ(loader().nextUnusedSource(96), 103);
}

// Each file maps the key "name" to its own file name, so `loadedName` reports which file the last
// load read. Indexes 0, 14, -1, 1, 4 and 10 all fall to the google pair, 2 picks xperia and 13
// picks forge.
TEST_F(Loader, DeviceIndexesChooseTheirFiles) {
  for (const char* name : {"controller_google_menus.xml", "controller_google_game.xml", "controller_xperia_menus.xml",
                           "controller_xperia_game.xml", "controller_forge_menus.xml", "controller_forge_game.xml"}) {
    writeText(bundle_ / name, pairs(pair("1", "0") + "\t<keycode value=\"name\">" + name + "</keycode>\n"));
  }
  // Returns "-" when the last load produced no "name" key.
  auto loadedName = [] { return loader().mapping().count("name") ? loader().mapping().at("name") : std::string("-"); };
  const struct {
    int index;
    const char* menus;
    const char* game;
  } cases[] = {
      {0, "controller_google_menus.xml", "controller_google_game.xml"},
      {14, "controller_google_menus.xml", "controller_google_game.xml"},
      {-1, "controller_google_menus.xml", "controller_google_game.xml"},
      {1, "controller_google_menus.xml", "controller_google_game.xml"},
      {4, "controller_google_menus.xml", "controller_google_game.xml"},
      {10, "controller_google_menus.xml", "controller_google_game.xml"},
      {2, "controller_xperia_menus.xml", "controller_xperia_game.xml"},
      {13, "controller_forge_menus.xml", "controller_forge_game.xml"},
  };
  for (const auto& c : cases) {
    EXPECT_NE(loader().loadMenuKeycodes(c.index), 0) << c.index;
    EXPECT_EQ(loadedName(), c.menus) << c.index;
    EXPECT_NE(loader().loadGameKeycodes(c.index), 0) << c.index;
    EXPECT_EQ(loadedName(), c.game) << c.index;
  }
  // Index 3 names a file this bundle lacks, so the load fails.
  EXPECT_EQ(loader().loadMenuKeycodes(3), 0) << "moga's file is not in this bundle";

  // "useCustomXML" swaps the game file for the custom one in Documents; the menus stay.
  writeText(docs_ / ControllersLoader::kCustomGameFile, pairs("\t<keycode value=\"name\">custom</keycode>\n"));
  // With the flag on, the game load for index 2 reads the custom file from Documents, while the
  // menu load still reads the device's own file. Turning the flag off restores the device's game
  // file.
  store()->setBoolForKey("useCustomXML", true);
  EXPECT_NE(loader().loadGameKeycodes(2), 0);
  EXPECT_EQ(loadedName(), "custom");
  EXPECT_NE(loader().loadMenuKeycodes(2), 0);
  EXPECT_EQ(loadedName(), "controller_xperia_menus.xml");
  store()->setBoolForKey("useCustomXML", false);
  EXPECT_NE(loader().loadGameKeycodes(2), 0);
  EXPECT_EQ(loadedName(), "controller_xperia_game.xml");
}

// Load looks in the bundle first and in Documents second. A name found only in Documents is read
// from there, and once the bundle has the same name, its copy is used.
TEST_F(Loader, BundleFirstThenDocuments) {
  writeText(docs_ / "both.xml", pairs(pair("1", "2")));
  ASSERT_NE(loader().load("both.xml"), 0);
  EXPECT_EQ(loader().translate(1), 2) << "found in Documents";
  writeText(bundle_ / "both.xml", pairs(pair("1", "3")));
  ASSERT_NE(loader().load("both.xml"), 0);
  EXPECT_EQ(loader().translate(1), 3) << "the bundle's copy wins";

  // A mapping of the player's own that does not parse maps nothing, and is theirs: neither rewritten nor kept
  // aside (only the custom file is the program's).
  const std::string broken = "<keycodes><keycode value=\"1\">2";
  writeText(docs_ / "theirs.xml", broken);
  EXPECT_EQ(loader().load("theirs.xml"), 0);
  // After `sgSaveEverything` returns true within thirty seconds, the broken file must still hold
  // its exact text and no ".corrupt" copy may exist beside it.
  ASSERT_TRUE(sg2d::sgSaveEverything(std::chrono::seconds(30)));
  EXPECT_EQ(readText(docs_ / "theirs.xml"), broken);
  EXPECT_FALSE(settingstest::fs::exists(docs_ / "theirs.xml.corrupt"));
}

// A mapping of the player's own that is there but cannot be read (or is larger than a mapping ever is) maps
// nothing, is left as it is, and is named once with the reason, however often it is loaded.
TEST_F(Loader, APlayersMappingThatCannotBeReadIsNamedOnce) {
  namespace fs = settingstest::fs;
  // Each case makes a different unreadable file. The loader is called twice, but stdout must hold
  // exactly one line naming the path and reason, and the file's type and text must be unchanged.
  const struct {
    const char* name;
    std::function<void(const fs::path&)> make;
    const char* says;
  } cases[] = {
      {"a folder", [](const fs::path& p) { fs::create_directory(p); }, "is not a regular file"},
      {"a FIFO", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }, "is not a regular file"},
      {"too large",
       [](const fs::path& p) {
         std::string text = "<keycodes>\n";
         while (text.size() <= ControllersLoader::kMaxFileSize) text += "\t<keycode value=\"1\">2</keycode>\n";
         writeText(p, text + "</keycodes>\n");
       },
       "is larger than"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh name per case gives each case its own path, so one case's message cannot stand in
    // for another's.
    const std::string name = "mine" + std::to_string(n++) + ".xml";
    const fs::path path = docs_ / name;
    c.make(path);
    const auto before = fs::status(path).type();
    // Only the too-large case is a regular file, so only its text is captured and compared
    // afterwards.
    const std::string text = fs::is_regular_file(path) ? readText(path) : std::string();
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(loader().load(name), 0);
    EXPECT_TRUE(loader().mapping().empty());
    EXPECT_EQ(loader().load(name), 0);
    const std::string said = ::testing::internal::GetCapturedStdout();
    // One newline across two loads means the second load said nothing.
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_NE(said.find(path.string() + ": it " + c.says), std::string::npos) << said;
    EXPECT_NE(said.find("it maps nothing"), std::string::npos) << said;
    EXPECT_EQ(fs::status(path).type(), before);
    if (!text.empty()) {
      EXPECT_EQ(readText(path), text);
    }
  }
}

// The written file starts with three pairs that come from no record, followed by one pair per
// record. Each record's pair has its device code as the value and its action code as the text.
// Writing also sets "useCustomXML" and clears `usedCodes`, and reading the file back through the
// game load yields the same five pairs.
TEST_F(Loader, CustomFileFormatAndRoundTrip) {
  std::vector<KeyBindingRecord> records{KeyBindingRecord("Fire", 96), KeyBindingRecord("Bomb", 97)};
  // Only "Fire" gets a device code; "Bomb" keeps -1, which is written and read back as the key
  // "-1".
  records[0].setDeviceKeycode(99);
  EXPECT_EQ(records[1].getDeviceKeycode(), -1);
  // A code is handed out first, so the writer's clearing of `usedCodes` can be observed.
  loader().nextUnusedSource(96);
  ASSERT_FALSE(loader().usedCodes().empty());

  std::string error;
  ASSERT_TRUE(loader().writeCustomGameFile(ControllersLoader::kCustomGameFile, records, &error)) << error;
  EXPECT_EQ(readText(docs_ / ControllersLoader::kCustomGameFile),
            "<keycodes>\n"
            "\t<keycode value=\"4\">4</keycode>\n"
            "\t<keycode value=\"108\">4</keycode>\n"
            "\t<keycode value=\"109\">108</keycode>\n"
            "\t<keycode value=\"99\">96</keycode>\n"
            "\t<keycode value=\"-1\">97</keycode>\n"
            "</keycodes>\n");
  EXPECT_TRUE(store()->getBoolForKey("useCustomXML", false));
  EXPECT_TRUE(loader().usedCodes().empty());
  EXPECT_EQ(documents(), std::vector<std::string>{ControllersLoader::kCustomGameFile}) << "no temporary file left";

  ASSERT_NE(loader().loadGameKeycodes(1), 0);
  EXPECT_EQ(loader().mapping(),
            (Mapping{{"4", "4"}, {"108", "4"}, {"109", "108"}, {"99", "96"}, {"-1", "97"}}));
  EXPECT_EQ(loader().translate(99), 96);
  EXPECT_EQ(loader().translate(-1), 97);
  EXPECT_EQ(loader().translate(109), 108);
}

// A write cut short by the file size limit (in a child) reports failure and leaves the previous
// file and "useCustomXML" as they were.
TEST_F(Loader, FailedCustomWriteKeepsThePreviousFile) {
  const std::string previous = pairs(pair("99", "96"));
  writeText(docs_ / ControllersLoader::kCustomGameFile, previous);
  store()->setBoolForKey("useCustomXML", false);
  // Flushing puts the flag's false value on disk before the fork, so the re-read below shows only
  // what the child wrote.
  store()->flush();
  std::vector<KeyBindingRecord> records;
  for (int k = 0; k < 40; ++k) records.emplace_back("action", 1000 + k);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // With `SIGXFSZ` ignored and a 256-byte file size limit, a write past 256 bytes fails with an
    // error instead of killing the child. Forty records are enough to pass that size.
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{256, 256};
    setrlimit(RLIMIT_FSIZE, &limit);
    const bool ok = loader().writeCustomGameFile(ControllersLoader::kCustomGameFile, records);
    // The child exits 0 only if the write failed and the flag stayed false. `_exit` skips the test
    // framework's exit handling in the child.
    _exit(!ok && !store()->getBoolForKey("useCustomXML", false) ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the cut-short write reported success or set the flag";
  EXPECT_EQ(readText(docs_ / ControllersLoader::kCustomGameFile), previous);
  EXPECT_EQ(documents(), std::vector<std::string>{ControllersLoader::kCustomGameFile});
  // Re-pointing the store at its file reads the flag back from disk rather than from this
  // process's memory.
  sg2d::SGUserDefault::setStoreFilePath((root_ / "store.txt").string());  // read back from the disk
  EXPECT_FALSE(store()->getBoolForKey("useCustomXML", false));

  // With a file where the Documents folder should be, the same.
  settingstest::fs::remove_all(docs_);
  // With a regular file where the folder should be, nothing can be written: the call returns
  // false, fills `error`, and leaves the flag alone.
  writeText(docs_, "not a folder");
  std::string error;
  EXPECT_FALSE(loader().writeCustomGameFile(ControllersLoader::kCustomGameFile, records, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(store()->getBoolForKey("useCustomXML", false));
}

// Each case gives whether `load` reports a parse and the mapping that results. Keycodes without a
// value, stray root text, text in other elements, nested elements and CDATA add nothing, and the
// root's name is not checked. Unbalanced or unclosed tags, a DTD and very deep nesting make the
// load fail with an empty mapping.
TEST_F(Loader, MalformedAndHostileFiles) {
  const struct {
    const char* what;
    std::string text;
    bool parsed;
    Mapping mapping;
  } cases[] = {
      {"text in a keycode without a value", pairs("\t<keycode>5</keycode>\n" + pair("96", "99")), true, {{"96", "99"}}},
      {"text in a keycode without a value, first", "<keycodes><keycode>5</keycode></keycodes>", true, {}},
      {"stray text in the root", "<keycodes>stray" + pair("96", "99") + "more</keycodes>", true, {{"96", "99"}}},
      {"stray text only", "<keycodes>7</keycodes>", true, {}},
      {"text in another element", "<keycodes><other value=\"5\">6</other></keycodes>", true, {}},
      {"text nested inside a keycode", "<keycodes><keycode value=\"96\"><b>1</b>99</keycode></keycodes>", true,
       {{"96", "99"}}},
      {"any root", "<root><keycode value=\"1\">2</keycode></root>", true, {{"1", "2"}}},
      {"CDATA is ignored", "<k><keycode value=\"1\"><![CDATA[5]]></keycode></k>", true, {}},
      {"unbalanced tags", "<keycodes><keycode value=\"96\">99</keycodes>", false, {}},
      {"unclosed root", "<keycodes>" + pair("96", "99"), false, {}},
      {"not XML", "\x01\x02garbage<<", false, {}},
      {"a DTD", "<!DOCTYPE x [<!ENTITY a \"b\">]><keycodes>" + pair("1", "2") + "</keycodes>", false, {}},
      {"value beyond 32 bits", pairs(pair("4294967392", "5")), true, {{"4294967392", "5"}}},
      {"deep nesting", std::string(5000, '<') + "a>", false, {}},
  };
  for (const auto& c : cases) {
    writeText(bundle_ / "bad.xml", c.text);
    EXPECT_EQ(loader().load("bad.xml") != 0, c.parsed) << c.what;
    EXPECT_EQ(loader().mapping(), c.mapping) << c.what;
  }
  // A device code past 32 bits never matches a real code, and reads 0 as a candidate.
  writeText(bundle_ / "big.xml", pairs(pair("4294967392", "5")));
  ASSERT_NE(loader().load("big.xml"), 0);
  EXPECT_EQ(loader().translate(96), 96);
  // The only key mapping to 5 reads as 0, so the result matches the no-candidate case.
  EXPECT_EQ(loader().nextUnusedSource(5), 0);

  // Ten megabytes of pairs: refused unread, nothing mapped.
  std::string huge = "<keycodes>\n";
  while (huge.size() < 10u << 20) huge += pair("96", "99");
  // The text passes ten megabytes, so load refuses it without a mapping and 96 passes through.
  huge += "</keycodes>\n";
  writeText(bundle_ / "huge.xml", huge);
  EXPECT_EQ(loader().load("huge.xml"), 0);
  EXPECT_TRUE(loader().mapping().empty());
  EXPECT_EQ(loader().translate(96), 96);
}

TEST_F(Loader, BundledMappingFilesParse) {
  // Reads the real bundled files rather than the test's own bundle folder.
  setBundleDir(CORVANE_BUNDLE_DIR);
  std::set<std::string> names;
  for (int index = 1; index <= ControllersLoader::kDeviceCount; ++index) {
    names.insert(ControllersLoader::menuFileName(index));
    names.insert(ControllersLoader::gameFileName(index));
  }
  // The set drops repeated names, so 22 is the number of distinct files the indexes name.
  EXPECT_EQ(names.size(), 22u);
  for (const std::string& name : names) {
    EXPECT_NE(loader().load(name), 0) << name;
    EXPECT_FALSE(loader().mapping().empty()) << name;
  }
  // The google pair: menus A activates (96) and B goes back (4); play drives A-D, coin and start.
  const struct {
    bool menus;
    int raw;
    int code;
  } cases[] = {
      {true, 96, 96},   {true, 97, 4},    {true, 99, 23},    {true, 100, 98},  {true, 4, 4},
      {false, 96, 96},  {false, 97, 97},  {false, 99, 23},   {false, 100, 98}, {false, 102, -85},
      {false, 103, 108}, {false, 104, -85}, {false, 105, 108}, {false, 4, 4},    {false, -72, -72},
  };
  for (const auto& c : cases) {
    // Each case reloads index 1's menu or game file, so the translation is checked against the
    // side the case names.
    ASSERT_NE(c.menus ? loader().loadMenuKeycodes(1) : loader().loadGameKeycodes(1), 0);
    EXPECT_EQ(loader().translate(c.raw), c.code) << (c.menus ? "menus " : "game ") << c.raw;
  }
}

// `getCurrentController` reads "currentController" and gives 1 when it is absent.
// `selectDefaultController` stores 1, clears the handed-out codes, and leaves the manager at kind
// 1 with no external controller.
TEST_F(Loader, SelectDefaultController) {
  EXPECT_EQ(loader().getCurrentController(), 1) << "absent reads 1";
  store()->setIntegerForKey("currentController", 5);
  EXPECT_EQ(loader().getCurrentController(), 5);
  writeText(bundle_ / "m.xml", pairs(pair("1", "2")));
  ASSERT_NE(loader().load("m.xml"), 0);
  loader().nextUnusedSource(2);
  loader().selectDefaultController();
  EXPECT_EQ(store()->getIntegerForKey("currentController", 0), 1);
  EXPECT_TRUE(loader().usedCodes().empty());
  EXPECT_EQ(ControllersManager::getInstance()->getControllerKind(), 1);
  EXPECT_FALSE(ControllersManager::getInstance()->hasExternalController());
}

// Whatever each setter is given, kind 7 or 12 or an external controller, the manager still reports
// kind 1 and no external controller. Only the pro-model flag is stored and read back as set.
TEST(ControllersManagerTest, KindIsAlwaysOneWithoutExternalController) {
  ControllersManager* manager = ControllersManager::getInstance();
  EXPECT_EQ(manager, ControllersManager::getInstance());
  const std::function<void()> setters[] = {
      [&] { manager->setController(7, true); },
      [&] { manager->setControllerWithVariant(12, true, 3); },
      [&] { manager->setExternalController(true); },
      [&] { manager->reset(); },
      [&] { manager->resetKind(); },
  };
  for (const auto& set : setters) {
    set();
    EXPECT_EQ(manager->getControllerKind(), 1);
    EXPECT_FALSE(manager->hasExternalController());
  }
  manager->setProModel(true);
  EXPECT_TRUE(manager->isProModel());
  manager->setProModel(false);
  EXPECT_FALSE(manager->isProModel());
}

}  // namespace
