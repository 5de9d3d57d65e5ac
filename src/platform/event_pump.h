#pragma once

#include <functional>

// Waiting inside long procedures: the user-interface thread keeps dispatching events (timers,
// serial data, button presses) while a condition is awaited, and sleeps in the event loop when
// nothing is pending rather than spinning.
namespace platform {

// Dispatches events, blocking for the next one when none is pending, until done() is true.
void pumpUntil(const std::function<bool()>& done);

// Dispatches the events that are pending now, without waiting for new ones.
void pumpOnce();

// Waits the given number of milliseconds (at least) with events dispatched meanwhile, so that
// the windows repaint and stop and pause act while a procedure waits.
void waitProcessing(int ms);

// Sleeps for the given number of milliseconds; no events are dispatched meanwhile.
void sleepMs(int ms);

} // namespace platform
