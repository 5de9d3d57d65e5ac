/*
 * Keeps one record (state, direction, speed) per rotary motor and turns each change into a
 * RotaryRun command built from the whole record, with modePump holding each motor's last action.
 * Drain, Pump and Stop edit the record before sending, so a speed set by Speed goes out only with
 * the next of these. Also holds the purge's countdown and speed-range helpers.
 */
#include "fluidics/rotary_pump.h"

#include "link/commands.h"

#include <algorithm>
#include <cmath>

namespace {

// Only motors 0 and 1 exist; any other index makes the callers below return without sending or
// changing a mode.
bool valid(int i) {
    return i == 0 || i == 1;
}

} // namespace

void RotaryPumps::Send(int i) {
    if (!valid(i))
        return;
    const Motor& m = motor[static_cast<std::size_t>(i)];
    RotaryRun(m.state, m.direction, static_cast<std::uint8_t>(i), m.speed);
}

void RotaryPumps::Drain(int i) {
    if (!valid(i))
        return;
    Motor& m = motor[static_cast<std::size_t>(i)];
    m.state = QStringLiteral("on");
    m.direction = QStringLiteral("right");
    Send(i);
    modePump[static_cast<std::size_t>(i)] = 1;
}

void RotaryPumps::Pump(int i) {
    if (!valid(i))
        return;
    Motor& m = motor[static_cast<std::size_t>(i)];
    m.state = QStringLiteral("on");
    m.direction = QStringLiteral("left");
    Send(i);
    modePump[static_cast<std::size_t>(i)] = 3;
}

void RotaryPumps::Stop(int i) {
    if (!valid(i))
        return;
    motor[static_cast<std::size_t>(i)].state = QStringLiteral("off");
    motor[1].state = QStringLiteral("off");
    Send(i);
    modePump[static_cast<std::size_t>(i)] = 4;
}

void RotaryPumps::Valve(int n, const QString& state) {
    Motor& v = motor[1];
    v.state = state;
    v.direction = n == 0 ? QStringLiteral("right") : QStringLiteral("left");
    // The valve's speed is set here, not by Speed: 0 when the state is "off", ValveSpeed
    // otherwise.
    v.speed = state == QLatin1String("off") ? 0 : ValveSpeed;
    Send(1);
}

void RotaryPumps::Speed(int i, int v) {
    if (!valid(i))
        return;
    // Clamped first so the uint16 cast cannot wrap: 12000 becomes 10000 and -5 becomes 0.
    const int speed = std::clamp(v, 0, MaxSpeed);
    motor[static_cast<std::size_t>(i)].speed = static_cast<std::uint16_t>(speed);
}

void RotaryPumps::sendBothOff() {
    // Sent directly without touching the motor records, so each record keeps its previous state
    // and direction.
    RotaryRun(QStringLiteral("Off"), QStringLiteral("left"), 0, 0);
    RotaryRun(QStringLiteral("Off"), QStringLiteral("left"), 1, 0);
    modePump = {4, 4};
}

void RotaryPumps::switchBothOff() {
    motor[0].state = QStringLiteral("off");
    motor[1].state = QStringLiteral("off");
    Send(0);
    Send(1);
}

int purgeMinutesLeft(int intervalMinutes, double elapsedMinutes) {
    // The fraction of the minutes left is dropped and one added: interval 5 with 2.3 minutes
    // elapsed gives trunc(2.7) + 1 = 3.
    return static_cast<int>(std::trunc(intervalMinutes - elapsedMinutes)) + 1;
}

PurgeSpeedRange purgeSpeedRange(const QString& deviceName) {
    if (deviceName == QLatin1String("Korvane-9"))
        return {2, 4};
    // Every other device name gets the range 6..10.
    return {6, 10};
}
