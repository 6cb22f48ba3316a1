// The second match transport: players on the local network find each other through a picker
// instead of the lobby. Setting up the session makes this side available: it listens on a TCP
// port and answers the picker's broadcast query; the picker lists who answered, and connecting
// to one runs the same hello and the same channels as the other transport. The identifiers that
// order the players are each side's random peer identifier from the hello.
#pragma once

#include <string>
#include <vector>

#include "match_transport.h"

namespace match {

class GameKitDelegate : public NewMultiGameCenter {
 public:
  static constexpr uint16_t kDefaultDiscoveryPort = 47611;
  // Answers come from anyone on the network: the picker holds at most a screenful.
  static constexpr std::size_t kMaxNearby = 8;
  // The query goes out again this often while the picker is open, for sides that come up later.
  static constexpr uint32_t kQueryIntervalMs = 1000;
  // The available side answers at most this many queries a second.
  static constexpr int kMaxAnswersPerSecond = 16;
  struct NearbyPeer {
    std::string name;
    std::string address;  // numeric
    uint16_t port = 0;
  };

  GameKitDelegate(MatchSessionSink* sink = nullptr, MatchDialogs* dialogs = nullptr, netplay::Clock* clock = nullptr);
  ~GameKitDelegate() override;

  // Available on the network: listens on bindAddress (any port) and answers queries on the
  // discovery port (0 picks one: see discoveryPort).
  bool setupSession(const std::string& bindAddress = "0.0.0.0", uint16_t discoveryPort = kDefaultDiscoveryPort,
                    std::string* error = nullptr);
  void teardownSession();
  uint16_t discoveryPort() const;
  bool hasSession() const;
  // Where showLobby makes this side available when it is not yet (default: any address, the
  // default discovery port).
  void setAvailability(const std::string& bindAddress, uint16_t discoveryPort);

  // The picker: makes this side available, asks the network by broadcast (the address a test
  // may narrow to loopback) and opens the picker screen.
  void setBroadcastAddress(const std::string& address, uint16_t discoveryPort);
  void showLobby() override;
  bool isPicking() const;
  std::vector<NearbyPeer> nearbyPeers() const;
  uint64_t answersRefused() const;
  // Joins the peer the user picked: only one the picker lists now.
  bool connectToPeer(const NearbyPeer& peer, std::string* error = nullptr);
  void pickerCancelled();

  void poll() override;
  // Leaving a match takes this side off the network as well.
  void disconnect(bool sendQuit) override;
  void alertAnswered(AlertKind kind, int buttonIndex) override;

 protected:
  void onMatched(const Hello& peer, Actions& after) override;
  bool dialogsAllowedLocked() const override { return discoveryFd_ >= 0 || state_ != State::kIdle; }

 private:
  void sendQueryLocked();
  void answerQueriesLocked();
  void readAnswersLocked();
  bool isOwnAnswerLocked(const in_addr& from, uint16_t port) const;
  int discoveryFd_ = -1;  // answers queries (available side)
  int pickerFd_ = -1;     // sends queries and reads answers
  std::string bindAddress_ = "0.0.0.0";
  uint16_t availablePort_ = kDefaultDiscoveryPort;
  std::string broadcastAddress_ = "255.255.255.255";
  uint16_t broadcastPort_ = kDefaultDiscoveryPort;
  uint32_t lastQueryMs_ = 0;
  uint32_t answerWindowMs_ = 0;
  int answersInWindow_ = 0;
  uint64_t answersRefused_ = 0;
  std::vector<NearbyPeer> nearby_;
};

}  // namespace match
