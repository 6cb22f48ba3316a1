// Shared helpers of the engine foundation tests: a director that is fresh for every test and driven by a
// test clock, a GL view stand-in, a recording action manager, and a recording target object.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "SGCoreInterfaces.h"
#include "SGDirector.h"
#include "SGEGLViewProtocol.h"
#include "SGNode.h"
#include "SGObject.h"
#include "SGScriptSupport.h"

namespace sg2d::test {

// An object whose update and timer selectors record their calls.
class Recorder : public SGObject {
public:
    Recorder(std::vector<std::string>* log, std::string name) : m_log(log), m_name(std::move(name)) {}

    void update(float dt) override {
        updates.push_back(dt);
        if (m_log != nullptr) m_log->push_back(m_name + ":update");
        if (onUpdate) onUpdate(dt);
    }
    void tick(float elapsed) {
        ticks.push_back(elapsed);
        if (m_log != nullptr) m_log->push_back(m_name + ":tick");
        if (onTick) onTick(elapsed);
    }
    void tock(float elapsed) {
        tocks.push_back(elapsed);
        if (m_log != nullptr) m_log->push_back(m_name + ":tock");
        if (onTock) onTock(elapsed);
    }

    std::vector<float> updates, ticks, tocks;
    std::function<void(float)> onUpdate, onTick, onTock;

private:
    std::vector<std::string>* m_log;
    std::string m_name;
};

// Records what the node tree asks of the action manager.
class FakeActionManager : public SGActionManagerProtocol {
public:
    struct Added {
        SGAction* action;
        SGNode* target;
        bool paused;
    };
    void addAction(SGAction* action, SGNode* target, bool paused) override { added.push_back({action, target, paused}); }
    void removeAllActionsFromTarget(SGObject* target) override { removedAllFrom.push_back(target); }
    void removeAllActions() override { removedEverything += 1; }
    void removeAction(SGAction* action) override { removed.push_back(action); }
    void removeActionByTag(int tag, SGObject*) override { removedTags.push_back(tag); }
    SGAction* getActionByTag(int, SGObject*) override { return nullptr; }
    unsigned int numberOfRunningActionsInTarget(SGObject*) override { return static_cast<unsigned int>(added.size()); }
    void pauseTarget(SGObject* target) override { paused.push_back(target); }
    void resumeTarget(SGObject* target) override { resumed.push_back(target); }
    void update(float dt) override { steps.push_back(dt); }

    std::vector<Added> added;
    std::vector<SGObject*> removedAllFrom, paused, resumed;
    std::vector<SGAction*> removed;
    std::vector<int> removedTags;
    std::vector<float> steps;
    int removedEverything = 0;
};

// A GL view with a fixed frame and design size that counts presentations; the viewport is recorded, not set.
class FakeView : public SGEGLViewProtocol {
public:
    FakeView(float width, float height) {
        SGEGLViewProtocol::setFrameSize(width, height);
        m_viewPortRect = SGRect(0, 0, width, height);
    }
    void end() override { ended += 1; }
    bool isOpenGLReady() override { return true; }
    void swapBuffers() override { swaps += 1; }
    void setIMEKeyboardState(bool) override {}
    void setViewPortInPoints(float x, float y, float w, float h) override { lastViewport = SGRect(x, y, w, h); }
    // Test access to the mapping from frame pixels to design points.
    void setViewport(const SGRect& viewport, float scaleX, float scaleY) {
        m_viewPortRect = viewport;
        m_scaleX = scaleX;
        m_scaleY = scaleY;
    }

    int swaps = 0;
    int ended = 0;
    SGRect lastViewport;
};

// A script engine that records the node events, scheduled calls and dropped handlers it receives.
class RecordingScriptEngine : public SGScriptEngineProtocol {
public:
    explicit RecordingScriptEngine(std::vector<std::string>* log) : m_log(log) {}
    SGScriptType getScriptType() override { return kSGScriptTypeHandlerOnly; }
    void removeScriptObjectByObject(SGObject*) override {}
    void removeScriptHandler(int handler) override { m_log->push_back("drop:" + std::to_string(handler)); }
    int executeString(const char*) override { return 0; }
    int executeScriptFile(const char*) override { return 0; }
    int executeGlobalFunction(const char*) override { return 0; }
    int executeNodeEvent(SGNode* node, int event) override {
        m_log->push_back("event:" + std::to_string(node->getTag()) + ":" + std::to_string(event));
        return 0;
    }
    int executeMenuItemEvent(SGMenuItem*) override { return 0; }
    int executeNotificationEvent(SGNotificationCenter*, const char*) override { return 0; }
    int executeCallFuncActionEvent(SGCallFunc*, SGObject*) override { return 0; }
    int executeSchedule(int handler, float, SGNode*) override {
        m_log->push_back("schedule:" + std::to_string(handler));
        return 0;
    }
    int executeLayerTouchesEvent(SGLayer*, int, SGSet*) override { return 0; }
    int executeLayerTouchEvent(SGLayer*, int, SGTouch*) override { return 0; }
    int executeLayerKeypadEvent(SGLayer*, int) override { return 0; }
    int executeAccelerometerEvent(SGLayer*, SGAcceleration*) override { return 0; }
    int executeEvent(int, const char*, SGObject*, const char*) override { return 0; }
    bool handleAssert(const char*) override { return false; }

private:
    std::vector<std::string>* m_log;
};

// Every test gets a new director with a controllable clock; its end is processed after the test.
class DirectorTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(SGDirector::hasSharedDirector()) << "a previous test left a director behind";
        director = SGDirector::sharedDirector();
        director->setClock([this](double* seconds) {
            *seconds = now;
            return clockWorks;
        });
    }
    void TearDown() override {
        if (!SGDirector::hasSharedDirector()) return;
        SGDirector::sharedDirector()->end();
        SGDirector::sharedDirector()->mainLoop();
        SGEGLViewProtocol::resetTouches();
    }
    // One frame of `dt` seconds through the director's main loop.
    void frame(double dt) {
        now += dt;
        director->mainLoop();
    }

    SGDirector* director = nullptr;
    double now = 1000.0;
    bool clockWorks = true;
};

}  // namespace sg2d::test
