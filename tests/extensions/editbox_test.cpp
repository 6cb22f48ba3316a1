// The edit box end to end: a window on SDL's offscreen driver, real SDL events through the platform's pump
// (taps, typed and composed text, editing keys, the clipboard), keyboard notices, and the drawn labels.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "SGDirector.h"
#include "SGEGLView.h"
#include "SGEditBox.h"
#include "SGEditBoxImplLinux.h"
#include "SGEventPump.h"
#include "SGIMEDispatcher.h"
#include "SGKeyDispatchers.h"
#include "SGLabelTTF.h"
#include "SGLayer.h"
#include "SGScale9Sprite.h"
#include "SGScene.h"
#include "SGSpriteFrame.h"
#include "SGTextureCache.h"
#include "gl_fixture.h"
#include "sprite_test_support.h"

namespace sg2d::extension {
namespace {

namespace inject = sg_event_injection;

// Logs delegate callbacks in arrival order, so a test can compare the whole sequence at once.
class Recorder : public SGEditBoxDelegate {
public:
    void onEditingBegan(SGEditBox*) override { log.push_back("began"); }
    void onEditingEnded(SGEditBox*) override { log.push_back("ended"); }
    void onTextChanged(SGEditBox*, const std::string& text) override { log.push_back("changed:" + text); }
    void onReturnKey(SGEditBox*) override { log.push_back("return"); }
    std::vector<std::string> log;
};

// Logs each key press and release with its code. It derives from SGObject so the test can release
// it like any other object.
class KeyRecorder : public SGObject, public SGKeyboardDelegate {
public:
    void onKeyPressed(int code, void*) override { log.push_back("down " + std::to_string(code)); }
    void onKeyReleased(int code, void*) override { log.push_back("up " + std::to_string(code)); }
    std::vector<std::string> log;
};

class EditBoxTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The offscreen video driver lets SDL open a window with no display, and the dummy audio
        // driver avoids needing a sound device.
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        SGViewOptions options;
        options.width = 480;
        options.height = 320;
        std::string error;
        view = SGEGLView::createWindowed(options, &error);
        if (view == nullptr) {
            // Outside CI a machine without GL skips the test, while with CI=true the same missing
            // view is a failure.
            if (corvane::glfixture::glRequired()) FAIL() << "no GL view (required when CI=true): " << error;
            GTEST_SKIP() << "no GL view on this machine: " << error;
        }
        ASSERT_TRUE(view->makeCurrent());
        // Pumps once before any injection, so events queued by opening the window are handled
        // before the tests' own events.
        SGEventPump::pumpEvents();
        // end() followed by one mainLoop() takes down a director left by an earlier test, so the
        // director taken below is set up with this view and clock.
        if (SGDirector::hasSharedDirector()) {
            SGDirector::sharedDirector()->end();
            SGDirector::sharedDirector()->mainLoop();
        }
        director = SGDirector::sharedDirector();
        // The director reads time only from now, so time advances only through frame(dt) and
        // animations run deterministically.
        director->setClock([this](double* seconds) {
            *seconds = now;
            return true;
        });
        director->setOpenGLView(view);
        // The design size equals the window size, so design points map one-to-one to window
        // pixels. That is why tap(240, 160) hits the box centre.
        view->setDesignResolutionSize(480, 320, kResolutionExactFit);
        director->setProjection(kSGDirectorProjection2D);
        scene = SGScene::create();
        director->runWithScene(scene);
        // One loop lets runWithScene take effect before any test touches the scene.
        frame(0);
    }
    void TearDown() override {
        if (SGDirector::hasSharedDirector()) {
            SGDirector::sharedDirector()->end();
            SGDirector::sharedDirector()->mainLoop();
        }
        // TearDown deletes the view, clears the shared touch state and purges cached textures, so
        // nothing made here carries into the next test.
        delete SGEGLView::sharedOpenGLView();
        SGEGLViewProtocol::resetTouches();
        SGTextureCache::purgeSharedTextureCache();
    }
    // Adds dt to the clock before the loop, so the director sees exactly dt elapsed, and zero for
    // frame(0).
    void frame(double dt) {
        now += dt;
        director->mainLoop();
    }

    // A 200 x 36 box centred at (240, 160): x 140..340, y 142..178 (window y 142..178 too).
    SGEditBox* box(const SGPoint& at = SGPoint(240, 160), float width = 200) {
        // A solid black 9 x 9 background. Against it, only the drawn text is bright in the pixel
        // check further down.
        SGScale9Sprite* background = SGScale9Sprite::createWithSpriteFrame(SGSpriteFrame::createWithTexture(
            sg2d::test::makeTexture(9, 9, [](int, int) { return sg2d::test::Pixel{0, 0, 0, 255}; }),
            SGRect(0, 0, 9, 9)));
        SGEditBox* b = SGEditBox::create(SGSize(width, 36), background);
        // This helper returns a value, so it uses EXPECT rather than ASSERT. On failure it returns
        // nullptr, and the caller's ASSERT_NE stops the test.
        EXPECT_NE(b, nullptr);
        if (b == nullptr) return nullptr;
        b->setPosition(at);
        // The delegate is the fixture's recorder, which outlives every box.
        b->setDelegate(&recorder);
        scene->addChild(b);
        return b;
    }
    // Press and release go in at the same window point and are handled in a single pump.
    void tap(int x, int y) {
        inject::pushMouseButton(true, 1, x, y);
        inject::pushMouseButton(false, 1, x, y);
        SGEventPump::pumpEvents();
    }
    // The key goes down and up with the same modifiers, then one pump handles both.
    void key(SDL_Keycode code, Uint16 modifiers = 0) {
        inject::pushKeyWithModifiers(true, code, modifiers);
        inject::pushKeyWithModifiers(false, code, modifiers);
        SGEventPump::pumpEvents();
    }
    void type(const char* text) {
        inject::pushText(text);
        SGEventPump::pumpEvents();
    }
    // Text placed on the SDL clipboard arrives through the box's Ctrl+V handling, not as typed
    // text.
    void paste(const std::string& text) {
        ASSERT_TRUE(inject::setClipboardText(text.c_str()));
        key(SDLK_v, KMOD_LCTRL);
    }
    // The cast relies on the box having been built with the Linux implementation.
    static SGEditBoxImplLinux* impl(SGEditBox* b) { return static_cast<SGEditBoxImplLinux*>(b->getImpl()); }
    // Reads the field's live label, which includes composing text. getText() holds only committed
    // text.
    static std::string shown(SGEditBox* b) { return impl(b)->getField()->getTextLabel()->getString(); }

    SGEGLView* view = nullptr;
    SGDirector* director = nullptr;
    SGScene* scene = nullptr;
    double now = 50.0;
    Recorder recorder;
};

TEST_F(EditBoxTest, TypingCarriesWholeCharactersAndReturnEndsEditing) {
    SGEditBox* b = box();
    ASSERT_NE(b, nullptr);
    b->setPlaceHolder("name");
    // The default size is two thirds of the 36-point height, so 24.
    EXPECT_EQ(impl(b)->fontSize(), 24) << "two thirds of the box's height";
    b->setFontName("DejaVu Sans");
    // setFontName only stores the name; fontName() reports empty until a size is given.
    EXPECT_EQ(impl(b)->fontName(), "") << "a name without a size is only stored";
    b->setFontSize(20);
    EXPECT_EQ(impl(b)->fontName(), "DejaVu Sans");
    EXPECT_EQ(impl(b)->fontSize(), 20);
    tap(240, 160);
    ASSERT_TRUE(impl(b)->isEditing());
    EXPECT_TRUE(view->isIMEKeyboardOpen());
    const SGRect ime = view->getIMERect();
    // The IME rectangle is the box's own frame: centre (240, 160) less half of 200 x 36.
    EXPECT_TRUE(ime.equals(SGRect(140, 142, 200, 36))) << ime.origin.x << "," << ime.origin.y;
    type("héllo");
    type("世界");
    // Backspace removes 界 whole, leaving "héllo世".
    key(SDLK_BACKSPACE);
    EXPECT_EQ(shown(b), "héllo世");
    key(SDLK_RETURN);
    // Each typed string arrives as one change, so "héllo" is reported once rather than per
    // character. "ended" comes before "return".
    EXPECT_EQ(recorder.log, (std::vector<std::string>{"began", "changed:héllo", "changed:héllo世界", "changed:héllo世",
                                                      "ended", "return"}));
    EXPECT_FALSE(impl(b)->isEditing());
    EXPECT_FALSE(view->isIMEKeyboardOpen());
    // Ending the edit detaches the box from the IME dispatcher.
    EXPECT_EQ(SGIMEDispatcher::sharedDispatcher()->attachedDelegate(), nullptr);
    EXPECT_STREQ(b->getText(), "héllo世");
    EXPECT_TRUE(impl(b)->getLabel()->isVisible());
    EXPECT_STREQ(impl(b)->getLabel()->getString(), "héllo世");
    EXPECT_FALSE(impl(b)->getPlaceholderLabel()->isVisible());

    // Emptied, the box shows its placeholder in grey.
    tap(240, 160);
    // Six backspaces for the six characters h, é, l, l, o and 世.
    for (int i = 0; i < 6; ++i) key(SDLK_BACKSPACE);
    key(SDLK_RETURN);
    EXPECT_STREQ(b->getText(), "");
    EXPECT_FALSE(impl(b)->getLabel()->isVisible());
    EXPECT_TRUE(impl(b)->getPlaceholderLabel()->isVisible());
    EXPECT_STREQ(impl(b)->getPlaceholderLabel()->getString(), "name");
    // With the text empty, the text label hides and the placeholder shows in grey 166.
    EXPECT_TRUE(impl(b)->getPlaceholderLabel()->getColor() == Color3B(166, 166, 166));
}

TEST_F(EditBoxTest, PastesObeyTheLengthInUtf16Units) {
    SGEditBox* b = box();
    ASSERT_NE(b, nullptr);
    b->setMaxLength(15);
    tap(240, 160);
    // 16 units is over the 15-unit limit, so the whole paste is refused and the text stays empty.
    paste("0123456789abcdef");  // 16
    EXPECT_STREQ(b->getText(), "");
    paste("0123456789abcde");  // 15
    EXPECT_STREQ(b->getText(), "0123456789abcde");
    // Two backspaces leave 13 characters; the emoji's 2 units then reach exactly 15.
    for (int i = 0; i < 2; ++i) key(SDLK_BACKSPACE);
    paste("😀");  // 13 + 2
    EXPECT_STREQ(b->getText(), "0123456789abc😀");
    // Backspace removes the emoji whole, so "d" makes 14 units, and a second emoji's 2 units would
    // make 16.
    key(SDLK_BACKSPACE);
    type("d");
    paste("😀");  // 14 + 2
    EXPECT_STREQ(b->getText(), "0123456789abcd");
    // Return ends the edit, so the next section taps to begin again.
    key(SDLK_RETURN);

    // A limit of 0 refuses typed and pasted text alike.
    b->setMaxLength(0);
    b->setText("");
    tap(240, 160);
    type("a");
    paste("b");
    EXPECT_STREQ(b->getText(), "");
    key(SDLK_RETURN);
}

TEST_F(EditBoxTest, CompositionShowsUntilCommittedAndObeysTheLimit) {
    SGEditBox* b = box();
    ASSERT_NE(b, nullptr);
    tap(240, 160);
    // Composing text shows in the field, underlined, while nothing is committed.
    inject::pushTextEditing("にほ");
    SGEventPump::pumpEvents();
    EXPECT_EQ(shown(b), "にほ");
    EXPECT_STREQ(b->getText(), "");
    EXPECT_TRUE(impl(b)->getField()->getUnderline()->isVisible());
    // The commit replaces the composition and hides the underline.
    type("日本");
    EXPECT_STREQ(b->getText(), "日本");
    EXPECT_EQ(shown(b), "日本");
    EXPECT_FALSE(impl(b)->getField()->getUnderline()->isVisible());

    // Lowering the limit to 2 keeps the two committed characters. A new composition still shows
    // beyond the limit, but its commit is refused and the composition leaves the display.
    b->setMaxLength(2);
    inject::pushTextEditing("ご");
    SGEventPump::pumpEvents();
    EXPECT_EQ(shown(b), "日本ご");
    type("語");
    EXPECT_STREQ(b->getText(), "日本") << "a commit over the limit is refused";
    EXPECT_EQ(shown(b), "日本");
    // Only the accepted commit is reported; composing and the refused commit send no change.
    EXPECT_EQ(recorder.log, (std::vector<std::string>{"began", "changed:日本"}));
}

TEST_F(EditBoxTest, SecureEntryShowsOneDotPerCharacterAndLeavingEndsEditing) {
    SGEditBox* b = box();
    ASSERT_NE(b, nullptr);
    b->setInputFlag(kEditBoxInputFlagPassword);
    tap(240, 160);
    type("ab");
    type("é");
    // One dot per character: a, b and é give three dots, though é takes two bytes.
    EXPECT_EQ(shown(b), "●●●");
    key(SDLK_RETURN);
    // The label shown after editing stays masked; only getText() has the real text.
    EXPECT_STREQ(impl(b)->getLabel()->getString(), "●●●");
    EXPECT_STREQ(b->getText(), "abé");

    recorder.log.clear();
    tap(240, 160);
    ASSERT_TRUE(impl(b)->isEditing());
    // The retain keeps the box alive after the scene drops it, so impl(b) can still be queried;
    // the release at the end balances it.
    b->retain();
    b->removeFromParent();  // the box leaves the scene while editing
    // Leaving the scene while editing ends the edit with the same "ended", "return" pair the
    // Return key gives.
    EXPECT_EQ(recorder.log, (std::vector<std::string>{"began", "ended", "return"}));
    EXPECT_FALSE(impl(b)->isEditing());
    EXPECT_EQ(SGIMEDispatcher::sharedDispatcher()->attachedDelegate(), nullptr);
    EXPECT_FALSE(view->isIMEKeyboardOpen());
    b->release();
}

TEST_F(EditBoxTest, EditingKeysReachNoKeyboardDelegate) {
    SGEditBox* b = box();
    ASSERT_NE(b, nullptr);
    auto* keys = new KeyRecorder();
    // A game-side keyboard delegate, there to show that editing keys never reach it.
    director->getKeyboardDispatcher()->addDelegate(keys);
    tap(240, 160);
    type("ab");
    key(SDLK_LEFT);
    type("X");
    key(SDLK_HOME);
    key(SDLK_DELETE);
    key(SDLK_END);
    key(SDLK_RIGHT);
    type("Y");
    key(SDLK_BACKSPACE);
    key(SDLK_RETURN);
    // Trace: "ab" caret 2; LEFT 1; X gives "aXb" caret 2; HOME 0; DELETE gives "Xb"; END 2; RIGHT
    // does nothing; Y gives "XbY"; BACKSPACE gives "Xb".
    EXPECT_STREQ(b->getText(), "Xb");
    // gtest evaluates the streamed message only on failure, when the log is non-empty, so front()
    // is valid there.
    EXPECT_TRUE(keys->log.empty()) << keys->log.front();
    // Once editing is over, keys go to the game again.
    key(SDLK_LEFT);
    // One key() sends a press and a release, giving two entries.
    EXPECT_EQ(keys->log.size(), 2u);
    director->getKeyboardDispatcher()->removeDelegate(keys);
    keys->release();
}

TEST_F(EditBoxTest, KeyboardNoticesMoveTheViewForTheEditedBox) {
    SGEditBox* edited = box();
    // This box spans y 262..298, above every keyboard top used below.
    SGEditBox* other = box(SGPoint(240, 280));  // far above any keyboard
    ASSERT_NE(edited, nullptr);
    ASSERT_NE(other, nullptr);
    auto notice = [](float keyboardTop) {
        SGIMEKeyboardNotificationInfo info;
        // The keyboard slides from just below the screen up to its final top at keyboardTop.
        info.begin = SGRect(0, -keyboardTop, 480, keyboardTop);
        info.end = SGRect(0, 0, 480, keyboardTop);
        info.duration = 0.25f;
        return info;
    };
    tap(240, 160);
    ASSERT_TRUE(impl(edited)->isEditing());

    struct Case {
        float keyboardTop;
        float asked;
    };
    // The edited box's bottom is at 142; with the 4-point margin it counts from 138.
    const Case cases[] = {{172, 34}, {140, 2}, {100, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keyboardTop);
        SGIMEKeyboardNotificationInfo info = notice(c.keyboardTop);
        const float before = edited->getAdjustHeight();
        SGIMEDispatcher::sharedDispatcher()->dispatchKeyboardWillShow(info);
        // When nothing is asked, the stored adjustment keeps its earlier value.
        EXPECT_FLOAT_EQ(edited->getAdjustHeight(), c.asked > 0 ? c.asked : before);
        EXPECT_FLOAT_EQ(other->getAdjustHeight(), 0.f) << "a far box asks for nothing";
        // frame(0) starts the move, and a further 0.25 s, the notice's duration, completes it.
        frame(0);
        frame(0.25);
        EXPECT_NEAR(scene->getPositionY(), c.asked, 1e-3);
        SGIMEDispatcher::sharedDispatcher()->dispatchKeyboardWillHide(info);
        frame(0);
        frame(0.25);
        EXPECT_NEAR(scene->getPositionY(), 0.f, 1e-3) << "hiding brings the view back to rest";
    }
    // Return ends editing before the last notice.
    key(SDLK_RETURN);
    // Not edited, the box stores its adjustment but the view stays.
    SGIMEKeyboardNotificationInfo info = notice(172);
    SGIMEDispatcher::sharedDispatcher()->dispatchKeyboardWillShow(info);
    frame(0);
    frame(0.3);
    // The box still records the 34 it would need, but it does not move the scene.
    EXPECT_FLOAT_EQ(edited->getAdjustHeight(), 34.f);
    EXPECT_FLOAT_EQ(scene->getPositionY(), 0.f);
}

TEST_F(EditBoxTest, LongTextIsClippedToTheBox) {
    // Half of 100 around 240 puts the box at x 190..290, and 5 points inside each side leaves the
    // 90-point label at 195..285.
    SGEditBox* b = box(SGPoint(240, 160), 100);  // x 190..290
    ASSERT_NE(b, nullptr);
    b->setText("WWWWWWWWWWWWWWWWWWWWWWWWWWWWWW");
    EXPECT_FLOAT_EQ(impl(b)->getLabel()->getContentSize().width, 90.f);
    frame(0.016);
    // Along the label's middle row: white text from x = 195 up to 285, nothing brighter beyond.
    int rightmost = -1;
    // One RGBA row at y 160 from x 180, so each pixel's red byte sits at x * 4. On the black
    // background only the white text passes 100.
    const std::vector<std::uint8_t> row = view->readPixels(180, 160, 120, 1);
    for (int x = 0; x < 120; ++x) {
        if (row[std::size_t(x) * 4] > 100) rightmost = 180 + x;
    }
    // The brightest pixel stops by the label's right end at 285, so the 30-character text is
    // clipped rather than overflowing the box.
    EXPECT_GE(rightmost, 275);
    EXPECT_LE(rightmost, 285);

    // Editing a long paste: the field shows the part with the caret and is no wider than the box.
    tap(240, 160);
    // No limit is set, so the whole paste joins the 30 W's: 3030 bytes.
    paste(std::string(3000, 'M'));
    EXPECT_EQ(std::string(b->getText()).size(), 3030u);
    SGLabelTTF* field = impl(b)->getField()->getTextLabel();
    EXPECT_LE(field->getContentSize().width, 90.f);
    // A positive scroll shows the field has moved its text to keep the caret in view.
    EXPECT_GT(impl(b)->getField()->scroll(), 0.f);
    key(SDLK_RETURN);
}

}  // namespace
}  // namespace sg2d::extension
