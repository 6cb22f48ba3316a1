/*
 * Forwards to the host's controller loader, which builds mapping text from code pairs and loads a
 * named file.
 */
#include "remap_mapping.h"

#include "ControllersManager.h"

namespace remaptest {
std::string mappingText(const std::vector<std::pair<int, int>>& pairs) {
  return ControllersLoader::formatMappingFile(pairs);
}
bool loadMapping(const std::string& fileName) { return ControllersLoader::getInstance().load(fileName) != 0; }
}  // namespace remaptest
