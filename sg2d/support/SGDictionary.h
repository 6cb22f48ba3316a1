// Objects under string keys or under integer keys, walked in insertion order.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include "SGObject.h"

namespace sg2d {

class SGArray;
class SGString;
class SGDictionary;

// One stored object with its key; owned by its dictionary.
class SGDictElement {
public:
    static constexpr int kMaxKeyLen = 256;

    const char* getStrKey() const { return m_szKey; }
    std::intptr_t getIntKey() const { return m_iKey; }
    SGObject* getObject() const { return m_pObject; }
    SGDictElement* next() const { return m_pNext; }

private:
    SGDictElement(const char* key, SGObject* object);
    SGDictElement(std::intptr_t key, SGObject* object);

    char m_szKey[kMaxKeyLen + 1];
    std::intptr_t m_iKey;
    SGObject* m_pObject;
    SGDictElement* m_pPrev = nullptr;
    SGDictElement* m_pNext = nullptr;

    friend class SGDictionary;
};

class SGDictionary : public SGObject {
public:
    enum SGDictType { kSGDictUnknown = 0, kSGDictStr = 1, kSGDictInt = 2 };

    SGDictionary();
    ~SGDictionary() override;

    static SGDictionary* create();
    // Deep copy of the other dictionary.
    static SGDictionary* createWithDictionary(SGDictionary* srcDict);
    // Property-list file read through the file utilities (SGFileHooks); null when it cannot be read.
    static SGDictionary* createWithContentsOfFile(const char* fileName);
    // The same, owned by the caller (not autoreleased).
    static SGDictionary* createWithContentsOfFileThreadSafe(const char* fileName);
    // Writes the dictionary as a property list; false without file utilities.
    bool writeToFile(const char* fullPath);

    unsigned int count() const { return static_cast<unsigned int>(m_nCount); }
    // Null when empty; otherwise the keys in insertion order as SGString or SGInteger.
    SGArray* allKeys();
    SGArray* allKeysForObject(SGObject* object);

    SGObject* objectForKey(const std::string& key);
    SGObject* objectForIntKey(std::intptr_t key);
    // The stored SGString, or a new empty one when missing or of another class.
    const SGString* valueForKey(const std::string& key);
    const SGString* valueForIntKey(std::intptr_t key);

    void setObject(SGObject* object, const std::string& key);
    void setObjectForIntKey(SGObject* object, std::intptr_t key);
    void removeObjectForKey(const std::string& key);
    void removeObjectForIntKey(std::intptr_t key);
    void removeObjectsForKeys(SGArray* keyArray);
    void removeAllObjects();
    SGObject* randomObject();

    SGDictType getDictType() const { return m_eDictType; }
    SGDictElement* firstElement() const { return m_pFirst; }

    SGObject* copyWithZone(SGZone* zone) override;
    void acceptVisitor(SGDataVisitor& visitor) override;

private:
    // Keys longer than the element can hold are kept (and looked up) by their last 256 characters.
    static std::string storedKey(const std::string& key);
    SGDictElement* findStr(const std::string& key) const;
    SGDictElement* findInt(std::intptr_t key) const;
    void link(SGDictElement* element);
    void unlinkAndFree(SGDictElement* element);
    // Appends fresh (which holds its object unretained) after removing existing, if any.
    void put(SGDictElement* existing, SGDictElement* fresh);

    SGDictType m_eDictType;
    SGDictElement* m_pFirst = nullptr;
    SGDictElement* m_pLast = nullptr;
    std::size_t m_nCount = 0;
    std::unordered_map<std::string, SGDictElement*> m_strIndex;
    std::unordered_map<std::intptr_t, SGDictElement*> m_intIndex;
};

}  // namespace sg2d

// Walks the elements in insertion order; the current element may be removed inside the loop.
#define SGDICT_FOREACH(__dict__, __el__)                                                                   \
    for (::sg2d::SGDictElement* __sg_next__ =                                                              \
             ((__el__) = ((__dict__) ? (__dict__)->firstElement() : nullptr)) ? (__el__)->next() : nullptr; \
         (__el__) != nullptr; (__el__) = __sg_next__, __sg_next__ = (__el__) ? (__el__)->next() : nullptr)
