// Instant actions: one piece of work in the single step they get (show, hide, remove, place, call back).
#pragma once

#include "SGAction.h"

namespace sg2d {

// A class's integer type id: the hash of its type name, computed once by each class.
class TypeInfo {
public:
    virtual ~TypeInfo() = default;
    virtual unsigned int getClassTypeInfo() = 0;
};

// hash = 0; per byte: hash * 16777619, then XOR the upper-case byte (unsigned 32-bit).
unsigned int sgTypeNameHash(const char* name);

using CallFuncNSelector = void (SGObject::*)(SGNode*);
using CallFuncNDSelector = void (SGObject::*)(SGNode*, void*);
using CallFuncOSelector = void (SGObject::*)(SGObject*);

#define callfuncN_selector(_SELECTOR) static_cast<::sg2d::CallFuncNSelector>(&_SELECTOR)
#define callfuncND_selector(_SELECTOR) static_cast<::sg2d::CallFuncNDSelector>(&_SELECTOR)
#define callfuncO_selector(_SELECTOR) static_cast<::sg2d::CallFuncOSelector>(&_SELECTOR)

class SGShow : public SGActionInstant {
public:
    static SGShow* create();
    void update(float t) override;
    SGFiniteTimeAction* reverse() override;
    SGObject* copyWithZone(SGZone* zone) override;
};

class SGHide : public SGActionInstant {
public:
    static SGHide* create();
    void update(float t) override;
    SGFiniteTimeAction* reverse() override;
    SGObject* copyWithZone(SGZone* zone) override;
};

class SGToggleVisibility : public SGActionInstant {
public:
    static SGToggleVisibility* create();
    void update(float t) override;
    SGObject* copyWithZone(SGZone* zone) override;
};

class SGRemoveSelf : public SGActionInstant {
public:
    static SGRemoveSelf* create(bool cleanup = true);
    bool init(bool cleanup);
    void update(float t) override;
    SGFiniteTimeAction* reverse() override;
    SGObject* copyWithZone(SGZone* zone) override;

protected:
    bool m_cleanup = true;
};

class SGPlace : public SGActionInstant {
public:
    static SGPlace* create(const SGPoint& position);
    bool initWithPosition(const SGPoint& position);
    void update(float t) override;
    SGObject* copyWithZone(SGZone* zone) override;

protected:
    SGPoint m_position;
};

// Calls a member function of a selector target (retained for as long as the action exists).
class SGCallFunc : public SGActionInstant {
public:
    ~SGCallFunc() override;
    static SGCallFunc* create(SGObject* selectorTarget, CallFuncSelector selector);
    // Calls only the installed script engine (nothing without one).
    static SGCallFunc* createWithScriptHandler(int handler);
    virtual bool initWithTarget(SGObject* selectorTarget);
    virtual void execute();

    void update(float t) override;
    SGObject* copyWithZone(SGZone* zone) override;

    SGObject* getTargetCallback() const { return m_selectorTarget; }
    void setTargetCallback(SGObject* target);
    int getScriptHandler() const { return m_scriptHandler; }

protected:
    // Copies the call-back fields shared by the family (handler duplicated through the script engine).
    void copyCallbackInto(SGCallFunc* copy) const;

    SGObject* m_selectorTarget = nullptr;
    int m_scriptHandler = 0;
    CallFuncSelector m_callFunc = nullptr;
};

// Calls back with the node the action runs on.
class SGCallFuncN : public SGCallFunc, public TypeInfo {
public:
    static SGCallFuncN* create(SGObject* selectorTarget, CallFuncNSelector selector);
    static SGCallFuncN* createWithScriptHandler(int handler);
    virtual bool initWithTarget(SGObject* selectorTarget, CallFuncNSelector selector);
    using SGCallFunc::initWithTarget;
    void execute() override;
    SGObject* copyWithZone(SGZone* zone) override;
    unsigned int getClassTypeInfo() override;

protected:
    CallFuncNSelector m_callFuncN = nullptr;
};

// Calls back with the node and an untyped data pointer (not owned).
class SGCallFuncND : public SGCallFuncN {
public:
    static SGCallFuncND* create(SGObject* selectorTarget, CallFuncNDSelector selector, void* data);
    virtual bool initWithTarget(SGObject* selectorTarget, CallFuncNDSelector selector, void* data);
    using SGCallFuncN::initWithTarget;
    void execute() override;
    SGObject* copyWithZone(SGZone* zone) override;

protected:
    CallFuncNDSelector m_callFuncND = nullptr;
    void* m_data = nullptr;
};

// Calls back with an object (retained).
class SGCallFuncO : public SGCallFunc, public TypeInfo {
public:
    ~SGCallFuncO() override;
    static SGCallFuncO* create(SGObject* selectorTarget, CallFuncOSelector selector, SGObject* object);
    unsigned int getClassTypeInfo() override;
    virtual bool initWithTarget(SGObject* selectorTarget, CallFuncOSelector selector, SGObject* object);
    using SGCallFunc::initWithTarget;
    void execute() override;
    SGObject* copyWithZone(SGZone* zone) override;

    SGObject* getObject() const { return m_object; }
    void setObject(SGObject* object);

protected:
    CallFuncOSelector m_callFuncO = nullptr;
    SGObject* m_object = nullptr;
};

}  // namespace sg2d
