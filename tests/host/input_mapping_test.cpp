// Touches and keys to input records on a small layout fixture; the pacing rule; settings.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <vector>

#include "EmuCommands.h"
#include "GameManager.h"
#include "SGUserDefault.h"
#include "emu_thread_call.h"
#include "host_test_util.h"
#include "platform_profile.h"

namespace {

// Bit masks of the words getButtons returns. A diagonal is expected as the OR of two direction
// bits, so 40 degrees gives kRight | kDown = 0x8 | 0x2 = 0xA.
constexpr uint32_t kUp = 0x1, kDown = 0x2, kLeft = 0x4, kRight = 0x8, kA = 0x100, kB = 0x200, kC = 0x400,
                   kStart = 0x1000, kCoin = 0x2000;

using hosttest::onThread;

// One emulator for the whole suite. The function-local static is built on first use and booted
// once in SetUpTestSuite.
VexaEmulator& machine() {
  static VexaEmulator emu;
  return emu;
}

class InputMapping : public ::testing::Test {
 protected:
  // Runs once before the suite's tests. The settings file is named by the process id so that
  // separate test processes do not write to the same store, and the app and title ids are set
  // before the boot command is posted.
  static void SetUpTestSuite() {
    sg2d::SGUserDefault::setStoreFilePath(
        (std::filesystem::temp_directory_path() / ("corvane_input_" + std::to_string(getpid()) + ".txt")).string());
    PlatformProfile::getInstance().setAppId(2);
    PlatformProfile::getInstance().setTitleId(2);
    setBundleRomDir(nullptr);
    ASSERT_TRUE(postEmulatorBootCmd(&machine(), "corvane"));
  }
  // GameManager is a singleton, so each test rebuilds the layout and resets every setting it
  // depends on. The dpad square spans 100..200 on both axes, so its centre (150,150) is where
  // onStick measures from, and a touch at (410,110) lands inside "a" (400..440, 100..140).
  void SetUp() override {
    gm_ = GameManager::getInstance();
    auto item = [](const char* name, int16_t x, int16_t y, int16_t w, int16_t h) {
      ControlsLayoutItem it;
      it.name = name;
      it.dstRect = {x, y, w, h};
      return it;
    };
    for (const auto& it : {item("dpad", 100, 100, 100, 100), item("a", 400, 100, 40, 40), item("b", 450, 100, 40, 40),
                           item("c", 500, 100, 40, 40), item("start", 400, 200, 40, 40),
                           item("coin", 450, 200, 40, 40), item("load", 500, 200, 40, 40)})
      layout_.getItems()[it.name] = it;
    // The manager keeps a pointer to this fixture's member; TearDown points it back at the custom
    // layout before layout_ is destroyed.
    gm_->setActiveLayout(&layout_);
    gm_->setMode(GameManager::kGame);  // stopped and paused: no frame runs
    gm_->setLocalPlayerIndex(0);
    gm_->setAutofire(0, false);
    gm_->setDirectTouchControl(false);
    // 608x448 is the picture size that CursorPositionNeedsThePictureSize takes the centre of:
    // (304,224).
    gm_->setDrawWidth(608);
    gm_->setDrawHeight(448);
    // Touches and pending keys left by an earlier test would otherwise add bits to this test's
    // first mapping.
    gm_->clearTouches();
    gm_->resetPendingButtons(-1);
  }
  // Puts the singleton back in idle, touch mode 1 and its own layout, so later suites do not see
  // this fixture's settings or a dangling layout pointer.
  void TearDown() override {
    gm_->clearTouches();
    gm_->setMode(GameManager::kIdle);
    gm_->setTouchControlMode(1);
    gm_->setActiveLayout(&gm_->getCustomLayout());
  }
  // One frame of mapping with these touches; player 1's buttons.
  uint32_t map(int touchMode, const std::vector<LayoutPoint>& points) {
    gm_->setTouchControlMode(touchMode);
    gm_->clearTouches();
    // Each touch is identified by the address of an ids_ slot, so one call can pass at most eight
    // points.
    for (size_t i = 0; i < points.size(); ++i) gm_->touchBegan(&ids_[i], points[i]);
    uint32_t b = 0;
    // Mapping and reading player 1's buttons happen in the same onThread call, so the value
    // returned comes from this mapping.
    onThread([&] {
      gm_->mapTouchInput();
      b = gm_->getButtons(0);
    });
    return b;
  }
  // Converts an angle and a fraction of the 100-pixel radius to a point around the dpad centre,
  // with y growing downward. For example, 90 degrees at 0.5 gives (150 + 0, 150 + 50) = (150,200),
  // which the sector test expects as kDown, and 315 degrees lands above and right of centre,
  // giving kRight | kUp.
  static LayoutPoint onStick(double degrees, double radius) {
    const double r = radius * 100.0, a = degrees * M_PI / 180.0;
    return {static_cast<int>(std::lround(150 + r * std::cos(a))), static_cast<int>(std::lround(150 + r * std::sin(a)))};
  }

  GameManager* gm_ = nullptr;
  ControlsLayout layout_;
  int ids_[8] = {};
};

// 30 degrees gives right alone, while 40 and 55 both give the diagonal, so the sector edges lie
// between these samples.
TEST_F(InputMapping, StickSectorsWithInclusiveBounds) {
  const struct {
    double degrees;
    uint32_t bits;
  } kCases[] = {{30, kRight}, {40, kRight | kDown}, {55, kRight | kDown}, {90, kDown},
                {180, kLeft},  {270, kUp},          {315, kRight | kUp}};
  for (const auto& c : kCases) EXPECT_EQ(map(2, {onStick(c.degrees, 0.5)}), c.bits) << c.degrees << " degrees";
}

TEST_F(InputMapping, TouchesThatMissTheStickFallThrough) {
  // Radius 0.05 is inside the dead zone: the touch is on no button, so mode 2 presses start.
  EXPECT_EQ(map(2, {onStick(0, 0.05)}), kStart);
  EXPECT_EQ(map(2, {{700, 400}}), kStart);  // on nothing
  EXPECT_EQ(map(1, {{700, 400}}), 0u) << "cursor mode takes the touch as the cursor";
  // Two touches on two buttons in the same frame set both bits; the touch on the stick in the next
  // case combines with a button the same way.
  EXPECT_EQ(map(2, {{410, 110}, {460, 110}}), kA | kB);
  EXPECT_EQ(map(2, {onStick(90, 0.5), {510, 110}}), kDown | kC);
}

// In mode 3 the face buttons and the stick give nothing. Start and coin give their bits, and load
// gives no bit but raises the pause request.
TEST_F(InputMapping, ReplayModeOnlyTakesStartCoinAndLoad) {
  EXPECT_EQ(map(3, {{410, 110}, {460, 110}, {510, 110}, onStick(0, 0.5)}), 0u);
  EXPECT_EQ(map(3, {{410, 210}}), kStart);
  EXPECT_EQ(map(3, {{460, 210}}), kCoin);
  EXPECT_EQ(map(3, {{510, 210}}), 0u);
  EXPECT_TRUE(gm_->isPauseRequested()) << "load asks for the pause";
}

// The touch sits at the centre of a 608x448 picture. With the draw size at zero the analog value
// stays 0; once the size is back, the centre reads as 256 on both axes.
TEST_F(InputMapping, CursorPositionNeedsThePictureSize) {
  gm_->setTouchControlMode(1);
  int id = 0;
  gm_->touchBegan(&id, {304, 224});
  gm_->setDrawWidth(0);
  gm_->setDrawHeight(0);
  onThread([this] { gm_->mapTouchInput(); });  // becomes the cursor
  onThread([this] { gm_->mapTouchInput(); });  // no picture yet: no position, no fault
  EXPECT_EQ(gm_->getAnalogX(0), 0);
  gm_->setDrawWidth(608);
  gm_->setDrawHeight(448);
  onThread([this] { gm_->mapTouchInput(); });
  EXPECT_EQ(gm_->getAnalogX(0), 256);
  EXPECT_EQ(gm_->getAnalogY(0), 256);
}

// With offset 0 and C held, A is expected on counts 0, 6, 10, 12, 18, 20 and so on. Because 30 is
// the least common multiple of 6 and 10, offsets 0..29 cover every phase the shared counter can be
// in.
TEST_F(InputMapping, AutofirePressesAEveryTenFramesAndEverySixWithC) {
  for (const bool holdC : {false, true}) {
    gm_->resetPendingButtons(-1);
    // Holds C as a key for player index 0; resetPendingButtons(-1) at the top of each pass drops
    // it again.
    if (holdC) gm_->setPendingButtons(kC, 0);
    gm_->setAutofire(0, true);
    std::vector<bool> fired;
    for (int i = 0; i < 60; ++i) fired.push_back((map(2, {}) & kA) != 0);
    gm_->setAutofire(0, false);
    // The counter runs on from earlier frames: some offset must give the rule exactly.
    bool matched = false;
    for (int offset = 0; offset < 30 && !matched; ++offset) {
      bool all = true;
      for (int i = 0; i < 60; ++i) {
        const int c = offset + i;
        all = all && fired[i] == (c % 10 == 0 || (holdC && c % 6 == 0));
      }
      matched = all;
    }
    EXPECT_TRUE(matched) << (holdC ? "with C" : "without C");
  }
}

// Setting A|Right and then clearing Right leaves only A. With direct touch on, the flag travels as
// kDirectTouchBit in the button word and, through the 8-byte records, reaches player 1 only.
TEST_F(InputMapping, KeysAndTheTouchKindTravelInTheRecord) {
  gm_->setPendingButtons(kA | kRight, 0);
  gm_->clearPendingButtons(kRight, 0);
  EXPECT_EQ(map(2, {}), kA);
  EXPECT_TRUE(gm_->isKeysInUse());
  gm_->setDirectTouchControl(true);
  const uint32_t b = map(1, {});
  EXPECT_EQ(b, kA | GameManager::kDirectTouchBit);
  uint8_t records[16];
  onThread([&] {
    gm_->buildInputRecord(0, records);
    gm_->buildInputRecord(1, records + 8);
    gm_->applyPlayerInput(1, records);
    gm_->applyPlayerInput(2, records + 8);
  });
  EXPECT_TRUE(gm_->isDirectTouchControl(1));
  EXPECT_FALSE(gm_->isDirectTouchControl(2));
}

// Not primed gives no sleep. Primed with 0.010 s left sleeps 0.8 of it (0.008), a backlog
// stretches that to 0.010 / 0.6 * 0.8, and 0.00005 s or a negative remainder gives none.
// skipPeriod matches rounding the rate over n (59.1856 / 2 = 29.59 becomes 30, and 59.19 becomes
// 59), with 0 for n of zero or below.
TEST(Pacing, SleepAndSkipRules) {
  const struct {
    double remaining;
    bool primed, backlogged;
    double sleep;
  } kCases[] = {{0.010, false, false, 0},         {0.010, true, false, 0.008}, {0.010, true, true, 0.010 / 0.6 * 0.8},
                {0.00005, true, false, 0},        {-0.002, true, true, 0}};
  for (const auto& c : kCases)
    EXPECT_NEAR(FramePacer::sleepSeconds(c.remaining, c.primed, c.backlogged), c.sleep, 1e-12) << c.remaining;
  EXPECT_EQ(FramePacer::skipPeriod(59.1856, 2), 30);
  EXPECT_EQ(FramePacer::skipPeriod(59.1856, 1), 59);
  EXPECT_EQ(FramePacer::skipPeriod(59.1856, 0), 0);
  EXPECT_EQ(FramePacer::skipPeriod(59.1856, -1), 0);
}

// Models 3 and 4 run at 22050 Hz and the others sampled at 44100. The scanline mode is clamped to
// 0..2, so 7 reads back as 2 and -3 as 0.
TEST(Settings, SampleRateByModelAndScanlineClamp) {
  for (int model : {3, 4}) EXPECT_EQ(SystemSettings::sampleRateForModel(model), 22050);
  for (int model : {0, 1, 2, 5, 15}) EXPECT_EQ(SystemSettings::sampleRateForModel(model), 44100);
  GameManager* gm = GameManager::getInstance();
  gm->setScanlineMode(7);
  EXPECT_EQ(gm->getScanlineMode(), 2);
  gm->setScanlineMode(-3);
  EXPECT_EQ(gm->getScanlineMode(), 0);
}

}  // namespace
