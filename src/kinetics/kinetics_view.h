#pragma once

#include <QString>

class KinBuffer;

#include <functional>
#include <optional>

// What the kinetics window plots and reads back, as plain functions of the measurement state:
// times in minutes, values in the chosen unit, the point nearest a click and the tools'
// read-outs.

// Chart minutes of kinetic point i: tenths of a second in slope kinetics (LastMode 4 or 5),
// seconds otherwise.
double kineticMinutes(int i);
bool slopeTimeBase();
// Slope kinetics hold angles (scanner positions) rather than relative units: a run with BaseMode 2,
// or a "spr3" file whose value title is "degree", whatever BaseMode is now.
bool slopeValuesAreAngles();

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
// What decides how stored kinetics are drawn.
struct KineticsDrawing {
    int lastMode = 0;   // LastMode: 4 and 5 are slope kinetics (t / 600), 0, 2, 3 others (t / 60)
    int unit = 2;       // AxisUnit
    bool angles = true; // slope values are angles (else relative units, drawn raw)
    bool channel1 = true;
    bool channel2 = true;
    bool difference = false; // DiffMode
    bool difference12 = false;
};
PlottedPoint plottedPoint(const KinBuffer& kin, int i, const KineticsDrawing& drawing);
// Point i of KinData as the kinetics window draws it now.
PlottedPoint plottedPoint(int i);
// How the kinetics window draws a kinetics file it has just read (both channels shown, no
// difference): "spr3" on t / 600 ("r.u." raw, otherwise degrees), "spr2" on t / 60 in degrees.
KineticsDrawing fileDrawing(bool slope, const QString& valueTitle);

// The value-axis title for the current mode and unit.
QString kineticsAxisTitle();
// The value-axis title of a unit ("degree", "min", "sec", "refr.index", "r.u.").
QString titleForUnit(int unit);

// The shift the value axis moves by in difference mode (in the axis unit).
double differenceAxisShift();

// Region tool: the difference of the mean raw levels of points i1..i2 and i3..i4 of a channel
// (1, 2, or 0 for channel 1 - channel 2), converted for the unit.
double regionDelta(int channel, int i1, int i2, int i3, int i4, int unit);

// First index 1..last whose time is at or after x; last + 1 when none.
int firstPointAtOrAfter(double x, int last);
