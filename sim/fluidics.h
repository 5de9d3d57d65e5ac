#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The fluid path of the simulated instrument: what the pumps hold, what they push into the flow
// line when the program commands them, and what each channel's sensor spot then sees and binds.
//
// The pumps (1, 2 and 3: pump bytes 0, 1 and 2 of the commands) push their solution into one
// line that runs through a dead volume to channel 1's cell and through a further volume (the
// channel gap) to channel 2's. The line carries plugs: the liquid that entered while a given set
// of pumps pushed (the flow-weighted mixture of their solutions); a plug reaches a sensor when
// the volume pushed since it entered equals the sensor's distance along the line. When nothing
// pushes, the liquid stands: each sensor keeps what is over it. The rotary (purge) pump pushes
// its solution straight into the cell of the channel its valve selects; that channel sees it
// until the line has pushed one cell volume after the purge.
//
// A pump pushes at the step rate of its last rate command (39200 / (60 code) steps per second)
// times its volume per step. A run with a step count stops by itself after that many steps; a
// count of 0 runs until stopped. Drawing in (the direction without bit 0x80) moves nothing into
// the line, but refills the pump: after the pump has pushed, the next filling takes the next
// solution of its list (the last one stays). Syringes never run empty here.
//
// Binding at each channel (1:1, with the scenario's ka, kd and Rmax): analyte of concentration C
// associates, dR/dt = ka C (Rmax - R) - kd R; buffer lets it dissociate; a regeneration solution
// strips it at its own rate, and each time it arrives it takes a fraction of the surface's
// capacity away. With mass transport the analyte at the surface follows the two-compartment
// model, Cs = (km C + kd R) / (km + ka (Rmax - R)), with km growing with the cube root of the
// flow rate.
namespace sim {

struct Binding {
    double ka = 0;   // 1/(M s)
    double kd = 0;   // 1/s
    double rmax = 0; // RIU
};

enum class SolutionKind { Buffer, Analyte, Regeneration };

struct Solution {
    std::string name;
    SolutionKind kind = SolutionKind::Buffer;
    double concentration = 0; // M, analyte only
    double bulk = 0;          // RIU above the running buffer
};

struct Regeneration {
    double rate = 0.5; // 1/s: how fast it strips the bound analyte
    double loss = 0.0; // fraction of Rmax lost at each regeneration
};

struct MassTransport {
    double km = 0;            // RIU/(M s) at the reference flow
    double referenceFlow = 1; // ul/min
};

// Index of the rotary pump in FluidicsPlan::holds.
constexpr int RotaryReservoir = 3;
constexpr int LinePumps = 3;

struct FluidicsPlan {
    std::vector<Solution> solutions;
    // The solutions each pump holds in turn (indices into `solutions`); [3] is the rotary pump.
    std::array<std::vector<int>, 4> holds;
    std::array<double, LinePumps> volumePerStep{5.0 / 11.0, 5.0 / 11.0, 5.0 / 11.0}; // ul
    double deadVolume = 0; // ul from the pumps to channel 1's sensor
    double channelGap = 0; // ul from channel 1's sensor to channel 2's
    double cellVolume = 1; // ul a sensor's cell holds
    // ul/min per unit of the rotary pump's speed (the purge's 10000 gives 500 ul/min).
    double rotaryFlowPerSpeed = 0.05;
    std::array<Regeneration, 2> regeneration{};
    std::array<std::optional<MassTransport>, 2> transport{};

    // A scenario whose samples follow the pumps: some pump holds something.
    bool active() const;
};

// The liquid at a point of the line.
struct Mixture {
    double concentration = 0; // M
    double bulk = 0;          // RIU
    double regeneration = 0;  // share of regeneration solution, 0..1
    bool operator==(const Mixture& o) const {
        return concentration == o.concentration && bulk == o.bulk && regeneration == o.regeneration;
    }
};

class Fluidics {
public:
    // bindings: the scenario's binding of channel 1 and 2, if any.
    Fluidics(FluidicsPlan plan, std::array<std::optional<Binding>, 2> bindings);
    ~Fluidics();

    // Commands, at simulator time `now` (seconds, never earlier than the last call's).
    void pumpRate(int pump, int code, double now);
    void pumpRun(int pump, bool push, int steps, double now); // steps 0: until stopped
    void pumpStop(int pump, double now);
    void pumpPower(int pump, bool on, double now);
    // Rotary motor 0 is the purge pump (speed in the program's units, 0 stops it), motor 1 the
    // valve: direction "left" selects channel 2, "right" channel 1, speed 0 closes it.
    void rotary(int motor, bool left, int speed, double now);

    // Brings the line and the surfaces to time `now`.
    void advance(double now);

    // At the time of the last advance:
    Mixture atSensor(int channel) const; // channel 1 or 2
    double bound(int channel) const;     // RIU
    double capacity(int channel) const;  // current Rmax, RIU
    double flowRate() const;             // ul/min pushed into the line
    double pushedVolume() const { return pushed_; }
    bool running(int pump) const;
    // The solution a pump pushes when it pushes next; empty when it holds nothing.
    std::string holding(int pump) const;

private:
    struct Pump {
        bool powered = false;
        bool running = false;
        bool push = false;
        double stepRate = 0;             // steps/s
        std::optional<double> stepsLeft; // nothing: until stopped
        std::size_t vial = 0;            // position in the pump's list
        bool pushedSinceFill = false;
    };
    struct Plug {
        double start = 0; // pushed volume at which it entered
        Mixture mixture;
    };
    struct Purge {
        Mixture mixture;
        bool flowing = false;
        double until = 0; // pushed volume after which the line's liquid is back
    };
    struct Surface {
        std::optional<Binding> binding;
        double bound = 0;
        double capacity = 0;
        bool regenerating = false; // regeneration over the sensor at the last advance
    };

    Mixture pumpMixture(int pump) const;
    Mixture lineInflow() const;
    double lineFlow() const; // ul/s
    void flowChanged();
    double position(int channel) const;
    Mixture lineAt(double position) const;
    void integrate(int channel, const Mixture& m, double dt);
    void arrivals();
    void prune();

    FluidicsPlan plan_;
    std::array<Pump, LinePumps> pumps_{};
    int rotarySpeed_ = 0;
    int valveChannel_ = 0; // 0 closed
    std::vector<Plug> plugs_;
    std::array<Purge, 2> purge_{};
    std::array<Surface, 2> surface_{};
    double pushed_ = 0;
    double now_ = 0;
};

} // namespace sim
