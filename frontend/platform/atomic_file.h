// Whole-file replacement that never leaves a short file behind: the data goes to a hidden temporary
// file beside the target, is forced to the disk, and then renamed over the target.
#pragma once

#include <cstddef>
#include <string>

// True when the file now holds exactly `data`; on false the old file (if any) is unchanged, no
// temporary file is left, and `error` (when given) says why.
bool writeFileAtomically(const std::string& path, const void* data, std::size_t size,
                         std::string* error = nullptr);

// The first half of that: a complete, synced temporary file beside `path`, named ".<name>.XXXXXX"
// (hidden, and with an ending no listing takes for a real file); its name goes to `tmp`. The caller
// renames or links it into place, or unlinks it.
bool writeTemporaryBeside(const std::string& path, const void* data, std::size_t size, std::string& tmp,
                          std::string* error = nullptr);

// Forces the folder holding `path` to the disk, so that a rename or link into it survives a power cut.
void syncParentFolder(const std::string& path);
