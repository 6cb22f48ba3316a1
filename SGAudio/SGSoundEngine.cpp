/*
 * Runs one OpenAL device and context for short effects: a table of buffers indexed by sound id, a
 * pool of up to kMaxSources sources split into source groups, and playback that picks a source
 * round-robin within a group. Each group entry packs a source index shifted left by one with a low
 * bit that marks the source as held by an SGSoundSource, and held sources are skipped.
 * SGSoundSource handles reach the engine through liveSourcesMutex, always taken before the
 * engine's recursive m_mutex, and the engine's destructor detaches them. SGBufferManager maps file
 * paths to sound ids, and background loader threads decode and load buffers, then post a
 * notification.
 */
#include "SGSoundEngine.h"

#include <AL/alext.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>

#include "SGAudioReaders.h"
#include "SGFileUtils.h"

namespace SGAudio {
namespace {

// These guard the mixer rate and device opener shared by every engine; initOpenAL copies both
// under this lock.
std::mutex g_classMutex;
bool g_mixerRateSet = false;
float g_mixerRate = 44100.f;
SGDeviceOpener g_deviceOpener;

// Guards SGSoundSource::m_engine and the engines' live-source sets; taken before any engine lock.
std::mutex& liveSourcesMutex() {
    static std::mutex mutex;
    return mutex;
}

}  // namespace

// Reopens the current context's device at a new output rate through the alcResetDeviceSOFT
// extension, looked up once. Does nothing without that extension or a current context, or when the
// rate is not finite or falls outside 1 to 384000 Hz.
void cdSetMixerOutputRate(float rate) {
    static const auto reset =
        reinterpret_cast<LPALCRESETDEVICESOFT>(alcGetProcAddress(nullptr, "alcResetDeviceSOFT"));
    if (reset == nullptr || !std::isfinite(rate) || rate < 1.f || rate > 384000.f) return;
    ALCcontext* context = alcGetCurrentContext();
    ALCdevice* device = context != nullptr ? alcGetContextsDevice(context) : nullptr;
    if (device == nullptr) return;
    // The device's present attributes, with the frequency replaced (or added).
    ALCint count = 0;
    alcGetIntegerv(device, ALC_ATTRIBUTES_SIZE, 1, &count);
    // At least one element, so data() is valid even when the device reports no attributes.
    std::vector<ALCint> attributes(static_cast<std::size_t>(std::max(count, 1)), 0);
    if (count > 0) alcGetIntegerv(device, ALC_ALL_ATTRIBUTES, count, attributes.data());
    std::vector<ALCint> wanted{ALC_FREQUENCY, static_cast<ALCint>(std::lround(rate))};
    // Attributes are key/value pairs ended by a 0 key: {FREQUENCY 48000, MONO_SOURCES 255, 0}
    // asked at 44100 becomes {FREQUENCY 44100, MONO_SOURCES 255, 0}.
    for (std::size_t i = 0; i + 1 < attributes.size() && attributes[i] != 0; i += 2) {
        if (attributes[i] != ALC_FREQUENCY) wanted.insert(wanted.end(), {attributes[i], attributes[i + 1]});
    }
    wanted.push_back(0);
    reset(device, wanted.data());
}

// Uses the driver's alBufferDataStatic when it exports one and copies with alBufferData otherwise;
// null data or a size of 0 or less does nothing.
void cdBufferDataStatic(ALuint buffer, ALenum format, const void* data, ALsizei size, ALsizei frequency) {
    using StaticFill = void(AL_APIENTRY*)(ALint, ALenum, ALvoid*, ALsizei, ALsizei);
    static const auto fillStatic = reinterpret_cast<StaticFill>(alGetProcAddress("alBufferDataStatic"));
    if (data == nullptr || size <= 0) return;
    if (fillStatic != nullptr) {
        fillStatic(static_cast<ALint>(buffer), format, const_cast<void*>(data), size, frequency);
    } else {
        alBufferData(buffer, format, data, size, frequency);
    }
}

// Read by initOpenAL, so it applies to engines created afterwards; a running device changes rate
// only through cdSetMixerOutputRate.
void SGSoundEngine::setMixerSampleRate(float rate) {
    std::lock_guard<std::mutex> lock(g_classMutex);
    g_mixerRateSet = true;
    g_mixerRate = rate;
}

float SGSoundEngine::mixerSampleRate() {
    std::lock_guard<std::mutex> lock(g_classMutex);
    return g_mixerRateSet ? g_mixerRate : 44100.f;
}

void SGSoundEngine::setDeviceOpener(SGDeviceOpener opener) {
    std::lock_guard<std::mutex> lock(g_classMutex);
    g_deviceOpener = std::move(opener);
}

// m_buffers is sized before initOpenAL, which generates a name for every slot. On failure the
// engine stays non-functioning and play, load and source calls return early; with a context, all
// usable sources start out as one group.
SGSoundEngine::SGSoundEngine() {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_buffers.resize(kInitialBufferTotal);
    if (!initOpenAL()) {
        m_functioning = false;
        return;
    }
    setUpSourceGroups({m_sourceTotal});
    m_functioning = true;
    m_preMuteGain = masterGain();
    m_mute = false;
    m_enabled = true;
    // Records whether reading back a source's gain returns the value that was set.
    testGetGain();
}

// Loader threads are joined before anything is freed, since they call back into loadBuffer.
SGSoundEngine::~SGSoundEngine() {
    for (auto& t : m_loaders)
        if (t.joinable()) t.join();
    {
        // Sources still held by callers must not reach back into a freed engine.
        std::lock_guard<std::mutex> live(liveSourcesMutex());
        for (SGSoundSource* s : m_liveSources) s->m_engine = nullptr;
        m_liveSources.clear();
    }
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (m_context != nullptr) {
        // Our context is made current so the deletes reach its objects.
        ALCcontext* previous = alcGetCurrentContext();
        alcMakeContextCurrent(m_context);
        stopAllSounds();
        m_sourceGroups.clear();
        for (auto& s : m_sources) {
            if (!s.usable) continue;
            alSourcei(s.name, AL_BUFFER, 0);
            alDeleteSources(1, &s.name);
            m_lastErrorCode = alGetError();
        }
        for (auto& b : m_buffers) {
            if (b.name != 0) alDeleteBuffers(1, &b.name);
        }
        alGetError();
        // Only our own context goes; another engine's context, if current, stays current.
        alcMakeContextCurrent(previous == m_context ? nullptr : previous);
        alcDestroyContext(m_context);
        m_context = nullptr;
    }
    if (m_device != nullptr) alcCloseDevice(m_device);
    m_device = nullptr;
}

// Copies the shared rate and opener under the class lock, fixing the rate at 44100 if none was
// set. The opener may add context attributes in extra, which go after ALC_FREQUENCY and before the
// 0 terminator.
bool SGSoundEngine::initOpenAL() {
    m_context = nullptr;
    float rate = 0.f;
    SGDeviceOpener opener;
    {
        std::lock_guard<std::mutex> lock(g_classMutex);
        if (!g_mixerRateSet) {
            g_mixerRate = 44100.f;
            g_mixerRateSet = true;
        }
        rate = g_mixerRate;
        opener = g_deviceOpener;
    }
    std::vector<ALCint> extra;
    m_device = opener ? opener(extra) : alcOpenDevice(nullptr);
    if (m_device == nullptr) return false;
    std::vector<ALCint> attributes{ALC_FREQUENCY, static_cast<ALCint>(std::lround(rate))};
    attributes.insert(attributes.end(), extra.begin(), extra.end());
    attributes.push_back(0);
    m_context = alcCreateContext(m_device, attributes.data());
    if (m_context == nullptr) {
        // Without a context there are no sources: the engine does not count as functioning.
        alcCloseDevice(m_device);
        m_device = nullptr;
        return false;
    }
    alcMakeContextCurrent(m_context);
    generateBuffers(0, static_cast<int>(m_buffers.size()) - 1);
    generateSources();
    alGetError();
    return true;
}

// The range is inclusive; each slot is reset and given a fresh name, and marked failed when
// generation errors.
void SGSoundEngine::generateBuffers(int first, int last) {
    for (int i = first; i <= last; ++i) {
        BufferRecord& b = m_buffers[i];
        b = BufferRecord{};
        alGenBuffers(1, &b.name);
        b.state = alGetError() != AL_NO_ERROR ? kBufferFailed : kBufferEmpty;
    }
}

// Stops at the first source that fails, so the usable sources are exactly indices 0 to
// m_sourceTotal-1 and the rest are marked unusable.
void SGSoundEngine::generateSources() {
    m_sourceTotal = 0;
    alGetError();
    for (int i = 0; i < kMaxSources; ++i) {
        SourceRecord& s = m_sources[i];
        alGenSources(1, &s.name);
        if (alGetError() != AL_NO_ERROR) {
            s.usable = false;
            break;
        }
        alSourcei(s.name, AL_BUFFER, 0);
        if (alGetError() != AL_NO_ERROR) break;
        s.usable = true;
        s.attachedBuffer = 0;
        ++m_sourceTotal;
    }
    for (int i = m_sourceTotal; i < kMaxSources; ++i) m_sources[i].usable = false;
}

// Writes 0, then 0.7, and reads back; only an exact 0.7f counts as working. With no sources there
// is nothing to test.
void SGSoundEngine::testGetGain() {
    if (m_sourceTotal == 0) {
        m_getGainWorks = false;
        return;
    }
    ALuint name = m_sources[0].name;
    alSourcef(name, AL_GAIN, 0.f);
    alSourcef(name, AL_GAIN, 0.7f);
    ALfloat value = 0.f;
    alGetSourcef(name, AL_GAIN, &value);
    m_getGainWorks = value == 0.7f;
}

// Hands out source indices in order across the groups, each entry being index << 1 with the lock
// bit clear: sizes {4,2} give group 0 entries 0,2,4,6 and group 1 entries 8,10. A negative size or
// a total above m_sourceTotal is refused and the current groups are kept.
bool SGSoundEngine::setUpSourceGroups(const std::vector<int>& sizes) {
    long sum = 0;
    for (int n : sizes) {
        if (n < 0) return false;
        sum += n;
    }
    if (sum > m_sourceTotal) return false;
    std::vector<SourceGroup> groups(sizes.size());
    int next = 0;
    for (std::size_t g = 0; g < sizes.size(); ++g) {
        for (int k = 0; k < sizes[g]; ++k) groups[g].status.push_back((next++) << 1);
    }
    m_sourceGroups = std::move(groups);
    return true;
}

// Validates before stopAllSounds, so a refused request leaves playing sounds alone; a valid one
// stops everything because sources may change groups.
bool SGSoundEngine::defineSourceGroups(const std::vector<int>& sizes) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    long sum = 0;
    for (int n : sizes) sum += std::max(n, 0);
    for (int n : sizes)
        if (n < 0) return false;
    if (sum > m_sourceTotal) return false;
    stopAllSounds();
    return setUpSourceGroups(sizes);
}

int SGSoundEngine::sourceGroupTotal() {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return static_cast<int>(m_sourceGroups.size());
}

bool SGSoundEngine::sourceIsPlaying(ALuint name) {
    ALint state = 0;
    alGetSourcei(name, AL_SOURCE_STATE, &state);
    return state == AL_PLAYING;
}

// The caller holds m_mutex. Scans the group once from startIndex for an entry without the lock
// bit; a non-interruptible group also skips sources still playing. Example: three entries, start
// 1, entry 1 locked: entry 2 is chosen and the start moves to 0. A full circle with no match gives
// kSoundIdNoSource.
int SGSoundEngine::sourceIndexForSourceGroup(int sourceGroupId) {
    if (sourceGroupId < 0 || sourceGroupId >= static_cast<int>(m_sourceGroups.size()))
        return static_cast<int>(kSoundIdNoSource);
    SourceGroup& g = m_sourceGroups[sourceGroupId];
    const int total = static_cast<int>(g.status.size());
    if (total == 0) return static_cast<int>(kSoundIdNoSource);
    // Wrap first: after the last source was taken the start equals the total.
    if (g.startIndex >= total || g.startIndex < 0) g.startIndex = 0;
    int cursor = g.startIndex;
    do {
        const int entry = g.status[cursor];
        if ((entry & 1) == 0) {
            const int index = entry >> 1;
            if (!g.nonInterruptible || !sourceIsPlaying(m_sources[index].name)) {
                g.startIndex = cursor + 1 >= total ? 0 : cursor + 1;
                g.currentIndex = cursor;
                return index;
            }
        }
        cursor = cursor + 1 >= total ? 0 : cursor + 1;
    } while (cursor != g.startIndex);
    return static_cast<int>(kSoundIdNoSource);
}

// Acts only when no context is current; the handler is copied under the lock and called after it
// is released.
void SGSoundEngine::reportBadContext() {
    if (alcGetCurrentContext() != nullptr) return;
    std::function<void()> handler;
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        handler = m_badContextHandler;
    }
    if (handler) handler();
    postNotificationOnUiThread(kNotificationBadAlContext);
}

void SGSoundEngine::setBadContextHandler(std::function<void()> handler) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_badContextHandler = std::move(handler);
}

// The OpenAL source name is returned as the play id. Nothing-played covers a disabled or
// non-functioning engine, an invalid or unloaded sound and a blocked group; no-source covers an
// unknown group, no free source or a failed play.
std::uint32_t SGSoundEngine::playSound(int soundId, int sourceGroupId, float pitch, float pan, float gain, bool loop) {
    std::unique_lock<std::recursive_mutex> lock(m_mutex);
    if (!m_enabled || !m_functioning) return kSoundIdNothingPlayed;
    if (soundId < 0 || soundId >= static_cast<int>(m_buffers.size()) || m_buffers[soundId].state != kBufferLoaded)
        return kSoundIdNothingPlayed;
    if (sourceGroupId < 0 || sourceGroupId >= static_cast<int>(m_sourceGroups.size())) return kSoundIdNoSource;
    if (m_sourceGroups[sourceGroupId].blocked) return kSoundIdNothingPlayed;
    const int index = sourceIndexForSourceGroup(sourceGroupId);
    if (index == static_cast<int>(kSoundIdNoSource)) return kSoundIdNoSource;
    SourceRecord& s = m_sources[index];
    const ALuint buffer = m_buffers[soundId].name;
    alGetError();
    // Stopped before rebinding, because OpenAL refuses to change AL_BUFFER on a playing source.
    if (sourceIsPlaying(s.name)) alSourceStop(s.name);
    alSourcei(s.name, AL_BUFFER, static_cast<ALint>(buffer));
    alSourcef(s.name, AL_PITCH, pitch);
    alSourcei(s.name, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
    alSourcef(s.name, AL_GAIN, gain);
    // Pan is the x position; y and z stay 0.
    alSource3f(s.name, AL_POSITION, pan, 0.f, 0.f);
    alGetError();
    alSourcePlay(s.name);
    m_lastErrorCode = alGetError();
    if (m_lastErrorCode == AL_NO_ERROR) {
        // Recorded so unloadBuffer can find and detach sources still bound to this buffer.
        s.attachedBuffer = buffer;
        return s.name;
    }
    // The handler takes the module lock: call it with the engine unlocked.
    lock.unlock();
    reportBadContext();
    return kSoundIdNoSource;
}

// The source is locked out of its group before attaching. If attaching fails, the lock and the
// live-set entry are undone and null is returned. A new handle gets pitch 1, the centre position,
// gain 1 and no looping.
std::shared_ptr<SGSoundSource> SGSoundEngine::soundSourceForSound(int soundId, int sourceGroupId) {
    std::lock_guard<std::mutex> live(liveSourcesMutex());
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!m_functioning) return nullptr;
    const int index = sourceIndexForSourceGroup(sourceGroupId);
    if (index == static_cast<int>(kSoundIdNoSource)) return nullptr;
    auto source = std::make_shared<SGSoundSource>(m_sources[index].name, index, this);
    lockSource(index, true);
    m_liveSources.insert(source.get());
    if (!soundSourceAttachToBuffer(source.get(), soundId)) {
        lockSource(index, false);
        m_liveSources.erase(source.get());
        source->m_engine = nullptr;
        return nullptr;
    }
    alSourcef(source->m_sourceId, AL_PITCH, 1.f);
    alSource3f(source->m_sourceId, AL_POSITION, 0.f, 0.f, 0.f);
    alSourcef(source->m_sourceId, AL_GAIN, 1.f);
    alSourcei(source->m_sourceId, AL_LOOPING, AL_FALSE);
    source->m_preMuteGain = 1.f;
    alGetError();
    return source;
}

void SGSoundEngine::stopSound(ALuint sourceName) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!m_functioning) return;
    alSourceStop(sourceName);
    alGetError();
}

void SGSoundEngine::pauseSound(ALuint sourceName) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!m_functioning) return;
    if (sourceIsPlaying(sourceName)) alSourcePause(sourceName);
    alGetError();
}

void SGSoundEngine::resumeSound(ALuint sourceName) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!m_functioning) return;
    ALint state = 0;
    alGetSourcei(sourceName, AL_SOURCE_STATE, &state);
    if (state == AL_PAUSED) alSourcePlay(sourceName);
    alGetError();
}

void SGSoundEngine::stopAllSounds() {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    for (auto& s : m_sources)
        if (s.usable) alSourceStop(s.name);
    alGetError();
}

// pauseSound takes m_mutex again, which the recursive mutex allows; only playing sources get
// paused.
void SGSoundEngine::pauseAllSounds() {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    for (auto& s : m_sources)
        if (s.usable) pauseSound(s.name);
}

// Only sources in the paused state resume; stopped ones stay stopped.
void SGSoundEngine::resumeAllSounds() {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    for (auto& s : m_sources)
        if (s.usable) resumeSound(s.name);
}

// Stops every source in the group, locked ones included.
void SGSoundEngine::stopSourceGroup(int sourceGroupId) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!m_functioning || sourceGroupId < 0 || sourceGroupId >= static_cast<int>(m_sourceGroups.size())) return;
    for (int entry : m_sourceGroups[sourceGroupId].status) alSourceStop(m_sources[entry >> 1].name);
    alGetError();
}

void SGSoundEngine::setSourceGroupNonInterruptible(int sourceGroupId, bool nonInterruptible) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (sourceGroupId < 0 || sourceGroupId >= static_cast<int>(m_sourceGroups.size())) return;
    m_sourceGroups[sourceGroupId].nonInterruptible = nonInterruptible;
}

// Stores the flag as given; true also stops the group now, and playSound refuses a group while it
// is set.
void SGSoundEngine::setSourceGroupEnabled(int sourceGroupId, bool blocked) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (sourceGroupId < 0 || sourceGroupId >= static_cast<int>(m_sourceGroups.size())) return;
    m_sourceGroups[sourceGroupId].blocked = blocked;
    if (blocked) stopSourceGroup(sourceGroupId);
}

bool SGSoundEngine::sourceGroupEnabled(int sourceGroupId) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (sourceGroupId < 0 || sourceGroupId >= static_cast<int>(m_sourceGroups.size())) return false;
    return m_sourceGroups[sourceGroupId].blocked;
}

// An empty resolved path fails without touching the slot. A failed decode still goes through
// loadBufferFromData with null data, so the table grows if needed and the slot is marked failed.
bool SGSoundEngine::loadBuffer(int soundId, const std::string& filePath) {
    const std::string full = SGUtilities::fullPathFromRelativePath(filePath);
    if (full.empty()) return false;
    // Decoding runs outside the lock so that plays are not held up by a background load.
    std::optional<PcmData> pcm = cdLoadAudioFileData(full);
    if (!pcm) return loadBufferFromData(soundId, nullptr, 0, 0, 0);
    return loadBufferFromData(soundId, pcm->bytes.data(), pcm->format, static_cast<std::int64_t>(pcm->bytes.size()),
                              pcm->frequency);
}

// The caller holds m_mutex. Only the new slots get names; a failed allocation leaves the table as
// it was.
bool SGSoundEngine::resizeBuffers(int newTotal) {
    const int old = static_cast<int>(m_buffers.size());
    try {
        m_buffers.resize(newTotal);
    } catch (const std::bad_alloc&) {
        return false;
    }
    generateBuffers(old, newTotal - 1);
    return true;
}

// An id beyond the table grows it in whole steps of kBufferGrowth: with 10 slots and a step of 8,
// id 12 needs 3 more, rounded up to 8, giving 18. Null data, a negative size or one above
// kMaxEffectBytes marks the slot failed. An occupied slot is unloaded first, which also gives it a
// new name.
bool SGSoundEngine::loadBufferFromData(int soundId, const void* data, ALenum format, std::int64_t size,
                                       int frequency) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (soundId < 0 || !m_functioning) return false;
    if (soundId >= static_cast<int>(m_buffers.size())) {
        const int total = static_cast<int>(m_buffers.size());
        const int needed = soundId + 1 - total;
        const int grow = (needed + kBufferGrowth - 1) / kBufferGrowth * kBufferGrowth;
        if (!resizeBuffers(total + grow)) return false;
    }
    // Taken after any resize, because growing the vector moves its elements.
    BufferRecord& b = m_buffers[soundId];
    if (data == nullptr || size < 0 || size > kMaxEffectBytes) {
        b.state = kBufferFailed;
        return false;
    }
    if (b.state != kBufferEmpty && !unloadBuffer(soundId)) return false;
    alGetError();
    alBufferData(b.name, format, data, static_cast<ALsizei>(size), frequency);
    m_lastErrorCode = alGetError();
    if (m_lastErrorCode != AL_NO_ERROR) {
        b.state = kBufferFailed;
        return false;
    }
    b.format = format;
    b.size = static_cast<int>(size);
    b.frequency = frequency;
    b.state = kBufferLoaded;
    return true;
}

// Each usable source bound to the buffer is stopped and detached first, since OpenAL will not
// delete a buffer still attached to a source. The slot then gets a new name, so the sound id stays
// usable for a later load.
bool SGSoundEngine::unloadBuffer(int soundId) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (soundId < 0 || soundId >= static_cast<int>(m_buffers.size()) || !m_functioning) return false;
    BufferRecord& b = m_buffers[soundId];
    for (auto& s : m_sources) {
        if (!s.usable || s.attachedBuffer != b.name) continue;
        alSourceStop(s.name);
        m_lastErrorCode = alGetError();
        alSourcei(s.name, AL_BUFFER, 0);
        if (alGetError() == AL_NO_ERROR) s.attachedBuffer = 0;
    }
    alDeleteBuffers(1, &b.name);
    if (alGetError() != AL_NO_ERROR) {
        b.state = kBufferFailed;
        return false;
    }
    b.name = 0;
    alGenBuffers(1, &b.name);
    if (alGetError() != AL_NO_ERROR) {
        b.state = kBufferFailed;
        return false;
    }
    b.state = kBufferEmpty;
    b.format = 0;
    b.size = 0;
    b.frequency = 0;
    return true;
}

// Each call starts a new thread and resets progress to 0; the shared_ptr keeps the loader alive
// for the thread's lifetime. waitForAsynchronousLoads or the destructor joins the threads.
void SGSoundEngine::loadBuffersAsynchronously(std::vector<SGBufferLoadRequest> requests) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_asynchLoadProgress.store(0.f);
    auto loader = std::make_shared<SGAsynchBufferLoader>(std::move(requests), this);
    m_loaders.emplace_back([loader] { loader->main(); });
}

// Progress rises by 1/n per request whether or not that load succeeds, then is set to exactly 1 to
// absorb rounding: 3 requests add about 0.333 each.
void SGAsynchBufferLoader::main() {
    m_soundEngine->setAsynchLoadProgress(0.f);
    const float step = m_loadRequests.empty() ? 0.f : 1.f / static_cast<float>(m_loadRequests.size());
    for (const auto& r : m_loadRequests) {
        m_soundEngine->loadBuffer(r.soundId, r.filePath);
        m_soundEngine->setAsynchLoadProgress(m_soundEngine->asynchLoadProgress() + step);
    }
    m_soundEngine->setAsynchLoadProgress(1.f);
    postNotificationOnUiThread(kNotificationAsynchLoadComplete);
}

// The threads are moved out under the lock and joined after it is released, because each loader
// needs m_mutex inside loadBufferFromData and could not finish while it was held here.
void SGSoundEngine::waitForAsynchronousLoads() {
    std::vector<std::thread> loaders;
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        loaders.swap(m_loaders);
    }
    for (auto& t : loaders)
        if (t.joinable()) t.join();
}

bool SGSoundEngine::validateBufferId(int soundId) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return soundId >= 0 && soundId < static_cast<int>(m_buffers.size()) && m_buffers[soundId].state == kBufferLoaded;
}

// The factor is 1 over bytes per frame: 176400 bytes of STEREO16 at 44100 Hz give 0.25 × 176400 /
// 44100 = 1 s. An unknown format gives 0 and an invalid id gives -1.
float SGSoundEngine::bufferDurationInSeconds(int soundId) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!validateBufferId(soundId)) return -1.f;
    const BufferRecord& b = m_buffers[soundId];
    float factor = 0.f;
    switch (b.format) {
        case AL_FORMAT_MONO8: factor = 1.f; break;
        case AL_FORMAT_MONO16: factor = 0.5f; break;
        case AL_FORMAT_STEREO8: factor = 0.5f; break;
        case AL_FORMAT_STEREO16: factor = 0.25f; break;
        default: factor = 0.f; break;
    }
    return factor * static_cast<float>(b.size) / static_cast<float>(b.frequency);
}

int SGSoundEngine::bufferSizeInBytes(int soundId) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return validateBufferId(soundId) ? m_buffers[soundId].size : -1;
}

int SGSoundEngine::bufferFrequencyInHertz(int soundId) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return validateBufferId(soundId) ? m_buffers[soundId].frequency : -1;
}

int SGSoundEngine::bufferTotal() {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return static_cast<int>(m_buffers.size());
}

ALuint SGSoundEngine::bufferName(int soundId) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return soundId >= 0 && soundId < static_cast<int>(m_buffers.size()) ? m_buffers[soundId].name : 0;
}

// Takes no lock and makes no usable check; an index outside the pool gives 0.
ALuint SGSoundEngine::sourceName(int sourceIndex) {
    return sourceIndex >= 0 && sourceIndex < kMaxSources ? m_sources[sourceIndex].name : 0;
}

// While muted the listener gain is 0, so the stored pre-mute gain is reported instead.
float SGSoundEngine::masterGain() {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (m_mute) return m_preMuteGain;
    ALfloat gain = 0.f;
    alGetListenerf(AL_GAIN, &gain);
    return gain;
}

// While muted, the new gain is only stored, to be applied on unmute.
void SGSoundEngine::setMasterGain(float gain) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (m_mute) {
        m_preMuteGain = gain;
    } else {
        alListenerf(AL_GAIN, gain);
        alGetError();
    }
}

bool SGSoundEngine::mute() {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_mute;
}

void SGSoundEngine::setMute(bool mute) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (mute == m_mute) return;
    if (mute) {
        // Read before m_mute is set, so masterGain still queries the listener instead of returning
        // the stored value.
        m_preMuteGain = masterGain();
        m_mute = true;
        alListenerf(AL_GAIN, 0.f);
    } else {
        m_mute = false;
        alListenerf(AL_GAIN, m_preMuteGain);
    }
    alGetError();
}

bool SGSoundEngine::enabled() {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_enabled;
}

// Disabling stops every source, and playSound refuses while disabled.
void SGSoundEngine::setEnabled(bool enabled) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (enabled == m_enabled) return;
    m_enabled = enabled;
    if (!enabled) stopAllSounds();
}

ALenum SGSoundEngine::lastErrorCode() {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_lastErrorCode;
}

// Sets or clears the low bit of the first entry whose index matches, so locking entry 6 (index 3)
// makes it 7; an index in no group changes nothing.
void SGSoundEngine::lockSource(int sourceIndex, bool lock) {
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    for (auto& g : m_sourceGroups) {
        for (int& entry : g.status) {
            if ((entry >> 1) == sourceIndex) {
                entry = lock ? (entry | 1) : (entry & ~1);
                return;
            }
        }
    }
}

// Checks only the id range, not whether the buffer is loaded; on success both the pool record and
// the handle remember the binding.
bool SGSoundEngine::soundSourceAttachToBuffer(SGSoundSource* source, int soundId) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (soundId < 0 || soundId >= static_cast<int>(m_buffers.size())) return false;
    const ALuint name = source->m_sourceId;
    if (sourceIsPlaying(name)) alSourceStop(name);
    alGetError();
    alSourcei(name, AL_BUFFER, static_cast<ALint>(m_buffers[soundId].name));
    ALenum error = alGetError();
    if (error != AL_NO_ERROR) return false;
    m_sources[source->m_sourceIndex].attachedBuffer = m_buffers[soundId].name;
    source->m_soundId = soundId;
    return true;
}

// Clears the lock bit so the group can hand the source out again.
void SGSoundEngine::soundSourcePreRelease(SGSoundSource* source) {
    lockSource(source->m_sourceIndex, false);
}

// ---- SGSoundSource ----

SGSoundSource::SGSoundSource(ALuint sourceName, int sourceIndex, SGSoundEngine* engine)
    : m_sourceId(sourceName), m_sourceIndex(sourceIndex), m_engine(engine) {
    // Starts from the source's current gain, so unmuting before any setGain restores that gain.
    ALfloat gain = 1.f;
    alGetSourcef(sourceName, AL_GAIN, &gain);
    alGetError();
    m_preMuteGain = gain;
}

// Under liveSourcesMutex, so this cannot race the engine's destructor; a handle the engine has
// already detached has nothing to release.
SGSoundSource::~SGSoundSource() {
    std::lock_guard<std::mutex> live(liveSourcesMutex());
    if (m_engine == nullptr) return;
    m_engine->soundSourcePreRelease(this);
    m_engine->m_liveSources.erase(this);
    m_engine = nullptr;
}

// Runs f under liveSourcesMutex and then the engine lock, the same order soundSourceForSound uses;
// once the engine is gone f is skipped and getters return their initial values.
template <class F>
bool SGSoundSource::withEngine(F&& f) {
    std::lock_guard<std::mutex> live(liveSourcesMutex());
    if (m_engine == nullptr) return false;
    std::lock_guard<std::recursive_mutex> lock(m_engine->mutex());
    f();
    return true;
}

bool SGSoundSource::attached() {
    std::lock_guard<std::mutex> live(liveSourcesMutex());
    return m_engine != nullptr;
}

void SGSoundSource::setPitch(float pitch) {
    withEngine([&] {
        alSourcef(m_sourceId, AL_PITCH, pitch);
        m_lastError = alGetError();
    });
}

void SGSoundSource::setLooping(bool looping) {
    withEngine([&] {
        alSourcei(m_sourceId, AL_LOOPING, looping ? AL_TRUE : AL_FALSE);
        m_lastError = alGetError();
    });
}

// While muted, the gain is stored for unmute instead of reaching the source.
void SGSoundSource::setGain(float gain) {
    withEngine([&] {
        if (m_mute) {
            m_preMuteGain = gain;
        } else {
            alSourcef(m_sourceId, AL_GAIN, gain);
            m_lastError = alGetError();
        }
    });
}

void SGSoundSource::setPan(float pan) {
    withEngine([&] {
        alSource3f(m_sourceId, AL_POSITION, pan, 0.f, 0.f);
        m_lastError = alGetError();
    });
}

float SGSoundSource::pitch() {
    ALfloat v = 0.f;
    withEngine([&] { alGetSourcef(m_sourceId, AL_PITCH, &v); });
    return v;
}

float SGSoundSource::gain() {
    ALfloat v = 0.f;
    withEngine([&] {
        if (m_mute)
            v = m_preMuteGain;
        else
            alGetSourcef(m_sourceId, AL_GAIN, &v);
    });
    return v;
}

float SGSoundSource::pan() {
    ALfloat x = 0.f, y = 0.f, z = 0.f;
    withEngine([&] { alGetSource3f(m_sourceId, AL_POSITION, &x, &y, &z); });
    return x;
}

bool SGSoundSource::looping() {
    ALint v = AL_FALSE;
    withEngine([&] { alGetSourcei(m_sourceId, AL_LOOPING, &v); });
    return v == AL_TRUE;
}

bool SGSoundSource::isPlaying() {
    ALint state = 0;
    withEngine([&] { alGetSourcei(m_sourceId, AL_SOURCE_STATE, &state); });
    return state == AL_PLAYING;
}

// A disabled handle refuses to play; the bad-context notice is posted after withEngine has
// released its locks.
bool SGSoundSource::play() {
    if (!m_enabled) return false;
    bool ok = false;
    bool badContext = false;
    withEngine([&] {
        alGetError();
        alSourcePlay(m_sourceId);
        m_lastError = alGetError();
        ok = m_lastError == AL_NO_ERROR;
        badContext = !ok && alcGetCurrentContext() == nullptr;
    });
    if (badContext) postNotificationOnUiThread(kNotificationBadAlContext);
    return ok;
}

bool SGSoundSource::stop() {
    bool ok = false;
    withEngine([&] {
        alSourceStop(m_sourceId);
        m_lastError = alGetError();
        ok = m_lastError == AL_NO_ERROR;
    });
    return ok;
}

bool SGSoundSource::pause() {
    bool ok = false;
    withEngine([&] {
        alSourcePause(m_sourceId);
        m_lastError = alGetError();
        ok = m_lastError == AL_NO_ERROR;
    });
    return ok;
}

bool SGSoundSource::rewind() {
    bool ok = false;
    withEngine([&] {
        alSourceRewind(m_sourceId);
        m_lastError = alGetError();
        ok = m_lastError == AL_NO_ERROR;
    });
    return ok;
}

bool SGSoundSource::setSoundId(int soundId) {
    bool ok = false;
    withEngine([&] { ok = m_engine->soundSourceAttachToBuffer(this, soundId); });
    return ok;
}

float SGSoundSource::durationInSeconds() {
    float d = -1.f;
    withEngine([&] { d = m_engine->bufferDurationInSeconds(m_soundId); });
    return d;
}

// Muting saves the live gain and sets 0; unmuting restores the saved gain. A repeat of the current
// state is ignored.
void SGSoundSource::setMute(bool mute) {
    withEngine([&] {
        if (mute == m_mute) return;
        if (mute) {
            ALfloat g = 0.f;
            alGetSourcef(m_sourceId, AL_GAIN, &g);
            m_preMuteGain = g;
            alSourcef(m_sourceId, AL_GAIN, 0.f);
            m_mute = true;
        } else {
            m_mute = false;
            alSourcef(m_sourceId, AL_GAIN, m_preMuteGain);
        }
        m_lastError = alGetError();
    });
}

// A flag on the handle only; disabling also stops the source.
void SGSoundSource::setEnabled(bool enabled) {
    if (enabled == m_enabled) return;
    m_enabled = enabled;
    if (!enabled) stop();
}

// ---- SGBufferManager ----

SGBufferManager::SGBufferManager(SGSoundEngine* engine) : m_soundEngine(engine) { m_loadedBuffers.reserve(64); }

// A path already loaded returns its id even when create is false. A new path takes the most
// recently freed id before a fresh one; a failed load puts the id back on the free list and gives
// -1. The load, decoding included, runs while m_mutex is held.
int SGBufferManager::bufferForFile(const std::string& path, bool create) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_loadedBuffers.find(path);
    if (it != m_loadedBuffers.end()) return it->second;
    if (!create) return -1;
    int id;
    if (!m_freedBuffers.empty()) {
        id = m_freedBuffers.back();
        m_freedBuffers.pop_back();
    } else {
        id = m_nextBufferId++;
    }
    if (m_soundEngine != nullptr && m_soundEngine->loadBuffer(id, path)) {
        m_loadedBuffers.emplace(path, id);
        return id;
    }
    m_freedBuffers.push_back(id);
    return -1;
}

// The unloaded id goes on the free list for the next new path.
void SGBufferManager::releaseBufferForFile(const std::string& path) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_loadedBuffers.find(path);
    if (it == m_loadedBuffers.end()) return;
    const int id = it->second;
    if (m_soundEngine != nullptr) m_soundEngine->unloadBuffer(id);
    m_loadedBuffers.erase(it);
    m_freedBuffers.push_back(id);
}

// ---- SGUtilities ----

std::string SGUtilities::fullPathFromRelativePath(const std::string& path) {
    // Empty and absolute paths come back unchanged. A relative path gets the bundle directory in
    // front only if a regular file exists there; otherwise it is returned as given.
    if (path.empty() || path[0] == '/') return path;
    std::string bundle = sg2d::SGFileUtilsLinux::getBundlePath();
    if (bundle.empty()) return path;
    if (bundle.back() != '/') bundle += '/';
    const std::string candidate = bundle + path;
    struct stat st {};
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return candidate;
    return path;
}

}  // namespace SGAudio
