#pragma once
// Shared values of the engine audio module.

#include <cstdint>
#include <functional>
#include <mutex>

namespace SGAudio {

// Returned in place of a played effect: nothing was played (not loaded, engine off, group blocked).
constexpr std::uint32_t kSoundIdNothingPlayed = 267312043;  // 0xFEEDBAB
// Returned in place of a played effect: no source was free, or OpenAL refused to play.
constexpr std::uint32_t kSoundIdNoSource = 267313068;  // 0xFEEDFAC

inline constexpr const char* kNotificationAudioManagerInitialised = "kCDN_AudioManagerInitialised";
inline constexpr const char* kNotificationBadAlContext = "kCDN_BadAlContext";
inline constexpr const char* kNotificationAsynchLoadComplete = "kCDN_AsynchLoadComplete";

// What an interrupt target group passes on: mute and enable switches.
class SGAudioInterruptProtocol {
public:
    virtual ~SGAudioInterruptProtocol() = default;
    virtual bool mute() = 0;
    virtual void setMute(bool mute) = 0;
    virtual bool enabled() = 0;
    virtual void setEnabled(bool enabled) = 0;
};

// The one lock of the module's shared state: the facade, the manager and its channels are driven from the UI
// thread, the emulation thread and the loaders. Recursive because those objects call into each other.
std::recursive_mutex& moduleMutex();

// Runs the work on the UI thread: queued on the director's scheduler, run at the start of the next frame.
void runOnUiThread(std::function<void()> work);

// Posts a notification of the engine's notification centre, on the UI thread.
void postNotificationOnUiThread(const char* name);

}  // namespace SGAudio
