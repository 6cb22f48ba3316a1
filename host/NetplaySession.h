// The session manager through which the host plays one- and two-player games. Without a
// rollback session the inputs pass straight through a local buffer; the session with a peer
// (match transport, lobby messages, rollback) is added on top of this.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

class NetplaySession {
 public:
  static NetplaySession* getInstance();

  // Starts and ends.
  void startSinglePlayer();
  void startLocalMultiplayer();
  void startMultiplayer();
  void startGuestMultiplayer();
  void cleanDisconnect(bool sendQuit);

  // Per frame.
  void beginFrame() {}
  void idle();
  bool isReadyToRun() const;
  bool checkPeerReady(bool showDialog);
  bool addLocalInput(const uint8_t* input, int playerIndex);
  bool synchronizeInput(uint8_t* out);  // 2 x input size bytes, player 1 first
  void advanceFrame();

  bool hasSession() const { return false; }
  int getLocalPlayerNumber() const { return localPlayerNumber_.load(); }
  int getRemotePlayerNumber() const { return getLocalPlayerNumber() == 1 ? 2 : 1; }
  bool isLocalMultiplayer() const { return localMultiplayer_.load(); }
  void setFrameDelay(int frames) { frameDelay_.store(frames); }
  int getFrameDelay() const { return frameDelay_.load(); }

  // Lobby messages to the peer (nothing to send without a session).
  void sendPeerPaused() {}
  void sendPeerResumed() {}
  void sendPeerReady() {}

  // Shared choices, -1 when not chosen.
  bool selectCharacter(int character, bool force, bool setOnly, int playerNumber);
  int getCharacterChoice(int playerNumber) const;
  void setCharacterChoice(int playerNumber, int value);
  void sendStageSelect(int stage) { stage_.store(stage); }
  void sendDifficulty(int value) { difficulty_.store(value); }
  void sendCredits(int value) { credits_.store(value); }
  void sendGameMode(int value) { gameMode_.store(value); }
  void sendMainGameMode(int value) { mainGameMode_.store(value); }
  void sendGameChoice(int) {}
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
  void setReadyFlags(bool peerReady, bool running, bool syncReceived);

  void postLobbyError();
  void postExit();

 private:
  NetplaySession() = default;
  void resetChoices(int characters);

  std::recursive_mutex mutex_;
  std::atomic<int> localPlayerNumber_{1};
  std::atomic<int> frameDelay_{0};
  int inputSize_ = 8;
  uint8_t localInputs_[2][8] = {};
  std::atomic<bool> localMultiplayer_{false};

  std::atomic<int> character1_{-1}, character2_{-1}, stage_{-1}, difficulty_{-1}, credits_{-1}, gameMode_{-1},
      mainGameMode_{-1}, gameChoice_{-1};
  std::atomic<bool> peerReady_{false}, running_{false}, syncReceived_{false}, peerPaused_{false},
      interrupted_{false};
};

// The emulation thread's pool of platform objects (nothing to hold on this platform).
void netplayCreateAutoreleasePool();
void netplayReleaseAutoreleasePool();
