// Every single-instruction vector file runs through the core; only the named known differences may mask.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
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
