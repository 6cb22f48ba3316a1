// Whole-file writes that either replace the target completely or leave it as it was, safe when several
// processes write the same file: every write goes through a temporary file of its own beside the target,
// named ".<name>.XXXXXX" (hidden, with an ending no listing takes for a real file).
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <ctime>
#include <string>
#include <utility>

namespace sg2d {

// One version of a file: every writer replaces it by a rename (a new inode), a hand edit in place changes its
// size or time. A missing file has size -1.
struct SGFileStamp {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = -1;
    timespec mtime{};
    bool operator==(const SGFileStamp& o) const {
        return dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
               mtime.tv_nsec == o.mtime.tv_nsec;
    }
    static SGFileStamp of(const std::string& path);
};

// Creates an empty temporary file of that form beside `path` (locked while open) for a writer that streams into
// it; its name goes to `tmp`. It has the mode of the file at `path`, so that a replacement keeps it, or for a
// new file the usual one (0666 less the umask). The descriptor, or -1 with errno set (and nothing left behind).
int sgCreateTemporaryBeside(const std::string& path, std::string& tmp);

// A complete temporary file beside `path`, forced to the disk when `sync`; its name goes to `tmp`. The
// caller renames or links it into place, or unlinks it. False (nothing left behind) with a reason.
bool sgWriteTemporaryBeside(const std::string& path, const void* data, size_t length, std::string& tmp,
                            std::string* error = nullptr, bool sync = true);

// Writes the bytes to a temporary file beside the path and renames it over the path. With `sync`, the
// temporary's data reaches the disk before the rename and the folder after it, so that a power cut leaves the
// old file or the new one, never an empty one. A reader sees the old file or the new one, never part of one.
// False when any step fails: the path untouched and no temporary left, except when only the folder's sync
// failed: the new file is then in place, but not known to be on the disk, and `inPlace` says so. A path that is
// a symbolic link is written through: the file it names is replaced, and the link stays. `written` gets the
// new file's stamp.
bool sgWriteFileAtomically(const std::string& path, const void* data, size_t length, std::string* error = nullptr,
                           bool sync = true, SGFileStamp* written = nullptr, bool* inPlace = nullptr);

// The file a write through `path` lands in: symbolic links are followed (a relative target counts from the
// link's folder), so that a user's linked file stays linked. `path` itself when it is no link (or does not
// exist). False with a reason when the links go round in a loop or nest too deep.
bool sgWriteTarget(const std::string& path, std::string& target, std::string* error = nullptr);

// How reading a saved file went. Only "no such file" is Missing: a file that is there but larger than allowed
// is TooLarge, one that could not be read (no permission, not a regular file, an I/O error, no file handles
// left) is Unreadable; neither may then be replaced.
enum class SGReadResult { Read, Missing, TooLarge, Unreadable };
// Reads a whole regular file of at most `maxBytes` without blocking on a pipe or device; `error` says why when
// it was not read.
SGReadResult sgReadWholeFile(const std::string& path, std::string& out, size_t maxBytes = size_t(-1),
                             std::string* error = nullptr);

// Keeps `text` (a damaged file as the user left it) beside `path` under the first free name of
// <path>.corrupt, <path>.corrupt.2, ..., never replacing an earlier kept copy; a copy with the same text counts
// as kept. The kept name goes to `kept`. False with a reason when no copy could be made.
bool sgKeepCopyBeside(const std::string& path, const std::string& text, std::string& kept,
                      std::string* error = nullptr);

// An advisory lock, across processes, on the file beside `target` named "<target>.lock" (made when missing and
// left in place): the writers of one file that take it read, merge and replace the file one at a time. It
// never waits: a lock another program holds is tried again later by the caller. The lock file is opened at
// the first try and stays open, so trying again makes no new descriptor.
class SGFileLock {
public:
    enum class Result { Held, Busy, Failed };
    explicit SGFileLock(std::string target) : m_target(std::move(target)) {}
    ~SGFileLock();
    SGFileLock(const SGFileLock&) = delete;
    SGFileLock& operator=(const SGFileLock&) = delete;

    // Busy when another holder has it; Failed (with a reason) when the lock file cannot be opened or locked.
    Result tryLock(std::string* error = nullptr);
    void unlock();
    bool held() const { return m_held; }
    // In a child after fork: the parent's lock file is let go of here without touching the parent's lock.
    void forget();

    const std::string& lockPath() const;
    static std::string lockPathFor(const std::string& target) { return target + ".lock"; }

private:
    std::string m_target;
    mutable std::string m_lockPath;
    int m_fd = -1;
    bool m_held = false;
};

// Forces the folder holding `path` to the disk, so that a rename or link into it survives a power cut. A file
// system that cannot sync a folder counts as done; false with a reason otherwise.
bool sgSyncParentFolder(const std::string& path, std::string* error = nullptr);

// The folder holding `path`: "." for a bare name, "/" for a file at the root.
std::string sgFolderOf(const std::string& path);

// Whether a file name has the form of those temporary files.
bool sgIsTemporaryName(const std::string& name);

// Removes the temporary files a killed writer left in `folder` and, `depth` levels down, its sub-folders
// (symbolic links are not followed). A temporary file that is still being written (its writer holds a
// lock on it) or that was made within the last minute is kept. Returns how many were removed.
int sgRemoveStaleTemporaries(const std::string& folder, int depth = 2);
// The same for the temporary files of one file only, in the folder that holds it (a linked file's are beside
// the file the link names, where no sweep of the program's own folders looks).
int sgRemoveStaleTemporariesOf(const std::string& path);

}  // namespace sg2d
