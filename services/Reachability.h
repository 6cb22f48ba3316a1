// Whether the network is reachable and how: flag bits of our own, filled from the kernel's interface list
// (getifaddrs) and routing table (netlink), and read by the status functions. A notifier is a netlink
// subscription drained on the UI thread each frame; it posts "kNetworkReachabilityChangedNotification" with
// the Reachability object when its flags change.
#pragma once

#include <sys/socket.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "SGObject.h"

// The flag bits.
enum ReachabilityFlag : uint32_t {
  kReachabilityReachable = 1u << 0,
  kReachabilityTransientConnection = 1u << 1,
  kReachabilityConnectionRequired = 1u << 2,
  kReachabilityConnectionOnTraffic = 1u << 3,
  kReachabilityInterventionRequired = 1u << 4,
  kReachabilityConnectionOnDemand = 1u << 5,
  kReachabilityIsLocalAddress = 1u << 6,
  kReachabilityIsDirect = 1u << 7,
  kReachabilityIsWWAN = 1u << 8,
};

enum NetworkStatus : int { kNotReachable = 0, kReachableViaWiFi = 1, kReachableViaWWAN = 2 };

constexpr const char* kReachabilityChangedNotification = "kNetworkReachabilityChangedNotification";

// An IPv4 or IPv6 address in network byte order.
struct NetAddress {
  int family = AF_UNSPEC;  // AF_INET or AF_INET6
  std::array<uint8_t, 16> bytes{};

  static NetAddress fromSockaddr(const sockaddr* address);
  // A numeric IPv4 or IPv6 text; family AF_UNSPEC when it is not one.
  static NetAddress parse(const std::string& text);
  std::size_t length() const { return family == AF_INET ? 4 : family == AF_INET6 ? 16 : 0; }
  bool isZero() const;
  bool isLoopback() const;
  // True when the first `prefix` bits equal those of `network` (same family).
  bool inPrefix(const NetAddress& network, int prefix) const;
  bool operator==(const NetAddress& o) const { return family == o.family && bytes == o.bytes; }
};

struct NetInterface {
  int index = 0;
  std::string name;
  bool up = false;
  bool running = false;
  bool loopback = false;
  bool wwan = false;  // a mobile broadband device
  std::vector<NetAddress> addresses;
};

// Route types and tables as the kernel numbers them.
struct NetRoute {
  NetAddress destination;  // its family is the route's
  int prefix = 0;
  bool hasGateway = false;
  int outputInterface = 0;
  uint8_t type = 1;      // 1 unicast, 2 local, 6 blackhole, 7 unreachable, 8 prohibit, ...
  uint32_t table = 254;  // 254 main, 255 local
  uint32_t metric = 0;
};

struct NetworkSnapshot {
  std::vector<NetInterface> interfaces;
  std::vector<NetRoute> routes;
  bool complete = false;  // both the interface list and the routing table were read

  const NetInterface* interfaceByIndex(int index) const;
};

// The machine's interfaces and routes now.
NetworkSnapshot probeNetwork();
// Routes from a buffer of netlink route messages (a dump's replies). Messages that are not routes, or are
// malformed, are skipped; `done` tells whether the dump's end was seen. At most kMaxRoutes are kept.
std::vector<NetRoute> parseRouteMessages(const uint8_t* data, std::size_t size, bool* done);
constexpr std::size_t kMaxRoutes = 4096;

// The flags for reaching `target` through the snapshot. The zero address asks about the internet connection
// (a default route), any other address about the route to it.
uint32_t reachabilityFlagsFor(const NetworkSnapshot& network, const NetAddress& target);
// The flags of the local network: reachable and direct while an interface other than loopback or a mobile
// broadband device is up, running and addressed (wired counts as Wi-Fi here).
uint32_t localNetworkFlags(const NetworkSnapshot& network);

class Reachability : public sg2d::SGObject {
 public:
  enum Type : int { kTypeAddress = -1, kTypeHostName = 0, kTypeLocalWiFi = 1, kTypeInternet = 2 };

  // Autoreleased; null when the reference cannot be made. A host name that is not a numeric address is
  // judged by the internet connection (no name lookup is made).
  static Reachability* reachabilityWithHostName(const char* name);
  static Reachability* reachabilityWithAddress(const sockaddr* address);
  static Reachability* reachabilityForInternetConnection();
  static Reachability* reachabilityForLocalWiFi();

  ~Reachability() override;

  bool startNotifier();
  void stopNotifier();
  int currentReachabilityStatus();
  static int localWiFiStatusForFlags(uint32_t flags);
  static int networkStatusForFlags(uint32_t flags);
  bool connectionRequired();
  int getType() const { return type_; }
  const NetAddress& getRef() const { return target_; }

  // The flags now; false when they cannot be read.
  bool getFlags(uint32_t* flags);
  // Where the flags come from: the live probe unless a test gives a source.
  using Source = NetworkSnapshot (*)();
  static void setSourceForTesting(Source source);

  // Drains the subscription (the notifier runs it every frame); posts the notification when the flags
  // changed. Answers whether it posted.
  bool pollNotifier();
  void update(float dt) override;

 private:
  Reachability(Type type, NetAddress target) : type_(type), target_(target) {}
  static Reachability* make(Type type, NetAddress target);

  Type type_;
  NetAddress target_;
  int socket_ = -1;
  bool scheduled_ = false;
  uint32_t lastFlags_ = 0;
  bool haveLastFlags_ = false;
};

// Watches the internet connection and the local network; one flag bit per route.
class InternetReachability : public sg2d::SGObject {
 public:
  static constexpr int kWiFiBit = 1;
  static constexpr int kWWANBit = 2;

  static InternetReachability* sharedInstance();
  // A fresh watcher, owned by the caller (tests).
  static InternetReachability* create();
  ~InternetReachability() override;

  void reachabilityChanged(sg2d::SGObject* notification);
  void updateWithReachability(Reachability* reachability);
  bool isReachable() const { return internetFlags_ != 0; }
  int getInternetFlags() const { return internetFlags_; }
  Reachability* getWWANReachability() const { return wwan_; }
  Reachability* getWifiReachability() const { return wifi_; }

 private:
  InternetReachability() = default;
  void init();

  int internetFlags_ = 0;
  Reachability* wwan_ = nullptr;
  Reachability* wifi_ = nullptr;
};
