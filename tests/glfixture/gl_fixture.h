// Headless OpenGL ES 2.0 for tests: an EGL context on Mesa's surfaceless platform, drawing into an FBO.
#pragma once

#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace sg2d {
class SGHeadlessEGL;
}

namespace corvane::glfixture {

// True when the environment says this is a CI run (CI=true): GL tests then fail without a context instead
// of skipping.
bool glRequired();

// The process-wide EGL display and ES 2.0 context. Created on first use and kept until exit, because
// bringing Mesa up is slow and tests only need one context.
class HeadlessContext {
public:
    // The shared context made current, or null with `error` set when EGL cannot give one.
    static HeadlessContext* acquire(std::string* error);
    bool makeCurrent();
    // The GL_RENDERER string of the context (e.g. llvmpipe), for messages.
    std::string renderer() const;

private:
    explicit HeadlessContext(sg2d::SGHeadlessEGL* egl) : egl_(egl) {}
    sg2d::SGHeadlessEGL* egl_;
};

// An offscreen RGBA8 colour target with a 16-bit depth buffer, bound as the current framebuffer.
class OffscreenTarget {
public:
    OffscreenTarget(int width, int height);
    ~OffscreenTarget();
    OffscreenTarget(const OffscreenTarget&) = delete;
    OffscreenTarget& operator=(const OffscreenTarget&) = delete;

    bool complete() const { return complete_; }
    int width() const { return width_; }
    int height() const { return height_; }
    void bind() const;

    // RGBA bytes of a rectangle, rows bottom-up as GL returns them.
    std::vector<std::uint8_t> readPixels(int x, int y, int w, int h) const;
    // One pixel (x, y) with y counted from the bottom, as r, g, b, a.
    std::array<std::uint8_t, 4> pixel(int x, int y) const;

private:
    int width_;
    int height_;
    GLuint framebuffer_ = 0;
    GLuint colour_ = 0;
    GLuint depth_ = 0;
    bool complete_ = false;
};

// GoogleTest fixture: a current context and a bound target (64 x 48 unless targetSize is overridden). Without
// a context it skips, except in CI (glRequired), where it fails.
class GLTest : public ::testing::Test {
protected:
    virtual std::pair<int, int> targetSize() const { return {64, 48}; }
    // Where the context comes from; a test of the fixture itself stands in a machine without one.
    virtual HeadlessContext* acquireContext(std::string* error) { return HeadlessContext::acquire(error); }

    void SetUp() override;
    void TearDown() override;

    OffscreenTarget& target() { return *target_; }
    HeadlessContext* context() { return context_; }

private:
    HeadlessContext* context_ = nullptr;
    std::unique_ptr<OffscreenTarget> target_;
};

}  // namespace corvane::glfixture
