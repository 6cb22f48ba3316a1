/*
 * Tests the process-wide IME dispatcher and the keyboard-frame conversion. Each Editor appends
 * "name:event" strings to a log owned by the fixture, and each test compares that log with the
 * expected sequence. The tests construct delegates without any registration call and still expect
 * them to hear notices, so construction alone makes a delegate known to the dispatcher. Because
 * sharedDispatcher hands every test the same dispatcher, each test that attaches a delegate ends
 * with it detached or destroyed, so the next test starts with nothing attached.
 */
#include "SGIMEDispatcher.h"
#include "SGTextInput.h"
#include "core_test_support.h"

namespace sg2d::test {
namespace {

// A delegate whose attach and detach permissions and content are public fields, so a test can flip
// them between calls. Every callback only logs, which lets a test see exactly which delegate the
// dispatcher reached and in what order.
class Editor : public SGIMEDelegate {
public:
    Editor(std::vector<std::string>* log, std::string name) : m_log(log), m_name(std::move(name)) {}
    bool canAttachToIME() override { return canAttach; }
    bool canDetachFromIME() override { return canDetach; }
    void onAttachedToIME() override { m_log->push_back(m_name + ":attached"); }
    void onDetachedFromIME() override { m_log->push_back(m_name + ":detached"); }
    void insertText(const char* text, int length) override {
        // The length decides how many bytes are copied, so the text does not need a terminating
        // NUL; for "hello" with 5 the log entry is "A:insert:hello".
        m_log->push_back(m_name + ":insert:" + std::string(text, static_cast<size_t>(length)));
    }
    void deleteBackward() override { m_log->push_back(m_name + ":delete"); }
    // Starts as null; the tests expect the dispatcher to turn a null content into the empty
    // string.
    const char* getContentText() override { return content; }
    void keyboardWillShow(SGIMEKeyboardNotificationInfo&) override { m_log->push_back(m_name + ":willShow"); }
    void keyboardDidHide(SGIMEKeyboardNotificationInfo&) override { m_log->push_back(m_name + ":didHide"); }

    bool canAttach = true;
    bool canDetach = true;
    const char* content = nullptr;

private:
    // Not owned: it points at the fixture's vector, which outlives every Editor declared inside a
    // test body.
    std::vector<std::string>* m_log;
    std::string m_name;
};

class IMETest : public ::testing::Test {
protected:
    // The same dispatcher object in every test, so state left here leaks into later tests.
    SGIMEDispatcher* ime = SGIMEDispatcher::sharedDispatcher();
    std::vector<std::string> log;
};

// No registration call is made, yet both delegates are notified; B was constructed after A, so
// each notice reaches B first.
TEST_F(IMETest, NoticesReachTheNewestDelegateFirst) {
    Editor a(&log, "A");
    Editor b(&log, "B");
    SGIMEKeyboardNotificationInfo info;
    ime->dispatchKeyboardWillShow(info);
    ime->dispatchKeyboardDidHide(info);
    EXPECT_EQ(log, (std::vector<std::string>{"B:willShow", "A:willShow", "B:didHide", "A:didHide"}));
}

TEST_F(IMETest, AttachRulesTable) {
    Editor a(&log, "A");
    Editor b(&log, "B");
    b.canAttach = false;
    // A refusal through canAttach happens before any callback, so the log stays empty.
    EXPECT_FALSE(b.attachToIME()) << "a delegate that may not attach";
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(a.attachToIME());
    a.canDetach = false;
    b.canAttach = true;
    // Switching needs the current delegate's consent to detach; when it refuses, A stays attached
    // and nothing new is logged.
    EXPECT_FALSE(b.attachToIME()) << "the attached delegate refuses to detach";
    EXPECT_EQ(ime->attachedDelegate(), &a);
    EXPECT_EQ(log, std::vector<std::string>{"A:attached"});
    a.canDetach = true;
    EXPECT_TRUE(b.attachToIME());
    // The old delegate is told it has detached before the new one is told it has attached.
    EXPECT_EQ(log, (std::vector<std::string>{"A:attached", "A:detached", "B:attached"}));
    EXPECT_FALSE(a.detachFromIME()) << "only the attached delegate can detach";
    EXPECT_TRUE(b.detachFromIME());
    EXPECT_EQ(ime->attachedDelegate(), nullptr);
    // A null delegate is refused rather than treated as detaching everything.
    EXPECT_FALSE(ime->attachDelegateToIME(nullptr));
}

TEST_F(IMETest, TextGoesToTheAttachedDelegateOnly) {
    Editor a(&log, "A");
    Editor b(&log, "B");
    ime->dispatchInsertText("x", 1);
    EXPECT_TRUE(log.empty()) << "nothing attached: text goes nowhere";
    EXPECT_STREQ(ime->getContentText(), "");
    ASSERT_TRUE(a.attachToIME());
    log.clear();
    ime->dispatchInsertText("hello", 5);
    // Neither this zero-length insert nor the null pointer with length 3 reaches the delegate: the
    // expected log holds only the hello insert and the delete.
    ime->dispatchInsertText("", 0);
    ime->dispatchInsertText(nullptr, 3);
    ime->dispatchDeleteBackward();
    EXPECT_EQ(log, (std::vector<std::string>{"A:insert:hello", "A:delete"}));
    EXPECT_STREQ(ime->getContentText(), "") << "a delegate returning null gives the empty string";
    a.content = "abc";
    EXPECT_STREQ(ime->getContentText(), "abc");
}

TEST_F(IMETest, DestroyingTheAttachedDelegateClearsTheAttachmentSilently) {
    {
        Editor a(&log, "A");
        ASSERT_TRUE(a.attachToIME());
    }
    EXPECT_EQ(ime->attachedDelegate(), nullptr);
    EXPECT_EQ(log, std::vector<std::string>{"A:attached"}) << "no detach notification";
    ime->dispatchInsertText("lost", 4);
    // The log still holds only the attach entry, so the insert reached no destroyed delegate.
    EXPECT_EQ(log.size(), 1u);
}

// A is on the heap because B deletes it during the dispatch. B is newer and hears the notice
// first, so A is already gone when the walk would reach it.
TEST_F(IMETest, DelegateDestroyedInsideANoticeIsNotCalledAfterwards) {
    auto* a = new Editor(&log, "A");
    class Destroyer : public Editor {
    public:
        using Editor::Editor;
        void keyboardWillShow(SGIMEKeyboardNotificationInfo& info) override {
            Editor::keyboardWillShow(info);
            // Deleting the victim unregisters it while the dispatcher is still walking its
            // delegates.
            delete victim;
        }
        Editor* victim = nullptr;
    } b(&log, "B");
    b.victim = a;
    SGIMEKeyboardNotificationInfo info;
    ime->dispatchKeyboardWillShow(info);
    EXPECT_EQ(log, std::vector<std::string>{"B:willShow"});
}

TEST_F(IMETest, ComposingTextIsDeliveredOnceWhenUnmarkedAndDroppedWhenTypingReplacesIt) {
    Editor a(&log, "A");
    ASSERT_TRUE(a.attachToIME());
    log.clear();
    SGTextInputResponder responder;
    // The marked "ka" reaches the delegate only when it is unmarked; the second unmark finds
    // nothing marked and sends nothing.
    responder.setMarkedText("ka");
    responder.unmarkText();
    responder.unmarkText();
    EXPECT_EQ(log, std::vector<std::string>{"A:insert:ka"});
    responder.setMarkedText("ni");
    // Typing while "ni" is marked drops the marked text, and only "x" is delivered.
    responder.insertText("x");
    EXPECT_FALSE(responder.hasMarkedText());
    EXPECT_EQ(log, (std::vector<std::string>{"A:insert:ka", "A:insert:x"}));
    // Leaves the shared dispatcher with nothing attached before A goes out of scope.
    a.detachFromIME();
}

struct FrameCase {
    const char* name;
    int orientation;
    float viewportOriginY;
    SGRect end;  // the expected end frame in design points
};

// The view is 320 by 480 with the end frame at y 264. Portrait flips y: 480 - 264 - 216 = 0.
// Upside down flips x: 320 - 0 - 320 = 0, so x stays 0 and y stays 264.
TEST(KeyboardFrames, ConvertedToDesignPointsTable) {
    SGKeyboardFrameInput in;
    in.begin = SGRect(0, 480, 320, 216);
    in.end = SGRect(0, 264, 320, 216);
    in.duration = 0.25f;
    in.viewSize = SGSize(320, 480);
    const FrameCase cases[] = {
        {"portrait: y flipped against the view height", 1, 0, SGRect(0, 0, 320, 216)},
        {"upside down: x flipped", 2, 0, SGRect(0, 264, 320, 216)},
        {"landscape right: swapped axes", 3, 0, SGRect(264, 0, 216, 320)},
        {"landscape left: swapped and flipped", 4, 0, SGRect(264, 0, 216, 320)},
        {"unknown orientation: unchanged", 7, 0, SGRect(0, 264, 320, 216)},
    };
    for (const auto& c : cases) {
        in.orientation = c.orientation;
        in.viewportOriginY = c.viewportOriginY;
        const SGIMEKeyboardNotificationInfo out = sgKeyboardNotificationInfo(in);
        EXPECT_TRUE(out.end.equals(c.end)) << c.name << ": " << out.end.origin.x << "," << out.end.origin.y << ","
                                           << out.end.size.width << "," << out.end.size.height;
        // The animation duration passes through unchanged in every orientation.
        EXPECT_FLOAT_EQ(out.duration, 0.25f);
    }
}

TEST(KeyboardFrames, NegativeViewportOriginExtendsTheFrames) {
    // Scaled to pixels the begin frame is at y 100 with height 300; a viewport origin of -20 px moves it to
    // y 80 with height 320 before the conversion to design points (here scale 2).
    SGKeyboardFrameInput in;
    // Orientation 7 is one of the unknown values the table above leaves unchanged, so only the
    // viewport shift and the scaling act here.
    in.orientation = 7;
    in.contentScaleFactor = 2.f;
    in.begin = SGRect(0, 50, 160, 150);
    in.end = SGRect(0, 50, 160, 150);
    in.viewportOriginY = -20.f;
    in.scaleX = 2.f;
    in.scaleY = 2.f;
    const SGIMEKeyboardNotificationInfo out = sgKeyboardNotificationInfo(in);
    EXPECT_TRUE(out.begin.equals(SGRect(0, 40, 160, 160)));
    // In pixels the end frame is at y 100 with height 300. Its y stays at 100 and its height grows
    // by 20 to 320, which is 50 and 160 in design points.
    EXPECT_TRUE(out.end.equals(SGRect(0, 50, 160, 160))) << "the end frame only grows";
}

}  // namespace
}  // namespace sg2d::test
