// Whole-file writes that either replace the target completely or leave it as it was.
#pragma once

#include <cstddef>
#include <string>

namespace sg2d {

// Writes the bytes to a temporary file beside the path, syncs it, renames it over the path and syncs the
// folder. False (and the path untouched, no temporary left) when any step fails.
bool sgWriteFileAtomically(const std::string& path, const void* data, size_t length);

}  // namespace sg2d
