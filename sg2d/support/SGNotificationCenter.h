// Process-wide broadcaster of named notifications.
#pragma once

#include <string>

#include "SGObject.h"

namespace sg2d {

class SGArray;

using SGNotificationSelector = void (SGObject::*)(SGObject*);
#define notification_selector(_SELECTOR) static_cast<::sg2d::SGNotificationSelector>(&_SELECTOR)

class SGNotificationObserver : public SGObject {
public:
    // target and object are not retained.
    SGNotificationObserver(SGObject* target, SGNotificationSelector selector, const char* name, SGObject* object);

    // Calls the target's selector with the object when it is non-null, else with the observer's own object.
    void performSelector(SGObject* object);

    virtual SGObject* getTarget() const { return m_target; }
    virtual SGNotificationSelector getSelector() const { return m_selector; }
    virtual const char* getName() const { return m_name.c_str(); }
    virtual SGObject* getObject() const { return m_object; }
    virtual int getHandler() const { return m_nHandler; }
    virtual void setHandler(int handler) { m_nHandler = handler; }

private:
    SGObject* m_target;
    SGNotificationSelector m_selector;
    std::string m_name;
    SGObject* m_object;
    int m_nHandler = 0;
};

class SGNotificationCenter : public SGObject {
public:
    SGNotificationCenter();
    ~SGNotificationCenter() override;

    static SGNotificationCenter* sharedNotificationCenter();
    static void purgeNotificationCenter();

    // Ignored when the target already observes the name.
    void addObserver(SGObject* target, SGNotificationSelector selector, const char* name, SGObject* object);
    void removeObserver(SGObject* target, const char* name);
    // Returns how many observers of the target were removed.
    int removeAllObservers(SGObject* target);
    void registerScriptObserver(SGObject* target, int handler, const char* name);
    void unregisterScriptObserver(SGObject* target, const char* name);
    // -1 for a null or empty name or when nobody observes it.
    int getObserverHandlerByName(const char* name);

    void postNotification(const char* name);
    // An observer registered with another non-null object is skipped.
    void postNotificationWithObject(const char* name, SGObject* object);

    int getScriptHandler() const { return m_scriptHandler; }
    unsigned int observerCount() const;

private:
    bool observerExisted(SGObject* target, const char* name);

    SGArray* m_observers;
    int m_scriptHandler = 0;
};

}  // namespace sg2d
