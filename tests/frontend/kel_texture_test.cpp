#include "KelTexture2D.h"

#include "SGGLProgram.h"
#include "SGShaderCache.h"
#include "platform_profile.h"
#include "render_test_support.h"

namespace sg2d::test {
namespace {

// Rows top to bottom: red, green / blue, white.
const std::uint8_t kQuadrants[] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
const Pixel kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255}, kWhite{255, 255, 255, 255};
const Pixel kNone{0, 0, 0, 0};

class KelTextureTest : public RenderGLTest {
 protected:
  void SetUp() override {
    RenderGLTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    texture_ = new KelTexture2D();
    ASSERT_TRUE(texture_->initWithData(kQuadrants, kTexturePixelFormat_RGBA8888, 2, 2, SGSize(2, 2)));
    texture_->setAliasTexParameters();
    SGGLProgram* program = SGShaderCache::sharedShaderCache()->programForKey(kShader_PositionTexture);
    ASSERT_NE(program, nullptr);
    program->use();
    program->setUniformsForBuiltins();
    DeviceInfo::getInstance().setScreenPixels(target().width(), target().height());  // 64 x 48
    DeviceInfo::getInstance().detect();
    PlatformProfile::getInstance().setLandscape(1);
  }
  void TearDown() override {
    if (texture_) texture_->release();
    PlatformProfile::getInstance().setLandscape(1);
    RenderGLTest::TearDown();
  }
  KelTexture2D* texture_ = nullptr;
};

TEST_F(KelTextureTest, SubRectsLandUprightInTheirQuadrants) {
  // Each texel into the screen quadrant of the same place; y of the destination counts from the top.
  texture_->drawSubRect(0, 0, 1, 1, 0, 0, 32, 24);
  texture_->drawSubRect(1, 0, 1, 1, 32, 0, 32, 24);
  texture_->drawSubRect(0, 1, 1, 1, 0, 24, 32, 24);
  texture_->drawSubRect(1, 1, 1, 1, 32, 24, 32, 24);
  EXPECT_TRUE(pixelNear(at(2, 45), kRed));      // top left (GL y counts from the bottom)
  EXPECT_TRUE(pixelNear(at(61, 45), kGreen));   // top right
  EXPECT_TRUE(pixelNear(at(2, 2), kBlue));      // bottom left
  EXPECT_TRUE(pixelNear(at(61, 2), kWhite));    // bottom right
}

TEST_F(KelTextureTest, WholeTextureCoversTheScreenUprightAndInRectIsNotFlipped) {
  texture_->drawSubRect(0, 0, 2, 2, 0, 0, 64, 48);
  EXPECT_TRUE(pixelNear(at(0, 47), kRed));
  EXPECT_TRUE(pixelNear(at(63, 0), kWhite));
  glClear(GL_COLOR_BUFFER_BIT);
  texture_->drawInRect(0, 0, 32, 32);  // GL coordinates: the first row at the top of the rectangle
  EXPECT_TRUE(pixelNear(at(1, 30), kRed));
  EXPECT_TRUE(pixelNear(at(30, 1), kWhite));
  EXPECT_TRUE(pixelNear(at(40, 40), kNone));
}

TEST_F(KelTextureTest, PortraitFlipsWithTheLongSide) {
  PlatformProfile::getInstance().setLandscape(0);
  // H = 64: a 48-high destination 16 units from the top reaches exactly down to GL y 0.
  texture_->drawSubRect(0, 0, 2, 2, 0, 16, 64, 48);
  EXPECT_TRUE(pixelNear(at(0, 47), kRed));
  EXPECT_TRUE(pixelNear(at(63, 0), kWhite));
  glClear(GL_COLOR_BUFFER_BIT);
  PlatformProfile::getInstance().setLandscape(1);
  // H = 48: the same call now ends 16 below the screen, so the bottom row's colours sit lower.
  texture_->drawSubRect(0, 0, 2, 2, 0, 16, 64, 48);
  EXPECT_TRUE(pixelNear(at(0, 31), kRed));
  EXPECT_TRUE(pixelNear(at(0, 2), kBlue));
}

TEST_F(KelTextureTest, AZeroSizeTextureDrawsNothing) {
  KelTexture2D empty;
  empty.drawSubRect(0, 0, 1, 1, 0, 0, 64, 48);
  EXPECT_TRUE(pixelNear(at(10, 10), kNone));
}

}  // namespace
}  // namespace sg2d::test
