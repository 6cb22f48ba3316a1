#include "NetplaySession.h"

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "EmuCommands.h"
#include "EmuEvents.h"
#include "GameManager.h"
#include "match_bridge.h"
#include "p2p_backend.h"
#include "sgLog.h"
#include "rollback_session.h"
#include "title_hooks.h"
#include "vexa_emulator.h"

namespace {

// One lock for every rollback session call; statically made so that no two threads race to
// create it. Recursive: the session's own callbacks (a disconnect event) end the session.
std::recursive_mutex g_sessionMutex;
using Lock = std::lock_guard<std::recursive_mutex>;

// Machine states for the rollback ring, kept for reuse. Used only inside session calls, under
// the session mutex.
struct PoolSlot {
  std::unique_ptr<uint64_t[]> words;  // 8-byte aligned
  bool inUse = false;
  int32_t frame = -1;
  uint8_t* bytes() { return reinterpret_cast<uint8_t*>(words.get()); }
};
PoolSlot g_pool[NetplaySession::kStatePoolSize];

MultiGameCenterBridge& bridge() {
  static MultiGameCenterBridge b;
  return b;
}

int32_t readI32(const uint8_t* p) {
  int32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

bool inRange(int32_t v, int lo, int hi) { return v >= lo && v <= hi; }

class FnCmd : public EmuCommand {
 public:
  template <typename F>
  explicit FnCmd(F f) : fn_(std::move(f)) {}
  void execute() override { fn_(); }

 private:
  std::function<void()> fn_;
};

// Runs machine work on the emulation thread: at once when already there, else as a command.
template <typename F>
void onEmulationThread(F f) {
  if (isEmulationThread()) {
    f();
  } else {
    pushEmuCommand(new FnCmd(std::move(f)));
  }
}

}  // namespace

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
  Lock lock(g_sessionMutex);
  if (session_) endSession(false);
  matchCleared_ = false;
  setReadyFlags(true, true, true);
  localPlayerNumber_.store(1);
  resetChoices(-1);
  credits_.store(-1);
  inputSize_ = GameManager::getInputRecordSize();
  localMultiplayer_.store(false);
}

void NetplaySession::startLocalMultiplayer() {
  Lock lock(g_sessionMutex);
  if (session_) endSession(false);
  matchCleared_ = false;
  setReadyFlags(true, true, true);
  localPlayerNumber_.store(1);
  resetChoices(0);
  credits_.store(-1);
  inputSize_ = GameManager::getInputRecordSize();
  localMultiplayer_.store(true);
}

bool NetplaySession::resetForMatch() {
  Lock lock(g_sessionMutex);
  // The start command runs on the emulation thread, which a loaded machine may reach only after
  // the peer connected and sent its first choices: the session start has reset for this match
  // already, and what came since belongs to it.
  if (session_) return false;
  clearMatchState();
  matchCleared_ = true;
  return true;
}

void NetplaySession::clearMatchState() {
  setReadyFlags(false, false, false);
  peerMatchOverFrame_.store(-1);
  peerPaused_.store(false);
  interrupted_.store(false);
  blobPending_.store(false);
  const int appId = GameManager::getInstance()->getAppId();
  resetChoices((appId >= 2 && appId <= 8) || appId == 10 || appId == 11 ? -1 : 0);
  credits_.store(-1);
  inputSize_ = GameManager::getInputRecordSize();
  localMultiplayer_.store(false);
}

void NetplaySession::startMultiplayer() {
  sg2d::sgLogDebug("StartMultiplayer");
  // A late start finds the match already running: opening the match maker then would offer a
  // second match over the first.
  if (resetForMatch()) bridge().showLobby();
}

void NetplaySession::startGuestMultiplayer() { resetForMatch(); }

void NetplaySession::startSession(const char* name, uint32_t remoteId, uint32_t localId, bool localHosted) {
  Lock lock(g_sessionMutex);
  if (session_) return;  // one session per match
  // Nothing from an earlier match may open this one's gate: when the start command has not run
  // yet, clear here (it then leaves this match alone).
  if (!matchCleared_) clearMatchState();
  matchCleared_ = false;
  inputSize_ = GameManager::getInputRecordSize();
  netplay::SessionCallbacks callbacks;
  callbacks.beginGame = [](const char*) { return true; };
  callbacks.saveGameState = &NetplaySession::cbSaveGameState;
  callbacks.loadGameState = &NetplaySession::cbLoadGameState;
  callbacks.logGameState = [](const char*, uint8_t*, int) { return true; };
  callbacks.freeBuffer = &NetplaySession::cbFreeBuffer;
  callbacks.advanceFrame = [](int) {
    GameManager::getInstance()->resimulateFrame();
    return true;
  };
  callbacks.onEvent = &NetplaySession::cbOnEvent;
  netplay::SessionEnvironment env;
  env.transport = this;
  env.clock = clock_;
  env.refreshRate = [] { return static_cast<double>(GameManager::getEmulatorRefreshRate()); };
  netplay::RollbackSession* s = nullptr;
  if (rollback_start_session(&s, &callbacks, "test", 2, inputSize_, 0, env) != netplay::kOk || !s) {
    std::fprintf(stderr, "NetplaySession: the rollback session could not start\n");
    return;
  }
  // Both sides apply the same rule, so they always end with different numbers.
  const int local = (localId < remoteId || (localId == remoteId && localHosted)) ? 1 : 2;
  localPlayerNumber_.store(local);
  netplay::SessionPlayer me;
  me.type = netplay::kPlayerLocal;
  me.playerNumber = local;
  rollback_add_player(s, &me, &localHandle_);
  netplay::SessionPlayer peer;
  peer.type = netplay::kPlayerRemote;
  peer.playerNumber = local == 1 ? 2 : 1;
  peer.remoteId = remoteId;
  rollback_add_player(s, &peer, &remoteHandle_);
  frameDelay_.store(GameManager::getInstance()->getNetplayFrameDelay());
  rollback_set_frame_delay(s, localHandle_, frameDelay_.load());
  rollback_set_disconnect_timeout(s, kDisconnectTimeoutMs);
  rollback_set_disconnect_notify_start(s, kDisconnectNotifyStartMs);
  remoteId_.store(remoteId);
  bytesSent_.store(0);
  bytesReceived_.store(0);
  rollbacks_.store(0);
  matchOverSent_ = false;
  session_ = s;
  // Events of frames a rollback may replace wait for their frame to be confirmed.
  onEmulationThread([] { titleHooksSetDeferEvents(true); });
  postEmulatorConnectEvent(name ? name : "", local);
}

void NetplaySession::tellMachinePeerLost(int remotePlayer, int32_t settled) {
  onEmulationThread([remotePlayer, settled] {
    GameManager* gm = GameManager::getInstance();
    if (gm->getMode() == GameManager::kGame && !gm->isGameOverHeld()) {
      // The game goes on alone from the frames it ran: what they raised is final now.
      titleHooksSetDeferEvents(false);
    } else {
      // The match is over: frames past the last confirmed one may have run on mispredicted input,
      // so only the events of confirmed frames go out.
      if (settled >= 0) titleHooksConfirmFrame(settled);
      titleHooksRollback(settled + 1);
      titleHooksSetDeferEvents(false);
    }
    if (EmulatorBase* emu = GameManager::getEmulator()) emu->onPeerLost(remotePlayer);
  });
}

void NetplaySession::endSession(bool showDialog) { finishSession(showDialog ? End::kPeerLost : End::kPeerQuit); }

void NetplaySession::leaveSession() { finishSession(End::kLeft); }

void NetplaySession::finishSession(End how) {
  std::unique_lock<std::recursive_mutex> lock(g_sessionMutex);
  if (!session_) return;
  const int remote = getRemotePlayerNumber();
  setCharacterChoice(remote, -1);
  const int32_t settled = settledFrame();
  netplay::RollbackSession* s = session_;
  session_ = nullptr;
  // From inside one of the session's own calls the close waits for the outermost one.
  rollback_close_session(s);
  // However the session ended (the peer's silence, say), the match is over: the transport lets go of
  // its sockets. When it ended the match itself this does nothing.
  bridge().disconnect(false);
  if (peerReady_.load() || getLocalPlayerNumber() == 1) {
    if (how == End::kPeerLost) bridge().showDisconnectDialog();
    tellMachinePeerLost(remote, settled);
    setReadyFlags(true, true, true);
    gameChoice_.store(-1);
    lock.unlock();
  } else {
    // Player 2 lost the match before it began: out of the match's screens, and told why. One who chose to
    // leave it goes where that choice leads.
    if (how != End::kLeft) postEmulatorLobbyErrorEvent();
    bridge().hideWaitDialog();
    lock.unlock();
    if (how != End::kLeft) bridge().showDisconnectDialog();
  }
}

void NetplaySession::cleanDisconnect(bool sendQuit) {
  if (!hasSession()) return;
  bridge().disconnect(sendQuit);
  leaveSession();
}

bool NetplaySession::hasSession() const {
  Lock lock(g_sessionMutex);
  return session_ != nullptr;
}

int32_t NetplaySession::getLastConfirmedFrame() const {
  Lock lock(g_sessionMutex);
  if (!session_) return INT32_MAX;
  auto* p2p = dynamic_cast<netplay::Peer2PeerBackend*>(session_);
  return p2p ? p2p->sync().getLastConfirmedFrame() : -1;
}

int32_t NetplaySession::settledFrame() {
  auto* p2p = dynamic_cast<netplay::Peer2PeerBackend*>(session_);
  if (!p2p || p2p->sync().inRollback()) return -1;
  // Frames up to the last one with every input known, and already run, can no longer change.
  const int32_t confirmed = p2p->sync().getLastConfirmedFrame();
  const int32_t ran = p2p->sync().getFrameCount() - 1;
  return confirmed < ran ? confirmed : ran;
}

void NetplaySession::confirmFrames() {
  // Inside a rollback the frames re-run are not settled yet: wait for the outer call.
  const int32_t settled = settledFrame();
  if (settled >= 0) titleHooksConfirmFrame(settled);
}

bool NetplaySession::finishMatch(int32_t stopFrame) {
  Lock lock(g_sessionMutex);
  if (!session_) return true;
  if (!matchOverSent_ && settledFrame() >= stopFrame - 1) {
    // The lobby channel is ordered: the peer reads this before any "quit" that follows it.
    matchOverSent_ = true;
    sendLobby(kLobbyMatchOver, &stopFrame, 1);
  }
  return matchOverSent_ && peerMatchOverFrame_.load() >= 0;
}

void NetplaySession::idle() {
  Lock lock(g_sessionMutex);
  if (!session_) return;
  rollback_idle(session_, 0);
  if (session_) confirmFrames();
}

bool NetplaySession::isReadyToRun() const { return peerReady_.load() && running_.load() && syncReceived_.load(); }

bool NetplaySession::checkPeerReady(bool showDialog) {
  const bool ready = running_.load() && syncReceived_.load();
  if (showDialog) {
    if (ready) {
      bridge().hideWaitDialog();
    } else {
      bridge().showWaitDialog();
    }
  }
  return ready;
}

bool NetplaySession::addLocalInput(const uint8_t* input, int playerIndex) {
  if (!input || playerIndex < 0 || playerIndex > 1) return false;
  Lock lock(g_sessionMutex);
  if (!session_) {
    std::memcpy(localInputs_[playerIndex], input, sizeof(localInputs_[playerIndex]));
    return true;
  }
  if (playerIndex == 1) return true;
  return rollback_add_local_input(session_, localHandle_, input, inputSize_) == netplay::kOk;
}

bool NetplaySession::synchronizeInput(uint8_t* out) {
  if (!out) return false;
  Lock lock(g_sessionMutex);
  if (!session_) {
    std::memcpy(out, localInputs_, sizeof(localInputs_));
    return true;
  }
  return rollback_synchronize_input(session_, out, 2 * inputSize_, nullptr) == netplay::kOk;
}

void NetplaySession::advanceFrame() {
  Lock lock(g_sessionMutex);
  if (!session_) return;
  rollback_advance_frame(session_);
  if (session_) confirmFrames();
}

void NetplaySession::setFrameDelay(int frames) {
  Lock lock(g_sessionMutex);
  frameDelay_.store(frames);
  if (session_) rollback_set_frame_delay(session_, localHandle_, frames);
}

// ---- Lobby messages ------------------------------------------------------------------------

void NetplaySession::sendLobby(int32_t type, const int32_t* values, int count) {
  if (!hasSession()) return;
  uint8_t buf[4 + 8];
  std::memcpy(buf, &type, 4);
  for (int i = 0; i < count && i < 2; ++i) std::memcpy(buf + 4 + 4 * i, &values[i], 4);
  bridge().sendReliableData(buf, static_cast<std::size_t>(4 + 4 * (count < 2 ? count : 2)));
}

void NetplaySession::sendPeerPaused() { sendLobby(kLobbyPeerPaused, nullptr, 0); }
void NetplaySession::sendPeerReady() { sendLobby(kLobbyPeerReady, nullptr, 0); }

void NetplaySession::sendPeerResumed() {
  if (!hasSession()) return;
  sendLobby(kLobbyPeerResumed, nullptr, 0);
  if (peerPaused_.load() && getLocalPlayerNumber() == 1) bridge().showWaitDialog();
}

void NetplaySession::sendSyncState() {
  if (!hasSession()) return;
  // The blob is the machine's: read it where the machine runs.
  onEmulationThread([this] {
    EmulatorBase* emu = GameManager::getEmulator();
    if (!emu || !hasSession()) return;
    uint8_t buf[kMaxLobbyMessage];
    const int32_t type = kLobbySyncState;
    std::memcpy(buf, &type, 4);
    // Room for any blob the facade might write; ours is 80 bytes.
    std::vector<uint8_t> blob(kMaxLobbyMessage * 2);
    uint8_t* cursor = blob.data();
    emu->writeSyncBlob(&cursor);
    const std::ptrdiff_t size = cursor - blob.data();
    if (size != kSyncBlobSize) {
      std::fprintf(stderr, "NetplaySession: the machine wrote a %td-byte sync blob; not sent\n", size);
      return;
    }
    std::memcpy(buf + 4, blob.data(), static_cast<std::size_t>(size));
    bridge().sendReliableData(buf, static_cast<std::size_t>(4 + size));
    syncReceived_.store(true);
    bridge().hideWaitDialog();
  });
}

void NetplaySession::applySyncBlob(const uint8_t* blob) {
  std::vector<uint8_t> copy(blob, blob + kSyncBlobSize);
  onEmulationThread([this, copy] {
    if (EmulatorBase* emu = GameManager::getEmulator()) {
      const uint8_t* cursor = copy.data();
      emu->readSyncBlob(&cursor);
    }
    syncReceived_.store(true);
    bridge().hideWaitDialog();
  });
}

bool NetplaySession::parseLobbyMessage(const uint8_t* message, std::size_t length, int remotePlayer,
                                       LobbyMessage* out) {
  if (!message || !out || length < 4 || length > static_cast<std::size_t>(kMaxLobbyMessage)) return false;
  LobbyMessage m;
  m.type = readI32(message);
  const uint8_t* payload = message + 4;
  const std::size_t n = length - 4;
  // Every type has one exact length; anything else is not a message of that type.
  auto one = [&](int lo, int hi) {
    if (n != 4) return false;
    m.values[0] = readI32(payload);
    return inRange(m.values[0], lo, hi);
  };
  bool ok = false;
  switch (m.type) {
    case kLobbySyncState:
      ok = n == static_cast<std::size_t>(kSyncBlobSize);
      m.blob = payload;
      break;
    case kLobbyStage:
      ok = one(0, kMaxStage);
      break;
    case kLobbyCharacter:
      if (n != 8) return false;
      m.values[0] = readI32(payload);
      m.values[1] = readI32(payload + 4);
      // A peer speaks only for its own player.
      ok = m.values[0] == remotePlayer && (remotePlayer == 1 || remotePlayer == 2) &&
           inRange(m.values[1], 0, kMaxCharacter);
      break;
    case kLobbyPeerPaused:
    case kLobbyPeerResumed:
    case kLobbyPeerReady:
      ok = n == 0;
      break;
    case kLobbyDifficulty:
      ok = one(0, kMaxDifficulty);
      break;
    case kLobbyCredits:
      ok = one(0, kMaxCredits);
      break;
    case kLobbyGameChoice:
    case kLobbyGameMode:
    case kLobbyMainGameMode:
      ok = one(0, kMaxMode);
      break;
    case kLobbyMatchOver:
      ok = one(0, INT32_MAX);
      break;
    default:
      ok = true;
      break;
  }
  if (ok) *out = m;
  return ok;
}

void NetplaySession::onLobbyMessage(const uint8_t* message, std::size_t length) {
  LobbyMessage m;
  if (!parseLobbyMessage(message, length, getRemotePlayerNumber(), &m)) return;
  const int32_t v = m.values[0];
  switch (m.type) {
    case kLobbySyncState:
      // Only the host's blob, once, before the game: it is applied before frame one.
      if (!hasSession() || getLocalPlayerNumber() != 2 || syncReceived_.load()) return;
      if (blobPending_.exchange(true)) return;
      applySyncBlob(m.blob);
      break;
    case kLobbyStage:
      stage_.store(v);
      break;
    case kLobbyCharacter:
      setCharacterChoice(v, m.values[1]);
      sg2d::sgLogDebug("character selection received (%i, %i)", v, m.values[1]);
      if (character1_.load() != -1 && character2_.load() != -1 && getLocalPlayerNumber() == 1) sendSyncState();
      break;
    case kLobbyPeerPaused:
      peerPaused_.store(true);
      if (!GameManager::getInstance()->isPaused()) bridge().showWaitDialog();
      break;
    case kLobbyPeerResumed:
      peerPaused_.store(false);
      if (!interrupted_.load()) bridge().hideWaitDialog();
      break;
    case kLobbyDifficulty:
      difficulty_.store(v);
      break;
    case kLobbyPeerReady:
      peerReady_.store(true);
      break;
    case kLobbyGameChoice: {
      int expected = -1;
      gameChoice_.compare_exchange_strong(expected, v);
      break;
    }
    case kLobbyCredits:
      credits_.store(v);
      break;
    case kLobbyGameMode:
      gameMode_.store(v);
      break;
    case kLobbyMainGameMode:
      mainGameMode_.store(v);
      break;
    case kLobbyMatchOver: {
      int32_t none = -1;
      peerMatchOverFrame_.compare_exchange_strong(none, v);
      break;
    }
    default:
      break;
  }
}

// ---- Choices -------------------------------------------------------------------------------

bool NetplaySession::selectCharacter(int character, bool force, bool setOnly, int playerNumber) {
  if (setOnly) {
    setCharacterChoice(playerNumber, character);
    return true;
  }
  const int local = getLocalPlayerNumber();
  const int other = getCharacterChoice(local == 1 ? 2 : 1);
  if (!force && other == character) return false;
  setCharacterChoice(local, character);
  if (hasSession()) {
    const int32_t values[2] = {local, character};
    sendLobby(kLobbyCharacter, values, 2);
    if (character1_.load() != -1 && character2_.load() != -1 && local == 1) sendSyncState();
  }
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

void NetplaySession::sendStageSelect(int stage) {
  stage_.store(stage);
  sendLobby(kLobbyStage, &stage, 1);
}
void NetplaySession::sendDifficulty(int value) {
  difficulty_.store(value);
  sendLobby(kLobbyDifficulty, &value, 1);
}
void NetplaySession::sendCredits(int value) {
  credits_.store(value);
  sendLobby(kLobbyCredits, &value, 1);
}
void NetplaySession::sendGameMode(int value) {
  gameMode_.store(value);
  sendLobby(kLobbyGameMode, &value, 1);
}
void NetplaySession::sendMainGameMode(int value) {
  mainGameMode_.store(value);
  sendLobby(kLobbyMainGameMode, &value, 1);
}
void NetplaySession::sendGameChoice(int value) { sendLobby(kLobbyGameChoice, &value, 1); }

void NetplaySession::setReadyFlags(bool peerReady, bool running, bool syncReceived) {
  peerReady_.store(peerReady);
  running_.store(running);
  syncReceived_.store(syncReceived);
}

void NetplaySession::postLobbyError() { postEmulatorLobbyErrorEvent(); }
void NetplaySession::postExit() { postEmulatorExitEvent(); }

// ---- Packet carrier ------------------------------------------------------------------------

void NetplaySession::netplaySendPacket(const uint8_t* data, int length, uint32_t) {
  // The send buffer holds the tag and one protocol message at most.
  if (!data || length <= 0 || static_cast<std::size_t>(length) > sizeof(sendBuffer_) - 4) return;
  std::memcpy(sendBuffer_, kRollTag, 4);
  std::memcpy(sendBuffer_ + 4, data, static_cast<std::size_t>(length));
  bridge().sendUnreliableData(sendBuffer_, static_cast<std::size_t>(length) + 4);
  bytesSent_.fetch_add(static_cast<uint64_t>(length) + 4);
}

void NetplaySession::netplayReceivePackets(Receiver& receiver) {
  std::size_t total = 0;
  const uint8_t* block = bridge().fetchRollbackPackets(&total);
  const uint32_t from = remoteId_.load();
  forEachRollbackRecord(block, total, [&](const uint8_t* bytes, uint16_t n) {
    bytesReceived_.fetch_add(static_cast<uint64_t>(n) + 4);
    receiver.onPacket(from, bytes, n);
  });
}

// ---- Session callbacks ---------------------------------------------------------------------

bool NetplaySession::cbSaveGameState(uint8_t** buffer, int* length, int* checksum, int frame) {
  EmulatorBase* emu = GameManager::getEmulator();
  if (!emu || !buffer || !length) return false;
  const int size = emu->getStateSize();
  if (size <= 0) return false;
  for (PoolSlot& slot : g_pool) {
    if (slot.inUse) continue;
    if (!slot.words) slot.words.reset(new uint64_t[(static_cast<std::size_t>(size) + 7) / 8]);
    int written = size;
    if (!emu->saveState(slot.bytes(), &written, false)) return false;
    slot.inUse = true;
    slot.frame = frame;
    *buffer = slot.bytes();
    *length = written;
    // The sync test compares these: a state's own checksum, never a constant.
    if (checksum) *checksum = static_cast<int>(crc32(0, slot.bytes(), static_cast<uInt>(written)));
    return true;
  }
  return false;
}

bool NetplaySession::cbLoadGameState(uint8_t* buffer, int length) {
  EmulatorBase* emu = GameManager::getEmulator();
  if (!emu || !buffer) return false;
  int32_t frame = -1;
  for (PoolSlot& slot : g_pool)
    if (slot.words && slot.bytes() == buffer) frame = slot.frame;
  if (!emu->loadState(buffer, length, false)) return false;
  getInstance()->rollbacks_.fetch_add(1);
  if (frame >= 0) {
    // The frames from this one run again: the host counts from here and the title hooks drop
    // what those frames raised.
    GameManager::getInstance()->setGameFrame(frame);
    titleHooksRollback(frame);
  }
  return true;
}

void NetplaySession::cbFreeBuffer(void* buffer) {
  for (PoolSlot& slot : g_pool) {
    if (slot.words && slot.bytes() == buffer) {
      slot.inUse = false;
      slot.frame = -1;
    }
  }
}

int NetplaySession::statePoolInUse() const {
  Lock lock(g_sessionMutex);
  int n = 0;
  for (const PoolSlot& slot : g_pool) n += slot.inUse ? 1 : 0;
  return n;
}

bool NetplaySession::cbOnEvent(netplay::SessionEvent* event) {
  if (!event) return true;
  NetplaySession* self = getInstance();
  switch (event->code) {
    case netplay::kEventRunning:
      self->running_.store(true);
      break;
    case netplay::kEventDisconnected:
      self->endSession(true);
      break;
    case netplay::kEventTimeSync:
      GameManager::getInstance()->setNetplayWaitFrames(event->u.timeSync.framesAhead - 1);
      break;
    case netplay::kEventInterrupted:
      self->interrupted_.store(true);
      bridge().showWaitDialog();
      break;
    case netplay::kEventResumed:
      self->interrupted_.store(false);
      if (!self->peerPaused_.load()) bridge().hideWaitDialog();
      break;
    default:
      break;
  }
  return true;
}

void netplayCreateAutoreleasePool() { bridge().createAutoreleasePool(); }
void netplayReleaseAutoreleasePool() { bridge().releaseAutoreleasePool(); }
void netplayShowDisconnectAlert() { bridge().showDisconnectAlert(); }
void netplayShowDisconnectDialog() { bridge().showDisconnectDialog(); }
