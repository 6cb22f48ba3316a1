// Two network transports in one process over 127.0.0.1, each with a recording session sink:
// the hello and the player order, lobby frames, "quit", datagrams from the peer and from anyone
// else, a second client, and a table of hostile clients on a raw socket.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <deque>
#include <cstddef>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "SGFileKeeper.h"
#include "SGUserDefault.h"
#include "match_transport.h"
#include "picker_transport.h"
#include "settings_keys.h"
#include "transport_loopback.h"

namespace {

using namespace match;
using matchtest::connectRefused;
using matchtest::pumpUntil;
using matchtest::udpPortFree;
using namespace std::chrono_literals;

struct RecordingSink : MatchSessionSink {
  struct Start {
    std::string peer;
    uint32_t remoteId, localId;
    bool hosted;
  };
  void startSession(const std::string& peer, uint32_t remoteId, uint32_t localId, bool hosted) override {
    starts.push_back({peer, remoteId, localId, hosted});
  }
  void endSession(bool showDialog) override { ends.push_back(showDialog); }
  void leaveSession() override { ++leaves; }
  void onLobbyMessage(const uint8_t* data, std::size_t length) override {
    lobby.emplace_back(data, data + length);
  }
  void postLobbyError() override { ++lobbyErrors; }
  void postExit() override { ++exits; }
  std::vector<Start> starts;
  std::vector<bool> ends;
  std::vector<std::vector<uint8_t>> lobby;
  int lobbyErrors = 0, exits = 0, leaves = 0;
};

struct RecordingDialogs : MatchDialogs {
  void showLobby() override { shown.push_back("lobby"); }
  void showPeerPicker(GameKitDelegate&) override { shown.push_back("picker"); }
  void dismissPeerPicker() override { shown.push_back("picker closed"); }
  void showAlert(AlertKind, const std::string&, const std::string& message, const std::string&) override {
    shown.push_back(message);
  }
  void dismissAlert(AlertKind) override { shown.push_back("dismiss"); }
  void showMainMenu() override { shown.push_back("main menu"); }
  std::vector<std::string> shown;
};

std::array<uint8_t, kDigestBytes> digestOf(uint8_t seed) {
  std::array<uint8_t, kDigestBytes> d{};
  d.fill(seed);
  return d;
}

// A raw client: connects to the host and sends what the case says.
class RawClient {
 public:
  // From the given loopback address (all of 127/8 is this machine's).
  explicit RawClient(uint16_t port, const char* from = "127.0.0.1") {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in source{};
    source.sin_family = AF_INET;
    inet_pton(AF_INET, from, &source.sin_addr);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ok_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&source), sizeof source) == 0 &&
          ::connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
    timeval tv{0, 20000};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  }
  ~RawClient() { close(fd_); }
  bool ok() const { return ok_; }
  void send(const std::vector<uint8_t>& bytes) { ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
  // True once the host has closed its end (everything it sent is read and counted).
  bool closedByHost() {
    char buf[512];
    for (;;) {
      const ssize_t n = recv(fd_, buf, sizeof buf, 0);
      if (n == 0) return true;
      if (n < 0) return errno != EAGAIN && errno != EWOULDBLOCK;
      bytes_.insert(bytes_.end(), buf, buf + n);
    }
  }
  std::size_t received() const { return bytes_.size(); }
  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  int fd_ = -1;
  bool ok_ = false;
  std::vector<uint8_t> bytes_;
};

std::vector<uint8_t> framed(const std::vector<uint8_t>& payload) {
  std::vector<uint8_t> out;
  appendFrame(payload.data(), payload.size(), out);
  return out;
}

std::vector<uint8_t> helloFrame(const std::string& romSet, uint8_t digest, const std::string& name = "mallory") {
  Hello h;
  h.udpPort = 9;
  h.name = name;
  h.romSet = romSet;
  h.digest = digestOf(digest);
  std::vector<uint8_t> payload;
  encodeHello(h, payload);
  return framed(payload);
}

std::vector<uint8_t> quitFrame() { return framed({'q', 'u', 'i', 't'}); }

class Pair : public ::testing::Test {
 protected:
  void SetUp() override {
    host_.setDisplayName("alice");
    guest_.setDisplayName("bob");
    host_.setRomSet("corvane", digestOf(7));
    guest_.setRomSet("corvane", digestOf(7));
    std::string error;
    ASSERT_TRUE(host_.host("127.0.0.1", 0, &error)) << error;
    port_ = host_.listeningPort();
    ASSERT_NE(port_, 0);
  }
  void connect() {
    std::string error;
    ASSERT_TRUE(guest_.join("127.0.0.1:" + std::to_string(port_), &error)) << error;
    ASSERT_TRUE(pumpUntil([&] { return !hostSink_.starts.empty() && !guestSink_.starts.empty(); }, {&host_, &guest_}));
  }
  std::vector<std::vector<uint8_t>> fetchRecords(NewMultiGameCenter& side) {
    std::size_t n = 0;
    const uint8_t* p = side.fetchRollbackPackets(&n);
    std::vector<std::vector<uint8_t>> out;
    forEachRollbackRecord(p, n, [&](const uint8_t* bytes, uint16_t len) { out.emplace_back(bytes, bytes + len); });
    return out;
  }

  netplay::ManualClock clock_{5000};
  RecordingSink hostSink_, guestSink_;
  RecordingDialogs hostDialogs_, guestDialogs_;
  NewMultiGameCenter host_{&hostSink_, &hostDialogs_, &clock_};
  NewMultiGameCenter guest_{&guestSink_, &guestDialogs_, &clock_};
  uint16_t port_ = 0;
};

TEST_F(Pair, HelloStartsOneSessionOnEachSideWithTheNameHashes) {
  connect();
  ASSERT_EQ(hostSink_.starts.size(), 1u);
  ASSERT_EQ(guestSink_.starts.size(), 1u);
  EXPECT_EQ(hostSink_.starts[0].peer, "bob");
  EXPECT_EQ(guestSink_.starts[0].peer, "alice");
  EXPECT_EQ(hostSink_.starts[0].remoteId, nameHash("bob"));
  EXPECT_EQ(hostSink_.starts[0].localId, nameHash("alice"));
  EXPECT_EQ(guestSink_.starts[0].remoteId, nameHash("alice"));
  EXPECT_TRUE(hostSink_.starts[0].hosted);
  EXPECT_FALSE(guestSink_.starts[0].hosted);
  // More polls start nothing more.
  pumpUntil([] { return false; }, {&host_, &guest_}, 50ms);
  EXPECT_EQ(hostSink_.starts.size(), 1u);
}

// What keeps the program running without the focus: hosting, a join under way, a match; and nothing once
// the sides let go.
TEST_F(Pair, HostingOrAConnectionIsSeenUntilBothSidesLetGo) {
  EXPECT_TRUE(host_.isHostingOrConnected());
  EXPECT_FALSE(guest_.isHostingOrConnected());
  std::string error;
  ASSERT_TRUE(guest_.join("127.0.0.1:" + std::to_string(port_), &error)) << error;
  EXPECT_TRUE(guest_.isHostingOrConnected());  // connecting
  ASSERT_TRUE(pumpUntil([&] { return !hostSink_.starts.empty() && !guestSink_.starts.empty(); }, {&host_, &guest_}));
  EXPECT_TRUE(guest_.isHostingOrConnected());
  guest_.disconnect(true);
  EXPECT_FALSE(guest_.isHostingOrConnected());
  host_.stop();
  EXPECT_FALSE(host_.isHostingOrConnected());
}

TEST_F(Pair, LobbyFramesArriveInOrderAndQuitEndsWithoutADialog) {
  connect();
  const uint8_t a[] = {1, 0, 0, 0, 3, 0, 0, 0};
  const uint8_t b[] = {6, 0, 0, 0};
  host_.sendReliableData(a, sizeof a);
  host_.sendReliableData(b, sizeof b);
  ASSERT_TRUE(pumpUntil([&] { return guestSink_.lobby.size() == 2; }, {&host_, &guest_}));
  EXPECT_EQ(guestSink_.lobby[0], std::vector<uint8_t>(a, a + sizeof a));
  EXPECT_EQ(guestSink_.lobby[1], std::vector<uint8_t>(b, b + sizeof b));
  host_.disconnect(true);
  ASSERT_TRUE(pumpUntil([&] { return !guestSink_.ends.empty(); }, {&host_, &guest_}));
  EXPECT_EQ(guestSink_.ends, std::vector<bool>{false});
  EXPECT_TRUE(guestSink_.lobby.size() == 2) << "\"quit\" is not handed to the lobby";
  EXPECT_FALSE(guest_.isConnected());
}

// However a match ends, on either side, each side lets go of every socket: nothing listens on the
// host's port, both datagram ports are free, and neither side counts as hosting or connected (which
// keeps a lost focus from pausing).
TEST_F(Pair, AtTheEndOfAMatchBothSidesCloseEverySocket) {
  const struct {
    const char* how;
    std::function<void()> end;
  } ends[] = {
      {"the host quits", [&] { host_.disconnect(true); }},
      {"the guest quits", [&] { guest_.disconnect(true); }},
      {"the host leaves by the wait dialog", [&] { host_.alertAnswered(AlertKind::kWait, 0); }},
      {"the guest leaves without a word", [&] { guest_.disconnect(false); }},
      {"the guest's program dies", [&] { guest_.stop(); }},
      {"the host's program dies", [&] { host_.stop(); }},
  };
  for (const auto& e : ends) {
    SCOPED_TRACE(e.how);
    std::string error;
    ASSERT_TRUE(host_.host("127.0.0.1", 0, &error)) << error;
    port_ = host_.listeningPort();
    hostSink_.starts.clear();
    guestSink_.starts.clear();
    connect();
    const uint16_t hostUdp = host_.udpPort(), guestUdp = guest_.udpPort();
    ASSERT_NE(hostUdp, 0);
    ASSERT_NE(guestUdp, 0);
    EXPECT_FALSE(udpPortFree(hostUdp));
    EXPECT_TRUE(connectRefused(port_)) << "a host takes one match: nobody else connects during it";
    e.end();
    ASSERT_TRUE(pumpUntil([&] { return !host_.isHostingOrConnected() && !guest_.isHostingOrConnected(); },
                          {&host_, &guest_}));
    EXPECT_TRUE(connectRefused(port_));
    EXPECT_TRUE(udpPortFree(hostUdp));
    EXPECT_TRUE(udpPortFree(guestUdp));
    EXPECT_EQ(host_.listeningPort(), 0);
    EXPECT_EQ(host_.udpPort(), 0);
    EXPECT_EQ(guest_.udpPort(), 0);
    runQueuedUiRequests();
  }
}

TEST_F(Pair, DatagramsComeAsRecordsInOrderAndStrangersAreIgnored) {
  connect();
  std::size_t n = 99;
  EXPECT_EQ(guest_.fetchRollbackPackets(&n), nullptr);
  EXPECT_EQ(n, 0u);
  host_.sendUnreliableData("rollAB", 6);
  host_.sendUnreliableData("rollCDE", 7);
  host_.sendUnreliableData("quit", 4);  // no tag: dropped by the receiver
  // A stranger sends well-formed packets to the guest's UDP port.
  const int stranger = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(guest_.udpPort());
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  for (int i = 0; i < 20; ++i) sendto(stranger, "rollXX", 6, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  close(stranger);
  std::vector<std::vector<uint8_t>> got;
  pumpUntil([&] {
    for (auto& r : fetchRecords(guest_)) got.push_back(r);
    return got.size() >= 2 && guest_.stats().datagramsRefused >= 21;
  }, {});
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(std::string(got[0].begin(), got[0].end()), "AB");
  EXPECT_EQ(std::string(got[1].begin(), got[1].end()), "CDE");
  EXPECT_EQ(guest_.stats().datagramsRefused, 21u);
}

TEST_F(Pair, AFloodWhileNobodyFetchesKeepsTheQueueBounded) {
  connect();
  std::vector<uint8_t> packet(500, 0x33);
  std::memcpy(packet.data(), "roll", 4);
  // A paused game fetches nothing for minutes while its peer keeps sending: 10 MB here.
  for (int i = 0; i < 20000; ++i) host_.sendUnreliableData(packet.data(), packet.size());
  std::size_t n = 0;
  guest_.fetchRollbackPackets(&n);
  EXPECT_GT(n, 0u);
  EXPECT_LE(n, NewMultiGameCenter::kFetchLimit);
  // What did not fit went, oldest first, in the kernel or in the queue; the next fetch starts empty.
  EXPECT_LT(guest_.stats().datagramsQueued - guest_.stats().datagramsDropped, 20000u);
  guest_.fetchRollbackPackets(&n);
  EXPECT_LE(n, NewMultiGameCenter::kFetchLimit);
  EXPECT_TRUE(guest_.isConnected());
}

TEST_F(Pair, ASecondClientIsShutOut) {
  // One waits beside the guest and is closed when the guest's hello wins.
  RawClient waiting(port_);
  ASSERT_TRUE(waiting.ok());
  host_.poll();
  connect();
  EXPECT_TRUE(waiting.closedByHost());
  EXPECT_EQ(waiting.received(), 0u);
  // One that comes during the match finds nobody listening.
  EXPECT_TRUE(connectRefused(port_));
  EXPECT_EQ(hostSink_.starts.size(), 1u);
  EXPECT_TRUE(host_.isConnected());
  EXPECT_TRUE(guest_.isConnected());
}

TEST_F(Pair, AnotherRomSetOrOtherImagesAreRefusedWithTheirOwnMessageAndTheHostWaitsOn) {
  const struct {
    const char* romSet;
    uint8_t digest;
    const char* joinerSees;  // the reason alone: nothing of the host's own set
    const char* hostSees;    // the host names the joiner's set
    Refusal sent;
  } cases[] = {
      {"other", 7, "The host runs another ROM set.", "another ROM set (\"other\")", Refusal::kRomSet},
      {"corvane", 8, "The host's ROM images differ", "ROM images of \"corvane\" differ", Refusal::kRomImages},
  };
  int errors = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hostSees);
    RecordingDialogs dialogs;
    NewMultiGameCenter stranger(&guestSink_, &dialogs, &clock_);
    stranger.setDisplayName("carol");
    stranger.setRomSet(c.romSet, digestOf(c.digest));
    std::string error;
    ASSERT_TRUE(stranger.join("127.0.0.1:" + std::to_string(port_), &error)) << error;
    ++errors;
    ASSERT_TRUE(pumpUntil([&] { return guestSink_.lobbyErrors == errors; }, {&host_, &stranger}));
    runQueuedUiRequests();
    EXPECT_TRUE(hostSink_.starts.empty());
    EXPECT_TRUE(guestSink_.starts.empty());
    ASSERT_FALSE(dialogs.shown.empty());
    EXPECT_NE(dialogs.shown.back().find(c.joinerSees), std::string::npos) << dialogs.shown.back();
    EXPECT_EQ(dialogs.shown.back().find("corvane"), std::string::npos) << dialogs.shown.back();
    EXPECT_FALSE(stranger.isHostingOrConnected());
    ASSERT_FALSE(hostDialogs_.shown.empty());
    EXPECT_NE(hostDialogs_.shown.back().find(c.hostSees), std::string::npos) << hostDialogs_.shown.back();
    // On the wire the refused player gets the refusal and the close, not a byte of the host's hello.
    RawClient raw(port_);
    ASSERT_TRUE(raw.ok());
    raw.send(helloFrame(c.romSet, c.digest));
    ASSERT_TRUE(pumpUntil([&] { return raw.closedByHost(); }, {&host_}));
    std::vector<uint8_t> refusal, expected;
    encodeRefusal(c.sent, refusal);
    appendFrame(refusal.data(), refusal.size(), expected);
    EXPECT_EQ(raw.bytes(), expected);
  }
  // The host still takes the right player.
  connect();
}

TEST_F(Pair, AKilledPeerEndsTheSessionWithTheDialogRequest) {
  connect();
  guest_.stop();  // the socket closes as when the process dies
  ASSERT_TRUE(pumpUntil([&] { return !hostSink_.ends.empty(); }, {&host_}));
  EXPECT_EQ(hostSink_.ends, std::vector<bool>{true});
}

TEST_F(Pair, TheWaitDialogShowsOnceAndNeverAfterACustomMessage) {
  host_.showWaitDialog();  // no match yet: nothing
  connect();
  host_.showWaitDialog();
  host_.showWaitDialog();
  host_.hideWaitDialog();
  host_.hideWaitDialog();
  host_.showCustomDisconnectDialog("message_custom");
  host_.showWaitDialog();
  runQueuedUiRequests();
  EXPECT_EQ(hostDialogs_.shown,
            (std::vector<std::string>{"title_wait", "dismiss", "message_custom"}));
}


// Clients that never say a valid hello, more of them than the host holds at once: none is
// answered, the ones that say something wrong are dropped at once, and none keeps the real guest
// from its match.
TEST_F(Pair, SilentAndHostileClientsNeverKeepTheRealGuestOut) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    bool droppedAtOnce;
  };
  const std::vector<Case> cases = {
      {"a 10 MB length prefix", {0x00, 0x00, 0xA0, 0x00}, true},
      {"not a hello first", quitFrame(), true},
      {"a frame that is no hello", framed({'h', 'e', 'l', 'o', 1}), true},
      {"a hello that never ends", {200, 0, 0, 0, 'h', 'e', 'l', 'o', 1, 0}, false},
  };
  std::vector<std::unique_ptr<RawClient>> clients;
  for (const Case& c : cases) {
    clients.push_back(std::make_unique<RawClient>(port_));
    ASSERT_TRUE(clients.back()->ok()) << c.what;
    clients.back()->send(c.bytes);
    host_.poll();  // takes the connection off the short listen backlog
  }
  ASSERT_TRUE(pumpUntil([&] { return host_.stats().clientsRefused == 3; }, {&host_}));
  for (std::size_t i = 0; i < cases.size(); ++i) {
    if (cases[i].droppedAtOnce) {
      EXPECT_TRUE(clients[i]->closedByHost()) << cases[i].what;
    }
  }
  // Silent ones, more than the host keeps waiting from one address: the oldest make room for the newer.
  for (std::size_t i = 0; i < NewMultiGameCenter::kMaxCandidatesPerSource + 3; ++i) {
    clients.push_back(std::make_unique<RawClient>(port_));
    ASSERT_TRUE(clients.back()->ok());
    host_.poll();
  }
  pumpUntil([] { return false; }, {&host_}, 50ms);
  EXPECT_TRUE(hostSink_.starts.empty());
  // The real guest joins behind them all (no clock moved: every silent client is still in time).
  connect();
  EXPECT_EQ(hostSink_.starts[0].peer, "bob");
  EXPECT_EQ(guestSink_.starts[0].peer, "alice");
  // Everybody else is closed, and was never sent a byte: the host speaks only after a valid hello.
  for (std::size_t i = 0; i < clients.size(); ++i) {
    EXPECT_TRUE(clients[i]->closedByHost()) << i;
    EXPECT_EQ(clients[i]->received(), 0u) << i;
  }
  EXPECT_EQ(host_.stats().clientsRefused, clients.size());
}

// The places of clients that have not said their hello: a few per source address, a newcomer taking
// the place of its own source's oldest; when all are taken, the source holding the most gives one up.
TEST_F(Pair, WaitingPlacesAreBoundedPerSourceAddressAndInAll) {
  const std::size_t perSource = NewMultiGameCenter::kMaxCandidatesPerSource;
  std::vector<std::unique_ptr<RawClient>> flood, others;
  for (std::size_t i = 0; i < perSource + 3; ++i) {
    flood.push_back(std::make_unique<RawClient>(port_, "127.0.0.1"));
    ASSERT_TRUE(flood.back()->ok());
    host_.poll();
  }
  for (std::size_t i = 0; i < flood.size(); ++i) EXPECT_EQ(flood[i]->closedByHost(), i < 3) << i;
  // One client from each of many other addresses, until every place is taken and four more.
  const std::size_t newcomers = NewMultiGameCenter::kMaxCandidates - perSource + 4;
  for (std::size_t i = 0; i < newcomers; ++i) {
    const std::string from = "127.0.1." + std::to_string(i + 1);
    others.push_back(std::make_unique<RawClient>(port_, from.c_str()));
    ASSERT_TRUE(others.back()->ok()) << from;
    host_.poll();
  }
  // The four newcomers past the limit took the flooding address's places, none of the others'.
  for (std::size_t i = 0; i < flood.size(); ++i) EXPECT_TRUE(flood[i]->closedByHost()) << i;
  for (std::size_t i = 0; i < others.size(); ++i) EXPECT_FALSE(others[i]->closedByHost()) << i;
  EXPECT_EQ(host_.stats().clientsRefused, flood.size());
  EXPECT_TRUE(hostSink_.starts.empty());
}

TEST_F(Pair, AClientSilentPastTheHelloTimeoutIsClosedAndTheHostListensOn) {
  RawClient silent(port_);
  ASSERT_TRUE(silent.ok());
  pumpUntil([] { return false; }, {&host_}, 30ms);
  EXPECT_EQ(host_.stats().clientsRefused, 0u) << "in time, a silent client is held";
  clock_.advance(NewMultiGameCenter::kHelloTimeoutMs + 1);
  ASSERT_TRUE(pumpUntil([&] { return host_.stats().clientsRefused == 1; }, {&host_}));
  EXPECT_TRUE(silent.closedByHost());
  EXPECT_EQ(silent.received(), 0u);
  connect();
}

// A client whose hello was valid is the peer; what it sends after the hello is judged as the
// peer's frames.
TEST_F(Pair, APeerMisbehavingAfterItsHelloIsDroppedOrIgnoredNeverFollowed) {
  struct Case {
    const char* what;
    std::vector<uint8_t> tail;
    bool closed;         // the host drops the peer
    std::size_t lobby;   // lobby messages handed on
  };
  const std::vector<Case> cases = {
      {"a frame of 3 bytes", framed({1, 2, 3}), false, 0},
      {"a frame over 4096 bytes", {0x01, 0x10, 0, 0}, true, 0},
      {"an unknown lobby type", framed({99, 0, 0, 0, 1, 2}), false, 1},
  };
  for (const Case& c : cases) {
    RecordingSink sink;
    RecordingDialogs dialogs;
    NewMultiGameCenter side(&sink, &dialogs, &clock_);
    side.setDisplayName("alice");
    side.setRomSet("corvane", digestOf(7));
    std::string error;
    ASSERT_TRUE(side.host("127.0.0.1", 0, &error)) << error;
    RawClient client(side.listeningPort());
    ASSERT_TRUE(client.ok()) << c.what;
    std::vector<uint8_t> bytes = helloFrame("corvane", 7);
    bytes.insert(bytes.end(), c.tail.begin(), c.tail.end());
    client.send(bytes);
    ASSERT_TRUE(pumpUntil([&] { return sink.starts.size() == 1; }, {&side})) << c.what;
    pumpUntil([&] { return !side.isConnected(); }, {&side}, c.closed ? 3000ms : 60ms);
    EXPECT_EQ(!side.isConnected(), c.closed) << c.what;
    EXPECT_EQ(client.closedByHost(), c.closed) << c.what;
    EXPECT_GT(client.received(), 0u) << c.what << ": the host's hello answers a valid one";
    EXPECT_EQ(sink.lobby.size(), c.lobby) << c.what;
    runQueuedUiRequests();
  }
}

// A flood of silent connections from one address at some thousands a second, polled once a frame as the
// program does, while the real guest joins from another (IPv4 and IPv6 loopback, both ways round): the
// flood pushes out only its own waiting clients and the guest is matched before its own hello time runs
// out. One clock for both sides moves a frame's time each frame.
TEST(Flood, SilentConnectionsFromOneAddressKeepNoGuestFromAnotherOut) {
  const struct {
    const char* floodFrom;
    const char* guestJoins;
  } rows[] = {{"127.0.0.1", "[::1]"}, {"::1", "127.0.0.1"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.floodFrom);
    netplay::ManualClock clock(1000);
    RecordingSink hostSink, guestSink;
    RecordingDialogs dialogs;
    NewMultiGameCenter host(&hostSink, &dialogs, &clock), guest(&guestSink, &dialogs, &clock);
    host.setDisplayName("alice");
    guest.setDisplayName("bob");
    host.setRomSet("corvane", digestOf(7));
    guest.setRomSet("corvane", digestOf(7));
    std::string error;
    ASSERT_TRUE(host.host(NewMultiGameCenter::kAnyAddress, 0, &error)) << error;
    const uint16_t port = host.listeningPort();
    sockaddr_storage to{};
    socklen_t toLength = 0;
    if (std::strchr(row.floodFrom, ':') != nullptr) {
      auto& six = reinterpret_cast<sockaddr_in6&>(to);
      six.sin6_family = AF_INET6;
      six.sin6_port = htons(port);
      six.sin6_addr = in6addr_loopback;
      toLength = sizeof six;
    } else {
      auto& four = reinterpret_cast<sockaddr_in&>(to);
      four.sin_family = AF_INET;
      four.sin_port = htons(port);
      four.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      toLength = sizeof four;
    }

    constexpr long kRatePerSecond = 5000, kMostConnections = 60000;
    std::atomic<bool> stop{false};
    std::atomic<long> made{0};
    const auto floodStart = std::chrono::steady_clock::now();
    std::thread flood([&] {
      std::deque<int> held;  // a flood holds its connections open; the oldest go past a few hundred
      while (!stop.load() && made.load() < kMostConnections) {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                               floodStart).count();
        if (made.load() >= (ms + 1) * kRatePerSecond / 1000) {
          std::this_thread::sleep_for(200us);
          continue;
        }
        const int fd = socket(to.ss_family, SOCK_STREAM | SOCK_NONBLOCK, 0);
        if (fd < 0) continue;
        ::connect(fd, reinterpret_cast<const sockaddr*>(&to), toLength);
        held.push_back(fd);
        if (held.size() > 400) {
          close(held.front());
          held.pop_front();
        }
        ++made;
      }
      for (int fd : held) close(fd);
    });
    struct StopFlood {
      std::atomic<bool>& stop;
      std::thread& flood;
      ~StopFlood() {
        stop = true;
        if (flood.joinable()) flood.join();
      }
    } stopFlood{stop, flood};
    auto frame = [&] {
      host.poll();
      guest.poll();
      std::this_thread::sleep_for(16ms);
      clock.advance(16);
    };
    // The flood is under way: its clients come and are pushed out.
    for (int i = 0; i < 3000 && host.stats().clientsRefused < 2000; ++i) frame();
    ASSERT_GE(host.stats().clientsRefused, 2000u);

    const long madeBefore = made.load();
    ASSERT_TRUE(guest.join(std::string(row.guestJoins) + ":" + std::to_string(port), &error)) << error;
    // The guest either is matched or, its hello time run out, gives up.
    for (int i = 0; i < 3000 && guestSink.starts.empty() && guestSink.lobbyErrors == 0; ++i) frame();
    const long during = made.load() - madeBefore;
    stop = true;
    flood.join();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - floodStart).count();
    std::printf("flood from %s: %ld connections in %.1f s (%.0f a second), %ld while the guest joined; "
                "%llu pushed out or shut out\n",
                row.floodFrom, made.load(), seconds, made.load() / seconds, during,
                static_cast<unsigned long long>(host.stats().clientsRefused));
    EXPECT_EQ(guestSink.lobbyErrors, 0) << "the guest was told there is no match";
    ASSERT_EQ(guestSink.starts.size(), 1u);
    ASSERT_EQ(hostSink.starts.size(), 1u);
    EXPECT_EQ(hostSink.starts[0].peer, "bob");
    EXPECT_GT(during, 0) << "the flood went on while the guest joined";
    runQueuedUiRequests();
  }
}

// The picker transport: found by a broadcast query, then the same hello and channels.
TEST(Picker, FindsTheAvailablePeerConnectsAndLeavesWithoutQuit) {
  RecordingSink availableSink, pickerSink;
  RecordingDialogs availableDialogs, pickerDialogs;
  GameKitDelegate available(&availableSink, &availableDialogs);
  GameKitDelegate picker(&pickerSink, &pickerDialogs);
  available.setDisplayName("alice");
  picker.setDisplayName("bob");
  std::string error;
  ASSERT_TRUE(available.setupSession("127.0.0.1", 0, &error)) << error;
  // The picker makes itself available on the same discovery port: it hears its own query and must
  // not list itself.
  picker.setAvailability("127.0.0.1", available.discoveryPort());
  // The loopback net's broadcast address stands for the local network's.
  picker.setBroadcastAddress("127.255.255.255", available.discoveryPort());
  picker.showLobby();
  ASSERT_TRUE(pumpUntil([&] { return !picker.nearbyPeers().empty(); }, {&available, &picker}));
  const auto found = picker.nearbyPeers();
  // Both sides answered by now (the picker hears its own answer first on loopback).
  pumpUntil([] { return false; }, {&available, &picker}, 50ms);
  ASSERT_EQ(picker.nearbyPeers().size(), 1u);
  EXPECT_TRUE(picker.hasSession());
  EXPECT_EQ(found[0].name, "alice");
  ASSERT_TRUE(picker.connectToPeer(found[0], &error)) << error;
  ASSERT_TRUE(pumpUntil([&] { return !availableSink.starts.empty() && !pickerSink.starts.empty(); },
                        {&available, &picker}));
  // Each side's identifier is the other's remote one.
  EXPECT_EQ(availableSink.starts[0].remoteId, pickerSink.starts[0].localId);
  EXPECT_EQ(pickerSink.starts[0].remoteId, availableSink.starts[0].localId);
  EXPECT_NE(availableSink.starts[0].localId, pickerSink.starts[0].localId);
  EXPECT_EQ(pickerSink.starts[0].peer, "alice");
  // Disconnect on the wait dialog: this side leaves by its own choice, told of no lost connection, out of the
  // game as the disconnect dialog's button goes (no screen takes an exit here: to the main menu, with no exit
  // left waiting for the next screen); no "quit", so the other side sees the peer go.
  auto mainMenus = [&] { return std::count(pickerDialogs.shown.begin(), pickerDialogs.shown.end(), "main menu"); };
  picker.alertAnswered(AlertKind::kWait, 0);
  EXPECT_EQ(pickerSink.ends, std::vector<bool>{});
  EXPECT_EQ(pickerSink.leaves, 1);
  EXPECT_EQ(mainMenus(), 1);
  ASSERT_TRUE(pumpUntil([&] { return !availableSink.ends.empty(); }, {&available}));
  EXPECT_EQ(availableSink.ends, std::vector<bool>{true});
  EXPECT_EQ(availableSink.leaves, 0);
  // Answering a refusal leaves the screen where it is; answering the disconnect dialog leaves the game.
  picker.alertAnswered(AlertKind::kRefused, 0);
  EXPECT_EQ(mainMenus(), 1);
  picker.alertAnswered(AlertKind::kDisconnect, 0);
  EXPECT_EQ(mainMenus(), 2);
  EXPECT_EQ(pickerSink.exits, 0);
  // A busy or vanished peer: cancelling the picker goes back to the lobby.
  picker.pickerCancelled();
  EXPECT_EQ(pickerSink.lobbyErrors, 1);
  EXPECT_FALSE(picker.hasSession());
  runQueuedUiRequests();
}

// A host on every address (as the match maker hosts) is joined over IPv6 and over IPv4 alike: one
// listening socket takes both families (a refused joiner over the other family shows it), and the
// datagrams reach each side from the family it joined over.
TEST(Transport, AHostOnEveryAddressIsJoinedOverIPv6AndIPv4) {
  netplay::ManualClock clock;
  RecordingSink hostSink, guestSink, strangerSink;
  RecordingDialogs dialogs;
  NewMultiGameCenter host(&hostSink, &dialogs, &clock), guest(&guestSink, &dialogs, &clock),
      stranger(&strangerSink, &dialogs, &clock);
  host.setRomSet("corvane", digestOf(1));
  guest.setRomSet("corvane", digestOf(1));
  stranger.setRomSet("other", digestOf(1));
  const struct {
    const char* guestAt;
    const char* strangerAt;
  } rows[] = {{"[::1]", "127.0.0.1"}, {"127.0.0.1", "[::1]"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.guestAt);
    std::string error;
    ASSERT_TRUE(host.host(NewMultiGameCenter::kAnyAddress, 0, &error)) << error;
    const std::string port = ":" + std::to_string(host.listeningPort());
    const int refusedBefore = strangerSink.lobbyErrors;
    ASSERT_TRUE(stranger.join(row.strangerAt + port, &error)) << error;
    ASSERT_TRUE(pumpUntil([&] { return strangerSink.lobbyErrors == refusedBefore + 1; }, {&host, &stranger}));
    EXPECT_EQ(host.stats().clientsRefused, static_cast<uint64_t>(refusedBefore + 1)) << "refused by the host";
    hostSink.starts.clear();
    guestSink.starts.clear();
    ASSERT_TRUE(guest.join(row.guestAt + port, &error)) << error;
    ASSERT_TRUE(pumpUntil([&] { return !hostSink.starts.empty() && !guestSink.starts.empty(); }, {&host, &guest}));
    EXPECT_TRUE(matchtest::datagramsBothWays(host, guest));
    guest.disconnect(true);
    ASSERT_TRUE(pumpUntil([&] { return !host.isHostingOrConnected(); }, {&host}));
  }
}

// Where the kernel has no IPv6 at all, hosting on every address falls back to IPv4 and is joined there.
// A child process whose IPv6 sockets are refused by a seccomp filter stands for such a machine.
int hostsOnIPv4Alone() {
  if (::socket(AF_INET6, SOCK_STREAM, 0) >= 0 || errno != EAFNOSUPPORT) return 10;
  netplay::ManualClock clock;
  RecordingSink hostSink, guestSink;
  RecordingDialogs dialogs;
  NewMultiGameCenter host(&hostSink, &dialogs, &clock), guest(&guestSink, &dialogs, &clock);
  host.setRomSet("corvane", digestOf(1));
  guest.setRomSet("corvane", digestOf(1));
  if (!host.host(NewMultiGameCenter::kAnyAddress, 0)) return 1;
  const std::string port = ":" + std::to_string(host.listeningPort());
  if (guest.join("[::1]" + port)) return 2;
  if (!guest.join("127.0.0.1" + port)) return 3;
  if (!pumpUntil([&] { return !hostSink.starts.empty() && !guestSink.starts.empty(); }, {&host, &guest})) return 4;
  guest.sendUnreliableData("rollG", 5);
  std::size_t n = 0;
  if (!pumpUntil([&] { return host.fetchRollbackPackets(&n) != nullptr; }, {})) return 5;
  return 0;
}

TEST(Transport, WithoutIPv6TheHostFallsBackToIPv4) {
#if defined(__x86_64__)
  constexpr uint32_t kArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
  constexpr uint32_t kArch = AUDIT_ARCH_AARCH64;
#else
  GTEST_SKIP() << "no seccomp filter for this architecture";
#endif
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_socket, 0, 3),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[0])),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AF_INET6, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EAFNOSUPPORT),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
  std::fflush(nullptr);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
      _exit(20);
    _exit(hostsOnIPv4Alone());
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the step that failed (20: no filter)";
}

// The test switch: seeded loss, a delay held on the clock, duplicates.
TEST(Transport, ImpairmentLosesDelaysAndDuplicatesAsSeeded) {
  netplay::ManualClock clock;
  RecordingSink hostSink, guestSink;
  RecordingDialogs dialogs;
  NewMultiGameCenter host(&hostSink, &dialogs, &clock), guest(&guestSink, &dialogs, &clock);
  host.setRomSet("corvane", digestOf(1));
  guest.setRomSet("corvane", digestOf(1));
  std::string error;
  ASSERT_TRUE(host.host("127.0.0.1", 0, &error)) << error;
  ASSERT_TRUE(guest.join("127.0.0.1:" + std::to_string(host.listeningPort()), &error)) << error;
  ASSERT_TRUE(pumpUntil([&] { return !hostSink.starts.empty() && !guestSink.starts.empty(); }, {&host, &guest}));
  auto countArrivals = [&](std::chrono::milliseconds settle) {
    int count = 0;
    const auto end = std::chrono::steady_clock::now() + settle;
    while (std::chrono::steady_clock::now() < end) {
      std::size_t n = 0;
      const uint8_t* p = guest.fetchRollbackPackets(&n);
      forEachRollbackRecord(p, n, [&](const uint8_t*, uint16_t) { ++count; });
      std::this_thread::sleep_for(1ms);
    }
    return count;
  };
  Impairment lossy;
  lossy.enabled = true;
  lossy.loss = 0.5;
  lossy.seed = 3;
  host.setImpairment(lossy);
  for (int i = 0; i < 400; ++i) host.sendUnreliableData("rollXY", 6);
  const int kept = countArrivals(300ms);
  EXPECT_GT(kept, 140);
  EXPECT_LT(kept, 260);

  Impairment slow;
  slow.enabled = true;
  slow.delayMs = 60;
  slow.duplicate = 1.0;
  host.setImpairment(slow);
  for (int i = 0; i < 10; ++i) host.sendUnreliableData("rollXY", 6);
  EXPECT_EQ(countArrivals(50ms), 0) << "held until the clock reaches the delay";
  clock.advance(60);
  host.poll();
  EXPECT_EQ(countArrivals(200ms), 20) << "every datagram twice";
}

// Whoever answers the picker: a plain UDP socket on loopback that takes the picker's query and sends
// whatever bytes a test gives it back to the asker.
class RawAnswerer {
 public:
  RawAnswerer() {
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
      socklen_t n = sizeof a;
      getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n);
      port_ = ntohs(a.sin_port);
    }
  }
  ~RawAnswerer() {
    if (fd_ >= 0) ::close(fd_);
  }
  uint16_t port() const { return port_; }
  // Queries taken so far (the asker's address kept).
  int takeQueries() {
    int count = 0;
    for (;;) {
      uint8_t buf[64];
      sockaddr_in from{};
      socklen_t n = sizeof from;
      const ssize_t got = ::recvfrom(fd_, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &n);
      if (got < 0) return count;
      if (got == 4 && std::memcmp(buf, kPickerQuery, 4) == 0) {
        asker_ = from;
        ++count;
      }
    }
  }
  void answer(const std::vector<uint8_t>& bytes) {
    ::sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&asker_), sizeof asker_);
  }

 private:
  int fd_ = -1;
  uint16_t port_ = 0;
  sockaddr_in asker_{};
};

std::vector<uint8_t> answerBytes(uint16_t port, const std::string& name) {
  std::vector<uint8_t> out(kPickerAnswerTag, kPickerAnswerTag + 4);
  out.push_back(static_cast<uint8_t>(port));
  out.push_back(static_cast<uint8_t>(port >> 8));
  out.push_back(static_cast<uint8_t>(name.size()));
  out.insert(out.end(), name.begin(), name.end());
  return out;
}

class PickerAnswers : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(answerer_.port(), 0);
    picker_.setDisplayName("bob");
    picker_.setAvailability("127.0.0.1", 0);
    picker_.setBroadcastAddress("127.0.0.1", answerer_.port());
    picker_.showLobby();
    ASSERT_TRUE(pumpUntil([&] { return answerer_.takeQueries() > 0; }, {&picker_}));
  }
  void TearDown() override { runQueuedUiRequests(); }
  // Polls until the picker has read everything sent so far (a marker answer arrives last).
  void settle() {
    static uint16_t marker = 60000;
    const std::string name = "marker" + std::to_string(marker);
    answerer_.answer(answerBytes(marker++, name));
    pumpUntil([&] {
      for (const auto& p : picker_.nearbyPeers())
        if (p.name == name) return true;
      return false;
    }, {&picker_}, 2000ms);
  }

  netplay::ManualClock clock_{1000};
  RecordingSink sink_;
  RecordingDialogs dialogs_;
  GameKitDelegate picker_{&sink_, &dialogs_, &clock_};
  RawAnswerer answerer_;
};

TEST_F(PickerAnswers, OnlyExactAnswersAreListed) {
  EXPECT_EQ(dialogs_.shown, std::vector<std::string>{"picker"});
  EXPECT_TRUE(picker_.hasSession()) << "the picker makes this side available as well";
  std::vector<uint8_t> tooLong = answerBytes(4001, std::string(64, 'x'));
  tooLong.push_back('x');
  std::vector<uint8_t> oversized = answerBytes(4002, "carol");
  oversized.resize(1500, 'y');
  std::vector<uint8_t> wrongTag = answerBytes(4003, "carol");
  wrongTag[3] = '?';
  std::vector<uint8_t> longerThanSaid = answerBytes(4004, "carol");
  longerThanSaid.push_back('!');
  std::vector<uint8_t> shorterThanSaid = answerBytes(4005, "carol");
  shorterThanSaid.pop_back();
  const struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  } refused[] = {
      {"the tag alone", {'c', 'v', 'a', '!'}},
      {"a name over 64 bytes", answerBytes(4000, std::string(65, 'x'))},
      {"a longest answer and one byte more", tooLong},
      {"a datagram of 1500 bytes", oversized},
      {"another tag", wrongTag},
      {"bytes after the name", longerThanSaid},
      {"a name cut short", shorterThanSaid},
      {"port 0", answerBytes(0, "carol")},
      {"an empty name", answerBytes(4006, "")},
      {"a control character", answerBytes(4007, "car\nol")},
      {"not UTF-8", answerBytes(4008, "car\xC0\xAFol")},
  };
  for (const Case& c : refused) answerer_.answer(c.bytes);
  answerer_.answer(answerBytes(4100, "dave"));
  answerer_.answer(answerBytes(4101, std::string(64, 'e')));
  settle();
  const auto found = picker_.nearbyPeers();
  ASSERT_EQ(found.size(), 3u) << "two and the marker";
  EXPECT_EQ(found[0].name, "dave");
  EXPECT_EQ(found[0].address, "127.0.0.1");
  EXPECT_EQ(found[0].port, 4100);
  EXPECT_EQ(found[1].name, std::string(64, 'e'));
  EXPECT_EQ(picker_.answersRefused(), std::size(refused));
}

TEST_F(PickerAnswers, AFloodListsAtMostAScreenfulOnceEach) {
  for (int round = 0; round < 2; ++round)
    for (uint16_t i = 0; i < 40; ++i) answerer_.answer(answerBytes(static_cast<uint16_t>(5000 + i), "p" + std::to_string(i)));
  // Those past a screenful are refused, in both rounds; a listed one answering again is not a second row.
  const uint64_t overflow = 2 * (40 - GameKitDelegate::kMaxNearby);
  EXPECT_TRUE(pumpUntil([&] { return picker_.answersRefused() >= overflow; }, {&picker_}));
  pumpUntil([] { return false; }, {&picker_}, 30ms);
  EXPECT_EQ(picker_.answersRefused(), overflow);
  const auto found = picker_.nearbyPeers();
  ASSERT_EQ(found.size(), GameKitDelegate::kMaxNearby);
  for (std::size_t i = 0; i < found.size(); ++i) EXPECT_EQ(found[i].port, 5000 + i) << "the first to answer, once each";
}

// Answers are only listed: nothing joins until the user picks one of them.
TEST_F(PickerAnswers, NothingJoinsWithoutAPickAndOnlyAListedPeerIsJoined) {
  RecordingSink farSink;
  RecordingDialogs farDialogs;
  GameKitDelegate far(&farSink, &farDialogs);
  far.setDisplayName("alice");
  std::string error;
  ASSERT_TRUE(far.setupSession("127.0.0.1", 0, &error)) << error;
  answerer_.answer(answerBytes(far.listeningPort(), "alice"));
  settle();
  ASSERT_EQ(picker_.nearbyPeers().size(), 2u);
  pumpUntil([] { return false; }, {&picker_, &far}, 100ms);
  EXPECT_FALSE(picker_.isConnected());
  EXPECT_TRUE(farSink.starts.empty());
  EXPECT_TRUE(sink_.starts.empty());
  // A host the picker never listed is refused, though it listens and would take the hello.
  RecordingSink otherSink;
  GameKitDelegate other(&otherSink, nullptr);
  ASSERT_TRUE(other.setupSession("127.0.0.1", 0, &error)) << error;
  EXPECT_FALSE(picker_.connectToPeer({"alice", "127.0.0.1", other.listeningPort()}, &error));
  pumpUntil([] { return false; }, {&picker_, &other}, 50ms);
  EXPECT_FALSE(picker_.isConnected());
  EXPECT_TRUE(otherSink.starts.empty());
  ASSERT_EQ(picker_.nearbyPeers().size(), 2u) << "the list stands after a refused join";
  // The pick joins that host; the picker closes on both sides.
  const GameKitDelegate::NearbyPeer pick = picker_.nearbyPeers()[0];
  ASSERT_EQ(pick.name, "alice");
  ASSERT_TRUE(picker_.connectToPeer(pick, &error)) << error;
  ASSERT_TRUE(pumpUntil([&] { return !sink_.starts.empty() && !farSink.starts.empty(); }, {&picker_, &far}));
  EXPECT_EQ(sink_.starts[0].peer, "alice");
  EXPECT_FALSE(picker_.isPicking());
  EXPECT_EQ(dialogs_.shown.back(), "picker closed");
  EXPECT_EQ(farDialogs.shown.back(), "picker closed");
}

TEST_F(PickerAnswers, TheQueryGoesOutAgainWhileThePickerIsOpen) {
  pumpUntil([] { return false; }, {&picker_}, 30ms);
  EXPECT_EQ(answerer_.takeQueries(), 0);
  clock_.advance(GameKitDelegate::kQueryIntervalMs);
  ASSERT_TRUE(pumpUntil([&] { return answerer_.takeQueries() == 1; }, {&picker_}));
  // A side that comes up now is still found.
  answerer_.answer(answerBytes(4200, "late"));
  settle();
  ASSERT_FALSE(picker_.nearbyPeers().empty());
  EXPECT_EQ(picker_.nearbyPeers()[0].name, "late");
  // Cancelling closes the picker, takes this side off the network and goes back to the lobby.
  picker_.pickerCancelled();
  EXPECT_EQ(sink_.lobbyErrors, 1);
  EXPECT_FALSE(picker_.isPicking());
  EXPECT_FALSE(picker_.hasSession());
  clock_.advance(GameKitDelegate::kQueryIntervalMs * 3);
  pumpUntil([] { return false; }, {&picker_}, 30ms);
  EXPECT_EQ(answerer_.takeQueries(), 0);
}

// The available side's answers: a flood of queries, from any sender, gets a few answers a second.
TEST(PickerAvailability, AnswersAFloodOfQueriesAtABoundedRate) {
  netplay::ManualClock clock(1000);
  RecordingSink sink;
  GameKitDelegate available(&sink, nullptr, &clock);
  available.setDisplayName("alice");
  std::string error;
  ASSERT_TRUE(available.setupSession("127.0.0.1", 0, &error)) << error;
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
  ASSERT_GE(fd, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  to.sin_port = htons(available.discoveryPort());
  auto ask = [&](int times) {
    for (int i = 0; i < times; ++i)
      ::sendto(fd, kPickerQuery, sizeof kPickerQuery, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
  };
  auto answers = [&] {
    int count = 0;
    pumpUntil([] { return false; }, {&available}, 60ms);
    uint8_t buf[128];
    for (ssize_t got; (got = ::recv(fd, buf, sizeof buf, 0)) > 0; ++count) {
      PickerAnswer a;
      EXPECT_TRUE(decodePickerAnswer(buf, static_cast<std::size_t>(got), a));
      EXPECT_EQ(a.name, "alice");
      EXPECT_EQ(a.port, available.listeningPort());
    }
    return count;
  };
  ask(100);
  EXPECT_EQ(answers(), GameKitDelegate::kMaxAnswersPerSecond);
  ask(5);
  EXPECT_EQ(answers(), 0) << "the same second";
  clock.advance(1000);
  ask(1);
  EXPECT_EQ(answers(), 1);
  ::close(fd);
}

// Invitations: heard only by a registered listener, acted on only once the player came through the
// start screen; then the game is asked to pause and the match-maker screen opens.
class Invitations : public ::testing::Test {
 protected:
  void SetUp() override {
    store_ = ::testing::TempDir() + "invitations_store_" + std::to_string(::getpid()) + ".txt";
    sg2d::SGUserDefault::setStoreFilePath(store_);
  }
  void TearDown() override {
    runQueuedUiRequests();
    sg2d::sgSaveEverything(std::chrono::seconds(30));  // a save in flight would put the store back
    std::remove(store_.c_str());
  }
  std::string store_;
};

TEST_F(Invitations, TheArrivedRuleAndTheListenerDecideWhetherTheLobbyOpens) {
  const struct Case {
    bool signedIn, arrived;
    std::vector<std::string> shown;
  } cases[] = {
      {false, true, {}},
      {true, false, {}},
      {true, true, {"lobby", "lobby"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.signedIn ? "signed in" : "signed out") + (c.arrived ? ", arrived" : ", not arrived"));
    RecordingSink sink;
    RecordingDialogs dialogs;
    NewMultiGameCenter side(&sink, &dialogs);
    side.setPlayerAuthenticated([&] { return c.signedIn; });
    side.initListener();
    EXPECT_EQ(side.isListening(), c.signedIn);
    sg2d::SGUserDefault::sharedUserDefault()->setBoolForKey(settings::kArrivedInTTS.name, c.arrived);
    // GameKit's two forms of the same callback, delivered on other threads.
    std::thread a([&] { side.playerDidAccept("carol"); });
    std::thread b([&] { side.playerDidAcceptInvite("carol"); });
    a.join();
    b.join();
    EXPECT_TRUE(dialogs.shown.empty()) << "nothing before the UI thread runs";
    runQueuedUiRequests();
    EXPECT_EQ(dialogs.shown, c.shown);
  }
}

TEST_F(Invitations, AMatchRequestOpensTheLobbyWithoutTheArrivedRule) {
  RecordingSink sink;
  RecordingDialogs dialogs;
  NewMultiGameCenter side(&sink, &dialogs);
  side.playerDidRequestMatchWithRecipients({"carol"});
  runQueuedUiRequests();
  EXPECT_TRUE(dialogs.shown.empty()) << "no listener registered";
  side.setPlayerAuthenticated([] { return true; });
  side.initListener();
  sg2d::SGUserDefault::sharedUserDefault()->setBoolForKey(settings::kArrivedInTTS.name, false);
  side.playerDidRequestMatchWithRecipients({"carol"});
  runQueuedUiRequests();
  EXPECT_EQ(dialogs.shown, std::vector<std::string>{"lobby"});
}

}  // namespace
