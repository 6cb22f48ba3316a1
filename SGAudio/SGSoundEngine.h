#pragma once
// Effects over OpenAL: the engine (device, context, buffer table, sources, source groups), caller-held sound
// sources, the path-to-buffer manager, the background buffer loader and bundle path resolution.

#include <AL/al.h>
#include <AL/alc.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "SGAudioCommon.h"

namespace SGAudio {

class SGSoundSource;
class SGSoundEngine;

struct SGBufferLoadRequest {
    SGBufferLoadRequest(int id, std::string path) : soundId(id), filePath(std::move(path)) {}
    int soundId;
    std::string filePath;
};

// Loads a list of files into the engine's buffers, in order, updating the engine's progress; posts
// "kCDN_AsynchLoadComplete" (on the UI thread) when done. The engine runs it on a thread of its own.
class SGAsynchBufferLoader {
public:
    SGAsynchBufferLoader(std::vector<SGBufferLoadRequest> requests, SGSoundEngine* engine)
        : m_loadRequests(std::move(requests)), m_soundEngine(engine) {}
    void main();

private:
    std::vector<SGBufferLoadRequest> m_loadRequests;
    SGSoundEngine* m_soundEngine;
};

// Opens the device every new engine uses. It may add context attributes (pairs) after ALC_FREQUENCY, which
// the engine always passes with the mixer rate. Null when no device can be opened.
using SGDeviceOpener = std::function<ALCdevice*(std::vector<ALCint>& extraAttributes)>;

class SGSoundEngine : public SGAudioInterruptProtocol {
public:
    static constexpr int kMaxSources = 32;
    static constexpr int kInitialBufferTotal = 64;
    static constexpr int kBufferGrowth = 16;

    enum BufferState : int { kBufferEmpty = 0, kBufferLoaded = 1, kBufferFailed = 2 };

    // Class-level mixer rate, passed as the context's ALC_FREQUENCY; 44100 when never set.
    static void setMixerSampleRate(float rate);
    static float mixerSampleRate();
    // Null opener: back to the default device (alcOpenDevice with no name).
    static void setDeviceOpener(SGDeviceOpener opener);

    SGSoundEngine();
    ~SGSoundEngine() override;
    SGSoundEngine(const SGSoundEngine&) = delete;
    SGSoundEngine& operator=(const SGSoundEngine&) = delete;

    std::uint32_t playSound(int soundId, int sourceGroupId, float pitch, float pan, float gain, bool loop);
    // A locked source with the sound attached; null when not functioning, no source is free or attaching fails.
    std::shared_ptr<SGSoundSource> soundSourceForSound(int soundId, int sourceGroupId);

    void stopSound(ALuint sourceName);
    void pauseSound(ALuint sourceName);
    void resumeSound(ALuint sourceName);
    void stopAllSounds();
    void pauseAllSounds();
    void resumeAllSounds();

    void stopSourceGroup(int sourceGroupId);
    void setSourceGroupNonInterruptible(int sourceGroupId, bool nonInterruptible);
    // The argument is the group's blocked flag: true blocks the group and stops its sources.
    void setSourceGroupEnabled(int sourceGroupId, bool blocked);
    bool sourceGroupEnabled(int sourceGroupId);
    // Sizes adding up to more than the usable sources are refused (false, groups unchanged).
    bool defineSourceGroups(const std::vector<int>& sizes);
    int sourceGroupTotal();

    bool loadBuffer(int soundId, const std::string& filePath);
    bool loadBufferFromData(int soundId, const void* data, ALenum format, std::int64_t size, int frequency);
    bool unloadBuffer(int soundId);
    void loadBuffersAsynchronously(std::vector<SGBufferLoadRequest> requests);
    // Waits for the background loads queued so far (the engine's destruction waits too).
    void waitForAsynchronousLoads();
    bool validateBufferId(int soundId);
    float bufferDurationInSeconds(int soundId);
    int bufferSizeInBytes(int soundId);
    int bufferFrequencyInHertz(int soundId);
    int bufferTotal();
    ALuint bufferName(int soundId);

    float masterGain();
    void setMasterGain(float gain);
    bool mute() override;
    void setMute(bool mute) override;
    bool enabled() override;
    void setEnabled(bool enabled) override;

    ALCcontext* openALContext() const { return m_context; }
    ALCdevice* openALDevice() const { return m_device; }
    ALenum lastErrorCode();
    bool functioning() const { return m_functioning; }
    float asynchLoadProgress() const { return m_asynchLoadProgress.load(); }
    void setAsynchLoadProgress(float p) { m_asynchLoadProgress.store(p); }
    bool getGainWorks() const { return m_getGainWorks; }
    int sourceTotal() const { return m_sourceTotal; }
    ALuint sourceName(int sourceIndex);

    // Called (on the playing thread) when a play fails while no OpenAL context is current.
    void setBadContextHandler(std::function<void()> handler);

    // Used by SGSoundSource.
    void lockSource(int sourceIndex, bool lock);
    bool soundSourceAttachToBuffer(SGSoundSource* source, int soundId);
    void soundSourcePreRelease(SGSoundSource* source);
    std::recursive_mutex& mutex() { return m_mutex; }

private:
    friend class SGSoundSource;

private:
    struct BufferRecord {
        ALuint name = 0;
        int state = kBufferEmpty;
        ALenum format = 0;
        int size = 0;
        int frequency = 0;
    };
    struct SourceRecord {
        bool usable = false;
        ALuint name = 0;
        ALuint attachedBuffer = 0;
    };
    struct SourceGroup {
        int startIndex = 0;
        int currentIndex = 0;
        bool blocked = false;
        bool nonInterruptible = false;
        std::vector<int> status;  // source index << 1, bit 0 set while locked
    };

    bool initOpenAL();
    void generateBuffers(int first, int last);
    void generateSources();
    void testGetGain();
    bool setUpSourceGroups(const std::vector<int>& sizes);
    bool resizeBuffers(int newTotal);
    int sourceIndexForSourceGroup(int sourceGroupId);
    bool sourceIsPlaying(ALuint name);
    void reportBadContext();

    std::recursive_mutex m_mutex;  // every buffer, source and group record
    std::vector<BufferRecord> m_buffers;
    SourceRecord m_sources[kMaxSources];
    std::vector<SourceGroup> m_sourceGroups;
    ALCdevice* m_device = nullptr;
    ALCcontext* m_context = nullptr;
    float m_preMuteGain = 1.f;
    bool m_mute = false;
    bool m_enabled = true;
    ALenum m_lastErrorCode = AL_NO_ERROR;
    bool m_functioning = false;
    std::atomic<float> m_asynchLoadProgress{0.f};
    bool m_getGainWorks = false;
    int m_sourceTotal = 0;
    std::function<void()> m_badContextHandler;
    std::set<SGSoundSource*> m_liveSources;
    std::vector<std::thread> m_loaders;
};

// One locked OpenAL source held by a caller. The lock ends when the object goes; an object outliving its engine
// is detached and does nothing.
class SGSoundSource : public SGAudioInterruptProtocol {
public:
    SGSoundSource(ALuint sourceName, int sourceIndex, SGSoundEngine* engine);
    ~SGSoundSource() override;
    SGSoundSource(const SGSoundSource&) = delete;
    SGSoundSource& operator=(const SGSoundSource&) = delete;

    void setPitch(float pitch);
    void setGain(float gain);
    void setPan(float pan);
    void setLooping(bool looping);
    float pitch();
    float gain();
    float pan();
    bool looping();
    bool isPlaying();
    bool play();
    bool stop();
    bool pause();
    bool rewind();
    int soundId() const { return m_soundId; }
    bool setSoundId(int soundId);
    float durationInSeconds();
    bool mute() override { return m_mute; }
    void setMute(bool mute) override;
    bool enabled() override { return m_enabled; }
    void setEnabled(bool enabled) override;
    ALenum lastError() const { return m_lastError; }
    ALuint sourceId() const { return m_sourceId; }
    int sourceIndex() const { return m_sourceIndex; }
    bool attached();

private:
    friend class SGSoundEngine;
    // Runs f with the engine locked, or returns false when the engine has ended.
    template <class F>
    bool withEngine(F&& f);

    ALenum m_lastError = AL_NO_ERROR;
    ALuint m_sourceId = 0;
    int m_sourceIndex = 0;
    SGSoundEngine* m_engine = nullptr;  // not owned; cleared when the engine ends
    int m_soundId = -1;
    float m_preMuteGain = 1.f;
    bool m_enabled = true;
    bool m_mute = false;
};

// File paths to sound ids; each file is loaded once.
class SGBufferManager {
public:
    explicit SGBufferManager(SGSoundEngine* engine);
    // The path's sound id; loads it when create is true and it is new; -1 when unknown or the load failed.
    int bufferForFile(const std::string& path, bool create);
    void releaseBufferForFile(const std::string& path);

private:
    std::mutex m_mutex;
    std::unordered_map<std::string, int> m_loadedBuffers;
    std::vector<int> m_freedBuffers;
    SGSoundEngine* m_soundEngine;
    int m_nextBufferId = 0;
};

// The output rate of the current context's mixer (its ALC_FREQUENCY): the device is reset in place to the
// rate, keeping its other attributes, through the library's device-reset extension; nothing without a
// current context or without the extension. New engines open their contexts at the class-level rate.
void cdSetMixerOutputRate(float rate);
// Fills an OpenAL buffer from PCM the caller keeps: the library's static-buffer call when it has one, else
// an ordinary fill (OpenAL keeps its own copy). Nothing for a null or empty block.
void cdBufferDataStatic(ALuint buffer, ALenum format, const void* data, ALsizei size, ALsizei frequency);

class SGUtilities {
public:
    // Absolute paths unchanged; otherwise the file in the bundle folder when it exists there, else unchanged.
    static std::string fullPathFromRelativePath(const std::string& path);
};

}  // namespace SGAudio
