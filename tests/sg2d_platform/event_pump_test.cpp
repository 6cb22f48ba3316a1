// SDL events pushed into SDL's queue reach the engine's dispatchers through the one pump: touches at design
// coordinates, keys through the key table, Escape as the keypad's back, typed text while the IME is open,
// and window events as the application's life-cycle calls.
#include <SDL.h>

#include <string>
#include <vector>

#include "SGApplication.h"
#include "SGEventPump.h"
#include "SGIMEDispatcher.h"
#include "SGKeyDispatchers.h"
#include "SGObject.h"
#include "SGTouch.h"
#include "SGTouchDispatcher.h"
#include "platform_fixture.h"

namespace sg2d::test {
namespace {

namespace inject = sg_event_injection;

class TouchRecorder : public SGObject, public SGTouchDelegate {
public:
    // Returning true claims the touch for this delegate, and the expected moved, ended and
    // cancelled lines below depend on that; the comma operator logs first and then yields true.
    bool onTouchBegan(SGTouch* t, SGEvent*) override { return record("began", t), true; }
    void onTouchMoved(SGTouch* t, SGEvent*) override { record("moved", t); }
    void onTouchEnded(SGTouch* t, SGEvent*) override { record("ended", t); }
    void onTouchCancelled(SGTouch* t, SGEvent*) override { record("cancelled", t); }
    // %g drops trailing zeros, so a point at 60 by 80 logs as "(60,80)", which matches the
    // expected strings; snprintf cuts anything past 64 bytes.
    void record(const char* phase, SGTouch* t) {
        const SGPoint p = t->getLocationInView();
        char buf[64];
        std::snprintf(buf, sizeof buf, "%s %d (%g,%g)", phase, t->getID(), static_cast<double>(p.x),
                      static_cast<double>(p.y));
        log.push_back(buf);
    }
    std::vector<std::string> log;
};

// One object serves as both the keyboard and the keypad delegate, so a single log shows whether
// Escape came out as "back", as key codes, or as both.
class KeyRecorder : public SGObject, public SGKeyboardDelegate, public SGKeypadDelegate {
public:
    void onKeyPressed(int code, void*) override { log.push_back("down " + std::to_string(code)); }
    void onKeyReleased(int code, void*) override { log.push_back("up " + std::to_string(code)); }
    void onBackKey() override { log.push_back("back"); }
    void onMenuKey() override { log.push_back("menu"); }
    std::vector<std::string> log;
};

// insertText copies exactly length bytes, so text with no terminating NUL, or multibyte UTF-8, is
// logged unchanged.
class TextRecorder : public SGIMEDelegate {
public:
    bool canAttachToIME() override { return true; }
    bool canDetachFromIME() override { return true; }
    void insertText(const char* text, int length) override { log.push_back("insert " + std::string(text, length)); }
    void deleteBackward() override { log.push_back("delete"); }
    std::vector<std::string> log;
};

// Only the background and foreground calls are logged; the active and inactive changes are checked
// through the event observer instead.
class TestApp : public SGApplication {
public:
    bool applicationDidFinishLaunching() override { return true; }
    void applicationDidEnterBackground() override { log.push_back("background"); }
    void applicationWillEnterForeground() override { log.push_back("foreground"); }
    std::vector<std::string> log;
};

class EventPumpTest : public PlatformViewTest {
protected:
    // The base fixture can leave view null; the early return then leaves director null, which also
    // makes TearDown skip the dispatcher cleanup.
    void SetUp() override {
        PlatformViewTest::SetUp();
        if (view == nullptr) return;
        // Drains events left over from creating the window, so that they cannot reach the
        // recorders and the logs hold only what each test pushes.
        SGEventPump::pumpEvents();  // whatever the window's creation queued
        director = SGDirector::sharedDirector();
        director->setOpenGLView(view);
        // 480 x 320 pixels showing 240 x 160 points: every point is two pixels.
        view->setDesignResolutionSize(240, 160, kResolutionShowAll);
        touches = new TouchRecorder();
        // Priority 0 with swallowing on; the recorder is the only targeted delegate in these
        // tests.
        director->getTouchDispatcher()->addTargetedDelegate(touches, 0, true);
        keys = new KeyRecorder();
        director->getKeyboardDispatcher()->addDelegate(keys);
        director->getKeypadDispatcher()->addDelegate(keys);
    }
    // The delegates are taken out of the dispatchers before release, so no dispatcher keeps a
    // pointer to a freed recorder.
    void TearDown() override {
        if (director != nullptr) {
            director->getTouchDispatcher()->removeDelegate(touches);
            director->getKeyboardDispatcher()->removeDelegate(keys);
            director->getKeypadDispatcher()->removeDelegate(keys);
            touches->release();
            keys->release();
        }
        PlatformViewTest::TearDown();
    }

    SGDirector* director = nullptr;
    TouchRecorder* touches = nullptr;
    KeyRecorder* keys = nullptr;
};

// Finger positions are fractions of the 480 x 320 window. Finger 7 at (0.25, 0.5) lands on pixel
// (120, 160), which is point (60, 80). SDL finger ids 7 and 9 turn into touch ids 0 and 1. The
// first argument is down, motion or up, as the expected log shows.
TEST_P(EventPumpTest, FingersBecomeTouchesAtDesignCoordinates) {
    ASSERT_TRUE(inject::pushFinger(0, 7, 0.25f, 0.5f));   // pixel (120, 160)
    ASSERT_TRUE(inject::pushFinger(0, 9, 0.75f, 0.25f));  // a second finger, pixel (360, 80)
    ASSERT_TRUE(inject::pushFinger(1, 7, 0.5f, 0.5f));
    ASSERT_TRUE(inject::pushFinger(2, 7, 0.5f, 0.75f));
    ASSERT_TRUE(inject::pushFinger(2, 9, 0.75f, 0.25f));
    SGEventPump::pumpEvents();
    EXPECT_EQ(touches->log, (std::vector<std::string>{"began 0 (60,80)", "began 1 (180,40)", "moved 0 (120,80)",
                                                      "ended 0 (120,120)", "ended 1 (180,40)"}));
    // Each finger that ended gave back its slot, so the mask returns to zero.
    EXPECT_EQ(SGEGLViewProtocol::usedSlotMask(), 0u) << "every slot is free again";
}

// Button 1 is the left button and 3 the right. Pixel (100, 40) becomes point (50, 20), and the
// motion to (200, 60) becomes (100, 30). Motion is a move only while the left button is down.
TEST_P(EventPumpTest, TheLeftMouseButtonIsOneMoreTouch) {
    inject::pushMouseMotion(10, 10, false);  // hovering is no touch
    inject::pushMouseButton(true, 3, 50, 50);  // nor is the right button
    inject::pushMouseButton(true, 1, 100, 40);
    inject::pushMouseMotion(200, 60, true);
    inject::pushMouseButton(false, 3, 50, 50);
    inject::pushMouseButton(false, 1, 220, 80);
    inject::pushMouseMotion(230, 90, false);  // after the release: nothing
    // Mouse events that a touch screen makes up are dropped: its finger events carry the touch.
    SDL_Event synthetic{};
    synthetic.type = SDL_MOUSEBUTTONDOWN;
    synthetic.button.which = SDL_TOUCH_MOUSEID;
    synthetic.button.button = SDL_BUTTON_LEFT;
    synthetic.button.windowID = view->windowId();
    SDL_PushEvent(&synthetic);
    SGEventPump::pumpEvents();
    EXPECT_EQ(touches->log,
              (std::vector<std::string>{"began 0 (50,20)", "moved 0 (100,30)", "ended 0 (110,40)"}));
}

TEST_P(EventPumpTest, KeysReachTheKeyboardDispatcherThroughTheTable) {
    const struct {
        SDL_Keycode key;
        int code;
    } cases[] = {{SDLK_0, 0},       {SDLK_1, -1},        {SDLK_9, -9},       {SDLK_a, -10},   {SDLK_z, -35},
                 {SDLK_F1, -36},    {SDLK_F20, -55},     {SDLK_KP_0, -56},   {SDLK_KP_9, -65}, {SDLK_KP_ENTER, -68},
                 {SDLK_UP, -72},    {SDLK_RIGHT, -73},   {SDLK_DOWN, -74},   {SDLK_LEFT, -75}, {SDLK_RETURN, 4},
                 {SDLK_LCTRL, 23},  {SDLK_RCTRL, 98},    {SDLK_LALT, -85},   {SDLK_RALT, 108}, {SDLK_LSHIFT, -87},
                 {SDLK_SPACE, -89}, {SDLK_CAPSLOCK, 96}, {SDLK_DELETE, 102}, {SDLK_END, 103},  {SDLK_HOME, -83}};
    // For each key, a press, a repeat and a release must give exactly one down and one up with the
    // code from the table.
    for (const auto& c : cases) {
        SCOPED_TRACE(SDL_GetKeyName(c.key));
        keys->log.clear();
        inject::pushKey(true, c.key);
        inject::pushKey(true, c.key, /*repeat=*/true);  // a held key is one press
        inject::pushKey(false, c.key);
        SGEventPump::pumpEvents();
        const std::string code = std::to_string(c.code);
        EXPECT_EQ(keys->log, (std::vector<std::string>{"down " + code, "up " + code}));
    }
    keys->log.clear();
    // Print Screen has no entry in the table, so it logs nothing and does not break the Escape
    // lines after it.
    inject::pushKey(true, SDLK_PRINTSCREEN);  // no engine code: ignored
    inject::pushKey(true, SDLK_ESCAPE);
    inject::pushKey(false, SDLK_ESCAPE);
    SGEventPump::pumpEvents();
    // The Escape press and release together give a single "back" and no down or up line.
    EXPECT_EQ(keys->log, std::vector<std::string>{"back"}) << "Escape is the keypad's back, once, and no key code";
}

TEST_P(EventPumpTest, TypedTextReachesTheAttachedEditorOnlyWhileTheIMEIsOpen) {
    TextRecorder editor;
    // canAttachToIME returns true, so attaching succeeds. Text still waits until the view opens
    // the IME.
    ASSERT_TRUE(editor.attachToIME());
    inject::pushText("ignored");
    SGEventPump::pumpEvents();
    EXPECT_TRUE(editor.log.empty()) << "no text input before an edit box opens it";

    // A key held down as the box opens: its release, and only that, still reaches the game.
    inject::pushKey(true, SDLK_LEFT);
    SGEventPump::pumpEvents();
    ASSERT_EQ(keys->log.size(), 1u);
    keys->log.clear();
    // In the window backend, opening the IME turns on SDL text input. The headless backend has no
    // SDL window, so the check is skipped there.
    view->setIMEKeyboardState(true);
    if (!view->isHeadless()) {
        EXPECT_EQ(SDL_IsTextInputActive(), SDL_TRUE);
    }
    inject::pushText("h\xc3\xa9");
    // While the IME is open, a key press gives the game nothing. Backspace becomes deleteBackward
    // and Return becomes an inserted newline, as the editor log expects. The press of a adds
    // nothing, because only text events carry letters.
    inject::pushKey(true, SDLK_a);  // the key of the letter goes to the edit box as text, not to the game
    inject::pushKey(true, SDLK_BACKSPACE);
    inject::pushKey(true, SDLK_RETURN);
    // Neither release logs an up: a went down while the IME was open, and Right never went down.
    inject::pushKey(false, SDLK_a);
    inject::pushKey(false, SDLK_RIGHT);  // never pressed: nothing to end
    SGEventPump::pumpEvents();
    EXPECT_EQ(editor.log, (std::vector<std::string>{"insert h\xc3\xa9", "delete", "insert \n"}));
    EXPECT_TRUE(keys->log.empty());
    // Left was held since before the IME opened, so its release is the only key event the game
    // gets, and the dispatcher no longer counts it as held.
    inject::pushKey(false, SDLK_LEFT);
    SGEventPump::pumpEvents();
    ASSERT_EQ(keys->log.size(), 1u);
    EXPECT_EQ(keys->log[0].rfind("up ", 0), 0u) << keys->log[0];
    EXPECT_FALSE(director->getKeyboardDispatcher()->isKeyHeld(*SGEventPump::engineKeyCode(SDLK_LEFT)));
    keys->log.clear();

    // After closing, text events are dropped and the press of a reaches the game again with its
    // table code.
    view->setIMEKeyboardState(false);
    editor.log.clear();
    inject::pushText("late");
    inject::pushKey(true, SDLK_a);
    SGEventPump::pumpEvents();
    EXPECT_TRUE(editor.log.empty());
    EXPECT_EQ(keys->log, std::vector<std::string>{"down -10"});
}

// Focus lost is mapped to resign-active, minimize to background, restore to foreground, and focus
// gained to active. The second minimize is dropped because the app is already in the background.
TEST_P(EventPumpTest, WindowEventsBecomeLifeCycleCalls) {
    TestApp app;
    std::vector<SGAppEvent> seen;
    const int id = SGApplication::addEventObserver([&](SGAppEvent e) { seen.push_back(e); });
    inject::pushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    inject::pushWindowEvent(SDL_WINDOWEVENT_MINIMIZED);
    inject::pushWindowEvent(SDL_WINDOWEVENT_MINIMIZED);  // once in the background is enough
    inject::pushWindowEvent(SDL_WINDOWEVENT_RESTORED);
    inject::pushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
    SGEventPump::pumpEvents();
    SGApplication::removeEventObserver(id);
    EXPECT_EQ(app.log, (std::vector<std::string>{"background", "foreground"}));
    EXPECT_EQ(seen, (std::vector<SGAppEvent>{SGAppEvent::WillResignActive, SGAppEvent::DidEnterBackground,
                                             SGAppEvent::WillEnterForeground, SGAppEvent::DidBecomeActive}));
}

// Losing focus cancels the mouse touch at its last point. The later left release finds no touch
// and produces no second end.
TEST_P(EventPumpTest, AMouseTouchIsCancelledWhenTheWindowLosesFocus) {
    inject::pushMouseButton(true, 1, 100, 40);
    inject::pushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    inject::pushMouseButton(false, 1, 100, 40);  // released elsewhere: no second end
    SGEventPump::pumpEvents();
    EXPECT_EQ(touches->log, (std::vector<std::string>{"began 0 (50,20)", "cancelled 0 (50,20)"}));
}

// Pumping the quit only marks it; the director survives until mainLoop runs. The delegates are
// removed first because that loop ends the director.
TEST_P(EventPumpTest, QuitEndsTheDirectorAtItsNextLoop) {
    inject::pushQuit();
    SGEventPump::pumpEvents();
    EXPECT_TRUE(SGDirector::hasSharedDirector());
    director->getTouchDispatcher()->removeDelegate(touches);
    director->getKeyboardDispatcher()->removeDelegate(keys);
    director->getKeypadDispatcher()->removeDelegate(keys);
    director->mainLoop();
    EXPECT_FALSE(SGDirector::hasSharedDirector());
    EXPECT_EQ(SGEGLView::sharedOpenGLView(), nullptr);
    // Nulling director makes TearDown skip the dispatchers of the director that has just ended;
    // the recorders are released here instead.
    director = nullptr;
    touches->release();
    keys->release();
}

// Every pump test runs once on a real window and once headless, with backendName naming each run.
INSTANTIATE_TEST_SUITE_P(Backends, EventPumpTest, ::testing::Values(Backend::Window, Backend::Headless),
                         backendName);

}  // namespace
}  // namespace sg2d::test
