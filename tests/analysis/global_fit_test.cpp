#include "analysis/global_fit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace analysis;

namespace {

struct Truth {
    double ka = 2.0e5, kd = 1.5e-2; // KD = 75 nM
};

// One whole binding cycle written out from the rate equation's solution, independently of the
// code under test: baseline, injection from ts to te with a bulk step, dissociation after it.
struct Cycle {
    double conc = 50e-9, rmax = 0.0035, offset = 0, bulk = 0;
    double ts = 60, te = 240, end = 540, step = 1;
};
FitKinetics cycle(const Truth& truth, const Cycle& c, double sigma = 0, unsigned seed = 1) {
    std::mt19937 rng(seed);
    std::normal_distribution<double> noise(0.0, 1.0);
    FitKinetics k;
    k.concentration = c.conc;
    const double kobs = truth.ka * c.conc + truth.kd;
    const double req = truth.ka * c.conc * c.rmax / kobs;
    const double atEnd = req * (1 - std::exp(-kobs * (c.te - c.ts)));
    for (double t = 0; t <= c.end + 1e-9; t += c.step) {
        double y = c.offset;
        if (t >= c.ts && t < c.te)
            y += req * (1 - std::exp(-kobs * (t - c.ts))) + c.bulk;
        else if (t >= c.te)
            y += atEnd * std::exp(-truth.kd * (t - c.te));
        k.t.push_back(t);
        k.y.push_back(y + sigma * noise(rng));
    }
    k.injectionStart = c.ts;
    k.injectionEnd = c.te;
    return k;
}

std::vector<FitKinetics> series(const Truth& truth, const std::vector<double>& conc,
                                const std::vector<double>& rmax, double sigma = 0,
                                unsigned seed = 1, double bulk = 0) {
    std::vector<FitKinetics> out;
    for (std::size_t k = 0; k < conc.size(); ++k) {
        Cycle c;
        c.conc = conc[k];
        c.rmax = rmax[k % rmax.size()];
        c.offset = 0.0001 * static_cast<double>(k);
        c.bulk = bulk * static_cast<double>(k + 1);
        out.push_back(cycle(truth, c, sigma, seed + static_cast<unsigned>(k)));
    }
    return out;
}

const std::vector<double> kConc{25e-9, 50e-9, 100e-9, 200e-9};

bool noNegativeOrNonFinite(const GlobalFitResult& r) {
    if (!r.hasConstants())
        return true;
    for (double v : {r.ka, r.kd, r.KD, r.kaError, r.kdError, r.KDError})
        if (!std::isfinite(v) || v < 0)
            return false;
    return true;
}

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

// Noise-free whole cycles: the fit lands on the parameters that made them.
TEST(GlobalFit, RecoversExactParametersOfWholeCycles) {
    const Truth truth;
    for (const bool shared : {false, true})
        for (const double bulk : {0.0, 4e-4}) {
            SCOPED_TRACE(testing::Message() << "shared " << shared << ", bulk " << bulk);
            const std::vector<double> rmax =
                shared ? std::vector<double>{0.0035}
                       : std::vector<double>{0.0035, 0.003, 0.004, 0.0032};
            GlobalFitOptions options;
            options.sharedRmax = shared;
            const GlobalFitResult r = globalFit(series(truth, kConc, rmax, 0, 1, bulk), options);
            ASSERT_EQ(r.status, FitStatus::Ok) << r.reasons.join("; ").toStdString();
            EXPECT_NEAR(r.ka / truth.ka, 1.0, 1e-6);
            EXPECT_NEAR(r.kd / truth.kd, 1.0, 1e-6);
            EXPECT_NEAR(r.KD / (truth.kd / truth.ka), 1.0, 1e-6);
            // ln(ka), ln(kd), Rmax, then offset and bulk per curve.
            EXPECT_EQ(r.parameters, 2 + (shared ? 1 : 4) + 4 * 2);
            EXPECT_EQ(r.points, 4 * 541);
            ASSERT_EQ(r.curves.size(), 4u);
            for (std::size_t k = 0; k < 4; ++k) {
                const FitCurve& c = r.curves[k];
                EXPECT_NEAR(c.rmax / rmax[k % rmax.size()], 1.0, 1e-6);
                // Zeroed on the baseline first: the offset left is none.
                EXPECT_NEAR(c.offset, 0.0, 1e-9);
                EXPECT_NEAR(c.bulk, bulk * static_cast<double>(k + 1), 1e-9);
                EXPECT_EQ(c.injectionStart, 60);
                EXPECT_EQ(c.injectionEnd, 240);
                EXPECT_FALSE(c.detected);
                ASSERT_EQ(c.fitted.size(), c.t.size());
                for (std::size_t i = 0; i < c.t.size(); ++i)
                    EXPECT_NEAR(c.residual[i], c.y[i] - c.fitted[i], 1e-15);
            }
            EXPECT_LT(r.chiSquare, 1e-18);
        }
}

// Rate equation integrated numerically (Runge-Kutta, 0.01 s) instead of the closed form: the
// fit's closed form must describe the same curves.
TEST(GlobalFit, ClosedFormAgreesWithTheIntegratedRateEquation) {
    const Truth truth;
    const double rmax = 0.0035, ts = 60, te = 240;
    for (const double c : kConc) {
        double R = 0;
        const double h = 0.01;
        for (int i = 1; i <= 54000; ++i) {
            const double t = i * h; // the step ending at t
            const double C = (t - h >= ts && t <= te + 1e-9) ? c : 0.0;
            const auto f = [&](double r) { return truth.ka * C * (rmax - r) - truth.kd * r; };
            if (t - h < ts)
                continue;
            const double k1 = f(R), k2 = f(R + h / 2 * k1), k3 = f(R + h / 2 * k2),
                         k4 = f(R + h * k3);
            R += h / 6 * (k1 + 2 * k2 + 2 * k3 + k4);
            if (i % 6000 == 0) {
                EXPECT_NEAR(bindingResponse(truth.ka, truth.kd, rmax, c, ts, te, t), R, 1e-10) << t;
            }
        }
    }
}

// With the noise of a real instrument the errors are honest: the truth lies within three
// standard errors, and the reduced chi-square (against the baseline's noise) is near one.
TEST(GlobalFit, NoisyDataLandsWithinItsStandardErrors) {
    const Truth truth;
    const double sigma = 2e-5; // about 1 % of the largest response
    for (const unsigned seed : {1u, 20u, 300u}) {
        for (const bool shared : {false, true}) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << ", shared " << shared);
            GlobalFitOptions options;
            options.sharedRmax = shared;
            const GlobalFitResult r =
                globalFit(series(truth, kConc, {0.0035}, sigma, seed, 3e-4), options);
            ASSERT_EQ(r.status, FitStatus::Ok) << r.reasons.join("; ").toStdString();
            EXPECT_GT(r.kaError, 0);
            EXPECT_GT(r.kdError, 0);
            EXPECT_LT(std::abs(r.ka - truth.ka), 3 * r.kaError);
            EXPECT_LT(std::abs(r.kd - truth.kd), 3 * r.kdError);
            EXPECT_LT(std::abs(r.KD - truth.kd / truth.ka), 3 * r.KDError);
            EXPECT_NEAR(r.noise / sigma, 1.0, 0.25);
            EXPECT_NEAR(r.reducedChiSquare, 1.0, 0.5);
            EXPECT_NEAR(r.rms / sigma, 1.0, 0.1);
            EXPECT_GT(r.correlation, -1);
            EXPECT_LT(r.correlation, 1);
            EXPECT_TRUE(r.steady.ok) << r.steady.error.toStdString();
        }
    }
}

// Steady-state affinity against a closed form: responses exactly on Rmax C / (KD + C).
TEST(GlobalFit, SteadyStateAffinityOfExactPlateaus) {
    const std::vector<double> conc{10e-9, 30e-9, 100e-9, 300e-9, 1000e-9};
    std::vector<double> response;
    for (double c : conc)
        response.push_back(120.0 * c / (75e-9 + c));
    const SteadyStateResult s = steadyStateAffinity(conc, response);
    ASSERT_TRUE(s.ok) << s.error.toStdString();
    EXPECT_NEAR(s.KD / 75e-9, 1.0, 1e-6);
    EXPECT_NEAR(s.rmax / 120.0, 1.0, 1e-6);
    EXPECT_FALSE(steadyStateAffinity({1, 2}, {1, 2}).ok);
}

// Long injections at high concentrations reach their plateaus: the steady-state KD then agrees
// with the kinetic one.
TEST(GlobalFit, SteadyStateKDBesideTheKineticOne) {
    const Truth truth;
    std::vector<FitKinetics> data;
    for (const double c : {25e-9, 75e-9, 225e-9, 675e-9}) {
        Cycle cy;
        cy.conc = c;
        cy.te = 660; // seven minutes: kobs x 600 s >= 12
        cy.end = 900;
        data.push_back(cycle(truth, cy, 1e-5, 5));
    }
    const GlobalFitResult r = globalFit(data);
    ASSERT_EQ(r.status, FitStatus::Ok) << r.reasons.join("; ").toStdString();
    ASSERT_TRUE(r.steady.ok) << r.steady.error.toStdString();
    EXPECT_TRUE(r.steady.equilibrium);
    EXPECT_NEAR(r.steady.KD / (truth.kd / truth.ka), 1.0, 0.03);
    EXPECT_LT(std::abs(r.steady.KD - truth.kd / truth.ka), 3 * r.steady.KDError + 1e-9);
}

// What cannot be fitted fails with one reason, and nothing negative or non-finite is given.
TEST(GlobalFit, FailsWithAReason) {
    const Truth truth;
    struct Case {
        const char* name;
        std::vector<FitKinetics> data;
        const char* reason;
    };
    std::vector<Case> cases;
    cases.push_back({"one curve", series(truth, {50e-9}, {0.0035}), "one was given"});
    cases.push_back({"equal concentrations", series(truth, {50e-9, 50e-9, 50e-9}, {0.0035}),
                     "all curves have the same"});
    auto flat = series(truth, {50e-9, 100e-9}, {0.0035});
    for (auto& k : flat)
        std::fill(k.y.begin(), k.y.end(), 0.002);
    cases.push_back({"flat", flat, "no curve shows binding"});
    auto noise = series(truth, {50e-9, 100e-9, 200e-9}, {0.0035});
    {
        std::mt19937 rng(3);
        std::normal_distribution<double> n(0, 2e-5);
        for (auto& k : noise)
            for (double& v : k.y)
                v = n(rng);
    }
    cases.push_back({"all noise", noise, "no curve shows binding"});
    cases.push_back({"zero concentration", series(truth, {50e-9, 0.0}, {0.0035}),
                     "curve 2: the concentration must be above zero"});
    auto shortOne = series(truth, {50e-9, 100e-9}, {0.0035});
    shortOne[0].t.resize(3), shortOne[0].y.resize(3);
    cases.push_back({"three points", shortOne, "curve 1: fewer than four points"});
    auto notANumber = series(truth, {50e-9, 100e-9}, {0.0035});
    notANumber[1].y[7] = std::nan("");
    cases.push_back({"NaN value", notANumber, "curve 2: times must rise"});
    auto outside = series(truth, {50e-9, 100e-9}, {0.0035});
    outside[1].injectionStart = 600, outside[1].injectionEnd = 780;
    cases.push_back({"injection after the recording", outside,
                     "curve 2: the injection 600 .. 780 s holds fewer than three points"});
    auto reversed = series(truth, {50e-9, 100e-9}, {0.0035});
    reversed[0].injectionStart = 240, reversed[0].injectionEnd = 60;
    cases.push_back({"end before start", reversed, "curve 1: the injection end"});

    for (const Case& k : cases) {
        const GlobalFitResult r = globalFit(k.data);
        EXPECT_EQ(r.status, FitStatus::Failed) << k.name;
        ASSERT_EQ(r.reasons.size(), 1) << k.name;
        EXPECT_TRUE(r.reasons[0].contains(QString::fromLatin1(k.reason)))
            << k.name << ": " << r.reasons[0].toStdString();
        const QString report = globalFitReport(r);
        EXPECT_TRUE(report.endsWith("status: failed (" + r.reasons[0] + ")")) << k.name;
        EXPECT_FALSE(report.contains("ka =")) << k.name;
        EXPECT_TRUE(noNegativeOrNonFinite(r)) << k.name;
    }
}

// What can be fitted but should not be trusted is "unreliable", with its reasons.
TEST(GlobalFit, UnreliableWithReasons) {
    const Truth truth;
    const std::vector<double> rmax{0.0035};
    struct Case {
        const char* name;
        std::vector<FitKinetics> data;
        const char* reason;
    };
    std::vector<Case> cases;
    // A curve of noise among good ones is left out, and says so.
    auto oneNoise = series(truth, {25e-9, 50e-9, 100e-9, 200e-9}, rmax, 2e-5);
    {
        std::mt19937 rng(9);
        std::normal_distribution<double> n(0, 2e-5);
        for (double& v : oneNoise[2].y)
            v = n(rng);
    }
    cases.push_back({"a curve of noise", oneNoise, "curve 3 shows no binding above its noise"});
    // The injection given 60 s too late on every curve.
    auto late = series(truth, kConc, rmax, 2e-5);
    for (auto& k : late)
        k.injectionStart += 60, k.injectionEnd += 60;
    cases.push_back({"injection times given wrongly", late, "the residuals wander"});
    // No dissociation to speak of: kd far below what 300 s can show.
    Truth slow;
    slow.kd = 1e-6;
    cases.push_back(
        {"kd too slow", series(slow, kConc, rmax, 2e-5), "kd is below what 300 s of dissociation"});
    // Concentrations far below KD: Rmax is never approached.
    Truth weak;
    weak.ka = 2e3; // KD = 7.5 uM
    cases.push_back({"far from saturation", series(weak, kConc, {0.35}, 2e-5),
                     "far above the highest response"});

    for (const Case& k : cases) {
        const GlobalFitResult r = globalFit(k.data);
        EXPECT_EQ(r.status, FitStatus::Unreliable)
            << k.name << ": " << globalFitReport(r).toStdString();
        EXPECT_TRUE(r.reasons.join("; ").contains(QString::fromLatin1(k.reason)))
            << k.name << ": " << r.reasons.join("; ").toStdString();
        EXPECT_TRUE(noNegativeOrNonFinite(r)) << k.name;
        EXPECT_TRUE(globalFitReport(r).contains("status: unreliable (")) << k.name;
    }
}

// Without given injection times they are found from the data, with and without a bulk step,
// also past spikes of noise, and the fit is the same.
TEST(GlobalFit, FindsTheInjectionTimes) {
    const Truth truth;
    for (const double bulk : {0.0, 4e-4}) {
        SCOPED_TRACE(bulk);
        auto data = series(truth, kConc, {0.0035}, 2e-5, 4, bulk);
        for (auto& k : data) {
            k.injectionStart = k.injectionEnd = NotGiven;
            k.y[30] += 0.002;  // spikes in the baseline,
            k.y[150] -= 0.002; // the association
            k.y[400] += 0.003; // and the dissociation
        }
        const GlobalFitResult r = globalFit(data);
        for (const FitCurve& c : r.curves) {
            EXPECT_TRUE(c.detected);
            EXPECT_NEAR(c.injectionStart, 60, 2.0);
            EXPECT_NEAR(c.injectionEnd, 240, 2.0);
        }
        ASSERT_TRUE(r.hasConstants()) << r.reasons.join("; ").toStdString();
        EXPECT_NEAR(r.ka / truth.ka, 1.0, 0.05);
        EXPECT_NEAR(r.kd / truth.kd, 1.0, 0.05);
    }
}

// A recording that stops inside the injection has no dissociation: the end found is its last
// point and nothing is fitted as dissociation.
TEST(GlobalFit, AnAssociationOnlyRecordingIsFittedAsAssociation) {
    const Truth truth;
    auto data = series(truth, kConc, {0.0035}, 2e-5, 6);
    for (auto& k : data) {
        const std::size_t keep = 241; // 0 .. 240 s
        k.t.resize(keep), k.y.resize(keep);
        k.injectionStart = k.injectionEnd = NotGiven;
    }
    const GlobalFitResult r = globalFit(data);
    ASSERT_TRUE(r.hasConstants()) << r.reasons.join("; ").toStdString();
    for (const FitCurve& c : r.curves)
        EXPECT_EQ(c.injectionEnd, 241); // one step past the last point
    EXPECT_NEAR(r.ka / truth.ka, 1.0, 0.05);
    EXPECT_NEAR(r.kd / truth.kd, 1.0, 0.05);
}

// A stalled fit is a failure, not convergence: a Jacobian of the wrong sign sends every step
// uphill.
TEST(LevenbergMarquardt, AStalledStepIsAFailure) {
    const std::vector<double> x{0, 1, 2, 3, 4, 5};
    const auto f = [&](const std::vector<double>& p, std::vector<double>& r,
                       std::vector<double>& J) {
        for (int i = 0; i < 6; ++i) {
            r[i] = p[0] + p[1] * x[i] - (1 + 2 * x[i]) - 0.1 * (i % 2);
            J[i * 2] = -1;
            J[i * 2 + 1] = -x[i];
        }
        return true;
    };
    const LeastSquaresResult fit = levenbergMarquardt(f, {5, -3}, 6);
    EXPECT_FALSE(fit.converged);
    EXPECT_TRUE(fit.error.contains("stalled")) << fit.error.toStdString();
}

// Bounds hold: a parameter pushed against its bound stays on it and is reported there.
TEST(LevenbergMarquardt, BoundsHoldAndAreReported) {
    const std::vector<double> x{0, 1, 2, 3, 4, 5};
    const NormalFunction f = [&](const std::vector<double>& p, NormalEquations& e, bool) {
        e.chiSquare = 0;
        e.A.assign(4, 0.0);
        e.g.assign(2, 0.0);
        for (int i = 0; i < 6; ++i) {
            const double r = p[0] + p[1] * x[i] - (1 - 2 * x[i]);
            e.chiSquare += r * r;
            const double j[2] = {1, x[i]};
            for (int a = 0; a < 2; ++a) {
                e.g[a] += j[a] * r;
                for (int b = 0; b < 2; ++b)
                    e.A[a * 2 + b] += j[a] * j[b];
            }
        }
        return true;
    };
    LeastSquaresOptions options;
    options.lower = {-10, 0}; // the slope may not turn negative
    options.upper = {10, 10};
    const LeastSquaresResult fit = leastSquares(f, {0, 1}, 6, options);
    ASSERT_TRUE(fit.converged) << fit.error.toStdString();
    EXPECT_EQ(fit.p[1], 0.0);
    EXPECT_TRUE(fit.atBound[1]);
    EXPECT_FALSE(fit.atBound[0]);
    EXPECT_NEAR(fit.p[0], 1 - 2 * 2.5, 1e-9); // the mean of the data
}

TEST(GlobalFit, ReportNamesTheConstantsTheirErrorsAndTheStatus) {
    const GlobalFitResult r = globalFit(series(Truth{}, kConc, {0.0035}, 2e-5));
    ASSERT_EQ(r.status, FitStatus::Ok);
    const QString text = globalFitReport(r, "nM", 1e-9);
    const auto g = [](double v) { return QString::number(v, 'g', 4); };
    EXPECT_TRUE(
        text.contains(QStringLiteral("  ka = %1 +- %2 1/(M s)").arg(g(r.ka), g(r.kaError))));
    EXPECT_TRUE(text.contains(QStringLiteral("  kd = %1 +- %2 1/s").arg(g(r.kd), g(r.kdError))));
    EXPECT_TRUE(text.contains(
        QStringLiteral("  KD = %1 +- %2 M (%3 nM)").arg(g(r.KD), g(r.KDError), g(r.KD * 1e9))));
    EXPECT_TRUE(text.contains("  curve 1, 25 nM: injection 60 .. 240 s, Rmax "));
    EXPECT_TRUE(text.contains("correlation of ka and kd = "));
    EXPECT_TRUE(text.contains("KD (steady state) = "));
    EXPECT_TRUE(text.contains("reduced chi-square = "));
    EXPECT_TRUE(text.contains("(2164 points, 14 parameters)"));
    EXPECT_TRUE(text.endsWith("  status: ok"));
}
