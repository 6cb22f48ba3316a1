// A frame drawn through a grid: the picture comes back unchanged through an undeformed mesh, and the GL and
// matrix state the rest of the frame relies on is what it was before.
#include <array>
#include <cstring>
#include <vector>

#include "SGCamera.h"
#include "SGGridAction.h"
#include "grid_test_support.h"
#include "sgGLMatrix.h"

namespace sg2d::test {
namespace {

struct FrameState {
    GLint framebuffer = -1;
    std::array<GLfloat, 4> clear{};
    std::array<GLint, 4> viewport{};
    sgmMat4 projection{};
    sgmMat4 modelview{};
    int projectionDepth = 0;
    int modelviewDepth = 0;

    static FrameState read() {
        FrameState s;
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &s.framebuffer);
        glGetFloatv(GL_COLOR_CLEAR_VALUE, s.clear.data());
        glGetIntegerv(GL_VIEWPORT, s.viewport.data());
        sgmGLGetMatrix(SGM_GL_PROJECTION, &s.projection);
        sgmGLGetMatrix(SGM_GL_MODELVIEW, &s.modelview);
        s.projectionDepth = sgmGLStackDepth(SGM_GL_PROJECTION);
        s.modelviewDepth = sgmGLStackDepth(SGM_GL_MODELVIEW);
        return s;
    }
};

void expectSameState(const FrameState& before, const FrameState& after) {
    EXPECT_EQ(after.framebuffer, before.framebuffer);
    EXPECT_EQ(after.clear, before.clear);
    EXPECT_EQ(after.viewport, before.viewport);
    EXPECT_EQ(std::memcmp(after.projection.mat, before.projection.mat, sizeof before.projection.mat), 0);
    EXPECT_EQ(std::memcmp(after.modelview.mat, before.modelview.mat, sizeof before.modelview.mat), 0);
    EXPECT_EQ(after.projectionDepth, before.projectionDepth);
    EXPECT_EQ(after.modelviewDepth, before.modelviewDepth);
}

using FrameTest = GridGLTest;

TEST_F(FrameTest, UndeformedGridsShowThePictureUnchanged) {
    const std::vector<std::uint8_t> plain = target().readPixels(0, 0, width(), height());
    ASSERT_EQ(cells(4, 4), kWhole4x4);
    SGGridBase* grids[] = {keep(SGGrid3D::create(SGSize(3, 5))), keep(SGTiledGrid3D::create(SGSize(4, 4)))};
    for (SGGridBase* grid : grids) {
        ASSERT_NE(grid, nullptr);
        quad->setGrid(grid);
        grid->setActive(true);
        const int drawsBefore = quad->draws;
        frame(0);
        EXPECT_EQ(quad->draws, drawsBefore + 1);
        EXPECT_TRUE(target().readPixels(0, 0, width(), height()) == plain)
            << "picture through the grid differs: " << cells(4, 4);
        grid->setActive(false);
    }
}

TEST_F(FrameTest, GridFrameLeavesBindingClearColourViewportAndProjectionAsBefore) {
    view->inset = 4;  // the director's viewport is not the whole window, the grab's is
    for (SGDirectorProjection projection : {kSGDirectorProjection2D, kSGDirectorProjection3D}) {
        SCOPED_TRACE(projection);
        director->setProjection(projection);
        SGTiledGrid3D* grid = SGTiledGrid3D::create(SGSize(4, 4));
        ASSERT_NE(grid, nullptr);
        quad->setGrid(grid);
        grid->setActive(true);
        glClearColor(0.25f, 0.5f, 0.75f, 1.f);
        const FrameState before = FrameState::read();
        ASSERT_NE(before.framebuffer, 0) << "the fixture draws into its own framebuffer";
        frame(0);
        expectSameState(before, FrameState::read());
        // The grid really drew: the bottom-left cell shows red, the grabbed background nothing of the blue.
        EXPECT_EQ(colourAt(30, 20), 'R');
        grid->setActive(false);
    }
}

TEST_F(FrameTest, StoppingTheGridPutsTheDirectorsProjectionBack) {
    view->inset = 4;
    director->setProjection(kSGDirectorProjection3D);
    SGTiledGrid3D* grid = SGTiledGrid3D::create(SGSize(2, 2));
    ASSERT_NE(grid, nullptr);
    quad->setGrid(grid);
    grid->setActive(true);
    const FrameState before = FrameState::read();
    // A grab's projection left in place, as after an interrupted grid frame.
    grid->set2DProjection();
    ASSERT_NE(std::memcmp(FrameState::read().projection.mat, before.projection.mat, sizeof before.projection.mat), 0);

    SGStopGrid* stop = SGStopGrid::create();
    stop->startWithTarget(quad);
    EXPECT_FALSE(grid->isActive());
    expectSameState(before, FrameState::read());
    frame(0);
    EXPECT_EQ(colourAt(30, 20), 'R');

    // On a node without a grid it does nothing.
    SGStopGrid::create()->startWithTarget(scene);
    EXPECT_EQ(scene->getGrid(), nullptr);
}

// With a grid the node's camera is applied to the mesh, around the node's anchor, instead of to the node.
TEST_F(FrameTest, DirtyCameraTurnsTheGridAroundTheAnchor) {
    quad->setAnchorPoint(SGPoint(0.5f, 0.5f));
    quad->setPosition(SGPoint(64, 48));
    SGTiledGrid3D* grid = SGTiledGrid3D::create(SGSize(4, 4));
    ASSERT_NE(grid, nullptr);
    quad->setGrid(grid);
    grid->setActive(true);
    frame(0);
    ASSERT_EQ(cells(4, 4), kWhole4x4);
    // Seen from behind: mirrored left to right about the anchor.
    quad->getCamera()->setEye(0, 0, -SGCamera::getDefaultEyeZ());
    ASSERT_TRUE(quad->getCamera()->isDirty());
    frame(0);
    EXPECT_EQ(cells(4, 4), "YYBB/YYBB/GGRR/GGRR");
}

}  // namespace
}  // namespace sg2d::test
