/*
 * Keeps three fixed lists of sinks. Each pump runs the message sinks, then the periodic sinks that
 * are due, then the loop sinks. Time is measured from the first pump on the injected clock. An add
 * fails once a list holds kMaxSinks entries.
 */
#include "poll_loop.h"

#include "clock.h"

namespace netplay {

bool PollLoop::List::add(const Entry& e) {
  if (count >= kMaxSinks) return false;
  entries[count++] = e;
  return true;
}

void PollLoop::List::remove(IPollSink* sink) {
  int out = 0;
  // Drops every entry for the sink and keeps the rest in their order.
  for (int i = 0; i < count; ++i) {
    if (entries[i].sink != sink) entries[out++] = entries[i];
  }
  count = out;
}

bool PollLoop::registerLoop(IPollSink* sink, void* cookie) { return loop_.add({sink, cookie, 0, 0}); }
bool PollLoop::registerMsgLoop(IPollSink* sink, void* cookie) { return msg_.add({sink, cookie, 0, 0}); }
bool PollLoop::registerPeriodic(IPollSink* sink, uint32_t interval, void* cookie) {
  return periodic_.add({sink, cookie, interval, 0});
}

void PollLoop::unregister(IPollSink* sink) {
  msg_.remove(sink);
  periodic_.remove(sink);
  loop_.remove(sink);
}

bool PollLoop::pump(int) {
  uint32_t now = clock_.nowMs();
  if (!started_) {
    startTime_ = now;
    started_ = true;
  }
  uint32_t elapsed = now - startTime_;
  bool finished = false;
  // The call sits before || finished, so every sink is still polled after one has answered false.
  for (int i = 0; i < msg_.count; ++i) finished = !msg_.entries[i].sink->onMsgPoll(msg_.entries[i].cookie) || finished;
  for (int i = 0; i < periodic_.count; ++i) {
    Entry& e = periodic_.entries[i];
    if (e.interval + e.lastFired <= elapsed) {
      // lastFired snaps down to a multiple of the interval. For example, interval 100 polled at
      // elapsed 250 records 200 and fires next at 300. An interval of 0 fires on every pump.
      e.lastFired = e.interval ? elapsed / e.interval * e.interval : elapsed;
      finished = !e.sink->onPeriodicPoll(e.cookie, e.lastFired) || finished;
    }
  }
  for (int i = 0; i < loop_.count; ++i) finished = !loop_.entries[i].sink->onLoopPoll(loop_.entries[i].cookie) || finished;
  return finished;
}

void PollLoop::run() {
  while (pump(100)) {
  }
}

}  // namespace netplay
