// Whole-file replacement that never leaves a short file behind: the data goes to a temporary file
// beside the target, is forced to the disk, and then renamed over the target.
#pragma once

#include <cstddef>
#include <string>

// True when the file now holds exactly `data`; on false the old file (if any) is unchanged and
// `error` (when given) says why.
bool writeFileAtomically(const std::string& path, const void* data, std::size_t size,
                         std::string* error = nullptr);
