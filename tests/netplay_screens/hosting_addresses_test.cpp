// The addresses the hosting screen reads out: a host on every address, as the match maker hosts, is
// joined at each of them (and at the loopback ones of both families), and the datagrams then flow both
// ways from the address the guest joined by.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "MatchMakerScreen.h"
#include "match_bridge.h"
#include "match_transport.h"
#include "transport_loopback.h"

namespace {

using matchtest::pumpUntil;

struct CountingSink : match::MatchSessionSink {
  void startSession(const std::string&, uint32_t, uint32_t, bool) override { ++started; }
  void endSession(bool) override { ++ended; }
  void leaveSession() override {}
  void onLobbyMessage(const uint8_t*, std::size_t) override {}
  void postLobbyError() override { ++lobbyErrors; }
  void postExit() override {}
  int started = 0, ended = 0, lobbyErrors = 0;
};

TEST(HostingAddresses, EveryListedAddressTakesAJoinWithDatagramsBothWays) {
  std::vector<std::string> addresses = {"127.0.0.1", "[::1]"};
  for (const std::string& a : joinableAddresses(16)) addresses.push_back(a);
  CountingSink hostSink, guestSink;
  match::NewMultiGameCenter host(&hostSink), guest(&guestSink);
  std::array<uint8_t, match::kDigestBytes> digest{};
  host.setRomSet("corvane", digest);
  guest.setRomSet("corvane", digest);
  for (const std::string& address : addresses) {
    SCOPED_TRACE(address);
    std::string error;
    ASSERT_TRUE(host.host(match::NewMultiGameCenter::kAnyAddress, 0, &error)) << error;
    const int started = hostSink.started;
    ASSERT_TRUE(guest.join(address + ":" + std::to_string(host.listeningPort()), &error)) << error;
    ASSERT_TRUE(pumpUntil([&] { return hostSink.started == started + 1 && guestSink.started == started + 1; },
                          {&host, &guest}));
    EXPECT_TRUE(matchtest::datagramsBothWays(host, guest));
    guest.disconnect(true);
    ASSERT_TRUE(pumpUntil([&] { return !host.isHostingOrConnected(); }, {&host}));
  }
  EXPECT_EQ(guestSink.lobbyErrors, 0);
  runQueuedUiRequests();
}

}  // namespace
