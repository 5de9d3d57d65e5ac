#pragma once

#include "analysis/least_squares.h"

#include <QString>
#include <QStringList>

#include <cmath>
#include <vector>

// A global fit of the 1:1 (Langmuir) binding model to whole binding cycles: for each curve a
// baseline, an injection from ts to te and the dissociation after it, with ka and kd shared by
// all curves, Rmax per curve or shared, and per curve a baseline offset and (optionally) a bulk
// refractive-index step present only during the injection. With R = 0 at ts,
//   ts <= t < te:  R(t) = Req (1 - exp(-(ka C + kd)(t - ts))),  Req = ka C Rmax / (ka C + kd)
//   t >= te:       R(t) = R(te) exp(-kd (t - te))
//   y(t) = offset + R(t) + bulk [ts <= t < te]
// Closed forms and their derivatives: no integration. ka, kd and Rmax are fitted by their
// logarithms, so none can turn negative; start values come from a grid over log ka and log kd.
namespace analysis {

inline constexpr double NotGiven = NAN;

struct FitKinetics {
    QString name;             // file or curve, for the reports
    double concentration = 0; // any unit; ka comes out per that unit and second
    std::vector<double> t;    // seconds, rising
    std::vector<double> y;    // response, any unit
    // Injection start and end in seconds (the first point of the injection and the first point
    // after it); NaN: found from the data.
    double injectionStart = NotGiven;
    double injectionEnd = NotGiven;
    bool injectionRecorded = false; // the times come from the run's own record (its notes)
};

struct GlobalFitOptions {
    bool sharedRmax = false;
    bool bulk = true;
};

enum class FitStatus { Ok, Unreliable, Failed };

struct FitCurve {
    QString name;
    double concentration = 0;
    double injectionStart = 0, injectionEnd = 0;
    bool detected = false; // the injection times were found from the data
    bool recorded = false; // they were recorded with the run
    bool used = true;      // false: left out of the fit (no response above the noise)
    std::vector<double> t, y, fitted, residual;
    double rmax = 0, rmaxError = 0; // a shared Rmax is repeated in every curve
    double offset = 0, offsetError = 0;
    bool bulkFitted = false;
    double bulk = 0, bulkError = 0;
    double rms = 0;         // of the residuals
    double noise = 0;       // of the baseline (or, without one, of the whole curve)
    double endResponse = 0; // measured at the end of the injection, less offset and bulk
};

struct SteadyStateResult {
    bool ok = false;
    QString error;
    double KD = 0, KDError = 0, rmax = 0, rmaxError = 0;
    bool equilibrium = false; // every association came within 5 % of its plateau
};

struct GlobalFitResult {
    FitStatus status = FitStatus::Failed;
    QStringList reasons; // why "unreliable", or the one reason it "failed"
    bool ok() const { return status == FitStatus::Ok; }
    bool hasConstants() const { return status != FitStatus::Failed; }
    double ka = 0, kd = 0, KD = 0;
    double kaError = 0, kdError = 0, KDError = 0; // standard errors
    double correlation = 0;                       // of ka and kd
    double chiSquare = 0;                         // sum of squared residuals
    double noise = 0;                             // pooled baseline noise (0: unknown)
    double reducedChiSquare = NAN; // chiSquare / ((points - parameters) noise^2); NaN: no noise
    double rms = 0;                // of all residuals
    int points = 0, parameters = 0, iterations = 0;
    bool sharedRmax = false, bulk = true;
    SteadyStateResult steady;
    std::vector<FitCurve> curves;
};

GlobalFitResult globalFit(const std::vector<FitKinetics>& kinetics,
                          const GlobalFitOptions& options = {});

// The bound response R(t) of the model (no offset, no bulk).
double bindingResponse(double ka, double kd, double rmax, double c, double ts, double te, double t);

// KD and Rmax from the responses at the end of the associations, Req = Rmax C / (KD + C).
SteadyStateResult steadyStateAffinity(const std::vector<double>& concentration,
                                      const std::vector<double>& response);

QString statusText(FitStatus status);

// The report lines. `unit`: the concentration unit's name; `unitInMolar` its size in M when the
// concentrations were given in M (0: unknown unit, constants per that unit).
QString globalFitReport(const GlobalFitResult& result, const QString& unit = {},
                        double unitInMolar = 0);

} // namespace analysis
