#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "SGArray.h"
#include "SGAutoreleasePool.h"
#include "SGObject.h"
#include "support_test_util.h"

using namespace sg2d;
using sg2d::test::PoolTest;
using sg2d::test::Tracked;

TEST(SGObjectTest, IdentifiersCountUpAcrossClasses) {
    auto* a = new SGObject();
    auto* b = new SGArray();
    auto* c = new SGObject();
    EXPECT_EQ(b->getID(), a->getID() + 1);
    EXPECT_EQ(c->getID(), b->getID() + 1);
    EXPECT_EQ(SGObject::lastObjectID(), c->getID());
    EXPECT_EQ(a->retainCount(), 1u);
    EXPECT_TRUE(a->isSingleReference());
    EXPECT_EQ(a->getAutoreleaseCount(), 0u);
    a->release();
    b->release();
    c->release();
}

// The texture loader thread constructs objects while the UI thread does: ids must stay unique.
TEST(SGObjectTest, IdentifiersStayUniqueAcrossThreads) {
    constexpr int kThreads = 8;
    constexpr int kPerThread = 20000;
    std::vector<std::vector<unsigned int>> ids(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&ids, t] {
            ids[t].reserve(kPerThread);
            for (int i = 0; i < kPerThread; ++i) {
                auto* o = new SGObject();
                ids[t].push_back(o->getID());
                o->release();
            }
        });
    }
    for (auto& th : threads) th.join();
    std::vector<unsigned int> all;
    for (auto& v : ids) all.insert(all.end(), v.begin(), v.end());
    std::sort(all.begin(), all.end());
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end()) << "duplicate object id";
    EXPECT_EQ(all.size(), size_t(kThreads * kPerThread));
}

TEST(SGObjectTest, BaseEqualityIsIdentityAndCopyIsNull) {
    auto* a = new SGObject();
    auto* b = new SGObject();
    EXPECT_TRUE(a->isEqual(a));
    EXPECT_FALSE(a->isEqual(b));
    EXPECT_EQ(a->copy(), nullptr);
    a->release();
    b->release();
}

TEST(SGObjectTest, RetainAndReleaseDestroyAtZero) {
    std::vector<int> log;
    auto* o = new Tracked(&log, 1);
    o->retain();
    EXPECT_EQ(o->retainCount(), 2u);
    o->release();
    EXPECT_TRUE(log.empty());
    o->release();
    EXPECT_EQ(log, std::vector<int>{1});
}

namespace {
// One pool pushed for the test, and a log of the tags of destroyed objects.
class FramePoolTest : public PoolTest {
protected:
    void SetUp() override {
        PoolTest::SetUp();
        pm = SGPoolManager::sharedPoolManager();
        pm->push();
    }
    Tracked* track(int tag) { return new Tracked(&log, tag); }

    std::vector<int> log;
    SGPoolManager* pm = nullptr;
};
}  // namespace

TEST_F(FramePoolTest, AutoreleasedObjectLivesUntilThePop) {
    auto* o = track(7);
    o->autorelease();
    EXPECT_EQ(o->retainCount(), 1u);
    EXPECT_EQ(o->getAutoreleaseCount(), 1u);
    EXPECT_TRUE(log.empty());
    pm->pop();
    EXPECT_EQ(log, std::vector<int>{7});
}

TEST_F(FramePoolTest, RetainDuringTheFrameSurvivesThePop) {
    auto* o = track(1);
    o->autorelease();
    o->retain();
    pm->pop();
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(o->retainCount(), 1u);
    EXPECT_EQ(o->getAutoreleaseCount(), 0u);
    o->release();
    EXPECT_EQ(log.size(), 1u);
}

TEST_F(FramePoolTest, AutoreleaseTwiceSitsTwiceAndLosesTwoReferences) {
    auto* o = track(1);
    o->retain();
    o->autorelease();
    o->autorelease();  // both references now belong to the pool
    EXPECT_EQ(o->getAutoreleaseCount(), 2u);
    EXPECT_EQ(pm->getCurReleasePool()->count(), 2u);
    EXPECT_EQ(o->retainCount(), 2u);
    o->retain();  // a third holder keeps it through the clear
    pm->pop();
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(o->retainCount(), 1u);
    EXPECT_EQ(o->getAutoreleaseCount(), 0u);
    o->release();
    EXPECT_EQ(log, std::vector<int>{1});
}

TEST_F(FramePoolTest, ClearReleasesMostRecentFirst) {
    for (int i = 1; i <= 3; ++i) track(i)->autorelease();
    pm->pop();
    EXPECT_EQ(log, (std::vector<int>{3, 2, 1}));
}

TEST_F(FramePoolTest, PopKeepsTheBottomPoolAndRemovesNestedOnes) {
    SGAutoreleasePool* bottom = pm->getCurReleasePool();
    track(1)->autorelease();
    pm->pop();
    EXPECT_EQ(pm->poolCount(), 1u);
    EXPECT_EQ(pm->getCurReleasePool(), bottom);
    EXPECT_EQ(bottom->count(), 0u);
    EXPECT_EQ(log, std::vector<int>{1});

    pm->push();
    SGAutoreleasePool* middle = pm->getCurReleasePool();
    pm->push();
    track(2)->autorelease();
    EXPECT_EQ(pm->poolCount(), 3u);
    pm->pop();
    EXPECT_EQ(pm->poolCount(), 2u);
    EXPECT_EQ(pm->getCurReleasePool(), middle);
    EXPECT_EQ(log, (std::vector<int>{1, 2}));
}

TEST_F(FramePoolTest, NestedPoolsReleaseOnlyTheirOwnObjects) {
    track(1)->autorelease();
    pm->push();
    track(2)->autorelease();
    pm->pop();
    EXPECT_EQ(log, std::vector<int>{2});
    track(3)->autorelease();  // goes to the outer pool again
    pm->pop();
    EXPECT_EQ(log, (std::vector<int>{2, 3, 1}));
}

TEST_F(PoolTest, AutoreleaseWithoutPoolPushesOne) {
    auto* pm = SGPoolManager::sharedPoolManager();
    EXPECT_EQ(pm->poolCount(), 0u);
    pm->pop();  // no current pool: nothing happens
    (new SGObject())->autorelease();
    EXPECT_EQ(pm->poolCount(), 1u);
    EXPECT_EQ(pm->getCurReleasePool()->count(), 1u);
}

TEST_F(FramePoolTest, OwnerReleasingToZeroLeavesThePool) {
    auto* o = track(1);
    o->retain();
    o->autorelease();
    EXPECT_EQ(pm->getCurReleasePool()->count(), 1u);
    o->release();  // the owner lets go, the pool reference is the last one
    // Simulate an owner that over-releases the pool's reference: the object dies mid-frame.
    o->release();
    EXPECT_EQ(log, std::vector<int>{1});
    EXPECT_EQ(pm->getCurReleasePool()->count(), 0u);
    pm->pop();  // must not release the dead object again
    EXPECT_EQ(log, std::vector<int>{1});
}

// An object autoreleased into an outer pool and destroyed while a nested pool is current must
// leave the outer pool too; otherwise the outer clear would release freed memory.
TEST_F(FramePoolTest, DestroyedObjectLeavesAnOuterPool) {
    SGAutoreleasePool* outer = pm->getCurReleasePool();
    auto* o = track(1);
    o->autorelease();
    pm->push();
    o->release();  // dies while the inner pool is current
    EXPECT_EQ(log, std::vector<int>{1});
    EXPECT_EQ(outer->count(), 0u);
    pm->pop();
    pm->pop();
    EXPECT_EQ(log, std::vector<int>{1});
}

TEST_F(FramePoolTest, PurgeClearsEveryPool) {
    track(1)->autorelease();
    pm->push();
    track(2)->autorelease();
    SGPoolManager::purgePoolManager();
    std::sort(log.begin(), log.end());
    EXPECT_EQ(log, (std::vector<int>{1, 2}));
    EXPECT_EQ(SGPoolManager::sharedPoolManager()->poolCount(), 0u);
}
