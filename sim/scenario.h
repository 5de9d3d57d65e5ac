#pragma once

#include "sim/fluidics.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What the sample over each channel's sensor spot does in time: its refractive index from a
// baseline, slow drift, the cell temperature, the bulk index of each injected solution and the
// analyte bound to the surface by 1:1 (Langmuir) binding.
//
// Scenario file: one statement per line, words separated by blanks or tabs, "#" starts a comment,
// blank lines are ignored, keywords are case-insensitive, numbers are written with "." and may
// carry an exponent (2.5e5). <channels> is 1, 2 or 1,2. Times are seconds from the start of the
// scenario; RIU are refractive-index units.
//
//   baseline  <channels> <refractive index>               default 1.333
//   drift     <channels> <RIU per second>                 default 0
//   noise     <channels> <RIU, standard deviation>        default 0
//   thermal   <channels> <RIU per degree C>               default 0 (index change from 22 C)
//   binding   <channels> <ka 1/(M s)> <kd 1/s> <Rmax RIU> default none: nothing binds
//   injection <channels> <start s> <end s> <concentration M> <bulk shift RIU>
//
// Each of the first five may be given once per channel; injections of one channel must not
// overlap.
//
// Instead of a timetable of injections, a scenario may name what the pumps hold; then what flows
// over the sensors follows the pump commands the program sends (see sim/fluidics.h):
//
//   solution     <name> buffer
//   solution     <name> analyte <concentration M> <bulk shift RIU>
//   solution     <name> regeneration <bulk shift RIU>
//   holds        <pump> <solution> [<solution> ...]   pump 1, 2, 3 or rotary; taken in turn,
//                                                     one per filling after the pump has pushed
//   steps        <pump> <ul per motor step>          default 5/11 (syringe pumps)
//   flowpath     <dead volume ul> <channel gap ul>   default 0 0: from the pumps to channel 1's
//                                                     sensor, and on to channel 2's
//   regeneration <channels> <rate 1/s> <capacity lost per regeneration, 0..1>   default 0.5 0
//   transport    <channels> <km RIU/(M s)> <at flow ul/min>   default none: no mass transport
//
// A solution is named before it is held; a scenario with "holds" has no "injection". Times of
// such a scenario run from the start of the simulator, not from the start of a kinetic run. During
// an injection of concentration C starting at t0 with bound response R0
//   R(t) = Req + (R0 - Req) exp(-(ka C + kd)(t - t0)),   Req = ka C Rmax / (ka C + kd),
// and the bulk shift adds to the index; outside injections the bound analyte dissociates,
//   R(t) = R(tEnd) exp(-kd (t - tEnd)).
// The sample index is baseline + drift t + bulk shift + R + thermal (T - 22).
//
// resources/scenarios/default.scenario is the built-in scenario, written out.
namespace sim {

// The temperature at which the baselines hold (the cell's ambient temperature).
constexpr double ScenarioReferenceC = 22.0;

struct Injection {
    double start = 0;         // s
    double end = 0;           // s
    double concentration = 0; // M
    double bulkShift = 0;     // RIU
};

struct ChannelPlan {
    double baseline = 1.333;
    double drift = 0;
    double noise = 0;
    double thermal = 0;
    std::optional<Binding> binding;
    std::vector<Injection> injections; // sorted by start, not overlapping
};

class Scenario {
public:
    static constexpr int ChannelCount = 2;

    // Channel 1 binds, channel 2 is its reference: about 0.002 RIU of association during a
    // two-minute injection from 30 s and three minutes of dissociation after it.
    static Scenario builtIn();
    static std::string_view builtInText();

    // Nothing, and a message naming the line ("Line 4: ..."), for text that is not a scenario.
    static std::optional<Scenario> parse(std::string_view text, std::string* error);

    // Channels outside 1..2 have no plan: they see the default plan (1.333, nothing happens).
    // Times before 0 and non-finite times count as 0; a non-finite temperature as 22 C.
    double sampleIndex(int channel, double seconds, double temperatureC = ScenarioReferenceC) const;
    double boundResponse(int channel, double seconds) const;
    double bulkShift(int channel, double seconds) const;
    double noiseSigma(int channel) const { return plan(channel).noise; }
    const ChannelPlan& plan(int channel) const;

    // The end of the last injection of any channel (0 when there is none).
    double lastInjectionEnd() const;

    // What the pumps hold; active() when the samples follow the pumps.
    const FluidicsPlan& fluidics() const { return fluidics_; }

private:
    ChannelPlan channels_[ChannelCount];
    FluidicsPlan fluidics_;
};

} // namespace sim
