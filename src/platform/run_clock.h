#pragma once

#include <chrono>
#include <functional>

// The clock of the measurements: the kinetic loop's point times and periods, and the timeline of
// a concentration series. It is the steady clock, but with a simulated instrument it can be made
// faster than real time, for tests and demonstrations of long runs (`--sim-speed`):
//
// - a factor F runs it F times faster than real time;
// - "full" speed makes every wait for a time of the clock (waitUntil, sleepOnRunClock) jump the
//   clock to that time at once, once the pending events have run, so that a run goes as fast as
//   the program and the instrument exchange their frames, whatever the machine's load.
//
// The simulated instrument inside the program reads this clock, so that both keep the same
// time. A real instrument always runs at speed 1.
namespace platform {

struct RunClock {
    using duration = std::chrono::steady_clock::duration;
    using rep = duration::rep;
    using period = duration::period;
    using time_point = std::chrono::time_point<RunClock>;
    static constexpr bool is_steady = true;
    static time_point now() noexcept;
};

// Factor by which the clock runs faster than real time, from 1 up; the clock goes on from where
// it stands, without a jump.
void setRunClockSpeed(double factor);
double runClockSpeed();
// Full speed: waits for a time of the clock are skipped (the clock jumps).
void setRunClockFull(bool full);
bool runClockFull();

// Waits, with events dispatched, until `done` is true or the clock has reached `deadline`,
// looking again every `pollMs` milliseconds of the clock. True when `done` ended the wait.
bool waitUntil(RunClock::time_point deadline, const std::function<bool()>& done, int pollMs);
// Sleeps `ms` milliseconds of the clock without dispatching events (no time at full speed: the
// clock moves on by that much).
void sleepOnRunClock(int ms);
// Moves the clock on by `seconds` at once (full speed only; otherwise nothing).
void skipRunClock(double seconds);

// Real milliseconds for a stretch of clock time (at least 1 for any positive stretch).
int realMilliseconds(double clockSeconds);

} // namespace platform
