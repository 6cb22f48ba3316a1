// File utilities: name resolution, search configuration, whole-file reads.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <map>
#include <string>
#include <vector>

#include "SGAutoreleasePool.h"
#include "SGDictionary.h"
#include "SGFileUtils.h"
#include "SGString.h"
#include "fixture_writers.h"

using namespace sg2d;
using fixtures::Bytes;
using fixtures::TempDir;

namespace {

// A fresh file-utilities instance over a temporary bundle and a temporary absolute folder.
class FileUtilsTest : public ::testing::Test {
protected:
    // The singleton is purged first, and the bundle and documents paths are set before
    // sharedFileUtils builds the fresh instance the tests use.
    void SetUp() override {
        SGFileUtils::purgeFileUtils();
        SGFileUtilsLinux::setBundlePath(bundle.path());
        SGFileUtilsLinux::setDocumentsPath(docs.path() + "/Documents");
        utils = SGFileUtils::sharedFileUtils();
    }
    // Purging and then restoring the build's bundle folder and an empty documents path lets later
    // tests start from the defaults.
    void TearDown() override {
        SGFileUtils::purgeFileUtils();
        SGFileUtilsLinux::setBundlePath(CORVANE_BUNDLE_DIR);
        SGFileUtilsLinux::setDocumentsPath("");
    }
    // "B:" files go into the bundle, "D:" into the absolute folder.
    void place(const std::string& where) {
        // Drops the two-character "B:" or "D:" prefix. Any prefix other than B is written to the
        // absolute folder.
        const std::string rel = where.substr(2);
        (where[0] == 'B' ? bundle : absolute).write(rel, std::string("x"));
    }
    // Turns a prefixed name into the full path the utilities should return. Unprefixed names such
    // as "late.png" stay as they are.
    std::string expand(const std::string& s) const {
        if (s.rfind("B:", 0) == 0) return bundle.path() + "/" + s.substr(2);
        if (s.rfind("D:", 0) == 0) return absolute.path() + "/" + s.substr(2);
        return s;
    }

    TempDir bundle, absolute, docs;
    SGFileUtils* utils = nullptr;
};

// In searchPaths, "D" stands for the case's absolute folder. lookup maps a requested name to the
// one that gets searched.
struct ResolveCase {
    const char* name;
    std::vector<std::string> searchPaths;  // "D" is the absolute folder
    std::vector<std::string> resolutions;
    std::vector<std::string> files;
    std::map<std::string, std::string> lookup;
    std::string requested;
    std::string expected;  // B:/D: prefixes expand to the folders
};

// For each search path, each resolution is tried in turn, joined to the directory part of the
// name. With {D, bundle} and {hd, ""}, D/a/b.png is found before bundle a/hd/b.png.
TEST_F(FileUtilsTest, ResolvesNamesBySearchPathThenResolution) {
    const std::vector<ResolveCase> cases = {
        {"bundle only", {"D", ""}, {""}, {"B:a/b.png"}, {}, "a/b.png", "B:a/b.png"},
        {"absolute folder first", {"D", ""}, {""}, {"B:a/b.png", "D:a/b.png"}, {}, "a/b.png", "D:a/b.png"},
        {"resolution folder first", {""}, {"hd", ""}, {"B:a/b.png", "B:a/hd/b.png"}, {}, "a/b.png", "B:a/hd/b.png"},
        {"search path is the outer loop", {"D", ""}, {"hd", ""}, {"B:a/hd/b.png", "D:a/b.png"}, {}, "a/b.png",
         "D:a/b.png"},
        {"relative search path in bundle", {"x"}, {""}, {"B:x/c.png", "B:c.png"}, {}, "c.png", "B:x/c.png"},
        {"lookup replaces the name", {""}, {""}, {"B:b.png", "B:a.png"}, {{"a.png", "b.png"}}, "a.png", "B:b.png"},
        {"empty lookup value keeps the name", {""}, {""}, {"B:a.png"}, {{"a.png", ""}}, "a.png", "B:a.png"},
        {"nothing found gives the name", {"D", ""}, {"hd", ""}, {"B:other.png"}, {}, "nope.png", "nope.png"},
        {"empty name resolves to nothing", {"D", ""}, {""}, {"B:a.png"}, {}, "", ""},
        {"absolute name unchanged though missing", {"D", ""}, {""}, {}, {}, "/no/such/file.png",
         "/no/such/file.png"},
        {"directory of the name joins the resolution", {""}, {"hd", ""}, {"B:hd/a/b.png", "B:a/hd/b.png"}, {},
         "a/b.png", "B:a/hd/b.png"},
    };
    for (const ResolveCase& c : cases) {
        SCOPED_TRACE(c.name);
        // New folders and a new instance for each case keep files and cache entries from earlier
        // cases from changing the result.
        TempDir b, d;
        SGFileUtils::purgeFileUtils();
        SGFileUtilsLinux::setBundlePath(b.path());
        SGFileUtils* u = SGFileUtils::sharedFileUtils();
        for (const std::string& f : c.files) (f[0] == 'B' ? b : d).write(f.substr(2), std::string("x"));
        std::vector<std::string> paths;
        for (const std::string& p : c.searchPaths) paths.push_back(p == "D" ? d.path() : p);
        u->setSearchPaths(paths);
        u->setSearchResolutionsOrder(c.resolutions);
        // create hands back autoreleased objects, which the pop drains. The lookup later in the
        // case works only if the utilities keep the dictionary themselves.
        if (!c.lookup.empty()) {
            SGPoolManager::sharedPoolManager()->push();
            SGDictionary* dict = SGDictionary::create();
            for (const auto& [k, v] : c.lookup) dict->setObject(SGString::create(v), k);
            u->setFilenameLookupDictionary(dict);
            SGPoolManager::sharedPoolManager()->pop();
        }
        // Expands the prefix against this case's own folders rather than the fixture's.
        std::string expected = c.expected;
        if (expected.rfind("B:", 0) == 0) expected = b.path() + "/" + expected.substr(2);
        if (expected.rfind("D:", 0) == 0) expected = d.path() + "/" + expected.substr(2);
        EXPECT_EQ(u->fullPathForFilename(c.requested.c_str()), expected);
        // A second lookup (from the cache when one was stored) agrees.
        EXPECT_EQ(u->fullPathForFilename(c.requested.c_str()), expected);
    }
}

// The first lookup stores the bundle path. Adding a file in the earlier search path changes
// nothing until the cache is purged.
TEST_F(FileUtilsTest, CachedPathHoldsUntilCleared) {
    utils->setSearchPaths({absolute.path(), ""});
    utils->setSearchResolutionsOrder({""});
    place("B:a/b.png");
    EXPECT_EQ(utils->fullPathForFilename("a/b.png"), expand("B:a/b.png"));
    place("D:a/b.png");
    EXPECT_EQ(utils->fullPathForFilename("a/b.png"), expand("B:a/b.png"));
    utils->purgeCachedEntries();
    EXPECT_EQ(utils->fullPathForFilename("a/b.png"), expand("D:a/b.png"));

    // A name that did not resolve is looked up again on every request.
    EXPECT_EQ(utils->fullPathForFilename("late.png"), "late.png");
    // A miss was not cached, so the new file is found at once.
    place("B:late.png");
    EXPECT_EQ(utils->fullPathForFilename("late.png"), expand("B:late.png"));

    // Setting a lookup dictionary clears the cache: a.png now goes where the dictionary says.
    place("B:c.png");
    SGPoolManager::sharedPoolManager()->push();
    SGDictionary* dict = SGDictionary::create();
    dict->setObject(SGString::create("c.png"), "a/b.png");
    // Installing the dictionary clears the cache, so the lookup is done again and follows the
    // mapping to c.png.
    utils->setFilenameLookupDictionary(dict);
    SGPoolManager::sharedPoolManager()->pop();
    EXPECT_EQ(utils->fullPathForFilename("a/b.png"), expand("B:c.png"));
    // Clearing the dictionary brings back the search, which finds the file in the absolute folder
    // ahead of the bundle.
    utils->setFilenameLookupDictionary(nullptr);
    EXPECT_EQ(utils->fullPathForFilename("a/b.png"), expand("D:a/b.png"));
}

TEST_F(FileUtilsTest, SearchListsAreNormalised) {
    // Non-empty entries get a trailing slash, and an empty entry is appended when none is given. A
    // list that already holds "" keeps its order with nothing added.
    utils->setSearchPaths({"x", "/abs"});
    EXPECT_EQ(utils->getSearchPaths(), (std::vector<std::string>{"x/", "/abs/", ""}));
    utils->setSearchPaths({"", "y/"});
    EXPECT_EQ(utils->getSearchPaths(), (std::vector<std::string>{"", "y/"}));
    utils->addSearchPath("z");
    // addSearchPath normalises the path but does not skip duplicates. removeSearchPath removes one
    // matching entry and ignores one it cannot find.
    utils->addSearchPath("z");
    EXPECT_EQ(utils->getSearchPaths(), (std::vector<std::string>{"", "y/", "z/", "z/"}));
    utils->removeSearchPath("z/");
    utils->removeSearchPath("not-there");
    EXPECT_EQ(utils->getSearchPaths(), (std::vector<std::string>{"", "y/", "z/"}));

    // Resolutions follow the same rules: slash appended and "" added at the end if missing.
    // addSearchResolutionsOrder appends "sd" as given, with no slash.
    utils->setSearchResolutionsOrder({"hd", ""});
    EXPECT_EQ(utils->getSearchResolutionsOrder(), (std::vector<std::string>{"hd/", ""}));
    utils->setSearchResolutionsOrder({"hd"});
    EXPECT_EQ(utils->getSearchResolutionsOrder(), (std::vector<std::string>{"hd/", ""}));
    utils->addSearchResolutionsOrder("sd");
    EXPECT_EQ(utils->getSearchResolutionsOrder(), (std::vector<std::string>{"hd/", "", "sd"}));
}

TEST_F(FileUtilsTest, RelativeFileAndLookupFile) {
    SGPoolManager::sharedPoolManager()->push();
    // The name replaces the last component of the relative file. Without any slash, the name comes
    // back alone.
    EXPECT_STREQ(utils->fullPathFromRelativeFile("img.png", "/x/y/sheet.plist"), "/x/y/img.png");
    EXPECT_STREQ(utils->fullPathFromRelativeFile("img.png", "sheet.plist"), "img.png");
    SGPoolManager::sharedPoolManager()->pop();

    struct Case {
        const char* body;
        bool installs;
    };
    // Only a metadata version of 1 installs the filenames map. Version 2, or no metadata, leaves
    // the lookup empty, so a.png resolves to itself.
    const Case cases[] = {
        {"<dict><key>metadata</key><dict><key>version</key><integer>1</integer></dict>"
         "<key>filenames</key><dict><key>a.png</key><string>b.png</string></dict></dict>", true},
        {"<dict><key>metadata</key><dict><key>version</key><integer>2</integer></dict>"
         "<key>filenames</key><dict><key>a.png</key><string>b.png</string></dict></dict>", false},
        {"<dict><key>filenames</key><dict><key>a.png</key><string>b.png</string></dict></dict>", false},
    };
    place("B:a.png");
    place("B:b.png");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        // Clearing the dictionary first stops an earlier case's map from carrying into this one.
        utils->setFilenameLookupDictionary(nullptr);
        bundle.write("lookup.plist", std::string("<?xml version=\"1.0\"?><plist version=\"1.0\">") + c.body + "</plist>");
        utils->loadFilenameLookupDictionaryFromFile("lookup.plist");
        EXPECT_EQ(utils->fullPathForFilename("a.png"), expand(c.installs ? "B:b.png" : "B:a.png"));
    }
    utils->setFilenameLookupDictionary(nullptr);
}

TEST_F(FileUtilsTest, WholeFileReadsTakeRegularFilesOnly) {
    const Bytes content = fixtures::pattern(100000, 3);
    bundle.write("data.bin", content);
    bundle.write("empty.bin", Bytes{});
    ASSERT_EQ(::mkdir((bundle.path() + "/folder").c_str(), 0755), 0);
    ASSERT_EQ(::mkfifo((bundle.path() + "/pipe").c_str(), 0644), 0);

    // size starts at 99 so the check shows that the read really set it.
    unsigned long size = 99;
    SGFreeBuffer data(utils->getFileData("data.bin", "rb", &size));
    ASSERT_TRUE(data);
    ASSERT_EQ(size, content.size());
    EXPECT_EQ(Bytes(data.get(), data.get() + size), content);

    // An empty file still gives a non-null buffer, with size 0.
    SGFreeBuffer empty(utils->getFileData("empty.bin", "rb", &size));
    EXPECT_TRUE(empty);
    EXPECT_EQ(size, 0u);

    // A pipe with no writer would block a plain open; it must come back at once, refused.
    auto pipeRead = std::async(std::launch::async, [&] {
        unsigned long n = 7;
        unsigned char* p = utils->getFileData((bundle.path() + "/pipe").c_str(), "rb", &n);
        return std::make_pair(p, n);
    });
    ASSERT_EQ(pipeRead.wait_for(std::chrono::seconds(5)), std::future_status::ready) << "read of a FIFO blocked";
    auto [pipeData, pipeSize] = pipeRead.get();
    EXPECT_EQ(pipeData, nullptr);
    EXPECT_EQ(pipeSize, 0u);

    // A directory, a missing relative name and a missing absolute path each give null and set size
    // to 0.
    for (const char* refused : {"folder", "missing.bin", "/no/such/file"}) {
        SCOPED_TRACE(refused);
        size = 5;
        EXPECT_EQ(utils->getFileData(refused, "rb", &size), nullptr);
        EXPECT_EQ(size, 0u);
    }
    // A write mode would truncate the file: refused, file intact.
    EXPECT_EQ(utils->getFileData("data.bin", "wb", &size), nullptr);
    EXPECT_EQ(utils->getFileData("data.bin", "r+", &size), nullptr);
    EXPECT_EQ(fixtures::readFile(bundle.path() + "/data.bin"), content);
}

TEST_F(FileUtilsTest, WritablePathIsCreatedDocumentsFolder) {
    // The configured documents path comes back with a trailing slash, and the directory already
    // exists.
    const std::string docsPath = utils->getWritablePath();
    EXPECT_EQ(docsPath, docs.path() + "/Documents/");
    struct stat st {};
    ASSERT_EQ(::stat(docsPath.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));

    // Default: $XDG_DATA_HOME/corvane/Documents/.
    SGFileUtilsLinux::setDocumentsPath("");
    const char* old = std::getenv("XDG_DATA_HOME");
    const std::string saved = old ? old : "";
    setenv("XDG_DATA_HOME", docs.path().c_str(), 1);
    EXPECT_EQ(utils->getWritablePath(), docs.path() + "/corvane/Documents/");
    EXPECT_EQ(::stat((docs.path() + "/corvane/Documents").c_str(), &st), 0);
    if (old) setenv("XDG_DATA_HOME", saved.c_str(), 1);
    else unsetenv("XDG_DATA_HOME");
}

TEST_F(FileUtilsTest, ExistenceAndTypeId) {
    place("B:sub/there.txt");
    // A relative name is found through the search paths and an absolute one directly. An empty
    // name is never found.
    EXPECT_TRUE(utils->isFileExist("sub/there.txt"));
    EXPECT_TRUE(utils->isFileExist(bundle.path() + "/sub/there.txt"));
    EXPECT_FALSE(utils->isFileExist("sub/missing.txt"));
    EXPECT_FALSE(utils->isFileExist(""));
    EXPECT_TRUE(utils->isAbsolutePath("/a"));
    EXPECT_FALSE(utils->isAbsolutePath("a/b"));

    // FNV-style hash of the upper-cased mangled class name.
    unsigned int id = 0;
    // Starting from 0, each character multiplies the id by 16777619 and then XORs in its
    // upper-case byte. The unsigned arithmetic wraps modulo 2^32.
    for (const char* p = "N4sg2d11SGFileUtilsE"; *p; ++p) id = (id * 16777619u) ^ (static_cast<unsigned>(std::toupper(*p)) & 0xFF);
    EXPECT_EQ(utils->getClassTypeInfo(), id);
}

}  // namespace
