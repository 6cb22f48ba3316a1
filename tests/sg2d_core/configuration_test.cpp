/*
 * Tests for the shared configuration store. They cover typed getters that convert the stored
 * object or fall back to the default depending on its class, and loading config dictionaries that
 * add keys without replacing existing ones. They also cover reading such files through the
 * replaceable file hooks and the GPU facts filled in from a live GL context. A file that loads
 * makes the director re-read its defaults, so fps and stats settings reach it at once. The GL
 * tests need the fixture's context and make their own director, which TearDown ends with one extra
 * loop.
 */
#include <GLES2/gl2.h>

#include "SGConfiguration.h"
#include "SGDictionary.h"
#include "SGFileHooks.h"
#include "SGString.h"
#include "SGValues.h"
#include "core_test_support.h"
#include "gl_fixture.h"

namespace sg2d::test {
namespace {

class ConfigurationTest : public DirectorTest {
protected:
    SGConfiguration* conf() { return SGConfiguration::sharedConfiguration(); }
};

TEST_F(ConfigurationTest, TypedGettersTable) {
    conf()->setObject("text.30", SGString::create("30"));
    conf()->setObject("text.0", SGString::create("0"));
    conf()->setObject("int.5", SGInteger::create(5));
    conf()->setObject("double.2.5", SGDouble::create(2.5));
    conf()->setObject("bool.true", SGBool::create(true));
    struct NumberCase {
        const char* key;
        double expected;
    };
    // getNumber converts numeric text, integers and doubles; a bool, like a missing key, answers
    // the default 60.
    const NumberCase numbers[] = {
        {"missing", 60}, {"text.30", 30}, {"int.5", 5}, {"double.2.5", 2.5}, {"bool.true", 60} /* other class */};
    for (const auto& c : numbers) EXPECT_DOUBLE_EQ(conf()->getNumber(c.key, 60), c.expected) << c.key;
    struct BoolCase {
        const char* key;
        bool defaultValue;
        bool expected;
    };
    // Text answers by its number, whatever the default: "0" gives false and "30" gives true.
    const BoolCase bools[] = {
        {"missing", true, true}, {"bool.true", false, true}, {"text.0", true, false},
        {"text.30", false, true}, {"int.5", false, false} /* an integer answers the default */};
    for (const auto& c : bools) EXPECT_EQ(conf()->getBool(c.key, c.defaultValue), c.expected) << c.key;
    EXPECT_STREQ(conf()->getCString("text.30", "d"), "30");
    EXPECT_STREQ(conf()->getCString("int.5", "d"), "d");
    // With no default given, a missing key yields a null pointer rather than any string.
    EXPECT_EQ(conf()->getCString("missing"), nullptr);
    // The engine version key is present before any file has been loaded.
    EXPECT_STREQ(conf()->getCString("sg2d.version"), SGConfiguration::engineVersion());
}

// Builds a file in the shape the loader expects: metadata.format plus a data dictionary holding
// one key and an attempt to overwrite sg2d.version.
SGDictionary* configFile(const char* format, const char* key, SGObject* value) {
    auto* metadata = SGDictionary::create();
    metadata->setObject(SGString::create(format), "format");
    auto* data = SGDictionary::create();
    data->setObject(value, key);
    data->setObject(SGString::create("replaced?"), "sg2d.version");
    auto* file = SGDictionary::create();
    file->setObject(metadata, "metadata");
    file->setObject(data, "data");
    return file;
}

TEST_F(ConfigurationTest, ConfigFileOfFormatOneAddsButNeverReplaces) {
    // A file of format 2 is refused and none of its data is stored; the same data with format 1 is
    // accepted.
    EXPECT_FALSE(conf()->loadConfigDictionary(configFile("2", "sg2d.fps", SGString::create("30"))));
    EXPECT_EQ(conf()->getObject("sg2d.fps"), nullptr) << "format 2 changes nothing";
    EXPECT_TRUE(conf()->loadConfigDictionary(configFile("1", "sg2d.fps", SGString::create("30"))));
    EXPECT_DOUBLE_EQ(conf()->getNumber("sg2d.fps"), 30);
    EXPECT_STREQ(conf()->getCString("sg2d.version"), SGConfiguration::engineVersion());
    EXPECT_DOUBLE_EQ(director->getAnimationInterval(), 1.0 / 30.0) << "the director re-reads its defaults";
    auto* noData = SGDictionary::create();
    noData->setObject(SGDictionary::create(), "metadata");
    // A file with metadata but no data dictionary is refused, and so is a null dictionary.
    EXPECT_FALSE(conf()->loadConfigDictionary(noData));
    EXPECT_FALSE(conf()->loadConfigDictionary(nullptr));
}

std::string g_askedPath;

// Dictionary reader installed as a file hook: it records the path it was asked for and answers
// only /config.plist, with display_fps set to true.
SGDictionary* readTestPlist(const std::string& path) {
    g_askedPath = path;
    if (path != "/config.plist") return nullptr;
    SGDictionary* file = configFile("1", "sg2d.display_fps", SGString::create("true"));
    // The extra retain makes the returned dictionary owned by the caller, as the hook's contract
    // requires.
    file->retain();  // the reader hands over an owned dictionary
    return file;
}

TEST_F(ConfigurationTest, ConfigFileIsReadThroughTheFileUtilities) {
    const SGFileHooks saved = sgGetFileHooks();
    SGFileHooks none;
    // Hooks with no dictionary reader: loadConfigFile must return without reading anything.
    sgSetFileHooks(none);
    conf()->loadConfigFile("/config.plist");  // no file utilities: nothing happens
    EXPECT_EQ(conf()->getObject("sg2d.display_fps"), nullptr);
    SGFileHooks hooks = saved;
    hooks.createDictionaryWithContentsOfFile = &readTestPlist;
    sgSetFileHooks(hooks);
    // A path the reader refuses leaves the configuration unchanged.
    conf()->loadConfigFile("/missing.plist");
    EXPECT_EQ(conf()->getObject("sg2d.display_fps"), nullptr);
    conf()->loadConfigFile("/config.plist");
    EXPECT_EQ(g_askedPath, "/config.plist");
    EXPECT_TRUE(director->isDisplayStats()) << "the director re-read its defaults";
    // The previous hooks are restored so later tests read files normally.
    sgSetFileHooks(saved);
}

TEST_F(ConfigurationTest, GpuFactsAreAbsentBeforeAContext) {
    EXPECT_EQ(conf()->getMaxTextureSize(), 0);
    EXPECT_FALSE(conf()->supportsNPOT());
    EXPECT_EQ(conf()->getObject("gl.max_texture_size"), nullptr);
    // Before gatherGPUInfo runs, every GL fact reads as zero, false or absent.
    EXPECT_FALSE(conf()->checkForGLExtension("GL_OES_rgb8_rgba8"));
}

// ---- with a GL context

class ConfigurationGLTest : public corvane::glfixture::GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        // A skipped fixture has no context, so no director is made and TearDown finds none.
        if (IsSkipped()) return;
        ASSERT_FALSE(SGDirector::hasSharedDirector());
        SGDirector::sharedDirector();
    }
    void TearDown() override {
        if (SGDirector::hasSharedDirector()) {
            SGDirector::sharedDirector()->end();
            SGDirector::sharedDirector()->mainLoop();
        }
        GLTest::TearDown();
    }
};

TEST_F(ConfigurationGLTest, GatherGPUInfoReadsTheContextOncePerKey) {
    SGConfiguration* conf = SGConfiguration::sharedConfiguration();
    conf->gatherGPUInfo();
    GLint maxTexture = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTexture);
    ASSERT_GT(maxTexture, 0);
    EXPECT_EQ(conf->getMaxTextureSize(), maxTexture);
    EXPECT_GT(conf->getMaxTextureUnits(), 0);
    EXPECT_TRUE(conf->supportsNPOT());
    EXPECT_DOUBLE_EQ(conf->getNumber("gl.max_texture_size"), maxTexture);
    // This is the vendor string reported by the fixture's context.
    EXPECT_STREQ(conf->getCString("gl.vendor"), "ANGLE");
    const std::string extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    EXPECT_EQ(conf->supportsShareableVAO(), extensions.find("vertex_array_object") != std::string::npos);
    EXPECT_EQ(conf->supportsPVRTC(), extensions.find("GL_IMG_texture_compression_pvrtc") != std::string::npos);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "an unsupported query must not leave an error";

    const std::string first = conf->dumpInfo();
    conf->gatherGPUInfo();
    // Equal dump lengths show that the second call overwrote each gl.* key instead of adding
    // duplicates.
    EXPECT_EQ(conf->dumpInfo().size(), first.size()) << "a second gathering replaces, not adds";
    EXPECT_NE(first.find("gl.max_texture_size: "), std::string::npos);
}

}  // namespace
}  // namespace sg2d::test
