#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <optional>

struct PumpSettings;

// State of the two pumps, shared by the pump windows and by the command set's PumpHalt.
//
// No command reports where a pump's motor stands, so the position is what this program has
// commanded: Reset sets it to 0, and each run that was given a step count (and was answered) adds
// that count, drain positive and pump negative. Runs until stopped are not counted, since how far
// they went is unknown.
struct PumpUnit {
    std::int64_t position = 0; // motor steps from the reset position
    int zeroVolume = 0;        // microlitres the volume display takes as 0
    // The last action started: 0 fast drain, 1 drain, 2 reset, 3 pump, 4 stop.
    int statusCode = 0;
    int statusExtra = 0;
};

struct FluidicsState {
    std::array<PumpUnit, 2> pumps;
};

// Installs the PumpHalt handler on first use.
FluidicsState& fluidicsState();

namespace pumpcontrol {

// The step count that makes PumpRun run until stopped (sent as 0).
constexpr int UntilStopped = 4095;

// Operator commands of the pump windows go out only while no measurement runs or it is paused:
// a nested exchange would overwrite the measurement's own.
bool handActionAllowed();

// Hand speed of pump p: its speed setting, 40 times for pump type 3.
int handSpeed(const PumpSettings& settings, int p);

// Spin step of the syringe and peristaltic speed edits after a change from previous to value:
// going up 1, 5, 50 or 500 below 10, 100, 1000; going down (or staying) the same at or below.
int speedSpinStep(int value, int previous);
// Spin step of the rotary pump's speed edits: 1, 10, 100 or 1000 by the same rule.
int rotarySpinStep(int value, int previous);

// Motor steps for a volume, truncated.
int stepsFor(int volume, double volPerStep);
// The steps a PumpRun amount moves, signed; 0 for the runs until stopped.
int countedSteps(int amount);

// The pump routines of the syringe pumps; the peristaltic pump uses Drain, Pump and Stop too.
// Drain: amount >= 0, 0 runs until stopped. Pump: amount < 0, -4095 runs until stopped.
void Drain(int p, int amount, int speed);
void Pump(int p, int amount, int speed);
// Fast speed and a run until stopped towards the empty end; the position becomes 0.
void Reset(int p);
void Stop(int p);

// Volume display: position in microlitres minus the zero volume, rounded.
int volumeShown(const PumpUnit& unit, double volPerStep);
// A click on the volume display: the current volume becomes the zero.
void zeroVolume(PumpUnit& unit, double volPerStep);

// The diagnostics check of a pump's report (reported action c against status code s): the text
// for its status line, or nothing when the report agrees. c = 5 is the end of travel.
std::optional<QString> reportText(int p, int c, int s);

} // namespace pumpcontrol
