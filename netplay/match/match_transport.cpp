/*
 * Runs a two-player match over TCP for framed messages and UDP for rollback datagrams. A host
 * listens and holds incoming clients as candidates until one sends a valid hello. A guest
 * connects, sends its own hello and waits for the host's. Hellos must agree on protocol version,
 * ROM set name and ROM digest. Once matched, TCP frames go to the session sink, and tagged
 * datagrams from the peer's announced UDP port are queued for fetchRollbackPackets. All state sits
 * behind one mutex; the locked paths collect follow-up calls in an Actions list that runs only
 * after unlocking.
 */
#include "match_transport.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/tcp.h>
#include <pwd.h>
#include <unistd.h>

#include <openssl/evp.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

#include <sys/poll.h>

#include "EmuEvents.h"
#include "GameManager.h"
#include "NetplaySession.h"
#include "peer_message.h"
#include "SGUserDefault.h"
#include "rom_path.h"
#include "settings_keys.h"
#include "sgLog.h"

namespace match {

namespace {

// The default sink when none is given: each call goes unchanged to the netplay session singleton.
class SessionManagerSink : public MatchSessionSink {
 public:
  void startSession(const std::string& peerName, uint32_t remoteId, uint32_t localId, bool localHosted) override {
    NetplaySession::getInstance()->startSession(peerName.c_str(), remoteId, localId, localHosted);
  }
  void endSession(bool showDialog) override { NetplaySession::getInstance()->endSession(showDialog); }
  void leaveSession() override { NetplaySession::getInstance()->leaveSession(); }
  void onLobbyMessage(const uint8_t* data, std::size_t length) override {
    NetplaySession::getInstance()->onLobbyMessage(data, length);
  }
  void postLobbyError() override { NetplaySession::getInstance()->postLobbyError(); }
  void postExit() override { NetplaySession::getInstance()->postExit(); }
};

// The default dialogs: the base MatchDialogs, whose methods below only log.
MatchDialogs& loggingDialogs() {
  static MatchDialogs d;
  return d;
}

bool setNonBlocking(int fd) {
  const int flags = fcntl(fd, F_GETFL, 0);
  return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

void closeFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Returns the port in host byte order, or 0 for families other than IPv4 and IPv6; setPort leaves
// those families untouched.
uint16_t portOf(const sockaddr_storage& a) {
  if (a.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in&>(a).sin_port);
  if (a.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6&>(a).sin6_port);
  return 0;
}

void setPort(sockaddr_storage& a, uint16_t port) {
  if (a.ss_family == AF_INET) reinterpret_cast<sockaddr_in&>(a).sin_port = htons(port);
  if (a.ss_family == AF_INET6) reinterpret_cast<sockaddr_in6&>(a).sin6_port = htons(port);
}

// Address and port must both match, and different families never match; this is why addresses are
// unmapped to plain IPv4 before they are stored or compared.
bool sameAddress(const sockaddr_storage& a, const sockaddr_storage& b) {
  if (a.ss_family != b.ss_family) return false;
  if (a.ss_family == AF_INET) {
    const auto& x = reinterpret_cast<const sockaddr_in&>(a);
    const auto& y = reinterpret_cast<const sockaddr_in&>(b);
    return x.sin_addr.s_addr == y.sin_addr.s_addr && x.sin_port == y.sin_port;
  }
  if (a.ss_family == AF_INET6) {
    const auto& x = reinterpret_cast<const sockaddr_in6&>(a);
    const auto& y = reinterpret_cast<const sockaddr_in6&>(b);
    return std::memcmp(&x.sin6_addr, &y.sin6_addr, sizeof x.sin6_addr) == 0 && x.sin6_port == y.sin6_port;
  }
  return false;
}

// Only the first getaddrinfo result is used. An empty host gives the wildcard address when
// passive, and the loopback address otherwise.
bool resolve(const std::string& host, uint16_t port, bool passive, sockaddr_storage& out, socklen_t& length,
             std::string* error) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV | (passive ? AI_PASSIVE : 0);
  addrinfo* list = nullptr;
  const std::string service = std::to_string(port);
  const int rc = getaddrinfo(host.empty() ? nullptr : host.c_str(), service.c_str(), &hints, &list);
  if (rc != 0 || !list) {
    if (error) *error = "cannot resolve \"" + host + "\": " + gai_strerror(rc);
    return false;
  }
  std::memcpy(&out, list->ai_addr, list->ai_addrlen);
  length = list->ai_addrlen;
  freeaddrinfo(list);
  return true;
}

// An IPv4 peer of a dual-stack socket shows as ::ffff:a.b.c.d: kept as plain IPv4, so that both
// channels name one peer alike whichever socket saw it.
void unmap(sockaddr_storage& a, socklen_t& length) {
  if (a.ss_family != AF_INET6) return;
  const auto& six = reinterpret_cast<const sockaddr_in6&>(a);
  if (!IN6_IS_ADDR_V4MAPPED(&six.sin6_addr)) return;
  sockaddr_in four{};
  four.sin_family = AF_INET;
  four.sin_port = six.sin6_port;
  // The embedded IPv4 address is the last 4 of the 16 address bytes.
  std::memcpy(&four.sin_addr, six.sin6_addr.s6_addr + 12, 4);
  a = sockaddr_storage{};
  std::memcpy(&a, &four, sizeof four);
  length = sizeof four;
}

// The datagram socket of a connection: on the local address the connection itself uses, so that
// the peer reaches it over the family and address it joined by and hears it from there.
int openUdp(const sockaddr_storage& local, std::string* error) {
  const int fd = ::socket(local.ss_family, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    if (error) *error = std::string("udp socket: ") + std::strerror(errno);
    return -1;
  }
  sockaddr_storage bindTo = local;
  // Port 0 lets the kernel pick a free port; sendHelloLocked reads it back with localPort and
  // announces it in the hello.
  setPort(bindTo, 0);
  const socklen_t length = local.ss_family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&bindTo), length) != 0) {
    if (error) *error = std::string("udp bind: ") + std::strerror(errno);
    ::close(fd);
    return -1;
  }
  return fd;
}

// A listening socket on addr; -1 with errno kept. dualStack takes IPv4 clients on an IPv6 socket too.
int listenOn(const sockaddr_storage& addr, socklen_t length, bool dualStack, int backlog) {
  const int fd = ::socket(addr.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  // SO_REUSEADDR lets a new listener bind a port that an earlier connection still holds in
  // TIME_WAIT. Turning IPV6_V6ONLY off lets the IPv6 socket accept IPv4 clients.
  const int one = 1, zero = 0;
  if (setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0 ||
      (dualStack && setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &zero, sizeof zero) != 0) ||
      ::bind(fd, reinterpret_cast<const sockaddr*>(&addr), length) != 0 || ::listen(fd, backlog) != 0) {
    // close may overwrite errno, and callers report strerror(errno), so it is restored.
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return -1;
  }
  return fd;
}

// Every address of this machine, both families on one socket; IPv4 alone where the kernel has no IPv6.
int listenAnywhere(uint16_t port, int backlog) {
  sockaddr_in6 six{};
  six.sin6_family = AF_INET6;
  six.sin6_addr = in6addr_any;
  six.sin6_port = htons(port);
  sockaddr_storage addr{};
  std::memcpy(&addr, &six, sizeof six);
  const int fd = listenOn(addr, sizeof six, true, backlog);
  // Only errors that mean IPv6 is unavailable fall back to IPv4; other failures, such as a port
  // already in use, return -1 at once.
  if (fd >= 0 || (errno != EAFNOSUPPORT && errno != EPROTONOSUPPORT && errno != EADDRNOTAVAIL &&
                  errno != ENOPROTOOPT))
    return fd;
  std::fprintf(stderr, "match: no IPv6 here (%s); hosting on IPv4 only\n", std::strerror(errno));
  sockaddr_in four{};
  four.sin_family = AF_INET;
  four.sin_addr.s_addr = htonl(INADDR_ANY);
  four.sin_port = htons(port);
  addr = sockaddr_storage{};
  std::memcpy(&addr, &four, sizeof four);
  return listenOn(addr, sizeof four, false, backlog);
}

// Where a waiting client comes from: an IPv4 address, or an IPv6 /64 (one subscriber's network).
std::array<uint8_t, 9> sourceOf(const sockaddr_storage& a) {
  // The leading family tag keeps an IPv4 address from equalling an IPv6 prefix with the same
  // bytes; the unused bytes stay zero.
  std::array<uint8_t, 9> key{};
  if (a.ss_family == AF_INET) {
    key[0] = 4;
    std::memcpy(key.data() + 1, &reinterpret_cast<const sockaddr_in&>(a).sin_addr, 4);
  } else if (a.ss_family == AF_INET6) {
    key[0] = 6;
    std::memcpy(key.data() + 1, reinterpret_cast<const sockaddr_in6&>(a).sin6_addr.s6_addr, 8);
  }
  return key;
}

// Any kind other than version and ROM set becomes a ROM-image refusal.
Refusal refusalOf(MatchFailure::Kind kind) {
  if (kind == MatchFailure::Kind::kVersion) return Refusal::kVersion;
  return kind == MatchFailure::Kind::kRomSet ? Refusal::kRomSet : Refusal::kRomImages;
}

// The refusal in place of the hello, then a close that lets it arrive: bytes left unread at close
// would reset the connection and could take the refusal with them.
void refuseClient(int fd, Refusal reason) {
  // The candidate socket is non-blocking, so the read loop below stops as soon as nothing is
  // waiting. It reads at most 64 chunks of 512 bytes before the close.
  std::vector<uint8_t> payload, frame;
  encodeRefusal(reason, payload);
  appendFrame(payload.data(), payload.size(), frame);
  (void)::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL);
  ::shutdown(fd, SHUT_WR);
  char unread[512];
  for (int i = 0; i < 64 && ::recv(fd, unread, sizeof unread, 0) > 0; ++i) {
  }
  ::close(fd);
}

uint16_t localPort(int fd) {
  sockaddr_storage a{};
  socklen_t n = sizeof a;
  // A closed descriptor or a failed getsockname gives 0.
  if (fd < 0 || getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n) != 0) return 0;
  return portOf(a);
}

// The 4 tag bytes plus the largest netplay message. It caps both sent datagrams and those accepted
// on receipt.
constexpr std::size_t kMaxRollDatagram = 4 + netplay::kMaxMessageSize;

}  // namespace

MatchSessionSink& netplaySessionSink() {
  static SessionManagerSink sink;
  return sink;
}

void MatchDialogs::showLobby() { sg2d::sgLogDebug("match: lobby requested (host or join by address:port)"); }

void MatchDialogs::showPeerPicker(GameKitDelegate&) { sg2d::sgLogDebug("match: nearby-peer picker requested"); }

void MatchDialogs::dismissPeerPicker() { sg2d::sgLogDebug("match: nearby-peer picker closed"); }

void MatchDialogs::showAlert(AlertKind kind, const std::string& title, const std::string& message,
                             const std::string& button) {
  // The wait for the other side is the match's ordinary course; a disconnection or a refusal is news.
  if (kind != AlertKind::kWait)
    std::fprintf(stderr, "match: alert [%s] %s (%s)\n", title.c_str(), message.c_str(), button.c_str());
  else
    sg2d::sgLogDebug("match: alert [%s] %s (%s)", title.c_str(), message.c_str(), button.c_str());
}

void MatchDialogs::matchFailed(const MatchFailure& failure) {
  // When failure.mismatch() holds, the text is shown in an alert; any other failure goes only to
  // stderr.
  if (failure.mismatch()) {
    showAlert(AlertKind::kRefused, "game_name", failure.text, "Ok");
  } else {
    std::fprintf(stderr, "match: no match: %s\n", failure.text.c_str());
  }
}

void MatchDialogs::dismissAlert(AlertKind) { sg2d::sgLogDebug("match: alert dismissed"); }

void MatchDialogs::showMainMenu() { sg2d::sgLogDebug("match: back to the main menu"); }

// Feeds SHA-256 the eleven bundle files of the ROM set in a fixed order. Each file is preceded by
// a header line with its name and its byte count, or "absent" when it cannot be opened. As a
// result, a missing file and an empty one give different digests.
std::array<uint8_t, kDigestBytes> romSetDigest(const std::string& romSet) {
  static const char* const kParts[] = {"bios_m68k", "bios_m68k_jap", "bios_sfix", "zoom_table", "game_m68k", "game_z80",
                                       "game_sfix", "tiles",         "adpcm",     "spr_usage",  "gfix_usage"};
  std::array<uint8_t, kDigestBytes> out{};
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  if (!ctx) return out;
  EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr);
  for (const char* part : kParts) {
    const std::string file = romSet + "_" + part;
    char* path = getBundleRomPath(file.c_str());
    // A null path opens "", which fails, so that file is hashed as absent.
    std::ifstream in(path ? path : "", std::ios::binary);
    std::free(path);
    std::vector<char> bytes;
    if (in) bytes.assign(std::istreambuf_iterator<char>(in), {});
    const std::string header = file + ":" + (in ? std::to_string(bytes.size()) : std::string("absent")) + "\n";
    EVP_DigestUpdate(ctx, header.data(), header.size());
    if (!bytes.empty()) EVP_DigestUpdate(ctx, bytes.data(), bytes.size());
  }
  unsigned int n = 0;
  EVP_DigestFinal_ex(ctx, out.data(), &n);
  EVP_MD_CTX_free(ctx);
  return out;
}

std::string defaultDisplayName() {
  std::string name;
  // The login name comes first and $USER second. Either way, the result passes through
  // boundedDisplayName, even when both are empty.
  if (const passwd* pw = getpwuid(getuid())) name = pw->pw_name ? pw->pw_name : "";
  if (name.empty()) {
    if (const char* user = std::getenv("USER")) name = user;
  }
  return boundedDisplayName(name);
}

NewMultiGameCenter* NewMultiGameCenter::sharedInstance() {
  static NewMultiGameCenter instance;
  return &instance;
}

// Null arguments take the defaults: the session sink, the logging dialogs and the steady clock.
NewMultiGameCenter::NewMultiGameCenter(MatchSessionSink* sink, MatchDialogs* dialogs, netplay::Clock* clock)
    : sink_(sink ? sink : &netplaySessionSink()),
      dialogs_(dialogs ? dialogs : &loggingDialogs()),
      clock_(clock ? clock : &netplay::SteadyClock::instance()),
      name_(defaultDisplayName()),
      romSet_("corvane") {
  std::random_device rd;
  // Only the low 31 bits are kept and bit 0 is set, so the id is odd, nonzero and below 2^31.
  peerId_ = (static_cast<uint32_t>(rd()) & 0x7FFFFFFF) | 1;
  fetchBuffer_.reserve(kFetchLimit);
}

NewMultiGameCenter::~NewMultiGameCenter() { stop(); }

void NewMultiGameCenter::setDialogs(MatchDialogs* dialogs) { dialogs_ = dialogs ? dialogs : &loggingDialogs(); }

void NewMultiGameCenter::setDisplayName(const std::string& name) {
  std::lock_guard<std::mutex> lock(mutex_);
  name_ = boundedDisplayName(name);
}

std::string NewMultiGameCenter::displayName() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return name_;
}

// Once a digest is given, every later host or join uses it instead of hashing the bundle files.
void NewMultiGameCenter::setRomSet(const std::string& name, const std::array<uint8_t, kDigestBytes>& digest) {
  std::lock_guard<std::mutex> lock(mutex_);
  romSet_ = name;
  digest_ = digest;
  digestGiven_ = true;
}

void NewMultiGameCenter::setImpairment(const Impairment& impairment) {
  std::lock_guard<std::mutex> lock(mutex_);
  impairment_ = impairment;
  // Reseeding with the impairment's seed makes the loss, duplicate and delay draws repeat for the
  // same settings.
  rng_.seed(impairment.seed);
}

// Host and join both start from no sockets and the digest of the ROM set in use.
void NewMultiGameCenter::resetForNewMatchLocked() {
  // The digest is recomputed on each host or join, unless setRomSet supplied one.
  if (!digestGiven_) digest_ = romSetDigest(romSet_);
  endMatchLocked(false);
}

void NewMultiGameCenter::endMatchLocked(bool sendQuit) {
  closeConnectionLocked(sendQuit);
  closeCandidatesLocked();
  closeFd(listenFd_);
  hosting_ = false;
}

bool NewMultiGameCenter::host(const std::string& bindAddress, uint16_t port, std::string* error) {
  std::lock_guard<std::mutex> lock(mutex_);
  resetForNewMatchLocked();
  // An empty address listens on every address of the machine. Otherwise the first resolved address
  // is used, without the dual-stack option.
  if (bindAddress.empty()) {
    listenFd_ = listenAnywhere(port, kListenBacklog);
  } else {
    sockaddr_storage addr{};
    socklen_t length = 0;
    if (!resolve(bindAddress, port, true, addr, length, error)) return false;
    listenFd_ = listenOn(addr, length, false, kListenBacklog);
  }
  if (listenFd_ < 0) {
    if (error) *error = std::string("cannot listen: ") + std::strerror(errno);
    return false;
  }
  hosting_ = true;
  // Clients are accepted and read later, in poll.
  state_ = State::kIdle;
  return true;
}

uint16_t NewMultiGameCenter::listeningPort() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return listeningPortLocked();
}

uint16_t NewMultiGameCenter::listeningPortLocked() const { return localPort(listenFd_); }

uint16_t NewMultiGameCenter::udpPort() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return localPort(udpFd_);
}

bool NewMultiGameCenter::join(const std::string& addressPort, std::string* error) {
  std::string hostName;
  uint16_t port = 0;
  // The address is checked before taking the lock, so a malformed string fails without ending a
  // running match; a resolve failure below comes after the reset.
  if (!splitAddress(addressPort, hostName, port)) {
    if (error) *error = "not an address:port: \"" + addressPort + "\"";
    return false;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  resetForNewMatchLocked();
  sockaddr_storage addr{};
  socklen_t length = 0;
  if (!resolve(hostName, port, false, addr, length, error)) return false;
  tcpFd_ = ::socket(addr.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (tcpFd_ < 0 || !setNonBlocking(tcpFd_)) {
    if (error) *error = std::string("tcp socket: ") + std::strerror(errno);
    closeFd(tcpFd_);
    return false;
  }
  const int one = 1;
  // TCP_NODELAY sends small frames at once instead of holding them back to coalesce.
  setsockopt(tcpFd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  // A non-blocking connect usually returns EINPROGRESS. Its completion is checked in readTcpLocked
  // by polling for writability and reading SO_ERROR.
  if (::connect(tcpFd_, reinterpret_cast<sockaddr*>(&addr), length) != 0 && errno != EINPROGRESS) {
    if (error) *error = std::string("cannot connect: ") + std::strerror(errno);
    closeFd(tcpFd_);
    return false;
  }
  hosting_ = false;
  state_ = State::kConnecting;
  // One deadline covers the connect and the hello; poll times out either with kTimedOut.
  helloDeadline_ = clock_->nowMs() + kHelloTimeoutMs;
  return true;
}

void NewMultiGameCenter::stop() {
  std::lock_guard<std::mutex> lock(mutex_);
  endMatchLocked(false);
}

bool NewMultiGameCenter::isMatched() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return state_ == State::kMatched;
}

bool NewMultiGameCenter::isConnected() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return tcpFd_ >= 0;
}

bool NewMultiGameCenter::isHostingOrConnected() const {
  std::lock_guard<std::mutex> lock(mutex_);
  // True while any socket is open, including a listener that has no client yet.
  return listenFd_ >= 0 || tcpFd_ >= 0 || udpFd_ >= 0;
}

NewMultiGameCenter::Stats NewMultiGameCenter::stats() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return stats_;
}

std::size_t NewMultiGameCenter::queuedBytes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  // Bytes the queued datagrams will take in the next fetch: 2 length bytes each, plus the payload.
  return receivedRecordBytes_;
}

void NewMultiGameCenter::initListener() {
  sg2d::sgLogDebug("**initListener:(id)object");
  std::function<bool()> authenticated;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    authenticated = authenticated_;
  }
  // The authentication callback runs without the lock held; without a callback, or when it returns
  // false, nothing registers.
  if (!authenticated || !authenticated()) return;
  // Registering opens nothing on the network: invitations have no service here.
  sg2d::sgLogDebug("**registerListener:self]");
  std::lock_guard<std::mutex> lock(mutex_);
  listening_ = true;
}

void NewMultiGameCenter::setPlayerAuthenticated(std::function<bool()> authenticated) {
  std::lock_guard<std::mutex> lock(mutex_);
  authenticated_ = std::move(authenticated);
}

bool NewMultiGameCenter::isListening() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return listening_;
}

void NewMultiGameCenter::invitationAccepted(const char* how, const std::string& inviter) {
  const std::string who = boundedDisplayName(inviter);
  // The lambda runs later on the UI thread, so it keeps how only as a pointer; both callers pass
  // string literals.
  postToUiThread([this, how, who] {
    sg2d::sgLogDebug("**%s %s", how, who.c_str());
    // Both checks are made when the lambda runs, not when the invitation arrives.
    if (!isListening()) return;
    // Not before the player has come through the start screen.
    if (!sg2d::SGUserDefault::sharedUserDefault()->getBoolForKey(settings::kArrivedInTTS.name, false)) return;
    GameManager::getInstance()->requestPause();
    // The match-maker screen for the invitation, whichever picker this transport shows itself.
    NewMultiGameCenter::showLobby();
  });
}

void NewMultiGameCenter::playerDidAccept(const std::string& inviter) { invitationAccepted("player:didAccept:", inviter); }

void NewMultiGameCenter::playerDidAcceptInvite(const std::string& inviter) {
  invitationAccepted("player:didAcceptInvite:", inviter);
}

void NewMultiGameCenter::playerDidRequestMatchWithRecipients(const std::vector<std::string>& recipients) {
  const std::size_t count = recipients.size();
  postToUiThread([this, count] {
    sg2d::sgLogDebug("**player:didRequestMatchWithRecipients: %zu", count);
    if (!isListening()) return;
    NewMultiGameCenter::showLobby();
  });
}

void NewMultiGameCenter::showLobby() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // showMessage_ blocks showWaitDialog until this point, once a custom disconnect message has
    // been shown.
    showMessage_ = false;
  }
  sg2d::sgLogDebug("**showLobby");
  dialogs_->showLobby();
}

// ---- Connection --------------------------------------------------------------------------------

bool NewMultiGameCenter::sendHelloLocked() {
  // The UDP socket opens with this side's first hello, bound to the TCP connection's local
  // address. A host reaches this only after a candidate's valid hello.
  if (udpFd_ < 0) {
    sockaddr_storage local{};
    socklen_t n = sizeof local;
    std::string error;
    if (getsockname(tcpFd_, reinterpret_cast<sockaddr*>(&local), &n) != 0) return false;
    // On a dual-stack connection the local address is IPv4-mapped; unmapping it gives an IPv4 UDP
    // socket that matches how the peer joined.
    unmap(local, n);
    udpFd_ = openUdp(local, &error);
    if (udpFd_ < 0) {
      std::fprintf(stderr, "match: %s\n", error.c_str());
      return false;
    }
  }
  Hello hello;
  hello.udpPort = localPort(udpFd_);
  hello.peerId = peerId_;
  hello.name = name_;
  hello.romSet = romSet_;
  hello.digest = digest_;
  std::vector<uint8_t> payload;
  if (!encodeHello(hello, payload)) return false;
  // The hello waits in outgoing_. Whatever the socket cannot take now is sent by later flushes.
  appendFrame(payload.data(), payload.size(), outgoing_);
  flushOutgoingLocked();
  return true;
}

void NewMultiGameCenter::closeConnectionLocked(bool sendQuit) {
  // A quit frame goes only to a matched peer, and only as far as one flush gets it out before the
  // shutdown.
  if (tcpFd_ >= 0 && sendQuit && state_ == State::kMatched) {
    appendFrame(reinterpret_cast<const uint8_t*>(kQuit), 4, outgoing_);
    flushOutgoingLocked();
  }
  // SHUT_WR first ends the stream in order, so bytes already flushed reach the peer ahead of the
  // close.
  if (tcpFd_ >= 0) {
    ::shutdown(tcpFd_, SHUT_WR);
    closeFd(tcpFd_);
  }
  closeFd(udpFd_);
  state_ = State::kIdle;
  matchStarted_ = false;
  // Every buffer tied to this peer is reset, so nothing carries into the next match; the listener
  // and hosting_ are left to endMatchLocked.
  reader_ = FrameReader();
  outgoing_.clear();
  received_.clear();
  receivedRecordBytes_ = 0;
  delayed_.clear();
  peerUdpLength_ = 0;
}

// The listener is open only while a host waits for its one match (the match's start and its end close
// it): whoever it hands over is a candidate.
void NewMultiGameCenter::acceptLocked() {
  if (listenFd_ < 0) return;
  // At most kMaxAcceptsPerPoll connections are taken per call; the rest stay in the backlog until
  // the next poll.
  for (std::size_t i = 0; i < kMaxAcceptsPerPoll; ++i) {
    sockaddr_storage from{};
    socklen_t n = sizeof from;
    const int fd = ::accept4(listenFd_, reinterpret_cast<sockaddr*>(&from), &n, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) return;
    unmap(from, n);
    // Clients wait side by side for their hello: one that says nothing holds no slot the real
    // guest needs. A source holds a few places, and a newcomer from it takes the place of its
    // oldest: a flood from one address pushes out only its own. When all places are taken, the
    // source holding the most gives one up.
    Candidate c;
    c.source = sourceOf(from);
    std::size_t same = 0;
    for (const Candidate& w : candidates_) same += w.source == c.source;
    // When the source is at its limit, its oldest place goes and the newcomer still joins, so a
    // source never holds more than kMaxCandidatesPerSource.
    if (same >= kMaxCandidatesPerSource) {
      dropOldestCandidateLocked(c.source);
    } else if (candidates_.size() >= kMaxCandidates) {
      std::map<Source, std::size_t> held;
      std::size_t most = 0;
      // held counts the places of each source, and most tracks the largest count. The first
      // candidate in the list from a source with that count names the source that loses its oldest
      // place.
      for (const Candidate& w : candidates_) most = std::max(most, ++held[w.source]);
      for (const Candidate& w : candidates_) {
        if (held[w.source] != most) continue;
        dropOldestCandidateLocked(w.source);
        break;
      }
    }
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    c.fd = fd;
    // Each candidate gets its own hello deadline from the moment it is accepted.
    c.deadline = clock_->nowMs() + kHelloTimeoutMs;
    candidates_.push_back(std::move(c));
  }
}

void NewMultiGameCenter::dropOldestCandidateLocked(const Source& source) {
  for (auto it = candidates_.begin(); it != candidates_.end(); ++it) {
    if (it->source != source) continue;
    ::close(it->fd);
    candidates_.erase(it);
    ++stats_.clientsRefused;
    return;
  }
}

void NewMultiGameCenter::closeCandidatesLocked() {
  for (Candidate& c : candidates_) ::close(c.fd);
  candidates_.clear();
}

void NewMultiGameCenter::readCandidatesLocked(Actions& after) {
  const uint32_t now = clock_->nowMs();
  // Candidates are read only while no connection is chosen. The loop stops once one becomes
  // tcpFd_; a candidate whose setup fails closes tcpFd_ again and lets reading go on.
  for (std::size_t i = 0; i < candidates_.size() && tcpFd_ < 0;) {
    Candidate& c = candidates_[i];
    uint8_t chunk[4096];
    std::vector<uint8_t> frame;
    bool drop = false;
    bool framed = false;
    // The hello fits one frame: read no further than that before deciding.
    while (!framed && !drop) {
      const ssize_t got = ::recv(c.fd, chunk, sizeof chunk, 0);
      // A closed stream or a hard error drops the candidate; EAGAIN, EWOULDBLOCK and EINTR only
      // end this round of reading.
      if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
        drop = true;
        break;
      }
      if (got < 0) break;
      c.reader.feed(chunk, static_cast<std::size_t>(got));
      const FrameReader::Result r = c.reader.next(frame);
      if (r == FrameReader::Result::kBad) {
        ++stats_.framesRefused;
        drop = true;
      } else if (r == FrameReader::Result::kFrame) {
        framed = true;
      }
    }
    Hello peer;
    std::string why;
    if (framed && !decodeHello(frame.data(), frame.size(), peer, &why)) {
      std::fprintf(stderr, "match: bad hello (%s); connection closed\n", why.c_str());
      ++stats_.framesRefused;
      drop = true;
    }
    // The timeout applies only to a candidate still without a complete frame; msBetween keeps the
    // comparison right across the 32-bit wrap.
    if (!drop && !framed && netplay::msBetween(c.deadline, now) > 0) {
      std::fprintf(stderr, "match: no hello in time; connection closed\n");
      drop = true;
    }
    if (drop) {
      ::shutdown(c.fd, SHUT_RDWR);
      ::close(c.fd);
      candidates_.erase(candidates_.begin() + static_cast<std::ptrdiff_t>(i));
      ++stats_.clientsRefused;
      continue;
    }
    if (!framed) {
      ++i;
      continue;
    }
    MatchFailure failure;
    if (mismatchLocked(peer, failure)) {
      // A player this side will not match hears only that, and why: nothing of the host.
      std::fprintf(stderr, "match: refused %s: %s\n", peer.name.c_str(), failure.text.c_str());
      refuseClient(c.fd, refusalOf(failure.kind));
      candidates_.erase(candidates_.begin() + static_cast<std::ptrdiff_t>(i));
      ++stats_.clientsRefused;
      failure.hostWaitsOn = true;
      MatchDialogs* d = dialogs_;
      // matchFailed runs after the lock is released, through the dialogs pointer captured here.
      after.push_back([d, failure] { d->matchFailed(failure); });
      continue;
    }
    // A valid hello: this client is the one spoken to. What it sent after the hello stays queued.
    tcpFd_ = c.fd;
    // The reader moves with its buffer, so bytes that followed the hello are read by
    // drainFramesLocked below.
    reader_ = std::move(c.reader);
    candidates_.erase(candidates_.begin() + static_cast<std::ptrdiff_t>(i));
    state_ = State::kHello;
    // The host answers with its own hello only after the guest's hello has passed the mismatch
    // check.
    if (!sendHelloLocked()) {
      closeConnectionLocked(false);
      ++stats_.clientsRefused;
      continue;
    }
    takeHelloLocked(peer, after);
    if (state_ == State::kMatched) {
      // The first valid hello wins the match: the others are closed, and nobody else is heard.
      stats_.clientsRefused += candidates_.size();
      closeCandidatesLocked();
      // Frames that arrived behind the hello are handled now, not on the next poll.
      drainFramesLocked(after);
    }
  }
}

void NewMultiGameCenter::peerLostLocked(Actions& after, MatchFailure::Kind why) {
  const State was = state_;
  const bool hostingBefore = hosting_;
  // A host that has not matched yet listens on; anything else is over.
  if (was == State::kMatched || !hosting_) {
    endMatchLocked(false);
  } else {
    closeConnectionLocked(false);
  }
  // endSession(true) runs after unlocking; only a matched peer's loss ends the session.
  if (was == State::kMatched) {
    sg2d::sgLogDebug("**didChangeState");
    hideWaitLocked(after);
    after.push_back([this] { sink_->endSession(true); });
  } else if (!hostingBefore) {
    // The guest's join failed: the reason to the screen, then back to the lobby.
    MatchFailure failure;
    failure.kind = why;
    // Any kind other than unreachable or timed out reads as a closed connection.
    failure.text = why == MatchFailure::Kind::kUnreachable ? "the host cannot be reached"
                   : why == MatchFailure::Kind::kTimedOut  ? "the host did not answer in time"
                                                           : "the host closed the connection";
    MatchDialogs* d = dialogs_;
    after.push_back([d, failure] { d->matchFailed(failure); });
    after.push_back([this] { sink_->postLobbyError(); });
  }
}

void NewMultiGameCenter::readTcpLocked(Actions& after) {
  if (tcpFd_ < 0) return;
  if (state_ == State::kConnecting) {
    int err = 0;
    socklen_t n = sizeof err;
    // A zero-timeout poll only asks whether the connect has finished. Writability means it has,
    // and SO_ERROR then tells whether it failed.
    pollfd p{tcpFd_, POLLOUT, 0};
    if (::poll(&p, 1, 0) <= 0) return;
    if (getsockopt(tcpFd_, SOL_SOCKET, SO_ERROR, &err, &n) != 0 || err != 0) {
      std::fprintf(stderr, "match: cannot connect: %s\n", std::strerror(err));
      peerLostLocked(after, MatchFailure::Kind::kUnreachable);
      return;
    }
    state_ = State::kHello;
    // The deadline restarts here, so the hello exchange gets its full time after a slow connect.
    helloDeadline_ = clock_->nowMs() + kHelloTimeoutMs;
    if (!sendHelloLocked()) {
      peerLostLocked(after, MatchFailure::Kind::kUnreachable);
      return;
    }
  }
  // Output that was queued before the connection was ready goes out before reading.
  flushOutgoingLocked();
  uint8_t chunk[4096];
  // Each poll spends at most 64 reads of up to 4096 bytes here, and stops early once the
  // connection closes.
  for (int rounds = 0; rounds < 64 && tcpFd_ >= 0; ++rounds) {
    const ssize_t got = ::recv(tcpFd_, chunk, sizeof chunk, 0);
    if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
      peerLostLocked(after);
      return;
    }
    if (got < 0) break;
    reader_.feed(chunk, static_cast<std::size_t>(got));
    drainFramesLocked(after);
  }
}

void NewMultiGameCenter::drainFramesLocked(Actions& after) {
  std::vector<uint8_t> frame;
  while (tcpFd_ >= 0) {
    const FrameReader::Result r = reader_.next(frame);
    if (r == FrameReader::Result::kNeedMore) return;
    if (r == FrameReader::Result::kBad) {
      std::fprintf(stderr, "match: the peer sent a bad frame length; connection closed\n");
      ++stats_.framesRefused;
      peerLostLocked(after);
      return;
    }
    handleFrameLocked(frame, after);
  }
}

void NewMultiGameCenter::onMatched(const Hello& peer, Actions& after) {
  // Both sides hash both names, so each side's local id is the other side's remote id.
  const uint32_t remoteId = nameHash(peer.name);
  const uint32_t localId = nameHash(name_);
  sg2d::sgLogDebug("**gamePlayerID player1 ID: %s    player 2 ID:%s", name_.c_str(), peer.name.c_str());
  sg2d::sgLogDebug("**player1 IDInt: %x    player 2 IDInt:%x", localId, remoteId);
  const std::string peerName = peer.name;
  const bool hosted = hosting_;
  after.push_back([this, peerName, remoteId, localId, hosted] {
    sink_->startSession(peerName, remoteId, localId, hosted);
  });
}

bool NewMultiGameCenter::mismatchLocked(const Hello& peer, MatchFailure& failure) const {
  std::string& text = failure.text;
  // The checks run in a fixed order: version, then ROM set name, then digest. Only the first
  // difference is reported.
  if (peer.version != kProtocolVersion) {
    failure.kind = MatchFailure::Kind::kVersion;
    text = "The other player runs another version of the game.";
  } else if (peer.romSet != romSet_) {
    failure.kind = MatchFailure::Kind::kRomSet;
    text = "The other player runs another ROM set (\"" + peer.romSet + "\").";
  } else if (peer.digest != digest_) {
    failure.kind = MatchFailure::Kind::kRomImages;
    text = "The other player's ROM images of \"" + peer.romSet + "\" differ from these.";
  } else {
    return false;
  }
  return true;
}

void NewMultiGameCenter::takeHelloLocked(const Hello& peer, Actions& after) {
  MatchFailure failure;
  // This path is for a guest whose host answered with its hello despite differing.
  if (mismatchLocked(peer, failure)) {
    // The guest's side of a host that answered with its hello all the same.
    std::fprintf(stderr, "match: refused %s: %s\n", peer.name.c_str(), failure.text.c_str());
    endMatchLocked(false);
    MatchDialogs* d = dialogs_;
    after.push_back([d, failure] { d->matchFailed(failure); });
    after.push_back([this] { sink_->postLobbyError(); });
    return;
  }
  // Datagrams count only from the peer's own address and announced port.
  sockaddr_storage tcpPeer{};
  socklen_t n = sizeof tcpPeer;
  if (getpeername(tcpFd_, reinterpret_cast<sockaddr*>(&tcpPeer), &n) != 0) {
    peerLostLocked(after);
    return;
  }
  unmap(tcpPeer, n);
  // Example: a peer connected over TCP from some address that announced UDP port p is heard only
  // at that same address with port p.
  peerUdp_ = tcpPeer;
  setPort(peerUdp_, peer.udpPort);
  peerUdpLength_ = n;
  peerHello_ = peer;
  state_ = State::kMatched;
  received_.clear();
  receivedRecordBytes_ = 0;
  // matchStarted_ stays set until closeConnectionLocked, so onMatched runs once per connection and
  // the listener closes at that point.
  if (!matchStarted_) {
    matchStarted_ = true;
    // A host takes one match: nobody else connects once it begins.
    closeFd(listenFd_);
    sg2d::sgLogDebug("**didFindMatch");
    onMatched(peer, after);
  }
}

void NewMultiGameCenter::handleFrameLocked(const std::vector<uint8_t>& frame, Actions& after) {
  if (state_ == State::kHello) {
    Refusal refusal;
    // Only a guest decodes a refusal; a host treats every frame it gets in this state as a hello.
    if (!hosting_ && decodeRefusal(frame.data(), frame.size(), refusal)) {
      refusedByHostLocked(refusal, after);
      return;
    }
    Hello peer;
    std::string why;
    if (!decodeHello(frame.data(), frame.size(), peer, &why)) {
      std::fprintf(stderr, "match: bad hello (%s); connection closed\n", why.c_str());
      ++stats_.framesRefused;
      peerLostLocked(after);
      return;
    }
    takeHelloLocked(peer, after);
    return;
  }
  if (state_ != State::kMatched) return;
  // A quit from the peer ends the match with no disconnect dialog; compare endSession(true) in
  // peerLostLocked.
  if (frame.size() == 4 && std::memcmp(frame.data(), kQuit, 4) == 0) {
    endMatchLocked(false);
    hideWaitLocked(after);
    after.push_back([this] { sink_->endSession(false); });
    return;
  }
  if (frame.size() < 4) {
    ++stats_.framesRefused;
    return;
  }
  // A shared copy keeps the bytes alive until the action runs after unlocking, since frame is
  // reused by the next read.
  auto copy = std::make_shared<std::vector<uint8_t>>(frame);
  after.push_back([this, copy] { sink_->onLobbyMessage(copy->data(), copy->size()); });
}

void NewMultiGameCenter::refusedByHostLocked(Refusal refusal, Actions& after) {
  MatchFailure failure;
  switch (refusal) {
    case Refusal::kVersion:
      failure.kind = MatchFailure::Kind::kVersion;
      failure.text = "The host runs another version of the game.";
      break;
    case Refusal::kRomSet:
      failure.kind = MatchFailure::Kind::kRomSet;
      failure.text = "The host runs another ROM set.";
      break;
    case Refusal::kRomImages:
      failure.kind = MatchFailure::Kind::kRomImages;
      failure.text = "The host's ROM images differ from these.";
      break;
  }
  std::fprintf(stderr, "match: refused by the host: %s\n", failure.text.c_str());
  endMatchLocked(false);
  MatchDialogs* d = dialogs_;
  after.push_back([d, failure] { d->matchFailed(failure); });
  after.push_back([this] { sink_->postLobbyError(); });
}

// The steps run in order: accept, read candidates, read the connection, check the hello deadline,
// then send due delayed datagrams. Actions run after unlocking, so a callback may call back into
// this object without deadlocking on the non-recursive mutex.
void NewMultiGameCenter::poll() {
  Actions after;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    acceptLocked();
    readCandidatesLocked(after);
    readTcpLocked(after);
    if ((state_ == State::kHello || state_ == State::kConnecting) &&
        netplay::msBetween(helloDeadline_, clock_->nowMs()) > 0) {
      std::fprintf(stderr, "match: no hello in time; connection closed\n");
      peerLostLocked(after, MatchFailure::Kind::kTimedOut);
    }
    flushDelayedLocked();
  }
  for (auto& a : after) a();
}

void NewMultiGameCenter::flushOutgoingLocked() {
  while (tcpFd_ >= 0 && !outgoing_.empty()) {
    const ssize_t n = ::send(tcpFd_, outgoing_.data(), outgoing_.size(), MSG_NOSIGNAL);
    // Zero or an error, including EAGAIN, stops flushing. The unsent bytes stay queued for the
    // next flush.
    if (n <= 0) break;
    stats_.bytesSentTcp += static_cast<uint64_t>(n);
    outgoing_.erase(outgoing_.begin(), outgoing_.begin() + n);
  }
}

void NewMultiGameCenter::sendReliableData(const void* bytes, std::size_t length) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (state_ != State::kMatched || !bytes || length == 0 || length > kMaxFrame) return;
  if (outgoing_.size() + length + 4 > kMaxOutgoing) {
    // The peer has stopped reading; the next poll sees the link as lost.
    ::shutdown(tcpFd_, SHUT_RDWR);
    return;
  }
  appendFrame(static_cast<const uint8_t*>(bytes), length, outgoing_);
  flushOutgoingLocked();
}

// ---- Datagrams ---------------------------------------------------------------------------------

void NewMultiGameCenter::sendDatagramLocked(const uint8_t* data, std::size_t length) {
  // Before a match peerUdpLength_ is 0, so nothing is sent.
  if (udpFd_ < 0 || peerUdpLength_ == 0) return;
  const ssize_t n = ::sendto(udpFd_, data, length, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&peerUdp_),
                             peerUdpLength_);
  if (n > 0) stats_.bytesSentUdp += static_cast<uint64_t>(n);
}

void NewMultiGameCenter::flushDelayedLocked() {
  const uint32_t now = clock_->nowMs();
  // delayed_ is ordered by due time, so the loop stops at the first entry that is not due yet.
  while (!delayed_.empty() && netplay::msBetween(delayed_.begin()->first, now) >= 0) {
    const auto& d = delayed_.begin()->second;
    sendDatagramLocked(d.bytes.data(), d.bytes.size());
    delayed_.erase(delayed_.begin());
  }
}

void NewMultiGameCenter::sendUnreliableData(const void* bytes, std::size_t length) {
  std::lock_guard<std::mutex> lock(mutex_);
  // A datagram that is too large, or sent outside a match, is dropped without notice.
  if (state_ != State::kMatched || !bytes || length == 0 || length > kMaxRollDatagram) return;
  const auto* p = static_cast<const uint8_t*>(bytes);
  if (!impairment_.enabled) {
    sendDatagramLocked(p, length);
    return;
  }
  std::uniform_real_distribution<double> u(0.0, 1.0);
  flushDelayedLocked();
  // A loss draw drops the datagram before any copy is queued.
  if (u(rng_) < impairment_.loss) return;
  // A duplicate queues two copies, each with its own delay draw.
  const int copies = u(rng_) < impairment_.duplicate ? 2 : 1;
  // Once kMaxDelayed entries are waiting, further copies are dropped.
  for (int i = 0; i < copies && delayed_.size() < kMaxDelayed; ++i) {
    int64_t delay = impairment_.delayMs;
    if (impairment_.jitterMs) {
      std::uniform_int_distribution<int64_t> j(-static_cast<int64_t>(impairment_.jitterMs), impairment_.jitterMs);
      delay += j(rng_);
    }
    // Example: delayMs 50 and jitterMs 10 give 40 to 60 ms; a reorder draw adds 1 to 40 more, and
    // a negative total waits 0.
    if (u(rng_) < impairment_.reorder) delay += 1 + static_cast<int64_t>(u(rng_) * 40);
    if (delay < 0) delay = 0;
    delayed_.emplace(clock_->nowMs() + static_cast<uint32_t>(delay), Delayed{std::vector<uint8_t>(p, p + length)});
  }
  // Copies whose delay came out 0 are sent now instead of at the next poll.
  flushDelayedLocked();
}

bool NewMultiGameCenter::fromPeer(const sockaddr_storage& from) const {
  // Before the peer's address is known, no datagram counts as coming from the peer.
  return peerUdpLength_ != 0 && sameAddress(from, peerUdp_);
}

void NewMultiGameCenter::drainUdpLocked() {
  if (udpFd_ < 0) return;
  uint8_t datagram[2048];
  for (int i = 0; i < kMaxDatagramsPerFetch; ++i) {
    sockaddr_storage from{};
    socklen_t n = sizeof from;
    // MSG_TRUNC makes recvfrom return a datagram's full length even when it exceeded the buffer,
    // so an oversized datagram fails the size check below.
    const ssize_t got = ::recvfrom(udpFd_, datagram, sizeof datagram, MSG_TRUNC, reinterpret_cast<sockaddr*>(&from), &n);
    if (got < 0) return;
    unmap(from, n);
    const auto size = static_cast<std::size_t>(got);
    // A datagram is kept only when it is from the matched peer, carries the 4-byte tag and holds
    // at least one payload byte.
    if (state_ != State::kMatched || !fromPeer(from) || size < 5 || size > kMaxRollDatagram ||
        std::memcmp(datagram, kRollTag, 4) != 0) {
      ++stats_.datagramsRefused;
      continue;
    }
    received_.emplace_back(datagram + 4, datagram + size);
    // Example: a 100-byte datagram stores 96 payload bytes and counts 98 record bytes.
    receivedRecordBytes_ += 2 + size - 4;
    ++stats_.datagramsQueued;
    // A paused game stops fetching while its peer keeps sending: keep the newest.
    while (receivedRecordBytes_ > kFetchLimit) {
      receivedRecordBytes_ -= 2 + received_.front().size();
      received_.pop_front();
      ++stats_.datagramsDropped;
    }
  }
}

const uint8_t* NewMultiGameCenter::fetchRollbackPackets(std::size_t* length) {
  std::lock_guard<std::mutex> lock(mutex_);
  flushDelayedLocked();
  drainUdpLocked();
  fetchBuffer_.clear();
  for (const auto& packet : received_) {
    // Each record is a 2-byte length in the machine's byte order, followed by the payload.
    const auto n = static_cast<uint16_t>(packet.size());
    const auto* b = reinterpret_cast<const uint8_t*>(&n);
    fetchBuffer_.insert(fetchBuffer_.end(), b, b + 2);
    fetchBuffer_.insert(fetchBuffer_.end(), packet.begin(), packet.end());
  }
  received_.clear();
  receivedRecordBytes_ = 0;
  if (length) *length = fetchBuffer_.size();
  // The pointer stays valid until the next fetch clears fetchBuffer_. An empty fetch returns null
  // with a length of 0.
  return fetchBuffer_.empty() ? nullptr : fetchBuffer_.data();
}

void NewMultiGameCenter::disconnect(bool sendQuit) {
  bool wasWaiting = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Leaving a match leaves the network: nothing listens or waits for this side any more.
    endMatchLocked(sendQuit);
    wasWaiting = waiting_;
    waiting_ = false;
  }
  // The wait alert is dismissed on the UI thread, after the lock is released.
  if (wasWaiting) postToUiThread([d = dialogs_] { d->dismissAlert(AlertKind::kWait); });
}

// ---- Dialogs -----------------------------------------------------------------------------------

void NewMultiGameCenter::showAlertLater(AlertKind kind, const std::string& title, const std::string& message,
                                        const std::string& button, bool pause) {
  MatchDialogs* d = dialogs_;
  // modal is read when the alert is queued; emulation pauses only for a modal dialog, and only
  // when asked.
  const bool modal = d->modal();
  postToUiThread([d, kind, title, message, button] { d->showAlert(kind, title, message, button); });
  if (pause && modal) GameManager::getInstance()->pauseEmulation();
}

void NewMultiGameCenter::showCustomDisconnectDialog(const char* message) {
  bool dismiss = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!dialogsAllowedLocked()) return;
    dismiss = waiting_;
    waiting_ = false;
    // showMessage_ keeps wait dialogs away until showLobby clears it.
    showMessage_ = true;
  }
  if (dismiss) postToUiThread([d = dialogs_] { d->dismissAlert(AlertKind::kWait); });
  showAlertLater(AlertKind::kCustom, "game_name", message ? message : "", "button_menu", true);
}

void NewMultiGameCenter::showDisconnectDialog() {
  bool dismiss = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    dismiss = waiting_;
    waiting_ = false;
  }
  if (dismiss) postToUiThread([d = dialogs_] { d->dismissAlert(AlertKind::kWait); });
  showAlertLater(AlertKind::kDisconnect, "game_name", "title_disconnected", "button_menu", true);
}

void NewMultiGameCenter::showDisconnectAlert() {
  showAlertLater(AlertKind::kDisconnectAlert, "game_name", "message_disconnected", "Ok", true);
}

void NewMultiGameCenter::showWaitDialog() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // At most one wait alert is up at a time, and none while a custom message is showing.
    if (!dialogsAllowedLocked() || waiting_ || showMessage_) return;
    waiting_ = true;
  }
  showAlertLater(AlertKind::kWait, "game_name", "title_wait", "button_disconnect", false);
}

void NewMultiGameCenter::hideWaitDialog() {
  Actions after;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    hideWaitLocked(after);
  }
  for (auto& a : after) a();
}

void NewMultiGameCenter::hideWaitLocked(Actions& after) {
  if (!waiting_) return;
  waiting_ = false;
  MatchDialogs* d = dialogs_;
  // Two steps: the action runs after unlocking, and it then posts the dismissal to the UI thread.
  after.push_back([d] { postToUiThread([d] { d->dismissAlert(AlertKind::kWait); }); });
}

void NewMultiGameCenter::alertAnswered(AlertKind kind, int buttonIndex) {
  if (kind == AlertKind::kWait) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      waiting_ = false;
    }
    // Button 0 of the wait alert leaves the match; any other button resumes emulation.
    if (buttonIndex == 0) {
      // This side chose to leave: the far side hears "quit"; this one is told of no lost connection.
      disconnect(true);
      sink_->leaveSession();
      exitMatchScreens();
    } else {
      GameManager::getInstance()->resumeEmulation();
    }
    return;
  }
  // A refusal only tells why there is no match: the screen underneath stays.
  if (kind == AlertKind::kRefused) return;
  // For the other alerts, button 0 leaves the match screens and any other button resumes
  // emulation.
  if (buttonIndex == 0) {
    exitMatchScreens();
  } else {
    GameManager::getInstance()->resumeEmulation();
  }
}

void NewMultiGameCenter::exitMatchScreens() {
  // An exit no screen takes would wait for the next screen and send its player away.
  if (getEmulatorEventHandler()) {
    sink_->postExit();
  } else {
    dialogs_->showMainMenu();
  }
}

}  // namespace match
