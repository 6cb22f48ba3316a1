/*
 * Implements the audio facade as two singletons built on first use: AudioEngine takes C-string
 * paths, turns them into full paths through the file utilities, and hands each call to
 * PlatformAudioEngine. That object sends background music to the audio manager and sends effects
 * through the buffer manager and the sound engine. Every facade method holds the module's
 * recursive lock, so the platform methods it reaches run under that lock even though most of them
 * take none themselves. AudioEngine::end deletes the facade, then the platform object, then ends
 * the manager, and the next sharedEngine call builds them all again.
 */
#include "AudioEngine.h"

#include <cctype>
#include <cmath>
#include <mutex>
#include <typeinfo>

#include "SGAudioCommon.h"
#include "SGAudioManager.h"
#include "SGFileUtils.h"
#include "SGSoundEngine.h"

namespace SGAudio {
namespace {

// Owned here, created by the matching sharedEngine on first call and deleted only by the matching
// end, always under the module lock.
AudioEngine* g_facade = nullptr;
PlatformAudioEngine* g_platform = nullptr;

// Clamps to 0..1, so 1.5 gives 1 and -0.2 gives 0. NaN is tested first because std::min and
// std::max compare with <, which is false for NaN, so NaN would pass through both unchanged.
float clampVolume(float v) {
    if (std::isnan(v)) return 1.f;
    return std::max(std::min(v, 1.f), 0.f);
}

// A null path becomes an empty string and is never handed to the file utilities. Any other name is
// mapped to a full path.
std::string resolve(const char* path) {
    if (path == nullptr) return {};
    return sg2d::SGFileUtils::sharedFileUtils()->fullPathForFilename(path);
}

// Every facade call runs under the module lock: the UI and emulation threads both reach it.
using Guard = std::lock_guard<std::recursive_mutex>;

}  // namespace

// ---- facade ----

AudioEngine* AudioEngine::sharedEngine() {
    // The test and the creation sit under one lock, so two threads cannot both see null and each
    // build a facade.
    Guard lock(moduleMutex());
    if (g_facade == nullptr) g_facade = new AudioEngine();
    return g_facade;
}

void AudioEngine::end() {
    // The platform object is ended after the facade is deleted. The recursive lock lets
    // PlatformAudioEngine::end take the same mutex again on this thread.
    Guard lock(moduleMutex());
    delete g_facade;
    g_facade = nullptr;
    PlatformAudioEngine::end();
}

std::uint32_t AudioEngine::getClassTypeInfo() {
    std::uint32_t hash = 0;
    // Multiplies by 16777619 and then XORs each upper-cased byte, starting from 0. The first
    // character 'a' becomes 0x41, giving a hash of 0x41. The result depends on the compiler's type
    // name and ignores letter case.
    for (const char* p = typeid(AudioEngine).name(); *p != '\0'; ++p) {
        hash = hash * 16777619u;
        hash ^= static_cast<unsigned char>(std::toupper(static_cast<unsigned char>(*p)));
    }
    return hash;
}

void AudioEngine::preloadBackgroundMusic(const char* filePath) {
    Guard lock(moduleMutex());
    PlatformAudioEngine::sharedEngine()->preloadBackgroundMusic(resolve(filePath));
}

void AudioEngine::playBackgroundMusic(const char* filePath, bool loop) {
    Guard lock(moduleMutex());
    PlatformAudioEngine::sharedEngine()->playBackgroundMusic(resolve(filePath), loop);
}

void AudioEngine::stopBackgroundMusic(bool releaseData) {
    (void)releaseData;
    Guard lock(moduleMutex());
    PlatformAudioEngine::sharedEngine()->stopBackgroundMusic();
}

void AudioEngine::pauseBackgroundMusic() {
    Guard lock(moduleMutex());
    PlatformAudioEngine::sharedEngine()->pauseBackgroundMusic();
}

void AudioEngine::resumeBackgroundMusic() {
    Guard lock(moduleMutex());
    PlatformAudioEngine::sharedEngine()->resumeBackgroundMusic();
}

void AudioEngine::rewindBackgroundMusic() {
    Guard lock(moduleMutex());
    PlatformAudioEngine::sharedEngine()->rewindBackgroundMusic();
}

bool AudioEngine::willPlayBackgroundMusic() {
    Guard lock(moduleMutex());
    return PlatformAudioEngine::sharedEngine()->willPlayBackgroundMusic();
}

bool AudioEngine::isBackgroundMusicPlaying() {
    Guard lock(moduleMutex());
    return PlatformAudioEngine::sharedEngine()->isBackgroundMusicPlaying();
}

float AudioEngine::getBackgroundMusicVolume() {
    Guard lock(moduleMutex());
    return PlatformAudioEngine::sharedEngine()->backgroundMusicVolume();
}

void AudioEngine::setBackgroundMusicVolume(float volume) {
    Guard lock(moduleMutex());
    // Only the setters clamp. The getters return whatever the platform object reports.
    PlatformAudioEngine::sharedEngine()->setBackgroundMusicVolume(clampVolume(volume));
}

float AudioEngine::getEffectsVolume() {
    Guard lock(moduleMutex());
    return PlatformAudioEngine::sharedEngine()->effectsVolume();
}

void AudioEngine::setEffectsVolume(float volume) {
    Guard lock(moduleMutex());
    PlatformAudioEngine::sharedEngine()->setEffectsVolume(clampVolume(volume));
}

unsigned int AudioEngine::playEffect(const char* filePath, bool loop) {
    Guard lock(moduleMutex());
    // Only the path and loop are passed on, so effects play with the default pitch 1, pan 0 and
    // gain 1. The result may be kSoundIdNothingPlayed.
    return PlatformAudioEngine::sharedEngine()->playEffect(resolve(filePath), loop);
}

void AudioEngine::stopEffect(unsigned int soundId) {
    Guard lock(moduleMutex());
    PlatformAudioEngine::sharedEngine()->stopEffect(soundId);
}

void AudioEngine::pauseEffect(unsigned int soundId) {
    Guard lock(moduleMutex());
    PlatformAudioEngine::sharedEngine()->pauseEffect(soundId);
}

void AudioEngine::resumeEffect(unsigned int soundId) {
    Guard lock(moduleMutex());
    PlatformAudioEngine::sharedEngine()->resumeEffect(soundId);
}

void AudioEngine::pauseAllEffects() {
    Guard lock(moduleMutex());
    PlatformAudioEngine::sharedEngine()->pauseAllEffects();
}

void AudioEngine::resumeAllEffects() {
    Guard lock(moduleMutex());
    PlatformAudioEngine::sharedEngine()->resumeAllEffects();
}

void AudioEngine::stopAllEffects() {
    Guard lock(moduleMutex());
    PlatformAudioEngine::sharedEngine()->stopAllEffects();
}

void AudioEngine::preloadEffect(const char* filePath) {
    Guard lock(moduleMutex());
    PlatformAudioEngine::sharedEngine()->preloadEffect(resolve(filePath));
}

void AudioEngine::unloadEffect(const char* filePath) {
    Guard lock(moduleMutex());
    PlatformAudioEngine::sharedEngine()->unloadEffect(resolve(filePath));
}

// ---- platform object ----

PlatformAudioEngine* PlatformAudioEngine::sharedEngine() {
    // Same locked build-on-first-use as the facade's sharedEngine.
    Guard lock(moduleMutex());
    if (g_platform == nullptr) g_platform = new PlatformAudioEngine();
    return g_platform;
}

void PlatformAudioEngine::end() {
    Guard lock(moduleMutex());
    // The platform object is deleted before the manager is ended, so its buffer manager, built
    // over the manager's sound engine, is released while that engine still exists.
    delete g_platform;
    g_platform = nullptr;
    SGAudioManager::end();
}

PlatformAudioEngine::PlatformAudioEngine() {
    // The manager is configured before sharedManager is first called here. The engine pointer is
    // taken from the manager and not owned.
    SGAudioManager::configure(kModeAmbientMusic);
    m_manager = SGAudioManager::sharedManager();
    m_engine = m_manager->soundEngine();
    m_bufferManager = std::make_unique<SGBufferManager>(m_engine);
}

PlatformAudioEngine::~PlatformAudioEngine() {
    // Only the buffer manager is destroyed. The manager and engine pointers are just cleared, and
    // the manager is torn down afterwards by SGAudioManager::end.
    m_bufferManager.reset();
    m_manager = nullptr;
    m_engine = nullptr;
}

void PlatformAudioEngine::preloadBackgroundMusic(const std::string& path) { m_manager->preloadBackgroundMusic(path); }
void PlatformAudioEngine::playBackgroundMusic(const std::string& path, bool loop) {
    m_manager->playBackgroundMusic(path, loop);
}
void PlatformAudioEngine::stopBackgroundMusic() { m_manager->stopBackgroundMusic(); }
void PlatformAudioEngine::pauseBackgroundMusic() { m_manager->pauseBackgroundMusic(); }
void PlatformAudioEngine::resumeBackgroundMusic() { m_manager->resumeBackgroundMusic(); }
void PlatformAudioEngine::rewindBackgroundMusic() { m_manager->rewindBackgroundMusic(); }
bool PlatformAudioEngine::isBackgroundMusicPlaying() { return m_manager->isBackgroundMusicPlaying(); }
bool PlatformAudioEngine::willPlayBackgroundMusic() { return m_manager->willPlayBackgroundMusic(); }

std::uint32_t PlatformAudioEngine::playEffect(const std::string& path, bool loop, float pitch, float pan,
                                              float gain) {
    // Passing true loads the file if needed. An id of -1 means no buffer, and the call returns
    // kSoundIdNothingPlayed without touching the engine.
    const int soundId = m_bufferManager->bufferForFile(path, true);
    if (soundId == -1) return kSoundIdNothingPlayed;
    return m_engine->playSound(soundId, 0, pitch, pan, gain, loop);
}

void PlatformAudioEngine::stopEffect(std::uint32_t soundId) { m_engine->stopSound(soundId); }
void PlatformAudioEngine::pauseEffect(std::uint32_t soundId) { m_engine->pauseSound(soundId); }
void PlatformAudioEngine::resumeEffect(std::uint32_t soundId) { m_engine->resumeSound(soundId); }
void PlatformAudioEngine::pauseAllEffects() { m_engine->pauseAllSounds(); }
void PlatformAudioEngine::resumeAllEffects() { m_engine->resumeAllSounds(); }
void PlatformAudioEngine::stopAllEffects() { m_engine->stopAllSounds(); }
// Uses the same lookup that playEffect uses and discards the id.
void PlatformAudioEngine::preloadEffect(const std::string& path) { m_bufferManager->bufferForFile(path, true); }
void PlatformAudioEngine::unloadEffect(const std::string& path) { m_bufferManager->releaseBufferForFile(path); }

// Unlike the forwarding methods, these take the lock themselves because they are not reached
// through the facade. The setters return early on an unchanged value, so the manager is told only
// about real changes.
bool PlatformAudioEngine::mute() {
    Guard lock(moduleMutex());
    return m_mute;
}

void PlatformAudioEngine::setMute(bool mute) {
    Guard lock(moduleMutex());
    if (mute == m_mute) return;
    m_mute = mute;
    m_manager->setMute(mute);
}

bool PlatformAudioEngine::enabled() {
    Guard lock(moduleMutex());
    return m_enabled;
}

void PlatformAudioEngine::setEnabled(bool enabled) {
    Guard lock(moduleMutex());
    if (enabled == m_enabled) return;
    m_enabled = enabled;
    m_manager->setEnabled(enabled);
}

// Music volume belongs to the manager's music channel, while effects volume is the engine's master
// gain. Setting one never moves the other.
float PlatformAudioEngine::backgroundMusicVolume() { return m_manager->backgroundMusic()->volume(); }
void PlatformAudioEngine::setBackgroundMusicVolume(float volume) { m_manager->backgroundMusic()->setVolume(volume); }
float PlatformAudioEngine::effectsVolume() { return m_engine->masterGain(); }
void PlatformAudioEngine::setEffectsVolume(float volume) { m_engine->setMasterGain(volume); }

std::shared_ptr<SGSoundSource> PlatformAudioEngine::soundSourceForFile(const std::string& path) {
    const int soundId = m_bufferManager->bufferForFile(path, true);
    // A file that fails to load yields a null pointer instead of a source.
    if (soundId == -1) return nullptr;
    return m_engine->soundSourceForSound(soundId, 0);
}

}  // namespace SGAudio
