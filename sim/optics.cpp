/*
 * Models the simulated sensor optics. Gold permittivity is interpolated from a small table, and
 * the p-polarised reflectance of the prism/gold/sample stack comes from the single-film Airy
 * formula. SprOptics checks its parameters, then finds the alignment dip. For calibrated prism
 * types it also builds dipTable_, the dip angle at every 0.005 of sample index. incidenceAngleDeg
 * maps a position to a scan angle, the scan angle to a calibrated index, and that index to the
 * tabled dip angle; positionForAngle reverses this by bisection. Uncalibrated types use one arc
 * minute per position about the alignment dip. dipAngleNear, a coarse scan refined by
 * golden-section search, underlies every dip search.
 */
#include "sim/optics.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace sim {

namespace {

using Complex = std::complex<double>;

constexpr double degToRad(double deg) {
    return deg * std::numbers::pi / 180.0;
}

// Beyond grazing the geometry means nothing; keep every angle just inside it.
constexpr double MaxAngleDeg = 89.9;

struct GoldPoint {
    double wavelengthNm;
    double n;
    double k;
};

// Johnson and Christy (1972), gold, the tabulated points around the red laser lines.
constexpr std::array<GoldPoint, 4> GoldTable{{
    {582.1, 0.29, 2.863},
    {616.8, 0.21, 3.272},
    {659.5, 0.14, 3.697},
    {704.5, 0.13, 4.103},
}};

// Square root on the branch that decays (or is absorbed) away from the interface.
Complex normalWave(Complex z) {
    // std::sqrt returns the root with non-negative real part. Flipping when the imaginary part is
    // negative selects Im >= 0, the root that decays away from the interface, and this also
    // catches a signed-zero imaginary part left by the subtraction.
    Complex k = std::sqrt(z);
    if (k.imag() < 0 || (k.imag() == 0 && k.real() < 0))
        k = -k;
    return k;
}

double clampAngle(double deg) {
    return std::clamp(deg, -MaxAngleDeg, MaxAngleDeg);
}

} // namespace

// Every type other than 0, 2, 3 and 4 reaches default, so type 1 and out-of-range types share one
// prism.
Prism prismForType(int type) {
    switch (type) {
    case 0:
        return {50.0, 1.5136};
    case 2:
        return {65.0, 1.616};
    case 3:
        return {65.0, 1.5136};
    case 4:
        return {0.0, 1.0};
    default:
        return {65.0, 1.6415};
    }
}

// Non-finite input becomes 650 nm, and the loop stops at the last segment, so i + 1 is always
// valid. Worked at 650 nm: i stops at 1 (616.8..659.5) with t = 0.7775, giving n = 0.156 and k =
// 3.602; the square of n + ik is the permittivity.
Complex goldPermittivity(double wavelengthNm) {
    if (!std::isfinite(wavelengthNm))
        wavelengthNm = 650.0;
    const double wl =
        std::clamp(wavelengthNm, GoldTable.front().wavelengthNm, GoldTable.back().wavelengthNm);
    std::size_t i = 0;
    while (i + 2 < GoldTable.size() && wl > GoldTable[i + 1].wavelengthNm)
        ++i;
    const GoldPoint& a = GoldTable[i];
    const GoldPoint& b = GoldTable[i + 1];
    const double t = (wl - a.wavelengthNm) / (b.wavelengthNm - a.wavelengthNm);
    const Complex index(a.n + t * (b.n - a.n), a.k + t * (b.k - a.k));
    return index * index;
}

double filmReflectanceP(double incidentIndex, Complex filmPermittivity, double filmNm,
                        double exitIndex, double angleDeg, double wavelengthNm) {
    // Negated comparisons also reject NaN, and any invalid input returns 1, meaning full
    // reflection with nothing coupled.
    if (!(incidentIndex > 0) || !(exitIndex > 0) || !(wavelengthNm > 0) || !(filmNm >= 0) ||
        !std::isfinite(angleDeg) || !std::isfinite(filmNm) || !std::isfinite(incidentIndex) ||
        !std::isfinite(exitIndex))
        return 1.0;

    const std::array<Complex, 3> eps{Complex(incidentIndex * incidentIndex, 0.0), filmPermittivity,
                                     Complex(exitIndex * exitIndex, 0.0)};
    // Tangential wave number, conserved through the stack (in units of the vacuum wave number).
    const double kx = incidentIndex * std::sin(degToRad(clampAngle(angleDeg)));
    std::array<Complex, 3> kz;
    for (std::size_t j = 0; j < 3; ++j)
        kz[j] = normalWave(eps[j] - kx * kx);

    // p-polarised Fresnel coefficient of one interface, from the normal admittances kz/eps.
    auto fresnel = [&](std::size_t i, std::size_t j) {
        const Complex a = kz[i] / eps[i];
        const Complex b = kz[j] / eps[j];
        return (a - b) / (a + b);
    };
    const Complex r01 = fresnel(0, 1);
    const Complex r12 = fresnel(1, 2);
    const double k0 = 2.0 * std::numbers::pi / wavelengthNm;
    // This factor is the phase and loss of one pass down and back through the film. With filmNm =
    // 0 it equals 1, and r reduces to the bare prism/sample interface.
    const Complex roundTrip = std::exp(Complex(0.0, 2.0 * k0 * filmNm) * kz[1]);
    const Complex r = (r01 + r12 * roundTrip) / (1.0 + r01 * r12 * roundTrip);

    // |r|^2 is clamped into 0..1, and a non-finite result falls back to 1, as for bad input.
    const double reflectance = std::norm(r);
    if (!std::isfinite(reflectance))
        return 1.0;
    return std::clamp(reflectance, 0.0, 1.0);
}

namespace {

struct Calibration {
    double a, b, q;
};

// The program's angle-to-index quadratics, for a Korvane-9 (prism type 2 has a second one for
// another model).
std::optional<Calibration> calibrationFor(int prismType) {
    switch (prismType) {
    case 0:
        return Calibration{0.03222, -0.07264, 0.000175912};
    case 2:
        return Calibration{0.03349, -0.05401, 0.000182407};
    case 3:
        return Calibration{0.03558, -0.16175, 0.000194874};
    default:
        return std::nullopt;
    }
}

constexpr double TableStep = 0.005; // sample index between table entries
constexpr double TableLast = 1.7;   // highest sample index tabled
// The coarse scan step used by dipAngleNear for windows of 10 degrees or less.
constexpr double CoarseStepDeg = 0.02;

} // namespace

// Rejects angles past the vertex a/(2q), where the quadratic peaks, so only the rising branch is
// used and calibratedAngle stays its exact inverse.
std::optional<double> calibratedIndex(int prismType, double x) {
    const auto c = calibrationFor(prismType);
    if (!c || !std::isfinite(x) || x > c->a / (2 * c->q))
        return std::nullopt;
    return c->a * x + c->b - c->q * x * x;
}

// Solves q x^2 - a x + (n - b) = 0 and keeps the smaller root, which lies at or below the vertex.
// A negative discriminant means n is above the quadratic's peak index.
std::optional<double> calibratedAngle(int prismType, double n) {
    const auto c = calibrationFor(prismType);
    if (!c || !std::isfinite(n))
        return std::nullopt;
    const double d = c->a * c->a - 4 * c->q * (n - c->b);
    if (d < 0)
        return std::nullopt;
    return (c->a - std::sqrt(d)) / (2 * c->q);
}

// Out-of-range inputs are replaced with the defaults or clamped rather than rejected, so
// construction always succeeds.
SprOptics::SprOptics(OpticsParams params) : params_(params) {
    if (params_.prismType < 0 || params_.prismType > 4)
        params_.prismType = 1;
    if (!std::isfinite(params_.wavelengthNm) || params_.wavelengthNm <= 0)
        params_.wavelengthNm = 650.0;
    if (!std::isfinite(params_.goldNm))
        params_.goldNm = 48.0;
    params_.goldNm = std::clamp(params_.goldNm, 0.0, 1000.0);
    if (!std::isfinite(params_.alignIndex))
        params_.alignIndex = 1.333;
    params_.alignIndex = std::clamp(params_.alignIndex, 1.0, 3.0);
    if (!std::isfinite(params_.alignPosition))
        params_.alignPosition = 93.0;

    prism_ = prismForType(params_.prismType);
    goldEps_ = goldPermittivity(params_.wavelengthNm);
    alignDipDeg_ = dipAngleDeg(params_.alignIndex);

    const auto alignAngle = calibratedAngle(params_.prismType, params_.alignIndex);
    calibrated_ = alignAngle.has_value();
    if (!calibrated_)
        return;
    // Sets x0_ so that scan angle x0_ + alignPosition / 60 is the calibrated angle of alignIndex,
    // putting that sample's dip at alignPosition.
    x0_ = *alignAngle - params_.alignPosition / PositionsPerDegree;
    // The dip moves steadily to larger angles with the index, so each entry is found a little
    // past the one before; the table ends where the prism can no longer bring a dip.
    double previous = dipAngleDeg(tableFirst_);
    dipTable_.push_back(previous);
    for (double n = tableFirst_ + TableStep; n <= TableLast + 1e-9; n += TableStep) {
        const double angle = dipAngleNear(n, previous, std::min(MaxAngleDeg, previous + 5.0));
        if (angle >= MaxAngleDeg - 0.5 || angle <= previous)
            break;
        dipTable_.push_back(angle);
        previous = angle;
    }
}

// u is the fractional table index and i is capped at size - 2 so p2 exists; at() repeats the edge
// entries. Example: n = 1.3333 gives u = 66.66, i = 66 and t = 0.66, between entries 66 and 67.
double SprOptics::tabledDipAngle(double n) const {
    const double last = tableFirst_ + TableStep * static_cast<double>(dipTable_.size() - 1);
    n = std::clamp(n, tableFirst_, last);
    const double u = (n - tableFirst_) / TableStep;
    const auto i = std::min<std::size_t>(static_cast<std::size_t>(u), dipTable_.size() - 2);
    const double t = u - static_cast<double>(i);
    // Catmull-Rom through the neighbouring entries: smooth, and exact at every entry.
    auto at = [this](std::ptrdiff_t k) {
        k = std::clamp<std::ptrdiff_t>(k, 0, static_cast<std::ptrdiff_t>(dipTable_.size()) - 1);
        return dipTable_[static_cast<std::size_t>(k)];
    };
    const auto k = static_cast<std::ptrdiff_t>(i);
    const double p0 = at(k - 1), p1 = at(k), p2 = at(k + 1), p3 = at(k + 2);
    return p1 + 0.5 * t *
                    (p2 - p0 + t * (2 * p0 - 5 * p1 + 4 * p2 - p3 + t * (3 * (p1 - p2) + p3 - p0)));
}

// Bisection relies on tabledDipAngle rising with the index, which the strictly increasing table
// ensures. Sixty halvings of an interval at most 0.7 wide reach double precision.
std::optional<double> SprOptics::indexOfDipAngle(double theta) const {
    const double last = tableFirst_ + TableStep * static_cast<double>(dipTable_.size() - 1);
    if (!(theta >= dipTable_.front() && theta <= dipTable_.back()))
        return std::nullopt;
    double lo = tableFirst_, hi = last;
    for (int i = 0; i < 60; ++i) {
        const double mid = (lo + hi) / 2;
        (tabledDipAngle(mid) < theta ? lo : hi) = mid;
    }
    return (lo + hi) / 2;
}

double SprOptics::scanAngleDeg(double position) const {
    if (!std::isfinite(position))
        position = params_.alignPosition;
    return x0_ + position / PositionsPerDegree;
}

// Non-finite positions act as alignPosition. In the uncalibrated case, position alignPosition + 60
// gives alignDipDeg_ + 1 degree. In the calibrated case, a scan angle past the vertex uses the
// index at the vertex, so the angle levels off there.
double SprOptics::incidenceAngleDeg(double position) const {
    if (!std::isfinite(position))
        position = params_.alignPosition;
    if (!calibrated_)
        return clampAngle(alignDipDeg_ + (position - params_.alignPosition) / PositionsPerDegree);
    // Past the top of the calibration's quadratic the scan reaches no further.
    const auto n = calibratedIndex(params_.prismType, scanAngleDeg(position));
    const auto c = calibrationFor(params_.prismType);
    const double top = c->a / (2 * c->q);
    return tabledDipAngle(n ? *n : *calibratedIndex(params_.prismType, top));
}

// This inverts incidenceAngleDeg. Uncalibrated, alignDipDeg_ + 0.5 degrees maps to alignPosition +
// 30. Calibrated, the path runs angle to index (bisection), index to scan angle, then scan angle
// to position, and it gives nothing when the angle is outside the table.
std::optional<double> SprOptics::positionForAngle(double incidenceDeg) const {
    if (!std::isfinite(incidenceDeg) || std::abs(incidenceDeg) >= MaxAngleDeg)
        return std::nullopt;
    if (!calibrated_)
        return params_.alignPosition + (incidenceDeg - alignDipDeg_) * PositionsPerDegree;
    const auto n = indexOfDipAngle(incidenceDeg);
    if (!n)
        return std::nullopt;
    const auto x = calibratedAngle(params_.prismType, *n);
    if (!x)
        return std::nullopt;
    return (*x - x0_) * PositionsPerDegree;
}

double SprOptics::reflectivityAtAngle(double incidenceDeg, double sampleIndex) const {
    if (!std::isfinite(incidenceDeg) || !std::isfinite(sampleIndex))
        return 1.0;
    return filmReflectanceP(prism_.index, goldEps_, params_.goldNm,
                            std::clamp(sampleIndex, 1.0, 3.0), incidenceDeg, params_.wavelengthNm);
}

double SprOptics::reflectivity(double position, double sampleIndex) const {
    if (!std::isfinite(position))
        return 1.0;
    return reflectivityAtAngle(incidenceAngleDeg(position), sampleIndex);
}

double SprOptics::dipAngleDeg(double sampleIndex) const {
    return dipAngleNear(sampleIndex, 0.0, MaxAngleDeg);
}

// bestValue starts at 2, above any reflectance, so the first sample always becomes the best. Each
// golden-section round reuses one point and evaluates one new one, shrinking the 2-step bracket by
// 0.618; from 0.1 degrees that takes about 38 rounds to reach 1e-9. The search assumes one minimum
// inside the bracket.
double SprOptics::dipAngleNear(double sampleIndex, double from, double to) const {
    // A coarse pass finds the basin (the dip is a degree or more wide), a golden-section search
    // inside one coarse step finds its bottom.
    const double step = to - from > 10 ? 0.05 : CoarseStepDeg;
    double best = from + step;
    double bestValue = 2.0;
    for (double a = from + step; a < to; a += step) {
        const double value = reflectivityAtAngle(a, sampleIndex);
        if (value < bestValue) {
            bestValue = value;
            best = a;
        }
    }
    const double invPhi = (std::sqrt(5.0) - 1.0) / 2.0;
    double lo = std::max(0.0, best - step);
    double hi = std::min(MaxAngleDeg, best + step);
    double x1 = hi - invPhi * (hi - lo);
    double x2 = lo + invPhi * (hi - lo);
    double f1 = reflectivityAtAngle(x1, sampleIndex);
    double f2 = reflectivityAtAngle(x2, sampleIndex);
    while (hi - lo > 1e-9) {
        if (f1 < f2) {
            hi = x2;
            x2 = x1;
            f2 = f1;
            x1 = hi - invPhi * (hi - lo);
            f1 = reflectivityAtAngle(x1, sampleIndex);
        } else {
            lo = x1;
            x1 = x2;
            f1 = f2;
            x2 = lo + invPhi * (hi - lo);
            f2 = reflectivityAtAngle(x2, sampleIndex);
        }
    }
    return (lo + hi) / 2.0;
}

// Gives nothing when positionForAngle cannot place the dip angle; a result outside 0..186 is
// returned unchanged.
std::optional<double> SprOptics::dipPosition(double sampleIndex) const {
    return positionForAngle(dipAngleDeg(sampleIndex));
}

} // namespace sim
