// Shared by the settings tests: a private bundle, Documents folder and user-defaults store per
// test, and a small string table for the labels.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "SGFileKeeper.h"
#include "SGUserDefault.h"
#include "StringsLoader.h"
#include "app_paths.h"
#include "platform_profile.h"

namespace settingstest {

namespace fs = std::filesystem;

// A missing file leaves the stream failed, which gives an empty string.
inline std::string readText(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// The temporary stream truncates, writes and closes within this statement, so the file is complete
// when the call returns.
inline void writeText(const fs::path& p, const std::string& s) {
  std::ofstream(p, std::ios::binary | std::ios::trunc) << s;
}

class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep each test's folder apart, and remove_all clears what a
    // crashed run left there.
    root_ = fs::temp_directory_path() / ("corvane_settings_" + std::to_string(getpid()) + "_" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    bundle_ = root_ / "bundle";
    docs_ = root_ / "Documents";
    fs::create_directories(bundle_);
    fs::create_directories(docs_);
    setBundleDir(bundle_.c_str());
    setDocumentsDir(docs_.c_str());
    // A path inside root_ gives each test an empty store, and it is removed with the folder.
    sg2d::SGUserDefault::setStoreFilePath((root_ / "store.txt").string());
    PlatformProfile::getInstance().setAppId(2);
    // Only these labels are defined, and the tests' expected texts rest on them.
    writeText(bundle_ / "cn_strings_en.xml",
              "<resources>\n"
              "  <string name=\"none_label\">None</string>\n"
              "  <string name=\"gamepad_up_label\">Up</string>\n"
              "  <string name=\"gamepad_down_label\">Down</string>\n"
              "  <string name=\"gamepad_left_label\">Left</string>\n"
              "  <string name=\"gamepad_right_label\">Right</string>\n"
              "  <string name=\"gamepad_button_label\">Button </string>\n"
              "</resources>\n");
    StringsLoader::setDeviceLanguageProvider([] { return 0; });
    // Set after the folders and the provider, so the next read of the strings uses this test's
    // bundle.
    StringsLoader::resetForTesting();
  }
  void TearDown() override {
    // The store's saves run on the keeper's thread: they land before the folder goes.
    sg2d::sgSaveEverything(std::chrono::seconds(30));
    // Cleared after the saves have landed and before the folder they point to is removed.
    setBundleDir(nullptr);
    setDocumentsDir(nullptr);
    fs::remove_all(root_);
  }
  static sg2d::SGUserDefault* store() { return sg2d::SGUserDefault::sharedUserDefault(); }

  fs::path root_, bundle_, docs_;
};

}  // namespace settingstest
