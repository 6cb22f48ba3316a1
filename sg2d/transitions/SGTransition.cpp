/*
 * Implements scene transitions: a transition scene keeps the incoming scene and the director's
 * running scene, draws both in a chosen order, and passes enter, exit and cleanup notifications on
 * to them. Each subclass's onEnter places the scenes and runs actions, and the last action calls
 * finish. finish resets both scenes and schedules installIncomingScene for the next tick, which
 * asks the director to replace the transition by the incoming scene. m_installed records whether
 * that hand-over happened, so onExit and cleanup can undo an early end. Subclasses vary the
 * animation by overriding placeScenes, createMoveAction, easeAction, chooseSceneOrder,
 * createSplitAction or createTileAction.
 */
#include "SGTransition.h"

#include <GLES2/gl2.h>

#include <utility>

#include "SGCamera.h"
#include "SGGridAction.h"
#include "SGLayer.h"
#include "SGRenderTexture.h"
#include "SGSprite.h"
#include "SGTiledGridActions.h"
#include "SGTouchDispatcher.h"
#include "sg2dActions.h"
#include "sgMacros.h"

namespace sg2d {

namespace {

// Allocates, initialises and autoreleases; null (object destroyed) when the initialisation fails.
template <class T>
T* createTransition(float duration, SGScene* scene) {
    // initWithDuration is virtual, so a subclass override runs here rather than the base form.
    auto* transition = new T();
    if (!transition->initWithDuration(duration, scene)) {
        delete transition;
        return nullptr;
    }
    // The caller gets an autoreleased object and must retain it to keep it beyond the current
    // pool.
    transition->autorelease();
    return transition;
}

// The oriented and fade forms keep an object whose base initialisation failed (it then has no orientation or
// colour); only an unusable incoming scene gives no object.
bool usableIncoming(SGScene* scene) {
    if (scene == nullptr) return false;
    // With no shared director yet, any non-null scene passes; otherwise the scene must differ from
    // the running scene, which becomes the outgoing scene.
    return !SGDirector::hasSharedDirector() || SGDirector::sharedDirector()->getRunningScene() != scene;
}

template <class T>
T* createOriented(float duration, SGScene* scene, int orientation) {
    // Only the incoming scene is checked here; the initialisation's result does not decide whether
    // an object is returned.
    if (!usableIncoming(scene)) return nullptr;
    auto* transition = new T();
    transition->initWithDurationAndOrientation(duration, scene, orientation);
    transition->autorelease();
    return transition;
}

// The callback targets the transition itself, so the action that runs it ends that transition.
SGCallFunc* finishAction(SGTransitionScene* transition) {
    return SGCallFunc::create(transition, callfunc_selector(SGTransitionScene::finish));
}

// Used between the two halves of the fades and splits, so the scene under the effect changes at
// the mid-point.
SGCallFunc* swapAction(SGTransitionScene* transition) {
    return SGCallFunc::create(transition, callfunc_selector(SGTransitionScene::hideOutShowIn));
}

SGSize windowSize() {
    return SGDirector::sharedDirector()->getWinSize();
}

// The tag of every action a transition runs on the outgoing scene: a transition ended early stops them.
constexpr int kOutgoingActionTag = static_cast<int>(0x7A45C0DEu);

// Returns the same action so it can be wrapped inline in runAction; the tag lets onExit find and
// stop it.
SGAction* onOutgoing(SGAction* action) {
    action->setTag(kOutgoingActionTag);
    return action;
}

// Undoes what the animations change: position, scale, rotation and the camera the flips orbit;
// visibility is left to the caller.
void restScene(SGScene* scene, bool visible) {
    scene->setVisible(visible);
    scene->setPosition(SGPoint(0.f, 0.f));
    scene->setScale(1.f);
    scene->setRotation(0.f);
    scene->getCamera()->restore();
}

}  // namespace

SGSize sgTransitionTileGridSize(const SGSize& window) {
    // A zero or negative height gives an aspect of 1, hence a 12 x 12 grid.
    const float aspect = window.height > 0.f ? window.width / window.height : 1.f;
    // The width is truncated. For example, 480 x 320 gives aspect 1.5, so 18 x 12; 1024 x 768
    // gives 1.333..., so 16 x 12.
    return SGSize(static_cast<float>(static_cast<int>(aspect * 12.f)), 12.f);
}

// ---------------------------------------------------------------------------------------------------------
// SGTransitionScene

SGTransitionScene::~SGTransitionScene() {
    // Releases the references taken in onEnter and initWithDuration.
    SG_SAFE_RELEASE(m_outSceneGrid);
    SG_SAFE_RELEASE(m_inScene);
    SG_SAFE_RELEASE(m_outScene);
}

SGTransitionScene* SGTransitionScene::create(float duration, SGScene* scene) {
    return createTransition<SGTransitionScene>(duration, scene);
}

bool SGTransitionScene::initWithDuration(float duration, SGScene* scene) {
    // Without an incoming scene there is nothing to show at the end; the running scene itself would be
    // entered twice and drawn as both halves.
    if (!usableIncoming(scene)) return false;
    // The scene check comes first, so a rejected scene never initialises the base scene.
    if (!SGScene::init()) return false;
    m_duration = duration;
    // A second initialisation lets go of the earlier incoming and outgoing scenes before taking
    // new ones.
    SG_SAFE_RELEASE(m_inScene);
    m_inScene = scene;
    m_inScene->retain();
    SG_SAFE_RELEASE(m_outScene);
    // When the running scene is null or not an SGScene, an empty scene stands in. It is owned
    // through its creation by new, so it takes no extra retain.
    m_outScene = dynamic_cast<SGScene*>(SGDirector::sharedDirector()->getRunningScene());
    if (m_outScene == nullptr) {
        m_outScene = new SGScene();
        m_outScene->init();
    } else {
        m_outScene->retain();
    }
    // Called from init rather than the constructor, so a subclass override decides
    // m_isInSceneOnTop.
    chooseSceneOrder();
    return true;
}

void SGTransitionScene::chooseSceneOrder() {
    // By default the incoming scene is drawn last, over the outgoing one.
    m_isInSceneOnTop = true;
}

void SGTransitionScene::onEnter() {
    SGScene::onEnter();
    SG_SAFE_RELEASE(m_outSceneGrid);
    // The outgoing scene's grid is kept and retained before any grid action replaces it, so an
    // early end can put it back.
    m_outSceneGrid = m_outScene->getGrid();
    SG_SAFE_RETAIN(m_outSceneGrid);
    SGDirector* director = SGDirector::sharedDirector();
    // How the transition was shown (replaced: true, pushed: false), for an end before the animation's.
    m_sendCleanupToScene = director->isSendCleanupToScene();
    m_installed = false;
    // Touch delivery stays off until onExit turns it back on.
    director->getTouchDispatcher()->setDispatchEvents(false);
    // The outgoing scene is told its exit has started, and the incoming scene is entered now so it
    // can run its animation actions.
    m_outScene->onExitTransitionDidStart();
    m_inScene->onEnter();
}

void SGTransitionScene::onExit() {
    SGScene::onExit();
    // Touches come back whether the transition finished or was cut short.
    SGDirector::sharedDirector()->getTouchDispatcher()->setDispatchEvents(true);
    m_outScene->onExit();
    if (m_installed) {
        // The director now runs the incoming scene, so it only hears that its entering transition
        // is over.
        m_inScene->onEnterTransitionDidFinish();
    } else {
        // Replaced (or the director ended) before the animation was over: the incoming scene is never shown,
        // so it leaves as it came, rather than stay entered with its touch and key registrations.
        m_inScene->onExitTransitionDidStart();
        m_inScene->onExit();
        // A pushed transition leaves the outgoing scene on the stack: the animation's actions on it (which
        // would finish this transition when it comes back) stop, and it is put back as it was.
        while (m_outScene->getActionByTag(kOutgoingActionTag) != nullptr) m_outScene->stopActionByTag(kOutgoingActionTag);
        restScene(m_outScene, true);
        // Tile and split actions may leave another grid on the scene; the one saved in onEnter
        // goes back.
        if (m_outScene->getGrid() != m_outSceneGrid) m_outScene->setGrid(m_outSceneGrid);
    }
}

void SGTransitionScene::cleanup() {
    SGScene::cleanup();
    // Only a transition shown by a replace cleans up the outgoing scene; a pushed one leaves it on
    // the stack.
    if (m_sendCleanupToScene) m_outScene->cleanup();
    // An incoming scene that was handed to the director is no longer this transition's to clean
    // up.
    if (!m_installed) m_inScene->cleanup();
}

void SGTransitionScene::draw() {
    // The base draw runs first. The scene visited second is drawn over the first, as
    // m_isInSceneOnTop chooses.
    SGScene::draw();
    if (m_isInSceneOnTop) {
        m_outScene->visit();
        m_inScene->visit();
    } else {
        m_inScene->visit();
        m_outScene->visit();
    }
}

void SGTransitionScene::finish() {
    // The incoming scene is shown and the outgoing one hidden, both at rest, before the hand-over.
    restScene(m_inScene, true);
    restScene(m_outScene, false);
    // A zero interval defers the replacement to the next scheduler tick rather than doing it
    // inside the action that called finish.
    scheduleWithInterval(schedule_selector(SGTransitionScene::installIncomingScene), 0.f);
}

void SGTransitionScene::installIncomingScene(float) {
    // Unscheduled at once so the replacement happens only once.
    unschedule(schedule_selector(SGTransitionScene::installIncomingScene));
    SGDirector* director = SGDirector::sharedDirector();
    // Shown by a replace, the outgoing scene leaves for good; shown by a push, it stays on the stack.
    m_sendCleanupToScene = director->isSendCleanupToScene();
    // Set before replaceScene, so onExit and cleanup treat the incoming scene as handed over
    // whenever the director calls them.
    m_installed = true;
    director->replaceScene(m_inScene);
    // Visible again for when a pushed scene's pop brings it back.
    m_outScene->setVisible(true);
}

void SGTransitionScene::hideOutShowIn() {
    m_inScene->setVisible(true);
    m_outScene->setVisible(false);
}

// ---------------------------------------------------------------------------------------------------------
// SGTransitionSceneOriented

SGTransitionSceneOriented* SGTransitionSceneOriented::create(float duration, SGScene* scene, int orientation) {
    // The default orientation of the plain form is 0 unless a subclass factory passes another.
    return createOriented<SGTransitionSceneOriented>(duration, scene, orientation);
}

bool SGTransitionSceneOriented::initWithDurationAndOrientation(float duration, SGScene* scene, int orientation) {
    // A failed base initialisation leaves m_orientation at 0, and true is returned either way.
    if (SGTransitionScene::initWithDuration(duration, scene)) m_orientation = orientation;
    return true;
}

// Each plain transition's create goes through createTransition, so each returns null when its
// initialisation fails.
#define SG_TRANSITION_CREATE_DEFINITION(Class)                        \
    Class* Class::create(float duration, SGScene* scene) {            \
        return createTransition<Class>(duration, scene);              \
    }

SG_TRANSITION_CREATE_DEFINITION(SGTransitionRotoZoom)
SG_TRANSITION_CREATE_DEFINITION(SGTransitionJumpZoom)
SG_TRANSITION_CREATE_DEFINITION(SGTransitionMoveInL)
SG_TRANSITION_CREATE_DEFINITION(SGTransitionMoveInR)
SG_TRANSITION_CREATE_DEFINITION(SGTransitionMoveInT)
SG_TRANSITION_CREATE_DEFINITION(SGTransitionMoveInB)
SG_TRANSITION_CREATE_DEFINITION(SGTransitionSlideInL)
SG_TRANSITION_CREATE_DEFINITION(SGTransitionSlideInR)
SG_TRANSITION_CREATE_DEFINITION(SGTransitionSlideInT)
SG_TRANSITION_CREATE_DEFINITION(SGTransitionSlideInB)
SG_TRANSITION_CREATE_DEFINITION(SGTransitionShrinkGrow)
SG_TRANSITION_CREATE_DEFINITION(SGTransitionCrossFade)
SG_TRANSITION_CREATE_DEFINITION(SGTransitionTurnOffTiles)
SG_TRANSITION_CREATE_DEFINITION(SGTransitionSplitCols)
SG_TRANSITION_CREATE_DEFINITION(SGTransitionSplitRows)
SG_TRANSITION_CREATE_DEFINITION(SGTransitionFadeTR)
SG_TRANSITION_CREATE_DEFINITION(SGTransitionFadeBL)
SG_TRANSITION_CREATE_DEFINITION(SGTransitionFadeUp)
SG_TRANSITION_CREATE_DEFINITION(SGTransitionFadeDown)

#undef SG_TRANSITION_CREATE_DEFINITION

// ---------------------------------------------------------------------------------------------------------
// Rotate-zoom and jump-zoom

void SGTransitionRotoZoom::onEnter() {
    // The base onEnter comes first in every subclass: it enters the incoming scene and disables
    // touches before the animation starts.
    SGTransitionScene::onEnter();
    // The incoming scene starts almost invisible. Both anchors are centred so scaling and rotation
    // turn about the middle.
    m_inScene->setScale(0.001f);
    m_outScene->setScale(1.f);
    m_inScene->setAnchorPoint(SGPoint(0.5f, 0.5f));
    m_outScene->setAnchorPoint(SGPoint(0.5f, 0.5f));
    const float half = m_duration / 2;
    // In the first half the outgoing scene shrinks by a factor of 0.001 while turning 720 degrees,
    // then waits out the second half.
    SGSequence* rotoZoom = SGSequence::create(
        SGSpawn::create(SGScaleBy::create(half, 0.001f), SGRotateBy::create(half, 720.f), nullptr),
        SGDelayTime::create(half), nullptr);
    m_outScene->runAction(onOutgoing(rotoZoom));
    // The reverse waits the first half, then scales by 1000 and turns -720 degrees, so the
    // incoming scene grows from 0.001 to exactly 1 as the outgoing one finishes.
    m_inScene->runAction(SGSequence::create(rotoZoom->reverse(), finishAction(this), nullptr));
}

void SGTransitionJumpZoom::onEnter() {
    SGTransitionScene::onEnter();
    const SGSize s = windowSize();
    m_inScene->setScale(0.5f);
    // The incoming scene starts at half size, one window width to the right.
    m_inScene->setPosition(SGPoint(s.width, 0.f));
    m_inScene->setAnchorPoint(SGPoint(0.5f, 0.5f));
    m_outScene->setAnchorPoint(SGPoint(0.5f, 0.5f));
    const float quarter = m_duration / 4;
    // Each jump moves one window width left in a quarter of the duration, in 2 hops of height
    // width / 4. It captures s and quarter by reference and is only called within this method.
    auto jump = [&] { return SGJumpBy::create(quarter, SGPoint(-s.width, 0.f), s.width / 4, 2); };
    // First quarter: the outgoing scene shrinks to half. Second quarter: it jumps off to the left.
    m_outScene->runAction(onOutgoing(SGSequence::create(SGScaleTo::create(quarter, 0.5f), jump(), nullptr)));
    // After half the duration, the incoming scene jumps from x = width to 0, then grows back to
    // full size in the last quarter, so the four quarters add up to m_duration.
    m_inScene->runAction(SGSequence::create(SGDelayTime::create(m_duration / 2),
                                            SGSequence::create(jump(), SGScaleTo::create(quarter, 1.f), nullptr),
                                            finishAction(this), nullptr));
}

// ---------------------------------------------------------------------------------------------------------
// Move-ins

void SGTransitionMoveInL::onEnter() {
    SGTransitionScene::onEnter();
    // Only the incoming scene moves; the outgoing scene stays still underneath.
    placeScenes();
    m_inScene->runAction(SGSequence::create(easeAction(createMoveAction()), finishAction(this), nullptr));
}

void SGTransitionMoveInL::placeScenes() {
    // For a 480-wide window the incoming scene starts at x = -480 and moves to the origin.
    m_inScene->setPosition(SGPoint(-windowSize().width, 0.f));
}

SGActionInterval* SGTransitionMoveInL::createMoveAction() {
    // A MoveTo the origin serves every direction, so the R, T and B forms only override
    // placeScenes.
    return SGMoveTo::create(m_duration, SGPoint(0.f, 0.f));
}

SGActionInterval* SGTransitionMoveInL::easeAction(SGActionInterval* action) {
    // Ease-out with rate 2: fast at first, slowing into place.
    return SGEaseOut::create(action, 2.f);
}

void SGTransitionMoveInR::placeScenes() {
    m_inScene->setPosition(SGPoint(windowSize().width, 0.f));
}

void SGTransitionMoveInT::placeScenes() {
    m_inScene->setPosition(SGPoint(0.f, windowSize().height));
}

void SGTransitionMoveInB::placeScenes() {
    m_inScene->setPosition(SGPoint(0.f, -windowSize().height));
}

// ---------------------------------------------------------------------------------------------------------
// Slide-ins

void SGTransitionSlideInL::onEnter() {
    SGTransitionScene::onEnter();
    placeScenes();
    // Two separate instances with the same delta, one for each scene.
    SGActionInterval* in = createMoveAction();
    SGActionInterval* out = createMoveAction();
    m_inScene->runAction(easeAction(in));
    // The finish callback rides on the outgoing scene's sequence, which eases over the same
    // duration as the incoming one.
    m_outScene->runAction(onOutgoing(SGSequence::create(easeAction(out), finishAction(this), nullptr)));
}

void SGTransitionSlideInL::chooseSceneOrder() {
    // The outgoing scene is drawn over the incoming one for this direction; each subclass sets its
    // own order.
    m_isInSceneOnTop = false;
}

void SGTransitionSlideInL::placeScenes() {
    // The offset is width - 0.5. For a 480-wide window the incoming scene starts at -479.5 and
    // both scenes move +479.5, the outgoing one ending at 479.5.
    m_inScene->setPosition(SGPoint(-(windowSize().width - 0.5f), 0.f));
}

SGActionInterval* SGTransitionSlideInL::createMoveAction() {
    return SGMoveBy::create(m_duration, SGPoint(windowSize().width - 0.5f, 0.f));
}

SGActionInterval* SGTransitionSlideInL::easeAction(SGActionInterval* action) {
    return SGEaseOut::create(action, 2.f);
}

void SGTransitionSlideInR::chooseSceneOrder() {
    m_isInSceneOnTop = true;
}

void SGTransitionSlideInR::placeScenes() {
    m_inScene->setPosition(SGPoint(windowSize().width - 0.5f, 0.f));
}

SGActionInterval* SGTransitionSlideInR::createMoveAction() {
    // Moves by the negated offset, so the incoming scene ends at the origin from the right.
    return SGMoveBy::create(m_duration, SGPoint(-(windowSize().width - 0.5f), 0.f));
}

void SGTransitionSlideInT::chooseSceneOrder() {
    m_isInSceneOnTop = false;
}

void SGTransitionSlideInT::placeScenes() {
    m_inScene->setPosition(SGPoint(0.f, windowSize().height - 0.5f));
}

SGActionInterval* SGTransitionSlideInT::createMoveAction() {
    // Vertical counterpart: moves down by height - 0.5, from a start at height - 0.5.
    return SGMoveBy::create(m_duration, SGPoint(0.f, -(windowSize().height - 0.5f)));
}

void SGTransitionSlideInB::chooseSceneOrder() {
    m_isInSceneOnTop = true;
}

void SGTransitionSlideInB::placeScenes() {
    m_inScene->setPosition(SGPoint(0.f, -(windowSize().height - 0.5f)));
}

SGActionInterval* SGTransitionSlideInB::createMoveAction() {
    // Moves up by height - 0.5, cancelling the start at -(height - 0.5).
    return SGMoveBy::create(m_duration, SGPoint(0.f, windowSize().height - 0.5f));
}

// ---------------------------------------------------------------------------------------------------------
// Shrink-grow

void SGTransitionShrinkGrow::onEnter() {
    SGTransitionScene::onEnter();
    // The incoming scene grows from 0.001 to full size while the outgoing one shrinks to 0.01,
    // both eased over the whole duration.
    m_inScene->setScale(0.001f);
    m_outScene->setScale(1.f);
    // Off-centre anchors: the incoming scene grows about the point two thirds across, and the
    // outgoing scene shrinks about the point one third across.
    m_inScene->setAnchorPoint(SGPoint(2.f / 3.f, 0.5f));
    m_outScene->setAnchorPoint(SGPoint(1.f / 3.f, 0.5f));
    m_inScene->runAction(easeAction(SGScaleTo::create(m_duration, 1.f)));
    // Only the outgoing scene's sequence calls finish, after its shrink is over.
    m_outScene->runAction(onOutgoing(
        SGSequence::create(easeAction(SGScaleTo::create(m_duration, 0.01f)), finishAction(this), nullptr)));
}

SGActionInterval* SGTransitionShrinkGrow::easeAction(SGActionInterval* action) {
    return SGEaseOut::create(action, 2.f);
}

// ---------------------------------------------------------------------------------------------------------
// Flips

namespace {

struct FlipAngles {
    float inAngleZ, inDeltaZ, outDeltaZ;
};

// The "forward" orientation turns from 270 by +90, any other from 90 by -90.
FlipAngles flipAngles(bool forward) {
    // Forward: the outgoing scene turns 0 to 90 and the incoming one 270 to 360. Otherwise the
    // outgoing scene turns 0 to -90 and the incoming one 90 to 0.
    return forward ? FlipAngles{270.f, 90.f, 90.f} : FlipAngles{90.f, -90.f, -90.f};
}

void runFlip(SGTransitionScene* transition, SGScene* in, SGScene* out, float duration, const FlipAngles& a,
             float inAngleX, float outAngleX) {
    const float half = duration / 2;
    // Hidden until the outgoing half is over, then shown by SGShow at the mid-point.
    in->setVisible(false);
    in->runAction(SGSequence::create(SGDelayTime::create(half), SGShow::create(),
                                     SGOrbitCamera::create(half, 1, 0, a.inAngleZ, a.inDeltaZ, inAngleX, 0),
                                     finishAction(transition), nullptr));
    // The outgoing scene orbits by outDeltaZ in the first half, is hidden, and then waits out the
    // second half.
    out->runAction(onOutgoing(SGSequence::create(SGOrbitCamera::create(half, 1, 0, 0, a.outDeltaZ, outAngleX, 0),
                                                 SGHide::create(), SGDelayTime::create(half), nullptr)));
}

void runZoomFlip(SGTransitionScene* transition, SGScene* in, SGScene* out, float duration, const FlipAngles& a,
                 float inAngleX, float outAngleX, bool extraShow) {
    const float half = duration / 2;
    // Beyond the plain flip, the incoming scene starts at half scale and returns to 1 while it
    // orbits, as the outgoing scene shrinks to 0.5.
    in->setVisible(false);
    in->setScale(0.5f);
    SGSpawn* grow = SGSpawn::create(SGOrbitCamera::create(half, 1, 0, a.inAngleZ, a.inDeltaZ, inAngleX, 0),
                                    SGScaleTo::create(half, 1.f), SGShow::create(), nullptr);
    // extraShow adds a second SGShow after the grow; only the angular form asks for it.
    if (extraShow) {
        in->runAction(SGSequence::create(SGDelayTime::create(half), grow, SGShow::create(), finishAction(transition),
                                         nullptr));
    } else {
        in->runAction(SGSequence::create(SGDelayTime::create(half), grow, finishAction(transition), nullptr));
    }
    out->runAction(onOutgoing(SGSequence::create(
        SGSpawn::create(SGOrbitCamera::create(half, 1, 0, 0, a.outDeltaZ, outAngleX, 0), SGScaleTo::create(half, 0.5f),
                        nullptr),
        SGHide::create(), SGDelayTime::create(half), nullptr)));
}

}  // namespace

// create uses the class's default orientation; createWithOrientation takes any int, and the flip
// is forward only when it equals the value that onEnter compares against.
#define SG_TRANSITION_ORIENTED_CREATE(Class, defaultOrientation)                                    \
    Class* Class::createWithOrientation(float duration, SGScene* scene, int orientation) {         \
        return createOriented<Class>(duration, scene, orientation);                                 \
    }                                                                                               \
    Class* Class::create(float duration, SGScene* scene) {                                          \
        return createOriented<Class>(duration, scene, defaultOrientation);                          \
    }

SG_TRANSITION_ORIENTED_CREATE(SGTransitionFlipX, kSGTransitionOrientationRightOver)
SG_TRANSITION_ORIENTED_CREATE(SGTransitionFlipY, kSGTransitionOrientationUpOver)
SG_TRANSITION_ORIENTED_CREATE(SGTransitionFlipAngular, kSGTransitionOrientationRightOver)
SG_TRANSITION_ORIENTED_CREATE(SGTransitionZoomFlipX, kSGTransitionOrientationRightOver)
SG_TRANSITION_ORIENTED_CREATE(SGTransitionZoomFlipY, kSGTransitionOrientationUpOver)
SG_TRANSITION_ORIENTED_CREATE(SGTransitionZoomFlipAngular, kSGTransitionOrientationRightOver)

#undef SG_TRANSITION_ORIENTED_CREATE

void SGTransitionFlipX::onEnter() {
    SGTransitionSceneOriented::onEnter();
    // Forward only for RightOver (1); LeftOver (0) or any other value gives the reverse angles.
    runFlip(this, m_inScene, m_outScene, m_duration, flipAngles(m_orientation == kSGTransitionOrientationRightOver),
            0.f, 0.f);
}

void SGTransitionFlipY::onEnter() {
    SGTransitionSceneOriented::onEnter();
    // Y compares against UpOver, which is 0. So DownOver (1) gives the reverse: the incoming scene
    // turns from 90 by -90.
    runFlip(this, m_inScene, m_outScene, m_duration, flipAngles(m_orientation == kSGTransitionOrientationUpOver),
            90.f, 90.f);
}

void SGTransitionFlipAngular::onEnter() {
    SGTransitionSceneOriented::onEnter();
    // X angles of -45 and 45 tilt the axis diagonally for the angular form.
    runFlip(this, m_inScene, m_outScene, m_duration, flipAngles(m_orientation == kSGTransitionOrientationRightOver),
            -45.f, 45.f);
}

void SGTransitionZoomFlipX::onEnter() {
    SGTransitionSceneOriented::onEnter();
    runZoomFlip(this, m_inScene, m_outScene, m_duration,
                flipAngles(m_orientation == kSGTransitionOrientationRightOver), 0.f, 0.f, false);
}

void SGTransitionZoomFlipY::onEnter() {
    SGTransitionSceneOriented::onEnter();
    runZoomFlip(this, m_inScene, m_outScene, m_duration, flipAngles(m_orientation == kSGTransitionOrientationUpOver),
                90.f, 90.f, false);
}

void SGTransitionZoomFlipAngular::onEnter() {
    SGTransitionSceneOriented::onEnter();
    runZoomFlip(this, m_inScene, m_outScene, m_duration,
                flipAngles(m_orientation == kSGTransitionOrientationRightOver), -45.f, 45.f, true);
}

// ---------------------------------------------------------------------------------------------------------
// Fade through a colour

SGTransitionFade* SGTransitionFade::createWithColor(float duration, SGScene* scene, const Color3B& color) {
    // Same rule as createOriented: only the scene check decides null, and the initialisation's
    // result is not used.
    if (!usableIncoming(scene)) return nullptr;
    auto* transition = new SGTransitionFade();
    transition->initWithDurationAndColor(duration, scene, color);
    transition->autorelease();
    return transition;
}

SGTransitionFade* SGTransitionFade::create(float duration, SGScene* scene) {
    return createWithColor(duration, scene, Color3B{0, 0, 0});
}

bool SGTransitionFade::initWithDurationAndColor(float duration, SGScene* scene, const Color3B& color) {
    if (!SGTransitionScene::initWithDuration(duration, scene)) return false;
    // Alpha starts at 0, so the layer is transparent until SGFadeIn raises it.
    m_color = Color4B(color.r, color.g, color.b, 0);
    return true;
}

bool SGTransitionFade::initWithDuration(float duration, SGScene* scene) {
    // The plain initialisation goes through the colour form with black, so m_color is set either
    // way.
    return initWithDurationAndColor(duration, scene, Color3B{0, 0, 0});
}

void SGTransitionFade::onEnter() {
    SGTransitionScene::onEnter();
    SGLayerColor* layer = SGLayerColor::createWithColor(m_color);
    // Hidden until the swap at the mid-point, so only the outgoing scene is covered.
    m_inScene->setVisible(false);
    addChildWithZOrderAndTag(layer, 2, kSGSceneFadeTag);
    SGNode* fader = getChildByTag(kSGSceneFadeTag);
    // With a duration of 2, the colour covers the scene for 1 s, the scenes swap, and the colour
    // uncovers the new scene for 1 s before finish.
    fader->runAction(SGSequence::create(SGFadeIn::create(m_duration / 2), swapAction(this),
                                        SGFadeOut::create(m_duration / 2), finishAction(this), nullptr));
}

void SGTransitionFade::onExit() {
    // Read before the base onExit runs.
    const bool interrupted = !m_installed;
    SGTransitionScene::onExit();
    // Ended early, the layer's fade still runs: cleaned up, it lets go of the transition it calls back.
    removeChildByTagWithCleanup(kSGSceneFadeTag, interrupted);
}

// ---------------------------------------------------------------------------------------------------------
// Cross-fade

void SGTransitionCrossFade::draw() {
    // The two frozen pictures in the layer are all there is to see.
}

void SGTransitionCrossFade::onEnter() {
    SGTransitionScene::onEnter();
    const SGSize size = windowSize();
    SGLayerColor* layer = SGLayerColor::createWithColor(Color4B(0, 0, 0, 0));

    // Both textures are the window size truncated to whole pixels.
    SGRenderTexture* inTexture = SGRenderTexture::create(static_cast<int>(size.width), static_cast<int>(size.height));
    // The second texture is made only when the first was, so a null outTexture covers the failure
    // of either texture.
    SGRenderTexture* outTexture =
        inTexture != nullptr ? SGRenderTexture::create(static_cast<int>(size.width), static_cast<int>(size.height))
                             : nullptr;
    if (layer == nullptr || outTexture == nullptr) {
        // Nothing to fade: show the incoming scene and end now rather than stay, touch delivery off, forever.
        hideOutShowIn();
        finish();
        return;
    }
    // Each scene is rendered once into its own texture, centred in the window; later frames show
    // only these snapshots.
    for (auto [texture, scene] : {std::pair{inTexture, m_inScene}, std::pair{outTexture, m_outScene}}) {
        texture->getSprite()->setAnchorPoint(SGPoint(0.5f, 0.5f));
        texture->setPosition(SGPoint(size.width * 0.5f, size.height * 0.5f));
        texture->setAnchorPoint(SGPoint(0.5f, 0.5f));
        texture->begin();
        scene->visit();
        texture->end();
    }
    // The incoming picture is blended additively, and the outgoing one by its alpha over it.
    inTexture->getSprite()->setBlendFunc(BlendFunc{GL_ONE, GL_ONE});
    outTexture->getSprite()->setBlendFunc(BlendFunc{GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA});
    layer->addChild(inTexture);
    layer->addChild(outTexture);
    inTexture->getSprite()->setOpacity(255);
    outTexture->getSprite()->setOpacity(255);
    // The outgoing picture fades from 255 to 0 over the whole duration; the swap and finish come
    // only after that.
    outTexture->getSprite()->runAction(
        SGSequence::create(SGFadeTo::create(m_duration, 0), swapAction(this), finishAction(this), nullptr));
    // The layer is added only after both pictures are rendered, so the snapshots do not contain
    // it.
    addChildWithZOrderAndTag(layer, 2, kSGSceneFadeTag);
}

void SGTransitionCrossFade::onExit() {
    // Cleaned up only when interrupted, which stops the fade still running on the outgoing
    // picture.
    removeChildByTagWithCleanup(kSGSceneFadeTag, !m_installed);
    SGTransitionScene::onExit();
}

// ---------------------------------------------------------------------------------------------------------
// Tiles and splits

void SGTransitionTurnOffTiles::chooseSceneOrder() {
    // The outgoing scene is drawn on top so the tiles it switches off uncover the incoming scene
    // underneath.
    m_isInSceneOnTop = false;
}

void SGTransitionTurnOffTiles::onEnter() {
    SGTransitionScene::onEnter();
    const SGSize grid = sgTransitionTileGridSize(windowSize());
    // SGStopGrid comes after finish in the same sequence; if the transition leaves before it runs,
    // onExit puts back the saved grid.
    m_outScene->runAction(onOutgoing(SGSequence::create(easeAction(SGTurnOffTiles::create(m_duration, grid)),
                                                        finishAction(this), SGStopGrid::create(), nullptr)));
}

SGActionInterval* SGTransitionTurnOffTiles::easeAction(SGActionInterval* action) {
    // No easing: the action is returned as given.
    return action;
}

void SGTransitionSplitCols::onEnter() {
    SGTransitionScene::onEnter();
    // Hidden until the swap between the two halves.
    m_inScene->setVisible(false);
    SGActionInterval* split = createSplitAction();
    // The same split runs forward, the scenes swap, and its reverse closes over the new scene.
    SGSequence* halves = SGSequence::create(split, swapAction(this), split->reverse(), nullptr);
    // This runs on the transition itself, not on the outgoing scene, so it carries no outgoing
    // tag. The ease-in-out with rate 3 spans both halves.
    runAction(SGSequence::create(easeAction(halves), finishAction(this), SGStopGrid::create(), nullptr));
}

SGActionInterval* SGTransitionSplitCols::createSplitAction() {
    // Three columns, each half lasting half the duration.
    return SGSplitCols::create(m_duration / 2, 3);
}

SGActionInterval* SGTransitionSplitCols::easeAction(SGActionInterval* action) {
    return SGEaseInOut::create(action, 3.f);
}

SGActionInterval* SGTransitionSplitRows::createSplitAction() {
    return SGSplitRows::create(m_duration / 2, 3);
}

void SGTransitionFadeTR::chooseSceneOrder() {
    // As with the tiles switching off, the outgoing scene is drawn over the incoming one it fades
    // away from.
    m_isInSceneOnTop = false;
}

void SGTransitionFadeTR::onEnter() {
    SGTransitionScene::onEnter();
    const SGSize grid = sgTransitionTileGridSize(windowSize());
    // Same shape as the tile switch-off: the tile action, then finish, then SGStopGrid. Subclasses
    // change only the tile action.
    m_outScene->runAction(onOutgoing(
        SGSequence::create(easeAction(createTileAction(grid)), finishAction(this), SGStopGrid::create(), nullptr)));
}

SGActionInterval* SGTransitionFadeTR::createTileAction(const SGSize& gridSize) {
    // The tile fade takes the whole duration on a grid from sgTransitionTileGridSize.
    return SGFadeOutTRTiles::create(m_duration, gridSize);
}

SGActionInterval* SGTransitionFadeTR::easeAction(SGActionInterval* action) {
    return action;
}

SGActionInterval* SGTransitionFadeBL::createTileAction(const SGSize& gridSize) {
    return SGFadeOutBLTiles::create(m_duration, gridSize);
}

SGActionInterval* SGTransitionFadeUp::createTileAction(const SGSize& gridSize) {
    return SGFadeOutUpTiles::create(m_duration, gridSize);
}

SGActionInterval* SGTransitionFadeDown::createTileAction(const SGSize& gridSize) {
    return SGFadeOutDownTiles::create(m_duration, gridSize);
}

}  // namespace sg2d
