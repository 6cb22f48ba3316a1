/*
 * Exercises the raw pointer arrays sgArray and sgCArray, the reference-counted SGArray,
 * SGDictionary and SGSet, SGString, the SGPrettyPrinter visitor, and the SGFileHooks table through
 * which files and property lists are read and written. Ownership is checked through retainCount:
 * new gives 1, each container holding an object adds 1, and an object made by create() or
 * autorelease() carries one extra reference for the pool. Tracked objects push their number into a
 * shared log once freed, so the order of that log shows the order in which a container released
 * its elements.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "SGArray.h"
#include "SGDataVisitor.h"
#include "SGDictionary.h"
#include "SGFileHooks.h"
#include "SGSet.h"
#include "SGString.h"
#include "SGValues.h"
#include "sgArray.h"
#include "support_test_util.h"

using namespace sg2d;
using sg2d::test::PoolTest;
using sg2d::test::Tracked;

// ---- plain arrays ----

TEST(sgArrayTest, GrowthDoublesFromOne) {
    // Asking for zero slots still yields one, so doubling starts from 1 rather than stalling at 0.
    sgArray* arr = sgArrayNew(0);
    EXPECT_EQ(arr->capacity, 1u);
    std::vector<unsigned int> capacities;
    SGObject* objs[5];
    for (auto& o : objs) {
        o = new SGObject();
        // Each append retains the object, taking its count from 1 to 2. Capacity only grows when
        // the array is full: the third append finds 2 of 2 used and doubles to 4, and the fifth
        // finds 4 of 4 and doubles to 8.
        sgArrayAppendObjectWithResize(arr, o);
        capacities.push_back(arr->capacity);
        EXPECT_EQ(o->retainCount(), 2u);
    }
    EXPECT_EQ(capacities, (std::vector<unsigned int>{1, 2, 4, 4, 8}));
    sgArrayEnsureExtraCapacity(arr, 12);  // 5 + 12 = 17 needs 32
    EXPECT_EQ(arr->capacity, 32u);
    // Shrinking trims capacity down to the count, 5.
    sgArrayShrink(arr);
    EXPECT_EQ(arr->capacity, 5u);
    sgArrayFree(arr);
    // Freeing releases every element and also nulls the caller's pointer.
    EXPECT_EQ(arr, nullptr);
    for (auto* o : objs) {
        EXPECT_EQ(o->retainCount(), 1u);
        o->release();
    }
    sgArray* empty = sgArrayNew(8);
    // An empty array shrinks to one slot, not zero.
    sgArrayShrink(empty);
    EXPECT_EQ(empty->capacity, 1u);
    sgArrayFree(empty);
}

TEST(sgArrayTest, FullRemoveKeepsOrderAndReleases) {
    std::vector<int> log;
    sgArray* arr = sgArrayNew(4);
    sgArray* minus = sgArrayNew(2);
    Tracked* t[5];
    for (int i = 0; i < 5; ++i) {
        t[i] = new Tracked(&log, i);
        sgArrayAppendObjectWithResize(arr, t[i]);
        // From here the array holds the only reference, so whatever the array drops is freed
        // unless minus still holds it.
        t[i]->release();
    }
    sgArrayAppendObjectWithResize(minus, t[1]);
    sgArrayAppendObjectWithResize(minus, t[3]);
    // Every element found in minus is removed, and the survivors keep their relative order 0, 2,
    // 4.
    sgArrayFullRemoveArray(arr, minus);
    ASSERT_EQ(arr->count, 3u);
    EXPECT_EQ(arr->items[0], t[0]);
    EXPECT_EQ(arr->items[1], t[2]);
    EXPECT_EQ(arr->items[2], t[4]);
    EXPECT_TRUE(log.empty());  // still held by minus
    sgArrayFree(minus);
    // minus held t[1] then t[3] and released them last first, so 3 is logged before 1.
    EXPECT_EQ(log, (std::vector<int>{3, 1}));
    sgArrayFree(arr);
}

TEST(sgCArrayTest, AppendKeepsOneSpareSlot) {
    // sgCArray stores raw pointers and takes no references, so the ints on the stack need no
    // release.
    sgCArray* arr = sgCArrayNew(2);
    int a = 0, b = 0, c = 0;
    sgCArrayAppendValue(arr, &a);
    EXPECT_EQ(arr->capacity, 2u);
    sgCArrayAppendValue(arr, &b);
    // The array doubles as soon as a store fills it, so after any append at least one slot stays
    // free.
    EXPECT_EQ(arr->capacity, 4u);  // doubled right after storing the second value
    // Inserting at index 0 shifts a and b right, giving c, a, b.
    sgCArrayInsertValueAtIndex(arr, &c, 0);
    ASSERT_EQ(arr->count, 3u);
    EXPECT_EQ(arr->items[0], &c);
    EXPECT_EQ(arr->items[2], &b);
    EXPECT_EQ(sgCArrayGetIndexOfValue(arr, &b), 2u);
    // Removal shifts the later values back, so a returns to index 0.
    sgCArrayRemoveValue(arr, &c);
    EXPECT_EQ(arr->items[0], &a);
    EXPECT_EQ(sgCArrayGetIndexOfValue(arr, &c), SG_INVALID_INDEX);
    sgCArrayFree(arr);
    // Freeing null is accepted as a no-op.
    sgCArrayFree(nullptr);
    sgCArray* zero = sgCArrayNew(0);
    EXPECT_EQ(zero->capacity, 1u);
    sgCArrayFree(zero);
}

TEST(sgCArrayTest, AppendingToAFullArrayGrowsFirst) {
    sgCArray* arr = sgCArrayNew(2);
    sgCArray* other = sgCArrayNew(4);
    int v[3] = {};
    for (int& x : v) sgCArrayAppendValue(other, &x);
    // Three values going into two slots force growth during the copy, and the spare-slot rule
    // still holds afterwards.
    sgCArrayAppendArray(arr, other);  // grows as it goes
    EXPECT_EQ(arr->count, 3u);
    EXPECT_GT(arr->capacity, arr->count);
    // Every value present in other is removed, leaving the array empty.
    sgCArrayFullRemoveArray(arr, other);
    EXPECT_EQ(arr->count, 0u);
    sgCArrayFree(arr);
    sgCArrayFree(other);
}

TEST(sgArrayTest, NextPowerOfTwo) {
    const std::pair<std::size_t, std::size_t> cases[] = {
        {0, 0}, {1, 1}, {2, 2}, {3, 4}, {5, 8}, {1024, 1024}, {1025, 2048}, {0x80000001ull, 0x100000000ull},
        {0x100000000ull, 0x100000000ull},
    };
    // 0 maps to 0 and exact powers map to themselves. The last two cases exceed 32 bits, so they
    // rely on a 64-bit std::size_t.
    for (auto& [in, out] : cases) EXPECT_EQ(sgNextPowerOfTwo(in), out) << in;
}

TEST(sgArrayTest, RandomIndexNeverReachesCount) {
    // 16777217 is 2^24 + 1, the first integer a float cannot hold exactly.
    const unsigned int counts[] = {1, 2, 7, 1000, 16777217u};
    const int values[] = {0, 1, RAND_MAX / 2, INT_MAX - 127, INT_MAX - 64, INT_MAX};
    for (unsigned int count : counts)
        for (int value : values) EXPECT_LT(sgArrayRandomIndex(value, count), count) << value << " " << count;
    // These two results are pinned: INT_MAX maps to 0, and 2^30 (INT_MAX / 2 + 1) maps to 5 of 10.
    EXPECT_EQ(sgArrayRandomIndex(INT_MAX, 10), 0u);
    EXPECT_EQ(sgArrayRandomIndex(INT_MAX / 2 + 1, 10), 5u);
}

// ---- SGArray ----

class SGArrayTest : public PoolTest {};

TEST_F(SGArrayTest, RemoveAllReleasesLastFirst) {
    std::vector<int> log;
    auto* arr = new SGArray();
    for (int i = 1; i <= 3; ++i) {
        auto* t = new Tracked(&log, i);
        arr->addObject(t);
        t->release();
    }
    // Elements are released from last to first, so the log reads 3, 2, 1.
    arr->removeAllObjects();
    EXPECT_EQ(log, (std::vector<int>{3, 2, 1}));
    EXPECT_EQ(arr->count(), 0u);
    arr->release();
}

TEST_F(SGArrayTest, ReplaceInsertsAndReleasesTheOldOnce) {
    auto* a = new SGObject();
    auto* b = new SGObject();
    auto* c = new SGObject();
    auto* x = new SGObject();
    auto* arr = new SGArray();
    for (SGObject* o : {a, b, c}) arr->addObject(o);
    // Replacing retains x and releases b exactly once: b drops back to the test's own 1, and x
    // rises to 2.
    arr->replaceObjectAtIndex(1, x);
    ASSERT_EQ(arr->count(), 3u);
    EXPECT_EQ(arr->objectAtIndex(0), a);
    EXPECT_EQ(arr->objectAtIndex(1), x);
    EXPECT_EQ(arr->objectAtIndex(2), c);
    EXPECT_EQ(b->retainCount(), 1u);
    EXPECT_EQ(x->retainCount(), 2u);
    arr->release();
    for (SGObject* o : {a, b, c, x}) {
        EXPECT_EQ(o->retainCount(), 1u);
        o->release();
    }
}

TEST_F(SGArrayTest, ReverseSwapsAroundTheMiddle) {
    // n of 0 and 1 need no swap, and the odd n of 5 leaves its middle element in place.
    for (unsigned int n : {0u, 1u, 2u, 4u, 5u}) {
        auto* arr = new SGArray();
        std::vector<SGObject*> objs;
        for (unsigned int i = 0; i < n; ++i) {
            objs.push_back(new SGObject());
            arr->addObject(objs.back());
            objs.back()->release();
        }
        arr->reverseObjects();
        for (unsigned int i = 0; i < n; ++i) EXPECT_EQ(arr->objectAtIndex(i), objs[n - 1 - i]) << n;
        arr->release();
    }
}

TEST_F(SGArrayTest, EditingOperations) {
    SGObject* o[5];
    // autorelease hands the initial reference to the pool, so these objects are never released by
    // hand.
    for (auto& p : o) p = (new SGObject())->autorelease();
    // The argument list ends at the first null.
    SGArray* arr = SGArray::createWithObjects(o[0], o[1], o[2], nullptr);
    ASSERT_NE(arr, nullptr);
    EXPECT_EQ(arr->count(), 3u);
    arr->insertObject(o[3], 1);  // 0 3 1 2
    EXPECT_EQ(arr->indexOfObject(o[3]), 1u);
    EXPECT_EQ(arr->indexOfObject(o[4]), SG_INVALID_INDEX);
    // Two members trade places; when either object is absent, as on the next call, the array is
    // left as it was.
    arr->exchangeObject(o[0], o[2]);  // 2 3 1 0
    EXPECT_EQ(arr->objectAtIndex(0), o[2]);
    EXPECT_EQ(arr->objectAtIndex(3), o[0]);
    arr->exchangeObject(o[0], o[4]);  // absent: nothing
    EXPECT_EQ(arr->objectAtIndex(3), o[0]);
    // Fast removal moves the last element into the emptied slot instead of shifting, so 2 3 1 0
    // becomes 0 3 1.
    arr->fastRemoveObjectAtIndex(0);  // 0 3 1
    EXPECT_EQ(arr->objectAtIndex(0), o[0]);
    EXPECT_EQ(arr->count(), 3u);
    EXPECT_EQ(arr->lastObject(), o[1]);
    o[1]->retain();
    arr->removeLastObject(false);  // not released: the caller takes over the array's reference
    EXPECT_EQ(o[1]->retainCount(), 3u);  // pool + ours + the array's
    // These two releases drop our reference and the one handed over by removeLastObject(false),
    // leaving the pool's.
    o[1]->release();
    o[1]->release();
    arr->removeObject(o[3]);
    EXPECT_EQ(arr->count(), 1u);
    EXPECT_TRUE(arr->containsObject(o[0]));
    EXPECT_FALSE(arr->containsObject(o[3]));
    // A list that begins with null yields no array at all.
    EXPECT_EQ(SGArray::createWithObjects(nullptr), nullptr);
    // An empty array answers null for both the last and the random object.
    EXPECT_EQ(SGArray::create()->lastObject(), nullptr);
    EXPECT_EQ(SGArray::create()->randomObject(), nullptr);
}

TEST_F(SGArrayTest, InitWithItselfKeepsElements) {
    auto* arr = new SGArray();
    auto* o = new SGObject();
    arr->addObject(o);
    o->release();
    // Re-initialising from itself keeps the element, and its count stays at 1, with no extra
    // reference left over.
    arr->initWithArray(arr);
    ASSERT_EQ(arr->count(), 1u);
    EXPECT_EQ(arr->objectAtIndex(0), o);
    EXPECT_EQ(o->retainCount(), 1u);
    arr->release();
}

TEST_F(SGArrayTest, EqualityComparesThisArraysLength) {
    auto mk = [](std::initializer_list<const char*> texts) {
        SGArray* a = SGArray::create();
        for (const char* t : texts) a->addObject(SGString::create(t));
        return a;
    };
    struct Case {
        SGArray* lhs;
        SGArray* rhs;
        bool equal;
    } cases[] = {
        {mk({"a", "b"}), mk({"a", "b"}), true},
        {mk({"a", "b"}), mk({"a", "b", "c"}), true},  // only this array's length is compared
        {mk({"a", "b", "c"}), mk({"a", "b"}), false},
        {mk({}), mk({"x"}), true},
        {mk({"a", "b"}), mk({"a", "c"}), false},
    };
    // Elements are compared with isEqual at the indices of lhs only. An empty lhs therefore
    // matches anything, while a lhs longer than rhs does not.
    for (auto& c : cases) EXPECT_EQ(c.lhs->isEqualToArray(c.rhs), c.equal);
}

TEST_F(SGArrayTest, CopyIsDeepAndOwned) {
    SGArray* arr = SGArray::create();
    arr->addObject(SGString::create("one"));
    arr->addObject(SGString::create("two"));
    arr->addObject((new SGObject())->autorelease());  // not copyable: left out
    arr->addObject(SGString::create("three"));
    // copy returns an owned object with count 1 rather than an autoreleased one. The element that
    // cannot be copied is skipped, so four elements become three.
    auto* copy = static_cast<SGArray*>(arr->copy());
    EXPECT_EQ(copy->retainCount(), 1u);
    ASSERT_EQ(copy->count(), 3u);
    const char* expected[] = {"one", "two", "three"};
    for (unsigned int i = 0; i < 3; ++i) {
        auto* s = static_cast<SGString*>(copy->objectAtIndex(i));
        EXPECT_STREQ(s->getCString(), expected[i]);
        EXPECT_EQ(s->retainCount(), 1u);
        // Each element is a fresh string, not the original shared.
        EXPECT_NE(s, arr->objectAtIndex(i));
    }
    copy->release();
}

TEST_F(SGArrayTest, ForeachWalksInOrder) {
    SGArray* arr = SGArray::create();
    for (int i = 0; i < 4; ++i) arr->addObject(SGInteger::create(i));
    std::vector<int> seen;
    SGObject* o = nullptr;
    // The macro assigns each element to o in index order, and the reverse form walks from the last
    // to the first.
    SGARRAY_FOREACH(arr, o) { seen.push_back(static_cast<SGInteger*>(o)->getValue()); }
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3}));
    seen.clear();
    SGARRAY_FOREACH_REVERSE(arr, o) { seen.push_back(static_cast<SGInteger*>(o)->getValue()); }
    EXPECT_EQ(seen, (std::vector<int>{3, 2, 1, 0}));
}

// ---- SGDictionary ----

class SGDictionaryTest : public PoolTest {
protected:
    // Every key is cast to SGString, so this helper suits only string-keyed dictionaries.
    static std::vector<std::string> keysOf(SGDictionary* d) {
        std::vector<std::string> keys;
        SGArray* all = d->allKeys();
        SGObject* k = nullptr;
        SGARRAY_FOREACH(all, k) { keys.push_back(static_cast<SGString*>(k)->getCString()); }
        return keys;
    }
};

TEST_F(SGDictionaryTest, StringKeysKeepInsertionOrder) {
    SGDictionary* d = SGDictionary::create();
    EXPECT_EQ(d->objectForKey("a"), nullptr);  // key kind not decided yet
    // An empty dictionary answers allKeys with null rather than an empty array.
    EXPECT_EQ(d->allKeys(), nullptr);
    const char* keys[] = {"zeta", "alpha", "mid", "beta", "omega"};
    for (const char* k : keys) d->setObject(SGString::create(std::string("v-") + k), k);
    // Keys come back in insertion order, not sorted.
    EXPECT_EQ(keysOf(d), (std::vector<std::string>{"zeta", "alpha", "mid", "beta", "omega"}));
    EXPECT_STREQ(d->valueForKey("mid")->getCString(), "v-mid");
    EXPECT_EQ(d->getDictType(), SGDictionary::kSGDictStr);
    d->removeObjectForKey("alpha");
    // Removing a key that is absent is ignored.
    d->removeObjectForKey("absent");
    EXPECT_EQ(keysOf(d), (std::vector<std::string>{"zeta", "mid", "beta", "omega"}));
    d->removeAllObjects();
    EXPECT_EQ(d->count(), 0u);
    // Clearing keeps the string key kind, so the integer lookup below finds nothing.
    EXPECT_EQ(d->getDictType(), SGDictionary::kSGDictStr);
    EXPECT_EQ(d->objectForIntKey(1), nullptr);
}

TEST_F(SGDictionaryTest, SameObjectTwiceAndReplacementOrder) {
    SGDictionary* d = SGDictionary::create();
    auto* a = new SGObject();
    auto* b = new SGObject();
    d->setObject(a, "first");
    d->setObject(b, "second");
    EXPECT_EQ(a->retainCount(), 2u);
    d->setObject(a, "first");
    // Storing the same object under the same key adds no second reference.
    EXPECT_EQ(a->retainCount(), 2u);
    EXPECT_EQ(keysOf(d), (std::vector<std::string>{"first", "second"}));
    auto* c = new SGObject();
    d->setObject(c, "first");  // replaced key moves to the end
    EXPECT_EQ(keysOf(d), (std::vector<std::string>{"second", "first"}));
    // The replaced object is released when c takes its key.
    EXPECT_EQ(a->retainCount(), 1u);
    EXPECT_EQ(d->objectForKey("first"), c);
    a->release();
    b->release();
    c->release();
}

TEST_F(SGDictionaryTest, IntegerKeys) {
    SGDictionary* d = SGDictionary::create();
    // 2^40 fits in std::intptr_t only where that type is 64 bits.
    const std::intptr_t keys[] = {42, -7, 0, 1LL << 40, 3};
    for (std::intptr_t k : keys) d->setObjectForIntKey(SGString::createWithFormat("%ld", long(k)), k);
    EXPECT_EQ(d->getDictType(), SGDictionary::kSGDictInt);
    EXPECT_EQ(d->count(), 5u);
    // Lookup uses the full key width, so 2^40 is found even though allKeys narrows it.
    EXPECT_STREQ(d->valueForIntKey(1LL << 40)->getCString(), "1099511627776");
    // A missing integer key gives an empty string rather than null.
    EXPECT_STREQ(d->valueForIntKey(99)->getCString(), "");
    SGArray* all = d->allKeys();
    ASSERT_NE(all, nullptr);
    std::vector<int> seen;
    SGObject* k = nullptr;
    SGARRAY_FOREACH(all, k) { seen.push_back(static_cast<SGInteger*>(k)->getValue()); }
    EXPECT_EQ(seen, (std::vector<int>{42, -7, 0, 0, 3}));  // 2^40 narrows to a 32-bit integer
    // A string key on an integer dictionary is refused, not mixed in.
    d->setObject(SGString::create("x"), "text");
    EXPECT_EQ(d->count(), 5u);
    EXPECT_EQ(d->objectForKey("text"), nullptr);
    // Removal by integer key lowers the count from 5 to 4.
    d->removeObjectForIntKey(-7);
    EXPECT_EQ(d->objectForIntKey(-7), nullptr);
    EXPECT_EQ(d->count(), 4u);
}

TEST_F(SGDictionaryTest, ValueForKeyOfOtherClassIsEmptyString) {
    SGDictionary* d = SGDictionary::create();
    d->setObject(SGInteger::create(5), "n");
    // valueForKey returns an empty string both for a value that is not a string and for a missing
    // key.
    EXPECT_STREQ(d->valueForKey("n")->getCString(), "");
    EXPECT_STREQ(d->valueForKey("missing")->getCString(), "");
}

TEST_F(SGDictionaryTest, LongKeysAreFoundAgain) {
    SGDictionary* d = SGDictionary::create();
    // The key is 100 + 200 + 3 = 303 characters long.
    const std::string longKey = std::string(100, 'p') + std::string(200, 'q') + "end";
    d->setObject(SGString::create("v1"), longKey);
    d->setObject(SGString::create("v2"), longKey);  // replaces instead of adding a duplicate
    EXPECT_EQ(d->count(), 1u);
    EXPECT_STREQ(d->valueForKey(longKey)->getCString(), "v2");
    const std::string tail = longKey.substr(longKey.size() - 256);
    // Only the last 256 characters are kept as the key, so the tail, which drops the first 47
    // 'p's, finds the same entry and is what allKeys reports.
    EXPECT_STREQ(d->valueForKey(tail)->getCString(), "v2");
    EXPECT_EQ(keysOf(d), std::vector<std::string>{tail});
    d->removeObjectForKey(longKey);
    EXPECT_EQ(d->count(), 0u);
}

TEST_F(SGDictionaryTest, AllKeysForObjectAndRemoveForKeys) {
    SGDictionary* d = SGDictionary::create();
    SGObject* shared = (new SGObject())->autorelease();
    d->setObject(shared, "a");
    d->setObject(SGString::create("x"), "b");
    d->setObject(shared, "c");
    // Keys holding the shared object are returned in insertion order, a then c.
    SGArray* ks = d->allKeysForObject(shared);
    ASSERT_EQ(ks->count(), 2u);
    EXPECT_STREQ(static_cast<SGString*>(ks->objectAtIndex(0))->getCString(), "a");
    EXPECT_STREQ(static_cast<SGString*>(ks->objectAtIndex(1))->getCString(), "c");
    d->removeObjectsForKeys(ks);
    EXPECT_EQ(keysOf(d), std::vector<std::string>{"b"});
    // With one entry left, the random pick can only be that entry.
    SGObject* r = d->randomObject();
    EXPECT_EQ(r, d->objectForKey("b"));
    EXPECT_EQ(SGDictionary::create()->randomObject(), nullptr);
}

TEST_F(SGDictionaryTest, CopyIsDeepInOrder) {
    SGDictionary* d = SGDictionary::create();
    d->setObject(SGString::create("1"), "k1");
    d->setObject(SGString::create("2"), "k2");
    d->setObject(SGString::create("3"), "k0");
    // Each value is copied, so the copy holds distinct, equal objects with count 1, and insertion
    // order survives the copy.
    SGDictionary* c = SGDictionary::createWithDictionary(d);
    EXPECT_EQ(keysOf(c), (std::vector<std::string>{"k1", "k2", "k0"}));
    EXPECT_NE(c->objectForKey("k1"), d->objectForKey("k1"));
    EXPECT_TRUE(c->objectForKey("k1")->isEqual(d->objectForKey("k1")));
    EXPECT_EQ(c->objectForKey("k1")->retainCount(), 1u);
}

TEST_F(SGDictionaryTest, ForeachAllowsRemovingTheCurrentElement) {
    SGDictionary* d = SGDictionary::create();
    for (int i = 0; i < 6; ++i) d->setObject(SGInteger::create(i), "k" + std::to_string(i));
    SGDictElement* e = nullptr;
    std::vector<std::string> visited;
    SGDICT_FOREACH(d, e) {
        visited.push_back(e->getStrKey());
        // Removing the current element inside SGDICT_FOREACH skips nothing: all six keys are
        // visited and the even values are gone.
        if (static_cast<SGInteger*>(e->getObject())->getValue() % 2 == 0) d->removeObjectForKey(e->getStrKey());
    }
    EXPECT_EQ(visited.size(), 6u);
    EXPECT_EQ(keysOf(d), (std::vector<std::string>{"k1", "k3", "k5"}));
}

TEST_F(SGDictionaryTest, DestructionReleasesObjects) {
    std::vector<int> log;
    auto* d = new SGDictionary();
    for (int i = 1; i <= 3; ++i) {
        auto* t = new Tracked(&log, i);
        d->setObjectForIntKey(t, i);
        t->release();
    }
    // Integer-keyed entries are released in insertion order, 1, 2, 3, unlike
    // SGArray::removeAllObjects, which releases the last first.
    d->release();
    EXPECT_EQ(log, (std::vector<int>{1, 2, 3}));
}

// ---- SGSet ----

TEST_F(PoolTest, SetMembershipAndReferences) {
    std::vector<int> log;
    auto* set = new SGSet();
    Tracked* t[4];
    for (int i = 0; i < 4; ++i) t[i] = new Tracked(&log, i);
    for (auto* o : t) set->addObject(o);
    // A duplicate add neither grows the set nor retains again, so t[0] stays at 2.
    set->addObject(t[0]);
    EXPECT_EQ(t[0]->retainCount(), 2u);
    EXPECT_EQ(set->count(), 4);
    auto* stranger = new SGObject();
    // Removing a non-member does not release it.
    set->removeObject(stranger);
    EXPECT_EQ(stranger->retainCount(), 1u);
    stranger->release();
    // Iteration follows address order.
    SGObject* prev = nullptr;
    for (SGObject* o : *set) {
        EXPECT_LT(prev, o);
        prev = o;
    }
    // anyObject returns the first object in iteration order, which is the lowest address.
    EXPECT_EQ(set->anyObject(), *set->begin());
    // The copy shares the members, so each gains a reference: t[1] holds ours, the set's and the
    // copy's.
    SGSet* copy = set->copy();
    EXPECT_EQ(t[1]->retainCount(), 3u);
    EXPECT_TRUE(copy->containsObject(t[2]));
    copy->release();
    set->removeObject(t[3]);
    EXPECT_EQ(t[3]->retainCount(), 1u);
    for (auto* o : t) o->release();
    // Only t[3] had no holder left after our release, so it alone is freed. The set still holds
    // the other three.
    EXPECT_EQ(log, std::vector<int>{3});
    set->release();
    // Releasing the set frees the remaining three objects.
    EXPECT_EQ(log.size(), 4u);
    EXPECT_EQ(SGSet::create()->anyObject(), nullptr);
}

// ---- SGString ----

TEST_F(PoolTest, StringBoolValue) {
    // Only "", "0" and "false" read as false. The match is exact, so case changes, padding or a
    // repeated zero read as true.
    const std::pair<const char*, bool> cases[] = {
        {"", false}, {"0", false}, {"false", false}, {"FALSE", true}, {"False", true},
        {"00", true}, {"no", true},  {" 0", true},     {"1", true},     {"true", true},
    };
    for (auto& [text, expected] : cases) EXPECT_EQ(SGString::create(text)->boolValue(), expected) << text;
}

TEST_F(PoolTest, StringNumbers) {
    SGString* s = SGString::create("42abc");
    // Only the leading digits are parsed, and the trailing text is ignored.
    EXPECT_EQ(s->intValue(), 42);
    // A negative text wraps around in the unsigned conversion.
    EXPECT_EQ(SGString::create("-1")->uintValue(), 0xFFFFFFFFu);
    EXPECT_FLOAT_EQ(SGString::create("2.5")->floatValue(), 2.5f);
    EXPECT_DOUBLE_EQ(SGString::create("1e3")->doubleValue(), 1000.0);
    EXPECT_EQ(SGString::create("")->intValue(), 0);
    EXPECT_EQ(SGString::create("")->doubleValue(), 0.0);
    EXPECT_LT(SGString::create("abc")->compare("abd"), 0);
    EXPECT_EQ(SGString::create("abc")->compare("abc"), 0);
}

TEST_F(PoolTest, StringFromDataEndsAtNul) {
    const unsigned char bytes[] = {'a', 'b', 0, 'c', 'd'};
    // Data stops at the first NUL, so 5 bytes give "ab" with length 2.
    SGString* s = SGString::createWithData(bytes, 5);
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s->getCString(), "ab");
    EXPECT_EQ(s->length(), 2u);
    // Null data yields no string.
    EXPECT_EQ(SGString::createWithData(nullptr, 3), nullptr);
}

TEST_F(PoolTest, StringFormatIsCutAtBufferSize) {
    EXPECT_STREQ(SGString::createWithFormat("%d-%s", 7, "x")->getCString(), "7-x");
    std::string big(200000, 'z');
    SGString* s = SGString::createWithFormat("%s", big.c_str());
    // Formatted output is cut to 102399 characters, one short of 102400.
    EXPECT_EQ(s->length(), 102399u);
}

TEST_F(PoolTest, StringEqualityAndCopy) {
    SGString* a = SGString::create("same");
    SGString* b = SGString::create("same");
    EXPECT_TRUE(a->isEqual(b));
    EXPECT_FALSE(a->isEqual(SGString::create("sam")));
    // An object of another class is never equal to a string.
    EXPECT_FALSE(a->isEqual(SGInteger::create(0)));
    // copy hands back an owned string with count 1, released below.
    auto* c = static_cast<SGString*>(a->copy());
    EXPECT_EQ(c->retainCount(), 1u);
    EXPECT_STREQ(c->getCString(), "same");
    c->release();
}

TEST_F(PoolTest, StringFromFile) {
    // An unreadable path yields null.
    EXPECT_EQ(SGString::createWithContentsOfFile("/nonexistent/dir/file.txt"), nullptr);
    char path[] = "/tmp/sgstringXXXXXX";
    // mkstemp replaces the XXXXXX with a unique name and opens the file.
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    FILE* f = fdopen(fd, "wb");
    fputs("hello\nworld", f);
    fclose(f);
    SGString* s = SGString::createWithContentsOfFile(path);
    ASSERT_NE(s, nullptr);
    // The content is returned byte for byte, newline included.
    EXPECT_STREQ(s->getCString(), "hello\nworld");
    remove(path);
}

// ---- pretty printer ----

TEST_F(PoolTest, PrettyPrinterLayout) {
    struct Case {
        SGObject* object;
        const char* expected;
    };
    SGDictionary* dict = SGDictionary::create();
    dict->setObject(SGString::create("a"), "k");
    dict->setObject(SGInteger::create(3), "n");
    SGArray* nested = SGArray::create();
    nested->addObject(SGBool::create(true));
    nested->addObject(SGDouble::create(0.5));
    SGDictionary* outer = SGDictionary::create();
    outer->setObject(nested, "list");
    SGDictionary* intKeyed = SGDictionary::create();
    intKeyed->setObjectForIntKey(SGBool::create(false), 9);
    // Arrays number their elements with two digits and dictionaries print key: value, with one tab
    // per nesting level. An integer-keyed dictionary prints an empty key before the colon, and
    // floats print six decimals.
    const Case cases[] = {
        {SGArray::create(), "\n<array>\n\n</array>"},
        {dict, "\n<dict>\n\tk: a\n\tn: 3\n</dict>"},
        {outer, "\n<dict>\n\tlist: \n\t<array>\n\t\t00: true\n\t\t01: 0.500000\n\t</array>\n</dict>"},
        {intKeyed, "\n<dict>\n\t: false\n</dict>"},
        {SGFloat::create(1.5f), "1.500000"},
    };
    for (const Case& c : cases) {
        SGPrettyPrinter printer;
        c.object->acceptVisitor(printer);
        EXPECT_EQ(printer.getResult(), c.expected);
        // clear empties the result, so one printer can be reused.
        printer.clear();
        EXPECT_EQ(printer.getResult(), "");
    }
    SGSet* set = SGSet::create();
    set->addObject(SGString::create("m"));
    SGPrettyPrinter printer;
    set->acceptVisitor(printer);
    // The set form, unlike the array and dictionary forms, ends with a newline.
    EXPECT_EQ(printer.getResult(), "\n<set>\n\tm\n</set>\n");
    SGObject* plain = (new SGObject())->autorelease();
    SGPrettyPrinter p2;
    plain->acceptVisitor(p2);
    char expected[40];
    // An object with nothing else to print shows its address as printed by %p.
    snprintf(expected, sizeof expected, "%p", static_cast<void*>(plain));
    EXPECT_EQ(p2.getResult(), expected);
}

// ---- property lists through the file utilities ----

namespace {
std::string g_lastPath;
SGDictionary* fakeReadDict(const std::string& path) {
    g_lastPath = path;
    if (path == "missing.plist") return nullptr;
    // The dictionary returned carries one reference, and the caller's factory decides whether to
    // autorelease it.
    auto* d = new SGDictionary();
    d->setObject(SGString::create("3"), "n");
    return d;
}
bool fakeWrite(SGDictionary* dict, const std::string& path) {
    g_lastPath = path;
    // A write reports success only for a dictionary holding exactly one entry.
    return dict->count() == 1;
}
unsigned char* fakeFileData(const char* path, const char* mode, unsigned long* size) {
    g_lastPath = std::string(path) + ":" + mode;
    auto* data = static_cast<unsigned char*>(malloc(3));
    data[0] = 'o';
    data[1] = 'k';
    data[2] = '!';
    *size = 2;
    return data;
}
}  // namespace

TEST_F(PoolTest, PropertyListsGoThroughTheFileUtilities) {
    // With an empty hook table, every read yields null and every write fails.
    sgSetFileHooks(SGFileHooks{});
    EXPECT_EQ(SGDictionary::createWithContentsOfFile("a.plist"), nullptr);
    EXPECT_EQ(SGArray::createWithContentsOfFile("a.plist"), nullptr);
    EXPECT_FALSE(SGDictionary::create()->writeToFile("/tmp/x.plist"));

    SGFileHooks hooks;
    hooks.createDictionaryWithContentsOfFile = fakeReadDict;
    hooks.writeDictionaryToFile = fakeWrite;
    hooks.getFileData = fakeFileData;
    sgSetFileHooks(hooks);
    SGDictionary* d = SGDictionary::createWithContentsOfFile("config.plist");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(g_lastPath, "config.plist");
    // The plain factory autoreleases the hook's result exactly once.
    EXPECT_EQ(d->getAutoreleaseCount(), 1u);
    EXPECT_STREQ(d->valueForKey("n")->getCString(), "3");
    EXPECT_EQ(SGDictionary::createWithContentsOfFile("missing.plist"), nullptr);
    SGDictionary* owned = SGDictionary::createWithContentsOfFileThreadSafe("t.plist");
    // The thread-safe variant skips the autorelease, so the caller owns the dictionary and
    // releases it below.
    EXPECT_EQ(owned->getAutoreleaseCount(), 0u);
    // The dictionary read back holds one entry, so fakeWrite reports success.
    EXPECT_TRUE(owned->writeToFile("/out.plist"));
    EXPECT_EQ(g_lastPath, "/out.plist");
    owned->release();
    EXPECT_EQ(SGArray::createWithContentsOfFile("a.plist"), nullptr);  // no array reader installed
    SGString* s = SGString::createWithContentsOfFile("name.txt");
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s->getCString(), "ok");
    // String reads go through getFileData in mode "rb", and the reported size of 2 drops the '!'.
    EXPECT_EQ(g_lastPath, "name.txt:rb");
    sgSetFileHooks(SGFileHooks{});
}
