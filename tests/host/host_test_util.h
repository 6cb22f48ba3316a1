// Shared by the host tests: a fresh Documents folder per test, file helpers, and the machine on
// the stand-in ROM set.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <zlib.h>

#include "SGFileKeeper.h"
#include "app_paths.h"
#include "rom_path.h"
#include "vexa_emulator.h"

namespace hosttest {

namespace fs = std::filesystem;

inline std::vector<uint8_t> readBytes(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

inline std::string readText(const fs::path& p) {
  auto b = readBytes(p);
  return std::string(b.begin(), b.end());
}

inline void writeBytes(const fs::path& p, const void* data, size_t size) {
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
}

inline void writeText(const fs::path& p, const std::string& s) { writeBytes(p, s.data(), s.size()); }

// Each test gets its own Documents folder (and a bundle folder for tests that need one); the
// defaults come back afterwards.
class DocumentsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("corvane_host_" + std::to_string(getpid()) + "_" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    docs_ = root_ / "Documents";
    bundle_ = root_ / "bundle";
    fs::create_directories(docs_);
    fs::create_directories(bundle_);
    setDocumentsDir(docs_.c_str());
  }
  void TearDown() override {
    setDocumentsDir(nullptr);
    sg2d::sgSaveEverything(std::chrono::seconds(30));  // a save in flight would put a file back as the folder goes
    fs::remove_all(root_);
  }
  // Points the bundle at the test's own folder (for layouts and state files only: the machine
  // reads its ROM parts at boot).
  void useTestBundle() { setBundleDir(bundle_.c_str()); }
  void useBuildBundle() { setBundleDir(nullptr); }

  // Names in Documents, sorted.
  std::vector<std::string> documents() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(docs_)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path root_, docs_, bundle_;
};

// The machine booted on the stand-in set in the build's bundle.
inline VexaEmulator& bootedMachine() {
  static VexaEmulator emu;
  setBundleRomDir(nullptr);
  // The first boot of a process only sets up the frame loop; the second gives a fresh machine.
  for (int i = 0; i < 2; ++i) EXPECT_EQ(emu.bootRomSet("corvane", 44100), 0) << vexaLastError();
  return emu;
}

// CRC-32 of the whole uncompressed machine state.
inline uint32_t stateChecksum(VexaEmulator& emu) {
  std::vector<uint8_t> buf(static_cast<size_t>(emu.getStateSize()));
  int size = static_cast<int>(buf.size());
  EXPECT_TRUE(emu.saveState(buf.data(), &size, false));
  return static_cast<uint32_t>(crc32(0, buf.data(), static_cast<uInt>(size)));
}

}  // namespace hosttest
