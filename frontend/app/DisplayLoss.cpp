#include "DisplayLoss.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <utility>

#ifdef CORVANE_HAVE_X11
#include <X11/Xlib.h>
#endif

namespace {

std::function<void()> g_endInOrder;
std::atomic<bool> g_ending{false};

[[noreturn]] void endNow(int) { ::_exit(1); }

#ifdef CORVANE_HAVE_X11
int onDisplayLost(Display*) {
  // A second loss while ending (another Xlib call from the handler's work) ends at once.
  if (g_ending.exchange(true)) ::_exit(1);
  std::fputs("corvane: the connection to the display was lost; ending\n", stderr);
  std::fflush(stderr);
  // The orderly end must not hang on a thread that waits for this one.
  ::signal(SIGALRM, endNow);
  ::alarm(10);
  if (g_endInOrder) g_endInOrder();
  std::fflush(nullptr);
  // Not exit(): the display's objects are gone, and static destructors would still reach for them.
  ::_exit(1);
}
#endif

}  // namespace

void watchDisplayConnection(std::function<void()> endInOrder) {
  g_endInOrder = std::move(endInOrder);
#ifdef CORVANE_HAVE_X11
  XSetIOErrorHandler(onDisplayLost);
#endif
}
