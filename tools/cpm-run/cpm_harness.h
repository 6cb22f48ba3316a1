// A minimal CP/M environment for Z80 programs (.com files): the program is loaded at 0x0100,
// BDOS functions 2 (print E) and 9 (print the '$'-terminated string at DE) are served, and a
// jump to 0x0000 (warm boot) ends the run.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace cpm {

struct RunResult {
  bool finished = false;      // the program jumped to 0x0000
  long long cycles = 0;       // Z80 cycles run
  std::string output;         // everything printed (empty when a sink was given)
};

// Reads a whole .com file; false with a message when it cannot be read or does not fit.
bool load_program(const std::string& path, std::vector<uint8_t>& program, std::string& error);

// Runs the program until it warm-boots or max_cycles have run. Output goes to sink when given.
// z80_init must have been called.
RunResult run(const std::vector<uint8_t>& program, long long max_cycles,
              const std::function<void(char)>& sink = nullptr);

}  // namespace cpm
