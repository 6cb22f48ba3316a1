/*
 * Checks the GL state cache: repeated program, texture-unit and vertex-attribute requests reach GL
 * once, invalidation and texture deletion make the cache forget what it recorded, blend pairs
 * switch GL_BLEND on or off, and attribute changes go through an installable vertex-array binder.
 * Call counts from glStateResetCallCounts and glStateCallCounts show what the cache forwarded, and
 * glGet* reads made straight on GL confirm that GL ended in the requested state. Tests delete what
 * they create and leave blending, attributes and the binder as later tests expect.
 */
#include <GLES2/gl2.h>

#include <vector>

#include "SGGLStateCache.h"
#include "render_test_support.h"

namespace sg2d::test {
namespace {

class GLStateCacheTest : public RenderGLTest {};

// Reads GL's own 2D binding for a unit rather than the cache's record; it switches units with raw
// glActiveTexture, which the cache is not told about.
GLint boundOnUnit(GLuint unit) {
    GLint name = -1;
    glActiveTexture(GL_TEXTURE0 + unit);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &name);
    return name;
}

TEST_F(GLStateCacheTest, RepeatedBindingsReachGLOnce) {
    GLuint textures[2];
    glGenTextures(2, textures);
    const GLuint program = glCreateProgram();
    // Zeroes the counters so only the calls below are measured.
    glStateResetCallCounts();

    glStateUseProgram(program);
    glStateUseProgram(program);
    glStateBindTexture2DN(2, textures[0]);
    glStateBindTexture2DN(2, textures[0]);
    glStateBindTexture2DN(5, textures[0]);  // another unit is another binding
    glStateEnableVertexAttribs(kVertexAttribFlag_Position | kVertexAttribFlag_TexCoords);
    glStateEnableVertexAttribs(kVertexAttribFlag_Position | kVertexAttribFlag_TexCoords);
    const SGGLCallCounts counts = glStateCallCounts();
    EXPECT_EQ(counts.useProgram, 1u);
    EXPECT_EQ(counts.bindTexture, 2u);
    // Two unit switches, to 2 for the first bind and to 5; the repeated bind on unit 2 is dropped
    // before any unit change is sent.
    EXPECT_EQ(counts.activeTexture, 2u);
    // One enable each for position and texture coordinates; the second identical mask forwards
    // nothing.
    EXPECT_EQ(counts.vertexAttribArray, 2u);
    EXPECT_EQ(boundOnUnit(2), static_cast<GLint>(textures[0]));
    EXPECT_EQ(boundOnUnit(5), static_cast<GLint>(textures[0]));

    // Turning the texture coordinates off touches attribute 2 alone.
    glStateResetCallCounts();
    // Dropping TexCoords from the mask disables just that attribute; position, already on, is not
    // sent again.
    glStateEnableVertexAttribs(kVertexAttribFlag_Position);
    EXPECT_EQ(glStateCallCounts().vertexAttribArray, 1u);
    // Starts at 1 so a query that writes nothing fails the expectation of 0 below.
    GLint enabled = 1;
    glGetVertexAttribiv(2, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
    EXPECT_EQ(enabled, 0);
    glGetVertexAttribiv(0, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
    EXPECT_EQ(enabled, 1);

    glStateDeleteProgram(program);
    glDeleteTextures(2, textures);
    // The textures went away through raw glDeleteTextures, which bypasses the cache, so its
    // records are dropped before the next test.
    glStateInvalidateCache();
}

TEST_F(GLStateCacheTest, InvalidationSendsTheNextBindingsToGL) {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    const GLuint program = glCreateProgram();
    glStateUseProgram(program);
    glStateBindTexture2DN(1, texture);
    // After invalidation the same program and texture must be forwarded again, one call each.
    glStateInvalidateCache();
    glStateResetCallCounts();
    glStateUseProgram(program);
    glStateBindTexture2DN(1, texture);
    EXPECT_EQ(glStateCallCounts().useProgram, 1u);
    EXPECT_EQ(glStateCallCounts().bindTexture, 1u);
    glStateDeleteProgram(program);
    glStateDeleteTexture(texture);
}

// A deleted texture's name may come back from glGenTextures; the cache must not believe the new texture is
// already bound on any unit that held the old one.
TEST_F(GLStateCacheTest, DeletingATextureForgetsItOnEveryUnit) {
    struct Case {
        const char* name;
        bool useUnitForm;
    };
    // The unit form is given unit 0 only, yet unit 3 must be forgotten as well.
    for (const Case c : {Case{"glStateDeleteTexture", false}, Case{"glStateDeleteTextureN", true}}) {
        SCOPED_TRACE(c.name);
        GLuint old = 0;
        glGenTextures(1, &old);
        glStateBindTexture2DN(0, old);
        glStateBindTexture2DN(3, old);
        if (c.useUnitForm) {
            glStateDeleteTextureN(0, old);
        } else {
            glStateDeleteTexture(old);
        }
        // -1 means the cache holds no binding for the unit.
        EXPECT_EQ(glStateBoundTexture(0), -1);
        EXPECT_EQ(glStateBoundTexture(3), -1);

        GLuint fresh = 0;
        glGenTextures(1, &fresh);
        // If unit 3 still recorded the deleted name and fresh reused it, this bind would be
        // skipped and GL would not have fresh on unit 3.
        glStateBindTexture2DN(3, fresh);
        EXPECT_EQ(boundOnUnit(3), static_cast<GLint>(fresh));
        glStateDeleteTexture(fresh);
    }
}

TEST_F(GLStateCacheTest, BlendOneZeroDisablesBlendingAndOtherPairsEnableIt) {
    glStateBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    GLint src = 0, dst = 0;
    glGetIntegerv(GL_BLEND_SRC_RGB, &src);
    glGetIntegerv(GL_BLEND_DST_RGB, &dst);
    EXPECT_EQ(src, GL_SRC_ALPHA);
    EXPECT_EQ(dst, GL_ONE_MINUS_SRC_ALPHA);

    // ONE with ZERO is plain replacement, so the cache turns GL_BLEND off instead of sending the
    // pair.
    glStateBlendFunc(GL_ONE, GL_ZERO);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));

    // Any other pair, even one starting with GL_ONE, turns blending back on.
    glStateBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    glGetIntegerv(GL_BLEND_SRC_RGB, &src);
    EXPECT_EQ(src, GL_ONE);

    // Resetting to the cache restores the recorded pair after someone else changed GL's blend state.
    glBlendFunc(GL_ZERO, GL_ZERO);
    // The equation is changed too; the reset is expected to restore GL_FUNC_ADD as well as the
    // recorded pair.
    glBlendEquation(GL_FUNC_SUBTRACT);
    glStateBlendResetToCache();
    glGetIntegerv(GL_BLEND_SRC_RGB, &src);
    glGetIntegerv(GL_BLEND_DST_RGB, &dst);
    GLint equation = 0;
    glGetIntegerv(GL_BLEND_EQUATION_RGB, &equation);
    EXPECT_EQ(src, GL_ONE);
    EXPECT_EQ(dst, GL_ONE_MINUS_SRC_ALPHA);
    EXPECT_EQ(equation, GL_FUNC_ADD);
    // Leaves blending off for later tests.
    glStateBlendFunc(GL_ONE, GL_ZERO);
}

// Every value passed to the binder, in call order.
std::vector<GLuint> g_vaoCalls;
void recordVAO(GLuint vao) {
    g_vaoCalls.push_back(vao);
}

TEST_F(GLStateCacheTest, AttributeChangesUnbindAVertexArrayFirst) {
    glStateSetVertexArrayBinder(&recordVAO);
    g_vaoCalls.clear();
    glStateBindVAO(7);
    glStateBindVAO(7);
    glStateEnableVertexAttribs(kVertexAttribFlag_PosColorTex);
    glStateEnableVertexAttribs(kVertexAttribFlag_PosColorTex);
    // Removed before the checks so later tests never push into g_vaoCalls.
    glStateSetVertexArrayBinder(nullptr);
    // 7 once, because the repeated bind is dropped, then a single 0 before the first attribute
    // change; the repeated mask changes no attribute and unbinds nothing.
    EXPECT_EQ(g_vaoCalls, (std::vector<GLuint>{7, 0}));
    // Disables every attribute so later tests start with none enabled.
    glStateEnableVertexAttribs(kVertexAttribFlag_None);
}

}  // namespace
}  // namespace sg2d::test
