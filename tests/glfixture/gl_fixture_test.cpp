#include "gl_fixture.h"

#include <cstdlib>
#include <string>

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

namespace {

// A machine without EGL, as the fixture sees it. Disabled in the normal run: CMake runs it twice, once with
// CI=true (where it must fail) and once without CI (where it must skip and pass).
class NoContextGLTest : public corvane::glfixture::GLTest {
protected:
    corvane::glfixture::HeadlessContext* acquireContext(std::string* error) override {
        *error = "stand-in for a machine without EGL";
        return nullptr;
    }
};

TEST_F(NoContextGLTest, DISABLED_MissingContext) {
    ADD_FAILURE() << "the body must never run without a context";
}

TEST(GLRequired, ReadsTheCIVariable) {
    const char* saved = std::getenv("CI");
    const std::string keep = saved != nullptr ? saved : "";
    const struct {
        const char* value;  // null: unset
        bool required;
    } cases[] = {{nullptr, false}, {"true", true}, {"1", true}, {"false", false}, {"", false}};
    for (const auto& c : cases) {
        if (c.value == nullptr) {
            unsetenv("CI");
        } else {
            setenv("CI", c.value, 1);
        }
        EXPECT_EQ(corvane::glfixture::glRequired(), c.required) << (c.value ? c.value : "(unset)");
    }
    if (saved != nullptr) {
        setenv("CI", keep.c_str(), 1);
    } else {
        unsetenv("CI");
    }
}

}  // namespace
