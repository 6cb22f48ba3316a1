// The main loop: calls the director once every `interval` refreshes of a 60 Hz grid on the monotonic clock,
// sleeping (and handling window and input events) in between.
#pragma once

#include <functional>
#include <memory>

namespace sg2d {

// The loop's time source. The real one is the monotonic clock; tests put in one they drive themselves.
class SGLoopClock {
public:
    virtual ~SGLoopClock() = default;
    // Seconds on a monotonic clock.
    virtual double now() = 0;
    // Returns at `deadline` (not before), calling `pump` for events that arrive meanwhile and once at least.
    virtual void waitUntil(double deadline, const std::function<void()>& pump) = 0;
};

// The monotonic clock; waits sleep in the kernel and wake early only to hand over SDL events.
std::unique_ptr<SGLoopClock> sgMakeMonotonicLoopClock();

class SGDirectorCaller {
public:
    static constexpr double kRefreshRate = 60.0;

    static SGDirectorCaller* sharedDirectorCaller();
    // Ends the shared caller: at once when its loop is not running, else when the loop returns.
    static void destroy();

    // Refreshes per frame: the integer part of seconds x 60, at least 1. Starts a new tick grid from now.
    void setAnimationInterval(double seconds);
    int getInterval() const { return m_interval; }
    void setInterval(int interval);

    // Runs until stop() (or destroy): waits for each tick while pumping events, then ticks.
    void startMainLoop();
    void stop() { m_stopRequested = true; }
    bool isLooping() const { return m_looping; }

    // The default tick: makes the view's context current and runs the director's main loop; with no
    // director left (it ended) the loop stops.
    void doCaller();

    // Test and embedding points.
    void setClock(std::unique_ptr<SGLoopClock> clock);
    void setTick(std::function<void()> tick) { m_tick = std::move(tick); }
    void setPump(std::function<void()> pump) { m_pump = std::move(pump); }

private:
    SGDirectorCaller();
    double period() const { return m_interval / kRefreshRate; }

    int m_interval = 1;
    double m_nextTick = 0.0;
    bool m_restartGrid = true;
    bool m_stopRequested = false;
    bool m_looping = false;
    bool m_destroyPending = false;
    std::unique_ptr<SGLoopClock> m_clock;
    std::function<void()> m_tick;
    std::function<void()> m_pump;
};

}  // namespace sg2d
