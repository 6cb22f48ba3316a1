// The controller mapping files for the remapping tests, kept apart from the host's header (the two headers
// define different singleton templates).
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace remaptest {
std::string mappingText(const std::vector<std::pair<int, int>>& pairs);
bool loadMapping(const std::string& fileName);
}  // namespace remaptest
