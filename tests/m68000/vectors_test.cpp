// Every single-instruction vector file runs through the core; only the named known differences may mask.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <nlohmann/json.hpp>
#include <string>

#include "vector_files.h"
#include "vector_runner.h"

namespace {

std::string vector_folder() { return std::string(CORVANE_TESTDATA_DIR) + "/m68000"; }

std::vector<std::string> files() {
  if (!std::filesystem::is_directory(vector_folder())) return {};
  return vectorfiles::list(vector_folder());
}

std::string test_name(const ::testing::TestParamInfo<std::string>& info) {
  std::string n = std::filesystem::path(info.param).filename().string();
  n = n.substr(0, n.size() - 8);
  for (char& c : n)
    if (!isalnum(static_cast<unsigned char>(c))) c = '_';
  return n;
}

class VectorFile : public ::testing::TestWithParam<std::string> {};

}  // namespace

TEST_P(VectorFile, AllCasesMatch) {
  const m68kvec::FileResult r = m68kvec::run_file(GetParam());
  for (const std::string& f : r.failures) ADD_FAILURE() << f;
  EXPECT_EQ(r.failed, 0);
  EXPECT_GT(r.passed, 0);
}

INSTANTIATE_TEST_SUITE_P(M68000Vectors, VectorFile, ::testing::ValuesIn(files()), test_name);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(VectorFile);

TEST(M68000VectorsSummary, FolderIsPresentAndEveryKnownDifferenceIsNeeded) {
  const auto all = files();
  ASSERT_EQ(all.size(), 127u) << vector_folder();
  std::map<std::string, int> masked;
  int passed = 0, failed = 0;
  for (const std::string& f : all) {
    const m68kvec::FileResult r = m68kvec::run_file(f, 0);
    passed += r.passed;
    failed += r.failed;
    for (const auto& [name, n] : r.masked) masked[name] += n;
  }
  EXPECT_EQ(failed, 0);
  EXPECT_GT(passed, 10000);
  // A difference that masks (or skips) nothing hides nothing and must not stay on the list.
  for (const auto& d : m68kvec::known_differences()) EXPECT_GT(masked[d.name], 0) << d.name;
}

// Cases the public files lack, in the same form (plain JSON, a file per family): CHK D2,D2 with D2.W negative,
// which the processor traps in 40 cycles although the difference from the bound is zero, not negative.
TEST(M68000OwnVectors, AllCasesMatch) {
  const std::filesystem::path folder = std::filesystem::path(CORVANE_SOURCE_DIR) / "tests/data/m68000";
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() != ".json") continue;
    ++files;
    SCOPED_TRACE(entry.path().filename().string());
    std::ifstream in(entry.path());
    std::stringstream text;
    text << in.rdbuf();
    const m68kvec::FileResult r = m68kvec::run_cases(entry.path().stem().string(), text.str());
    for (const std::string& f : r.failures) ADD_FAILURE() << f;
    EXPECT_EQ(r.failed, 0);
    EXPECT_GT(r.passed, 0);
  }
  EXPECT_GT(files, 0) << folder;
}

// CHK with its bound at (A7)+ or -(A7) moves the supervisor stack by 2 without trapping; the runner must
// not take that move for an exception frame. Cases as the reference records them: in bound (no trap, the
// same time as the core) and above the bound (trap, frame below the stepped stack, 12 cycles less).
TEST(M68000VectorRunner, ChkStepOfTheSupervisorStackIsNotATrap) {
  auto state = [](uint32_t d0, uint32_t ssp, uint32_t pc, nlohmann::json ram) {
    nlohmann::json s = {{"sr", 0x2700}, {"usp", 0x6000}, {"ssp", ssp}, {"pc", pc}, {"ram", ram}};
    for (int i = 0; i < 8; ++i) s["d" + std::to_string(i)] = i == 0 ? d0 : 0;
    for (int i = 0; i < 7; ++i) s["a" + std::to_string(i)] = 0;
    return s;
  };
  auto chk = [&](const char* name, uint32_t op, uint32_t d0, uint32_t bound_at, bool traps, int length) {
    const uint32_t stepped = op == 0x419F ? 0x7002 : 0x6FFE;
    nlohmann::json before = {{bound_at, 0x00}, {bound_at + 1, 0x10}, {0x18, 0}, {0x19, 0}, {0x1A, 0x20}, {0x1B, 0}};
    nlohmann::json in = state(d0, 0x7000, 0x1004, before);
    in["prefetch"] = {op, 0x4E71};
    nlohmann::json after = before;
    uint32_t ssp = stepped, pc = 0x1006;
    if (traps) {
      ssp = stepped - 6;
      pc = 0x2004;  // the handler at 0x2000, plus the reference's prefetch
      const uint8_t frame[6] = {0x27, 0x00, 0x00, 0x00, 0x10, 0x02};
      after = {{0x18, 0}, {0x19, 0}, {0x1A, 0x20}, {0x1B, 0}};
      for (uint32_t i = 0; i < 6; ++i) after.push_back({ssp + i, frame[i]});
    }
    nlohmann::json out = state(d0, ssp, pc, after);
    out["prefetch"] = {0, 0};
    return nlohmann::json{{"name", name}, {"initial", in}, {"final", out}, {"length", length}};
  };
  const nlohmann::json cases = {
      chk("CHK (A7)+,D0 in bound", 0x419F, 5, 0x7000, false, 14),
      chk("CHK -(A7),D0 in bound", 0x41A7, 5, 0x6FFE, false, 16),
      chk("CHK (A7)+,D0 above", 0x419F, 0x20, 0x7000, true, 14 + 40 - 12),
      chk("CHK -(A7),D0 above", 0x41A7, 0x20, 0x6FFE, true, 16 + 40 - 12),
  };
  const m68kvec::FileResult r = m68kvec::run_cases("CHK", cases.dump());
  for (const std::string& f : r.failures) ADD_FAILURE() << f;
  EXPECT_EQ(r.passed, 4);
  EXPECT_EQ(r.masked.at("CHK trap time"), 2);  // only the two that trapped
}
