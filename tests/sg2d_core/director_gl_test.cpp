/*
 * Renders through the director into the fixture's offscreen GL target and reads pixels back to
 * check viewport setup, both projections and node transforms. GLView passes viewport calls on to
 * glViewport. FlatPainter draws opaque red rectangles using the projection and model-view matrices
 * taken from the sgm matrix stack, and QuadNode uses the painter as its draw. Each test gets a new
 * director whose view matches the target size. TearDown ends the director and runs one loop to
 * process that end before the painter's program is deleted and the fixture is torn down.
 */
#include <GLES2/gl2.h>

#include "SGConfiguration.h"
#include "SGDirector.h"
#include "SGScene.h"
#include "SGNode.h"
#include "core_test_support.h"
#include "gl_fixture.h"
#include "sgGLMatrix.h"

namespace sg2d::test {
namespace {

// A view over the test's offscreen target: its viewport calls reach GL.
class GLView : public FakeView {
public:
    using FakeView::FakeView;
    // The fake records the rectangle in points first. The pixel rectangle is then each point value
    // times the view's scale, plus the viewport origin; for example x 10 at scale 2 from origin 4
    // gives pixel 24.
    void setViewPortInPoints(float x, float y, float w, float h) override {
        FakeView::setViewPortInPoints(x, y, w, h);
        glViewport(static_cast<GLint>(x * m_scaleX + m_viewPortRect.origin.x),
                   static_cast<GLint>(y * m_scaleY + m_viewPortRect.origin.y), static_cast<GLsizei>(w * m_scaleX),
                   static_cast<GLsizei>(h * m_scaleY));
    }
};

// Fills rectangles (in the current model-view space) with flat red, through projection x model-view.
class FlatPainter {
public:
    FlatPainter() {
        const char* vs =
            "uniform mat4 u_mvp; attribute vec4 a_position;\n"
            "void main() { gl_Position = u_mvp * a_position; }\n";
        const char* fs = "precision mediump float; void main() { gl_FragColor = vec4(1.0, 0.0, 0.0, 1.0); }\n";
        m_program = glCreateProgram();
        for (auto [type, src] : {std::pair{GL_VERTEX_SHADER, vs}, std::pair{GL_FRAGMENT_SHADER, fs}}) {
            GLuint shader = glCreateShader(type);
            glShaderSource(shader, 1, &src, nullptr);
            glCompileShader(shader);
            glAttachShader(m_program, shader);
            glDeleteShader(shader);
        }
        // The attribute location takes effect only if bound before linking; fill feeds positions
        // to location 0.
        glBindAttribLocation(m_program, 0, "a_position");
        glLinkProgram(m_program);
        GLint linked = 0;
        glGetProgramiv(m_program, GL_LINK_STATUS, &linked);
        // A compile error shows up only as a failed link, which SetUp asserts on through ok.
        ok = linked == GL_TRUE;
    }
    ~FlatPainter() { glDeleteProgram(m_program); }

    void fill(float x0, float y0, float x1, float y1) const {
        sgmMat4 projection, modelview, mvp;
        sgmGLGetMatrix(SGM_GL_PROJECTION, &projection);
        sgmGLGetMatrix(SGM_GL_MODELVIEW, &modelview);
        // Projection times model-view maps points given in the current node space straight to clip
        // space, as u_mvp in the vertex shader expects.
        sgmMat4Multiply(&mvp, &projection, &modelview);
        const GLfloat vertices[] = {x0, y0, x1, y0, x0, y1, x1, y1};
        glUseProgram(m_program);
        glUniformMatrix4fv(glGetUniformLocation(m_program, "u_mvp"), 1, GL_FALSE, mvp.mat);
        // Blending is turned off so the red channel reads exactly 255, whatever the target held
        // before.
        glDisable(GL_BLEND);
        glEnableVertexAttribArray(0);
        // Two floats per vertex from client memory; the four corners in this order form a triangle
        // strip that covers the rectangle.
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, vertices);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        glDisableVertexAttribArray(0);
    }
    bool ok = false;

private:
    GLuint m_program = 0;
};

class QuadNode : public SGNode {
public:
    static QuadNode* make(const FlatPainter* painter) {
        auto* node = new QuadNode();
        node->m_painter = painter;
        node->autorelease();
        return node;
    }
    // Fills its content rectangle in its own node space, so the parent and node transforms applied
    // by the director's visit decide where the pixels land.
    void draw() override { m_painter->fill(0, 0, m_contentSize.width, m_contentSize.height); }

private:
    const FlatPainter* m_painter = nullptr;
};

class DirectorGLTest : public corvane::glfixture::GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        // With no context, or after a fixture failure, SetUp stops before touching GL.
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_FALSE(SGDirector::hasSharedDirector());
        director = SGDirector::sharedDirector();
        view = std::make_unique<GLView>(static_cast<float>(target().width()), static_cast<float>(target().height()));
        director->setOpenGLView(view.get());
        painter = std::make_unique<FlatPainter>();
        ASSERT_TRUE(painter->ok);
    }
    void TearDown() override {
        if (SGDirector::hasSharedDirector()) {
            SGDirector::sharedDirector()->end();
            SGDirector::sharedDirector()->mainLoop();
        }
        painter.reset();
        GLTest::TearDown();
    }
    // Only the red channel is checked: the painter writes 255 there and the clear to black writes
    // 0.
    bool red(int x, int y) { return target().pixel(x, y)[0] == 255; }

    SGDirector* director = nullptr;
    std::unique_ptr<GLView> view;
    std::unique_ptr<FlatPainter> painter;
};

TEST_F(DirectorGLTest, SettingTheViewGathersGPUFactsAndSetsTheViewport) {
    EXPECT_GT(SGConfiguration::sharedConfiguration()->getMaxTextureSize(), 0);
    // The fixture target measures 64 by 48 pixels, so the whole window becomes the viewport.
    EXPECT_TRUE(view->lastViewport.equals(SGRect(0, 0, 64, 48)));
    EXPECT_EQ(director->getWinSize().width, 64);
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 64);
    EXPECT_EQ(viewport[3], 48);
    EXPECT_EQ(glIsEnabled(GL_DEPTH_TEST), GL_FALSE);
    EXPECT_EQ(glIsEnabled(GL_BLEND), GL_TRUE);
}

TEST_F(DirectorGLTest, BothProjectionsPutDesignPointsOnTheSamePixels) {
    // Both projections must map design points one to one onto pixels. The probes sit one or two
    // pixels inside and outside each edge of the rectangle spanning 10..20 by 10..30.
    for (auto projection : {kSGDirectorProjection2D, kSGDirectorProjection3D}) {
        director->setProjection(projection);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        painter->fill(10, 10, 20, 30);
        EXPECT_TRUE(red(11, 11)) << projection;
        EXPECT_TRUE(red(18, 28)) << projection;
        EXPECT_FALSE(red(8, 15)) << projection;
        EXPECT_FALSE(red(22, 15)) << projection;
        EXPECT_FALSE(red(15, 8)) << projection;
        EXPECT_FALSE(red(15, 32)) << projection;
    }
}

TEST_F(DirectorGLTest, NodeTreeIsDrawnThroughItsTransforms) {
    director->setProjection(kSGDirectorProjection2D);
    SGScene* scene = SGScene::create();
    SGNode* parent = SGNode::create();
    QuadNode* quad = QuadNode::make(painter.get());
    parent->setPosition(SGPoint(4, 4));
    parent->setScale(2);
    quad->setPosition(SGPoint(10, 5));
    quad->setContentSize(SGSize(5, 5));
    parent->addChild(quad);
    scene->addChild(parent);
    director->runWithScene(scene);
    director->mainLoop();
    // World rectangle: (4 + 2 * 10, 4 + 2 * 5) to (4 + 2 * 15, 4 + 2 * 10) = (24, 14) to (34, 24).
    EXPECT_TRUE(red(25, 15));
    EXPECT_TRUE(red(33, 23));
    EXPECT_FALSE(red(22, 18));
    EXPECT_FALSE(red(36, 18));
    EXPECT_FALSE(red(28, 12));
    EXPECT_FALSE(red(28, 26));
    // A single mainLoop presents exactly once.
    EXPECT_EQ(view->swaps, 1);
    EXPECT_EQ(sgmGLStackDepth(SGM_GL_MODELVIEW), 1) << "every push of the frame is popped";
}

}  // namespace
}  // namespace sg2d::test
