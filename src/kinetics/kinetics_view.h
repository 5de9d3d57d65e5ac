#pragma once

#include <QString>

#include <functional>
#include <optional>

// What the kinetics window plots and reads back, as plain functions of the measurement state:
// times in minutes, values in the chosen unit, the point nearest a click and the tools'
// read-outs.

// Chart minutes of kinetic point i: tenths of a second in slope kinetics (LastMode 4 or 5),
// seconds otherwise.
double kineticMinutes(int i);
bool slopeTimeBase();

// The index of the point a click at x (minutes) selects among 1..last: the first point at or
// after x, or its predecessor when x is strictly nearer to it (half-way goes to the later point);
// at least 1. Nothing when no point lies at or after x.
std::optional<int> nearestPoint(double x, int last, const std::function<double(int)>& minutes);

// One point of each channel as RedrawKinetics plots it; unset where nothing is drawn.
struct PlottedPoint {
    double minutes = 0;
    std::optional<double> channel1;
    std::optional<double> channel2;
    std::optional<double> difference;
};
PlottedPoint plottedPoint(int i);

// The value-axis title for the current mode and unit.
QString kineticsAxisTitle();

// The shift the value axis moves by in difference mode (in the axis unit).
double differenceAxisShift();

// Region tool: the difference of the mean raw levels of points i1..i2 and i3..i4 of a channel
// (1, 2, or 0 for channel 1 - channel 2), converted for the unit.
double regionDelta(int channel, int i1, int i2, int i3, int i4, int unit);

// First index 1..last whose time is at or after x; last + 1 when none.
int firstPointAtOrAfter(double x, int last);
