#pragma once

#include "series/series_runner.h"

#include <QString>

#include <functional>

// korvane9 --series SERIES.json [--simulate[=SCENARIO]] --out FOLDER: a concentration series
// without a window, on the instrument whose port is open, for scripts and for CI. The curve for
// the working point is measured first (the working point on the steepest part of channel 1's
// curve), the cycles are saved in FOLDER, and the analysis is printed as --analyse prints it.
namespace series {

// The pump hardware of the configured pump type.
PumpHardware configuredPumps();

// Reads SERIES.json; --out replaces its folder. Nothing, with the error, when it cannot be
// used.
std::optional<Setup> readSetup(const QString& file, const QString& outFolder, QString* error);

// What the command needs of the terminal.
struct Terminal {
    std::function<void(const QString& line)> out;
    std::function<void(const QString& line)> err;
    // A question with yes or no (a real instrument); nothing given: the answer is yes.
    std::function<bool(const QString& question)> ask;
};

// Makes the scan a series starts from, without a window: a single measurement, and the working
// point where channel 1 falls (or rises) most steeply. False when no usable curve came back.
bool measureWorkingCurve();

// The exit status: 0 the fit is ok, 4 unreliable, 3 the fit failed or too few cycles were
// recorded, 5 stopped, 1 the set-up, a script or the instrument could not be used.
struct CommandResult {
    int exitCode = 0;
    Outcome outcome;
    Setup settings;
};
CommandResult runSeriesCommand(const Setup& settings, bool realInstrument,
                               const Terminal& terminal);

} // namespace series
