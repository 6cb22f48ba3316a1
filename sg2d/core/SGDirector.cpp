/*
 * Runs the engine's frame loop and owns the scene stack, scheduler, action manager, input
 * dispatchers and accelerometer of a process-wide director, which is created as an
 * SGDisplayLinkDirector. Each mainLoop tick calls drawScene, which computes the delta time, runs
 * posted work, updates the scheduler unless paused and renders; it then pops the autorelease pool.
 * The scene-stack calls only pick m_nextScene, and the switch happens at the start of the next
 * render. end only raises a flag; the next mainLoop purges everything and releases the director.
 * Hooks installed by other libraries supply cache purges, texture defaults, blending and the stats
 * display, and each new director copies the installed set.
 */
#include "SGDirector.h"

#include <GLES2/gl2.h>

#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <typeinfo>

#include "SGAccelerometer.h"
#include "SGArray.h"
#include "SGAutoreleasePool.h"
#include "SGConfiguration.h"
#include "SGEGLViewProtocol.h"
#include "SGKeyDispatchers.h"
#include "SGNode.h"
#include "SGNotificationCenter.h"
#include "SGScene.h"
#include "SGScheduler.h"
#include "SGTouchDispatcher.h"
#include "SGUserDefault.h"
#include "sgGLMatrix.h"
#include "sgLog.h"

namespace sg2d {

// showStats reports this counter and zeroes it each time it runs. While stats are off nothing in
// this file resets it.
unsigned int sgDrawCallCount = 0;

namespace {
// sharedDirector sets this pointer and the destructor clears it, but only when the destructor
// belongs to this same instance.
SGDirector* s_sharedDirector = nullptr;

// A function-local static exists on first use, so a library can register its factory during its
// own static initialization without depending on the order in which files are initialized.
SGActionManagerProtocol::Factory& actionManagerFactory() {
    static SGActionManagerProtocol::Factory factory;
    return factory;
}

// A scene counts as a transition when it implements SGTransitionSceneProtocol, whatever its
// concrete class.
bool isTransition(SGScene* scene) {
    return dynamic_cast<SGTransitionSceneProtocol*>(scene) != nullptr;
}

void callIf(const std::function<void()>& hook) {
    if (hook) hook();
}

SGDirectorHooks& installedHooksStore();
}  // namespace

namespace {
// Each director's constructor copies this set, so hooks installed before the director exists still
// reach it.
SGDirectorHooks& installedHooksStore() {
    static SGDirectorHooks hooks;
    return hooks;
}
}  // namespace

// The edit runs twice: once on the stored set, for directors made later, and once on the live
// director's copy. The edit must therefore give the same result both times. Texture defaults are
// applied again so that a newly installed pixel-format hook takes effect at once.
void SGDirector::installHooks(const std::function<void(SGDirectorHooks&)>& edit) {
    edit(installedHooksStore());
    if (s_sharedDirector != nullptr) {
        edit(s_sharedDirector->m_hooks);
        s_sharedDirector->applyTextureDefaults();
    }
}

const SGDirectorHooks& SGDirector::installedHooks() {
    return installedHooksStore();
}

void SGActionManagerProtocol::setFactory(Factory factory) {
    actionManagerFactory() = std::move(factory);
    // A director made before the registration gets its manager now rather than never.
    if (s_sharedDirector != nullptr && s_sharedDirector->getActionManager() == nullptr) {
        // setActionManager retains the manager, so releasing the creation reference leaves the
        // director holding it.
        if (SGActionManagerProtocol* manager = createDefault()) {
            s_sharedDirector->setActionManager(manager);
            manager->release();
        }
    }
}

// With no factory installed this returns null, and callers must cope with a director that has no
// action manager.
SGActionManagerProtocol* SGActionManagerProtocol::createDefault() {
    return actionManagerFactory() ? actionManagerFactory()() : nullptr;
}

// ---------------------------------------------------------------------------------------------------------
// Creation and destruction

SGDirector* SGDirector::sharedDirector() {
    // init's result is not checked; the first caller always gets the display-link subclass.
    if (s_sharedDirector == nullptr) {
        s_sharedDirector = new SGDisplayLinkDirector();
        s_sharedDirector->init();
    }
    return s_sharedDirector;
}

// Lets code test for a director without creating one, which sharedDirector would do.
bool SGDirector::hasSharedDirector() {
    return s_sharedDirector != nullptr;
}

// Hooks and the clock are set before init runs, because init reaches m_hooks through
// setDefaultValues and applyTextureDefaults, and reaches makeStatsDisplay.
SGDirector::SGDirector() : m_hooks(installedHooksStore()), m_clock(&SGDirector::monotonicSeconds) {}

bool SGDirector::init() {
    // Defaults are read first; this call also creates the shared configuration.
    setDefaultValues();
    m_notificationNode = nullptr;
    m_runningScene = nullptr;
    m_nextScene = nullptr;
    m_scenesStack = new SGArray(1);
    m_delegate = nullptr;
    m_totalFrames = m_frames = 0;
    m_accumDt = 0.f;
    m_frameRate = 0.f;
    m_lastUpdate = 0.0;
    m_secondsPerFrame = 0.f;
    // A flag value of 1 means the next rendered frame is presented.
    m_presentFlag.store(1);
    m_paused = false;
    m_purgeDirectorInNextLoop = false;
    m_winSizeInPoints = SGSizeZero;
    m_openGLView = nullptr;
    m_contentScaleFactor = 1.f;

    m_scheduler = new SGScheduler();
    m_actionManager = SGActionManagerProtocol::createDefault();
    if (m_actionManager != nullptr) {
        // Scheduling the manager at system priority makes its actions advance inside
        // scheduler->update.
        m_scheduler->scheduleUpdateForTarget(m_actionManager, kSGPrioritySystem, false);
    } else {
        sgLog("director: no action manager registered yet; actions cannot run until the actions library "
              "registers its factory");
    }
    m_touchDispatcher = new SGTouchDispatcher();
    m_touchDispatcher->init();
    m_keyboardDispatcher = new SGKeyboardDispatcher();
    m_keypadDispatcher = new SGKeypadDispatcher();
    m_accelerometer = new SGAccelerometer();
    if (m_statsDisplay == nullptr && m_hooks.makeStatsDisplay) m_statsDisplay = m_hooks.makeStatsDisplay();

    // The destructor pops this pool again.
    SGPoolManager::sharedPoolManager()->push();
    return true;
}

// The stats display goes first. The accelerometer is a plain object and is deleted; the other
// members are reference-counted and are released.
SGDirector::~SGDirector() {
    m_statsDisplay.reset();
    SG_SAFE_RELEASE(m_runningScene);
    SG_SAFE_RELEASE(m_notificationNode);
    SG_SAFE_RELEASE(m_scenesStack);
    SG_SAFE_RELEASE(m_scheduler);
    SG_SAFE_RELEASE(m_actionManager);
    SG_SAFE_RELEASE(m_touchDispatcher);
    SG_SAFE_RELEASE(m_keyboardDispatcher);
    SG_SAFE_RELEASE(m_keypadDispatcher);
    delete m_accelerometer;
    m_accelerometer = nullptr;
    SGPoolManager::sharedPoolManager()->pop();
    SGPoolManager::purgePoolManager();
    if (s_sharedDirector == this) s_sharedDirector = nullptr;
}

// The hash is computed once under call_once, which is thread-safe on first use, over the typeid
// name with each character upper-cased, so the comparison ignores case. Because typeid names are
// implementation-defined, the id can differ between compilers.
unsigned int SGDirector::getClassTypeInfo() {
    static std::once_flag once;
    static unsigned int id = 0;
    std::call_once(once, [] {
        const char* name = typeid(SGDirector).name();
        unsigned int hash = 0;
        for (const char* p = name; *p != '\0'; ++p) {
            hash = (hash * 16777619u) ^ (static_cast<unsigned int>(std::toupper(static_cast<unsigned char>(*p))) & 0xFFu);
        }
        id = hash;
    });
    return id;
}

// ---------------------------------------------------------------------------------------------------------
// Configuration defaults

double SGDirector::clampAnimationInterval(double seconds) {
    // An interval shorter than one 60 Hz refresh (or not a number) would give the main loop a frame interval
    // of zero refreshes; hold it at one refresh.
    if (!(seconds >= kMinAnimationInterval) || !std::isfinite(seconds)) return kMinAnimationInterval;
    return seconds;
}

void SGDirector::setDefaultValues() {
    SGConfiguration* conf = SGConfiguration::sharedConfiguration();
    double fps = conf->getNumber("sg2d.fps", 60.0);
    // A rate of 0, a negative one, or one above the 60 Hz refresh would make a zero (or invalid) interval.
    if (!(fps > 0.0) || !std::isfinite(fps)) fps = 60.0;
    // For example, "sg2d.fps" at 30 gives an interval of about 0.0333 s, which is kept, while 120
    // gives 1/120, which clampAnimationInterval raises to kMinAnimationInterval.
    m_animationInterval = clampAnimationInterval(1.0 / fps);
    // The old interval is synced so that a resume before any pause restores this value.
    m_oldAnimationInterval = m_animationInterval;
    m_displayStats = conf->getBool("sg2d.display_fps", false);

    // Any text other than "3d", "2d" or "custom" leaves m_projection at its current value.
    const char* projection = conf->getCString("sg2d.gl.projection", "3d");
    if (std::strcmp(projection, "3d") == 0) {
        m_projection = kSGDirectorProjection3D;
    } else if (std::strcmp(projection, "2d") == 0) {
        m_projection = kSGDirectorProjection2D;
    } else if (std::strcmp(projection, "custom") == 0) {
        m_projection = kSGDirectorProjectionCustom;
    }

    applyTextureDefaults();
}

// The pixel-format text maps to the codes 0, 6 or 7 that the hook takes. Unknown text leaves the
// format alone, and with no hook installed nothing happens.
void SGDirector::applyTextureDefaults() {
    SGConfiguration* conf = SGConfiguration::sharedConfiguration();
    const char* pixelFormat = conf->getCString("sg2d.texture.pixel_format_for_png", "rgba8888");
    int format = -1;
    if (std::strcmp(pixelFormat, "rgba8888") == 0) {
        format = 0;
    } else if (std::strcmp(pixelFormat, "rgba4444") == 0) {
        format = 6;
    } else if (std::strcmp(pixelFormat, "rgba5551") == 0) {
        format = 7;
    }
    if (format >= 0 && m_hooks.setDefaultAlphaPixelFormat) m_hooks.setDefaultAlphaPixelFormat(format);

    // The premultiplied flag is always passed when the hook exists, defaulting to false, so
    // re-reading the configuration also resets it.
    const bool pvrPremultiplied = conf->getBool("sg2d.texture.pvrv2_has_alpha_premultiplied", false);
    if (m_hooks.setPVRImagesHavePremultipliedAlpha) m_hooks.setPVRImagesHavePremultipliedAlpha(pvrPremultiplied);
}

// ---------------------------------------------------------------------------------------------------------
// Accessors

SGScheduler* SGDirector::getScheduler() { return m_scheduler; }
void SGDirector::setScheduler(SGScheduler* scheduler) {
    if (scheduler == m_scheduler) return;
    // Retaining before releasing keeps an object alive even if it is the current one. The same
    // order protects the keyboard, keypad and notification setters, which have no early return.
    SG_SAFE_RETAIN(scheduler);
    SG_SAFE_RELEASE(m_scheduler);
    m_scheduler = scheduler;
}
SGActionManagerProtocol* SGDirector::getActionManager() { return m_actionManager; }
void SGDirector::setActionManager(SGActionManagerProtocol* manager) {
    if (manager == m_actionManager) return;
    SG_SAFE_RETAIN(manager);
    // The old manager is unscheduled before it is released, so the scheduler does not keep
    // stepping a manager the director has dropped.
    if (m_actionManager != nullptr && m_scheduler != nullptr) m_scheduler->unscheduleUpdateForTarget(m_actionManager);
    SG_SAFE_RELEASE(m_actionManager);
    m_actionManager = manager;
    // The manager steps its actions through the scheduler's system-priority update.
    if (manager != nullptr && m_scheduler != nullptr) {
        m_scheduler->scheduleUpdateForTarget(manager, kSGPrioritySystem, false);
    }
}
SGTouchDispatcher* SGDirector::getTouchDispatcher() { return m_touchDispatcher; }
void SGDirector::setTouchDispatcher(SGTouchDispatcher* dispatcher) {
    if (dispatcher == m_touchDispatcher) return;
    SG_SAFE_RETAIN(dispatcher);
    SG_SAFE_RELEASE(m_touchDispatcher);
    m_touchDispatcher = dispatcher;
}
SGKeyboardDispatcher* SGDirector::getKeyboardDispatcher() { return m_keyboardDispatcher; }
void SGDirector::setKeyboardDispatcher(SGKeyboardDispatcher* dispatcher) {
    SG_SAFE_RETAIN(dispatcher);
    SG_SAFE_RELEASE(m_keyboardDispatcher);
    m_keyboardDispatcher = dispatcher;
}
SGKeypadDispatcher* SGDirector::getKeypadDispatcher() { return m_keypadDispatcher; }
void SGDirector::setKeypadDispatcher(SGKeypadDispatcher* dispatcher) {
    SG_SAFE_RETAIN(dispatcher);
    SG_SAFE_RELEASE(m_keypadDispatcher);
    m_keypadDispatcher = dispatcher;
}
SGAccelerometer* SGDirector::getAccelerometer() { return m_accelerometer; }
// The director owns the accelerometer outright: the old one is deleted and the new one taken over,
// so the caller must not delete it afterwards.
void SGDirector::setAccelerometer(SGAccelerometer* accelerometer) {
    if (accelerometer == m_accelerometer) return;
    delete m_accelerometer;
    m_accelerometer = accelerometer;
}
float SGDirector::getDeltaTime() const { return m_deltaTime; }

unsigned int SGDirector::getSceneStackCount() const {
    // The stack is null until init runs, so the count reads 0 then.
    return m_scenesStack == nullptr ? 0 : m_scenesStack->count();
}

// A new display is not built here. Until createStatsLabel runs (from setOpenGLView or a scale
// change), showStats does not draw it.
void SGDirector::setStatsDisplay(std::unique_ptr<SGDirectorStatsDisplay> display) {
    m_statsDisplay = std::move(display);
    m_statsReady = false;
}

void SGDirector::setClock(Clock clock) {
    // An empty clock falls back to the steady clock, so readClock keeps working.
    m_clock = clock ? std::move(clock) : Clock(&SGDirector::monotonicSeconds);
}

bool SGDirector::monotonicSeconds(double* seconds) {
    using namespace std::chrono;
    *seconds = duration<double>(steady_clock::now().time_since_epoch()).count();
    return true;
}

// Returns false when no clock is set or when the clock reports a failure.
bool SGDirector::readClock(double* seconds) const {
    return m_clock && m_clock(seconds);
}

void SGDirector::setNotificationNode(SGNode* node) {
    SG_SAFE_RETAIN(node);
    SG_SAFE_RELEASE(m_notificationNode);
    m_notificationNode = node;
}

// ---------------------------------------------------------------------------------------------------------
// Frame

void SGDirector::calculateDeltaTime() {
    double now = 0.0;
    // When the clock fails, the frame gets a zero step and m_lastUpdate is left untouched.
    if (!readClock(&now)) {
        m_deltaTime = 0.f;
        return;
    }
    // This is a one-shot zero step; the flag clears itself.
    if (m_nextDeltaTimeZero) {
        m_nextDeltaTimeZero = false;
        m_deltaTime = 0.f;
    } else if (m_lastUpdate == 0.0) {
        // No frame and no start yet: the distance to the clock's epoch is not a frame time.
        m_deltaTime = 0.f;
    } else {
        // A clock that went back is clamped to 0. For example, now 10.00 with a last update of
        // 9.98 gives 0.02.
        m_deltaTime = std::max(0.f, static_cast<float>(now - m_lastUpdate));
    }
    // The time is stored after every successful read, including the zero cases, so the next frame
    // measures from here.
    m_lastUpdate = now;
}

void SGDirector::drawScene() {
    // The delta comes first so that posted work and the scheduler see this frame's step; while
    // paused the frame is still rendered.
    calculateDeltaTime();
    // Posted work runs even while paused: a finish notice must not wait for the game to resume.
    if (m_scheduler != nullptr) m_scheduler->runPendingUiWork();
    if (!m_paused && m_scheduler != nullptr) m_scheduler->update(m_deltaTime);
    renderFrame();
}

// Draws again without advancing time or the scheduler; with no view it does nothing.
void SGDirector::redrawFrame() {
    if (m_openGLView == nullptr) return;
    renderFrame();
}

void SGDirector::renderFrame() {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // The switch happens before visiting, so a scene chosen during this frame's scheduler update
    // is drawn in the same frame.
    if (m_nextScene != nullptr) setNextScene();
    // The push and pop keep changes the visits make to the current matrix from carrying into the
    // next frame.
    sgmGLPushMatrix();
    if (m_runningScene != nullptr) m_runningScene->visit();
    if (m_notificationNode != nullptr) m_notificationNode->visit();
    if (m_displayStats) showStats();
    sgmGLPopMatrix();
    m_totalFrames += 1;

    // A flag of 0 skips this frame's present and re-arms it for the next one. The acquire/release
    // ordering pairs with stores to the flag made elsewhere. The presentation time is taken after
    // the swap.
    if (m_presentFlag.load(std::memory_order_acquire) != 0) {
        if (m_openGLView != nullptr) {
            if (m_delegate != nullptr) m_delegate->beforePresent();
            m_openGLView->swapBuffers();
            double now = 0.0;
            if (readClock(&now)) m_presentationTime.store(now, std::memory_order_release);
        }
    } else {
        m_presentFlag.store(1, std::memory_order_release);
    }

    if (m_displayStats) {
        double now = 0.0;
        // The time runs from this frame's start, set in calculateDeltaTime, to after the present.
        // showStats ran earlier in this same frame, so the figure it shows is the previous
        // frame's.
        if (readClock(&now)) m_secondsPerFrame = static_cast<float>(now - m_lastUpdate);
    }
}

void SGDirector::setNextScene() {
    auto* leavingTransition = dynamic_cast<SGTransitionSceneProtocol*>(static_cast<SGNode*>(m_runningScene));
    // This must be read while m_runningScene still points at the leaving transition. If that
    // transition already entered the new scene, onEnter is not called twice.
    const bool enteredByTransition = leavingTransition != nullptr && leavingTransition->hasEnteredScene(m_nextScene);
    const bool newIsTransition = isTransition(m_nextScene);
    if (!newIsTransition && m_runningScene != nullptr) {
        m_runningScene->onExitTransitionDidStart();
        m_runningScene->onExit();
        // Cleanup runs only for replace and pop. A pushed-over scene stays on the stack and must
        // be able to run again.
        if (m_sendCleanupToScene) m_runningScene->cleanup();
    }
    SG_SAFE_RELEASE(m_runningScene);
    m_runningScene = m_nextScene;
    // The running pointer takes its own reference, separate from the stack's.
    m_nextScene->retain();
    m_nextScene = nullptr;
    if (!enteredByTransition && m_runningScene != nullptr) {
        m_runningScene->onEnter();
        m_runningScene->onEnterTransitionDidFinish();
    }
}

// ---------------------------------------------------------------------------------------------------------
// Scene stack

void SGDirector::pushScene(SGScene* scene) {
    if (scene == nullptr) return;
    // The covered scene gets no cleanup, so it can resume after a pop.
    m_sendCleanupToScene = false;
    m_scenesStack->addObject(scene);
    m_nextScene = scene;
}

void SGDirector::runWithScene(SGScene* scene) {
    pushScene(scene);
    // The scene only appears at the next render, when setNextScene runs.
    startAnimation();
}

void SGDirector::replaceScene(SGScene* scene) {
    if (scene == nullptr) return;
    const unsigned int count = m_scenesStack->count();
    if (count == 0) {
        // Nothing to replace: running the scene is the only sound reading of the request.
        pushScene(scene);
        return;
    }
    m_sendCleanupToScene = true;
    // The top entry is swapped, and the old top is cleaned up when setNextScene switches away from
    // it.
    m_scenesStack->replaceObjectAtIndex(count - 1, scene);
    m_nextScene = scene;
}

void SGDirector::popScene() {
    // Popping an empty stack does nothing. Popping the last scene ends the director at the next
    // mainLoop.
    if (m_scenesStack->count() == 0) return;
    m_scenesStack->removeLastObject();
    const unsigned int count = m_scenesStack->count();
    if (count == 0) {
        // The popped scene may have been pending: it must not become the running scene after its release.
        m_nextScene = nullptr;
        end();
    } else {
        m_sendCleanupToScene = true;
        m_nextScene = static_cast<SGScene*>(m_scenesStack->objectAtIndex(count - 1));
    }
}

void SGDirector::popToRootScene() {
    popToSceneStackLevel(1);
}

// Level 0 ends the director. A level at or above the count does nothing: with three scenes, level
// 3 is a no-op and level 1 pops two. Every popped scene gets cleanup, but only a running one gets
// the exit calls.
void SGDirector::popToSceneStackLevel(int level) {
    if (level == 0) {
        end();
        return;
    }
    if (level < 0 || static_cast<unsigned int>(level) >= m_scenesStack->count()) return;
    while (m_scenesStack->count() > static_cast<unsigned int>(level)) {
        auto* current = static_cast<SGScene*>(m_scenesStack->lastObject());
        if (current->isRunning()) {
            current->onExitTransitionDidStart();
            current->onExit();
        }
        current->cleanup();
        // The running scene keeps its own reference; it is dropped when the next scene takes over.
        m_scenesStack->removeLastObject();
    }
    m_nextScene = static_cast<SGScene*>(m_scenesStack->lastObject());
    // The running scene was cleaned up inside the loop, so setNextScene must not clean it up
    // again.
    m_sendCleanupToScene = false;
}

void SGDirector::end() {
    // Deferred so the current frame finishes; mainLoop runs purgeDirector at its next call.
    m_purgeDirectorInNextLoop = true;
}

void SGDirector::purgeDirector() {
    // Schedules and touch delegates are dropped first, so no callback reaches a scene while it is
    // torn down.
    m_scheduler->unscheduleAll();
    m_touchDispatcher->removeAllDelegates();
    if (m_runningScene != nullptr) {
        m_runningScene->onExitTransitionDidStart();
        m_runningScene->onExit();
        m_runningScene->cleanup();
        m_runningScene->release();
    }
    m_runningScene = nullptr;
    m_nextScene = nullptr;
    m_scenesStack->removeAllObjects();
    // Nodes taken out of the tree without cleanup still have running actions, which hold them.
    if (m_actionManager != nullptr) m_actionManager->removeAllActions();
    stopAnimation();
    m_statsDisplay.reset();
    m_statsReady = false;

    // Purging the configuration here means a new director reads its defaults afresh.
    callIf(m_hooks.purgeLabelBMFontCache);
    callIf(m_hooks.freeDrawPrimitives);
    callIf(m_hooks.purgeAnimationCache);
    callIf(m_hooks.purgeSpriteFrameCache);
    callIf(m_hooks.purgeTextureCache);
    callIf(m_hooks.purgeShaderCache);
    callIf(m_hooks.purgeFileUtils);
    SGConfiguration::purgeConfiguration();
    SGUserDefault::purgeSharedUserDefault();
    SGNotificationCenter::purgeNotificationCenter();
    callIf(m_hooks.invalidateGLStateCache);

    if (m_openGLView != nullptr) {
        m_openGLView->end();
        // The view belongs to the platform layer, which ends it above; the director only forgets it.
        m_openGLView = nullptr;
    }
    // The director releases itself, so this object must not be used after this call; mainLoop
    // returns right after.
    release();
}

void SGDirector::purgeCachedData() {
    callIf(m_hooks.purgeLabelBMFontCache);
    // Sprite frames and unused textures are purged only while a view exists.
    if (m_openGLView != nullptr) {
        callIf(m_hooks.purgeSpriteFrameCache);
        callIf(m_hooks.removeUnusedTextures);
    }
    callIf(m_hooks.purgeFileUtils);
}

void SGDirector::pause() {
    // A second pause does nothing, which keeps the interval saved by the first. While paused the
    // loop runs every 0.25 s.
    if (m_paused) return;
    m_oldAnimationInterval = m_animationInterval;
    setAnimationInterval(1.0 / 4.0);
    m_paused = true;
}

void SGDirector::resume() {
    if (!m_paused) return;
    setAnimationInterval(m_oldAnimationInterval);
    double now = 0.0;
    // Moving the last update to now keeps the paused time out of the next delta.
    if (readClock(&now)) m_lastUpdate = now;
    m_paused = false;
    m_deltaTime = 0.f;
}

// ---------------------------------------------------------------------------------------------------------
// View, projection and GL state

void SGDirector::setOpenGLView(SGEGLViewProtocol* view) {
    // Setting the same view again returns before GPU info is gathered again. A new view needs its
    // context current, because gatherGPUInfo queries GL.
    if (view == m_openGLView) return;
    SGConfiguration* conf = SGConfiguration::sharedConfiguration();
    conf->gatherGPUInfo();
    (void)conf->dumpInfo();
    // The previous view belongs to the platform layer that made it; the director only stops using it.
    m_openGLView = view;
    if (view == nullptr) return;
    // The window size is taken before the GL defaults, because setProjection builds its matrices
    // from it.
    m_winSizeInPoints = view->getDesignResolutionSize();
    createStatsLabel();
    setGLDefaultValues();
    view->setTouchDelegate(m_touchDispatcher);
    m_touchDispatcher->setDispatchEvents(true);
}

void SGDirector::forgetOpenGLView(SGEGLViewProtocol* view) {
    // The pointer is cleared only when it matches, so a stale view cannot clear a newer one.
    if (view != nullptr && view == m_openGLView) m_openGLView = nullptr;
}

void SGDirector::setProjection(SGDirectorProjection projection) {
    const SGSize size = m_winSizeInPoints;
    if (projection != kSGDirectorProjectionCustom && !(size.width > 0.f && size.height > 0.f)) {
        // A window without area (minimised, or not laid out yet) has no projection: keep the matrices as
        // they are rather than build one from a division by zero.
        m_projection = projection;
        return;
    }
    // The custom projection still runs with a zero-sized window; only 2D and 3D need an area.
    setViewport();
    switch (projection) {
        case kSGDirectorProjection2D: {
            sgmGLMatrixMode(SGM_GL_PROJECTION);
            sgmGLLoadIdentity();
            sgmMat4 ortho;
            // Origin at the bottom left, one unit per point, and depth from -1024 to 1024.
            sgmMat4OrthographicProjection(&ortho, 0, size.width, 0, size.height, -1024, 1024);
            sgmGLMultMatrix(&ortho);
            sgmGLMatrixMode(SGM_GL_MODELVIEW);
            sgmGLLoadIdentity();
            break;
        }
        case kSGDirectorProjection3D: {
            // The far plane is twice zeye. For example, a height of 768 gives zeye of about 664.0
            // and a far plane of about 1328.
            const float zeye = getZEye();
            sgmMat4 perspective, lookAt;
            if (sgmMat4PerspectiveProjection(&perspective, 60, size.width / size.height, 0.1f, zeye * 2) == nullptr) {
                sgLog("director: no perspective for a %gx%g window; projection left unchanged",
                      static_cast<double>(size.width), static_cast<double>(size.height));
                // The break still reaches the assignment below, so the requested projection is
                // recorded even though the matrices stay as they were.
                break;
            }
            sgmGLMatrixMode(SGM_GL_PROJECTION);
            sgmGLLoadIdentity();
            sgmGLMultMatrix(&perspective);
            sgmGLMatrixMode(SGM_GL_MODELVIEW);
            sgmGLLoadIdentity();
            sgmVec3 eye{size.width / 2, size.height / 2, zeye};
            sgmVec3 center{size.width / 2, size.height / 2, 0.f};
            sgmVec3 up{0.f, 1.f, 0.f};
            sgmMat4LookAt(&lookAt, &eye, &center, &up);
            sgmGLMultMatrix(&lookAt);
            break;
        }
        case kSGDirectorProjectionCustom:
            // With no delegate, a custom projection leaves the matrices untouched.
            if (m_delegate != nullptr) m_delegate->updateProjection();
            break;
        default:
            break;
    }
    m_projection = projection;
}

void SGDirector::setGLDefaultValues() {
    setAlphaBlending(true);
    setDepthTest(false);
    setProjection(m_projection);
    glClearColor(0.f, 0.f, 0.f, 1.f);
}

void SGDirector::setAlphaBlending(bool on) {
    // The source factor is GL_ONE in both cases. On, it pairs with GL_ONE_MINUS_SRC_ALPHA for
    // premultiplied alpha; off, GL_ZERO makes each draw replace the pixels.
    const unsigned int src = GL_ONE;
    const unsigned int dst = on ? GL_ONE_MINUS_SRC_ALPHA : GL_ZERO;
    // An installed hook takes over both the enable state and the factors.
    if (m_hooks.blendFunc) {
        m_hooks.blendFunc(src, dst);
        return;
    }
    if (on) {
        glEnable(GL_BLEND);
    } else {
        glDisable(GL_BLEND);
    }
    glBlendFunc(src, dst);
}

void SGDirector::setDepthTest(bool on) {
    if (on) {
        // Depth clears to 1 and LEQUAL passes equal depths, so items drawn at the same depth are
        // not discarded.
        glClearDepthf(1.0f);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
    } else {
        glDisable(GL_DEPTH_TEST);
    }
}

void SGDirector::setViewport() {
    if (m_openGLView != nullptr) {
        m_openGLView->setViewPortInPoints(0, 0, m_winSizeInPoints.width, m_winSizeInPoints.height);
    }
}

void SGDirector::reshapeProjection(const SGSize& newWindowSize) {
    if (m_openGLView == nullptr) return;
    // The new size is scaled by the content scale factor: 480x320 at scale 2 gives 960x640.
    m_winSizeInPoints = SGSize(newWindowSize.width * m_contentScaleFactor, newWindowSize.height * m_contentScaleFactor);
    setProjection(m_projection);
}

void SGDirector::setViewFrameSize(float width, float height) {
    if (m_openGLView == nullptr) return;
    // With an unknown policy the frame is set and the same design size is set again, so the view
    // recomputes its layout for the new frame.
    if (m_openGLView->getResolutionPolicy() == kResolutionUnKnown) {
        const SGSize design = m_openGLView->getDesignResolutionSize();
        m_openGLView->setFrameSize(width, height);
        m_openGLView->setDesignResolutionSize(design.width, design.height, kResolutionUnKnown);
    } else {
        // From the design size first asked for: a fixed-width or fixed-height policy widened the stored one.
        m_openGLView->resizeFrame(width, height);
    }
    setViewport();
}

SGSize SGDirector::getWinSizeInPixels() const {
    // Pixels are points times the scale factor: 480x320 at scale 2 gives 960x640.
    return SGSize(m_winSizeInPoints.width * m_contentScaleFactor, m_winSizeInPoints.height * m_contentScaleFactor);
}

SGSize SGDirector::getVisibleSize() const {
    return m_openGLView != nullptr ? m_openGLView->getVisibleSize() : SGSizeZero;
}

SGPoint SGDirector::getVisibleOrigin() const {
    return m_openGLView != nullptr ? m_openGLView->getVisibleOrigin() : SGPointZero;
}

float SGDirector::getZEye() const {
    // The eye distance grows in proportion to the window height and is used both for the 3D eye
    // and the far plane.
    return m_winSizeInPoints.height / 1.1566f;
}

void SGDirector::setContentScaleFactor(float scale) {
    // The same scale does nothing; a new one rebuilds the stats label.
    if (scale == m_contentScaleFactor) return;
    m_contentScaleFactor = scale;
    createStatsLabel();
}

// ---------------------------------------------------------------------------------------------------------
// Conversions

SGPoint SGDirector::convertToGL(const SGPoint& uiPoint) {
    sgmMat4 projection, modelview, transform, inverse;
    sgmGLGetMatrix(SGM_GL_PROJECTION, &projection);
    sgmGLGetMatrix(SGM_GL_MODELVIEW, &modelview);
    sgmMat4Multiply(&transform, &projection, &modelview);
    // If the combined matrix cannot be inverted, the point is returned unchanged.
    if (sgmMat4Inverse(&inverse, &transform) == nullptr) return uiPoint;
    // The depth for unprojecting is read from the combined transform rather than fixed at zero.
    const float zClip = transform.mat[14] / transform.mat[15];
    const SGSize glSize = m_openGLView != nullptr ? m_openGLView->getDesignResolutionSize() : m_winSizeInPoints;
    // UI y grows downward while clip y grows upward. For example, with a design size of 480x320,
    // UI (240,0) becomes clip (0,1).
    sgmVec3 clip{2.0f * uiPoint.x / glSize.width - 1.0f, 1.0f - 2.0f * uiPoint.y / glSize.height, zClip};
    sgmVec3 glCoord;
    sgmVec3TransformCoord(&glCoord, &clip, &inverse);
    return SGPoint(glCoord.x, glCoord.y);
}

SGPoint SGDirector::convertToUI(const SGPoint& glPoint) {
    sgmMat4 projection, modelview, transform;
    sgmGLGetMatrix(SGM_GL_PROJECTION, &projection);
    sgmGLGetMatrix(SGM_GL_MODELVIEW, &modelview);
    sgmMat4Multiply(&transform, &projection, &modelview);
    sgmVec3 in{glPoint.x, glPoint.y, 0.f};
    sgmVec3 clip;
    sgmVec3TransformCoord(&clip, &in, &transform);
    const SGSize glSize = m_openGLView != nullptr ? m_openGLView->getDesignResolutionSize() : m_winSizeInPoints;
    // This is the inverse mapping: clip (0,1) on a 480x320 design size gives UI (240,0).
    return SGPoint(glSize.width * (clip.x * 0.5f + 0.5f), glSize.height * (0.5f - clip.y * 0.5f));
}

// ---------------------------------------------------------------------------------------------------------
// Statistics

extern const unsigned char kSGFPSImageData[];
extern const unsigned int kSGFPSImageLength;

void SGDirector::getFPSImageData(const unsigned char** data, unsigned int* length) {
    // Either output pointer may be null and is then skipped.
    if (data != nullptr) *data = kSGFPSImageData;
    if (length != nullptr) *length = kSGFPSImageLength;
}

void SGDirector::createStatsLabel() {
    // The display is ready only if it exists and its create call succeeded.
    m_statsReady = m_statsDisplay != nullptr && m_statsDisplay->create();
}

void SGDirector::showStats() {
    // Frames and time are counted on every call, while the texts refresh only after more than 0.5
    // s. For example, 31 frames over 0.51 s give a rate of 60.8.
    m_frames += 1;
    m_accumDt += m_deltaTime;
    if (m_statsReady && m_statsDisplay != nullptr) {
        if (m_accumDt > 0.5f) {
            // Each text fits the 10-byte statistics buffer; a longer value is cut, never written past it.
            auto format = [](char (&out)[sizeof m_statsText], const char* fmt, auto value) {
                char wide[64];
                std::snprintf(wide, sizeof wide, fmt, value);
                std::snprintf(out, sizeof out, "%.*s", static_cast<int>(sizeof out - 1), wide);
            };
            char spf[sizeof m_statsText];
            char fps[sizeof m_statsText];
            char draws[sizeof m_statsText];
            format(spf, "%.3f", static_cast<double>(m_secondsPerFrame));
            m_frameRate = m_frames / m_accumDt;
            m_frames = 0;
            m_accumDt = 0.f;
            format(fps, "%.1f", static_cast<double>(m_frameRate));
            format(draws, "%4lu", static_cast<unsigned long>(sgDrawCallCount));
            // m_statsText keeps the last draw-count text.
            std::memcpy(m_statsText, draws, sizeof m_statsText);
            m_statsDisplay->setTexts(fps, spf, draws);
        }
        m_statsDisplay->draw();
    }
    // The draw counter is cleared even when no display is ready.
    sgDrawCallCount = 0;
}

// ---------------------------------------------------------------------------------------------------------
// SGDisplayLinkDirector

void SGDisplayLinkDirector::setAnimationInterval(double seconds) {
    // The value is clamped first. While running, the restart passes the new interval to the
    // application hook; while stopped it is only stored and applied by the next startAnimation.
    m_animationInterval = clampAnimationInterval(seconds);
    if (!m_invalid) {
        stopAnimation();
        startAnimation();
    }
}

void SGDisplayLinkDirector::stopAnimation() {
    // Only a flag is set; mainLoop then skips drawing and pool pops until startAnimation clears
    // it.
    m_invalid = true;
}

void SGDisplayLinkDirector::startAnimation() {
    double now = 0.0;
    // Resetting the last update keeps the stopped time out of the first delta after a start.
    if (readClock(&now)) m_lastUpdate = now;
    m_invalid = false;
    if (m_hooks.setApplicationAnimationInterval) m_hooks.setApplicationAnimationInterval(m_animationInterval);
}

void SGDisplayLinkDirector::mainLoop() {
    if (m_purgeDirectorInNextLoop) {
        m_purgeDirectorInNextLoop = false;
        // The purge releases the director, so the loop returns without touching any member.
        purgeDirector();
        return;
    }
    if (!m_invalid) {
        drawScene();
        SGPoolManager::sharedPoolManager()->pop();
    }
}

}  // namespace sg2d
