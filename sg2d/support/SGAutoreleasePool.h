// Autorelease pools and their per-process stack.
#pragma once

#include "SGObject.h"

namespace sg2d {

class SGArray;

class SGAutoreleasePool : public SGObject {
public:
    SGAutoreleasePool();
    ~SGAutoreleasePool() override;

    // The caller's reference now belongs to the pool.
    void addObject(SGObject* object);
    // Takes the object out without releasing it, once per pending autorelease.
    void removeObject(SGObject* object);
    // Releases every managed object, the most recently added first.
    void clear();

    SGArray* getManagedObjects() { return m_pManagedObjectArray; }
    unsigned int count() const;

private:
    // Removes up to `limit` occurrences without releasing; returns how many went.
    unsigned int removeOccurrences(SGObject* object, unsigned int limit);

    SGArray* m_pManagedObjectArray;

    friend class SGPoolManager;
};

class SGPoolManager {
public:
    static SGPoolManager* sharedPoolManager();
    static void purgePoolManager();

    SGPoolManager();
    ~SGPoolManager();

    void finalize();
    void push();
    // Clears the current pool; removes it unless it is the bottom one.
    void pop();
    void removeObject(SGObject* object);
    void addObject(SGObject* object);
    SGAutoreleasePool* getCurReleasePool();

    unsigned int poolCount() const;

private:
    SGArray* m_pReleasePoolStack;
    SGAutoreleasePool* m_pCurReleasePool;
};

}  // namespace sg2d
