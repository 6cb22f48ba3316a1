/*
 * Turns the vexa-run input script into frame ranges and answers per-frame lookups. parse splits
 * each line into words and uses parseMask for the button words, load reads a file and hands its
 * text to parse, and at scans every range so the last matching line wins.
 */
#include "input_script.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace vexarun {
namespace {

// Base 0 lets strtol read "0x108" as hex and "264" as decimal, but a leading 0 means octal ("010"
// is 8). Trailing text, overflow and negative values fail.
bool parseNumber(const std::string& s, long& out) {
  if (s.empty()) return false;
  errno = 0;
  char* end = nullptr;
  long v = std::strtol(s.c_str(), &end, 0);
  if (errno != 0 || *end != '\0' || v < 0) return false;
  out = v;
  return true;
}

}  // namespace

bool parseMask(const std::string& word, uint32_t& mask) {
  if (word == "-") {
    mask = 0;
    return true;
  }
  if (!word.empty() && word[0] >= '0' && word[0] <= '9') {
    long v = 0;
    // A numeric mask may only use bits inside kAllButtons: 0x108 (right plus a) passes, while 0x10
    // has a bit outside the mask and fails.
    if (!parseNumber(word, v) || (static_cast<unsigned long>(v) & ~static_cast<unsigned long>(kAllButtons)) != 0) return false;
    mask = static_cast<uint32_t>(v);
    return true;
  }
  static const struct {
    const char* name;
    uint32_t bit;
  } kNames[] = {{"up", kUp},  {"down", kDown}, {"left", kLeft},   {"right", kRight},
                {"a", kA},    {"b", kB},       {"c", kC},         {"d", kD},
                {"start", kStart}, {"select", kSelect}};
  uint32_t m = 0;
  std::stringstream ss(word);
  std::string name;
  // Repeating a name is harmless because the bits are ORed. An empty piece, as in "a++b", matches
  // no name and fails.
  while (std::getline(ss, name, '+')) {
    bool found = false;
    for (const auto& n : kNames) {
      if (name == n.name) {
        m |= n.bit;
        found = true;
      }
    }
    if (!found) return false;
  }
  // getline yields no empty piece for a trailing '+', so "a+" would otherwise pass as "a". It is
  // rejected here instead.
  if (word.empty() || word.back() == '+') return false;
  mask = m;
  return true;
}

bool InputScript::parse(const std::string& text, std::string& error) {
  std::vector<Range> ranges;
  std::stringstream in(text);
  std::string line;
  int lineNo = 0;
  while (std::getline(in, line)) {
    ++lineNo;
    auto hash = line.find('#');
    if (hash != std::string::npos) line.erase(hash);
    std::stringstream ls(line);
    std::vector<std::string> words;
    std::string w;
    while (ls >> w) words.push_back(w);
    if (words.empty()) continue;
    auto fail = [&](const std::string& why) {
      error = "line " + std::to_string(lineNo) + ": " + why;
      return false;
    };
    if (words.size() < 2 || words.size() > 3) return fail("expected FIRST[-LAST] P1 [P2]");
    Range r{};
    const std::string& frames = words[0];
    auto dash = frames.find('-');
    if (dash == std::string::npos) {
      if (!parseNumber(frames, r.first)) return fail("bad frame number '" + frames + "'");
      r.last = r.first;
    } else if (!parseNumber(frames.substr(0, dash), r.first) || !parseNumber(frames.substr(dash + 1), r.last)) {
      return fail("bad frame range '" + frames + "'");
    }
    // Frame numbers count from 1, so "0-5" fails, and a reversed range such as "9-3" fails too.
    if (r.first < 1 || r.last < r.first) return fail("frame range '" + frames + "' is empty or starts before 1");
    if (!parseMask(words[1], r.input.p1)) return fail("bad player 1 buttons '" + words[1] + "'");
    if (words.size() == 3 && !parseMask(words[2], r.input.p2)) return fail("bad player 2 buttons '" + words[2] + "'");
    ranges.push_back(r);
  }
  // The ranges are replaced only after the whole text parses, so a failed parse keeps the previous
  // script.
  ranges_ = std::move(ranges);
  return true;
}

bool InputScript::load(const std::string& path, std::string& error) {
  std::ifstream f(path, std::ios::binary);
  if (!f) {
    error = "cannot read input script " + path;
    return false;
  }
  std::stringstream ss;
  ss << f.rdbuf();
  std::string why;
  if (!parse(ss.str(), why)) {
    error = "input script " + path + ": " + why;
    return false;
  }
  return true;
}

FrameInput InputScript::at(long frame) const {
  FrameInput out;
  for (const auto& r : ranges_) {
    // Every range is checked and later lines overwrite earlier ones. With "1-10 right" then "5 a",
    // at(5) gives a, at(6) gives right, and frame 11 gives zero for both players.
    if (frame >= r.first && frame <= r.last) out = r.input;
  }
  return out;
}

}  // namespace vexarun
