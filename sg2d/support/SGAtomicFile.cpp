#include "SGAtomicFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <ctime>

namespace sg2d {

namespace {

bool fail(std::string* error, const std::string& what, const std::string& path, int err) {
    if (error) *error = what + " " + path + ": " + std::strerror(err);
    return false;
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

constexpr size_t kUniqueLength = 6;  // letters or digits after the last dot
constexpr time_t kStaleSeconds = 60;
constexpr int kMostLinks = 40;  // as the kernel's own limit on a path's links
constexpr int kMostCopies = 10000;

SGFileStamp stampOf(const struct stat& st) { return {st.st_dev, st.st_ino, st.st_size, st.st_mtim}; }

// Removes stale temporary files in `folder`; with `base`, only those of that file's name.
int removeStale(const std::string& folder, int depth, const std::string* base);

// Same bytes in a regular file at `path`.
bool sameFileText(const std::string& path, const std::string& text) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || size_t(st.st_size) != text.size()) return false;
    std::string existing;
    return sgReadWholeFile(path, existing, text.size()) == SGReadResult::Read && existing == text;
}

}  // namespace

std::string sgFolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

SGFileStamp SGFileStamp::of(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return {};
    return stampOf(st);
}

bool sgSyncParentFolder(const std::string& path, std::string* error) {
    const std::string folder = sgFolderOf(path);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return fail(error, "cannot open the folder", folder, errno);
    int err = 0;
    while (::fsync(fd) != 0 && (err = errno) == EINTR) err = 0;
    ::close(fd);
    // Some file systems have no way to sync a folder; their renames are as durable as they get.
    if (err == EINVAL || err == ENOTSUP || err == EROFS) err = 0;
    return err == 0 || fail(error, "cannot force to the disk the folder", folder, err);
}

int sgCreateTemporaryBeside(const std::string& path, std::string& tmp) {
    const size_t slash = path.rfind('/');
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::string prefix = sgFolderOf(path) + "/." + base + ".";
    // Made by open with 0666 rather than mkostemp's 0600: the kernel then takes the umask (and a folder's
    // default ACL) off a new file's mode, as for any other file the user makes.
    static std::atomic<uint64_t> serial{0};
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        uint64_t n = 0;
        if (::getrandom(&n, sizeof n, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof n))
            n = uint64_t(::getpid()) * 0x9E3779B97F4A7C15ull ^ uint64_t(::clock());
        n ^= serial.fetch_add(0x9E3779B97F4A7C15ull, std::memory_order_relaxed);
        tmp = prefix;
        for (size_t i = 0; i < kUniqueLength; ++i, n /= 62) tmp += kLetters[n % 62];
        fd = ::open(tmp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0 && errno != EEXIST) return -1;
    }
    if (fd < 0) return -1;
    // Held while the file is written: the start-up clean-up leaves a locked temporary alone.
    ::flock(fd, LOCK_EX | LOCK_NB);
    // A replacement keeps the mode of the file it replaces: a store its owner made private stays private.
    struct stat st;
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::fchmod(fd, st.st_mode & 07777) != 0) {
        const int err = errno;
        ::close(fd);
        ::unlink(tmp.c_str());
        errno = err;
        return -1;
    }
    return fd;
}

namespace {

// Data, then (with `sync`) the data forced to the disk, then the stamp; the descriptor is closed either way.
bool finishTemporary(int fd, const void* data, size_t length, bool sync, SGFileStamp* stamp, int& err) {
    struct stat st;
    bool ok = writeAll(fd, data, length);
    if (ok && sync) {
        while ((ok = ::fsync(fd) == 0) == false && errno == EINTR) {}
    }
    if (ok && stamp) ok = ::fstat(fd, &st) == 0;
    err = ok ? 0 : errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok && stamp) *stamp = stampOf(st);
    return ok;
}

}  // namespace

namespace {

bool writeTemporary(const std::string& path, const void* data, size_t length, std::string& tmp, std::string* error,
                    bool sync, SGFileStamp* stamp) {
    if (path.empty() || (length > 0 && !data)) return fail(error, "cannot write", path, EINVAL);
    const int fd = sgCreateTemporaryBeside(path, tmp);
    if (fd < 0) return fail(error, "cannot create a temporary file for", path, errno);
    int err = 0;
    if (!finishTemporary(fd, data, length, sync, stamp, err)) {
        ::unlink(tmp.c_str());
        return fail(error, "cannot write", path, err);
    }
    return true;
}

}  // namespace

bool sgWriteTemporaryBeside(const std::string& path, const void* data, size_t length, std::string& tmp,
                            std::string* error, bool sync) {
    return writeTemporary(path, data, length, tmp, error, sync, nullptr);
}

bool sgWriteFileAtomically(const std::string& path, const void* data, size_t length, std::string* error, bool sync,
                           SGFileStamp* written, bool* inPlace) {
    std::string target, tmp;
    if (inPlace) *inPlace = false;
    if (!sgWriteTarget(path, target, error)) return false;
    if (!writeTemporary(target, data, length, tmp, error, sync, written)) return false;
    if (::rename(tmp.c_str(), target.c_str()) != 0) {
        const int err = errno;
        ::unlink(tmp.c_str());
        return fail(error, "cannot replace", target, err);
    }
    if (inPlace) *inPlace = true;
    return !sync || sgSyncParentFolder(target, error);
}

bool sgWriteTarget(const std::string& path, std::string& target, std::string* error) {
    std::string at = path;
    for (int hops = 0; hops <= kMostLinks; ++hops) {
        struct stat st;
        if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            target = at;
            return true;
        }
        char buf[PATH_MAX];
        const ssize_t n = ::readlink(at.c_str(), buf, sizeof buf);
        if (n < 0) return fail(error, "cannot follow the link", at, errno);
        if (size_t(n) >= sizeof buf) return fail(error, "cannot follow the link", at, ENAMETOOLONG);
        const std::string next(buf, size_t(n));
        at = (next.empty() || next[0] == '/') ? next : sgFolderOf(at) + "/" + next;
    }
    return fail(error, "cannot follow the links of", path, ELOOP);
}

SGReadResult sgReadWholeFile(const std::string& path, std::string& out, size_t maxBytes, std::string* error) {
    out.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        const int err = errno;
        if (err == ENOENT) return SGReadResult::Missing;
        fail(error, "cannot open", path, err);
        return SGReadResult::Unreadable;
    }
    struct stat st;
    int err = 0;
    if (::fstat(fd, &st) != 0) {
        err = errno;
    } else if (!S_ISREG(st.st_mode)) {
        if (error) *error = path + " is not a regular file";
        ::close(fd);
        return SGReadResult::Unreadable;
    } else if (size_t(st.st_size) > maxBytes) {
        // Refused before anything is read; a file that grows while it is read is caught below.
        if (error) *error = path + " is larger than " + std::to_string(maxBytes) + " bytes";
        ::close(fd);
        return SGReadResult::TooLarge;
    } else {
        out.reserve(size_t(st.st_size));
    }
    char buf[65536];
    while (err == 0) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) err = errno;
        if (n <= 0) break;
        if (out.size() + size_t(n) > maxBytes) {
            if (error) *error = path + " is larger than " + std::to_string(maxBytes) + " bytes";
            ::close(fd);
            out.clear();
            return SGReadResult::TooLarge;
        }
        out.append(buf, size_t(n));
    }
    ::close(fd);
    if (err != 0) {
        out.clear();
        fail(error, "cannot read", path, err);
        return SGReadResult::Unreadable;
    }
    return SGReadResult::Read;
}

bool sgKeepCopyBeside(const std::string& path, const std::string& text, std::string& kept, std::string* error) {
    kept.clear();
    std::string tmp;
    bool written = false;
    int lastError = EEXIST;
    for (int n = 1; n <= kMostCopies; ++n) {
        const std::string name = path + ".corrupt" + (n == 1 ? std::string() : "." + std::to_string(n));
        if (sameFileText(name, text)) {
            kept = name;
            break;
        }
        struct stat st;
        if (::lstat(name.c_str(), &st) == 0) continue;
        // Linked into place, so that a name that appeared meanwhile is never replaced.
        if (!written && !sgWriteTemporaryBeside(path, text.data(), text.size(), tmp, error, true)) {
            // It is the copy that could not be written, not the file.
            if (error && error->rfind("cannot write " + path, 0) == 0) error->insert(13, "a copy of ");
            return false;
        }
        written = true;
        if (::link(tmp.c_str(), name.c_str()) == 0) {
            // A copy not known to be on the disk is no copy: the original must not be replaced after it.
            if (!sgSyncParentFolder(name, error)) {
                ::unlink(name.c_str());
                lastError = 0;
                break;
            }
            kept = name;
            break;
        }
        lastError = errno;
        if (lastError != EEXIST) {
            fail(error, "cannot make the copy", name, lastError);
            break;
        }
    }
    if (written) ::unlink(tmp.c_str());
    if (kept.empty() && lastError == EEXIST) fail(error, "no free name for a copy of", path, EEXIST);
    return !kept.empty();
}

SGFileLock::~SGFileLock() {
    if (m_fd >= 0) ::close(m_fd);  // closing lets the lock go
}

const std::string& SGFileLock::lockPath() const {
    if (m_lockPath.empty()) m_lockPath = lockPathFor(m_target);
    return m_lockPath;
}

SGFileLock::Result SGFileLock::tryLock(std::string* error) {
    if (m_held) return Result::Held;
    const std::string& name = lockPath();
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (m_fd < 0) {
            m_fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
            // A lock file another user made is still good for locking: flock needs no write access.
            if (m_fd < 0 && errno == EACCES) m_fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
            if (m_fd < 0) {
                fail(error, "cannot open the lock file", name, errno);
                return Result::Failed;
            }
        }
        int err = 0;
        while (::flock(m_fd, LOCK_EX | LOCK_NB) != 0 && (err = errno) == EINTR) err = 0;
        if (err == EWOULDBLOCK) {
            if (error) *error = "another program holds the lock " + name;
            return Result::Busy;
        }
        if (err != 0) {
            fail(error, "cannot lock", name, err);
            return Result::Failed;
        }
        // A lock file removed or replaced since it was opened locks nothing the next writer takes: open the
        // one that is there now.
        struct stat held, there;
        if (::fstat(m_fd, &held) == 0 && ::stat(name.c_str(), &there) == 0 && held.st_dev == there.st_dev &&
            held.st_ino == there.st_ino) {
            m_held = true;
            return Result::Held;
        }
        ::close(m_fd);
        m_fd = -1;
    }
    if (error) *error = "the lock file " + name + " keeps being replaced";
    return Result::Failed;
}

void SGFileLock::unlock() {
    if (!m_held) return;
    ::flock(m_fd, LOCK_UN);
    m_held = false;
}

void SGFileLock::forget() {
    // The descriptor is shared with the parent: closing it here leaves the parent's lock as it is.
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    m_held = false;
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

int sgRemoveStaleTemporaries(const std::string& folder, int depth) { return removeStale(folder, depth, nullptr); }

int sgRemoveStaleTemporariesOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    return removeStale(sgFolderOf(path), 0, &base);
}

namespace {

int removeStale(const std::string& folder, int depth, const std::string* base) {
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
            if (depth > 0) removed += removeStale(path, depth - 1, base);
            continue;
        }
        if (!S_ISREG(st.st_mode) || !sgIsTemporaryName(name)) continue;
        if (base && name.compare(1, name.size() - kUniqueLength - 2, *base) != 0) continue;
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

}  // namespace

}  // namespace sg2d
