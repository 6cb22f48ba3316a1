// Whole-file writes that either replace the target completely or leave it as it was, safe when several
// processes write the same file: every write goes through a temporary file of its own beside the target,
// named ".<name>.XXXXXX" (hidden, with an ending no listing takes for a real file).
#pragma once

#include <cstddef>
#include <string>

namespace sg2d {

// Creates an empty temporary file of that form beside `path` (mode 0644, locked while open) for a writer that
// streams into it; its name goes to `tmp`. The descriptor, or -1 with errno set.
int sgCreateTemporaryBeside(const std::string& path, std::string& tmp);

// A complete temporary file beside `path`, forced to the disk when `sync`; its name goes to `tmp`. The
// caller renames or links it into place, or unlinks it. False (nothing left behind) with a reason.
bool sgWriteTemporaryBeside(const std::string& path, const void* data, size_t length, std::string& tmp,
                            std::string* error = nullptr, bool sync = true);

// Writes the bytes to a temporary file beside the path and renames it over the path (syncing the file
// and the folder when `sync`). A reader sees the old file or the new one, never part of one. False (and
// the path untouched, no temporary left) when any step fails.
bool sgWriteFileAtomically(const std::string& path, const void* data, size_t length, std::string* error = nullptr,
                           bool sync = true);

// Forces the folder holding `path` to the disk, so that a rename or link into it survives a power cut.
void sgSyncParentFolder(const std::string& path);

// Whether a file name has the form of those temporary files.
bool sgIsTemporaryName(const std::string& name);

// Removes the temporary files a killed writer left in `folder` and, `depth` levels down, its sub-folders
// (symbolic links are not followed). A temporary file that is still being written (its writer holds a
// lock on it) or that was made within the last minute is kept. Returns how many were removed.
int sgRemoveStaleTemporaries(const std::string& folder, int depth = 2);

}  // namespace sg2d
