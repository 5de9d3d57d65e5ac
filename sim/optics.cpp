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
constexpr double radToDeg(double rad) {
    return rad * 180.0 / std::numbers::pi;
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
    Complex k = std::sqrt(z);
    if (k.imag() < 0 || (k.imag() == 0 && k.real() < 0))
        k = -k;
    return k;
}

double clampAngle(double deg) {
    return std::clamp(deg, -MaxAngleDeg, MaxAngleDeg);
}

} // namespace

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
    const Complex roundTrip = std::exp(Complex(0.0, 2.0 * k0 * filmNm) * kz[1]);
    const Complex r = (r01 + r12 * roundTrip) / (1.0 + r01 * r12 * roundTrip);

    const double reflectance = std::norm(r);
    if (!std::isfinite(reflectance))
        return 1.0;
    return std::clamp(reflectance, 0.0, 1.0);
}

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
    if (!std::isfinite(params_.beamDegPerScanDeg) || params_.beamDegPerScanDeg <= 0)
        params_.beamDegPerScanDeg = 1.0;

    prism_ = prismForType(params_.prismType);
    goldEps_ = goldPermittivity(params_.wavelengthNm);

    // Mount the scanner so that the alignment sample's dip sits at the alignment position; when
    // the entry face cannot bring the beam that far, get as close as it allows.
    const double dip = dipAngleDeg(params_.alignIndex);
    const double limit = std::sin(degToRad(80.0));
    const double s = prism_.index * std::sin(degToRad(dip - prism_.angleDeg));
    phiAlignDeg_ = radToDeg(std::asin(std::clamp(s, -limit, limit)));
}

double SprOptics::incidenceAngleDeg(double position) const {
    if (!std::isfinite(position))
        position = params_.alignPosition;
    const double phi = clampAngle(phiAlignDeg_ + params_.beamDegPerScanDeg *
                                                     (position - params_.alignPosition) / 60.0);
    const double inside = radToDeg(std::asin(std::sin(degToRad(phi)) / prism_.index));
    return prism_.angleDeg + inside;
}

std::optional<double> SprOptics::positionForAngle(double incidenceDeg) const {
    if (!std::isfinite(incidenceDeg))
        return std::nullopt;
    const double inside = incidenceDeg - prism_.angleDeg;
    if (std::abs(inside) >= 90.0)
        return std::nullopt;
    const double s = prism_.index * std::sin(degToRad(inside));
    if (std::abs(s) >= std::sin(degToRad(MaxAngleDeg)))
        return std::nullopt;
    const double phi = radToDeg(std::asin(s));
    return params_.alignPosition + (phi - phiAlignDeg_) * 60.0 / params_.beamDegPerScanDeg;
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
    // A coarse pass finds the basin (the dip is a degree or more wide), a golden-section search
    // inside one coarse step finds its bottom.
    constexpr double step = 0.05;
    double best = step;
    double bestValue = 2.0;
    for (double a = step; a < 90.0; a += step) {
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

std::optional<double> SprOptics::dipPosition(double sampleIndex) const {
    return positionForAngle(dipAngleDeg(sampleIndex));
}

} // namespace sim
