/*
 * Tests the director's keyboard and keypad dispatchers. KeyLayer logs each callback and can run a
 * hook that changes the registrations while a dispatch is still in progress. The tests cover
 * delivery in registration order, duplicate registrations, adds and removes requested during a
 * dispatch that are queued and applied only when the outermost dispatch ends, retention of
 * registered delegates, keypad message routing, and a modal delegate together with the rules for
 * held keys and momentary presses. The fixture owns every layer it creates and releases each one
 * in TearDown.
 */
#include "SGArray.h"
#include "SGKeyDispatchers.h"
#include "core_test_support.h"

namespace sg2d::test {
namespace {

// Derives from SGObject so the dispatchers can retain it while it is registered; one object serves
// as both the keyboard and the keypad delegate.
class KeyLayer : public SGObject, public SGKeyboardDelegate, public SGKeypadDelegate {
public:
    KeyLayer(std::vector<std::string>* log, std::string name) : m_log(log), m_name(std::move(name)) {}
    void onKeyPressed(int key, void*) override {
        m_log->push_back(m_name + ":down:" + std::to_string(key));
        // The hook runs after logging, so the log shows this delegate was reached before the hook
        // changed the registrations.
        if (hook) hook();
    }
    void onKeyReleased(int key, void*) override { m_log->push_back(m_name + ":up:" + std::to_string(key)); }
    void onBackKey() override {
        m_log->push_back(m_name + ":back");
        if (hook) hook();
    }
    void onMenuKey() override { m_log->push_back(m_name + ":menu"); }
    std::function<void()> hook;

private:
    std::vector<std::string>* m_log;
    std::string m_name;
};

class KeyDispatchTest : public DirectorTest {
protected:
    // Drops the reference that layer() took with new. These releases run before the director
    // fixture tears down.
    void TearDown() override {
        for (KeyLayer* l : layers) l->release();
        DirectorTest::TearDown();
    }
    // Returns a layer with one reference, held by the fixture; registering it adds a second one,
    // as the retention test expects.
    KeyLayer* layer(const std::string& name) {
        auto* l = new KeyLayer(&log, name);
        layers.push_back(l);
        return l;
    }
    std::vector<std::string> log;
    std::vector<KeyLayer*> layers;
};

TEST_F(KeyDispatchTest, KeysGoToDelegatesInRegistrationOrderAndTwiceWhenRegisteredTwice) {
    SGKeyboardDispatcher* keyboard = director->getKeyboardDispatcher();
    KeyLayer* a = layer("a");
    KeyLayer* b = layer("b");
    keyboard->addDelegate(b);
    keyboard->addDelegate(a);
    keyboard->addDelegate(b);
    // A null delegate is ignored: each event below reaches only the three real registrations.
    keyboard->addDelegate(nullptr);
    EXPECT_TRUE(keyboard->dispatchKeyboardEvent(42, true, nullptr));
    EXPECT_TRUE(keyboard->dispatchKeyboardEvent(42, false, nullptr));
    EXPECT_EQ(log, (std::vector<std::string>{"b:down:42", "a:down:42", "b:down:42", "b:up:42", "a:up:42", "b:up:42"}));
    // Only the first of b's two registrations goes, so [b, a, b] becomes [a, b].
    keyboard->removeDelegate(b);
    log.clear();
    keyboard->dispatchKeyboardEvent(7, true, nullptr);
    EXPECT_EQ(log, (std::vector<std::string>{"a:down:7", "b:down:7"})) << "one removal takes the first handler";
}

TEST_F(KeyDispatchTest, ChangesDuringADispatchApplyAtItsEnd) {
    SGKeyboardDispatcher* keyboard = director->getKeyboardDispatcher();
    KeyLayer* self = layer("self");
    KeyLayer* other = layer("other");
    KeyLayer* fleeting = layer("fleeting");
    KeyLayer* returning = layer("returning");
    KeyLayer* late = layer("late");
    keyboard->addDelegate(self);
    keyboard->addDelegate(other);
    keyboard->addDelegate(returning);
    bool done = false;
    // The done flag makes the hook act only once, so the second dispatch is not altered again.
    self->hook = [&] {
        if (done) return;
        done = true;
        // Every change from here to the end of the hook is queued because a dispatch is running.
        // Once they are applied, fleeting is not registered, returning is registered once and late
        // is added, which gives the count of 3 checked below.
        keyboard->removeDelegate(self);
        keyboard->addDelegate(fleeting);
        keyboard->removeDelegate(fleeting);
        keyboard->removeDelegate(returning);
        keyboard->addDelegate(returning);
        keyboard->addDelegate(late);
    };
    keyboard->dispatchKeyboardEvent(1, true, nullptr);
    EXPECT_EQ(log, (std::vector<std::string>{"self:down:1", "other:down:1", "returning:down:1"}))
        << "the removed delegate still ran; the added one waits";
    // Both queues are empty once the dispatch that filled them has returned.
    EXPECT_TRUE(keyboard->pendingAdds().empty());
    EXPECT_TRUE(keyboard->pendingRemoves().empty());
    log.clear();
    keyboard->dispatchKeyboardEvent(2, true, nullptr);
    EXPECT_EQ(log, (std::vector<std::string>{"other:down:2", "returning:down:2", "late:down:2"}));
    EXPECT_EQ(keyboard->getDelegates()->count(), 3u);
}

TEST_F(KeyDispatchTest, DelegatesAreHeldWhileRegistered) {
    SGKeyboardDispatcher* keyboard = director->getKeyboardDispatcher();
    KeyLayer* a = layer("a");
    keyboard->addDelegate(a);
    // One reference is the fixture's and one is the dispatcher's.
    EXPECT_EQ(a->retainCount(), 2u);
    keyboard->removeDelegate(a);
    frame(0.016);  // the handler was made autoreleased; the frame's pool drops it
    EXPECT_EQ(a->retainCount(), 1u);
}

struct KeypadCase {
    unsigned int message;
    std::vector<std::string> expected;
};

// Messages 0 and 3 match neither the back nor the menu message, so no delegate hears them, yet the
// dispatch still returns true.
TEST_F(KeyDispatchTest, KeypadMessagesTable) {
    SGKeypadDispatcher* keypad = director->getKeypadDispatcher();
    KeyLayer* a = layer("a");
    KeyLayer* b = layer("b");
    keypad->addDelegate(a);
    keypad->addDelegate(b);
    const KeypadCase cases[] = {
        {kTypeBackClicked, {"a:back", "b:back"}},
        {kTypeMenuClicked, {"a:menu", "b:menu"}},
        {0, {}},
        {3, {}},
    };
    for (const auto& c : cases) {
        log.clear();
        EXPECT_TRUE(keypad->dispatchKeypadEvent(c.message));
        EXPECT_EQ(log, c.expected) << "message " << c.message;
    }
}

TEST_F(KeyDispatchTest, KeypadAppliesPendingWorkEvenForAnUnknownMessage) {
    SGKeypadDispatcher* keypad = director->getKeypadDispatcher();
    KeyLayer* a = layer("a");
    KeyLayer* b = layer("b");
    keypad->addDelegate(a);
    // The add is queued during the walk and applied at its end, which brings the count to 2.
    a->hook = [&] { keypad->addDelegate(b); };
    keypad->dispatchKeypadEvent(kTypeBackClicked);
    EXPECT_EQ(keypad->getDelegates()->count(), 2u);
    // Clearing the hook keeps the next back press from registering b a second time.
    a->hook = nullptr;
    // A removal requested while locked by a nested dispatch waits for the outermost one.
    bool nested = false;
    b->hook = [&] {
        if (nested) return;
        nested = true;
        keypad->removeDelegate(a);
        // Message 9 is unknown, yet this inner dispatch still reaches the pending-work step, which
        // must leave the removal for the outer dispatch.
        keypad->dispatchKeypadEvent(9);
        EXPECT_EQ(keypad->getDelegates()->count(), 2u) << "the inner dispatch must not change the array under the outer walk";
    };
    keypad->dispatchKeypadEvent(kTypeBackClicked);
    // The outer dispatch applies the removal of a when it ends.
    EXPECT_EQ(keypad->getDelegates()->count(), 1u);
}

// A dialog above every screen: while it is set it alone hears the presses and the keypad; the releases still
// reach the screens (a key held underneath must not stay held), and once cleared everything is as before.
TEST_F(KeyDispatchTest, AModalDelegateTakesThePressesAloneWhileTheReleasesReachTheOthers) {
    SGKeyboardDispatcher* keyboard = director->getKeyboardDispatcher();
    SGKeypadDispatcher* keypad = director->getKeypadDispatcher();
    KeyLayer* screen = layer("screen");
    KeyLayer* dialog = layer("dialog");
    keyboard->addDelegate(screen);
    keypad->addDelegate(screen);
    // The dialog is never added as an ordinary delegate; it takes part only as the modal delegate.
    keyboard->setModalDelegate(dialog);
    keypad->setModalDelegate(dialog);
    keyboard->dispatchKeyboardEvent(5, true, nullptr);
    keyboard->dispatchKeyboardEvent(5, false, nullptr);
    keypad->dispatchKeypadEvent(kTypeBackClicked);
    keypad->dispatchKeypadEvent(kTypeMenuClicked);
    // The press reaches only the dialog, the release reaches only the registered screen, and both
    // keypad messages reach only the dialog.
    EXPECT_EQ(log, (std::vector<std::string>{"dialog:down:5", "screen:up:5", "dialog:back", "dialog:menu"}));
    keyboard->setModalDelegate(nullptr);
    keypad->setModalDelegate(nullptr);
    log.clear();
    keyboard->dispatchKeyboardEvent(6, true, nullptr);
    keypad->dispatchKeypadEvent(kTypeBackClicked);
    EXPECT_EQ(log, (std::vector<std::string>{"screen:down:6", "screen:back"}));
}

// A key is held from its press to its release. Another press of a held key is a repeat: the screens hear it as
// before, the modal delegate never does; a key already held when the modal delegate came is held on until its
// release, and pressed again after that it is heard. A momentary press (no release follows) is always fresh and
// leaves nothing held, so neither it nor a release lost before it makes the next press a repeat.
TEST_F(KeyDispatchTest, TheModalDelegateHearsNoRepeatOfAHeldKeyAndMomentaryPressesHoldNothing) {
    SGKeyboardDispatcher* keyboard = director->getKeyboardDispatcher();
    KeyLayer* screen = layer("screen");
    KeyLayer* dialog = layer("dialog");
    keyboard->addDelegate(screen);
    keyboard->dispatchKeyboardEvent(5, true, nullptr);
    // A second press of a held key is a repeat, which the screens still hear.
    keyboard->dispatchKeyboardEvent(5, true, nullptr);
    EXPECT_TRUE(keyboard->isKeyHeld(5));
    keyboard->setModalDelegate(dialog);
    // Key 5 was held before the dialog became modal, so this repeat reaches neither the dialog nor
    // the screen.
    keyboard->dispatchKeyboardEvent(5, true, nullptr);
    keyboard->dispatchKeyboardEvent(5, false, nullptr);
    EXPECT_FALSE(keyboard->isKeyHeld(5));
    keyboard->dispatchKeyboardEvent(5, true, nullptr);
    // A repeat of the fresh press: the dialog does not hear it, and the screen does not either
    // while the dialog is modal.
    keyboard->dispatchKeyboardEvent(5, true, nullptr);
    keyboard->dispatchKeyboardEvent(5, false, nullptr);
    // Releases always go to the screen and never to the dialog.
    EXPECT_EQ(log, (std::vector<std::string>{"screen:down:5", "screen:down:5", "screen:up:5", "dialog:down:5",
                                             "screen:up:5"}));

    log.clear();
    keyboard->dispatchKeyboardEvent(6, true, nullptr);  // its release never came
    // Each momentary press is delivered as fresh even though key 6 is still held, and it clears
    // the held state, so isKeyHeld(6) reads false below.
    keyboard->dispatchMomentaryPress(6, nullptr);
    keyboard->dispatchMomentaryPress(6, nullptr);
    EXPECT_FALSE(keyboard->isKeyHeld(6));
    // Heard as a fresh press because the momentary presses left nothing held; this is the fourth
    // dialog entry for key 6.
    keyboard->dispatchKeyboardEvent(6, true, nullptr);
    keyboard->setModalDelegate(nullptr);
    // With the modal delegate cleared, the momentary press reaches the screen, and afterwards
    // nothing is held.
    keyboard->dispatchMomentaryPress(7, nullptr);
    EXPECT_FALSE(keyboard->isKeyHeld(7));
    EXPECT_EQ(log, (std::vector<std::string>{"dialog:down:6", "dialog:down:6", "dialog:down:6", "dialog:down:6",
                                             "screen:down:7"}));
}

}  // namespace
}  // namespace sg2d::test
