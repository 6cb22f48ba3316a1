#include "SGAudioCommon.h"

#include <string>

#include "SGDirector.h"
#include "SGNotificationCenter.h"
#include "SGScheduler.h"

namespace SGAudio {

std::recursive_mutex& moduleMutex() {
    static std::recursive_mutex mutex;
    return mutex;
}

void runOnUiThread(std::function<void()> work) {
    // The director is made on the UI thread at start; its own lock here keeps a first use from another thread
    // from racing that creation (and never waits on the module lock, which a caller may hold).
    static std::mutex directorMutex;
    sg2d::SGDirector* director = nullptr;
    {
        std::lock_guard<std::mutex> lock(directorMutex);
        director = sg2d::SGDirector::sharedDirector();
    }
    if (director == nullptr || director->getScheduler() == nullptr) return;
    director->getScheduler()->performInUiThread(std::move(work));
}

void postNotificationOnUiThread(const char* name) {
    std::string copy(name);
    runOnUiThread([copy] { sg2d::SGNotificationCenter::sharedNotificationCenter()->postNotification(copy.c_str()); });
}

}  // namespace SGAudio
