// Shared helpers of the action tests: a fresh director per test, driven by a test clock, with a running scene;
// and probe actions that record what their owners ask of them.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "SGAction.h"
#include "SGActionManager.h"
#include "SGDirector.h"
#include "SGEGLViewProtocol.h"
#include "SGNode.h"
#include "SGScene.h"

namespace sg2d::test {

inline std::string fmt(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
    return text;
}

using Log = std::vector<std::string>;

// An interval action that records start, update(t) and stop as "name:start", "name:t", "name:stop".
class ProbeInterval : public SGActionInterval {
public:
    static ProbeInterval* create(Log* log, std::string name, float duration) {
        auto* probe = new ProbeInterval();
        probe->initWithDuration(duration);
        probe->m_log = log;
        probe->m_name = std::move(name);
        probe->autorelease();
        return probe;
    }
    void startWithTarget(SGNode* target) override {
        SGActionInterval::startWithTarget(target);
        m_log->push_back(m_name + ":start");
    }
    void update(float t) override {
        m_log->push_back(m_name + ":" + fmt(t));
        if (onUpdate) onUpdate(this, t);
    }
    void stop() override {
        m_log->push_back(m_name + ":stop");
        SGActionInterval::stop();
    }
    SGObject* copyWithZone(SGZone* zone) override {
        SGCopyInto<ProbeInterval> copy(zone);
        SGActionInterval::copyWithZone(copy.zone());
        copy.object()->m_log = m_log;
        copy.object()->m_name = m_name + "'";
        return copy.object();
    }
    SGFiniteTimeAction* reverse() override { return create(m_log, m_name + "~", m_duration); }

    std::function<void(ProbeInterval*, float)> onUpdate;

private:
    Log* m_log = nullptr;
    std::string m_name;
};

// An instant action that records the same way; its update is the instant's work.
class ProbeInstant : public SGActionInstant {
public:
    static ProbeInstant* create(Log* log, std::string name) {
        auto* probe = new ProbeInstant();
        probe->m_log = log;
        probe->m_name = std::move(name);
        probe->autorelease();
        return probe;
    }
    void startWithTarget(SGNode* target) override {
        SGActionInstant::startWithTarget(target);
        m_log->push_back(m_name + ":start");
    }
    void update(float t) override {
        m_log->push_back(m_name + ":" + fmt(t));
        performed += 1;
    }
    void stop() override {
        m_log->push_back(m_name + ":stop");
        SGActionInstant::stop();
    }
    SGObject* copyWithZone(SGZone* zone) override {
        SGCopyInto<ProbeInstant> copy(zone);
        SGActionInstant::copyWithZone(copy.zone());
        copy.object()->m_log = m_log;
        copy.object()->m_name = m_name;
        return copy.object();
    }

    int performed = 0;

private:
    Log* m_log = nullptr;
    std::string m_name;
};

// An interval action that keeps every time it is handed.
class ValueProbe : public SGActionInterval {
public:
    static ValueProbe* create(float duration = 1.f) {
        auto* probe = new ValueProbe();
        probe->initWithDuration(duration);
        probe->autorelease();
        return probe;
    }
    void update(float t) override { seen.push_back(t); }
    SGObject* copyWithZone(SGZone* zone) override {
        SGCopyInto<ValueProbe> copy(zone);
        SGActionInterval::copyWithZone(copy.zone());
        return copy.object();
    }
    SGFiniteTimeAction* reverse() override {
        ValueProbe* r = create(m_duration);
        r->reversed = this;
        return r;
    }
    float last() const { return seen.empty() ? -12345.f : seen.back(); }

    std::vector<float> seen;
    ValueProbe* reversed = nullptr;  // the probe this one is the reverse of
};

// Every test gets a new director with the installed action manager, a test clock and a running scene.
class ActionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(SGDirector::hasSharedDirector()) << "a previous test left a director behind";
        director = SGDirector::sharedDirector();
        director->setClock([this](double* seconds) {
            *seconds = now;
            return true;
        });
        manager = dynamic_cast<SGActionManager*>(director->getActionManager());
        ASSERT_NE(manager, nullptr) << "the director has no action manager: registration missing";
        scene = SGScene::create();
        director->runWithScene(scene);
        frame(0);
        ASSERT_TRUE(scene->isRunning());
    }
    void TearDown() override {
        if (!SGDirector::hasSharedDirector()) return;
        SGDirector::sharedDirector()->end();
        SGDirector::sharedDirector()->mainLoop();
    }
    // One frame of `dt` seconds through the director's main loop.
    void frame(double dt) {
        now += dt;
        director->mainLoop();
    }
    // A node added to the running scene.
    SGNode* child() {
        SGNode* node = SGNode::create();
        scene->addChild(node);
        return node;
    }

    SGDirector* director = nullptr;
    SGActionManager* manager = nullptr;
    SGScene* scene = nullptr;
    double now = 1000.0;
};

}  // namespace sg2d::test
