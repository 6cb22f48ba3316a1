// Events out of the emulation thread, delivered on the UI thread to the one registered handler
// by double dispatch.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

class EmulatorEventHandler;

template <typename H>
class HandledBy {
 public:
  virtual ~HandledBy() = default;
  virtual void accept(H& handler) = 0;
};

class EmuEvent {
 public:
  virtual ~EmuEvent() = default;
  // Runs on the UI thread just before the event reaches the handler (screen changes that
  // belong to the UI thread).
  virtual void beforeDelivery() {}
};

template <typename E>
class Handler {
 public:
  virtual ~Handler() = default;
  virtual void handle(E& event) = 0;
};

class EmulatorStartEvent;
class EmulatorEndIntroEvent;
class EmulatorEndHowToPlayEvent;
class EmulatorExitEvent;
class EmulatorGameOverEvent;
class EmulatorHighScoreEvent;
class EmulatorPauseEvent;
class EmulatorConnectEvent;
class EmulatorLobbyErrorEvent;
class EmulatorAchievementEvent;
class EmulatorAchievementProgressEvent;

class EmulatorEventHandler : public Handler<EmulatorStartEvent>,
                             public Handler<EmulatorEndIntroEvent>,
                             public Handler<EmulatorEndHowToPlayEvent>,
                             public Handler<EmulatorExitEvent>,
                             public Handler<EmulatorGameOverEvent>,
                             public Handler<EmulatorHighScoreEvent>,
                             public Handler<EmulatorPauseEvent>,
                             public Handler<EmulatorConnectEvent>,
                             public Handler<EmulatorLobbyErrorEvent>,
                             public Handler<EmulatorAchievementEvent>,
                             public Handler<EmulatorAchievementProgressEvent> {};

template <typename Self>
class EmuEventOf : public EmuEvent, public HandledBy<EmulatorEventHandler> {
 public:
  void accept(EmulatorEventHandler& handler) override {
    static_cast<Handler<Self>&>(handler).handle(static_cast<Self&>(*this));
  }
};

// Leaving the game screen on delivery: the front end's app bridge (resumes the menu music,
// offers to save the replay). Installed by the front end; null does nothing.
using LeaveGameScreenFn = std::function<void(bool offerReplaySave)>;
void setLeaveGameScreenCallback(LeaveGameScreenFn fn);

class EmulatorStartEvent : public EmuEventOf<EmulatorStartEvent> {};
class EmulatorEndIntroEvent : public EmuEventOf<EmulatorEndIntroEvent> {
 public:
  explicit EmulatorEndIntroEvent(int skipped) : skipped(skipped) {}
  void beforeDelivery() override;
  int skipped;
};
class EmulatorEndHowToPlayEvent : public EmuEventOf<EmulatorEndHowToPlayEvent> {
 public:
  explicit EmulatorEndHowToPlayEvent(int skipped) : skipped(skipped) {}
  void beforeDelivery() override;
  int skipped;
};
class EmulatorExitEvent : public EmuEventOf<EmulatorExitEvent> {
 public:
  void beforeDelivery() override;
};
class EmulatorGameOverEvent : public EmuEventOf<EmulatorGameOverEvent> {
 public:
  explicit EmulatorGameOverEvent(bool offerReplaySave) : offerReplaySave(offerReplaySave) {}
  void beforeDelivery() override;
  bool offerReplaySave;
};
class EmulatorHighScoreEvent : public EmuEventOf<EmulatorHighScoreEvent> {
 public:
  EmulatorHighScoreEvent(int secondValue, int score) : secondValue(secondValue), score(score) {}
  int secondValue;
  int score;
};
class EmulatorPauseEvent : public EmuEventOf<EmulatorPauseEvent> {
 public:
  void beforeDelivery() override;
};
class EmulatorConnectEvent : public EmuEventOf<EmulatorConnectEvent> {
 public:
  EmulatorConnectEvent(std::string name, int playerNumber) : name(std::move(name)), playerNumber(playerNumber) {}
  std::string name;
  int playerNumber;
};
class EmulatorLobbyErrorEvent : public EmuEventOf<EmulatorLobbyErrorEvent> {
 public:
  void beforeDelivery() override;
};
class EmulatorAchievementEvent : public EmuEventOf<EmulatorAchievementEvent> {
 public:
  explicit EmulatorAchievementEvent(int id) : id(id) {}
  int id;
};
class EmulatorAchievementProgressEvent : public EmuEventOf<EmulatorAchievementProgressEvent> {
 public:
  EmulatorAchievementProgressEvent(int id, int progress) : id(id), progress(progress) {}
  int id;
  int progress;
};

class EventHandler {
 public:
  virtual ~EventHandler() = default;
  virtual void handleEvent(EmuEvent* event) = 0;
};

// The handler the scenes derive from; override the emu operations you need.
class EmulatorHandler : public EventHandler, public EmulatorEventHandler {
 public:
  void handleEvent(EmuEvent* event) override;
  void handle(EmulatorStartEvent&) override { handleStart(); }
  void handle(EmulatorEndIntroEvent& e) override { handleEndIntro(e.skipped); }
  void handle(EmulatorEndHowToPlayEvent& e) override { handleEndHowToPlay(e.skipped); }
  void handle(EmulatorExitEvent&) override { handleExit(); }
  void handle(EmulatorGameOverEvent&) override { handleGameOver(); }
  void handle(EmulatorHighScoreEvent& e) override { handleHighScore(e.score, e.secondValue); }
  void handle(EmulatorPauseEvent&) override { handlePause(); }
  void handle(EmulatorConnectEvent& e) override { handleConnect(e.name.c_str(), e.playerNumber); }
  void handle(EmulatorLobbyErrorEvent&) override { handleLobbyError(); }
  void handle(EmulatorAchievementEvent& e) override { handleAchievement(e.id); }
  void handle(EmulatorAchievementProgressEvent& e) override { handleAchievementProgress(e.id, e.progress); }

  virtual void handleStart() { emuStart(); }
  virtual void handleEndIntro(int skipped) { emuEndIntro(skipped); }
  virtual void handleEndHowToPlay(int skipped) { emuEndHowToPlay(skipped); }
  virtual void handleExit() { emuExit(); }
  virtual void handleGameOver() { emuGameOver(); }
  virtual void handleHighScore(int score, int secondValue) { emuHighScore(score, secondValue); }
  virtual void handlePause() { emuPause(); }
  virtual void handleConnect(const char* name, int playerNumber) { emuConnect(name, playerNumber); }
  virtual void handleLobbyError() { emuLobbyError(); }
  virtual void handleAchievement(int id) { emuAchievement(id); }
  virtual void handleAchievementProgress(int id, int progress) { emuAchievementProgress(id, progress); }
  virtual const char* getHandlerName() { return "EmulatorHandler"; }

  virtual void emuStart() {}
  virtual void emuEndIntro(int) {}
  virtual void emuEndHowToPlay(int) {}
  virtual void emuExit() {}
  virtual void emuGameOver() {}
  virtual void emuHighScore(int, int) {}
  virtual void emuPause() {}
  virtual void emuConnect(const char*, int) {}
  virtual void emuLobbyError() {}
  virtual void emuAchievement(int) {}
  virtual void emuAchievementProgress(int, int) {}
  virtual void emuNotify(int) {}
};

// Queue (any thread posts; the UI thread pumps).
void pushEmuEvent(EmuEvent* event);
EmuEvent* popEmuEvent();
// UI thread, once per engine frame: delivers every queued event to the registered handler, in
// order; with no handler the events wait.
void pumpEmulatorEvents();
void setEmulatorEventHandler(EventHandler* handler);
void clearEmulatorEventHandler(EventHandler* handler);
EventHandler* getEmulatorEventHandler();
// Deletes every queued event undelivered (tests, teardown).
void discardEmulatorEvents();

// Posts.
void postEmulatorStartEvent();
void postEmulatorEndIntroEvent(int skipped);
void postEmulatorEndHowToPlayEvent(int skipped);
void postEmulatorExitEvent();
void postEmulatorGameOverEvent();
void postEmulatorHighScoreEvent(int score, int secondValue);
void postEmulatorPauseEvent();
void postEmulatorConnectEvent(const std::string& name, int playerNumber);
void postEmulatorLobbyErrorEvent();
void postEmulatorAchievementEvent(int id);
// The registered handler's emuNotify, after leaving the game screen. Both run on the UI thread:
// from there at once, from any other thread at the next pump, ahead of events queued later.
void notifyEmulatorHandlerDirect(int value);
