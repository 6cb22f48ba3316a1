/*
 * Stores retained objects under either string keys or integer keys, never both. The first key set
 * fixes the kind, and a key of the other kind is logged and refused. Elements form a doubly linked
 * list in insertion order, and an index of the fixed kind finds an element by key; link and
 * unlinkAndFree keep the list, the index and the count in step. String keys longer than
 * SGDictElement::kMaxKeyLen keep only their last kMaxKeyLen characters, both when stored and when
 * looked up. File reads and writes go through the file hooks and fail when no hook is set.
 */
#include "SGDictionary.h"

#include <cstring>

#include "SGArray.h"
#include "SGDataVisitor.h"
#include "SGFileHooks.h"
#include "SGString.h"
#include "SGValues.h"
#include "sgLog.h"

namespace sg2d {

SGDictElement::SGDictElement(const char* key, SGObject* object) : m_iKey(0), m_pObject(object) {
    // Copies at most kMaxKeyLen characters and always terminates. The callers in this file pass
    // keys that storedKey has already shortened.
    std::strncpy(m_szKey, key, kMaxKeyLen);
    m_szKey[kMaxKeyLen] = '\0';
}

SGDictElement::SGDictElement(std::intptr_t key, SGObject* object) : m_iKey(key), m_pObject(object) {
    m_szKey[0] = '\0';
}

SGDictionary::SGDictionary() : m_eDictType(kSGDictUnknown) {}

SGDictionary::~SGDictionary() {
    removeAllObjects();
}

SGDictionary* SGDictionary::create() {
    auto* dict = new SGDictionary();
    dict->autorelease();
    return dict;
}

SGDictionary* SGDictionary::createWithDictionary(SGDictionary* srcDict) {
    auto* dict = static_cast<SGDictionary*>(srcDict->copy());
    dict->autorelease();
    return dict;
}

SGDictionary* SGDictionary::createWithContentsOfFile(const char* fileName) {
    // The ThreadSafe variant returns the hook's result without autoreleasing it; only this one
    // autoreleases it.
    SGDictionary* dict = createWithContentsOfFileThreadSafe(fileName);
    if (dict) dict->autorelease();
    return dict;
}

SGDictionary* SGDictionary::createWithContentsOfFileThreadSafe(const char* fileName) {
    const SGFileHooks& hooks = sgGetFileHooks();
    if (!fileName || !hooks.createDictionaryWithContentsOfFile) return nullptr;
    return hooks.createDictionaryWithContentsOfFile(fileName);
}

bool SGDictionary::writeToFile(const char* fullPath) {
    const SGFileHooks& hooks = sgGetFileHooks();
    if (!fullPath || !hooks.writeDictionaryToFile) return false;
    return hooks.writeDictionaryToFile(this, fullPath);
}

std::string SGDictionary::storedKey(const std::string& key) {
    if (key.size() <= static_cast<size_t>(SGDictElement::kMaxKeyLen)) return key;
    // Keeps the end of the key. A key kMaxKeyLen+3 characters long loses its first 3, so two long
    // keys that differ only in their first characters share one element.
    return key.substr(key.size() - SGDictElement::kMaxKeyLen);
}

SGDictElement* SGDictionary::findStr(const std::string& key) const {
    auto it = m_strIndex.find(storedKey(key));
    return it == m_strIndex.end() ? nullptr : it->second;
}

SGDictElement* SGDictionary::findInt(std::intptr_t key) const {
    auto it = m_intIndex.find(key);
    return it == m_intIndex.end() ? nullptr : it->second;
}

void SGDictionary::link(SGDictElement* element) {
    element->m_pPrev = m_pLast;
    element->m_pNext = nullptr;
    if (m_pLast)
        m_pLast->m_pNext = element;
    else
        m_pFirst = element;
    m_pLast = element;
    ++m_nCount;
    // The kind must already be fixed by setObject or setObjectForIntKey, since it picks which
    // index is updated.
    if (m_eDictType == kSGDictStr)
        m_strIndex[element->m_szKey] = element;
    else
        m_intIndex[element->m_iKey] = element;
}

void SGDictionary::unlinkAndFree(SGDictElement* element) {
    if (element->m_pPrev)
        element->m_pPrev->m_pNext = element->m_pNext;
    else
        m_pFirst = element->m_pNext;
    if (element->m_pNext)
        element->m_pNext->m_pPrev = element->m_pPrev;
    else
        m_pLast = element->m_pPrev;
    --m_nCount;
    // Erases the element's own stored key, the same form the index was filled with.
    if (m_eDictType == kSGDictStr)
        m_strIndex.erase(element->m_szKey);
    else
        m_intIndex.erase(element->m_iKey);
    SGObject* object = element->m_pObject;
    delete element;
    // Released last: the object's destructor may look at this dictionary.
    object->release();
}

void SGDictionary::put(SGDictElement* existing, SGDictElement* fresh) {
    SGObject* old = existing ? existing->m_pObject : nullptr;
    if (old) {
        // The old object is held across its unlink so that it is freed, if at all, only after the
        // new element is in place. A replaced key is unlinked and linked again, so it moves to the
        // end of the insertion order.
        old->retain();
        unlinkAndFree(existing);
    }
    fresh->m_pObject->retain();
    link(fresh);
    // Released last: the object's destructor may look at this dictionary.
    if (old) old->release();
}

static SGObject* newKeyObject(SGDictionary::SGDictType type, const SGDictElement* element) {
    if (type == SGDictionary::kSGDictStr) return new SGString(element->getStrKey());
    return new SGInteger(static_cast<int>(element->getIntKey()));
}

SGArray* SGDictionary::allKeys() {
    // An empty dictionary gives null, not an empty array. allKeysForObject gives an empty array
    // when nothing matches but null when the dictionary is empty.
    if (m_nCount == 0) return nullptr;
    SGArray* keys = SGArray::createWithCapacity(static_cast<unsigned int>(m_nCount));
    for (SGDictElement* e = m_pFirst; e; e = e->m_pNext) {
        SGObject* key = newKeyObject(m_eDictType, e);
        keys->addObject(key);
        key->release();
    }
    return keys;
}

SGArray* SGDictionary::allKeysForObject(SGObject* object) {
    if (m_nCount == 0) return nullptr;
    SGArray* keys = SGArray::create();
    for (SGDictElement* e = m_pFirst; e; e = e->m_pNext) {
        // Matches by identity, not by equal content.
        if (e->m_pObject != object) continue;
        SGObject* key = newKeyObject(m_eDictType, e);
        keys->addObject(key);
        key->release();
    }
    return keys;
}

SGObject* SGDictionary::objectForKey(const std::string& key) {
    // A lookup on a dictionary of the other kind, or of no kind yet, finds nothing.
    if (m_eDictType != kSGDictStr) return nullptr;
    SGDictElement* e = findStr(key);
    return e ? e->m_pObject : nullptr;
}

SGObject* SGDictionary::objectForIntKey(std::intptr_t key) {
    if (m_eDictType != kSGDictInt) return nullptr;
    SGDictElement* e = findInt(key);
    return e ? e->m_pObject : nullptr;
}

const SGString* SGDictionary::valueForKey(const std::string& key) {
    // A missing key and a value that is not an SGString both give an empty string, never null.
    if (auto* s = dynamic_cast<SGString*>(objectForKey(key))) return s;
    return SGString::create("");
}

const SGString* SGDictionary::valueForIntKey(std::intptr_t key) {
    if (auto* s = dynamic_cast<SGString*>(objectForIntKey(key))) return s;
    return SGString::create("");
}

void SGDictionary::setObject(SGObject* object, const std::string& key) {
    if (!object) return;
    if (m_eDictType == kSGDictUnknown) m_eDictType = kSGDictStr;
    if (m_eDictType != kSGDictStr) {
        sgLog("SGDictionary: string key \"%s\" refused by an integer-keyed dictionary", key.c_str());
        return;
    }
    const std::string stored = storedKey(key);
    SGDictElement* existing = findStr(stored);
    // Setting the object already stored under the key changes nothing: no retain, no release, and
    // its place in the order stays.
    if (existing && existing->m_pObject == object) return;
    put(existing, new SGDictElement(stored.c_str(), object));
}

void SGDictionary::setObjectForIntKey(SGObject* object, std::intptr_t key) {
    if (!object) return;
    if (m_eDictType == kSGDictUnknown) m_eDictType = kSGDictInt;
    if (m_eDictType != kSGDictInt) {
        sgLog("SGDictionary: integer key %ld refused by a string-keyed dictionary", long(key));
        return;
    }
    SGDictElement* existing = findInt(key);
    if (existing && existing->m_pObject == object) return;
    put(existing, new SGDictElement(key, object));
}

void SGDictionary::removeObjectForKey(const std::string& key) {
    if (m_eDictType != kSGDictStr) return;
    if (SGDictElement* e = findStr(key)) unlinkAndFree(e);
}

void SGDictionary::removeObjectForIntKey(std::intptr_t key) {
    if (m_eDictType != kSGDictInt) return;
    if (SGDictElement* e = findInt(key)) unlinkAndFree(e);
}

void SGDictionary::removeObjectsForKeys(SGArray* keyArray) {
    SGObject* key = nullptr;
    SGARRAY_FOREACH(keyArray, key) {
        removeObjectForKey(static_cast<SGString*>(key)->getCString());
    }
}

void SGDictionary::removeAllObjects() {
    while (m_pFirst) unlinkAndFree(m_pFirst);
}

SGObject* SGDictionary::randomObject() {
    if (m_eDictType == kSGDictUnknown || m_nCount == 0) return nullptr;
    // Picks a random key from a fresh list of all keys, then looks that key up.
    SGObject* key = allKeys()->randomObject();
    if (m_eDictType == kSGDictInt) return objectForIntKey(static_cast<SGInteger*>(key)->getValue());
    return objectForKey(static_cast<SGString*>(key)->getCString());
}

SGObject* SGDictionary::copyWithZone(SGZone* /*zone*/) {
    auto* dict = new SGDictionary();
    for (SGDictElement* e = m_pFirst; e; e = e->m_pNext) {
        // Each value is copied, not shared. The keys are already in stored form, so storedKey
        // leaves them as they are. The new dictionary takes its kind from its first insert, so
        // copying an empty one gives a dictionary of no kind. It is returned without being
        // autoreleased.
        SGObject* copied = e->m_pObject->copy();
        // An object that cannot be copied is left out instead of storing a null.
        if (!copied) continue;
        if (m_eDictType == kSGDictStr)
            dict->setObject(copied, e->m_szKey);
        else
            dict->setObjectForIntKey(copied, e->m_iKey);
        // put took its own retain, so the reference that copy() returned is let go here.
        copied->release();
    }
    return dict;
}

void SGDictionary::acceptVisitor(SGDataVisitor& visitor) {
    visitor.visitDictionary(this);
}

}  // namespace sg2d
