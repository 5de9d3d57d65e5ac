/*
 * Turns monitor readings into display text and decisions. Readings at or above 110 degrees or 100
 * V count as no data and show ND; the battery voltage also chooses the refresh period and, against
 * the alarm threshold, the notice and the alarm box.
 */
#include "temperature/monitor_display.h"

#include "temperature/monitor_texts.h"

#include <cmath>

namespace monitordisplay {

namespace {

constexpr double NoTemperature = 110.0;
constexpr double NoBattery = 100.0;
constexpr int SlowPeriodMs = 10000;
constexpr int PeriodMs = 2000;

QString tenthsOf(double value) {
    // Rounds to the nearest tenth: 36.96 becomes 370.
    return QString::number(std::lround(value * 10));
}

} // namespace

QString temperatureText(double celsius) {
    return celsius >= NoTemperature ? monitortext::NoData : tenthsOf(celsius);
}

QString batteryText(double volts) {
    return volts >= NoBattery ? monitortext::NoData : tenthsOf(volts);
}

int refreshPeriodMs(double volts) {
    return volts >= NoBattery ? SlowPeriodMs : PeriodMs;
}

bool batteryNotice(double alarm, double volts) {
    // With an alarm of 11.0 V, 11.1 V gives a notice (11.2 > 11.1) but no box.
    return alarm + 0.2 > volts;
}

bool batteryAlarmBox(double alarm, double volts) {
    return volts < alarm;
}

QString tenthsText(int tenths) {
    return QString::number(tenths / 10.0, 'f', 1);
}

} // namespace monitordisplay
