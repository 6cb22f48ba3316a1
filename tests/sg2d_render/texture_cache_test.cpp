#include <GLES2/gl2.h>

#include <chrono>
#include <thread>
#include <vector>

#include "SGConfiguration.h"
#include "SGDirector.h"
#include "SGFileUtils.h"
#include "SGReloadableTexture.h"
#include "SGScheduler.h"
#include "SGShaderCache.h"
#include "SGString.h"
#include "SGTexture2D.h"
#include "SGTextureCache.h"
#include "file_fixture.h"
#include "pvr_writer.h"
#include "render_test_support.h"

namespace sg2d::test {
namespace {

// Records the textures an asynchronous load hands over.
class Receiver : public SGObject {
public:
    void loaded(SGObject* texture) { got.push_back(static_cast<SGTexture2D*>(texture)); }
    std::vector<SGTexture2D*> got;
};
const SGTextureLoadedSelector kLoaded = static_cast<SGTextureLoadedSelector>(&Receiver::loaded);

class TextureCacheTest : public RenderGLTest {
protected:
    void SetUp() override {
        RenderGLTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_FALSE(folder.path.empty());
        ASSERT_FALSE(SGDirector::hasSharedDirector()) << "a previous test left a director behind";
        director = SGDirector::sharedDirector();
        SGFileUtils::sharedFileUtils()->addSearchPath(folder.path.c_str());
        cache = SGTextureCache::sharedTextureCache();
    }
    void TearDown() override {
        // The director's end runs the installed purges: texture cache, shaders, file utilities, state cache.
        if (SGDirector::hasSharedDirector()) {
            SGDirector::sharedDirector()->end();
            SGDirector::sharedDirector()->mainLoop();
        }
        RenderGLTest::TearDown();
    }

    void frame() { director->getScheduler()->update(1.f / 60.f); }
    // The first tick of a newly scheduled delivery only starts its timer.
    void startDeliveryTimer() {
        frame();
    }
    bool deliveryScheduled() {
        return director->getScheduler()->isScheduled(schedule_selector(SGTextureCache::deliverLoadedImage), cache);
    }
    // Waits (bounded) until the loader thread has finished `n` requests.
    bool waitLoaded(std::size_t n) {
        for (int i = 0; i < 500; ++i) {
            if (cache->loadedAsyncCount() >= n) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    Pixel drawn(SGTexture2D* texture) {
        glClear(GL_COLOR_BUFFER_BIT);
        texture->drawAtPoint(SGPoint(0, 0));
        return at(1, 1);
    }

    TempFolder folder;
    SGDirector* director = nullptr;
    SGTextureCache* cache = nullptr;
};

TEST_F(TextureCacheTest, EachPathIsDecodedOnce) {
    ASSERT_TRUE(folder.writePNG("a.png", 4, 4, {255, 0, 0}));
    SGTexture2D* first = cache->addImage("a.png");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(cache->addImage(folder.file("a.png").c_str()), first);  // relative and full path: one key

    // A changed file is not decoded again while its texture is cached...
    ASSERT_TRUE(folder.writePNG("a.png", 4, 4, {0, 255, 0}));
    EXPECT_EQ(cache->addImage("a.png"), first);
    EXPECT_TRUE(pixelNear(drawn(first), {255, 0, 0, 255}));
    // ...and is once the entry is gone.
    cache->removeTextureForKey("a.png");
    SGTexture2D* second = cache->addImage("a.png");
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(pixelNear(drawn(second), {0, 255, 0, 255}));
    EXPECT_EQ(cache->count(), 1u);

    // The extension test ignores case; an undecodable file caches nothing.
    ASSERT_TRUE(folder.writePNG("Title.PNG", 2, 2, {0, 0, 255}));
    EXPECT_NE(cache->addImage("Title.PNG"), nullptr);
    folder.writeBytes("broken.png", {0x89, 'P', 'N', 'G', 1, 2, 3});
    EXPECT_EQ(cache->addImage("broken.png"), nullptr);
    EXPECT_EQ(cache->addImage("missing.png"), nullptr);
    EXPECT_EQ(cache->count(), 2u);
}

TEST_F(TextureCacheTest, AsyncLoadsDeliverOneTexturePerFrame) {
    const std::array<std::uint8_t, 3> colours[3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    const char* names[3] = {"r.png", "g.jpg.png", "b.png"};
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(folder.writePNG(names[i], 4, 4, colours[i]));
    auto* receiver = new Receiver();
    for (const char* name : names) cache->addImageAsync(name, receiver, kLoaded);
    EXPECT_EQ(cache->pendingAsyncRequests(), 3);
    EXPECT_EQ(receiver->retainCount(), 4u);
    EXPECT_TRUE(deliveryScheduled());
    startDeliveryTimer();
    ASSERT_TRUE(waitLoaded(3));

    for (std::size_t delivered = 1; delivered <= 3; ++delivered) {
        frame();
        ASSERT_EQ(receiver->got.size(), delivered);
        SGTexture2D* texture = receiver->got.back();
        EXPECT_EQ(cache->textureForKey(names[delivered - 1]), texture);
        const auto& c = colours[delivered - 1];
        EXPECT_TRUE(pixelNear(drawn(texture), {c[0], c[1], c[2], 255}));
    }
    EXPECT_EQ(cache->pendingAsyncRequests(), 0);
    EXPECT_FALSE(deliveryScheduled());
    EXPECT_EQ(receiver->retainCount(), 1u);

    // A cached file answers at once, without a pending request.
    cache->addImageAsync("r.png", receiver, kLoaded);
    EXPECT_EQ(receiver->got.size(), 4u);
    EXPECT_EQ(cache->pendingAsyncRequests(), 0);
    EXPECT_FALSE(deliveryScheduled());
    receiver->release();
}

// Requests the loader cannot serve (an extension it does not know, a file that does not decode)
// give their targets back and no longer count as pending.
TEST_F(TextureCacheTest, DroppedAsyncRequestsReleaseTheirTargets) {
    ASSERT_TRUE(folder.writePNG("Title.Png", 2, 2, {1, 2, 3}));
    folder.writeBytes("broken.png", {0x89, 'P', 'N', 'G', 0, 0});
    auto* receiver = new Receiver();
    for (const char* name : {"Title.Png", "broken.png"}) cache->addImageAsync(name, receiver, kLoaded);
    EXPECT_EQ(receiver->retainCount(), 3u);
    startDeliveryTimer();
    ASSERT_TRUE(waitLoaded(2));
    frame();
    EXPECT_TRUE(receiver->got.empty());
    EXPECT_EQ(receiver->retainCount(), 1u);
    EXPECT_EQ(cache->pendingAsyncRequests(), 0);
    EXPECT_FALSE(deliveryScheduled());

    // The next request schedules the delivery again.
    ASSERT_TRUE(folder.writePNG("ok.png", 2, 2, {9, 9, 9}));
    cache->addImageAsync("ok.png", receiver, kLoaded);
    EXPECT_TRUE(deliveryScheduled());
    startDeliveryTimer();
    ASSERT_TRUE(waitLoaded(1));
    frame();
    EXPECT_EQ(receiver->got.size(), 1u);
    receiver->release();
}

// A name no search path resolves is refused on the caller's thread: the loader thread never resolves names,
// so it never reads the file utilities' path cache while this thread writes it (run under TSan).
TEST_F(TextureCacheTest, AnUnresolvableNameIsRefusedBeforeTheLoaderSeesIt) {
    for (int i = 0; i < 8; ++i) ASSERT_TRUE(folder.writePNG("n" + std::to_string(i) + ".png", 4, 4, {5, 5, 5}));
    auto* receiver = new Receiver();
    ASSERT_TRUE(folder.writePNG("real.png", 4, 4, {6, 6, 6}));
    cache->addImageAsync("real.png", receiver, kLoaded);  // the loader thread runs from here on
    for (int i = 0; i < 8; ++i) {
        cache->addImageAsync(("nowhere" + std::to_string(i) + ".png").c_str(), receiver, kLoaded);
        // Resolving other names writes the path cache while the loader works.
        EXPECT_FALSE(SGFileUtils::sharedFileUtils()->fullPathForFilename(("n" + std::to_string(i) + ".png").c_str()).empty());
    }
    EXPECT_EQ(cache->pendingAsyncRequests(), 1);
    EXPECT_EQ(receiver->retainCount(), 2u) << "only the real request holds the target";
    startDeliveryTimer();
    ASSERT_TRUE(waitLoaded(1));
    frame();
    EXPECT_EQ(receiver->got.size(), 1u);
    EXPECT_EQ(cache->pendingAsyncRequests(), 0);
    EXPECT_EQ(receiver->retainCount(), 1u);
    receiver->release();
}

// Purging the cache while requests wait, are being decoded or wait for delivery: the loader thread is
// joined and every target is released (run under TSan for the threads' part).
TEST_F(TextureCacheTest, PurgingWithPendingRequestsReleasesEverything) {
    for (int i = 0; i < 6; ++i) ASSERT_TRUE(folder.writePNG("p" + std::to_string(i) + ".png", 64, 64, {7, 7, 7}));
    std::vector<Receiver*> receivers;
    for (int i = 0; i < 24; ++i) {
        auto* receiver = new Receiver();
        receivers.push_back(receiver);
        cache->addImageAsync(("p" + std::to_string(i % 6) + ".png").c_str(), receiver, kLoaded);
    }
    waitLoaded(2);  // some decoded, most not
    cache->retain();
    SGTextureCache::purgeSharedTextureCache();
    EXPECT_EQ(cache->pendingAsyncRequests(), 0);
    EXPECT_EQ(cache->loadedAsyncCount(), 0u);
    EXPECT_FALSE(deliveryScheduled());
    cache->release();
    for (Receiver* receiver : receivers) {
        EXPECT_TRUE(receiver->got.empty());
        EXPECT_EQ(receiver->retainCount(), 1u);
        receiver->release();
    }
    cache = SGTextureCache::sharedTextureCache();
    EXPECT_EQ(cache->count(), 0u);
}

TEST_F(TextureCacheTest, UnusedTexturesGoAndRetainedOnesStay) {
    ASSERT_TRUE(folder.writePNG("kept.png", 2, 2, {1, 1, 1}));
    ASSERT_TRUE(folder.writePNG("dropped.png", 2, 2, {2, 2, 2}));
    SGTexture2D* kept = cache->addImage("kept.png");
    ASSERT_NE(cache->addImage("dropped.png"), nullptr);
    kept->retain();  // as a sprite would
    cache->removeUnusedTextures();
    EXPECT_EQ(cache->textureForKey("kept.png"), kept);
    EXPECT_EQ(cache->textureForKey("dropped.png"), nullptr);
    kept->release();
}

// After a lost context every recorded texture is rebuilt in place: from its file, from a copy of its pixels
// (the registrant's buffer is long gone), with its parameters.
TEST_F(TextureCacheTest, ReloadRebuildsEveryRecordedTexture) {
    ASSERT_TRUE(folder.writePNG("file.png", 2, 2, {255, 0, 0}));
    SGTexture2D* fromFile = cache->addImage("file.png");
    ASSERT_NE(fromFile, nullptr);
    fromFile->setAliasTexParameters();

    std::vector<std::uint8_t> pixels(4 * 4 * 4);
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
        pixels[i] = 0;
        pixels[i + 1] = 0;
        pixels[i + 2] = 255;
        pixels[i + 3] = 255;
    }
    auto* fromData = new SGTexture2D();
    fromData->initWithData(pixels.data(), kTexturePixelFormat_RGBA8888, 4, 4, SGSize(4, 4));
    ReloadableTexture::addDataTexture(fromData, pixels.data(), kTexturePixelFormat_RGBA8888, SGSize(4, 4));
    std::fill(pixels.begin(), pixels.end(), 0xEE);  // the registrant reuses its buffer

    ASSERT_TRUE(folder.writePNG("file.png", 2, 2, {0, 255, 0}));  // what a reload reads now
    const int kindBefore = ReloadableTexture::find(fromFile)->kind;
    ReloadableTexture::reloadAllTextures();
    EXPECT_EQ(ReloadableTexture::find(fromFile)->kind, kindBefore);
    EXPECT_EQ(ReloadableTexture::find(fromFile)->fileName, folder.file("file.png"));

    EXPECT_TRUE(pixelNear(drawn(fromFile), {0, 255, 0, 255}));
    EXPECT_TRUE(pixelNear(drawn(fromData), {0, 0, 255, 255}));
    GLint minFilter = 0;
    glStateBindTexture2D(fromFile->getGLName());
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
    EXPECT_EQ(minFilter, GL_NEAREST);
    fromData->release();
    EXPECT_EQ(ReloadableTexture::find(fromData), nullptr);
}

TEST_F(TextureCacheTest, PVRFilesLoadPlainOrCompressedAndLyingOnesDoNot) {
    const std::vector<std::array<std::uint8_t, 4>> colours = {
        {255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {1, 1, 1, 255},
        {2, 2, 2, 255},   {3, 3, 3, 255},   {4, 4, 4, 255}};
    pvr::V2 v2;
    v2.width = v2.height = 64;
    v2.pixels = pvr::rgbaLevels(64, 64, colours);
    pvr::V3 v3;
    v3.width = v3.height = 64;
    v3.mipmaps = 7;
    v3.metadataLength = 24;
    v3.pixels = v2.pixels;
    const pvr::Bytes plain2 = pvr::write(v2);
    folder.writeBytes("v2.pvr", plain2);
    folder.writeBytes("v3.pvr", pvr::write(v3));
    folder.writeBytes("v2.pvr.ccz", pvr::ccz(plain2));
    folder.writeBytes("v3.pvr.gz", pvr::gzip(pvr::write(v3)));
    folder.writeBytes("UPPER.PVR.CCZ", pvr::ccz(plain2));
    for (const char* name : {"v2.pvr", "v3.pvr", "v2.pvr.ccz", "v3.pvr.gz", "UPPER.PVR.CCZ"}) {
        SCOPED_TRACE(name);
        SGTexture2D* texture = cache->addImage(name);
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->getPixelsWide(), 64u);
        EXPECT_TRUE(texture->hasMipmaps());
        EXPECT_EQ(texture->getPixelFormat(), kTexturePixelFormat_RGBA8888);
        EXPECT_TRUE(pixelNear(drawn(texture), {255, 0, 0, 255}));
    }
    pvr::Bytes lying = plain2;
    pvr::putLE32(lying, 20, std::uint32_t(plain2.size()));  // more pixel bytes than the file has
    folder.writeBytes("lying.pvr.gz", pvr::gzip(lying));
    EXPECT_EQ(cache->addImage("lying.pvr.gz"), nullptr);
    folder.writeBytes("image.pkm", {'P', 'K', 'M', ' ', '1', '0'});
    EXPECT_EQ(cache->addImage("image.pkm"), nullptr);  // ETC is not supported here
}

// The hooks installed by the test main reach the director before its init reads the configuration, and its
// end purges the caches.
TEST_F(TextureCacheTest, DirectorHooksApplyTextureDefaultsAndPurge) {
    SGDirector::sharedDirector()->end();
    SGDirector::sharedDirector()->mainLoop();
    ASSERT_FALSE(SGDirector::hasSharedDirector());
    SGConfiguration::sharedConfiguration()->setObject("sg2d.texture.pixel_format_for_png",
                                                      SGString::create("rgba4444"));
    director = SGDirector::sharedDirector();
    EXPECT_EQ(SGTexture2D::defaultAlphaPixelFormat(), kTexturePixelFormat_RGBA4444);
    SGTexture2D::setDefaultAlphaPixelFormat(kTexturePixelFormat_RGBA8888);

    SGFileUtils::sharedFileUtils()->addSearchPath(folder.path.c_str());
    ASSERT_TRUE(folder.writePNG("a.png", 2, 2, {1, 2, 3}));
    SGTextureCache* before = SGTextureCache::sharedTextureCache();
    ASSERT_NE(before->addImage("a.png"), nullptr);
    director->end();
    director->mainLoop();
    EXPECT_EQ(SGTextureCache::sharedTextureCache()->count(), 0u);
    EXPECT_EQ(glStateBoundTexture(0), -1);
}

// Text and image-object textures are recorded with what rebuilds them, and a reload brings their pixels back.
TEST_F(TextureCacheTest, TextAndImageTexturesAreRecordedAndReloaded) {
    auto* text = new SGTexture2D();
    ASSERT_TRUE(text->initWithStringAndDimensions("Ag", "DejaVu Sans", 24.f, SGSize(64, 40), kTextAlignmentCenter,
                                                  kVerticalTextAlignmentCenter));
    EXPECT_EQ(text->getPixelsWide(), 64u);
    EXPECT_EQ(text->getPixelsHigh(), 40u);
    const ReloadableTexture* record = ReloadableTexture::find(text);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->kind, ReloadableTexture::kKindString);
    EXPECT_EQ(record->text, "Ag");
    EXPECT_FLOAT_EQ(record->fontSize, 24.f);

    auto countInk = [this](SGTexture2D* texture) {
        glClear(GL_COLOR_BUFFER_BIT);
        texture->drawAtPoint(SGPoint(0, 0));
        const auto pixels = target().readPixels(0, 0, 64, 40);
        int ink = 0;
        for (std::size_t i = 3; i < pixels.size(); i += 4) ink += pixels[i] > 128 ? 1 : 0;
        return ink;
    };
    const int inkBefore = countInk(text);
    EXPECT_GT(inkBefore, 20);

    std::vector<std::uint8_t> rgba(2 * 2 * 4, 0);
    for (std::size_t i = 0; i < rgba.size(); i += 4) rgba[i + 1] = rgba[i + 3] = 255;
    auto* image = new SGImage();
    ASSERT_TRUE(image->initWithImageData(rgba.data(), int(rgba.size()), SGImage::kImageFormatRawData, 2, 2, 8));
    SGTexture2D* fromImage = cache->addUIImage(image, "generated");
    image->release();  // the registry keeps it for reloads
    ASSERT_NE(fromImage, nullptr);
    EXPECT_EQ(cache->textureForKey("generated"), fromImage);
    EXPECT_EQ(ReloadableTexture::find(fromImage)->kind, ReloadableTexture::kKindImage);

    const GLuint textName = text->getGLName();
    ReloadableTexture::reloadAllTextures();
    EXPECT_EQ(ReloadableTexture::find(text)->text, "Ag");
    EXPECT_EQ(countInk(text), inkBefore);
    EXPECT_TRUE(pixelNear(drawn(fromImage), {0, 255, 0, 255}));
    EXPECT_FALSE(glIsTexture(textName) && text->getGLName() != textName);  // the old GL object went
    text->release();
}

TEST_F(TextureCacheTest, ContentSizeIsInPoints) {
    std::vector<std::uint8_t> rgba(8 * 4 * 4, 0);
    auto* texture = new SGTexture2D();
    texture->initWithData(rgba.data(), kTexturePixelFormat_RGBA8888, 8, 4, SGSize(8, 4));
    director->setContentScaleFactor(2.f);
    EXPECT_FLOAT_EQ(texture->getContentSize().width, 4.f);
    EXPECT_FLOAT_EQ(texture->getContentSize().height, 2.f);
    EXPECT_FLOAT_EQ(texture->getContentSizeInPixels().width, 8.f);
    director->setContentScaleFactor(1.f);
    texture->release();
}

}  // namespace
}  // namespace sg2d::test
