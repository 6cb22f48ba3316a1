#pragma once
// The audio module's central object: session policy (recorded only: Linux has no audio session), the effect
// engine and the two long-audio channels, of which channel 0 is the background music.

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "SGLongAudioSource.h"
#include "SGSoundEngine.h"

namespace SGAudio {

// Session categories, recorded as the mode sets them.
inline constexpr const char* kCategoryAmbient = "ambient";
inline constexpr const char* kCategorySoloAmbient = "soloAmbient";
inline constexpr const char* kCategoryPlayback = "playback";
inline constexpr const char* kCategoryPlayAndRecord = "playAndRecord";

enum SGAudioManagerMode : int {
    kModeEffectsOnly = 0,          // ambient, no music of our own
    kModeSoloMusic = 1,            // solo ambient, music
    kModeMusicIfNoOtherAudio = 2,  // the default; also any unknown mode
    kModeAmbientMusic = 3,         // ambient with our music: the facade's mode
    kModePlayback = 4,
    kModePlayAndRecord = 5,
};

enum SGResignBehavior : int { kAMRBDoNothing = 0, kAMRBStopPlay = 1, kAMRBStop = 2 };

class SGAudioManager : public SGLongAudioSourceDelegate, public SGAudioInterruptProtocol {
public:
    // Created on first use: mode 2 unless configure was called first.
    static SGAudioManager* sharedManager();
    // The manager when one exists, without creating it.
    static SGAudioManager* existingManager();
    static int sharedManagerState();
    static void configure(int mode);
    // Creates the manager on a thread of its own; does nothing unless the state is 0.
    static void initAsynchronously(int mode);
    // Joins that thread (tests, and end).
    static void waitForAsynchronousInit();
    static void end();
    // The platform's session activation; tests install one that fails. Null: always succeeds.
    static void setSessionActivator(std::function<bool(bool)> activator);
    // Forgets the class-level state (mode configured, state); only for tests starting afresh.
    static void resetForTesting();

    explicit SGAudioManager(int mode);
    ~SGAudioManager() override;

    void setMode(int mode);
    int mode();
    bool audioSessionSetActive(bool active);
    bool audioSessionSetCategory(const std::string& category);
    std::string audioSessionCategory();
    bool audioSessionActive();
    // Nothing else shares the sound device's session on Linux.
    bool isOtherAudioPlaying() { return false; }
    // No route: no OpenAL device.
    bool isDeviceMuted();

    SGLongAudioSource* audioSourceForChannel(int index);
    SGLongAudioSource* audioSourceLoad(const std::string& file, int index);
    SGLongAudioSource* backgroundMusic() { return m_backgroundMusic; }
    SGSoundEngine* soundEngine() { return m_soundEngine.get(); }
    bool willPlayBackgroundMusic();
    bool mute() override;
    void setMute(bool mute) override;
    bool enabled() override;
    void setEnabled(bool enabled) override;

    bool isBackgroundMusicPlaying();
    void preloadBackgroundMusic(const std::string& file);
    void playBackgroundMusic(const std::string& file, bool loop);
    void stopBackgroundMusic();
    void pauseBackgroundMusic();
    void resumeBackgroundMusic();
    void rewindBackgroundMusic();
    // Called on the UI thread when the background music finished.
    void setBackgroundMusicCompletionListener(std::function<void()> listener);
    void cdAudioSourceDidFinishPlaying(SGLongAudioSource* source) override;

    // With autoHandle, the application's events drive the three life-cycle operations from then on: losing
    // the focus or going to the background resigns, getting either back returns, and the end terminates.
    void setResignBehavior(int behavior, bool autoHandle);
    int resignBehavior();
    bool isObservingAppEvents();
    void applicationWillResignActive();
    void applicationDidBecomeActive();
    void applicationWillTerminate();

    // Linux delivers no interruptions; these stay for callers that detect one themselves.
    void beginInterruption() { audioSessionInterrupted(); }
    void endInterruption() { audioSessionResumed(); }
    void audioSessionInterrupted();
    void audioSessionResumed();
    void badAlContextHandler();
    bool interrupted();
    bool resigned();

private:
    std::unique_ptr<SGSoundEngine> m_soundEngine;
    SGLongAudioSource* m_backgroundMusic = nullptr;
    std::vector<std::unique_ptr<SGLongAudioSource>> m_audioSourceChannels;
    std::string m_audioSessionCategory;
    int m_mode = 0;
    std::function<void()> m_completionListener;
    bool m_willPlayBackgroundMusic = false;
    bool m_mute = false;
    bool m_resigned = false;
    bool m_interrupted = false;
    bool m_audioSessionActive = false;
    bool m_enabled = true;
    bool m_isObservingAppEvents = false;
    int m_appEventObserver = 0;
    int m_resignBehavior = 0;
};

}  // namespace SGAudio
