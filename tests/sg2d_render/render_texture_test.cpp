// Render textures in the headless context: what is drawn between begin and end lands in the texture, reads
// back either way up, saves and decodes back, and shows upright through the node's sprite.
#include <GLES2/gl2.h>

#include <cstring>
#include <fstream>
#include <string>

#include "SGImage.h"
#include "SGNotificationCenter.h"
#include "SGRenderTexture.h"
#include "SGSprite.h"
#include "director_gl_support.h"

namespace sg2d::test {
namespace {

class RenderTextureTest : public DirectorGLTest {
protected:
    // A 16 x 16 quadrant sprite scaled to 32 x 32 over the window's bottom-left 32 x 32 pixels: it fills a
    // 32 x 32 render texture, whose begin maps each window pixel onto the same texture pixel.
    SGSprite* quadrantSprite() {
        SGSprite* sprite = SGSprite::createWithTexture(quadrantTexture(16));
        sprite->setScale(2.f);
        sprite->setPosition(SGPoint(16, 16));
        return sprite;
    }
    SGRenderTexture* filled() {
        SGRenderTexture* rt = keep(SGRenderTexture::create(32, 32));
        if (rt == nullptr) return nullptr;
        rt->beginWithClear(0, 0, 0, 0);
        quadrantSprite()->visit();
        rt->end();
        return rt;
    }
    static Pixel imagePixel(SGImage* image, int x, int y) {
        const unsigned char* p = image->getData() + (std::size_t(y) * image->getWidth() + std::size_t(x)) * 4;
        return {p[0], p[1], p[2], p[3]};
    }
    GLint boundFramebuffer() {
        GLint bound = 0;
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
        return bound;
    }
};

TEST_F(RenderTextureTest, DrawingBetweenBeginAndEndReadsBackFlippedAndUnflipped) {
    const GLint screen = boundFramebuffer();
    SGRenderTexture* rt = filled();
    ASSERT_NE(rt, nullptr);
    EXPECT_EQ(boundFramebuffer(), screen) << "end binds the framebuffer bound before begin";

    // Flipped: top row first, as images are stored.
    SGImage* upright = rt->newImage(true);
    ASSERT_NE(upright, nullptr);
    ASSERT_EQ(upright->getWidth(), 32);
    ASSERT_EQ(upright->getHeight(), 32);
    EXPECT_TRUE(pixelNear(imagePixel(upright, 2, 2), kRed));
    EXPECT_TRUE(pixelNear(imagePixel(upright, 29, 2), kGreen));
    EXPECT_TRUE(pixelNear(imagePixel(upright, 2, 29), kBlue));
    EXPECT_TRUE(pixelNear(imagePixel(upright, 29, 29), kYellow));
    upright->release();

    // Unflipped: GL's bottom row first.
    SGImage* raw = rt->newImage(false);
    ASSERT_NE(raw, nullptr);
    EXPECT_TRUE(pixelNear(imagePixel(raw, 2, 2), kBlue));
    EXPECT_TRUE(pixelNear(imagePixel(raw, 29, 29), kGreen));
    raw->release();

    std::vector<std::uint8_t> buffer(rt->pixelBytes());
    ASSERT_EQ(buffer.size(), 32u * 32u * 4u);
    rt->readPixels(buffer.data());
    EXPECT_TRUE(pixelNear({buffer[0], buffer[1], buffer[2], buffer[3]}, kBlue));
    const std::size_t last = buffer.size() - 4;
    EXPECT_TRUE(pixelNear({buffer[last], buffer[last + 1], buffer[last + 2], buffer[last + 3]}, kGreen));
    EXPECT_EQ(boundFramebuffer(), screen);
}

TEST_F(RenderTextureTest, TheNodeShowsItsTextureUprightWhereItStands) {
    SGRenderTexture* rt = filled();
    ASSERT_NE(rt, nullptr);
    rt->setPosition(SGPoint(40, 80));
    drawAlone(rt);
    // The sprite is centred on the node's position; y counts from the bottom on screen.
    EXPECT_TRUE(pixelNear(at(40 - 8, 80 + 8), kRed));
    EXPECT_TRUE(pixelNear(at(40 + 8, 80 + 8), kGreen));
    EXPECT_TRUE(pixelNear(at(40 - 8, 80 - 8), kBlue));
    EXPECT_TRUE(pixelNear(at(40 + 8, 80 - 8), kYellow));
    EXPECT_TRUE(pixelNear(at(40 + 20, 80), kClear));
}

TEST_F(RenderTextureTest, ClearsKeepTheGlobalClearValuesAndAutoDrawClearsEachTime) {
    SGRenderTexture* rt = keep(SGRenderTexture::create(32, 32));
    ASSERT_NE(rt, nullptr);
    glClearColor(0.25f, 0.5f, 0.75f, 1.f);
    rt->clear(1, 0, 0, 1);
    GLfloat colour[4] = {};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, colour);
    EXPECT_FLOAT_EQ(colour[0], 0.25f);
    EXPECT_FLOAT_EQ(colour[2], 0.75f);
    std::vector<std::uint8_t> buffer(rt->pixelBytes());
    rt->readPixels(buffer.data());
    EXPECT_TRUE(pixelNear({buffer[100], buffer[101], buffer[102], buffer[103]}, kRed));

    // Auto draw renders the children (not to the screen) into a texture cleared to the stored colour first:
    // a child that moves away leaves nothing behind.
    SGSprite* child = SGSprite::createWithTexture(makeTexture(4, 4, [](int, int) { return kGreen; }));
    child->setScale(2.f);
    rt->addChild(child);
    rt->setAutoDraw(true);
    rt->setClearFlags(GL_COLOR_BUFFER_BIT);
    rt->setClearColor(Color4F(0, 0, 1, 1));
    child->setPosition(SGPoint(4, 4));
    drawAlone(rt);
    child->setPosition(SGPoint(28, 28));
    drawAlone(rt);
    rt->readPixels(buffer.data());
    auto texel = [&](int x, int y) {
        const std::size_t i = (std::size_t(y) * 32 + std::size_t(x)) * 4;
        return Pixel{buffer[i], buffer[i + 1], buffer[i + 2], buffer[i + 3]};
    };
    EXPECT_TRUE(pixelNear(texel(28, 28), kGreen));
    EXPECT_TRUE(pixelNear(texel(4, 4), kBlue)) << "the first position was cleared away";
    // The screen shows the texture as it was before the frame's own drawing into it: one frame later.
    drawAlone(rt);
    // The child itself never reaches the screen. The node at the origin shows the texture's top-right quarter
    // on the screen's 16 x 16 corner; the child's own place stays empty.
    EXPECT_TRUE(pixelNear(at(28, 28), kClear));
    EXPECT_TRUE(pixelNear(at(12, 12), kGreen));
    EXPECT_TRUE(pixelNear(at(4, 4), kBlue));
}

TEST_F(RenderTextureTest, ContentScaleTwoDoublesThePixelsButNotThePoints) {
    director->setContentScaleFactor(2.f);
    SGRenderTexture* rt = keep(SGRenderTexture::create(100, 50));
    ASSERT_NE(rt, nullptr);
    SGTexture2D* texture = rt->getTexture();
    EXPECT_EQ(texture->getContentSizeInPixels().width, 200.f);
    EXPECT_EQ(texture->getContentSizeInPixels().height, 100.f);
    if (SGConfiguration::sharedConfiguration()->supportsNPOT()) {
        EXPECT_EQ(texture->getPixelsWide(), 200u);
        EXPECT_EQ(texture->getPixelsHigh(), 100u);
    } else {
        EXPECT_EQ(texture->getPixelsWide(), 256u);
        EXPECT_EQ(texture->getPixelsHigh(), 128u);
    }
    EXPECT_EQ(rt->getSprite()->getContentSize().width, 100.f);
    EXPECT_EQ(rt->getSprite()->getContentSize().height, 50.f);
    EXPECT_EQ(rt->getSprite()->getScaleY(), -1.f);
    SGImage* image = rt->newImage(true);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->getWidth(), 200);
    EXPECT_EQ(image->getHeight(), 100);
    image->release();
}

TEST_F(RenderTextureTest, TargetsGLCannotDrawIntoFailTheInit) {
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    struct Case {
        const char* name;
        int w, h;
        TexturePixelFormat format;
        bool made;
        GLuint depthStencil = 0;
    };
    const Case cases[] = {
        {"RGBA8888", 16, 16, kTexturePixelFormat_RGBA8888, true},
        {"RGB565", 16, 16, kTexturePixelFormat_RGB565, true},
        {"RGBA4444", 16, 16, kTexturePixelFormat_RGBA4444, true},
        {"with a 16-bit depth buffer", 16, 16, kTexturePixelFormat_RGBA8888, true, GL_DEPTH_COMPONENT16},
        {"with a colour format as depth buffer", 16, 16, kTexturePixelFormat_RGBA8888, false, GL_RGBA4},
        {"A8 is not colour-renderable", 16, 16, kTexturePixelFormat_A8, false},
        {"I8 is not colour-renderable", 16, 16, kTexturePixelFormat_I8, false},
        {"zero width", 0, 16, kTexturePixelFormat_RGBA8888, false},
        {"zero height", 16, 0, kTexturePixelFormat_RGBA8888, false},
        {"negative", -16, 16, kTexturePixelFormat_RGBA8888, false},
        {"wider than GL allows", maxSize + 1, 1, kTexturePixelFormat_RGBA8888, false},
        // Would overflow 32 bits when multiplied out as width x height x 4.
        {"product past 32 bits", 0x10000, 0x10000, kTexturePixelFormat_RGBA8888, false},
    };
    const GLint screen = boundFramebuffer();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SGRenderTexture* rt = SGRenderTexture::createWithDepthStencil(c.w, c.h, c.format, c.depthStencil);
        EXPECT_EQ(rt != nullptr, c.made);
        EXPECT_EQ(boundFramebuffer(), screen) << "a failed init leaves the bindings as they were";
        if (rt != nullptr) {
            rt->clear(0, 1, 0, 1);
            SGImage* image = rt->newImage(true);
            ASSERT_NE(image, nullptr);
            // Every format that was accepted draws: green comes back (at the format's precision).
            EXPECT_GE(image->getData()[1], 250);
            image->release();
        }
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(RenderTextureTest, SavesDecodeBackPngExactlyAndJpegClosely) {
    SGRenderTexture* rt = filled();
    ASSERT_NE(rt, nullptr);
    TempFolder folder;
    const std::string png = folder.file("shot.png");
    const std::string jpg = folder.file("shot.jpg");
    ASSERT_TRUE(rt->saveToFile(png.c_str()));
    ASSERT_TRUE(rt->saveToFile(jpg.c_str()));

    // The colour type in a PNG's header: 6 with alpha, 2 without.
    auto pngColourType = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        char header[26] = {};
        in.read(header, sizeof header);
        return int(static_cast<unsigned char>(header[25]));
    };
    EXPECT_EQ(pngColourType(png), 6);
    struct Case {
        std::string path;
        int tolerance;
    };
    for (const Case& c : {Case{png, 0}, Case{jpg, 12}}) {
        SCOPED_TRACE(c.path);
        auto* image = new SGImage();
        ASSERT_TRUE(image->initWithFullPath(c.path.c_str(), SGImage::kImageFormatUnknown)) << image->getLastError();
        ASSERT_EQ(image->getWidth(), 32);
        // Inside the quadrants, away from JPEG's block edges at 8 and 16.
        EXPECT_TRUE(pixelNear(imagePixel(image, 3, 3), kRed, c.tolerance));
        EXPECT_TRUE(pixelNear(imagePixel(image, 28, 3), kGreen, c.tolerance));
        EXPECT_TRUE(pixelNear(imagePixel(image, 3, 28), kBlue, c.tolerance));
        EXPECT_TRUE(pixelNear(imagePixel(image, 28, 28), kYellow, c.tolerance));
        image->release();
    }

    // Into the writable folder, PNG without alpha; a name that would leave the folder is refused.
    SGFileUtilsLinux::setDocumentsPath(folder.path);
    EXPECT_TRUE(rt->saveToWritableFile("plain.png"));
    EXPECT_FALSE(rt->saveToWritableFile("../escape.png"));
    SGFileUtilsLinux::setDocumentsPath("");
    EXPECT_EQ(pngColourType(folder.file("plain.png")), 2);
    auto* image = new SGImage();
    ASSERT_TRUE(image->initWithFullPath(folder.file("plain.png").c_str(), SGImage::kImageFormatUnknown));
    EXPECT_TRUE(pixelNear(imagePixel(image, 3, 3), kRed));
    image->release();
}

TEST_F(RenderTextureTest, BackgroundAndForegroundKeepThePixels) {
    SGRenderTexture* rt = filled();
    ASSERT_NE(rt, nullptr);
    SGNotificationCenter::sharedNotificationCenter()->postNotification("event_come_to_background");
    EXPECT_EQ(rt->getFramebuffer(), 0u);
    EXPECT_EQ(rt->newImage(true), nullptr) << "no framebuffer to read while in the background";
    SGNotificationCenter::sharedNotificationCenter()->postNotification("event_come_to_foreground");
    ASSERT_NE(rt->getFramebuffer(), 0u);
    SGImage* image = rt->newImage(true);
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(pixelNear(imagePixel(image, 2, 2), kRed));
    image->release();
}

}  // namespace
}  // namespace sg2d::test
