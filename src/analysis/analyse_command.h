#pragma once

#include "analysis/global_fit.h"
#include "analysis/rate_constants.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// korvane9 --analyse: the binding analysis of the wizard without its window, for scripts. Each
// kinetics file is loaded at its concentration, its interval chosen automatically, and the report
// of the wizard printed, followed by a global fit of the 1:1 model over the same intervals.
namespace analysis {

struct AnalyseInput {
    QString file;
    double concentration = 0;
};

struct AnalyseOptions {
    std::vector<AnalyseInput> inputs;
    int channel = 1;
    int average = 5;
    bool sharedRmax = false;
};

// "FILE:CONC", split at the last ':' so that a drive letter stays in the file name. The
// concentration is a number above zero, written with '.'.
std::optional<AnalyseInput> parseAnalyseInput(const QString& text, QString* error);

// The option values as given on the command line (empty: the default); false with a one-line
// error for anything that is not usable.
bool analyseOptions(const QStringList& inputs, const QString& channel, const QString& method,
                    const QString& average, const QString& rmax, AnalyseOptions& options,
                    QString* error);

struct AnalyseOutcome {
    int exitCode = 0;     // 0 done, 1 unreadable input, 3 the analysis could not be completed
    QString error;        // one line, for exit codes other than 0
    QString report;       // what goes to standard output, lines ended by '\n'
    QStringList messages; // the texts the wizard shows in message boxes, in their order
    std::array<double, SlotCount> K_s{};
    ConstantsResult constants;
    GlobalFitResult fit;
};

AnalyseOutcome runAnalyse(const AnalyseOptions& options);

// The whole command: options, analysis and the texts for standard output and standard error
// (each message box text, then the error, one line each, "korvane9: " first).
struct AnalyseCommandOutput {
    int exitCode = 0; // 1 for unusable options or input, 3 for an analysis that cannot be done
    QString out;
    QString err;
};
AnalyseCommandOutput analyseCommand(const QStringList& inputs, const QString& channel,
                                    const QString& method, const QString& average,
                                    const QString& rmax);

// The points start+1 .. end of a slot as fit input: times in seconds (a slot of slope kinetics
// counts tenths of a second), values unscaled. The start point is the foot of the steepest
// segment and so still belongs to the baseline.
FitKinetics fitInterval(const AssSlot& slot, int start, int end, double concentration);

} // namespace analysis
