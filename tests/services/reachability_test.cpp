// Status from flags, flags from interface and route tables, the kernel's route messages, the live probe,
// and the notifier in a network namespace of the test's own.
#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/if_tun.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <net/route.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "Reachability.h"
#include "SGDirector.h"
#include "SGNotificationCenter.h"
#include "SGScheduler.h"

namespace {

// Short aliases for the flag constants keep the tables below to one row per case.
constexpr uint32_t R = kReachabilityReachable, REQ = kReachabilityConnectionRequired,
                   TRAFFIC = kReachabilityConnectionOnTraffic, DEMAND = kReachabilityConnectionOnDemand,
                   INTERVENE = kReachabilityInterventionRequired, WWAN = kReachabilityIsWWAN,
                   DIRECT = kReachabilityIsDirect, LOCAL = kReachabilityIsLocalAddress,
                   TRANSIENT = kReachabilityTransientConnection;

TEST(ReachabilityStatus, FromFlags) {
  // Each row pairs a flag word with the status expected from it. Read row by row: without R the
  // status is 0, R alone gives 1, and R with WWAN gives 2 even with REQ and INTERVENE set. R with
  // REQ gives 0 unless TRAFFIC or DEMAND is also set, and then INTERVENE turns it back to 0.
  const std::pair<uint32_t, int> network[] = {
      {0, 0},
      {WWAN | DIRECT, 0},  // not reachable whatever else
      {R, 1},
      {R | WWAN, 2},
      {R | WWAN | REQ | INTERVENE, 2},  // WWAN wins over everything else
      {R | REQ, 0},
      {R | REQ | TRAFFIC, 1},
      {R | REQ | DEMAND, 1},
      {R | REQ | TRAFFIC | INTERVENE, 0},
      {R | REQ | DEMAND | INTERVENE, 0},
      {R | INTERVENE, 1},
      {R | TRANSIENT | DIRECT | LOCAL, 1},
  };
  // Streaming the flag word into the failure message names the row that failed.
  for (const auto& [flags, status] : network) EXPECT_EQ(Reachability::networkStatusForFlags(flags), status) << flags;
  // For the local Wi-Fi status both R and DIRECT must be set. Either one alone gives 0, and WWAN
  // next to both does not change the result.
  const std::pair<uint32_t, int> local[] = {{R | DIRECT, 1}, {R, 0}, {DIRECT, 0}, {R | DIRECT | WWAN, 1}, {0, 0}};
  for (const auto& [flags, status] : local) EXPECT_EQ(Reachability::localWiFiStatusForFlags(flags), status) << flags;
}

NetAddress addr(const char* text) { return NetAddress::parse(text); }

// The interface counts as loopback only when its name is exactly "lo", and running always follows
// up. The `mobile` snapshot below clears both flags together for the same reason.
NetInterface iface(int index, const char* name, std::vector<const char*> addresses, bool wwan = false, bool up = true) {
  NetInterface i;
  i.index = index;
  i.name = name;
  i.up = up;
  i.running = up;
  i.loopback = std::string(name) == "lo";
  i.wwan = wwan;
  for (const char* a : addresses) i.addresses.push_back(addr(a));
  return i;
}

NetRoute route(const char* destination, int prefix, int oif, bool gateway, uint32_t metric = 0, uint8_t type = 1) {
  NetRoute r;
  r.destination = addr(destination);
  r.prefix = prefix;
  r.outputInterface = oif;
  r.hasGateway = gateway;
  r.metric = metric;
  r.type = type;
  return r;
}

TEST(ReachabilityFlags, FromInterfacesAndRoutes) {
  NetworkSnapshot wired;
  wired.interfaces = {iface(1, "lo", {"127.0.0.1", "::1"}), iface(2, "eth0", {"192.168.1.20"}),
                      iface(3, "wwan0", {"10.64.0.9"}, true)};
  // There are two default routes: eth0 at metric 100 and wwan0 at metric 700. With both interfaces
  // up the lower metric wins, so the internet case has no WWAN bit.
  wired.routes = {route("0.0.0.0", 0, 2, true, 100), route("0.0.0.0", 0, 3, true, 700),
                  route("192.168.1.0", 24, 2, false, 100), route("10.0.0.0", 8, 2, false, 0, 6),
                  route("10.64.0.0", 16, 3, false)};
  // Entry 1 is eth0. Taking it down leaves only the wwan0 default route, which gives R|WWAN for
  // the internet. Its /24 route then leads nowhere, and the table expects 0 rather than a fallback
  // to the default route.
  NetworkSnapshot mobile = wired;
  mobile.interfaces[1].up = mobile.interfaces[1].running = false;  // the cable is out
  NetworkSnapshot v6only;
  v6only.interfaces = {iface(1, "lo", {"::1"}), iface(2, "eth0", {"2001:db8::20"})};
  v6only.routes = {route("::", 0, 2, true)};
  NetworkSnapshot loopOnly;
  loopOnly.interfaces = {iface(1, "lo", {"127.0.0.1"})};
  // A default route whose output interface is loopback (index 1) must not count as internet.
  loopOnly.routes = {route("0.0.0.0", 0, 1, false)};

  struct Case {
    const char* what;
    const NetworkSnapshot* net;
    const char* target;
    uint32_t flags;
  };
  const Case cases[] = {
      {"internet over the wire (lower metric)", &wired, "0.0.0.0", R},
      {"internet over WWAN when the wire is down", &mobile, "0.0.0.0", R | WWAN},
      {"internet over IPv6 only", &v6only, "0.0.0.0", R},
      {"a default route through loopback is no internet", &loopOnly, "0.0.0.0", 0},
      {"same network: direct", &wired, "192.168.1.77", R | DIRECT},
      {"beyond the gateway", &wired, "203.0.113.5", R},
      {"a blackhole route says no", &wired, "10.1.2.3", 0},
      {"a longer route wins over the blackhole", &wired, "10.64.3.3", R | DIRECT | WWAN},
      {"own address", &wired, "192.168.1.20", R | LOCAL | DIRECT},
      {"loopback", &wired, "127.0.0.5", R | LOCAL | DIRECT},
      {"a route over a downed interface", &mobile, "192.168.1.77", 0},
      {"IPv6 with no IPv6 route", &wired, "2001:db8::1", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(reachabilityFlagsFor(*c.net, addr(c.target)), c.flags) << c.what;

  // The local network needs an up interface that is neither loopback nor WWAN. `mobile` has only
  // wwan0 up and `loopOnly` has only lo, so both give 0.
  EXPECT_EQ(localNetworkFlags(wired), R | DIRECT) << "wired counts as the local network";
  EXPECT_EQ(localNetworkFlags(mobile), 0u) << "a mobile broadband device is not";
  EXPECT_EQ(localNetworkFlags(loopOnly), 0u);
}

// Builds netlink route messages as the kernel sends them.
class RouteMessages {
 public:
  // The message is assembled in one buffer. Room for the header and the rtmsg is reserved first,
  // the attributes are appended, and the header is written last so that nlmsg_len covers
  // everything.
  void add(uint8_t family, uint8_t prefix, const void* dst, std::size_t dstLen, int oif, bool gateway,
           uint32_t metric) {
    std::vector<uint8_t> m(NLMSG_LENGTH(sizeof(rtmsg)));
    // Each attribute takes RTA_SPACE bytes, which is its length rounded up to 4, while rta_len
    // records the unrounded RTA_LENGTH. For a 4-byte OIF both are 8; a 6-byte payload would get
    // length 10 in a 12-byte slot.
    auto attr = [&](uint16_t type, const void* data, std::size_t len) {
      const std::size_t at = m.size();
      m.resize(at + RTA_SPACE(len));
      rtattr a{static_cast<unsigned short>(RTA_LENGTH(len)), type};
      std::memcpy(&m[at], &a, sizeof a);
      std::memcpy(&m[at + RTA_LENGTH(0)], data, len);
    };
    // A zero length leaves RTA_DST out. The first message in the test below uses this for its
    // default route.
    if (dstLen) attr(RTA_DST, dst, dstLen);
    attr(RTA_OIF, &oif, sizeof oif);
    attr(RTA_PRIORITY, &metric, sizeof metric);
    if (gateway) {
      // Only the gateway's presence is checked. For IPv6 the same array is sent as 16 bytes, and
      // everything past the first four is zero.
      const uint8_t gw[16] = {10, 0, 0, 1};
      attr(RTA_GATEWAY, gw, family == AF_INET ? 4 : 16);
    }
    nlmsghdr h{};
    // m.size() is a multiple of 4 here, because the reserved head and every attribute are already
    // aligned.
    h.nlmsg_len = static_cast<uint32_t>(m.size());
    h.nlmsg_type = RTM_NEWROUTE;
    rtmsg r{};
    r.rtm_family = family;
    r.rtm_dst_len = prefix;
    r.rtm_table = RT_TABLE_MAIN;
    r.rtm_type = RTN_UNICAST;
    std::memcpy(m.data(), &h, sizeof h);
    // The rtmsg starts right after the aligned netlink header, at NLMSG_LENGTH(0).
    std::memcpy(m.data() + NLMSG_LENGTH(0), &r, sizeof r);
    bytes.insert(bytes.end(), m.begin(), m.end());
  }
  // The end marker has a 4-byte payload that the resize leaves zero. A parser that reaches it
  // reports done.
  void done() {
    nlmsghdr h{};
    h.nlmsg_len = NLMSG_LENGTH(4);
    h.nlmsg_type = NLMSG_DONE;
    const std::size_t at = bytes.size();
    bytes.resize(at + NLMSG_SPACE(4));
    std::memcpy(&bytes[at], &h, sizeof h);
  }
  // The messages concatenated in the order they were added, as one read from the socket would give
  // them.
  std::vector<uint8_t> bytes;
};

TEST(ReachabilityRoutes, ParsedFromKernelMessages) {
  RouteMessages m;
  m.add(AF_INET, 0, nullptr, 0, 2, true, 100);
  const uint8_t net[4] = {192, 168, 1, 0};
  m.add(AF_INET, 24, net, 4, 2, false, 0);
  const uint8_t net6[16] = {0x20, 0x01, 0x0d, 0xb8};
  m.add(AF_INET6, 32, net6, 16, 5, false, 256);
  m.done();
  bool done = false;
  // `done` is expected to become true only because the NLMSG_DONE added last was reached.
  const auto routes = parseRouteMessages(m.bytes.data(), m.bytes.size(), &done);
  EXPECT_TRUE(done);
  ASSERT_EQ(routes.size(), 3u);
  EXPECT_EQ(routes[0].prefix, 0);
  EXPECT_TRUE(routes[0].hasGateway);
  EXPECT_EQ(routes[0].metric, 100u);
  EXPECT_EQ(routes[1].destination, addr("192.168.1.0"));
  EXPECT_FALSE(routes[1].hasGateway);
  EXPECT_EQ(routes[1].outputInterface, 2);
  EXPECT_EQ(routes[2].destination, addr("2001:db8::"));
  EXPECT_EQ(routes[2].outputInterface, 5);

  // Cut anywhere: never more than what is whole, never the end.
  for (std::size_t cut = 0; cut < m.bytes.size(); ++cut) {
    // Every cut shorter than the whole stream lacks at least part of the final NLMSG_DONE. This
    // includes a cut of 0, which leaves an empty buffer.
    const auto part = parseRouteMessages(m.bytes.data(), cut, &done);
    EXPECT_LE(part.size(), 3u);
    EXPECT_FALSE(done) << cut;
  }
}

TEST(ReachabilityProbe, AnswersOnThisMachine) {
  // This runs against the real host, so only facts true of any Linux machine are checked.
  const NetworkSnapshot net = probeNetwork();
  ASSERT_TRUE(net.complete);
  bool loopback = false;
  // The loopback interface must also carry a positive index.
  for (const NetInterface& i : net.interfaces) loopback |= i.loopback && i.index > 0;
  EXPECT_TRUE(loopback);
  sg2d::SGObject* keep = nullptr;
  // The address is static, so the pointer the lambda returns stays valid after the lambda returns.
  Reachability* local = Reachability::reachabilityWithAddress([] {
    static sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return reinterpret_cast<sockaddr*>(&a);
  }());
  ASSERT_NE(local, nullptr);
  keep = local;
  uint32_t flags = 0;
  ASSERT_TRUE(local->getFlags(&flags));
  // The loopback address is reachable, local and direct on every machine, which gives status 1.
  EXPECT_EQ(flags, R | LOCAL | DIRECT);
  EXPECT_EQ(local->currentReachabilityStatus(), 1);
  EXPECT_EQ(local->getType(), Reachability::kTypeAddress);
  Reachability* internet = Reachability::reachabilityForInternetConnection();
  ASSERT_TRUE(internet->getFlags(&flags));
  // The host's internet may or may not be there. The check is only that the status agrees with the
  // object's own flags.
  EXPECT_EQ(internet->currentReachabilityStatus(), Reachability::networkStatusForFlags(flags));
  // A literal address works as a host name. An empty name gives no object at all.
  EXPECT_EQ(Reachability::reachabilityWithHostName("::1")->currentReachabilityStatus(), 1);
  EXPECT_EQ(Reachability::reachabilityWithHostName(""), nullptr);
  (void)keep;
}

// Fixed networks for the watcher.
NetworkSnapshot g_network;
// The function installed as the network source. It returns a copy of whatever the loop below last
// put in g_network.
NetworkSnapshot fixedNetwork() { return g_network; }

TEST(InternetWatcher, OneBitPerRoute) {
  struct Case {
    const char* what;
    std::vector<NetInterface> interfaces;
    std::vector<NetRoute> routes;
    int bits;
  };
  // Bit 1 follows from an up wired interface alone, even with no default route. Bit 2 needs a WWAN
  // interface with a default route, and both together give 3.
  const Case cases[] = {
      {"nothing but loopback", {iface(1, "lo", {"127.0.0.1"})}, {}, 0},
      {"a wired network", {iface(2, "eth0", {"192.168.1.2"})}, {route("0.0.0.0", 0, 2, true)}, 1},
      {"a wired network without a default route", {iface(2, "eth0", {"192.168.1.2"})}, {}, 1},
      {"mobile broadband only", {iface(3, "wwan0", {"10.64.0.9"}, true)}, {route("0.0.0.0", 0, 3, true)}, 2},
      {"both", {iface(2, "eth0", {"192.168.1.2"}), iface(3, "wwan0", {"10.64.0.9"}, true)},
       {route("0.0.0.0", 0, 3, true)}, 3},
  };
  // The snapshot and the source are set before create(). The test reads the flags right away and
  // expects them to match this case.
  for (const Case& c : cases) {
    g_network.interfaces = c.interfaces;
    g_network.routes = c.routes;
    g_network.complete = true;
    Reachability::setSourceForTesting(&fixedNetwork);
    InternetReachability* watcher = InternetReachability::create();
    EXPECT_EQ(watcher->getInternetFlags(), c.bits) << c.what;
    EXPECT_EQ(watcher->isReachable(), c.bits != 0) << c.what;
    EXPECT_EQ(watcher->getWWANReachability()->getType(), Reachability::kTypeInternet);
    EXPECT_EQ(watcher->getWifiReachability()->getType(), Reachability::kTypeLocalWiFi);
    watcher->release();
  }
  // g_network still holds the last case, with both interfaces and a default route. Clearing
  // `complete` alone must still make the watcher unreachable.
  g_network.complete = false;  // an unreadable network reads as unreachable
  InternetReachability* watcher = InternetReachability::create();
  EXPECT_FALSE(watcher->isReachable());
  watcher->release();
  // Restores the live probe for the tests that follow.
  Reachability::setSourceForTesting(nullptr);
}

// Counts reachability-changed notifications and keeps the object that posted the last one.
class Listener : public sg2d::SGObject {
 public:
  void changed(sg2d::SGObject* object) {
    ++count;
    last = object;
  }
  int count = 0;
  sg2d::SGObject* last = nullptr;
};

// Exit codes of the namespace children: 0 every step held, kNoNamespace when none may be made here, any other
// the step that failed (see the test).
constexpr int kNoNamespace = 77;
// Exit code that makes the watcher test skip when /dev/net/tun cannot be opened or configured.
constexpr int kNoTunDevice = 78;

// Runs `body` in a child process with a network namespace of its own, and gives its exit code.
int inFreshNamespace(int (*body)()) {
  // Only the forked child unshares, so the namespace and any interfaces changed in it go away with
  // the child, and the test process keeps the host network.
  const pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    // Not privileged: a user namespace brings its own network namespace.
    if (unshare(CLONE_NEWNET) != 0 && unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) _exit(kNoNamespace);
    // Using _exit means the child runs no atexit handlers or static destructors from the copied
    // test process, and body's return value becomes the exit code.
    _exit(body());
  }
  int status = 0;
  // A failed wait, or a child killed by a signal, gives -1, which fails the EXPECT_EQ in the
  // caller.
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// Loopback down, then up. The subscription hears the kernel, the frame's poll posts the notification once,
// and the status follows.
int notifierHearsLoopback() {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  Reachability* r = Reachability::reachabilityWithAddress(reinterpret_cast<sockaddr*>(&a));
  // The extra retain keeps the object alive while the notifier runs.
  r->retain();
  // A fresh namespace starts with lo down, so the loopback address must read as unreachable. The
  // return codes 10 to 18 name the step that failed.
  if (r->currentReachabilityStatus() != 0) return 10;
  sg2d::SGDirector* director = sg2d::SGDirector::sharedDirector();
  Listener listener;
  sg2d::SGNotificationCenter::sharedNotificationCenter()->addObserver(
      &listener, notification_selector(Listener::changed), kReachabilityChangedNotification, nullptr);
  if (!r->startNotifier()) return 11;
  // One frame with nothing changed must post nothing.
  director->getScheduler()->update(1 / 60.0f);
  if (listener.count != 0) return 12;
  // Reads lo's flags and writes them back with IFF_UP added, so the other flags are kept.
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  ifreq req{};
  std::strcpy(req.ifr_name, "lo");
  if (ioctl(fd, SIOCGIFFLAGS, &req) != 0) return 13;
  req.ifr_flags = static_cast<short>(req.ifr_flags | IFF_UP);
  if (ioctl(fd, SIOCSIFFLAGS, &req) != 0) return 14;
  close(fd);
  // Gives the kernel's notice up to 200 frames of 5 ms (about a second) to arrive, and stops at
  // the first one.
  for (int frame = 0; frame < 200 && listener.count == 0; ++frame) {
    director->getScheduler()->update(1 / 60.0f);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (listener.count != 1) return 15;
  if (listener.last != r) return 16;
  if (r->currentReachabilityStatus() != 1) return 17;
  // Ten more frames with no further change must not post again.
  for (int frame = 0; frame < 10; ++frame) director->getScheduler()->update(1 / 60.0f);
  if (listener.count != 1) return 18;  // nothing changed since: no second notice
  r->stopNotifier();
  return 0;
}

TEST(ReachabilityNotifier, HearsTheKernelAndPostsOnTheUiThread) {
  // The step code is the child's exit status, as listed above notifierHearsLoopback.
  const int step = inFreshNamespace(&notifierHearsLoopback);
  if (step == kNoNamespace) GTEST_SKIP() << "no network namespace may be made here";
  EXPECT_EQ(step, 0) << "step that failed (see the test)";
}

// A wired network of the test's own: a tun device (up while `fd` stays open), an address on it and the
// default route through it. 0 when it stands.
int bringUpWiredNetwork(int* fd) {
  *fd = open("/dev/net/tun", O_RDWR | O_CLOEXEC);
  // Both a missing tun device and a failed TUNSETIFF return kNoTunDevice, which makes the test
  // skip rather than fail.
  if (*fd < 0) return kNoTunDevice;
  ifreq req{};
  req.ifr_flags = IFF_TUN | IFF_NO_PI;
  std::strcpy(req.ifr_name, "corv0");
  if (ioctl(*fd, TUNSETIFF, &req) != 0) return kNoTunDevice;
  const int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  auto set = [&req](const char* text) {
    auto* in = reinterpret_cast<sockaddr_in*>(&req.ifr_addr);
    in->sin_family = AF_INET;
    inet_pton(AF_INET, text, &in->sin_addr);
  };
  set("192.0.2.5");
  if (ioctl(s, SIOCSIFADDR, &req) != 0) return 30;
  set("255.255.255.0");
  if (ioctl(s, SIOCSIFNETMASK, &req) != 0) return 31;
  // The flags are read first so that setting IFF_UP keeps what the device already has.
  if (ioctl(s, SIOCGIFFLAGS, &req) != 0) return 32;
  req.ifr_flags = static_cast<short>(req.ifr_flags | IFF_UP);
  if (ioctl(s, SIOCSIFFLAGS, &req) != 0) return 33;
  rtentry route{};
  auto* gateway = reinterpret_cast<sockaddr_in*>(&route.rt_gateway);
  gateway->sin_family = AF_INET;
  inet_pton(AF_INET, "192.0.2.1", &gateway->sin_addr);
  reinterpret_cast<sockaddr_in*>(&route.rt_dst)->sin_family = AF_INET;
  reinterpret_cast<sockaddr_in*>(&route.rt_genmask)->sin_family = AF_INET;
  route.rt_flags = RTF_UP | RTF_GATEWAY;
  char device[] = "corv0";
  // rt_dev is a non-const char pointer, so the name is copied into a writable array first.
  route.rt_dev = device;
  if (ioctl(s, SIOCADDRT, &route) != 0) return 34;
  close(s);
  return 0;
}

// The watcher, started with no network (the live probe of a namespace with nothing up), is not reachable;
// a network that comes up reaches it through the notifier's notification alone.
int watcherFollowsTheNetwork() {
  sg2d::SGDirector* director = sg2d::SGDirector::sharedDirector();
  Listener listener;
  sg2d::SGNotificationCenter::sharedNotificationCenter()->addObserver(
      &listener, notification_selector(Listener::changed), kReachabilityChangedNotification, nullptr);
  InternetReachability* watcher = InternetReachability::create();
  // In a new namespace nothing is up, so the live probe must give no bits. Codes 20 to 23 name the
  // step that failed.
  if (watcher->isReachable() || watcher->getInternetFlags() != 0) return 20;
  // Ten quiet frames must post nothing and leave the watcher unreachable.
  for (int frame = 0; frame < 10; ++frame) director->getScheduler()->update(1 / 60.0f);
  if (listener.count != 0 || watcher->isReachable()) return 21;
  int tun = -1;
  if (const int step = bringUpWiredNetwork(&tun); step != 0) return step;
  // Waits up to 400 frames of 5 ms for the watcher to become reachable. It has no other way to
  // learn of the new device than the notifier's notification.
  for (int frame = 0; frame < 400 && !watcher->isReachable(); ++frame) {
    director->getScheduler()->update(1 / 60.0f);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (listener.count == 0) return 22;
  // A wired network is the local network, and its internet route is not a mobile one.
  if (watcher->getInternetFlags() != InternetReachability::kWiFiBit) return 23;
  watcher->release();
  sg2d::SGNotificationCenter::sharedNotificationCenter()->removeAllObservers(&listener);
  // The tun descriptor is closed last, so the device stays up until the watcher is released.
  close(tun);
  return 0;
}

TEST(InternetWatcher, StartsUnreachableWithoutANetworkAndFollowsOneThatComesUp) {
  const int step = inFreshNamespace(&watcherFollowsTheNetwork);
  if (step == kNoNamespace) GTEST_SKIP() << "no network namespace may be made here";
  if (step == kNoTunDevice) GTEST_SKIP() << "the start-up held, but no tun device may be made here";
  EXPECT_EQ(step, 0) << "step that failed (see the test)";
}

}  // namespace
