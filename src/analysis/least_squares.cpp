/*
 * Solves small symmetric positive-definite systems by Cholesky factorization and runs a bounded
 * Levenberg-Marquardt fit on normal equations that a callback supplies: the matrix A, the vector g
 * and chi-square. leastSquares clamps the start values into their bounds, then repeats damped
 * steps over the parameters not pinned on a bound, keeping a step only when chi-square does not
 * rise. After convergence it inverts A and scales it by the residual variance to give the
 * covariance. levenbergMarquardt turns a residual-and-Jacobian callback into such normal equations
 * and hands it to leastSquares.
 */
#include "analysis/least_squares.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace analysis {

// --- Linear algebra on small dense matrices ------------------------------------------------

namespace {

// Cholesky factor L (lower, row-major) of A; false when a pivot is not clearly positive.
bool cholesky(std::vector<double>& A, int m) {
    // The pivot test is relative to the largest diagonal entry, so it does not depend on the
    // overall size of the matrix; an all-zero diagonal fails at once.
    double largest = 0;
    for (int i = 0; i < m; ++i)
        largest = std::max(largest, std::abs(A[i * m + i]));
    if (!(largest > 0) || !std::isfinite(largest))
        return false;
    // For example, a largest diagonal of 1e6 gives tiny = 1e-9, and any pivot at or below that
    // counts as singular.
    const double tiny = largest * 1e-15;
    for (int j = 0; j < m; ++j) {
        double d = A[j * m + j];
        for (int k = 0; k < j; ++k)
            d -= A[j * m + k] * A[j * m + k];
        // Written as !(d > tiny), so a NaN pivot also fails.
        if (!(d > tiny))
            return false;
        const double root = std::sqrt(d);
        A[j * m + j] = root;
        // L overwrites the lower triangle in place; the upper triangle is left as it was and is
        // never read by choleskySolve.
        for (int i = j + 1; i < m; ++i) {
            double s = A[i * m + j];
            for (int k = 0; k < j; ++k)
                s -= A[i * m + k] * A[j * m + k];
            A[i * m + j] = s / root;
        }
    }
    return true;
}

// Forward substitution solves L y = x, then back substitution solves Lᵀ x = y, both in place; Lᵀ
// is read from the lower triangle as L[k * m + i].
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

bool allFinite(const std::vector<double>& v) {
    return std::all_of(v.begin(), v.end(), [](double x) { return std::isfinite(x); });
}

} // namespace

// A is taken by value because the factorization overwrites it; x is left untouched when the size
// check or the factorization fails.
bool solveSymmetric(std::vector<double> A, std::vector<double>& x, const std::vector<double>& b) {
    const int m = static_cast<int>(b.size());
    if (static_cast<int>(A.size()) != m * m || !cholesky(A, m))
        return false;
    x = b;
    choleskySolve(A, m, x);
    return allFinite(x);
}

// A must hold m * m entries. With S = D A D and D = diag(scale), the inverse is D S⁻¹ D, which the
// loop below restores entry by entry. For example, diagonals of 1e8 and 1e-4 both scale to 1.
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
    // Solving against each unit vector in turn gives one column of S⁻¹.
    for (int c = 0; c < m; ++c) {
        std::fill(column.begin(), column.end(), 0.0);
        column[c] = 1.0;
        choleskySolve(S, m, column);
        for (int r = 0; r < m; ++r)
            inverse[r * m + c] = column[r] * scale[r] * scale[c];
    }
    return allFinite(inverse);
}

// --- Levenberg-Marquardt ------------------------------------------------------------------

namespace {

// Holds references to the callback and the options, so it must not outlive them. Empty bound or
// scale vectors mean unbounded and a scale of 1.
struct Problem {
    const NormalFunction& f;
    const LeastSquaresOptions& o;
    int m;

    double lower(int i) const { return o.lower.empty() ? -HUGE_VAL : o.lower[i]; }
    double upper(int i) const { return o.upper.empty() ? HUGE_VAL : o.upper[i]; }
    double scale(int i) const { return o.scale.empty() ? 1.0 : o.scale[i]; }

    // A parameter on its bound whose gradient pushes it outwards takes no part in the step.
    std::vector<bool> pinned(const std::vector<double>& p, const std::vector<double>& g) const {
        std::vector<bool> out(m, false);
        for (int i = 0; i < m; ++i)
            out[i] = (p[i] <= lower(i) && g[i] > 0) || (p[i] >= upper(i) && g[i] < 0);
        return out;
    }

    // MINPACK's test: the largest cosine between the residual vector and a free column of J.
    double gradientNorm(const NormalEquations& e, const std::vector<bool>& pin) const {
        // A zero or NaN chi-square reports a vanished gradient, which ends the fit as converged.
        if (!(e.chiSquare > 0))
            return 0;
        double worst = 0;
        for (int i = 0; i < m; ++i) {
            const double d = e.A[i * m + i];
            if (pin[i] || !(d > 0))
                continue;
            // When g = Jᵀr and chiSquare = |r|², this is |J_iᵀ r| / (|J_i| |r|).
            worst = std::max(worst, std::abs(e.g[i]) / std::sqrt(d * e.chiSquare));
        }
        return worst;
    }

    // The damped step over the free parameters; false when the system cannot be solved.
    bool step(const NormalEquations& e, const std::vector<bool>& pin, double lambda,
              std::vector<double>& delta) const {
        std::vector<int> free;
        for (int i = 0; i < m; ++i)
            if (!pin[i])
                free.push_back(i);
        const int k = static_cast<int>(free.size());
        delta.assign(m, 0.0);
        // With every parameter pinned there is no step; the caller then keeps raising lambda until
        // it gives up.
        if (k == 0)
            return false;
        std::vector<double> A(static_cast<std::size_t>(k) * k), b(k), x;
        for (int a = 0; a < k; ++a) {
            for (int c = 0; c < k; ++c)
                A[a * k + c] = e.A[free[a] * m + free[c]];
            const double d = e.A[free[a] * m + free[a]];
            // Damping is proportional to each diagonal entry, so it does not depend on the units
            // of the parameters; a zero diagonal gets a tiny floor instead.
            A[a * k + a] += lambda * (d > 0 ? d : 1e-300);
            b[a] = -e.g[free[a]];
        }
        if (!solveSymmetric(A, x, b))
            return false;
        for (int a = 0; a < k; ++a)
            delta[free[a]] = x[a];
        return true;
    }
};

} // namespace

LeastSquaresResult leastSquares(const NormalFunction& f, std::vector<double> p, int n,
                                const LeastSquaresOptions& options) {
    LeastSquaresResult result;
    const int m = static_cast<int>(p.size());
    const Problem problem{f, options, m};
    // n > m keeps the variance divisor n - m positive.
    if (n <= m) {
        result.error = QStringLiteral("more parameters than data points");
        return result;
    }
    for (int i = 0; i < m; ++i)
        p[i] = std::clamp(p[i], problem.lower(i), problem.upper(i));
    NormalEquations e;
    if (!f(p, e, true) || !std::isfinite(e.chiSquare)) {
        result.error = QStringLiteral("the model cannot be evaluated at the start values");
        return result;
    }
    const double startChiSquare = e.chiSquare;
    // A small lambda makes the first steps close to Gauss-Newton steps.
    double lambda = 1e-3;
    int quiet = 0;
    bool converged = false;
    bool stalled = false;
    int iteration = 0;
    NormalEquations trialE;
    std::vector<double> delta, trial(m);
    for (; iteration < options.maxIterations && !converged && !stalled; ++iteration) {
        const std::vector<bool> pin = problem.pinned(p, e.g);
        const double gnorm = problem.gradientNorm(e, pin);
        if (gnorm <= options.gtol) {
            converged = true;
            break;
        }
        bool accepted = false;
        while (!accepted) {
            if (problem.step(e, pin, lambda, delta)) {
                for (int i = 0; i < m; ++i)
                    trial[i] = std::clamp(p[i] + delta[i], problem.lower(i), problem.upper(i));
                if (f(trial, trialE, true) && std::isfinite(trialE.chiSquare) &&
                    trialE.chiSquare <= e.chiSquare) {
                    const double drop =
                        (e.chiSquare - trialE.chiSquare) / std::max(e.chiSquare, 1e-300);
                    double change = 0;
                    for (int i = 0; i < m; ++i)
                        change = std::max(change, std::abs(trial[i] - p[i]) /
                                                      (std::abs(p[i]) + problem.scale(i)));
                    // quiet counts consecutive accepted steps where both the chi-square drop and
                    // the parameter change are small; any larger step resets it to 0.
                    quiet = drop <= options.ftol && change <= options.xtol ? quiet + 1 : 0;
                    p = trial;
                    std::swap(e, trialE);
                    // After a success the damping falls tenfold, towards Gauss-Newton, but never
                    // below 1e-12.
                    lambda = std::max(lambda / 10, 1e-12);
                    accepted = true;
                    if (quiet >= options.quietIterations || e.chiSquare == 0)
                        converged = true;
                    continue;
                }
            }
            // A rejected or unsolvable step raises the damping tenfold. Starting from 1e-3, the
            // sixteenth consecutive rejection takes lambda past 1e12.
            lambda *= 10;
            if (lambda > 1e12) {
                // No step lowers chi-square however short: a minimum as far as doubles can
                // tell only when the gradient has (nearly) vanished there, or when the
                // residuals are down to rounding (data the model describes exactly).
                if (gnorm <= 1e-6 || e.chiSquare <= 1e-24 * startChiSquare ||
                    e.chiSquare <= options.negligibleChiSquare)
                    converged = true;
                else
                    stalled = true;
                break;
            }
        }
    }
    result.iterations = iteration;
    result.p = p;
    result.chiSquare = e.chiSquare;
    result.atBound.assign(m, false);
    for (int i = 0; i < m; ++i)
        result.atBound[i] = p[i] <= problem.lower(i) || p[i] >= problem.upper(i);
    if (stalled) {
        result.error = QStringLiteral("the fit stalled: no step lowers chi-square, yet the "
                                      "gradient has not vanished");
        return result;
    }
    if (!converged) {
        result.error =
            QStringLiteral("no convergence after %1 iterations").arg(options.maxIterations);
        return result;
    }
    std::vector<double> inverse;
    // The covariance comes from the A evaluated at the final parameters.
    if (!invertSymmetric(e.A, inverse, m)) {
        result.error = QStringLiteral("the parameters cannot be told apart by the data");
        return result;
    }
    // For example, chi-square 2.0 with n = 102 and m = 2 gives a variance of 0.02, which
    // multiplies every entry of the inverse.
    const double variance = e.chiSquare / (n - m);
    for (double& c : inverse)
        c *= variance;
    result.covariance = inverse;
    result.converged = true;
    return result;
}

LeastSquaresResult levenbergMarquardt(const ResidualFunction& f, std::vector<double> p0, int n,
                                      int maxIterations) {
    const int m = static_cast<int>(p0.size());
    // r and the row-major n × m Jacobian are allocated once and reused on every evaluation; the
    // lambda captures them by reference.
    std::vector<double> r(n), J(static_cast<std::size_t>(n) * m);
    // The third argument is ignored here: A and g are always computed.
    const NormalFunction normal = [&](const std::vector<double>& p, NormalEquations& e, bool) {
        if (!f(p, r, J))
            return false;
        e.chiSquare = std::inner_product(r.begin(), r.end(), r.begin(), 0.0);
        e.A.assign(static_cast<std::size_t>(m) * m, 0.0);
        e.g.assign(m, 0.0);
        for (int row = 0; row < n; ++row) {
            const double* j = &J[static_cast<std::size_t>(row) * m];
            for (int a = 0; a < m; ++a) {
                e.g[a] += j[a] * r[row];
                // Only the lower triangle is accumulated, and the loop below mirrors it into the
                // upper one.
                for (int b = 0; b <= a; ++b)
                    e.A[a * m + b] += j[a] * j[b];
            }
        }
        for (int a = 0; a < m; ++a)
            for (int b = a + 1; b < m; ++b)
                e.A[a * m + b] = e.A[b * m + a];
        return true;
    };
    LeastSquaresOptions options;
    options.maxIterations = maxIterations;
    return leastSquares(normal, std::move(p0), n, options);
}

} // namespace analysis
