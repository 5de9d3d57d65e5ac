#include "curve/dip.h"
#include "sim/optics.h"
#include "state/curve_state.h"
#include "state/measure_state.h"
#include "state/settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <numbers>

namespace {

using Complex = std::complex<double>;

double deg(double rad) {
    return rad * 180.0 / std::numbers::pi;
}

// The surface plasmon resonance condition of a metal half-space against the sample, matched by
// the light's tangential wave vector in the prism:
//   nPrism sin(theta) = Re sqrt(epsMetal nSample^2 / (epsMetal + nSample^2)).
// It ignores the finite film and its coupling to the prism, so it is an independent estimate of
// where the thin-film reflectivity has its minimum, not the same computation.
double resonanceEstimateDeg(Complex epsMetal, double nSample, double nPrism) {
    const Complex es(nSample * nSample, 0.0);
    return deg(std::asin(std::sqrt(epsMetal * es / (epsMetal + es)).real() / nPrism));
}

TEST(SimOptics, GoldPermittivityFollowsJohnsonChristy) {
    struct Case {
        double wavelengthNm;
        Complex expected;
    };
    // eps = (n + ik)^2 from the tabulated n and k; 650 nm interpolates n = 0.1556, k = 3.6025
    // between 616.8 nm (0.21, 3.272) and 659.5 nm (0.14, 3.697).
    const Case cases[] = {
        {616.8, {0.21 * 0.21 - 3.272 * 3.272, 2 * 0.21 * 3.272}},
        {659.5, {0.14 * 0.14 - 3.697 * 3.697, 2 * 0.14 * 3.697}},
        {650.0, {-12.954, 1.121}},
        {400.0, {0.29 * 0.29 - 2.863 * 2.863, 2 * 0.29 * 2.863}}, // below the table: its end
    };
    for (const Case& c : cases) {
        const Complex eps = sim::goldPermittivity(c.wavelengthNm);
        EXPECT_NEAR(eps.real(), c.expected.real(), 2e-3) << c.wavelengthNm;
        EXPECT_NEAR(eps.imag(), c.expected.imag(), 2e-3) << c.wavelengthNm;
    }
}

TEST(SimOptics, FilmFormulaReducesToKnownCases) {
    const double n1 = 1.6415, n2 = 1.333, wl = 650.0;
    const Complex air(1.0, 0.0);
    // No film: the bare glass/water interface.
    EXPECT_NEAR(sim::filmReflectanceP(n1, air, 0.0, n2, 0.0, wl),
                std::pow((n1 - n2) / (n1 + n2), 2), 1e-12);
    EXPECT_NEAR(sim::filmReflectanceP(n1, air, 0.0, n2, deg(std::atan(n2 / n1)), wl), 0.0, 1e-12)
        << "Brewster angle";
    EXPECT_NEAR(sim::filmReflectanceP(n1, air, 0.0, n2, deg(std::asin(n2 / n1)) + 1.0, wl), 1.0,
                1e-12)
        << "total internal reflection";

    // A quarter-wave film of index sqrt(n1 n3) cancels the reflection at normal incidence; a
    // half-wave film is absent.
    const double nf = std::sqrt(n1 * 1.0);
    const double quarter = wl / (4.0 * nf);
    EXPECT_NEAR(sim::filmReflectanceP(n1, Complex(nf * nf, 0), quarter, 1.0, 0.0, wl), 0.0, 1e-12);
    EXPECT_NEAR(sim::filmReflectanceP(n1, Complex(nf * nf, 0), 2 * quarter, 1.0, 0.0, wl),
                std::pow((n1 - 1.0) / (n1 + 1.0), 2), 1e-12);

    // A thick gold film is a gold mirror: |(n1 - N) / (n1 + N)|^2 with N = sqrt(eps).
    const Complex eps = sim::goldPermittivity(wl);
    const Complex N = std::sqrt(eps);
    EXPECT_NEAR(sim::filmReflectanceP(n1, eps, 1000.0, n2, 0.0, wl), std::norm((n1 - N) / (n1 + N)),
                1e-9);
}

// A position is one arc minute of scan angle. For the prism types the program has an
// angle-to-index calibration for, the scan is built to it: the dip of a sample of index n lies
// where the calibration reads n; for the others the internal angle moves one arc minute per
// position. Either way the alignment sample (water) sits mid-scan.
TEST(SimOptics, ScanFollowsTheProgramsAngleScale) {
    for (int type : {0, 1, 2, 3}) {
        SCOPED_TRACE(type);
        sim::OpticsParams params;
        params.prismType = type;
        const sim::SprOptics optics(params);
        EXPECT_NEAR(optics.scanAngleDeg(153) - optics.scanAngleDeg(93), 1.0, 1e-12);
        double previous = -1.0;
        for (double p = 0; p <= 186; p += 31) {
            const double theta = optics.incidenceAngleDeg(p);
            EXPECT_GT(theta, previous) << p;
            previous = theta;
            const auto back = optics.positionForAngle(theta);
            ASSERT_TRUE(back.has_value());
            EXPECT_NEAR(*back, p, 1e-3) << p;
        }
        const auto water = optics.dipPosition(1.333);
        ASSERT_TRUE(water.has_value());
        EXPECT_NEAR(*water, 93.0, 0.01);
        for (double n : {1.325, 1.333, 1.340}) {
            const auto at = optics.dipPosition(n);
            ASSERT_TRUE(at.has_value()) << n;
            if (const auto read = sim::calibratedIndex(type, optics.scanAngleDeg(*at)))
                EXPECT_NEAR(*read, n, 1e-6) << n;
            else
                EXPECT_NEAR(optics.incidenceAngleDeg(*at) - optics.incidenceAngleDeg(93),
                            optics.dipAngleDeg(n) - optics.dipAngleDeg(1.333), 1e-6)
                    << n;
        }
        // Without a calibration the internal angle itself is the scan angle's step.
        if (!sim::calibratedIndex(type, 70.0)) {
            EXPECT_NEAR(optics.incidenceAngleDeg(153) - optics.incidenceAngleDeg(93), 1.0, 1e-9);
        }
    }
}

// The thin-film minimum lies a little above the estimate for a high-index prism and a little
// below it for prism type 0 (0.11 to 0.20 degrees here): the 48 nm film leaks the plasmon back
// into the prism, which shifts and widens the resonance. 0.3 degrees is a third of the dip's
// half width, tight enough to catch a wrong sign or branch, which moves the dip by degrees.
TEST(SimOptics, DipAngleMatchesResonanceCondition) {
    struct Case {
        int prismType;
        double sampleIndex;
        double handEstimateDeg; // the estimate worked by hand with eps = -12.95 + 1.12i
    };
    const Case cases[] = {
        {1, 1.333, 60.89}, // 1.4346 / 1.6415 = 0.8740
        {1, 1.000, 39.34}, // 1.0408 / 1.6415 = 0.6341
        {0, 1.333, 71.35}, // 1.4346 / 1.5136 = 0.9478
        {2, 1.333, 62.55}, // 1.4346 / 1.616  = 0.8878
    };
    for (const Case& c : cases) {
        sim::OpticsParams params;
        params.prismType = c.prismType;
        const sim::SprOptics optics(params);
        const double estimate =
            resonanceEstimateDeg(optics.goldEps(), c.sampleIndex, optics.prism().index);
        EXPECT_NEAR(estimate, c.handEstimateDeg, 0.01) << c.prismType << " " << c.sampleIndex;
        EXPECT_NEAR(optics.dipAngleDeg(c.sampleIndex), estimate, 0.3)
            << c.prismType << " " << c.sampleIndex;
    }
}

TEST(SimOptics, WaterDipSitsMidScanAndAirIsFarOutside) {
    const sim::SprOptics optics;
    const auto water = optics.dipPosition(1.333);
    ASSERT_TRUE(water.has_value());
    EXPECT_GE(*water, 62.0);
    EXPECT_LE(*water, 124.0);

    const auto air = optics.dipPosition(1.0);
    ASSERT_TRUE(air.has_value());
    EXPECT_LT(*air, -1000.0);
    EXPECT_NEAR(optics.incidenceAngleDeg(*air), optics.dipAngleDeg(1.0), 1e-6);

    // About 50 nm of gold at 650 nm couples almost all the light into the plasmon: a deep dip
    // on a high background.
    EXPECT_LT(optics.reflectivity(*water, 1.333), 0.01);
    EXPECT_GT(optics.reflectivityAtAngle(55.0, 1.333), 0.8);
    EXPECT_GT(optics.reflectivityAtAngle(70.0, 1.333), 0.8);
    // The scan reaches well up both walls of the dip.
    EXPECT_GT(optics.reflectivity(0, 1.333), 0.2);
    EXPECT_GT(optics.reflectivity(186, 1.333), 0.15);
}

// The dip's movement per refractive-index unit against the derivative of the resonance
// estimate. The film's own shift of the dip changes slowly with the index, so the two agree to a
// few percent; 10 % allows for prism type 0, the farthest from grazing coupling. On the default
// prism the scan moves the internal angle one arc minute per position.
TEST(SimOptics, DipMovesWithSampleIndexAsPredicted) {
    for (int type : {0, 1, 2}) {
        sim::OpticsParams params;
        params.prismType = type;
        const sim::SprOptics optics(params);
        const double np = optics.prism().index;
        const Complex eps = optics.goldEps();
        const double h = 1e-4;
        const double dThetaDn =
            (resonanceEstimateDeg(eps, 1.333 + h, np) - resonanceEstimateDeg(eps, 1.333 - h, np)) /
            (2 * h);
        const double measured = (optics.dipAngleDeg(1.3335) - optics.dipAngleDeg(1.3325)) / 1e-3;
        EXPECT_NEAR(measured / dThetaDn, 1.0, 0.10) << "prism type " << type;
    }
    const sim::SprOptics standard;
    const double shift = *standard.dipPosition(1.334) - *standard.dipPosition(1.333);
    EXPECT_NEAR(shift, 60.0 * (standard.dipAngleDeg(1.334) - standard.dipAngleDeg(1.333)), 1e-3);
    EXPECT_NEAR(shift, 5.3, 0.3);
}

// The program turns an internal resonance angle x (degrees) into the sample's index with a
// quadratic per prism type. For prism types 0 and 2 it agrees with these optics: the same slope
// within 3 %, and the simulated water dip within 0.005 RIU of water (a different gold film is
// enough for that offset).
TEST(SimOptics, AgreesWithProgramsAngleToIndexConversion) {
    struct Case {
        int prismType;
        double a, b, q;
    };
    const Case cases[] = {
        {0, 0.03222, -0.07264, 0.000175912},
        {2, 0.03349, -0.05401, 0.000182407},
    };
    for (const Case& c : cases) {
        sim::OpticsParams params;
        params.prismType = c.prismType;
        const sim::SprOptics optics(params);
        const double x = optics.dipAngleDeg(1.333);
        EXPECT_NEAR(c.a * x + c.b - c.q * x * x, 1.333, 0.005) << c.prismType;
        const double programSlope = c.a - 2 * c.q * x;
        const double opticsSlope = 2e-3 / (optics.dipAngleDeg(1.334) - optics.dipAngleDeg(1.332));
        EXPECT_NEAR(programSlope / opticsSlope, 1.0, 0.03) << c.prismType;
    }
}

// The program's own read-out of the simulated dips: a dip found at a scan position reads, through
// the program's angle scale and its angle-to-index conversion for the prism in use, the index of
// the sample that made it (water 1.3330 to well within 0.0005). The simulator's copy of the
// conversion is the program's.
TEST(SimOptics, ProgramReadsTheSimulatedSamplesIndex) {
    const Settings saved = settings();
    settings().DeviceName = QStringLiteral("Korvane-9");
    settings().prismCorrection = 0;
    for (int type : {0, 2, 3}) {
        SCOPED_TRACE(type);
        settings().Pr_index = type;
        for (double x = 60; x <= 76; x += 0.5)
            EXPECT_NEAR(*sim::calibratedIndex(type, x), degree2index(x), 1e-12) << x;
        sim::OpticsParams params;
        params.prismType = type;
        const sim::SprOptics optics(params);
        for (double n : {1.3300, 1.3330, 1.3332, 1.3380}) {
            const auto dip = optics.dipPosition(n);
            ASSERT_TRUE(dip.has_value()) << n;
            ASSERT_GT(*dip, 0.0) << n;
            ASSERT_LT(*dip, 186.0) << n;
            EXPECT_NEAR(scanAngleToIndex(curveAngle(*dip, CurveSource::Scan)), n, 0.0005) << n;
        }
    }
    settings() = saved;
}

TEST(SimOptics, OddInputsGiveFiniteAnswers) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();

    sim::OpticsParams broken;
    broken.prismType = 17;
    broken.wavelengthNm = nan;
    broken.goldNm = -5;
    broken.alignIndex = inf;
    broken.alignPosition = nan;
    const sim::SprOptics optics(broken);
    EXPECT_EQ(optics.params().prismType, 1) << "an unknown prism type is the default prism";
    EXPECT_DOUBLE_EQ(optics.prism().index, 1.6415);

    for (double position : {nan, inf, -inf, -1e9, 0.0, 1e9})
        for (double index : {nan, inf, -1.0, 0.0, 1.0, 1.333, 1.7, 50.0}) {
            const double r = optics.reflectivity(position, index);
            EXPECT_TRUE(std::isfinite(r) && r >= 0.0 && r <= 1.0) << position << " " << index;
        }

    // No prism at all (type 4): nothing couples, the reflectivity stays high everywhere.
    sim::OpticsParams bare;
    bare.prismType = 4;
    const sim::SprOptics noPrism(bare);
    for (double p = 0; p <= 186; p += 3)
        EXPECT_GT(noPrism.reflectivity(p, 1.333), 0.5) << p;
}

} // namespace
