/*
 * Writes a file by building it under a unique temporary name beside the target, flushing it, and
 * renaming it over the target, so readers see either the old contents or the new. Any failure up
 * to the rename unlinks the temporary and returns false. The folder sync after the rename is best
 * effort: the call succeeds even if the folder cannot be opened or synced.
 */
#include "SGAtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

namespace sg2d {

bool sgWriteFileAtomically(const std::string& path, const void* data, size_t length) {
    if (path.empty() || (length > 0 && !data)) return false;
    std::vector<char> temp(path.begin(), path.end());
    const char suffix[] = ".tmpXXXXXX";
    // sizeof(suffix) counts the terminating NUL, so the buffer ends as a C string; mkstemp
    // overwrites the six X characters in place with unique ones.
    temp.insert(temp.end(), suffix, suffix + sizeof(suffix));
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) return false;
    ::fchmod(fd, 0644);
    bool ok = true;
    const auto* p = static_cast<const unsigned char*>(data);
    size_t left = length;
    // write may store fewer bytes than asked, so the pointer advances by what was written; EINTR
    // retries, and any other error stops the loop with ok false.
    while (ok && left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            ok = false;
        } else {
            p += n;
            left -= static_cast<size_t>(n);
        }
    }
    if (ok) ok = ::fsync(fd) == 0;
    if (::close(fd) != 0) ok = false;
    if (ok) ok = std::rename(temp.data(), path.c_str()) == 0;
    if (!ok) {
        ::unlink(temp.data());
        return false;
    }
    // The rename itself reaches the disk with the folder's entry.
    const size_t slash = path.find_last_of('/');
    // "save.dat" gives ".", "/save.dat" gives "/", and "a/b/save.dat" gives "a/b".
    const std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

}  // namespace sg2d
