// A private world for the service tests: Documents, bundle and settings in a temporary folder, string
// tables of our own, app id 2, and the shared wrapper over the local service in that Documents folder.
#pragma once

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Achievement.h"
#include "AppBridge.h"
#include "GameCenter.h"
#include "LocalGameService.h"
#include "Reachability.h"
#include "SGApplication.h"
#include "SGFileKeeper.h"
#include "SGUserDefault.h"
#include "SocialManager.h"
#include "StringsLoader.h"
#include "app_paths.h"
#include "platform_profile.h"
#include "save_data.h"
#include "../held_lock.h"

namespace service_env {

namespace fs = std::filesystem;

// The local service, counting what reaches it (the counts are read on the UI thread).
class CountingService : public LocalGameService {
 public:
  using LocalGameService::LocalGameService;
  void reportAchievement(const std::string& identifier, double percent, Done done) override {
    achievementReports.push_back({identifier, percent});
    LocalGameService::reportAchievement(identifier, percent, std::move(done));
  }
  void reportScore(const std::string& leaderboard, int64_t value, int64_t context, Done done) override {
    scoreReports.push_back({leaderboard, value});
    LocalGameService::reportScore(leaderboard, value, context, std::move(done));
  }
  std::vector<ServiceAchievement> achievementReports;
  std::vector<ServiceScore> scoreReports;
};

inline std::string stringsTable(const std::vector<std::pair<std::string, std::string>>& entries) {
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<resources>\n";
  for (const auto& [key, text] : entries) xml += "  <string name=\"" + key + "\">" + text + "</string>\n";
  return xml + "</resources>\n";
}

inline std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The lines of `log` that name `path`.
inline std::vector<std::string> linesNaming(const std::string& log, const std::string& path) {
  std::vector<std::string> lines;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);)
    if (line.find(path) != std::string::npos) lines.push_back(line);
  return lines;
}

// Runs the UI thread's queued work until nothing more is queued (completions may queue more).
inline void drainUi() {
  for (int i = 0; i < 16; ++i) runQueuedUiRequests();
}

class ServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/corvane-services-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    fs::create_directories(root_ / "Documents");
    fs::create_directories(root_ / "bundle");
    setDocumentsDir((root_ / "Documents").c_str());
    setBundleDir((root_ / "bundle").c_str());
    sg2d::SGUserDefault::setStoreFilePath((root_ / "store.txt").string());
    PlatformProfile::getInstance().setAppId(2);
    PlatformProfile::getInstance().setTitleId(2);
    writeBundle("cn_strings_en.xml", stringsTable(englishTitles()));
    StringsLoader::setDeviceLanguageProvider([] { return static_cast<int>(sg2d::kLanguageEnglish); });
    StringsLoader::resetForTesting();
    counterFileLoad("no-such-counter-file");  // the counter cache must not outlive a Documents folder
    drainUi();
    installWrapper();
  }

  void TearDown() override {
    drainUi();
    Achievement::clearList();
    GameCenter::installSharedInstance(nullptr);
    service_.reset();
    drainUi();
    // Saves run on the keeper's thread: they land before the folder goes, not in a new one made after.
    sg2d::sgSaveEverything(std::chrono::seconds(30));
    setDocumentsDir(nullptr);
    setBundleDir(nullptr);
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  static std::vector<std::pair<std::string, std::string>> englishTitles() {
    std::vector<std::pair<std::string, std::string>> titles;
    for (int i = 0; i < Achievement::kCount; ++i)
      titles.push_back({Achievement::kCatalogue[i].titleKey, "Medal " + std::to_string(i + 1)});
    return titles;
  }

  // A fresh wrapper over a fresh local service on the same Documents folder (a new run of the program);
  // signed in once this returns.
  void installWrapper() {
    GameCenter::installSharedInstance(nullptr);
    service_ = std::make_shared<CountingService>(LocalGameService::defaultStorePath(),
                                                 &Achievement::catalogueDescriptions, nullptr);
    GameCenter::installSharedInstance(std::make_unique<GameCenter>(service_, kReachableViaWiFi));
    drainUi();
  }

  GameCenter& wrapper() { return GameCenter::sharedInstance(); }

  void writeBundle(const std::string& name, const std::string& text) {
    std::ofstream(root_ / "bundle" / name, std::ios::binary) << text;
  }
  fs::path documents() const { return root_ / "Documents"; }
  fs::path storePath() const { return documents() / LocalGameService::kStoreFileName; }

  fs::path root_;
  std::shared_ptr<CountingService> service_;
};

}  // namespace service_env
