// Scripted input for vexa-run: per-frame button masks of players 1 and 2.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace vexarun {

// Button mask bits as the machine facade takes them.
constexpr uint32_t kUp = 0x1, kDown = 0x2, kLeft = 0x4, kRight = 0x8;
constexpr uint32_t kA = 0x100, kB = 0x200, kC = 0x400, kD = 0x800;
constexpr uint32_t kStart = 0x1000, kSelect = 0x2000;
constexpr uint32_t kAllButtons = 0x3F0F;

// Text format, one entry per line ('#' starts a comment, blank lines are skipped):
//   FIRST[-LAST] P1 [P2]
// FIRST and LAST are frame numbers counted from 1 (the first frame run after the boot, or after
// a loaded state). P1 and P2 are masks: a number (decimal or 0x hex) or button names joined by
// '+' (up down left right a b c d start select), or '-' for none. A missing P2 means none.
// Frames not named in the script have no buttons pressed; a later line wins over an earlier one.
struct FrameInput {
  uint32_t p1 = 0;
  uint32_t p2 = 0;
};

class InputScript {
 public:
  // Parses `text`; on failure returns false and sets `error` ("line N: ...").
  bool parse(const std::string& text, std::string& error);
  // Reads and parses a file; false with `error` when unreadable or malformed.
  bool load(const std::string& path, std::string& error);
  FrameInput at(long frame) const;
  bool empty() const { return ranges_.empty(); }

 private:
  struct Range {
    long first, last;
    FrameInput input;
  };
  std::vector<Range> ranges_;
};

// Parses one mask ("0x108", "264", "right+a", "-"); false on anything else.
bool parseMask(const std::string& word, uint32_t& mask);

}  // namespace vexarun
