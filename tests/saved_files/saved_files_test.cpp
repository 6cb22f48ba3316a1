// One table of damages, run against every file a player saves: the settings store, the game service's file,
// a progress file, the custom touch layout and the custom controller mapping. The program reads the file and
// the player changes something; a file it cannot read (or whose damaged original it cannot keep) is left
// exactly as it is, a damaged one reached through links is kept as the next .corrupt.N beside the file the
// links name, and either way one message says so. Each case runs in a process of its own, as one run of the
// program does.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "../child_process.h"
#include "ControllersManager.h"
#include "ControlsLayout.h"
#include "LocalGameService.h"
#include "SGFileKeeper.h"
#include "SGUserDefault.h"
#include "app_paths.h"
#include "save_data.h"

namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void writeFile(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

// One of the files, as the program reads it and as the player changes it.
struct PlayerFile {
    const char* name;
    size_t maxBytes;
    bool shared;  // written under a lock file beside it
    std::string good;  // a file that reads whole
    std::function<std::string(size_t)> damaged;  // one that does not, at least this long
    std::function<void(const fs::path&)> load;   // the program reads the file at this path
    std::function<void()> change;                // and the player changes something
    std::function<bool(const std::string&)> landed;  // whether a file's text holds that change
};

std::unique_ptr<LocalGameService> g_service;
ControlsLayout g_layout, g_defaultLayout;

void useDocuments(const fs::path& file) { setDocumentsDir(file.parent_path().c_str()); }

std::string layoutText() {
    ControlsLayout layout;
    ControlsLayoutItem item;
    item.name = "fire";
    item.dstRect = {10, 20, 30, 40};
    item.maxRect = {0, 0, 100, 100};
    item.states["default"] = {"buttons.png", {1, 2, 3, 4}};
    layout.getItems()["fire"] = item;
    return layout.serialize();
}

std::vector<PlayerFile> playerFiles() {
    const auto padded = [](std::string head, std::string tail, size_t length) {
        return head + std::string(length > head.size() + tail.size() ? length - head.size() - tail.size() : 0, 'x') +
               tail;
    };
    return {
        {"UserDefault.txt", size_t(1) << 20, true, "corvane-user-defaults 1\ni\tlanguage\t4\ni\tvolume\t0\nend\t2\n",
         [=](size_t n) { return padded("corvane-user-defaults 1\ni\tlanguage\t4\ns\tnotes\t", "\\q\nend\t2\n", n); },
         [](const fs::path& p) {
             sg2d::SGUserDefault::setStoreFilePath(p.string());
             (void)sg2d::SGUserDefault::sharedUserDefault()->getIntegerForKey("volume", 3);
         },
         [] { sg2d::SGUserDefault::sharedUserDefault()->setIntegerForKey("volume", 2); },
         [](const std::string& text) { return text.find("\ni\tvolume\t2\n") != std::string::npos; }},
        {"game_service.txt", GameServiceStore::kMaxBytes, true,
         "corvane-game-service 1\nachievement CORVANE_001 100\nscore LB_EASY 900\n",
         [=](size_t n) { return padded("corvane-game-service 1\nscore LB_EASY 5\nmedal ", " 1\n", n); },
         [](const fs::path& p) {
             g_service = std::make_unique<LocalGameService>(p.string(), nullptr, [](std::function<void()> f) { f(); });
         },
         [] { g_service->reportScore("LB_TABLE", 7, 0, nullptr); },
         [](const std::string& text) { return text.find("\nscore LB_TABLE 7\n") != std::string::npos; }},
        {"unlock.dat", size_t(1) << 20, true, std::string(16, '\0'),
         [](size_t n) { return std::string(std::max<size_t>(n, 17), '\x01'); },
         [](const fs::path& p) {
             useDocuments(p);
             (void)flagFileTestBit(1, p.filename().c_str());
         },
         [] { flagFileSetBit(5, "unlock.dat"); },
         [](const std::string& bytes) { return bytes.size() == 16 && (bytes[0] & 0x20) != 0; }},
        {kCustomLayoutFile, ControlsLayout::kMaxFileSize, false, layoutText(),
         [=](size_t n) { return padded("this is not a layout ", "", n); },
         [](const fs::path& p) {
             useDocuments(p);
             loadCustomLayout(g_layout, g_defaultLayout);
         },
         [] {
             g_layout.getItems()["fire"].dstRect = {50, 60, 30, 40};
             saveCustomLayout(g_layout);
         },
         [](const std::string& text) { return text.find("<dstRect x=\"50\" y=\"60\"") != std::string::npos; }},
        {ControllersLoader::kCustomGameFile, ControllersLoader::kMaxFileSize, false,
         ControllersLoader::formatMappingFile({{4, 4}, {96, 97}}),
         [=](size_t n) { return padded("<keycodes><keycode value=\"96\">", "", n); },
         [](const fs::path& p) {
             useDocuments(p);
             ControllersLoader::getInstance().load(ControllersLoader::kCustomGameFile);
         },
         [] {
             KeyBindingRecord record("fire", 97);
             record.setDeviceKeycode(99);
             ControllersLoader::getInstance().writeCustomGameFile(ControllersLoader::kCustomGameFile, {record});
         },
         [](const std::string& text) { return text.find("<keycode value=\"99\">97</keycode>") != std::string::npos; }},
    };
}

// What a path is: its kind, its bytes or link text, its inode and mode.
struct Snapshot {
    bool exists = false;
    mode_t mode = 0;
    ino_t ino = 0;
    std::string content;
    bool operator==(const Snapshot&) const = default;
};

Snapshot snapshot(const fs::path& p) {
    Snapshot s;
    struct stat st;
    if (lstat(p.c_str(), &st) != 0) return s;
    s.exists = true;
    s.mode = st.st_mode;
    s.ino = st.st_ino;
    if (S_ISLNK(st.st_mode)) s.content = fs::read_symlink(p).string();
    if (S_ISREG(st.st_mode)) {
        chmod(p.c_str(), st.st_mode | S_IRUSR);
        s.content = readFile(p);
        chmod(p.c_str(), st.st_mode & 07777);
    }
    return s;
}

// A case: the file made in a folder of its own, and what the program's run must leave.
struct Files {
    fs::path folder;  // the case's own
    fs::path path;    // the path the program uses
    fs::path real;    // the file the links name
};

// What the run leaves: the file as it was; what was put in its place after the load, as it was put; the damaged
// file the links name kept as .corrupt.2 (an earlier damage is .corrupt) and the file mended; or the damaged
// file put in its place after the load kept as .corrupt and the file mended.
enum class Expect { Untouched, PutUntouched, KeptAsSecondCopy, KeptAsCopy };

struct Damage {
    const char* name;
    std::function<void(const PlayerFile&, Files&)> make;
    // In the child, before the program reads the file; false when it cannot be set up.
    std::function<bool(const PlayerFile&, const Files&)> beforeLoad;
    // In the child, after the program read it.
    std::function<void(const PlayerFile&, const Files&)> afterLoad;
    Expect expect;
    const char* says;
    // With PutUntouched, the text of the file put in its place; none for a FIFO.
    std::function<std::string(const PlayerFile&)> put = nullptr;
};

constexpr uid_t kNobody = childtest::kNobody;

// A file that reads whole but for its size: one line past what such a file may be.
std::string tooLarge(const PlayerFile& f) { return f.good + std::string(f.maxBytes, '\n'); }

std::vector<Damage> damages() {
    static std::vector<int> spare;
    const auto nothing = [](const PlayerFile&, const Files&) { return true; };
    const std::function<void(const PlayerFile&, const Files&)> none;
    const bool root = geteuid() == 0;
    return {
        {"no permission",
         [root](const PlayerFile& f, Files& r) {
             writeFile(r.path, f.good);
             // Root reads every file: the run is another user's, in a folder it may write, over a file it does not
             // own (as after a run under sudo). Anyone else shuts themselves out of their own file.
             if (root) {
                 chown(r.folder.c_str(), kNobody, kNobody);
                 chmod(r.path.c_str(), 0600);
             } else {
                 chmod(r.path.c_str(), 0);
             }
         },
         [root](const PlayerFile&, const Files&) { return !root || childtest::becomeNobody(); }, none,
         Expect::Untouched,
         "Permission denied"},
        {"a folder", [](const PlayerFile&, Files& r) { fs::create_directory(r.path); }, nothing, none,
         Expect::Untouched, "not a regular file"},
        {"a FIFO", [](const PlayerFile&, Files& r) { mkfifo(r.path.c_str(), 0600); }, nothing, none, Expect::Untouched,
         "not a regular file"},
        {"too large", [](const PlayerFile& f, Files& r) { writeFile(r.path, tooLarge(f)); }, nothing,
         none, Expect::Untouched, "larger than"},
        {"no file handles left",
         [](const PlayerFile& f, Files& r) {
             writeFile(r.path, f.good);
             fs::create_directory(r.folder / "elsewhere");
         },
         [](const PlayerFile& f, const Files& r) {
             // The sanitizers' type checks open a pipe the first time they meet a type: the program's types are
             // met once, on a file elsewhere, before the handles run out.
             f.load(r.folder / "elsewhere" / f.name);
             const rlimit limit{64, 64};
             if (setrlimit(RLIMIT_NOFILE, &limit) != 0) return false;
             for (int fd; (fd = open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) spare.push_back(fd);
             return errno == EMFILE;
         },
         [](const PlayerFile&, const Files&) {
             for (int fd : spare) close(fd);
             spare.clear();
         },
         Expect::Untouched, "Too many open files"},
        {"damaged, with no room for a copy", [](const PlayerFile& f, Files& r) { writeFile(r.path, f.damaged(8000)); },
         [](const PlayerFile&, const Files&) {
             // The copy of the long original cannot be written; the short mended file could.
             signal(SIGXFSZ, SIG_IGN);
             const rlimit limit{4096, 4096};
             return setrlimit(RLIMIT_FSIZE, &limit) == 0;
         },
         none, Expect::Untouched, "no copy of it can be kept"},
        {"a link loop",
         [](const PlayerFile& f, Files& r) {
             fs::create_symlink("loop", r.path);
             fs::create_symlink(f.name, r.folder / "loop");
         },
         nothing, none, Expect::Untouched, "Too many levels of symbolic links"},
        {"a dangling link",
         [](const PlayerFile& f, Files& r) { fs::create_symlink(std::string("../gone/") + f.name, r.path); },
         nothing, none, Expect::Untouched, "whose folder is not there"},
        {"damaged, through two relative links in two folders",
         [](const PlayerFile& f, Files& r) {
             // path -> ../b/hop, and b/hop -> deeper/NAME: from b, not from the first link's folder.
             fs::create_directories(r.folder / "a");
             fs::create_directories(r.folder / "b" / "deeper");
             fs::create_directories(r.folder / "a" / "deeper");
             r.path = r.folder / "a" / f.name;
             r.real = r.folder / "b" / "deeper" / f.name;
             fs::create_symlink("../b/hop", r.path);
             fs::create_symlink(std::string("deeper/") + f.name, r.folder / "b" / "hop");
             writeFile(r.real, f.damaged(200));
             writeFile(r.real.string() + ".corrupt", "an earlier damage");
         },
         nothing, none, Expect::KeptAsSecondCopy, ".corrupt.2"},
        {"made unreadable after its load", [](const PlayerFile& f, Files& r) { writeFile(r.path, f.good); }, nothing,
         [](const PlayerFile&, const Files& r) {
             fs::remove(r.path);
             mkfifo(r.path.c_str(), 0600);
         },
         Expect::PutUntouched, "not a regular file"},
        {"grown too large after its load", [](const PlayerFile& f, Files& r) { writeFile(r.path, f.good); }, nothing,
         [](const PlayerFile& f, const Files& r) {
             writeFile(r.folder / "edit", tooLarge(f));
             fs::rename(r.folder / "edit", r.path);
         },
         Expect::PutUntouched, "larger than", tooLarge},
        {"damaged after its load", [](const PlayerFile& f, Files& r) { writeFile(r.path, f.good); }, nothing,
         [](const PlayerFile& f, const Files& r) {
             writeFile(r.folder / "edit", f.damaged(200));
             fs::rename(r.folder / "edit", r.path);
         },
         Expect::KeptAsCopy, ".corrupt"},
    };
}

// Every name in the folders of a case, sorted.
std::vector<std::string> listing(const Files& r) {
    std::vector<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(r.folder))
        names.push_back(e.path().lexically_relative(r.folder).string());
    std::sort(names.begin(), names.end());
    return names;
}

class SavedFiles : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/savedfilesXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_dir = tmpl;
        // Another user's run must reach its own folder inside.
        fs::permissions(m_dir, fs::perms(0755));
    }
    void TearDown() override {
        setDocumentsDir(nullptr);
        fs::remove_all(m_dir);
    }
    fs::path m_dir;
};

}  // namespace

TEST_F(SavedFiles, EveryDamageLeavesTheFileAsItWasOrKeepsItAndSaysSoOnce) {
    int n = 0;
    for (const PlayerFile& file : playerFiles()) {
        for (const Damage& damage : damages()) {
            SCOPED_TRACE(std::string(file.name) + ": " + damage.name);
            Files run;
            run.folder = m_dir / std::to_string(n++);
            fs::create_directories(run.folder);
            run.path = run.real = run.folder / file.name;
            damage.make(file, run);
            const std::vector<std::string> before = listing(run);
            const Snapshot pathBefore = snapshot(run.path), realBefore = snapshot(run.real);
            const fs::path log = m_dir / "log";
            const int status = childtest::inChild(log, 1, [&] {
                if (!damage.beforeLoad(file, run)) return 101;
                file.load(run.path);
                if (damage.afterLoad) damage.afterLoad(file, run);
                file.change();
                sg2d::sgSaveEverything(std::chrono::seconds(30));
                std::fflush(stdout);
                return 0;
            });
            EXPECT_EQ(status, 0);
            const std::string said = readFile(log);
            std::vector<std::string> lines;
            std::istringstream in(said);
            for (std::string line; std::getline(in, line);)
                if (line.find(run.path.string()) != std::string::npos) lines.push_back(line);
            EXPECT_EQ(lines.size(), 1u) << said;
            if (lines.empty()) continue;
            EXPECT_NE(lines[0].find(damage.says), std::string::npos) << lines[0];
            std::vector<std::string> after = listing(run);
            const bool kept = damage.expect == Expect::KeptAsSecondCopy || damage.expect == Expect::KeptAsCopy;
            if (!kept) {
                EXPECT_NE(lines[0].find("are not saved"), std::string::npos) << lines[0];
                if (damage.expect == Expect::Untouched) {
                    EXPECT_TRUE(snapshot(run.path) == pathBefore) << "the file as it was";
                    EXPECT_TRUE(snapshot(run.real) == realBefore) << "the file the links name as it was";
                } else if (damage.put) {
                    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(run.path)));
                    EXPECT_TRUE(readFile(run.path) == damage.put(file)) << "what was put in its place";
                } else {
                    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(run.path))) << "what was put in its place";
                }
                // Nothing beside it, but the lock a save took.
                const std::string lock = run.real.lexically_relative(run.folder).string() + ".lock";
                after.erase(std::remove(after.begin(), after.end(), lock), after.end());
                EXPECT_EQ(after, before);
            } else {
                const bool linked = damage.expect == Expect::KeptAsSecondCopy;
                const std::string damaged = linked ? realBefore.content : file.damaged(200);
                const fs::path copy = run.real.string() + (linked ? ".corrupt.2" : ".corrupt");
                EXPECT_NE(lines[0].find("kept as " + run.folder.string()), std::string::npos) << lines[0];
                EXPECT_NE(lines[0].find(copy.filename().string()), std::string::npos) << lines[0];
                EXPECT_EQ(readFile(copy), damaged);
                EXPECT_TRUE(file.landed(readFile(run.real))) << "mended, with the player's change\n"
                                                             << readFile(run.real);
                // Nothing else beside it but the copy and the lock a save took.
                for (const fs::path& made : {copy, fs::path(run.real.string() + ".lock")})
                    after.erase(std::remove(after.begin(), after.end(), made.lexically_relative(run.folder).string()),
                                after.end());
                EXPECT_EQ(after, before);
                if (linked) {
                    EXPECT_EQ(readFile(run.real.string() + ".corrupt"), "an earlier damage");
                    EXPECT_TRUE(snapshot(run.path) == pathBefore) << "the first link as it was";
                    EXPECT_EQ(fs::read_symlink(run.folder / "b" / "hop"), std::string("deeper/") + file.name);
                }
                // The mended file reads whole: the next run has nothing to say about it.
                EXPECT_EQ(childtest::inChild(log, 1, [&] {
                              file.load(run.path);
                              return sg2d::sgSaveEverything(std::chrono::seconds(30)) ? 0 : 1;
                          }),
                          0);
                EXPECT_EQ(readFile(log), "");
            }
        }
    }
}
