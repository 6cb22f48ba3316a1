// Commands into the emulation thread. Posted from any thread except the emulation thread itself
// (a synchronous post from there would wait for itself); executed and deleted by the thread.
#pragma once

#include <cstdint>
#include <string>

class EmulatorBase;

class EmuCommand {
 public:
  virtual ~EmuCommand() = default;
  virtual void execute() = 0;
};

class NoopCmd : public EmuCommand {
 public:
  void execute() override {}
};

class EmulatorBootCmd : public EmuCommand {
 public:
  EmulatorBootCmd(EmulatorBase* emulator, std::string name) : emulator_(emulator), name_(std::move(name)) {}
  void execute() override;

 private:
  EmulatorBase* emulator_;
  std::string name_;
};

#define CORVANE_SIMPLE_CMD(Name) \
  class Name : public EmuCommand { \
   public: \
    void execute() override; \
  };
CORVANE_SIMPLE_CMD(EmulatorStartIntroCmd)
CORVANE_SIMPLE_CMD(EmulatorStartHowToPlay)
CORVANE_SIMPLE_CMD(EmulatorStartLevelCmd)
CORVANE_SIMPLE_CMD(EmulatorSaveReplayCmd)
CORVANE_SIMPLE_CMD(EmulatorStartSinglePlayerCmd)
CORVANE_SIMPLE_CMD(EmulatorStartMultiPlayerCmd)
CORVANE_SIMPLE_CMD(EmulatorStartGuestMultiPlayerCmd)
CORVANE_SIMPLE_CMD(EmulatorStartLocalMultiPlayerCmd)
CORVANE_SIMPLE_CMD(EmulatorProcessNetworkEventsCmd)
CORVANE_SIMPLE_CMD(EmulatorPausePeerCmd)
CORVANE_SIMPLE_CMD(EmulatorUnpausePeerCmd)
#undef CORVANE_SIMPLE_CMD

class EmulatorStartReplayCmd : public EmuCommand {
 public:
  explicit EmulatorStartReplayCmd(std::string name) : name_(std::move(name)) {}
  void execute() override;

 private:
  std::string name_;
};

#define CORVANE_VALUE_CMD(Name) \
  class Name : public EmuCommand { \
   public: \
    explicit Name(int32_t value) : value_(value) {} \
    void execute() override; \
   private: \
    int32_t value_; \
  };
CORVANE_VALUE_CMD(EmulatorCleanDisconnectCmd)
CORVANE_VALUE_CMD(EmulatorGameChoiceCmd)
CORVANE_VALUE_CMD(EmulatorStageSelectCmd)
CORVANE_VALUE_CMD(EmulatorSetDifficultyCmd)
CORVANE_VALUE_CMD(EmulatorSetNbCreditsCmd)
CORVANE_VALUE_CMD(EmulatorSetGameModeCmd)
CORVANE_VALUE_CMD(EmulatorSetMainGameModeCmd)
#undef CORVANE_VALUE_CMD

class EmulatorCharacterSelectCmd : public EmuCommand {
 public:
  EmulatorCharacterSelectCmd(int32_t character, uint8_t force, uint8_t setOnly, int32_t playerNumber)
      : character_(character), force_(force), setOnly_(setOnly), playerNumber_(playerNumber) {}
  void execute() override;

 private:
  int32_t character_;
  uint8_t force_;
  uint8_t setOnly_;
  int32_t playerNumber_;
};

// Queues. The posts take ownership of the command.
void pushEmuCommand(EmuCommand* command);
// Returns once the emulation thread has executed the command.
void pushEmuCommandAndWait(EmuCommand* command);
EmuCommand* waitEmuCommand();    // emulation thread, idle: up to 100 ms
EmuCommand* tryPopEmuCommand();  // emulation thread, running
// True on the emulation thread (the thread that called markEmulationThread).
bool isEmulationThread();
void markEmulationThread();

// Posts. postEmulatorBootCmd returns whether the set booted; postEmulatorStartSinglePlayerCmd returns once
// single-player play holds.
bool postEmulatorBootCmd(EmulatorBase* emulator, const std::string& name);
void postEmulatorStartIntroCmd();
void postEmulatorStartHowToPlayCmd();
void postEmulatorStartLevelCmd();
void postEmulatorStartReplayCmd(const std::string& name);
void postEmulatorSaveReplayCmd();
void postEmulatorStartSinglePlayerCmd();
void postEmulatorStartMultiPlayerCmd();
void postEmulatorProcessNetworkEventsCmd();
void postEmulatorCleanDisconnectCmd(int sendQuit);
int postEmulatorCharacterSelectCmd(int character, bool force, bool setOnly, int playerNumber);
void postEmulatorGameChoiceCmd(int value);
void postEmulatorStageSelectCmd(int stage);
void postEmulatorSetDifficultyCmd(int difficulty);
void postEmulatorSetNbCreditsCmd(int credits);
void postEmulatorSetGameModeCmd(int mode);
void postEmulatorSetMainGameModeCmd(int mode);

// Shared state of the command unit.
bool isMultiplayerGame();
void setMultiplayerGame(bool on);
bool isRomSetBooted();
int getSessionDifficulty();
int getSessionCredits();
// Game layer pair: post the start event once per entry.
int stopEmulationIfStarted(int value);
bool isEmulationIdle();
void markStartEventPosted();
void startLocalGameUnqueued();
void setSkipReplayPrompt(bool on);
bool takeSkipReplayPrompt();
void setEmulatorVolume(int percent);
int getEmulatorVolume();
