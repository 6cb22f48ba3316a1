/*
 * Runs a FIFO of heap-allocated events posted from any thread and drained on the UI thread by
 * pumpEmulatorEvents. Each event first runs its beforeDelivery hook; several hooks call the
 * leave-game-screen callback, which is stored under its own mutex. The event then goes to the
 * atomically registered handler by double dispatch, or to emuNotify for notify events, and is then
 * deleted. notifyEmulatorHandlerDirect either delivers at once or queues a notify event, depending
 * on the calling thread.
 */
#include "EmuEvents.h"

#include <atomic>
#include <deque>
#include <mutex>

#include "EmuCommands.h"
#include "GameManager.h"
#include "NetplaySession.h"
#include "app_paths.h"

namespace {

std::mutex g_eventMutex;
// Events never delivered are deleted with the queue at exit.
struct EventQueue : std::deque<EmuEvent*> {
  ~EventQueue() {
    for (EmuEvent* e : *this) delete e;
  }
};
EventQueue g_events;
// Not owned; it is only swapped in and out.
std::atomic<EventHandler*> g_handler{nullptr};
std::mutex g_leaveMutex;
LeaveGameScreenFn g_leaveGameScreen;

void leaveGameScreen(bool offerReplaySave) {
  LeaveGameScreenFn fn;
  {
    std::lock_guard<std::mutex> lock(g_leaveMutex);
    // The callback is copied under the lock and called outside it, so it can replace itself
    // without deadlock and a concurrent replacement cannot destroy it mid-call.
    fn = g_leaveGameScreen;
  }
  if (fn) fn(offerReplaySave);
}

// The direct notification, carried to the UI thread.
class EmulatorNotifyEvent : public EmuEvent {
 public:
  explicit EmulatorNotifyEvent(int value) : value(value) {}
  void beforeDelivery() override { leaveGameScreen(false); }
  int value;
};

}  // namespace

void setLeaveGameScreenCallback(LeaveGameScreenFn fn) {
  std::lock_guard<std::mutex> lock(g_leaveMutex);
  g_leaveGameScreen = std::move(fn);
}

void EmulatorEndIntroEvent::beforeDelivery() { leaveGameScreen(false); }
void EmulatorEndHowToPlayEvent::beforeDelivery() { leaveGameScreen(false); }
void EmulatorExitEvent::beforeDelivery() { leaveGameScreen(false); }
void EmulatorGameOverEvent::beforeDelivery() { leaveGameScreen(offerReplaySave); }
void EmulatorPauseEvent::beforeDelivery() { leaveGameScreen(false); }
void EmulatorLobbyErrorEvent::beforeDelivery() { leaveGameScreen(false); }

void EmulatorHandler::handleEvent(EmuEvent* event) {
  // Events not derived from HandledBy<EmulatorEventHandler> are ignored.
  if (auto* e = dynamic_cast<HandledBy<EmulatorEventHandler>*>(event)) e->accept(*this);
}

void pushEmuEvent(EmuEvent* event) {
  std::lock_guard<std::mutex> lock(g_eventMutex);
  g_events.push_back(event);
}

EmuEvent* popEmuEvent() {
  std::lock_guard<std::mutex> lock(g_eventMutex);
  if (g_events.empty()) return nullptr;
  EmuEvent* e = g_events.front();
  g_events.pop_front();
  return e;
}

void pumpEmulatorEvents() {
  // With no handler the function returns before popping, so events stay queued.
  if (!g_handler.load()) return;
  while (EmuEvent* event = popEmuEvent()) {
    event->beforeDelivery();
    // The handler is reloaded after beforeDelivery; if it was cleared in between, the event is
    // still deleted without being delivered.
    if (EventHandler* handler = g_handler.load()) {
      // Notify events are not HandledBy, so they bypass handleEvent and reach only EmulatorHandler
      // subclasses.
      if (auto* notify = dynamic_cast<EmulatorNotifyEvent*>(event)) {
        if (auto* h = dynamic_cast<EmulatorHandler*>(handler)) h->emuNotify(notify->value);
      } else {
        handler->handleEvent(event);
      }
    }
    delete event;
  }
}

void setEmulatorEventHandler(EventHandler* handler) { g_handler.store(handler); }
void clearEmulatorEventHandler(EventHandler* handler) {
  EventHandler* expected = handler;
  // Clears only if this handler is still registered, so a late clear cannot remove a handler
  // registered afterwards.
  g_handler.compare_exchange_strong(expected, nullptr);
}
EventHandler* getEmulatorEventHandler() { return g_handler.load(); }

void discardEmulatorEvents() {
  while (EmuEvent* e = popEmuEvent()) delete e;
}

void postEmulatorStartEvent() {
  // Marks the flag before queuing, so isEmulationIdle turns false at once.
  markStartEventPosted();
  pushEmuEvent(new EmulatorStartEvent);
  NetplaySession::getInstance()->sendPeerReady();
}
void postEmulatorEndIntroEvent(int skipped) { pushEmuEvent(new EmulatorEndIntroEvent(skipped)); }
void postEmulatorEndHowToPlayEvent(int skipped) { pushEmuEvent(new EmulatorEndHowToPlayEvent(skipped)); }
void postEmulatorExitEvent() { pushEmuEvent(new EmulatorExitEvent); }
void postEmulatorGameOverEvent() {
  bool offer = false;
  // The offer needs no pending skip flag and fewer replay files than kMaxReplayFiles; with exactly
  // kMaxReplayFiles files it is false.
  if (!takeSkipReplayPrompt()) offer = listReplayFiles().size() < static_cast<size_t>(GameManager::kMaxReplayFiles);
  pushEmuEvent(new EmulatorGameOverEvent(offer));
}
void postEmulatorHighScoreEvent(int score, int secondValue) {
  // Arguments are passed in the constructor's order: secondValue first, then score.
  pushEmuEvent(new EmulatorHighScoreEvent(secondValue, score));
}
void postEmulatorPauseEvent() { pushEmuEvent(new EmulatorPauseEvent); }
void postEmulatorConnectEvent(const std::string& name, int playerNumber) {
  pushEmuEvent(new EmulatorConnectEvent(name, playerNumber));
}
void postEmulatorLobbyErrorEvent() { pushEmuEvent(new EmulatorLobbyErrorEvent); }
void postEmulatorAchievementEvent(int id) { pushEmuEvent(new EmulatorAchievementEvent(id)); }

void notifyEmulatorHandlerDirect(int value) {
  // Off the emulation thread with no handler, nothing happens: the screen is not left and nothing
  // is queued.
  if (!isEmulationThread() && !g_handler.load()) return;
  if (!isEmulationThread()) {
    leaveGameScreen(false);
    if (auto* h = dynamic_cast<EmulatorHandler*>(g_handler.load())) h->emuNotify(value);
    return;
  }
  // On the emulation thread it is queued instead, and the pump leaves the game screen in
  // beforeDelivery before calling emuNotify.
  pushEmuEvent(new EmulatorNotifyEvent(value));
}
