// A POSIX mutex with default attributes and a scoped lock over it.
#pragma once

#include <pthread.h>

class Mutex {
 public:
  Mutex();
  ~Mutex();
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;
  void lock();
  void unlock();
  // The underlying pthread mutex; the machine locks and unlocks through it directly.
  pthread_mutex_t* getHandle();

 private:
  pthread_mutex_t mutex_;
};

// Locks on construction, unlocks on destruction (on the thread that locked).
class MutexLock {
 public:
  explicit MutexLock(pthread_mutex_t* handle);
  explicit MutexLock(Mutex& mutex) : MutexLock(mutex.getHandle()) {}
  ~MutexLock();
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;
  void release();  // unlocks early; the destructor then does nothing

 private:
  pthread_mutex_t* handle_;
};
