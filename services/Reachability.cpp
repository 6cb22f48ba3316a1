/*
 * Answers whether an address, the internet connection or the local network can be reached, from a
 * NetworkSnapshot of interfaces (getifaddrs plus sysfs) and routes (a netlink RTM_GETROUTE dump),
 * preferring the longest matching prefix, then the lowest metric. Each Reachability reads a fresh
 * snapshot through a swappable source on every flag query. Its notifier keeps a non-blocking
 * netlink subscription that the scheduler drains each frame, and it posts the change notification
 * only when the flags differ from the last ones read. InternetReachability owns one internet
 * watcher and one local watcher, listens for their notifications and folds their statuses into two
 * bits.
 */
#include "Reachability.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>

#include "SGDirector.h"
#include "SGNotificationCenter.h"
#include "SGScheduler.h"

using sg2d::SGDirector;
using sg2d::SGNotificationCenter;

// ---------------------------------------------------------------------------------------------------------
// Addresses

NetAddress NetAddress::fromSockaddr(const sockaddr* address) {
  NetAddress a;
  // A null pointer, like any family other than IPv4 or IPv6, yields AF_UNSPEC with all-zero bytes.
  if (address == nullptr) return a;
  if (address->sa_family == AF_INET) {
    sockaddr_in in{};
    // The address is copied into a typed local rather than read through a cast of the generic
    // pointer.
    std::memcpy(&in, address, sizeof in);
    a.family = AF_INET;
    std::memcpy(a.bytes.data(), &in.sin_addr, 4);
  } else if (address->sa_family == AF_INET6) {
    sockaddr_in6 in6{};
    std::memcpy(&in6, address, sizeof in6);
    a.family = AF_INET6;
    std::memcpy(a.bytes.data(), &in6.sin6_addr, 16);
  }
  return a;
}

NetAddress NetAddress::parse(const std::string& text) {
  NetAddress a;
  if (inet_pton(AF_INET, text.c_str(), a.bytes.data()) == 1) {
    a.family = AF_INET;
  } else if (inet_pton(AF_INET6, text.c_str(), a.bytes.data()) == 1) {
    a.family = AF_INET6;
  } else {
    // The bytes are left zeroed on failure, so reachabilityWithHostName can turn a non-numeric
    // name into the zero-address internet query.
    a.bytes.fill(0);
  }
  return a;
}

bool NetAddress::isZero() const {
  // An unspecified family is never zero, so a default NetAddress does not count as the internet
  // query.
  if (family != AF_INET && family != AF_INET6) return false;
  for (std::size_t i = 0; i < length(); ++i)
    if (bytes[i] != 0) return false;
  return true;
}

bool NetAddress::isLoopback() const {
  // For IPv4, any 127.x.x.x address counts; for IPv6, only ::1.
  if (family == AF_INET) return bytes[0] == 127;
  if (family != AF_INET6) return false;
  for (std::size_t i = 0; i < 15; ++i)
    if (bytes[i] != 0) return false;
  return bytes[15] == 1;
}

bool NetAddress::inPrefix(const NetAddress& network, int prefix) const {
  if (family != network.family || prefix < 0 || static_cast<std::size_t>(prefix) > length() * 8) return false;
  const int whole = prefix / 8;
  // With prefix 0 nothing is compared, so a default route contains every address of its family.
  if (std::memcmp(bytes.data(), network.bytes.data(), static_cast<std::size_t>(whole)) != 0) return false;
  const int rest = prefix % 8;
  if (rest == 0) return true;
  const uint8_t mask = static_cast<uint8_t>(0xFF << (8 - rest));
  return (bytes[static_cast<std::size_t>(whole)] & mask) == (network.bytes[static_cast<std::size_t>(whole)] & mask);
}

const NetInterface* NetworkSnapshot::interfaceByIndex(int index) const {
  for (const NetInterface& i : interfaces)
    if (i.index == index) return &i;
  return nullptr;
}

// ---------------------------------------------------------------------------------------------------------
// Netlink route messages

namespace {

// `payload` counts only the attribute bytes that follow the rtmsg header.
void readRouteAttributes(const rtmsg* rt, std::size_t payload, NetRoute& route) {
  const std::size_t addressSize = rt->rtm_family == AF_INET ? 4 : 16;
  int remaining = static_cast<int>(payload);
  for (const rtattr* a = RTM_RTA(rt); RTA_OK(a, remaining); a = RTA_NEXT(a, remaining)) {
    const std::size_t size = RTA_PAYLOAD(a);
    const auto* data = static_cast<const uint8_t*>(RTA_DATA(a));
    switch (a->rta_type) {
      case RTA_DST:
        // A destination of the wrong size is ignored, leaving the zero address.
        if (size == addressSize) std::memcpy(route.destination.bytes.data(), data, addressSize);
        break;
      case RTA_GATEWAY:
      // A gateway means the route is not direct (flagsThrough leaves kReachabilityIsDirect off).
      case RTA_VIA:
        route.hasGateway = true;
        break;
      case RTA_OIF:
        if (size == sizeof(int32_t)) std::memcpy(&route.outputInterface, data, sizeof(int32_t));
        break;
      case RTA_TABLE:
        // RTA_TABLE replaces the 8-bit rtm_table, so table ids above 255 are kept.
        if (size == sizeof(uint32_t)) std::memcpy(&route.table, data, sizeof(uint32_t));
        break;
      case RTA_PRIORITY:
        // The metric decides between routes of equal prefix; lower wins.
        if (size == sizeof(uint32_t)) std::memcpy(&route.metric, data, sizeof(uint32_t));
        break;
      case RTA_MULTIPATH: {
        // The first next hop stands for the route.
        if (size < sizeof(rtnexthop)) break;
        rtnexthop hop{};
        std::memcpy(&hop, data, sizeof hop);
        if (hop.rtnh_len < sizeof(rtnexthop) || hop.rtnh_len > size) break;
        // An RTA_OIF read earlier keeps precedence over the hop's interface.
        if (route.outputInterface == 0) route.outputInterface = hop.rtnh_ifindex;
        // Only the attributes nested inside the first hop, after its own header.
        int inner = static_cast<int>(hop.rtnh_len - RTNH_LENGTH(0));
        for (const rtattr* h = RTNH_DATA(reinterpret_cast<const rtnexthop*>(data)); RTA_OK(h, inner);
             h = RTA_NEXT(h, inner))
          if (h->rta_type == RTA_GATEWAY || h->rta_type == RTA_VIA) route.hasGateway = true;
        break;
      }
      default:
        break;
    }
  }
}

}  // namespace

std::vector<NetRoute> parseRouteMessages(const uint8_t* data, std::size_t size, bool* done) {
  if (done) *done = false;
  std::vector<NetRoute> routes;
  // The netlink macros read through aligned headers.
  constexpr std::size_t kMaxBytes = 1u << 24;
  // The cap keeps the byte count within the int that the macros decrement.
  const std::size_t bytes = std::min(size, kMaxBytes);
  // The extra word leaves room when the byte count is not a multiple of 4.
  std::vector<uint32_t> aligned(bytes / 4 + 1);
  std::copy_n(data, bytes, reinterpret_cast<uint8_t*>(aligned.data()));
  int remaining = static_cast<int>(bytes);
  // NLMSG_OK compares the header's unsigned length with a signed count; the same test without the mix.
  const auto fits = [](const nlmsghdr* h, int left) {
    return left >= static_cast<int>(sizeof(nlmsghdr)) && h->nlmsg_len >= sizeof(nlmsghdr) &&
           h->nlmsg_len <= static_cast<unsigned>(left);
  };
  // NLMSG_NEXT steps by the aligned message length and lowers `remaining` by the same amount.
  for (const nlmsghdr* h = reinterpret_cast<const nlmsghdr*>(aligned.data()); fits(h, remaining);
       h = NLMSG_NEXT(h, remaining)) {
    if (h->nlmsg_type == NLMSG_DONE || h->nlmsg_type == NLMSG_ERROR) {
      // An error reply stops parsing with done false, so dumpRoutes keeps reading until its
      // receive timeout makes the dump fail.
      if (done) *done = h->nlmsg_type == NLMSG_DONE;
      break;
    }
    // A message too short for an rtmsg is skipped rather than read past its end.
    if (h->nlmsg_type != RTM_NEWROUTE || h->nlmsg_len < NLMSG_LENGTH(sizeof(rtmsg))) continue;
    const auto* rt = static_cast<const rtmsg*>(NLMSG_DATA(h));
    if (rt->rtm_family != AF_INET && rt->rtm_family != AF_INET6) continue;
    // A prefix longer than the address is dropped here.
    if (rt->rtm_dst_len > (rt->rtm_family == AF_INET ? 32 : 128)) continue;
    NetRoute route;
    route.destination.family = rt->rtm_family;
    route.prefix = rt->rtm_dst_len;
    route.type = rt->rtm_type;
    route.table = rt->rtm_table;
    readRouteAttributes(rt, h->nlmsg_len - NLMSG_LENGTH(sizeof(rtmsg)), route);
    // Parsing stops once kMaxRoutes routes are held.
    if (routes.size() >= kMaxRoutes) break;
    routes.push_back(route);
  }
  return routes;
}

namespace {

// Owns a descriptor and closes it on destruction, so each early return in dumpRoutes closes the
// socket.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

// The routing table as a dump over a fresh netlink socket. False when it cannot be read whole.
bool dumpRoutes(std::vector<NetRoute>& routes) {
  FileDescriptor sock(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE));
  if (sock.get() < 0) return false;
  // Each recv waits at most one second; a timeout returns -1 with a non-EINTR errno, and the dump
  // fails.
  timeval timeout{1, 0};
  ::setsockopt(sock.get(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  struct {
    nlmsghdr header;
    rtmsg body;
  } request{};
  request.header.nlmsg_len = NLMSG_LENGTH(sizeof(rtmsg));
  request.header.nlmsg_type = RTM_GETROUTE;
  request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
  request.header.nlmsg_seq = 1;
  // AF_UNSPEC asks for the IPv4 and IPv6 tables in one dump.
  request.body.rtm_family = AF_UNSPEC;
  sockaddr_nl kernel{};
  // A zero nl_pid addresses the kernel.
  kernel.nl_family = AF_NETLINK;
  if (::sendto(sock.get(), &request, request.header.nlmsg_len, 0, reinterpret_cast<sockaddr*>(&kernel),
               sizeof kernel) < 0)
    return false;
  std::vector<uint8_t> buffer(64 * 1024);
  // Bounded: a routing table that never ends is read as unreadable.
  for (int reads = 0; reads < 1024; ++reads) {
    const ssize_t got = ::recv(sock.get(), buffer.data(), buffer.size(), 0);
    if (got < 0) {
      // An interrupted read is retried, and it still counts toward the 1024 reads.
      if (errno == EINTR) continue;
      return false;
    }
    // A return of 0 (nothing more to read) before NLMSG_DONE means the table was not read whole.
    if (got == 0) return false;
    bool done = false;
    std::vector<NetRoute> part = parseRouteMessages(buffer.data(), static_cast<std::size_t>(got), &done);
    routes.insert(routes.end(), part.begin(), part.end());
    if (done) return true;
    // Reaching the cap counts as complete; the rest of the dump is left unread.
    if (routes.size() >= kMaxRoutes) return true;
  }
  return false;
}

bool isWwanDevice(const std::string& name) {
  // A name starting with "wwan" decides at once; any other name is checked against its sysfs
  // DEVTYPE.
  if (name.rfind("wwan", 0) == 0) return true;
  // The guard keeps the path to a single entry under /sys/class/net.
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) return false;
  std::ifstream uevent("/sys/class/net/" + name + "/uevent");
  std::string line;
  while (std::getline(uevent, line))
    if (line == "DEVTYPE=wwan") return true;
  return false;
}

bool readInterfaces(std::vector<NetInterface>& interfaces) {
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return false;
  std::map<std::string, NetInterface> byName;
  for (const ifaddrs* i = list; i != nullptr; i = i->ifa_next) {
    if (i->ifa_name == nullptr) continue;
    // getifaddrs lists an interface once per address, so entries are merged by name.
    NetInterface& entry = byName[i->ifa_name];
    // Index and flags come from the first entry seen for the name.
    if (entry.name.empty()) {
      entry.name = i->ifa_name;
      entry.index = static_cast<int>(if_nametoindex(i->ifa_name));
      entry.up = (i->ifa_flags & IFF_UP) != 0;
      entry.running = (i->ifa_flags & IFF_RUNNING) != 0;
      entry.loopback = (i->ifa_flags & IFF_LOOPBACK) != 0;
      entry.wwan = isWwanDevice(entry.name);
    }
    const NetAddress address = NetAddress::fromSockaddr(i->ifa_addr);
    // Only IPv4 and IPv6 addresses are kept; link-layer entries map to AF_UNSPEC.
    if (address.family != AF_UNSPEC) entry.addresses.push_back(address);
  }
  ::freeifaddrs(list);
  // The std::map hands the interfaces over sorted by name.
  for (auto& [name, entry] : byName) interfaces.push_back(std::move(entry));
  return true;
}

// An interface that is up but not running (no carrier) is not usable.
bool usable(const NetInterface* i) { return i != nullptr && i->up && i->running; }

// `via` must not be null; both callers check usable() first.
uint32_t flagsThrough(const NetRoute& route, const NetInterface* via) {
  uint32_t flags = kReachabilityReachable;
  if (!route.hasGateway) flags |= kReachabilityIsDirect;
  if (via->wwan) flags |= kReachabilityIsWWAN;
  return flags;
}

}  // namespace

NetworkSnapshot probeNetwork() {
  NetworkSnapshot snapshot;
  const bool interfaces = readInterfaces(snapshot.interfaces);
  const bool routes = dumpRoutes(snapshot.routes);
  snapshot.complete = interfaces && routes;
  return snapshot;
}

uint32_t reachabilityFlagsFor(const NetworkSnapshot& network, const NetAddress& target) {
  constexpr uint8_t kUnicast = RTN_UNICAST;
  constexpr uint32_t kLocalTable = RT_TABLE_LOCAL;
  // A target with no family reaches nothing.
  if (target.family != AF_INET && target.family != AF_INET6) return 0;

  if (target.isZero()) {
    // The internet connection: the best default route of either family over a working interface.
    const NetRoute* best = nullptr;
    const NetInterface* bestVia = nullptr;
    for (const NetRoute& r : network.routes) {
      // Only default routes (prefix 0) outside the local table count, and routes of both families
      // compete.
      if (r.prefix != 0 || r.type != kUnicast || r.table == kLocalTable) continue;
      const NetInterface* via = network.interfaceByIndex(r.outputInterface);
      if (!usable(via) || via->loopback) continue;
      // Example: defaults with metric 100 via wlan0 and 600 via wwan0 pick wlan0; a default
      // through a gateway gives kReachabilityReachable without kReachabilityIsDirect. A tie keeps
      // the earlier route.
      if (best == nullptr || r.metric < best->metric) {
        best = &r;
        bestVia = via;
      }
    }
    return best ? flagsThrough(*best, bestVia) : 0;
  }

  for (const NetInterface& i : network.interfaces)
    for (const NetAddress& a : i.addresses)
      if (a == target) return i.up ? kReachabilityReachable | kReachabilityIsLocalAddress | kReachabilityIsDirect : 0;
  if (target.isLoopback()) {
    for (const NetInterface& i : network.interfaces)
      if (i.loopback && i.up) return kReachabilityReachable | kReachabilityIsLocalAddress | kReachabilityIsDirect;
    return 0;
  }

  // Longest prefix wins, then the lower metric; a blackhole, unreachable or prohibit route that wins says no.
  const NetRoute* best = nullptr;
  for (const NetRoute& r : network.routes) {
    if (r.table == kLocalTable || r.destination.family != target.family) continue;
    // Blackhole, unreachable and prohibit routes stay in the race so they can win and refuse the
    // target.
    if (r.type != kUnicast && r.type != RTN_BLACKHOLE && r.type != RTN_UNREACHABLE && r.type != RTN_PROHIBIT) continue;
    if (!target.inPrefix(r.destination, r.prefix)) continue;
    if (best == nullptr || r.prefix > best->prefix || (r.prefix == best->prefix && r.metric < best->metric)) best = &r;
  }
  if (best == nullptr || best->type != kUnicast) return 0;
  const NetInterface* via = network.interfaceByIndex(best->outputInterface);
  return usable(via) ? flagsThrough(*best, via) : 0;
}

uint32_t localNetworkFlags(const NetworkSnapshot& network) {
  for (const NetInterface& i : network.interfaces)
    if (usable(&i) && !i.loopback && !i.wwan && !i.addresses.empty())
      return kReachabilityReachable | kReachabilityIsDirect;
  return 0;
}

// ---------------------------------------------------------------------------------------------------------
// Reachability

namespace {
std::mutex g_sourceLock;
// A plain function pointer, swapped under g_sourceLock.
Reachability::Source g_source = &probeNetwork;

NetworkSnapshot currentNetwork() {
  Reachability::Source source;
  {
    std::lock_guard<std::mutex> guard(g_sourceLock);
    source = g_source;
  }
  // The source runs outside the lock, so a slow probe does not block setSourceForTesting.
  return source();
}
}  // namespace

void Reachability::setSourceForTesting(Source source) {
  std::lock_guard<std::mutex> guard(g_sourceLock);
  // A null source restores the live probe.
  g_source = source ? source : &probeNetwork;
}

Reachability* Reachability::make(Type type, NetAddress target) {
  auto* r = new Reachability(type, target);
  // The object is autoreleased, so the caller must retain it to keep it, as init does for wwan_
  // and wifi_.
  r->autorelease();
  return r;
}

Reachability* Reachability::reachabilityWithHostName(const char* name) {
  if (name == nullptr || *name == '\0') return nullptr;
  NetAddress target = NetAddress::parse(name);
  // A non-numeric name parses to the zero address; with AF_INET set, it becomes the
  // internet-connection query.
  if (target.family == AF_UNSPEC) target.family = AF_INET;  // the zero address: the internet connection
  return make(kTypeHostName, target);
}

Reachability* Reachability::reachabilityWithAddress(const sockaddr* address) {
  const NetAddress target = NetAddress::fromSockaddr(address);
  if (target.family == AF_UNSPEC) return nullptr;
  return make(kTypeAddress, target);
}

Reachability* Reachability::reachabilityForInternetConnection() {
  NetAddress zero;
  zero.family = AF_INET;
  return make(kTypeInternet, zero);
}

Reachability* Reachability::reachabilityForLocalWiFi() {
  return make(kTypeLocalWiFi, NetAddress::parse("169.254.0.0"));
}

// Closes the subscription and unschedules the update before the object goes.
Reachability::~Reachability() { stopNotifier(); }

bool Reachability::getFlags(uint32_t* flags) {
  // Each call runs a full probe: an interface listing plus a route dump.
  const NetworkSnapshot network = currentNetwork();
  // On an incomplete snapshot, `*flags` is left untouched.
  if (!network.complete) return false;
  *flags = type_ == kTypeLocalWiFi ? localNetworkFlags(network) : reachabilityFlagsFor(network, target_);
  return true;
}

int Reachability::localWiFiStatusForFlags(uint32_t flags) {
  const uint32_t both = kReachabilityReachable | kReachabilityIsDirect;
  // Both reachable and direct are needed; a gateway-only path is not local.
  return (flags & both) == both ? kReachableViaWiFi : kNotReachable;
}

int Reachability::networkStatusForFlags(uint32_t flags) {
  // Example: Reachable|IsWWAN gives WWAN and Reachable alone gives WiFi.
  // Reachable|ConnectionRequired|ConnectionOnDemand gives WiFi, but adding InterventionRequired
  // makes it not reachable.
  if ((flags & kReachabilityReachable) == 0) return kNotReachable;
  if (flags & kReachabilityIsWWAN) return kReachableViaWWAN;
  if ((flags & kReachabilityConnectionRequired) == 0) return kReachableViaWiFi;
  if ((flags & (kReachabilityConnectionOnDemand | kReachabilityConnectionOnTraffic)) != 0 &&
      (flags & kReachabilityInterventionRequired) == 0)
    return kReachableViaWiFi;
  return kNotReachable;
}

int Reachability::currentReachabilityStatus() {
  uint32_t flags = 0;
  // Unreadable flags count as not reachable.
  if (!getFlags(&flags)) return kNotReachable;
  return type_ == kTypeLocalWiFi ? localWiFiStatusForFlags(flags) : networkStatusForFlags(flags);
}

bool Reachability::connectionRequired() {
  uint32_t flags = 0;
  // Unreadable flags count as no connection required.
  return getFlags(&flags) && (flags & kReachabilityConnectionRequired) != 0;
}

bool Reachability::startNotifier() {
  // A notifier that is already running is left as it is.
  if (socket_ >= 0) return true;
  const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
  if (fd < 0) return false;
  sockaddr_nl local{};
  local.nl_family = AF_NETLINK;
  // Any link, address or route change of either family wakes the subscription.
  local.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR | RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_ROUTE;
  // Without a director there is no scheduler to drain the socket, so nothing is started.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 || !SGDirector::hasSharedDirector()) {
    ::close(fd);
    return false;
  }
  socket_ = fd;
  // The baseline flags mean the first poll posts only if something really changed.
  haveLastFlags_ = getFlags(&lastFlags_);
  // Priority 0, not paused: update runs every frame.
  SGDirector::sharedDirector()->getScheduler()->scheduleUpdateForTarget(this, 0, false);
  scheduled_ = true;
  return true;
}

void Reachability::stopNotifier() {
  if (socket_ < 0) return;
  ::close(socket_);
  socket_ = -1;
  if (scheduled_) {
    scheduled_ = false;
    // During shutdown the director may already be gone, and then there is nothing to unschedule.
    if (SGDirector::hasSharedDirector()) SGDirector::sharedDirector()->getScheduler()->unscheduleUpdateForTarget(this);
  }
}

void Reachability::update(float) { pollNotifier(); }

bool Reachability::pollNotifier() {
  if (socket_ < 0) return false;
  uint8_t buffer[8192];
  bool heard = false;
  // Drain what is queued, but never stay long in one frame.
  for (int reads = 0; reads < 64; ++reads) {
    // Message contents are ignored; any message means the flags are read again.
    const ssize_t got = ::recv(socket_, buffer, sizeof buffer, MSG_DONTWAIT);
    if (got > 0) {
      heard = true;
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && errno == ENOBUFS) {  // messages were lost: look again anyway
      heard = true;
      continue;
    }
    // An empty queue (EAGAIN) or any other error ends the drain.
    break;
  }
  if (!heard) return false;
  uint32_t flags = 0;
  const bool read = getFlags(&flags);
  // Unchanged flags after a good read post nothing.
  if (read && haveLastFlags_ && flags == lastFlags_) return false;
  lastFlags_ = flags;
  // A failed read posts and clears haveLastFlags_, so the next change that is heard posts again
  // whatever the flags are.
  haveLastFlags_ = read;
  retain();  // an observer may stop and drop this object while it is being told
  SGNotificationCenter::sharedNotificationCenter()->postNotificationWithObject(kReachabilityChangedNotification, this);
  release();
  return true;
}

// ---------------------------------------------------------------------------------------------------------
// InternetReachability

InternetReachability* InternetReachability::sharedInstance() {
  // The mutex serialises first creation across threads.
  static std::mutex lock;
  static InternetReachability* shared = nullptr;
  std::lock_guard<std::mutex> guard(lock);
  // The shared watcher is created once and never released.
  if (shared == nullptr) shared = create();
  return shared;
}

InternetReachability* InternetReachability::create() {
  // Not autoreleased: the caller owns this reference.
  auto* watcher = new InternetReachability();
  watcher->init();
  return watcher;
}

void InternetReachability::init() {
  internetFlags_ = 0;
  // A null sender means notifications from every Reachability arrive; reachabilityChanged keeps
  // only those from this watcher's two.
  SGNotificationCenter::sharedNotificationCenter()->addObserver(
      this, notification_selector(InternetReachability::reachabilityChanged), kReachabilityChangedNotification,
      nullptr);
  wwan_ = Reachability::reachabilityForInternetConnection();
  // make autoreleases, so this retain keeps each watcher, and the destructor releases it.
  wwan_->retain();
  // The bits are set before the notifiers start, so they hold a value from the outset.
  updateWithReachability(wwan_);
  wwan_->startNotifier();
  wifi_ = Reachability::reachabilityForLocalWiFi();
  wifi_->retain();
  updateWithReachability(wifi_);
  wifi_->startNotifier();
}

InternetReachability::~InternetReachability() {
  SGNotificationCenter::sharedNotificationCenter()->removeAllObservers(this);
  // Either pointer may still be null if init did not run.
  for (Reachability* r : {wwan_, wifi_}) {
    if (r == nullptr) continue;
    r->stopNotifier();
    r->release();
  }
}

void InternetReachability::reachabilityChanged(sg2d::SGObject* notification) {
  // Notifications carrying other objects, or other Reachability instances, are ignored.
  auto* r = dynamic_cast<Reachability*>(notification);
  if (r != nullptr && (r == wwan_ || r == wifi_)) updateWithReachability(r);
}

void InternetReachability::updateWithReachability(Reachability* r) {
  if (r == nullptr) return;
  const int type = r->getType();
  // Host-name and address watchers do not feed the bits.
  if (type != Reachability::kTypeInternet && type != Reachability::kTypeLocalWiFi) return;
  const int status = r->currentReachabilityStatus();
  const bool required = r->connectionRequired();
  const bool internet = type == Reachability::kTypeInternet;
  std::printf(internet ? "WWAN status:\nConnected: %i\nConnection required: %i\n"
                       : "Wifi status:\nConnected: %i\nConnection required: %i\n",
              status, required ? 1 : 0);
  const int bit = internet ? kWWANBit : kWiFiBit;
  const int wanted = internet ? kReachableViaWWAN : kReachableViaWiFi;
  // Example: with the default route via wlan0, the internet status is WiFi rather than WWAN, so
  // kWWANBit clears; kWiFiBit then depends on the local-network watcher.
  if (status == wanted && !required) internetFlags_ |= bit;
  else internetFlags_ &= ~bit;
}
