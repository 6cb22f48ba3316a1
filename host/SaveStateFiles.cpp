#include "SaveStateFiles.h"

#include <vector>

#include <zlib.h>

#include "app_paths.h"
#include "host_files.h"
#include "sgLog.h"
#include "vexa_emulator.h"

namespace {

bool loadStatePath(EmulatorBase& emulator, const std::string& path) {
  std::vector<uint8_t> data;
  const size_t bound = compressBound(static_cast<uLong>(emulator.getStateSize()));
  if (host::readWholeFile(path, bound, data) != host::ReadStatus::kOk || data.empty()) return false;
  return emulator.loadState(data.data(), static_cast<int>(data.size()), true);
}

}  // namespace

bool loadStateFromFile(EmulatorBase& emulator, const std::string& name, bool inDocuments) {
  const std::string path = inDocuments ? documentsFilePath(name) : bundleFilePath(name);
  sg2d::sgLogDebug("ReadSaveState[%s]", path.c_str());
  return loadStatePath(emulator, path);
}

bool loadStateFromDocuments(EmulatorBase& emulator, const std::string& name) {
  return loadStatePath(emulator, documentsFilePath(name));
}

bool saveStateToFile(EmulatorBase& emulator, const std::string& name, bool inDocuments, std::string* error) {
  std::vector<uint8_t> buffer(static_cast<size_t>(emulator.getStateSize()), 0);
  int size = static_cast<int>(buffer.size());
  if (!emulator.saveState(buffer.data(), &size, true) || size <= 0) {
    if (error) *error = "the machine's state could not be saved";
    return false;
  }
  const std::string path = inDocuments ? documentsFilePath(name) : bundleFilePath(name);
  return host::writeFileAtomic(path, buffer.data(), static_cast<size_t>(size), error);
}
