#include "SGTextInputSwitch.h"

#include <SDL.h>

namespace sg2d::SGTextInputSwitch {

namespace {
unsigned s_claims = 0;
int s_starts = 0;
std::function<void(const char*)>& sink() {
    static std::function<void(const char*)> f;
    return f;
}
}  // namespace

void claim(Claimant who, bool on) {
    const bool wasOn = s_claims != 0;
    s_claims = on ? (s_claims | who) : (s_claims & ~static_cast<unsigned>(who));
    const bool nowOn = s_claims != 0;
    // SDL may have switched it off behind the claims' back (its event loop starts with text input off).
    if (nowOn && (!wasOn || !isOn())) {
        SDL_StartTextInput();
        ++s_starts;
    } else if (!nowOn && wasOn) {
        SDL_StopTextInput();
    }
}

bool isClaimed(Claimant who) { return (s_claims & who) != 0; }

bool isOn() { return SDL_IsTextInputActive() == SDL_TRUE; }

int starts() { return s_starts; }

void resync() {
    if (s_claims != 0) {
        if (!isOn()) SDL_StartTextInput();
    } else {
        SDL_StopTextInput();
    }
}

void setReaderSink(std::function<void(const char*)> f) { sink() = std::move(f); }

void deliverToReader(const char* utf8) {
    // A copy: the sink may replace itself while it runs.
    if (auto f = sink()) f(utf8);
}

}  // namespace sg2d::SGTextInputSwitch
