// The game layer on the headless GL target: the emulated frame in the picture rectangle through the
// filter programs, the scanline masks, the HUD's controls and overlays, the shader fallback, and keys.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "AppBridge.h"
#include "ControlsLayout.h"
#include "GameManager.h"
#include "KelTexture2D.h"
#include "KeyBindings.h"
#include "NetplaySession.h"
#include "SGGameLayer.h"
#include "SGImage.h"
#include "frontend_gl_support.h"
#include "settings_keys.h"
#include "vexa_emulator.h"

namespace frontend_test {
namespace {

namespace fs = std::filesystem;

constexpr int kW = 304, kH = 224;

// RGB565 of the stand-in tile at (x, y): every pixel distinct within a row, all three channels moving.
uint16_t tileAt(int x, int y) {
  const int r = (x * 3 + y) & 31, g = (x + y * 5) & 63, b = (x * 7 + y * 3) & 31;
  return static_cast<uint16_t>((r << 11) | (g << 5) | b);
}
Pixel expand565(uint16_t v) {
  const int r = (v >> 11) & 31, g = (v >> 5) & 63, b = v & 31;
  return Pixel{static_cast<uint8_t>(std::lround(r * 255.0 / 31)), static_cast<uint8_t>(std::lround(g * 255.0 / 63)),
               static_cast<uint8_t>(std::lround(b * 255.0 / 31)), 255};
}
bool near(const Pixel& a, const Pixel& b, int tolerance) {
  for (int i = 0; i < 3; ++i)
    if (std::abs(int(a[i]) - int(b[i])) > tolerance) return false;
  return true;
}

// A machine whose pixels come in a type no texture takes.
class OddPixelMachine : public VexaEmulator {
 public:
  int getPixelType() override { return 0x1234; }
};

class GameLayerTest : public FrontendGLTest {
 protected:
  std::pair<int, int> targetSize() const override { return {kW, kH}; }

  void SetUp() override {
    FrontendGLTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // A bundle of our own: the built shaders, and pictures the tests draw.
    bundle_ = fs::path(root_) / "bundle";
    fs::create_directories(bundle_);
    for (const char* name : {"default", "scanline", "hud"})
      for (const char* stage : {".vsh", ".fsh"})
        fs::copy_file(fs::path(CORVANE_BUNDLE_DIR) / (std::string(name) + stage), bundle_ / (std::string(name) + stage));
    setBundleDir(bundle_.c_str());
    DeviceInfo::getInstance().setScreenPixels(kW, kH);
    DeviceInfo::getInstance().detect();
    PlatformProfile::getInstance().setLandscape(1);
    PlatformProfile::getInstance().setViewLandscape(1);
    PlatformProfile::getInstance().setPlatformKind(1);
    userDefaultsSetBool(settings::kEnableFiltering.name, false);
    userDefaultsSetInt(settings::kAspectRatioState.name, 2);
    gm = GameManager::getInstance();
    GameManager::setEmulator(&machine_);
    NetplaySession::getInstance()->setReadyFlags(true, true, true);
    gm->setScanlineMode(0);
    gm->setShaderFallback(false);
    gm->setControlsOpacity(1.0f);
    gm->setTouchControlMode(1);
    gm->clearOverlays();
    gm->clearTouches();
    gm->resetPendingButtons(-1);
    gm->mapTouchInput();  // keysInUse and the shown word from no input
    gm->getFrameBuffer().allocate(kW, kH);
  }

  void TearDown() override {
    if (layer_ != nullptr) layer_->removeFromParentWithCleanup(true);
    layer_ = nullptr;
    if (gm != nullptr) {
      gm->setActiveLayout(&gm->getCustomLayout());
      gm->clearOverlays();
      gm->releaseGraphics();
      gm->setTouchControlMode(1);
      gm->setMode(GameManager::kIdle);
      gm->resetPendingButtons(-1);
      gm->getFrameBuffer().release();
      GameManager::setEmulator(nullptr);
    }
    setBundleDir(nullptr);
    FrontendGLTest::TearDown();
  }

  SGGameLayer* enter() {
    layer_ = SGGameLayer::create();
    if (layer_ != nullptr) scene->addChildWithZOrderAndTag(layer_, AppBridge::kGameLayerZ, AppBridge::kGameLayerTag);
    return layer_;
  }
  void reenter() {
    layer_->onExit();
    layer_->onEnter();
  }
  void publish(const std::function<uint16_t(int, int)>& pixel) {
    uint16_t* out = gm->getFrameBuffer().beginWrite();
    ASSERT_NE(out, nullptr);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) out[y * kW + x] = pixel(x, y);
    gm->getFrameBuffer().publish();
  }
  void publishSolid(uint16_t v) {
    publish([v](int, int) { return v; });
  }
  // A picture file in the test's bundle, one colour per cell of `cell` pixels, left to right.
  void writePicture(const std::string& name, const std::vector<Pixel>& cells, int cell) {
    const int w = cell * static_cast<int>(cells.size());
    std::vector<uint8_t> rgba(static_cast<size_t>(w) * cell * 4);
    for (int y = 0; y < cell; ++y)
      for (int x = 0; x < w; ++x)
        for (int c = 0; c < 4; ++c) rgba[(static_cast<size_t>(y) * w + x) * 4 + c] = cells[x / cell][c];
    auto* image = new sg2d::SGImage();
    ASSERT_TRUE(image->initWithImageData(rgba.data(), int(rgba.size()), sg2d::SGImage::kImageFormatRawData, w, cell));
    ASSERT_TRUE(image->saveToFile((bundle_ / name).c_str(), false));
    image->release();
  }
  // Top-left origin, as the layouts and the mask count rows.
  Pixel atTop(int x, int yFromTop) { return at(x, kH - 1 - yFromTop); }

  GameManager* gm = nullptr;
  VexaEmulator machine_;
  SGGameLayer* layer_ = nullptr;
  fs::path bundle_;
};

// ---- Rectangles ----------------------------------------------------------------------------------

TEST(GameLayerPicture, RectanglesByModeAndScreen) {
  struct Case {
    int W, H, mode, controllerKind;
    float x, y, w, h;
    bool fills;
  } cases[] = {
      // Window mode: scaled 0.8, centred across and against the top edge.
      {2048, 1536, 3, 1, 204.8f, 328.8f, 1638.4f, 1207.2f, false},
      {2436, 1125, 3, 1, 607.6f, 225.0f, 1220.8f, 900.0f, false},
      // Native aspect: full width on a tall screen (h = 2048 x 224 / 304 in integers), full height on a
      // wide one (w = 1125 x 304 / 224); an exact fit fills the screen.
      {2048, 1536, 1, 1, 0, 13.5f, 2048, 1509, false},
      {2436, 1125, 1, 1, 455.0f, 0, 1526, 1125, false},
      {304, 224, 1, 1, 0, 0, 304, 224, true},
      // Stretched; the controller of kind 12 keeps a 5 percent margin.
      {1280, 720, 2, 1, 0, 0, 1280, 720, false},
      {1280, 720, 2, 12, 64, 36, 1152, 648, false},
      // Mode 4: full height at the frame's aspect, centred.
      {1280, 720, 4, 1, (1280 - 720 * 224.0f / 304) / 2, 0, 720 * 224.0f / 304, 720, false},
      // Window mode with the kind-12 controller: 5 percent below the top edge.
      {2048, 1536, 3, 12, 204.8f, 0.95f * 1536 - 1207.2f, 1638.4f, 1207.2f, false},
  };
  for (const Case& c : cases) {
    SGGameLayer::PictureInputs in;
    in.screenWidth = c.W;
    in.screenHeight = c.H;
    in.aspectRatioState = c.mode;
    in.controllerKind = c.controllerKind;
    bool fills = false;
    const SGGameLayer::Rect r = SGGameLayer::computePictureRect(in, &fills);
    SCOPED_TRACE(testing::Message() << c.W << "x" << c.H << " mode " << c.mode << " kind " << c.controllerKind);
    EXPECT_NEAR(r.x, c.x, 0.01);
    EXPECT_NEAR(r.y, c.y, 0.01);
    EXPECT_NEAR(r.w, c.w, 0.01);
    EXPECT_NEAR(r.h, c.h, 0.01);
    EXPECT_EQ(fills, c.fills);
  }
  EXPECT_EQ(SGGameLayer::roundUpPowerOfTwo(304), 512);
  EXPECT_EQ(SGGameLayer::roundUpPowerOfTwo(224), 256);
  EXPECT_EQ(SGGameLayer::roundUpPowerOfTwo(256), 256);
}

// ---- The picture ---------------------------------------------------------------------------------

TEST_F(GameLayerTest, TheFrameAppearsPixelExactThroughTheDefaultProgram) {
  ASSERT_NE(enter(), nullptr);
  EXPECT_EQ(layer_->getTag(), 99);
  EXPECT_EQ(layer_->getTextureWidth(), 512);
  EXPECT_EQ(layer_->getTextureHeight(), 256);
  EXPECT_FLOAT_EQ(layer_->getFrameTexture()->getMaxS(), 304.0f / 512);
  EXPECT_FLOAT_EQ(layer_->getFrameTexture()->getMaxT(), 224.0f / 256);
  EXPECT_NE(gm->getFilterProgram(), 0u);
  publish(tileAt);
  frame();
  EXPECT_EQ(layer_->getUploadCount(), 1);
  EXPECT_EQ(gm->getDrawWidth(), kW);
  EXPECT_EQ(gm->getDrawHeight(), kH);
  // Row 0 of the frame is the top row of the screen; every pixel lands on its own.
  const std::vector<uint8_t> shown = target().readPixels(0, 0, kW, kH);
  int wrong = 0;
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      const uint8_t* p = &shown[(static_cast<size_t>(kH - 1 - y) * kW + x) * 4];
      if (!near(Pixel{p[0], p[1], p[2], 255}, expand565(tileAt(x, y)), 1) && wrong++ < 5)
        ADD_FAILURE() << "pixel " << x << "," << y;
    }
  }
  EXPECT_EQ(wrong, 0);
  // No new frame: the last one stays, nothing uploaded again.
  frame();
  EXPECT_EQ(layer_->getUploadCount(), 1);
  EXPECT_TRUE(near(atTop(5, 7), expand565(tileAt(5, 7)), 1));
}

TEST_F(GameLayerTest, ThePictureFillsItsRectangleOnly) {
  // Mode 4 on this screen: full height, 224 x 224 / 304 wide, centred.
  userDefaultsSetInt(settings::kAspectRatioState.name, 4);
  ASSERT_NE(enter(), nullptr);
  publishSolid(0xFFFF);
  frame();
  EXPECT_EQ(gm->getDrawX(), 69);
  EXPECT_EQ(gm->getDrawWidth(), 165);
  EXPECT_EQ(gm->getDrawHeight(), kH);
  const Pixel white{255, 255, 255, 255}, black{0, 0, 0, 255};
  EXPECT_TRUE(near(atTop(150, 0), white, 1));
  EXPECT_TRUE(near(atTop(150, kH - 1), white, 1));
  EXPECT_TRUE(near(atTop(71, 100), white, 1));
  EXPECT_TRUE(near(atTop(232, 100), white, 1));
  EXPECT_TRUE(near(atTop(67, 100), black, 1));
  EXPECT_TRUE(near(atTop(237, 100), black, 1));
}

// ---- Scanlines -----------------------------------------------------------------------------------

TEST_F(GameLayerTest, ScanlineMasksDarkenTheirRowsAndColumnsAndChangeOnTheNextEntry) {
  const uint16_t grey = (20 << 11) | (40 << 5) | 20;  // a mid grey
  const Pixel base = expand565(grey);
  auto check = [&](int mask) {
    const uint8_t* m = scanlineMaskPixels(mask);
    int wrong = 0;
    for (int y = 0; y < 12; ++y) {
      for (int x = 0; x < 9; ++x) {
        const uint8_t* cell = &m[((y % 6) * 8 + (x % 3)) * 2];
        Pixel want;
        for (int c = 0; c < 3; ++c)
          want[c] = static_cast<uint8_t>(std::lround(base[c] + (cell[0] - base[c]) * (cell[1] / 255.0)));
        const Pixel got = atTop(x, y);
        if (!near(got, want, 2) && wrong++ < 5)
          ADD_FAILURE() << "mask " << mask << " at " << x << "," << y << ": " << int(got[0]) << " want " << int(want[0]);
      }
    }
    return wrong == 0;
  };
  gm->setScanlineMode(1);
  ASSERT_NE(enter(), nullptr);
  publishSolid(grey);
  frame();
  EXPECT_TRUE(check(1));
  // Rows 0 and 3 of each six are dimmed by half in mask 1.
  EXPECT_NEAR(atTop(0, 0)[0], base[0] * (1 - 128 / 255.0), 2);
  EXPECT_TRUE(near(atTop(0, 1), base, 1));

  gm->setScanlineMode(2);
  publishSolid(grey);
  frame();
  EXPECT_TRUE(check(1)) << "the mask changed before the layer was entered again";
  reenter();
  publishSolid(grey);
  frame();
  EXPECT_TRUE(check(2));
  EXPECT_TRUE(near(atTop(4, 3), Pixel{0, 0, 0, 255}, 1));

  // Mode 0 keeps the mask and shows the picture untouched.
  gm->setScanlineMode(0);
  EXPECT_EQ(gm->getScanlineMask(), 2);
  reenter();
  publishSolid(grey);
  frame();
  EXPECT_TRUE(near(atTop(0, 0), base, 1));
}

TEST(GameManagerScanlines, ModesOutsideTheTableAreClamped) {
  GameManager* gm = GameManager::getInstance();
  const struct {
    int set, mode, mask;
  } cases[] = {{1, 1, 1}, {2, 2, 2}, {0, 0, 2}, {7, 2, 2}, {-3, 0, 2}, {1, 1, 1}, {99, 2, 2}};
  for (const auto& c : cases) {
    gm->setScanlineMode(c.set);
    EXPECT_EQ(gm->getScanlineMode(), c.mode) << c.set;
    EXPECT_EQ(gm->getScanlineMask(), c.mask) << c.set;
  }
  gm->setScanlineMode(0);
}

// ---- HUD -----------------------------------------------------------------------------------------

TEST(OverlayAlpha, BlinkingSwingsAndSteadyStopsAtFullOpacity) {
  OverlayRecord blink;
  blink.blink = true;
  blink.alpha = 32;
  std::vector<int> seen;
  for (int i = 0; i <= 96; ++i) {
    seen.push_back(std::abs(blink.alpha));
    blink.stepAlpha();
  }
  EXPECT_EQ(seen[0], 32);
  EXPECT_EQ(seen[12], 80);
  EXPECT_EQ(seen[24], 128);
  EXPECT_EQ(seen[36], 80);
  EXPECT_EQ(seen[48], 32);
  EXPECT_EQ(seen[72], 128);
  EXPECT_EQ(seen[96], 32);
  OverlayRecord steady;
  for (int i = 0; i < 100; ++i) steady.stepAlpha();
  EXPECT_EQ(steady.alpha, 255);
}

TEST_F(GameLayerTest, BlinkingOverlayFollowsItsAlphaAndKeysHideIt) {
  writePicture("white.png", {Pixel{255, 255, 255, 255}}, 16);
  ASSERT_NE(enter(), nullptr);
  frame();  // the first draw starts the game, which clears the overlays
  gm->showOverlay("white.png", true);
  std::vector<int> shown;
  for (int i = 0; i <= 48; ++i) {
    publishSolid(0);
    frame();
    shown.push_back(atTop(100, 100)[0]);
  }
  EXPECT_NEAR(shown[0], 32, 1);
  EXPECT_NEAR(shown[24], 128, 1);
  EXPECT_NEAR(shown[48], 32, 1);

  // A key in use hides the overlay until the next touch.
  gm->setPendingButtons(0x100, 0);
  gm->mapTouchInput();
  gm->clearPendingButtons(0x100, 0);
  EXPECT_TRUE(gm->isKeysInUse());
  publishSolid(0);
  frame();
  EXPECT_TRUE(near(atTop(100, 100), Pixel{0, 0, 0, 255}, 0));
  int finger = 0;
  gm->touchBegan(&finger, LayoutPoint{1, 1});
  gm->touchEnded(&finger);
  publishSolid(0);
  frame();
  EXPECT_GT(atTop(100, 100)[0], 20);

  // Hidden, then gone with the next start.
  gm->hideOverlay("white.png");
  publishSolid(0);
  frame();
  EXPECT_TRUE(near(atTop(100, 100), Pixel{0, 0, 0, 255}, 0));
}

TEST_F(GameLayerTest, AControlIsDrawnPressedWhileItsBitIsSet) {
  const Pixel blue{0, 0, 255, 255}, green{0, 255, 0, 255};
  writePicture("btn.png", {blue, green}, 32);
  ControlsLayout layout;
  ControlsLayoutItem a;
  a.name = "a";
  a.states["default"] = ControlsLayoutState{"btn.png", LayoutRect{0, 0, 32, 32}};
  a.states["pressed"] = ControlsLayoutState{"btn.png", LayoutRect{32, 0, 32, 32}};
  a.dstRect = LayoutRect{200, 100, 40, 40};
  layout.getItems()["a"] = a;
  gm->setActiveLayout(&layout);
  gm->setTouchControlMode(2);
  gm->setMode(GameManager::kGame);  // touches map in a game
  ASSERT_NE(enter(), nullptr);
  frame();
  gm->mapTouchInput();
  publishSolid(0);
  frame();
  EXPECT_TRUE(near(atTop(220, 120), blue, 1));

  // A finger on the button: pressed from the next mapped frame on.
  int finger = 0;
  gm->touchBegan(&finger, LayoutPoint{210, 110});
  gm->mapTouchInput();
  EXPECT_EQ(gm->getShownButtons() & 0x100, 0x100u);
  publishSolid(0);
  frame();
  EXPECT_TRUE(near(atTop(220, 120), green, 1));
  gm->touchEnded(&finger);
  gm->mapTouchInput();
  publishSolid(0);
  frame();
  EXPECT_TRUE(near(atTop(220, 120), blue, 1));

  // Keys in use: the controls go.
  gm->setPendingButtons(0x100, 0);
  gm->mapTouchInput();
  gm->clearPendingButtons(0x100, 0);
  publishSolid(0);
  frame();
  EXPECT_TRUE(near(atTop(220, 120), Pixel{0, 0, 0, 255}, 0));
  gm->setActiveLayout(&gm->getCustomLayout());
  layout.unloadTextures();
}

TEST_F(GameLayerTest, LayoutsHoldTheirOwnReferencesToSharedImages) {
  writePicture("shared.png", {Pixel{255, 0, 0, 255}}, 8);
  ControlsLayout one, two;
  for (ControlsLayout* l : {&one, &two}) {
    ControlsLayoutItem item;
    item.name = "start";
    item.states["default"] = ControlsLayoutState{"shared.png", LayoutRect{0, 0, 8, 8}};
    item.dstRect = LayoutRect{0, 0, 8, 8};
    l->getItems()["start"] = item;
  }
  const size_t before = ControlsLayout::sharedTextureCount();
  EXPECT_FALSE(one.areTexturesLoaded());  // nothing made before the first draw
  one.loadTextures();
  two.loadTextures();
  ASSERT_NE(one.textureForFile("shared.png"), nullptr);
  EXPECT_EQ(one.textureForFile("shared.png"), two.textureForFile("shared.png"));
  EXPECT_EQ(ControlsLayout::sharedTextureCount(), before + 1);
  // One layout letting go leaves the other's texture alive and drawable.
  one.unloadTextures();
  EXPECT_EQ(two.textureForFile("shared.png")->retainCount(), 1u);
  EXPECT_EQ(ControlsLayout::sharedTextureCount(), before + 1);
  // A copy loads its own reference when it draws.
  ControlsLayout copy(two);
  EXPECT_FALSE(copy.areTexturesLoaded());
  copy.loadTextures();
  EXPECT_EQ(copy.textureForFile("shared.png"), two.textureForFile("shared.png"));
  copy.unloadTextures();
  two.unloadTextures();
  EXPECT_EQ(ControlsLayout::sharedTextureCount(), before);
}

// ---- Shader loading ------------------------------------------------------------------------------

TEST_F(GameLayerTest, AShaderThatFailsOnItsPrecisionLineCompilesOnRetry) {
  // The first compile sees a stray word on the precision line; commented out, the rest compiles.
  std::ofstream(bundle_ / "default.fsh") << "#if GL_ES\nprecision highp float; stray\n#endif\n"
                                            "precision mediump float;\nuniform sampler2D sampler;\n"
                                            "varying vec2 v_texcoord;\n"
                                            "void main() { gl_FragColor = vec4(texture2D(sampler, v_texcoord).rgb, 1.0); }\n";
  ASSERT_NE(enter(), nullptr);
  EXPECT_TRUE(gm->isShaderFallback());
  EXPECT_NE(gm->getFilterProgram(), 0u);
  publishSolid(0xFFFF);
  frame();
  EXPECT_TRUE(near(atTop(10, 10), Pixel{255, 255, 255, 255}, 1));
}

TEST_F(GameLayerTest, AShaderThatFailsTwiceLeavesProgramZeroAndDrawsNothing) {
  std::ofstream(bundle_ / "default.fsh") << "void main() { gl_FragColor = undefined_thing; }\n";
  fs::remove(bundle_ / "hud.vsh");  // and a missing file
  ASSERT_NE(enter(), nullptr);
  EXPECT_EQ(gm->getFilterProgram(), 0u);
  EXPECT_EQ(gm->getHudProgram(), 0u);
  gm->showOverlay("nothing_here.png", false);
  publishSolid(0xFFFF);
  frame();
  frame();
  EXPECT_TRUE(near(atTop(10, 10), Pixel{0, 0, 0, 255}, 0));
}

TEST_F(GameLayerTest, AMachineWithAnUnknownPixelTypeGetsNoLayerAndTheProgramGoesOn) {
  OddPixelMachine odd;
  GameManager::setEmulator(&odd);
  EXPECT_EQ(SGGameLayer::create(), nullptr);
  GameManager::setEmulator(&machine_);
}

// ---- Keys ----------------------------------------------------------------------------------------

TEST_F(GameLayerTest, BoundKeysSetAndClearPendingBits) {
  ASSERT_NE(enter(), nullptr);
  frame();
  const auto bindings = KeyBindings::getInstance().currentBindings(0, KeyBindings::kKindKeyboard);
  for (int bit : {KeyBindings::kUp, KeyBindings::kA, KeyBindings::kStart}) {
    auto it = bindings.find(bit);
    ASSERT_NE(it, bindings.end()) << bit;
    auto* keys = director->getKeyboardDispatcher();
    keys->dispatchKeyboardEvent(it->second, true, nullptr);
    EXPECT_EQ(gm->getPendingButtons(0), static_cast<uint32_t>(bit));
    EXPECT_EQ(gm->getPendingButtons(1), 0u);
    keys->dispatchKeyboardEvent(it->second, false, nullptr);
    EXPECT_EQ(gm->getPendingButtons(0), 0u);
  }
  // A key bound to nothing changes nothing.
  layer_->handleKey(-12345, true, 0);
  EXPECT_EQ(gm->getPendingButtons(0), 0u);
}

TEST_F(GameLayerTest, DeviceNumbersNameThePlayerOnlyWithinTheTwoWords) {
  ASSERT_NE(enter(), nullptr);
  const int a = KeyBindings::getInstance().currentBindings(0, KeyBindings::kKindKeyboard).at(KeyBindings::kA);
  PlatformProfile::getInstance().setPlatformKind(8);
  layer_->handleKey(a, true, 1);
  EXPECT_EQ(gm->getPendingButtons(1), uint32_t(KeyBindings::kA));
  EXPECT_EQ(gm->getPendingButtons(0), 0u);
  for (int device : {2, 7, -1, 1 << 20}) layer_->handleKey(a, true, device);
  EXPECT_EQ(gm->getPendingButtons(0), 0u);
  EXPECT_EQ(gm->getPendingButtons(1), uint32_t(KeyBindings::kA));
  PlatformProfile::getInstance().setPlatformKind(1);
}

}  // namespace
}  // namespace frontend_test
