// In the headless GL fixture: a quad whose camera is orbited by 180 degrees about y is drawn mirrored.
#include "fixture_view.h"
#include "vertex_colour_program.h"
#include <GLES2/gl2.h>

#include "SGActionCamera.h"
#include "SGDirector.h"
#include "SGEGLViewProtocol.h"
#include "SGNode.h"
#include "SGScene.h"
#include "gl_fixture.h"
#include "sgGLMatrix.h"

namespace sg2d::test {
namespace {

using TargetView = corvane::glfixture::FixtureView;

// A node drawn as two flat halves, red on the left and green on the right of its content rectangle, through
// the director's projection and model-view stacks.
class TwoToneQuad : public SGNode {
public:
    static TwoToneQuad* make() {
        auto* quad = new TwoToneQuad();
        quad->autorelease();
        return quad;
    }
    ~TwoToneQuad() override {
        if (m_program != 0) glDeleteProgram(m_program);
    }
    bool build() {
        m_program = corvane::glfixture::buildVertexColourProgram();
        return m_program != 0;
    }
    void draw() override {
        sgmMat4 projection, modelview, mvp;
        sgmGLGetMatrix(SGM_GL_PROJECTION, &projection);
        sgmGLGetMatrix(SGM_GL_MODELVIEW, &modelview);
        sgmMat4Multiply(&mvp, &projection, &modelview);
        const float w = m_contentSize.width, h = m_contentSize.height, m = w / 2;
        const GLfloat positions[] = {0, 0, m, 0, 0, h, m, 0, m, h, 0, h, m, 0, w, 0, m, h, w, 0, w, h, m, h};
        GLubyte colours[12 * 4];
        for (int v = 0; v < 12; ++v) {
            const bool left = v < 6;
            colours[v * 4 + 0] = left ? 255 : 0;
            colours[v * 4 + 1] = left ? 0 : 255;
            colours[v * 4 + 2] = 0;
            colours[v * 4 + 3] = 255;
        }
        glUseProgram(m_program);
        glUniformMatrix4fv(glGetUniformLocation(m_program, "u_mvp"), 1, GL_FALSE, mvp.mat);
        glDisable(GL_BLEND);
        glDisable(GL_CULL_FACE);
        glEnableVertexAttribArray(0);
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, positions);
        glVertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, 0, colours);
        glDrawArrays(GL_TRIANGLES, 0, 12);
        glDisableVertexAttribArray(0);
        glDisableVertexAttribArray(1);
    }

private:
    GLuint m_program = 0;
};

class OrbitGLTest : public corvane::glfixture::GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_FALSE(SGDirector::hasSharedDirector());
        director = SGDirector::sharedDirector();
        director->setClock([this](double* seconds) {
            *seconds = now;
            return true;
        });
        ASSERT_NE(director->getActionManager(), nullptr);
        view = std::make_unique<TargetView>(static_cast<float>(target().width()), static_cast<float>(target().height()));
        director->setOpenGLView(view.get());
        director->setProjection(kSGDirectorProjection2D);
    }
    void TearDown() override {
        if (SGDirector::hasSharedDirector()) {
            SGDirector::sharedDirector()->end();
            SGDirector::sharedDirector()->mainLoop();
        }
        GLTest::TearDown();
    }
    void frame(double dt) {
        now += dt;
        director->mainLoop();
    }
    // 'R' red, 'G' green, '.' anything else.
    char colourAt(int x, int y) {
        const auto p = target().pixel(x, y);
        if (p[0] == 255 && p[1] == 0) return 'R';
        if (p[0] == 0 && p[1] == 255) return 'G';
        return '.';
    }

    SGDirector* director = nullptr;
    std::unique_ptr<TargetView> view;
    double now = 500.0;
};

TEST_F(OrbitGLTest, QuadOrbitedHalfWayRoundYIsDrawnMirrored) {
    SGScene* scene = SGScene::create();
    TwoToneQuad* quad = TwoToneQuad::make();
    ASSERT_TRUE(quad->build());
    // 40 x 20 centred in the 64 x 48 target: x 12..52, y 14..34; the camera turns about the quad's centre.
    quad->setContentSize(SGSize(40, 20));
    quad->setAnchorPoint(SGPoint(0.5f, 0.5f));
    quad->setPosition(SGPoint(32, 24));
    scene->addChild(quad);
    director->runWithScene(scene);
    frame(0);
    EXPECT_EQ(std::string() + colourAt(16, 24) + colourAt(48, 24) + colourAt(8, 24) + colourAt(32, 40), "RG..");

    quad->runAction(SGOrbitCamera::create(1, 1, 0, 0, 180, 0, 0));
    frame(0);
    frame(0.5);
    // Half way the quad is seen edge on: nothing of it fills the sample points.
    EXPECT_EQ(std::string() + colourAt(16, 24) + colourAt(48, 24), "..");
    frame(0.5);
    EXPECT_EQ(quad->numberOfRunningActions(), 0u);
    EXPECT_EQ(std::string() + colourAt(16, 24) + colourAt(48, 24) + colourAt(8, 24) + colourAt(32, 40), "GR..");
}

}  // namespace
}  // namespace sg2d::test
