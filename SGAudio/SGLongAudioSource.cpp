/*
 * Streams a music file through OpenAL. SGStreamPlayer decodes 16-bit frames with libsndfile into
 * kBufferCount buffers queued on one source, and a feeder thread refills them about every 20 ms
 * while playing. All player state sits under m_mutex, which the feeder and callers share;
 * serviceLocked is the one step that unqueues played buffers, refills free ones, restarts a
 * starved source and detects the end. At the end, with no loops left, the player rewinds to frame
 * 0 and the finish handler runs with no lock held. SGLongAudioSource wraps one player behind the
 * module lock, keeps volume, mute, loop and enabled state across reloads, and passes the finish on
 * to its delegate on the UI thread.
 */
#include "SGLongAudioSource.h"

#include <AL/alc.h>
#include <sndfile.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>

#include "SGAudioCommon.h"
#include "SGAudioManager.h"
#include "SGSoundEngine.h"

namespace SGAudio {
namespace {

// Summed over every player's feeder and never reset here; fetch_add keeps updates from concurrent
// feeders from being lost.
std::atomic<std::int64_t> g_feederNanoseconds{0};

// Only CPU time used by the calling thread counts, so time a feeder spends waiting adds nothing;
// seconds and nanoseconds are merged into one nanosecond count.
std::int64_t threadCpuNanoseconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

SNDFILE* sf(void* p) { return static_cast<SNDFILE*>(p); }

}  // namespace

std::int64_t SGStreamPlayer::feederNanoseconds() { return g_feederNanoseconds.load(); }

// Each failure releases only what was made so far: returning null destroys p, whose destructor
// closes the file and deletes any source or buffers already generated. The feeder is started last,
// once every OpenAL object exists, so a failed open never has a thread to join.
std::unique_ptr<SGStreamPlayer> SGStreamPlayer::open(const std::string& path) {
    if (alcGetCurrentContext() == nullptr) return nullptr;
    SF_INFO info;
    std::memset(&info, 0, sizeof info);
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) return nullptr;
    // Refuses more than two channels, which the 16-bit formats cannot carry, implausible rates and
    // files without frames, so m_fileFrames is positive in every player that is made.
    if (info.channels < 1 || info.channels > 2 || info.samplerate < 1000 || info.samplerate > 384000 ||
        info.frames <= 0) {
        sf_close(file);
        return nullptr;
    }
    std::unique_ptr<SGStreamPlayer> p(new SGStreamPlayer());
    p->m_file = file;
    p->m_channels = info.channels;
    p->m_rate = info.samplerate;
    p->m_fileFrames = info.frames;
    p->m_format = info.channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
    // One buffer of interleaved samples: 4096 frames × 2 channels = 8192 shorts for stereo.
    p->m_scratch.resize(static_cast<std::size_t>(kFramesPerBuffer) * info.channels);
    // Clears any earlier error, so the check after alGenSources sees only its own result.
    alGetError();
    alGenSources(1, &p->m_source);
    if (alGetError() != AL_NO_ERROR) {
        p->m_source = 0;
        return nullptr;
    }
    alGenBuffers(kBufferCount, p->m_buffers);
    if (alGetError() != AL_NO_ERROR) {
        // Zeroed names make the destructor skip alDeleteBuffers, which it decides by testing
        // m_buffers[0].
        std::memset(p->m_buffers, 0, sizeof p->m_buffers);
        return nullptr;
    }
    // Music is not placed in space: centred, relative to the listener.
    alSourcei(p->m_source, AL_SOURCE_RELATIVE, AL_TRUE);
    alSource3f(p->m_source, AL_POSITION, 0.f, 0.f, 0.f);
    alSourcef(p->m_source, AL_ROLLOFF_FACTOR, 0.f);
    alGetError();
    // Every buffer starts free; the first service step after play fills them.
    p->m_freeBuffers.assign(p->m_buffers, p->m_buffers + kBufferCount);
    // The raw pointer stays valid because the destructor joins this thread before any member is
    // freed.
    p->m_feeder = std::thread([raw = p.get()] { raw->feederLoop(); });
    return p;
}

// Order matters: set m_quit under the lock and wake the feeder, join it so no service step can
// run, stop and detach the source before deleting it and the buffers, and close the file last.
SGStreamPlayer::~SGStreamPlayer() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_quit = true;
    }
    m_wake.notify_all();
    if (m_feeder.joinable()) m_feeder.join();
    if (m_source != 0) {
        alSourceStop(m_source);
        alSourcei(m_source, AL_BUFFER, 0);
        alDeleteSources(1, &m_source);
    }
    if (m_buffers[0] != 0) alDeleteBuffers(kBufferCount, m_buffers);
    alGetError();
    if (m_file != nullptr) sf_close(sf(m_file));
}

// Decodes until a whole buffer of kFramesPerBuffer frames is filled, seeking to the start at each
// end of file while loops remain, so one buffer can span the loop point. A count of 2 seeks twice,
// so the file plays three times in all; -1 never counts down.
bool SGStreamPlayer::fillBuffer(ALuint buffer) {
    std::int64_t got = 0;
    int emptyReads = 0;
    while (got < kFramesPerBuffer) {
        sf_count_t n = sf_readf_short(sf(m_file), m_scratch.data() + got * m_channels, kFramesPerBuffer - got);
        if (n > 0) {
            got += n;
            emptyReads = 0;
            continue;
        }
        // End of the file: loop again or finish. Two empty reads in a row mean the file yields nothing.
        if (m_loopsRemaining == 0 || ++emptyReads > 1) {
            m_ended = true;
            break;
        }
        // A negative count (forever) is left as it is.
        if (m_loopsRemaining > 0) --m_loopsRemaining;
        sf_seek(sf(m_file), 0, SEEK_SET);
    }
    // Only a buffer with at least one frame is queued; a short final buffer is queued with its
    // true frame count.
    if (got == 0) return false;
    // Bytes = frames × channels × 2 for 16-bit samples: 4096 stereo frames give 16384 bytes.
    alBufferData(buffer, m_format, m_scratch.data(), static_cast<ALsizei>(got * m_channels * 2), m_rate);
    alSourceQueueBuffers(m_source, 1, &buffer);
    // The stored frame count lets serviceLocked add to m_playedFrames as each buffer is processed.
    m_queued.push_back({buffer, got});
    return true;
}

// Setting AL_BUFFER to 0 on the stopped source drops its whole queue, so every buffer goes back to
// the free list and the position counters restart at the given frame. A negative frame clamps to
// 0, and a frame at or past the end wraps to 0.
void SGStreamPlayer::restartQueueAt(std::int64_t frame) {
    alSourceStop(m_source);
    alSourcei(m_source, AL_BUFFER, 0);
    alGetError();
    m_queued.clear();
    m_freeBuffers.assign(m_buffers, m_buffers + kBufferCount);
    if (frame < 0) frame = 0;
    if (m_fileFrames > 0 && frame >= m_fileFrames) frame = 0;
    sf_seek(sf(m_file), frame, SEEK_SET);
    m_baseFrame = frame;
    m_playedFrames = 0;
    m_ended = false;
}

void SGStreamPlayer::serviceLocked(bool& finished) {
    ALint processed = 0;
    alGetSourcei(m_source, AL_BUFFERS_PROCESSED, &processed);
    // Processed buffers leave the source's queue in the same order as m_queued, so the front
    // record always matches the unqueued buffer.
    while (processed-- > 0 && !m_queued.empty()) {
        ALuint b = 0;
        alSourceUnqueueBuffers(m_source, 1, &b);
        m_playedFrames += m_queued.front().frames;
        m_queued.pop_front();
        m_freeBuffers.push_back(b);
    }
    // When not playing, only unqueuing happens; positionFrames relies on this to read the position
    // without refilling.
    if (!m_playing) return;
    while (!m_ended && !m_freeBuffers.empty()) {
        if (!fillBuffer(m_freeBuffers.back())) break;
        m_freeBuffers.pop_back();
    }
    ALint state = 0;
    alGetSourcei(m_source, AL_SOURCE_STATE, &state);
    if (state != AL_PLAYING) {
        if (!m_queued.empty()) {
            alSourcePlay(m_source);  // first start, or after running dry
        } else if (m_ended) {
            finished = true;
            m_playing = false;
            m_loopsRemaining = m_numberOfLoops;
            restartQueueAt(0);
        }
    }
    alGetError();
}

// The same step the feeder runs, callable from outside; the handler is copied under the lock and
// run after the lock is released.
void SGStreamPlayer::service() {
    bool finished = false;
    std::function<void()> handler;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        serviceLocked(finished);
        if (finished) handler = m_finishHandler;
    }
    if (handler) handler();
}

// Holds m_mutex except while waiting on m_wake and while running the finish handler.
void SGStreamPlayer::feederLoop() {
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_quit) {
        // Sleeps until play or the destructor notifies m_wake; a spurious wakeup just loops back
        // to these checks.
        if (!m_playing) {
            m_wake.wait(lock);
            continue;
        }
        const std::int64_t t0 = threadCpuNanoseconds();
        bool finished = false;
        serviceLocked(finished);
        g_feederNanoseconds.fetch_add(threadCpuNanoseconds() - t0);
        if (finished) {
            auto handler = m_finishHandler;
            // Released so a handler that calls back into the player does not block on m_mutex.
            lock.unlock();
            if (handler) handler();
            lock.lock();
            continue;
        }
        // A queue of four buffers holds about 0.37 s at 44.1 kHz; waking every 20 ms keeps it well filled.
        m_wake.wait_for(lock, std::chrono::milliseconds(20));
    }
}

// A paused source resumes at once; otherwise the service step fills the free buffers and starts
// the source. notify_all wakes the feeder from its idle wait.
void SGStreamPlayer::play() {
    bool finished = false;
    std::function<void()> handler;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_playing = true;
        ALint state = 0;
        alGetSourcei(m_source, AL_SOURCE_STATE, &state);
        if (state == AL_PAUSED) alSourcePlay(m_source);
        serviceLocked(finished);
        if (finished) handler = m_finishHandler;
    }
    m_wake.notify_all();
    if (handler) handler();
}

void SGStreamPlayer::pause() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_playing = false;
    ALint state = 0;
    alGetSourcei(m_source, AL_SOURCE_STATE, &state);
    if (state == AL_PLAYING) alSourcePause(m_source);
    alGetError();
}

// Position = the start of the current queue + frames of processed buffers + the source's offset
// into the buffer now playing. The modulo folds in loop wraps: with 100000 file frames, base 90000
// and 20000 played, the result is 10000.
std::int64_t SGStreamPlayer::positionFrames() {
    std::lock_guard<std::mutex> lock(m_mutex);
    bool finished = false;
    const bool wasPlaying = m_playing;
    m_playing = false;  // only unqueue here; refilling is the feeder's
    serviceLocked(finished);
    m_playing = wasPlaying;
    ALint state = 0, offset = 0;
    alGetSourcei(m_source, AL_SOURCE_STATE, &state);
    if (state == AL_PLAYING || state == AL_PAUSED) alGetSourcei(m_source, AL_SAMPLE_OFFSET, &offset);
    std::int64_t pos = m_baseFrame + m_playedFrames + offset;
    if (m_fileFrames > 0) pos %= m_fileFrames;
    return pos;
}

// The position is read before this lock is taken, because positionFrames locks m_mutex itself; the
// queue is then rebuilt at that frame, so the next play continues from there.
void SGStreamPlayer::stop() {
    const std::int64_t pos = positionFrames();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_playing = false;
    restartQueueAt(pos);
}

bool SGStreamPlayer::isPlaying() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_playing;
}

// Frames to seconds: 66150 frames at 44100 Hz give 1.5 s.
double SGStreamPlayer::currentTime() { return static_cast<double>(positionFrames()) / m_rate; }

double SGStreamPlayer::duration() const { return static_cast<double>(m_fileFrames) / m_rate; }

// NaN and negative values become 0. The frame is rounded, so 1.5 s at 44100 Hz is frame 66150, and
// a time at or past the end restarts at frame 0. A playing player is refilled and restarted at
// once.
void SGStreamPlayer::setCurrentTime(double seconds) {
    if (!(seconds >= 0.0)) seconds = 0.0;
    bool finished = false;
    std::function<void()> handler;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        restartQueueAt(static_cast<std::int64_t>(std::llround(seconds * m_rate)));
        if (m_playing) serviceLocked(finished);
        if (finished) handler = m_finishHandler;
    }
    if (handler) handler();
}

void SGStreamPlayer::setVolume(float volume) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_volume = volume;
    alSourcef(m_source, AL_GAIN, volume);
    alGetError();
}

float SGStreamPlayer::volume() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_volume;
}

// Setting the remaining count as well makes the new count start over from its full value.
void SGStreamPlayer::setNumberOfLoops(std::int64_t loops) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_numberOfLoops = loops;
    m_loopsRemaining = loops;
}

void SGStreamPlayer::setFinishHandler(std::function<void()> handler) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_finishHandler = std::move(handler);
}

// ---- SGLongAudioSource ----
// Every operation runs under the module lock; the player has its own lock shared with its feeder thread.

SGLongAudioSource::SGLongAudioSource() = default;

// m_alive goes first, under the module lock, so any finish notice already queued for the UI thread
// finds it expired; resetting the player then joins its feeder.
SGLongAudioSource::~SGLongAudioSource() {
    std::lock_guard<std::recursive_mutex> lock(moduleMutex());
    m_alive.reset();
    m_player.reset();
}

// m_state 1 marks a loaded channel. Loading the same path again only pauses and rewinds. Any other
// path drops the old player before opening the new one, and the delegate hears of the change only
// when the open succeeds; a failed open leaves m_player null with the new path stored.
void SGLongAudioSource::load(const std::string& filePath) {
    std::lock_guard<std::recursive_mutex> lock(moduleMutex());
    if (m_state == 1 && filePath == m_audioSourceFilePath) {
        pause();
        rewind();
    } else {
        m_player.reset();
        m_audioSourceFilePath = filePath;
        m_player = SGStreamPlayer::open(SGUtilities::fullPathFromRelativePath(filePath));
        if (m_player) {
            std::weak_ptr<int> alive = m_alive;
            // A weak_ptr copy of m_alive lets the UI-thread call tell whether this channel still
            // exists.
            m_player->setFinishHandler([this, alive] {
                // Posted from the feeder thread; the delegate hears of it on the UI thread.
                runOnUiThread([this, alive] {
                    std::lock_guard<std::recursive_mutex> guard(moduleMutex());
                    if (alive.expired()) return;
                    audioPlayerDidFinishPlaying();
                });
            });
            if (m_delegate != nullptr) m_delegate->cdAudioSourceFileDidChange(this);
        }
    }
    if (m_player) {
        m_player->setVolume(m_volume);  // the stored volume, also while muted
        m_player->setNumberOfLoops(m_numberOfLoops);
    }
    m_state = 1;
}

void SGLongAudioSource::play() {
    std::lock_guard<std::recursive_mutex> lock(moduleMutex());
    // A disabled channel ignores play; playing also clears the paused and system-paused flags.
    if (!m_enabled) return;
    m_paused = false;
    m_systemPaused = false;
    if (m_player) m_player->play();
}

void SGLongAudioSource::stop() {
    std::lock_guard<std::recursive_mutex> lock(moduleMutex());
    m_paused = false;
    if (m_player) m_player->stop();
}

void SGLongAudioSource::pause() {
    std::lock_guard<std::recursive_mutex> lock(moduleMutex());
    m_paused = true;
    if (m_player) m_player->pause();
}

void SGLongAudioSource::resume() {
    std::lock_guard<std::recursive_mutex> lock(moduleMutex());
    m_paused = false;
    if (m_player) m_player->play();
}

void SGLongAudioSource::rewind() {
    std::lock_guard<std::recursive_mutex> lock(moduleMutex());
    m_paused = false;
    if (m_player) m_player->setCurrentTime(0.0);
}

// False before any load, whatever the player reports.
bool SGLongAudioSource::isPlaying() {
    std::lock_guard<std::recursive_mutex> lock(moduleMutex());
    if (m_state == 0) return false;
    return m_player && m_player->isPlaying();
}

float SGLongAudioSource::volume() {
    std::lock_guard<std::recursive_mutex> lock(moduleMutex());
    return m_volume;
}

void SGLongAudioSource::setVolume(float volume) {
    std::lock_guard<std::recursive_mutex> lock(moduleMutex());
    m_volume = volume;
    // Always stored; sent to the player only when loaded and not muted, so a later unmute applies
    // the stored value.
    if (m_state == 1 && !m_mute && m_player) m_player->setVolume(volume);
}

bool SGLongAudioSource::mute() {
    std::lock_guard<std::recursive_mutex> lock(moduleMutex());
    return m_mute;
}

void SGLongAudioSource::setMute(bool mute) {
    std::lock_guard<std::recursive_mutex> lock(moduleMutex());
    if (mute == m_mute) return;
    // Muting sets the player's gain to 0 but keeps m_volume, which unmuting restores.
    if (m_player) m_player->setVolume(mute ? 0.f : m_volume);
    m_mute = mute;
}

bool SGLongAudioSource::enabled() {
    std::lock_guard<std::recursive_mutex> lock(moduleMutex());
    return m_enabled;
}

void SGLongAudioSource::setEnabled(bool enabled) {
    std::lock_guard<std::recursive_mutex> lock(moduleMutex());
    if (enabled == m_enabled) return;
    m_enabled = enabled;
    // Disabling pauses and rewinds, so enabling and playing again starts the file from the
    // beginning.
    if (!enabled) {
        pause();
        rewind();
    }
}

std::int64_t SGLongAudioSource::numberOfLoops() {
    std::lock_guard<std::recursive_mutex> lock(moduleMutex());
    return m_numberOfLoops;
}

void SGLongAudioSource::setNumberOfLoops(std::int64_t loops) {
    std::lock_guard<std::recursive_mutex> lock(moduleMutex());
    // Passed to the player now and stored so the next load applies it to a new player.
    if (m_player) m_player->setNumberOfLoops(loops);
    m_numberOfLoops = loops;
}

std::string SGLongAudioSource::audioSourceFilePath() {
    std::lock_guard<std::recursive_mutex> lock(moduleMutex());
    return m_audioSourceFilePath;
}

bool SGLongAudioSource::paused() {
    std::lock_guard<std::recursive_mutex> lock(moduleMutex());
    return m_paused;
}

bool SGLongAudioSource::backgroundMusic() {
    std::lock_guard<std::recursive_mutex> lock(moduleMutex());
    return m_backgroundMusic;
}

void SGLongAudioSource::setBackgroundMusic(bool backgroundMusic) {
    std::lock_guard<std::recursive_mutex> lock(moduleMutex());
    m_backgroundMusic = backgroundMusic;
}

SGLongAudioSourceDelegate* SGLongAudioSource::delegate() {
    std::lock_guard<std::recursive_mutex> lock(moduleMutex());
    return m_delegate;
}

void SGLongAudioSource::setDelegate(SGLongAudioSourceDelegate* delegate) {
    std::lock_guard<std::recursive_mutex> lock(moduleMutex());
    m_delegate = delegate;
}

int SGLongAudioSource::state() {
    std::lock_guard<std::recursive_mutex> lock(moduleMutex());
    return m_state;
}

bool SGLongAudioSource::systemPaused() {
    std::lock_guard<std::recursive_mutex> lock(moduleMutex());
    return m_systemPaused;
}

void SGLongAudioSource::setSystemPaused(bool systemPaused) {
    std::lock_guard<std::recursive_mutex> lock(moduleMutex());
    m_systemPaused = systemPaused;
}

double SGLongAudioSource::systemPauseLocation() {
    std::lock_guard<std::recursive_mutex> lock(moduleMutex());
    return m_systemPauseLocation;
}

void SGLongAudioSource::setSystemPauseLocation(double seconds) {
    std::lock_guard<std::recursive_mutex> lock(moduleMutex());
    m_systemPauseLocation = seconds;
}

void SGLongAudioSource::audioPlayerDidFinishPlaying() {
    std::lock_guard<std::recursive_mutex> lock(moduleMutex());
    if (m_delegate != nullptr) m_delegate->cdAudioSourceDidFinishPlaying(this);
}

void SGLongAudioSource::audioPlayerEndInterruption() {
    std::lock_guard<std::recursive_mutex> lock(moduleMutex());
    // Background music resumes only if an existing manager allows it; with no manager it resumes.
    if (m_backgroundMusic) {
        SGAudioManager* manager = SGAudioManager::existingManager();
        if (manager != nullptr && !manager->willPlayBackgroundMusic()) return;
    }
    if (m_player) m_player->play();
}

}  // namespace SGAudio
