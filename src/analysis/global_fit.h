#pragma once

#include <QString>

#include <functional>
#include <vector>

// A global fit of the 1:1 binding model dR/dt = ka C (Rmax - R) - kd R to the association
// intervals of several kinetics at once: ka and kd shared, Rmax per kinetics or shared, and the
// response at the first point of each interval (R0) fitted. During an injection the model has
// the closed form
//   R(t) = Req + (R0 - Req) exp(-(ka C + kd)(t - t0)),   Req = ka C Rmax / (ka C + kd),
// so the fit needs no integration.
namespace analysis {

// --- Levenberg-Marquardt ------------------------------------------------------------------

// Residuals r (size n) and their Jacobian (row-major, n x m) at parameters p; false when the
// model cannot be evaluated there (the step is then refused).
using ResidualFunction = std::function<bool(const std::vector<double>& p, std::vector<double>& r,
                                            std::vector<double>& J)>;

struct LeastSquaresResult {
    bool converged = false;
    QString error;
    std::vector<double> p;
    double chiSquare = 0;           // sum of squared residuals
    std::vector<double> covariance; // (J^T J)^-1 scaled by chiSquare / (n - m), m x m
    int iterations = 0;
};

// Minimises the sum of squared residuals from p0, with Marquardt's scaling of the damping by
// the diagonal of J^T J (so parameters of very different size need no scaling by the caller).
LeastSquaresResult levenbergMarquardt(const ResidualFunction& f, std::vector<double> p0,
                                      int residualCount, int maxIterations = 200);

// Solves the symmetric positive definite system A x = b (A: m x m, row-major) by Cholesky;
// false when A is not positive definite.
bool solveSymmetric(std::vector<double> A, std::vector<double>& x, const std::vector<double>& b);
// Inverse of a symmetric positive definite matrix; false when it is singular.
bool invertSymmetric(const std::vector<double>& A, std::vector<double>& inverse, int m);

// --- The binding fit ----------------------------------------------------------------------

struct FitKinetics {
    double concentration = 0; // as entered
    std::vector<double> t;    // seconds
    std::vector<double> y;    // response, any unit
};

struct FitCurve {
    double concentration = 0;
    std::vector<double> t, y, fitted, residual;
    double rmax = 0, rmaxError = 0; // shared Rmax repeated in every curve
    double r0 = 0, r0Error = 0;     // response at the first point
};

struct GlobalFitResult {
    bool ok = false;
    QString error; // one line, when not ok
    double ka = 0, kd = 0, KD = 0;
    double kaError = 0, kdError = 0, KDError = 0; // standard errors
    double chiSquare = 0;                         // sum of squared residuals
    double reducedChiSquare = 0;                  // chiSquare / (points - parameters)
    int points = 0, parameters = 0, iterations = 0;
    bool sharedRmax = false;
    std::vector<FitCurve> curves;
};

// Fits all kinetics at once. Fails with a message (never NaN results) for fewer than two
// kinetics, fewer than two different concentrations, a non-positive concentration, a kinetics of
// fewer than four points, flat data, or a fit that does not converge to a positive ka.
GlobalFitResult globalFit(const std::vector<FitKinetics>& kinetics, bool sharedRmax);

// Model value at time t for one kinetics.
double bindingResponse(double ka, double kd, double rmax, double c, double r0, double t0, double t);

// "Global fit: ka = ... 1/(C s) ..." lines for the reports.
QString globalFitReport(const GlobalFitResult& result, const QString& concentrationUnit = {});

} // namespace analysis
