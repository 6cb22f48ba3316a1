#include "picker_transport.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "sgLog.h"

namespace match {

namespace {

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

void GameKitDelegate::setAvailability(const std::string& bindAddress, uint16_t discoveryPort) {
  std::lock_guard<std::mutex> lock(mutex_);
  bindAddress_ = bindAddress;
  availablePort_ = discoveryPort;
}

void GameKitDelegate::sendQueryLocked() {
  if (pickerFd_ < 0) return;
  lastQueryMs_ = clock_->nowMs();
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(broadcastPort_);
  if (inet_pton(AF_INET, broadcastAddress_.c_str(), &to.sin_addr) == 1) {
    ::sendto(pickerFd_, kPickerQuery, sizeof kPickerQuery, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  }
}

void GameKitDelegate::showLobby() {
  std::string bindAddress;
  uint16_t port = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    bindAddress = bindAddress_;
    port = availablePort_;
  }
  // The picker asks for the session first: this side becomes available as it looks for others.
  std::string error;
  if (!hasSession() && !setupSession(bindAddress, port, &error)) {
    std::fprintf(stderr, "match: not available to nearby players: %s\n", error.c_str());
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    showMessage_ = false;
    nearby_.clear();
    if (pickerFd_ < 0) pickerFd_ = udpSocket("0.0.0.0", 0, true, nullptr);
    sendQueryLocked();
  }
  dialogs_->showPeerPicker(*this);
}

bool GameKitDelegate::isPicking() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return pickerFd_ >= 0;
}

std::vector<GameKitDelegate::NearbyPeer> GameKitDelegate::nearbyPeers() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return nearby_;
}

uint64_t GameKitDelegate::answersRefused() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return answersRefused_;
}

bool GameKitDelegate::connectToPeer(const NearbyPeer& peer, std::string* error) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    bool listed = false;
    for (const NearbyPeer& p : nearby_) listed = listed || (p.address == peer.address && p.port == peer.port);
    if (!listed) {
      if (error) *error = "not a player the picker lists";
      return false;
    }
    if (pickerFd_ >= 0) ::close(pickerFd_);
    pickerFd_ = -1;
    nearby_.clear();
  }
  return join(peer.address + ":" + std::to_string(peer.port), error);
}

void GameKitDelegate::pickerCancelled() {
  sg2d::sgLogDebug("multiplayer cancelled");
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
    if (got != sizeof kPickerQuery || std::memcmp(buf, kPickerQuery, 4) != 0 || state_ != State::kIdle) continue;
    // Queries can carry anyone's address as the sender: a flood of them gets a few answers a second,
    // not an answer each, so this side cannot be made to send a stream at someone else.
    const uint32_t now = clock_->nowMs();
    if (netplay::msBetween(answerWindowMs_, now) >= 1000 || answerWindowMs_ == 0) {
      answerWindowMs_ = now;
      answersInWindow_ = 0;
    }
    if (answersInWindow_ >= kMaxAnswersPerSecond) continue;
    ++answersInWindow_;
    // The TCP port the picker connects to.
    std::vector<uint8_t> answer;
    if (!encodePickerAnswer({listeningPortLocked(), name_}, answer)) continue;
    ::sendto(discoveryFd_, answer.data(), answer.size(), 0, reinterpret_cast<sockaddr*>(&from), n);
  }
}

// This side's own answer to its own query.
bool GameKitDelegate::isOwnAnswerLocked(const in_addr& from, uint16_t port) const {
  const uint16_t ours = listeningPortLocked();
  if (ours == 0 || port != ours) return false;
  if ((ntohl(from.s_addr) >> 24) == 127) return true;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return false;
  bool own = false;
  for (const ifaddrs* i = list; i != nullptr && !own; i = i->ifa_next) {
    if (i->ifa_addr != nullptr && i->ifa_addr->sa_family == AF_INET)
      own = reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr == from.s_addr;
  }
  freeifaddrs(list);
  return own;
}

void GameKitDelegate::readAnswersLocked() {
  if (pickerFd_ < 0) return;
  for (int i = 0; i < 64; ++i) {
    // One byte more than the longest answer, and the datagram's real size: a longer one is refused
    // rather than cut to fit.
    uint8_t buf[kMaxPickerAnswer + 1];
    sockaddr_in from{};
    socklen_t n = sizeof from;
    const ssize_t got =
        ::recvfrom(pickerFd_, buf, sizeof buf, MSG_TRUNC, reinterpret_cast<sockaddr*>(&from), &n);
    if (got < 0) return;
    PickerAnswer answer;
    std::string why;
    if (from.sin_family != AF_INET || static_cast<std::size_t>(got) > sizeof buf ||
        !decodePickerAnswer(buf, static_cast<std::size_t>(got), answer, &why)) {
      ++answersRefused_;
      continue;
    }
    if (isOwnAnswerLocked(from.sin_addr, answer.port)) continue;
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
    bool known = false;
    for (auto& p : nearby_) {
      if (p.address == text && p.port == answer.port) {
        known = true;
        p.name = answer.name;
      }
    }
    if (known) continue;
    if (nearby_.size() >= kMaxNearby) {
      ++answersRefused_;
      continue;
    }
    nearby_.push_back({answer.name, text, answer.port});
  }
}

void GameKitDelegate::poll() {
  bool wasBusy = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    answerQueriesLocked();
    readAnswersLocked();
    if (pickerFd_ >= 0 && netplay::msBetween(lastQueryMs_, clock_->nowMs()) >= static_cast<int32_t>(kQueryIntervalMs))
      sendQueryLocked();
    wasBusy = state_ != State::kIdle;
  }
  NewMultiGameCenter::poll();
  // A match that ended, or a pick that could not be joined, takes this side off the network unless
  // its picker is still open.
  bool leave = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    leave = wasBusy && state_ == State::kIdle && pickerFd_ < 0;
  }
  if (leave) teardownSession();
}

void GameKitDelegate::disconnect(bool sendQuit) {
  NewMultiGameCenter::disconnect(sendQuit);
  teardownSession();
}

void GameKitDelegate::onMatched(const Hello& peer, Actions& after) {
  sg2d::sgLogDebug("connected to %s", peer.name.c_str());
  // Either side's picker closes when a peer connected: whoever picked, or was picked.
  if (pickerFd_ >= 0) ::close(pickerFd_);
  pickerFd_ = -1;
  nearby_.clear();
  MatchDialogs* d = dialogs_;
  after.push_back([d] { d->dismissPeerPicker(); });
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
    // This transport leaves without a "quit"; the leaving side goes where the disconnect dialog's button would
    // have taken it.
    disconnect(false);
    sink_->leaveSession();
    exitMatchScreens();
    return;
  }
  // A refusal only tells why there is no match: the screen underneath stays.
  if (kind == AlertKind::kRefused) return;
  if (kind != AlertKind::kWait && buttonIndex == 0) {
    exitMatchScreens();
    return;
  }
  NewMultiGameCenter::alertAnswered(kind, buttonIndex);
}

}  // namespace match
