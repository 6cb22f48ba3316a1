/*
 * Wraps a default pthread mutex, with a scoped lock that takes a raw handle.
 */
#include "mutex.h"

Mutex::Mutex() { pthread_mutex_init(&mutex_, nullptr); }
Mutex::~Mutex() { pthread_mutex_destroy(&mutex_); }
void Mutex::lock() { pthread_mutex_lock(&mutex_); }
void Mutex::unlock() { pthread_mutex_unlock(&mutex_); }
pthread_mutex_t* Mutex::getHandle() { return &mutex_; }

MutexLock::MutexLock(pthread_mutex_t* handle) : handle_(handle) {
  if (handle_) pthread_mutex_lock(handle_);
}

MutexLock::~MutexLock() { release(); }

// A null or already released handle skips unlocking, so the destructor never unlocks twice.
void MutexLock::release() {
  if (handle_) {
    pthread_mutex_unlock(handle_);
    handle_ = nullptr;
  }
}
