// Another program's hold on a saved file's lock, as `flock FILE.lock sleep 600` takes it: an open of its own and
// an exclusive lock on FILE.lock, kept until release() or the end of this.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

class HeldLock {
 public:
  // Waits while a save of this process holds the lock: it lets go when the save is done.
  explicit HeldLock(const std::filesystem::path& file) {
    const std::string lock = file.string() + ".lock";
    fd_ = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ >= 0 && ::flock(fd_, LOCK_EX) != 0) release();
    if (fd_ < 0) ADD_FAILURE() << "cannot hold " << lock << ": " << std::strerror(errno);
  }
  ~HeldLock() { release(); }
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;
  bool held() const { return fd_ >= 0; }
  void release() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};
