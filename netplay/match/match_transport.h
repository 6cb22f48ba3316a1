// The network match transport: one side hosts on a port, the other joins by address:port. The
// reliable channel is a TCP connection carrying length-framed messages (the hello, "quit", lobby
// messages); the unreliable one carries the rollback packets as UDP datagrams tagged "roll".
// The TCP side is polled on the UI thread once per frame; the emulation thread sends and drains
// UDP through the fetch. One lock guards the whole object; nothing is called outside it while
// it is held.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include <netinet/in.h>
#include <sys/socket.h>

#include "clock.h"
#include "match_bridge.h"
#include "match_wire.h"

namespace match {

// What the transport calls on the session manager, on the UI thread, never under its lock.
class MatchSessionSink {
 public:
  virtual ~MatchSessionSink() = default;
  virtual void startSession(const std::string& peerName, uint32_t remoteId, uint32_t localId, bool localHosted) = 0;
  // The peer went, or said "quit".
  virtual void endSession(bool showDialog) = 0;
  // This side's player chose to leave.
  virtual void leaveSession() = 0;
  virtual void onLobbyMessage(const uint8_t* data, std::size_t length) = 0;
  virtual void postLobbyError() = 0;
  virtual void postExit() = 0;
};

// The process's session manager.
MatchSessionSink& netplaySessionSink();

class GameKitDelegate;

// The dialogs and the lobby as requests: a later screen draws them; headless they are logged.
// Titles, messages and buttons are string-table keys (a button may be a literal).
enum class AlertKind { kWait, kDisconnect, kDisconnectAlert, kCustom, kRefused };
// Why a join ended without a match, or why a host refused a player (and waits on).
struct MatchFailure {
  enum class Kind { kUnreachable, kTimedOut, kClosed, kVersion, kRomSet, kRomImages };
  Kind kind = Kind::kClosed;
  std::string text;  // as logged
  bool hostWaitsOn = false;
  bool mismatch() const { return kind == Kind::kVersion || kind == Kind::kRomSet || kind == Kind::kRomImages; }
};
class MatchDialogs {
 public:
  virtual ~MatchDialogs() = default;
  virtual void showLobby();
  // The nearby-peer picker of that transport, and its end when a peer connected.
  virtual void showPeerPicker(GameKitDelegate& picker);
  virtual void dismissPeerPicker();
  // On the UI thread. By default a mismatch is shown as the refusal alert; the rest is logged.
  virtual void matchFailed(const MatchFailure& failure);
  virtual void showAlert(AlertKind kind, const std::string& title, const std::string& message,
                         const std::string& button);
  virtual void dismissAlert(AlertKind kind);
  // An answered disconnect dialog with no screen left to take the exit: back to the main menu.
  virtual void showMainMenu();
  // True when alerts stop the game until answered (a drawn dialog); the disconnect dialogs then
  // pause the emulation as they open.
  virtual bool modal() const { return false; }
};

// Test switch: what the network does to outgoing datagrams. Off unless a test turns it on.
struct Impairment {
  bool enabled = false;
  double loss = 0;        // probability a datagram is lost
  double duplicate = 0;   // probability it goes out twice
  double reorder = 0;     // probability it is held back a further 1 to 40 ms
  uint32_t delayMs = 0;   // one-way delay
  uint32_t jitterMs = 0;  // the delay varies uniformly within +- this
  uint64_t seed = 1;
};

// SHA-256 over the ROM set's part files as the machine loads them (name, size and bytes of each).
std::array<uint8_t, kDigestBytes> romSetDigest(const std::string& romSet);
// The local player's display name: the achievements backend's player when there is one, else the
// login name.
std::string defaultDisplayName();

class NewMultiGameCenter : public MatchTransport {
 public:
  static constexpr std::size_t kFetchLimit = 65536;    // record bytes of one fetch
  static constexpr uint32_t kHelloTimeoutMs = 5000;
  // Clients a host holds while none said a valid hello: in all, and from one source (an IPv4
  // address or an IPv6 /64).
  static constexpr std::size_t kMaxCandidates = 64;
  static constexpr std::size_t kMaxCandidatesPerSource = 4;
  // Connections the kernel queues for the host between two polls (it caps this at somaxconn), and
  // the most taken off that queue in one poll.
  static constexpr int kListenBacklog = 1024;
  static constexpr std::size_t kMaxAcceptsPerPoll = 2 * kListenBacklog;
  static constexpr std::size_t kMaxOutgoing = 1 << 20;  // unsent reliable bytes before the link is dropped
  static constexpr int kMaxDatagramsPerFetch = 2048;
  static constexpr std::size_t kMaxDelayed = 8192;

  struct Stats {
    uint64_t datagramsQueued = 0;
    uint64_t datagramsRefused = 0;  // wrong sender, no tag, too long, or no match
    uint64_t datagramsDropped = 0;  // queue full: the oldest went
    uint64_t clientsRefused = 0;
    uint64_t framesRefused = 0;
    uint64_t bytesSentUdp = 0;
    uint64_t bytesSentTcp = 0;
  };

  // The process's instance, made on first use (its sink is the session manager).
  static NewMultiGameCenter* sharedInstance();

  explicit NewMultiGameCenter(MatchSessionSink* sink = nullptr, MatchDialogs* dialogs = nullptr,
                              netplay::Clock* clock = nullptr);
  ~NewMultiGameCenter() override;
  NewMultiGameCenter(const NewMultiGameCenter&) = delete;
  NewMultiGameCenter& operator=(const NewMultiGameCenter&) = delete;

  // Who draws the dialogs; set once on the UI thread before any match (null: logged only).
  void setDialogs(MatchDialogs* dialogs);
  MatchDialogs* dialogs() const { return dialogs_; }
  void setDisplayName(const std::string& name);
  std::string displayName() const;
  void setRomSet(const std::string& name, const std::array<uint8_t, kDigestBytes>& digest);
  void setImpairment(const Impairment& impairment);

  // Listens on address:port (port 0 picks one); false with the reason. kAnyAddress listens on every
  // address of both families (IPv4 alone where the machine has no IPv6). A host takes one match:
  // it stops listening when the match begins.
  static constexpr const char* kAnyAddress = "";
  bool host(const std::string& bindAddress, uint16_t port, std::string* error = nullptr);
  uint16_t listeningPort() const;
  // The datagram socket opens with this side's hello, on the local address of the connection, and
  // closes with it.
  uint16_t udpPort() const;
  // Connects to "address:port" ("[v6]:port"); the result arrives through poll.
  bool join(const std::string& addressPort, std::string* error = nullptr);
  // Closes everything, listener included.
  void stop();

  bool isMatched() const;
  bool isConnected() const;
  // Hosting (listening for a player) or connected to the other side, whether still meeting or playing.
  // False again once the match is over, however it ended: every socket is closed then.
  bool isHostingOrConnected() const;
  Stats stats() const;
  std::size_t queuedBytes() const;

  // MatchTransport.
  void initListener() override;
  void showLobby() override;
  void sendReliableData(const void* bytes, std::size_t length) override;
  void sendUnreliableData(const void* bytes, std::size_t length) override;
  const uint8_t* fetchRollbackPackets(std::size_t* length) override;
  void disconnect(bool sendQuit) override;
  void showCustomDisconnectDialog(const char* message) override;
  void showDisconnectDialog() override;
  void showDisconnectAlert() override;
  void showWaitDialog() override;
  void hideWaitDialog() override;
  void poll() override;

  // Invitations. This platform has no service that delivers them: whatever does calls these, on
  // any thread; the work runs on the UI thread at the next frame. They are heard only once
  // initListener registered the instance for a signed-in player.
  void playerDidAccept(const std::string& inviter);
  void playerDidAcceptInvite(const std::string& inviter);
  void playerDidRequestMatchWithRecipients(const std::vector<std::string>& recipients);
  // Whether a player is signed in (asked by initListener; none by default).
  void setPlayerAuthenticated(std::function<bool()> authenticated);
  bool isListening() const;

  // The player answered an alert (UI thread). The wait dialog's Disconnect is this side's own choice: it leaves
  // as the disconnect dialogs' button does, with no dialog of a lost connection.
  virtual void alertAnswered(AlertKind kind, int buttonIndex);

 protected:
  enum class State { kIdle, kConnecting, kHello, kMatched };
  using Actions = std::vector<std::function<void()>>;
  // The peer's hello passed the checks: identifiers and the session start (under the lock; the
  // returned actions run after it).
  virtual void onMatched(const Hello& peer, Actions& after);
  // Whether the wait and custom dialogs may show (under the lock): with a match here, with a
  // session for the picker transport.
  virtual bool dialogsAllowedLocked() const { return matchStarted_; }
  // The connection and its datagram socket.
  void closeConnectionLocked(bool sendQuit);
  // Every socket, the listener and the waiting clients too: the match, or the wait for one, is over.
  void endMatchLocked(bool sendQuit);
  void resetForNewMatchLocked();
  // Opens the datagram socket it announces; false when that cannot be.
  bool sendHelloLocked();
  uint16_t listeningPortLocked() const;
  void showAlertLater(AlertKind kind, const std::string& title, const std::string& message, const std::string& button,
                      bool pause);
  // Out of the match's screens: the exit, to the screen that takes it, else the main menu (UI thread).
  void exitMatchScreens();

  mutable std::mutex mutex_;
  MatchSessionSink* sink_;
  MatchDialogs* dialogs_;
  netplay::Clock* clock_;
  State state_ = State::kIdle;
  bool hosting_ = false;
  bool matchStarted_ = false;
  bool waiting_ = false;
  bool showMessage_ = false;
  bool listening_ = false;
  std::function<bool()> authenticated_;
  std::string name_;
  std::string romSet_;
  std::array<uint8_t, kDigestBytes> digest_{};
  bool digestGiven_ = false;  // else taken from the ROM files at the first host or join
  uint32_t peerId_ = 0;
  Hello peerHello_;

 private:
  struct Delayed {
    std::vector<uint8_t> bytes;
  };
  using Source = std::array<uint8_t, 9>;
  // A client of the host that has not said a valid hello yet.
  struct Candidate {
    int fd = -1;
    Source source{};
    FrameReader reader;
    uint32_t deadline = 0;
  };
  void acceptLocked();
  void dropOldestCandidateLocked(const Source& source);
  void readCandidatesLocked(Actions& after);
  void closeCandidatesLocked();
  // Whether the peer runs another version, ROM set or ROM images than this side, and which.
  bool mismatchLocked(const Hello& peer, MatchFailure& failure) const;
  // The peer's hello decoded: refuses another version or ROM set, else the match begins.
  void takeHelloLocked(const Hello& peer, Actions& after);
  // The host answered this side's hello with a refusal.
  void refusedByHostLocked(Refusal refusal, Actions& after);
  void drainFramesLocked(Actions& after);
  void readTcpLocked(Actions& after);
  void handleFrameLocked(const std::vector<uint8_t>& frame, Actions& after);
  void peerLostLocked(Actions& after, MatchFailure::Kind why = MatchFailure::Kind::kClosed);
  void hideWaitLocked(Actions& after);
  void invitationAccepted(const char* how, const std::string& inviter);
  void flushOutgoingLocked();
  void flushDelayedLocked();
  void sendDatagramLocked(const uint8_t* data, std::size_t length);
  void drainUdpLocked();
  bool fromPeer(const sockaddr_storage& from) const;

  int listenFd_ = -1;
  int tcpFd_ = -1;
  int udpFd_ = -1;
  std::vector<Candidate> candidates_;  // oldest first
  uint32_t helloDeadline_ = 0;
  sockaddr_storage peerUdp_{};
  socklen_t peerUdpLength_ = 0;
  FrameReader reader_;
  std::vector<uint8_t> outgoing_;
  std::deque<std::vector<uint8_t>> received_;  // "roll" payloads, oldest first
  std::size_t receivedRecordBytes_ = 0;
  std::vector<uint8_t> fetchBuffer_;
  Impairment impairment_;
  std::mt19937_64 rng_{1};
  std::multimap<uint32_t, Delayed> delayed_;  // by due time
  Stats stats_;
};

}  // namespace match
