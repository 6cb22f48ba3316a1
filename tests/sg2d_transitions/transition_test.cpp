// Transitions run by a real director over the headless target on a stepped clock: the outgoing scene A is
// red, the incoming scene B blue, both fill the 120 x 80 window.
#include <algorithm>
#include <cmath>
#include <functional>

#include "SGRenderTexture.h"
#include "SGSet.h"
#include "SGTouch.h"
#include "SGTouchDispatcher.h"
#include "SGTransition.h"
#include "sg2dActions.h"
#include "transition_test_support.h"

namespace sg2d::test {
namespace {

// Powers of two: the actions' elapsed time adds up exactly.
constexpr double kTick = 0.0625;

using Factory = std::function<SGTransitionScene*(float, SGScene*)>;

struct Kind {
    const char* name;
    Factory make;
};

template <class T>
Kind kind(const char* name) {
    return {name, [](float d, SGScene* s) -> SGTransitionScene* { return T::create(d, s); }};
}

const std::vector<Kind>& allKinds() {
    static const std::vector<Kind> kinds = {
        kind<SGTransitionRotoZoom>("RotoZoom"),
        kind<SGTransitionJumpZoom>("JumpZoom"),
        kind<SGTransitionMoveInL>("MoveInL"),
        kind<SGTransitionMoveInR>("MoveInR"),
        kind<SGTransitionMoveInT>("MoveInT"),
        kind<SGTransitionMoveInB>("MoveInB"),
        kind<SGTransitionSlideInL>("SlideInL"),
        kind<SGTransitionSlideInR>("SlideInR"),
        kind<SGTransitionSlideInT>("SlideInT"),
        kind<SGTransitionSlideInB>("SlideInB"),
        kind<SGTransitionShrinkGrow>("ShrinkGrow"),
        kind<SGTransitionFlipX>("FlipX"),
        kind<SGTransitionFlipY>("FlipY"),
        kind<SGTransitionFlipAngular>("FlipAngular"),
        kind<SGTransitionZoomFlipX>("ZoomFlipX"),
        kind<SGTransitionZoomFlipY>("ZoomFlipY"),
        kind<SGTransitionZoomFlipAngular>("ZoomFlipAngular"),
        kind<SGTransitionFade>("Fade"),
        kind<SGTransitionCrossFade>("CrossFade"),
        kind<SGTransitionTurnOffTiles>("TurnOffTiles"),
        kind<SGTransitionSplitCols>("SplitCols"),
        kind<SGTransitionSplitRows>("SplitRows"),
        kind<SGTransitionFadeTR>("FadeTR"),
        kind<SGTransitionFadeBL>("FadeBL"),
        kind<SGTransitionFadeUp>("FadeUp"),
        kind<SGTransitionFadeDown>("FadeDown"),
    };
    return kinds;
}

// Records the touches that reach it.
class TouchProbe : public SGObject, public SGTouchDelegate {
public:
    void onTouchesBegan(SGSet*, SGEvent*) override { ++began; }
    int began = 0;
};

class TransitionTest : public TransitionGLTest {
protected:
    // A running as the first scene, its first frame drawn; the log then starts empty.
    RecordingScene* startWithA() {
        RecordingScene* a = scene("A", kRedF);
        if (director->getRunningScene() == nullptr) {
            director->runWithScene(a);
        } else {
            director->replaceScene(a);
        }
        frame(0);
        log.clear();
        return a;
    }
    // Frames of kTick until B is the running scene; -1 when it never becomes so.
    int framesUntilRunning(SGNode* b, int limit = 400) {
        for (int n = 1; n <= limit; ++n) {
            frame(kTick);
            if (director->getRunningScene() == b) return n;
        }
        return -1;
    }
    // Shows the transition: one frame enters it (its actions start), the next takes the actions' first step,
    // which counts no time. After this, every frame of kTick moves the animation on by kTick.
    void show(SGTransitionScene* transition) {
        director->replaceScene(transition);
        frame(kTick);
        frame(kTick);
    }
    bool isRed(std::array<std::uint8_t, 4> p) { return p[0] == 255 && p[1] == 0 && p[2] == 0; }
    bool isBlue(std::array<std::uint8_t, 4> p) { return p[0] == 0 && p[1] == 0 && p[2] == 255; }
};

TEST_F(TransitionTest, EveryKindReachesItsSceneInItsDurationPlusTwoTicksWithTheEnterAndExitOrder) {
    const float duration = 0.5f;
    const int ticks = int(duration / kTick);
    for (const Kind& k : allKinds()) {
        SCOPED_TRACE(k.name);
        RecordingScene* a = startWithA();
        RecordingScene* b = scene("B", kBlueF);
        SGTransitionScene* transition = k.make(duration, b);
        ASSERT_NE(transition, nullptr);
        EXPECT_EQ(transition->getOutScene(), a);
        director->replaceScene(transition);
        frame(kTick);
        ASSERT_EQ(director->getRunningScene(), transition);
        EXPECT_EQ(log, (Log{"A:exitStart", "B:enter"})) << "the transition enters B at its start";
        EXPECT_FALSE(director->getTouchDispatcher()->isDispatchEvents());

        const int frames = framesUntilRunning(b);
        EXPECT_GE(frames, ticks) << "not before its duration";
        EXPECT_LE(frames, ticks + 2);
        EXPECT_EQ(log, (Log{"A:exitStart", "B:enter", "A:exit", "B:enterDone", "A:cleanup"}))
            << "B never enters twice; a replaced A is cleaned up";
        EXPECT_TRUE(director->getTouchDispatcher()->isDispatchEvents());
        EXPECT_TRUE(b->isVisible());
        EXPECT_EQ(b->getPosition().x, 0.f);
        EXPECT_EQ(b->getPosition().y, 0.f);
        EXPECT_EQ(b->getScale(), 1.f);
        EXPECT_EQ(b->getRotation(), 0.f);
        EXPECT_EQ(b->getGrid() == nullptr || !b->getGrid()->isActive(), true);
        // The next frame shows B alone, drawn as it is.
        frame(kTick);
        EXPECT_TRUE(isBlue(at(5, 5)));
        EXPECT_TRUE(isBlue(at(115, 75)));
        EXPECT_TRUE(isBlue(at(60, 40)));
    }
}

TEST_F(TransitionTest, MoveInTComesDownOnAnEaseOutCurveOverAStillScene) {
    RecordingScene* a = startWithA();
    RecordingScene* b = scene("B", kBlueF);
    show(SGTransitionMoveInT::create(1.f, b));
    EXPECT_EQ(b->getPosition().y, 80.f) << "placed one window height up";
    for (int k = 0; k <= 16; ++k) {
        SCOPED_TRACE(k);
        if (k > 0) frame(kTick);
        const double t = k * kTick;
        // Ease-out of rate 2: the time runs as its square root.
        EXPECT_NEAR(b->getPosition().y, 80.0 * (1.0 - std::sqrt(t)), 1e-3);
        EXPECT_EQ(b->getPosition().x, 0.f);
        EXPECT_EQ(a->getPosition().y, 0.f);
        EXPECT_EQ(a->isVisible(), k < 16) << "shown until the end puts both scenes to rest";
        if (k == 4) {
            // A quarter of the time, half the way: B covers the top half, A shows below.
            EXPECT_TRUE(isBlue(at(60, 60)));
            EXPECT_TRUE(isBlue(at(5, 41)));
            EXPECT_TRUE(isRed(at(60, 20)));
            EXPECT_TRUE(isRed(at(115, 38)));
        }
    }
    frame(kTick);
    EXPECT_EQ(director->getRunningScene(), b) << "the tick after the move ends installs B";
}

// B grows out of the point two thirds across while A shrinks into the point one third across.
TEST_F(TransitionTest, ShrinkGrowGrowsAndShrinksAboutTheirOwnThirds) {
    RecordingScene* a = startWithA();
    RecordingScene* b = scene("B", kBlueF);
    show(SGTransitionShrinkGrow::create(1.f, b));
    for (int i = 0; i < 4; ++i) frame(kTick);
    // A quarter of the time, ease-out of rate 2: half the way. B is 60 x 40 about (80, 40), spanning
    // x 40..100; A is about 61 x 40 about (40, 40), spanning x 20..80.
    EXPECT_NEAR(b->getScale(), 0.5f, 0.01f);
    EXPECT_NEAR(a->getScale(), 0.505f, 0.01f);
    EXPECT_TRUE(isRed(at(30, 40))) << "A's left part, left of B";
    EXPECT_TRUE(isBlue(at(95, 40))) << "B's right part, right of A";
    for (int x : {10, 112}) {
        const auto p = at(x, 40);
        EXPECT_TRUE(!isRed(p) && !isBlue(p)) << "neither scene at x " << x;
    }
    for (int y : {12, 68}) {
        const auto p = at(60, y);
        EXPECT_TRUE(!isRed(p) && !isBlue(p)) << "neither scene at y " << y;
    }
    EXPECT_LE(framesUntilRunning(b), 14);
}

TEST_F(TransitionTest, FadeGoesThroughBlackAtItsMiddle) {
    startWithA();
    RecordingScene* b = scene("B", kBlueF);
    show(SGTransitionFade::create(1.f, b));
    auto after = [&](int ticks) {
        for (int i = 0; i < ticks; ++i) frame(kTick);
        return at(60, 40);
    };
    // A quarter: half-covered red.
    auto p = after(4);
    EXPECT_NEAR(p[0], 128, 3);
    EXPECT_EQ(p[2], 0);
    // The middle: all black.
    p = after(4);
    EXPECT_EQ(p[0], 0);
    EXPECT_EQ(p[1], 0);
    EXPECT_EQ(p[2], 0);
    // Three quarters: half-covered blue; A is hidden.
    p = after(4);
    EXPECT_EQ(p[0], 0);
    EXPECT_NEAR(p[2], 128, 3);
    EXPECT_LE(framesUntilRunning(b), 6);
    EXPECT_EQ(director->getRunningScene()->getChildByTag(kSGSceneFadeTag), nullptr);
}

TEST_F(TransitionTest, TouchesReachNoLayerDuringTheTransitionAndDoAfter) {
    startWithA();
    auto* probe = new TouchProbe();
    director->getTouchDispatcher()->addStandardDelegate(probe, 0);
    frame(0);  // registrations apply
    tap(10, 10);
    EXPECT_EQ(probe->began, 1);

    RecordingScene* b = scene("B", kBlueF);
    director->replaceScene(SGTransitionFade::create(0.5f, b));
    frame(kTick);
    for (int i = 0; i < 4; ++i) {
        tap(10, 10);
        frame(kTick);
    }
    EXPECT_EQ(probe->began, 1) << "no touch during the transition";
    ASSERT_GT(framesUntilRunning(b), 0);
    tap(10, 10);
    EXPECT_EQ(probe->began, 2);
    director->getTouchDispatcher()->removeDelegate(probe);
    probe->release();
}

TEST_F(TransitionTest, PushKeepsTheOutgoingSceneUncleanedAndReplaceCleansIt) {
    for (bool push : {true, false}) {
        SCOPED_TRACE(push ? "push" : "replace");
        RecordingScene* a = startWithA();
        // A's child keeps an action running as long as A is not cleaned up.
        SGNode* spinner = SGNode::create();
        a->addChild(spinner);
        spinner->runAction(SGRepeatForever::create(SGRotateBy::create(1.f, 90.f)));
        // Held by the test: a replaced A is released with the transition.
        a->retain();
        spinner->retain();
        const unsigned int stackBefore = director->getSceneStackCount();

        RecordingScene* b = scene("B", kBlueF);
        SGTransitionScene* transition = SGTransitionMoveInB::create(0.25f, b);
        if (push) {
            director->pushScene(transition);
        } else {
            director->replaceScene(transition);
        }
        frame(kTick);
        ASSERT_GT(framesUntilRunning(b), 0);
        const bool cleaned = std::find(log.begin(), log.end(), "A:cleanup") != log.end();
        EXPECT_EQ(cleaned, !push);
        EXPECT_EQ(spinner->numberOfRunningActions(), push ? 1u : 0u);
        EXPECT_EQ(director->getSceneStackCount(), push ? stackBefore + 1 : stackBefore);
        if (push) {
            EXPECT_TRUE(a->isVisible()) << "visible again for when it comes back";
            director->popScene();
            frame(kTick);
            EXPECT_EQ(director->getRunningScene(), a);
            EXPECT_TRUE(isRed(at(60, 40)));
            EXPECT_EQ(spinner->numberOfRunningActions(), 1u);
            director->replaceScene(scene("C", kBlueF));
            frame(kTick);
        }
        spinner->release();
        a->release();
        log.clear();
    }
}

TEST_F(TransitionTest, ATransitionReplacedBeforeItsEndLetsBothScenesGo) {
    for (bool push : {true, false}) {
        SCOPED_TRACE(push ? "pushed" : "replaced");
        RecordingScene* a = startWithA();
        a->retain();
        RecordingScene* b = scene("B", kBlueF);
        SGTransitionScene* transition = push ? static_cast<SGTransitionScene*>(SGTransitionFade::create(1.f, b))
                                             : SGTransitionCrossFade::create(1.f, b);
        if (push) {
            director->pushScene(transition);
        } else {
            director->replaceScene(transition);
        }
        frame(kTick);
        frame(kTick);
        log.clear();
        director->replaceScene(scene("C", kRedF));
        frame(kTick);
        // B was entered by the transition and is never shown: it exits and is cleaned up. A is cleaned up
        // only when it left the stack.
        Log expected{"A:exit", "B:exitStart", "B:exit", "C:enter", "C:enterDone"};
        if (!push) expected.insert(expected.begin() + 3, "A:cleanup");
        expected.insert(expected.begin() + (push ? 3 : 4), "B:cleanup");
        EXPECT_EQ(log, expected);
        EXPECT_TRUE(director->getTouchDispatcher()->isDispatchEvents());
        EXPECT_EQ(director->getSceneStackCount(), push ? 2u : 1u);
        if (push) {
            director->popScene();
            frame(kTick);
            EXPECT_EQ(director->getRunningScene(), a);
        }
        a->release();
        log.clear();
    }
}

// A pushed transition replaced half way leaves the outgoing scene on the stack: when it comes back, nothing
// the animation started on it runs on, and it shows whole, as before.
TEST_F(TransitionTest, EveryKindPushedAndInterruptedGivesTheOutgoingSceneBackWhole) {
    for (const Kind& k : allKinds()) {
        SCOPED_TRACE(k.name);
        RecordingScene* a = startWithA();
        a->retain();
        RecordingScene* b = scene("B", kBlueF);
        director->pushScene(k.make(1.f, b));
        for (int i = 0; i < 6; ++i) frame(kTick);
        director->replaceScene(scene("C", kBlueF));
        frame(kTick);
        director->popScene();
        for (int i = 0; i < 24; ++i) frame(kTick);
        ASSERT_EQ(director->getRunningScene(), a);
        EXPECT_EQ(a->numberOfRunningActions(), 0u);
        EXPECT_TRUE(a->isVisible());
        EXPECT_FLOAT_EQ(a->getScaleX(), 1.f);
        EXPECT_FLOAT_EQ(a->getScaleY(), 1.f);
        EXPECT_FLOAT_EQ(a->getRotationX(), 0.f);
        EXPECT_TRUE(a->getPosition().equals(SGPoint(0, 0)));
        EXPECT_TRUE(a->getGrid() == nullptr || !a->getGrid()->isActive());
        EXPECT_TRUE(isRed(at(2, 2)) && isRed(at(60, 40)) && isRed(at(117, 77))) << "A fills the window";
        a->release();
        log.clear();
    }
}

TEST_F(TransitionTest, CrossFadeRendersItsTexturesOnceAndBlendsThem) {
    startWithA();
    RecordingScene* b = scene("B", kBlueF);
    const unsigned long long before = SGRenderTexture::beginCount();
    show(SGTransitionCrossFade::create(1.f, b));
    EXPECT_EQ(SGRenderTexture::beginCount() - before, 2u);
    for (int i = 0; i < 8; ++i) frame(kTick);
    // Half way: the frozen red picture at half opacity over the blue one.
    const auto p = at(60, 40);
    EXPECT_NEAR(p[0], 128, 4);
    EXPECT_NEAR(p[2], 128, 4);
    ASSERT_GT(framesUntilRunning(b), 0);
    EXPECT_EQ(SGRenderTexture::beginCount() - before, 2u) << "never per frame";
}

TEST_F(TransitionTest, CreateFunctionsRefuseANullOrRunningIncomingScene) {
    RecordingScene* a = startWithA();
    for (const Kind& k : allKinds()) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(k.make(0.5f, nullptr), nullptr);
        EXPECT_EQ(k.make(0.5f, a), nullptr);
    }
    EXPECT_EQ(SGTransitionScene::create(0.5f, nullptr), nullptr);
    EXPECT_EQ(SGTransitionSceneOriented::create(0.5f, nullptr, 1), nullptr);
    EXPECT_EQ(SGTransitionFlipX::createWithOrientation(0.5f, nullptr, 0), nullptr);
    EXPECT_EQ(SGTransitionFade::createWithColor(0.5f, nullptr, Color3B{255, 255, 255}), nullptr);
    EXPECT_EQ(director->getRunningScene(), a);
}

TEST_F(TransitionTest, TheFirstSceneCanComeThroughATransitionFromAnEmptyOne) {
    RecordingScene* b = scene("B", kBlueF);
    SGTransitionScene* transition = SGTransitionMoveInL::create(0.25f, b);
    ASSERT_NE(transition, nullptr);
    SGScene* out = transition->getOutScene();
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->getContentSize().width, 120.f);
    EXPECT_EQ(out->getContentSize().height, 80.f);
    EXPECT_EQ(out->getChildrenCount(), 0u);
    director->runWithScene(transition);
    frame(0);
    EXPECT_GT(framesUntilRunning(b), 0);
    EXPECT_TRUE(isBlue(at(60, 40)));
}

TEST_F(TransitionTest, BareTransitionsAndOrientationsKeepWhatTheyWereGiven) {
    startWithA();
    SGTransitionSceneOriented* oriented = SGTransitionSceneOriented::create(0.5f, scene("B", kBlueF), 1);
    ASSERT_NE(oriented, nullptr);
    EXPECT_EQ(oriented->getOrientation(), 1);
    EXPECT_EQ(SGTransitionFlipY::create(0.5f, scene("C", kBlueF))->getOrientation(), 0);
    EXPECT_EQ(SGTransitionFlipX::create(0.5f, scene("D", kBlueF))->getOrientation(), 1);
    SGTransitionFade* fade = SGTransitionFade::createWithColor(0.5f, scene("E", kBlueF), Color3B{10, 20, 30});
    EXPECT_EQ(fade->getColor(), Color4B(10, 20, 30, 0));
    struct Order {
        SGTransitionScene* transition;
        bool inOnTop;
    };
    for (const Order& o : {Order{SGTransitionSlideInL::create(1, scene("F", kBlueF)), false},
                           Order{SGTransitionSlideInR::create(1, scene("G", kBlueF)), true},
                           Order{SGTransitionSlideInT::create(1, scene("H", kBlueF)), false},
                           Order{SGTransitionSlideInB::create(1, scene("I", kBlueF)), true},
                           Order{SGTransitionFadeTR::create(1, scene("J", kBlueF)), false},
                           Order{SGTransitionTurnOffTiles::create(1, scene("K", kBlueF)), false},
                           Order{SGTransitionMoveInL::create(1, scene("L", kBlueF)), true}}) {
        EXPECT_EQ(o.transition->isInSceneOnTop(), o.inOnTop);
    }
}

TEST_F(TransitionTest, SlideInLDrawsTheOutgoingSceneOverTheIncomingOne) {
    // Both scenes overlap by the half point the slide leaves: at that column the drawing order shows.
    RecordingScene* a = startWithA();
    RecordingScene* b = scene("B", kBlueF);
    director->replaceScene(SGTransitionSlideInL::create(1.f, b));
    frame(kTick);
    for (int i = 0; i < 4; ++i) frame(kTick);
    const float edge = b->getPosition().x + 120.f;  // B's right edge, A's left edge (plus 0.5)
    EXPECT_NEAR(a->getPosition().x - edge, -0.5f, 1e-3);
    EXPECT_TRUE(isBlue(at(int(edge) - 3, 40)));
    EXPECT_TRUE(isRed(at(int(edge) + 3, 40)));
}

TEST(TransitionGridSize, IsTwelveRowsAndAsManyColumnsAsTheAspectAllows) {
    struct Case {
        SGSize window;
        SGSize grid;
    };
    for (const Case& c : {Case{SGSize(480, 320), SGSize(18, 12)}, Case{SGSize(1024, 768), SGSize(16, 12)},
                          Case{SGSize(768, 1024), SGSize(9, 12)}, Case{SGSize(120, 80), SGSize(18, 12)}}) {
        const SGSize grid = sgTransitionTileGridSize(c.window);
        EXPECT_EQ(grid.width, c.grid.width) << c.window.width << " x " << c.window.height;
        EXPECT_EQ(grid.height, c.grid.height);
    }
}

// A window wider than any texture GL allows: the cross-fade cannot freeze its scenes.
class CrossFadeWithoutTexturesTest : public TransitionTest {
protected:
    SGSize windowSize() const override { return SGSize(20000, 16); }
};

TEST_F(CrossFadeWithoutTexturesTest, FinishesAtOnceAndTouchesComeBack) {
    startWithA();
    RecordingScene* b = scene("B", kBlueF);
    director->replaceScene(SGTransitionCrossFade::create(1.f, b));
    frame(kTick);
    EXPECT_FALSE(director->getTouchDispatcher()->isDispatchEvents());
    const int frames = framesUntilRunning(b, 10);
    EXPECT_GT(frames, 0) << "a cross-fade without textures must not stay forever";
    EXPECT_LE(frames, 2);
    EXPECT_TRUE(director->getTouchDispatcher()->isDispatchEvents());
    EXPECT_EQ(log, (Log{"A:exitStart", "B:enter", "A:exit", "B:enterDone", "A:cleanup"}));
    EXPECT_TRUE(b->isVisible());
}

}  // namespace
}  // namespace sg2d::test
