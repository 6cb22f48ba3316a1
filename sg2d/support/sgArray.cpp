/*
 * Implements the two growable arrays: sgArray, whose slots each hold one reference to an SGObject,
 * and sgCArray, whose slots hold untouched pointers. Both grow by doubling through realloc and
 * share their search, growth and shifting helpers as templates. Ordered removal shifts later
 * elements down with memmove, while the fast forms move the last element into the hole. The
 * retaining functions take a reference when an object enters and release it when it leaves, and
 * each release comes after count and items agree again, so code run from a destructor sees a
 * consistent array.
 */
#include "sgArray.h"

#include <cstdlib>
#include <cstring>

#include "SGObject.h"

namespace sg2d {

namespace {

// The two array kinds share their storage handling; they differ in the element type and in whether
// they retain what they hold.
template <class Array>
void doubleCapacity(Array* arr) {
    // Relies on capacity never being 0 (both constructors raise 0 to 1); a capacity of 3 grows to
    // 6, then 12.
    arr->capacity *= 2;
    arr->items = static_cast<decltype(arr->items)>(std::realloc(arr->items, arr->capacity * sizeof(*arr->items)));
}

// Doubles as often as needed in one call: with capacity 4, count 3 and extra 6 it needs 9 slots,
// so 4 becomes 8 and then 16.
template <class Array>
void ensureExtraCapacity(Array* arr, unsigned int extra) {
    while (arr->capacity < arr->count + extra) doubleCapacity(arr);
}

// Linear scan by pointer identity; with duplicates the first index wins, and a miss returns
// SG_INVALID_INDEX.
template <class Array, class T>
unsigned int indexOf(Array* arr, T* item) {
    for (unsigned int i = 0; i < arr->count; ++i)
        if (arr->items[i] == item) return i;
    return SG_INVALID_INDEX;
}

// Moves the elements from index on up by one, freeing the slot at index (room is already there).
template <class Array>
void openGap(Array* arr, unsigned int index) {
    // The caller must have room for count + 1 elements; with count 5 and index 2, slots 2 to 4
    // move to 3 to 5, and an index equal to count moves nothing.
    const unsigned int remaining = arr->count - index;
    if (remaining > 0) std::memmove(&arr->items[index + 1], &arr->items[index], sizeof(*arr->items) * remaining);
}

// Moves the elements after index down over it; count already excludes the removed element.
template <class Array>
void closeGap(Array* arr, unsigned int index) {
    // Count was lowered beforehand, so with an old count of 5 and index 1 the new count 4 leaves 3
    // elements, old slots 2 to 4, moving down to 1 to 3.
    const unsigned int remaining = arr->count - index;
    if (remaining > 0) std::memmove(&arr->items[index], &arr->items[index + 1], sizeof(*arr->items) * remaining);
}

}  // namespace

std::size_t sgNextPowerOfTwo(std::size_t x) {
    // Subtracting one first keeps an exact power in place: 8 becomes 7, the shifts fill every
    // lower bit, and adding one gives 8 back; 9 becomes 8, fills to 15 and gives 16.
    x = x - 1;
    x = x | (x >> 1);
    x = x | (x >> 2);
    x = x | (x >> 4);
    x = x | (x >> 8);
    x = x | (x >> 16);
    return x + 1;
}

unsigned int sgArrayRandomIndex(int randomValue, unsigned int count) {
    // Scales a non-negative rand() value into the unit range: with count 10, a value of 2^30 gives
    // r = 0.5 and index 5.
    float r = float(randomValue) * 4.656613e-10f;
    // The largest rand() values round to 1 or just above; they map to the first element.
    if (r >= 1.0f) r = 0.0f;
    // The cast truncates, so each index covers an equal share of r.
    unsigned int index = static_cast<unsigned int>(r * float(count));
    // Large counts lose precision in a float; never step past the last element.
    return index < count ? index : count - 1;
}

// ---- retaining array ----

sgArray* sgArrayNew(unsigned int capacity) {
    // A capacity of 0 is raised to 1 so that doubling can grow the array at all.
    if (capacity == 0) capacity = 1;
    auto* arr = static_cast<sgArray*>(std::malloc(sizeof(sgArray)));
    arr->count = 0;
    arr->capacity = capacity;
    // calloc starts every slot null.
    arr->items = static_cast<SGObject**>(std::calloc(capacity, sizeof(SGObject*)));
    return arr;
}

// Releases every element before freeing the storage and clears the caller's pointer, so a second
// call on the same variable does nothing.
void sgArrayFree(sgArray*& arr) {
    if (!arr) return;
    sgArrayRemoveAllObjects(arr);
    std::free(arr->items);
    std::free(arr);
    arr = nullptr;
}

void sgArrayDoubleCapacity(sgArray* arr) {
    doubleCapacity(arr);
}

void sgArrayEnsureExtraCapacity(sgArray* arr, unsigned int extra) {
    ensureExtraCapacity(arr, extra);
}

// Trims capacity down to count but never below 1: count 3 in capacity 16 becomes capacity 3, and
// an empty array keeps one slot; an array already that tight skips the realloc.
void sgArrayShrink(sgArray* arr) {
    if (arr->capacity > arr->count && !(arr->count == 0 && arr->capacity == 1)) {
        arr->capacity = arr->count ? arr->count : 1;
        arr->items = static_cast<SGObject**>(std::realloc(arr->items, arr->capacity * sizeof(SGObject*)));
    }
}

unsigned int sgArrayGetIndexOfObject(sgArray* arr, SGObject* object) {
    return indexOf(arr, object);
}

bool sgArrayContainsObject(sgArray* arr, SGObject* object) {
    return sgArrayGetIndexOfObject(arr, object) != SG_INVALID_INDEX;
}

// Takes a reference and writes without growing, so the caller must leave a spare slot, as the
// WithResize form does through sgArrayEnsureExtraCapacity.
void sgArrayAppendObject(sgArray* arr, SGObject* object) {
    object->retain();
    arr->items[arr->count] = object;
    arr->count++;
}

void sgArrayAppendObjectWithResize(sgArray* arr, SGObject* object) {
    sgArrayEnsureExtraCapacity(arr, 1);
    sgArrayAppendObject(arr, object);
}

void sgArrayAppendArray(sgArray* arr, sgArray* plusArr) {
    // Read the count first: appending an array to itself must not run forever.
    const unsigned int n = plusArr->count;
    for (unsigned int i = 0; i < n; ++i) sgArrayAppendObject(arr, plusArr->items[i]);
}

// Reserves room for all of plusArr at once, so the appends that follow never reallocate.
void sgArrayAppendArrayWithResize(sgArray* arr, sgArray* plusArr) {
    sgArrayEnsureExtraCapacity(arr, plusArr->count);
    sgArrayAppendArray(arr, plusArr);
}

// Grows before shifting because openGap writes one slot past the current count; index must not
// exceed count.
void sgArrayInsertObjectAtIndex(sgArray* arr, SGObject* object, unsigned int index) {
    sgArrayEnsureExtraCapacity(arr, 1);
    openGap(arr, index);
    object->retain();
    arr->items[index] = object;
    arr->count++;
}

// Only the slots trade places; both references stay held, so nothing is retained or released.
void sgArraySwapObjectsAtIndexes(sgArray* arr, unsigned int index1, unsigned int index2) {
    SGObject* tmp = arr->items[index1];
    arr->items[index1] = arr->items[index2];
    arr->items[index2] = tmp;
}

void sgArrayRemoveAllObjects(sgArray* arr) {
    // Count down before each release so a destructor that looks at the array sees it consistent.
    while (arr->count > 0) {
        // Takes from the end, so nothing needs shifting.
        SGObject* object = arr->items[--arr->count];
        if (object) object->release();
    }
}

// The pointer is read before closeGap overwrites its slot; with releaseObj false the array's
// reference passes to the caller.
void sgArrayRemoveObjectAtIndex(sgArray* arr, unsigned int index, bool releaseObj) {
    SGObject* object = arr->items[index];
    arr->count--;
    closeGap(arr, index);
    if (releaseObj && object) object->release();
}

void sgArrayFastRemoveObjectAtIndex(sgArray* arr, unsigned int index) {
    // Moves the last element into the hole in constant time but changes the order: removing index
    // 1 from A B C D leaves A D C; removing the last element copies it onto itself.
    SGObject* object = arr->items[index];
    const unsigned int last = --arr->count;
    arr->items[index] = arr->items[last];
    if (object) object->release();
}

// Only the first occurrence is removed.
void sgArrayFastRemoveObject(sgArray* arr, SGObject* object) {
    const unsigned int index = sgArrayGetIndexOfObject(arr, object);
    if (index != SG_INVALID_INDEX) sgArrayFastRemoveObjectAtIndex(arr, index);
}

void sgArrayRemoveObject(sgArray* arr, SGObject* object, bool releaseObj) {
    const unsigned int index = sgArrayGetIndexOfObject(arr, object);
    if (index != SG_INVALID_INDEX) sgArrayRemoveObjectAtIndex(arr, index, releaseObj);
}

// Removes one occurrence per entry of minusArr, so an entry listed twice removes two copies when
// arr has them.
void sgArrayRemoveArray(sgArray* arr, sgArray* minusArr) {
    for (unsigned int i = 0; i < minusArr->count; ++i) sgArrayRemoveObject(arr, minusArr->items[i], true);
}

// Drops every element found anywhere in minusArr in one order-keeping pass: with arr A B A C and
// minusArr A, arr becomes B C.
void sgArrayFullRemoveArray(sgArray* arr, sgArray* minusArr) {
    unsigned int kept = 0;
    const unsigned int n = arr->count;
    // Sized for every element of arr, so the raw writes into dropped need no growth.
    sgArray* dropped = sgArrayNew(n);
    for (unsigned int i = 0; i < n; ++i) {
        SGObject* object = arr->items[i];
        if (sgArrayContainsObject(minusArr, object)) {
            dropped->items[dropped->count++] = object;  // already holds the array's reference
        } else {
            arr->items[kept++] = object;
        }
    }
    arr->count = kept;
    // Release after the array is consistent again.
    for (unsigned int i = 0; i < dropped->count; ++i)
        if (dropped->items[i]) dropped->items[i]->release();
    // Zeroing count first keeps sgArrayFree from releasing the dropped objects a second time.
    dropped->count = 0;
    sgArrayFree(dropped);
}

// ---- non-retaining array ----

sgCArray* sgCArrayNew(unsigned int capacity) {
    // Same 0-to-1 rule as sgArrayNew; here the slots start unset, and only slots below count are
    // read.
    if (capacity == 0) capacity = 1;
    auto* arr = static_cast<sgCArray*>(std::malloc(sizeof(sgCArray)));
    arr->count = 0;
    arr->capacity = capacity;
    arr->items = static_cast<void**>(std::malloc(capacity * sizeof(void*)));
    return arr;
}

// Takes the pointer by value, so unlike sgArrayFree it cannot clear the caller's variable; the
// values pointed to are not touched.
void sgCArrayFree(sgCArray* arr) {
    if (!arr) return;
    arr->count = 0;
    std::free(arr->items);
    std::free(arr);
}

void sgCArrayDoubleCapacity(sgCArray* arr) {
    doubleCapacity(arr);
}

void sgCArrayEnsureExtraCapacity(sgCArray* arr, unsigned int extra) {
    ensureExtraCapacity(arr, extra);
}

unsigned int sgCArrayGetIndexOfValue(sgCArray* arr, void* value) {
    return indexOf(arr, value);
}

bool sgCArrayContainsValue(sgCArray* arr, void* value) {
    return sgCArrayGetIndexOfValue(arr, value) != SG_INVALID_INDEX;
}

// Keeps a spare slot after the insert: count 3 in capacity 4 doubles to 8 before the shift.
void sgCArrayInsertValueAtIndex(sgCArray* arr, void* value, unsigned int index) {
    while (arr->count + 1 >= arr->capacity) sgCArrayDoubleCapacity(arr);
    openGap(arr, index);
    arr->items[index] = value;
    arr->count++;
}

// Grows after the write as well, so count stays below capacity after each call: capacity 2 with
// count 1 appends to count 2 and then doubles to 4.
void sgCArrayAppendValue(sgCArray* arr, void* value) {
    // A full array (possible after a non-growing bulk append) gets room first instead of overflowing.
    if (arr->count >= arr->capacity) sgCArrayDoubleCapacity(arr);
    arr->items[arr->count] = value;
    arr->count++;
    if (arr->count >= arr->capacity) sgCArrayDoubleCapacity(arr);
}

void sgCArrayAppendValueWithResize(sgCArray* arr, void* value) {
    sgCArrayEnsureExtraCapacity(arr, 1);
    sgCArrayAppendValue(arr, value);
}

void sgCArrayAppendArray(sgCArray* arr, sgCArray* plusArr) {
    const unsigned int n = plusArr->count;
    for (unsigned int i = 0; i < n; ++i) sgCArrayAppendValue(arr, plusArr->items[i]);
}

void sgCArrayAppendArrayWithResize(sgCArray* arr, sgCArray* plusArr) {
    sgCArrayEnsureExtraCapacity(arr, plusArr->count);
    sgCArrayAppendArray(arr, plusArr);
}

// Only resets count; nothing is released because this array holds no references.
void sgCArrayRemoveAllValues(sgCArray* arr) {
    arr->count = 0;
}

void sgCArrayRemoveValueAtIndex(sgCArray* arr, unsigned int index) {
    arr->count--;
    closeGap(arr, index);
}

// Same last-into-hole move as the retaining form, without a release.
void sgCArrayFastRemoveValueAtIndex(sgCArray* arr, unsigned int index) {
    const unsigned int last = --arr->count;
    arr->items[index] = arr->items[last];
}

void sgCArrayRemoveValue(sgCArray* arr, void* value) {
    const unsigned int index = sgCArrayGetIndexOfValue(arr, value);
    if (index != SG_INVALID_INDEX) sgCArrayRemoveValueAtIndex(arr, index);
}

void sgCArrayRemoveArray(sgCArray* arr, sgCArray* minusArr) {
    for (unsigned int i = 0; i < minusArr->count; ++i) sgCArrayRemoveValue(arr, minusArr->items[i]);
}

// Same order-keeping compaction as sgArrayFullRemoveArray; since nothing is owned, the dropped
// values simply leave the array.
void sgCArrayFullRemoveArray(sgCArray* arr, sgCArray* minusArr) {
    unsigned int kept = 0;
    for (unsigned int i = 0; i < arr->count; ++i)
        if (!sgCArrayContainsValue(minusArr, arr->items[i])) arr->items[kept++] = arr->items[i];
    arr->count = kept;
}

}  // namespace sg2d
