// Single-instruction test vectors for the Z80 core: each case sets up registers and RAM, runs
// one instruction and compares the result. Cases are gzip-compressed JSON files, one per opcode.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace z80vectors {

struct FileResult {
  std::string name;                   // file stem, e.g. "dd cb __ 06"
  int passed = 0;
  int failed = 0;
  std::string error;                  // set when the file could not be read
  std::vector<std::string> failures;  // one line per mismatching field (capped)
  std::map<std::string, int> relaxed;  // difference name -> cases that passed only with it
};

// Where the core deliberately differs from the processor the vectors were taken from.
// Each entry relaxes one field for a fixed set of opcode files: either some bits are not
// compared (mask), or the core's value is the vector's plus a fixed offset (delta), or the
// core keeps the value the field had before the instruction (unchanged). Cycles (T-states,
// the length of a case's bus activity) are only ever offset, never left out.
struct ExpectedDifference {
  const char* name;
  const char* field;  // "f", "r", "pc", "iff1", "port" or "cycles"
  unsigned mask;      // bits of the field not compared (0: all compared)
  int delta;          // core value = vector value + delta
  bool only_when_iff1_clear;  // applies only to cases that start with IFF1 = 0
  std::vector<std::string> files;
  std::vector<int> file_deltas = {};  // when not empty: the delta for files[i], in place of delta
  bool unchanged = false;  // the core's value is the case's initial one, not the vector's final one
};

const std::vector<ExpectedDifference>& expected_differences();

// Runs every case of one file through the core. z80_init must have been called.
FileResult run_file(const std::string& path, size_t max_failure_lines = 8);

}  // namespace z80vectors
