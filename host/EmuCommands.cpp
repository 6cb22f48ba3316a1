/*
 * Runs a FIFO of heap-allocated commands that other threads post and the emulation thread takes
 * one at a time, either with a bounded wait while idle or without waiting while running. Each post
 * function builds a command and hands it over; some return at once, others block until the thread
 * has taken it. Each command's execute forwards to the GameManager or NetplaySession singleton,
 * and several also update the atomic flags below. The flags are read from any thread through the
 * small accessors at the end.
 */
#include "EmuCommands.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>

#include "EmuEvents.h"
#include "GameManager.h"
#include "NetplaySession.h"

namespace {

// Statically initialised, so that they outlive the host's singleton at exit.
std::mutex g_commandMutex;
// Serves both directions: a push notifies it to wake the emulation thread, and each pop notifies
// it to wake synchronous posters so they rescan the queue for their marker.
std::condition_variable g_commandCondition;
// Commands still queued at exit (the thread has ended) are deleted with the queue.
struct CommandQueue : std::deque<EmuCommand*> {
  ~CommandQueue() {
    for (EmuCommand* c : *this) delete c;
  }
};
CommandQueue g_commands;

// Set only by markEmulationThread, so it is false on every other thread.
thread_local bool t_emulationThread = false;

// Set by the start-player commands and setMultiplayerGame.
std::atomic<bool> g_multiplayer{false};
// Holds the result of the last boot command, so a failed boot leaves it false and the next boot
// skips the stop-and-unload step.
std::atomic<bool> g_romSetBooted{false};
// One-shot flag: set by startLocalGameUnqueued or setSkipReplayPrompt, and cleared by
// takeSkipReplayPrompt as it reads it.
std::atomic<bool> g_skipReplayPrompt{false};
// Set by markStartEventPosted and cleared by stopEmulationIfStarted; isEmulationIdle reports its
// inverse.
std::atomic<bool> g_startEventPosted{false};
// A percentage starting at 50; setEmulatorVolume stores any int unchanged.
std::atomic<int> g_emulatorVolume{50};

GameManager* manager() { return GameManager::getInstance(); }

// Marks a synchronous post; the thread signals after every pop, so the poster wakes once its
// marker has been taken (the command before it has finished).
class SyncMarkerCmd : public EmuCommand {
 public:
  void execute() override {}
};

}  // namespace

bool isEmulationThread() { return t_emulationThread; }
void markEmulationThread() { t_emulationThread = true; }

void pushEmuCommand(EmuCommand* command) {
  {
    std::lock_guard<std::mutex> lock(g_commandMutex);
    g_commands.push_back(command);
  }
  // Notifies after the lock is released, so the woken thread can take the mutex at once;
  // notify_all is needed because synchronous posters wait on the same condition.
  g_commandCondition.notify_all();
}

void pushEmuCommandAndWait(EmuCommand* command) {
  if (isEmulationThread()) {
    // It would wait for itself: run it in place.
    std::fprintf(stderr, "pushEmuCommandAndWait: called on the emulation thread; run in place\n");
    command->execute();
    delete command;
    return;
  }
  GameManager::getInstance();  // the thread exists
  // The marker is queued like any command, so the thread that takes it also executes and deletes
  // it.
  EmuCommand* marker = new SyncMarkerCmd;
  std::unique_lock<std::mutex> lock(g_commandMutex);
  // Both pushes happen under one lock, so no other poster's command can land between the command
  // and its marker.
  g_commands.push_back(command);
  g_commands.push_back(marker);
  g_commandCondition.notify_all();
  // Wait until the marker has left the queue. Other posters may have queued behind it, so the
  // queue need not become empty.
  g_commandCondition.wait(lock, [marker] {
    for (EmuCommand* c : g_commands)
      if (c == marker) return false;
    return true;
  });
}

// Waits at most once, for up to 100 ms; a timeout or an early wake with the queue still empty
// returns null, so the caller simply polls again.
EmuCommand* waitEmuCommand() {
  std::unique_lock<std::mutex> lock(g_commandMutex);
  if (g_commands.empty()) {
    g_commandCondition.wait_for(lock, std::chrono::milliseconds(100));
    if (g_commands.empty()) return nullptr;
  }
  EmuCommand* c = g_commands.front();
  g_commands.pop_front();
  lock.unlock();
  // Wakes synchronous posters so they can check whether their marker has gone.
  g_commandCondition.notify_all();
  return c;
}

// Non-blocking variant of waitEmuCommand for use while emulation runs; it returns null at once
// when the queue is empty.
EmuCommand* tryPopEmuCommand() {
  std::unique_lock<std::mutex> lock(g_commandMutex);
  if (g_commands.empty()) return nullptr;
  EmuCommand* c = g_commands.front();
  g_commands.pop_front();
  lock.unlock();
  g_commandCondition.notify_all();
  return c;
}

// ---- Commands --------------------------------------------------------------------------------

void EmulatorBootCmd::execute() {
  GameManager* gm = manager();
  // A set that is already booted is stopped and unloaded before the emulator is switched.
  if (g_romSetBooted.load()) {
    gm->stopEmulation(true);
    gm->unloadRomSet();
  }
  GameManager::setEmulator(emulator_);
  const bool ok = gm->bootRomSet(name_);
  // Runs whether or not the boot succeeded.
  gm->setTouchControlMode(1);
  g_romSetBooted.store(ok);
}

void EmulatorStartIntroCmd::execute() { manager()->startIntro(); }
void EmulatorStartHowToPlay::execute() { manager()->startHowToPlay(); }
void EmulatorStartLevelCmd::execute() {
  NetplaySession* s = NetplaySession::getInstance();
  // Stage, both players' characters, difficulty and main mode are read from the session when the
  // command executes, not when it was posted.
  manager()->startGame(s->getStage(), s->getCharacterChoice(1), s->getCharacterChoice(2), s->getDifficulty(),
                       s->getMainGameMode());
}
void EmulatorStartReplayCmd::execute() { manager()->startReplay(name_); }
void EmulatorSaveReplayCmd::execute() { manager()->saveReplay(); }
void EmulatorStartSinglePlayerCmd::execute() {
  NetplaySession::getInstance()->startSinglePlayer();
  g_multiplayer.store(false);
}
void EmulatorStartMultiPlayerCmd::execute() {
  NetplaySession::getInstance()->startMultiplayer();
  g_multiplayer.store(true);
}
void EmulatorStartGuestMultiPlayerCmd::execute() {
  NetplaySession::getInstance()->startGuestMultiplayer();
  g_multiplayer.store(true);
}
void EmulatorStartLocalMultiPlayerCmd::execute() {
  NetplaySession::getInstance()->startLocalMultiplayer();
  g_multiplayer.store(true);
}
void EmulatorProcessNetworkEventsCmd::execute() { NetplaySession::getInstance()->idle(); }
void EmulatorPausePeerCmd::execute() { NetplaySession::getInstance()->sendPeerPaused(); }
void EmulatorUnpausePeerCmd::execute() { NetplaySession::getInstance()->sendPeerResumed(); }
// Any nonzero value counts as true.
void EmulatorCleanDisconnectCmd::execute() { NetplaySession::getInstance()->cleanDisconnect(value_ != 0); }
void EmulatorCharacterSelectCmd::execute() {
  NetplaySession::getInstance()->selectCharacter(character_, force_ != 0, setOnly_ != 0, playerNumber_);
}
void EmulatorGameChoiceCmd::execute() { NetplaySession::getInstance()->sendGameChoice(value_); }
void EmulatorStageSelectCmd::execute() {
  // The stage is set on the local manager first, then sent to the peer.
  manager()->setStage(value_);
  NetplaySession::getInstance()->sendStageSelect(value_);
}
void EmulatorSetDifficultyCmd::execute() { NetplaySession::getInstance()->sendDifficulty(value_); }
void EmulatorSetNbCreditsCmd::execute() { NetplaySession::getInstance()->sendCredits(value_); }
void EmulatorSetGameModeCmd::execute() { NetplaySession::getInstance()->sendGameMode(value_); }
void EmulatorSetMainGameModeCmd::execute() { NetplaySession::getInstance()->sendMainGameMode(value_); }

// ---- Posts -----------------------------------------------------------------------------------

bool postEmulatorBootCmd(EmulatorBase* emulator, const std::string& name) {
  pushEmuCommandAndWait(new EmulatorBootCmd(emulator, name));
  // The wait above ensures the boot has run before isBooted is queried.
  return manager()->isBooted();
}
void postEmulatorStartIntroCmd() { pushEmuCommandAndWait(new EmulatorStartIntroCmd); }
void postEmulatorStartHowToPlayCmd() { pushEmuCommandAndWait(new EmulatorStartHowToPlay); }
void postEmulatorStartLevelCmd() { pushEmuCommandAndWait(new EmulatorStartLevelCmd); }
void postEmulatorStartReplayCmd(const std::string& name) { pushEmuCommandAndWait(new EmulatorStartReplayCmd(name)); }
void postEmulatorSaveReplayCmd() { pushEmuCommandAndWait(new EmulatorSaveReplayCmd); }
// Waited for: the screens made next read the mode (isMultiplayerGame, the session) while they build, and a
// two-player mode left by an earlier lobby visit must not show through.
void postEmulatorStartSinglePlayerCmd() { pushEmuCommandAndWait(new EmulatorStartSinglePlayerCmd); }
// Queued without waiting, unlike the single-player post above.
void postEmulatorStartMultiPlayerCmd() { pushEmuCommand(new EmulatorStartMultiPlayerCmd); }
void postEmulatorProcessNetworkEventsCmd() { pushEmuCommand(new EmulatorProcessNetworkEventsCmd); }
void postEmulatorCleanDisconnectCmd(int sendQuit) { pushEmuCommand(new EmulatorCleanDisconnectCmd(sendQuit)); }
int postEmulatorCharacterSelectCmd(int character, bool force, bool setOnly, int playerNumber) {
  pushEmuCommand(new EmulatorCharacterSelectCmd(character, force ? 1 : 0, setOnly ? 1 : 0, playerNumber));
  // Returns 1 without waiting, whatever the selection's outcome.
  return 1;
}
void postEmulatorGameChoiceCmd(int value) { pushEmuCommand(new EmulatorGameChoiceCmd(value)); }
void postEmulatorStageSelectCmd(int stage) { pushEmuCommand(new EmulatorStageSelectCmd(stage)); }
void postEmulatorSetDifficultyCmd(int difficulty) { pushEmuCommand(new EmulatorSetDifficultyCmd(difficulty)); }
void postEmulatorSetNbCreditsCmd(int credits) { pushEmuCommand(new EmulatorSetNbCreditsCmd(credits)); }
void postEmulatorSetGameModeCmd(int mode) { pushEmuCommand(new EmulatorSetGameModeCmd(mode)); }
void postEmulatorSetMainGameModeCmd(int mode) { pushEmuCommand(new EmulatorSetMainGameModeCmd(mode)); }

// ---- Shared state ----------------------------------------------------------------------------

bool isMultiplayerGame() { return g_multiplayer.load(); }
void setMultiplayerGame(bool on) { g_multiplayer.store(on); }
bool isRomSetBooted() { return g_romSetBooted.load(); }
int getSessionDifficulty() { return NetplaySession::getInstance()->getDifficulty(); }
int getSessionCredits() { return NetplaySession::getInstance()->getCredits(); }

int stopEmulationIfStarted(int value) {
  // The exchange clears the flag atomically, so only one caller stops emulation for each posted
  // start event; value is returned unchanged.
  if (g_startEventPosted.exchange(false)) manager()->stopEmulation(true);
  return value;
}
bool isEmulationIdle() { return !g_startEventPosted.load(); }
void markStartEventPosted() { g_startEventPosted.store(true); }

void startLocalGameUnqueued() {
  // Set before the game starts, so the next postEmulatorGameOverEvent takes the flag and offers no
  // replay save. The game starts directly on the calling thread, not through the queue.
  g_skipReplayPrompt.store(true);
  manager()->startLocalGame();
}
void setSkipReplayPrompt(bool on) { g_skipReplayPrompt.store(on); }
// True at most once for each time the flag is set.
bool takeSkipReplayPrompt() { return g_skipReplayPrompt.exchange(false); }
void setEmulatorVolume(int percent) { g_emulatorVolume.store(percent); }
int getEmulatorVolume() { return g_emulatorVolume.load(); }
