// Three frame buffers between the emulation thread (writer) and the UI thread (reader). One lock
// guards the indices and the new-frame flag; each buffer has its own lock that the reader holds
// while it uploads. The writer never writes the buffer the reader holds, and a buffer is never
// freed while a reader holds it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

template <typename T>
class FrameBuffer {
 public:
  explicit FrameBuffer(int scale = 1) : scale_(scale < 1 ? 1 : scale) {}
  virtual ~FrameBuffer() = default;
  FrameBuffer(const FrameBuffer&) = delete;
  FrameBuffer& operator=(const FrameBuffer&) = delete;

  // Writer side (emulation thread).
  void allocate(uint32_t width, int height) {
    std::unique_lock<std::mutex> lock(mutex_);
    readerDone_.wait(lock, [this] { return readerHeld_ < 0; });
    width_ = width;
    height_ = height;
    for (auto& b : buffers_) b.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * scale_, T{});
    writeIndex_ = 0;
    lastComplete_ = 0;
    newFrame_ = false;
    allocated_ = true;
  }
  void reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!allocated_) return;
    lastComplete_ = 0;
    newFrame_ = false;
  }
  // Frees the buffers once no reader holds one.
  void release() {
    std::unique_lock<std::mutex> lock(mutex_);
    readerDone_.wait(lock, [this] { return readerHeld_ < 0; });
    if (!allocated_) return;
    for (auto& b : buffers_) std::vector<T>().swap(b);
    width_ = 0;
    newFrame_ = false;
    allocated_ = false;
  }
  // The buffer the next frame goes into (never the one a reader holds), or null when none is
  // allocated. Pair with publish().
  T* beginWrite() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!allocated_) return nullptr;
    // Of three buffers one is always free: neither held by the reader nor the untaken newest.
    for (int i = 0; i < 3; ++i) {
      const int index = (writeIndex_ + i) % 3;
      if (index != readerHeld_ && !(newFrame_ && index == lastComplete_)) {
        writing_ = index;
        break;
      }
    }
    return buffers_[writing_].data();
  }
  void publish() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (writing_ < 0) return;
    lastComplete_ = writing_;
    writing_ = -1;
    writeIndex_ = (lastComplete_ + 1) % 3;
    newFrame_ = true;
  }

  // Reader side (UI thread): the newest complete frame not taken yet, held until unlock(); null
  // when there is none.
  const T* lockLatest() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!allocated_ || !newFrame_ || readerHeld_ >= 0) return nullptr;
    readerHeld_ = lastComplete_;
    readIndex_ = lastComplete_;
    newFrame_ = false;
    return buffers_[readerHeld_].data();
  }
  void unlock() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      readerHeld_ = -1;
    }
    readerDone_.notify_all();
  }

  uint32_t getWidth() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return width_;
  }
  int getHeight() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return height_;
  }
  bool isAllocated() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return allocated_;
  }
  bool hasNewFrame() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return newFrame_;
  }
  int getScale() const { return scale_; }

 private:
  mutable std::mutex mutex_;
  std::condition_variable readerDone_;
  std::vector<T> buffers_[3];
  bool newFrame_ = false;
  int readIndex_ = 0;
  int writeIndex_ = 0;
  int lastComplete_ = 0;
  int writing_ = -1;
  int readerHeld_ = -1;
  uint32_t width_ = 0;
  int height_ = 0;
  bool allocated_ = false;
  const int scale_;
};
