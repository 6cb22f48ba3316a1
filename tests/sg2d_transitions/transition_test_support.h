// Shared set-up of the transition tests: scenes that paint one colour and record their lifecycle, and a
// director over the headless target (120 x 80, one point per pixel) on a stepped clock.
#pragma once

#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "SGDirector.h"
#include "SGDrawingPrimitives.h"
#include "SGScene.h"
#include "fixture_view.h"
#include "gl_fixture.h"

namespace sg2d::test {

using Log = std::vector<std::string>;

// A window-sized scene painted in one colour that writes "name:event" for every lifecycle call it gets.
class RecordingScene : public SGScene {
public:
    static RecordingScene* create(const std::string& name, Color4F colour, Log* log) {
        auto* scene = new RecordingScene();
        scene->m_name = name;
        scene->m_colour = colour;
        scene->m_log = log;
        scene->init();
        scene->autorelease();
        return scene;
    }
    void onEnter() override {
        record("enter");
        SGScene::onEnter();
    }
    void onEnterTransitionDidFinish() override {
        record("enterDone");
        SGScene::onEnterTransitionDidFinish();
    }
    void onExitTransitionDidStart() override {
        record("exitStart");
        SGScene::onExitTransitionDidStart();
    }
    void onExit() override {
        record("exit");
        SGScene::onExit();
    }
    void cleanup() override {
        record("cleanup");
        SGScene::cleanup();
    }
    void draw() override {
        const SGSize size = getContentSize();
        drawSolidRect(SGPoint(0, 0), SGPoint(size.width, size.height), m_colour);
    }
    const std::string& name() const { return m_name; }

private:
    void record(const char* event) {
        if (m_log != nullptr) m_log->push_back(m_name + ":" + event);
    }
    std::string m_name;
    Color4F m_colour;
    Log* m_log = nullptr;
};

class TransitionGLTest : public corvane::glfixture::GLTest {
protected:
    std::pair<int, int> targetSize() const override { return {120, 80}; }
    // The window the director sees; the target unless a test needs another.
    virtual SGSize windowSize() const { return SGSize(float(targetSize().first), float(targetSize().second)); }

    void SetUp() override {
        GLTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_FALSE(SGDirector::hasSharedDirector()) << "a previous test left a director behind";
        SGEGLViewProtocol::resetTouches();
        director = SGDirector::sharedDirector();
        director->setClock([this](double* seconds) {
            *seconds = now;
            return true;
        });
        ASSERT_NE(director->getActionManager(), nullptr);
        view = std::make_unique<corvane::glfixture::FixtureView>(windowSize().width, windowSize().height);
        director->setOpenGLView(view.get());
        director->setProjection(kSGDirectorProjection2D);
        glEnable(GL_BLEND);
    }
    void TearDown() override {
        if (SGDirector::hasSharedDirector()) {
            SGDirector::sharedDirector()->end();
            SGDirector::sharedDirector()->mainLoop();
        }
        SGEGLViewProtocol::resetTouches();
        GLTest::TearDown();
    }
    // One frame of the main loop after the clock moved on by dt seconds.
    void frame(double dt) {
        now += dt;
        director->mainLoop();
    }
    RecordingScene* scene(const std::string& name, Color4F colour) {
        return RecordingScene::create(name, colour, &log);
    }
    std::array<std::uint8_t, 4> at(int x, int y) { return target().pixel(x, y); }
    // A touch down and up at a window point, through the view as the platform delivers it.
    void tap(float x, float y) {
        const int id = 7;
        view->handleTouchesBegin(1, &id, &x, &y);
        view->handleTouchesEnd(1, &id, &x, &y);
    }

    SGDirector* director = nullptr;
    std::unique_ptr<corvane::glfixture::FixtureView> view;
    double now = 100.0;
    Log log;
};

constexpr Color4F kRedF{1, 0, 0, 1};
constexpr Color4F kBlueF{0, 0, 1, 1};

}  // namespace sg2d::test
