// The director half of the engine's GL test fixtures: the shared director on a stepped test clock, drawing in
// 2D into a fixture view of the target's size, objects kept alive until the test ends, and the director shut
// down again so the next test starts without one. Mixed into a GLTest-derived fixture.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "SGDirector.h"
#include "SGObject.h"
#include "fixture_view.h"

namespace corvane::glfixture {

class DirectorHarness {
protected:
    // Fails (fatally, for the caller to check with HasFatalFailure) when an earlier test left a director.
    void startDirector(int width, int height) {
        ASSERT_FALSE(sg2d::SGDirector::hasSharedDirector()) << "a previous test left a director behind";
        director = sg2d::SGDirector::sharedDirector();
        director->setClock([this](double* seconds) {
            *seconds = now;
            return true;
        });
        view = std::make_unique<FixtureView>(static_cast<float>(width), static_cast<float>(height));
        director->setOpenGLView(view.get());
        director->setProjection(sg2d::kSGDirectorProjection2D);
    }
    static void stopDirector() {
        if (sg2d::SGDirector::hasSharedDirector()) {
            sg2d::SGDirector::sharedDirector()->end();
            sg2d::SGDirector::sharedDirector()->mainLoop();
        }
    }
    void releaseKept() {
        for (sg2d::SGObject* object : kept) object->release();
        kept.clear();
    }
    // Keeps an autoreleased object alive across frames until the test ends.
    template <class T>
    T* keep(T* object) {
        if (object != nullptr) {
            object->retain();
            kept.push_back(object);
        }
        return object;
    }
    void frame(double dt) {
        now += dt;
        director->mainLoop();
    }

    sg2d::SGDirector* director = nullptr;
    std::unique_ptr<FixtureView> view;
    double now = 0;
    std::vector<sg2d::SGObject*> kept;
};

}  // namespace corvane::glfixture
