/*
 * Implements the instant actions, which do their whole effect in one update call: showing, hiding
 * or toggling a node, removing it from its parent, placing it, and the call-back family. Every
 * create hands an init callback to sgCreateAction. Every copyWithZone follows the same order:
 * SGCopyInto supplies the copy, the SGActionInstant base copies its own state into it, and then
 * the class re-initialises its own fields. The call-back classes keep a retained selector target,
 * an optional script handler and a member-function pointer, and their execute runs whichever of
 * these are set.
 */
#include "SGActionInstants.h"

#include <cctype>

#include "SGScriptSupport.h"

namespace sg2d {

// Case-insensitive, because each byte is upper-cased before mixing, so names that differ only in
// letter case hash alike; unsigned arithmetic wraps modulo 2^32, and an empty name yields 0.
unsigned int sgTypeNameHash(const char* name) {
    unsigned int hash = 0;
    for (const char* p = name; *p != '\0'; ++p) {
        // The cast to unsigned char keeps std::toupper defined for bytes above 127, which would be
        // negative as plain char.
        hash = (hash * 16777619u) ^ static_cast<unsigned int>(std::toupper(static_cast<unsigned char>(*p)));
    }
    return hash;
}

namespace {
// Calls the selector on its target when both are set. Target and selector are plain values here: the sanitizer
// build of GCC miscompiles a member-function call through pointers read straight from members.
template <class Selector, class... Args>
void invoke(SGObject* target, Selector selector, Args... args) {
    if (selector != nullptr && target != nullptr) (target->*selector)(args...);
}

// The call-back family shares the type id of the base call-back class.
unsigned int callFuncTypeId() {
    // A function-local static is hashed on the first call only, and C++ runs that first
    // initialisation once even across threads. SGCallFuncN and SGCallFuncO both return this id, so
    // the id alone cannot tell them apart.
    static const unsigned int id = sgTypeNameHash("N4sg2d10SGCallFuncE");
    return id;
}
}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Visibility, removal, placement

SGShow* SGShow::create() {
    // The init callback has no state to set, so it only reports success; SGHide and
    // SGToggleVisibility do the same.
    return sgCreateAction<SGShow>([](SGShow*) { return true; });
}
void SGShow::update(float) {
    if (m_target != nullptr) m_target->setVisible(true);
}
// Show and Hide are each other's reverse; SGToggleVisibility declares no reverse of its own here.
SGFiniteTimeAction* SGShow::reverse() { return SGHide::create(); }
SGObject* SGShow::copyWithZone(SGZone* zone) {
    // Copy order shared by every class here: SGCopyInto provides the object, the base class copies
    // into it, then the class's own fields follow (SGShow has none).
    SGCopyInto<SGShow> copy(zone);
    SGActionInstant::copyWithZone(copy.zone());
    return copy.object();
}

SGHide* SGHide::create() {
    return sgCreateAction<SGHide>([](SGHide*) { return true; });
}
void SGHide::update(float) {
    if (m_target != nullptr) m_target->setVisible(false);
}
SGFiniteTimeAction* SGHide::reverse() { return SGShow::create(); }
SGObject* SGHide::copyWithZone(SGZone* zone) {
    SGCopyInto<SGHide> copy(zone);
    SGActionInstant::copyWithZone(copy.zone());
    return copy.object();
}

SGToggleVisibility* SGToggleVisibility::create() {
    return sgCreateAction<SGToggleVisibility>([](SGToggleVisibility*) { return true; });
}
void SGToggleVisibility::update(float) {
    if (m_target != nullptr) m_target->setVisible(!m_target->isVisible());
}
SGObject* SGToggleVisibility::copyWithZone(SGZone* zone) {
    SGCopyInto<SGToggleVisibility> copy(zone);
    SGActionInstant::copyWithZone(copy.zone());
    return copy.object();
}

SGRemoveSelf* SGRemoveSelf::create(bool cleanup) {
    return sgCreateAction<SGRemoveSelf>([&](SGRemoveSelf* a) { return a->init(cleanup); });
}
bool SGRemoveSelf::init(bool cleanup) {
    m_cleanup = cleanup;
    return true;
}
// m_cleanup goes straight to removeFromParentWithCleanup; with the default true the node is
// removed with cleanup.
void SGRemoveSelf::update(float) {
    if (m_target != nullptr) m_target->removeFromParentWithCleanup(m_cleanup);
}
// A removal cannot be undone, so the reverse is another removal with the same cleanup flag.
SGFiniteTimeAction* SGRemoveSelf::reverse() { return SGRemoveSelf::create(m_cleanup); }
SGObject* SGRemoveSelf::copyWithZone(SGZone* zone) {
    SGCopyInto<SGRemoveSelf> copy(zone);
    SGActionInstant::copyWithZone(copy.zone());
    // The cleanup flag is the only state of its own that needs carrying over.
    copy.object()->init(m_cleanup);
    return copy.object();
}

SGPlace* SGPlace::create(const SGPoint& position) {
    return sgCreateAction<SGPlace>([&](SGPlace* a) { return a->initWithPosition(position); });
}
bool SGPlace::initWithPosition(const SGPoint& position) {
    m_position = position;
    return true;
}
void SGPlace::update(float) {
    // The position is absolute: the node is set to m_position wherever it was before.
    if (m_target != nullptr) m_target->setPosition(m_position);
}
SGObject* SGPlace::copyWithZone(SGZone* zone) {
    SGCopyInto<SGPlace> copy(zone);
    SGActionInstant::copyWithZone(copy.zone());
    copy.object()->initWithPosition(m_position);
    return copy.object();
}

// ---------------------------------------------------------------------------------------------------------
// SGCallFunc

SGCallFunc::~SGCallFunc() {
    // A handler of 0 means none was set; when no script engine is installed, nothing is removed.
    if (m_scriptHandler != 0) {
        if (SGScriptEngineProtocol* engine = SGScriptEngineManager::installedEngine()) {
            engine->removeScriptHandler(m_scriptHandler);
        }
    }
    // Balances the retain taken by setTargetCallback.
    SG_SAFE_RELEASE(m_selectorTarget);
}

SGCallFunc* SGCallFunc::create(SGObject* selectorTarget, CallFuncSelector selector) {
    return sgCreateAction<SGCallFunc>([&](SGCallFunc* a) {
        // initWithTarget retains the selector target before the selector is stored.
        if (!a->initWithTarget(selectorTarget)) return false;
        a->m_callFunc = selector;
        return true;
    });
}

SGCallFunc* SGCallFunc::createWithScriptHandler(int handler) {
    return sgCreateAction<SGCallFunc>([&](SGCallFunc* a) {
        // No selector target or selector is set, so execute reaches only the script engine.
        a->m_scriptHandler = handler;
        return true;
    });
}

bool SGCallFunc::initWithTarget(SGObject* selectorTarget) {
    setTargetCallback(selectorTarget);
    return true;
}

void SGCallFunc::setTargetCallback(SGObject* target) {
    // Keeps m_selectorTarget retained; the destructor releases whatever is held at the end.
    sgAssignRetained(m_selectorTarget, target);
}

void SGCallFunc::execute() {
    // The selector runs first, then the script event; a null target or selector skips only the
    // first part.
    invoke(m_selectorTarget, m_callFunc);
    if (m_scriptHandler != 0) {
        if (SGScriptEngineProtocol* engine = SGScriptEngineManager::installedEngine()) {
            engine->executeCallFuncActionEvent(this);
        }
    }
}

void SGCallFunc::update(float) {
    execute();
}

void SGCallFunc::copyCallbackInto(SGCallFunc* copy) const {
    copy->setTargetCallback(m_selectorTarget);
    copy->m_callFunc = m_callFunc;
    int handler = m_scriptHandler;
    // Only positive handlers are duplicated through the engine, so each copy holds its own handler
    // and each destructor removes only its own; without an engine, or for 0 or a negative value,
    // the number is copied unchanged.
    if (handler > 0) {
        if (SGScriptEngineProtocol* engine = SGScriptEngineManager::installedEngine()) {
            handler = engine->reallocateScriptHandler(handler);
        }
    }
    copy->m_scriptHandler = handler;
}

SGObject* SGCallFunc::copyWithZone(SGZone* zone) {
    SGCopyInto<SGCallFunc> copy(zone);
    SGActionInstant::copyWithZone(copy.zone());
    // Subclasses call copyCallbackInto at the same point and then copy their own selector and
    // arguments.
    copyCallbackInto(copy.object());
    return copy.object();
}

// ---------------------------------------------------------------------------------------------------------
// SGCallFuncN, SGCallFuncND

SGCallFuncN* SGCallFuncN::create(SGObject* selectorTarget, CallFuncNSelector selector) {
    return sgCreateAction<SGCallFuncN>([&](SGCallFuncN* a) { return a->initWithTarget(selectorTarget, selector); });
}

SGCallFuncN* SGCallFuncN::createWithScriptHandler(int handler) {
    return sgCreateAction<SGCallFuncN>([&](SGCallFuncN* a) {
        a->m_scriptHandler = handler;
        return true;
    });
}

bool SGCallFuncN::initWithTarget(SGObject* selectorTarget, CallFuncNSelector selector) {
    if (!SGCallFunc::initWithTarget(selectorTarget)) return false;
    m_callFuncN = selector;
    return true;
}

void SGCallFuncN::execute() {
    // Passes m_target, the node the action runs on, as the argument; the script event receives it
    // too.
    invoke(m_selectorTarget, m_callFuncN, m_target);
    if (m_scriptHandler != 0) {
        if (SGScriptEngineProtocol* engine = SGScriptEngineManager::installedEngine()) {
            engine->executeCallFuncActionEvent(this, m_target);
        }
    }
}

SGObject* SGCallFuncN::copyWithZone(SGZone* zone) {
    SGCopyInto<SGCallFuncN> copy(zone);
    SGActionInstant::copyWithZone(copy.zone());
    copyCallbackInto(copy.object());
    // copyCallbackInto covers only the base fields, so the node selector is copied here.
    copy.object()->m_callFuncN = m_callFuncN;
    return copy.object();
}

unsigned int SGCallFuncN::getClassTypeInfo() {
    return callFuncTypeId();
}

SGCallFuncND* SGCallFuncND::create(SGObject* selectorTarget, CallFuncNDSelector selector, void* data) {
    return sgCreateAction<SGCallFuncND>(
        [&](SGCallFuncND* a) { return a->initWithTarget(selectorTarget, selector, data); });
}

bool SGCallFuncND::initWithTarget(SGObject* selectorTarget, CallFuncNDSelector selector, void* data) {
    if (!SGCallFunc::initWithTarget(selectorTarget)) return false;
    m_callFuncND = selector;
    m_data = data;
    return true;
}

void SGCallFuncND::execute() {
    // Calls only the selector, with the node and m_data; this execute sends no script event.
    invoke(m_selectorTarget, m_callFuncND, m_target, m_data);
}

SGObject* SGCallFuncND::copyWithZone(SGZone* zone) {
    SGCopyInto<SGCallFuncND> copy(zone);
    SGActionInstant::copyWithZone(copy.zone());
    copyCallbackInto(copy.object());
    copy.object()->m_callFuncND = m_callFuncND;
    // The data pointer is copied as is, so the original and the copy share whatever it points to.
    copy.object()->m_data = m_data;
    return copy.object();
}

// ---------------------------------------------------------------------------------------------------------
// SGCallFuncO

SGCallFuncO::~SGCallFuncO() {
    // Balances the retain taken in setObject; the selector target is released by the SGCallFunc
    // destructor.
    SG_SAFE_RELEASE(m_object);
}

SGCallFuncO* SGCallFuncO::create(SGObject* selectorTarget, CallFuncOSelector selector, SGObject* object) {
    return sgCreateAction<SGCallFuncO>(
        [&](SGCallFuncO* a) { return a->initWithTarget(selectorTarget, selector, object); });
}

unsigned int SGCallFuncO::getClassTypeInfo() {
    return callFuncTypeId();
}

bool SGCallFuncO::initWithTarget(SGObject* selectorTarget, CallFuncOSelector selector, SGObject* object) {
    if (!SGCallFunc::initWithTarget(selectorTarget)) return false;
    // The object is retained before the selector is stored and stays retained until it is replaced
    // or the action is destroyed.
    setObject(object);
    m_callFuncO = selector;
    return true;
}

void SGCallFuncO::setObject(SGObject* object) {
    sgAssignRetained(m_object, object);
}

void SGCallFuncO::execute() {
    invoke(m_selectorTarget, m_callFuncO, m_object);
}

SGObject* SGCallFuncO::copyWithZone(SGZone* zone) {
    SGCopyInto<SGCallFuncO> copy(zone);
    SGActionInstant::copyWithZone(copy.zone());
    copyCallbackInto(copy.object());
    copy.object()->m_callFuncO = m_callFuncO;
    // Uses setObject rather than a plain assignment, so the copy takes its own retain of the same
    // object.
    copy.object()->setObject(m_object);
    return copy.object();
}

}  // namespace sg2d
