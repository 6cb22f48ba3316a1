// The engine's controller: scene stack, per-frame step (timers and actions, draw, present), projection,
// pause, and the present flag and presentation time shared with the emulation thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "SGCoreInterfaces.h"
#include "SGGeometry.h"
#include "SGObject.h"

namespace sg2d {

class SGAccelerometer;
class SGArray;
class SGEGLViewProtocol;
class SGKeyboardDispatcher;
class SGKeypadDispatcher;
class SGNode;
class SGScene;
class SGScheduler;
class SGTouchDispatcher;

// Engine-wide draw-call counter: every engine draw call adds one; the statistics show it and the director
// resets it every frame.
extern unsigned int sgDrawCallCount;

enum SGDirectorProjection : int {
    kSGDirectorProjection2D = 0,
    kSGDirectorProjection3D = 1,
    kSGDirectorProjectionCustom = 2,
    kSGDirectorProjectionDefault = kSGDirectorProjection3D,
};

class SGDirectorDelegate {
public:
    virtual void updateProjection() = 0;
    virtual void beforePresent() = 0;

protected:
    virtual ~SGDirectorDelegate() = default;
};

// Marks the scene classes that take over the exit and enter notifications of the scenes they switch between
// (the scene transitions derive from it).
class SGTransitionSceneProtocol {
public:
    virtual ~SGTransitionSceneProtocol() = default;
    // Whether the transition itself already entered this scene (its incoming scene); the director then does
    // not enter it again when it follows the transition. A scene that replaces an unfinished transition was
    // never entered, and is.
    virtual bool hasEnteredScene(SGNode* scene) const {
        (void)scene;
        return true;
    }
};

// The statistics display (frame rate, seconds per frame, draw calls), built with the label classes.
class SGDirectorStatsDisplay {
public:
    virtual ~SGDirectorStatsDisplay() = default;
    // (Re)builds the labels; false when they cannot be made (the statistics then only reset the counter).
    virtual bool create() = 0;
    virtual void setTexts(const char* fps, const char* spf, const char* draws) = 0;
    // Draws the draw-call, frame-rate and seconds-per-frame labels, in that order.
    virtual void draw() = 0;
};

// Calls from the director into the libraries above it (caches, GL state cache, application, textures).
// Each is optional: a library that exists installs its own.
struct SGDirectorHooks {
    // Purge order of the director's end: label cache, drawing primitives, animation cache, sprite frames,
    // texture cache, shader cache, file utilities, (configuration, user defaults, notification centre are
    // the foundation's own), GL state cache.
    std::function<void()> purgeLabelBMFontCache;
    std::function<void()> freeDrawPrimitives;
    std::function<void()> purgeAnimationCache;
    std::function<void()> purgeSpriteFrameCache;
    std::function<void()> purgeTextureCache;
    std::function<void()> purgeShaderCache;
    std::function<void()> purgeFileUtils;
    std::function<void()> invalidateGLStateCache;
    // Memory warnings: textures only the cache still holds.
    std::function<void()> removeUnusedTextures;
    // Configuration defaults for the textures.
    std::function<void(int pixelFormat)> setDefaultAlphaPixelFormat;
    std::function<void(bool premultiplied)> setPVRImagesHavePremultipliedAlpha;
    // The application's main-loop interval (the platform's frame timer).
    std::function<void(double seconds)> setApplicationAnimationInterval;
    // Blend function through the GL state cache; without it the director sets GL's blend state itself.
    std::function<void(unsigned int src, unsigned int dst)> blendFunc;
    // The statistics display of a new director (built with the label classes).
    std::function<std::unique_ptr<SGDirectorStatsDisplay>()> makeStatsDisplay;
};

class SGDirector : public SGObject {
public:
    static SGDirector* sharedDirector();
    // True while a director exists (it is made on first use and gone after its end has been processed).
    static bool hasSharedDirector();

    ~SGDirector() override;

    virtual bool init();
    virtual unsigned int getClassTypeInfo();

    virtual void setAnimationInterval(double seconds) = 0;
    virtual void stopAnimation() = 0;
    virtual void startAnimation() = 0;
    virtual void mainLoop() = 0;

    virtual SGScheduler* getScheduler();
    virtual void setScheduler(SGScheduler* scheduler);
    virtual SGActionManagerProtocol* getActionManager();
    virtual void setActionManager(SGActionManagerProtocol* manager);
    virtual SGTouchDispatcher* getTouchDispatcher();
    virtual void setTouchDispatcher(SGTouchDispatcher* dispatcher);
    virtual SGKeyboardDispatcher* getKeyboardDispatcher();
    virtual void setKeyboardDispatcher(SGKeyboardDispatcher* dispatcher);
    virtual SGKeypadDispatcher* getKeypadDispatcher();
    virtual void setKeypadDispatcher(SGKeypadDispatcher* dispatcher);
    virtual SGAccelerometer* getAccelerometer();
    virtual void setAccelerometer(SGAccelerometer* accelerometer);
    virtual float getDeltaTime() const;

    // Scene stack.
    void runWithScene(SGScene* scene);
    void pushScene(SGScene* scene);
    void replaceScene(SGScene* scene);
    void popScene();
    void popToRootScene();
    void popToSceneStackLevel(int level);
    void end();

    void pause();
    void resume();
    bool isPaused() const { return m_paused; }

    // One byte written by the emulation thread after each emulated frame: 0 skips the next presentation.
    void setPresentFlag(std::uint8_t flag) { m_presentFlag.store(flag, std::memory_order_relaxed); }
    std::uint8_t getPresentFlag() const { return m_presentFlag.load(std::memory_order_relaxed); }
    // Clock time (seconds) of the last presentation; read by the emulation thread.
    double getPresentationTime() const { return m_presentationTime.load(std::memory_order_relaxed); }

    void setOpenGLView(SGEGLViewProtocol* view);
    // Called by a view that is being destroyed: the director stops using it (no GL work).
    void forgetOpenGLView(SGEGLViewProtocol* view);
    SGEGLViewProtocol* getOpenGLView() const { return m_openGLView; }

    void setProjection(SGDirectorProjection projection);
    SGDirectorProjection getProjection() const { return m_projection; }
    void setGLDefaultValues();
    void setAlphaBlending(bool on);
    void setDepthTest(bool on);
    void setViewport();
    void reshapeProjection(const SGSize& newWindowSize);
    void setViewFrameSize(float width, float height);

    SGSize getWinSize() const { return m_winSizeInPoints; }
    SGSize getWinSizeInPixels() const;
    // Set by the GL view when its design resolution changes.
    void setWinSizeInPoints(const SGSize& size) { m_winSizeInPoints = size; }
    SGSize getVisibleSize() const;
    SGPoint getVisibleOrigin() const;
    float getZEye() const;
    float getContentScaleFactor() const { return m_contentScaleFactor; }
    void setContentScaleFactor(float scale);

    SGPoint convertToGL(const SGPoint& uiPoint);
    SGPoint convertToUI(const SGPoint& glPoint);

    void setNotificationNode(SGNode* node);
    SGNode* getNotificationNode() const { return m_notificationNode; }
    void setDelegate(SGDirectorDelegate* delegate) { m_delegate = delegate; }
    SGDirectorDelegate* getDelegate() const { return m_delegate; }
    void setNextDeltaTimeZero(bool zero) { m_nextDeltaTimeZero = zero; }

    SGScene* getRunningScene() const { return m_runningScene; }
    double getAnimationInterval() const { return m_animationInterval; }
    unsigned int getTotalFrames() const { return m_totalFrames; }
    bool isDisplayStats() const { return m_displayStats; }
    void setDisplayStats(bool display) { m_displayStats = display; }
    bool isSendCleanupToScene() const { return m_sendCleanupToScene; }
    unsigned int getSceneStackCount() const;
    float getSecondsPerFrame() const { return m_secondsPerFrame; }
    float getFrameRate() const { return m_frameRate; }

    void drawScene();
    // Draws and presents the current frame again without stepping timers or actions (a window that was
    // uncovered while the animation is stopped).
    void redrawFrame();
    void calculateDeltaTime();
    void setDefaultValues();
    // Sends the configured texture defaults (pixel format, PVR alpha) through the hooks.
    void applyTextureDefaults();
    void purgeCachedData();
    void purgeDirector();
    void createStatsLabel();
    void showStats();
    // The built-in statistics image: a 256 x 32 RGBA PNG of ".", "/" and "0"-"9", 12 pixels each from x = 0.
    static void getFPSImageData(const unsigned char** data, unsigned int* length);

    // Hooks of the libraries above the foundation. Each library installs its own at start-up, before the
    // director is made (the director reads the configured texture defaults through them in its init); an
    // installation made while a director exists reaches it as well and re-sends those defaults.
    static void installHooks(const std::function<void(SGDirectorHooks&)>& edit);
    static const SGDirectorHooks& installedHooks();

    // Injection points for one director (tests).
    void setHooks(SGDirectorHooks hooks) { m_hooks = std::move(hooks); }
    SGDirectorHooks& hooks() { return m_hooks; }
    void setStatsDisplay(std::unique_ptr<SGDirectorStatsDisplay> display);
    // Reads the clock in seconds; false when the clock cannot be read. The default is the monotonic clock
    // that the whole program paces by.
    using Clock = std::function<bool(double* seconds)>;
    void setClock(Clock clock);
    static bool monotonicSeconds(double* seconds);

    // The shortest animation interval accepted: one refresh of the 60 Hz main loop.
    static constexpr double kMinAnimationInterval = 1.0 / 60.0;
    static double clampAnimationInterval(double seconds);

protected:
    SGDirector();
    void setNextScene();
    void renderFrame();
    bool readClock(double* seconds) const;

    SGScheduler* m_scheduler = nullptr;
    SGActionManagerProtocol* m_actionManager = nullptr;
    SGTouchDispatcher* m_touchDispatcher = nullptr;
    SGKeyboardDispatcher* m_keyboardDispatcher = nullptr;
    SGKeypadDispatcher* m_keypadDispatcher = nullptr;
    SGAccelerometer* m_accelerometer = nullptr;
    float m_deltaTime = 0.f;
    bool m_purgeDirectorInNextLoop = false;
    SGEGLViewProtocol* m_openGLView = nullptr;
    double m_animationInterval = 1.0 / 60.0;
    double m_oldAnimationInterval = 1.0 / 60.0;
    bool m_displayStats = false;
    float m_accumDt = 0.f;
    float m_frameRate = 0.f;
    bool m_statsReady = false;
    bool m_paused = false;
    std::atomic<double> m_presentationTime{0.0};
    std::atomic<std::uint8_t> m_presentFlag{1};
    unsigned int m_totalFrames = 0;
    unsigned int m_frames = 0;
    float m_secondsPerFrame = 0.f;
    SGScene* m_runningScene = nullptr;
    SGScene* m_nextScene = nullptr;
    bool m_sendCleanupToScene = false;
    SGArray* m_scenesStack = nullptr;
    double m_lastUpdate = 0.0;  // 0: not started
    bool m_nextDeltaTimeZero = false;
    SGDirectorProjection m_projection = kSGDirectorProjectionDefault;
    SGSize m_winSizeInPoints;
    float m_contentScaleFactor = 1.f;
    char m_statsText[10] = {};
    SGNode* m_notificationNode = nullptr;
    SGDirectorDelegate* m_delegate = nullptr;

    SGDirectorHooks m_hooks;
    std::unique_ptr<SGDirectorStatsDisplay> m_statsDisplay;
    Clock m_clock;
};

class SGDisplayLinkDirector : public SGDirector {
public:
    SGDisplayLinkDirector() = default;

    void setAnimationInterval(double seconds) override;
    void stopAnimation() override;
    void startAnimation() override;
    void mainLoop() override;

    bool isAnimationStopped() const { return m_invalid; }

private:
    bool m_invalid = false;
};

}  // namespace sg2d
