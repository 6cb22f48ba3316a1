// Any bytes as the game service's store: what salvage keeps is within the limits and came from the input, it
// writes back to a store that salvages clean to the same records, a line of damage added to that is named
// alone by its number, and the report stays within its bound.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "LocalGameService.h"

namespace {

bool salvage(const std::string& text, GameServiceStore& out, std::string& report) {
  return GameServiceStore::salvage(reinterpret_cast<const uint8_t*>(text.data()), text.size(), out, report);
}

bool sameRecords(const GameServiceStore& a, const GameServiceStore& b) {
  return a.achievements == b.achievements && a.bestScores == b.bestScores;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  GameServiceStore store;
  std::string report;
  const bool clean = salvage(input, store, report);
  if (clean != report.empty() || report.size() > GameServiceStore::kMaxReport) std::abort();
  if (store.size() > GameServiceStore::kMaxEntries) std::abort();
  for (const auto& [id, percent] : store.achievements)
    if (!GameServiceStore::isValidIdentifier(id) || !(percent >= 0 && percent <= 100) ||
        input.find(" " + id + " ") == std::string::npos)
      std::abort();
  for (const auto& [board, value] : store.bestScores)
    if ((!board.empty() && !GameServiceStore::isValidIdentifier(board)) ||
        input.find(" " + (board.empty() ? std::string("*") : board) + " ") == std::string::npos)
      std::abort();

  const std::string text = store.serialise();
  if (text.size() > GameServiceStore::kMaxBytes) std::abort();
  GameServiceStore again;
  std::string againReport;
  if (!salvage(text, again, againReport) || !againReport.empty() || !sameRecords(again, store)) std::abort();

  std::size_t lines = 0;
  for (char c : text) lines += c == '\n';
  if (salvage(text + "score xyz\n", again, againReport) || !sameRecords(again, store) ||
      againReport != "line " + std::to_string(lines + 1) + ": expected three fields")
    std::abort();
  return 0;
}
