// Runs single-instruction 68000 vectors (gzip JSON, one file per instruction family) through the core on
// the fake bus, and compares registers, both stack pointers, SR, PC, RAM and, where comparable, cycles.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace m68kvec {

// Fields a known difference may mask.
enum Field : uint32_t {
  kCycles = 1u << 0,
  kFlagN = 1u << 1,
  kFlagZ = 1u << 2,
  kFlagV = 1u << 3,
  kFlagC = 1u << 4,
  kLinkA7Push = 1u << 5,      // the long that LINK A7 pushes
  kFlagX = 1u << 6,
  kDecimalResult = 1u << 7,   // the result byte of ABCD, SBCD or NBCD (register low byte or memory byte)
};
constexpr uint32_t kFlags = kFlagX | kFlagN | kFlagZ | kFlagV | kFlagC;

struct FileResult {
  std::string file;
  int passed = 0;
  int failed = 0;
  int skipped = 0;
  std::map<std::string, int> masked;  // difference name -> cases that passed only with it, or it skipped
  std::vector<std::string> failures;  // first few failure descriptions
};

// The named list of expected differences between the core and the reference processor.
struct KnownDifference {
  const char* name;
  const char* why;      // what the core does and what the reference does
  const char* selects;  // the cases and fields the entry covers, in words
};
const std::vector<KnownDifference>& known_differences();

FileResult run_file(const std::string& path, size_t max_failure_notes = 5);
// The same for the text of a vector file (a JSON array of cases); `name` labels the result.
FileResult run_cases(const std::string& name, const std::string& json_text, size_t max_failure_notes = 5);

}  // namespace m68kvec
