/*
 * Records each Drain, Pump or Stop of one peristaltic pump and then sends it through the shared
 * pump routines. resume replays the recorded motion through the same routine, which records it
 * once more.
 */
#include "fluidics/peristaltic_pump.h"

#include "fluidics/pump_control.h"
#include "fluidics/pump_runner.h"

void PeristalticPump::record(std::uint8_t mode, int speed, int amount) {
    lastModePump = modePump;
    modePump = mode;
    last = Motion{pump_, mode, speed, amount};
}

void PeristalticPump::Drain(int amount, int speed) {
    record(1, speed, amount);
    pumpcontrol::Drain(pump_, amount, speed);
}

void PeristalticPump::Pump(int amount, int speed) {
    record(3, speed, amount);
    pumpcontrol::Pump(pump_, amount, speed);
}

void PeristalticPump::Stop() {
    record(4, 0, 0);
    pumpcontrol::Stop(pump_);
}

// Works on a copy of last, because the replayed routine overwrites it; the action 0 held before
// any motion starts nothing and returns empty text.
QString PeristalticPump::resume() {
    const Motion m = last;
    switch (m.action) {
    case 1:
        Drain(m.amount, m.speed);
        return pumptext::Drain;
    case 3:
        Pump(m.amount, m.speed);
        return pumptext::Pump;
    case 4:
        Stop();
        return pumptext::Stop;
    default:
        return {};
    }
}
