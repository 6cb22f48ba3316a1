// Every single-instruction vector through the core, grouped by opcode table. Deliberate
// differences from the processor are listed once, in the runner's expected-differences table.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "z80.h"
#include "vector_files.h"
#include "z80_vectors.h"

namespace {

const std::string kFolder = std::string(CORVANE_TESTDATA_DIR) + "/z80";

struct Group {
  const char* name;
  const char* prefix;  // file-name prefix; "" for unprefixed opcodes
};

bool in_group(const std::string& stem, const Group& g) {
  const std::string p = g.prefix;
  if (p.empty()) return stem.size() == 2;
  if (p == "dd " || p == "fd ") return stem.rfind(p, 0) == 0 && stem.find("cb __") == std::string::npos;
  return stem.rfind(p, 0) == 0;
}

class Z80Vectors : public ::testing::TestWithParam<Group> {};

TEST_P(Z80Vectors, EveryCaseMatches) {
  z80_init(0);
  const auto files = vectorfiles::list(kFolder);
  ASSERT_FALSE(files.empty()) << "no vector files in " << kFolder;
  int files_run = 0, cases = 0;
  for (const std::string& path : files) {
    if (!in_group(vectorfiles::stem(path), GetParam())) continue;
    const auto r = z80vectors::run_file(path);
    ++files_run;
    cases += r.passed + r.failed;
    EXPECT_TRUE(r.error.empty()) << r.error;
    EXPECT_EQ(r.failed, 0) << r.name << ":\n  " << (r.failures.empty() ? "" : r.failures.front());
  }
  EXPECT_GT(files_run, 0);
  EXPECT_EQ(cases, files_run * 25);
}

INSTANTIATE_TEST_SUITE_P(Tables, Z80Vectors,
                         ::testing::Values(Group{"Unprefixed", ""}, Group{"CB", "cb "}, Group{"DD", "dd "},
                                           Group{"FD", "fd "}, Group{"ED", "ed "}, Group{"DDCB", "dd cb __"},
                                           Group{"FDCB", "fd cb __"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The expected differences are narrow: each names its field and opcodes, and none covers a
// whole table's registers.
TEST(Z80VectorDifferences, StayNarrow) {
  for (const auto& d : z80vectors::expected_differences()) {
    SCOPED_TRACE(d.name);
    EXPECT_FALSE(d.files.empty());
    EXPECT_TRUE(d.mask != 0 || d.delta != 0 || !d.file_deltas.empty() || d.unchanged);
    if (!d.file_deltas.empty()) {
      EXPECT_EQ(d.file_deltas.size(), d.files.size());
      for (int delta : d.file_deltas) EXPECT_NE(delta, 0);
    }
    const std::string field = d.field;
    EXPECT_TRUE(field == "f" || field == "r" || field == "pc" || field == "iff1" || field == "port" ||
                field == "cycles");
    if (field == "f") {
      EXPECT_EQ(d.mask & Z80_FLAG_Z, 0u) << "Z is always compared";
    }
    if (field == "r" || field == "pc" || field == "cycles" || field == "iff1") {
      EXPECT_EQ(d.mask, 0u) << "R, PC, IFF1 and cycle differences are exact";
    }
  }
}

// A difference that relaxes no case hides nothing and must not stay on the list.
TEST(Z80VectorDifferences, EachRelaxesSomeCase) {
  z80_init(0);
  std::map<std::string, int> relaxed;
  for (const std::string& path : vectorfiles::list(kFolder))
    for (const auto& [name, n] : z80vectors::run_file(path, 0).relaxed) relaxed[name] += n;
  for (const auto& d : z80vectors::expected_differences()) EXPECT_GT(relaxed[d.name], 0) << d.name;
}

}  // namespace
