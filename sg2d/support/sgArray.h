// Plain dynamic arrays: sgArray retains its SGObject elements, sgCArray holds bare pointers.
#pragma once

#include <cstddef>

namespace sg2d {

// Only pointers to SGObject appear here, so a forward declaration is enough; the implementation
// includes the full class to retain and release.
class SGObject;

// All bits set: an index below a count held in unsigned int is at most one less, so a real match
// never equals it.
constexpr unsigned int SG_INVALID_INDEX = 0xFFFFFFFFu;

// Slots 0 to count-1 are live, each holding one reference taken on append or insert; slots from
// count up to capacity are spare.
struct sgArray {
    unsigned int count;
    unsigned int capacity;  // never below 1
    SGObject** items;
};

// Same layout as sgArray, but values are never retained or released, so whoever stores a pointer
// keeps its target alive.
struct sgCArray {
    unsigned int count;
    unsigned int capacity;  // never below 1
    void** items;
};

// Smallest power of two not below x; 0 gives 0.
std::size_t sgNextPowerOfTwo(std::size_t x);

// Index picked from one rand() value: r = value * 2^-31, never reaching count.
unsigned int sgArrayRandomIndex(int randomValue, unsigned int count);

sgArray* sgArrayNew(unsigned int capacity);
void sgArrayFree(sgArray*& arr);
void sgArrayDoubleCapacity(sgArray* arr);
void sgArrayEnsureExtraCapacity(sgArray* arr, unsigned int extra);
void sgArrayShrink(sgArray* arr);
unsigned int sgArrayGetIndexOfObject(sgArray* arr, SGObject* object);
bool sgArrayContainsObject(sgArray* arr, SGObject* object);
// The plain sgArray append forms assume room is already there; the WithResize forms grow first.
void sgArrayAppendObject(sgArray* arr, SGObject* object);
void sgArrayAppendObjectWithResize(sgArray* arr, SGObject* object);
void sgArrayAppendArray(sgArray* arr, sgArray* plusArr);
void sgArrayAppendArrayWithResize(sgArray* arr, sgArray* plusArr);
void sgArrayInsertObjectAtIndex(sgArray* arr, SGObject* object, unsigned int index);
void sgArraySwapObjectsAtIndexes(sgArray* arr, unsigned int index1, unsigned int index2);
void sgArrayRemoveAllObjects(sgArray* arr);
// With releaseObj false the array's reference goes to the caller instead of being dropped.
void sgArrayRemoveObjectAtIndex(sgArray* arr, unsigned int index, bool releaseObj = true);
// Fast removals move the last element into the hole: constant time, but order is not kept.
void sgArrayFastRemoveObjectAtIndex(sgArray* arr, unsigned int index);
void sgArrayFastRemoveObject(sgArray* arr, SGObject* object);
void sgArrayRemoveObject(sgArray* arr, SGObject* object, bool releaseObj = true);
void sgArrayRemoveArray(sgArray* arr, sgArray* minusArr);
// RemoveArray drops the first match for each entry of minusArr; FullRemoveArray drops every
// element that appears anywhere in minusArr and keeps the rest in order.
void sgArrayFullRemoveArray(sgArray* arr, sgArray* minusArr);

sgCArray* sgCArrayNew(unsigned int capacity);
void sgCArrayFree(sgCArray* arr);
void sgCArrayDoubleCapacity(sgCArray* arr);
void sgCArrayEnsureExtraCapacity(sgCArray* arr, unsigned int extra);
unsigned int sgCArrayGetIndexOfValue(sgCArray* arr, void* value);
bool sgCArrayContainsValue(sgCArray* arr, void* value);
void sgCArrayInsertValueAtIndex(sgCArray* arr, void* value, unsigned int index);
void sgCArrayAppendValue(sgCArray* arr, void* value);
void sgCArrayAppendValueWithResize(sgCArray* arr, void* value);
void sgCArrayAppendArray(sgCArray* arr, sgCArray* plusArr);
void sgCArrayAppendArrayWithResize(sgCArray* arr, sgCArray* plusArr);
void sgCArrayRemoveAllValues(sgCArray* arr);
void sgCArrayRemoveValueAtIndex(sgCArray* arr, unsigned int index);
void sgCArrayFastRemoveValueAtIndex(sgCArray* arr, unsigned int index);
void sgCArrayRemoveValue(sgCArray* arr, void* value);
void sgCArrayRemoveArray(sgCArray* arr, sgCArray* minusArr);
void sgCArrayFullRemoveArray(sgCArray* arr, sgCArray* minusArr);

}  // namespace sg2d
