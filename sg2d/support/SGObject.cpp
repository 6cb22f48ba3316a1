/*
 * Implements the reference-counted root object. Each object starts with one reference and gets an
 * engine-wide id from an atomic counter. release deletes the object when the count reaches zero,
 * and autorelease hands it to the pool manager. On destruction it takes itself out of the
 * autorelease pools if it is still queued, and tells an installed script engine that it is gone.
 */
#include "SGObject.h"

#include <atomic>

#include "SGAutoreleasePool.h"
#include "SGDataVisitor.h"
#include "SGScriptSupport.h"

namespace sg2d {

namespace {
// Objects are constructed on the UI thread and the texture loader thread alike.
std::atomic<unsigned int> g_objectCounter{0};
}  // namespace

SGObject* SGCopying::copyWithZone(SGZone* /*zone*/) {
    return nullptr;
}

// The id is the counter's new value, so the first object gets 1. Relaxed ordering is enough
// because only uniqueness matters, not ordering against other memory.
SGObject::SGObject()
    : m_uID(g_objectCounter.fetch_add(1, std::memory_order_relaxed) + 1),
      m_nScriptObjectID(0),
      m_uReference(1),
      m_uAutoReleaseCount(0) {}

SGObject::~SGObject() {
    // A nonzero autorelease count means some pool still lists this object, and it must not keep a
    // dangling pointer.
    if (m_uAutoReleaseCount > 0) SGPoolManager::sharedPoolManager()->removeObject(this);

    // installedEngine never creates the manager, so destroying objects with no engine costs one
    // atomic load.
    SGScriptEngineProtocol* engine = SGScriptEngineManager::installedEngine();
    if (engine && (m_nScriptObjectID != 0 || engine->getScriptType() == kSGScriptTypeObjectBound))
        engine->removeScriptObjectByObject(this);
}

unsigned int SGObject::lastObjectID() {
    return g_objectCounter.load(std::memory_order_relaxed);
}

void SGObject::retain() {
    ++m_uReference;
}

// Starts from the count of 1 set at construction; the release that brings it to 0 deletes the
// object.
void SGObject::release() {
    --m_uReference;
    if (m_uReference == 0) delete this;
}

SGObject* SGObject::autorelease() {
    SGPoolManager::sharedPoolManager()->addObject(this);
    return this;
}

SGObject* SGObject::copy() {
    return copyWithZone(nullptr);
}

bool SGObject::isEqual(const SGObject* other) {
    return this == other;
}

void SGObject::acceptVisitor(SGDataVisitor& visitor) {
    visitor.visitObject(this);
}

}  // namespace sg2d
