// Hands touch sets to registered delegates: targeted ones claim and may swallow single touches first, then
// standard ones receive what remains. Registrations changed during a dispatch apply when it ends.
#pragma once

#include <vector>

#include "SGObject.h"
#include "SGTouchDelegate.h"

namespace sg2d {

class SGArray;
class SGSet;

// Binds one delegate to one priority inside the dispatcher's arrays. The dispatcher reads only the
// delegate and priority from it.
class SGTouchHandler : public SGObject {
public:
    ~SGTouchHandler() override;
    virtual bool initWithDelegate(SGTouchDelegate* delegate, int priority);

    SGTouchDelegate* getDelegate() const { return m_delegate; }
    void setDelegate(SGTouchDelegate* delegate);
    int getPriority() const { return m_priority; }
    void setPriority(int priority) { m_priority = priority; }
    int getEnabledSelectors() const { return m_enabledSelectors; }
    void setEnabledSelectors(int value) { m_enabledSelectors = value; }

protected:
    // Retained while it is an SGObject and released on replacement or destruction; otherwise a
    // plain, unowned pointer.
    SGTouchDelegate* m_delegate = nullptr;
    // Lower values are served first. Changing it directly bypasses the re-sort that
    // SGTouchDispatcher::setPriority performs.
    int m_priority = 0;
    int m_enabledSelectors = 0;
};

class SGStandardTouchHandler : public SGTouchHandler {
public:
    static SGStandardTouchHandler* handlerWithDelegate(SGTouchDelegate* delegate, int priority);
};

// The handler kind that receives touches one at a time and may claim them.
class SGTargetedTouchHandler : public SGTouchHandler {
public:
    SGTargetedTouchHandler();
    ~SGTargetedTouchHandler() override;
    static SGTargetedTouchHandler* handlerWithDelegate(SGTouchDelegate* delegate, int priority, bool swallowsTouches);

    bool isSwallowsTouches() const { return m_swallowsTouches; }
    void setSwallowsTouches(bool swallows) { m_swallowsTouches = swallows; }
    SGSet* getClaimedTouches() const { return m_claimedTouches; }

private:
    // When true, a touch this handler claims goes to no later targeted handler and is removed from
    // the set given to standard handlers.
    bool m_swallowsTouches = false;
    // Touches claimed on began and not yet ended or cancelled. Owned by the handler.
    SGSet* m_claimedTouches;
};

// The four touches* overrides are its entry points; each forwards to touches() with its phase only
// while dispatching is on.
class SGTouchDispatcher : public SGObject, public EGLTouchDelegate {
public:
    SGTouchDispatcher();
    ~SGTouchDispatcher() override;
    bool init();

    bool isDispatchEvents() const { return m_dispatchEvents; }
    void setDispatchEvents(bool dispatch) { m_dispatchEvents = dispatch; }

    void addStandardDelegate(SGTouchDelegate* delegate, int priority);
    void addTargetedDelegate(SGTouchDelegate* delegate, int priority, bool swallowsTouches);
    void removeDelegate(SGTouchDelegate* delegate);
    void removeAllDelegates();
    void setPriority(int priority, SGTouchDelegate* delegate);
    // Returns the first match, searching the targeted handlers before the standard ones.
    SGTouchHandler* findHandler(SGTouchDelegate* delegate);

    // Public, so it can be called directly with a phase value; it then ignores m_dispatchEvents.
    void touches(SGSet* touches, SGEvent* event, unsigned int phase);
    void touchesBegan(SGSet* touches, SGEvent* event) override;
    void touchesMoved(SGSet* touches, SGEvent* event) override;
    void touchesEnded(SGSet* touches, SGEvent* event) override;
    void touchesCancelled(SGSet* touches, SGEvent* event) override;

    // Registered handlers in serving order (tests read them).
    SGArray* getTargetedHandlers() const { return m_targetedHandlers; }
    SGArray* getStandardHandlers() const { return m_standardHandlers; }
    bool isLocked() const { return m_locked; }

private:
    void forceAddHandler(SGTouchHandler* handler, SGArray* array);
    void forceRemoveDelegate(SGTouchDelegate* delegate);
    void forceRemoveAllDelegates();
    void rearrangeHandlers(SGArray* array);
    bool addPending(SGTouchHandler* handler, SGTouchDelegate* delegate);

    SGArray* m_targetedHandlers;
    SGArray* m_standardHandlers;
    // True from the start of the outermost touches() until its queued changes are replayed. While
    // it is set, every registration call is deferred.
    bool m_locked = false;
    bool m_toAdd = false;
    bool m_toRemove = false;
    // Handlers built during a dispatch, of either kind, in request order.
    SGArray* m_handlersToAdd;
    // Delegates whose handlers are removed after the dispatch; not retained.
    std::vector<SGTouchDelegate*> m_handlersToRemove;
    // A remove-all requested during a dispatch, applied after that dispatch's additions.
    bool m_toQuit = false;
    bool m_toRearrange = false;
    // Nesting count of touches() calls; only the call that brings it back to zero unlocks and
    // replays.
    int m_dispatchDepth = 0;
    bool m_dispatchEvents = true;
};

}  // namespace sg2d
