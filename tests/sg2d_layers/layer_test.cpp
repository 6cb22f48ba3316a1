/*
 * Checks how SGLayer and its colour, gradient and multiplex subclasses behave, plus the scene's
 * size and placement, against a running scene and a real GL target. LoggingLayer and EnterProbe
 * are small node subclasses that record what reaches them: touch, accelerometer and back-key calls
 * go into a shared string log, and the probe checks the order of registration against a child's
 * enter. registrationOf reads the director's touch dispatcher back into a Registration. The colour
 * and gradient tests work out expected values from the vertex colours and from pixels read back
 * after frame(). Each test runs on a fresh director and scene from LayersGLTest.
 */
#include <cmath>
#include <string>
#include <vector>

#include "SGAccelerometer.h"
#include "SGActionProperty.h"
#include "SGArray.h"
#include "SGKeyDispatchers.h"
#include "SGLayer.h"
#include "layers_test_support.h"

namespace sg2d::test {
namespace {

using Log = std::vector<std::string>;

// A layer that writes down what reaches it.
class LoggingLayer : public SGLayer {
public:
    // Calls init() before setting the log and name, so whatever init does runs while m_log is
    // still null; the object is autoreleased and is normally kept alive by being added to the
    // scene.
    static LoggingLayer* make(Log* log, const std::string& name) {
        auto* layer = new LoggingLayer();
        layer->init();
        layer->m_log = log;
        layer->m_name = name;
        layer->autorelease();
        return layer;
    }
    // Logs every began call, but claims the touch only while claims is true, and then through
    // SGLayer's own answer, which the last test below expects to be true; with claims false the
    // dispatcher sees a refusal.
    bool onTouchBegan(SGTouch* t, SGEvent* e) override {
        m_log->push_back(m_name + ":began");
        return claims ? SGLayer::onTouchBegan(t, e) : false;
    }
    void onTouchEnded(SGTouch*, SGEvent*) override { m_log->push_back(m_name + ":ended"); }
    void onTouchesBegan(SGSet*, SGEvent*) override { m_log->push_back(m_name + ":touchesBegan"); }
    void onAcceleration(SGAcceleration*) override { m_log->push_back(m_name + ":accel"); }
    void onBackKey() override { m_log->push_back(m_name + ":back"); }
    // Turned off by the swallowing test so that a targeted layer logs the touch without claiming
    // it.
    bool claims = true;

private:
    Log* m_log = nullptr;
    std::string m_name;
};

// A child that notes, at its own enter, whether its parent layer was already registered for touches.
class EnterProbe : public SGNode {
public:
    // Holds the watched delegate as a raw pointer and does not retain it; the probe is meant to be
    // a child of that delegate, so the parent outlives the check.
    static EnterProbe* make(SGTouchDelegate* watched) {
        auto* node = new EnterProbe();
        node->m_watched = watched;
        node->autorelease();
        return node;
    }
    // Probes the dispatcher before calling SGNode::onEnter, so the answer reflects the state at
    // the moment this child starts entering, not after.
    void onEnter() override {
        parentRegistered = SGDirector::sharedDirector()->getTouchDispatcher()->findHandler(m_watched) != nullptr;
        SGNode::onEnter();
    }
    bool parentRegistered = false;

private:
    SGTouchDelegate* m_watched = nullptr;
};

// Where a delegate is in the touch dispatcher: whether it is in the targeted list, its handler
// priority, and whether it was found at all; priority and targeted mean nothing unless found is
// true.
struct Registration {
    bool targeted = false;
    int priority = 0;
    bool found = false;
};

// Scans the targeted list first and then the standard list, overwriting the result on each match,
// so if a delegate appears in both, the standard entry decides the fields.
Registration registrationOf(SGTouchDispatcher* d, SGTouchDelegate* delegate) {
    Registration r;
    for (SGArray* handlers : {d->getTargetedHandlers(), d->getStandardHandlers()}) {
        for (SGObject* o : *handlers) {
            // Assumes every element of both dispatcher lists is an SGTouchHandler.
            auto* h = static_cast<SGTouchHandler*>(o);
            if (h->getDelegate() != delegate) continue;
            r.found = true;
            // Tells the lists apart by comparing the array pointer with a fresh
            // getTargetedHandlers() call.
            r.targeted = handlers == d->getTargetedHandlers();
            r.priority = h->getPriority();
        }
    }
    return r;
}

using LayerTest = LayersGLTest;

// ---- input registration

TEST_F(LayerTest, TouchRegistrationFollowsModeAndPriorityAndHappensBeforeChildrenEnter) {
    // One row per touch mode: the priority handed to the layer, and the list and priority the
    // dispatcher is expected to show once the layer runs.
    struct Case {
        int mode;
        int priority;
        bool targeted;
        int registeredPriority;
    };
    const std::vector<Case> cases = {
        {kSGTouchesAllAtOnce, 7, false, 0},  // the standard registration ignores the touch priority
        {kSGTouchesOneByOne, -5, true, -5},
    };
    for (const Case& c : cases) {
        SGLayer* layer = SGLayer::create();
        layer->setTouchEnabled(true);
        layer->setTouchMode(c.mode);
        layer->setTouchPriority(c.priority);
        EXPECT_FALSE(registrationOf(touches(), layer).found) << "a layer that is not running registers nothing";
        // The probe watches its own parent, so by the time the probe's onEnter runs, the layer's
        // onEnter has already done its touch registration.
        EnterProbe* probe = EnterProbe::make(layer);
        layer->addChild(probe);
        scene->addChild(layer);
        EXPECT_TRUE(probe->parentRegistered) << "the layer registers before its children enter";
        const Registration r = registrationOf(touches(), layer);
        EXPECT_TRUE(r.found);
        EXPECT_EQ(r.targeted, c.targeted) << c.mode;
        EXPECT_EQ(r.priority, c.registeredPriority) << c.mode;
        // Removing with cleanup runs the layer's exit, which is where the registration is taken
        // away; the enabled flag itself is left alone.
        scene->removeChildWithCleanup(layer, true);
        EXPECT_FALSE(registrationOf(touches(), layer).found) << "exit unregisters";
        EXPECT_TRUE(layer->isTouchEnabled()) << "the flag survives leaving";
    }
}

// Each setter on a running, touch-enabled layer re-registers at once: priority 3 is stored while
// the layer is standard but only shows up after the switch to one-by-one, where the targeted
// handler takes 3 and later -9.
TEST_F(LayerTest, ChangingModeOrPriorityOfARunningLayerReRegisters) {
    SGLayer* layer = SGLayer::create();
    scene->addChild(layer);
    layer->setTouchEnabled(true);
    EXPECT_FALSE(registrationOf(touches(), layer).targeted);
    layer->setTouchPriority(3);  // still standard, still 0
    EXPECT_EQ(registrationOf(touches(), layer).priority, 0);
    layer->setTouchMode(kSGTouchesOneByOne);
    Registration r = registrationOf(touches(), layer);
    EXPECT_TRUE(r.targeted);
    EXPECT_EQ(r.priority, 3);
    layer->setTouchPriority(-9);
    EXPECT_EQ(registrationOf(touches(), layer).priority, -9);
    layer->setTouchEnabled(false);
    EXPECT_FALSE(registrationOf(touches(), layer).found);
}

// The second argument of registerScriptTouchHandler picks the list, as the expectations show:
// false gives a targeted handler at priority -20 and true gives a standard handler at 0. A new
// entry only takes effect after touch is turned off and on again.
TEST_F(LayerTest, ScriptTouchEntryChoosesTheRegistration) {
    SGLayer* layer = SGLayer::create();
    layer->registerScriptTouchHandler(4, false, -20, false);
    layer->setTouchEnabled(true);
    scene->addChild(layer);
    Registration r = registrationOf(touches(), layer);
    EXPECT_TRUE(r.targeted);
    EXPECT_EQ(r.priority, -20);
    layer->registerScriptTouchHandler(5, true, -20, false);
    layer->setTouchEnabled(false);
    layer->setTouchEnabled(true);
    r = registrationOf(touches(), layer);
    EXPECT_FALSE(r.targeted);
    EXPECT_EQ(r.priority, 0);
    scene->removeChild(layer);
    EXPECT_NE(layer->getScriptTouchHandlerEntry(), nullptr) << "exit keeps the script entry";
}

// init() run again on a configured layer turns touch and the accelerometer off but leaves keypad
// on, and sets the content size to the fixture's window size.
TEST_F(LayerTest, InitClearsTouchAndAccelerometerButKeepsKeypad) {
    SGLayer* layer = SGLayer::create();
    layer->setTouchEnabled(true);
    layer->setAccelerometerEnabled(true);
    layer->setKeypadEnabled(true);
    ASSERT_TRUE(layer->init());
    EXPECT_FALSE(layer->isTouchEnabled());
    EXPECT_FALSE(layer->isAccelerometerEnabled());
    EXPECT_TRUE(layer->isKeypadEnabled());
    EXPECT_EQ(layer->getContentSize(), SGSize(float(width()), float(height())));
}

// "one" is targeted and "all" is standard, and targeted handlers get the touch first. While one
// claims, it gets began and ended and "all" sees nothing. Once it declines, the began falls
// through to the standard layer as touchesBegan, and neither layer logs the end, because one never
// claimed the touch and LoggingLayer does not override onTouchesEnded.
TEST_F(LayerTest, PlainLayerClaimsEveryTouchAndSwallowsBeforeStandardLayers) {
    Log log;
    LoggingLayer* one = LoggingLayer::make(&log, "one");
    one->setTouchEnabled(true);
    one->setTouchMode(kSGTouchesOneByOne);
    LoggingLayer* all = LoggingLayer::make(&log, "all");
    all->setTouchEnabled(true);
    scene->addChild(all);
    scene->addChild(one);
    touch(kSGTouchBegan, 10, 10);
    touch(kSGTouchEnded, 10, 10);
    EXPECT_EQ(log, (Log{"one:began", "one:ended"}));
    log.clear();
    one->claims = false;
    touch(kSGTouchBegan, 10, 10);
    touch(kSGTouchEnded, 10, 10);
    EXPECT_EQ(log, (Log{"one:began", "all:touchesBegan"}));
    SGLayer* plain = SGLayer::create();
    EXPECT_TRUE(plain->onTouchBegan(nullptr, nullptr));
}

// The accelerometer has a single delegate: the last enabled layer to enter takes it. Setting the
// interval before a layer runs leaves the device at 0.
TEST_F(LayerTest, AccelerometerGoesToTheLastRunningLayerAndLeavingClearsIt) {
    Log log;
    SGAccelerometer* accel = director->getAccelerometer();
    LoggingLayer* a = LoggingLayer::make(&log, "a");
    LoggingLayer* b = LoggingLayer::make(&log, "b");
    a->setAccelerometerEnabled(true);
    EXPECT_EQ(accel->getDelegate(), nullptr) << "not running: only stored";
    a->setAccelerometerInterval(0.5f);
    EXPECT_EQ(accel->getAccelerometerInterval(), 0.f);
    scene->addChild(a);
    b->setAccelerometerEnabled(true);
    scene->addChild(b);
    SGAcceleration sample;
    // A default-built sample is enough, because only the routing is checked: it must reach b
    // alone.
    accel->didAccelerate(&sample);
    EXPECT_EQ(log, (Log{"b:accel"}));
    a->setAccelerometerInterval(0.25f);
    EXPECT_FLOAT_EQ(accel->getAccelerometerInterval(), 0.25f);
    // Calling the transition hook by hand makes a take the delegate back from b while both run.
    a->onEnterTransitionDidFinish();
    EXPECT_EQ(accel->getDelegate(), a) << "a finished transition takes the accelerometer again";
    // b leaving clears the delegate even though a is still running and enabled, so a no longer
    // receives samples.
    scene->removeChild(b);
    EXPECT_EQ(accel->getDelegate(), nullptr) << "any enabled layer that leaves clears the delegate";
}

// Keypad follows the same rule as touch: the flag is kept off-stage and registration exists only
// while running. Here the dispatch after disabling and the one after leaving both log nothing, so
// the count stays at 1 until the layer is added back.
TEST_F(LayerTest, KeypadRegistrationOnlyWhileRunning) {
    Log log;
    LoggingLayer* layer = LoggingLayer::make(&log, "k");
    layer->setKeypadEnabled(true);
    SGKeypadDispatcher* keys = director->getKeypadDispatcher();
    keys->dispatchKeypadEvent(kTypeBackClicked);
    EXPECT_TRUE(log.empty()) << "not running: only stored";
    scene->addChild(layer);
    keys->dispatchKeypadEvent(kTypeBackClicked);
    EXPECT_EQ(log, (Log{"k:back"}));
    layer->setKeypadEnabled(false);
    keys->dispatchKeypadEvent(kTypeBackClicked);
    layer->setKeypadEnabled(true);
    scene->removeChild(layer);
    keys->dispatchKeypadEvent(kTypeBackClicked);
    EXPECT_EQ(log.size(), 1u);
    scene->addChild(layer);
    keys->dispatchKeypadEvent(kTypeBackClicked);
    EXPECT_EQ(log.size(), 2u) << "the flag survived leaving; re-entering registers again";
}

// ---- colour and opacity

TEST_F(LayerTest, RGBALayerCascadesOpacityAndColourToItsChildren) {
    // Opaque white parent, and a child of (200, 100, 50) at alpha 200, so each value the child
    // displays is its own value times the parent's value over 255.
    auto* parent = SGLayerColor::createWithColor(Color4B(255, 255, 255, 255));
    auto* child = SGLayerColor::createWithColor(Color4B(200, 100, 50, 200));
    parent->addChild(child);
    // Opacity cascading is off by default, so both flags are turned on for parent and child before
    // anything changes.
    EXPECT_FALSE(parent->isCascadeOpacityEnabled());
    parent->setCascadeOpacityEnabled(true);
    parent->setCascadeColorEnabled(true);
    child->setCascadeOpacityEnabled(true);
    child->setCascadeColorEnabled(true);
    parent->setOpacity(128);
    parent->setColor(Color3B(128, 255, 0));
    EXPECT_EQ(child->getDisplayedOpacity(), 100);  // trunc(200 * 128 / 255)
    // Each channel is child times parent over 255, truncated: 200*128/255 = 100.4 gives 100,
    // 100*255/255 gives 100, and 50*0 gives 0.
    EXPECT_EQ(child->getDisplayedColor(), Color3B(100, 100, 0));
    // The child's own opacity stays 200; only the displayed value carries the parent's factor.
    EXPECT_EQ(child->getOpacity(), 200);
    // A cascade does not refresh the corner colours; the layer's own next change does.
    EXPECT_FLOAT_EQ(child->getVertexColors()[0].a, 200 / 255.f);
    // Rebuilds the corner colours from the displayed values, so the alpha becomes 100/255 and red
    // 100/255.
    child->updateColor();
    EXPECT_FLOAT_EQ(child->getVertexColors()[0].a, 100 / 255.f);
    EXPECT_FLOAT_EQ(child->getVertexColors()[0].r, 100 / 255.f);
}

TEST_F(LayerTest, ColourLayerGeometryAndColours) {
    // create() gives a fully transparent layer the size of the window, blended with standard
    // source-alpha blending.
    SGLayerColor* clear = SGLayerColor::create();
    EXPECT_EQ(clear->getOpacity(), 0);
    EXPECT_EQ(clear->getContentSize(), SGSize(float(width()), float(height())));
    EXPECT_EQ(clear->getBlendFunc(), (BlendFunc{GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA}));

    SGLayerColor* red = SGLayerColor::createWithColorAndSize(Color4B(255, 0, 0, 128), 10, 10);
    // All four corners of a plain colour layer have the same colour, each channel divided by 255;
    // alpha 128 becomes 128/255, about 0.50196.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(red->getVertexColors()[i], Color4F(1.f, 0.f, 0.f, 128 / 255.f)) << i;
    }
    EXPECT_NEAR(red->getVertexColors()[0].a, 0.50196f, 1e-5);
    // Vertex order is bottom-left, bottom-right, top-left, top-right, with the origin at the
    // layer's own corner.
    red->changeWidthAndHeight(100, 50);
    const SGPoint* v = red->getVertices();
    EXPECT_EQ(v[0], SGPoint(0, 0));
    EXPECT_EQ(v[1], SGPoint(100, 0));
    EXPECT_EQ(v[2], SGPoint(0, 50));
    EXPECT_EQ(v[3], SGPoint(100, 50));
    // Changing one side leaves the other as it was: width 30 keeps height 50, and height 20 then
    // puts the top-right corner at (30, 20).
    red->changeWidth(30);
    EXPECT_EQ(red->getContentSize(), SGSize(30, 50));
    red->changeHeight(20);
    EXPECT_EQ(red->getVertices()[3], SGPoint(30, 20));
}

TEST_F(LayerTest, TranslucentRedOverWhiteReadsBackTheAlphaBlend) {
    // The clear colour is white, and an opaque white layer is drawn under the red, so the
    // background is white whether or not the clear shows through.
    glClearColor(1, 1, 1, 1);
    auto* base = SGLayerColor::createWithColor(Color4B(255, 255, 255, 255));
    auto* red = SGLayerColor::createWithColorAndSize(Color4B(255, 0, 0, 128), 48, 64);
    scene->addChild(base);
    scene->addChild(red);
    frame(1.0 / 60);
    // src alpha 128/255: g = b = 255 * (1 - 128/255) = 127; r stays 255.
    const auto inside = target().pixel(20, 30);
    EXPECT_EQ(inside[0], 255);
    EXPECT_NEAR(inside[1], 127, 1);
    EXPECT_NEAR(inside[2], 127, 1);
    const auto outside = target().pixel(70, 30);
    EXPECT_EQ(outside[0], 255);
    EXPECT_EQ(outside[1], 255);
    EXPECT_EQ(outside[2], 255);
    // The colour is applied through the cache: a later change shows in the next frame.
    red->setOpacity(255);
    frame(1.0 / 60);
    // Full opacity leaves no white in the red area, so green drops to 0 in the next frame.
    EXPECT_EQ(target().pixel(20, 30)[1], 0);
}

// ---- gradient

TEST_F(LayerTest, GradientCornerFactors) {
    // name labels the failure; top and bottom are the expected shares of the start colour, and
    // each end's red channel must equal that share because the start is red and the end is blue.
    struct Case {
        const char* name;
        SGPoint vector;
        bool compressed;
        float top;     // share of the start colour at the two top corners
        float bottom;  // and at the two bottom corners
    };
    // The two plain-case shares add up to 1, as top and bottom must. The long vector (0, -40)
    // gives the same result as (0, -1), so only the direction counts. An upward vector swaps the
    // ends.
    const std::vector<Case> cases = {
        {"down, compressed", SGPoint(0, -1), true, 1.f, 0.f},
        {"down, plain", SGPoint(0, -1), false, 0.8536f, 0.1464f},
        {"down, long vector", SGPoint(0, -40), true, 1.f, 0.f},
        {"up, compressed", SGPoint(0, 3), true, 0.f, 1.f},
    };
    for (const Case& c : cases) {
        auto* g = SGLayerGradient::createWithColorsAndVector(Color4B(255, 0, 0, 255), Color4B(0, 0, 255, 255),
                                                             c.vector);
        g->setCompressedInterpolation(c.compressed);
        const Color4F* col = g->getVertexColors();
        // Order: bottom-left, bottom-right, top-left, top-right; red is the start share.
        EXPECT_NEAR(col[2].r, c.top, 1e-4) << c.name;
        EXPECT_NEAR(col[3].r, c.top, 1e-4) << c.name;
        EXPECT_NEAR(col[0].r, c.bottom, 1e-4) << c.name;
        EXPECT_NEAR(col[1].r, c.bottom, 1e-4) << c.name;
        // With blue as the end colour, the top-left blue channel must be the remaining share.
        EXPECT_NEAR(col[2].b, 1.f - c.top, 1e-4) << c.name;
        EXPECT_FLOAT_EQ(col[0].a, 1.f) << c.name;
    }
}

TEST_F(LayerTest, GradientExactCornersAndZeroVectorAndOpacities) {
    // The default direction puts the start colour on top. The end alpha 51 is 0.2 of full, and
    // each end keeps its own alpha.
    auto* g = SGLayerGradient::createWithColors(Color4B(10, 20, 30, 255), Color4B(200, 150, 100, 51));
    const Color4F* col = g->getVertexColors();
    EXPECT_EQ(col[2], Color4F(10 / 255.f, 20 / 255.f, 30 / 255.f, 1.f)) << "top = start, exactly";
    EXPECT_EQ(col[0], Color4F(200 / 255.f, 150 / 255.f, 100 / 255.f, 51 / 255.f)) << "bottom = end, exactly";
    EXPECT_EQ(g->getStartColor(), Color3B(10, 20, 30));
    EXPECT_EQ(g->getOpacity(), 255);

    // Layer opacity multiplies each end's alpha: the top becomes 1 x 102/255 = 0.4, and the bottom
    // 0.2 x 0.4 = 0.08.
    g->setOpacity(102);  // the layer opacity scales both ends
    EXPECT_NEAR(col[2].a, 102 / 255.f, 1e-6);
    EXPECT_NEAR(col[0].a, 51 / 255.f * 102 / 255.f, 1e-6);

    // A zero vector paints all four corners in the start colour, with the layer opacity still
    // applied to alpha.
    g->setVector(SGPoint(0, 0));
    for (int i = 0; i < 4; ++i) EXPECT_EQ(col[i], Color4F(10 / 255.f, 20 / 255.f, 30 / 255.f, 102 / 255.f)) << i;

    // Start and end change so that the left corners are white and the right corners black;
    // bottom-left (0) reads 1 and bottom-right (1) reads 0.
    g->setVector(SGPoint(1, 0));  // left to right
    g->setOpacity(255);
    g->setEndColor(Color3B(0, 0, 0));
    g->setStartColor(Color3B(255, 255, 255));
    g->setEndOpacity(255);
    EXPECT_FLOAT_EQ(col[0].r, 1.f);
    EXPECT_FLOAT_EQ(col[1].r, 0.f);
}

TEST_F(LayerTest, GradientReadsBackTopToBottom) {
    auto* g = SGLayerGradient::createWithColors(Color4B(255, 0, 0, 255), Color4B(0, 0, 255, 255));
    scene->addChild(g);
    frame(1.0 / 60);
    // The top row is almost pure red and the bottom row almost pure blue. Halfway up, both
    // channels are near 128, give or take 6 for rasterisation and rounding.
    const auto top = target().pixel(40, height() - 1);
    const auto bottom = target().pixel(40, 0);
    const auto middle = target().pixel(40, height() / 2);
    EXPECT_GT(top[0], 245);
    EXPECT_LT(top[2], 10);
    EXPECT_LT(bottom[0], 10);
    EXPECT_GT(bottom[2], 245);
    EXPECT_NEAR(middle[0], 128, 6);
    EXPECT_NEAR(middle[2], 128, 6);
}

// ---- multiplex

TEST_F(LayerTest, MultiplexShowsOneLayerAndSwitchesWithCleanup) {
    SGLayer* a = SGLayer::create();
    SGLayer* b = SGLayer::create();
    // The list ends with nullptr. Only the first layer becomes a child; the others are kept in the
    // list without a parent.
    SGLayerMultiplex* m = SGLayerMultiplex::createWithLayers(a, b, nullptr);
    scene->addChild(m);
    EXPECT_EQ(a->getParent(), m);
    EXPECT_EQ(b->getParent(), nullptr);

    // A 10-second move makes sure an action is still running when the switch happens.
    a->runAction(SGMoveBy::create(10.f, SGPoint(5, 0)));
    ASSERT_EQ(a->numberOfRunningActions(), 1u);
    // Switching to the index already shown still removes that layer with cleanup, which stops its
    // actions, and then adds it back.
    EXPECT_TRUE(m->switchTo(0)) << "switching to the shown layer re-adds it";
    EXPECT_EQ(a->getParent(), m);
    EXPECT_EQ(a->numberOfRunningActions(), 0u) << "removed with cleanup";

    EXPECT_TRUE(m->switchTo(1));
    EXPECT_EQ(a->getParent(), nullptr);
    EXPECT_EQ(b->getParent(), m);
    EXPECT_TRUE(b->isRunning());
}

TEST_F(LayerTest, MultiplexRefusesBadPlacesAndGrowsAList) {
    SGLayer* a = SGLayer::create();
    SGLayer* b = SGLayer::create();
    SGLayer* c = SGLayer::create();
    // Three layers, so index 3 is the first place past the end; a refused switch keeps index 0
    // shown.
    SGLayerMultiplex* m = SGLayerMultiplex::createWithLayers(a, b, c, nullptr);
    EXPECT_FALSE(m->switchTo(3)) << "past the list";
    EXPECT_EQ(m->getEnabledLayerIndex(), 0u);
    EXPECT_EQ(a->getParent(), m);

    // The extra retain keeps a alive past the switch, so its retain count can be read afterwards.
    a->retain();
    const unsigned int held = a->retainCount();
    EXPECT_TRUE(m->switchToAndReleaseMe(1));
    // Releasing the shown layer removes two references, one held by the children and one by the
    // list, and leaves that place in the list empty.
    EXPECT_EQ(a->retainCount(), held - 2) << "both the children and the list let go of the released layer";
    // Returns the test's own reference; a may be freed after this, so it is not used again until
    // it is reassigned below.
    a->release();
    EXPECT_EQ(m->layerAt(0), nullptr);
    EXPECT_FALSE(m->switchTo(0)) << "a released place";
    EXPECT_FALSE(m->switchToAndReleaseMe(0));
    EXPECT_FALSE(m->switchToAndReleaseMe(1)) << "releasing the shown layer onto itself";
    EXPECT_EQ(b->getParent(), m);
    EXPECT_TRUE(m->switchTo(2));
    EXPECT_EQ(c->getParent(), m);

    // An empty multiplex refuses index 0. addLayer only grows the list, and a layer becomes a
    // child only when switched to.
    SGLayerMultiplex* bare = SGLayerMultiplex::create();
    EXPECT_FALSE(bare->switchTo(0));
    bare->addLayer(a = SGLayer::create());
    EXPECT_EQ(bare->getLayerCount(), 1u);
    EXPECT_TRUE(bare->switchTo(0));
    EXPECT_EQ(a->getParent(), bare);

    // A list that is only the terminator still builds a multiplex, with no children and nothing to
    // switch to.
    SGLayerMultiplex* empty = SGLayerMultiplex::createWithLayers(nullptr);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->getChildrenCount(), 0u);
    EXPECT_FALSE(empty->switchTo(0));

    SGArray* list = SGArray::create();
    list->addObject(SGLayer::create());
    list->addObject(SGLayer::create());
    // Built from an array, the multiplex holds both layers in its list but only the first as a
    // child.
    SGLayerMultiplex* fromArray = SGLayerMultiplex::createWithArray(list);
    EXPECT_EQ(fromArray->getLayerCount(), 2u);
    EXPECT_EQ(fromArray->getChildrenCount(), 1u);
}

}  // namespace
}  // namespace sg2d::test

namespace sg2d::test {
namespace {

// A scene is window-sized and ignores its centred anchor point for positioning, so a child at the
// scene's origin lands at the window's corner; the pixels show the 4 x 4 green mark covering (1,
// 1) but not (8, 8).
TEST_F(LayersGLTest, SceneIsWindowSizedAndPlacedByItsCorner) {
    SGScene* s = SGScene::create();
    EXPECT_EQ(s->getContentSize(), SGSize(float(width()), float(height())));
    EXPECT_TRUE(s->isIgnoreAnchorPointForPosition());
    EXPECT_EQ(s->getAnchorPoint(), SGPoint(0.5f, 0.5f));
    // A child at the scene's origin draws at the window's bottom-left corner.
    auto* mark = SGLayerColor::createWithColorAndSize(Color4B(0, 255, 0, 255), 4, 4);
    s->addChild(mark);
    director->replaceScene(s);
    frame(1.0 / 60);
    EXPECT_EQ(director->getRunningScene(), s);
    EXPECT_EQ(target().pixel(1, 1)[1], 255);
    EXPECT_EQ(target().pixel(8, 8)[1], 0);
}

}  // namespace
}  // namespace sg2d::test
