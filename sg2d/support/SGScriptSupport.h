// Hooks for a scripting-language binding. No script engine is installed in this program:
// the manager's engine stays null and every handler id stays 0.
#pragma once

#include "SGObject.h"

namespace sg2d {

class SGNode;
class SGMenuItem;
class SGNotificationCenter;
class SGCallFunc;
class SGLayer;
class SGSet;
class SGTouch;
class SGArray;
struct SGAcceleration;

enum SGScriptType {
    kSGScriptTypeNone = 0,
    kSGScriptTypeHandlerOnly = 1,
    // Engines of this kind bind a script object to engine objects and must hear of their destruction.
    kSGScriptTypeObjectBound = 2,
};

enum SGScriptNodeEvent {
    kSGNodeOnEnter = 0,
    kSGNodeOnExit = 1,
    kSGNodeOnEnterTransitionDidFinish = 2,
    kSGNodeOnExitTransitionDidStart = 3,
    kSGNodeOnCleanup = 4,
};

class SGScriptEngineProtocol {
public:
    virtual ~SGScriptEngineProtocol() = default;
    virtual SGScriptType getScriptType() { return kSGScriptTypeNone; }
    virtual void removeScriptObjectByObject(SGObject* object) = 0;
    virtual void removeScriptHandler(int handler) = 0;
    virtual int reallocateScriptHandler(int handler) { return handler; }
    virtual int executeString(const char* codes) = 0;
    virtual int executeScriptFile(const char* filename) = 0;
    virtual int executeGlobalFunction(const char* functionName) = 0;
    virtual int executeNodeEvent(SGNode* node, int action) = 0;
    virtual int executeMenuItemEvent(SGMenuItem* menuItem) = 0;
    virtual int executeNotificationEvent(SGNotificationCenter* center, const char* name) = 0;
    virtual int executeCallFuncActionEvent(SGCallFunc* action, SGObject* target = nullptr) = 0;
    virtual int executeSchedule(int handler, float dt, SGNode* node = nullptr) = 0;
    virtual int executeLayerTouchesEvent(SGLayer* layer, int eventType, SGSet* touches) = 0;
    virtual int executeLayerTouchEvent(SGLayer* layer, int eventType, SGTouch* touch) = 0;
    virtual int executeLayerKeypadEvent(SGLayer* layer, int eventType) = 0;
    virtual int executeAccelerometerEvent(SGLayer* layer, SGAcceleration* acceleration) = 0;
    virtual int executeEvent(int handler, const char* eventName, SGObject* object = nullptr,
                             const char* className = nullptr) = 0;
    virtual int executeEventWithArgs(int handler, SGArray* args) { (void)handler; (void)args; return 0; }
    virtual bool handleAssert(const char* msg) = 0;
};

class SGScriptEngineManager {
public:
    static SGScriptEngineManager* sharedManager();
    static void purgeSharedManager();
    // The installed engine, or null; never creates the manager.
    static SGScriptEngineProtocol* installedEngine();

    ~SGScriptEngineManager();

    SGScriptEngineProtocol* getScriptEngine() { return m_pScriptEngine; }
    // Takes ownership; the previous engine is deleted.
    void setScriptEngine(SGScriptEngineProtocol* engine);
    void removeScriptEngine();

private:
    SGScriptEngineManager() = default;
    SGScriptEngineProtocol* m_pScriptEngine = nullptr;
};

// True only when an installed engine's assertion hook says so (never in this program).
bool sgAssertScriptCompatible(const char* msg);

// A script handler id with an engine-wide entry id (the first entry made gets 1).
class SGScriptHandlerEntry : public SGObject {
public:
    static SGScriptHandlerEntry* create(int handler);
    ~SGScriptHandlerEntry() override;

    int getHandler() const { return m_nHandler; }
    int getEntryId() const { return m_nEntryId; }

protected:
    explicit SGScriptHandlerEntry(int handler);

    int m_nHandler;
    int m_nEntryId;
};

// The scheduler's entry for script functions (SGSchedulerScriptHandlerEntry) derives from
// SGScriptHandlerEntry beside the scheduler, which owns the timer type; all entries share one id counter.
class SGTouchScriptHandlerEntry : public SGScriptHandlerEntry {
public:
    static SGTouchScriptHandlerEntry* create(int handler, bool isMultiTouches, int priority,
                                             bool swallowsTouches);
    bool init(bool isMultiTouches, int priority, bool swallowsTouches);

    bool isMultiTouches() const { return m_bIsMultiTouches; }
    int getPriority() const { return m_nPriority; }
    bool getSwallowsTouches() const { return m_bSwallowsTouches; }

private:
    explicit SGTouchScriptHandlerEntry(int handler) : SGScriptHandlerEntry(handler) {}

    bool m_bIsMultiTouches = false;
    int m_nPriority = 0;
    bool m_bSwallowsTouches = false;
};

}  // namespace sg2d
