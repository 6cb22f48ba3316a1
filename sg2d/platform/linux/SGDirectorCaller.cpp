#include "SGDirectorCaller.h"

#include <SDL.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "SGDirector.h"
#include "SGEGLView.h"
#include "SGEventPump.h"

namespace sg2d {

namespace {
SGDirectorCaller* s_sharedCaller = nullptr;

class MonotonicLoopClock : public SGLoopClock {
public:
    double now() override {
        using namespace std::chrono;
        return duration<double>(steady_clock::now().time_since_epoch()).count();
    }

    void waitUntil(double deadline, const std::function<void()>& pump) override {
        for (;;) {
            if (pump) pump();
            const double left = deadline - now();
            if (left <= 0.0) return;
            const int ms = static_cast<int>(left * 1000.0);
            if (ms >= 1 && SDL_WasInit(SDL_INIT_VIDEO) != 0) {
                // With a window: sleeps until an event comes or the whole milliseconds have passed. Without
                // one nothing arrives by itself, and a plain sleep to the deadline is enough.
                SDL_WaitEventTimeout(nullptr, ms);
                continue;
            }
            std::this_thread::sleep_for(std::chrono::duration<double>(left));
        }
    }
};
}  // namespace

std::unique_ptr<SGLoopClock> sgMakeMonotonicLoopClock() {
    return std::make_unique<MonotonicLoopClock>();
}

SGDirectorCaller::SGDirectorCaller()
    : m_clock(sgMakeMonotonicLoopClock()), m_tick([this] { doCaller(); }), m_pump([] { SGEventPump::pumpEvents(); }) {}

SGDirectorCaller* SGDirectorCaller::sharedDirectorCaller() {
    if (s_sharedCaller == nullptr) s_sharedCaller = new SGDirectorCaller();
    return s_sharedCaller;
}

void SGDirectorCaller::destroy() {
    if (s_sharedCaller == nullptr) return;
    if (s_sharedCaller->m_looping) {
        // Called from inside a tick (the director's end): the loop frees the caller when it returns.
        s_sharedCaller->m_destroyPending = true;
        s_sharedCaller->m_stopRequested = true;
        return;
    }
    delete s_sharedCaller;
    s_sharedCaller = nullptr;
}

void SGDirectorCaller::setInterval(int interval) {
    m_interval = interval < 1 ? 1 : interval;
    m_restartGrid = true;
}

void SGDirectorCaller::setAnimationInterval(double seconds) {
    const double refreshes = std::isfinite(seconds) ? std::floor(seconds * kRefreshRate) : 1.0;
    setInterval(refreshes < 1.0 ? 1 : refreshes > 1e6 ? 1000000 : static_cast<int>(refreshes));
}

void SGDirectorCaller::setClock(std::unique_ptr<SGLoopClock> clock) {
    m_clock = clock ? std::move(clock) : sgMakeMonotonicLoopClock();
    m_restartGrid = true;
}

void SGDirectorCaller::startMainLoop() {
    if (m_looping) return;
    m_looping = true;
    m_stopRequested = false;
    m_restartGrid = true;
    while (!m_stopRequested) {
        if (m_restartGrid) {
            // A new interval (or a new start) begins a grid one period from now, as a new timer would.
            m_restartGrid = false;
            m_nextTick = m_clock->now() + period();
        }
        const double target = m_nextTick;
        m_clock->waitUntil(target, m_pump);
        if (m_stopRequested) break;
        if (m_restartGrid) continue;  // an event changed the interval while waiting
        if (m_tick) m_tick();
        if (m_restartGrid) continue;
        // The next refresh of the grid that is still ahead: a late frame skips the refreshes it missed
        // instead of running them back to back.
        const double p = period();
        m_nextTick = target + p;
        const double now = m_clock->now();
        if (m_nextTick <= now) m_nextTick += std::floor((now - m_nextTick) / p + 1.0) * p;
    }
    m_looping = false;
    if (m_destroyPending) {
        s_sharedCaller = nullptr;
        delete this;
    }
}

void SGDirectorCaller::doCaller() {
    if (!SGDirector::hasSharedDirector()) {
        m_stopRequested = true;
        return;
    }
    if (SGEGLView* view = SGEGLView::sharedOpenGLView()) view->makeCurrent();
    SGDirector::sharedDirector()->mainLoop();
}

}  // namespace sg2d
