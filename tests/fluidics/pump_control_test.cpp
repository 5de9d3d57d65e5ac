/*
 * Tests the pump helpers in pumpcontrol and the pump classes without any window. They cover
 * spin-box step sizes, when hand actions are allowed, hand speeds, step counting, the volume shown
 * and the text of a pump report. With a SimulatedLink open, they also check the exact frames sent
 * by the routines, by a peristaltic pause and resume, and by the rotary motors and valve. The
 * purge countdown and speed ranges are tested last. The fixture saves and resets the pump
 * settings, the two measurement flags and the fluidics state around each test, since the code
 * under test reads and writes these globals.
 */
#include "fluidics/peristaltic_pump.h"
#include "fluidics/pump_control.h"
#include "fluidics/rotary_pump.h"
#include "link/commands.h"
#include "state/measure_state.h"
#include "state/pump_settings.h"
#include "support/simulated_link.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Collects the frames the link's server received, in order.
std::vector<Bytes> framesOf(SimulatedLink& link) {
    std::vector<Bytes> frames;
    for (const auto& entry : link.server().trace())
        frames.push_back(entry.bytes);
    return frames;
}

class PumpControlTest : public ::testing::Test {
protected:
    void SetUp() override {
        savedPump_ = pumpSettings();
        // Only the two measurement flags the tests change are saved.
        savedMeasure_ = {measureState().Stopped, measureState().Paused};
        pumpSettings() = PumpSettings{};
        fluidicsState() = FluidicsState{};
    }
    void TearDown() override {
        pumpSettings() = savedPump_;
        measureState().Stopped = savedMeasure_.first;
        measureState().Paused = savedMeasure_.second;
        fluidicsState() = FluidicsState{};
    }

private:
    PumpSettings savedPump_;
    std::pair<bool, bool> savedMeasure_;
};

// Each case is value, previous value, expected syringe step and expected rotary step. The same
// value gets a different step depending on the direction it was reached from: 100 reached from 95
// gives 50 and 100, but from 150 gives 5 and 10.
TEST_F(PumpControlTest, SpeedSpinSteps) {
    const struct {
        int value, previous, syringe, rotary;
    } cases[] = {
        {10, 9, 5, 10},          {10, 15, 1, 1},         {9, 10, 1, 1},         {100, 95, 50, 100},
        {100, 150, 5, 10},       {1000, 950, 500, 1000}, {1000, 1500, 50, 100}, {1, 1, 1, 1},
        {5000, 5000, 500, 1000}, {11, 10, 5, 10},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(pumpcontrol::speedSpinStep(c.value, c.previous), c.syringe)
            << c.previous << " -> " << c.value;
        EXPECT_EQ(pumpcontrol::rotarySpinStep(c.value, c.previous), c.rotary)
            << c.previous << " -> " << c.value;
    }
}

TEST_F(PumpControlTest, HandActionsOnlyWhileIdleOrPaused) {
    const struct {
        bool stopped, paused, allowed;
    } cases[] = {{true, false, true}, {false, true, true}, {false, false, false}};
    for (const auto& c : cases) {
        measureState().Stopped = c.stopped;
        measureState().Paused = c.paused;
        EXPECT_EQ(pumpcontrol::handActionAllowed(), c.allowed);
    }
}

TEST_F(PumpControlTest, HandSpeedOfTypeThreeIsFortyTimes) {
    PumpSettings s;
    s.PumpSpeed = {25, 7};
    s.PumpType = 1;
    // Type 1 returns the stored speed of the given pump.
    EXPECT_EQ(pumpcontrol::handSpeed(s, 1), 7);
    s.PumpType = 3;
    // Type 3 multiplies by 40: 25 x 40 = 1000.
    EXPECT_EQ(pumpcontrol::handSpeed(s, 0), 1000);
}

TEST_F(PumpControlTest, CountedStepsLeaveOutRunsUntilStopped) {
    EXPECT_EQ(pumpcontrol::countedSteps(110), 110);
    EXPECT_EQ(pumpcontrol::countedSteps(-400), -400);
    EXPECT_EQ(pumpcontrol::countedSteps(0), 0);
    // -4095 and 4095 mark runs until stopped, which add no counted steps.
    EXPECT_EQ(pumpcontrol::countedSteps(-4095), 0);
    EXPECT_EQ(pumpcontrol::countedSteps(4095), 0);
    EXPECT_EQ(pumpcontrol::countedSteps(70000), 65535); // what PumpRun can send
    // 50 ul / (5/11 ul per step) = 110 steps, and 10 / (5/264) = 528; a negative volume gives 0.
    EXPECT_EQ(pumpcontrol::stepsFor(50, 5.0 / 11.0), 110);
    EXPECT_EQ(pumpcontrol::stepsFor(10, 5.0 / 264.0), 528);
    EXPECT_EQ(pumpcontrol::stepsFor(-3, 5.0 / 11.0), 0);
}

TEST_F(PumpControlTest, VolumeDisplayFromPositionAndZero) {
    PumpUnit u;
    u.position = 110;
    // 110 steps x 5/11 ul = 50 ul.
    EXPECT_EQ(pumpcontrol::volumeShown(u, 5.0 / 11.0), 50);
    pumpcontrol::zeroVolume(u, 5.0 / 11.0);
    // Zeroing stores the current position as the reference, so moving back to position 0 shows
    // -50.
    EXPECT_EQ(pumpcontrol::volumeShown(u, 5.0 / 11.0), 0);
    u.position = 0;
    EXPECT_EQ(pumpcontrol::volumeShown(u, 5.0 / 11.0), -50);
}

TEST_F(PumpControlTest, ReportCheck) {
    const struct {
        int c, s;
        const char* text; // nullptr: the report agrees
    } cases[] = {
        {1, 0, nullptr},
        {1, 1, nullptr},
        {1, 3, "Error of Pump # 1  Act.  1 Stat. 3"},
        {3, 2, nullptr},
        {3, 3, nullptr},
        {3, 4, "Error of Pump # 1  Act.  3 Stat. 4"},
        {4, 4, nullptr},
        {4, 0, "Error of Pump # 1  Act.  4 Stat. 0"},
        {5, 3, "Final Position !"},
        {0, 3, nullptr},
    };
    for (const auto& c : cases) {
        // The first argument is the pump index, shown as index + 1: index 0 reads "# 1" and index
        // 1 reads "# 2".
        const auto text = pumpcontrol::reportText(0, c.c, c.s);
        if (c.text)
            EXPECT_EQ(text, QString::fromLatin1(c.text)) << c.c << "/" << c.s;
        else
            EXPECT_FALSE(text) << c.c << "/" << c.s;
    }
    EXPECT_EQ(pumpcontrol::reportText(1, 4, 1),
              QStringLiteral("Error of Pump # 2  Act.  4 Stat. 1"));
}

TEST_F(PumpControlTest, RoutinesSendAndCountSteps) {
    SimulatedLink link;
    ASSERT_TRUE(link.ok()) << link.error();
    // The routines send over the open link and update the shared fluidics state.
    pumpcontrol::Drain(0, 110, 100);
    EXPECT_EQ(fluidicsState().pumps[0].position, 110);
    // -4095 goes out as a pump run with a count of 0 and leaves the position unchanged.
    pumpcontrol::Pump(1, -4095, 100); // until stopped: not counted
    EXPECT_EQ(fluidicsState().pumps[1].position, 0);
    // Reset sets the counted position back to 0 and pumps until stopped at the fast speed.
    pumpcontrol::Reset(0);
    EXPECT_EQ(fluidicsState().pumps[0].position, 0);
    pumpcontrol::Stop(1);
    const std::vector<Bytes> expected{
        {0x55, 24, 0, 178, 0},       // round(39200 x 5/11 / 100) = 178
        {0x55, 25, 0, 0},            // power on
        {0x55, 18, 0, 0x00, 110, 0}, // drain 110 steps
        {0x55, 24, 1, 178, 0},       //
        {0x55, 25, 1, 0},            //
        {0x55, 18, 1, 0x80, 0, 0},   // pump until stopped
        {0x55, 24, 0, 2, 0},         // fast speed 8000
        {0x55, 25, 0, 0},            //
        {0x55, 18, 0, 0x80, 0, 0},   // reset: pump until stopped
        {0x55, 21, 1},               //
        {0x55, 25, 1, 1},            // power off
    };
    EXPECT_EQ(framesOf(link), expected);
}

TEST_F(PumpControlTest, PeristalticPauseResumesTheRecordedMotion) {
    SimulatedLink link;
    ASSERT_TRUE(link.ok()) << link.error();
    pumpSettings().PumpType = 4;
    derivePumpValues(pumpSettings());
    PeristalticPump pump;
    // A dose of 400 steps pumped is recorded as the last motion, with modePump 3.
    pump.Pump(-400, 100);
    EXPECT_EQ(pump.modePump, 3);
    link.server().clearTrace();
    // The pause stops the pump without touching the record.
    PumpStop(0);
    EXPECT_EQ(pump.resume(), QStringLiteral("Pump"));
    EXPECT_EQ(pump.last.amount, -400);
    const Bytes rate{0x55, 24, 0, 4, 0}; // round(39200 x 5/528 / 100) = 4
    const std::vector<Bytes> expected{
        {0x55, 21, 0}, {0x55, 25, 0, 1}, rate, {0x55, 25, 0, 0}, {0x55, 18, 0, 0x80, 0x90, 0x01},
    };
    EXPECT_EQ(framesOf(link), expected);
    EXPECT_EQ(fluidicsState().pumps[0].position, -800); // both doses counted
    // Stop keeps the mode in lastModePump, and resume then reports Stop instead of repeating the
    // dose.
    pump.Stop();
    EXPECT_EQ(pump.lastModePump, 3);
    EXPECT_EQ(pump.resume(), QStringLiteral("Stop"));
}

TEST_F(PumpControlTest, RotaryMotorsAndValve) {
    SimulatedLink link;
    ASSERT_TRUE(link.ok()) << link.error();
    RotaryPumps r;
    pumpSettings().PumpSpeed[0] = 125;
    // The rotary motor keeps its own speed, apart from the syringe pump's stored hand speed.
    r.Speed(0, 10000);
    EXPECT_EQ(r.motor[0].speed, 10000);
    EXPECT_EQ(pumpSettings().PumpSpeed[0], 125) << "the syringe pump's hand speed is its own";
    r.Valve(0, QStringLiteral("on"));
    r.Drain(0);
    r.Valve(1, QStringLiteral("on"));
    r.Pump(0);
    r.Stop(0);
    EXPECT_EQ(r.motor[1].state, QStringLiteral("off")); // marked, not sent
    r.Valve(1, QStringLiteral("off"));
    EXPECT_EQ(r.modePump[0], 4);
    const std::vector<Bytes> expected{
        {0x55, 32, 0x01, 0x02, 0xCA}, // valve to channel 1 at 119: 714 on the wire
        {0x55, 32, 0x00, 0xEA, 0x60}, // pump motor right at 10000: 60000
        {0x55, 32, 0x81, 0x02, 0xCA}, // valve to channel 2
        {0x55, 32, 0x80, 0xEA, 0x60}, // pump motor left
        {0x55, 32, 0x80, 0x00, 0x00}, // pump motor off
        {0x55, 32, 0x81, 0x00, 0x00}, // valve off
    };
    EXPECT_EQ(framesOf(link), expected);
}

TEST_F(PumpControlTest, PurgeCountdownAndSpeedRange) {
    EXPECT_EQ(purgeMinutesLeft(5, 0.03), 5);
    // Only minutes wholly elapsed count: at 1.0 min, 5 remain, and just past it, 4 remain.
    EXPECT_EQ(purgeMinutesLeft(5, 1.0), 5);
    EXPECT_EQ(purgeMinutesLeft(5, 1.01), 4);
    EXPECT_EQ(purgeMinutesLeft(5, 4.5), 1);
    EXPECT_EQ(purgeSpeedRange(QStringLiteral("Korvane-9")).min, 2);
    EXPECT_EQ(purgeSpeedRange(QStringLiteral("Korvane-9")).max, 4);
    EXPECT_EQ(purgeSpeedRange(QStringLiteral("Korvane-7")).min, 6);
    // The model name is compared with case: the lowercase spelling gets a maximum of 10, not 4.
    EXPECT_EQ(purgeSpeedRange(QStringLiteral("korvane-9")).max, 10);
}

} // namespace
