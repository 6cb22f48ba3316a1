// Ordered array of retained objects.
#pragma once

#include "SGObject.h"
#include "sgArray.h"

namespace sg2d {

class SGArray : public SGObject {
public:
    SGArray();
    explicit SGArray(unsigned int capacity);
    ~SGArray() override;

    static SGArray* create();
    static SGArray* createWithCapacity(unsigned int capacity);
    static SGArray* createWithObject(SGObject* object);
    // Null-terminated list; a null first object gives null.
    static SGArray* createWithObjects(SGObject* object, ...);
    // Deep copy of the other array.
    static SGArray* createWithArray(SGArray* otherArray);
    // Property-list file read through the file utilities (SGFileHooks); null when it cannot be read.
    static SGArray* createWithContentsOfFile(const char* fileName);
    // The same, owned by the caller (not autoreleased).
    static SGArray* createWithContentsOfFileThreadSafe(const char* fileName);

    bool init();
    bool initWithCapacity(unsigned int capacity);
    bool initWithObject(SGObject* object);
    bool initWithObjects(SGObject* object, ...);
    // Shallow: the other's elements are retained, not copied.
    bool initWithArray(SGArray* otherArray);

    unsigned int count() const { return data->count; }
    unsigned int capacity() const { return data->capacity; }
    unsigned int indexOfObject(SGObject* object) const;
    SGObject* objectAtIndex(unsigned int index);
    SGObject* lastObject();
    SGObject* randomObject();
    bool containsObject(SGObject* object) const;
    bool isEqualToArray(SGArray* otherArray);

    void addObject(SGObject* object);
    void addObjectsFromArray(SGArray* otherArray);
    void insertObject(SGObject* object, unsigned int index);
    void removeLastObject(bool releaseObj = true);
    void removeObject(SGObject* object, bool releaseObj = true);
    void removeObjectAtIndex(unsigned int index, bool releaseObj = true);
    void removeObjectsInArray(SGArray* otherArray);
    void removeAllObjects();
    // Order is not kept: the last element fills the gap.
    void fastRemoveObject(SGObject* object);
    void fastRemoveObjectAtIndex(unsigned int index);
    void exchangeObject(SGObject* object1, SGObject* object2);
    void exchangeObjectAtIndex(unsigned int index1, unsigned int index2);
    void replaceObjectAtIndex(unsigned int index, SGObject* object);
    void reverseObjects();
    void reduceMemoryFootprint();

    SGObject* copyWithZone(SGZone* zone) override;
    void acceptVisitor(SGDataVisitor& visitor) override;

    SGObject** begin() { return data->items; }
    SGObject** end() { return data->items + data->count; }

    sgArray* data;
};

}  // namespace sg2d

// Walks the array in order, stopping at a null element.
#define SGARRAY_FOREACH(__array__, __object__)                                                   \
    if ((__array__) && (__array__)->data->count > 0)                                              \
        for (unsigned int __sg_i__ = 0;                                                           \
             __sg_i__ < (__array__)->data->count &&                                               \
             (((__object__) = (__array__)->data->items[__sg_i__]) != nullptr);                   \
             ++__sg_i__)

#define SGARRAY_FOREACH_REVERSE(__array__, __object__)                                           \
    if ((__array__) && (__array__)->data->count > 0)                                              \
        for (unsigned int __sg_i__ = (__array__)->data->count;                                    \
             __sg_i__ > 0 && (((__object__) = (__array__)->data->items[__sg_i__ - 1]) != nullptr); \
             --__sg_i__)
