/*
 * Checks the GL program layer against a real context: each built-in program draws a full-target
 * quad whose probed pixels show its colour arithmetic, compile and link failures must fail with a
 * log and a message on stdout, and the per-location uniform cache and built-in uniform uploads are
 * counted through the state cache's call counters. The fixture sets an identity projection so quad
 * vertices are clip coordinates, and it deletes every texture it made. Other tests cover the
 * shader cache being purged and rebuilt, and shader sources read through the file utilities'
 * search path.
 */
#include <GLES2/gl2.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "SGGLProgram.h"
#include "SGShaderCache.h"
#include "SGString.h"
#include "file_fixture.h"
#include "render_test_support.h"

namespace sg2d::test {
namespace {

// Textures made through makeTexture are kept in m_textures and deleted through the state cache in
// TearDown, before the base fixture's teardown.
class GLProgramTest : public RenderGLTest {
protected:
    void SetUp() override {
        RenderGLTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // With an identity projection the quad's -1..1 positions reach straight to the target's
        // edges.
        identityProjection();
    }

    // A 2 x 1 texture with nearest filtering, bound on a unit through the state cache.
    GLuint makeTexture(GLuint unit, const Pixel& left, const Pixel& right) {
        GLuint name = 0;
        glGenTextures(1, &name);
        // Binding through the state cache makes this texture current on `unit`, so the parameter
        // and upload calls below apply to it.
        glStateBindTexture2DN(unit, name);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        const std::uint8_t bytes[8] = {left[0], left[1], left[2], left[3], right[0], right[1], right[2], right[3]};
        // The two texels are uploaded tightly packed, one byte per channel.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, bytes);
        m_textures.push_back(name);
        return name;
    }
    void TearDown() override {
        for (GLuint name : m_textures) glStateDeleteTexture(name);
        RenderGLTest::TearDown();
    }

    // A quad over the whole target: texture coordinates from `lo` to `hi`, one colour at every vertex.
    void drawQuad(SGGLProgram* program, const Pixel& colour, float lo, float hi) {
        // Strip order bottom-left, bottom-right, top-left, top-right covers the target with two
        // triangles.
        const GLfloat positions[] = {-1.f, -1.f, 1.f, -1.f, -1.f, 1.f, 1.f, 1.f};
        // With lo 0 and hi 1 and nearest filtering, the left half of the target samples texel 0
        // and the right half texel 1.
        const GLfloat coordinates[] = {lo, lo, hi, lo, lo, hi, hi, hi};
        std::uint8_t colours[16];
        // Every vertex gets the same four colour bytes.
        for (int v = 0; v < 4; ++v) std::memcpy(colours + v * 4, colour.data(), 4);
        program->use();
        program->setUniformsForBuiltins();
        // These attribute arrays live on the stack, which holds because glDrawArrays reads them
        // before drawQuad returns.
        glStateEnableVertexAttribs(kVertexAttribFlag_PosColorTex);
        glVertexAttribPointer(kVertexAttrib_Position, 2, GL_FLOAT, GL_FALSE, 0, positions);
        glVertexAttribPointer(kVertexAttrib_Color, 4, GL_UNSIGNED_BYTE, GL_TRUE, 0, colours);
        glVertexAttribPointer(kVertexAttrib_TexCoords, 2, GL_FLOAT, GL_FALSE, 0, coordinates);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    }

    std::vector<GLuint> m_textures;
};

// Each built-in program over the same quad: the left and right halves sample the two texels of the texture
// on unit 0 (left opaque, right fully transparent), so every program's arithmetic shows in two pixels.
TEST_F(GLProgramTest, EachBuiltinProgramDrawsItsExpectedPixels) {
    const Pixel texLeft{200, 100, 50, 255};
    const Pixel texRight{40, 80, 160, 0};
    const Pixel white{255, 255, 255, 255};
    const Pixel tint{255, 128, 64, 255};
    makeTexture(0, texLeft, texRight);
    // Unit 1 holds the mask that the switch program reads; both of its texels have half alpha.
    makeTexture(1, {0, 0, 0, 128}, {0, 0, 0, 128});  // the switch program's mask: half alpha

    struct Case {
        const char* key;
        Pixel vertexColour;
        float lo, hi;
        std::function<void(SGGLProgram*)> uniforms;
        std::array<int, 2> probeA;
        Pixel expectA;
        std::array<int, 2> probeB;
        Pixel expectB;
    };
    const std::array<int, 2> left{16, 24}, right{48, 24}, centre{32, 24}, corner{0, 0};
    // First case: tint times texel, (200, 100, 50) x (255, 128, 64) / 255 is about (200, 50, 13);
    // the right texel (40, 80, 160, 0) gives (40, 40, 40, 0).
    const std::vector<Case> cases = {
        {kShader_PositionTextureColor, tint, 0.f, 1.f, nullptr, left, {200, 50, 13, 255}, right, {40, 40, 40, 0}},
        // Texels whose alpha is not above SG_alpha_value (0) are discarded: the cleared target shows.
        {kShader_PositionTextureColorAlphaTest, tint, 0.f, 1.f, nullptr, left, {200, 50, 13, 255}, right,
         {0, 0, 0, 0}},
        {kShader_PositionColor, tint, 0.f, 1.f, nullptr, left, tint, right, tint},
        {kShader_PositionTexture, tint, 0.f, 1.f, nullptr, left, texLeft, right, texRight},
        {kShader_PositionTexture_uColor, white, 0.f, 1.f,
         [](SGGLProgram* p) { p->setUniformLocationWith4f(p->getUniformLocationForName("u_color"), 0.5f, 1.f, 1.f, 1.f); },
         left, {100, 100, 50, 255}, right, {20, 80, 160, 0}},
        {kShader_PositionTextureA8Color, tint, 0.f, 1.f, nullptr, left, {255, 128, 64, 255}, right, {255, 128, 64, 0}},
        {kShader_Position_uColor, white, 0.f, 1.f,
         [](SGGLProgram* p) {
             // Vertex colour white, so u_color alone gives 0.2, 0.4, 0.6 x 255 = 51, 102, 153 at
             // both probes.
             p->setUniformLocationWith4f(p->getUniformLocationForName("u_color"), 0.2f, 0.4f, 0.6f, 1.f);
             p->setUniformLocationWith1f(p->getUniformLocationForName("u_pointSize"), 1.f);
         },
         left, {51, 102, 153, 255}, right, {51, 102, 153, 255}},
        // Colour premultiplied inside the unit circle of the coordinates, transparent outside it.
        {kShader_PositionLengthTexureColor, {255, 0, 0, 128}, -1.f, 1.f, nullptr, centre, {128, 0, 0, 128}, corner,
         {0, 0, 0, 0}},
        {kShader_ControlSwitch, tint, 0.f, 1.f,
         [](SGGLProgram* p) {
             // The samplers point at units 0 and 1, where the texture and the mask were bound.
             p->setUniformLocationWith1i(p->getUniformLocationForName("u_texture"), 0);
             p->setUniformLocationWith1i(p->getUniformLocationForName("u_mask"), 1);
         },
         left, {200, 50, 13, 128}, right, {40, 40, 40, 0}},
    };
    // One case per built-in program, so adding a program without a case fails here.
    ASSERT_EQ(cases.size(), static_cast<std::size_t>(kShaderType_MAX));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        SGGLProgram* program = SGShaderCache::sharedShaderCache()->programForKey(c.key);
        ASSERT_NE(program, nullptr);
        // Each case starts from a cleared target, which is what the alpha-test and length cases
        // expect where fragments are discarded or transparent.
        glClear(GL_COLOR_BUFFER_BIT);
        program->use();
        // Uniforms are set after use() makes the program current, and before the draw.
        if (c.uniforms) c.uniforms(program);
        drawQuad(program, c.vertexColour, c.lo, c.hi);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        // A tolerance of 2 absorbs rounding in the 8-bit products.
        EXPECT_TRUE(pixelNear(at(c.probeA[0], c.probeA[1]), c.expectA, 2));
        EXPECT_TRUE(pixelNear(at(c.probeB[0], c.probeB[1]), c.expectB, 2));
    }
}

// SG_MVPMatrix is not declared here; the link tests below compile this source, so the program
// supplies it.
constexpr const char* kPlainVertex = "attribute vec4 a_position;\nvoid main() { gl_Position = SG_MVPMatrix * a_position; }\n";
constexpr const char* kPlainFragment = "void main() { gl_FragColor = vec4(1.0); }\n";

TEST_F(GLProgramTest, AStageThatDoesNotCompileFailsTheInitWithItsLog) {
    struct Case {
        const char* name;
        const char* vertex;
        const char* fragment;
        bool vertexFails;
    };
    // The vertex case uses an undeclared name; the fragment case lacks a semicolon and assigns a
    // vec3 to gl_FragColor.
    for (const Case& c : {Case{"vertex", "void main() { gl_Position = undeclared; }\n", kPlainFragment, true},
                          Case{"fragment", kPlainVertex, "void main() { gl_FragColor = vec3(1.0) }\n", false}}) {
        SCOPED_TRACE(c.name);
        auto* program = new SGGLProgram();
        ::testing::internal::CaptureStdout();
        EXPECT_FALSE(program->initWithVertexShaderByteArray(c.vertex, c.fragment));
        const std::string out = ::testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find("shader did not compile"), std::string::npos) << out;
        // Only the stage that failed is asked for its log, which must be non-empty.
        const SGString* log = c.vertexFails ? program->getVertexShaderLog() : program->getFragmentShaderLog();
        ASSERT_NE(log, nullptr);
        EXPECT_GT(std::strlen(log->getCString()), 0u);
        program->release();
    }
}

TEST_F(GLProgramTest, AProgramThatDoesNotLinkFailsWithItsLog) {
    auto* program = new SGGLProgram();
    // A fragment shader without main compiles, so the failure comes only at link.
    ASSERT_TRUE(program->initWithVertexShaderByteArray(kPlainVertex, "void notMain() { gl_FragColor = vec4(1.0); }\n"));
    // Position is bound to its attribute slot before link, as in every link below.
    program->addAttribute(kAttributeNamePosition, kVertexAttrib_Position);
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(program->link());
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("did not link"), std::string::npos) << out;
    EXPECT_NE(program->getProgramLog(), nullptr);
    program->release();

    // The same steps with a fragment that has main link, so the earlier failure comes from the
    // missing main.
    auto* good = new SGGLProgram();
    ASSERT_TRUE(good->initWithVertexShaderByteArray(kPlainVertex, kPlainFragment));
    good->addAttribute(kAttributeNamePosition, kVertexAttrib_Position);
    EXPECT_TRUE(good->link());
    good->release();
}

// A location fed values of different sizes: each change of size is a change, and no comparison or copy runs
// past either buffer (ASan watches the heap copies).
TEST(UniformCacheTest, ValuesOfAnotherSizeCountAsChanges) {
    // Runs without a GL context: updateUniformLocation only compares against and updates its
    // cache.
    SGGLProgram program;
    float matrix[16];
    for (int i = 0; i < 16; ++i) matrix[i] = float(i);
    const float first = matrix[0];
    // Location -1 never counts as a change.
    EXPECT_FALSE(program.updateUniformLocation(-1, &first, 4));
    EXPECT_TRUE(program.updateUniformLocation(3, &first, 4));
    EXPECT_FALSE(program.updateUniformLocation(3, &first, 4));
    // The first 4 bytes match the stored value, but the size grows, so it still counts as a
    // change.
    EXPECT_TRUE(program.updateUniformLocation(3, matrix, sizeof matrix));  // same first bytes, larger
    EXPECT_FALSE(program.updateUniformLocation(3, matrix, sizeof matrix));
    matrix[15] = 99.f;
    // Only the last of 16 floats differs and the change is still seen, so the whole buffer is
    // compared.
    EXPECT_TRUE(program.updateUniformLocation(3, matrix, sizeof matrix));
    EXPECT_TRUE(program.updateUniformLocation(3, &first, 4));  // smaller again
    EXPECT_FALSE(program.updateUniformLocation(3, &first, 4));
    EXPECT_TRUE(program.updateUniformLocation(4, &first, 4));  // locations are separate
}

TEST_F(GLProgramTest, UnchangedBuiltinsAreUploadedOnceAndRandomEveryTime) {
    auto* plain = new SGGLProgram();
    ASSERT_TRUE(SGShaderCache::loadDefaultShader(plain, kShaderType_PositionTexture));
    // This program reads no time uniform.
    EXPECT_FALSE(plain->usesTime());
    plain->use();
    glStateResetCallCounts();
    plain->setUniformsForBuiltins();
    EXPECT_EQ(glStateCallCounts().uniform, 1u);  // SG_MVPMatrix; the other two are not in this program
    plain->setUniformsForBuiltins();
    EXPECT_EQ(glStateCallCounts().uniform, 1u);
    // Moving the current matrix changes SG_MVPMatrix, so the next call uploads it again.
    sgmGLTranslatef(1.f, 0.f, 0.f);
    plain->setUniformsForBuiltins();
    EXPECT_EQ(glStateCallCounts().uniform, 2u);
    plain->release();

    // Only SG_CosTime of the three time uniforms, and SG_Random01.
    auto* timed = new SGGLProgram();
    ASSERT_TRUE(timed->initWithVertexShaderByteArray(
        "attribute vec4 a_position;\nvarying vec4 v;\n"
        "void main() { v = SG_CosTime + SG_Random01; gl_Position = SG_MVPMatrix * a_position; }\n",
        "varying vec4 v;\nvoid main() { gl_FragColor = v; }\n"));
    timed->addAttribute(kAttributeNamePosition, kVertexAttrib_Position);
    ASSERT_TRUE(timed->link());
    // After link, updateUniforms runs before usesTime and the location queries below.
    timed->updateUniforms();
    EXPECT_TRUE(timed->usesTime());
    // SG_Time is not used by this shader, so it has no location.
    EXPECT_EQ(timed->getUniformLocation(kUniformTime), -1);
    EXPECT_NE(timed->getUniformLocation(kUniformCosTime), -1);
    glStateResetCallCounts();
    timed->setUniformsForBuiltins();
    EXPECT_EQ(glStateCallCounts().uniform, 3u);  // matrix, cosine time, random
    timed->setUniformsForBuiltins();
    // The counter is not reset: one more upload, the random value, while the matrix and cosine
    // time are not sent again.
    EXPECT_EQ(glStateCallCounts().uniform, 4u);  // random again
    timed->release();
}

TEST_F(GLProgramTest, APurgedShaderCacheBuildsFreshPrograms) {
    SGGLProgram* before = SGShaderCache::sharedShaderCache()->programForKey(kShader_Position_uColor);
    ASSERT_NE(before, nullptr);
    // Retained so the old program outlives the purge and can be compared.
    before->retain();
    SGShaderCache::purgeSharedShaderCache();
    SGGLProgram* after = SGShaderCache::sharedShaderCache()->programForKey(kShader_Position_uColor);
    ASSERT_NE(after, nullptr);
    EXPECT_NE(after, before);
    // The rebuilt program also has its own GL program name, and that name is valid.
    EXPECT_NE(after->getProgram(), before->getProgram());
    EXPECT_TRUE(glIsProgram(after->getProgram()));
    // An unknown key gives nullptr.
    EXPECT_EQ(SGShaderCache::sharedShaderCache()->programForKey("NoSuchProgram"), nullptr);
    before->release();
}

TEST_F(GLProgramTest, ShaderFilesAreReadThroughTheFileUtilities) {
    TempFolder folder;
    ASSERT_FALSE(folder.path.empty());
    folder.writeBytes("flat.vsh", std::vector<std::uint8_t>(kPlainVertex, kPlainVertex + std::strlen(kPlainVertex)));
    folder.writeBytes("flat.fsh",
                      std::vector<std::uint8_t>(kPlainFragment, kPlainFragment + std::strlen(kPlainFragment)));
    // The folder goes on the search path so bare file names are found there.
    SGFileUtils::sharedFileUtils()->addSearchPath(folder.path.c_str());

    auto* program = new SGGLProgram();
    EXPECT_TRUE(program->initWithVertexShaderFilename("flat.vsh", "flat.fsh"));
    program->addAttribute(kAttributeNamePosition, kVertexAttrib_Position);
    EXPECT_TRUE(program->link());
    program->release();

    auto* missing = new SGGLProgram();
    // A missing fragment file makes the init fail.
    EXPECT_FALSE(missing->initWithVertexShaderFilename("flat.vsh", "absent.fsh"));
    missing->release();
    // Purging the file utilities drops the search path before the folder is removed.
    SGFileUtils::purgeFileUtils();
}

}  // namespace
}  // namespace sg2d::test
