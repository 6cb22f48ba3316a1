// Instant actions and call-backs.
#include <typeinfo>

#include "SGActionComposite.h"
#include "SGActionInstants.h"
#include "SGScriptSupport.h"
#include "actions_test_support.h"

namespace sg2d::test {
namespace {

// Fixture for the instant tests; it adds nothing to ActionsTest.
class InstantTest : public ActionsTest {};

// The object whose member functions the call-backs call.
class Owner : public SGNode {
public:
    // Created with new and given to autorelease; tests keep the owner alive by adding it to the
    // scene or retaining it.
    static Owner* make() {
        auto* owner = new Owner();
        owner->autorelease();
        return owner;
    }
    void plain() { calls.push_back("plain"); }
    void withNode(SGNode* node) { nodes.push_back(node); }
    void withData(SGNode* node, void* data) {
        nodes.push_back(node);
        datas.push_back(data);
    }
    void withObject(SGObject* object) { objects.push_back(object); }
    void stopOwnNode(SGNode* node) {
        node->stopAllActions();
        calls.push_back("stopped");
    }

    // Each callback appends here, so a test can compare the calls made and their arguments in
    // order.
    std::vector<std::string> calls;
    std::vector<SGNode*> nodes;
    std::vector<void*> datas;
    std::vector<SGObject*> objects;
};

TEST_F(InstantTest, CallFuncNHandsOverTheNodeThatRunsTheActionNotTheSelectorTarget) {
    Owner* owner = Owner::make();
    scene->addChild(owner);
    SGNode* label = child();
    int data = 0;
    // The label, not the owner, runs the sequence: CallFuncN and CallFuncND must pass the label,
    // CallFuncND also the data pointer, and CallFunc nothing.
    label->runAction(SGSequence::create(SGDelayTime::create(0.1f), SGCallFuncN::create(owner, callfuncN_selector(Owner::withNode)),
                                        SGCallFuncND::create(owner, callfuncND_selector(Owner::withData), &data),
                                        SGCallFunc::create(owner, callfunc_selector(Owner::plain)), nullptr));
    // The 0.1 s delay has not ended after a zero-length frame, so no callback may have run yet.
    frame(0);
    EXPECT_TRUE(owner->nodes.empty()) << "the call-backs ran before the delay was over";
    frame(0.1);
    // The label appears twice, once from CallFuncN and once from CallFuncND.
    EXPECT_EQ(owner->nodes, (std::vector<SGNode*>{label, label}));
    EXPECT_EQ(owner->datas, (std::vector<void*>{&data}));
    EXPECT_EQ(owner->calls, (std::vector<std::string>{"plain"}));
}

TEST_F(InstantTest, CallBackThatStopsItsOwnNodeIsSafe) {
    Owner* owner = Owner::make();
    scene->addChild(owner);
    SGNode* node = child();
    Log log;
    // The callback stops every action on the node that runs it, including itself and the probe
    // started next.
    node->runAction(SGCallFuncN::create(owner, callfuncN_selector(Owner::stopOwnNode)));
    node->runAction(ProbeInterval::create(&log, "after", 1));
    frame(0.1);
    EXPECT_EQ(owner->calls, (std::vector<std::string>{"stopped"}));
    // "after:start" comes from runAction; once the callback has removed the probe it must get no
    // step and no stop, and the node's element must be gone.
    EXPECT_EQ(log, (Log{"after:start"})) << "an action removed by the call-back was stepped or stopped";
    EXPECT_EQ(manager->targetCount(), 0u);
}

TEST_F(InstantTest, VisibilityActionsAndTheirReverses) {
    SGNode* node = child();
    // Hide reversed must be Show and Show reversed Hide; each is checked by type, then started on
    // the node and stepped once.
    SGFiniteTimeAction* showFromHide = SGHide::create()->reverse();
    SGFiniteTimeAction* hideFromShow = showFromHide->reverse();
    EXPECT_NE(dynamic_cast<SGShow*>(showFromHide), nullptr);
    EXPECT_NE(dynamic_cast<SGHide*>(hideFromShow), nullptr);
    hideFromShow->startWithTarget(node);
    hideFromShow->step(0);
    EXPECT_FALSE(node->isVisible());
    showFromHide->startWithTarget(node);
    showFromHide->step(0);
    EXPECT_TRUE(node->isVisible());
    auto* toggle = SGToggleVisibility::create();
    toggle->startWithTarget(node);
    // Each step of a toggle flips visibility: this step hides the node, and the later step of the
    // same toggle shows it again.
    toggle->step(0);
    EXPECT_FALSE(node->isVisible());
    toggle->reverse()->startWithTarget(node);
    toggle->step(0);
    EXPECT_TRUE(node->isVisible());
    auto* place = SGPlace::create(SGPoint(3, 4));
    // The reversed place is only started, never stepped, so it does not move the node.
    place->reverse()->startWithTarget(node);
    // runAction alone leaves the position alone; the place takes effect only when the manager's
    // pass steps it.
    node->runAction(place);
    EXPECT_FLOAT_EQ(node->getPositionX(), 0) << "placed before the manager's pass";
    frame(0);
    EXPECT_FLOAT_EQ(node->getPositionY(), 4);
}

TEST_F(InstantTest, RemoveSelfRemovesTheNodeAndItsActionsWithoutStoppingThem) {
    Log log;
    SGNode* node = child();
    // RemoveSelf(true) removes the node with cleanup while its own sequence is being stepped.
    node->runAction(SGSequence::create(SGRemoveSelf::create(true), ProbeInstant::create(&log, "same update"),
                                       ProbeInterval::create(&log, "later", 1), nullptr));
    node->runAction(ProbeInterval::create(&log, "sibling", 1));
    EXPECT_EQ(scene->getChildrenCount(), 1u);
    frame(0.1);
    EXPECT_EQ(scene->getChildrenCount(), 0u);
    // The instant after RemoveSelf still runs within the same step, but the sibling gets neither a
    // step nor a stop, and "later" never starts.
    EXPECT_EQ(log, (Log{"sibling:start", "same update:start", "same update:0"}))
        << "the sibling was stepped or stopped after the removal, or the sequence stopped";
    // A second frame shows nothing was left behind: no target in the manager and no new log line.
    frame(0.1);
    EXPECT_EQ(manager->targetCount(), 0u);
    EXPECT_EQ(log.size(), 3u);
}

TEST_F(InstantTest, CopiedCallFuncORetainsItsObjectOnceMore) {
    Owner* owner = Owner::make();
    // Retained so the owner outlives the frame run near the end.
    owner->retain();
    auto* object = new SGNode();  // not autoreleased: its count is only ours and the actions'
    const unsigned int base = object->retainCount();
    // The action takes a reference on the object it passes on, one above base.
    auto* action = SGCallFuncO::create(owner, callfuncO_selector(Owner::withObject), object);
    action->retain();
    EXPECT_EQ(object->retainCount(), base + 1);
    // The copy takes its own reference, bringing the count to base + 2, and keeps the same object
    // and callback target.
    auto* copy = static_cast<SGCallFuncO*>(action->copy());
    EXPECT_EQ(object->retainCount(), base + 2);
    EXPECT_EQ(copy->getObject(), object);
    EXPECT_EQ(copy->getTargetCallback(), owner);
    // Started on the object and stepped once, the copy calls withObject with that object.
    copy->startWithTarget(object);
    copy->step(0);
    EXPECT_EQ(owner->objects, (std::vector<SGObject*>{object}));
    copy->release();
    action->release();
    // Once both actions are released and a frame has passed, the count is back to base: each
    // action dropped exactly the reference it took.
    frame(0);
    EXPECT_EQ(object->retainCount(), base);
    object->release();
    owner->release();
}

// All three callback subclasses must report the same class type hash, kExpected.
TEST_F(InstantTest, CallBackFamilySharesTheHashOfTheBaseTypeName) {
    EXPECT_STREQ(typeid(SGCallFunc).name(), "N4sg2d10SGCallFuncE");
    // Computed apart from the engine with the published rule (FNV prime, upper-cased bytes).
    constexpr unsigned int kExpected = 1181816830u;
    Owner* owner = Owner::make();
    // Null selectors are enough here, because only getClassTypeInfo is called and never the
    // callback.
    EXPECT_EQ(SGCallFuncN::create(owner, nullptr)->getClassTypeInfo(), kExpected);
    EXPECT_EQ(SGCallFuncND::create(owner, nullptr, nullptr)->getClassTypeInfo(), kExpected);
    TypeInfo* info = SGCallFuncO::create(owner, nullptr, nullptr);
    EXPECT_EQ(info->getClassTypeInfo(), kExpected);
}

// Script engine that records handler removal, reallocation and callback calls in the log; every
// other hook does nothing.
class CallbackScriptEngine : public SGScriptEngineProtocol {
public:
    explicit CallbackScriptEngine(Log* log) : m_log(log) {}
    SGScriptType getScriptType() override { return kSGScriptTypeHandlerOnly; }
    void removeScriptObjectByObject(SGObject*) override {}
    void removeScriptHandler(int handler) override { m_log->push_back("remove " + std::to_string(handler)); }
    int reallocateScriptHandler(int handler) override {
        m_log->push_back("reallocate " + std::to_string(handler));
        // Returning handler + 100 lets the log tell a copy's handler apart from the original's.
        return handler + 100;
    }
    int executeString(const char*) override { return 0; }
    int executeScriptFile(const char*) override { return 0; }
    int executeGlobalFunction(const char*) override { return 0; }
    int executeNodeEvent(SGNode*, int) override { return 0; }
    int executeMenuItemEvent(SGMenuItem*) override { return 0; }
    int executeNotificationEvent(SGNotificationCenter*, const char*) override { return 0; }
    int executeCallFuncActionEvent(SGCallFunc* action, SGObject* node) override {
        // " with node" is added only for a non-null node, so the log shows which call had a
        // target.
        m_log->push_back("call " + std::to_string(action->getScriptHandler()) + (node ? " with node" : ""));
        return 0;
    }
    int executeSchedule(int, float, SGNode*) override { return 0; }
    int executeLayerTouchesEvent(SGLayer*, int, SGSet*) override { return 0; }
    int executeLayerTouchEvent(SGLayer*, int, SGTouch*) override { return 0; }
    int executeLayerKeypadEvent(SGLayer*, int) override { return 0; }
    int executeAccelerometerEvent(SGLayer*, SGAcceleration*) override { return 0; }
    int executeEvent(int, const char*, SGObject*, const char*) override { return 0; }
    bool handleAssert(const char*) override { return false; }

private:
    Log* m_log;
};

TEST_F(InstantTest, ScriptHandlersReachTheInstalledEngineAndDoNothingWithoutOne) {
    SGNode* node = child();
    // Handler 4 runs with no engine installed; it must still complete and leave the node.
    auto* silent = SGCallFuncN::createWithScriptHandler(4);
    node->runAction(silent);
    frame(0);  // no engine: performed without effect
    EXPECT_EQ(node->numberOfRunningActions(), 0u);

    Log log;
    SGScriptEngineManager::sharedManager()->setScriptEngine(new CallbackScriptEngine(&log));
    auto* action = SGCallFuncN::createWithScriptHandler(5);
    // Copying reallocates the handler through the engine, which gives the copy handler 105.
    auto* copy = static_cast<SGCallFuncN*>(action->copy());
    node->runAction(action);
    frame(0);
    // The copy is started with a null target, so its call logs no node.
    copy->startWithTarget(nullptr);
    copy->step(0);
    copy->release();
    // Expected order: the copy reallocates, the run calls 5 with the node, the finished original
    // removes 5, then the copy calls 105 and its release removes 105.
    EXPECT_EQ(log, (Log{"reallocate 5", "call 5 with node", "remove 5", "call 105", "remove 105"}));
    // Removes the engine so later tests run without one.
    SGScriptEngineManager::sharedManager()->removeScriptEngine();
}

}  // namespace
}  // namespace sg2d::test
