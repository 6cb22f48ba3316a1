// The small poll loop that drives the packet carrier and the protocol endpoints.
#pragma once

#include <cstdint>

namespace netplay {

class Clock;

class IPollSink {
 public:
  virtual ~IPollSink() = default;
  virtual bool onHandlePoll(void*) { return true; }
  virtual bool onMsgPoll(void*) { return true; }
  virtual bool onPeriodicPoll(void*, uint32_t /*lastFired*/) { return true; }
  virtual bool onLoopPoll(void*) { return true; }
};

class PollLoop {
 public:
  static constexpr int kMaxSinks = 15;

  explicit PollLoop(Clock& clock) : clock_(clock) {}
  // False when the list is full.
  bool registerLoop(IPollSink* sink, void* cookie = nullptr);
  bool registerMsgLoop(IPollSink* sink, void* cookie = nullptr);
  bool registerPeriodic(IPollSink* sink, uint32_t interval, void* cookie = nullptr);
  void unregister(IPollSink* sink);
  // Polls every sink once and never waits; true when some sink answered false.
  bool pump(int timeout);
  void run();

 private:
  struct Entry {
    IPollSink* sink = nullptr;
    void* cookie = nullptr;
    uint32_t interval = 0;
    uint32_t lastFired = 0;
  };
  struct List {
    Entry entries[kMaxSinks];
    int count = 0;
    bool add(const Entry& e);
    void remove(IPollSink* sink);
  };
  Clock& clock_;
  uint32_t startTime_ = 0;
  bool started_ = false;
  List msg_, periodic_, loop_;
};

}  // namespace netplay
