#include "analysis/global_fit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace analysis;

namespace {

struct Truth {
    double ka = 2.0e5, kd = 1.5e-2; // KD = 75 nM
};

// Association intervals as a measurement would give them: each starts at its own time with
// some response already bound, values on an offset-free scale.
std::vector<FitKinetics> synthetic(const Truth& truth, const std::vector<double>& conc,
                                   const std::vector<double>& rmax, double sigma = 0,
                                   unsigned seed = 1) {
    std::mt19937 rng(seed);
    std::normal_distribution<double> noise(0.0, 1.0);
    std::vector<FitKinetics> out;
    for (std::size_t k = 0; k < conc.size(); ++k) {
        FitKinetics kin;
        kin.concentration = conc[k];
        const double t0 = 30.0 + 400.0 * k;
        const double r0 = 0.0001 * k;
        for (int i = 0; i <= 240; ++i) {
            const double t = t0 + 0.5 * i;
            kin.t.push_back(t);
            kin.y.push_back(bindingResponse(truth.ka, truth.kd, rmax[k], conc[k], r0, t0, t) +
                            sigma * noise(rng));
        }
        out.push_back(std::move(kin));
    }
    return out;
}

const std::vector<double> kConc{25e-9, 50e-9, 100e-9, 200e-9};

} // namespace

TEST(LinearAlgebra, SolvesAndInvertsSymmetricSystems) {
    const std::vector<double> A{4, 1, 2, 1, 3, 0.5, 2, 0.5, 5};
    std::vector<double> x;
    ASSERT_TRUE(solveSymmetric(A, x, {1, 2, 3}));
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(A[i * 3] * x[0] + A[i * 3 + 1] * x[1] + A[i * 3 + 2] * x[2], i + 1.0, 1e-12);
    std::vector<double> inverse;
    ASSERT_TRUE(invertSymmetric(A, inverse, 3));
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double s = 0;
            for (int k = 0; k < 3; ++k)
                s += A[i * 3 + k] * inverse[k * 3 + j];
            EXPECT_NEAR(s, i == j ? 1.0 : 0.0, 1e-12);
        }
    EXPECT_FALSE(solveSymmetric({1, 2, 2, 4}, x, {1, 1}));   // singular
    EXPECT_FALSE(invertSymmetric({1, 2, 2, 1}, inverse, 2)); // indefinite
}

TEST(LevenbergMarquardt, StraightLineMatchesTheClosedForm) {
    // y = a + b x with scatter: the minimum and its covariance have closed forms.
    const std::vector<double> x{0, 1, 2, 3, 4, 5, 6, 7};
    const std::vector<double> y{1.1, 2.9, 5.2, 6.8, 9.1, 11.2, 12.8, 15.1};
    const int n = static_cast<int>(x.size());
    const auto f = [&](const std::vector<double>& p, std::vector<double>& r,
                       std::vector<double>& J) {
        for (int i = 0; i < n; ++i) {
            r[i] = p[0] + p[1] * x[i] - y[i];
            J[i * 2] = 1;
            J[i * 2 + 1] = x[i];
        }
        return true;
    };
    const LeastSquaresResult fit = levenbergMarquardt(f, {100, -50}, n);
    ASSERT_TRUE(fit.converged) << fit.error.toStdString();

    double mx = 0, my = 0;
    for (int i = 0; i < n; ++i)
        mx += x[i] / n, my += y[i] / n;
    double sxx = 0, sxy = 0;
    for (int i = 0; i < n; ++i)
        sxx += (x[i] - mx) * (x[i] - mx), sxy += (x[i] - mx) * (y[i] - my);
    const double b = sxy / sxx, a = my - b * mx;
    double chi2 = 0;
    for (int i = 0; i < n; ++i)
        chi2 += std::pow(a + b * x[i] - y[i], 2);
    EXPECT_NEAR(fit.p[0], a, 1e-9);
    EXPECT_NEAR(fit.p[1], b, 1e-9);
    EXPECT_NEAR(fit.chiSquare, chi2, 1e-9);
    const double s2 = chi2 / (n - 2);
    EXPECT_NEAR(fit.covariance[3], s2 / sxx, 1e-12);                       // var b
    EXPECT_NEAR(fit.covariance[0], s2 * (1.0 / n + mx * mx / sxx), 1e-12); // var a
    EXPECT_NEAR(fit.covariance[1], -s2 * mx / sxx, 1e-12);                 // cov a b
}

TEST(GlobalFit, RecoversExactParameters) {
    const Truth truth;
    for (const bool shared : {false, true}) {
        const std::vector<double> rmax = shared ? std::vector<double>(4, 0.0035)
                                                : std::vector<double>{0.0035, 0.003, 0.004, 0.0032};
        const GlobalFitResult r = globalFit(synthetic(truth, kConc, rmax), shared);
        ASSERT_TRUE(r.ok) << r.error.toStdString();
        EXPECT_NEAR(r.ka / truth.ka, 1.0, 1e-6) << shared;
        EXPECT_NEAR(r.kd / truth.kd, 1.0, 1e-6) << shared;
        EXPECT_NEAR(r.KD / (truth.kd / truth.ka), 1.0, 1e-6) << shared;
        EXPECT_EQ(r.parameters, shared ? 2 + 1 + 4 : 2 + 4 + 4);
        EXPECT_EQ(r.points, 4 * 241);
        ASSERT_EQ(r.curves.size(), 4u);
        for (std::size_t k = 0; k < 4; ++k) {
            EXPECT_NEAR(r.curves[k].rmax / rmax[k], 1.0, 1e-6);
            EXPECT_NEAR(r.curves[k].r0, 0.0001 * k, 1e-9);
            ASSERT_EQ(r.curves[k].fitted.size(), r.curves[k].t.size());
            for (std::size_t i = 0; i < r.curves[k].t.size(); ++i)
                EXPECT_NEAR(r.curves[k].residual[i], r.curves[k].y[i] - r.curves[k].fitted[i],
                            1e-15);
        }
        EXPECT_LT(r.chiSquare, 1e-18);
    }
}

TEST(GlobalFit, NoisyDataLandsWithinItsStandardErrors) {
    const Truth truth;
    const std::vector<double> rmax{0.0035, 0.0035, 0.0035, 0.0035};
    const double sigma = 2e-5; // about 1 % of the largest response
    for (const unsigned seed : {1u, 2u, 3u}) {
        for (const bool shared : {false, true}) {
            const GlobalFitResult r = globalFit(synthetic(truth, kConc, rmax, sigma, seed), shared);
            ASSERT_TRUE(r.ok) << r.error.toStdString();
            EXPECT_GT(r.kaError, 0);
            EXPECT_GT(r.kdError, 0);
            EXPECT_LT(std::abs(r.ka - truth.ka), 4 * r.kaError) << seed << shared;
            EXPECT_LT(std::abs(r.kd - truth.kd), 4 * r.kdError) << seed << shared;
            EXPECT_LT(std::abs(r.KD - truth.kd / truth.ka), 4 * r.KDError) << seed << shared;
            // The residual variance estimates the noise.
            EXPECT_NEAR(std::sqrt(r.reducedChiSquare) / sigma, 1.0, 0.1);
        }
    }
}

TEST(GlobalFit, RefusesWhatCannotBeFittedWithoutNaN) {
    const Truth truth;
    const std::vector<double> rmax(4, 0.0035);
    struct Case {
        const char* name;
        std::vector<FitKinetics> data;
        const char* error;
    };
    std::vector<Case> cases;
    cases.push_back({"one kinetics", synthetic(truth, {50e-9}, rmax), "at least two kinetics"});
    cases.push_back({"equal concentrations", synthetic(truth, {50e-9, 50e-9, 50e-9}, rmax),
                     "two different concentrations"});
    auto flat = synthetic(truth, {50e-9, 100e-9}, rmax);
    std::fill(flat[1].y.begin(), flat[1].y.end(), 0.002);
    cases.push_back({"flat", flat, "kinetics #2: the response does not change"});
    cases.push_back({"zero concentration", synthetic(truth, {50e-9, 0.0}, rmax),
                     "kinetics #2: the concentration must be above zero"});
    auto shortOne = synthetic(truth, {50e-9, 100e-9}, rmax);
    shortOne[0].t.resize(3), shortOne[0].y.resize(3);
    cases.push_back({"three points", shortOne, "kinetics #1: fewer than four points"});
    auto notANumber = synthetic(truth, {50e-9, 100e-9}, rmax);
    notANumber[1].y[7] = std::nan("");
    cases.push_back({"NaN value", notANumber, "kinetics #2: times must rise"});
    // The faster kinetics at the lower concentration: no positive ka explains that.
    std::vector<FitKinetics> slower(2);
    for (int k = 0; k < 2; ++k) {
        slower[k].concentration = k == 0 ? 50e-9 : 100e-9;
        const double rate = k == 0 ? 0.05 : 0.02;
        for (int i = 0; i <= 200; ++i) {
            slower[k].t.push_back(i);
            slower[k].y.push_back(0.002 * (1 - std::exp(-rate * i)));
        }
    }
    cases.push_back({"rate falls with concentration", slower, "the global fit "});

    for (const Case& k : cases) {
        const GlobalFitResult r = globalFit(k.data, false);
        EXPECT_FALSE(r.ok) << k.name;
        EXPECT_TRUE(r.error.contains(QString::fromLatin1(k.error)))
            << k.name << ": " << r.error.toStdString();
        EXPECT_FALSE(r.error.contains('\n')) << k.name;
        for (double v : {r.ka, r.kd, r.KD, r.kaError, r.kdError, r.KDError, r.chiSquare})
            EXPECT_TRUE(std::isfinite(v)) << k.name;
        EXPECT_TRUE(r.curves.empty()) << k.name;
        EXPECT_TRUE(globalFitReport(r).startsWith("Global fit: ")) << k.name;
    }
}

TEST(GlobalFit, ReportNamesTheConstantsAndTheirErrors) {
    const GlobalFitResult r =
        globalFit(synthetic(Truth{}, kConc, std::vector<double>(4, 0.0035), 2e-5), false);
    ASSERT_TRUE(r.ok);
    const QString text = globalFitReport(r, "M");
    EXPECT_TRUE(
        text.contains(QStringLiteral("  ka = %1 +- %2 1/(M s)")
                          .arg(QString::number(r.ka, 'g', 5), QString::number(r.kaError, 'g', 5))));
    EXPECT_TRUE(text.contains(QStringLiteral("  kd = %1 +- ").arg(QString::number(r.kd, 'g', 5))));
    EXPECT_TRUE(text.contains(QStringLiteral("  KD = %1 +- ").arg(QString::number(r.KD, 'g', 5))));
    EXPECT_TRUE(text.contains(QStringLiteral("(964 points, 10 parameters)")));
}
