// Shared helpers of the rendering tests: a GL fixture whose state cache and matrices start clean, pixel
// comparison, and small textures made from literal pixels.
#pragma once

#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "SGAutoreleasePool.h"
#include "SGConfiguration.h"
#include "SGGLStateCache.h"
#include "gl_fixture.h"
#include "sgGLMatrix.h"
#include "sgMath.h"

namespace sg2d::test {

using Pixel = std::array<std::uint8_t, 4>;

inline ::testing::AssertionResult pixelNear(const Pixel& actual, const Pixel& expected, int tolerance = 0) {
    for (int i = 0; i < 4; ++i) {
        if (std::abs(int(actual[i]) - int(expected[i])) > tolerance) {
            return ::testing::AssertionFailure()
                   << "pixel (" << int(actual[0]) << ", " << int(actual[1]) << ", " << int(actual[2]) << ", "
                   << int(actual[3]) << ") expected (" << int(expected[0]) << ", " << int(expected[1]) << ", "
                   << int(expected[2]) << ", " << int(expected[3]) << ") within " << tolerance;
        }
    }
    return ::testing::AssertionSuccess();
}

// Releases what every pool holds. The director pushes a pool of its own when it is first made (often midway
// through a test), so one pop would leave the test's earlier objects in the pool below, alive past the test.
inline void drainEveryPool() {
    SGPoolManager* pools = SGPoolManager::sharedPoolManager();
    while (pools->poolCount() > 1) pools->pop();
    pools->pop();
}

// A context with a clean state cache (the fixture binds GL objects behind its back), identity model-view and
// a projection that maps one unit to one pixel of the target, origin bottom-left.
class RenderGLTest : public corvane::glfixture::GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        SGConfiguration::sharedConfiguration()->gatherGPUInfo();
        glStateInvalidateCache();
        pixelProjection();
        glDisable(GL_BLEND);
        glClearColor(0.f, 0.f, 0.f, 0.f);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    void TearDown() override {
        drainEveryPool();
        GLTest::TearDown();
    }

    void pixelProjection() {
        sgmMat4 ortho;
        sgmMat4OrthographicProjection(&ortho, 0.f, float(target().width()), 0.f, float(target().height()), -1.f, 1.f);
        sgmGLMatrixMode(SGM_GL_PROJECTION);
        sgmGLLoadIdentity();
        sgmGLLoadMatrix(&ortho);
        sgmGLMatrixMode(SGM_GL_MODELVIEW);
        sgmGLLoadIdentity();
    }
    void identityProjection() {
        sgmGLMatrixMode(SGM_GL_PROJECTION);
        sgmGLLoadIdentity();
        sgmGLMatrixMode(SGM_GL_MODELVIEW);
        sgmGLLoadIdentity();
    }

    Pixel at(int x, int y) { return target().pixel(x, y); }
};

}  // namespace sg2d::test
