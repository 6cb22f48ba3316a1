// Shared set-up of the layer and menu tests: the headless GL target as the window, a fresh director on a
// stepped clock drawing in 2D, a running scene, and helpers for touches and pixels.
#pragma once

#include "director_harness.h"
#include <GLES2/gl2.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "SGDirector.h"
#include "SGScene.h"
#include "SGSet.h"
#include "SGTouch.h"
#include "SGTouchDispatcher.h"
#include "geometry_print.h"
#include "gl_fixture.h"


namespace sg2d::test {

class LayersGLTest : public corvane::glfixture::GLTest, public corvane::glfixture::DirectorHarness {
protected:
    std::pair<int, int> targetSize() const override { return {96, 64}; }

    void SetUp() override {
        GLTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        now = 100.0;
        startDirector(width(), height());
        if (HasFatalFailure()) return;
        scene = SGScene::create();
        director->runWithScene(scene);
        frame(0);
    }
    void TearDown() override {
        stopDirector();
        GLTest::TearDown();
    }
    int width() const { return targetSize().first; }
    int height() const { return targetSize().second; }
    SGTouchDispatcher* touches() { return director->getTouchDispatcher(); }

    // One touch phase straight into the dispatcher; x, y in GL points (origin bottom-left).
    void touch(unsigned int phase, float x, float y, int id = 1) {
        const int ids[1] = {id};
        const float xs[1] = {x};
        const float ys[1] = {float(height()) - y};
        switch (phase) {
            case kSGTouchBegan: view->handleTouchesBegin(1, ids, xs, ys); break;
            case kSGTouchMoved: view->handleTouchesMove(1, ids, xs, ys); break;
            case kSGTouchEnded: view->handleTouchesEnd(1, ids, xs, ys); break;
            default: view->handleTouchesCancel(1, ids, xs, ys); break;
        }
    }

    SGScene* scene = nullptr;
};

}  // namespace sg2d::test
