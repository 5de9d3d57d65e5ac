/*
 * Checks a first-order thermal model and a battery model. The thermal model moves toward its
 * target from 22 C with a 20 s time constant. It clamps the target to what a heater can reach and
 * ignores unusable steps. The battery loses 0.1 V per hour down to a 10.5 V floor.
 */
#include "sim/battery.h"
#include "sim/thermal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

TEST(SimThermal, HeatsTowardsSetPointWithoutOvershoot) {
    sim::ThermalModel cell; // 22 C ambient, 20 s time constant
    EXPECT_EQ(cell.temperature(), 22.0);
    cell.setTarget(37.0);
    cell.advance(20.0);
    // After one time constant the 15 C gap shrinks by a factor of e, leaving 37 - 15/e, about
    // 31.48 C.
    EXPECT_NEAR(cell.temperature(), 37.0 - 15.0 / std::exp(1.0), 1e-9) << "one time constant";

    double previous = cell.temperature();
    for (int second = 21; second <= 120; ++second) {
        cell.advance(1.0);
        EXPECT_GT(cell.temperature(), previous);
        EXPECT_LT(cell.temperature(), 37.0);
        previous = cell.temperature();
    }
    // At 120 s, six time constants, the gap is 15 e^-6, about 0.037 C, inside the 0.05 tolerance.
    EXPECT_NEAR(cell.temperature(), 37.0, 0.05) << "ready within two minutes";
}

TEST(SimThermal, CoolsBackToAmbientWhenHeaterIsOff) {
    sim::ThermalModel cell;
    cell.setTarget(37.0);
    cell.advance(600.0);
    cell.setTarget(std::nullopt);
    EXPECT_FALSE(cell.setPoint().has_value());
    cell.advance(60.0);
    // After 600 s the cell sits within 15 e^-30 of 37. Then 60 s of cooling, three time constants,
    // leaves 22 + 15 e^-3, about 22.75 C.
    EXPECT_NEAR(cell.temperature(), 22.0 + 15.0 * std::exp(-3.0), 1e-6);
    cell.advance(3600.0);
    EXPECT_NEAR(cell.temperature(), 22.0, 1e-9);
}

TEST(SimThermal, StepSizeDoesNotMatter) {
    sim::ThermalModel coarse, fine;
    coarse.setTarget(45.0);
    fine.setTarget(45.0);
    coarse.advance(90.0);
    for (int i = 0; i < 900; ++i)
        fine.advance(0.1);
    // A single 90 s step and 900 steps of 0.1 s agree to 1e-9. That holds only if each advance
    // applies the exact exponential rather than a linear step.
    EXPECT_NEAR(coarse.temperature(), fine.temperature(), 1e-9);
}

TEST(SimThermal, TargetsTheHeaterCanReach) {
    struct Case {
        std::optional<double> setPoint;
        double target;
    };
    const Case cases[] = {
        {std::nullopt, 22.0}, {37.0, 37.0}, {10.0, 22.0}, // a heater cannot cool
        {150.0, 99.0},        {nan, 22.0},                // not a number: heater off
    };
    for (const Case& c : cases) {
        sim::ThermalModel cell;
        cell.setTarget(c.setPoint);
        EXPECT_EQ(cell.target(), c.target);
        cell.advance(1e4);
        EXPECT_NEAR(cell.temperature(), c.target, 1e-9);
    }

    sim::ThermalModel cell;
    cell.setTarget(37.0);
    for (double step : {-5.0, 0.0, nan, std::numeric_limits<double>::infinity()})
        cell.advance(step);
    EXPECT_EQ(cell.temperature(), 22.0) << "odd steps leave the model where it was";
}

TEST(SimBattery, SagsSlowlyDownToCutOff) {
    sim::Battery battery;
    EXPECT_DOUBLE_EQ(battery.voltage(), 12.4);
    battery.advance(3600.0);
    EXPECT_NEAR(battery.voltage(), 12.3, 1e-12);
    battery.advance(-100.0);
    battery.advance(nan);
    EXPECT_NEAR(battery.voltage(), 12.3, 1e-12);
    battery.advance(100 * 3600.0);
    EXPECT_DOUBLE_EQ(battery.voltage(), 10.5);

    battery.setVoltage(11.0);
    battery.advance(1800.0);
    // From 11.0 V, half an hour at 0.1 V per hour gives 10.95 V, so the sag continues from the
    // voltage that was set.
    EXPECT_NEAR(battery.voltage(), 10.95, 1e-12);
}

} // namespace
