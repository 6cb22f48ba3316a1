#include "SGScriptSupport.h"

namespace sg2d {

namespace {
SGScriptEngineManager* s_pSharedManager = nullptr;
int s_nEntryCounter = 0;
}  // namespace

SGScriptEngineManager* SGScriptEngineManager::sharedManager() {
    if (!s_pSharedManager) s_pSharedManager = new SGScriptEngineManager();
    return s_pSharedManager;
}

void SGScriptEngineManager::purgeSharedManager() {
    delete s_pSharedManager;
    s_pSharedManager = nullptr;
}

SGScriptEngineManager::~SGScriptEngineManager() {
    removeScriptEngine();
}

void SGScriptEngineManager::setScriptEngine(SGScriptEngineProtocol* engine) {
    if (engine == m_pScriptEngine) return;
    delete m_pScriptEngine;
    m_pScriptEngine = engine;
}

void SGScriptEngineManager::removeScriptEngine() {
    delete m_pScriptEngine;
    m_pScriptEngine = nullptr;
}

bool sgAssertScriptCompatible(const char* msg) {
    SGScriptEngineProtocol* engine = SGScriptEngineManager::sharedManager()->getScriptEngine();
    return engine && engine->handleAssert(msg);
}

SGScriptHandlerEntry::SGScriptHandlerEntry(int handler) : m_nHandler(handler), m_nEntryId(++s_nEntryCounter) {}

SGScriptHandlerEntry::~SGScriptHandlerEntry() {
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
