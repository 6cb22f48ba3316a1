/*
 * Puts off releasing objects. Each pool holds its objects in an SGArray, and SGPoolManager keeps a
 * stack of pools in another SGArray, with the top one current. Objects go into the current pool,
 * which a push creates on first use; pop clears the current pool and drops it unless it is the
 * bottom one. Each object's m_uAutoReleaseCount tracks how many pool entries it has, so removal
 * can take out exactly that many across all pools.
 */
#include "SGAutoreleasePool.h"

#include "SGArray.h"

namespace sg2d {

SGAutoreleasePool::SGAutoreleasePool() : m_pManagedObjectArray(new SGArray(1)) {}

SGAutoreleasePool::~SGAutoreleasePool() {
    m_pManagedObjectArray->release();
}

unsigned int SGAutoreleasePool::count() const {
    return m_pManagedObjectArray->count();
}

void SGAutoreleasePool::addObject(SGObject* object) {
    m_pManagedObjectArray->addObject(object);
    // The count lets removeObject take out every pending entry of the object, however many times
    // it was added.
    ++object->m_uAutoReleaseCount;
    object->release();
}

unsigned int SGAutoreleasePool::removeOccurrences(SGObject* object, unsigned int limit) {
    unsigned int removed = 0;
    // Each pass searches the array again, and the loop stops at `limit` or when no entry is left.
    // An object that sits in the array 3 times, removed with a limit of 2, keeps one entry.
    while (removed < limit) {
        const unsigned int index = m_pManagedObjectArray->indexOfObject(object);
        if (index == SG_INVALID_INDEX) break;
        m_pManagedObjectArray->removeObjectAtIndex(index, false);
        ++removed;
    }
    return removed;
}

void SGAutoreleasePool::removeObject(SGObject* object) {
    removeOccurrences(object, object->m_uAutoReleaseCount);
}

void SGAutoreleasePool::clear() {
    sgArray* items = m_pManagedObjectArray->data;
    if (items->count == 0) return;
    // Walks from the last item down to the first, stopping at a null item. Counts are lowered
    // while the items are still in the array, before removeAllObjects empties it.
    for (unsigned int i = items->count; i > 0; --i) {
        SGObject* object = items->items[i - 1];
        if (!object) break;
        --object->m_uAutoReleaseCount;
    }
    m_pManagedObjectArray->removeAllObjects();
}

namespace {
SGPoolManager* s_pPoolManager = nullptr;
}  // namespace

SGPoolManager* SGPoolManager::sharedPoolManager() {
    // Made on first use. After purgePoolManager the next call makes a fresh manager with no pools.
    if (!s_pPoolManager) s_pPoolManager = new SGPoolManager();
    return s_pPoolManager;
}

void SGPoolManager::purgePoolManager() {
    delete s_pPoolManager;
    s_pPoolManager = nullptr;
}

SGPoolManager::SGPoolManager() : m_pReleasePoolStack(new SGArray(1)), m_pCurReleasePool(nullptr) {}

SGPoolManager::~SGPoolManager() {
    finalize();
    m_pCurReleasePool = nullptr;
    if (m_pReleasePoolStack->count() > 0) m_pReleasePoolStack->removeObjectAtIndex(0, true);
    m_pReleasePoolStack->release();
}

unsigned int SGPoolManager::poolCount() const {
    return m_pReleasePoolStack->count();
}

void SGPoolManager::finalize() {
    sgArray* pools = m_pReleasePoolStack->data;
    for (unsigned int i = 0; i < pools->count; ++i) {
        auto* pool = static_cast<SGAutoreleasePool*>(pools->items[i]);
        if (!pool) break;
        pool->clear();
    }
}

void SGPoolManager::push() {
    auto* pool = new SGAutoreleasePool();
    m_pCurReleasePool = pool;
    m_pReleasePoolStack->addObject(pool);
    pool->release();
}

void SGPoolManager::pop() {
    if (!m_pCurReleasePool) return;
    const unsigned int n = m_pReleasePoolStack->count();
    m_pCurReleasePool->clear();
    // With 3 pools, the top one (index 2) goes and index 1 becomes current. A lone bottom pool is
    // only cleared and stays current.
    if (n >= 2) {
        m_pReleasePoolStack->removeObjectAtIndex(n - 1, true);
        m_pCurReleasePool = static_cast<SGAutoreleasePool*>(m_pReleasePoolStack->objectAtIndex(n - 2));
    }
}

void SGPoolManager::removeObject(SGObject* object) {
    // The object may sit in a pool below the current one (autoreleased before a nested push);
    // leaving it there would make that pool release freed memory later.
    unsigned int remaining = object->m_uAutoReleaseCount;
    sgArray* pools = m_pReleasePoolStack->data;
    // Walks from the top pool down, and each pool removes at most what is still owed. Take a count
    // of 3 with one entry in the top pool and two below: 3-1=2, then 2-2=0, and the walk stops.
    for (unsigned int i = pools->count; i > 0 && remaining > 0; --i) {
        auto* pool = static_cast<SGAutoreleasePool*>(pools->items[i - 1]);
        if (pool) remaining -= pool->removeOccurrences(object, remaining);
    }
}

void SGPoolManager::addObject(SGObject* object) {
    getCurReleasePool()->addObject(object);
}

SGAutoreleasePool* SGPoolManager::getCurReleasePool() {
    // The first push happens here, so addObject always has a pool.
    if (!m_pCurReleasePool) push();
    return m_pCurReleasePool;
}

}  // namespace sg2d
