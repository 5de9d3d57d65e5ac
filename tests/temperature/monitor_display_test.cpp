/*
 * Checks the monitor's pure text and threshold functions against tables of inputs and expected
 * outputs, each failure naming the input that broke it.
 */
#include "temperature/monitor_display.h"

#include <gtest/gtest.h>

namespace {

using namespace monitordisplay;

// Tenths are rounded, not truncated: 37.06 gives 371 and 109.96 gives 1100, while 110.0 and above
// read as ND.
TEST(MonitorDisplayTest, TemperatureInTenthsUpTo110) {
    const struct {
        double celsius;
        const char* text;
    } cases[] = {{22.04, "220"},   {37.06, "371"}, {0.0, "0"},
                 {109.96, "1100"}, {110.0, "ND"},  {250.0, "ND"}};
    for (const auto& c : cases)
        EXPECT_EQ(temperatureText(c.celsius).toStdString(), c.text) << c.celsius;
}

// A battery of 100 V or more reads as ND and stretches the refresh to 10000 ms; any reading below
// keeps 2000 ms.
TEST(MonitorDisplayTest, BatteryInTenthsAndTheRefreshPeriodFollowingIt) {
    const struct {
        double volts;
        const char* text;
        int periodMs;
    } cases[] = {{12.04, "120", 2000}, {99.9, "999", 2000}, {100.0, "ND", 10000}, {0.0, "0", 2000}};
    for (const auto& c : cases) {
        EXPECT_EQ(batteryText(c.volts).toStdString(), c.text) << c.volts;
        EXPECT_EQ(refreshPeriodMs(c.volts), c.periodMs) << c.volts;
    }
}

// The notice comes on up to 0.2 V above the alarm, equality included (9.0 at 9.0), while the box
// needs the voltage strictly below it.
TEST(MonitorDisplayTest, NoticeWarnsAboveTheThresholdAndTheBoxBelowIt) {
    const struct {
        double alarm;
        double volts;
        bool notice;
        bool box;
    } cases[] = {
        {9.0, 9.1, true, false}, // within 0.2 V of the threshold
        {9.0, 8.9, true, true},  // below it
        {9.0, 9.3, false, false}, {9.0, 9.0, true, false}, {8.0, 12.0, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(batteryNotice(c.alarm, c.volts), c.notice) << c.alarm << " " << c.volts;
        EXPECT_EQ(batteryAlarmBox(c.alarm, c.volts), c.box) << c.alarm << " " << c.volts;
    }
}

TEST(MonitorDisplayTest, TenthsShownWithOneDecimal) {
    EXPECT_EQ(tenthsText(600).toStdString(), "60.0");
    EXPECT_EQ(tenthsText(95).toStdString(), "9.5");
    EXPECT_EQ(tenthsText(10).toStdString(), "1.0");
}

} // namespace
