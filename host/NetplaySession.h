// The session manager through which the host plays one- and two-player games. Without a
// rollback session the inputs pass straight through a local buffer; with a peer it runs the
// rollback session over the match transport (reached through the match bridge), exchanges the
// shared choices as lobby messages and gates the first frame on the readiness flags.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "udp.h"

namespace netplay {
class Clock;
class RollbackSession;
struct SessionEvent;
}  // namespace netplay

// Lobby message types on the reliable channel (an i32 type, then the payload).
enum LobbyMessageType : int32_t {
  kLobbySyncState = 0,
  kLobbyStage = 1,
  kLobbyCharacter = 2,
  kLobbyPeerPaused = 3,
  kLobbyPeerResumed = 4,
  kLobbyDifficulty = 5,
  kLobbyPeerReady = 6,
  kLobbyGameChoice = 7,
  kLobbyCredits = 8,
  kLobbyGameMode = 9,
  kLobbyMainGameMode = 10,
  // The game is over at the given frame and every frame before it is confirmed on the sender's
  // side (an i32 frame). Peers that do not know it ignore it.
  kLobbyMatchOver = 11,
};

// One lobby message as read off the wire: its type and values, or the blob.
struct LobbyMessage {
  int32_t type = -1;
  int32_t values[2] = {0, 0};
  const uint8_t* blob = nullptr;  // type 0: points into the message, kSyncBlobSize bytes
};

class NetplaySession : public netplay::PacketTransport {
 public:
  static constexpr int kMaxLobbyMessage = 4096;
  static constexpr int kSyncBlobSize = 80;
  static constexpr int kStatePoolSize = 10;
  static constexpr int kDisconnectTimeoutMs = 300000;
  static constexpr int kDisconnectNotifyStartMs = 10000;
  // The four bytes before every rollback packet on the unreliable channel.
  static constexpr char kRollTag[4] = {'r', 'o', 'l', 'l'};
  // Values a peer may send, inclusive (stage index, difficulty index, ship, credits, modes).
  static constexpr int kMaxStage = 6, kMaxDifficulty = 3, kMaxCharacter = 5, kMaxCredits = 99, kMaxMode = 15;

  static NetplaySession* getInstance();

  // Starts and ends.
  void startSinglePlayer();
  void startLocalMultiplayer();
  void startMultiplayer();
  void startGuestMultiplayer();
  // The transport found the peer (UI thread). The smaller identifier is player 1; on equal ones
  // the side that hosted the connection is.
  void startSession(const char* name, uint32_t remoteId, uint32_t localId, bool localHosted = false);
  // The peer went (with the dialog of a lost connection when showDialog) or said "quit" (without it, unless
  // player 2 loses the match before it began).
  void endSession(bool showDialog);
  // This side's player chose to leave the match: no dialog of a lost connection and no lobby error, as the
  // choice itself says where the player goes.
  void leaveSession();
  // This side leaves: the transport disconnects ("quit" first when sendQuit), then leaveSession.
  void cleanDisconnect(bool sendQuit);

  // Per frame (emulation thread).
  void beginFrame() {}
  void idle();
  bool isReadyToRun() const;
  bool checkPeerReady(bool showDialog);
  bool addLocalInput(const uint8_t* input, int playerIndex);
  bool synchronizeInput(uint8_t* out);  // 2 x input size bytes, player 1 first
  void advanceFrame();

  // The game stopped at stopFrame for its game over (emulation thread, once per frame step while it
  // waits). True once the match can end without losing what both sides must agree on: every
  // frame before stopFrame is confirmed here (this side then tells the peer) and the peer said
  // the same of its side. True at once without a session.
  bool finishMatch(int32_t stopFrame);

  bool hasSession() const;
  // The last frame whose inputs are all known (-1 before any); with no session every frame run
  // is final and this is INT32_MAX.
  int32_t getLastConfirmedFrame() const;
  int getLocalPlayerNumber() const { return localPlayerNumber_.load(); }
  int getRemotePlayerNumber() const { return getLocalPlayerNumber() == 1 ? 2 : 1; }
  bool isLocalMultiplayer() const { return localMultiplayer_.load(); }
  void setFrameDelay(int frames);
  int getFrameDelay() const { return frameDelay_.load(); }

  // Lobby messages to the peer (nothing is sent without a session).
  void sendPeerPaused();
  void sendPeerResumed();
  void sendPeerReady();
  void sendSyncState();

  // Reads one message: false unless it has its type's exact length and its values lie in range.
  // Character messages must name `remotePlayer`. Unknown types parse (and are then ignored).
  static bool parseLobbyMessage(const uint8_t* message, std::size_t length, int remotePlayer, LobbyMessage* out);
  // A message from the reliable channel (UI thread). Anything malformed is dropped.
  void onLobbyMessage(const uint8_t* message, std::size_t length);

  // Shared choices, -1 when not chosen.
  bool selectCharacter(int character, bool force, bool setOnly, int playerNumber);
  int getCharacterChoice(int playerNumber) const;
  void setCharacterChoice(int playerNumber, int value);
  void sendStageSelect(int stage);
  void sendDifficulty(int value);
  void sendCredits(int value);
  void sendGameMode(int value);
  void sendMainGameMode(int value);
  void sendGameChoice(int value);
  int getStage() const { return stage_.load(); }
  int getDifficulty() const { return difficulty_.load(); }
  int getCredits() const { return credits_.load(); }
  int getGameMode() const { return gameMode_.load(); }
  int getMainGameMode() const { return mainGameMode_.load(); }
  int getGameChoice() const { return gameChoice_.load(); }

  // Readiness flags.
  bool isPeerReady() const { return peerReady_.load(); }
  bool isRunning() const { return running_.load(); }
  bool isSyncReceived() const { return syncReceived_.load(); }
  bool isPeerPaused() const { return peerPaused_.load(); }
  bool isInterrupted() const { return interrupted_.load(); }
  void setReadyFlags(bool peerReady, bool running, bool syncReceived);

  void postLobbyError();
  void postExit();

  // The rollback core's packet carrier over the match bridge: each packet goes out behind the
  // "roll" tag; received ones come as u16-length records.
  void netplaySendPacket(const uint8_t* data, int length, uint32_t to) override;
  void netplayReceivePackets(Receiver& receiver) override;

  // The clock the session times out on (null: the process's monotonic clock). Tests only, before
  // startSession.
  void setClock(netplay::Clock* clock) { clock_ = clock; }
  // The session's packet counters since it started (benchmarks, diagnostics).
  uint64_t bytesSent() const { return bytesSent_.load(); }
  uint64_t bytesReceived() const { return bytesReceived_.load(); }
  // Rollbacks since the session started (states loaded to run frames again).
  uint64_t rollbacks() const { return rollbacks_.load(); }

  // Session callbacks, reachable for tests.
  static bool cbSaveGameState(uint8_t** buffer, int* length, int* checksum, int frame);
  static bool cbLoadGameState(uint8_t* buffer, int length);
  static void cbFreeBuffer(void* buffer);
  static bool cbOnEvent(netplay::SessionEvent* event);
  int statePoolInUse() const;

 private:
  NetplaySession() = default;
  enum class End { kPeerLost, kPeerQuit, kLeft };
  void finishSession(End how);
  void resetChoices(int characters);
  // False when a match is already under way (its state is kept).
  bool resetForMatch();
  void clearMatchState();
  void sendLobby(int32_t type, const int32_t* values, int count);
  void applySyncBlob(const uint8_t* blob);
  void confirmFrames();
  int32_t settledFrame();  // the last frame both confirmed and run (session mutex held)
  void tellMachinePeerLost(int remotePlayer, int32_t settled);

  netplay::RollbackSession* session_ = nullptr;  // under the session mutex
  bool matchCleared_ = false;  // the start command cleared the match state since the last session (same mutex)
  int localHandle_ = -1, remoteHandle_ = -1;
  std::atomic<int> localPlayerNumber_{1};
  std::atomic<int> frameDelay_{0};
  int inputSize_ = 8;
  uint8_t localInputs_[2][8] = {};
  std::atomic<bool> localMultiplayer_{false};
  std::atomic<uint32_t> remoteId_{0};
  netplay::Clock* clock_ = nullptr;
  std::atomic<uint64_t> bytesSent_{0}, bytesReceived_{0}, rollbacks_{0};
  bool matchOverSent_ = false;               // under the session mutex
  std::atomic<int32_t> peerMatchOverFrame_{-1};
  uint8_t sendBuffer_[4 + 600] = {};

  std::atomic<int> character1_{-1}, character2_{-1}, stage_{-1}, difficulty_{-1}, credits_{-1}, gameMode_{-1},
      mainGameMode_{-1}, gameChoice_{-1};
  std::atomic<bool> peerReady_{false}, running_{false}, syncReceived_{false}, peerPaused_{false},
      interrupted_{false};
  // A blob accepted and on its way to the emulation thread.
  std::atomic<bool> blobPending_{false};
};

// The emulation thread's pool of platform objects (nothing to hold on this platform).
void netplayCreateAutoreleasePool();
void netplayReleaseAutoreleasePool();
void netplayShowDisconnectAlert();
void netplayShowDisconnectDialog();
