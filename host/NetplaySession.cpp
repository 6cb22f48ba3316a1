#include "NetplaySession.h"

#include <cstdio>
#include <cstring>

#include "EmuEvents.h"
#include "GameManager.h"

NetplaySession* NetplaySession::getInstance() {
  static NetplaySession instance;
  return &instance;
}

void NetplaySession::resetChoices(int characters) {
  character1_.store(characters);
  character2_.store(characters);
  stage_.store(-1);
  difficulty_.store(-1);
  mainGameMode_.store(-1);
}

void NetplaySession::startSinglePlayer() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  setReadyFlags(true, true, true);
  localPlayerNumber_.store(1);
  resetChoices(-1);
  credits_.store(-1);
  inputSize_ = GameManager::getInputRecordSize();
  localMultiplayer_.store(false);
}

void NetplaySession::startLocalMultiplayer() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  setReadyFlags(true, true, true);
  localPlayerNumber_.store(1);
  resetChoices(0);
  credits_.store(-1);
  inputSize_ = GameManager::getInputRecordSize();
  localMultiplayer_.store(true);
}

void NetplaySession::startMultiplayer() {
  std::printf("StartMultiplayer\n");
  startGuestMultiplayer();
}

void NetplaySession::startGuestMultiplayer() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  setReadyFlags(false, false, false);
  peerPaused_.store(false);
  interrupted_.store(false);
  const int appId = GameManager::getInstance()->getAppId();
  resetChoices((appId >= 2 && appId <= 8) || appId == 10 || appId == 11 ? -1 : 0);
  credits_.store(-1);
  inputSize_ = GameManager::getInputRecordSize();
  localMultiplayer_.store(false);
}

void NetplaySession::cleanDisconnect(bool) {}

void NetplaySession::idle() {}

bool NetplaySession::isReadyToRun() const { return peerReady_.load() && running_.load() && syncReceived_.load(); }

bool NetplaySession::checkPeerReady(bool) { return running_.load() && syncReceived_.load(); }

bool NetplaySession::addLocalInput(const uint8_t* input, int playerIndex) {
  if (!input || playerIndex < 0 || playerIndex > 1) return false;
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  std::memcpy(localInputs_[playerIndex], input, sizeof(localInputs_[playerIndex]));
  return true;
}

bool NetplaySession::synchronizeInput(uint8_t* out) {
  if (!out) return false;
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  std::memcpy(out, localInputs_, sizeof(localInputs_));
  return true;
}

void NetplaySession::advanceFrame() {}

bool NetplaySession::selectCharacter(int character, bool force, bool setOnly, int playerNumber) {
  if (setOnly) {
    setCharacterChoice(playerNumber, character);
    return true;
  }
  const int local = getLocalPlayerNumber();
  const int other = getCharacterChoice(local == 1 ? 2 : 1);
  if (!force && other == character) return false;
  setCharacterChoice(local, character);
  return true;
}

int NetplaySession::getCharacterChoice(int playerNumber) const {
  if (playerNumber == 1) return character1_.load();
  if (playerNumber == 2) return character2_.load();
  return -1;
}

void NetplaySession::setCharacterChoice(int playerNumber, int value) {
  if (playerNumber == 1) character1_.store(value);
  else if (playerNumber == 2) character2_.store(value);
}

void NetplaySession::setReadyFlags(bool peerReady, bool running, bool syncReceived) {
  peerReady_.store(peerReady);
  running_.store(running);
  syncReceived_.store(syncReceived);
}

void NetplaySession::postLobbyError() { postEmulatorLobbyErrorEvent(); }
void NetplaySession::postExit() { postEmulatorExitEvent(); }

void netplayCreateAutoreleasePool() {}
void netplayReleaseAutoreleasePool() {}
