/*
 * Derives what the kinetics window plots and reads back from the measurement state and settings.
 * Slope kinetics (LastMode ModeKinetic or ModeKineticFile) store time in tenths of a second and
 * values as positions or relative units; other modes store seconds and values in units of
 * 1/Spr2UnitsPerDegree degree. Each function picks its time base and conversion from these modes,
 * and most return zero or an empty point when KinData is absent.
 */
#include "kinetics/kinetics_view.h"

#include "curve/dip.h"
#include "state/curve_state.h"
#include "state/kinetics_state.h"
#include "state/measure_state.h"
#include "state/settings.h"

#include <algorithm>

bool slopeTimeBase() {
    const auto mode = measureState().LastMode;
    return mode == ModeKinetic || mode == ModeKineticFile;
}

bool slopeValuesAreAngles() {
    const auto& m = measureState();
    if (m.LastMode == ModeKineticFile && kineticsDisplay().kineticsFromFile)
        return kineticsDisplay().fileAngles;
    return m.BaseMode == 2;
}

double kineticMinutes(int i) {
    const auto& m = measureState();
    if (!m.KinData)
        return 0;
    // Row 0 holds the time: a stored 1200 is 1200 / 600 = 2 minutes in slope kinetics and 1200 /
    // 60 = 20 minutes otherwise.
    return m.KinData->at(0, i) / (slopeTimeBase() ? 600.0 : 60.0);
}

std::optional<int> nearestPoint(double x, int last, const std::function<double(int)>& minutes) {
    for (int r = 1; r <= last; ++r) {
        const double t = minutes(r);
        if (t < x)
            continue;
        // Minutes 1.0 at r - 1 and 1.5 at r: a click at 1.2 gives 0.2 < 0.3, so r - 1; at 1.25 the
        // distances tie and r is kept.
        if (x - minutes(r - 1) < t - x)
            r = r - 1;
        // Stepping back from r = 1 gives 0, which std::max lifts to 1, so point 0 is never
        // returned.
        return std::max(r, 1);
    }
    return std::nullopt;
}

int firstPointAtOrAfter(double x, int last) {
    for (int r = 1; r <= last; ++r)
        if (kineticMinutes(r) >= x)
            return r;
    // One past the range when every point lies before x.
    return last + 1;
}

namespace {
// Kinetics of "spr2" files hold resonance angles in 1/360 degree; a relative unit shows degrees.
double angleConverted(double v, int unit) {
    const double degrees = v / Spr2UnitsPerDegree;
    switch (unit) {
    case UnitArcSecond:
        return degrees * 3600.0;
    case UnitArcMinute:
        return degrees * 60.0;
    case UnitRefractiveIndex:
        // The degrees are passed on to degree2index for the refractive-index unit.
        return degree2index(degrees);
    default:
        return degrees;
    }
}
} // namespace

PlottedPoint plottedPoint(const KinBuffer& kin, int i, const KineticsDrawing& d) {
    PlottedPoint p;
    const double v1 = kin.at(1, i);
    const double v2 = kin.at(2, i);
    switch (d.lastMode) {
    case ModeIdle:
    case 2:
    case 3: {
        p.minutes = kin.at(0, i) / 60.0;
        const double u1 = angleConverted(v1, d.unit);
        const double u2 = angleConverted(v2, d.unit);
        // Values of 0 or below count as no reading and stay unset; a difference needs both
        // channels above zero.
        if (d.difference) {
            if (u1 > 0 && u2 > 0)
                p.difference = d.difference12 ? u1 - u2 : u2 - u1;
        } else {
            if (d.channel1 && u1 > 0)
                p.channel1 = u1;
            if (d.channel2 && u2 > 0)
                p.channel2 = u2;
        }
        break;
    }
    case ModeKinetic:
    case ModeKineticFile: {
        p.minutes = kin.at(0, i) / 600.0;
        // Slope values are converted only when they are angles, and unlike the branch above, zero
        // and negative values are drawn too.
        const double u1 = d.angles ? ToAxisUnit(v1, d.unit) : v1;
        const double u2 = d.angles ? ToAxisUnit(v2, d.unit) : v2;
        if (d.difference)
            p.difference = d.difference12 ? u1 - u2 : u2 - u1;
        else {
            if (d.channel1)
                p.channel1 = u1;
            if (d.channel2)
                p.channel2 = u2;
        }
        break;
    }
    // Any other mode leaves minutes at 0 and every value unset.
    default:
        break;
    }
    return p;
}

PlottedPoint plottedPoint(int i) {
    const auto& m = measureState();
    const auto& s = settings();
    if (!m.KinData)
        return {};
    KineticsDrawing d;
    d.lastMode = m.LastMode;
    d.unit = s.AxisUnit;
    d.angles = slopeValuesAreAngles();
    // ChannelOn is read at indices 1 and 2 for the two channels.
    d.channel1 = s.ChannelOn[1];
    d.channel2 = s.ChannelOn[2];
    d.difference = kineticsDisplay().DiffMode;
    d.difference12 = s.difference12;
    return plottedPoint(*m.KinData, i, d);
}

KineticsDrawing fileDrawing(bool slope, const QString& valueTitle) {
    KineticsDrawing d;
    d.lastMode = slope ? ModeKineticFile : ModeIdle;
    // A "r.u." title means relative units drawn raw; any other title is taken as degrees.
    d.unit = valueTitle == QStringLiteral("r.u.") ? UnitRelative : UnitDegree;
    d.angles = valueTitle != QStringLiteral("r.u.");
    return d;
}

QString titleForUnit(int unit) {
    switch (unit) {
    case UnitDegree:
        return QStringLiteral("degree");
    case UnitArcMinute:
        return QStringLiteral("min");
    case UnitArcSecond:
        return QStringLiteral("sec");
    case UnitRefractiveIndex:
        return QStringLiteral("refr.index");
    default:
        return QStringLiteral("r.u.");
    }
}

namespace {
bool prismHasIndex() {
    const int p = settings().Pr_index;
    // Only these Pr_index values let the refractive-index unit stand.
    return p == 0 || p == 2 || p == 3;
}
} // namespace

QString kineticsAxisTitle() {
    const auto& m = measureState();
    auto& s = settings();
    if (m.LastMode == ModeKinetic)
        return m.BaseMode == 2 ? titleForUnit(s.AxisUnit) : QStringLiteral("r.u.");
    // A stored refractive-index unit means nothing without a prism table: show degrees.
    if (!prismHasIndex() && s.AxisUnit == UnitRefractiveIndex)
        s.AxisUnit = UnitDegree;
    return titleForUnit(s.AxisUnit);
}

double differenceAxisShift() {
    const auto& m = measureState();
    const auto& s = settings();
    const bool slope = slopeTimeBase();
    double d;
    // With fewer than two points the shift has a fixed default: 2 in slope kinetics, 1000
    // otherwise.
    if (m.KinPointIndex < 2 || !m.KinData) {
        d = slope ? 2 : 1000;
    } else {
        const int p = m.KinPointIndex - 2;
        // The point before the last recorded one; difference12 picks row 2, else row 1.
        d = s.difference12 ? m.KinData->at(2, p) : m.KinData->at(1, p);
        if (slope && slopeValuesAreAngles())
            d = curveAngle(d, CurveSource::Scan);
        else if (!slope)
            d /= Spr2UnitsPerDegree;
    }
    // Relative units of a running slope kinetic skip the unit conversion below.
    if (m.LastMode == ModeKinetic && m.BaseMode != 2)
        return d;
    switch (s.AxisUnit) {
    case UnitArcSecond:
        return d * 3600;
    case UnitArcMinute:
        return d * 60;
    case UnitRefractiveIndex:
        return slope ? scanAngleToIndex(d) : degree2index(d);
    default:
        return d;
    }
}

double regionDelta(int channel, int i1, int i2, int i3, int i4, int unit) {
    const auto& m = measureState();
    if (!m.KinData)
        return 0;
    auto raw = [&](int i) {
        // Channel 0 is channel 1 minus channel 2 at each point.
        return channel == 0 ? m.KinData->at(1, i) - m.KinData->at(2, i) : m.KinData->at(channel, i);
    };
    auto mean = [&](int a, int b) {
        // Reversed bounds are swapped, so 5..3 averages the same points as 3..5.
        if (a > b)
            std::swap(a, b);
        double sum = 0;
        for (int i = a; i <= b; ++i)
            sum += raw(i);
        return sum / (b - a + 1);
    };
    const double before = mean(i1, i2);
    const double after = mean(i3, i4);
    // Slope kinetics hold positions; "spr2" kinetics 1/360 degree.
    const bool positions = slopeTimeBase();
    const double perDegree = positions ? PositionsPerDegree : Spr2UnitsPerDegree;
    // An index difference is taken between the two indices, not scaled from the angle one.
    if (unit == UnitRefractiveIndex && channel != 0)
        return positions ? ToAxisUnit(after, unit) - ToAxisUnit(before, unit)
                         : degree2index(after / perDegree) - degree2index(before / perDegree);
    // A raw difference of 36 with 360 units per degree gives 0.1 degree, so 6 arcminutes or 360
    // arcseconds below.
    const double degrees = (after - before) / perDegree;
    // A channel-0 refractive-index request falls through here and gets degrees.
    if (unit == UnitRefractiveIndex || unit == UnitDegree)
        return degrees;
    if (unit == UnitArcMinute)
        return degrees * 60;
    // Any other unit, arcseconds included, is scaled by 3600.
    return degrees * 3600;
}
