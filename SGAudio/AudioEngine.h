#pragma once
// The engine's audio facade: one background-music track and any number of short effects, by path.

#include <cstdint>
#include <memory>
#include <string>

namespace SGAudio {

class SGAudioManager;
class SGBufferManager;
class SGSoundEngine;
class SGSoundSource;

// Type identity of the audio module's classes, apart from the engine's own.
class TypeInfo {
public:
    virtual std::uint32_t getClassTypeInfo() = 0;

protected:
    ~TypeInfo() = default;
};

class AudioEngine final : public TypeInfo {
public:
    // Made on first call.
    static AudioEngine* sharedEngine();
    // Deletes the facade and ends the whole audio module; the next use builds everything anew.
    static void end();

    // 32-bit hash of the class's mangled type name.
    std::uint32_t getClassTypeInfo() override;

    void preloadBackgroundMusic(const char* filePath);
    void playBackgroundMusic(const char* filePath, bool loop = false);
    void stopBackgroundMusic(bool releaseData = false);
    void pauseBackgroundMusic();
    void resumeBackgroundMusic();
    void rewindBackgroundMusic();
    bool willPlayBackgroundMusic();
    bool isBackgroundMusicPlaying();
    float getBackgroundMusicVolume();
    // Clamped to 0..1; NaN becomes 1.
    void setBackgroundMusicVolume(float volume);
    float getEffectsVolume();
    void setEffectsVolume(float volume);
    // The OpenAL source playing the effect, or kSoundIdNothingPlayed / kSoundIdNoSource.
    unsigned int playEffect(const char* filePath, bool loop = false);
    void stopEffect(unsigned int soundId);
    void pauseEffect(unsigned int soundId);
    void resumeEffect(unsigned int soundId);
    void pauseAllEffects();
    void resumeAllEffects();
    void stopAllEffects();
    void preloadEffect(const char* filePath);
    void unloadEffect(const char* filePath);

private:
    AudioEngine() = default;
    ~AudioEngine() = default;
};

// The object doing the facade's work: the music channel of the audio manager, effects through the buffer manager
// and the effect engine.
class PlatformAudioEngine {
public:
    static PlatformAudioEngine* sharedEngine();
    static void end();

    void preloadBackgroundMusic(const std::string& path);
    void playBackgroundMusic(const std::string& path, bool loop = true);
    void stopBackgroundMusic();
    void pauseBackgroundMusic();
    void resumeBackgroundMusic();
    void rewindBackgroundMusic();
    bool isBackgroundMusicPlaying();
    bool willPlayBackgroundMusic();
    std::uint32_t playEffect(const std::string& path, bool loop, float pitch = 1.f, float pan = 0.f,
                             float gain = 1.f);
    void stopEffect(std::uint32_t soundId);
    void pauseEffect(std::uint32_t soundId);
    void resumeEffect(std::uint32_t soundId);
    void pauseAllEffects();
    void resumeAllEffects();
    void stopAllEffects();
    void preloadEffect(const std::string& path);
    void unloadEffect(const std::string& path);
    bool mute();
    void setMute(bool mute);
    bool enabled();
    void setEnabled(bool enabled);
    float backgroundMusicVolume();
    void setBackgroundMusicVolume(float volume);
    float effectsVolume();
    void setEffectsVolume(float volume);
    std::shared_ptr<SGSoundSource> soundSourceForFile(const std::string& path);

    SGAudioManager* audioManager() { return m_manager; }
    SGSoundEngine* soundEngine() { return m_engine; }
    SGBufferManager* bufferManager() { return m_bufferManager.get(); }

private:
    PlatformAudioEngine();
    ~PlatformAudioEngine();

    bool m_mute = false;
    bool m_enabled = true;
    SGAudioManager* m_manager = nullptr;
    SGSoundEngine* m_engine = nullptr;
    std::unique_ptr<SGBufferManager> m_bufferManager;
};

}  // namespace SGAudio
