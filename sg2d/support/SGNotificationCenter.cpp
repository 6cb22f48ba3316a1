/*
 * Keeps one list of observers, each a target with either a member-function selector or a script
 * handler, matched by notification name and optionally by a sender object. Registration refuses a
 * second entry for the same target and name, and the single-removal path relies on that. Posting
 * walks a snapshot of the list and calls each matching observer, skipping any that an earlier
 * callback removed. The shared center is created on first request and released by purge.
 */
#include "SGNotificationCenter.h"

#include <cstring>

#include "SGArray.h"
#include "SGScriptSupport.h"
#include "sgMacros.h"

namespace sg2d {

namespace {
SGNotificationCenter* s_sharedCenter = nullptr;

bool sameName(const char* a, const char* b) {
    // A null on either side never matches, not even two nulls.
    return a && b && std::strcmp(a, b) == 0;
}
}  // namespace

SGNotificationObserver::SGNotificationObserver(SGObject* target, SGNotificationSelector selector, const char* name,
                                               SGObject* object)
    : m_target(target), m_selector(selector), m_name(name ? name : ""), m_object(object) {}

void SGNotificationObserver::performSelector(SGObject* object) {
    if (!m_target || !m_selector) return;
    (m_target->*m_selector)(object ? object : m_object);
}

SGNotificationCenter::SGNotificationCenter() : m_observers(new SGArray(3)) {}

SGNotificationCenter::~SGNotificationCenter() {
    m_observers->release();
}

SGNotificationCenter* SGNotificationCenter::sharedNotificationCenter() {
    if (!s_sharedCenter) s_sharedCenter = new SGNotificationCenter();
    return s_sharedCenter;
}

void SGNotificationCenter::purgeNotificationCenter() {
    // The pointer is reset, so the next sharedNotificationCenter call builds a new center with an
    // empty list.
    SG_SAFE_RELEASE_NULL(s_sharedCenter);
}

unsigned int SGNotificationCenter::observerCount() const {
    return m_observers->count();
}

bool SGNotificationCenter::observerExisted(SGObject* target, const char* name) {
    SGObject* o = nullptr;
    SGARRAY_FOREACH(m_observers, o) {
        auto* observer = static_cast<SGNotificationObserver*>(o);
        // Only target and name identify an entry; selector and object are not compared, so a
        // second registration with a different selector is ignored.
        if (observer->getTarget() == target && sameName(observer->getName(), name)) return true;
    }
    return false;
}

void SGNotificationCenter::addObserver(SGObject* target, SGNotificationSelector selector, const char* name,
                                       SGObject* object) {
    // A null name, or a target and name pair already present, leaves the list unchanged.
    if (!name || observerExisted(target, name)) return;
    auto* observer = new SGNotificationObserver(target, selector, name, object);
    observer->autorelease();
    m_observers->addObject(observer);
}

void SGNotificationCenter::removeObserver(SGObject* target, const char* name) {
    SGObject* o = nullptr;
    SGARRAY_FOREACH(m_observers, o) {
        auto* observer = static_cast<SGNotificationObserver*>(o);
        if (observer->getTarget() == target && sameName(observer->getName(), name)) {
            m_observers->removeObject(observer);
            // Returning right after the removal keeps the loop from walking on over an array it
            // just changed; registration never admits a second match anyway.
            return;
        }
    }
}

int SGNotificationCenter::removeAllObservers(SGObject* target) {
    auto* toRemove = new SGArray();
    SGObject* o = nullptr;
    SGARRAY_FOREACH(m_observers, o) {
        // Matches are gathered first and removed afterwards, so the list is not changed while it
        // is walked.
        if (static_cast<SGNotificationObserver*>(o)->getTarget() == target) toRemove->addObject(o);
    }
    const int removed = int(toRemove->count());
    m_observers->removeObjectsInArray(toRemove);
    toRemove->release();
    return removed;
}

void SGNotificationCenter::registerScriptObserver(SGObject* target, int handler, const char* name) {
    // Follows the same duplicate rule as addObserver. The entry has no selector, and the nonzero
    // handler is what routes posts to the script engine.
    if (!name || observerExisted(target, name)) return;
    auto* observer = new SGNotificationObserver(target, nullptr, name, nullptr);
    observer->autorelease();
    observer->setHandler(handler);
    m_observers->addObject(observer);
}

void SGNotificationCenter::unregisterScriptObserver(SGObject* target, const char* name) {
    removeObserver(target, name);
}

int SGNotificationCenter::getObserverHandlerByName(const char* name) {
    if (!name || !*name) return -1;
    SGObject* o = nullptr;
    SGARRAY_FOREACH(m_observers, o) {
        auto* observer = static_cast<SGNotificationObserver*>(o);
        // Returns the handler of the first entry with this name, whatever its target; -1 means no
        // such entry or an empty name.
        if (sameName(observer->getName(), name)) return observer->getHandler();
    }
    return -1;
}

void SGNotificationCenter::postNotification(const char* name) {
    postNotificationWithObject(name, nullptr);
}

void SGNotificationCenter::postNotificationWithObject(const char* name, SGObject* object) {
    // A copy, so observers may add or remove observers while being called.
    auto* snapshot = new SGArray(m_observers->count());
    snapshot->addObjectsFromArray(m_observers);
    SGObject* o = nullptr;
    SGARRAY_FOREACH(snapshot, o) {
        auto* observer = static_cast<SGNotificationObserver*>(o);
        // An earlier observer may have removed this one (and destroyed its target): skip it.
        if (!m_observers->containsObject(observer)) continue;
        if (!sameName(name, observer->getName())) continue;
        // The sender filter applies only when both the post and the observer name an object; if
        // either is null, the observer is called.
        if (object && observer->getObject() && observer->getObject() != object) continue;
        if (observer->getHandler() != 0) {
            // Script observers receive only the center and the name, not the posted object. With
            // no script engine, nothing is called.
            if (SGScriptEngineProtocol* engine = SGScriptEngineManager::sharedManager()->getScriptEngine())
                engine->executeNotificationEvent(this, name);
        } else {
            observer->performSelector(object);
        }
    }
    snapshot->release();
}

}  // namespace sg2d
