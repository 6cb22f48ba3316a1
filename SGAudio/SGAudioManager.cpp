/*
 * Keeps one process-wide audio manager that owns the effect engine and two streaming channels,
 * with channel 0 as the background music. The manager is created on first use or on a thread of
 * its own. Module-level state and every instance member are guarded by the one recursive module
 * mutex, so methods can call each other while already holding it. The mode picks a recorded
 * session category and whether background music may play, and play and resume obey that flag and
 * the mute flag. Once setResignBehavior subscribes, application events drive resign, return and
 * terminate, while interruption handling detaches and reattaches the OpenAL context.
 */
#include "SGAudioManager.h"

#include <AL/alc.h>

#include <chrono>
#include <mutex>

#include "SGApplication.h"
#include "SGAudioCommon.h"

namespace SGAudio {
namespace {

// Class-level state, all under the module lock.
SGAudioManager* g_sharedManager = nullptr;
// Set only by configure; without it, sharedManager creates the manager in the default mode.
bool g_configured = false;
int g_configuredMode = kModeMusicIfNoOtherAudio;
// 0 means not started, 1 means asynchronous creation was requested, and 2 means a manager was
// created. end leaves it at 2, so initAsynchronously does nothing until resetForTesting sets it
// back to 0.
int g_sharedManagerState = 0;
// Joinable only between initAsynchronously and the waitForAsynchronousInit that swaps it out.
std::thread g_initThread;
std::function<bool(bool)> g_sessionActivator;

}  // namespace

// Creation happens under the module lock, so the init thread and any concurrent caller always
// receive the same instance.
SGAudioManager* SGAudioManager::sharedManager() {
    std::lock_guard<std::recursive_mutex> lock(moduleMutex());
    if (g_sharedManager == nullptr) {
        // An unconfigured start always uses the default mode, whatever g_configuredMode holds.
        if (!g_configured) g_configuredMode = kModeMusicIfNoOtherAudio;
        g_sharedManager = new SGAudioManager(g_configuredMode);
        g_sharedManagerState = 2;
        // Posted on each creation, including a recreation after end.
        postNotificationOnUiThread(kNotificationAudioManagerInitialised);
    }
    return g_sharedManager;
}

SGAudioManager* SGAudioManager::existingManager() {
    std::lock_guard<std::recursive_mutex> lock(moduleMutex());
    return g_sharedManager;
}

int SGAudioManager::sharedManagerState() {
    std::lock_guard<std::recursive_mutex> lock(moduleMutex());
    return g_sharedManagerState;
}

void SGAudioManager::configure(int mode) {
    std::lock_guard<std::recursive_mutex> lock(moduleMutex());
    g_configuredMode = mode;
    g_configured = true;
}

void SGAudioManager::initAsynchronously(int mode) {
    std::lock_guard<std::recursive_mutex> lock(moduleMutex());
    // A second call, or a call after sharedManager already created the manager synchronously,
    // returns here without starting a thread.
    if (g_sharedManagerState != 0) return;
    g_sharedManagerState = 1;
    configure(mode);
    // The thread's sharedManager call blocks on the module mutex until this function returns and
    // releases it.
    g_initThread = std::thread([] { sharedManager(); });
}

void SGAudioManager::waitForAsynchronousInit() {
    // The thread is swapped out under the lock and joined outside it, because the init thread
    // needs that lock inside sharedManager and joining while holding it would wait forever.
    std::thread t;
    {
        std::lock_guard<std::recursive_mutex> lock(moduleMutex());
        t.swap(g_initThread);
    }
    if (t.joinable()) t.join();
}

void SGAudioManager::end() {
    // Waiting first ensures a pending init thread cannot create a manager after this one is
    // deleted.
    waitForAsynchronousInit();
    std::lock_guard<std::recursive_mutex> lock(moduleMutex());
    // The destructor re-locks the recursive mutex that this thread already holds.
    delete g_sharedManager;
    g_sharedManager = nullptr;
}

void SGAudioManager::setSessionActivator(std::function<bool(bool)> activator) {
    std::lock_guard<std::recursive_mutex> lock(moduleMutex());
    g_sessionActivator = std::move(activator);
}

void SGAudioManager::resetForTesting() {
    end();
    std::lock_guard<std::recursive_mutex> lock(moduleMutex());
    g_configured = false;
    g_configuredMode = kModeMusicIfNoOtherAudio;
    g_sharedManagerState = 0;
    g_sessionActivator = nullptr;
}

SGAudioManager::SGAudioManager(int mode) {
    std::lock_guard<std::recursive_mutex> lock(moduleMutex());
    // The mode and its category are recorded before the engine and channels exist, so setMode must
    // not touch them.
    setMode(mode);
    m_soundEngine = std::make_unique<SGSoundEngine>();
    for (int i = 0; i < 2; ++i) {
        auto channel = std::make_unique<SGLongAudioSource>();
        channel->setBackgroundMusic(i == 0);
        m_audioSourceChannels.push_back(std::move(channel));
    }
    // This raw pointer refers into the vector's unique_ptr and stays valid until the channels are
    // cleared.
    m_backgroundMusic = m_audioSourceChannels[0].get();
    m_backgroundMusic->setDelegate(this);
    // The handler captures this; the engine is owned by the manager and is reset in the
    // destructor.
    m_soundEngine->setBadContextHandler([this] { badAlContextHandler(); });
}

SGAudioManager::~SGAudioManager() {
    std::lock_guard<std::recursive_mutex> lock(moduleMutex());
    // The observer's lambda captures this, so it is removed before the members go away.
    if (m_appEventObserver != 0) sg2d::SGApplication::removeEventObserver(m_appEventObserver);
    stopBackgroundMusic();
    // Channels first: their streaming sources live in the engine's context.
    m_backgroundMusic = nullptr;
    m_audioSourceChannels.clear();
    m_soundEngine.reset();
    // Deactivation runs last, after the channels and the engine are gone.
    audioSessionSetActive(false);
}

void SGAudioManager::setMode(int mode) {
    std::lock_guard<std::recursive_mutex> lock(moduleMutex());
    m_mode = mode;
    std::string category;
    // For example, mode 2 reaches the default branch; isOtherAudioPlaying always returns false
    // here, so it records soloAmbient with music allowed, and an unknown mode such as 7 does the
    // same.
    switch (mode) {
        case kModeEffectsOnly:
            category = kCategoryAmbient;
            m_willPlayBackgroundMusic = false;
            break;
        case kModeSoloMusic:
            category = kCategorySoloAmbient;
            m_willPlayBackgroundMusic = true;
            break;
        case kModeAmbientMusic:
            category = kCategoryAmbient;
            m_willPlayBackgroundMusic = true;
            break;
        case kModePlayback:
            category = kCategoryPlayback;
            m_willPlayBackgroundMusic = true;
            break;
        case kModePlayAndRecord:
            category = kCategoryPlayAndRecord;
            m_willPlayBackgroundMusic = true;
            break;
        default:
            if (isOtherAudioPlaying()) {
                category = kCategoryAmbient;
                m_willPlayBackgroundMusic = false;
            } else {
                category = kCategorySoloAmbient;
                m_willPlayBackgroundMusic = true;
            }
            break;
    }
    audioSessionSetCategory(category);
}

int SGAudioManager::mode() {
    std::lock_guard<std::recursive_mutex> lock(moduleMutex());
    return m_mode;
}

bool SGAudioManager::audioSessionSetActive(bool active) {
    std::lock_guard<std::recursive_mutex> lock(moduleMutex());
    // The flag changes only on success; a failing activator leaves the previous value in place and
    // returns false.
    const bool ok = g_sessionActivator ? g_sessionActivator(active) : true;
    if (ok) m_audioSessionActive = active;
    return ok;
}

bool SGAudioManager::audioSessionSetCategory(const std::string& category) {
    std::lock_guard<std::recursive_mutex> lock(moduleMutex());
    m_audioSessionCategory = category;
    return true;
}

std::string SGAudioManager::audioSessionCategory() {
    std::lock_guard<std::recursive_mutex> lock(moduleMutex());
    return m_audioSessionCategory;
}

bool SGAudioManager::audioSessionActive() {
    std::lock_guard<std::recursive_mutex> lock(moduleMutex());
    return m_audioSessionActive;
}

bool SGAudioManager::isDeviceMuted() {
    std::lock_guard<std::recursive_mutex> lock(moduleMutex());
    // Muted means there is no engine or the engine has no OpenAL device.
    return !m_soundEngine || m_soundEngine->openALDevice() == nullptr;
}

SGLongAudioSource* SGAudioManager::audioSourceForChannel(int index) {
    std::lock_guard<std::recursive_mutex> lock(moduleMutex());
    // With two channels, only indices 0 and 1 yield a source; any other index yields nullptr.
    if (index < 0 || index >= static_cast<int>(m_audioSourceChannels.size())) return nullptr;
    return m_audioSourceChannels[index].get();
}

SGLongAudioSource* SGAudioManager::audioSourceLoad(const std::string& file, int index) {
    std::lock_guard<std::recursive_mutex> lock(moduleMutex());
    // Re-locking is fine because the mutex is recursive.
    SGLongAudioSource* source = audioSourceForChannel(index);
    if (source != nullptr) source->load(file);
    return source;
}

bool SGAudioManager::willPlayBackgroundMusic() {
    std::lock_guard<std::recursive_mutex> lock(moduleMutex());
    return m_willPlayBackgroundMusic;
}

bool SGAudioManager::mute() {
    std::lock_guard<std::recursive_mutex> lock(moduleMutex());
    return m_mute;
}

void SGAudioManager::setMute(bool mute) {
    std::lock_guard<std::recursive_mutex> lock(moduleMutex());
    // Repeating the current value does nothing, so the engine and channels are told only about a
    // change.
    if (mute == m_mute) return;
    m_mute = mute;
    m_soundEngine->setMute(mute);
    // Every channel is muted, not just the background music.
    for (auto& c : m_audioSourceChannels) c->setMute(mute);
}

bool SGAudioManager::enabled() {
    std::lock_guard<std::recursive_mutex> lock(moduleMutex());
    return m_enabled;
}

void SGAudioManager::setEnabled(bool enabled) {
    std::lock_guard<std::recursive_mutex> lock(moduleMutex());
    if (enabled == m_enabled) return;
    m_enabled = enabled;
    m_soundEngine->setEnabled(enabled);
    for (auto& c : m_audioSourceChannels) c->setEnabled(enabled);
}

bool SGAudioManager::isBackgroundMusicPlaying() {
    std::lock_guard<std::recursive_mutex> lock(moduleMutex());
    return m_backgroundMusic->isPlaying();
}

void SGAudioManager::preloadBackgroundMusic(const std::string& file) {
    std::lock_guard<std::recursive_mutex> lock(moduleMutex());
    m_backgroundMusic->load(file);
}

void SGAudioManager::playBackgroundMusic(const std::string& file, bool loop) {
    std::lock_guard<std::recursive_mutex> lock(moduleMutex());
    m_backgroundMusic->load(file);
    // The file and loop count are applied even when the mode or mute suppresses playing.
    m_backgroundMusic->setNumberOfLoops(loop ? -1 : 0);
    if (m_willPlayBackgroundMusic && !m_mute) m_backgroundMusic->play();
}

void SGAudioManager::stopBackgroundMusic() {
    std::lock_guard<std::recursive_mutex> lock(moduleMutex());
    m_backgroundMusic->stop();
}

void SGAudioManager::pauseBackgroundMusic() {
    std::lock_guard<std::recursive_mutex> lock(moduleMutex());
    if (m_backgroundMusic->isPlaying()) m_backgroundMusic->pause();
}

void SGAudioManager::resumeBackgroundMusic() {
    std::lock_guard<std::recursive_mutex> lock(moduleMutex());
    // Only a paused channel resumes; a stopped one is not restarted.
    if (m_willPlayBackgroundMusic && !m_mute && m_backgroundMusic->paused()) m_backgroundMusic->resume();
}

void SGAudioManager::rewindBackgroundMusic() {
    std::lock_guard<std::recursive_mutex> lock(moduleMutex());
    m_backgroundMusic->rewind();
}

void SGAudioManager::setBackgroundMusicCompletionListener(std::function<void()> listener) {
    std::lock_guard<std::recursive_mutex> lock(moduleMutex());
    m_completionListener = std::move(listener);
}

void SGAudioManager::cdAudioSourceDidFinishPlaying(SGLongAudioSource* source) {
    (void)source;
    std::function<void()> listener;
    {
        std::lock_guard<std::recursive_mutex> lock(moduleMutex());
        // The listener is copied under the lock and called without it, so other threads are not
        // held on the module mutex while it runs.
        listener = m_completionListener;
    }
    if (listener) listener();
}

void SGAudioManager::setResignBehavior(int behavior, bool autoHandle) {
    std::lock_guard<std::recursive_mutex> lock(moduleMutex());
    // The observer is added at most once; a later call with autoHandle false does not remove it
    // and only changes the behavior.
    if (!m_isObservingAppEvents && autoHandle) {
        m_isObservingAppEvents = true;
        m_appEventObserver = sg2d::SGApplication::addEventObserver([this](sg2d::SGAppEvent event) {
            switch (event) {
                // Going to the background usually follows a lost focus: it resigns only once, or the second
                // resign would forget which channels were playing.
                case sg2d::SGAppEvent::WillResignActive:
                case sg2d::SGAppEvent::DidEnterBackground:
                    if (!resigned()) applicationWillResignActive();
                    break;
                case sg2d::SGAppEvent::DidBecomeActive:
                case sg2d::SGAppEvent::WillEnterForeground:
                    applicationDidBecomeActive();
                    break;
                case sg2d::SGAppEvent::WillTerminate: applicationWillTerminate(); break;
                default: break;
            }
        });
    }
    // The behavior is stored whether or not the observer was added.
    m_resignBehavior = behavior;
}

int SGAudioManager::resignBehavior() {
    std::lock_guard<std::recursive_mutex> lock(moduleMutex());
    return m_resignBehavior;
}

bool SGAudioManager::isObservingAppEvents() {
    std::lock_guard<std::recursive_mutex> lock(moduleMutex());
    return m_isObservingAppEvents;
}

void SGAudioManager::applicationWillResignActive() {
    std::lock_guard<std::recursive_mutex> lock(moduleMutex());
    m_resigned = true;
    // Every behavior switches the category to ambient, and kAMRBDoNothing leaves the channels
    // alone.
    audioSessionSetCategory(kCategoryAmbient);
    if (m_resignBehavior == kAMRBStop) {
        for (auto& c : m_audioSourceChannels) c->stop();
    } else if (m_resignBehavior == kAMRBStopPlay) {
        for (auto& c : m_audioSourceChannels) {
            if (c->isPlaying()) {
                c->setSystemPaused(true);
                // The position is recorded as 0.0 when the channel has no player.
                c->setSystemPauseLocation(c->audioSourcePlayer() ? c->audioSourcePlayer()->currentTime() : 0.0);
            } else {
                c->setSystemPaused(false);
            }
            // Under kAMRBStopPlay every channel is stopped, and systemPaused records which of them
            // were playing.
            c->stop();
        }
    }
}

void SGAudioManager::applicationDidBecomeActive() {
    std::lock_guard<std::recursive_mutex> lock(moduleMutex());
    if (m_resigned) {
        m_resigned = false;
        // Re-applying the stored mode replaces the ambient category set on resign; this runs only
        // after a resign.
        setMode(m_mode);
    }
    if (m_resignBehavior == kAMRBStopPlay && m_willPlayBackgroundMusic) {
        for (auto& c : m_audioSourceChannels) {
            if (c->systemPaused()) {
                c->resume();
                // The mark is cleared so a second become-active event does not resume the channel
                // again.
                c->setSystemPaused(false);
            }
        }
    }
}

void SGAudioManager::applicationWillTerminate() { stopBackgroundMusic(); }

void SGAudioManager::audioSessionInterrupted() {
    std::lock_guard<std::recursive_mutex> lock(moduleMutex());
    // Repeated interruptions are ignored until a resume clears the flag.
    if (m_interrupted) return;
    m_interrupted = true;
    audioSessionSetActive(false);
    if (alcGetCurrentContext() != nullptr) {
        alcMakeContextCurrent(nullptr);
        // alGetError clears the error state left by detaching the context.
        alGetError();
    }
}

void SGAudioManager::audioSessionResumed() {
    std::lock_guard<std::recursive_mutex> lock(moduleMutex());
    if (!m_interrupted) return;
    m_interrupted = false;
    // There are up to 11 activation attempts with 500 ms between them, which holds the module lock
    // for at most about 5 s; the loop stops at the first success.
    for (int attempt = 0; attempt < 11; ++attempt) {
        if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(500));
        if (audioSessionSetActive(true)) break;
    }
    // The engine's context is reattached only when no context is current and the engine has one.
    if (alcGetCurrentContext() == nullptr && m_soundEngine->openALContext() != nullptr) {
        alcMakeContextCurrent(m_soundEngine->openALContext());
        alGetError();
    }
}

void SGAudioManager::badAlContextHandler() {
    std::lock_guard<std::recursive_mutex> lock(moduleMutex());
    // Recovery happens only during an interruption that left no current context.
    if (m_interrupted && alcGetCurrentContext() == nullptr) audioSessionResumed();
}

bool SGAudioManager::interrupted() {
    std::lock_guard<std::recursive_mutex> lock(moduleMutex());
    return m_interrupted;
}

bool SGAudioManager::resigned() {
    std::lock_guard<std::recursive_mutex> lock(moduleMutex());
    return m_resigned;
}

}  // namespace SGAudio
