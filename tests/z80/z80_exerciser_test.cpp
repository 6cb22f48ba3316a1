// The documented-flags instruction exerciser under the minimal CP/M harness: every group must
// report OK.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "cpm_harness.h"
#include "z80.h"

TEST(Z80Exerciser, EveryGroupPassesTheDocumentedFlagsExerciser) {
  std::vector<uint8_t> program;
  std::string error;
  ASSERT_TRUE(cpm::load_program(std::string(CORVANE_TESTDATA_DIR) + "/cpm/zexdoc.com", program, error)) << error;
  z80_init(0);
  const auto result = cpm::run(program, 200'000'000'000LL);
  ASSERT_TRUE(result.finished) << result.output;
  EXPECT_EQ(result.output.find("ERROR"), std::string::npos) << result.output;
  // A group's line is its name padded with dots, then its verdict.
  const std::regex group_line(R"(\.\.\s+(\S.*)$)");
  int groups = 0, ok = 0;
  std::istringstream lines(result.output);
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    if (!std::regex_search(line, m, group_line)) continue;
    ++groups;
    if (m[1] == "OK") ++ok;
    else ADD_FAILURE() << line;
  }
  EXPECT_EQ(groups, 67);
  EXPECT_EQ(ok, groups);
  EXPECT_NE(result.output.find("Tests complete"), std::string::npos);
}
