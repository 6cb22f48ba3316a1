// Fixture of the control tests: a GL target with a director driven by a test clock, a fixture view of the
// target's size and a running scene; touches go in through the view, so the real dispatcher decides.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "SGDirector.h"
#include "SGEGLViewProtocol.h"
#include "SGInvocation.h"
#include "SGLayer.h"
#include "SGScene.h"
#include "SGSprite.h"
#include "director_harness.h"
#include "sprite_test_support.h"

namespace sg2d::extension::test {

// Records the events a control sends, as "name:event".
class EventLog : public SGObject {
public:
    EventLog(std::vector<std::string>* log, std::string name) : m_log(log), m_name(std::move(name)) {}
    void onEvent(SGObject* sender, ControlEvent event) {
        m_log->push_back(m_name + ":" + std::to_string(event));
        lastSender = sender;
        if (hook) hook(event);
    }
    std::function<void(ControlEvent)> hook;
    SGObject* lastSender = nullptr;

private:
    std::vector<std::string>* m_log;
    std::string m_name;
};

inline std::string joined(const std::vector<std::string>& items) {
    std::string out;
    for (const std::string& item : items) out += (out.empty() ? "" : ",") + item;
    return out;
}

class ControlTest : public sg2d::test::SpriteGLTest, public corvane::glfixture::DirectorHarness {
protected:
    std::pair<int, int> targetSize() const override { return {240, 160}; }
    void SetUp() override {
        SpriteGLTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        stopDirector();  // one made on the side by an earlier drawing test
        SGEGLViewProtocol::resetTouches();
        now = 100.0;
        startDirector(240, 160);
        if (HasFatalFailure()) return;
        scene = SGScene::create();
        director->runWithScene(scene);
        frame(0);
    }
    void TearDown() override {
        stopDirector();
        SGEGLViewProtocol::resetTouches();
        for (EventLog* t : targets) t->release();
        targets.clear();
        SpriteGLTest::TearDown();
    }
    using corvane::glfixture::DirectorHarness::frame;
    // Touch phases at a point in GL coordinates (y up), through the view as the platform hands them.
    void touch(void (SGEGLViewProtocol::*phase)(int, const int[], const float[], const float[]), float x, float y,
               int id = 1) {
        float ys = 160.f - y;
        (view.get()->*phase)(1, &id, &x, &ys);
    }
    void down(float x, float y) { touch(&SGEGLViewProtocol::handleTouchesBegin, x, y); }
    void move(float x, float y) { touch(&SGEGLViewProtocol::handleTouchesMove, x, y); }
    void up(float x, float y) { touch(&SGEGLViewProtocol::handleTouchesEnd, x, y); }
    void cancel(float x, float y) { touch(&SGEGLViewProtocol::handleTouchesCancel, x, y); }

    EventLog* target(const std::string& name) {
        // Controls do not keep their targets: the test does, until it ends.
        auto* t = new EventLog(&log, name);
        targets.push_back(t);
        return t;
    }
    // A plain sprite of one colour.
    SGSprite* block(int w, int h) {
        return SGSprite::createWithTexture(
            sg2d::test::makeTexture(w, h, [](int, int) { return sg2d::test::Pixel{200, 200, 200, 255}; }));
    }

    SGScene* scene = nullptr;
    std::vector<std::string> log;
    std::vector<EventLog*> targets;
};

}  // namespace sg2d::extension::test
