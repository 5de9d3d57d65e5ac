/*
 * Converts between scan positions, prism angles and refractive index through a quadratic chosen by
 * prism type. It also finds the dip in a scanned curve and turns kinetic differences into rate
 * texts. The index conversion and its inverse share indexQuadratic, and scanAngleOrigin ties scan
 * angles to the angles of the index function through a reference point and the prism correction
 * from the settings. LocateDip walks a curve with a sliding window difference and reports each
 * index on the dip to a callback.
 */
#include "curve/dip.h"

#include "state/curve_state.h"
#include "state/measure_state.h"
#include "state/settings.h"

#include <cmath>

namespace {

struct IndexQuadratic {
    double a, b, q;
};

// Only prism types 0, 2 and 3 have coefficients; type 2 has two sets, chosen by the device name.
std::optional<IndexQuadratic> indexQuadratic(int prismType, const QString& deviceName) {
    switch (prismType) {
    case 0:
        return IndexQuadratic{0.03222, -0.07264, 0.000175912};
    case 2:
        if (deviceName == QLatin1String("Korvane-71"))
            return IndexQuadratic{0.03733, -0.15427, 0.000204024};
        return IndexQuadratic{0.03349, -0.05401, 0.000182407};
    case 3:
        return IndexQuadratic{0.03558, -0.16175, 0.000194874};
    default:
        return std::nullopt;
    }
}

} // namespace

double degree2index(double x, int prismType, const QString& deviceName) {
    const auto k = indexQuadratic(prismType, deviceName);
    // Without coefficients the angle is returned as given; angles of 100 or more give 0.
    if (!k)
        return x;
    if (x >= 100)
        return 0;
    return (k->a * x + k->b) - k->q * x * x;
}

double degree2index(double x) {
    return degree2index(x, settings().Pr_index, settings().DeviceName);
}

std::optional<double> index2degree(double n, int prismType, const QString& deviceName) {
    const auto k = indexQuadratic(prismType, deviceName);
    if (!k)
        return std::nullopt;
    // The rising branch: the smaller root of q x^2 - a x + (n - b) = 0.
    const double d = k->a * k->a - 4 * k->q * (n - k->b);
    // The negated test also rejects a NaN discriminant, so no root is returned for it.
    if (!(d >= 0))
        return std::nullopt;
    return (k->a - std::sqrt(d)) / (2 * k->q);
}

double scanAngleOrigin() {
    const Settings& s = settings();
    const auto water = index2degree(ReferenceIndex, s.Pr_index, s.DeviceName);
    // Without a root the origin is 0, and scan angles go unshifted into degree2index.
    if (!water)
        return 0.0;
    return *water - curveAngle(ReferencePosition, CurveSource::Scan) +
           curveAngle(s.prismCorrection, CurveSource::Scan);
}

double scanAngleToIndex(double scanDegrees) {
    return degree2index(scanAngleOrigin() + scanDegrees);
}

double ToAxisUnit(double v, int unit) {
    // Positions become degrees at 60 per degree, so 90 gives 1.5 degrees, 90 arc minutes or 5400
    // arc seconds.
    const double degrees = curveAngle(v, CurveSource::Scan);
    switch (unit) {
    case UnitArcSecond:
        return degrees * 3600;
    case UnitArcMinute:
        return degrees * 60;
    case UnitDegree:
        return degrees;
    case UnitRefractiveIndex:
        return scanAngleToIndex(degrees);
    default:
        // Unknown units return the raw position.
        return v;
    }
}

namespace {

// Four samples after the centre minus four before it; nothing when a sample lies outside the
// measured ones.
std::optional<long long> windowDifference(const CurveBuffer& curve, int count, int row, int i) {
    // The sums read samples i + 5..i + 8 and i - 7..i - 4, so i needs 7 samples before it and 8
    // after it: with 100 samples, i runs from 7 to 91.
    if (i - 7 < 0 || i + 8 >= count)
        return std::nullopt;
    long long d = 0;
    for (int k = 5; k <= 8; ++k)
        d += curve.at(row, i + k);
    for (int k = 4; k <= 7; ++k)
        d -= curve.at(row, i - k);
    return d;
}

} // namespace

DipLimits LocateDip(const CurveBuffer& curve, int count, int channel, int cutting,
                    const std::function<void(int)>& plot) {
    DipLimits limits;
    // Fewer than four samples give the default limits and plot nothing.
    if (count < 4)
        return limits;
    const int end = count - 4;
    auto D = [&](int i) { return windowDifference(curve, count, channel, i); };

    // The left wall: the first window falling by more than the threshold.
    int i = 6;
    for (;;) {
        const auto d = D(i);
        if (d && *d < -cutting)
            break;
        ++i;
        if (i >= end)
            break;
    }
    // If no window falls far enough, i stops at end, both limits become end + 7 and nothing is
    // plotted; 100 samples give 103.
    i += 7;
    limits.leftLimit = i;

    // The falling part down to the bottom.
    while (i < end) {
        const auto d = D(i);
        // D turns empty once i + 8 reaches count, which happens before end, and that also ends the
        // walk.
        if (!d || *d > 0)
            break;
        plot(i);
        ++i;
    }
    limits.bottonLimit = i;

    // The rising part; channel 1 goes on through windows that fall by 1 or 2.
    const long long rise = channel == 1 ? -2 : 0;
    while (i < end) {
        const auto d = D(i);
        if (!d || *d < rise)
            break;
        plot(i);
        ++i;
    }
    return limits;
}

RateConstantTexts rateConstants(const KinBuffer& kin, int p, bool on1, bool on2, bool constShow) {
    RateConstantTexts out;
    // p must be at least 1; row 0 holds the times and rows 1 and 2 the channels.
    const double dt = kin.at(0, p) - kin.at(0, p - 1);
    auto format = [](const char* label, double k) {
        QString number = QString::number(k, 'f', 3);
        // Small negative rates would show as -0.000 and are shown as 0.000.
        if (number == QLatin1String("-0.000"))
            number = QStringLiteral("0.000");
        return QString::fromLatin1(label) + number;
    };
    // A zero time step divides by zero: the texts from there on keep what they showed.
    const bool defined = dt != 0;
    auto put = [&](int slot, bool computed, const char* label, double delta) {
        if (!computed) {
            out.text[static_cast<std::size_t>(slot)] = QString();
            return true;
        }
        // Returning false makes the caller stop, so no later slot is filled.
        if (!defined)
            return false;
        out.text[static_cast<std::size_t>(slot)] = format(label, delta / dt);
        return true;
    };
    const double d1 = kin.at(1, p) - kin.at(1, p - 1);
    const double d2 = kin.at(2, p) - kin.at(2, p - 1);
    if (!put(0, on1 && constShow, "K1= ", d1))
        return out;
    if (!put(1, on2 && constShow, "K2= ", d2))
        return out;
    // K3 is the rate of the channels' difference: with dt 2, d1 0.5 and d2 1.5, the texts are K1=
    // 0.250, K2= 0.750 and K3= 0.500.
    put(2, on1 && on2 && constShow, "K3= ", d2 - d1);
    return out;
}
