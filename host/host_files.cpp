#include "host_files.h"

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

std::string folderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Makes the rename itself durable.
void syncFolder(const std::string& path) {
  int fd = open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    fsync(fd);
    close(fd);
  }
}

bool writeAll(int fd, const void* data, size_t size) {
  const auto* p = static_cast<const uint8_t*>(data);
  while (size > 0) {
    ssize_t n = write(fd, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// A complete, synced temporary file beside `path`; its name goes to `tmp`.
bool writeTemporary(const std::string& path, const void* data, size_t size, std::string& tmp, std::string* error) {
  const std::string dir = folderOf(path);
  const size_t slash = path.rfind('/');
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  // Hidden, and ending in neither ".rec" nor ".xml", so that no listing takes it for a real file.
  tmp = dir + "/." + base + ".XXXXXX";
  int fd = mkostemp(tmp.data(), O_CLOEXEC);
  if (fd < 0) {
    setError(error, "cannot create a temporary file for", path, errno);
    return false;
  }
  fchmod(fd, 0644);
  if (!writeAll(fd, data, size) || fsync(fd) != 0) {
    setError(error, "cannot write", path, errno);
    close(fd);
    unlink(tmp.c_str());
    return false;
  }
  if (close(fd) != 0) {
    setError(error, "cannot write", path, errno);
    unlink(tmp.c_str());
    return false;
  }
  return true;
}

}  // namespace

ReadStatus readWholeFile(const std::string& path, size_t maxSize, std::vector<uint8_t>& data, std::string* error) {
  data.clear();
  // Non-blocking, so that a pipe put in the file's place cannot hold the open.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    const int err = errno;
    setError(error, "cannot open", path, err);
    return err == ENOENT ? ReadStatus::kMissing : ReadStatus::kFailed;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    if (error) *error = path + " is not a regular file";
    close(fd);
    return ReadStatus::kFailed;
  }
  if (static_cast<uint64_t>(st.st_size) > maxSize) {
    if (error) *error = path + " is too large (" + std::to_string(st.st_size) + " bytes)";
    close(fd);
    return ReadStatus::kTooLarge;
  }
  data.resize(static_cast<size_t>(st.st_size));
  size_t got = 0;
  while (got < data.size()) {
    ssize_t n = read(fd, data.data() + got, data.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      setError(error, "cannot read", path, n < 0 ? errno : EIO);
      close(fd);
      data.clear();
      return ReadStatus::kFailed;
    }
    got += static_cast<size_t>(n);
  }
  close(fd);
  return ReadStatus::kOk;
}

bool writeFileAtomic(const std::string& path, const void* data, size_t size, std::string* error) {
  std::string tmp;
  if (!writeTemporary(path, data, size, tmp, error)) return false;
  if (rename(tmp.c_str(), path.c_str()) != 0) {
    setError(error, "cannot replace", path, errno);
    unlink(tmp.c_str());
    return false;
  }
  syncFolder(path);
  return true;
}

namespace {

enum class CreateStatus { kCreated, kExists, kFailed };

// Gives the finished temporary file the name `path` unless that exists. The temporary file is
// gone afterwards unless the result is kExists.
CreateStatus commitNoReplace(const std::string& tmp, const std::string& path, std::string* error) {
  int rc = renameat2(AT_FDCWD, tmp.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE);
  int err = rc == 0 ? 0 : errno;
  if (rc != 0 && (err == EINVAL || err == ENOSYS)) {
    // File systems without the no-replace rename: a hard link fails the same way on an existing name.
    rc = link(tmp.c_str(), path.c_str());
    err = rc == 0 ? 0 : errno;
    if (rc == 0) unlink(tmp.c_str());
  }
  if (rc == 0) {
    syncFolder(path);
    return CreateStatus::kCreated;
  }
  if (err == EEXIST) return CreateStatus::kExists;
  unlink(tmp.c_str());
  setError(error, "cannot create", path, err);
  return CreateStatus::kFailed;
}

}  // namespace

bool createFileAtomicFirstFree(const std::function<std::string(int)>& pathFor, int attempts, const void* data,
                               size_t size, std::string* chosen, std::string* error) {
  if (attempts <= 0) return false;
  std::string tmp;
  if (!writeTemporary(pathFor(0), data, size, tmp, error)) return false;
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
