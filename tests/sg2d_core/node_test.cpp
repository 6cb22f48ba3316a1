/*
 * Tests SGNode inside a director fixture. The areas covered are the node-to-parent transform and
 * its cache, coordinate conversions, visit order, lifecycle ordering when the tree changes from
 * inside its own callbacks, the scheduler and action-manager hand-offs, colour cascading, the
 * camera, grids, components, script events, and destruction. TraceNode logs its lifecycle and draw
 * calls to the fixture's log, and its afterEnter and beforeExit hooks let a test change the tree
 * while a walk is in progress. The PoisonedWhenDeleted tests run inside EXPECT_EXIT, so a use of
 * released memory crashes a child process and fails the exit-code check.
 */
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "SGArray.h"
#include "SGCamera.h"
#include "SGComponent.h"
#include "SGNode.h"
#include "SGScheduler.h"
#include "SGScriptSupport.h"
#include "core_test_support.h"

namespace sg2d::test {
namespace {

// A node that records its lifecycle calls and draws, with hooks to change the tree from inside them.
class TraceNode : public SGNode {
public:
    // The node is autoreleased, so it survives only while a parent or an explicit retain holds it
    // once the pool drains.
    static TraceNode* make(std::vector<std::string>* log, const std::string& name) {
        auto* node = new TraceNode();
        node->m_log = log;
        node->m_name = name;
        node->autorelease();
        return node;
    }
    void onEnter() override {
        record("enter");
        SGNode::onEnter();
        // The hook runs after the base onEnter, when the node is already running and its children
        // have been entered.
        if (afterEnter) afterEnter();
    }
    void onEnterTransitionDidFinish() override {
        record("enterDone");
        SGNode::onEnterTransitionDidFinish();
    }
    void onExitTransitionDidStart() override {
        record("exitStart");
        SGNode::onExitTransitionDidStart();
    }
    void onExit() override {
        record("exit");
        // The hook runs before the base onExit, while the node and its children are still running.
        if (beforeExit) beforeExit();
        SGNode::onExit();
    }
    void cleanup() override {
        record("cleanup");
        SGNode::cleanup();
    }
    void draw() override { record("draw"); }
    // A plain member so that schedule_selector can name it for the scheduler tests.
    void tick(float) { record("tick"); }

    std::function<void()> afterEnter, beforeExit;

private:
    void record(const char* what) {
        // Stays silent when no log was set.
        if (m_log != nullptr) m_log->push_back(m_name + ":" + what);
    }
    std::vector<std::string>* m_log = nullptr;
    std::string m_name;
};

class NodeTest : public DirectorTest {
protected:
    TraceNode* traced(const std::string& name) { return TraceNode::make(&log, name); }
    TraceNode* tracedChild(SGNode* parent, const std::string& name) {
        TraceNode* node = traced(name);
        parent->addChild(node);
        return node;
    }

    std::vector<std::string> log;
};

// The translation terms get a looser tolerance than the matrix terms.
void expectTransform(const SGAffineTransform& t, const std::array<float, 6>& e, const char* name) {
    EXPECT_NEAR(t.a, e[0], 1e-5) << name;
    EXPECT_NEAR(t.b, e[1], 1e-5) << name;
    EXPECT_NEAR(t.c, e[2], 1e-5) << name;
    EXPECT_NEAR(t.d, e[3], 1e-5) << name;
    EXPECT_NEAR(t.tx, e[4], 1e-4) << name;
    EXPECT_NEAR(t.ty, e[5], 1e-4) << name;
}

struct TransformCase {
    const char* name;
    SGPoint position;
    SGPoint anchor;
    SGSize size;
    float rotation;
    float scale;
    float skewX;
    bool ignoreAnchor;
    std::array<float, 6> expected;
};

// With the anchor at the centre of a 40 by 20 box, the anchor in points is (20, 10), so tx = 100 -
// 20 = 80 and ty = 50 - 10 = 40. With scale 2, tx = 10 - 2 * 10 = -10. Rotating by 90 maps (x, y)
// to (y, -x), so -anchor (-10, -5) becomes (-5, 10). A skew x of 45 adds y to x, so (-10, -5)
// becomes (-15, -5).
TEST_F(NodeTest, NodeToParentTransformTable) {
    const TransformCase cases[] = {
        {"anchor centre", {100, 50}, {0.5f, 0.5f}, {40, 20}, 0, 1, 0, false, {1, 0, 0, 1, 80, 40}},
        {"ignore anchor", {100, 50}, {0.5f, 0.5f}, {40, 20}, 0, 1, 0, true, {1, 0, 0, 1, 100, 50}},
        {"rotation 90 clockwise", {0, 0}, {0, 0}, {0, 0}, 90, 1, 0, false, {0, -1, 1, 0, 0, 0}},
        {"scale 2 about the anchor", {10, 10}, {0.5f, 0.5f}, {20, 10}, 0, 2, 0, false, {2, 0, 0, 2, -10, 0}},
        {"rotation 90 about the anchor", {0, 0}, {0.5f, 0.5f}, {20, 10}, 90, 1, 0, false, {0, -1, 1, 0, -5, 10}},
        {"skew x 45", {0, 0}, {0, 0}, {20, 10}, 0, 1, 45, false, {1, 0, 1, 1, 0, 0}},
        {"skew x 45 with anchor", {0, 0}, {0.5f, 0.5f}, {20, 10}, 0, 1, 45, false, {1, 0, 1, 1, -15, -5}},
    };
    for (const auto& c : cases) {
        SGNode* node = SGNode::create();
        node->setContentSize(c.size);
        node->setAnchorPoint(c.anchor);
        node->setPosition(c.position);
        node->setRotation(c.rotation);
        node->setScale(c.scale);
        node->setSkewX(c.skewX);
        node->setIgnoreAnchorPointForPosition(c.ignoreAnchor);
        expectTransform(node->getNodeToParentTransform(), c.expected, c.name);
        // The inverse undoes it.
        const SGPoint p(3, 7);
        const SGPoint back = sgPointApplyAffineTransform(sgPointApplyAffineTransform(p, node->getNodeToParentTransform()),
                                                         node->getParentToNodeTransform());
        EXPECT_NEAR(back.x, 3, 1e-3) << c.name;
        EXPECT_NEAR(back.y, 7, 1e-3) << c.name;
    }
}

TEST_F(NodeTest, CachedTransformIsRecomputedOnlyAfterAChange) {
    SGNode* node = SGNode::create();
    node->setContentSize(SGSize(40, 20));
    node->setPosition(SGPoint(100, 50));
    node->setAnchorPoint(SGPoint(0.5f, 0.5f));
    node->getNodeToParentTransform();
    node->getParentToNodeTransform();
    ASSERT_FALSE(node->isTransformDirty());
    // These setters repeat values the node already has, or touch fields outside the transform, so
    // the cache stays valid.
    node->setAnchorPoint(SGPoint(0.5f, 0.5f));
    node->setContentSize(SGSize(40, 20));
    node->setVertexZ(3);
    node->setVisible(false);
    node->setTag(9);
    EXPECT_FALSE(node->isTransformDirty()) << "equal anchor/size and plain fields leave the cache";
    EXPECT_FALSE(node->isInverseDirty());
    node->setPositionX(10);
    EXPECT_TRUE(node->isTransformDirty());
    EXPECT_TRUE(node->isInverseDirty());
    // Anchor (20, 10) in points against position (10, 50) gives tx -10 and ty 40.
    expectTransform(node->getNodeToParentTransform(), {1, 0, 0, 1, -10, 40}, "after move");
    // The additional transform applies after the node's own; the cached inverse follows it.
    node->getParentToNodeTransform();
    node->setAdditionalTransform(sgAffineTransformMake(1, 0, 0, 1, 5, 6));
    EXPECT_TRUE(node->isTransformDirty());
    EXPECT_TRUE(node->isInverseDirty());
    // The translation (5, 6) is added after the node's own (-10, 40), giving (-5, 46).
    expectTransform(node->getNodeToParentTransform(), {1, 0, 0, 1, -5, 46}, "additional");
    expectTransform(node->getParentToNodeTransform(), {1, 0, 0, 1, 5, -46}, "inverse with additional");
    // It stays in force when the node's own transform changes later.
    node->setAdditionalTransform(sgAffineTransformMake(2, 0, 0, 2, 0, 0));
    node->setPositionX(30);
    // The new additional transform replaces the old one, since (5, 6) no longer appears: own (30 -
    // 20, 40) doubled gives (20, 80), and the inverse halves and negates it.
    expectTransform(node->getNodeToParentTransform(), {2, 0, 0, 2, 20, 80}, "additional after a move");
    expectTransform(node->getParentToNodeTransform(), {0.5f, 0, 0, 0.5f, -10, -40}, "inverse after a move");
}

TEST_F(NodeTest, CoordinateConversionsThroughTheTree) {
    SGNode* parent = SGNode::create();
    SGNode* child = SGNode::create();
    parent->setPosition(SGPoint(100, 50));
    parent->setScale(2);
    child->setPosition(SGPoint(10, 10));
    child->setContentSize(SGSize(8, 4));
    child->setAnchorPoint(SGPoint(0.5f, 0.5f));
    parent->addChild(child);

    // Child origin: parent position + 2 * (child position - anchor in points).
    const SGPoint world = child->convertToWorldSpace(SGPoint(0, 0));
    // The anchor in points is (4, 2), half of the 8 by 4 size, and the parent's scale of 2 doubles
    // the child's offset.
    EXPECT_NEAR(world.x, 100 + 2 * (10 - 4), 1e-4);
    EXPECT_NEAR(world.y, 50 + 2 * (10 - 2), 1e-4);
    // Measured from the anchor, the origin maps to the parent position plus 2 * (10, 10), giving
    // (120, 70).
    const SGPoint worldAR = child->convertToWorldSpaceAR(SGPoint(0, 0));
    EXPECT_NEAR(worldAR.x, 120, 1e-4);
    EXPECT_NEAR(worldAR.y, 70, 1e-4);
    const SGPoint local = child->convertToNodeSpace(SGPoint(120, 70));
    EXPECT_NEAR(local.x, 4, 1e-4);
    EXPECT_NEAR(local.y, 2, 1e-4);
    const SGPoint localAR = child->convertToNodeSpaceAR(SGPoint(120, 70));
    EXPECT_NEAR(localAR.x, 0, 1e-4);
    EXPECT_NEAR(localAR.y, 0, 1e-4);
    // The bounding box is in the parent's space, so the parent's scale does not apply: x = 10 - 4
    // = 6, and the width stays 8.
    const SGRect box = child->getBoundingBox();
    EXPECT_NEAR(box.origin.x, 6, 1e-4);
    EXPECT_NEAR(box.size.width, 8, 1e-4);
}

TEST_F(NodeTest, VisitDrawsNegativeZThenSelfThenTheRestWithEqualZInArrivalOrder) {
    TraceNode* root = traced("root");
    root->addChildWithZOrder(traced("z1"), 1);
    root->addChildWithZOrder(traced("m1"), -1);
    root->addChildWithZOrder(traced("z0a"), 0);
    root->addChildWithZOrder(traced("z0b"), 0);
    root->visit();
    // The child with z -1 draws before root; the two children with z 0 keep the order in which
    // they were added.
    EXPECT_EQ(log, (std::vector<std::string>{"m1:draw", "root:draw", "z0a:draw", "z0b:draw", "z1:draw"}));
}

TEST_F(NodeTest, SetZOrderReordersAtTheNextVisitButStoreZOrderDoesNot) {
    TraceNode* root = traced("root");
    TraceNode* a = tracedChild(root, "a");
    tracedChild(root, "b");
    tracedChild(root, "c");
    root->visit();
    // storeZOrder only changes the stored value, so a still draws first among the children even
    // with z 5.
    a->storeZOrder(5);
    log.clear();
    root->visit();
    EXPECT_EQ(log, (std::vector<std::string>{"root:draw", "a:draw", "b:draw", "c:draw"}));
    // Same z as the others again, through the parent: a now arrived last and goes after b and c.
    a->setZOrder(0);
    log.clear();
    root->visit();
    EXPECT_EQ(log, (std::vector<std::string>{"root:draw", "b:draw", "c:draw", "a:draw"}));
}

TEST_F(NodeTest, InvisibleNodeHidesItsWholeSubtree) {
    TraceNode* root = traced("root");
    TraceNode* hidden = traced("hidden");
    TraceNode* inner = traced("inner");
    hidden->addChild(inner);
    root->addChild(hidden);
    hidden->setVisible(false);
    root->visit();
    EXPECT_EQ(log, std::vector<std::string>{"root:draw"});
}

TEST_F(NodeTest, ChildByTagIsTheFirstInChildrenOrder) {
    SGNode* root = SGNode::create();
    SGNode* later = SGNode::create();
    SGNode* earlier = SGNode::create();
    root->addChildWithZOrderAndTag(later, 2, 7);
    root->addChildWithZOrderAndTag(earlier, 1, 7);
    // Sorting by z puts earlier (z 1) ahead of later (z 2), and the tag lookup returns the first
    // match in that order.
    root->sortAllChildren();
    EXPECT_EQ(root->getChildByTag(7), earlier);
    EXPECT_EQ(root->getChildByTag(8), nullptr);
    // Removing an absent tag does nothing.
    root->removeChildByTag(8);
    EXPECT_EQ(root->getChildrenCount(), 2u);
}

TEST_F(NodeTest, AddingToARunningNodeEntersTheChildAtOnce) {
    TraceNode* root = traced("root");
    tracedChild(root, "early");
    EXPECT_TRUE(log.empty()) << "not running: nothing is entered";
    root->onEnter();
    root->onEnterTransitionDidFinish();
    // Entering runs parent before child, and the whole subtree enters before any enterDone call.
    EXPECT_EQ(log, (std::vector<std::string>{"root:enter", "early:enter", "root:enterDone", "early:enterDone"}));
    log.clear();
    tracedChild(root, "late");
    EXPECT_EQ(log, (std::vector<std::string>{"late:enter", "late:enterDone"}));
}

TEST_F(NodeTest, ExitAndCleanupOrderOnRemoval) {
    TraceNode* root = traced("root");
    TraceNode* child = traced("child");
    tracedChild(child, "grandchild");
    root->addChild(child);
    root->onEnter();
    log.clear();
    root->removeChild(child);
    // Each phase covers the whole subtree, parent first, before the next phase starts: exitStart,
    // then exit, then cleanup.
    EXPECT_EQ(log, (std::vector<std::string>{"child:exitStart", "grandchild:exitStart", "child:exit", "grandchild:exit",
                                             "child:cleanup", "grandchild:cleanup"}));
    EXPECT_EQ(root->getChildrenCount(), 0u);
}

TEST_F(NodeTest, ChildAddedFromInsideOnEnterIsEnteredOnce) {
    TraceNode* root = traced("root");
    TraceNode* a = tracedChild(root, "a");
    // root is already running when the hook fires, so addChild enters the new node itself, and the
    // walk must not enter it a second time.
    a->afterEnter = [&] { tracedChild(root, "added"); };
    root->onEnter();
    EXPECT_EQ(std::count(log.begin(), log.end(), "added:enter"), 1);
    EXPECT_EQ(root->getChildrenCount(), 2u);
}

TEST_F(NodeTest, SiblingRemovedFromInsideOnEnterDoesNotMakeTheWalkSkipAnother) {
    TraceNode* root = traced("root");
    TraceNode* a = tracedChild(root, "a");
    TraceNode* b = tracedChild(root, "b");
    TraceNode* c = tracedChild(root, "c");
    a->afterEnter = [&] { a->removeFromParent(); };  // a leaves during its own onEnter
    root->onEnter();
    EXPECT_TRUE(b->isRunning());
    EXPECT_TRUE(c->isRunning()) << "no sibling may be skipped when the array shifts";
    EXPECT_FALSE(a->isRunning());
}

TEST_F(NodeTest, SiblingRemovedFromInsideOnExitStillExits) {
    TraceNode* root = traced("root");
    TraceNode* a = tracedChild(root, "a");
    TraceNode* b = tracedChild(root, "b");
    root->onEnter();
    // b is retained so it outlives its removal for the checks that follow, and released at the
    // end.
    b->retain();
    a->beforeExit = [&] { b->removeFromParentWithCleanup(false); };
    root->onExit();
    EXPECT_FALSE(b->isRunning()) << "a detached sibling must not be left running";
    EXPECT_EQ(b->getParent(), nullptr);
    b->release();
}

TEST_F(NodeTest, RemoveAllChildrenKeepsAChildAddedByACallback) {
    TraceNode* root = traced("root");
    TraceNode* a = tracedChild(root, "a");
    TraceNode* b = tracedChild(root, "b");
    TraceNode* added = traced("added");
    root->onEnter();
    // The callback runs during the removal; the node it adds is kept, attached and running, while
    // a and b are detached.
    a->beforeExit = [&] { root->addChild(added); };
    root->removeAllChildren();
    ASSERT_EQ(root->getChildrenCount(), 1u);
    EXPECT_EQ(root->getChildren()->objectAtIndex(0), added);
    EXPECT_EQ(added->getParent(), root);
    EXPECT_TRUE(added->isRunning());
    EXPECT_EQ(a->getParent(), nullptr);
    EXPECT_EQ(b->getParent(), nullptr);
}

TEST_F(NodeTest, RemovedWithoutCleanupKeepsTimersPausedUntilReadded) {
    TraceNode* root = traced("root");
    TraceNode* child = traced("child");
    child->retain();
    root->addChild(child);
    root->onEnter();
    child->schedule(schedule_selector(TraceNode::tick));
    SGScheduler* scheduler = director->getScheduler();
    EXPECT_FALSE(scheduler->isTargetPaused(child));
    // Without cleanup the timer stays scheduled but paused, and re-adding the child to a running
    // parent resumes it.
    root->removeChildWithCleanup(child, false);
    EXPECT_TRUE(scheduler->isScheduled(schedule_selector(TraceNode::tick), child));
    EXPECT_TRUE(scheduler->isTargetPaused(child));
    root->addChild(child);
    EXPECT_FALSE(scheduler->isTargetPaused(child));
    root->removeChild(child);  // with cleanup: the timer goes
    EXPECT_FALSE(scheduler->isScheduled(schedule_selector(TraceNode::tick), child));
    child->release();
}

TEST_F(NodeTest, SchedulingFollowsTheRunningState) {
    SGNode* node = SGNode::create();
    node->scheduleUpdateWithPriority(3);
    node->scheduleOnce(schedule_selector(TraceNode::tick), 1.f);
    SGScheduler* scheduler = director->getScheduler();
    // Scheduling on a node that is not running creates paused entries.
    EXPECT_TRUE(scheduler->isTargetPaused(node)) << "not running: scheduled paused";
    node->onEnter();
    EXPECT_FALSE(scheduler->isTargetPaused(node));
    node->unschedule(nullptr);
    node->unscheduleUpdate();
    EXPECT_FALSE(scheduler->hasUpdateEntry(node));
    node->cleanup();
    // Cleanup leaves no timers for the node.
    EXPECT_EQ(scheduler->timerCount(node), 0u);
}

TEST_F(NodeTest, ActionHelpersGoThroughTheActionManager) {
    // Replaces the node's action manager so each call the node makes is recorded; it is detached
    // before being released.
    auto* manager = new FakeActionManager();
    SGNode* node = SGNode::create();
    node->setActionManager(manager);
    auto* action = reinterpret_cast<SGAction*>(0x1000);  // the fake manager never touches it
    EXPECT_EQ(node->runAction(action), action);
    ASSERT_EQ(manager->added.size(), 1u);
    EXPECT_TRUE(manager->added[0].paused) << "a node that is not running starts its actions paused";
    node->onEnter();
    node->runAction(action);
    EXPECT_FALSE(manager->added[1].paused);
    // Entering resumes the node's actions in the manager.
    EXPECT_EQ(manager->resumed, std::vector<SGObject*>{node});
    node->stopActionByTag(4);
    EXPECT_EQ(manager->removedTags, std::vector<int>{4});
    node->onExit();
    EXPECT_EQ(manager->paused, std::vector<SGObject*>{node});
    node->cleanup();
    EXPECT_EQ(manager->removedAllFrom, std::vector<SGObject*>{node});
    node->setActionManager(nullptr);
    manager->release();
}

TEST_F(NodeTest, NodeRGBACascadesOpacityAndColour) {
    SGNodeRGBA* parent = SGNodeRGBA::create();
    SGNodeRGBA* child = SGNodeRGBA::create();
    parent->addChild(child);
    parent->setCascadeOpacityEnabled(true);
    child->setCascadeOpacityEnabled(true);
    child->setOpacity(128);
    parent->setOpacity(128);
    // With cascading, 128 * 128 / 255 = 64.25, shown as 64, while the node's own opacity stays
    // 128.
    EXPECT_EQ(child->getDisplayedOpacity(), 64);
    EXPECT_EQ(child->getOpacity(), 128);
    parent->setCascadeColorEnabled(true);
    child->setCascadeColorEnabled(true);
    child->setColor(Color3B(255, 100, 10));
    parent->setColor(Color3B(128, 128, 255));
    // Each channel is multiplied and divided by 255: 255 * 128 / 255 = 128, 100 * 128 / 255 =
    // 50.2, giving 50, and 10 * 255 / 255 = 10.
    EXPECT_EQ(child->getDisplayedColor(), Color3B(128, 50, 10));
    // Without cascading on the parent, a child's own change uses white as the parent's colour.
    parent->setCascadeColorEnabled(false);
    child->setColor(Color3B(255, 100, 10));
    EXPECT_EQ(child->getDisplayedColor(), Color3B(255, 100, 10));
}

TEST_F(NodeTest, CameraRebuildsItsMatrixOnlyAfterASetter) {
    SGNode* node = SGNode::create();
    SGCamera* camera = node->getCamera();
    // The camera is created once and the same object is returned on later calls.
    EXPECT_EQ(camera, node->getCamera());
    EXPECT_FALSE(camera->isDirty());
    camera->setEye(0, 0, 5);
    EXPECT_TRUE(camera->isDirty());
    sgmGLMatrixMode(SGM_GL_MODELVIEW);
    sgmGLPushMatrix();
    sgmGLLoadIdentity();
    camera->applyLookAt();
    // applyLookAt clears the dirty flag; the matrix it pushes is compared with one built directly
    // from the same eye, centre and up.
    EXPECT_FALSE(camera->isDirty());
    sgmMat4 expected;
    sgmVec3 eye{0, 0, 5}, centre{0, 0, 0}, up{0, 1, 0};
    sgmMat4LookAt(&expected, &eye, &centre, &up);
    sgmMat4 top;
    sgmGLGetMatrix(SGM_GL_MODELVIEW, &top);
    EXPECT_TRUE(sgmMat4AreEqual(&top, &expected));
    // Element 14 is the translation z of the look-at matrix that the camera keeps.
    EXPECT_FLOAT_EQ(camera->getLookAtMatrix().mat[14], expected.mat[14]);
    sgmGLPopMatrix();
    camera->restore();
    EXPECT_FALSE(camera->isDirty());
    // Restoring resets the look-at matrix to identity without marking the camera dirty.
    EXPECT_TRUE(sgmMat4IsIdentity(&camera->getLookAtMatrix()));
    EXPECT_EQ(camera->description(), "<SGCamera | center = (0.00,0.00,0.00)>");
}

// A grid effect that records when the node brackets its drawing with it.
class RecordingGrid : public SGGridProtocol {
public:
    explicit RecordingGrid(std::vector<std::string>* log) : m_log(log) {}
    // Reads the public flag, so a test can switch the grid off between visits.
    bool isActive() const override { return active; }
    void beforeDraw() override { m_log->push_back("grid:before"); }
    void afterDraw(SGNode* target) override { m_log->push_back(std::string("grid:after:") + (target ? "node" : "null")); }
    bool active = true;

private:
    std::vector<std::string>* m_log;
};

// A node that notes the model-view translation z in force while it draws (the camera's look-at moves it).
class DepthProbeNode : public SGNode {
public:
    explicit DepthProbeNode(std::vector<std::string>* log) : m_log(log) {}
    void draw() override {
        sgmMat4 top;
        sgmGLGetMatrix(SGM_GL_MODELVIEW, &top);
        depths.push_back(top.mat[14]);
        m_log->push_back("node:draw");
    }
    std::vector<float> depths;

private:
    std::vector<std::string>* m_log;
};

// The node is created with new rather than create and is released at the end. The grid is released
// right after setGrid, leaving the node's reference as the one that keeps it alive.
TEST_F(NodeTest, ActiveGridBracketsTheSubtreeAndTakesOverFromTheCamera) {
    auto* node = new DepthProbeNode(&log);
    tracedChild(node, "child");
    node->getCamera()->setEye(0, 0, 5);
    auto* grid = new RecordingGrid(&log);
    node->setGrid(grid);
    grid->release();
    sgmGLMatrixMode(SGM_GL_MODELVIEW);
    sgmGLLoadIdentity();

    node->visit();
    EXPECT_EQ(log, (std::vector<std::string>{"grid:before", "node:draw", "child:draw", "grid:after:node"}));
    grid->active = false;
    log.clear();
    node->visit();
    EXPECT_EQ(log, (std::vector<std::string>{"node:draw", "child:draw"})) << "an inactive grid is left alone";
    ASSERT_EQ(node->depths.size(), 2u);
    // Each visit records one depth: 0 with the active grid and -5 from the camera eye at z 5
    // without it.
    EXPECT_FLOAT_EQ(node->depths[0], 0.f) << "with an active grid the camera is not applied";
    EXPECT_FLOAT_EQ(node->depths[1], -5.f) << "without it the camera's look-at is";
    node->release();
}

class CountingComponent : public SGComponent {
public:
    void update(float delta) override { deltas.push_back(delta); }
    std::vector<float> deltas;
};

// The node is retained so the frames' pool drains do not free it; the two frames deliver updates
// with deltas 0 and 0.05.
TEST_F(NodeTest, ScheduledUpdateReachesComponentsAndRemovingThemAllUnschedulesIt) {
    SGNode* node = SGNode::create();
    node->retain();
    auto* component = new CountingComponent();
    component->setName("counter");
    ASSERT_TRUE(node->addComponent(component));
    EXPECT_EQ(node->getComponent("counter"), component);
    EXPECT_EQ(component->getOwner(), node);
    node->onEnter();
    node->scheduleUpdate();
    frame(0.0);
    frame(0.05);
    ASSERT_EQ(component->deltas.size(), 2u);
    EXPECT_NEAR(component->deltas[1], 0.05f, 1e-6);
    node->removeAllComponents();
    // Removing the last component also removes the node's update entry and clears the component's
    // owner.
    EXPECT_FALSE(director->getScheduler()->hasUpdateEntry(node));
    EXPECT_EQ(component->getOwner(), nullptr);
    component->release();
    node->release();
}

// An object whose memory stays mapped after its last release, filled with garbage: a use after that
// release crashes at once instead of quietly reading freed memory.
template <class Base>
class PoisonedWhenDeleted : public Base {
public:
    // A class-specific sized delete. Instead of freeing, it overwrites the object with a fixed
    // byte, keeps the memory mapped and records the address. A non-null graveyard therefore proves
    // the delete ran.
    static void operator delete(void* p, std::size_t size) {
        std::memset(p, 0xA5, size);
        graveyard = p;
    }
    static inline void* graveyard = nullptr;
};

// A node that outlives its scheduler's other owners (the director's end, say) and once had a component:
// destroying it drops the scheduler and then removes the components, which unschedules the node's update.
TEST_F(NodeTest, DestroyingANodeNeverUsesTheSchedulerItJustReleased) {
    using Scheduler = PoisonedWhenDeleted<SGScheduler>;
    // The body runs in a death-test child process, so the never-freed memory and any crash stay
    // out of the main process. Exit code 0 needs both the scheduler's deletion and no crash.
    EXPECT_EXIT(
        {
            SGNode* node = new SGNode();
            auto* scheduler = new Scheduler();
            node->setScheduler(scheduler);
            scheduler->release();  // the node holds the last reference
            node->addComponent(SGComponent::create());
            node->removeAllComponents();
            node->release();
            std::exit(Scheduler::graveyard != nullptr ? 0 : 2);
        },
        ::testing::ExitedWithCode(0), "");
}

class RemovesItselfWhenDrawn : public SGNode {
public:
    void draw() override { removeFromParent(); }
};

TEST_F(NodeTest, ChildRemovingItselfWhileDrawnFinishesItsVisitAndNoSiblingIsSkipped) {
    using Child = PoisonedWhenDeleted<RemovesItselfWhenDrawn>;
    // Passing needs three things together: the child was deleted during the visit, the parent
    // keeps only the sibling, and the sibling still drew.
    EXPECT_EXIT(
        {
            SGNode* parent = new SGNode();
            auto* child = new Child();
            parent->addChild(child);
            child->release();  // the parent holds the only reference
            tracedChild(parent, "sibling");
            parent->visit();
            const bool ok = Child::graveyard != nullptr && parent->getChildrenCount() == 1 &&
                            log == std::vector<std::string>{"sibling:draw"};
            parent->release();
            std::exit(ok ? 0 : 2);
        },
        ::testing::ExitedWithCode(0), "");
}

// Only the parent registers a handler, yet the engine logs both nodes. With tags 1 and 2, enter
// runs parent first, exit runs child first and cleanup runs parent first, each with its own second
// number (0, 1, 4). Unregistering then drops handler 77.
TEST_F(NodeTest, InstalledScriptEngineHearsNodeEventsParentFirstOnEnterAndLastOnExit) {
    SGScriptEngineManager::sharedManager()->setScriptEngine(new RecordingScriptEngine(&log));
    SGNode* parent = SGNode::create();
    SGNode* child = SGNode::create();
    parent->setTag(1);
    child->setTag(2);
    parent->addChild(child);
    parent->registerScriptHandler(77);
    parent->onEnter();
    parent->onExit();
    parent->cleanup();
    parent->unregisterScriptHandler();
    SGScriptEngineManager::sharedManager()->removeScriptEngine();
    EXPECT_EQ(log, (std::vector<std::string>{"event:1:0", "event:2:0", "event:2:1", "event:1:1", "event:1:4",
                                             "event:2:4", "drop:77"}));
}

TEST_F(NodeTest, CreateAndDescription) {
    SGNode* node = SGNode::create();
    ASSERT_NE(node, nullptr);
    // A new node has tag -1 and uses the director's scheduler.
    EXPECT_EQ(node->description(), "<SGNode | Tag = -1>");
    EXPECT_EQ(node->getScheduler(), director->getScheduler());
}

TEST_F(NodeTest, AddingANodeThatAlreadyHasAParentIsRefused) {
    SGNode* a = SGNode::create();
    SGNode* b = SGNode::create();
    SGNode* child = SGNode::create();
    a->addChild(child);
    // The child already has a parent, so b refuses it and a keeps it.
    b->addChild(child);
    EXPECT_EQ(child->getParent(), a);
    EXPECT_EQ(b->getChildrenCount(), 0u);
    // A node cannot become its own child; a's child count stays at 1.
    a->addChild(a);
    EXPECT_EQ(a->getChildrenCount(), 1u);
}

}  // namespace
}  // namespace sg2d::test
