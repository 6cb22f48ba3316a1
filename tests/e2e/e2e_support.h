// Shared by the end-to-end tests: the produced part files, vexa-run as a child process, and a
// scratch folder per test.
#pragma once

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "run_support.h"

namespace e2e {

namespace fs = std::filesystem;

inline std::vector<uint8_t> bundlePart(const std::string& name) {
  std::vector<uint8_t> data;
  std::string error;
  EXPECT_TRUE(vexarun::readFile(std::string(CORVANE_BUNDLE_DIR) + "/corvane_" + name, data, error)) << error;
  return data;
}

inline uint32_t le32(const std::vector<uint8_t>& d, size_t o) {
  return d[o] | (d[o + 1] << 8) | (d[o + 2] << 16) | (static_cast<uint32_t>(d[o + 3]) << 24);
}

// Fix tile pixel: 8 rows of one little-endian word, leftmost pixel in bits 0-3.
inline int fixPixel(const std::vector<uint8_t>& sfix, int tile, int x, int y) {
  return (le32(sfix, static_cast<size_t>(tile) * 32 + 4 * y) >> (4 * x)) & 0xF;
}

// The temporary file a writer keeps beside `path` (".<name>.XXXXXX"), or "" when there is none.
inline std::string temporaryBeside(const fs::path& path) {
  const std::string prefix = "." + path.filename().string() + ".";
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(path.parent_path(), ec)) {
    const std::string name = e.path().filename().string();
    if (name.rfind(prefix, 0) == 0 && name.size() == prefix.size() + 6) return e.path().string();
  }
  return {};
}

// The stand-in set's part files, copied into `dir` to be altered there.
inline void copyStandInSet(const fs::path& dir) {
  for (const auto& p : vexarun::romPartNames()) {
    fs::copy_file(fs::path(CORVANE_BUNDLE_DIR) / ("corvane_" + p), dir / ("corvane_" + p));
  }
}

#ifdef VEXA_RUN_PATH
struct RunResult {
  int status;
  std::string output;  // stdout and stderr
};

inline RunResult runVexaRun(const std::string& args) {
  std::string cmd = std::string(VEXA_RUN_PATH) + " " + args + " 2>&1";
  RunResult r{-1, {}};
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
  int st = pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}
#endif

// A fresh folder for each test, named after the process and the test, removed afterwards.
class ScratchDirTest : public ::testing::Test {
 protected:
  explicit ScratchDirTest(std::string prefix) : prefix_(std::move(prefix)) {}
  void SetUp() override {
    dir_ = fs::temp_directory_path() / (prefix_ + std::to_string(getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  fs::path dir_;

 private:
  std::string prefix_;
};

}  // namespace e2e
