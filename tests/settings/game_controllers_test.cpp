// Game controllers end to end: SDL virtual controllers, SDL's own joystick and game-controller code and the
// real event pump, the two-slot manager, the controller mapping and the keyboard dispatcher.
#include "GameControllerManager.h"

#include <deque>
#include <memory>

#include "ControllersManager.h"
#include "SGGameControllers.h"
#include "host_mode_control.h"
#include "input_test_util.h"

namespace {

using inputtest::Log;
using inputtest::VirtualPad;
namespace pads = sg2d::SGGameControllers;

// Mode values handed to setEmulationModeForTest; the cases below show which inputs each mode lets
// through, and SetUp puts the host in kGame before each test.
constexpr int kIdle = 0, kIntro = 1, kGame = 2, kReplay = 3, kHowToPlay = 4;

// Each test starts with the joystick subsystem up, an empty event queue, the test mapping loaded
// and the host in kGame. No manager exists until start() makes one.
class GameControllers : public inputtest::KeyboardTest {
 protected:
  void SetUp() override {
    KeyboardTest::SetUp();
    // SDL holds back joystick and controller events from an application without keyboard focus
    // unless this hint is set, and these tests have no focused window; it is set before the
    // subsystem starts.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
    // Drops events left by earlier tests, so a pump sees only what this test causes.
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    // The test mapping: A becomes X, the pause code becomes Enter's neighbour 5; B passes.
    settingstest::writeText(bundle_ / "pads.xml",
                            "<keycodes>\n\t<keycode value=\"96\">99</keycode>\n"
                            "\t<keycode value=\"4\">5</keycode>\n\t<keycode value=\"104\">108</keycode>\n"
                            "</keycodes>\n");
    // A zero result means the mapping did not load; the translated codes 99, 5 and 108 in the
    // cases below depend on it.
    ASSERT_NE(ControllersLoader::getInstance().load("pads.xml"), 0);
    setEmulationModeForTest(kGame);
  }
  void TearDown() override {
    // The manager goes first: destroying it closes the pads it opened (see
    // StoppingClosesEveryPad), which happens here before their virtual devices are detached and
    // the subsystem quits.
    manager_.reset();
    for (VirtualPad& p : attached_) p.detach();
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    // Returns the host to kIdle for whatever test runs next.
    setEmulationModeForTest(kIdle);
    ControllersLoader::getInstance().load("");
    KeyboardTest::TearDown();
  }

  // Constructing the manager starts the controller layer; pads already attached are not yet
  // assigned to slots until a pump delivers their arrival (see
  // PadsPresentAtTheStartArriveThroughTheFirstPump).
  void start() {
    manager_ = std::make_unique<GameControllerManager>();
    ASSERT_TRUE(pads::isStarted());
  }
  // Uses EXPECT rather than ASSERT because an ASSERT cannot be used in a function that returns a
  // value; a failed attach still hands back its pad.
  VirtualPad& attach(const char* name = "Test Pad") {
    attached_.push_back(VirtualPad::attach(name));
    EXPECT_TRUE(attached_.back().ok()) << SDL_GetError();
    return attached_.back();
  }
  // Back to rest through the handlers, so that no latch of an earlier test is left set.
  void rest() {
    // In kGame these calls send releases, and in the menus a zero re-arms the latches; either way
    // the handlers end at rest.
    manager_->directionChanged(0.f, 0.f);
    manager_->buttonAChanged(0.f);
    manager_->buttonBChanged(0.f);
    // The releases that rest() itself sends are dropped, so each case's log holds only its own
    // events.
    keys_->log.clear();
  }

  // Held by pointer so a test can destroy the manager and build a fresh one mid-test.
  std::unique_ptr<GameControllerManager> manager_;
  std::deque<VirtualPad> attached_;  // references stay valid as pads are added
};

// Also shows that A goes out as the mapping's 99 while the loader records the raw 96.
TEST_F(GameControllers, AttachedPadTakesSlotZeroAndItsAIsTranslatedAndRecorded) {
  start();
  VirtualPad& pad = attach();
  ::testing::internal::CaptureStdout();
  pump();
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Connected game controller: \"Test Pad\""), std::string::npos) << out;
  EXPECT_NE(out.find("Assigning Test Pad to player 0\n"), std::string::npos) << out;
  EXPECT_EQ(manager_->controllerInSlot(0), pad.id);
  EXPECT_EQ(manager_->controllerInSlot(1), GameControllerManager::kNoController);
  EXPECT_EQ(pads::name(pad.id), "Test Pad");
  EXPECT_EQ(ControllersManager::getInstance()->getControllerKind(), 1);
  EXPECT_FALSE(ControllersManager::getInstance()->hasExternalController());

  // Cleared first so the check below sees only this press's raw code.
  ControllersLoader::getInstance().setLastKeycode(0);
  pad.button(SDL_CONTROLLER_BUTTON_A, true);
  pump();
  EXPECT_TRUE(manager_->btnA());
  pad.button(SDL_CONTROLLER_BUTTON_A, false);
  pump();
  // The mapping turns raw 96 into 99; in kGame the release goes out as well as the press.
  EXPECT_EQ(keys_->take(), (Log{"down 99", "up 99"})) << "the mapping file's code, pressed then released";
  EXPECT_EQ(ControllersLoader::getInstance().getLastKeycode(), 96) << "the raw code, for the remapping screen";
  EXPECT_FALSE(manager_->btnA());
}

// Pads attached before start() are not assigned during construction; the first pump fills the
// slots in attach order.
TEST_F(GameControllers, PadsPresentAtTheStartArriveThroughTheFirstPump) {
  VirtualPad& first = attach("First");
  VirtualPad& second = attach("Second");
  start();
  EXPECT_EQ(manager_->controllerInSlot(0), GameControllerManager::kNoController) << "nothing before the pump";
  pump();
  EXPECT_EQ(manager_->controllerInSlot(0), first.id);
  EXPECT_EQ(manager_->controllerInSlot(1), second.id);
  // A second pump must not open the same pads again, which would list four controllers.
  pump();
  EXPECT_EQ(pads::connectedControllers().size(), 2u) << "each pad is opened once";
}

TEST_F(GameControllers, ConnectingKeepsTheScreenAwake) {
  // The screen saver belongs to the video system; the offscreen driver needs no display.
  SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
  // Enabled first so the test sees the connection turn it off, not a value left from before.
  SDL_EnableScreenSaver();
  start();
  attach();
  pump();
  EXPECT_FALSE(SDL_IsScreenSaverEnabled());
  // The manager is destroyed before the video subsystem quits.
  manager_.reset();
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// One step of a case: an SDL input change, pumped, and the key events it must send.
struct Step {
  // Picks the VirtualPad call: Axis and Trigger both move an axis but go through pad.axis and
  // pad.trigger respectively, and Button presses when value is nonzero.
  enum Kind { Axis, Button, Trigger } kind;
  // An SDL_GameControllerAxis or SDL_GameControllerButton, depending on kind.
  int which;
  // The raw SDL value for an axis or trigger; for a button only zero versus nonzero matters.
  int value;
  // The exact key log expected after the pump; an empty log means nothing may be sent.
  Log sent;
};

// In kGame each change sends the state of all four direction codes, for example raw X 16384 turns
// -73 down and leaves the other three up. In the menus only presses go out, once per push,
// re-armed at the centre. 1000, 1500 and 3000 all fall inside the 6553 dead zone, so they read as
// centre. Triggers press from 8192, a quarter of 32768, so 7000 sends nothing and 9000 presses.
TEST_F(GameControllers, StickDpadAndButtonsByMode) {
  const int lx = SDL_CONTROLLER_AXIS_LEFTX, ly = SDL_CONTROLLER_AXIS_LEFTY;
  const int up = SDL_CONTROLLER_BUTTON_DPAD_UP, down = SDL_CONTROLLER_BUTTON_DPAD_DOWN;
  const int right = SDL_CONTROLLER_BUTTON_DPAD_RIGHT;
  const struct {
    const char* name;
    int mode;
    std::vector<Step> steps;
  } cases[] = {
      {"game: the stick sends all four directions",
       kGame,
       {{Step::Axis, lx, 16384, {"up -72", "up -74", "down -73", "up -75"}},
        {Step::Axis, ly, -32768, {"down -72", "up -74", "down -73", "up -75"}},
        {Step::Axis, lx, 1000, {"down -72", "up -74", "up -73", "up -75"}},  // inside the dead zone
        {Step::Axis, lx, 1500, {}},                                         // noise: nothing changed
        {Step::Axis, ly, 0, {"up -72", "up -74", "up -73", "up -75"}}}},
      {"game: the d-pad sends all four directions",
       kGame,
       {{Step::Button, up, 1, {"down -72", "up -74", "up -73", "up -75"}},
        {Step::Button, right, 1, {"down -72", "up -74", "down -73", "up -75"}},
        {Step::Button, up, 0, {"up -72", "up -74", "down -73", "up -75"}},
        {Step::Button, right, 0, {"up -72", "up -74", "up -73", "up -75"}}}},
      {"menus: one press per push of the stick, re-armed at the centre",
       kIdle,
       {{Step::Axis, ly, 32767, {"down -74"}},
        {Step::Axis, ly, 20000, {}},  // still down
        {Step::Axis, ly, 3000, {}},   // inside the dead zone: the centre, nothing sent
        {Step::Axis, ly, 32767, {"down -74"}},
        {Step::Axis, lx, 32767, {"down -73"}},  // right joins; down stays latched
        {Step::Axis, ly, 0, {}},
        {Step::Axis, ly, -32768, {"down -72"}}}},
      {"menus: one press per push of the d-pad",
       kIdle,
       {{Step::Button, down, 1, {"down -74"}}, {Step::Button, down, 0, {}}, {Step::Button, down, 1, {"down -74"}}}},
      {"menus: A and B once per press",
       kIdle,
       {{Step::Button, SDL_CONTROLLER_BUTTON_A, 1, {"down 99"}},
        {Step::Button, SDL_CONTROLLER_BUTTON_A, 0, {}},
        {Step::Button, SDL_CONTROLLER_BUTTON_B, 1, {"down 97"}},
        {Step::Button, SDL_CONTROLLER_BUTTON_B, 0, {}},
        {Step::Button, SDL_CONTROLLER_BUTTON_A, 1, {"down 99"}}}},
      {"intro demo: A sends, B and the stick are silent",
       kIntro,
       {{Step::Button, SDL_CONTROLLER_BUTTON_B, 1, {}},
        {Step::Button, SDL_CONTROLLER_BUTTON_B, 0, {}},
        {Step::Axis, lx, 32767, {}},
        {Step::Button, SDL_CONTROLLER_BUTTON_A, 1, {"down 99"}},
        {Step::Button, SDL_CONTROLLER_BUTTON_A, 0, {"up 99"}}}},
      {"how-to-play demo: A sends, B silent",
       kHowToPlay,
       {{Step::Button, SDL_CONTROLLER_BUTTON_A, 1, {"down 99"}}, {Step::Button, SDL_CONTROLLER_BUTTON_B, 1, {}}}},
      {"replay: A, B and the stick silent; X still sends",
       kReplay,
       {{Step::Button, SDL_CONTROLLER_BUTTON_A, 1, {}},
        {Step::Button, SDL_CONTROLLER_BUTTON_B, 1, {}},
        {Step::Axis, ly, 32767, {}},
        {Step::Button, SDL_CONTROLLER_BUTTON_X, 1, {"down 99"}}}},
      {"every mode: START is a press of the translated pause code only",
       kIdle,
       {{Step::Button, SDL_CONTROLLER_BUTTON_START, 1, {"down 5"}}, {Step::Button, SDL_CONTROLLER_BUTTON_START, 0, {}}}},
      {"game: START likewise",
       kGame,
       {{Step::Button, SDL_CONTROLLER_BUTTON_START, 1, {"down 5"}}, {Step::Button, SDL_CONTROLLER_BUTTON_START, 0, {}}}},
      {"menus: shoulders and Y send presses and releases untranslated",
       kIdle,
       {{Step::Button, SDL_CONTROLLER_BUTTON_LEFTSHOULDER, 1, {"down 102"}},
        {Step::Button, SDL_CONTROLLER_BUTTON_LEFTSHOULDER, 0, {"up 102"}},
        {Step::Button, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, 1, {"down 103"}},
        {Step::Button, SDL_CONTROLLER_BUTTON_Y, 1, {"down 100"}},
        {Step::Button, SDL_CONTROLLER_BUTTON_Y, 0, {"up 100"}}}},
      {"triggers: pressed from a quarter of their travel",
       kGame,
       {{Step::Trigger, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 7000, {}},
        {Step::Trigger, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 9000, {"down 108"}},  // the mapping's 104 -> 108
        {Step::Trigger, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767, {}},
        {Step::Trigger, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 0, {"up 108"}},
        {Step::Trigger, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 30000, {"down 105"}}}},
  };
  // One pad serves every case; it must hold slot 0, or nothing it does would be sent.
  start();
  VirtualPad& pad = attach();
  pump();
  ASSERT_EQ(manager_->controllerInSlot(0), pad.id);
  // Between cases the pad is put back to rest in kGame, where releases go out. rest() then clears
  // the handlers' latches and the log before the case's own mode is set, so no press or latch
  // carries over from the previous case.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    setEmulationModeForTest(kGame);
    // Every button is released, including the d-pad and START.
    for (int b = 0; b < SDL_CONTROLLER_BUTTON_MAX; ++b) pad.button(static_cast<SDL_GameControllerButton>(b), false);
    pad.axis(SDL_CONTROLLER_AXIS_LEFTX, 0);
    pad.axis(SDL_CONTROLLER_AXIS_LEFTY, 0);
    pad.trigger(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 0);
    pad.trigger(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 0);
    // The releases must be pumped so the handlers see them before rest() clears the log.
    pump();
    rest();
    setEmulationModeForTest(c.mode);
    int n = 0;
    for (const Step& s : c.steps) {
      // Counts the steps so a failure names the step within the case.
      SCOPED_TRACE("step " + std::to_string(n++));
      if (s.kind == Step::Axis) pad.axis(static_cast<SDL_GameControllerAxis>(s.which), s.value);
      if (s.kind == Step::Trigger) pad.trigger(static_cast<SDL_GameControllerAxis>(s.which), s.value);
      if (s.kind == Step::Button) pad.button(static_cast<SDL_GameControllerButton>(s.which), s.value != 0);
      pump();
      // take() empties the log, so each step is checked on its own events.
      EXPECT_EQ(keys_->take(), s.sent);
    }
  }
}

// A dialog above every screen (the keyboard dispatcher's modal delegate) hears each push of the pad once: in the
// menus, where a push sends no release, every push again; in the game, not the held direction the pad sends
// again beside a new one; and a button held in the game whose release came while the menus were up is heard
// when pushed again, in the menus and back in the game.
TEST_F(GameControllers, ADialogOverEveryScreenHearsEachPushOfThePadOnce) {
  // The shorthand names are SDL's button constants, used as the button numbers in the push tables.
  const int up = SDL_CONTROLLER_BUTTON_DPAD_UP, down = SDL_CONTROLLER_BUTTON_DPAD_DOWN;
  const int right = SDL_CONTROLLER_BUTTON_DPAD_RIGHT, a = SDL_CONTROLLER_BUTTON_A;
  const int pause = SDL_CONTROLLER_BUTTON_START;
  struct Push {
    int mode;
    int button;
    bool down;
  };
  const struct {
    const char* name;
    std::vector<Push> pushes;
    Log heard;
  } cases[] = {
      {"menus: A, the d-pad and START pushed twice each",
       {{kIdle, a, true}, {kIdle, a, false}, {kIdle, a, true}, {kIdle, a, false},
        {kIdle, down, true}, {kIdle, down, false}, {kIdle, down, true}, {kIdle, down, false},
        {kIdle, pause, true}, {kIdle, pause, false}, {kIdle, pause, true}, {kIdle, pause, false}},
       {"down 99", "down 99", "down -74", "down -74", "down 5", "down 5"}},
      {"game: up held, then right beside it",
       {{kGame, up, true}, {kGame, right, true}, {kGame, right, false}, {kGame, up, false}},
       {"down -72", "down -73"}},
      {"game: A held into the menus and let go there",
       {{kGame, a, true}, {kIdle, a, false}, {kIdle, a, true}, {kIdle, a, false}, {kGame, a, true},
        {kGame, a, false}},
       {"down 99", "down 99", "down 99"}},
  };
  start();
  VirtualPad& pad = attach();
  pump();
  ASSERT_EQ(manager_->controllerInSlot(0), pad.id);
  // Created with new and given back with release() at the end, as the recorder is an SGObject.
  auto* dialog = new inputtest::KeyRecorder();
  sg2d::SGKeyboardDispatcher* keyboard = director_->getKeyboardDispatcher();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts in kGame with the handlers at rest and the pad's buttons released, since
    // every case ends with its buttons let go.
    setEmulationModeForTest(kGame);
    rest();
    // The modal delegate is set only for the pushes, and cleared before the check, so only what it
    // heard during this case is compared.
    keyboard->setModalDelegate(dialog);
    for (const Push& p : c.pushes) {
      // The mode is set before each push, so a press and its release can happen under different
      // modes, as in the third case.
      setEmulationModeForTest(p.mode);
      pad.button(static_cast<SDL_GameControllerButton>(p.button), p.down);
      pump();
    }
    keyboard->setModalDelegate(nullptr);
    EXPECT_EQ(dialog->take(), c.heard);
  }
  dialog->release();
}

TEST_F(GameControllers, MenuLatchesClearOnlyAtExactlyZero) {
  // The handler itself: a value near the centre is not the centre (the platform's dead zone makes it one).
  start();
  // Calls the handlers directly, with no pad, so exact float values reach them without the
  // platform's dead zone.
  rest();
  setEmulationModeForTest(kIdle);
  manager_->directionChanged(0.f, -1.f);
  // -0.1 is not zero, so the latch from the first -1 stays set and the second -1 sends nothing.
  manager_->directionChanged(0.f, -0.1f);
  manager_->directionChanged(0.f, -1.f);
  EXPECT_EQ(keys_->take(), (Log{"down -74"}));
  // Only an exact zero re-arms the latch, so the next -1 is heard again.
  manager_->directionChanged(0.f, 0.f);
  manager_->directionChanged(0.f, -1.f);
  EXPECT_EQ(keys_->take(), (Log{"down -74"}));
  // After y -1 the held push reads back through padDOWN, not padUP.
  EXPECT_TRUE(manager_->padDOWN());
  EXPECT_FALSE(manager_->padUP());

  // Several held together go out left, right, down, up.
  rest();
  // (1,1) sends -73 then -72; the zero re-arms both latches; (-1,-1) sends -75 then -74. In each
  // call the x code goes out before the y code.
  manager_->directionChanged(1.f, 1.f);
  manager_->directionChanged(0.f, 0.f);
  manager_->directionChanged(-1.f, -1.f);
  EXPECT_EQ(keys_->take(), (Log{"down -73", "down -72", "down -75", "down -74"}));
}

// The latches belong to one manager: a push latched when its manager went (the pad's release never heard)
// does not swallow the next manager's first push.
TEST_F(GameControllers, ANewManagerStartsWithNoMenuLatchSet) {
  // The host mode stays kIdle across the two managers, since it lives in GameManager, not in the
  // manager.
  start();
  rest();
  setEmulationModeForTest(kIdle);
  manager_->buttonAChanged(1.f);
  manager_->buttonBChanged(1.f);
  manager_->directionChanged(0.f, -1.f);
  EXPECT_EQ(keys_->take(), (Log{"down 99", "down 97", "down -74"}));
  // Destroyed with all three latches set and no release ever sent.
  manager_.reset();
  start();
  manager_->buttonAChanged(1.f);
  manager_->buttonBChanged(1.f);
  manager_->directionChanged(0.f, -1.f);
  // The same three presses are heard again, so the latches were not carried over to the new
  // manager.
  EXPECT_EQ(keys_->take(), (Log{"down 99", "down 97", "down -74"}));
}

TEST_F(GameControllers, HotPlugFillsTwoSlotsAndAThirdPadWaits) {
  start();
  VirtualPad& one = attach("One");
  VirtualPad& two = attach("Two");
  VirtualPad& three = attach("Three");
  ::testing::internal::CaptureStdout();
  pump();
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(manager_->controllerInSlot(0), one.id);
  EXPECT_EQ(manager_->controllerInSlot(1), two.id);
  EXPECT_EQ(out.find("Assigning Three"), std::string::npos) << out;
  EXPECT_NE(out.find("Connected game controller: \"Three\""), std::string::npos) << out;

  // A pad without a slot drives nothing.
  three.button(SDL_CONTROLLER_BUTTON_A, true);
  // Still kGame from SetUp, where a slotted pad's A would send 99; here nothing is logged.
  pump();
  EXPECT_TRUE(keys_->take().empty());

  ::testing::internal::CaptureStdout();
  // Detaching the pad in slot 0 empties that slot only.
  one.detach();
  pump();
  const std::string gone = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(gone.find("Disconnected game controller: \"One\""), std::string::npos) << gone;
  EXPECT_EQ(manager_->controllerInSlot(0), GameControllerManager::kNoController);
  EXPECT_EQ(manager_->controllerInSlot(1), two.id) << "only the detached pad's slot empties";
  EXPECT_FALSE(ControllersManager::getInstance()->hasExternalController());

  // The pad in slot 1 still drives input after slot 0 empties.
  two.button(SDL_CONTROLLER_BUTTON_X, true);
  pump();
  EXPECT_EQ(keys_->take(), (Log{"down 99"}));

  // A fourth pad takes the free slot.
  VirtualPad& four = attach("Four");
  // The new pad fills the empty slot 0, not a third slot.
  pump();
  EXPECT_EQ(manager_->controllerInSlot(0), four.id);
}

TEST_F(GameControllers, PresetPlayerIndexesOutsideTheTwoSlotsAreUnknown) {
  // A preset of 0 or 1 picks that slot; 2 or 3 lies outside the two slots and falls to the first
  // free one, slot 0.
  start();
  const struct {
    int preset;
    int slot;
  } cases[] = {{3, 0}, {2, 0}, {1, 1}, {0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE("preset " + std::to_string(c.preset));
    VirtualPad& pad = attach();
    // Set before the pump, so the preset is already there when the manager handles the pad's
    // arrival.
    SDL_JoystickSetPlayerIndex(pad.joystick, c.preset);
    pump();
    EXPECT_EQ(manager_->controllerInSlot(c.slot), pad.id);
    EXPECT_EQ(manager_->controllerInSlot(1 - c.slot), GameControllerManager::kNoController);
    // For example, preset 3 becomes player index 0.
    EXPECT_EQ(pads::playerIndex(pad.id), c.slot) << "SDL is told the slot it got";
    // The pad leaves before the next case, so every case starts with both slots empty.
    pad.detach();
    pump();
    ASSERT_EQ(manager_->controllerInSlot(c.slot), GameControllerManager::kNoController);
  }
}

TEST_F(GameControllers, APresetIndexHeldByAnotherPadFallsBackToAFreeSlot) {
  start();
  VirtualPad& first = attach("First");
  pump();
  ASSERT_EQ(manager_->controllerInSlot(0), first.id);
  VirtualPad& second = attach("Second");
  // Asks for slot 0, which the first pad already holds.
  SDL_JoystickSetPlayerIndex(second.joystick, 0);
  pump();
  EXPECT_EQ(manager_->controllerInSlot(0), first.id);
  EXPECT_EQ(manager_->controllerInSlot(1), second.id);
  // SDL is told the slot the pad actually got, not the preset it asked for.
  EXPECT_EQ(pads::playerIndex(second.id), 1);
}

TEST_F(GameControllers, StoppingClosesEveryPad) {
  start();
  attach();
  pump();
  ASSERT_EQ(pads::connectedControllers().size(), 1u);
  manager_.reset();
  // The controller layer is stopped along with the manager.
  EXPECT_FALSE(pads::isStarted());
  EXPECT_TRUE(pads::connectedControllers().empty());
  // The pad is still attached, but with no manager and no open controller, its press must send
  // nothing.
  attached_.back().button(SDL_CONTROLLER_BUTTON_A, true);
  pump();
  EXPECT_TRUE(keys_->take().empty());
}

TEST(GameControllerValues, StickDeadZoneAndTriggerPressPoint) {
  const struct {
    int raw;
    float value;
  } sticks[] = {{0, 0.f},          {6553, 0.f},        {-6553, 0.f},    {6554, 6554 / 32767.f},
                {32767, 1.f},      {-32768, -1.f},     {-16384, -16384 / 32767.f}};
  for (const auto& s : sticks) EXPECT_FLOAT_EQ(pads::stickValue(s.raw), s.value) << s.raw;
  EXPECT_FALSE(pads::triggerPressed(0));
  EXPECT_FALSE(pads::triggerPressed(8191));
  // 8191 is not pressed and 8192 is, so the press point is 8192, a quarter of 32768.
  EXPECT_TRUE(pads::triggerPressed(8192));
  EXPECT_TRUE(pads::triggerPressed(32767));
}

// Each output is the input plus the input before it. The previous argument stands in for the
// sample before the first one, and the call returns the block's last input. With 1, 2, 4, 8 and
// 0.5 the outputs are 1.5, 3, 6 and 12, and the call returns 8.
TEST(GameControllerFilter, SimplpAddsEachSampleToThePreviousOne) {
  const double in[] = {1.0, 2.0, 4.0, 8.0};
  double out[4] = {-1, -1, -1, -1};
  EXPECT_EQ(GameControllerManager::simplp(in, out, 4, 0.5), 8.0);
  EXPECT_EQ(out[0], 1.5);
  EXPECT_EQ(out[1], 3.0);
  EXPECT_EQ(out[2], 6.0);
  EXPECT_EQ(out[3], 12.0);
  // Two blocks give what one block gives.
  double split[4] = {};
  // The first block returns its last input, 2, which the second block takes as its previous
  // sample.
  const double p = GameControllerManager::simplp(in, split, 2, 0.5);
  EXPECT_EQ(GameControllerManager::simplp(in + 2, split + 2, 2, p), 8.0);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(split[i], out[i]) << i;
  // An empty block reads nothing before its start and passes the previous sample on.
  double untouched = -7.0;
  // With a count of zero nothing is written, and the value passed in comes back unchanged.
  EXPECT_EQ(GameControllerManager::simplp(in + 1, &untouched, 0, 3.25), 3.25);
  EXPECT_EQ(untouched, -7.0);
}

}  // namespace
