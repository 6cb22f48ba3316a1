// Render tests that need a director: the fixture's target is the window (design size = target size, scale
// 1, unless a test changes the content scale), drawn in 2D so one point is one pixel, on a stepped clock.
#pragma once

#include <memory>
#include <vector>

#include "SGDirector.h"
#include "SGNode.h"
#include "SGShaderCache.h"
#include "director_harness.h"
#include "sprite_test_support.h"

namespace sg2d::test {

class DirectorGLTest : public RenderGLTest, public corvane::glfixture::DirectorHarness {
protected:
    std::pair<int, int> targetSize() const override { return {128, 128}; }

    void SetUp() override {
        RenderGLTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        now = 50.0;
        startDirector(width(), height());
        if (HasFatalFailure()) return;
        glEnable(GL_BLEND);
    }
    void TearDown() override {
        releaseKept();
        stopDirector();
        RenderGLTest::TearDown();
        SGTextureCache::purgeSharedTextureCache();
    }
    // Clears the target to transparent black and draws the node with the director's 2D projection.
    void drawAlone(SGNode* node) {
        target().bind();
        director->setProjection(kSGDirectorProjection2D);
        glClearColor(0.f, 0.f, 0.f, 0.f);
        glClear(GL_COLOR_BUFFER_BIT);
        node->visit();
    }
    int width() const { return targetSize().first; }
    int height() const { return targetSize().second; }
};

}  // namespace sg2d::test
