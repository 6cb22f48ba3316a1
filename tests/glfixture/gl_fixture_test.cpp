#include "gl_fixture.h"

namespace {

using corvane::glfixture::GLTest;

TEST_F(GLTest, ClearsAndReadsBackExactColour) {
    glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    const auto p = target().pixel(10, 10);
    EXPECT_EQ(p[0], 255);
    EXPECT_EQ(p[1], 0);
    EXPECT_EQ(p[2], 0);
    EXPECT_EQ(p[3], 255);
}

TEST_F(GLTest, ScissoredClearShowsRowsBottomUp) {
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, target().width(), 4);
    glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    EXPECT_EQ(target().pixel(3, 0)[1], 255);
    EXPECT_EQ(target().pixel(3, 3)[1], 255);
    EXPECT_EQ(target().pixel(3, 4)[1], 0);
    const auto rows = target().readPixels(0, 0, 1, 6);
    EXPECT_EQ(rows[1], 255);       // row 0 is the bottom row
    EXPECT_EQ(rows[5 * 4 + 1], 0);  // row 5 is above the cleared band
}

}  // namespace
