/*
 * Forwards each atomic-write call unchanged to its sg2d counterpart, with the same arguments and
 * result.
 */
#include "atomic_file.h"

#include "SGAtomicFile.h"

bool writeTemporaryBeside(const std::string& path, const void* data, std::size_t size, std::string& tmp,
                          std::string* error) {
  return sg2d::sgWriteTemporaryBeside(path, data, size, tmp, error);
}

bool writeFileAtomically(const std::string& path, const void* data, std::size_t size, std::string* error) {
  return sg2d::sgWriteFileAtomically(path, data, size, error);
}

void syncParentFolder(const std::string& path) { sg2d::sgSyncParentFolder(path); }
