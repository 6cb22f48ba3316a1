// m68k-vectors FOLDER: runs every *.json.gz vector file in FOLDER through the 68000 core and prints
// per-file pass/fail counts, the cases passed only under a named known difference, and a total.
#include <cstdio>
#include <exception>
#include <map>
#include <string>

#include "vector_files.h"
#include "vector_runner.h"

int main(int argc, char** argv) {
  if (argc < 2 || std::string(argv[1]) == "--help") {
    std::fprintf(stderr, "usage: %s FOLDER [--verbose]\n", argv[0]);
    return 2;
  }
  // --verbose is recognised only as the second argument; it raises the failure notes kept per file
  // from 3 to 1000.
  const bool verbose = argc > 2 && std::string(argv[2]) == "--verbose";
  int passed = 0, failed = 0, skipped = 0;
  std::map<std::string, int> masked;
  // A throw from listing, reading or parsing any file ends the run with status 2, after the files
  // already printed.
  try {
    const auto files = vectorfiles::list(argv[1]);
    if (files.empty()) {
      std::fprintf(stderr, "no *.json.gz files in %s\n", argv[1]);
      return 2;
    }
    for (const std::string& f : files) {
      const m68kvec::FileResult r = m68kvec::run_file(f, verbose ? 1000 : 3);
      std::printf("%-24s pass %4d  fail %4d  skipped %4d\n", r.file.c_str(), r.passed, r.failed, r.skipped);
      for (const auto& note : r.failures) std::printf("    %s\n", note.c_str());
      passed += r.passed;
      failed += r.failed;
      skipped += r.skipped;
      // Masked counts are summed by difference name across all files.
      for (const auto& [name, n] : r.masked) masked[name] += n;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "error: %s\n", e.what());
    return 2;
  }
  std::printf("TOTAL pass %d  fail %d  skipped %d\n", passed, failed, skipped);
  // Every known difference is printed, with 0 when no case was passed or skipped under it.
  for (const auto& d : m68kvec::known_differences()) {
    auto it = masked.find(d.name);
    std::printf("  known difference \"%s\": %d cases (%s)\n      selects: %s\n", d.name,
                it == masked.end() ? 0 : it->second, d.why, d.selects);
  }
  // Exit status is 1 only when a case failed; skipped cases do not affect it.
  return failed == 0 ? 0 : 1;
}
