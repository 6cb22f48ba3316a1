// Render tests that need a director: the fixture's target is the window (design size = target size, scale
// 1, unless a test changes the content scale), drawn in 2D so one point is one pixel, on a stepped clock.
#pragma once

#include <memory>
#include <vector>

#include "SGDirector.h"
#include "SGNode.h"
#include "SGShaderCache.h"
#include "fixture_view.h"
#include "sprite_test_support.h"

namespace sg2d::test {

class DirectorGLTest : public RenderGLTest {
protected:
    std::pair<int, int> targetSize() const override { return {128, 128}; }

    void SetUp() override {
        RenderGLTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_FALSE(SGDirector::hasSharedDirector()) << "a previous test left a director behind";
        director = SGDirector::sharedDirector();
        director->setClock([this](double* seconds) {
            *seconds = now;
            return true;
        });
        view = std::make_unique<corvane::glfixture::FixtureView>(float(width()), float(height()));
        director->setOpenGLView(view.get());
        director->setProjection(kSGDirectorProjection2D);
        glEnable(GL_BLEND);
    }
    void TearDown() override {
        for (SGObject* object : kept) object->release();
        kept.clear();
        if (SGDirector::hasSharedDirector()) {
            SGDirector::sharedDirector()->end();
            SGDirector::sharedDirector()->mainLoop();
        }
        RenderGLTest::TearDown();
        SGTextureCache::purgeSharedTextureCache();
    }
    template <class T>
    T* keep(T* object) {
        if (object != nullptr) {
            object->retain();
            kept.push_back(object);
        }
        return object;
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

    SGDirector* director = nullptr;
    std::unique_ptr<corvane::glfixture::FixtureView> view;
    double now = 50.0;
    std::vector<SGObject*> kept;
};

}  // namespace sg2d::test
