// z80-vectors FOLDER [-v]: runs every single-instruction vector file of FOLDER through the Z80 core
// and prints, per file, the cases passed and failed, then the total.
#include <cstdio>
#include <cstring>
#include <string>

#include "z80.h"
#include "vector_files.h"
#include "z80_vectors.h"

int main(int argc, char** argv) {
  // A missing folder or a help flag prints usage and exits with 2, the same status as an empty
  // folder. Failing cases exit with 1.
  if (argc < 2 || !std::strcmp(argv[1], "-h") || !std::strcmp(argv[1], "--help")) {
    std::fprintf(stderr, "usage: z80-vectors FOLDER [-v]\n  -v  print the first mismatches of failing files\n");
    return 2;
  }
  // -v is recognised only as the second argument. It raises run_file's cap on failure lines from 0
  // to 1000.
  const bool verbose = argc > 2 && !std::strcmp(argv[2], "-v");
  const auto files = vectorfiles::list(argv[1]);
  if (files.empty()) {
    std::fprintf(stderr, "z80-vectors: no .json.gz files in %s\n", argv[1]);
    return 2;
  }
  // Must come before the first run_file, which relies on the core being initialised.
  z80_init(0);
  long passed = 0, failed = 0, unreadable = 0;
  for (const std::string& path : files) {
    const auto r = z80vectors::run_file(path, verbose ? 1000 : 0);
    // An unreadable file adds nothing to passed or failed but still makes the exit status 1.
    if (!r.error.empty()) {
      std::printf("%-14s ERROR %s\n", r.name.c_str(), r.error.c_str());
      ++unreadable;
      continue;
    }
    std::printf("%-14s %4d passed %4d failed\n", r.name.c_str(), r.passed, r.failed);
    if (verbose)
      for (const auto& f : r.failures) std::printf("    %s\n", f.c_str());
    passed += r.passed;
    failed += r.failed;
  }
  std::printf("total: %ld passed, %ld failed, %zu files (%ld unreadable)\n", passed, failed, files.size(), unreadable);
  return failed == 0 && unreadable == 0 ? 0 : 1;
}
