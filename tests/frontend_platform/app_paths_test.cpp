// Bundle and Documents paths, the Documents folder's creation, and the replay list.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app_paths.h"
#include "rom_path.h"

namespace {

namespace fs = std::filesystem;

// Turns a heap string from the path functions into a std::string and releases it with std::free; a
// null becomes "<null>", so a failing comparison prints text instead of dereferencing null.
std::string take(char* p) {
  std::string s = p ? p : "<null>";
  std::free(p);
  return s;
}

class AppPaths : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name make the folder unique, so parallel runs and separate tests
    // never share files; anything left by an earlier run is removed first.
    root_ = fs::temp_directory_path() /
            ("corvane_paths_" + std::to_string(getpid()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_);
    const char* xdg = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    savedXdg_ = xdg ? xdg : "";
    savedHome_ = home ? home : "";
    // Unset and empty are told apart, so TearDown can restore XDG_DATA_HOME exactly as it found
    // it.
    hadXdg_ = xdg != nullptr;
  }
  void TearDown() override {
    if (hadXdg_) {
      setenv("XDG_DATA_HOME", savedXdg_.c_str(), 1);
    } else {
      unsetenv("XDG_DATA_HOME");
    }
    setenv("HOME", savedHome_.c_str(), 1);
    // Null setters return both folders to their defaults, so later tests see the
    // environment-derived paths again.
    setDocumentsDir(nullptr);
    setBundleRomDir(nullptr);
    fs::remove_all(root_);
  }
  void touch(const fs::path& p) { std::ofstream(p) << "x"; }

  fs::path root_;
  std::string savedXdg_, savedHome_;
  bool hadXdg_ = false;
};

TEST_F(AppPaths, DocumentsFollowXdgThenHomeThenTheSetter) {
  setenv("XDG_DATA_HOME", (root_ / "xdg").c_str(), 1);
  // An absolute XDG_DATA_HOME gets "corvane/Documents" appended.
  EXPECT_EQ(getDocumentsDir(), (root_ / "xdg/corvane/Documents").string());
  // A relative XDG_DATA_HOME is not valid and falls back to the home folder.
  setenv("XDG_DATA_HOME", "relative/dir", 1);
  setenv("HOME", (root_ / "home").c_str(), 1);
  EXPECT_EQ(getDocumentsDir(), (root_ / "home/.local/share/corvane/Documents").string());
  unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(getDocumentsDir(), (root_ / "home/.local/share/corvane/Documents").string());
  setDocumentsDir((root_ / "mine/").c_str());
  // The trailing slash given to the setter is dropped, and an empty name yields the folder itself.
  EXPECT_EQ(take(getDocumentsFilePath("")), (root_ / "mine").string());
  // An empty string clears the override, as null does, and the environment path comes back.
  setDocumentsDir("");
  EXPECT_EQ(getDocumentsDir(), (root_ / "home/.local/share/corvane/Documents").string());
}

struct JoinCase {
  const char* dir;
  const char* name;
  const char* path;
};

TEST_F(AppPaths, NameAppendedAsOnePathComponent) {
  // Repeated slashes between folder and name collapse to one, an empty name leaves the folder
  // alone, and "/" plus "x" gives "/x"; a name with its own folders passes through.
  const std::vector<JoinCase> cases = {
      {"/d", "a.rec", "/d/a.rec"},   {"/d/", "a.rec", "/d/a.rec"},     {"/d//", "/a.rec", "/d/a.rec"},
      {"/d", "", "/d"},              {"/d/", "", "/d"},                {"/", "x", "/x"},
      {"/d", "sub/x.xml", "/d/sub/x.xml"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.dir) + " + " + c.name);
    setDocumentsDir(c.dir);
    EXPECT_EQ(take(getDocumentsFilePath(c.name)), c.path);
    EXPECT_EQ(take(getReplayFilePath(c.name)), c.path);
    setBundleRomDir(c.dir);
    EXPECT_EQ(take(getBundleFilePath(c.name)), c.path);
  }
  // The bundle is the ROM loader's folder.
  setBundleRomDir("/roms");
  EXPECT_EQ(take(getBundleFilePath("corvane_tiles")), take(getBundleRomPath("corvane_tiles")));
  // A null name gives null rather than the folder.
  EXPECT_EQ(getDocumentsFilePath(nullptr), nullptr);
  EXPECT_EQ(getBundleFilePath(nullptr), nullptr);
  setBundleRomDir(nullptr);
  // With no folder set, the bundle falls back to the compiled-in CORVANE_BUNDLE_DIR.
  EXPECT_EQ(take(getBundleFilePath("")), CORVANE_BUNDLE_DIR);
}

TEST_F(AppPaths, CreateDocumentsMakesEveryMissingFolder) {
  const fs::path docs = root_ / "a/b/corvane/Documents";
  setDocumentsDir(docs.c_str());
  std::string error;
  // Each missing parent, from a down to Documents, is made in one call.
  ASSERT_TRUE(createDocumentsDir(&error)) << error;
  EXPECT_TRUE(fs::is_directory(docs));
  EXPECT_TRUE(createDocumentsDir(&error)) << "a second call finds it made";

  // A regular file where the folder should be fails, and the error names the path; a file in the
  // middle of the path fails too.
  touch(root_ / "file");
  setDocumentsDir((root_ / "file").c_str());
  EXPECT_FALSE(createDocumentsDir(&error));
  EXPECT_NE(error.find("file"), std::string::npos) << error;
  setDocumentsDir((root_ / "file/below").c_str());
  EXPECT_FALSE(createDocumentsDir(&error));
}

TEST_F(AppPaths, ReplayListTakesTopLevelRecFilesOnly) {
  const fs::path docs = root_ / "Documents";
  fs::create_directories(docs / "sub");
  fs::create_directories(docs / "folder.rec");
  // Only regular files directly inside, ending in lowercase ".rec" with a name before it, are
  // listed, sorted by name; other cases, sub-folders, links, a dangling link, a pipe and a folder
  // named like a replay are all left out.
  for (const char* f : {"202601020304.rec", "202512312359.rec", "UPPER.REC", "mixed.Rec", ".rec", "x.rec.tmp",
                        "layout_custom.xml", "norec", "sub/202601010000.rec"}) {
    touch(docs / f);
  }
  fs::create_symlink(docs / "202601020304.rec", docs / "link.rec");
  fs::create_symlink(root_ / "missing", docs / "dangling.rec");
  ASSERT_EQ(mkfifo((docs / "pipe.rec").c_str(), 0600), 0);
  setDocumentsDir(docs.c_str());
  EXPECT_EQ(listReplayFiles(), (std::vector<std::string>{"202512312359.rec", "202601020304.rec"}));

  setDocumentsDir((root_ / "absent").c_str());
  // A missing folder gives an empty list rather than an error.
  EXPECT_TRUE(listReplayFiles().empty());
}

}  // namespace
