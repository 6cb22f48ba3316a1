// The nearby-peer picker in the application's harness: answers from real sockets on 127.0.0.1 (a real
// transport and a socket that says what it likes), rows drawn and read back, a tap on a row joining that
// host, cancel sending the lobby its error.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "EmuEvents.h"
#include "NetplayDialogs.h"
#include "NetplaySession.h"
#include "PeerPicker.h"
#include "SGMenuItem.h"
#include "SGSprite.h"
#include "StringsLoader.h"
#include "frontend_assets.h"
#include "menu_flow_support.h"
#include "netplay_screens_support.h"
#include "picker_transport.h"

namespace {

using menutest::tapNode;
using netplaytest::Underneath;

struct LobbyErrors : EmulatorHandler {
  const char* getHandlerName() override { return "lobby errors"; }
  void emuLobbyError() override { ++count; }
  int count = 0;
};

// Anyone on the network: a socket on the far side's discovery port that hears the picker's query too and
// answers with whatever bytes it is given.
class Stranger {
 public:
  explicit Stranger(uint16_t port) {
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    const int one = 1;
    setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    bound_ = fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  }
  ~Stranger() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool bound() const { return bound_; }
  bool heardQuery() {
    uint8_t buf[64];
    socklen_t n = sizeof asker_;
    for (;;) {
      const ssize_t got = ::recvfrom(fd_, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&asker_), &n);
      if (got < 0) return asked_;
      asked_ = asked_ || (got == 4 && std::memcmp(buf, match::kPickerQuery, 4) == 0);
    }
  }
  void say(const std::vector<uint8_t>& bytes) {
    ::sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&asker_), sizeof asker_);
  }

 private:
  int fd_ = -1;
  bool bound_ = false;
  bool asked_ = false;
  sockaddr_in asker_{};
};

std::vector<uint8_t> answer(uint16_t port, const std::string& name) {
  std::vector<uint8_t> out;
  EXPECT_TRUE(match::encodePickerAnswer({port, name}, out));
  return out;
}

class PeerPickerTest : public netplaytest::ScreensTest<match::GameKitDelegate> {
 protected:
  void SetUp() override {
    launch("bob", "alice", [this] {
      std::string error;
      ASSERT_TRUE(far_.setupSession("127.0.0.1", 0, &error)) << error;
      // Where this side makes itself available, and the loopback net's broadcast for the local network's.
      local_.setAvailability("127.0.0.1", 0);
      local_.setBroadcastAddress("127.255.255.255", far_.discoveryPort());
    });
  }

  // The picker opened as the lobby asks for it.
  PeerPicker* open() {
    MultiGameCenterBridge().showLobby();
    stepUntil([&] { return dialogs_->peerPicker() != nullptr; }, 30);
    return dialogs_->peerPicker();
  }

  bool drawnIn(sg2d::SGNode* node, int colour) {
    return colourAt(node->convertToWorldSpace(sg2d::SGPoint(3, 3)), colour);
  }
};

TEST_F(PeerPickerTest, ListsOnlyWellFormedAnswersAndJoinsThePickedHost) {
  if (!started_) GTEST_SKIP() << "no window";
  Stranger stranger(far_.discoveryPort());
  ASSERT_TRUE(stranger.bound());
  PeerPicker* picker = open();
  ASSERT_NE(picker, nullptr);
  EXPECT_TRUE(local_.hasSession()) << "the picker makes this side available too";
  ASSERT_TRUE(stepUntil([&] { return stranger.heardQuery(); }));
  std::vector<uint8_t> oversized = answer(4000, "mallory");
  oversized.resize(1400, 'm');
  std::vector<uint8_t> garbled = answer(4001, "mallory");
  garbled[8] = 0xFF;
  stranger.say(oversized);
  stranger.say(garbled);
  stranger.say({'c', 'v', 'a', '!'});
  ASSERT_TRUE(stepUntil([&] { return picker->rowTexts().size() == 1 && local_.answersRefused() == 3; }));
  EXPECT_EQ(picker->rowTexts(), std::vector<std::string>{"alice  (127.0.0.1)"});
  ASSERT_NE(picker->rowButton(0), nullptr);
  EXPECT_TRUE(drawnIn(picker->rowButton(0), 211));
  EXPECT_EQ(picker->status(), StringsLoader::getInstance().getString("picker_looking"));
  EXPECT_NE(picker->status(), "picker_looking");
  // Listed is not joined: only the user's pick connects.
  stepUntil([] { return false; }, 30);
  EXPECT_FALSE(local_.isConnected());
  EXPECT_EQ(farSink_.started.load(), 0);
  tapNode(harness_, picker->rowButton(0));
  ASSERT_TRUE(stepUntil([&] { return farSink_.started.load() == 1 && NetplaySession::getInstance()->hasSession(); }));
  EXPECT_TRUE(local_.isMatched());
  // A peer connected: the picker is gone.
  EXPECT_TRUE(stepUntil([&] { return dialogs_->peerPicker() == nullptr; }, 10));
}

TEST_F(PeerPickerTest, AFloodShowsAScreenfulAndCancelSendsTheLobbyItsError) {
  if (!started_) GTEST_SKIP() << "no window";
  Stranger stranger(far_.discoveryPort());
  ASSERT_TRUE(stranger.bound());
  LobbyErrors lobby;
  setEmulatorEventHandler(&lobby);
  PeerPicker* picker = open();
  ASSERT_NE(picker, nullptr);
  ASSERT_TRUE(stepUntil([&] { return stranger.heardQuery(); }));
  for (uint16_t i = 0; i < 40; ++i) stranger.say(answer(static_cast<uint16_t>(6000 + i), "p" + std::to_string(i)));
  ASSERT_TRUE(stepUntil([&] { return picker->rowTexts().size() == PeerPicker::kRows; }));
  stepUntil([] { return false; }, 20);
  EXPECT_EQ(picker->rowTexts().size(), PeerPicker::kRows);
  // Every row is on the screen, inside the panel.
  for (std::size_t i = 0; i < PeerPicker::kRows; ++i) EXPECT_TRUE(drawnIn(picker->rowButton(i), 211)) << "row " << i;
  EXPECT_EQ(picker->rowButton(PeerPicker::kRows), nullptr);
  EXPECT_TRUE(drawnIn(picker->cancelButton(), 212));
  EXPECT_FALSE(local_.isConnected());
  tapNode(harness_, picker->cancelButton());
  ASSERT_TRUE(stepUntil([&] { return lobby.count == 1; }, 30));
  EXPECT_EQ(dialogs_->peerPicker(), nullptr);
  EXPECT_FALSE(local_.hasSession()) << "nothing listens once the picker is gone";
  EXPECT_FALSE(local_.isPicking());
  stepUntil([] { return false; }, 10);
  EXPECT_EQ(lobby.count, 1);
  EXPECT_EQ(farSink_.started.load(), 0);
  clearEmulatorEventHandler(&lobby);
}

// The scene under the picker went (the director moved on): asking again shows a picker on the new scene.
TEST_F(PeerPickerTest, APickerThatLeftWithItsSceneOpensAgainOnTheNextOne) {
  if (!started_) GTEST_SKIP() << "no window";
  PeerPicker* first = open();
  ASSERT_NE(first, nullptr);
  // Held here: it stays readable once dismissed, and the next picker cannot take its address.
  first->retain();
  sg2d::SGDirector::sharedDirector()->replaceScene(Underneath::scene());
  harness_.step(3);
  EXPECT_FALSE(first->isRunning());
  // open() would hand back the old picker: it is still the one shown until the queued request runs.
  MultiGameCenterBridge().showLobby();
  const bool replaced = stepUntil([&] { return dialogs_->peerPicker() != nullptr && dialogs_->peerPicker() != first; }, 30);
  first->release();
  ASSERT_TRUE(replaced);
  PeerPicker* second = dialogs_->peerPicker();
  harness_.step(2);
  EXPECT_TRUE(second->isRunning());
  EXPECT_EQ(second->getParent(), sg2d::SGDirector::sharedDirector()->getRunningScene());
  ASSERT_TRUE(stepUntil([&] { return second->rowTexts().size() == 1; }));
  EXPECT_TRUE(drawnIn(second->cancelButton(), 212));
}

}  // namespace
