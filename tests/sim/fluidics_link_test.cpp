#include "fluidics/pump_control.h"
#include "link/commands.h"
#include "sim/fluidics.h"
#include "state/pump_settings.h"
#include "support/simulated_link.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>

// The program's own pump routines, sent over the pseudo-terminal to the simulated instrument of
// a scenario whose samples follow the pumps: what reaches the sensor, when, and what binds there,
// against the 1:1 rate equation worked out here from the scenario's numbers. The simulator's
// clock is the test's, so every time is exact.
namespace {

// Channel 1: ka 1e5 1/(M s), kd 1e-3 1/s, Rmax 3.5e-3 RIU; the sample 100 nM with a bulk step
// of 5e-4 RIU; 10 ul from the pumps to channel 1, 2 ul on to channel 2 (which binds nothing).
constexpr double Ka = 1e5, Kd = 1e-3, Rmax = 3.5e-3, Conc = 1e-7, Bulk = 5e-4;
constexpr double DeadVolume = 10;
const char* const Scenario = "binding      1  1e5  1e-3  3.5e-3\n"
                             "regeneration 1  0.5  0.1\n"
                             "solution run    buffer\n"
                             "solution s100   analyte 1e-7 5e-4\n"
                             "solution regen  regeneration 4e-3\n"
                             "holds 1 run\n"
                             "holds 2 s100 regen\n"
                             "flowpath 10 2\n";

// 20 ul/min at 5/11 ul per step: the rate code round(39200 x (5/11) / 20) = 891 gives
// 39200 / (60 x 891) steps per second.
constexpr int Speed = 20;
const double StepsPerSecond = 39200.0 / (60.0 * 891.0);
const double UlPerSecond = StepsPerSecond * 5.0 / 11.0;

class FluidicsOverLink : public ::testing::Test {
protected:
    void SetUp() override {
        savedPumps_ = pumpSettings();
        pumpSettings() = PumpSettings{};
        derivePumpValues(pumpSettings());
        fluidicsState() = FluidicsState{};
        sim::InstrumentConfig config;
        config.scenarioText = Scenario;
        sim::ServerOptions options;
        options.clock = [this] { return clock_.load(); };
        link_ = std::make_unique<SimulatedLink>(options, config);
        ASSERT_TRUE(link_->ok()) << link_->error();
        ASSERT_NE(link_->instrument().fluidics(), nullptr);
        baseline_ = index(0);
    }
    void TearDown() override {
        link_.reset();
        pumpSettings() = savedPumps_;
        fluidicsState() = FluidicsState{};
    }
    void at(double seconds) { clock_ = seconds; }
    // The refractive index over channel `channel` at `seconds`: a frame goes over the link at
    // that time, so the instrument has brought its fluid path there.
    double index(double seconds, int channel = 1) {
        at(seconds);
        EXPECT_TRUE(TestLink());
        double value = 0;
        link_->server().withInstrument(
            [&](sim::Instrument& i, double now) { value = i.sampleIndex(channel, now); });
        return value;
    }
    double response(double seconds, int channel = 1) { return index(seconds, channel) - baseline_; }
    template <typename F> auto fluidics(F f) {
        decltype(f(*link_->instrument().fluidics())) out{};
        link_->server().withInstrument([&](sim::Instrument& i, double) { out = f(*i.fluidics()); });
        return out;
    }

    std::atomic<double> clock_{0.0};
    std::unique_ptr<SimulatedLink> link_;
    PumpSettings savedPumps_;
    double baseline_ = 0;
};

double associated(double seconds, double from = 0) {
    const double kobs = Ka * Conc + Kd;
    const double req = Ka * Conc * Rmax / kobs;
    return req + (from - req) * std::exp(-kobs * seconds);
}

} // namespace

// Buffer, then 100 ul of sample, then buffer again, as a pump script or the operator sends them:
// the sample reaches the sensor when it has pushed the dead volume through, with its bulk step;
// it binds by the rate equation for exactly as long as it flowed (the arrival delay is the same
// at both ends); buffer lets it dissociate; nothing happens while no pump pushes.
TEST_F(FluidicsOverLink, AnInjectionByThePumpsBindsTheSample) {
    const double delay = DeadVolume / UlPerSecond; // 30 s
    at(0);
    pumpcontrol::Pump(0, -pumpcontrol::UntilStopped, Speed); // running buffer
    pumpcontrol::Drain(1, 220, Speed);                       // the sample drawn in
    EXPECT_EQ(fluidics([](const sim::Fluidics& f) { return f.holding(1); }), "s100");
    EXPECT_NEAR(response(100), 0.0, 1e-12) << "buffer binds nothing";
    EXPECT_NEAR(fluidics([](const sim::Fluidics& f) { return f.flowRate(); }), 60 * UlPerSecond,
                1e-9);

    at(100);
    pumpcontrol::Stop(0);
    pumpcontrol::Pump(1, -220, Speed); // 100 ul of sample, 300 s
    EXPECT_NEAR(response(100 + delay - 0.5), 0.0, 1e-12) << "still in the dead volume";
    const double arrived = response(100 + delay + 0.5);
    EXPECT_NEAR(arrived, Bulk + associated(0.5), 1e-9) << "the bulk step and 0.5 s of binding";
    EXPECT_NEAR(response(100 + delay + 120), Bulk + associated(120), 1e-9);

    // The run stops by itself after its 220 steps; the sample then stands over the sensor and
    // goes on binding until buffer pushes it away.
    const double runEnd = 100 + 220 / StepsPerSecond;
    EXPECT_TRUE(fluidics([](const sim::Fluidics& f) { return f.running(1); }));
    EXPECT_NEAR(response(runEnd + 20), Bulk + associated(runEnd + 20 - 100 - delay), 1e-9);
    EXPECT_FALSE(fluidics([](const sim::Fluidics& f) { return f.running(1); }));
    pumpcontrol::Pump(0, -pumpcontrol::UntilStopped, Speed);
    const double injected = runEnd + 20 - 100; // seconds the sample stood over the sensor
    const double top = associated(injected);
    EXPECT_NEAR(response(runEnd + 20 + delay - 0.01), Bulk + associated(injected - 0.01), 1e-9);
    EXPECT_NEAR(response(runEnd + 20 + delay + 200), top * std::exp(-Kd * 200), 1e-9)
        << "dissociation under buffer";
    EXPECT_NEAR(response(runEnd + 20 + delay + 200, 2), 0.0, 1e-9) << "channel 2 binds nothing";

    // Nothing pushes: the liquid stands and the surface keeps dissociating into it.
    pumpcontrol::Stop(0);
    const double stopped = runEnd + 20 + delay + 200;
    EXPECT_NEAR(response(stopped + 100), top * std::exp(-Kd * 300), 1e-9);
    EXPECT_NEAR(fluidics([](const sim::Fluidics& f) { return f.flowRate(); }), 0.0, 1e-12);
}

// The next filling of the sample pump draws its next solution, here the regeneration solution:
// it strips the surface and takes a tenth of its capacity each time it arrives.
TEST_F(FluidicsOverLink, RegenerationStripsTheSurfaceAndWearsIt) {
    const double delay = DeadVolume / UlPerSecond;
    at(0);
    pumpcontrol::Drain(1, 220, Speed);
    pumpcontrol::Pump(1, -220, Speed); // ends by itself after 300 s
    at(310);
    pumpcontrol::Pump(0, -pumpcontrol::UntilStopped, Speed); // buffer behind the sample
    const double bound = response(500);
    EXPECT_GT(bound, 1e-3);
    EXPECT_EQ(fluidics([](const sim::Fluidics& f) { return f.capacity(1); }), Rmax);

    pumpcontrol::Stop(0);
    pumpcontrol::Drain(1, 66, Speed); // 30 ul: the regeneration solution
    EXPECT_EQ(fluidics([](const sim::Fluidics& f) { return f.holding(1); }), "regen");
    pumpcontrol::Pump(1, -66, Speed);
    at(500 + delay + 20);
    pumpcontrol::Stop(1);
    pumpcontrol::Pump(0, -pumpcontrol::UntilStopped, Speed);
    EXPECT_NEAR(fluidics([](const sim::Fluidics& f) { return f.capacity(1); }), 0.9 * Rmax, 1e-12);
    // The regeneration solution stood over the sensor for 50 s at kd + 0.5 1/s: nothing is left
    // once buffer is back.
    EXPECT_LT(response(500 + 2 * delay + 60), 1e-9 * bound);
}
