/*
 * Implements the scene-graph node. Children live in a retained array and are ordered by z order,
 * with ties broken by an arrival number that each add or reorder takes from a global counter. The
 * node-to-parent affine transform is cached and rebuilt from position, anchor, scale, rotation,
 * skew and an optional additional transform whenever it is marked dirty. Each node also holds the
 * shared scheduler, the action manager, script handlers and a component container. Adding a child
 * to a running parent sends it both enter callbacks; detaching sends the exit pair and, if asked,
 * cleanup. Lifecycle walks run over retained snapshots, and visit draws the negative-z children,
 * then the node, then the rest, all inside a pushed matrix.
 */
#include "SGNode.h"

#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <vector>

#include "SGArray.h"
#include "SGCamera.h"
#include "SGComponent.h"
#include "SGDirector.h"
#include "SGScheduler.h"
#include "SGScriptSupport.h"
#include "SGTouch.h"
#include "sgGLMatrix.h"
#include "sgLog.h"

namespace sg2d {

namespace {
// Starts at 1 and grows by one on each add or reorder, so at equal z a later arrival sorts after
// an earlier one.
unsigned int s_globalOrderOfArrival = 1;

// Walks the children from index 0, stopping early at a null element.
template <class Fn>
void forEachChild(SGArray* children, Fn&& fn) {
    if (children == nullptr) return;
    for (unsigned int i = 0; i < children->count(); ++i) {
        auto* child = static_cast<SGNode*>(children->objectAtIndex(i));
        if (child == nullptr) break;
        fn(child);
    }
}

// Lifecycle walks run over a retained snapshot: callbacks may add or remove children, and no child may be
// skipped or visited twice because the array moved under the walk.
class ChildSnapshot {
public:
    // Each node is retained so it survives being removed by a callback; the destructor releases
    // all of them.
    explicit ChildSnapshot(SGArray* children) {
        forEachChild(children, [this](SGNode* child) {
            child->retain();
            m_nodes.push_back(child);
        });
    }
    ~ChildSnapshot() {
        for (SGNode* node : m_nodes) node->release();
    }
    ChildSnapshot(const ChildSnapshot&) = delete;
    ChildSnapshot& operator=(const ChildSnapshot&) = delete;
    const std::vector<SGNode*>& nodes() const { return m_nodes; }

private:
    std::vector<SGNode*> m_nodes;
};
// May return null when no engine is registered, and every caller here checks for that.
SGScriptEngineProtocol* scriptEngine() {
    return SGScriptEngineManager::sharedManager()->getScriptEngine();
}
}  // namespace

// Lays the 2x3 affine out as a column-major 4x4 matrix. a and b fill the first column, c and d the
// second, and tx and ty the translation. The z scale and w are 1, and every other entry is 0.
void sgAffineToGLMatrix(const SGAffineTransform& t, float* m) {
    for (int i = 0; i < 16; ++i) m[i] = 0.f;
    m[0] = t.a;
    m[1] = t.b;
    m[4] = t.c;
    m[5] = t.d;
    m[12] = t.tx;
    m[13] = t.ty;
    m[10] = 1.f;
    m[15] = 1.f;
}

// The reverse of sgAffineToGLMatrix: it reads only those six entries and ignores z and
// perspective.
void sgGLMatrixToAffine(const float* m, SGAffineTransform* t) {
    t->a = m[0];
    t->b = m[1];
    t->c = m[4];
    t->d = m[5];
    t->tx = m[12];
    t->ty = m[13];
}

// Returns the number the next added or reordered child will receive.
unsigned int SGNode::globalOrderOfArrival() {
    return s_globalOrderOfArrival;
}

SGNode::SGNode()
    : m_additionalTransform(SGAffineTransformIdentity),
      m_transform(SGAffineTransformIdentity),
      m_inverse(SGAffineTransformIdentity) {
    // The scheduler and action manager are retained for the node's whole life and released in the
    // destructor.
    SGDirector* director = SGDirector::sharedDirector();
    m_scheduler = director->getScheduler();
    SG_SAFE_RETAIN(m_scheduler);
    m_actionManager = director->getActionManager();
    SG_SAFE_RETAIN(m_actionManager);
    // With no script engine, m_scriptType keeps its initial value.
    if (SGScriptEngineProtocol* engine = scriptEngine()) m_scriptType = engine->getScriptType();
    m_componentContainer = new SGComponentContainer(this);
    // The hook captures this; the destructor deletes the container before the node is gone.
    m_componentContainer->setUnscheduleUpdateHook([this] { unscheduleUpdate(); });
}

SGNode::~SGNode() {
    unregisterScriptHandler();
    if (m_updateScriptHandler != 0) {
        if (SGScriptEngineProtocol* engine = scriptEngine()) engine->removeScriptHandler(m_updateScriptHandler);
        m_updateScriptHandler = 0;
    }
    // Cleared as well as released: removing the components below unschedules through the scheduler pointer,
    // which must not reach a scheduler this node just let go of.
    SG_SAFE_RELEASE_NULL(m_actionManager);
    SG_SAFE_RELEASE_NULL(m_scheduler);
    SG_SAFE_RELEASE_NULL(m_camera);
    SG_SAFE_RELEASE(m_grid);
    SG_SAFE_RELEASE(m_shaderProgramObject);
    SG_SAFE_RELEASE(m_userObject);
    if (m_componentContainer != nullptr) {
        m_componentContainer->removeAll();
        delete m_componentContainer;
        m_componentContainer = nullptr;
    }
    // Children are only unlinked here, with no exit or cleanup calls; releasing the array then
    // releases them.
    forEachChild(m_children, [](SGNode* child) { child->setParent(nullptr); });
    SG_SAFE_RELEASE(m_children);
}

SGNode* SGNode::create() {
    auto* node = new SGNode();
    if (node->init()) {
        node->autorelease();
        return node;
    }
    delete node;
    return nullptr;
}

std::string SGNode::description() const {
    char text[48];
    // 48 bytes hold the fixed text plus any int tag with its sign.
    std::snprintf(text, sizeof text, "<SGNode | Tag = %d>", m_tag);
    return text;
}

void SGNode::update(float dt) {
    if (m_updateScriptHandler != 0) {
        if (SGScriptEngineProtocol* engine = scriptEngine()) engine->executeSchedule(m_updateScriptHandler, dt, this);
    }
    // Components tick only when the container holds at least one.
    if (m_componentContainer != nullptr && !m_componentContainer->isEmpty()) m_componentContainer->visit(dt);
}

bool SGNode::init() {
    return true;
}

// ---------------------------------------------------------------------------------------------------------
// Plain properties

void SGNode::setZOrder(int z) {
    // setZOrder stores the value and then asks the parent to re-sort. storeZOrder alone is used
    // from insertChild and reorderChild, so the parent is not called back.
    storeZOrder(z);
    if (m_parent != nullptr) m_parent->reorderChild(this, z);
}
void SGNode::storeZOrder(int z) { m_zOrder = z; }
int SGNode::getZOrder() const { return m_zOrder; }
void SGNode::setVertexZ(float z) { m_vertexZ = z; }
float SGNode::getVertexZ() const { return m_vertexZ; }

void SGNode::setScaleX(float s) { m_scaleX = s; markDirty(); }
float SGNode::getScaleX() const { return m_scaleX; }
void SGNode::setScaleY(float s) { m_scaleY = s; markDirty(); }
float SGNode::getScaleY() const { return m_scaleY; }
void SGNode::setScale(float s) { m_scaleX = m_scaleY = s; markDirty(); }
// Reports only the X scale, so after setScaleX and setScaleY differ it does not describe Y.
float SGNode::getScale() const { return m_scaleX; }
void SGNode::setScaleXY(float sx, float sy) { m_scaleX = sx; m_scaleY = sy; markDirty(); }

void SGNode::setPosition(const SGPoint& p) { m_position = p; markDirty(); }
const SGPoint& SGNode::getPosition() const { return m_position; }
void SGNode::setPositionXY(float x, float y) { setPosition(SGPoint(x, y)); }
void SGNode::getPositionXY(float* x, float* y) const {
    *x = m_position.x;
    *y = m_position.y;
}
void SGNode::setPositionX(float x) { setPosition(SGPoint(x, m_position.y)); }
float SGNode::getPositionX() const { return m_position.x; }
void SGNode::setPositionY(float y) { setPosition(SGPoint(m_position.x, y)); }
float SGNode::getPositionY() const { return m_position.y; }

void SGNode::setSkewX(float degrees) { m_skewX = degrees; markDirty(); }
float SGNode::getSkewX() const { return m_skewX; }
void SGNode::setSkewY(float degrees) { m_skewY = degrees; markDirty(); }
float SGNode::getSkewY() const { return m_skewY; }

void SGNode::setAnchorPoint(const SGPoint& p) {
    // An unchanged anchor returns early and leaves the cached transform valid.
    if (p.x == m_anchorPoint.x && p.y == m_anchorPoint.y) return;
    m_anchorPoint = p;
    // Anchor in points is the anchor fraction times the content size: anchor (0.5, 0.5) on a
    // 100x40 node gives (50, 20).
    m_anchorPointInPoints = SGPoint(m_contentSize.width * p.x, m_contentSize.height * p.y);
    markDirty();
}
const SGPoint& SGNode::getAnchorPoint() const { return m_anchorPoint; }
const SGPoint& SGNode::getAnchorPointInPoints() const { return m_anchorPointInPoints; }

void SGNode::setContentSize(const SGSize& size) {
    if (size.width == m_contentSize.width && size.height == m_contentSize.height) return;
    m_contentSize = size;
    // Recomputed here so the anchor in points always follows the current size.
    m_anchorPointInPoints = SGPoint(size.width * m_anchorPoint.x, size.height * m_anchorPoint.y);
    markDirty();
}
const SGSize& SGNode::getContentSize() const { return m_contentSize; }

void SGNode::setVisible(bool visible) { m_visible = visible; }
bool SGNode::isVisible() const { return m_visible; }

void SGNode::setRotation(float degrees) { m_rotationX = m_rotationY = degrees; markDirty(); }
// Returns the X rotation only.
float SGNode::getRotation() const { return m_rotationX; }
void SGNode::setRotationX(float degrees) { m_rotationX = degrees; markDirty(); }
float SGNode::getRotationX() const { return m_rotationX; }
void SGNode::setRotationY(float degrees) { m_rotationY = degrees; markDirty(); }
float SGNode::getRotationY() const { return m_rotationY; }

void SGNode::setOrderOfArrival(unsigned int n) { m_orderOfArrival = n; }
unsigned int SGNode::getOrderOfArrival() const { return m_orderOfArrival; }
void SGNode::setGLServerState(unsigned int flags) { m_glServerState = flags; }
unsigned int SGNode::getGLServerState() const { return m_glServerState; }

void SGNode::setIgnoreAnchorPointForPosition(bool ignore) {
    if (ignore == m_ignoreAnchorPointForPosition) return;
    m_ignoreAnchorPointForPosition = ignore;
    markDirty();
}
bool SGNode::isIgnoreAnchorPointForPosition() const { return m_ignoreAnchorPointForPosition; }

SGGridProtocol* SGNode::getGrid() { return m_grid; }
void SGNode::setGrid(SGGridProtocol* grid) {
    // Retaining before releasing means passing the grid already held does not free it.
    SG_SAFE_RETAIN(grid);
    SG_SAFE_RELEASE(m_grid);
    m_grid = grid;
}
int SGNode::getTag() const { return m_tag; }
void SGNode::setTag(int tag) { m_tag = tag; }
void* SGNode::getUserData() { return m_userData; }
void SGNode::setUserData(void* data) { m_userData = data; }
SGObject* SGNode::getUserObject() { return m_userObject; }
void SGNode::setUserObject(SGObject* object) {
    SG_SAFE_RETAIN(object);
    SG_SAFE_RELEASE(m_userObject);
    m_userObject = object;
}

void SGNode::setShaderProgramObject(SGGLProgram* program, SGObject* object) {
    SG_SAFE_RETAIN(object);
    SG_SAFE_RELEASE(m_shaderProgramObject);
    m_shaderProgramObject = object;
    m_shaderProgram = program;
}

SGCamera* SGNode::getCamera() {
    // Created on first request and owned by the node until its destructor releases it.
    if (m_camera == nullptr) m_camera = new SGCamera();
    return m_camera;
}

bool SGNode::isRunning() const { return m_running; }

void SGNode::registerScriptHandler(int handler) {
    // A new handler first removes the old one from the engine.
    unregisterScriptHandler();
    m_scriptHandler = handler;
}

void SGNode::unregisterScriptHandler() {
    if (m_scriptHandler != 0) {
        if (SGScriptEngineProtocol* engine = scriptEngine()) engine->removeScriptHandler(m_scriptHandler);
        m_scriptHandler = 0;
    }
}

void SGNode::sendScriptEvent(int event) {
    // Nodes made without a script engine send no script events.
    if (m_scriptType == 0) return;
    if (SGScriptEngineProtocol* engine = scriptEngine()) engine->executeNodeEvent(this, event);
}

// ---------------------------------------------------------------------------------------------------------
// Children

void SGNode::addChild(SGNode* child) {
    // Uses the child's own z order and tag.
    addChildWithZOrderAndTag(child, child->m_zOrder, child->m_tag);
}

void SGNode::addChildWithZOrder(SGNode* child, int z) {
    addChildWithZOrderAndTag(child, z, child->m_tag);
}

void SGNode::addChildWithZOrderAndTag(SGNode* child, int z, int tag) {
    if (child == nullptr) return;
    // A null child, the node itself, or a node that already has a parent is ignored without any
    // notice.
    if (child->m_parent != nullptr || child == this) {
        // A node with a parent would end up in two children arrays; refuse instead of corrupting the tree.
        return;
    }
    insertChild(child, z);
    child->m_tag = tag;
    child->setParent(this);
    // The fresh arrival number places the child after existing siblings that share its z.
    child->setOrderOfArrival(s_globalOrderOfArrival++);
    // A child added to a running node gets both enter callbacks at once, as if its transition had
    // already finished.
    if (m_running) {
        child->onEnter();
        child->onEnterTransitionDidFinish();
    }
}

void SGNode::insertChild(SGNode* child, int z) {
    if (m_children == nullptr) {
        // Created with the first child; the array retains each child it holds.
        m_children = new SGArray(4);
    }
    // Marked dirty so the next visit sorts the new child into place.
    m_reorderChildDirty = true;
    m_children->addObject(child);
    child->storeZOrder(z);
}

SGNode* SGNode::getChildByTag(int tag) {
    SGNode* found = nullptr;
    forEachChild(m_children, [&](SGNode* child) {
        // The first match in array order wins, and that order depends on whether a sort has run
        // since the last add.
        if (found == nullptr && child->m_tag == tag) found = child;
    });
    return found;
}

SGArray* SGNode::getChildren() { return m_children; }
unsigned int SGNode::getChildrenCount() const { return m_children == nullptr ? 0 : m_children->count(); }
void SGNode::setParent(SGNode* parent) { m_parent = parent; }
SGNode* SGNode::getParent() { return m_parent; }

void SGNode::removeFromParent() { removeFromParentWithCleanup(true); }
void SGNode::removeFromParentWithCleanup(bool cleanup) {
    if (m_parent != nullptr) m_parent->removeChildWithCleanup(this, cleanup);
}
void SGNode::removeChild(SGNode* child) { removeChildWithCleanup(child, true); }
void SGNode::removeChildWithCleanup(SGNode* child, bool cleanup) {
    if (m_children == nullptr || child == nullptr) return;
    // A child that is not in this node's array is ignored.
    if (m_children->containsObject(child)) detachChild(child, cleanup);
}
void SGNode::removeChildByTag(int tag) { removeChildByTagWithCleanup(tag, true); }
void SGNode::removeChildByTagWithCleanup(int tag, bool cleanup) {
    if (SGNode* child = getChildByTag(tag)) removeChildWithCleanup(child, cleanup);
}
void SGNode::removeAllChildren() { removeAllChildrenWithCleanup(true); }

void SGNode::detachChild(SGNode* child, bool doCleanup) {
    // The child may be released by its removal; keep it alive until its detachment is complete.
    child->retain();
    if (m_running) {
        // Exit callbacks run in the reverse order of the enter pair: transition start first, then
        // exit.
        child->onExitTransitionDidStart();
        child->onExit();
    }
    if (doCleanup) child->cleanup();
    child->setParent(nullptr);
    // A callback may already have taken it out of the array.
    if (m_children != nullptr) m_children->removeObject(child);
    child->release();
}

void SGNode::removeAllChildrenWithCleanup(bool cleanup) {
    if (m_children == nullptr || m_children->count() == 0) return;
    // Only the children present now leave: exit and cleanup callbacks may add or remove children, and a child
    // added by a callback keeps its place (and its parent link).
    ChildSnapshot snapshot(m_children);
    for (SGNode* child : snapshot.nodes()) {
        // A child that an earlier callback already detached is skipped.
        if (child->getParent() != this) continue;
        if (m_running) {
            child->onExitTransitionDidStart();
            child->onExit();
        }
        if (cleanup) child->cleanup();
        child->setParent(nullptr);
    }
    const auto& nodes = snapshot.nodes();
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
        // Only children whose parent link is now null leave the array. Doing this after all
        // callbacks means the array never shifts while callbacks run.
        if ((*it)->getParent() == nullptr) m_children->removeObject(*it);
    }
}

void SGNode::reorderChild(SGNode* child, int z) {
    // A fresh arrival number moves the child after its siblings that share the new z.
    m_reorderChildDirty = true;
    child->setOrderOfArrival(s_globalOrderOfArrival++);
    child->storeZOrder(z);
}

// A stable insertion sort by z, then by arrival number. Example: children at (z, arrival) (1,5),
// (0,7), (0,3) end up as (0,3), (0,7), (1,5).
void SGNode::sortAllChildren() {
    if (!m_reorderChildDirty) return;
    const unsigned int count = m_children == nullptr ? 0 : m_children->count();
    for (unsigned int i = 1; i < count; ++i) {
        SGObject* moving = m_children->objectAtIndex(i);
        auto* node = static_cast<SGNode*>(moving);
        unsigned int j = i;
        while (j > 0) {
            auto* left = static_cast<SGNode*>(m_children->objectAtIndex(j - 1));
            const bool after = left->m_zOrder > node->m_zOrder ||
                               (left->m_zOrder == node->m_zOrder && left->m_orderOfArrival > node->m_orderOfArrival);
            if (!after) break;
            m_children->exchangeObjectAtIndex(j - 1, j);
            --j;
        }
    }
    m_reorderChildDirty = false;
}

// ---------------------------------------------------------------------------------------------------------
// Lifecycle

void SGNode::onEnter() {
    // m_running is set before the children enter, and the scheduler and actions resume only after
    // all of them have entered.
    m_running = true;
    sendScriptEvent(kSGNodeOnEnter);
    ChildSnapshot snapshot(m_children);
    for (SGNode* child : snapshot.nodes()) {
        // Skips children already running, such as one a callback added, which addChild has already
        // entered.
        if (child->getParent() == this && !child->isRunning()) child->onEnter();
    }
    resumeSchedulerAndActions();
}

void SGNode::onEnterTransitionDidFinish() {
    sendScriptEvent(kSGNodeOnEnterTransitionDidFinish);
    ChildSnapshot snapshot(m_children);
    for (SGNode* child : snapshot.nodes()) {
        if (child->getParent() == this) child->onEnterTransitionDidFinish();
    }
}

// Exit-side walks also reach a child that a callback detached during the walk (its parent is null then):
// detaching while this node is no longer running sends it no exit of its own.
void SGNode::onExit() {
    // The reverse of onEnter: scheduling pauses and running clears before the children exit, and
    // the script event comes last.
    pauseSchedulerAndActions();
    m_running = false;
    ChildSnapshot snapshot(m_children);
    for (SGNode* child : snapshot.nodes()) {
        if (child->getParent() == this || child->getParent() == nullptr) child->onExit();
    }
    sendScriptEvent(kSGNodeOnExit);
}

void SGNode::onExitTransitionDidStart() {
    ChildSnapshot snapshot(m_children);
    for (SGNode* child : snapshot.nodes()) {
        if (child->getParent() == this || child->getParent() == nullptr) child->onExitTransitionDidStart();
    }
    sendScriptEvent(kSGNodeOnExitTransitionDidStart);
}

void SGNode::cleanup() {
    // The action manager or the scheduler may hold the last reference; stay alive to the end of the walk.
    retain();
    // Actions and selectors stop before the script event and before the children are cleaned up.
    stopAllActions();
    unscheduleAllSelectors();
    sendScriptEvent(kSGNodeOnCleanup);
    ChildSnapshot snapshot(m_children);
    for (SGNode* child : snapshot.nodes()) {
        if (child->getParent() == this || child->getParent() == nullptr) child->cleanup();
    }
    release();
}

// ---------------------------------------------------------------------------------------------------------
// Drawing

void SGNode::draw() {}

void SGNode::visit() {
    if (!m_visible) return;
    // Every matrix change made by this node and its children is undone by the pop at the end.
    sgmGLPushMatrix();
    const bool gridActive = m_grid != nullptr && m_grid->isActive();
    if (gridActive) m_grid->beforeDraw();
    transform();
    if (m_children != nullptr && m_children->count() > 0) {
        sortAllChildren();
        // A child may take itself (or an earlier sibling) out of the tree while it is drawn: it stays alive until
        // its visit returns, and the walk moves on only when the slot still holds it, so no sibling is skipped.
        unsigned int i = 0;
        auto visitChildAt = [this, &i](SGNode* child) {
            child->retain();
            child->visit();
            if (i < m_children->count() && m_children->objectAtIndex(i) == child) ++i;
            child->release();
        };
        while (i < m_children->count()) {
            auto* child = static_cast<SGNode*>(m_children->objectAtIndex(i));
            // Children are sorted, so the negative-z ones come first; the first z of 0 or more, or
            // a null slot, ends this pass.
            if (child == nullptr || child->m_zOrder >= 0) break;
            visitChildAt(child);
        }
        draw();
        while (i < m_children->count()) {
            auto* child = static_cast<SGNode*>(m_children->objectAtIndex(i));
            // In the second pass a null slot is stepped over instead of ending the walk.
            if (child == nullptr) {
                ++i;
                continue;
            }
            visitChildAt(child);
        }
    } else {
        draw();
    }
    m_orderOfArrival = 0;
    // Grid activity is read again here, so whether afterDraw runs depends on the state after
    // drawing.
    if (m_grid != nullptr && m_grid->isActive()) m_grid->afterDraw(this);
    sgmGLPopMatrix();
}

SGRect SGNode::getBoundingBox() {
    // The content rectangle from the origin, mapped through the node-to-parent transform into the
    // parent's space.
    SGRect rect(0.f, 0.f, m_contentSize.width, m_contentSize.height);
    return sgRectApplyAffineTransform(rect, getNodeToParentTransform());
}

void SGNode::transform() {
    sgmMat4 matrix;
    sgAffineToGLMatrix(getNodeToParentTransform(), matrix.mat);
    // Entry 14 is the z translation, so vertexZ shifts the node in depth.
    matrix.mat[14] = m_vertexZ;
    sgmGLMultMatrix(&matrix);
    // The camera is applied only when no grid is active. The node translates to its anchor,
    // applies the look-at, then translates back, so the view pivots on the anchor.
    if (m_camera != nullptr && !(m_grid != nullptr && m_grid->isActive())) {
        const bool translate = m_anchorPointInPoints.x != 0.f || m_anchorPointInPoints.y != 0.f;
        if (translate) sgmGLTranslatef(m_anchorPointInPoints.x, m_anchorPointInPoints.y, 0.f);
        m_camera->applyLookAt();
        if (translate) sgmGLTranslatef(-m_anchorPointInPoints.x, -m_anchorPointInPoints.y, 0.f);
    }
}

// Recurses to the root first so the transforms multiply from the root down to the parent; this
// node's own transform is not applied.
void SGNode::transformAncestors() {
    if (m_parent != nullptr) {
        m_parent->transformAncestors();
        m_parent->transform();
    }
}

// ---------------------------------------------------------------------------------------------------------
// Managers

void SGNode::setActionManager(SGActionManagerProtocol* manager) {
    if (manager == m_actionManager) return;
    // Actions held by the old manager are stopped before the switch, so they do not keep running
    // there.
    stopAllActions();
    SG_SAFE_RETAIN(manager);
    SG_SAFE_RELEASE(m_actionManager);
    m_actionManager = manager;
}
SGActionManagerProtocol* SGNode::getActionManager() { return m_actionManager; }

void SGNode::setScheduler(SGScheduler* scheduler) {
    if (scheduler == m_scheduler) return;
    // Selectors on the old scheduler are removed before the switch.
    unscheduleAllSelectors();
    SG_SAFE_RETAIN(scheduler);
    SG_SAFE_RELEASE(m_scheduler);
    m_scheduler = scheduler;
}
SGScheduler* SGNode::getScheduler() { return m_scheduler; }

void SGNode::updateTransform() {
    forEachChild(m_children, [](SGNode* child) { child->updateTransform(); });
}

// ---------------------------------------------------------------------------------------------------------
// Transforms

SGAffineTransform SGNode::getNodeToParentTransform() {
    // The cached transform is reused until a setter marks it dirty.
    if (!m_transformDirty) return m_transform;
    float x = m_position.x;
    float y = m_position.y;
    // With the anchor ignored, the anchor offset added here cancels the one subtracted below, so
    // the node's origin lands on its position. Example at scale 1 with no rotation: position (10,
    // 0) and anchor (50, 20) give x = 10 + 50 - 50 = 10. Without ignoring, x = 10 - 50 = -40,
    // which puts the anchor on the position.
    if (m_ignoreAnchorPointForPosition) {
        x += m_anchorPointInPoints.x;
        y += m_anchorPointInPoints.y;
    }
    float cx = 1.f, sx = 0.f, cy = 1.f, sy = 0.f;
    if (m_rotationX != 0.f || m_rotationY != 0.f) {
        const float rx = m_rotationX * -0.017453292f;
        const float ry = m_rotationY * -0.017453292f;
        cx = std::cos(rx);
        sx = std::sin(rx);
        cy = std::cos(ry);
        sy = std::sin(ry);
    }
    const bool needsSkew = m_skewX != 0.f || m_skewY != 0.f;
    const float ax = m_anchorPointInPoints.x;
    const float ay = m_anchorPointInPoints.y;
    const bool anchorSet = ax != 0.f || ay != 0.f;
    // Without skew, the anchor offset is folded straight into the translation as the rotated,
    // scaled negative anchor.
    if (!needsSkew && anchorSet) {
        x += cy * -ax * m_scaleX + -sx * -ay * m_scaleY;
        y += sy * -ax * m_scaleX + cx * -ay * m_scaleY;
    }
    // The columns are (cy*sx_scale, sy*sx_scale) and (-sx*sy_scale, cx*sy_scale), with the
    // translation computed above.
    m_transform = sgAffineTransformMake(cy * m_scaleX, sy * m_scaleX, -sx * m_scaleY, cx * m_scaleY, x, y);
    if (needsSkew) {
        constexpr double kDegToRad = 3.14159265358979323846 / 180.0;
        const SGAffineTransform skew = sgAffineTransformMake(1.f, static_cast<float>(std::tan(m_skewY * kDegToRad)),
                                                             static_cast<float>(std::tan(m_skewX * kDegToRad)), 1.f,
                                                             0.f, 0.f);
        m_transform = sgAffineTransformConcat(skew, m_transform);
        // With skew, the anchor is subtracted only after the skew is combined, so it is skewed
        // along with the node.
        if (anchorSet) m_transform = sgAffineTransformTranslate(m_transform, -ax, -ay);
    }
    // Once set, the additional transform stays part of every recomputation: moving the node later must not
    // drop it.
    if (m_additionalTransformDirty) m_transform = sgAffineTransformConcat(m_transform, m_additionalTransform);
    m_transformDirty = false;
    return m_transform;
}

SGAffineTransform SGNode::getParentToNodeTransform() {
    // Recomputed only when flagged, from the forward transform, which may itself be rebuilt here.
    if (m_inverseDirty) {
        m_inverse = sgAffineTransformInvert(getNodeToParentTransform());
        m_inverseDirty = false;
    }
    return m_inverse;
}

SGAffineTransform SGNode::getNodeToWorldTransform() {
    SGAffineTransform t = getNodeToParentTransform();
    // Multiplies this node's transform first, then each ancestor's, up to the root.
    for (SGNode* p = m_parent; p != nullptr; p = p->getParent()) {
        t = sgAffineTransformConcat(t, p->getNodeToParentTransform());
    }
    return t;
}

SGAffineTransform SGNode::getWorldToNodeTransform() {
    // Not cached: the world transform and its inverse are rebuilt on every call.
    return sgAffineTransformInvert(getNodeToWorldTransform());
}

void SGNode::setAdditionalTransform(const SGAffineTransform& t) {
    m_additionalTransform = t;
    m_additionalTransformDirty = true;
    // The cached inverse describes the old transform.
    markDirty();
}

SGPoint SGNode::convertToNodeSpace(const SGPoint& worldPoint) {
    return sgPointApplyAffineTransform(worldPoint, getWorldToNodeTransform());
}

SGPoint SGNode::convertToWorldSpace(const SGPoint& nodePoint) {
    return sgPointApplyAffineTransform(nodePoint, getNodeToWorldTransform());
}

SGPoint SGNode::convertToNodeSpaceAR(const SGPoint& worldPoint) {
    // The AR variants measure from the anchor: a point that maps to (60, 30) in node space with
    // anchor (50, 20) gives (10, 10).
    return convertToNodeSpace(worldPoint) - m_anchorPointInPoints;
}

SGPoint SGNode::convertToWorldSpaceAR(const SGPoint& nodePoint) {
    return convertToWorldSpace(nodePoint + m_anchorPointInPoints);
}

SGPoint SGNode::convertToWindowSpace(const SGPoint& nodePoint) {
    return SGDirector::sharedDirector()->convertToUI(convertToWorldSpace(nodePoint));
}

SGPoint SGNode::convertTouchToNodeSpace(SGTouch* touch) {
    return convertToNodeSpace(touch->getLocation());
}

SGPoint SGNode::convertTouchToNodeSpaceAR(SGTouch* touch) {
    return convertToNodeSpaceAR(touch->getLocation());
}

// ---------------------------------------------------------------------------------------------------------
// Components

bool SGNode::addComponent(SGComponent* component) { return m_componentContainer->add(component); }
bool SGNode::removeComponentByName(const char* name) { return m_componentContainer->removeByName(name); }
bool SGNode::removeComponent(SGComponent* component) { return m_componentContainer->remove(component); }
void SGNode::removeAllComponents() { m_componentContainer->removeAll(); }
SGComponent* SGNode::getComponent(const char* name) const { return m_componentContainer->get(name); }

// ---------------------------------------------------------------------------------------------------------
// Actions

SGAction* SGNode::runAction(SGAction* action) {
    if (action == nullptr) return nullptr;
    if (m_actionManager == nullptr) {
        // A node made before the actions library registered: take the director's manager if it has one now.
        SGActionManagerProtocol* manager = SGDirector::sharedDirector()->getActionManager();
        if (manager == nullptr) {
            // A silent no-op here leaves the game without its animations and nobody knows why.
            static const char kWhy[] =
                "runAction: no action manager; the actions library must register its factory before the "
                "director is made";
            sgLog("%s", kWhy);
            std::fprintf(stderr, "%s\n", kWhy);
            std::abort();
        }
        setActionManager(manager);
    }
    // A node that is not running adds its action paused, and onEnter resumes it.
    m_actionManager->addAction(action, this, !m_running);
    return action;
}
void SGNode::stopAllActions() {
    if (m_actionManager != nullptr) m_actionManager->removeAllActionsFromTarget(this);
}
void SGNode::stopAction(SGAction* action) {
    if (m_actionManager != nullptr) m_actionManager->removeAction(action);
}
void SGNode::stopActionByTag(int tag) {
    if (m_actionManager != nullptr) m_actionManager->removeActionByTag(tag, this);
}
SGAction* SGNode::getActionByTag(int tag) {
    return m_actionManager != nullptr ? m_actionManager->getActionByTag(tag, this) : nullptr;
}
unsigned int SGNode::numberOfRunningActions() {
    return m_actionManager != nullptr ? m_actionManager->numberOfRunningActionsInTarget(this) : 0;
}

// ---------------------------------------------------------------------------------------------------------
// Scheduling

void SGNode::scheduleUpdate() { scheduleUpdateWithPriority(0); }
void SGNode::scheduleUpdateWithPriority(int priority) {
    // A node that is not running schedules its update paused until onEnter resumes it.
    if (m_scheduler != nullptr) m_scheduler->scheduleUpdateForTarget(this, priority, !m_running);
}
void SGNode::scheduleUpdateWithScriptHandler(int handler, int priority) {
    // The retain and release around this keep the node alive while unscheduleUpdate may drop the
    // scheduler's reference to it.
    retain();
    unscheduleUpdate();
    m_updateScriptHandler = handler;
    if (m_scheduler != nullptr) m_scheduler->scheduleUpdateForTarget(this, priority, !m_running);
    release();
}
void SGNode::unscheduleUpdate() {
    // The scheduler may hold the last reference to this node: touch nothing after it lets go.
    if (m_updateScriptHandler != 0) {
        if (SGScriptEngineProtocol* engine = scriptEngine()) engine->removeScriptHandler(m_updateScriptHandler);
        m_updateScriptHandler = 0;
    }
    if (m_scheduler != nullptr) m_scheduler->unscheduleUpdateForTarget(this);
}
void SGNode::schedule(SGScheduleSelector selector) { scheduleWithRepeat(selector, 0.f, kSGRepeatForever, 0.f); }
void SGNode::scheduleWithInterval(SGScheduleSelector selector, float interval) {
    scheduleWithRepeat(selector, interval, kSGRepeatForever, 0.f);
}
void SGNode::scheduleWithRepeat(SGScheduleSelector selector, float interval, unsigned int repeat, float delay) {
    if (m_scheduler != nullptr && selector != nullptr) {
        m_scheduler->scheduleSelector(selector, this, interval, repeat, delay, !m_running);
    }
}
void SGNode::scheduleOnce(SGScheduleSelector selector, float delay) { scheduleWithRepeat(selector, 0.f, 0, delay); }
void SGNode::unschedule(SGScheduleSelector selector) {
    if (m_scheduler != nullptr && selector != nullptr) m_scheduler->unscheduleSelector(selector, this);
}
void SGNode::unscheduleAllSelectors() {
    if (m_scheduler != nullptr) m_scheduler->unscheduleAllForTarget(this);
}
void SGNode::resumeSchedulerAndActions() {
    if (m_scheduler != nullptr) m_scheduler->resumeTarget(this);
    if (m_actionManager != nullptr) m_actionManager->resumeTarget(this);
}
void SGNode::pauseSchedulerAndActions() {
    if (m_scheduler != nullptr) m_scheduler->pauseTarget(this);
    if (m_actionManager != nullptr) m_actionManager->pauseTarget(this);
}

// ---------------------------------------------------------------------------------------------------------
// SGNodeRGBA

SGNodeRGBA::SGNodeRGBA() = default;

SGNodeRGBA* SGNodeRGBA::create() {
    auto* node = new SGNodeRGBA();
    if (node->init()) {
        node->autorelease();
        return node;
    }
    delete node;
    return nullptr;
}

bool SGNodeRGBA::init() {
    // The RGBA state is reset before the node is used.
    resetRGBA();
    return true;
}

SGubyte sgCascadedParentOpacity(SGNode* parent) {
    auto* rgba = dynamic_cast<SGRGBAProtocol*>(parent);
    // Without a parent that cascades opacity, the result is the full 255.
    return rgba != nullptr && rgba->isCascadeOpacityEnabled() ? rgba->getDisplayedOpacity() : SGubyte{255};
}

Color3B sgCascadedParentColor(SGNode* parent) {
    auto* rgba = dynamic_cast<SGRGBAProtocol*>(parent);
    // Without a parent that cascades color, the result is white.
    return rgba != nullptr && rgba->isCascadeColorEnabled() ? rgba->getDisplayedColor() : sgWHITE;
}

void sgCascadeOpacityToChildren(SGArray* children, SGubyte opacity) {
    forEachChild(children, [opacity](SGNode* child) {
        // Children without the RGBA protocol are skipped, and their own children are not reached
        // from here.
        if (auto* rgba = dynamic_cast<SGRGBAProtocol*>(child)) rgba->updateDisplayedOpacity(opacity);
    });
}

void sgCascadeColorToChildren(SGArray* children, const Color3B& color) {
    forEachChild(children, [&color](SGNode* child) {
        if (auto* rgba = dynamic_cast<SGRGBAProtocol*>(child)) rgba->updateDisplayedColor(color);
    });
}

}  // namespace sg2d
