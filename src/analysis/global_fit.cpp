#include "analysis/global_fit.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <optional>

namespace analysis {

// --- Linear algebra on small dense matrices ------------------------------------------------

namespace {

// Cholesky factor L (lower, row-major) of A; false when a pivot is not clearly positive.
bool cholesky(std::vector<double>& A, int m) {
    double largest = 0;
    for (int i = 0; i < m; ++i)
        largest = std::max(largest, std::abs(A[i * m + i]));
    if (!(largest > 0) || !std::isfinite(largest))
        return false;
    const double tiny = largest * 1e-15;
    for (int j = 0; j < m; ++j) {
        double d = A[j * m + j];
        for (int k = 0; k < j; ++k)
            d -= A[j * m + k] * A[j * m + k];
        if (!(d > tiny))
            return false;
        const double root = std::sqrt(d);
        A[j * m + j] = root;
        for (int i = j + 1; i < m; ++i) {
            double s = A[i * m + j];
            for (int k = 0; k < j; ++k)
                s -= A[i * m + k] * A[j * m + k];
            A[i * m + j] = s / root;
        }
    }
    return true;
}

void choleskySolve(const std::vector<double>& L, int m, std::vector<double>& x) {
    for (int i = 0; i < m; ++i) {
        double s = x[i];
        for (int k = 0; k < i; ++k)
            s -= L[i * m + k] * x[k];
        x[i] = s / L[i * m + i];
    }
    for (int i = m - 1; i >= 0; --i) {
        double s = x[i];
        for (int k = i + 1; k < m; ++k)
            s -= L[k * m + i] * x[k];
        x[i] = s / L[i * m + i];
    }
}

// J^T J and J^T r.
void normalEquations(const std::vector<double>& J, const std::vector<double>& r, int n, int m,
                     std::vector<double>& A, std::vector<double>& g) {
    A.assign(static_cast<std::size_t>(m) * m, 0.0);
    g.assign(m, 0.0);
    for (int row = 0; row < n; ++row) {
        const double* j = &J[static_cast<std::size_t>(row) * m];
        for (int a = 0; a < m; ++a) {
            g[a] += j[a] * r[row];
            for (int b = 0; b <= a; ++b)
                A[a * m + b] += j[a] * j[b];
        }
    }
    for (int a = 0; a < m; ++a)
        for (int b = a + 1; b < m; ++b)
            A[a * m + b] = A[b * m + a];
}

double sumOfSquares(const std::vector<double>& r) {
    return std::inner_product(r.begin(), r.end(), r.begin(), 0.0);
}

} // namespace

bool solveSymmetric(std::vector<double> A, std::vector<double>& x, const std::vector<double>& b) {
    const int m = static_cast<int>(b.size());
    if (static_cast<int>(A.size()) != m * m || !cholesky(A, m))
        return false;
    x = b;
    choleskySolve(A, m, x);
    return std::all_of(x.begin(), x.end(), [](double v) { return std::isfinite(v); });
}

bool invertSymmetric(const std::vector<double>& A, std::vector<double>& inverse, int m) {
    // Scaled to unit diagonal first, so that parameters of very different size do not look
    // singular to the pivot test.
    std::vector<double> scale(m);
    for (int i = 0; i < m; ++i) {
        if (!(A[i * m + i] > 0))
            return false;
        scale[i] = 1.0 / std::sqrt(A[i * m + i]);
    }
    std::vector<double> S(A.size());
    for (int i = 0; i < m; ++i)
        for (int j = 0; j < m; ++j)
            S[i * m + j] = A[i * m + j] * scale[i] * scale[j];
    if (!cholesky(S, m))
        return false;
    inverse.assign(A.size(), 0.0);
    std::vector<double> column(m);
    for (int c = 0; c < m; ++c) {
        std::fill(column.begin(), column.end(), 0.0);
        column[c] = 1.0;
        choleskySolve(S, m, column);
        for (int r = 0; r < m; ++r)
            inverse[r * m + c] = column[r] * scale[r] * scale[c];
    }
    return std::all_of(inverse.begin(), inverse.end(), [](double v) { return std::isfinite(v); });
}

// --- Levenberg-Marquardt ------------------------------------------------------------------

LeastSquaresResult levenbergMarquardt(const ResidualFunction& f, std::vector<double> p, int n,
                                      int maxIterations) {
    LeastSquaresResult result;
    const int m = static_cast<int>(p.size());
    if (n <= m) {
        result.error = QStringLiteral("more parameters than data points");
        return result;
    }
    std::vector<double> r(n), J(static_cast<std::size_t>(n) * m);
    if (!f(p, r, J)) {
        result.error = QStringLiteral("the model cannot be evaluated at the start values");
        return result;
    }
    double chi2 = sumOfSquares(r);
    double lambda = 1e-3;
    std::vector<double> A, g, step, trialR(n), trialJ(J.size());
    bool done = false;
    int iteration = 0;
    for (; iteration < maxIterations && !done; ++iteration) {
        normalEquations(J, r, n, m, A, g);
        bool accepted = false;
        while (!accepted) {
            std::vector<double> damped = A;
            for (int i = 0; i < m; ++i)
                damped[i * m + i] += lambda * std::max(A[i * m + i], 1e-300);
            std::vector<double> minusG(m);
            for (int i = 0; i < m; ++i)
                minusG[i] = -g[i];
            if (solveSymmetric(damped, step, minusG)) {
                std::vector<double> trial(m);
                for (int i = 0; i < m; ++i)
                    trial[i] = p[i] + step[i];
                if (f(trial, trialR, trialJ)) {
                    const double trialChi2 = sumOfSquares(trialR);
                    if (std::isfinite(trialChi2) && trialChi2 <= chi2) {
                        const double gain = chi2 - trialChi2;
                        bool smallStep = true;
                        for (int i = 0; i < m; ++i)
                            if (std::abs(step[i]) > 1e-12 * (std::abs(trial[i]) + 1e-300))
                                smallStep = false;
                        p = trial;
                        r.swap(trialR);
                        J.swap(trialJ);
                        chi2 = trialChi2;
                        lambda = std::max(lambda / 10, 1e-12);
                        accepted = true;
                        if (smallStep || gain <= 1e-15 * chi2)
                            done = true;
                        continue;
                    }
                }
            }
            lambda *= 10;
            // No step downhill however short: this is the minimum as far as doubles can tell.
            if (lambda > 1e16) {
                done = true;
                break;
            }
        }
    }
    result.iterations = iteration;
    result.p = p;
    result.chiSquare = chi2;
    if (!done) {
        result.error = QStringLiteral("no convergence after %1 iterations").arg(maxIterations);
        return result;
    }
    normalEquations(J, r, n, m, A, g);
    std::vector<double> inverse;
    if (!invertSymmetric(A, inverse, m)) {
        result.error = QStringLiteral("the parameters cannot be told apart by the data");
        return result;
    }
    const double variance = chi2 / (n - m);
    for (double& c : inverse)
        c *= variance;
    result.covariance = inverse;
    result.converged = true;
    return result;
}

// --- The binding model --------------------------------------------------------------------

double bindingResponse(double ka, double kd, double rmax, double c, double r0, double t0,
                       double t) {
    const double kobs = ka * c + kd;
    const double req = ka * c * rmax / kobs;
    return req + (r0 - req) * std::exp(-kobs * (t - t0));
}

namespace {

struct Exponential {
    double plateau = 0, start = 0, rate = 0;
};

// y = P + (y0 - P) exp(-k (t - t0)) fitted to one kinetics: the start values of the global fit.
std::optional<Exponential> fitExponential(const FitKinetics& k) {
    const int n = static_cast<int>(k.t.size());
    const double t0 = k.t.front();
    const double duration = k.t.back() - t0;
    Exponential guess{k.y.back(), k.y.front(), 3.0 / duration};
    const double half = 0.5 * std::abs(guess.start - guess.plateau);
    for (int i = 0; i < n; ++i)
        if (std::abs(k.y[i] - guess.plateau) <= half && k.t[i] > t0) {
            guess.rate = std::log(2.0) / (k.t[i] - t0);
            break;
        }
    const auto f = [&](const std::vector<double>& p, std::vector<double>& r,
                       std::vector<double>& J) {
        if (!(p[2] > 0))
            return false;
        for (int i = 0; i < n; ++i) {
            const double e = std::exp(-p[2] * (k.t[i] - t0));
            r[i] = p[0] + (p[1] - p[0]) * e - k.y[i];
            J[i * 3 + 0] = 1 - e;
            J[i * 3 + 1] = e;
            J[i * 3 + 2] = -(p[1] - p[0]) * (k.t[i] - t0) * e;
        }
        return true;
    };
    const LeastSquaresResult fit =
        levenbergMarquardt(f, {guess.plateau, guess.start, guess.rate}, n, 100);
    if (!fit.p.empty() && fit.p[2] > 0 && std::isfinite(fit.p[0]) && std::isfinite(fit.p[1]))
        return Exponential{fit.p[0], fit.p[1], fit.p[2]};
    return guess;
}

GlobalFitResult failure(const QString& error) {
    GlobalFitResult r;
    r.error = error;
    return r;
}

} // namespace

GlobalFitResult globalFit(const std::vector<FitKinetics>& kinetics, bool sharedRmax) {
    const int count = static_cast<int>(kinetics.size());
    if (count < 2)
        return failure(QStringLiteral("the global fit needs at least two kinetics"));
    double cMax = 0;
    int points = 0;
    for (int k = 0; k < count; ++k) {
        const FitKinetics& kin = kinetics[k];
        const QString which = QStringLiteral("kinetics #%1").arg(k + 1);
        if (!(kin.concentration > 0) || !std::isfinite(kin.concentration))
            return failure(which + QStringLiteral(": the concentration must be above zero"));
        if (kin.t.size() != kin.y.size() || kin.t.size() < 4)
            return failure(which + QStringLiteral(": fewer than four points to fit"));
        for (std::size_t i = 0; i < kin.t.size(); ++i)
            if (!std::isfinite(kin.t[i]) || !std::isfinite(kin.y[i]) ||
                (i > 0 && !(kin.t[i] > kin.t[i - 1])))
                return failure(which + QStringLiteral(": times must rise and values be numbers"));
        const auto [low, high] = std::minmax_element(kin.y.begin(), kin.y.end());
        if (!(*high - *low > 1e-12 * std::max(std::abs(*high), std::abs(*low))))
            return failure(which + QStringLiteral(": the response does not change"));
        cMax = std::max(cMax, kin.concentration);
        points += static_cast<int>(kin.t.size());
    }
    const bool distinct = std::any_of(kinetics.begin(), kinetics.end(), [&](const FitKinetics& k) {
        return k.concentration != kinetics.front().concentration;
    });
    if (!distinct)
        return failure(QStringLiteral("the global fit needs two different concentrations"));

    // Start values: one exponential per kinetics, then its rate against concentration.
    std::vector<Exponential> single(count);
    for (int k = 0; k < count; ++k)
        single[k] = *fitExponential(kinetics[k]);
    double sc = 0, sk = 0, scc = 0, sck = 0;
    for (int k = 0; k < count; ++k) {
        const double c = kinetics[k].concentration / cMax;
        sc += c, sk += single[k].rate, scc += c * c, sck += c * single[k].rate;
    }
    const double denominator = count * scc - sc * sc;
    double kaN = denominator != 0 ? (count * sck - sc * sk) / denominator : 0;
    double kd = (sk - kaN * sc) / count;
    const double minRate = std::min_element(single.begin(), single.end(), [](auto& a, auto& b) {
                               return a.rate < b.rate;
                           })->rate;
    if (!(kaN > 0))
        kaN = sk / std::max(sc, 1e-300);
    if (!(kd > 0))
        kd = 0.1 * minRate;

    // Parameters: ka x Cmax, kd, Rmax (one or one per kinetics), R0 per kinetics.
    const int rmaxCount = sharedRmax ? 1 : count;
    const int m = 2 + rmaxCount + count;
    std::vector<double> p(m);
    p[0] = kaN;
    p[1] = kd;
    double rmaxSum = 0;
    for (int k = 0; k < count; ++k) {
        const double c = kinetics[k].concentration / cMax;
        const double rmax = single[k].plateau * (kaN * c + kd) / (kaN * c);
        rmaxSum += rmax;
        if (!sharedRmax)
            p[2 + k] = rmax;
        p[2 + rmaxCount + k] = single[k].start;
    }
    if (sharedRmax)
        p[2] = rmaxSum / count;

    const auto model = [&](const std::vector<double>& q, std::vector<double>& r,
                           std::vector<double>& J) {
        std::fill(J.begin(), J.end(), 0.0);
        int row = 0;
        for (int k = 0; k < count; ++k) {
            const FitKinetics& kin = kinetics[k];
            const double c = kin.concentration / cMax;
            const int rmaxIndex = sharedRmax ? 2 : 2 + k;
            const int r0Index = 2 + rmaxCount + k;
            const double ka = q[0], kdiss = q[1], rmax = q[rmaxIndex], r0 = q[r0Index];
            const double kobs = ka * c + kdiss;
            if (!(kobs > 0) || !std::isfinite(kobs))
                return false;
            const double req = ka * c * rmax / kobs;
            const double dReqDka = c * rmax * kdiss / (kobs * kobs);
            const double dReqDkd = -ka * c * rmax / (kobs * kobs);
            const double dReqDrmax = ka * c / kobs;
            const double t0 = kin.t.front();
            for (std::size_t i = 0; i < kin.t.size(); ++i, ++row) {
                const double tau = kin.t[i] - t0;
                const double e = std::exp(-kobs * tau);
                r[row] = req + (r0 - req) * e - kin.y[i];
                double* j = &J[static_cast<std::size_t>(row) * m];
                j[0] = dReqDka * (1 - e) - (r0 - req) * c * tau * e;
                j[1] = dReqDkd * (1 - e) - (r0 - req) * tau * e;
                j[rmaxIndex] = dReqDrmax * (1 - e);
                j[r0Index] = e;
            }
        }
        return true;
    };

    const LeastSquaresResult fit = levenbergMarquardt(model, p, points, 500);
    if (!fit.converged)
        return failure(QStringLiteral("the global fit failed: ") + fit.error);
    const auto variance = [&](int a, int b) { return fit.covariance[a * m + b]; };

    GlobalFitResult result;
    result.sharedRmax = sharedRmax;
    result.points = points;
    result.parameters = m;
    result.iterations = fit.iterations;
    result.ka = fit.p[0] / cMax;
    result.kd = fit.p[1];
    result.kaError = std::sqrt(variance(0, 0)) / cMax;
    result.kdError = std::sqrt(variance(1, 1));
    if (!(result.ka > 0))
        return failure(QStringLiteral("the global fit found no association (ka <= 0)"));
    result.KD = result.kd / result.ka;
    // Delta method in the fitted parameters (ka x Cmax, kd): KD = Cmax kd / kaN.
    const double kaN_ = fit.p[0];
    const double relative = variance(1, 1) / (result.kd * result.kd) +
                            variance(0, 0) / (kaN_ * kaN_) -
                            2 * variance(0, 1) / (kaN_ * result.kd);
    result.KDError = std::abs(result.KD) * std::sqrt(std::max(relative, 0.0));
    result.chiSquare = fit.chiSquare;
    result.reducedChiSquare = fit.chiSquare / (points - m);

    for (int k = 0; k < count; ++k) {
        const FitKinetics& kin = kinetics[k];
        const int rmaxIndex = sharedRmax ? 2 : 2 + k;
        const int r0Index = 2 + rmaxCount + k;
        FitCurve curve;
        curve.concentration = kin.concentration;
        curve.t = kin.t;
        curve.y = kin.y;
        curve.rmax = fit.p[rmaxIndex];
        curve.rmaxError = std::sqrt(variance(rmaxIndex, rmaxIndex));
        curve.r0 = fit.p[r0Index];
        curve.r0Error = std::sqrt(variance(r0Index, r0Index));
        for (std::size_t i = 0; i < kin.t.size(); ++i) {
            const double value =
                bindingResponse(result.ka, result.kd, curve.rmax, kin.concentration, curve.r0,
                                kin.t.front(), kin.t[i]);
            curve.fitted.push_back(value);
            curve.residual.push_back(kin.y[i] - value);
        }
        result.curves.push_back(std::move(curve));
    }
    const double all[] = {
        result.ka,      result.kd,      result.KD,        result.kaError,
        result.kdError, result.KDError, result.chiSquare, result.reducedChiSquare};
    if (!std::all_of(std::begin(all), std::end(all), [](double v) { return std::isfinite(v); }))
        return failure(QStringLiteral("the global fit gave no finite result"));
    result.ok = true;
    return result;
}

QString globalFitReport(const GlobalFitResult& r, const QString& concentrationUnit) {
    if (!r.ok)
        return QStringLiteral("Global fit: ") + r.error;
    const auto number = [](double v) { return QString::number(v, 'g', 5); };
    const QString c = concentrationUnit.isEmpty() ? QStringLiteral("conc.") : concentrationUnit;
    QString text =
        QStringLiteral("Global fit, 1:1 binding, shared ka and kd, Rmax %1:\n")
            .arg(r.sharedRmax ? QStringLiteral("shared") : QStringLiteral("per kinetics"));
    text += QStringLiteral("  ka = %1 +- %2 1/(%3 s)\n").arg(number(r.ka), number(r.kaError), c);
    text += QStringLiteral("  kd = %1 +- %2 1/s\n").arg(number(r.kd), number(r.kdError));
    text += QStringLiteral("  KD = %1 +- %2 %3\n").arg(number(r.KD), number(r.KDError), c);
    text += QStringLiteral("  chi-square = %1, reduced chi-square = %2 (%3 points, %4 parameters)")
                .arg(number(r.chiSquare), number(r.reducedChiSquare))
                .arg(r.points)
                .arg(r.parameters);
    return text;
}

} // namespace analysis
