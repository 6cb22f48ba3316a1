/*
 * Moves compressed machine states between files and the machine. loadStateFromPath reads the whole
 * file, capped at zlib's compressBound of the machine's raw state size, refuses an oversized or
 * empty file, and hands the bytes to the machine flagged as compressed. The other two loaders only
 * resolve a Documents or bundle path and delegate. saveStateToFile has the machine compress into a
 * buffer of the raw state size and writes only the bytes it reports, atomically.
 */
#include "SaveStateFiles.h"

#include <vector>

#include <zlib.h>

#include "app_paths.h"
#include "host_files.h"
#include "sgLog.h"
#include "vexa_emulator.h"

bool loadStateFromPath(EmulatorBase& emulator, const std::string& path, std::string* error) {
  std::vector<uint8_t> data;
  // No compressed stream of a valid state can exceed this bound, so a larger file is refused
  // before it is read.
  const size_t bound = compressBound(static_cast<uLong>(emulator.getStateSize()));
  std::string why;
  const host::ReadStatus status = host::readWholeFile(path, bound, data, &why);
  // Any other failing status keeps the reader's own reason in `why`; a non-empty `why` means
  // failure from here on.
  if (status == host::ReadStatus::kTooLarge) why = path + " is larger than any machine state";
  if (status == host::ReadStatus::kOk && data.empty()) why = path + " is empty";
  if (!why.empty()) {
    if (error) *error = why;
    return false;
  }
  if (!emulator.loadState(data.data(), static_cast<int>(data.size()), true)) {
    if (error) *error = path + " is truncated, corrupt or not a compressed state of this machine";
    return false;
  }
  return true;
}

bool loadStateFromFile(EmulatorBase& emulator, const std::string& name, bool inDocuments) {
  const std::string path = inDocuments ? documentsFilePath(name) : bundleFilePath(name);
  sg2d::sgLog("ReadSaveState[%s]", path.c_str());
  return loadStateFromPath(emulator, path);
}

bool loadStateFromDocuments(EmulatorBase& emulator, const std::string& name) {
  return loadStateFromPath(emulator, documentsFilePath(name));
}

bool saveStateToFile(EmulatorBase& emulator, const std::string& name, bool inDocuments, std::string* error) {
  // The buffer has the raw state's size; the save returns the compressed length through `size`,
  // and only that many bytes are written.
  std::vector<uint8_t> buffer(static_cast<size_t>(emulator.getStateSize()), 0);
  int size = static_cast<int>(buffer.size());
  if (!emulator.saveState(buffer.data(), &size, true) || size <= 0) {
    if (error) *error = "the machine's state could not be saved";
    return false;
  }
  const std::string path = inDocuments ? documentsFilePath(name) : bundleFilePath(name);
  return host::writeFileAtomic(path, buffer.data(), static_cast<size_t>(size), error);
}
