#include "SGAtomicFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

namespace sg2d {

namespace {

bool fail(std::string* error, const std::string& what, const std::string& path, int err) {
    if (error) *error = what + " " + path + ": " + std::strerror(err);
    return false;
}

std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool writeAll(int fd, const void* data, size_t size) {
    const auto* p = static_cast<const unsigned char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

constexpr size_t kUniqueLength = 6;  // mkostemp's XXXXXX
constexpr time_t kStaleSeconds = 60;

}  // namespace

void sgSyncParentFolder(const std::string& path) {
    const int fd = ::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

int sgCreateTemporaryBeside(const std::string& path, std::string& tmp) {
    const size_t slash = path.rfind('/');
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    tmp = folderOf(path) + "/." + base + "." + std::string(kUniqueLength, 'X');
    const int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
    if (fd < 0) return -1;
    // Held while the file is written: the start-up clean-up leaves a locked temporary alone.
    ::flock(fd, LOCK_EX | LOCK_NB);
    // Temporary files are made 0600; saved data is readable like any other file the user makes.
    ::fchmod(fd, 0644);
    return fd;
}

bool sgWriteTemporaryBeside(const std::string& path, const void* data, size_t length, std::string& tmp,
                            std::string* error, bool sync) {
    if (path.empty() || (length > 0 && !data)) return fail(error, "cannot write", path, EINVAL);
    const int fd = sgCreateTemporaryBeside(path, tmp);
    if (fd < 0) return fail(error, "cannot create a temporary file for", path, errno);
    if (!writeAll(fd, data, length) || (sync && ::fsync(fd) != 0)) {
        const int err = errno;
        ::close(fd);
        ::unlink(tmp.c_str());
        return fail(error, "cannot write", path, err);
    }
    if (::close(fd) != 0) {
        const int err = errno;
        ::unlink(tmp.c_str());
        return fail(error, "cannot write", path, err);
    }
    return true;
}

bool sgWriteFileAtomically(const std::string& path, const void* data, size_t length, std::string* error, bool sync) {
    std::string tmp;
    if (!sgWriteTemporaryBeside(path, data, length, tmp, error, sync)) return false;
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        const int err = errno;
        ::unlink(tmp.c_str());
        return fail(error, "cannot replace", path, err);
    }
    if (sync) sgSyncParentFolder(path);
    return true;
}

bool sgIsTemporaryName(const std::string& name) {
    // "." + a name of at least one character + "." + six letters or digits.
    if (name.size() < kUniqueLength + 3 || name[0] != '.') return false;
    const size_t dot = name.size() - kUniqueLength - 1;
    if (name[dot] != '.') return false;
    for (size_t i = dot + 1; i < name.size(); ++i) {
        const char c = name[i];
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
    }
    return true;
}

int sgRemoveStaleTemporaries(const std::string& folder, int depth) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return 0;
    int removed = 0;
    const time_t now = ::time(nullptr);
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        const std::string path = folder + "/" + name;
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            if (depth > 0) removed += sgRemoveStaleTemporaries(path, depth - 1);
            continue;
        }
        if (!S_ISREG(st.st_mode) || !sgIsTemporaryName(name)) continue;
        // A file's age is the file system's notion of time: the only clock a file carries.
        if (now - st.st_mtime < kStaleSeconds && st.st_mtime - now < kStaleSeconds) continue;
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) continue;
        struct stat held;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0 && held.st_ino == st.st_ino &&
            held.st_dev == st.st_dev && ::unlink(path.c_str()) == 0)
            ++removed;
        ::close(fd);
    }
    ::closedir(dir);
    return removed;
}

}  // namespace sg2d
