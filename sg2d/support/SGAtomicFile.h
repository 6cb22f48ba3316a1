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
// the path untouched, no temporary left) when any step fails. A path that is a symbolic link is written
// through: the file it names is replaced, and the link stays.
bool sgWriteFileAtomically(const std::string& path, const void* data, size_t length, std::string* error = nullptr,
                           bool sync = true);

// The file a write through `path` lands in: symbolic links are followed (a relative target counts from the
// link's folder), so that a user's linked file stays linked. `path` itself when it is no link (or does not
// exist). False with a reason when the links go round in a loop or nest too deep.
bool sgWriteTarget(const std::string& path, std::string& target, std::string* error = nullptr);

// How reading a saved file went. Only "no such file" is Missing: a file that is there but could not be read
// (no permission, not a regular file, larger than allowed, an I/O error, no file handles left) is Unreadable,
// and must then not be replaced.
enum class SGReadResult { Read, Missing, Unreadable };
// Reads a whole regular file of at most `maxBytes` without blocking on a pipe or device; `error` says why on
// Unreadable.
SGReadResult sgReadWholeFile(const std::string& path, std::string& out, size_t maxBytes = size_t(-1),
                             std::string* error = nullptr);

// Keeps `text` (a damaged file as the user left it) beside `path` under the first free name of
// <path>.corrupt, <path>.corrupt.2, ..., never replacing an earlier kept copy; a copy with the same text counts
// as kept. The kept name goes to `kept`. False with a reason when no copy could be made.
bool sgKeepCopyBeside(const std::string& path, const std::string& text, std::string& kept,
                      std::string* error = nullptr);

// An advisory lock, across processes, on the file beside `target` named "<target>.lock" (made when missing and
// left in place): the writers of one file that take it read, merge and replace the file one at a time. Waits a
// moment for another holder; held() is false (with a reason) when the lock could not be had. Released when it
// goes out of scope.
class SGFileLock {
public:
    explicit SGFileLock(const std::string& target, std::string* error = nullptr);
    ~SGFileLock();
    SGFileLock(const SGFileLock&) = delete;
    SGFileLock& operator=(const SGFileLock&) = delete;
    bool held() const { return m_fd >= 0; }

    static std::string lockPathFor(const std::string& target) { return target + ".lock"; }

private:
    int m_fd = -1;
};

// Forces the folder holding `path` to the disk, so that a rename or link into it survives a power cut.
void sgSyncParentFolder(const std::string& path);

// Whether a file name has the form of those temporary files.
bool sgIsTemporaryName(const std::string& name);

// Removes the temporary files a killed writer left in `folder` and, `depth` levels down, its sub-folders
// (symbolic links are not followed). A temporary file that is still being written (its writer holds a
// lock on it) or that was made within the last minute is kept. Returns how many were removed.
int sgRemoveStaleTemporaries(const std::string& folder, int depth = 2);

}  // namespace sg2d
