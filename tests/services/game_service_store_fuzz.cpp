// Any bytes as the game service's store: refused or read within its limits, and what is read writes back
// to a store that reads the same.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "LocalGameService.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  GameServiceStore store;
  std::string error;
  if (!GameServiceStore::parse(data, size, store, &error)) {
    if (error.empty()) std::abort();
    return 0;
  }
  if (store.achievements.size() + store.bestScores.size() > GameServiceStore::kMaxEntries) std::abort();
  for (const auto& [id, percent] : store.achievements)
    if (!GameServiceStore::isValidIdentifier(id) || !(percent >= 0 && percent <= 100)) std::abort();
  const std::string text = store.serialise();
  GameServiceStore again;
  if (!GameServiceStore::parse(reinterpret_cast<const uint8_t*>(text.data()), text.size(), again, &error)) std::abort();
  if (again.achievements != store.achievements || again.bestScores != store.bestScores) std::abort();
  return 0;
}
