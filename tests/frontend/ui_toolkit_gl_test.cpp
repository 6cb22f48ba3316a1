// The UI toolkit's image lookup by window size, background fitting, menu items and label shrinking.
#include <array>
#include <string>

#include "SGImage.h"
#include "SGLabelTTF.h"
#include "SGMenuItem.h"
#include "SGSprite.h"
#include "UiToolkit.h"
#include "frontend_gl_support.h"

namespace frontend_test {
namespace {

using sg2d::SGSize;

// Writes a w x h picture of one colour into the folder as PNG or JPEG (by the name's extension).
bool writePicture(const std::string& dir, const std::string& name, int w, int h, std::array<std::uint8_t, 3> rgb) {
  std::vector<std::uint8_t> pixels;
  for (int i = 0; i < w * h; ++i) pixels.insert(pixels.end(), {rgb[0], rgb[1], rgb[2], 255});
  auto* image = new sg2d::SGImage();
  bool ok = image->initWithImageData(pixels.data(), int(pixels.size()), sg2d::SGImage::kImageFormatRawData, w, h, 8);
  ok = ok && image->saveToFile((dir + "/" + name).c_str(), false);
  image->release();
  return ok;
}

class UiToolkitGL : public FrontendGLTest {
 protected:
  void useTemporaryBundle() {
    bundle_ = root_ + "/bundle" + std::to_string(++bundles_);
    std::filesystem::create_directories(bundle_);
    setBundleDir(bundle_.c_str());
  }
  void TearDown() override {
    setBundleDir(nullptr);
    DeviceInfo::getInstance().setScreenPixels(0, 0);
    DeviceInfo::getInstance().detect();
    FrontendGLTest::TearDown();
  }
  // The window's size in points for the lookup: a view of that design size.
  void useWindow(float w, float h, float contentScale) {
    view = std::make_unique<corvane::glfixture::FixtureView>(w, h);
    director->setOpenGLView(view.get());
    director->setContentScaleFactor(contentScale);
  }
  std::string bundle_;
  int bundles_ = 0;
};

TEST_F(UiToolkitGL, SuffixOrderFollowsTheWindow) {
  struct Case {
    float w, h, scale;
    int screenW, screenH;
    std::array<const char*, 4> order;
  };
  const Case cases[] = {
      {1024, 768, 1, 1024, 768, {"", "_iphone-hd", "_iphone", ""}},    // tablet-sized: plain first
      {1280, 720, 2, 2560, 1440, {"", "_iphone-hd", "_iphone", ""}},
      {1136, 640, 1, 640, 1136, {"_iphone-hd", "", "_iphone", ""}},    // that one screen counts as a phone
      {960, 640, 1, 960, 640, {"_iphone-hd", "", "_iphone", ""}},
      {480, 320, 2, 960, 640, {"_iphone-hd", "", "_iphone", ""}},       // small window on a dense screen
      {480, 320, 1, 480, 320, {"_iphone", "_iphone-hd", "", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(int(c.w)) + " x " + std::to_string(int(c.h)) + " scale " + std::to_string(c.scale));
    useWindow(c.w, c.h, c.scale);
    DeviceInfo::getInstance().setScreenPixels(c.screenW, c.screenH);
    DeviceInfo::getInstance().detect();
    const auto order = UiToolkit::deviceSuffixOrder();
    for (size_t i = 0; i < 4; ++i) EXPECT_STREQ(order[i], c.order[i]) << i;
  }
}

TEST_F(UiToolkitGL, LookupTakesTheFirstVariantAndJpegAfterPngOfTheSameSuffix) {
  useTemporaryBundle();
  // Sizes tell the files apart: plain JPEG 12, "_iphone-hd" PNG 10, "_iphone" PNG 14.
  ASSERT_TRUE(writePicture(bundle_, "pic.jpg", 12, 12, {0, 255, 0}));
  ASSERT_TRUE(writePicture(bundle_, "pic_iphone-hd.png", 10, 10, {255, 0, 0}));
  ASSERT_TRUE(writePicture(bundle_, "pic_iphone.png", 14, 14, {0, 0, 255}));
  ASSERT_TRUE(writePicture(bundle_, "only.jpg", 16, 8, {9, 9, 9}));
  UiToolkit toolkit;
  struct Case {
    float w, h, scale;
    const char* name;
    float expectedWidth;  // 0: nothing found
  };
  const Case cases[] = {
      {1024, 768, 1, "pic", 12},   // plain first: the JPEG beats "_iphone-hd"
      {960, 640, 1, "pic", 10},    // "_iphone-hd" first
      {480, 320, 1, "pic", 14},    // "_iphone" first
      {960, 640, 1, "only", 16},   // ".jpg" of the plain name after every earlier attempt
      {960, 640, 1, "missing", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " on " + std::to_string(int(c.w)));
    useWindow(c.w, c.h, c.scale);
    sg2d::SGSprite* sprite = toolkit.loadDeviceSprite(c.name);
    if (c.expectedWidth == 0) {
      EXPECT_EQ(sprite, nullptr);
      EXPECT_EQ(toolkit.loadDeviceImage(c.name), nullptr);
      continue;
    }
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->getContentSize().width, c.expectedWidth);
    sg2d::SGImage* image = toolkit.loadDeviceImage(c.name);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->getWidth(), c.expectedWidth);
  }
}

class FitTest : public UiToolkitGL {
 protected:
  std::pair<int, int> targetSize() const override { return {500, 500}; }
};

TEST_F(FitTest, WideBackgroundIsHalvedWithBandsAboveAndBelow) {
  useTemporaryBundle();
  ASSERT_TRUE(writePicture(bundle_, "wide.png", 1000, 500, {200, 40, 90}));
  UiToolkit toolkit;
  sg2d::SGSprite* bg = toolkit.createBackground("wide");
  ASSERT_NE(bg, nullptr);
  EXPECT_FLOAT_EQ(bg->getScaleX(), 0.5f);
  EXPECT_FLOAT_EQ(bg->getScaleY(), 0.5f);
  EXPECT_FLOAT_EQ(bg->getPosition().x, 250.f);
  EXPECT_FLOAT_EQ(bg->getPosition().y, 250.f);
  scene->addChild(bg);
  frame();
  // The picture covers rows 125..374 across the whole width; above and below stay clear.
  for (int x : {0, 250, 499}) {
    EXPECT_TRUE(sameColour(at(x, 126), 200, 40, 90)) << x;
    EXPECT_TRUE(sameColour(at(x, 373), 200, 40, 90)) << x;
    EXPECT_TRUE(sameColour(at(x, 120), 0, 0, 0)) << x;  // the cleared window
    EXPECT_TRUE(sameColour(at(x, 380), 0, 0, 0)) << x;
  }
  // A tall picture leaves bands left and right instead.
  ASSERT_TRUE(writePicture(bundle_, "tall.png", 250, 1000, {30, 30, 220}));
  sg2d::SGSprite* tall = toolkit.createFittedSprite("tall");
  ASSERT_NE(tall, nullptr);
  EXPECT_FLOAT_EQ(tall->getScale(), 0.5f);
}

TEST_F(UiToolkitGL, MenuItemsTakeTheirCompanionsAndRefuseAMissingImage) {
  // The built bundle has "btn_back", "btn_back_roll" and "btn_back_disabled".
  UiToolkit toolkit;
  auto* full = UiToolkit::createMenuItem("btn_back", nullptr, nullptr);
  ASSERT_NE(full, nullptr);
  EXPECT_NE(full->getNormalImage(), nullptr);
  EXPECT_NE(full->getSelectedImage(), nullptr);
  EXPECT_NE(full->getDisabledImage(), nullptr);
  EXPECT_EQ(full->getContentSize().width, 96.f);

  auto* single = UiToolkit::createSingleImageMenuItem("btn_back", nullptr, nullptr);
  EXPECT_NE(single->getNormalImage(), nullptr);
  EXPECT_EQ(single->getSelectedImage(), nullptr);

  // Only a normal image: the companions are simply absent.
  useTemporaryBundle();
  ASSERT_TRUE(writePicture(bundle_, "lonely.png", 20, 20, {1, 2, 3}));
  auto* lonely = UiToolkit::createMenuItem("lonely", nullptr, nullptr);
  EXPECT_NE(lonely->getNormalImage(), nullptr);
  EXPECT_EQ(lonely->getSelectedImage(), nullptr);
  EXPECT_EQ(lonely->getDisabledImage(), nullptr);

  auto* same = UiToolkit::createMenuItemSameSelected("lonely", nullptr, nullptr);
  EXPECT_NE(same->getSelectedImage(), nullptr);
  EXPECT_NE(same->getSelectedImage(), same->getNormalImage());

  // No normal image: init refuses and leaves the item as it was.
  auto* item = keep(new sg2d::SGMenuItemImage());
  item->release();
  EXPECT_EQ(UiToolkit::initMenuItem(item, "nothing-here", nullptr, nullptr), nullptr);
  EXPECT_EQ(item->getNormalImage(), nullptr);
  auto* empty = UiToolkit::createMenuItem("nothing-here", nullptr, nullptr);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->getNormalImage(), nullptr);
}

TEST_F(UiToolkitGL, TextsOnLightPlatesAloneGetAnOutline) {
  useTemporaryBundle();
  // Names of their own: the toolkit remembers what it found for a name.
  ASSERT_TRUE(writePicture(bundle_, "plate_pale_yellow.png", 40, 12, {254, 254, 162}));
  ASSERT_TRUE(writePicture(bundle_, "plate_lime.png", 40, 12, {160, 250, 30}));
  ASSERT_TRUE(writePicture(bundle_, "plate_dark_red.png", 40, 12, {120, 25, 25}));
  ASSERT_TRUE(writePicture(bundle_, "plate_dark_blue.png", 40, 12, {70, 70, 116}));
  struct Case {
    const char* plate;
    bool outlined;
  };
  const Case cases[] = {
      {"plate_pale_yellow", true}, {"plate_lime", true},         {"plate_dark_red", false},
      {"plate_dark_blue", false},  {"plate_not_there", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.plate);
    auto* label = sg2d::SGLabelTTF::create("Arcade", "Thonburi-Bold", 30);
    ASSERT_NE(label, nullptr);
    const float width = label->getContentSize().width;
    UiToolkit::outlineOnPlate(label, c.plate);
    const sg2d::FontDefinition definition = label->getTextDefinition();
    EXPECT_EQ(definition.m_stroke.m_strokeEnabled, c.outlined);
    if (!c.outlined) continue;
    // Dark, and thin beside the letters: a fifteenth of the size at most.
    EXPECT_LE(int(definition.m_stroke.m_strokeColor.r) + definition.m_stroke.m_strokeColor.g +
                  definition.m_stroke.m_strokeColor.b, 3 * 40);
    EXPECT_GT(definition.m_stroke.m_strokeSize, 0.f);
    EXPECT_LE(definition.m_stroke.m_strokeSize, 30.f / 15);
    EXPECT_GT(label->getContentSize().width, width) << "the outline is drawn round the letters";
  }
}

TEST_F(UiToolkitGL, ShrinkingFitsTheLabelOrStopsAtTheFloor) {
  auto* label = sg2d::SGLabelTTF::create("A long line of text to fit", "Thonburi-Bold", 40);
  ASSERT_NE(label, nullptr);
  const float wide = label->getContentSize().width;
  UiToolkit::shrinkLabelToFit(label, 400, 200, 0.5f, 0.5f);  // 200 x 100 available
  EXPECT_LT(label->getFontSize(), 40.f);
  EXPECT_LE(label->getContentSize().width, 200.f);
  EXPECT_LT(label->getContentSize().width, wide);
  // One font size more would not fit: it stopped at the first size that does.
  auto* bigger = sg2d::SGLabelTTF::create("A long line of text to fit", "Thonburi-Bold", label->getFontSize() + 1);
  EXPECT_GT(bigger->getContentSize().width, 200.f);

  // A text that fits at no size ends the loop at the floor.
  auto* hopeless = sg2d::SGLabelTTF::create("No room at all", "Thonburi-Bold", 30);
  UiToolkit::shrinkLabelToFit(hopeless, 2, 2, 1, 1);
  EXPECT_EQ(hopeless->getFontSize(), UiToolkit::kMinShrinkFontSize);

  // Fixed dimensions are taken from pixels to points and held within the limits.
  director->setContentScaleFactor(2);
  auto* boxed = sg2d::SGLabelTTF::createWithDimensions("Hi", "Thonburi", SGSize(300, 80),
                                                       sg2d::kTextAlignmentCenter, 12);
  UiToolkit::shrinkLabelToFit(boxed, 100, 100, 1, 1);
  EXPECT_EQ(boxed->getDimensions().width, 100.f);  // 150 points, held to 100
  EXPECT_EQ(boxed->getDimensions().height, 40.f);  // 40 points
}

}  // namespace
}  // namespace frontend_test
