// The title hooks on the real machine with the stand-in ROM set: score, session start, touch
// follow, sound-command events, the fix-layer watcher, the state tail, events held back until
// their frame is confirmed, and determinism under save/load and the rollback sync test.
#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "rollback_session.h"
#include "synctest_backend.h"
#include "title_hooks.h"
#include "vexa_emulator.h"

namespace {

// Stands in for the emulation host: records what the hooks ask of it, as text.
class RecordingLink : public TitleHostLink {
 public:
  std::vector<std::string> calls;
  bool autofire[2] = {false, false};
  int local = 1;
  VexaEmulator emu;

  void showOverlay(const char* image, bool blinking) override {
    calls.push_back(std::string(blinking ? "blink " : "show ") + image);
  }
  void hideOverlay(const char* image) override { calls.push_back(std::string("hide ") + image); }
  void scheduleGameOver(int frames) override { calls.push_back("gameOver " + std::to_string(frames)); }
  void scheduleEndIntro(int frames) override { calls.push_back("endIntro " + std::to_string(frames)); }
  void scheduleEndHowToPlay(int frames) override { calls.push_back("endHowToPlay " + std::to_string(frames)); }
  void postAchievement(int id) override { calls.push_back("achievement " + std::to_string(id)); }
  void postHighScore(int score, int kind) override {
    calls.push_back("highScore " + std::to_string(score) + " " + std::to_string(kind));
  }
  void checkDeferredRomReload() override { calls.push_back("romReload"); }
  bool isAutofireOn(int playerIndex) override { return autofire[playerIndex]; }
  void setAutofire(int playerIndex, bool on) override { autofire[playerIndex] = on; }
  int localPlayerNumber() override { return local; }
  // The tests set the kind through the hooks' own setter.
  bool isDirectTouch(int player) override { return titleHooksDirectTouch(player); }
};

RecordingLink& link() {
  static RecordingLink l;
  return l;
}

std::vector<uint8_t> saveMachine() {
  std::vector<uint8_t> buf(kVexaStateBufferSize);
  int size = kVexaStateBufferSize;
  if (!link().emu.saveState(buf.data(), &size, false)) return {};
  buf.resize(static_cast<size_t>(size));
  return buf;
}

constexpr uint32_t kShipX = 0x10380C, kShipY = 0x103808, kSpeed = 0x103818;
constexpr uint32_t kDir1 = 0x1043DA, kDir2 = 0x10439A;

class TitleHooksTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    installTitleHooks(&link());
    // The first boot of a process only sets up the frame loop.
    for (int i = 0; i < 2; ++i) ASSERT_EQ(link().emu.bootRomSet("corvane", 44100), 0) << vexaLastError();
  }
  void SetUp() override {
    installTitleHooks(&link());
    ASSERT_EQ(link().emu.bootRomSet("corvane", 44100), 0) << vexaLastError();
    resetTitleHooks();
    link().calls.clear();
    link().local = 1;
    link().autofire[0] = link().autofire[1] = false;
    link().emu.clearInputs();
  }
  static void setScore(int player, std::initializer_list<uint8_t> bytes) {
    uint32_t a = 0x101BA4 + 4 * static_cast<uint32_t>(player - 1);
    for (uint8_t b : bytes) vexaPokeWorkRam(a++, b, 0);
  }
  // One frame of the fix-layer watcher with the given tiles; returns what each tile's call gave.
  static std::vector<int> watchFrame(const std::vector<std::array<int, 4>>& tiles) {
    std::vector<int> drawn;
    hookFixTileFilter(0, 0, 0, 0);
    for (const auto& t : tiles) drawn.push_back(hookFixTileFilter(t[0], t[1], t[2], t[3]));
    hookFixTileFilter(-1, -1, -1, -1);
    return drawn;
  }
  static void placeShip(int x, int y, int speed) {
    vexaPokeWorkRam(kShipX, static_cast<uint32_t>(x), 1);
    vexaPokeWorkRam(kShipY, static_cast<uint32_t>(y), 1);
    vexaPokeWorkRam(kSpeed, static_cast<uint32_t>(speed), 1);
  }
  // Runs one frame and returns the latched player 1 port and status B bytes of the machine.
  static std::pair<uint8_t, uint8_t> latchedPlayer1() {
    EXPECT_EQ(link().emu.runFrame(false, false, false), 0);
    std::vector<uint8_t> s = saveMachine();
    EXPECT_GT(s.size(), 131207u);
    return {s[131204], s[131207]};
  }
  static std::vector<std::string>& calls() { return link().calls; }
};

TEST_F(TitleHooksTest, ScoreIsEightBcdDigitsMostSignificantFirst) {
  struct Case {
    std::initializer_list<uint8_t> bytes;
    int expected;
  };
  const Case cases[] = {{{0x00, 0x12, 0x34, 0x56}, 123456},
                        {{0x99, 0x99, 0x99, 0x99}, 99999999},
                        {{0x01, 0x00, 0x00, 0x00}, 1000000},
                        {{0x00, 0x00, 0x00, 0x00}, 0}};
  for (const Case& c : cases) {
    setScore(1, c.bytes);
    setScore(2, {0x00, 0x00, 0x07, 0x10});
    EXPECT_EQ(hookReadScore(1), c.expected);
    EXPECT_EQ(hookReadScore(2), 710);
  }
  EXPECT_EQ(hookReadScore(3), 0);
}

TEST_F(TitleHooksTest, SessionStartWritesDifficultyCharactersStageAndSessionFlags) {
  struct Case {
    int difficultyIndex;
    int difficulty;
  };
  // Out-of-range indexes (a peer's value) count as -1.
  const Case cases[] = {{-1, 3}, {0, 0}, {1, 3}, {2, 5}, {3, 7}, {4, 3}, {-2, 3}, {INT_MAX, 3}, {INT_MIN, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.difficultyIndex);
    vexaPokeWorkRam(0x10FD8E, 0xEE, 0);
    hookFixTileFilter(19, 8, 1380, 4);  // a banner disables the touch control
    ASSERT_TRUE(titleHooksCursorDisabled());
    calls().clear();
    link().emu.startSession(5, 2, 1, c.difficultyIndex, 0, 0);
    EXPECT_EQ(vexaPeekWorkRam8(0x10FD8E), c.difficulty);
    EXPECT_EQ(vexaPeekWorkRam8(0x1013B2), 2);
    EXPECT_EQ(vexaPeekWorkRam8(0x1013B3), 1);
    EXPECT_EQ(vexaPeekWorkRam8(0x1013BF), 5);
    EXPECT_EQ(vexaPeekBackupRam8(0xD00034), 0x20);
    EXPECT_EQ(vexaPeekBackupRam8(0xD00035), 0x20);
    EXPECT_FALSE(titleHooksCursorDisabled());
    ASSERT_FALSE(calls().empty());
    EXPECT_EQ(calls().front(), "hide intro_overlay.png");
  }
  // One player: character 1 of -1 is 0, stage -1 is 0, only the first session flag.
  vexaPokeBackupRam(0xD00035, 0, 0);
  link().emu.startSession(-1, -1, -1, 0, 0, 0);
  EXPECT_EQ(vexaPeekWorkRam8(0x1013B2), 0);
  EXPECT_EQ(vexaPeekWorkRam8(0x1013BF), 0);
  EXPECT_EQ(vexaPeekBackupRam8(0xD00034), 0x20);
  EXPECT_EQ(vexaPeekBackupRam8(0xD00035), 0);
}

TEST_F(TitleHooksTest, TouchFollowMovesTheShipTowardTheTouch) {
  struct Case {
    const char* name;
    bool direct;
    int shipX, shipY, speed;
    int moveX, moveY;  // touch movement since the touch began
    int expectX, expectY;
    uint16_t expectDir;  // direction word that started at 0x8000
  };
  const Case cases[] = {
      // 100 units right: target shipX0 + 53; relative steps 2 units (768 / 384) per frame.
      {"relative right", false, 600, 600, 768, 100, 0, 602, 600, 0x8000},
      {"direct right", true, 600, 600, 768, 100, 0, 653, 600, 0x8000},
      {"direct clamped right", true, 800, 600, 768, 100, 0, 808, 600, 0x8000},
      {"direct clamped up", true, 600, 540, 768, 0, -100, 600, 536, 0x7800},
      {"direct down left", true, 600, 600, 768, -100, 100, 547, 640, 0x8800},
      // Target (706, 681): 53 steps of (2, 1).
      {"relative diagonal", false, 600, 600, 768, 200, 200, 602, 601, 0x8800},
      // Target (706, 640): 53 steps; the vertical share truncates to 0.
      {"relative shallow", false, 600, 600, 768, 200, 100, 602, 600, 0x8000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    titleHooksSetDirectTouch(1, c.direct);
    placeShip(c.shipX, c.shipY, c.speed);
    vexaPokeWorkRam(kDir1, 0x8000, 1);
    vexaPokeWorkRam(kDir2, 0x8000, 1);
    hookAnalogInput(1, 0, 0);        // no touch: the next one anchors
    hookAnalogInput(1, 200, 200);    // anchors, target is the ship itself
    EXPECT_EQ(vexaPeekWorkRam16(kShipX), c.shipX);
    EXPECT_EQ(vexaPeekWorkRam16(kShipY), c.shipY);
    hookAnalogInput(1, 200 + c.moveX, 200 + c.moveY);
    EXPECT_EQ(vexaPeekWorkRam16(kShipX), c.expectX);
    EXPECT_EQ(vexaPeekWorkRam16(kShipY), c.expectY);
    EXPECT_EQ(vexaPeekWorkRam16(kDir1), c.expectDir);
    EXPECT_EQ(vexaPeekWorkRam16(kDir2), c.expectDir);
  }
  // Player 2's ship and touch kind are its own.
  titleHooksSetDirectTouch(1, false);
  titleHooksSetDirectTouch(2, true);
  vexaPokeWorkRam(0x10440C, 600, 1);
  vexaPokeWorkRam(0x104408, 600, 1);
  vexaPokeWorkRam(0x104418, 768, 1);
  hookAnalogInput(2, 0, 0);
  hookAnalogInput(2, 100, 100);
  hookAnalogInput(2, 200, 100);
  EXPECT_EQ(vexaPeekWorkRam16(0x10440C), 653);
}

TEST_F(TitleHooksTest, DirectionWordsTurnOneStepTheShorterWay) {
  struct Case {
    uint16_t start;
    uint16_t expect;  // after one step toward 0x8000 (moving right)
  };
  const Case cases[] = {{0x8000, 0x8000}, {0xA000, 0x9800}, {0x7123, 0x7800},
                        {0x0000, 0xF800}, {0x8123, 0x8000}, {0x1000, 0x1800}};
  titleHooksSetDirectTouch(1, true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    placeShip(600, 600, 768);
    vexaPokeWorkRam(kDir1, c.start, 1);
    hookAnalogInput(1, 0, 0);
    hookAnalogInput(1, 100, 100);
    hookAnalogInput(1, 200, 100);
    EXPECT_EQ(vexaPeekWorkRam16(kDir1), c.expect);
  }
}

TEST_F(TitleHooksTest, ShipThatCannotMoveDirectlyGetsKeysLatchedByTheMachine) {
  // Ship at (0, 0): right for x >= 256 and start on a fresh touch (ports are active low).
  placeShip(0, 0, 0);
  hookAnalogInput(1, 0, 0);
  hookAnalogInput(1, 300, 100);
  auto [port, status] = latchedPlayer1();
  EXPECT_EQ(port & 0x08, 0) << "right";
  EXPECT_EQ(port & 0x04, 0x04);
  EXPECT_EQ(status & 0x01, 0) << "start";
  link().emu.clearInputs();
  hookAnalogInput(1, 100, 100);
  std::tie(port, status) = latchedPlayer1();
  EXPECT_EQ(port & 0x04, 0) << "left";

  // Ship on screen but too slow to move: down or up toward the touch's line.
  link().emu.clearInputs();
  placeShip(600, 600, 100);
  hookAnalogInput(1, 200, 256);  // line (256 * 208 >> 9) + 536 = 640
  std::tie(port, status) = latchedPlayer1();
  EXPECT_EQ(port & 0x03, 0x01) << "down only";
  EXPECT_EQ(status & 0x01, 0x01) << "no start";
  link().emu.clearInputs();
  placeShip(600, 700, 100);
  hookAnalogInput(1, 200, 256);
  std::tie(port, status) = latchedPlayer1();
  EXPECT_EQ(port & 0x03, 0x02) << "up only";

  // Disabled control: nothing at all.
  link().emu.clearInputs();
  hookFixTileFilter(19, 8, 1380, 4);
  placeShip(0, 0, 0);
  hookAnalogInput(1, 300, 100);
  std::tie(port, status) = latchedPlayer1();
  EXPECT_EQ(port & 0x0F, 0x0F);
}

TEST_F(TitleHooksTest, SoundCommandsRaiseTheirEventsAndAreAlwaysDelivered) {
  struct Case {
    int command;
    std::vector<std::string> expect;
  };
  const Case cases[] = {{241, {"endIntro 300"}}, {209, {"endHowToPlay 60"}}, {91, {"gameOver 217"}},
                        {38, {"romReload"}},     {0x10, {}},                {255, {}}};
  for (const Case& c : cases) {
    calls().clear();
    EXPECT_EQ(hookSoundCommand(c.command), 1);
    EXPECT_EQ(calls(), c.expect) << c.command;
  }

  // Ship choice: the local player's byte, posted once per ship; other values post nothing.
  calls().clear();
  vexaPokeWorkRam(0x1024A8, 3, 0);
  vexaPokeWorkRam(0x102528, 5, 0);
  hookSoundCommand(88);
  hookSoundCommand(88);
  link().local = 2;
  hookSoundCommand(88);
  vexaPokeWorkRam(0x102528, 6, 0);
  hookSoundCommand(88);
  EXPECT_EQ(calls(), (std::vector<std::string>{"achievement 13", "achievement 15"}));

  // 92 suspends autofire only when it is on; 88 restores it.
  link().autofire[0] = true;
  hookSoundCommand(92);
  EXPECT_FALSE(link().autofire[0]);
  hookSoundCommand(88);
  EXPECT_TRUE(link().autofire[0]);
  link().autofire[0] = false;
  hookSoundCommand(92);
  hookSoundCommand(88);
  EXPECT_FALSE(link().autofire[0]);
}

TEST_F(TitleHooksTest, WatcherPostsStagesClearsAndBonusOnce) {
  struct Case {
    int tile;
    int stage;
  };
  const Case stages[] = {{1377, 0}, {1378, 0}, {1379, 0}, {1380, 1}, {1388, 5}, {1390, 6}, {1391, 6}};
  for (const Case& c : stages) {
    SCOPED_TRACE(c.tile);
    calls().clear();
    const bool first = c.tile == 1377 || c.tile == 1380 || c.tile == 1388 || c.tile == 1390;
    watchFrame({{19, 8, c.tile, 4}, {24, 21, 1442, 10}});
    std::vector<std::string> expect;
    if (first) expect = {"achievement " + std::to_string(c.stage + 2), "achievement " + std::to_string(c.stage + 16)};
    EXPECT_EQ(calls(), expect);
    EXPECT_TRUE(titleHooksCursorDisabled());
  }
  // A banner tile outside the stage range, the clear tile without a stage, wrong palettes.
  calls().clear();
  watchFrame({{19, 8, 1376, 4}, {24, 21, 1442, 10}});
  watchFrame({{19, 8, 1381, 5}, {24, 21, 1442, 10}});
  EXPECT_TRUE(calls().empty());

  // Bonus: all five in one frame, once; four, or five over two frames, are not enough.
  watchFrame({{18, 26, 2888, 14}, {19, 26, 2889, 14}, {20, 26, 2890, 14}, {21, 26, 2891, 14}});
  watchFrame({{22, 26, 2892, 14}});
  EXPECT_TRUE(calls().empty());
  const std::vector<std::array<int, 4>> bonus = {
      {18, 26, 2888, 14}, {19, 26, 2889, 14}, {20, 26, 2890, 14}, {21, 26, 2891, 14}, {22, 26, 2892, 14}};
  watchFrame(bonus);
  watchFrame(bonus);
  EXPECT_EQ(calls(), (std::vector<std::string>{"achievement 9"}));
}

TEST_F(TitleHooksTest, WatcherShowsArrowsOnTheLocalSideAndPostsRisingScores) {
  setScore(1, {0, 0, 0, 0});
  watchFrame({{5, 3, 2860, 8}, {30, 3, 2881, 8}});  // right arrow on player 2's side
  watchFrame({{5, 3, 2860, 8}, {6, 3, 2880, 8}});
  watchFrame({{6, 3, 2886, 8}});
  watchFrame({{6, 3, 2886, 9}});
  EXPECT_EQ(calls(), (std::vector<std::string>{"blink left_arrow.png", "blink right_arrow.png",
                                               "hide left_arrow.png", "hide right_arrow.png"}));
  calls().clear();
  link().local = 2;
  watchFrame({{30, 3, 2881, 8}, {5, 3, 2860, 8}});
  EXPECT_EQ(calls(), (std::vector<std::string>{"blink right_arrow.png"}));

  // High scores: the local player's score, each rise, restarting at a session start.
  calls().clear();
  link().local = 1;
  setScore(2, {0, 0, 0x99, 0});
  setScore(1, {0, 0, 0x01, 0x20});
  watchFrame({});
  watchFrame({});
  setScore(1, {0, 0, 0x02, 0x00});
  watchFrame({});
  EXPECT_EQ(calls(), (std::vector<std::string>{"highScore 120 1", "hide right_arrow.png", "highScore 200 1"}));
}

TEST_F(TitleHooksTest, IntroAndHowToPlayHideTheGamesTiles) {
  link().emu.startIntro();
  EXPECT_EQ(calls().back(), "show intro_overlay.png");
  calls().clear();
  EXPECT_EQ(watchFrame({{5, 5, 'A', 0}, {3, 3, 1080, 6}, {3, 3, 1102, 6}}), (std::vector<int>{0, 0, 0}));
  EXPECT_TRUE(calls().empty());
  // The title's tiles end the intro's first part: from then on nothing is drawn.
  EXPECT_EQ(watchFrame({{3, 3, 1041, 6}}), (std::vector<int>{0}));
  EXPECT_EQ(calls(), (std::vector<std::string>{"hide intro_overlay.png"}));
  EXPECT_EQ(hookFixTileFilter(0, 0, 0, 0), 0);
  hookFixTileFilter(-1, -1, -1, -1);

  calls().clear();
  link().emu.startHowToPlay();
  EXPECT_EQ(calls().front(), "hide intro_overlay.png");
  EXPECT_EQ(watchFrame({{5, 5, 'A', 0}, {5, 5, 'A', 1}}), (std::vector<int>{0, 1}));
  EXPECT_EQ(hookFixTileFilter(0, 0, 0, 0), 1);
  hookFixTileFilter(-1, -1, -1, -1);
}

TEST_F(TitleHooksTest, StateTailCarriesCursorRecordsTouchKindAndDisabledControl) {
  titleHooksSetDirectTouch(2, true);
  placeShip(600, 610, 768);
  hookAnalogInput(1, 0, 0);
  hookAnalogInput(1, 111, 222);
  hookFixTileFilter(19, 8, 1380, 4);
  std::vector<uint8_t> saved = saveMachine();
  ASSERT_EQ(saved.size(), 300666u);
  const uint8_t* tail = saved.data() + 300648;
  const uint8_t player1[9] = {111, 0, 222, 0, 0x58, 0x02, 0x62, 0x02, 0x04};
  EXPECT_EQ(std::memcmp(tail, player1, 9), 0);
  EXPECT_EQ(tail[17], 0x02 | 0x04) << "player 2: direct, disabled, no reanchor";

  // Change everything, then load the state: all of it comes back.
  resetTitleHooks();
  titleHooksSetDirectTouch(1, true);
  ASSERT_TRUE(link().emu.loadState(saved.data(), static_cast<int>(saved.size()), false));
  EXPECT_TRUE(titleHooksCursorDisabled());
  EXPECT_FALSE(titleHooksDirectTouch(1));
  EXPECT_TRUE(titleHooksDirectTouch(2));
  EXPECT_EQ(saveMachine(), saved);

  // A tail holding only 0 or 1 (no kind bits) loads as relative touch, control enabled.
  saved[300648 + 8] = 1;
  saved[300648 + 17] = 0;
  ASSERT_TRUE(link().emu.loadState(saved.data(), static_cast<int>(saved.size()), false));
  EXPECT_FALSE(titleHooksCursorDisabled());
  EXPECT_FALSE(titleHooksDirectTouch(2));
}

TEST_F(TitleHooksTest, HeldBackEventsGoOutOnlyFromConfirmedFrames) {
  titleHooksSetDeferEvents(true);
  vexaPokeWorkRam(0x1024A8, 2, 0);
  titleHooksBeginFrame(10);
  watchFrame({{19, 8, 1380, 4}});
  hookSoundCommand(91);
  hookSoundCommand(88);
  EXPECT_TRUE(calls().empty());
  // Frames 9 on run again: what frame 10 raised is gone, and the stage may be raised again.
  titleHooksRollback(9);
  titleHooksConfirmFrame(20);
  EXPECT_TRUE(calls().empty());
  titleHooksBeginFrame(11);
  watchFrame({{19, 8, 1380, 4}});
  titleHooksBeginFrame(12);
  watchFrame({{19, 8, 1380, 4}});
  hookSoundCommand(91);
  titleHooksBeginFrame(30);
  titleHooksConfirmFrame(11);
  EXPECT_EQ(calls(), (std::vector<std::string>{"achievement 3"}));
  // Game over comes out due on its own frame (12 + 217), counted from the current frame 30.
  titleHooksConfirmFrame(12);
  EXPECT_EQ(calls(), (std::vector<std::string>{"achievement 3", "gameOver 199"}));
  // A rollback past posted events does not post them twice.
  titleHooksRollback(5);
  titleHooksBeginFrame(6);
  watchFrame({{19, 8, 1380, 4}});
  titleHooksConfirmFrame(6);
  EXPECT_EQ(calls().size(), 2u);

  // A score rise in a dropped frame is reported when that frame reruns, once.
  calls().clear();
  setScore(1, {0, 0, 0x05, 0x00});
  titleHooksBeginFrame(40);
  watchFrame({});
  titleHooksRollback(40);
  titleHooksBeginFrame(40);
  watchFrame({});
  titleHooksBeginFrame(41);
  watchFrame({});
  titleHooksConfirmFrame(41);
  EXPECT_EQ(calls(), (std::vector<std::string>{"highScore 500 1"}));
  titleHooksSetDeferEvents(false);
}

// Touch path with releases; bit 0 of the event byte shows a stage banner, bit 1 sends 88.
struct ScriptFrame {
  uint32_t buttons;
  int16_t x, y;
  uint8_t events;
};
ScriptFrame scriptAt(int f) {
  ScriptFrame s{0, 0, 0, 0};
  if (f % 40 >= 5) {
    s.x = static_cast<int16_t>(100 + (f * 7) % 300);
    s.y = static_cast<int16_t>(80 + (f * 5) % 350);
  }
  if (f % 23 < 2) s.buttons |= 0x100;
  if (f % 97 == 40) s.events |= 1;
  if (f % 97 == 70) s.events |= 2;
  return s;
}

void runScriptedFrame(const ScriptFrame& s) {
  VexaEmulator& e = link().emu;
  e.setPlayerButtons(1, s.buttons);
  e.setPlayerAnalog(1, s.x, s.y);
  e.setPlayerButtons(2, s.buttons >> 8);
  e.setPlayerAnalog(2, s.y, s.x);
  if (s.events & 1) hookFixTileFilter(19, 8, 1380, 4);
  if (s.events & 2) hookSoundCommand(88);
  ASSERT_EQ(e.runFrame(false, false, false), 0);
}

TEST_F(TitleHooksTest, SaveRunLoadRunAcrossABannerWithTouchFollowGivesIdenticalStates) {
  titleHooksSetDirectTouch(1, false);
  titleHooksSetDirectTouch(2, true);
  placeShip(600, 600, 768);
  for (int f = 0; f < 50; ++f) runScriptedFrame(scriptAt(f));
  // Saved between the banner (40) and the ship choice (70): the control is off in the state.
  ASSERT_TRUE(titleHooksCursorDisabled());
  const std::vector<uint8_t> start = saveMachine();
  std::vector<std::vector<uint8_t>> first;
  for (int f = 50; f < 130; ++f) {
    runScriptedFrame(scriptAt(f));
    if (f % 10 == 9) first.push_back(saveMachine());
  }
  ASSERT_FALSE(titleHooksCursorDisabled());
  titleHooksSetDirectTouch(2, false);  // a local setting changed meanwhile must not leak in
  ASSERT_TRUE(link().emu.loadState(start.data(), static_cast<int>(start.size()), false));
  std::vector<std::vector<uint8_t>> second;
  for (int f = 50; f < 130; ++f) {
    runScriptedFrame(scriptAt(f));
    if (f % 10 == 9) second.push_back(saveMachine());
  }
  ASSERT_EQ(first.size(), second.size());
  for (size_t i = 0; i < first.size(); ++i) EXPECT_TRUE(first[i] == second[i]) << "state after frame " << 59 + 10 * i;
  // The touch moved the ship at all (else the comparison shows nothing about touch follow).
  EXPECT_NE(std::vector<uint8_t>(start.begin(), start.begin() + 65536),
            std::vector<uint8_t>(first.back().begin(), first.back().begin() + 65536));
}

// The rollback core's sync test over the machine with the hooks: each frame's input carries
// both players' buttons and touches and the script's events.
namespace synctest {

constexpr int kInputSize = 12;
netplay::RollbackSession* g_session = nullptr;
std::string g_error;

bool save(uint8_t** buffer, int* length, int* checksum, int) {
  std::vector<uint8_t> s = saveMachine();
  if (s.empty()) return false;
  *buffer = new uint8_t[s.size()];
  std::memcpy(*buffer, s.data(), s.size());
  *length = static_cast<int>(s.size());
  *checksum = static_cast<int>(crc32(0, s.data(), static_cast<uInt>(s.size())));
  return true;
}
bool load(uint8_t* buffer, int length) { return link().emu.loadState(buffer, length, false); }
void release(void* buffer) { delete[] static_cast<uint8_t*>(buffer); }

void encode(const ScriptFrame& s, uint8_t* out) {
  std::memcpy(out, &s.buttons, 4);
  std::memcpy(out + 4, &s.x, 2);
  std::memcpy(out + 6, &s.y, 2);
  out[8] = s.events;
  out[9] = out[10] = out[11] = 0;
}
ScriptFrame decode(const uint8_t* in) {
  ScriptFrame s{};
  std::memcpy(&s.buttons, in, 4);
  std::memcpy(&s.x, in + 4, 2);
  std::memcpy(&s.y, in + 6, 2);
  s.events = in[8];
  return s;
}

bool advance(int) {
  uint8_t inputs[2 * kInputSize] = {};
  if (rollback_synchronize_input(g_session, inputs, sizeof inputs, nullptr) != netplay::kOk) return false;
  VexaEmulator& e = link().emu;
  for (int p = 0; p < 2; ++p) {
    const ScriptFrame s = decode(inputs + p * kInputSize);
    e.setPlayerButtons(p + 1, s.buttons);
    e.setPlayerAnalog(p + 1, s.x, s.y);
    if (s.events & 1) hookFixTileFilter(19, 8, 1380, 4);
    if (s.events & 2) hookSoundCommand(88);
  }
  if (e.runFrame(false, false, false) != 0) return false;
  rollback_advance_frame(g_session);
  return true;
}

}  // namespace synctest

TEST_F(TitleHooksTest, RollbackSyncTestPassesWithTheHooks) {
  titleHooksSetDirectTouch(1, true);
  placeShip(600, 600, 768);
  netplay::SessionCallbacks cb;
  cb.saveGameState = synctest::save;
  cb.loadGameState = synctest::load;
  cb.freeBuffer = synctest::release;
  cb.advanceFrame = synctest::advance;
  ASSERT_EQ(rollback_start_synctest(&synctest::g_session, &cb, "corvane", 2, synctest::kInputSize, 6), netplay::kOk);
  auto* backend = static_cast<netplay::SyncTestBackend*>(synctest::g_session);
  backend->setErrorHandler([](const char* message) { synctest::g_error = message; });
  netplay::SessionPlayer player;
  int handles[2] = {0, 0};
  for (int p = 0; p < 2; ++p) {
    player.playerNumber = p + 1;
    ASSERT_EQ(rollback_add_player(synctest::g_session, &player, &handles[p]), netplay::kOk);
  }
  for (int f = 0; f < 400 && !backend->failed(); ++f) {
    rollback_idle(synctest::g_session, 0);
    uint8_t in[synctest::kInputSize];
    ScriptFrame s = scriptAt(f);
    synctest::encode(s, in);
    rollback_add_local_input(synctest::g_session, handles[0], in, synctest::kInputSize);
    s.x = static_cast<int16_t>(s.x ? 511 - s.x : 0);
    s.events = 0;
    synctest::encode(s, in);
    rollback_add_local_input(synctest::g_session, handles[1], in, synctest::kInputSize);
    ASSERT_TRUE(synctest::advance(0));
  }
  EXPECT_FALSE(backend->failed()) << synctest::g_error;
  EXPECT_GT(backend->lastVerifiedFrame(), 300);
  rollback_close_session(synctest::g_session);
}

// ---- The stand-in set's own intro, how-to-play run, stage select and stages ----------------

constexpr uint32_t kTitleMode = 0x100018, kTitleStage = 0x10001D, kTitleDiff = 0x10001E,
                   kTitlePlayers = 0x10001F;

int countOf(const std::vector<std::string>& v, const std::string& s) {
  return static_cast<int>(std::count(v.begin(), v.end(), s));
}

TEST_F(TitleHooksTest, IntroFromTheStoredStateShowsTheOverlayUntilTheTitleAndEndsWith241) {
  ASSERT_EQ(link().emu.startIntro(), 1);
  EXPECT_EQ(vexaPeekWorkRam8(kTitleMode), 1) << "the stored intro state was loaded";
  for (int f = 0; f < 130; ++f) ASSERT_EQ(link().emu.runFrame(true, false, false), 0);
  EXPECT_EQ(calls(), (std::vector<std::string>{"show intro_overlay.png", "hide intro_overlay.png", "endIntro 300"}));
}

TEST_F(TitleHooksTest, HowToPlayFromTheStoredStateEndsWith209) {
  ASSERT_EQ(link().emu.startHowToPlay(), 1);
  EXPECT_EQ(vexaPeekWorkRam8(kTitleMode), 2);
  for (int f = 0; f < 100; ++f) ASSERT_EQ(link().emu.runFrame(true, false, false), 0);
  EXPECT_EQ(calls(), (std::vector<std::string>{"hide intro_overlay.png", "endHowToPlay 60"}));
}

TEST_F(TitleHooksTest, SessionStartLandsTheStageAndEveryEventIsPostedOnce) {
  link().emu.startSession(2, 3, -1, 2, 0, 0);
  EXPECT_EQ(vexaPeekWorkRam8(kTitleMode), 4) << "the game left its stage select";
  EXPECT_EQ(vexaPeekWorkRam8(kTitleStage), 2);
  EXPECT_EQ(vexaPeekWorkRam8(kTitleDiff), 5);
  EXPECT_EQ(vexaPeekWorkRam8(kTitlePlayers), 1);
  EXPECT_EQ(vexaPeekWorkRam8(0x1024A8), 3) << "ship of player 1";
  // Play on to the game over, firing now and then so that the score rises.
  for (int f = 0; f < 1600; ++f) {
    link().emu.setPlayerButtons(1, f % 20 == 0 ? 0x100 : 0);
    ASSERT_EQ(link().emu.runFrame(false, false, false), 0);
  }
  EXPECT_EQ(vexaPeekWorkRam8(kTitleMode), 5);
  std::vector<std::string> achievements;
  std::vector<int> highScores;
  for (const std::string& c : calls()) {
    if (c.rfind("achievement ", 0) == 0) achievements.push_back(c);
    if (c.rfind("highScore ", 0) == 0) highScores.push_back(std::stoi(c.substr(10)));
  }
  // Stages 3..7 reached and cleared, ship 4 chosen, the bonus: each once, in play order.
  EXPECT_EQ(achievements,
            (std::vector<std::string>{"achievement 4", "achievement 13", "achievement 9", "achievement 18",
                                      "achievement 5", "achievement 19", "achievement 6", "achievement 20",
                                      "achievement 7", "achievement 21", "achievement 8", "achievement 22"}));
  EXPECT_EQ(countOf(calls(), "gameOver 217"), 1);
  EXPECT_EQ(countOf(calls(), "blink left_arrow.png"), 5);
  EXPECT_EQ(countOf(calls(), "hide right_arrow.png"), 5);
  ASSERT_GT(highScores.size(), 10u);
  for (size_t i = 1; i < highScores.size(); ++i) EXPECT_GT(highScores[i], highScores[i - 1]);
  EXPECT_EQ(highScores.back(), hookReadScore(1));

  // A second session posts none of them again; its score reports start afresh.
  calls().clear();
  link().emu.startSession(6, 3, -1, 7, 0, 0);
  EXPECT_EQ(vexaPeekWorkRam8(kTitleDiff), 3) << "an index outside -1..3 counts as -1";
  for (int f = 0; f < 400; ++f) {
    link().emu.setPlayerButtons(1, f % 20 == 0 ? 0x100 : 0);
    ASSERT_EQ(link().emu.runFrame(false, false, false), 0);
  }
  for (const std::string& c : calls()) EXPECT_EQ(c.rfind("achievement ", 0), std::string::npos) << c;
  EXPECT_EQ(countOf(calls(), "gameOver 217"), 1);
  EXPECT_GT(countOf(calls(), "highScore 10 1"), 0);
}

TEST_F(TitleHooksTest, TwoPlayerSessionUsesTheMultiStateAndTheLocalPlayersShip) {
  link().local = 2;
  link().emu.startSession(0, 1, 4, -1, 0, 0);
  EXPECT_EQ(vexaPeekWorkRam8(kTitlePlayers), 2);
  EXPECT_EQ(vexaPeekWorkRam8(kTitleDiff), 3);
  EXPECT_EQ(vexaPeekWorkRam8(0x102528), 4);
  for (int f = 0; f < 40; ++f) ASSERT_EQ(link().emu.runFrame(false, false, false), 0);
  EXPECT_EQ(countOf(calls(), "achievement 14"), 1);
  EXPECT_EQ(countOf(calls(), "achievement 2"), 1);
}

}  // namespace
