// XML property lists: every value kind, nesting, round trips, refusals and atomic writes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "SGArray.h"
#include "SGAutoreleasePool.h"
#include "SGDictionary.h"
#include "SGFileUtils.h"
#include "SGString.h"
#include "SGValues.h"
#include "fixture_writers.h"

using namespace sg2d;
using fixtures::TempDir;

namespace {

// Wraps a body in the XML declaration and the plist root, so each case spells out only its
// payload; the "no plist root" case skips it on purpose.
std::string plist(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">" + body + "</plist>\n";
}

// Non-strings and null both give "<not a string>", because dynamic_cast on null yields null. A
// value of the wrong type then fails EXPECT_EQ with readable text instead of crashing the test.
std::string str(SGObject* o) {
    auto* s = dynamic_cast<SGString*>(o);
    return s ? s->getString() : std::string("<not a string>");
}

class PlistTest : public ::testing::Test {
protected:
    // The pool is pushed before any object is created, so autoreleased objects from the test are
    // released by the matching pop in TearDown. The shared utils are purged first and fetched
    // last, so the instance the tests use is obtained only after both paths are set.
    void SetUp() override {
        SGPoolManager::sharedPoolManager()->push();
        SGFileUtils::purgeFileUtils();
        SGFileUtilsLinux::setBundlePath(dir.path());
        // Files written here go to a folder of the test's own, never the user's documents.
        SGFileUtilsLinux::setDocumentsPath(docs.path() + "/Documents");
        utils = SGFileUtils::sharedFileUtils();
    }
    // Undoes SetUp in reverse: pop the pool, drop the shared utils, and restore the default bundle
    // path and an empty documents path. Later tests in the same binary then start from the
    // defaults again.
    void TearDown() override {
        SGPoolManager::sharedPoolManager()->pop();
        SGFileUtils::purgeFileUtils();
        SGFileUtilsLinux::setBundlePath(CORVANE_BUNDLE_DIR);
        SGFileUtilsLinux::setDocumentsPath("");
    }
    // dir is the bundle path, so relative names such as "all.plist" written with dir.write are
    // found by the reads; docs holds the Documents folder behind the writable path.
    TempDir dir;
    TempDir docs;
    SGFileUtils* utils = nullptr;
};

TEST_F(PlistTest, ReadsEveryValueKindNested) {
    dir.write("all.plist", plist(R"(<dict>
      <key>name</key><string> spaced &amp; &lt;escaped&gt; ü日本 </string>
      <key>empty</key><string/>
      <key>int</key><integer>3</integer>
      <key>negative</key><integer>-42</integer>
      <key>big</key><integer>9000000000</integer>
      <key>real</key><real>2.5</real>
      <key>yes</key><true/>
      <key>no</key><false/>
      <key>when</key><date>2020-01-01T00:00:00Z</date>
      <key>blob</key><data>AAEC</data>
      <key>list</key><array>
        <string>a</string><integer>7</integer><date>2020-01-01T00:00:00Z</date>
        <dict><key>deep</key><array><array><string>x</string></array></array></dict>
      </array>
      <key>sub</key><dict><key>k</key><string>v</string></dict>
    </dict>)"));
    SGDictionary* d = utils->createSGDictionaryWithContentsOfFile("all.plist");
    ASSERT_NE(d, nullptr);
    // A create...WithContentsOfFile result carries one reference owned by the caller, hence the
    // explicit release further down.
    EXPECT_EQ(d->retainCount(), 1u);
    EXPECT_EQ(str(d->objectForKey("name")), " spaced & <escaped> ü日本 ");
    EXPECT_EQ(str(d->objectForKey("empty")), "");
    // Integers, reals and booleans all come back as SGString text. "big" is beyond 32 bits and
    // still reads exactly as "9000000000", and true/false read as "1"/"0".
    EXPECT_EQ(str(d->objectForKey("int")), "3");
    EXPECT_EQ(str(d->objectForKey("negative")), "-42");
    EXPECT_EQ(str(d->objectForKey("big")), "9000000000");
    EXPECT_EQ(str(d->objectForKey("real")), "2.5");
    EXPECT_EQ(str(d->objectForKey("yes")), "1");
    EXPECT_EQ(str(d->objectForKey("no")), "0");
    // Dates and data are dropped.
    EXPECT_EQ(d->objectForKey("when"), nullptr);
    EXPECT_EQ(d->objectForKey("blob"), nullptr);
    // Twelve keys are written; "when" and "blob" are dropped, leaving 10.
    EXPECT_EQ(d->count(), 10u);
    auto* list = dynamic_cast<SGArray*>(d->objectForKey("list"));
    ASSERT_NE(list, nullptr);
    // The dropped date inside the array leaves three items: "a", "7" and the inner dictionary.
    ASSERT_EQ(list->count(), 3u);
    EXPECT_EQ(str(list->objectAtIndex(0)), "a");
    EXPECT_EQ(str(list->objectAtIndex(1)), "7");
    auto* inner = dynamic_cast<SGDictionary*>(list->objectAtIndex(2));
    ASSERT_NE(inner, nullptr);
    auto* deep = dynamic_cast<SGArray*>(inner->objectForKey("deep"));
    ASSERT_NE(deep, nullptr);
    auto* deeper = dynamic_cast<SGArray*>(deep->objectAtIndex(0));
    ASSERT_NE(deeper, nullptr);
    EXPECT_EQ(str(deeper->objectAtIndex(0)), "x");
    EXPECT_EQ(str(dynamic_cast<SGDictionary*>(d->objectForKey("sub"))->objectForKey("k")), "v");
    // The containers hold the only references.
    EXPECT_EQ(list->retainCount(), 1u);
    d->release();

    dir.write("list.plist", plist("<array><string>p</string><integer>1</integer></array>"));
    SGArray* a = utils->createSGArrayWithContentsOfFile("list.plist");
    ASSERT_EQ(a->count(), 2u);
    EXPECT_EQ(str(a->objectAtIndex(1)), "1");
    a->release();
}

TEST_F(PlistTest, RefusesBinaryAndMalformedLists) {
    std::string nested;
    // 5000 nested arrays go past the reader's depth limit, so this input must be refused rather
    // than parsed recursively to the end.
    for (int i = 0; i < 5000; ++i) nested += "<array>";
    for (int i = 0; i < 5000; ++i) nested += "</array>";
    static const char binary[] = "bplist00\xD1\x01\x02QaQb\x08\x0B\x0D\x00\x00\x00\x00\x00\x00\x01\x01";
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"binary", std::string(binary, sizeof(binary) - 1)},
        {"not XML", "hello"},
        {"unclosed", plist("<dict><key>a</key><string>b</string>")},
        {"key without value", plist("<dict><key>a</key></dict>")},
        {"value without key", plist("<dict><string>b</string></dict>")},
        {"unknown element", plist("<dict><key>a</key><bogus/></dict>")},
        {"integer not a number", plist("<dict><key>a</key><integer>12abc</integer></dict>")},
        {"real not a number", plist("<dict><key>a</key><real>x</real></dict>")},
        {"array at the top", plist("<array/>")},
        {"no plist root", "<?xml version=\"1.0\"?><dict/>"},
        {"nested too deep", plist("<dict><key>a</key>" + nested + "</dict>")},
        {"empty file", ""},
    };
    // Every case overwrites the same bad.plist, so a leftover from one case cannot satisfy the
    // next.
    for (const auto& [name, text] : cases) {
        SCOPED_TRACE(name);
        dir.write("bad.plist", text);
        // Whatever the fault, including a binary list or an empty file, the dictionary read yields
        // null.
        EXPECT_EQ(utils->createSGDictionaryWithContentsOfFile("bad.plist"), nullptr);
        // An array read that fails gives an empty array, not null.
        SGArray* a = utils->createSGArrayWithContentsOfFile("bad.plist");
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->count(), 0u);
        a->release();
    }
    // A file that does not exist is refused the same way as a malformed one.
    EXPECT_EQ(utils->createSGDictionaryWithContentsOfFile("missing.plist"), nullptr);
}

// Goes through SGDictionary's own writeToFile and createWithContentsOfFile rather than the utils
// calls. Awkward strings, a key with markup characters, each numeric kind and nested containers
// must all survive.
TEST_F(PlistTest, RoundTripThroughTheContainers) {
    SGDictionary* d = SGDictionary::create();
    d->setObject(SGString::create("  <tag> & \"quotes\" 'single' ünïcode 한국 "), "text");
    d->setObject(SGString::create(""), "empty");
    d->setObject(SGString::create("v"), "key with spaces & <marks>");
    d->setObject(SGInteger::create(-17), "int");
    d->setObject(SGBool::create(true), "flag");
    d->setObject(SGDouble::create(0.1), "double");
    d->setObject(SGFloat::create(1.5f), "float");
    SGArray* arr = SGArray::create();
    arr->addObject(SGString::create("first"));
    SGDictionary* inArr = SGDictionary::create();
    inArr->setObject(SGString::create("deep"), "d");
    arr->addObject(inArr);
    SGArray* innerArr = SGArray::create();
    innerArr->addObject(SGString::create("x"));
    arr->addObject(innerArr);
    d->setObject(arr, "list");
    SGDictionary* sub = SGDictionary::create();
    sub->setObject(SGString::create("2"), "n");
    d->setObject(sub, "sub");
    SGDictionary* ints = SGDictionary::create();
    // An integer key is read back as the string key "7", as checked below.
    ints->setObjectForIntKey(SGString::create("seven"), 7);
    d->setObject(ints, "ints");

    const std::string path = utils->getWritablePath() + "round.plist";
    ASSERT_TRUE(d->writeToFile(path.c_str()));  // through the containers' hooks
    SGDictionary* back = SGDictionary::createWithContentsOfFile(path.c_str());
    ASSERT_NE(back, nullptr);
    // Both dictionaries hold 10 entries: every key written comes back, with none merged or lost.
    EXPECT_EQ(back->count(), d->count());
    EXPECT_EQ(str(back->objectForKey("text")), "  <tag> & \"quotes\" 'single' ünïcode 한국 ");
    EXPECT_EQ(str(back->objectForKey("empty")), "");
    EXPECT_EQ(str(back->objectForKey("key with spaces & <marks>")), "v");
    EXPECT_EQ(str(back->objectForKey("int")), "-17");
    EXPECT_EQ(str(back->objectForKey("flag")), "1");
    // The double and the float come back as the short decimal texts "0.1" and "1.5".
    EXPECT_EQ(str(back->objectForKey("double")), "0.1");
    EXPECT_EQ(str(back->objectForKey("float")), "1.5");
    auto* list = dynamic_cast<SGArray*>(back->objectForKey("list"));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count(), 3u);
    EXPECT_EQ(str(list->objectAtIndex(0)), "first");
    EXPECT_EQ(str(dynamic_cast<SGDictionary*>(list->objectAtIndex(1))->objectForKey("d")), "deep");
    EXPECT_EQ(str(dynamic_cast<SGArray*>(list->objectAtIndex(2))->objectAtIndex(0)), "x");
    EXPECT_EQ(str(dynamic_cast<SGDictionary*>(back->objectForKey("sub"))->objectForKey("n")), "2");
    EXPECT_EQ(str(dynamic_cast<SGDictionary*>(back->objectForKey("ints"))->objectForKey("7")), "seven");

    // Written again over itself, and no temporary file left beside it.
    ASSERT_TRUE(back->writeToFile(path.c_str()));
    // The writable folder must hold only round.plist, so the overwrite left no temporary file
    // beside it.
    int files = 0;
    for (const auto& e : std::filesystem::directory_iterator(utils->getWritablePath())) {
        ++files;
        EXPECT_EQ(e.path().filename(), "round.plist");
    }
    EXPECT_EQ(files, 1);
}

TEST_F(PlistTest, FailedWritesReportFailureAndKeepTheOldFile) {
    SGDictionary* d = SGDictionary::create();
    d->setObject(SGString::create("new"), "k");
    const std::string blocker = dir.write("file", std::string("x"));
    // Four failures in a row: a parent that is a regular file, a folder that does not exist, an
    // empty path and a null dictionary. Each must return false.
    EXPECT_FALSE(utils->writeToFile(d, blocker + "/under-a-file.plist"));
    EXPECT_FALSE(utils->writeToFile(d, dir.path() + "/no/such/folder/x.plist"));
    EXPECT_FALSE(utils->writeToFile(d, ""));
    EXPECT_FALSE(utils->writeToFile(nullptr, dir.path() + "/x.plist"));
    // A folder standing where the file should go: the rename fails and the folder stays.
    std::filesystem::create_directories(dir.path() + "/taken.plist/inside");
    EXPECT_FALSE(utils->writeToFile(d, dir.path() + "/taken.plist"));
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() + "/taken.plist/inside"));
    // Counts dot-prefixed names in dir; a failed write must leave no such file behind.
    int leftovers = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
        leftovers += e.path().filename().string()[0] == '.';
    }
    EXPECT_EQ(leftovers, 0);
}

// Whatever is written reads back: nesting is written up to the depth the reader takes (dicts and arrays
// alternating, a string at the bottom), and a deeper tree is refused whole, leaving the old file.
TEST_F(PlistTest, WritesOnlyNestingItCanReadBack) {
    // Builds levels that alternate between array and dictionary above the string "bottom". For
    // example, levels 3 gives top = [ {k: ["bottom"]} ]. The "other" key beside it checks that the
    // rest of the root survives a deep branch.
    auto nestedTo = [](int levels) {
        SGObject* inner = SGString::create("bottom");
        for (int i = 0; i < levels; ++i) {
            if (i % 2 == 0) {
                SGArray* a = SGArray::create();
                a->addObject(inner);
                inner = a;
            } else {
                SGDictionary* d = SGDictionary::create();
                d->setObject(inner, "k");
                inner = d;
            }
        }
        SGDictionary* root = SGDictionary::create();
        root->setObject(inner, "top");
        root->setObject(SGString::create("beside"), "other");
        return root;
    };
    // Walks first items and "k" values down from "top", counting containers. An empty array or a
    // missing key ends on null, and a non-string ends the walk early; str then gives "<not a
    // string>" and the result is -1, which never equals a level count.
    auto depthOf = [](SGDictionary* root) {
        int levels = 0;
        SGObject* at = root->objectForKey("top");
        for (;;) {
            if (auto* a = dynamic_cast<SGArray*>(at)) {
                at = a->count() > 0 ? a->objectAtIndex(0) : nullptr;
            } else if (auto* d = dynamic_cast<SGDictionary*>(at)) {
                at = d->objectForKey("k");
            } else {
                break;
            }
            ++levels;
        }
        return str(at) == "bottom" ? levels : -1;
    };
    const std::string path = dir.path() + "/nested.plist";
    int deepestWritten = -1;
    bool refused = false;
    // The levels cluster around 90 to 97, where the writer's limit is expected to lie; 10 and 80
    // must be written, and 300 must be refused.
    for (int levels : {10, 80, 90, 91, 92, 93, 95, 96, 97, 120, 300}) {
        SCOPED_TRACE(levels);
        // Resetting the file to "old" before each attempt lets a refused write be checked by the
        // file still reading "old".
        dir.write("nested.plist", std::string("old"));
        if (utils->writeToFile(nestedTo(levels), path)) {
            SGDictionary* back = utils->createSGDictionaryWithContentsOfFile(path);
            ASSERT_NE(back, nullptr) << "written with success, so it must read back";
            // A written tree must read back at exactly the depth that was built.
            EXPECT_EQ(depthOf(back), levels);
            EXPECT_EQ(str(back->objectForKey("other")), "beside");
            back->release();
            // Once any depth is refused, a deeper one written with success would mean the limit is
            // not a single cut-off.
            EXPECT_FALSE(refused) << "a shallower tree was refused";
            deepestWritten = levels;
        } else {
            refused = true;
            EXPECT_EQ(fixtures::readFile(path), (fixtures::Bytes{'o', 'l', 'd'}));
        }
    }
    // deepestWritten ends between 80 and the refused 300, so the writer accepts ordinary nesting
    // and refuses very deep trees.
    EXPECT_GE(deepestWritten, 80) << "ordinary nesting is written";
    EXPECT_LT(deepestWritten, 300);
}

}  // namespace
