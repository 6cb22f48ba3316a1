/*
 * Keeps the single script engine manager and the handler entries that pair a script handler id
 * with an engine-wide entry id. The manager is created on demand with double-checked locking. It
 * owns its engine, deleting it when the engine is replaced or removed or when the manager is
 * purged. Entries are created autoreleased, and on destruction they ask the engine, if one is set,
 * to drop their handler.
 */
#include "SGScriptSupport.h"

#include <atomic>
#include <mutex>

namespace sg2d {

namespace {
// Objects die on the texture loader thread too, and every destruction asks for the manager.
std::atomic<SGScriptEngineManager*> s_pSharedManager{nullptr};
std::mutex s_managerMutex;
int s_nEntryCounter = 0;
}  // namespace

SGScriptEngineManager* SGScriptEngineManager::sharedManager() {
    // Fast path with no lock once the manager exists; the acquire load pairs with the release
    // store below.
    SGScriptEngineManager* manager = s_pSharedManager.load(std::memory_order_acquire);
    if (manager) return manager;
    std::lock_guard<std::mutex> lock(s_managerMutex);
    // A relaxed load suffices here because the mutex orders it against any other creator.
    manager = s_pSharedManager.load(std::memory_order_relaxed);
    if (!manager) {
        manager = new SGScriptEngineManager();
        s_pSharedManager.store(manager, std::memory_order_release);
    }
    return manager;
}

SGScriptEngineProtocol* SGScriptEngineManager::installedEngine() {
    SGScriptEngineManager* manager = s_pSharedManager.load(std::memory_order_acquire);
    // Reads the pointer without locking or creating, which suits the object destructor that calls
    // this on every destruction.
    return manager ? manager->m_pScriptEngine : nullptr;
}

void SGScriptEngineManager::purgeSharedManager() {
    std::lock_guard<std::mutex> lock(s_managerMutex);
    // exchange clears the pointer before deletion, so a later installedEngine sees null rather
    // than the deleted manager.
    delete s_pSharedManager.exchange(nullptr);
}

SGScriptEngineManager::~SGScriptEngineManager() {
    removeScriptEngine();
}

void SGScriptEngineManager::setScriptEngine(SGScriptEngineProtocol* engine) {
    // Setting the engine already installed would otherwise delete it and then keep the deleted
    // pointer.
    if (engine == m_pScriptEngine) return;
    delete m_pScriptEngine;
    m_pScriptEngine = engine;
}

void SGScriptEngineManager::removeScriptEngine() {
    delete m_pScriptEngine;
    m_pScriptEngine = nullptr;
}

bool sgAssertScriptCompatible(const char* msg) {
    // Unlike installedEngine, this creates the manager when none exists.
    SGScriptEngineProtocol* engine = SGScriptEngineManager::sharedManager()->getScriptEngine();
    return engine && engine->handleAssert(msg);
}

// Pre-increment gives the first entry id 1; every entry type draws from this one counter.
SGScriptHandlerEntry::SGScriptHandlerEntry(int handler) : m_nHandler(handler), m_nEntryId(++s_nEntryCounter) {}

SGScriptHandlerEntry::~SGScriptHandlerEntry() {
    // Handler 0 means no handler, so no engine call is made for it.
    if (m_nHandler != 0) {
        if (SGScriptEngineProtocol* engine = SGScriptEngineManager::sharedManager()->getScriptEngine())
            engine->removeScriptHandler(m_nHandler);
        m_nHandler = 0;
    }
}

SGScriptHandlerEntry* SGScriptHandlerEntry::create(int handler) {
    auto* entry = new SGScriptHandlerEntry(handler);
    entry->autorelease();
    return entry;
}

SGTouchScriptHandlerEntry* SGTouchScriptHandlerEntry::create(int handler, bool isMultiTouches, int priority,
                                                             bool swallowsTouches) {
    auto* entry = new SGTouchScriptHandlerEntry(handler);
    // The touch settings are filled in before the entry is handed to the autorelease pool.
    entry->init(isMultiTouches, priority, swallowsTouches);
    entry->autorelease();
    return entry;
}

bool SGTouchScriptHandlerEntry::init(bool isMultiTouches, int priority, bool swallowsTouches) {
    m_bIsMultiTouches = isMultiTouches;
    m_nPriority = priority;
    m_bSwallowsTouches = swallowsTouches;
    return true;
}

}  // namespace sg2d
