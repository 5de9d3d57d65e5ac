#include "sim/fluidics.h"
#include "sim/instrument.h"
#include "sim/scenario.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using sim::Fluidics;

// A syringe of 5/11 ul per step at the rate code the program sends for 20 ul/min:
// round(39200 x (5/11) / 20) = 891, so 39200 / (60 x 891) steps per second.
constexpr double VolumePerStep = 5.0 / 11.0;
constexpr int Code20 = 891;
const double StepsPerSecond = 39200.0 / (60.0 * Code20);
const double FlowUlPerSecond = StepsPerSecond * VolumePerStep; // 0.33333 ul/s

sim::Solution analyte(const std::string& name, double molar, double bulk) {
    return {name, sim::SolutionKind::Analyte, molar, bulk};
}

// Pump 1 running buffer, pump 2 two analyte vials and a regeneration solution in turn; 10 ul to
// channel 1 and 5 ul more to channel 2.
sim::FluidicsPlan twoPumpPlan() {
    sim::FluidicsPlan plan;
    plan.solutions = {{"buffer", sim::SolutionKind::Buffer, 0, 0},
                      analyte("low", 1e-8, 1e-4),
                      analyte("high", 1e-7, 2e-4),
                      {"regen", sim::SolutionKind::Regeneration, 0, 3e-3}};
    plan.holds[0] = {0};
    plan.holds[1] = {1, 2, 3};
    plan.deadVolume = 10;
    plan.channelGap = 5;
    return plan;
}

void push(Fluidics& f, int pump, int steps, double now) {
    f.pumpPower(pump, true, now);
    f.pumpRate(pump, Code20, now);
    f.pumpRun(pump, true, steps, now);
}

void fill(Fluidics& f, int pump, int steps, double now) {
    f.pumpPower(pump, true, now);
    f.pumpRate(pump, Code20, now);
    f.pumpRun(pump, false, steps, now);
}

double bulkAt(Fluidics& f, int channel, double now) {
    f.advance(now);
    return f.atSensor(channel).bulk;
}

} // namespace

// A plug reaches each sensor when the volume pushed behind it equals the sensor's place on the
// line: 10 ul at 1/3 ul/s is 30 s to channel 1, 15 ul is 45 s to channel 2. A 220-step run
// (100 ul) stops by itself after 220 steps; the liquid then stands until the buffer pushes it on.
TEST(SimFluidics, PlugsArriveAfterTheDeadVolumeAndStandWhenNothingPushes) {
    Fluidics f(twoPumpPlan(), {});
    const double t0 = 10;
    const double plug = 220 / StepsPerSecond; // 300 s
    const double toOne = 10 / FlowUlPerSecond, toTwo = 15 / FlowUlPerSecond;
    push(f, 1, 220, t0);
    EXPECT_NEAR(f.flowRate(), 20.0, 0.01);
    struct Case {
        double t;
        int channel;
        double bulk;
    };
    const Case before[] = {
        {t0 + toOne - 0.01, 1, 0.0}, {t0 + toOne + 0.01, 1, 1e-4},
        {t0 + toTwo - 0.01, 2, 0.0}, {t0 + toTwo + 0.01, 2, 1e-4},
        {t0 + plug - 1, 1, 1e-4},    {t0 + plug + 500, 1, 1e-4}, // standing
        {t0 + plug + 500, 2, 1e-4},
    };
    for (const Case& c : before)
        EXPECT_DOUBLE_EQ(bulkAt(f, c.channel, c.t), c.bulk) << c.t << " channel " << c.channel;
    EXPECT_FALSE(f.running(1)) << "the step count ran out";
    EXPECT_NEAR(f.pushedVolume(), 220 * VolumePerStep, 1e-6);

    // Buffer from pump 1 at the same flow pushes the plug's tail past the sensors.
    const double t1 = t0 + plug + 500;
    push(f, 0, 0, t1);
    EXPECT_DOUBLE_EQ(bulkAt(f, 1, t1 + toOne - 0.01), 1e-4);
    EXPECT_DOUBLE_EQ(bulkAt(f, 1, t1 + toOne + 0.01), 0.0);
    EXPECT_DOUBLE_EQ(bulkAt(f, 2, t1 + toTwo - 0.01), 1e-4);
    EXPECT_DOUBLE_EQ(bulkAt(f, 2, t1 + toTwo + 0.01), 0.0);
    EXPECT_TRUE(f.running(0)) << "a run without a step count goes on until stopped";
}

// Two pumps pushing at once deliver the flow-weighted mixture.
TEST(SimFluidics, PumpsPushingTogetherMix) {
    sim::FluidicsPlan plan = twoPumpPlan();
    plan.deadVolume = 0;
    Fluidics f(plan, {});
    push(f, 0, 0, 0);
    push(f, 1, 0, 0);
    f.pumpRate(1, Code20 * 3, 0); // a third of the flow: 1 part analyte to 3 of buffer
    f.advance(1);
    EXPECT_NEAR(f.atSensor(1).concentration, 1e-8 * 1.0 / 4.0, 1e-15);
    EXPECT_NEAR(f.atSensor(1).bulk, 1e-4 / 4.0, 1e-15);
}

// Binding under the plug follows the 1:1 model from the moment the plug arrives, and dissociates
// once buffer is back, worked out here from the closed forms.
TEST(SimFluidics, BindingFollowsWhatIsOverTheSensor) {
    sim::FluidicsPlan plan = twoPumpPlan();
    const sim::Binding b{1e5, 1e-3, 1e-4};
    Fluidics f(plan, {b, std::nullopt});
    const double toOne = 10 / FlowUlPerSecond;
    push(f, 1, 220, 0); // 10 nM for 300 s, arriving at 30 s
    const double kobs = b.ka * 1e-8 + b.kd;
    const double req = b.ka * 1e-8 * b.rmax / kobs;
    for (double t : {10.0, 29.0})
        EXPECT_DOUBLE_EQ((f.advance(t), f.bound(1)), 0.0) << t;
    for (double t : {60.0, 200.0, 300.0}) {
        f.advance(t);
        EXPECT_NEAR(f.bound(1), req * (1 - std::exp(-kobs * (t - toOne))), 1e-12) << t;
        EXPECT_EQ(f.bound(2), 0.0) << "the reference surface binds nothing";
    }
    // The pump stops at 300 s: the analyte stands and binding goes on until buffer comes.
    push(f, 0, 0, 400);
    const double atTail = req * (1 - std::exp(-kobs * (400 + toOne - toOne)));
    f.advance(400 + toOne);
    EXPECT_NEAR(f.bound(1), atTail, 1e-12);
    f.advance(400 + toOne + 500);
    EXPECT_NEAR(f.bound(1), atTail * std::exp(-b.kd * 500), 1e-12);
}

// Each filling after the pump has pushed takes the next solution of its list; a filling before
// any push, or a second one in a row, keeps the solution; the last one stays.
TEST(SimFluidics, FillingsTakeTheSolutionsInTurn) {
    Fluidics f(twoPumpPlan(), {});
    EXPECT_EQ(f.holding(1), "low");
    fill(f, 1, 50, 0);
    EXPECT_EQ(f.holding(1), "low") << "nothing pushed yet";
    push(f, 1, 50, 100);
    fill(f, 1, 50, 200);
    EXPECT_EQ(f.holding(1), "high");
    fill(f, 1, 50, 300);
    EXPECT_EQ(f.holding(1), "high") << "topping up";
    push(f, 1, 50, 400);
    fill(f, 1, 50, 500);
    EXPECT_EQ(f.holding(1), "regen");
    push(f, 1, 50, 600);
    fill(f, 1, 50, 700);
    EXPECT_EQ(f.holding(1), "regen") << "the last solution stays";
    EXPECT_EQ(f.holding(0), "buffer");
    EXPECT_EQ(f.holding(2), "") << "a pump that holds nothing";
}

// A regeneration solution strips the surface and takes a share of its capacity at each arrival.
TEST(SimFluidics, RegenerationStripsAndWearsTheSurface) {
    sim::FluidicsPlan plan = twoPumpPlan();
    plan.deadVolume = 0;
    plan.channelGap = 0;
    plan.holds[1] = {3};
    plan.regeneration[0] = {2.0, 0.01};
    const sim::Binding b{1e5, 1e-3, 1e-4};
    Fluidics f(plan, {b, std::nullopt});
    EXPECT_DOUBLE_EQ(f.capacity(1), 1e-4);
    for (int round = 1; round <= 3; ++round) {
        const double t = 1000.0 * round;
        push(f, 1, 20, t); // 20 steps: 27 s of regeneration
        f.advance(t + 20);
        EXPECT_NEAR(f.capacity(1), 1e-4 * std::pow(0.99, round), 1e-15) << round;
        push(f, 0, 0, t + 100);
        f.pumpStop(0, t + 200);
    }
    EXPECT_EQ(f.capacity(2), 0.0);
}

TEST(SimFluidics, RegenerationRemovesBoundAnalyte) {
    sim::FluidicsPlan plan = twoPumpPlan();
    plan.deadVolume = 0;
    plan.regeneration[0] = {0.5, 0.0};
    const sim::Binding b{1e5, 1e-3, 1e-4};
    Fluidics f(plan, {b, std::nullopt});
    fill(f, 1, 10, 0);
    push(f, 1, 220, 1); // "low"
    f.advance(400);
    const double loaded = f.bound(1);
    ASSERT_GT(loaded, 1e-6);
    fill(f, 1, 10, 400); // next: "high"
    push(f, 1, 10, 401);
    fill(f, 1, 10, 450); // next: "regen"
    push(f, 1, 30, 451);
    f.advance(461);
    const double r = f.bound(1);
    f.advance(471);
    EXPECT_NEAR(f.bound(1), r * std::exp(-(0.5 + b.kd) * 10), 1e-15);
}

// A pump without power does not move; switching the power off stops a run.
TEST(SimFluidics, PowerGatesThePump) {
    Fluidics f(twoPumpPlan(), {});
    f.pumpRate(0, Code20, 0);
    f.pumpRun(0, true, 0, 0);
    EXPECT_FALSE(f.running(0));
    EXPECT_EQ(f.flowRate(), 0.0);
    push(f, 0, 0, 1);
    EXPECT_TRUE(f.running(0));
    f.pumpPower(0, false, 2);
    EXPECT_FALSE(f.running(0));
    f.pumpPower(0, true, 3);
    EXPECT_FALSE(f.running(0)) << "power alone starts nothing";
}

// The purge pushes its reservoir straight into the channel its valve selects; that channel keeps
// it until the line has pushed one cell volume after the purge.
TEST(SimFluidics, PurgeFlushesTheSelectedChannel) {
    sim::FluidicsPlan plan = twoPumpPlan();
    plan.holds[sim::RotaryReservoir] = {3};
    plan.cellVolume = 1;
    Fluidics f(plan, {});
    f.rotary(1, true, 119, 0); // valve left: channel 2
    f.rotary(0, false, 10000, 0);
    f.advance(5);
    EXPECT_DOUBLE_EQ(f.atSensor(2).bulk, 3e-3);
    EXPECT_DOUBLE_EQ(f.atSensor(1).bulk, 0.0);
    f.rotary(0, false, 0, 10);
    f.advance(100);
    EXPECT_DOUBLE_EQ(f.atSensor(2).bulk, 3e-3) << "nothing has pushed it away";
    push(f, 0, 0, 100);
    EXPECT_DOUBLE_EQ(bulkAt(f, 2, 100 + 0.9 / FlowUlPerSecond), 3e-3);
    EXPECT_DOUBLE_EQ(bulkAt(f, 2, 100 + 1.1 / FlowUlPerSecond), 0.0);
}

// With mass transport the binding starts at the rate the flow brings analyte in,
// ka Rmax km C / (km + ka Rmax) at R = 0, and a fast transport gives the plain 1:1 model back.
TEST(SimFluidics, MassTransportLimitsTheStartOfBinding) {
    const sim::Binding b{1e6, 1e-3, 1e-4};
    auto runFor = [&](double km, double seconds) {
        sim::FluidicsPlan plan = twoPumpPlan();
        plan.deadVolume = 0;
        plan.transport[0] = sim::MassTransport{km, 20.0};
        Fluidics f(plan, {b, std::nullopt});
        push(f, 1, 0, 0); // 10 nM at 20 ul/min, the transport's reference flow
        f.advance(seconds);
        return f.bound(1);
    };
    const double c = 1e-8, km = 50.0; // km comparable to ka Rmax = 100
    const double initial = b.ka * b.rmax * km * c / (km + b.ka * b.rmax);
    EXPECT_NEAR(runFor(km, 0.1) / 0.1, initial, 0.01 * initial);
    const double kobs = b.ka * c + b.kd;
    const double plain = b.ka * c * b.rmax / kobs * (1 - std::exp(-kobs * 100));
    EXPECT_LT(runFor(km, 100), 0.9 * plain);
    EXPECT_NEAR(runFor(1e9, 100), plain, 1e-4 * plain);
}

// Over the wire: the frames the program sends for "pump 100 ul at 20 ul/min" move the sample.
TEST(SimFluidics, InstrumentTakesThePumpCommands) {
    sim::Instrument instrument;
    std::string error;
    ASSERT_TRUE(instrument.setScenario("binding 1 1e5 1e-3 1e-4\n"
                                       "solution a analyte 1e-7 2e-4\n"
                                       "holds 2 a\n"
                                       "flowpath 10 0\n",
                                       &error))
        << error;
    ASSERT_NE(instrument.fluidics(), nullptr);
    auto frame = [](std::uint8_t code, std::vector<std::uint8_t> args) {
        return sim::Frame{code, std::move(args)};
    };
    const double before = instrument.sampleIndex(1, 0);
    instrument.handle(frame(25, {1, 0}), 1.0);                          // power on
    instrument.handle(frame(24, {1, Code20 & 0xFF, Code20 >> 8}), 1.0); // 20 ul/min
    instrument.handle(frame(18, {1, 0x80, 220, 0}), 1.0);               // push 220 steps
    instrument.handle(frame(4, {}), 1.0 + 10 / FlowUlPerSecond - 0.5);
    EXPECT_DOUBLE_EQ(instrument.sampleIndex(1, 0), before) << "not there yet";
    instrument.handle(frame(4, {}), 1.0 + 10 / FlowUlPerSecond + 0.5);
    EXPECT_NEAR(instrument.sampleIndex(1, 0) - before, 2e-4, 1e-6) << "the bulk step";
    instrument.handle(frame(4, {}), 200);
    EXPECT_NEAR(instrument.sampleIndex(1, 0) - before, 2e-4 + instrument.fluidics()->bound(1),
                1e-12);
    EXPECT_GT(instrument.fluidics()->bound(1), 5e-5);
    instrument.handle(frame(21, {1}), 210);
    EXPECT_FALSE(instrument.fluidics()->running(1));

    // A timetable scenario has no fluid path.
    ASSERT_TRUE(instrument.setScenario("binding 1 1e5 1e-3 1e-4\n", &error));
    EXPECT_EQ(instrument.fluidics(), nullptr);
}

TEST(SimFluidics, ScenarioStatementsAndTheirErrors) {
    std::string error;
    const auto s = sim::Scenario::parse("solution run buffer\n"
                                        "solution a1 analyte 1e-9 1e-5\n"
                                        "solution r regeneration 2e-3\n"
                                        "holds 1 run\n"
                                        "holds 2 A1 r   # names are not case-sensitive\n"
                                        "holds rotary r\n"
                                        "steps 2 0.0189\n"
                                        "flowpath 5 1.5\n"
                                        "regeneration 1 0.8 0.005\n"
                                        "transport 1,2 80 20\n",
                                        &error);
    ASSERT_TRUE(s.has_value()) << error;
    const sim::FluidicsPlan& p = s->fluidics();
    EXPECT_TRUE(p.active());
    ASSERT_EQ(p.solutions.size(), 3u);
    EXPECT_EQ(p.solutions[1].concentration, 1e-9);
    EXPECT_EQ(p.holds[1], (std::vector<int>{1, 2}));
    EXPECT_EQ(p.holds[sim::RotaryReservoir], std::vector<int>{2});
    EXPECT_EQ(p.volumePerStep[1], 0.0189);
    EXPECT_EQ(p.volumePerStep[0], 5.0 / 11.0);
    EXPECT_EQ(p.deadVolume, 5);
    EXPECT_EQ(p.channelGap, 1.5);
    EXPECT_EQ(p.regeneration[0].loss, 0.005);
    EXPECT_EQ(p.regeneration[1].loss, 0.0);
    ASSERT_TRUE(p.transport[1].has_value());
    EXPECT_EQ(p.transport[1]->km, 80);
    EXPECT_FALSE(sim::Scenario::parse("baseline 1 1.333", nullptr)->fluidics().active());

    struct Case {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"holds 1 a", "Line 1: no solution named \"a\""},
        {"solution a analyte 1e-9", "Line 1: solution takes a name, analyte, the concentration"},
        {"solution a juice", "Line 1: a solution is buffer, analyte or regeneration"},
        {"solution a buffer\nsolution A buffer", "Line 2: the solution \"A\" is named twice"},
        {"solution a buffer\nholds 4 a", "Line 2: the pump must be 1, 2, 3 or rotary"},
        {"steps rotary 0.1", "Line 1: the pump must be 1, 2, 3, not \"rotary\""},
        {"solution a buffer\nholds 1 a\nholds 1 a", "Line 3: what that pump holds was already"},
        {"flowpath -1 0", "Line 1: dead volume must lie between 0 and"},
        {"regeneration 1 1 2", "Line 1: capacity loss must lie between 0 and 1"},
        {"solution a buffer\nholds 1 a\ninjection 1 0 10 1e-9 0",
         "Line 3: a scenario times its injections (injection, line 3) or lets the pumps deliver "
         "them (holds, line 2), not both"},
    };
    for (const Case& c : cases) {
        error.clear();
        EXPECT_FALSE(sim::Scenario::parse(c.text, &error).has_value()) << c.text;
        EXPECT_EQ(error.rfind(c.message, 0), 0u) << c.text << " gave: " << error;
    }
}
