#include "sim/fluidics.h"
#include "sim/scenario.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <string>

namespace {

std::string readResource(const std::string& name) {
    std::ifstream in(std::string(KORVANE_SOURCE_DIR) + "/resources/scenarios/" + name,
                     std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

sim::Scenario parseOrFail(std::string_view text) {
    std::string error = "untouched";
    auto s = sim::Scenario::parse(text, &error);
    EXPECT_TRUE(s.has_value()) << error;
    EXPECT_EQ(error, "");
    return s.value_or(sim::Scenario{});
}

// Round numbers so the closed form can be worked by hand: ka C = 0.01 1/s, kd = 0.01 1/s, so
// kobs = 0.02 1/s and Req = 0.01 * 0.004 / 0.02 = 0.002 RIU in the first injection; the second
// one, at twice the concentration, has kobs = 0.03 1/s and Req = 0.02 * 0.004 / 0.03.
constexpr std::string_view TwoInjections = R"(
baseline  1    1.3330
baseline  2    1.3340
drift     1    1e-6
thermal   1,2  -1e-4
binding   1    1e5  0.01  0.004
injection 1,2  310  410  2e-7  0.0005   # listed first, runs second
injection 1,2  10   110  1e-7  0.001
)";

class TwoInjectionsTest : public ::testing::Test {
protected:
    sim::Scenario scenario = parseOrFail(TwoInjections);
};

TEST_F(TwoInjectionsTest, BindingFollowsClosedForm) {
    const double req1 = 0.002;
    const double atEnd1 = req1 * (1 - std::exp(-2.0)); // 100 s at 0.02 1/s
    const double atStart2 = atEnd1 * std::exp(-2.0);   // 200 s at kd = 0.01 1/s
    const double req2 = 0.02 * 0.004 / 0.03;
    const double atEnd2 = req2 + (atStart2 - req2) * std::exp(-3.0);
    struct Case {
        double t;
        double bound;
    };
    const Case cases[] = {
        {0, 0},
        {10, 0},
        {60, req1 * (1 - std::exp(-1.0))},
        {110, atEnd1},
        {210, atEnd1 * std::exp(-1.0)},
        {310, atStart2},
        {360, req2 + (atStart2 - req2) * std::exp(-1.5)},
        {410, atEnd2},
        {1410, atEnd2 * std::exp(-10.0)},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(scenario.boundResponse(1, c.t), c.bound, 1e-12) << c.t;
        EXPECT_EQ(scenario.boundResponse(2, c.t), 0.0) << "the reference channel binds nothing";
    }
}

// Independently of the closed form, the bound response must obey the 1:1 rate equation
// dR/dt = ka C (Rmax - R) - kd R, with C = 0 between injections.
TEST_F(TwoInjectionsTest, BindingObeysRateEquation) {
    const double ka = 1e5, kd = 0.01, rmax = 0.004, h = 1e-3;
    for (double t : {20.0, 50.0, 100.0, 150.0, 300.0, 320.0, 400.0, 600.0}) {
        const double c = (t > 10 && t < 110) ? 1e-7 : (t > 310 && t < 410) ? 2e-7 : 0.0;
        const double r = scenario.boundResponse(1, t);
        const double slope =
            (scenario.boundResponse(1, t + h) - scenario.boundResponse(1, t - h)) / (2 * h);
        EXPECT_NEAR(slope, ka * c * (rmax - r) - kd * r, 1e-9) << t;
    }
    // and carry its value across the starts and ends of the injections.
    for (double t : {10.0, 110.0, 310.0, 410.0})
        EXPECT_NEAR(scenario.boundResponse(1, t + 1e-6), scenario.boundResponse(1, t - 1e-6), 1e-10)
            << t;
}

TEST_F(TwoInjectionsTest, SampleIndexAddsItsParts) {
    // Channel 1 at 60 s and 37 C: baseline, drift, bulk shift, bound analyte, temperature.
    EXPECT_NEAR(scenario.sampleIndex(1, 60, 37.0),
                1.3330 + 60e-6 + 0.001 + 0.002 * (1 - std::exp(-1.0)) - 15e-4, 1e-12);
    // Channel 2 sees the same bulk shifts and nothing else.
    EXPECT_NEAR(scenario.sampleIndex(2, 5), 1.3340, 1e-12);
    EXPECT_NEAR(scenario.sampleIndex(2, 10), 1.3350, 1e-12) << "the injection starts at 10 s";
    EXPECT_NEAR(scenario.sampleIndex(2, 109.9), 1.3350, 1e-12);
    EXPECT_NEAR(scenario.sampleIndex(2, 110), 1.3340, 1e-12) << "and ends at 110 s";
    EXPECT_NEAR(scenario.sampleIndex(2, 350), 1.3345, 1e-12);
    EXPECT_NEAR(scenario.lastInjectionEnd(), 410, 0);

    // Times before the start, and times that are not numbers, count as the start.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(scenario.sampleIndex(1, -50), scenario.sampleIndex(1, 0));
    EXPECT_EQ(scenario.sampleIndex(1, nan), scenario.sampleIndex(1, 0));
    EXPECT_EQ(scenario.sampleIndex(1, 0, nan), scenario.sampleIndex(1, 0));
    // A channel the instrument does not have sees plain water.
    EXPECT_EQ(scenario.sampleIndex(3, 60), 1.333);
    EXPECT_EQ(scenario.sampleIndex(0, 60), 1.333);
}

TEST(SimScenario, BuiltInIsTheShippedFile) {
    EXPECT_EQ(readResource("default.scenario"), sim::Scenario::builtInText());
}

TEST(SimScenario, BuiltInShowsAssociationAndDissociation) {
    const sim::Scenario s = sim::Scenario::builtIn();
    const auto& one = s.plan(1);
    const auto& two = s.plan(2);
    ASSERT_TRUE(one.binding.has_value());
    EXPECT_FALSE(two.binding.has_value());
    ASSERT_EQ(one.injections.size(), 1u);
    ASSERT_EQ(two.injections.size(), 1u);
    EXPECT_EQ(one.injections[0].bulkShift, two.injections[0].bulkShift);
    EXPECT_NE(one.baseline, two.baseline);

    const double start = one.injections[0].start, end = one.injections[0].end;
    EXPECT_LE(end + 180, 6 * 60) << "a whole cycle within a few minutes";
    // Nearly at equilibrium at the end of the injection, mostly gone three minutes later.
    const double peak = s.boundResponse(1, end);
    EXPECT_GT(peak, 0.0015);
    EXPECT_LT(s.boundResponse(1, end + 180), 0.1 * peak);
    EXPECT_LT(s.boundResponse(1, start + 10), 0.5 * peak);
    // The difference of the channels shows the binding alone.
    for (double t : {start - 5, start + 60, end + 60})
        EXPECT_NEAR((s.sampleIndex(1, t) - s.sampleIndex(2, t)) - (one.baseline - two.baseline),
                    s.boundResponse(1, t), 1e-12)
            << t;
    EXPECT_GT(s.noiseSigma(1), 0.0);
}

// The shipped series is delivered by the pumps: buffer from pump 1, the samples from pump 2 in
// rising concentration, one per filling. Five cycles run as the manual runs them by hand (a
// minute of buffer, 100 ul of sample at 20 ul/min, four minutes of buffer) give rising
// responses, each from an almost free surface.
TEST(SimScenario, ConcentrationSeriesParses) {
    const std::string text = readResource("concentration_series.scenario");
    ASSERT_FALSE(text.empty());
    const sim::Scenario s = parseOrFail(text);
    const sim::FluidicsPlan& plan = s.fluidics();
    ASSERT_TRUE(plan.active());
    EXPECT_TRUE(s.plan(1).injections.empty());
    ASSERT_TRUE(s.plan(1).binding.has_value());
    EXPECT_FALSE(s.plan(2).binding.has_value());
    sim::Fluidics f(plan, {s.plan(1).binding, s.plan(2).binding});
    const int code20 = 891; // round(39200 x (5/11) / 20)
    const auto run = [&](int pump, bool push, int steps, double at) {
        f.pumpPower(pump, true, at);
        f.pumpRate(pump, code20, at);
        f.pumpRun(pump, push, steps, at);
    };
    double previous = 0, t = 0;
    for (const char* sample : {"s25", "s50", "s100", "s200", "s400"}) {
        run(1, false, 220, t); // fill 100 ul
        EXPECT_EQ(f.holding(1), sample);
        run(0, true, 0, t + 1); // buffer
        f.advance(t + 60);
        EXPECT_LT(f.bound(1), 0.05 * std::max(previous, 1e-4)) << sample << ": surface free";
        f.pumpStop(0, t + 60);
        run(1, true, 220, t + 60); // the sample, 300 s
        f.advance(t + 375);        // its end reaches the sensor 15 s later
        const double top = f.bound(1);
        EXPECT_GT(top, previous) << sample << ": higher concentration, higher response";
        previous = top;
        run(0, true, 0, t + 361);
        t += 361 + 240 + 360;
    }
}

TEST(SimScenario, ParserIsTolerantOfLayout) {
    const sim::Scenario s =
        parseOrFail("  # heading\r\n\r\nBASELINE\t1,2\t+1.3400   # both\r\nInjection 2 0 5 0 "
                    "2.5E-3\r\nbinding 1 1e5 1e-2 0");
    EXPECT_EQ(s.plan(1).baseline, 1.34);
    EXPECT_EQ(s.plan(2).baseline, 1.34);
    EXPECT_NEAR(s.sampleIndex(2, 1), 1.3425, 1e-12);
    EXPECT_TRUE(s.plan(1).injections.empty());

    const sim::Scenario empty = parseOrFail("");
    EXPECT_EQ(empty.sampleIndex(1, 100), 1.333);
    EXPECT_TRUE(sim::Scenario::parse("baseline 1 1.4", nullptr).has_value());
}

TEST(SimScenario, ParserNamesTheBadLine) {
    struct Case {
        std::string_view text;
        std::string_view message;
    };
    const Case cases[] = {
        {"flow 1 5", "Line 1: unknown statement \"flow\""},
        {"# c\n\nbaseline 3 1.33", "Line 3: channels must be 1, 2 or 1,2, not \"3\""},
        {"baseline 1,", "Line 1: channels must be 1, 2 or 1,2, not \"1,\""},
        {"baseline", "Line 1: baseline needs the channels"},
        {"baseline 1", "Line 1: baseline takes 1 value after the channels, 0 given"},
        {"baseline 1 1.33 7", "Line 1: baseline takes 1 value after the channels, 2 given"},
        {"binding 1 1e5 0.01", "Line 1: binding takes 3 values after the channels, 2 given"},
        {"baseline 1 1,333", "Line 1: refractive index is not a number: \"1,333\""},
        {"baseline 1 nan", "Line 1: refractive index is not a number: \"nan\""},
        {"baseline 1 1e999", "Line 1: refractive index is not a number: \"1e999\""},
        {"baseline 1 0.5", "Line 1: refractive index must lie between 1 and 2, not \"0.5\""},
        {"noise 2 -1e-6", "Line 1: noise must lie between 0 and 0.01"},
        {"binding 1 -1 0.01 0.001", "Line 1: ka must lie between 0 and 1e+10"},
        {"injection 1 50 40 1e-9 0", "Line 1: the injection must end after it starts"},
        {"injection 1 50 50 1e-9 0", "Line 1: the injection must end after it starts"},
        {"baseline 1 1.33\r\nbaseline 2,1 1.34",
         "Line 2: baseline of channel 1 was already given on line 1"},
        {"injection 1,2 0 100 1e-9 0\n# gap\ninjection 2 50 150 1e-9 0",
         "Line 3: the injection overlaps the one on line 1 on channel 2"},
        {"injection 1 500 600 0 0\ninjection 1 0 501 0 0",
         "Line 2: the injection overlaps the one on line 1 on channel 1"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(sim::Scenario::parse(c.text, &error).has_value()) << c.text;
        EXPECT_EQ(error.substr(0, c.message.size()), c.message) << c.text;
    }
}

// Whatever a file holds, parsing ends with a scenario or an error, and a scenario gives finite
// indices. Runs under the sanitizers in CI.
TEST(SimScenario, ParserSurvivesGarbage) {
    const std::string words[] = {"baseline",  "drift", "noise", "thermal", "binding",
                                 "injection", "1",     "2",     "1,2",     "3",
                                 ",",         "1e5",   "-0.5",  "1e-9",    "1.333",
                                 "#",         "\n",    "\r\n",  "\t",      " ",
                                 "\xff",      "1e400", "0x10",  "+",       std::string(1, '\0')};
    std::mt19937 rng(12345);
    std::uniform_int_distribution<std::size_t> pick(0, std::size(words) - 1);
    std::uniform_int_distribution<int> length(0, 60);
    int parsed = 0;
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        const int n = length(rng);
        for (int i = 0; i < n; ++i)
            text += words[pick(rng)] + ((i % 3 == 0) ? "" : " ");
        std::string error;
        const auto s = sim::Scenario::parse(text, &error);
        if (!s) {
            EXPECT_EQ(error.rfind("Line ", 0), 0u) << error;
            continue;
        }
        ++parsed;
        for (int channel : {1, 2})
            for (double t : {0.0, 1e3, 1e7})
                EXPECT_TRUE(std::isfinite(s->sampleIndex(channel, t)));
    }
    EXPECT_GT(parsed, 0);

    // Every prefix of a real file is either fine or reported.
    const std::string text(sim::Scenario::builtInText());
    for (std::size_t n = 0; n <= text.size(); ++n) {
        std::string error;
        if (!sim::Scenario::parse(std::string_view(text).substr(0, n), &error)) {
            EXPECT_FALSE(error.empty()) << n;
        }
    }
}

} // namespace
