/*
 * Keeps the commanded positions of the two pumps and sends the link's pump commands. Drain and
 * Pump set the rate and then run, and they add the run's counted steps to the position only when
 * PumpRun reports an answer. Reset sends the fast rate and PumpHalt. The halt handler, installed
 * on the first fluidicsState call, zeroes the position and the zero volume. The volume display and
 * its zero are derived from that position; the spin steps and the report check are pure helpers
 * for the windows.
 */
#include "fluidics/pump_control.h"

#include "link/commands.h"
#include "state/measure_state.h"
#include "state/pump_settings.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

// Any pump byte beyond the two units is ignored instead of indexing past the array.
void onPumpHalt(std::uint8_t pump) {
    if (pump >= fluidicsState().pumps.size())
        return;
    PumpUnit& unit = fluidicsState().pumps[pump];
    unit.position = 0;
    unit.zeroVolume = 0;
}

// Only pumps 0 and 1 are counted, and only when PumpRun was answered; an until-stopped run adds 0
// through countedSteps.
void addSteps(int p, int amount, bool answered) {
    if (!answered || p < 0 || p > 1)
        return;
    fluidicsState().pumps[static_cast<std::size_t>(p)].position +=
        pumpcontrol::countedSteps(amount);
}

std::uint8_t pumpByte(int p) {
    return static_cast<std::uint8_t>(std::clamp(p, 0, 255));
}

unsigned rateOf(int speed) {
    return static_cast<unsigned>(std::max(speed, 0));
}

} // namespace

FluidicsState& fluidicsState() {
    // The lambda runs once, so the halt handler is installed before the state is first handed out,
    // and Reset can rely on that.
    static FluidicsState state = [] {
        setPumpHaltHandler(&onPumpHalt);
        return FluidicsState{};
    }();
    return state;
}

namespace pumpcontrol {

bool handActionAllowed() {
    const MeasureState& m = measureState();
    return m.Stopped || m.Paused;
}

int handSpeed(const PumpSettings& settings, int p) {
    // A p outside 0..1 is clamped, so p = 5 reads pump 1's speed. For example, speed 25 with pump
    // type 3 gives 1000.
    const int speed = settings.PumpSpeed[static_cast<std::size_t>(std::clamp(p, 0, 1))];
    return settings.PumpType == 3 ? speed * 40 : speed;
}

int speedSpinStep(int value, int previous) {
    // Example: going up from 9 to 10 gives step 5, while going down from 11 to 10 gives step 1, so
    // the step that led up across a limit also leads back down.
    const int bump = value > previous ? 0 : 1; // limits are inclusive going down
    if (value < 10 + bump)
        return 1;
    if (value < 100 + bump)
        return 5;
    if (value < 1000 + bump)
        return 50;
    return 500;
}

int rotarySpinStep(int value, int previous) {
    const int bump = value > previous ? 0 : 1;
    if (value < 10 + bump)
        return 1;
    if (value < 100 + bump)
        return 10;
    if (value < 1000 + bump)
        return 100;
    return 1000;
}

int stepsFor(int volume, double volPerStep) {
    if (volPerStep <= 0)
        return 0;
    // A whole number of steps must not lose one to the rounding of the division.
    const double steps = std::trunc(volume / volPerStep + 1e-9);
    // Negative volumes give 0 steps, and a quotient beyond the int range is capped at its largest
    // value.
    return static_cast<int>(std::clamp(steps, 0.0, double(std::numeric_limits<int>::max())));
}

int countedSteps(int amount) {
    // PumpRun sends at most 65535 steps, and 4095 means "until stopped".
    const int magnitude = std::min(std::abs(amount), 65535);
    // A magnitude of exactly 4095 is the until-stopped run, so Pump's -4095 counts nothing. For
    // example, -70000 counts as -65535.
    if (magnitude == 0 || magnitude == UntilStopped)
        return 0;
    return amount < 0 ? -magnitude : magnitude;
}

void Drain(int p, int amount, int speed) {
    PumpRate(pumpByte(p), rateOf(speed));
    addSteps(p, amount, PumpRun(pumpByte(p), amount));
}

void Pump(int p, int amount, int speed) {
    PumpRate(pumpByte(p), rateOf(speed));
    addSteps(p, amount, PumpRun(pumpByte(p), amount));
}

void Reset(int p) {
    fluidicsState(); // the halt handler zeroes the position
    PumpRate(pumpByte(p), rateOf(pumpSettings().PumpFastSpeed));
    PumpHalt(pumpByte(p));
}

void Stop(int p) {
    PumpStop(pumpByte(p));
}

int volumeShown(const PumpUnit& unit, double volPerStep) {
    // Example: position 1000 at 0.5 ul per step is 500 ul; with zeroVolume 200 the display shows
    // 300.
    return static_cast<int>(std::lround(unit.position * volPerStep)) - unit.zeroVolume;
}

void zeroVolume(PumpUnit& unit, double volPerStep) {
    unit.zeroVolume = static_cast<int>(std::lround(unit.position * volPerStep));
}

std::optional<QString> reportText(int p, int c, int s) {
    if (c == 5)
        return QStringLiteral("Final Position !");
    bool error = false;
    // Each reported action has its own accepted statuses: action 1 takes 0 or 1, action 3 takes 2
    // or 3, and action 4 takes 4. Any other action is never an error.
    switch (c) {
    case 1:
        error = s != 0 && s != 1;
        break;
    case 3:
        error = s != 2 && s != 3;
        break;
    case 4:
        error = s != 4;
        break;
    default:
        break;
    }
    if (!error)
        return std::nullopt;
    return QStringLiteral("Error of Pump # %1  Act.  %2 Stat. %3").arg(p + 1).arg(c).arg(s);
}

} // namespace pumpcontrol
