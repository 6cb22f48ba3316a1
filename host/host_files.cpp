/*
 * Host file access. readWholeFile maps the engine's bounded reader onto ReadStatus, and
 * writeFileAtomic delegates to the atomic writer. createFileAtomicFirstFree writes the data once
 * into a temporary file beside the first candidate name. It then offers that file to each
 * candidate in turn through commitNoReplace, which renames without replacing and falls back to a
 * hard link plus unlink, then syncs the folder. A taken name moves on to the next candidate. Any
 * other error, or running out of names, removes the temporary file and returns false.
 */
#include "host_files.h"

#include "SGAtomicFile.h"
#include "atomic_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace host {

namespace {

void setError(std::string* error, const std::string& what, const std::string& path, int err) {
  if (error) *error = what + " " + path + ": " + std::strerror(err);
}

}  // namespace

ReadStatus readWholeFile(const std::string& path, size_t maxSize, std::vector<uint8_t>& data, std::string* error) {
  // Cleared first, so every result other than kOk leaves `data` empty.
  data.clear();
  std::string text;
  switch (sg2d::sgReadWholeFile(path, text, maxSize, error)) {
    case sg2d::SGReadResult::Read: data.assign(text.begin(), text.end()); return ReadStatus::kOk;
    case sg2d::SGReadResult::Missing: return ReadStatus::kMissing;
    case sg2d::SGReadResult::TooLarge: return ReadStatus::kTooLarge;
    case sg2d::SGReadResult::Unreadable: break;
  }
  return ReadStatus::kFailed;
}

bool writeFileAtomic(const std::string& path, const void* data, size_t size, std::string* error) {
  return writeFileAtomically(path, data, size, error);
}

namespace {

enum class CreateStatus { kCreated, kExists, kFailed };

// Gives the finished temporary file the name `path` unless that exists. The temporary file is
// gone afterwards unless the result is kExists.
CreateStatus commitNoReplace(const std::string& tmp, const std::string& path, std::string* error) {
  // RENAME_NOREPLACE makes the rename fail with EEXIST instead of overwriting. EINVAL or ENOSYS
  // means the file system or kernel lacks this mode.
  int rc = renameat2(AT_FDCWD, tmp.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE);
  int err = rc == 0 ? 0 : errno;
  if (rc != 0 && (err == EINVAL || err == ENOSYS)) {
    // File systems without the no-replace rename: a hard link fails the same way on an existing name.
    rc = link(tmp.c_str(), path.c_str());
    err = rc == 0 ? 0 : errno;
    // The link gives the data its second name, so the temporary name is removed and only `path`
    // remains.
    if (rc == 0) unlink(tmp.c_str());
  }
  if (rc == 0) {
    // Syncing the folder makes the new directory entry durable, not just the file contents.
    syncParentFolder(path);
    return CreateStatus::kCreated;
  }
  // On EEXIST the temporary file is kept so that the caller can offer it to the next name.
  if (err == EEXIST) return CreateStatus::kExists;
  unlink(tmp.c_str());
  setError(error, "cannot create", path, err);
  return CreateStatus::kFailed;
}

}  // namespace

bool createFileAtomicFirstFree(const std::function<std::string(int)>& pathFor, int attempts, const void* data,
                               size_t size, std::string* chosen, std::string* error) {
  // With no attempts allowed, nothing is written and no error text is set.
  if (attempts <= 0) return false;
  std::string tmp;
  // The temporary file lives beside the first candidate; all candidates share its folder, so the
  // rename stays within one file system.
  if (!writeTemporaryBeside(pathFor(0), data, size, tmp, error)) return false;
  for (int i = 0; i < attempts; ++i) {
    const std::string path = pathFor(i);
    switch (commitNoReplace(tmp, path, error)) {
      case CreateStatus::kCreated:
        if (chosen) *chosen = path;
        return true;
      case CreateStatus::kFailed:
        return false;
      case CreateStatus::kExists:
        break;
    }
  }
  unlink(tmp.c_str());
  if (error) *error = "no free name for " + pathFor(0);
  return false;
}

}  // namespace host
