// cpm-run PROGRAM.com [MAX_CYCLES]: runs a CP/M program on the Z80 core and prints its output.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "cpm_harness.h"
#include "z80.h"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: cpm-run PROGRAM.com [MAX_CYCLES]\n");
    return 2;
  }
  // Without a second argument the run may last up to 100 billion cycles.
  long long max_cycles = 100'000'000'000LL;
  if (argc == 3) {
    char* end = nullptr;
    max_cycles = std::strtoll(argv[2], &end, 10);
    // Only a whole decimal number above zero passes: "10x" fails on its trailing character, and an
    // empty string fails because it parses as 0.
    if (!end || *end || max_cycles <= 0) {
      std::fprintf(stderr, "cpm-run: MAX_CYCLES must be a positive number\n");
      return 2;
    }
  }
  std::vector<uint8_t> program;
  std::string error;
  if (!cpm::load_program(argv[1], program, error)) {
    std::fprintf(stderr, "cpm-run: %s\n", error.c_str());
    return 2;
  }
  z80_init(0);
  // Each character is printed as the program emits it, and a newline flushes stdout, so lines
  // appear while the run continues.
  const auto result = cpm::run(program, max_cycles, [](char c) {
    std::putchar(c);
    if (c == '\n') std::fflush(stdout);
  });
  std::fflush(stdout);
  std::fprintf(stderr, "cpm-run: %s after %lld cycles\n", result.finished ? "finished" : "stopped (cycle limit)",
               result.cycles);
  // A run that reaches the warm boot exits 0. Hitting the cycle limit exits 1, and usage or load
  // errors exit 2 above.
  return result.finished ? 0 : 1;
}
