// Set of retained objects, ordered by address.
#pragma once

#include <set>

#include "SGObject.h"

namespace sg2d {

using SGSetIterator = std::set<SGObject*>::iterator;

class SGSet : public SGObject {
public:
    SGSet();
    SGSet(const SGSet& other);
    ~SGSet() override;

    static SGSet* create();
    // New set (reference count 1) holding the same members, each retained once more.
    SGSet* copy();
    SGSet* mutableCopy();

    int count() const { return static_cast<int>(m_pSet->size()); }
    void addObject(SGObject* object);
    void removeObject(SGObject* object);
    bool containsObject(SGObject* object) const;
    SGSetIterator begin() { return m_pSet->begin(); }
    SGSetIterator end() { return m_pSet->end(); }
    SGObject* anyObject();

    void acceptVisitor(SGDataVisitor& visitor) override;

private:
    std::set<SGObject*>* m_pSet;
};

}  // namespace sg2d
