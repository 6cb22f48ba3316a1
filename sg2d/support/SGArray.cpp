/*
 * Wraps an sgArray buffer (items, count, capacity) in a reference-counted SGObject and forwards
 * most operations to the sgArray helper functions. The create factories allocate an object and
 * autorelease it, except the file reader marked thread-safe, which hands ownership to the caller.
 * Each init method builds new storage before it frees the old, so its argument can live in the
 * storage being replaced. Element access does no bounds checking, and callers must keep indexes
 * below count().
 */
#include "SGArray.h"

#include <cstdarg>
#include <cstdlib>

#include "SGDataVisitor.h"
#include "SGFileHooks.h"

namespace sg2d {

// The array starts with room for one element, and addObject uses the resizing append, so this is
// only a starting capacity.
SGArray::SGArray() : data(sgArrayNew(1)) {}

SGArray::SGArray(unsigned int capacity) : data(sgArrayNew(capacity)) {}

SGArray::~SGArray() {
    sgArrayFree(data);
}

// The result is autoreleased, and a caller that keeps it must retain it.
SGArray* SGArray::create() {
    auto* array = new SGArray();
    array->autorelease();
    return array;
}

SGArray* SGArray::createWithCapacity(unsigned int capacity) {
    auto* array = new SGArray(capacity);
    array->autorelease();
    return array;
}

SGArray* SGArray::createWithObject(SGObject* object) {
    auto* array = new SGArray();
    // The storage made by the constructor is replaced here.
    array->initWithObject(object);
    array->autorelease();
    return array;
}

SGArray* SGArray::createWithObjects(SGObject* object, ...) {
    // The argument list must end with a null; a null first object returns null without making an
    // array.
    if (!object) return nullptr;
    auto* array = new SGArray();
    array->addObject(object);
    va_list args;
    va_start(args, object);
    for (SGObject* next = va_arg(args, SGObject*); next; next = va_arg(args, SGObject*)) array->addObject(next);
    va_end(args);
    array->autorelease();
    return array;
}

SGArray* SGArray::createWithArray(SGArray* otherArray) {
    // otherArray must not be null, and the static_cast assumes copy() yields an SGArray.
    auto* array = static_cast<SGArray*>(otherArray->copy());
    array->autorelease();
    return array;
}

SGArray* SGArray::createWithContentsOfFile(const char* fileName) {
    // Only a non-null result is autoreleased; when the read fails, null passes straight through.
    SGArray* array = createWithContentsOfFileThreadSafe(fileName);
    if (array) array->autorelease();
    return array;
}

SGArray* SGArray::createWithContentsOfFileThreadSafe(const char* fileName) {
    const SGFileHooks& hooks = sgGetFileHooks();
    // When no file name or no reader hook is set, the result is null, not an empty array.
    if (!fileName || !hooks.createArrayWithContentsOfFile) return nullptr;
    return hooks.createArrayWithContentsOfFile(fileName);
}

bool SGArray::init() {
    return initWithCapacity(1);
}

bool SGArray::initWithCapacity(unsigned int capacity) {
    // Any existing elements go with the old storage, and the array is left empty with capacity
    // one.
    sgArrayFree(data);
    data = sgArrayNew(capacity);
    return true;
}

bool SGArray::initWithObject(SGObject* object) {
    // New storage first: the object may be held only by the old storage.
    sgArray* fresh = sgArrayNew(1);
    // A null object leaves the array empty, and true is still returned.
    if (object) sgArrayAppendObject(fresh, object);
    sgArrayFree(data);
    data = fresh;
    return true;
}

bool SGArray::initWithObjects(SGObject* object, ...) {
    sgArray* fresh = sgArrayNew(1);
    bool ok = false;
    // With a null first object the old contents are dropped anyway, and false is returned.
    if (object) {
        ok = true;
        sgArrayAppendObjectWithResize(fresh, object);
        va_list args;
        va_start(args, object);
        for (SGObject* next = va_arg(args, SGObject*); next; next = va_arg(args, SGObject*))
            sgArrayAppendObjectWithResize(fresh, next);
        va_end(args);
    }
    sgArrayFree(data);
    data = fresh;
    return ok;
}

bool SGArray::initWithArray(SGArray* otherArray) {
    // Built before the old storage goes, so initialising an array from itself is safe.
    sgArray* fresh = sgArrayNew(otherArray->data->count);
    // The capacity matches the other array's count, so this append never needs to grow.
    sgArrayAppendArray(fresh, otherArray->data);
    sgArrayFree(data);
    data = fresh;
    return true;
}

unsigned int SGArray::indexOfObject(SGObject* object) const {
    return sgArrayGetIndexOfObject(data, object);
}

SGObject* SGArray::objectAtIndex(unsigned int index) {
    // This does not check the index.
    return data->items[index];
}

SGObject* SGArray::lastObject() {
    return data->count > 0 ? data->items[data->count - 1] : nullptr;
}

SGObject* SGArray::randomObject() {
    // An empty array returns null before rand() is called.
    if (data->count == 0) return nullptr;
    return data->items[sgArrayRandomIndex(std::rand(), data->count)];
}

bool SGArray::containsObject(SGObject* object) const {
    return sgArrayContainsObject(data, object);
}

bool SGArray::isEqualToArray(SGArray* otherArray) {
    // The loop runs over this array's elements and stops at the first index the other array lacks
    // or the first element whose isEqual fails, so elements here must not be null.
    for (unsigned int i = 0; i < data->count; ++i) {
        if (i >= otherArray->data->count) return false;
        if (!data->items[i]->isEqual(otherArray->data->items[i])) return false;
    }
    return true;
}

void SGArray::addObject(SGObject* object) {
    sgArrayAppendObjectWithResize(data, object);
}

void SGArray::addObjectsFromArray(SGArray* otherArray) {
    sgArrayAppendArrayWithResize(data, otherArray->data);
}

void SGArray::insertObject(SGObject* object, unsigned int index) {
    sgArrayInsertObjectAtIndex(data, object, index);
}

void SGArray::removeLastObject(bool releaseObj) {
    // Removing from an empty array does nothing.
    if (data->count == 0) return;
    sgArrayRemoveObjectAtIndex(data, data->count - 1, releaseObj);
}

void SGArray::removeObject(SGObject* object, bool releaseObj) {
    sgArrayRemoveObject(data, object, releaseObj);
}

void SGArray::removeObjectAtIndex(unsigned int index, bool releaseObj) {
    sgArrayRemoveObjectAtIndex(data, index, releaseObj);
}

void SGArray::removeObjectsInArray(SGArray* otherArray) {
    sgArrayRemoveArray(data, otherArray->data);
}

void SGArray::removeAllObjects() {
    sgArrayRemoveAllObjects(data);
}

void SGArray::fastRemoveObject(SGObject* object) {
    sgArrayFastRemoveObject(data, object);
}

void SGArray::fastRemoveObjectAtIndex(unsigned int index) {
    sgArrayFastRemoveObjectAtIndex(data, index);
}

void SGArray::exchangeObject(SGObject* object1, SGObject* object2) {
    const unsigned int index1 = sgArrayGetIndexOfObject(data, object1);
    // If either object is not found, the array is not changed.
    if (index1 == SG_INVALID_INDEX) return;
    const unsigned int index2 = sgArrayGetIndexOfObject(data, object2);
    if (index2 == SG_INVALID_INDEX) return;
    sgArraySwapObjectsAtIndexes(data, index1, index2);
}

void SGArray::exchangeObjectAtIndex(unsigned int index1, unsigned int index2) {
    sgArraySwapObjectsAtIndexes(data, index1, index2);
}

void SGArray::replaceObjectAtIndex(unsigned int index, SGObject* object) {
    // The new object goes in first and moves the old one to index + 1, which is then removed and
    // released, so replacing an element with itself never leaves it held by nothing.
    sgArrayInsertObjectAtIndex(data, object, index);
    sgArrayRemoveObjectAtIndex(data, index + 1, true);
}

void SGArray::reverseObjects() {
    if (data->count > 1) {
        // This is half the count rounded down; for a count of 5 it swaps 0 with 4 and 1 with 3 and
        // leaves the middle element in place.
        const unsigned int half = static_cast<unsigned int>(float(data->count) * 0.5f);
        for (unsigned int i = 0; i < half; ++i) sgArraySwapObjectsAtIndexes(data, i, data->count - 1 - i);
    }
}

void SGArray::reduceMemoryFootprint() {
    sgArrayShrink(data);
}

SGObject* SGArray::copyWithZone(SGZone* /*zone*/) {
    // The zone is ignored, the capacity is at least one, and the new array is returned to the
    // caller without being autoreleased.
    auto* array = new SGArray(data->count ? data->count : 1);
    for (unsigned int i = 0; i < data->count; ++i) {
        SGObject* element = data->items[i];
        // A null element ends the copy, so the elements after it are not copied.
        if (!element) break;
        SGObject* copied = element->copy();
        // An element that cannot be copied is left out instead of storing a null.
        if (!copied) continue;
        array->addObject(copied);
        // addObject takes its own reference, so the one that copy() returned is released here.
        copied->release();
    }
    return array;
}

void SGArray::acceptVisitor(SGDataVisitor& visitor) {
    // Double dispatch: the visitor receives the concrete type.
    visitor.visitArray(this);
}

}  // namespace sg2d
