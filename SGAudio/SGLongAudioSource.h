#pragma once
// Long audio (music) channels: a file decoded with libsndfile and streamed into an OpenAL source's buffer queue
// by a feeder thread.

#include <AL/al.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "SGAudioCommon.h"

namespace SGAudio {

class SGLongAudioSource;

class SGLongAudioSourceDelegate {
public:
    virtual ~SGLongAudioSourceDelegate() = default;
    virtual void cdAudioSourceDidFinishPlaying(SGLongAudioSource* source) { (void)source; }
    virtual void cdAudioSourceFileDidChange(SGLongAudioSource* source) { (void)source; }
};

// The file player behind a channel. Needs a current OpenAL context when made.
class SGStreamPlayer {
public:
    static constexpr int kBufferCount = 4;
    static constexpr int kFramesPerBuffer = 4096;

    // Null when the file cannot be opened or decoded, or has more than two channels.
    static std::unique_ptr<SGStreamPlayer> open(const std::string& path);
    ~SGStreamPlayer();
    SGStreamPlayer(const SGStreamPlayer&) = delete;
    SGStreamPlayer& operator=(const SGStreamPlayer&) = delete;

    void play();
    void pause();
    // Stops playback and keeps the position; the next play continues from there.
    void stop();
    bool isPlaying();
    double currentTime();
    void setCurrentTime(double seconds);
    double duration() const;
    void setVolume(float volume);
    float volume();
    // 0 plays once, -1 forever, n plays n more times.
    void setNumberOfLoops(std::int64_t loops);
    // Called on the feeder thread (with no lock held) when playing reached the end.
    void setFinishHandler(std::function<void()> handler);
    // One feeder step: refills processed buffers and notices the end. The feeder thread calls it periodically.
    void service();
    std::int64_t positionFrames();
    ALuint sourceName() const { return m_source; }
    int sampleRate() const { return m_rate; }

    // CPU time spent in feeder steps, for the benchmark.
    static std::int64_t feederNanoseconds();

private:
    SGStreamPlayer() = default;
    bool fillBuffer(ALuint buffer);  // false when nothing more was decoded
    void restartQueueAt(std::int64_t frame);
    void serviceLocked(bool& finished);
    void feederLoop();

    struct Queued {
        ALuint buffer;
        std::int64_t frames;
    };

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::thread m_feeder;
    bool m_quit = false;
    void* m_file = nullptr;  // SNDFILE*
    int m_channels = 0;
    int m_rate = 0;
    std::int64_t m_fileFrames = 0;
    ALenum m_format = 0;
    ALuint m_source = 0;
    ALuint m_buffers[kBufferCount] = {};
    std::vector<ALuint> m_freeBuffers;
    std::deque<Queued> m_queued;
    std::vector<short> m_scratch;
    std::int64_t m_baseFrame = 0;    // file position where the current queue began
    std::int64_t m_playedFrames = 0; // frames of processed buffers since then
    bool m_ended = false;            // decoder reached the end with no loop left
    bool m_playing = false;
    std::int64_t m_numberOfLoops = 0;
    std::int64_t m_loopsRemaining = 0;
    float m_volume = 1.f;
    std::function<void()> m_finishHandler;
};

class SGLongAudioSource : public SGAudioInterruptProtocol {
public:
    SGLongAudioSource();
    ~SGLongAudioSource() override;
    SGLongAudioSource(const SGLongAudioSource&) = delete;
    SGLongAudioSource& operator=(const SGLongAudioSource&) = delete;

    void load(const std::string& filePath);
    void play();
    void stop();
    void pause();
    void resume();
    void rewind();
    bool isPlaying();
    float volume();
    void setVolume(float volume);
    bool mute() override;
    void setMute(bool mute) override;
    bool enabled() override;
    void setEnabled(bool enabled) override;
    std::int64_t numberOfLoops();
    void setNumberOfLoops(std::int64_t loops);
    SGStreamPlayer* audioSourcePlayer() { return m_player.get(); }
    std::string audioSourceFilePath();
    bool paused();
    bool backgroundMusic();
    void setBackgroundMusic(bool backgroundMusic);
    SGLongAudioSourceDelegate* delegate();
    void setDelegate(SGLongAudioSourceDelegate* delegate);
    int state();
    bool systemPaused();
    void setSystemPaused(bool systemPaused);
    double systemPauseLocation();
    void setSystemPauseLocation(double seconds);

    // Delivered on the UI thread after the player finished.
    void audioPlayerDidFinishPlaying();
    void audioPlayerBeginInterruption() {}
    void audioPlayerEndInterruption();

private:
    std::unique_ptr<SGStreamPlayer> m_player;
    std::string m_audioSourceFilePath;
    std::int64_t m_numberOfLoops = 0;
    float m_volume = 1.f;
    SGLongAudioSourceDelegate* m_delegate = nullptr;
    bool m_mute = false;
    bool m_enabled = true;
    bool m_backgroundMusic = false;
    bool m_paused = false;
    bool m_systemPaused = false;
    double m_systemPauseLocation = 0.0;
    int m_state = 0;
    // Expires with the channel, so that a finish notice queued for the UI thread is dropped after it.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

}  // namespace SGAudio
