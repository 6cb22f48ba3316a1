// Any bytes as netlink route messages: reads stay inside the buffer and every route kept is well formed.
#include <sys/socket.h>

#include <cstdint>
#include <cstdlib>

#include "Reachability.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  bool done = false;
  const auto routes = parseRouteMessages(data, size, &done);
  if (routes.size() > kMaxRoutes) std::abort();
  NetworkSnapshot net;
  net.routes = routes;
  net.complete = true;
  for (const NetRoute& r : routes) {
    const int bits = r.destination.family == AF_INET ? 32 : 128;
    if ((r.destination.family != AF_INET && r.destination.family != AF_INET6) || r.prefix < 0 || r.prefix > bits)
      std::abort();
    reachabilityFlagsFor(net, r.destination);
  }
  return 0;
}
