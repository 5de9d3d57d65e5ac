#pragma once

#include <QString>

#include <functional>
#include <vector>

// Non-linear least squares by Levenberg-Marquardt on small parameter sets and many points.
// The model hands over J^T J and J^T r directly, so that a fit of 160 000 points never holds
// the whole Jacobian.
namespace analysis {

// Residuals r (size n) and their Jacobian (row-major, n x m) at parameters p; false when the
// model cannot be evaluated there (the step is then refused).
using ResidualFunction = std::function<bool(const std::vector<double>& p, std::vector<double>& r,
                                            std::vector<double>& J)>;

// What one evaluation of the model gives: chi-square (the sum of squared residuals), J^T J
// (m x m, row-major) and J^T r.
struct NormalEquations {
    double chiSquare = 0;
    std::vector<double> A, g;
};
// False when the model cannot be evaluated at p. `derivatives` false: only chiSquare is needed.
using NormalFunction =
    std::function<bool(const std::vector<double>& p, NormalEquations& out, bool derivatives)>;

struct LeastSquaresOptions {
    int maxIterations = 200;
    // Box bounds (empty: none). A parameter that reaches a bound stays there while the
    // gradient pushes it outwards.
    std::vector<double> lower, upper;
    // Typical size of each parameter (empty: 1 each): parameter changes are measured relative
    // to |p| + scale.
    std::vector<double> scale;
    double ftol = 1e-10; // relative decrease of chi-square that counts as none
    double xtol = 1e-8;  // relative parameter change that counts as none
    double gtol = 1e-10; // largest cosine between the residuals and a Jacobian column at a minimum
    int quietIterations = 3; // successive accepted steps without change that end the fit
    // Chi-square at or below which the residuals are rounding alone (data the model describes
    // exactly); 0: none.
    double negligibleChiSquare = 0;
};

struct LeastSquaresResult {
    bool converged = false;
    QString error;
    std::vector<double> p;
    double chiSquare = 0;           // sum of squared residuals
    std::vector<double> covariance; // (J^T J)^-1 scaled by chiSquare / (n - m), m x m
    std::vector<bool> atBound;      // per parameter: ended on its bound
    int iterations = 0;
};

// Minimises chi-square from p0. Converged means: the gradient vanishes (every Jacobian column
// is orthogonal to the residuals within gtol), or several successive accepted steps changed
// neither chi-square nor the parameters. A step that cannot lower chi-square however strongly
// it is damped, away from a minimum, is a failure ("stalled"), as is reaching maxIterations.
LeastSquaresResult leastSquares(const NormalFunction& f, std::vector<double> p0, int residualCount,
                                const LeastSquaresOptions& options = {});

// The same for a model that gives its residuals and Jacobian (small problems, tests).
LeastSquaresResult levenbergMarquardt(const ResidualFunction& f, std::vector<double> p0,
                                      int residualCount, int maxIterations = 200);

// Solves the symmetric positive definite system A x = b (A: m x m, row-major) by Cholesky;
// false when A is not positive definite.
bool solveSymmetric(std::vector<double> A, std::vector<double>& x, const std::vector<double>& b);
// Inverse of a symmetric positive definite matrix; false when it is singular.
bool invertSymmetric(const std::vector<double>& A, std::vector<double>& inverse, int m);

} // namespace analysis
