// The engine's reference-counted root object.
#pragma once

#include <cstdint>

namespace sg2d {

class SGObject;
class SGDataVisitor;

// Where a copy is to be written: into an existing object, or null for a new one.
struct SGZone {
    explicit SGZone(SGObject* object = nullptr) : m_pCopyObject(object) {}
    SGObject* m_pCopyObject;
};

class SGCopying {
public:
    virtual ~SGCopying() = default;
    // A new object owned by the caller (reference count 1, not autoreleased); null when not copyable.
    virtual SGObject* copyWithZone(SGZone* zone);
};

class SGObject : public SGCopying {
public:
    SGObject();
    ~SGObject() override;

    SGObject(const SGObject&) = delete;
    SGObject& operator=(const SGObject&) = delete;

    void retain();
    // Destroys the object when the last reference goes. Only legal while the count is at least 1.
    void release();
    // Hands the caller's reference to the current autorelease pool.
    SGObject* autorelease();
    // SGCopying::copyWithZone with a null zone; owned by the caller.
    SGObject* copy();
    bool isSingleReference() const { return m_uReference == 1; }
    unsigned int retainCount() const { return m_uReference; }

    virtual bool isEqual(const SGObject* other);
    virtual void acceptVisitor(SGDataVisitor& visitor);
    virtual void update(float dt) { (void)dt; }

    // Engine-wide identifier given at construction (the first object gets 1).
    unsigned int getID() const { return m_uID; }
    int getScriptObjectID() const { return m_nScriptObjectID; }
    void setScriptObjectID(int id) { m_nScriptObjectID = id; }
    unsigned int getAutoreleaseCount() const { return m_uAutoReleaseCount; }

    // Identifier the next constructed object will get, minus one.
    static unsigned int lastObjectID();

protected:
    unsigned int m_uID;
    int m_nScriptObjectID;
    unsigned int m_uReference;
    unsigned int m_uAutoReleaseCount;

    friend class SGAutoreleasePool;
    friend class SGPoolManager;
};

// Member functions stored with their target object.
using SGScheduleSelector = void (SGObject::*)(float);
using CallFuncSelector = void (SGObject::*)();
using MenuSelector = void (SGObject::*)(SGObject*);

#define schedule_selector(_SELECTOR) static_cast<::sg2d::SGScheduleSelector>(&_SELECTOR)
#define callfunc_selector(_SELECTOR) static_cast<::sg2d::CallFuncSelector>(&_SELECTOR)
#define menu_selector(_SELECTOR) static_cast<::sg2d::MenuSelector>(&_SELECTOR)

}  // namespace sg2d
