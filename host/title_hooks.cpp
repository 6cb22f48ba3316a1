// The title hooks of this game. Addresses are 68000 addresses of the machine; the values are the
// game's own data.
#include "title_hooks.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "EmuEvents.h"
#include "GameManager.h"
#include "NetplaySession.h"
#include "SaveStateFiles.h"
#include "vexa_emulator.h"

const char* const kIntroStateName = "corvane_intro";
const char* const kHowToPlayStateName = "corvane_howtoplay";
const char* const kStageSelectStateName = "corvane_stage_select";
const char* const kStageSelectMultiStateName = "corvane_stage_select_multi";

namespace {

constexpr const char* kIntroOverlay = "intro_overlay.png";
constexpr const char* kLeftArrow = "left_arrow.png";
constexpr const char* kRightArrow = "right_arrow.png";

constexpr uint32_t kScoreBase = 0x101BA4;
constexpr uint32_t kDifficultyByte = 0x10FD8E;
constexpr uint32_t kCharacter1Byte = 0x1013B2;
constexpr uint32_t kCharacter2Byte = 0x1013B3;
constexpr uint32_t kStageByte = 0x1013BF;
constexpr uint32_t kShipByteP1 = 0x1024A8;
constexpr uint32_t kShipByteOther = 0x102528;
constexpr uint32_t kSessionFlag1 = 0xD00034;
constexpr uint32_t kSessionFlag2 = 0xD00035;

struct ShipAddresses {
  uint32_t x, y, speed, dir1, dir2;
};
// Index 0 is player 1 and index 1 is player 2. Each entry holds x, y, speed and two direction
// words, all read and written as 16-bit words.
constexpr ShipAddresses kShip[2] = {{0x10380C, 0x103808, 0x103818, 0x1043DA, 0x10439A},
                                    {0x10440C, 0x104408, 0x104418, 0x104FDA, 0x104F9A}};

// Frames between raising a game over and the game over itself, as passed to scheduleGameOver.
constexpr int kGameOverDelay = 217;

// Pairs the touch position with the ship position taken when the touch anchored. reanchor is set
// by a (0,0) input and makes the next touch become the new anchor.
struct CursorRecord {
  int16_t touchX0 = 0, touchY0 = 0, shipX0 = 0, shipY0 = 0;
  bool reanchor = false;
};

// Bits of a record's last byte beyond the reanchor flag: they keep the 18-byte tail while the
// touch kind and the disabled control travel with the state.
constexpr uint8_t kTailReanchor = 0x01;
constexpr uint8_t kTailDirectTouch = 0x02;
constexpr uint8_t kTailCursorDisabled = 0x04;

// Each effect records the frame that raised it, which matters for deferred delivery, confirmation
// and rollback.
enum class EffectKind { kAchievement, kHighScore, kGameOver };
struct Effect {
  int32_t frame;
  EffectKind kind;
  int value;
};

// All hook state lives in this single global; resetTitleHooks replaces the whole of it at once.
struct HookState {
  CursorRecord cursor[2];
  bool directTouch[2] = {false, false};
  bool cursorDisabled = false;
  bool autofireSuspended = false;
  int introState = 0;
  bool howToPlayActive = false;
  int lastReportedScore = 0;
  bool leftArrowSeen = false, rightArrowSeen = false;
  bool leftArrowShown = false, rightArrowShown = false;
  int currentStage = -1;
  bool stageReached[7] = {};
  bool stageCleared[7] = {};
  bool bonusTiles[5] = {};
  bool bonusReported = false;
  // Posted achievements (ids 0..31) and the best high score sent this session, for events
  // delivered late.
  uint32_t achievementsPosted = 0;
  int highScorePosted = 0;
  // While true, raise() queues effects in `pending` instead of delivering them. They go out on
  // confirm or when deferral is switched off, and a rollback can discard them.
  bool deferEvents = false;
  int32_t frame = 0;
  std::vector<Effect> pending;
};

HookState g_state;
TitleHostLink* g_link = nullptr;

uint8_t peek8(uint32_t a) { return vexaPeekWorkRam8(a); }
void poke8(uint32_t a, uint32_t v) { vexaPokeWorkRam(a, v & 0xFF, 0); }
uint16_t peek16(uint32_t a) { return vexaPeekWorkRam16(a); }
void poke16(uint32_t a, uint32_t v) { vexaPokeWorkRam(a, v & 0xFFFF, 1); }

// With no link installed, the local player is 1.
int localPlayer() { return g_link ? g_link->localPlayerNumber() : 1; }

void showOverlay(const char* image, bool blinking) {
  if (g_link) g_link->showOverlay(image, blinking);
}
void hideOverlay(const char* image) {
  if (g_link) g_link->hideOverlay(image);
}

// Loads a bundle state; the touch kinds are the session's choice, not the stored state's.
bool loadBundleState(const char* name) {
  static VexaEmulator machine;  // the facade over the one machine of the process
  // Saved before the load and written back after it, so whatever the load sets for the touch kinds
  // is overwritten.
  const bool direct[2] = {g_state.directTouch[0], g_state.directTouch[1]};
  const bool ok = loadStateFromFile(machine, name, false);
  g_state.directTouch[0] = direct[0];
  g_state.directTouch[1] = direct[1];
  if (!ok) std::fprintf(stderr, "corvane: cannot load the bundle state \"%s\": %s\n", name, vexaLastError());
  return ok;
}

void deliver(const Effect& e, int32_t now) {
  switch (e.kind) {
    case EffectKind::kAchievement:
      // Each achievement id owns one bit of the posted mask; an id already posted is never sent
      // again.
      if (g_state.achievementsPosted & (1u << e.value)) return;
      g_state.achievementsPosted |= 1u << e.value;
      if (g_link) g_link->postAchievement(e.value);
      return;
    case EffectKind::kHighScore:
      // Only a score above the best one sent goes out, so repeats and lower scores are dropped.
      if (e.value <= g_state.highScorePosted) return;
      g_state.highScorePosted = e.value;
      if (g_link) g_link->postHighScore(e.value, 1);
      return;
    case EffectKind::kGameOver: {
      // Late delivery keeps the game over on the frame it was due.
      int delay = kGameOverDelay - static_cast<int>(now - e.frame);
      if (delay < 0) delay = 0;
      if (g_link) g_link->scheduleGameOver(delay);
      return;
    }
  }
}

void raise(EffectKind kind, int value) {
  // Stamped with the current frame from titleHooksBeginFrame.
  const Effect e{g_state.frame, kind, value};
  if (!g_state.deferEvents) {
    deliver(e, g_state.frame);
    return;
  }
  // While deferring, only achievements are deduplicated, both against posted ones and against
  // those already queued. High scores and game overs are queued every time they are raised.
  if (kind == EffectKind::kAchievement) {
    if (g_state.achievementsPosted & (1u << value)) return;
    for (const Effect& p : g_state.pending)
      if (p.kind == kind && p.value == value) return;
  }
  g_state.pending.push_back(e);
}

void postAchievement(int id) {
  // The range check keeps `1u << id` within the 32-bit posted mask.
  if (id >= 0 && id < 32) raise(EffectKind::kAchievement, id);
}

// Turns a direction word one step of its top five bits toward `target`; the low bits clear.
void turnToward(uint32_t address, uint16_t target) {
  // An equal word returns at once. Otherwise, even when the top five bits already match, the poke
  // clears the low bits.
  const uint16_t word = peek16(address);
  if (word == target) return;
  int current = word >> 11;
  const int goal = target >> 11;
  // Direction is taken modulo 32, and an offset under 15 steps up. For example, current 30 and
  // goal 2 give (2 - 30) & 31 = 4, so the word steps to 31, then 0, 1 and 2 on later calls. An
  // offset of 15 or more steps down.
  const int ahead = (goal - current) & 31;
  if (ahead != 0) current = (ahead < 15 ? current + 1 : current - 1) & 31;
  poke16(address, static_cast<uint32_t>(current) << 11);
}

void frameStart() {
  // Runs on the first tile of each frame and raises a high score whenever the local player's score
  // exceeds the last one reported.
  const int score = hookReadScore(localPlayer());
  if (score > g_state.lastReportedScore) {
    raise(EffectKind::kHighScore, score);
    g_state.lastReportedScore = score;
  }
  // The arrow flags and the current stage are rebuilt from the tiles seen in this frame, then
  // acted on in frameEnd.
  g_state.leftArrowSeen = g_state.rightArrowSeen = false;
  g_state.currentStage = -1;
  // Until the bonus is reported, all five bonus tiles must show up in the same frame.
  if (!g_state.bonusReported) std::memset(g_state.bonusTiles, 0, sizeof(g_state.bonusTiles));
}

void frameEnd() {
  // An overlay is shown or hidden only when its seen state changes, not on every frame.
  if (g_state.leftArrowSeen && !g_state.leftArrowShown) {
    showOverlay(kLeftArrow, true);
    g_state.leftArrowShown = true;
  } else if (!g_state.leftArrowSeen && g_state.leftArrowShown) {
    hideOverlay(kLeftArrow);
    g_state.leftArrowShown = false;
  }
  if (g_state.rightArrowSeen && !g_state.rightArrowShown) {
    showOverlay(kRightArrow, true);
    g_state.rightArrowShown = true;
  } else if (!g_state.rightArrowSeen && g_state.rightArrowShown) {
    hideOverlay(kRightArrow);
    g_state.rightArrowShown = false;
  }
}

void watchTile(int column, int row, int tile, int palette) {
  if (row == 3 && palette == 8) {
    // Player 2 counts only columns above 20 and any other player only columns below 20, so column
    // 20 belongs to neither side.
    const bool ownSide = localPlayer() == 2 ? column > 20 : column < 20;
    if (ownSide && tile >= 2857 && tile <= 2863) g_state.leftArrowSeen = true;
    if (ownSide && tile >= 2880 && tile <= 2886) g_state.rightArrowSeen = true;
  }
  if (column == 19 && row == 8 && palette == 4) {
    // While no intro is running, this tile switches the analog cursor off; sound command 88 and
    // the end of hookStartSession switch it back on.
    if (g_state.introState == 0) g_state.cursorDisabled = true;
    if (tile >= 1377 && tile <= 1391) {
      const int k = (tile - 1378) / 2;  // toward zero: 1377 and 1378 are both stage 0
      // k runs 0..6, so the stage achievements are ids 2..8, and each is posted once per session.
      if (!g_state.stageReached[k]) {
        g_state.stageReached[k] = true;
        postAchievement(k + 2);
      }
      g_state.currentStage = k;
    }
  }
  // A stage counts as cleared only if its stage tile was seen in this same frame; the cleared
  // achievements are ids 16..22.
  if (column == 24 && row == 21 && tile == 1442 && palette == 10 && g_state.currentStage != -1 &&
      !g_state.stageCleared[g_state.currentStage]) {
    g_state.stageCleared[g_state.currentStage] = true;
    postAchievement(g_state.currentStage + 16);
  }
  // Column c must show tile 2888 + (c - 18) for each of columns 18..22; all five together post
  // achievement 9.
  if (row == 26 && palette == 14 && column >= 18 && column <= 22 && tile == 2888 + (column - 18)) {
    g_state.bonusTiles[column - 18] = true;
    bool all = true;
    for (bool b : g_state.bonusTiles) all = all && b;
    if (all && !g_state.bonusReported) {
      g_state.bonusReported = true;
      postAchievement(9);
    }
  }
}

void hookStartIntro(VexaEmulator*) {
  // Intro state 1 makes hookFixTileFilter watch for the tile that moves it on to state 2.
  g_state.introState = 1;
  loadBundleState(kIntroStateName);
  showOverlay(kIntroOverlay, false);
}

void hookStartHowToPlay(VexaEmulator*) {
  hideOverlay(kIntroOverlay);
  g_state.introState = 0;
  g_state.howToPlayActive = true;
  loadBundleState(kHowToPlayStateName);
}

// Returns every write unchanged.
uint32_t hookWrite16(uint32_t, uint32_t value) { return value; }

class GameManagerLink : public TitleHostLink {
 public:
  explicit GameManagerLink(GameManager& manager) : manager_(manager) {}
  void showOverlay(const char* image, bool blinking) override { manager_.showOverlay(image, blinking); }
  void hideOverlay(const char* image) override { manager_.hideOverlay(image); }
  void scheduleGameOver(int frames) override { manager_.scheduleGameOver(frames); }
  void scheduleEndIntro(int frames) override { manager_.scheduleEndIntro(frames); }
  void scheduleEndHowToPlay(int frames) override { manager_.scheduleEndHowToPlay(frames); }
  void postAchievement(int id) override { postEmulatorAchievementEvent(id); }
  void postHighScore(int score, int kind) override { postEmulatorHighScoreEvent(score, kind); }
  void checkDeferredRomReload() override { manager_.checkDeferredRomReload(); }
  bool isAutofireOn(int playerIndex) override { return manager_.isAutofireEnabled(playerIndex); }
  void setAutofire(int playerIndex, bool on) override { manager_.setAutofire(playerIndex, on); }
  int localPlayerNumber() override {
    NetplaySession* session = manager_.getNetplay();
    return session ? session->getLocalPlayerNumber() : 1;
  }
  bool isDirectTouch(int player) override { return manager_.isDirectTouchControl(player); }

 private:
  GameManager& manager_;
};

}  // namespace

void installGameManagerTitleHooks(GameManager& manager) {
  // Owned here: each call deletes the previous link and installs a new one, so only the latest
  // manager is linked.
  static GameManagerLink* link = nullptr;
  delete link;
  link = new GameManagerLink(manager);
  installTitleHooks(link);
}

void installTitleHooks(TitleHostLink* link) {
  g_link = link;
  // Value-initialised, so any hook not assigned below stays null.
  GameHooks hooks{};
  hooks.saveStateExtra = hookSaveStateExtra;
  hooks.loadStateExtra = hookLoadStateExtra;
  hooks.analogInput = hookAnalogInput;
  hooks.soundCommand = hookSoundCommand;
  hooks.startSession = hookStartSession;
  hooks.startIntro = hookStartIntro;
  hooks.startHowToPlay = hookStartHowToPlay;
  hooks.readScore = hookReadScore;
  hooks.fixTileFilter = hookFixTileFilter;
  hooks.write16 = hookWrite16;
  vexaSetGameHooks(&hooks);
}

// Clears everything, pending effects and posted masks included; the installed link is kept.
void resetTitleHooks() { g_state = HookState{}; }

void titleHooksSetDirectTouch(int player, bool direct) {
  // Player numbers other than 1 and 2 are ignored.
  if (player == 1 || player == 2) g_state.directTouch[player - 1] = direct;
}
bool titleHooksDirectTouch(int player) { return (player == 1 || player == 2) && g_state.directTouch[player - 1]; }
bool titleHooksCursorDisabled() { return g_state.cursorDisabled; }

void titleHooksSetDeferEvents(bool on) {
  g_state.deferEvents = on;
  // Switching deferral off delivers the whole queue in order, measuring each delay against the
  // current frame.
  if (!on) {
    for (const Effect& e : g_state.pending) deliver(e, g_state.frame);
    g_state.pending.clear();
  }
}

// Must be called before the frame runs so that raised effects carry its number.
void titleHooksBeginFrame(int32_t frame) { g_state.frame = frame; }

void titleHooksConfirmFrame(int32_t frame) {
  // Effects from frames up to the confirmed one go out in queue order, with delays measured from
  // the current frame. Later ones stay queued.
  std::vector<Effect> keep;
  for (const Effect& e : g_state.pending) {
    if (e.frame <= frame) deliver(e, g_state.frame);
    else keep.push_back(e);
  }
  g_state.pending.swap(keep);
}

void titleHooksRollback(int32_t frame) {
  // Effects raised on or after the rollback frame are dropped, because those frames run again and
  // raise them anew.
  std::vector<Effect> keep;
  for (const Effect& e : g_state.pending)
    if (e.frame < frame) keep.push_back(e);
  g_state.pending.swap(keep);
  // The flags that hold back repeats were set by frames that run again: let those raise anew.
  // Posted events stay posted (achievementsPosted), so nothing goes out twice.
  for (int k = 0; k < 7; ++k) {
    g_state.stageReached[k] = (g_state.achievementsPosted >> (k + 2)) & 1;
    g_state.stageCleared[k] = (g_state.achievementsPosted >> (k + 16)) & 1;
  }
  for (const Effect& e : g_state.pending) {
    if (e.kind != EffectKind::kAchievement) continue;
    if (e.value >= 2 && e.value <= 8) g_state.stageReached[e.value - 2] = true;
    if (e.value >= 16 && e.value <= 22) g_state.stageCleared[e.value - 16] = true;
  }
  // Scores raised by the dropped frames are raised again when those frames rerun.
  g_state.lastReportedScore = g_state.highScorePosted;
  for (const Effect& e : g_state.pending)
    if (e.kind == EffectKind::kHighScore && e.value > g_state.lastReportedScore) g_state.lastReportedScore = e.value;
  // The bonus counts as reported if achievement 9 was posted or is still queued.
  g_state.bonusReported = (g_state.achievementsPosted >> 9) & 1;
  for (const Effect& e : g_state.pending)
    if (e.kind == EffectKind::kAchievement && e.value == 9) g_state.bonusReported = true;
}

int hookReadScore(int player) {
  if (player != 1 && player != 2) return 0;
  int score = 0;
  // Four BCD bytes, two digits each, with player 2 four bytes further on. For example, bytes 00 01
  // 23 45 give 0, then 1, then 123, then 12345.
  for (int k = 0; k < 4; ++k) {
    const uint8_t b = peek8(kScoreBase + 4 * static_cast<uint32_t>(player - 1) + static_cast<uint32_t>(k));
    score = score * 100 + 10 * (b >> 4) + (b & 0xF);
  }
  return score;
}

void hookAnalogInput(int player, int x, int y) {
  if ((player != 1 && player != 2) || g_state.cursorDisabled) return;
  CursorRecord& rec = g_state.cursor[player - 1];
  // A (0,0) input moves nothing; it only makes the next touch re-anchor.
  if (x == 0 && y == 0) {
    rec.reanchor = true;
    return;
  }
  const ShipAddresses& a = kShip[player - 1];
  const int16_t shipX = static_cast<int16_t>(peek16(a.x));
  const int16_t shipY = static_cast<int16_t>(peek16(a.y));
  const int speed = peek16(a.speed);
  // The link's touch kind takes precedence over the stored one when a link is installed.
  if (g_link) g_state.directTouch[player - 1] = g_link->isDirectTouch(player);
  // Per-frame step: the ship's speed word for direct touch, otherwise that word divided by 384.
  const int o = g_state.directTouch[player - 1] ? speed : speed / 384;
  // A zero step means no ship movement here: if the ship has a position, keys steer its y toward a
  // line derived from the touch. For example, y = 256 gives (256 * 208 >> 9) + 536 = 640. With
  // both coordinates zero, the touch's half of the screen picks Right or Left, and a fresh touch
  // also presses Start.
  if (o == 0) {
    if (shipX != 0 || shipY != 0) {
      const int line = ((y * 208) >> 9) + 536;
      if (shipY < line) vexaPressKey(player, kKeyDown);
      else if (shipY > line) vexaPressKey(player, kKeyUp);
    } else {
      vexaPressKey(player, x >= 256 ? kKeyRight : kKeyLeft);
      if (rec.reanchor) vexaPressKey(player, kKeyStart);
    }
    return;
  }
  if (rec.reanchor) {
    rec.touchX0 = static_cast<int16_t>(x);
    rec.touchY0 = static_cast<int16_t>(y);
    rec.shipX0 = shipX;
    rec.shipY0 = shipY;
    rec.reanchor = false;
  }
  // The touch offset is scaled by 208/512 vertically and 272/512 horizontally from the anchor,
  // then clamped. For example, shipY0 600, touchY0 100 and y 356 give 600 + 256 * 208 / 512 = 704.
  int16_t targetY = static_cast<int16_t>(rec.shipY0 + (y - rec.touchY0) * 208 / 512);
  if (targetY < 536) targetY = 536;
  if (targetY > 744) targetY = 744;
  int16_t targetX = static_cast<int16_t>(rec.shipX0 + (x - rec.touchX0) * 272 / 512);
  if (targetX < 536) targetX = 536;
  if (targetX > 808) targetX = 808;
  int dY = static_cast<int16_t>(targetY - shipY);
  int dX = static_cast<int16_t>(targetX - shipX);
  // A long move is cut into steps of about the frame's step size. For example, dX 40, dY -10 and o
  // 8 give 5 steps, so this frame moves by 8 and -2. With 0 or 1 steps the whole difference is
  // applied at once.
  const int steps = std::max(std::abs(dX), std::abs(dY)) / o;
  if (steps > 1) {
    dX /= steps;
    dY /= steps;
  }
  // Each axis maps to 0 for positive, 1 for zero and 2 for negative. The pair picks one of nine
  // direction words, and index 4 means no movement.
  const int cx = dX >= 1 ? 0 : (dX == 0 ? 1 : 2);
  const int cy = dY >= 1 ? 0 : (dY == 0 ? 1 : 2);
  static const uint16_t kTarget[9] = {0xA000, 0xC000, 0xE000, 0x8000, 0, 0x0000, 0x6000, 0x4000, 0x2000};
  const int index = cy * 3 + cx;
  // Both direction words turn one step toward the target only while the ship moves.
  if (index != 4) {
    turnToward(a.dir1, kTarget[index]);
    turnToward(a.dir2, kTarget[index]);
  }
  // The ship moves by the delta even when the direction words are still turning.
  poke16(a.x, static_cast<uint16_t>(shipX + dX));
  poke16(a.y, static_cast<uint16_t>(shipY + dY));
}

int hookSoundCommand(int command) {
  switch (command) {
    case 38:
      if (g_link) g_link->checkDeferredRomReload();
      break;
    case 88: {
      // Autofire comes back on only if command 92 switched it off, so a setting the user chose is
      // left alone.
      if (g_state.autofireSuspended) {
        if (g_link) g_link->setAutofire(0, true);
        g_state.autofireSuspended = false;
      }
      g_state.cursorDisabled = false;
      const int ship = peek8(localPlayer() == 1 ? kShipByteP1 : kShipByteOther);
      if (ship <= 5) postAchievement(10 + ship);
      break;
    }
    case 91:
      raise(EffectKind::kGameOver, 0);
      break;
    case 92:
      // Autofire is switched off only when it is on, and that fact is remembered for command 88.
      if (g_link && g_link->isAutofireOn(0)) {
        g_link->setAutofire(0, false);
        g_state.autofireSuspended = true;
      }
      break;
    case 209:
      if (g_link) g_link->scheduleEndHowToPlay(60);
      break;
    case 241:
      if (g_link) g_link->scheduleEndIntro(300);
      break;
    default:
      break;
  }
  // Every command returns 1, handled or not.
  return 1;
}

void hookStartSession(int stage, int character1, int character2, int difficultyIndex, int, int) {
  hideOverlay(kIntroOverlay);
  g_state.introState = 0;
  g_state.howToPlayActive = false;
  // A character2 of -1 picks the single-player stage-select state and sets one session flag;
  // otherwise both flags are set.
  if (character2 == -1) {
    loadBundleState(kStageSelectStateName);
    vexaPokeBackupRam(kSessionFlag1, 0x20, 0);
  } else {
    loadBundleState(kStageSelectMultiStateName);
    vexaPokeBackupRam(kSessionFlag1, 0x20, 0);
    vexaPokeBackupRam(kSessionFlag2, 0x20, 0);
  }
  // Both score trackers restart, so the new session reports and posts scores from zero.
  g_state.lastReportedScore = 0;
  g_state.highScorePosted = 0;
  // The index may come from the peer: anything outside -1..3 counts as -1.
  static const uint8_t kDifficulty[4] = {0, 3, 5, 7};
  if (difficultyIndex < -1 || difficultyIndex > 3) difficultyIndex = -1;
  // Index -1, or anything out of range, uses entry 1; for example, index 2 writes 5.
  poke8(kDifficultyByte, kDifficulty[difficultyIndex == -1 ? 1 : difficultyIndex]);
  poke8(kCharacter1Byte, character1 == -1 ? 0 : static_cast<uint32_t>(character1));
  // Written as given; poke8 masks it, so -1 becomes 0xFF.
  poke8(kCharacter2Byte, static_cast<uint32_t>(character2));
  // The fixed input sequence: A, D and Right pressed for both players, one silent frame, A
  // released, 128 frames, the stage byte written, player 1's A pressed for one frame, then 65 more
  // frames.
  for (int p = 1; p <= 2; ++p) {
    vexaPressKey(p, kKeyA);
    vexaPressKey(p, kKeyD);
    vexaPressKey(p, kKeyRight);
  }
  vexaRunSilentFrames(1);
  vexaReleaseKey(1, kKeyA);
  vexaReleaseKey(2, kKeyA);
  vexaRunSilentFrames(128);
  // A stage of -1 is written as 0.
  poke8(kStageByte, stage == -1 ? 0 : static_cast<uint32_t>(stage));
  vexaPressKey(1, kKeyA);
  vexaRunSilentFrames(1);
  vexaReleaseKey(1, kKeyA);
  vexaRunSilentFrames(65);
  // The cursor disabled during the sequence is switched back on.
  g_state.cursorDisabled = false;
}

int hookFixTileFilter(int column, int row, int tile, int palette) {
  // The (0,0) call opens the frame's bookkeeping and still goes through the checks below; the
  // (-1,-1) call closes the frame and always returns 1.
  if (column == 0 && row == 0) {
    frameStart();
  } else if (column == -1 && row == -1) {
    frameEnd();
    return 1;
  } else {
    watchTile(column, row, tile, palette);
  }
  // During intro state 1, a tile from the watched range moves the intro to state 2 and hides its
  // overlay. Meanwhile 1 is returned only for tiles in column 0 or row 0.
  if (g_state.introState == 1) {
    if (palette == 6 && tile >= 1041 && tile <= 1109 && tile != 1080 && tile != 1102) {
      g_state.introState = 2;
      hideOverlay(kIntroOverlay);
    }
    return (column == 0 || row == 0) ? 1 : 0;
  }
  // Intro state 2 returns 0 for every tile.
  if (g_state.introState == 2) return 0;
  // During how-to-play, palette-0 tiles off the first row and first column return 0.
  if (g_state.howToPlayActive && palette == 0 && column != 0 && row != 0) return 0;
  return 1;
}

// Writes 9 bytes per player, 18 in all: four little-endian int16 fields, then a flag byte.
// cursorDisabled is copied into both flag bytes, and the cursor advances past what was written.
void hookSaveStateExtra(uint8_t** cursor) {
  for (int p = 0; p < 2; ++p) {
    const CursorRecord& r = g_state.cursor[p];
    uint8_t* out = *cursor;
    const int16_t fields[4] = {r.touchX0, r.touchY0, r.shipX0, r.shipY0};
    for (int i = 0; i < 4; ++i) {
      out[2 * i] = static_cast<uint8_t>(fields[i] & 0xFF);
      out[2 * i + 1] = static_cast<uint8_t>((fields[i] >> 8) & 0xFF);
    }
    uint8_t flags = r.reanchor ? kTailReanchor : 0;
    if (g_state.directTouch[p]) flags |= kTailDirectTouch;
    if (g_state.cursorDisabled) flags |= kTailCursorDisabled;
    out[8] = flags;
    *cursor += 9;
  }
}

void hookLoadStateExtra(const uint8_t** cursor) {
  // The disabled flag is set if either player's byte carries it, so it matches what
  // hookSaveStateExtra wrote.
  bool disabled = false;
  for (int p = 0; p < 2; ++p) {
    CursorRecord& r = g_state.cursor[p];
    const uint8_t* in = *cursor;
    int16_t fields[4];
    for (int i = 0; i < 4; ++i) fields[i] = static_cast<int16_t>(in[2 * i] | (in[2 * i + 1] << 8));
    r.touchX0 = fields[0];
    r.touchY0 = fields[1];
    r.shipX0 = fields[2];
    r.shipY0 = fields[3];
    r.reanchor = in[8] & kTailReanchor;
    g_state.directTouch[p] = in[8] & kTailDirectTouch;
    disabled = disabled || (in[8] & kTailCursorDisabled);
    *cursor += 9;
  }
  g_state.cursorDisabled = disabled;
}
