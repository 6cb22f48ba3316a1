#include "picker_transport.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace match {

namespace {

constexpr char kQuery[4] = {'c', 'v', 'q', '?'};
constexpr char kAnswer[4] = {'c', 'v', 'a', '!'};
constexpr std::size_t kMaxNearby = 32;

int udpSocket(const std::string& address, uint16_t port, bool broadcast, std::string* error) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    if (error) *error = std::string("udp socket: ") + std::strerror(errno);
    return -1;
  }
  const int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (broadcast) setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  if (inet_pton(AF_INET, address.c_str(), &a.sin_addr) != 1 ||
      ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    if (error) *error = "cannot bind " + address + ": " + std::strerror(errno);
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

GameKitDelegate::GameKitDelegate(MatchSessionSink* sink, MatchDialogs* dialogs, netplay::Clock* clock)
    : NewMultiGameCenter(sink, dialogs, clock) {}

GameKitDelegate::~GameKitDelegate() { teardownSession(); }

bool GameKitDelegate::setupSession(const std::string& bindAddress, uint16_t discoveryPort, std::string* error) {
  teardownSession();
  if (!host(bindAddress, 0, error)) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  // Broadcast queries reach only a socket bound to the wildcard address.
  discoveryFd_ = udpSocket("0.0.0.0", discoveryPort, false, error);
  return discoveryFd_ >= 0;
}

void GameKitDelegate::teardownSession() {
  stop();
  std::lock_guard<std::mutex> lock(mutex_);
  if (discoveryFd_ >= 0) ::close(discoveryFd_);
  if (pickerFd_ >= 0) ::close(pickerFd_);
  discoveryFd_ = pickerFd_ = -1;
  nearby_.clear();
}

uint16_t GameKitDelegate::discoveryPort() const {
  std::lock_guard<std::mutex> lock(mutex_);
  sockaddr_in a{};
  socklen_t n = sizeof a;
  if (discoveryFd_ < 0 || getsockname(discoveryFd_, reinterpret_cast<sockaddr*>(&a), &n) != 0) return 0;
  return ntohs(a.sin_port);
}

bool GameKitDelegate::hasSession() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return discoveryFd_ >= 0 || state_ != State::kIdle;
}

void GameKitDelegate::setBroadcastAddress(const std::string& address, uint16_t discoveryPort) {
  std::lock_guard<std::mutex> lock(mutex_);
  broadcastAddress_ = address;
  broadcastPort_ = discoveryPort;
}

void GameKitDelegate::showLobby() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    showMessage_ = false;
    nearby_.clear();
    if (pickerFd_ < 0) pickerFd_ = udpSocket("0.0.0.0", 0, true, nullptr);
    if (pickerFd_ >= 0) {
      sockaddr_in to{};
      to.sin_family = AF_INET;
      to.sin_port = htons(broadcastPort_);
      if (inet_pton(AF_INET, broadcastAddress_.c_str(), &to.sin_addr) == 1) {
        ::sendto(pickerFd_, kQuery, sizeof kQuery, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
      }
    }
  }
  dialogs_->showLobby();
}

std::vector<GameKitDelegate::NearbyPeer> GameKitDelegate::nearbyPeers() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return nearby_;
}

bool GameKitDelegate::connectToPeer(const NearbyPeer& peer, std::string* error) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (pickerFd_ >= 0) ::close(pickerFd_);
    pickerFd_ = -1;
  }
  return join(peer.address + ":" + std::to_string(peer.port), error);
}

void GameKitDelegate::pickerCancelled() {
  std::fprintf(stderr, "multiplayer cancelled\n");
  teardownSession();
  sink_->postLobbyError();
}

void GameKitDelegate::answerQueriesLocked() {
  if (discoveryFd_ < 0) return;
  for (int i = 0; i < 64; ++i) {
    uint8_t buf[64];
    sockaddr_in from{};
    socklen_t n = sizeof from;
    const ssize_t got = ::recvfrom(discoveryFd_, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &n);
    if (got < 0) return;
    // Only an exact query is answered, and only while nobody is connected.
    if (got != sizeof kQuery || std::memcmp(buf, kQuery, 4) != 0 || state_ != State::kIdle) continue;
    std::vector<uint8_t> answer(kAnswer, kAnswer + 4);
    // The TCP port the picker connects to.
    const uint16_t port = listeningPortLocked();
    answer.push_back(static_cast<uint8_t>(port));
    answer.push_back(static_cast<uint8_t>(port >> 8));
    answer.push_back(static_cast<uint8_t>(name_.size()));
    answer.insert(answer.end(), name_.begin(), name_.end());
    ::sendto(discoveryFd_, answer.data(), answer.size(), 0, reinterpret_cast<sockaddr*>(&from), n);
  }
}

void GameKitDelegate::readAnswersLocked() {
  if (pickerFd_ < 0) return;
  for (int i = 0; i < 64; ++i) {
    uint8_t buf[256];
    sockaddr_in from{};
    socklen_t n = sizeof from;
    const ssize_t got = ::recvfrom(pickerFd_, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &n);
    if (got < 0) return;
    const auto size = static_cast<std::size_t>(got);
    if (size < 8 || std::memcmp(buf, kAnswer, 4) != 0 || from.sin_family != AF_INET) continue;
    const uint16_t port = static_cast<uint16_t>(buf[4] | buf[5] << 8);
    const std::size_t nameLength = buf[6];
    if (port == 0 || size != 7 + nameLength) continue;
    const std::string name(reinterpret_cast<const char*>(buf + 7), nameLength);
    if (!isValidDisplayName(name)) continue;
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
    bool known = false;
    for (const auto& p : nearby_) known = known || (p.address == text && p.port == port);
    if (!known && nearby_.size() < kMaxNearby) nearby_.push_back({name, text, port});
  }
}

void GameKitDelegate::poll() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    answerQueriesLocked();
    readAnswersLocked();
  }
  NewMultiGameCenter::poll();
}

void GameKitDelegate::onMatched(const Hello& peer, Actions& after) {
  std::fprintf(stderr, "connected to %s\n", peer.name.c_str());
  const std::string peerName = peer.name;
  const uint32_t remoteId = peer.peerId, localId = peerId_;
  const bool hosted = hosting_;
  after.push_back([this, peerName, remoteId, localId, hosted] {
    sink_->startSession(peerName, remoteId, localId, hosted);
  });
}

void GameKitDelegate::alertAnswered(AlertKind kind, int buttonIndex) {
  if (kind == AlertKind::kWait && buttonIndex == 0) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      waiting_ = false;
    }
    // This transport leaves without a "quit".
    disconnect(false);
    sink_->endSession(true);
    return;
  }
  if (kind != AlertKind::kWait && buttonIndex == 0) {
    sink_->postExit();
    return;
  }
  NewMultiGameCenter::alertAnswered(kind, buttonIndex);
}

}  // namespace match
