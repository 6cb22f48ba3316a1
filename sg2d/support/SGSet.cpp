/*
 * Holds retained objects in a heap-allocated std::set of pointers. Each member is retained once
 * when added and released once when removed or when the set dies. A copy shares no storage: it
 * duplicates the pointer set and retains every member again.
 */
#include "SGSet.h"

#include "SGDataVisitor.h"

namespace sg2d {

SGSet::SGSet() : m_pSet(new std::set<SGObject*>) {}

SGSet::SGSet(const SGSet& other) : SGObject(), m_pSet(new std::set<SGObject*>(*other.m_pSet)) {
    for (SGObject* member : *m_pSet) member->retain();
}

SGSet::~SGSet() {
    // Detach first so a member's destructor never sees a half-emptied set.
    std::set<SGObject*>* members = m_pSet;
    // An empty set takes the old one's place while members are released, so any code reached from
    // a member's destructor finds this set empty.
    m_pSet = new std::set<SGObject*>;
    for (SGObject* member : *members) member->release();
    delete members;
    delete m_pSet;
}

SGSet* SGSet::create() {
    auto* set = new SGSet();
    set->autorelease();
    return set;
}

SGSet* SGSet::copy() {
    // Not autoreleased, so the caller owns the one reference.
    return new SGSet(*this);
}

SGSet* SGSet::mutableCopy() {
    return copy();
}

void SGSet::addObject(SGObject* object) {
    // Adding a member already present neither inserts it again nor retains it again.
    if (m_pSet->insert(object).second) object->retain();
}

void SGSet::removeObject(SGObject* object) {
    // The release may destroy the object, so it must not be used after this call.
    if (m_pSet->erase(object) > 0) object->release();
}

bool SGSet::containsObject(SGObject* object) const {
    return m_pSet->count(object) > 0;
}

SGObject* SGSet::anyObject() {
    // The set is ordered by address, so this returns the lowest-addressed non-null member.
    for (SGObject* member : *m_pSet)
        if (member) return member;
    return nullptr;
}

void SGSet::acceptVisitor(SGDataVisitor& visitor) {
    visitor.visitSet(this);
}

}  // namespace sg2d
