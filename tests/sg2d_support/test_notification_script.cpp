/*
 * Exercises the notification centre, the script-support entries and the component container
 * through small recording objects. Listener and Probe append tagged strings to a log vector owned
 * by the test, so each test checks which callbacks ran and in what order. NotificationTest purges
 * the shared centre before and after each test and pushes an autorelease pool, so registrations
 * from one test never reach the next. ComponentTest also pushes a pool for autoreleased objects.
 * Several tests remove or destroy an observer or component from inside a callback, to check that
 * the walk in progress skips it and still reaches the rest.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "SGComponent.h"
#include "SGNotificationCenter.h"
#include "SGScriptSupport.h"
#include "support_test_util.h"

using namespace sg2d;
using sg2d::test::PoolTest;

namespace {

// Records every call as "<tag>:<argument address or null>".
class Listener : public SGObject {
public:
    // The log is borrowed, not owned: it must outlive the listener, which holds because the
    // fixtures keep it as a member.
    Listener(std::vector<std::string>* log, std::string tag) : m_log(log), m_tag(std::move(tag)) {}
    void onEvent(SGObject* arg) {
        // The entry uses the argument's ID, so tests build expected strings with idOf() on the
        // object they posted or registered with.
        m_log->push_back(m_tag + ":" + (arg ? std::to_string(arg->getID()) : "null"));
        // Only the "ev" registration is dropped, from inside the call, so a test can check that
        // the centre copes with its list changing during a post.
        if (m_removeSelf) SGNotificationCenter::sharedNotificationCenter()->removeObserver(this, "ev");
    }
    // Set before a post to make the next onEvent call unregister this listener.
    bool m_removeSelf = false;

private:
    std::vector<std::string>* m_log;
    std::string m_tag;
};

class NotificationTest : public PoolTest {
protected:
    void SetUp() override {
        PoolTest::SetUp();
        // Purge before pushing the pool so that no observer left by an earlier test is still
        // registered.
        SGNotificationCenter::purgeNotificationCenter();
        SGPoolManager::sharedPoolManager()->push();
    }
    void TearDown() override {
        // Purged again because the listeners are stack objects that end with the test; a
        // registration left behind would point at a dead object.
        SGNotificationCenter::purgeNotificationCenter();
        PoolTest::TearDown();
    }
    SGNotificationCenter* nc() { return SGNotificationCenter::sharedNotificationCenter(); }
    std::vector<std::string> log;
};

// Formats an id the same way Listener::onEvent does, so expected log strings match.
std::string idOf(SGObject* o) {
    return std::to_string(o->getID());
}

}  // namespace

// The same observer and name twice gives one registration; a different name counts on its own, so
// a holds two and removeAllObservers returns 2.
TEST_F(NotificationTest, DuplicatesAreIgnoredPerName) {
    Listener a(&log, "a");
    nc()->addObserver(&a, notification_selector(Listener::onEvent), "ev", nullptr);
    nc()->addObserver(&a, notification_selector(Listener::onEvent), "ev", nullptr);
    EXPECT_EQ(nc()->observerCount(), 1u);
    nc()->addObserver(&a, notification_selector(Listener::onEvent), "other", nullptr);
    EXPECT_EQ(nc()->observerCount(), 2u);
    // Only the "ev" registration fires, giving exactly one entry with a null argument.
    nc()->postNotification("ev");
    EXPECT_EQ(log, std::vector<std::string>{"a:null"});
    EXPECT_EQ(nc()->removeAllObservers(&a), 2);
    EXPECT_EQ(nc()->observerCount(), 0u);
    // After removal a post reaches nobody, so the log keeps its single entry.
    nc()->postNotification("ev");
    EXPECT_EQ(log.size(), 1u);
}

TEST_F(NotificationTest, ObjectFilterAndDefaultArgument) {
    Listener a(&log, "a"), b(&log, "b"), c(&log, "c");
    // Autoreleased into the pool pushed in SetUp, so they live until the test ends.
    SGObject* x = (new SGObject())->autorelease();
    SGObject* y = (new SGObject())->autorelease();
    SGObject* z = (new SGObject())->autorelease();
    nc()->addObserver(&a, notification_selector(Listener::onEvent), "ev", x);
    nc()->addObserver(&b, notification_selector(Listener::onEvent), "ev", y);
    nc()->addObserver(&c, notification_selector(Listener::onEvent), "ev", nullptr);
    nc()->postNotification("ev");  // everyone, each with its own stored object
    EXPECT_EQ(log, (std::vector<std::string>{"a:" + idOf(x), "b:" + idOf(y), "c:null"}));
    log.clear();
    nc()->postNotificationWithObject("ev", x);  // skips b (registered with y)
    EXPECT_EQ(log, (std::vector<std::string>{"a:" + idOf(x), "c:" + idOf(x)}));
    log.clear();
    // z matches no stored object, so only c, registered with nullptr as a wildcard, is called, and
    // it receives z.
    nc()->postNotificationWithObject("ev", z);
    EXPECT_EQ(log, std::vector<std::string>{"c:" + idOf(z)});
    log.clear();
    // A name with no observers is a no-op.
    nc()->postNotification("nobody");
    EXPECT_TRUE(log.empty());
}

// b unregisters itself during the first post; a before it and c after it still run, and the second
// post reaches only those two.
TEST_F(NotificationTest, ObserverRemovingItselfDuringAPost) {
    Listener a(&log, "a"), b(&log, "b"), c(&log, "c");
    b.m_removeSelf = true;
    for (Listener* l : {&a, &b, &c}) nc()->addObserver(l, notification_selector(Listener::onEvent), "ev", nullptr);
    nc()->postNotification("ev");
    EXPECT_EQ(log, (std::vector<std::string>{"a:null", "b:null", "c:null"}));
    // Three were registered and one left from inside its call, so two remain.
    EXPECT_EQ(nc()->observerCount(), 2u);
    log.clear();
    nc()->postNotification("ev");
    EXPECT_EQ(log, (std::vector<std::string>{"a:null", "c:null"}));
    nc()->removeObserver(&a, "missing");  // ignored
    EXPECT_EQ(nc()->observerCount(), 2u);
}

// Destroys another listener from inside its own call: the victim leaves the centre in its destructor, as
// every engine object that observes does.
class Destroyer : public SGObject {
public:
    explicit Destroyer(std::vector<std::string>* log) : m_log(log) {}
    // Unregisters the victim before deleting it; clearing victim afterwards makes later calls log
    // only "destroyer".
    void onEvent(SGObject*) {
        m_log->push_back("destroyer");
        if (victim != nullptr) {
            SGNotificationCenter::sharedNotificationCenter()->removeAllObservers(victim);
            delete victim;
            victim = nullptr;
        }
    }
    Listener* victim = nullptr;

private:
    std::vector<std::string>* m_log;
};

// Registration order is first, victim, last: the post must call first, skip the victim that first
// deleted, and still reach last.
TEST_F(NotificationTest, AnObserverDestroyedDuringAPostIsNotCalled) {
    Destroyer first(&log);
    auto* victim = new Listener(&log, "victim");
    Listener last(&log, "last");
    first.victim = victim;
    nc()->addObserver(&first, notification_selector(Destroyer::onEvent), "ev", nullptr);
    nc()->addObserver(victim, notification_selector(Listener::onEvent), "ev", nullptr);
    nc()->addObserver(&last, notification_selector(Listener::onEvent), "ev", nullptr);
    nc()->postNotification("ev");  // under ASan a call into the freed victim is a use after free
    EXPECT_EQ(log, (std::vector<std::string>{"destroyer", "last:null"}));
    // first and last remain; the victim's registration went with removeAllObservers.
    EXPECT_EQ(nc()->observerCount(), 2u);
}

// The handler lookup gives -1 for an empty name, a null name and a name with no script observer,
// and the registered handler 12 otherwise.
TEST_F(NotificationTest, ScriptObserversAndHandlerLookup) {
    Listener a(&log, "a");
    EXPECT_EQ(nc()->getObserverHandlerByName(""), -1);
    EXPECT_EQ(nc()->getObserverHandlerByName(nullptr), -1);
    EXPECT_EQ(nc()->getObserverHandlerByName("ev"), -1);
    nc()->registerScriptObserver(&a, 12, "ev");
    EXPECT_EQ(nc()->getObserverHandlerByName("ev"), 12);
    nc()->postNotification("ev");  // no script engine: nothing runs, nothing crashes
    EXPECT_TRUE(log.empty());
    nc()->unregisterScriptObserver(&a, "ev");
    EXPECT_EQ(nc()->getObserverHandlerByName("ev"), -1);
}

// With no script engine set, the compatibility check fails and getScriptEngine returns null;
// sharedManager returns the same pointer on each call.
TEST(ScriptSupportTest, NoEngineAndCountedEntries) {
    EXPECT_FALSE(sgAssertScriptCompatible("anything"));
    SGScriptEngineManager* m = SGScriptEngineManager::sharedManager();
    EXPECT_EQ(m, SGScriptEngineManager::sharedManager());
    EXPECT_EQ(m->getScriptEngine(), nullptr);
    SGPoolManager::sharedPoolManager()->push();
    SGScriptHandlerEntry* a = SGScriptHandlerEntry::create(0);
    SGTouchScriptHandlerEntry* b = SGTouchScriptHandlerEntry::create(0, true, -5, true);
    SGScriptHandlerEntry* c = SGScriptHandlerEntry::create(0);
    // Plain and touch entries draw ids from one counter: if a gets n, b gets n + 1 and c gets n +
    // 2.
    EXPECT_EQ(b->getEntryId(), a->getEntryId() + 1);
    EXPECT_EQ(c->getEntryId(), a->getEntryId() + 2);
    EXPECT_TRUE(b->isMultiTouches());
    EXPECT_EQ(b->getPriority(), -5);
    EXPECT_TRUE(b->getSwallowsTouches());
    // Popping releases the three autoreleased entries; purging leaves no pool behind for later
    // tests.
    SGPoolManager::sharedPoolManager()->pop();
    SGPoolManager::purgePoolManager();
}

// Objects die on the texture loader thread as well; the manager must come into being only once.
TEST(ScriptSupportTest, ManagerIsCreatedOnceAcrossThreads) {
    // Twenty rounds, each from a purged manager, give the creation race many chances to show.
    for (int round = 0; round < 20; ++round) {
        SGScriptEngineManager::purgeSharedManager();
        std::atomic<bool> go{false};
        std::vector<SGScriptEngineManager*> seen(8, nullptr);
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t) {
            threads.emplace_back([&, t] {
                // Busy-waiting lines the eight threads up so their sharedManager calls land as
                // close together as possible.
                while (!go.load()) {
                }
                seen[t] = SGScriptEngineManager::sharedManager();
                (new SGObject())->release();
            });
        }
        go = true;
        for (auto& th : threads) th.join();
        // Every thread must have seen one instance, and the main thread gets the same one
        // afterwards.
        for (SGScriptEngineManager* m : seen) ASSERT_EQ(m, seen[0]);
        EXPECT_EQ(SGScriptEngineManager::sharedManager(), seen[0]);
    }
}

// ---- components ----

namespace {

// Logs enter, exit and update with its name; afterExit runs after the exit entry so a test can
// change the container from inside onExit.
class Probe : public SGComponent {
public:
    explicit Probe(std::vector<std::string>* log, const char* name) : m_log(log) { setName(name); }
    void onEnter() override { m_log->push_back(std::string("enter ") + getName()); }
    void onExit() override {
        m_log->push_back(std::string("exit ") + getName());
        if (afterExit) afterExit();
    }
    // dt is truncated to int for the log, so visit(3) logs "update a 3".
    void update(float dt) override { m_log->push_back(std::string("update ") + getName() + " " + std::to_string(int(dt))); }

    std::function<void()> afterExit;

private:
    std::vector<std::string>* m_log;
};

class ComponentTest : public PoolTest {
protected:
    void SetUp() override {
        PoolTest::SetUp();
        SGPoolManager::sharedPoolManager()->push();
    }
    // Tests only compare getOwner() with this address.
    SGNode* owner = reinterpret_cast<SGNode*>(&ownerStorage);
    int ownerStorage = 0;
    std::vector<std::string> log;
};

}  // namespace

TEST_F(ComponentTest, AddGetRemove) {
    SGComponentContainer box(owner);
    EXPECT_TRUE(box.isEmpty());
    EXPECT_EQ(box.get("a"), nullptr);
    Probe* never = new Probe(&log, "never");
    EXPECT_FALSE(box.remove(never));  // no dictionary yet
    never->release();
    auto* a = new Probe(&log, "a");
    // a2 shares a's name, so the container refuses it and leaves its owner unset.
    auto* a2 = new Probe(&log, "a");
    // An empty name is a key like any other: the first unnamed component is added, and the second
    // is refused.
    auto* unnamed = new Probe(&log, "");
    EXPECT_TRUE(box.add(a));
    EXPECT_EQ(a->getOwner(), owner);
    EXPECT_FALSE(box.add(a2));  // same name
    EXPECT_EQ(a2->getOwner(), nullptr);
    EXPECT_TRUE(box.add(unnamed));
    Probe* unnamed2 = new Probe(&log, "");
    EXPECT_FALSE(box.add(unnamed2));
    unnamed2->release();
    EXPECT_EQ(box.get("a"), a);
    // One reference from new, one held by the container.
    EXPECT_EQ(a->retainCount(), 2u);
    // The expected log shows every component entered first, then each updated, both in insertion
    // order.
    box.visit(3);
    EXPECT_EQ(log, (std::vector<std::string>{"enter a", "enter ", "update a 3", "update  3"}));
    log.clear();
    auto* stranger = new Probe(&log, "x");
    EXPECT_TRUE(box.remove(stranger));  // not found, still true
    EXPECT_TRUE(log.empty());
    // removeByName reports false when no component has that name.
    EXPECT_FALSE(box.removeByName("zzz"));
    EXPECT_TRUE(box.removeByName("a"));
    // Removing detaches: the owner is cleared, the container's reference goes (count back to 1),
    // and onExit is logged.
    EXPECT_EQ(a->getOwner(), nullptr);
    EXPECT_EQ(a->retainCount(), 1u);
    EXPECT_TRUE(box.remove(unnamed));
    EXPECT_TRUE(box.isEmpty());
    EXPECT_EQ(log, (std::vector<std::string>{"exit a", "exit "}));
    for (SGObject* o : {static_cast<SGObject*>(a), static_cast<SGObject*>(a2), static_cast<SGObject*>(unnamed),
                        static_cast<SGObject*>(stranger)})
        o->release();
}

TEST_F(ComponentTest, RemoveAllDetachesInOrderAndUnschedules) {
    SGComponentContainer box(owner);
    int unscheduled = 0;
    // The hook counts calls so the test can see when removeAll asks for updates to be unscheduled.
    box.setUnscheduleUpdateHook([&unscheduled] { ++unscheduled; });
    box.removeAll();  // no dictionary: nothing at all
    EXPECT_EQ(unscheduled, 0);
    for (const char* n : {"p", "q", "r"}) {
        auto* c = new Probe(&log, n);
        box.add(c);
        // After this release the container holds the only reference.
        c->release();
    }
    log.clear();
    box.removeAll();
    // Components leave in the order they were added.
    EXPECT_EQ(log, (std::vector<std::string>{"exit p", "exit q", "exit r"}));
    EXPECT_EQ(unscheduled, 1);
    EXPECT_TRUE(box.isEmpty());
    box.removeAll();  // empty dictionary: still unschedules
    EXPECT_EQ(unscheduled, 2);
}

// p's onExit removes q by name while removeAll is walking; q must still exit once, and each
// component ends detached with only the test's reference.
TEST_F(ComponentTest, RemoveAllCopesWithAnExitThatRemovesAnotherComponent) {
    SGComponentContainer box(owner);
    auto* p = new Probe(&log, "p");
    auto* q = new Probe(&log, "q");
    auto* r = new Probe(&log, "r");
    for (Probe* c : {p, q, r}) box.add(c);
    p->afterExit = [&box] { box.removeByName("q"); };
    log.clear();
    box.removeAll();
    EXPECT_EQ(log, (std::vector<std::string>{"exit p", "exit q", "exit r"})) << "each component leaves once";
    EXPECT_TRUE(box.isEmpty());
    for (Probe* c : {p, q, r}) {
        EXPECT_EQ(c->getOwner(), nullptr);
        // A count of 1 means the container dropped its reference to each exactly once, leaving the
        // one from new.
        EXPECT_EQ(c->retainCount(), 1u) << c->getName();
        c->release();
    }
}

TEST_F(ComponentTest, AnUpdateThatRemovesTheNextComponentSkipsIt) {
    struct Remover : Probe {
        using Probe::Probe;
        void update(float dt) override {
            Probe::update(dt);
            // Removes the target by name from inside the walk.
            if (box != nullptr) box->removeByName(target);
        }
        SGComponentContainer* box = nullptr;
        const char* target = nullptr;
    };
    SGComponentContainer box(owner);
    auto* first = new Remover(&log, "a");
    first->box = &box;
    first->target = "p";  // the component right after it: the one a walk would step to next
    box.add(first);
    first->release();
    for (const char* name : {"p", "q", "r"}) {
        auto* c = new Probe(&log, name);
        box.add(c);
        c->release();  // the container holds the only reference: removing p frees it
    }
    log.clear();
    box.visit(1);  // under ASan, stepping into the freed p is a use after free
    // a's update removes p, which logs "exit p"; the walk goes on to q and r without updating p.
    EXPECT_EQ(log, (std::vector<std::string>{"update a 1", "exit p", "update q 1", "update r 1"}));
    EXPECT_EQ(box.get("p"), nullptr);
    log.clear();
    // Detaching the remover lets the second visit show the three that remain, with p gone for
    // good.
    first->box = nullptr;
    box.visit(2);
    EXPECT_EQ(log, (std::vector<std::string>{"update a 2", "update q 2", "update r 2"}));
}

// A component from create() starts enabled, unnamed and without owner, and serialize returns true
// even for a null argument.
TEST_F(ComponentTest, DefaultsOfABareComponent) {
    SGComponent* c = SGComponent::create();
    EXPECT_TRUE(c->isEnabled());
    c->setEnabled(false);
    EXPECT_FALSE(c->isEnabled());
    EXPECT_STREQ(c->getName(), "");
    EXPECT_EQ(c->getOwner(), nullptr);
    EXPECT_TRUE(c->serialize(nullptr));
}
