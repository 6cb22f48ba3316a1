// Touch-control layouts: the file format both ways, hostile files, the fallback and rescale, and
// the hit and overlap tests of the layout editor.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ControlsLayout.h"
#include "stick_geometry.h"
#include "host_test_util.h"

namespace {

using hosttest::DocumentsTest;
namespace fs = std::filesystem;

// Each int is cast to int16_t, so the literals used here, such as -32768 and 32767, reach the
// rectangle unchanged; the tests keep every value within 16 bits.
LayoutRect R(int x, int y, int w, int h) {
  return LayoutRect{static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<int16_t>(w),
                    static_cast<int16_t>(h)};
}

// maxRect starts equal to dstRect, so the tests that compare both after rescale or setItemRect
// start from one rectangle; states stay empty until a test fills them.
ControlsLayoutItem makeItem(const std::string& name, LayoutRect dst, bool locked = false) {
  ControlsLayoutItem item;
  item.name = name;
  item.dstRect = dst;
  item.maxRect = dst;
  item.locked = locked;
  return item;
}

// Inserts through the mutable item map under item.name, replacing any item of that name, so the
// map key and the item's own name agree.
void add(ControlsLayout& layout, ControlsLayoutItem item) { layout.getItems()[item.name] = std::move(item); }

// The length is passed explicitly, so the parser sees embedded zero bytes, as in the "not XML at
// all" case, instead of stopping at the first one.
bool loadText(ControlsLayout& layout, const std::string& text) { return layout.loadFromBuffer(text.data(), text.size()); }

// Bare file names given to save and load resolve in DocumentsTest's documents directory, which the
// checks read back through docs_.
class LayoutFiles : public DocumentsTest {};

// The file text exactly as the format has it: items and states in name order, tabs, one space
// before each attribute and before "/>", a newline after every line.
TEST_F(LayoutFiles, SaveWritesTheExactFormatAndLoadRestoresEverything) {
  // "start" gets a maxRect different from its dstRect and its states are inserted with "pressed"
  // first. The expected text lists "default" first, so states must be written in name order, not
  // insertion order.
  ControlsLayout layout;
  ControlsLayoutItem start = makeItem("start", R(10, -20, 30, 40), true);
  start.maxRect = R(1, 2, 300, 400);
  start.states["pressed"] = {"s2.png", R(64, 0, 64, 32)};
  start.states["default"] = {"s1.png", R(0, 0, 64, 32)};
  add(layout, start);
  // Item "a" uses both int16 extremes and a zero width to show that sign and range survive writing
  // and reading.
  add(layout, makeItem("a", R(-32768, 32767, 0, 5)));

  std::string error;
  // On failure the error text is streamed into the test output.
  ASSERT_TRUE(layout.save("layout_custom.xml", &error)) << error;
  const std::string expected =
      "<layout>\n"
      "\t<item name=\"a\" locked=\"no\">\n"
      "\t\t<dstRect x=\"-32768\" y=\"32767\" w=\"0\" h=\"5\" />\n"
      "\t\t<maxRect x=\"-32768\" y=\"32767\" w=\"0\" h=\"5\" />\n"
      "\t</item>\n"
      "\t<item name=\"start\" locked=\"yes\">\n"
      "\t\t<state name=\"default\">\n"
      "\t\t\t<srcFile><![CDATA[s1.png]]></srcFile>\n"
      "\t\t\t<srcRect x=\"0\" y=\"0\" w=\"64\" h=\"32\" />\n"
      "\t\t</state>\n"
      "\t\t<state name=\"pressed\">\n"
      "\t\t\t<srcFile><![CDATA[s2.png]]></srcFile>\n"
      "\t\t\t<srcRect x=\"64\" y=\"0\" w=\"64\" h=\"32\" />\n"
      "\t\t</state>\n"
      "\t\t<dstRect x=\"10\" y=\"-20\" w=\"30\" h=\"40\" />\n"
      "\t\t<maxRect x=\"1\" y=\"2\" w=\"300\" h=\"400\" />\n"
      "\t</item>\n"
      "</layout>\n";
  // A byte-exact comparison: any change to tabs, attribute spacing, the yes/no spelling of locked
  // or the CDATA around srcFile fails here.
  EXPECT_EQ(hosttest::readText(docs_ / "layout_custom.xml"), expected);

  ControlsLayout back;
  // With true, load reads from the documents directory that save just wrote to; the bundle test
  // below passes false.
  ASSERT_TRUE(back.load("layout_custom.xml", true));
  // The parsed item map must equal the saved one, and serialize must produce exactly the text save
  // wrote.
  EXPECT_EQ(back.getItems(), layout.getItems());
  EXPECT_EQ(back.serialize(), expected);
}

// Names with quotes, ampersands and angle brackets, and a file name holding "]]>", still load
// back as they were (unescaped, they made a file that no longer loads).
TEST_F(LayoutFiles, AwkwardNamesRoundTrip) {
  ControlsLayout layout;
  // The item name holds a quote, an ampersand, angle brackets and a tab, all of which need
  // escaping inside an attribute value.
  ControlsLayoutItem item = makeItem("quote\"amp&<lt>\ttab", R(1, 2, 3, 4));
  // The file name contains "]]>" twice, which cannot sit inside a single CDATA section as it is.
  item.states["st\"ate&"] = {"dir]]>x]]]>.png", R(5, 6, 7, 8)};
  // An empty srcFile must also read back as empty rather than go missing.
  item.states["plain"] = {"", R(0, 0, 1, 1)};
  add(layout, item);
  ASSERT_TRUE(layout.save("layout_custom.xml"));
  ControlsLayout back;
  ASSERT_TRUE(back.load("layout_custom.xml", true));
  EXPECT_EQ(back.getItems(), layout.getItems());
}

TEST_F(LayoutFiles, SaveFailureIsReportedAndLeavesTheOldFile) {
  ControlsLayout layout;
  add(layout, makeItem("a", R(1, 2, 3, 4)));
  ASSERT_TRUE(layout.save("layout_custom.xml"));
  const std::string before = hosttest::readText(docs_ / "layout_custom.xml");
  // Pointing the documents directory at a subdirectory that does not exist makes the next save
  // fail, while docs_ still names the old directory that the checks below read.
  setDocumentsDir((root_ / "missing").c_str());
  std::string error;
  add(layout, makeItem("b", R(1, 2, 3, 4)));
  // The save fails even though the layout has changed, since item b was added.
  EXPECT_FALSE(layout.save("layout_custom.xml", &error));
  // The error message names the file that could not be written.
  EXPECT_NE(error.find("layout_custom.xml"), std::string::npos) << error;
  // The file still holds the first save's text, without item b.
  EXPECT_EQ(hosttest::readText(docs_ / "layout_custom.xml"), before);
  EXPECT_EQ(documents(), std::vector<std::string>{"layout_custom.xml"});  // no temporary file left
}

TEST_F(LayoutFiles, MissingOrOversizedFileLeavesLayoutAsItWas) {
  ControlsLayout layout;
  add(layout, makeItem("keep", R(1, 2, 3, 4)));
  EXPECT_FALSE(layout.load("nothing.xml", true));
  // Padding of exactly kMaxFileSize spaces plus the 8-byte and 9-byte tags makes the file 17 bytes
  // longer than kMaxFileSize.
  std::string big = "<layout>" + std::string(ControlsLayout::kMaxFileSize, ' ') + "</layout>";
  hosttest::writeText(docs_ / "big.xml", big);
  EXPECT_FALSE(layout.load("big.xml", true));
  // A pipe in the file's place is refused at once instead of waiting for a writer.
  ASSERT_EQ(mkfifo((docs_ / "pipe.xml").c_str(), 0600), 0);
  EXPECT_FALSE(layout.load("pipe.xml", true));
  // None of the three failed loads may clear or change the item that was already there.
  ASSERT_EQ(layout.getItems().size(), 1u);
  EXPECT_EQ(layout.getItemRect("keep"), R(1, 2, 3, 4));
}

// label names the case in SCOPED_TRACE, text is fed to loadFromBuffer, ok is the expected return
// value, and check runs on the layout afterwards whether the load succeeded or not.
struct HostileCase {
  const char* label;
  std::string text;
  bool ok;
  std::function<void(const ControlsLayout&)> check;
};

// Nests n state elements inside one item. deep(10000) yields 10000 opening and 10000 closing state
// tags, and such a load must fail without adding "a".
std::string deep(int n) {
  std::string s = "<layout><item name=\"a\">";
  for (int i = 0; i < n; ++i) s += "<state name=\"s\">";
  for (int i = 0; i < n; ++i) s += "</state>";
  return s + "</item></layout>";
}

// Every case starts from a layout that already holds item "old" at (1, 2, 3, 4).
TEST(ControlsLayoutReader, HostileFiles) {
  // Each case's text is either accepted with the quirks that its check pins down, or refused as a
  // whole (ok false).
  const std::vector<HostileCase> cases = {
      {"item named again inside its own state: later srcRect and CDATA have no state",
       "<layout><item name=\"a\"><state name=\"s\"><srcFile><![CDATA[f]]></srcFile>"
       "<item name=\"a\"/><srcRect x=\"1\" y=\"1\" w=\"1\" h=\"1\" /><![CDATA[zzz]]></state></item></layout>",
       true,
       [](const ControlsLayout& l) {
         // The inner <item name="a"/> starts "a" over with no state, so the srcRect and CDATA that
         // follow have no state to land in, and the final "a" has no states.
         ASSERT_EQ(l.getItems().count("a"), 1u);
         EXPECT_TRUE(l.getItems().at("a").states.empty());
       }},
      {"item named twice: the second replaces the first, then takes a state",
       "<layout><item name=\"a\" locked=\"yes\"><state name=\"s\"/><dstRect x=\"9\"/></item>"
       "<item name=\"a\"><state name=\"t\"><srcFile><![CDATA[t.png]]></srcFile></state></item></layout>",
       true,
       [](const ControlsLayout& l) {
         // The second "a" is a fresh item: locked is back to false, and dstRect is all zeros even
         // though the first "a" had x 9. Only the second item's state "t" remains.
         const auto& a = l.getItems().at("a");
         EXPECT_FALSE(a.locked);
         EXPECT_EQ(a.dstRect, R(0, 0, 0, 0));
         ASSERT_EQ(a.states.size(), 1u);
         EXPECT_EQ(a.states.at("t").srcFile, "t.png");
       }},
      {"srcRect and srcFile outside a state are ignored",
       "<layout><item name=\"a\"><srcRect x=\"5\" y=\"5\" w=\"5\" h=\"5\" /><srcFile><![CDATA[x]]></srcFile>"
       "<state name=\"s\"/><srcRect x=\"7\" y=\"7\" w=\"7\" h=\"7\" /><dstRect x=\"1\" y=\"2\" w=\"3\" h=\"4\" />"
       "</item></layout>",
       true,
       [](const ControlsLayout& l) {
         // The srcRect at x 5 comes before any state, and the srcRect at x 7 comes after the
         // self-closed state, so "s" keeps default values. The item-level dstRect is still
         // applied.
         const auto& a = l.getItems().at("a");
         EXPECT_EQ(a.states.at("s"), ControlsLayoutState{});
         EXPECT_EQ(a.dstRect, R(1, 2, 3, 4));
       }},
      {"CDATA is a file name only directly inside srcFile",
       "<layout><item name=\"a\"><state name=\"s\"><![CDATA[no]]><srcFile><x/><![CDATA[no]]></srcFile>"
       "<![CDATA[no]]></state></item></layout>",
       true, [](const ControlsLayout& l) { EXPECT_EQ(l.getItems().at("a").states.at("s").srcFile, ""); }},
      {"a state after its item ended belongs to nothing",
       "<layout><item name=\"a\"></item><state name=\"s\"/><dstRect x=\"6\" /></layout>", true,
       [](const ControlsLayout& l) {
         // After </item>, neither the state nor the dstRect x 6 reaches "a".
         EXPECT_TRUE(l.getItems().at("a").states.empty());
         EXPECT_EQ(l.getItems().at("a").dstRect, R(0, 0, 0, 0));
       }},
      {"values past 16 bits keep the old value",
       "<layout><item name=\"a\"><dstRect x=\"1\" y=\"2\" w=\"3\" h=\"4\" />"
       "<dstRect x=\"70000\" y=\"-40000\" w=\"32768\" h=\"99999999999999999999\" />"
       "<maxRect x=\"-32768\" y=\"32767\" w=\"65535\" h=\"12\" /></item></layout>",
       true,
       [](const ControlsLayout& l) {
         // Each attribute is judged on its own. In dstRect, all four values are out of int16
         // range, so 1, 2, 3, 4 stay. In maxRect, x -32768 and y 32767 are taken, w 65535 fits 16
         // unsigned bits but not int16, so it keeps the new item's 0, and h 12 is taken.
         EXPECT_EQ(l.getItemRect("a"), R(1, 2, 3, 4));
         EXPECT_EQ(l.getItemMaxRect("a"), R(-32768, 32767, 0, 12));
       }},
      {"negative sizes keep the old value; negative positions are fine",
       "<layout><item name=\"a\"><dstRect x=\"1\" y=\"2\" w=\"3\" h=\"4\" />"
       "<dstRect x=\"-5\" y=\"-6\" w=\"-1\" h=\"-100\" /></item></layout>",
       true, [](const ControlsLayout& l) { EXPECT_EQ(l.getItemRect("a"), R(-5, -6, 3, 4)); }},
      {"non-numbers read as their number prefix or 0; missing attributes keep the value",
       "<layout><item name=\"a\"><dstRect x=\"1\" y=\"2\" w=\"3\" h=\"4\" />"
       "<dstRect x=\"abc\" y=\" 12px\" /></item></layout>",
       true, [](const ControlsLayout& l) { EXPECT_EQ(l.getItemRect("a"), R(0, 12, 3, 4)); }},
      {"only \"yes\" locks", "<layout><item name=\"a\" locked=\"YES\"/><item name=\"b\" locked=\"yes\"/></layout>",
       true,
       [](const ControlsLayout& l) {
         // The comparison is case-sensitive: "YES" leaves "a" unlocked.
         EXPECT_FALSE(l.getItems().at("a").locked);
         EXPECT_TRUE(l.getItems().at("b").locked);
       }},
      {"an item without a name is ignored with its content",
       "<layout><item><state name=\"s\"/><dstRect x=\"5\" /></item></layout>", true,
       [](const ControlsLayout& l) { EXPECT_EQ(l.getItems().size(), 1u); }},
      {"a DTD mid-file is refused",
       "<layout><item name=\"a\"/><!DOCTYPE layout [<!ENTITY x \"y\">]><item name=\"b\"/></layout>", false,
       [](const ControlsLayout& l) { EXPECT_EQ(l.getItems().count("b"), 0u); }},
      {"10000 nested elements are refused", deep(10000), false,
       [](const ControlsLayout& l) { EXPECT_EQ(l.getItems().count("a"), 0u); }},
      {"no end tag is refused before any item is touched",
       "<layout><item name=\"old\"><dstRect x=\"50\" /></item>", false,
       [](const ControlsLayout& l) { EXPECT_EQ(l.getItemRect("old"), R(1, 2, 3, 4)); }},
      {"not XML at all", std::string("\0\xff\xfe<", 4), false,
       [](const ControlsLayout& l) { EXPECT_EQ(l.getItems().size(), 1u); }},
  };
  // Each case gets a fresh layout holding "old", so a refused load can be checked for leaving
  // earlier content untouched.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ControlsLayout layout;
    add(layout, makeItem("old", R(1, 2, 3, 4)));
    EXPECT_EQ(loadText(layout, c.text), c.ok);
    // The check runs even when the load was refused, to see what the layout still holds.
    c.check(layout);
    // Items that were there before and are not named in the file stay.
    if (c.text.find("\"old\"") == std::string::npos) {
      EXPECT_EQ(layout.getItemRect("old"), R(1, 2, 3, 4));
    }
  }
}

// The buffer is read to its length and not one byte further: an exact-size heap copy without a
// terminating zero loads (ASan catches any over-read), and bytes after the length are not part
// of the document.
TEST(ControlsLayoutReader, BufferWithoutTerminatingZero) {
  const std::string doc = "<layout><item name=\"a\"><dstRect x=\"1\" y=\"2\" w=\"3\" h=\"4\" /></item></layout>";
  // The heap copy has no room for a trailing zero, so any read past doc.size() leaves the
  // allocation.
  std::unique_ptr<char[]> exact(new char[doc.size()]);
  std::memcpy(exact.get(), doc.data(), doc.size());
  ControlsLayout layout;
  ASSERT_TRUE(layout.loadFromBuffer(exact.get(), doc.size()));
  EXPECT_EQ(layout.getItemRect("a"), R(1, 2, 3, 4));

  const std::string withTail = doc + "<item name=\"tail\"/>";
  ControlsLayout second;
  // The length given stops just before the tail. The load succeeds, since the counted part is a
  // whole document, and "tail" is never parsed.
  EXPECT_TRUE(second.loadFromBuffer(withTail.data(), doc.size()));
  EXPECT_EQ(second.getItems().count("tail"), 0u);
}

// Each case pairs a rectangle in the 1024 x 768 layout with the rectangle expected after rescale.
struct RescaleCase {
  LayoutRect from;
  LayoutRect to;
};

// 1024 x 768 -> 2048 x 1536 with f = 1.5.
TEST(ControlsLayoutRescale, AnchorsSquaresAndMargins) {
  // Each coordinate scales by 2 for the screen and by 1.5 for f, so by 3. Case 1: 1024 - 900 = 124
  // from the right edge, times 3 is 372, so x = 2048 - 372 = 1676, and the size is 100 x 3 = 300.
  // Case 4: y is 768 - 600 = 168 from the bottom edge, measured to the rectangle's y and not its
  // bottom; 168 x 3 = 504, and 1536 - 504 = 1032.
  const std::vector<RescaleCase> cases = {
      {R(900, 100, 100, 100), R(1676, 300, 300, 300)},  // right half: distance from the right edge scaled
      {R(1000, 10, 24, 24), R(1972, 30, 72, 72)},       // pushed back inside the 4-pixel margin
      {R(1, 1, 10, 10), R(4, 4, 30, 30)},               // coordinates of 3 or less become 4
      {R(100, 600, 100, 50), R(300, 1032, 225, 225)},   // not square: (200 + 100) / 2 each
      {R(500, 700, 60, 60), R(1500, 1332, 180, 180)},   // lower half, anchored to the bottom
  };
  ControlsLayout layout;
  for (size_t i = 0; i < cases.size(); ++i) add(layout, makeItem("i" + std::to_string(i), cases[i].from));
  // In case 2, scaling puts x at 2048 - 24 x 3 = 1976 with width 72, flush with the right edge;
  // the 4-pixel margin pulls it back to 1972.
  layout.rescale(1024, 768, 2048, 1536, 1.5f);
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(layout.getItemRect("i" + std::to_string(i)), cases[i].to);
    // maxRect is rescaled exactly as dstRect is.
    EXPECT_EQ(layout.getItemMaxRect("i" + std::to_string(i)), cases[i].to);
  }
}

class DefaultLayouts : public DocumentsTest {
 protected:
  // The bundle directory is switched back to the build's own bundle, so later tests, such as
  // BundleLayouts, read the real files.
  void TearDown() override {
    useBuildBundle();
    DocumentsTest::TearDown();
  }
  // Writes a one-item layout named "a" straight into bundle_ through saveToPath, bypassing the
  // documents directory.
  void bundleLayout(const std::string& file, LayoutRect rect) {
    ControlsLayout l;
    add(l, makeItem("a", rect));
    ASSERT_TRUE(l.saveToPath((bundle_ / file).string()));
  }
};

TEST_F(DefaultLayouts, ScreenSizeFileFirstThenRescaledFallback) {
  useTestBundle();
  // At first only the two base files exist, so any other screen size must fall back to one of
  // them.
  bundleLayout("layout_1024x768.xml", R(900, 100, 100, 100));
  bundleLayout("layout_768x1024.xml", R(100, 900, 100, 100));

  ControlsLayout landscape;
  // No file exists for 2048 x 1536, so the landscape base file is rescaled. The result equals the
  // first rescale case above.
  ASSERT_TRUE(loadDefaultLayout(landscape, 2048, 1536, true, 2));
  EXPECT_EQ(landscape.getItemRect("a"), R(1676, 300, 300, 300));

  // Portrait 1536 x 2048, application id 16: f = 0.67 x 2 = 1.34.
  ControlsLayout portrait;
  // The same screen asked for in portrait uses the 768 x 1024 file instead.
  ASSERT_TRUE(loadDefaultLayout(portrait, 2048, 1536, false, 16));
  // x' = 200, y' = 1800, w' = 200: x = trunc(268) = 268, y = 2048 - trunc(248 x 1.34) = 1716,
  // size = trunc(268) = 268.
  EXPECT_EQ(portrait.getItemRect("a"), R(268, 1716, 268, 268));

  // A file for the exact screen size is used as it is.
  bundleLayout("layout_2048x1536.xml", R(5, 6, 7, 8));
  ControlsLayout exact;
  // The exact-size file now present wins over the rescaled fallback, and its values are kept as
  // written.
  ASSERT_TRUE(loadDefaultLayout(exact, 2048, 1536, true, 2));
  EXPECT_EQ(exact.getItemRect("a"), R(5, 6, 7, 8));

  std::filesystem::remove_all(bundle_);
  ControlsLayout none;
  // With the bundle removed, no file is found: the call returns false and leaves the layout empty.
  EXPECT_FALSE(loadDefaultLayout(none, 2048, 1536, true, 2));
  EXPECT_TRUE(none.getItems().empty());
}

TEST_F(DefaultLayouts, CustomLayoutFromDocumentsElseACopyOfTheDefault) {
  ControlsLayout def;
  add(def, makeItem("a", R(1, 2, 3, 4), true));
  ControlsLayout custom;
  // With no custom file in the documents directory, the call returns false but still fills custom
  // with a copy of the default items, including the locked flag.
  EXPECT_FALSE(loadCustomLayout(custom, def));
  EXPECT_EQ(custom.getItems(), def.getItems());

  // Only the custom layout is changed and saved; def keeps (1, 2, 3, 4).
  custom.setItemRect("a", R(9, 9, 9, 9));
  ASSERT_TRUE(custom.save(kCustomLayoutFile));
  ControlsLayout again;
  // Once kCustomLayoutFile exists, it is loaded and its rectangle wins over the default.
  EXPECT_TRUE(loadCustomLayout(again, def));
  EXPECT_EQ(again.getItemRect("a"), R(9, 9, 9, 9));
}

// The bundle's own layouts load and hold the controls the game screen draws.
TEST(BundleLayouts, HoldEveryControlWithItsStates) {
  setBundleDir(nullptr);
  for (const char* file : {"layout_1024x768.xml", "layout_768x1024.xml", "layout_1280x720.xml"}) {
    SCOPED_TRACE(file);
    ControlsLayout layout;
    // false reads the file from the bundle directory rather than from documents.
    ASSERT_TRUE(layout.load(file, false));
    for (const char* name : {"dpad", "a", "b", "c", "d", "start", "coin", "load"}) {
      ASSERT_EQ(layout.getItems().count(name), 1u) << name;
      const auto& item = layout.getItems().at(name);
      EXPECT_GT(item.dstRect.w, 0);
      // Every control needs both a "default" and a "pressed" state; the dpad also needs one state
      // per direction below.
      EXPECT_TRUE(item.states.count("default") && item.states.count("pressed")) << name;
    }
    for (const char* dir : {"up", "down", "left", "right", "up-left", "up-right", "down-left", "down-right"}) {
      EXPECT_EQ(layout.getItems().at("dpad").states.count(dir), 1u) << dir;
    }
    // No two controls overlap on screen.
    for (const auto& [name, item] : layout.getItems()) {
      const ControlsLayoutItem* hit = nullptr;
      // Passing the item's own name skips the item itself, and true counts the dpad's extended
      // reach. hit is used only to name the other item in the failure message.
      EXPECT_FALSE(layout.findOverlappingItem(name, item.dstRect, &hit, true)) << name << " overlaps "
                                                                             << (hit ? hit->name : "");
    }
  }
}

// item is the name expected from findItemAtPoint at point.
struct PointCase {
  LayoutPoint point;
  const char* item;  // "" for none
};

TEST(ControlsLayoutHits, EdgesIncludedFirstInNameOrder) {
  ControlsLayout layout;
  // b covers 10..30 on both axes; the cases show that both edges count as inside.
  add(layout, makeItem("b", R(10, 10, 20, 20)));
  add(layout, makeItem("a", R(25, 25, 10, 10)));  // overlaps b; first in name order
  // (30, 30) lies in both b and a, and a wins by name order. (30, 10) is on b's right edge and
  // still hits. (9, 10), (31, 20) and (20, 31) are one pixel outside b, and (36, 35) is one pixel
  // past a's far corner at (35, 35).
  const std::vector<PointCase> cases = {
      {{10, 10}, "b"}, {{30, 30}, "a"}, {{30, 10}, "b"}, {{9, 10}, ""}, {{31, 20}, ""},
      {{35, 35}, "a"}, {{36, 35}, ""},  {{26, 26}, "a"}, {{20, 31}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.point.x) + "," + std::to_string(c.point.y));
    const ControlsLayoutItem* item = nullptr;
    // The return value is true exactly when a name is expected, and the name must match too.
    EXPECT_EQ(layout.findItemAtPoint(c.point, &item), *c.item != 0);
    EXPECT_EQ(item ? item->name : "", c.item);
    if (*c.item) {
      EXPECT_TRUE(layout.itemContainsPoint(c.item, c.point));
    }
  }
  const std::string skip[] = {"a"};
  const ControlsLayoutItem* item = nullptr;
  // Skipping "a" at (26, 26), which lies in both items, leaves "b" as the hit.
  EXPECT_TRUE(layout.findItemAtPointExcept({26, 26}, &item, skip, 1));
  EXPECT_EQ(item->name, "b");
  // An unknown name hits nothing and reads as an all-zero rectangle.
  EXPECT_FALSE(layout.itemContainsPoint("zz", {26, 26}));
  EXPECT_EQ(layout.getItemRect("zz"), R(0, 0, 0, 0));
  // setItemRect on an unknown name does not create the item.
  layout.setItemRect("zz", R(1, 1, 1, 1));
  EXPECT_EQ(layout.getItems().count("zz"), 0u);
  layout.setItemRect("a", R(1, 1, 1, 1));
  EXPECT_EQ(layout.getItemRect("a"), R(1, 1, 1, 1));
  // setItemRect changes only dstRect; maxRect keeps the value makeItem gave it.
  EXPECT_EQ(layout.getItemMaxRect("a"), R(25, 25, 10, 10));
}

// moved is the item being dragged to rect, allowDpad says whether the dpad's reach counts, and
// result is the expected name.
struct OverlapCase {
  const char* label;
  const char* moved;
  LayoutRect rect;
  bool allowDpad;
  const char* result;  // "" for none
};

// dpad 200 wide at (100, 100) with maxRadius 0.8 reaches 200 / 2.6 = 76.9 beyond its rectangle.
TEST(ControlsLayoutOverlap, EditorCases) {
  // The expected reach of 76.9 rests on this 0.8 radius.
  StickGeometry::getInstance().setRadii(-1.0f, 0.8f);  // as the host sets it
  ControlsLayout layout;
  add(layout, makeItem("dpad", R(100, 100, 200, 200)));
  add(layout, makeItem("a", R(900, 900, 50, 50)));
  add(layout, makeItem("b", R(500, 500, 50, 50)));
  add(layout, makeItem("c", R(700, 500, 50, 50), true));
  add(layout, makeItem("e", R(700, 500, 50, 50)));
  // The dpad's right edge is 300, and 300 + 76.9 = 376.9, so a at x 376 is inside and at 377 is
  // clear. The top is 100 - 76.9 = 23.1, so a bottom edge at 24 reaches in and one at 23 does not.
  // a at 450 with width 50 ends at 500, which is b's x, so touching edges overlap. c is locked and
  // comes before e in name order; at their shared spot no item is reported. A moved dpad at 281
  // ends at 481 + 19.2 = 500.2, reaching b at 500; at 280 it ends at 499.2.
  const std::vector<OverlapCase> cases = {
      {"right of the dpad's reach", "a", R(377, 150, 50, 50), true, ""},
      {"inside the dpad's reach", "a", R(376, 150, 50, 50), true, "dpad"},
      {"dpad not counted", "a", R(376, 150, 50, 50), false, ""},
      {"reaching into the dpad's reach from above", "a", R(150, 0, 50, 24), true, "dpad"},
      {"above, clear of the reach", "a", R(150, 0, 50, 23), true, ""},
      {"touching edges overlap", "a", R(450, 500, 50, 50), true, "b"},
      {"one pixel apart", "a", R(449, 500, 50, 50), true, ""},
      {"touching from below right", "a", R(550, 550, 10, 10), true, "b"},
      {"the moved item itself is skipped", "b", R(500, 500, 50, 50), true, ""},
      {"a locked item first in name order gives none", "a", R(700, 500, 50, 50), true, ""},
      // The moved dpad grows by the tested item's width / 2.6 (b: 19.2).
      {"moved dpad reaches b", "dpad", R(281, 500, 200, 200), true, "b"},
      {"moved dpad short of b", "dpad", R(280, 500, 200, 200), true, ""},
      {"unknown moved item", "zz", R(500, 500, 50, 50), true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const ControlsLayoutItem* item = nullptr;
    // The return value is true exactly when an item is expected, and that item's name must match.
    EXPECT_EQ(layout.findOverlappingItem(c.moved, c.rect, &item, c.allowDpad), *c.result != 0);
    if (*c.result) {
      ASSERT_NE(item, nullptr);
      EXPECT_EQ(item->name, c.result);
    }
  }
  // With e alone at c's place (c removed), the same rectangle finds e.
  layout.getItems().erase("c");
  const ControlsLayoutItem* item = nullptr;
  // Once c is erased, e at the same place is found, so the earlier empty result came from c and
  // not from the spot.
  ASSERT_TRUE(layout.findOverlappingItem("a", R(700, 500, 50, 50), &item, true));
  EXPECT_EQ(item->name, "e");
}

}  // namespace
