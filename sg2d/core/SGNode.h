// The scene-graph element: transform, ordered children, running state, timers and actions.
#pragma once

#include <string>

#include "SGAffineTransform.h"
#include "SGCoreInterfaces.h"
#include "SGGeometry.h"
#include "SGObject.h"
#include "sgTypes.h"

namespace sg2d {

class SGArray;
class SGCamera;
class SGScheduler;
class SGTouch;
class SGComponent;
class SGComponentContainer;

// Column-major 4 x 4 GL matrix of a 2D affine transform, and back.
void sgAffineToGLMatrix(const SGAffineTransform& t, float* m);
void sgGLMatrixToAffine(const float* m, SGAffineTransform* t);

// Holds local transform inputs (position, scale, rotation, skew, anchor, content size) next to
// cached node-to-parent and inverse transforms with their dirty flags, an SGArray of children, a
// raw parent pointer, and the scheduler and action manager through which its timers and actions
// run.
class SGNode : public SGObject {
public:
    SGNode();
    ~SGNode() override;

    static SGNode* create();
    std::string description() const;

    // Per-frame hook: SGScheduler::update calls target->update(dt) for every update entry that is
    // neither paused nor marked, with dt already multiplied by the time scale.
    void update(float dt) override;
    virtual bool init();

    virtual void setZOrder(int z);
    virtual void storeZOrder(int z);
    virtual int getZOrder() const;
    virtual void setVertexZ(float z);
    virtual float getVertexZ() const;

    virtual void setScaleX(float s);
    virtual float getScaleX() const;
    virtual void setScaleY(float s);
    virtual float getScaleY() const;
    virtual void setScale(float s);
    virtual float getScale() const;
    virtual void setScaleXY(float sx, float sy);

    virtual void setPosition(const SGPoint& p);
    virtual const SGPoint& getPosition() const;
    virtual void setPositionXY(float x, float y);
    virtual void getPositionXY(float* x, float* y) const;
    virtual void setPositionX(float x);
    virtual float getPositionX() const;
    virtual void setPositionY(float y);
    virtual float getPositionY() const;

    virtual void setSkewX(float degrees);
    virtual float getSkewX() const;
    virtual void setSkewY(float degrees);
    virtual float getSkewY() const;

    virtual void setAnchorPoint(const SGPoint& p);
    virtual const SGPoint& getAnchorPoint() const;
    virtual const SGPoint& getAnchorPointInPoints() const;
    virtual void setContentSize(const SGSize& size);
    virtual const SGSize& getContentSize() const;

    virtual void setVisible(bool visible);
    virtual bool isVisible() const;

    virtual void setRotation(float degrees);
    virtual float getRotation() const;
    virtual void setRotationX(float degrees);
    virtual float getRotationX() const;
    virtual void setRotationY(float degrees);
    virtual float getRotationY() const;

    virtual void setOrderOfArrival(unsigned int n);
    virtual unsigned int getOrderOfArrival() const;
    virtual void setGLServerState(unsigned int flags);
    virtual unsigned int getGLServerState() const;
    virtual void setIgnoreAnchorPointForPosition(bool ignore);
    virtual bool isIgnoreAnchorPointForPosition() const;

    virtual void addChild(SGNode* child);
    virtual void addChildWithZOrder(SGNode* child, int z);
    virtual void addChildWithZOrderAndTag(SGNode* child, int z, int tag);
    virtual SGNode* getChildByTag(int tag);
    virtual SGArray* getChildren();
    virtual unsigned int getChildrenCount() const;
    virtual void setParent(SGNode* parent);
    virtual SGNode* getParent();
    virtual void removeFromParent();
    virtual void removeFromParentWithCleanup(bool cleanup);
    virtual void removeChild(SGNode* child);
    virtual void removeChildWithCleanup(SGNode* child, bool cleanup);
    virtual void removeChildByTag(int tag);
    virtual void removeChildByTagWithCleanup(int tag, bool cleanup);
    virtual void removeAllChildren();
    virtual void removeAllChildrenWithCleanup(bool cleanup);
    virtual void reorderChild(SGNode* child, int z);
    virtual void sortAllChildren();

    virtual SGGridProtocol* getGrid();
    virtual void setGrid(SGGridProtocol* grid);
    virtual int getTag() const;
    virtual void setTag(int tag);
    virtual void* getUserData();
    virtual void setUserData(void* data);
    virtual SGObject* getUserObject();
    virtual void setUserObject(SGObject* object);

    // The shader program (defined with the shader programs) is kept as an SGObject reference.
    SGGLProgram* getShaderProgram() const { return m_shaderProgram; }
    // Passes the same pointer as both the GL program and the reference-counted SGObject, so
    // Program must convert implicitly to SGGLProgram* and to SGObject*.
    template <class Program>
    void setShaderProgram(Program* program) {
        setShaderProgramObject(program, program);
    }

    virtual SGCamera* getCamera();
    virtual bool isRunning() const;

    virtual void registerScriptHandler(int handler);
    virtual void unregisterScriptHandler();
    // Zero means no script handler, the same convention SGTimer::fire uses before it calls a
    // script engine.
    int getScriptHandler() const { return m_scriptHandler; }

    virtual void onEnter();
    virtual void onEnterTransitionDidFinish();
    virtual void onExit();
    virtual void onExitTransitionDidStart();
    virtual void cleanup();
    virtual void draw();
    virtual void visit();
    virtual SGRect getBoundingBox();

    virtual void setActionManager(SGActionManagerProtocol* manager);
    virtual SGActionManagerProtocol* getActionManager();
    virtual void setScheduler(SGScheduler* scheduler);
    virtual SGScheduler* getScheduler();

    virtual void updateTransform();
    virtual SGAffineTransform getNodeToParentTransform();
    virtual SGAffineTransform getParentToNodeTransform();
    virtual SGAffineTransform getNodeToWorldTransform();
    virtual SGAffineTransform getWorldToNodeTransform();

    virtual bool addComponent(SGComponent* component);
    virtual bool removeComponentByName(const char* name);
    virtual bool removeComponent(SGComponent* component);
    virtual void removeAllComponents();
    SGComponent* getComponent(const char* name) const;

    // Storage part of adding a child, without lifecycle calls.
    void insertChild(SGNode* child, int z);
    // Removal counterpart of insertChild; doCleanup carries the cleanup choice that the public
    // remove methods take.
    void detachChild(SGNode* child, bool doCleanup);

    void transform();
    void transformAncestors();

    // Actions (through the action manager; nothing happens without one).
    SGAction* runAction(SGAction* action);
    void stopAllActions();
    void stopAction(SGAction* action);
    void stopActionByTag(int tag);
    SGAction* getActionByTag(int tag);
    unsigned int numberOfRunningActions();

    // Scheduling (through the scheduler), paused exactly when the node is not running.
    void scheduleUpdate();
    void scheduleUpdateWithPriority(int priority);
    void scheduleUpdateWithScriptHandler(int handler, int priority);
    void unscheduleUpdate();
    // SGScheduleSelector is a member-function pointer that SGTimer::fire calls as
    // (target->*selector)(elapsed), so the argument is time since the last firing, not the frame
    // dt.
    void schedule(SGScheduleSelector selector);
    void scheduleWithInterval(SGScheduleSelector selector, float interval);
    void scheduleWithRepeat(SGScheduleSelector selector, float interval, unsigned int repeat, float delay);
    void scheduleOnce(SGScheduleSelector selector, float delay);
    void unschedule(SGScheduleSelector selector);
    void unscheduleAllSelectors();
    void resumeSchedulerAndActions();
    void pauseSchedulerAndActions();

    void setAdditionalTransform(const SGAffineTransform& t);

    SGPoint convertToNodeSpace(const SGPoint& worldPoint);
    SGPoint convertToWorldSpace(const SGPoint& nodePoint);
    SGPoint convertToNodeSpaceAR(const SGPoint& worldPoint);
    SGPoint convertToWorldSpaceAR(const SGPoint& nodePoint);
    SGPoint convertToWindowSpace(const SGPoint& nodePoint);
    SGPoint convertTouchToNodeSpace(SGTouch* touch);
    SGPoint convertTouchToNodeSpaceAR(SGTouch* touch);

    // Dirty flags of the cached transforms (tests and subclasses read them).
    bool isTransformDirty() const { return m_transformDirty; }
    bool isInverseDirty() const { return m_inverseDirty; }

    // The engine-wide order-of-arrival counter (1 at start).
    static unsigned int globalOrderOfArrival();

protected:
    // Keeps the typed program pointer for drawing and the SGObject view of the same object for
    // reference counting in two separate fields.
    void setShaderProgramObject(SGGLProgram* program, SGObject* object);
    // Invalidates both cached matrices at once; the inverse is derived from the forward transform,
    // so it goes stale whenever the forward one does.
    void markDirty() { m_transformDirty = m_inverseDirty = true; }
    // Node events for an installed script engine (none is installed in this program).
    void sendScriptEvent(int event);

    float m_rotationX = 0.f;
    float m_rotationY = 0.f;
    // Scales start at 1 and rotations and skews at 0, so a new node's local transform is the
    // identity apart from its position and anchor offset.
    float m_scaleX = 1.f;
    float m_scaleY = 1.f;
    float m_vertexZ = 0.f;
    SGPoint m_position;
    float m_skewX = 0.f;
    float m_skewY = 0.f;
    SGPoint m_anchorPointInPoints;
    SGPoint m_anchorPoint;
    SGSize m_contentSize;
    SGAffineTransform m_additionalTransform;
    // Forward and inverse caches; they are trusted only while m_transformDirty and m_inverseDirty
    // are false.
    SGAffineTransform m_transform;
    SGAffineTransform m_inverse;
    SGCamera* m_camera = nullptr;
    SGGridProtocol* m_grid = nullptr;
    int m_zOrder = 0;
    // Null by default; children live in an SGArray, while the parent link below is a plain
    // back-pointer.
    SGArray* m_children = nullptr;
    SGNode* m_parent = nullptr;
    // Nodes start with tag -1.
    int m_tag = -1;
    void* m_userData = nullptr;
    SGObject* m_userObject = nullptr;
    SGGLProgram* m_shaderProgram = nullptr;
    SGObject* m_shaderProgramObject = nullptr;
    unsigned int m_glServerState = 0;
    // Defaults to 0, below the global counter's starting value of 1.
    unsigned int m_orderOfArrival = 0;
    SGScheduler* m_scheduler = nullptr;
    SGActionManagerProtocol* m_actionManager = nullptr;
    // Scheduling is paused exactly when this is false, per the rule stated above the scheduling
    // methods.
    bool m_running = false;
    // Both flags start true, so nothing reads a cached transform before it has been computed once.
    bool m_transformDirty = true;
    bool m_inverseDirty = true;
    // Tracks m_additionalTransform, which setAdditionalTransform installs on top of the computed
    // transform.
    bool m_additionalTransformDirty = false;
    bool m_visible = true;
    bool m_ignoreAnchorPointForPosition = false;
    bool m_reorderChildDirty = false;
    int m_scriptHandler = 0;
    int m_updateScriptHandler = 0;
    int m_scriptType = 0;
    SGComponentContainer* m_componentContainer = nullptr;
};

// Colour and opacity walks shared by every node kind that carries its own colour.
SGubyte sgCascadedParentOpacity(SGNode* parent);
// Parent-walk helpers used by SGRGBANode; callers pass this->m_parent, which is null on a root
// node.
Color3B sgCascadedParentColor(SGNode* parent);
void sgCascadeOpacityToChildren(SGArray* children, SGubyte opacity);
void sgCascadeColorToChildren(SGArray* children, const Color3B& color);

// Own colour and opacity on top of any node kind, optionally passed down to the children.
template <class Base>
class SGRGBANode : public Base, public SGRGBAProtocol {
public:
    SGubyte getOpacity() override { return m_realOpacity; }
    SGubyte getDisplayedOpacity() override { return m_displayedOpacity; }
    void setOpacity(SGubyte opacity) override {
        // The real value is what the caller set; the displayed value is the real one scaled by the
        // parent. Both are reset first, so with cascading off the displayed value equals the real
        // one.
        m_displayedOpacity = m_realOpacity = opacity;
        if (m_cascadeOpacityEnabled) updateDisplayedOpacity(sgCascadedParentOpacity(this->m_parent));
    }
    void updateDisplayedOpacity(SGubyte parentOpacity) override {
        // Integer product, at most 255*255 = 65025, divided as a double and truncated. Example:
        // real 128 under parent 128 gives 16384 / 255.0 = 64.25, stored as 64; parent 255 leaves
        // the real value unchanged.
        m_displayedOpacity = static_cast<SGubyte>(m_realOpacity * parentOpacity / 255.0);
        // Children are scaled by this node's displayed opacity, not its real one, so fading
        // compounds down the tree.
        if (m_cascadeOpacityEnabled) sgCascadeOpacityToChildren(this->m_children, m_displayedOpacity);
    }
    bool isCascadeOpacityEnabled() override { return m_cascadeOpacityEnabled; }
    void setCascadeOpacityEnabled(bool enabled) override { m_cascadeOpacityEnabled = enabled; }
    const Color3B& getColor() override { return m_realColor; }
    const Color3B& getDisplayedColor() override { return m_displayedColor; }
    void setColor(const Color3B& color) override {
        m_displayedColor = m_realColor = color;
        if (m_cascadeColorEnabled) updateDisplayedColor(sgCascadedParentColor(this->m_parent));
    }
    void updateDisplayedColor(const Color3B& parentColor) override {
        // Each channel is scaled separately by the same truncating rule. Example: real r 255 under
        // parent r 128 gives 128, and real g 200 under parent g 255 stays 200.
        m_displayedColor.r = static_cast<SGubyte>(parentColor.r * m_realColor.r / 255.0);
        m_displayedColor.g = static_cast<SGubyte>(parentColor.g * m_realColor.g / 255.0);
        m_displayedColor.b = static_cast<SGubyte>(parentColor.b * m_realColor.b / 255.0);
        if (m_cascadeColorEnabled) sgCascadeColorToChildren(this->m_children, m_displayedColor);
    }
    bool isCascadeColorEnabled() override { return m_cascadeColorEnabled; }
    void setCascadeColorEnabled(bool enabled) override { m_cascadeColorEnabled = enabled; }
    // Opacity never changes colour here: the setter ignores its argument and the query always
    // answers false.
    void setOpacityModifiesColor(bool) override {}
    bool isOpacityModifyingColor() override { return false; }

protected:
    // Restores the member-initializer defaults (opaque white, no cascading), for use in a
    // subclass's init.
    void resetRGBA() {
        m_displayedOpacity = m_realOpacity = 255;
        m_displayedColor = m_realColor = sgWHITE;
        m_cascadeOpacityEnabled = m_cascadeColorEnabled = false;
    }

    SGubyte m_displayedOpacity = 255;
    SGubyte m_realOpacity = 255;
    Color3B m_displayedColor = sgWHITE;
    Color3B m_realColor = sgWHITE;
    bool m_cascadeColorEnabled = false;
    bool m_cascadeOpacityEnabled = false;
};

// SGNode plus its own colour and opacity through SGRGBANode, with create() and init() of its own.
class SGNodeRGBA : public SGRGBANode<SGNode> {
public:
    SGNodeRGBA();
    static SGNodeRGBA* create();
    bool init() override;
};

}  // namespace sg2d
