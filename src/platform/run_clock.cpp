/*
 * Keeps one process-wide clock under a mutex: run time is runAnchor plus the real time since
 * realAnchor, times the speed. A speed change re-anchors at the present moment, so the clock never
 * jumps. At full speed, skips add straight to runAnchor. Waits either sleep real time divided by
 * the speed or jump the clock.
 */
#include "platform/run_clock.h"

#include "platform/event_pump.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <thread>

namespace platform {

namespace {

struct ClockState {
    std::mutex mutex;
    double speed = 1.0;
    bool full = false;
    std::chrono::steady_clock::time_point realAnchor = std::chrono::steady_clock::now();
    // Starting at the steady clock's own reading makes the run clock equal to it until a speed
    // change or skip.
    RunClock::duration runAnchor = realAnchor.time_since_epoch();
};

ClockState& state() {
    static ClockState s;
    return s;
}

RunClock::duration scaled(const ClockState& s, std::chrono::steady_clock::time_point real) {
    // At speed 1 the sum stays in integer ticks, with no rounding through double.
    if (s.speed == 1.0)
        return s.runAnchor + (real - s.realAnchor);
    // Example: speed 4 and 2.5 s of real time since the anchor add 10 s of run time.
    const auto elapsed = std::chrono::duration<double>(real - s.realAnchor) * s.speed;
    return s.runAnchor + std::chrono::duration_cast<RunClock::duration>(elapsed);
}

void sleepReal(double seconds) {
    if (seconds > 0)
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

} // namespace

RunClock::time_point RunClock::now() noexcept {
    ClockState& s = state();
    const auto real = std::chrono::steady_clock::now();
    std::lock_guard lock(s.mutex);
    return time_point(scaled(s, real));
}

void setRunClockSpeed(double factor) {
    if (!std::isfinite(factor) || factor < 1.0)
        factor = 1.0;
    ClockState& s = state();
    const auto real = std::chrono::steady_clock::now();
    std::lock_guard lock(s.mutex);
    // The run time reached at the old speed becomes the new anchor, and time goes on from there at
    // the new rate.
    s.runAnchor = scaled(s, real);
    s.realAnchor = real;
    s.speed = factor;
}

double runClockSpeed() {
    ClockState& s = state();
    std::lock_guard lock(s.mutex);
    return s.speed;
}

void setRunClockFull(bool full) {
    ClockState& s = state();
    std::lock_guard lock(s.mutex);
    s.full = full;
}

bool runClockFull() {
    ClockState& s = state();
    std::lock_guard lock(s.mutex);
    return s.full;
}

void skipRunClock(double seconds) {
    if (!(seconds > 0) || !std::isfinite(seconds))
        return;
    ClockState& s = state();
    std::lock_guard lock(s.mutex);
    if (!s.full)
        return;
    s.runAnchor +=
        std::chrono::duration_cast<RunClock::duration>(std::chrono::duration<double>(seconds));
}

bool waitUntil(RunClock::time_point deadline, const std::function<bool()>& done, int pollMs) {
    for (;;) {
        if (done())
            return true;
        if (RunClock::now() >= deadline)
            return false;
        pumpOnce();
        if (done())
            return true;
        const double left = std::chrono::duration<double>(deadline - RunClock::now()).count();
        if (left <= 0)
            return false;
        if (runClockFull()) {
            // The clock jumps by what was left, reaching the deadline, and done gets one last look
            // instead of a wait.
            skipRunClock(left);
            return done();
        }
        // Example: pollMs 100 at speed 10 with 5 s left sleeps 0.01 s of real time; a negative
        // pollMs gives no sleep, only event pumping.
        sleepReal(std::min(left, std::max(pollMs, 0) / 1000.0) / runClockSpeed());
    }
}

void sleepOnRunClock(int ms) {
    if (ms <= 0)
        return;
    if (runClockFull()) {
        skipRunClock(ms / 1000.0);
        return;
    }
    sleepReal(ms / 1000.0 / runClockSpeed());
}

int realMilliseconds(double clockSeconds) {
    if (!(clockSeconds > 0))
        return 0;
    const double ms = clockSeconds * 1000.0 / runClockSpeed();
    // Example: 0.0001 s at speed 4 is 0.025 ms, which is rounded up to 1.
    return static_cast<int>(std::clamp(std::ceil(ms), 1.0, 1e9));
}

} // namespace platform
