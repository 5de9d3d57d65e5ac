#pragma once

#include <QString>

// What the monitor shows for the values it reads, and the rules that follow from them.
namespace monitordisplay {

// Tenths of a degree, or "ND" from 110 degrees on.
QString temperatureText(double celsius);
// Tenths of a volt, or "ND" from 100 V on.
QString batteryText(double volts);
// The idle refresh period: slow while the battery reads nothing, 2 s otherwise.
int refreshPeriodMs(double volts);
// The notice panel warns from 0.2 V above the threshold; the alarm box comes below it.
bool batteryNotice(double alarm, double volts);
bool batteryAlarmBox(double alarm, double volts);

// A value in tenths shown in units with one decimal ("37.0").
QString tenthsText(int tenths);

} // namespace monitordisplay
