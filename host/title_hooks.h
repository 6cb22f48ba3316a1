// The machine's title hooks for this game: stage start, the intro and how-to-play demos, the
// touch-follow ship control, the score, the fix-layer watcher and the sound-command events.
// Everything runs on the emulation thread.
#pragma once

#include <cstdint>

// What the hooks need of the host around them. The emulation host implements it; every call
// arrives on the emulation thread.
class TitleHostLink {
 public:
  virtual ~TitleHostLink() = default;
  virtual void showOverlay(const char* image, bool blinking) = 0;
  virtual void hideOverlay(const char* image) = 0;
  virtual void scheduleGameOver(int frames) = 0;
  virtual void scheduleEndIntro(int frames) = 0;
  virtual void scheduleEndHowToPlay(int frames) = 0;
  virtual void postAchievement(int id) = 0;
  virtual void postHighScore(int score, int kind) = 0;
  virtual void checkDeferredRomReload() = 0;
  virtual bool isAutofireOn(int playerIndex) = 0;
  virtual void setAutofire(int playerIndex, bool on) = 0;
  virtual int localPlayerNumber() = 0;
  // The touch kind of player 1 or 2 in the running frame (it rides in that player's input).
  virtual bool isDirectTouch(int player) = 0;
};

class GameManager;

// Installs the ten hooks into the machine and binds them to `link` (null unbinds; the hooks
// then only touch the machine).
void installTitleHooks(TitleHostLink* link);
// The same, bound to the emulation host: overlays, schedule, events, autofire, the session's
// local player and each player's touch kind.
void installGameManagerTitleHooks(GameManager& manager);
// Zeroes every piece of hook state, as at process start (tests, a fresh host).
void resetTitleHooks();

// Touch kind of a player (1 or 2): direct moves the ship by the whole speed word per frame,
// relative by 1/384 of it. The hook takes it from the link at each touch and keeps it in the
// machine state, so a state file or replay start carries the kind it was made with.
void titleHooksSetDirectTouch(int player, bool direct);
bool titleHooksDirectTouch(int player);
bool titleHooksCursorDisabled();

// Events that must not come from frames a rollback may replace (achievements, high scores,
// game over). With deferral off (single and local play) they go out at once. With it on they
// wait, tagged with the frame that raised them, until that frame is confirmed; a rollback
// drops those of the frames it runs again.
void titleHooksSetDeferEvents(bool on);
void titleHooksBeginFrame(int32_t frame);    // the frame about to run
void titleHooksConfirmFrame(int32_t frame);  // frames up to this one are final
void titleHooksRollback(int32_t frame);      // frames from this one run again

// Hook entries, reachable for tests and for the host's own calls.
int hookReadScore(int player);
void hookAnalogInput(int player, int x, int y);
int hookSoundCommand(int command);
void hookStartSession(int stage, int character1, int character2, int difficultyIndex, int mainGameMode,
                      int netplayFrameDelay);
int hookFixTileFilter(int column, int row, int tile, int palette);
void hookSaveStateExtra(uint8_t** cursor);
void hookLoadStateExtra(const uint8_t** cursor);

// Bundle states the demos and the stage select start from.
extern const char* const kIntroStateName;            // "corvane_intro"
extern const char* const kHowToPlayStateName;        // "corvane_howtoplay"
extern const char* const kStageSelectStateName;      // "corvane_stage_select"
extern const char* const kStageSelectMultiStateName; // "corvane_stage_select_multi"
