#pragma once

#include "analysis/global_fit.h"
#include "analysis/rate_constants.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// korvane9 --analyse: the binding analysis without a window, for scripts. Each kinetics file
// (or each curve of a table exported by other software) is loaded at its concentration, the
// wizard's report is printed with automatic intervals, and then the global fit of whole binding
// cycles with its status.
namespace analysis {

struct AnalyseInput {
    QString file;
    double concentration = 0;                                  // in the unit of --conc-unit
    double injectionStart = NotGiven, injectionEnd = NotGiven; // seconds of the file's time axis
    bool injectionDefault = false; // the times are --injection's, not the file's own
    int curve = -1;                // column pair of a table, 0-based
};

// The options as given on the command line (empty: the default).
struct AnalyseArguments {
    QStringList inputs; // FILE:CONC[:START:END] ..., or one TABLE
    QString channel, method, average, rmax, bulk, concUnit, blank, plot, json, conc, injection;
};

struct AnalyseOptions {
    std::vector<AnalyseInput> inputs;
    bool table = false;      // the inputs are curves of one table
    int channel = 1;         // 1 or 2
    bool difference = false; // channel 1 minus channel 2
    int average = 5;
    bool sharedRmax = false;
    bool bulk = true;
    QString concUnit = QStringLiteral("nM");
    double unitInMolar = 1e-9;
    QString blank, plot, json;
};

// "FILE:CONC" or "FILE:CONC:START:END", split at the last colons so that a drive letter stays
// in the file name. CONC is a number above zero, START and END numbers with START < END, all
// written with '.'.
std::optional<AnalyseInput> parseAnalyseInput(const QString& text, QString* error);

// False with a one-line error for anything that is not usable.
bool analyseOptions(const AnalyseArguments& arguments, AnalyseOptions& options, QString* error);

struct AnalyseOutcome {
    int exitCode = 0;     // 0 ok, 4 unreliable, 3 failed, 1 unreadable input
    QString error;        // one line, for exit codes 1 and 3
    QString report;       // what goes to standard output, lines ended by '\n'
    QStringList messages; // the texts the wizard shows in message boxes, in their order
    std::array<double, SlotCount> K_s{};
    ConstantsResult constants;
    GlobalFitResult fit;
};

AnalyseOutcome runAnalyse(const AnalyseOptions& options);

// The result as JSON: status, reasons, ka, ka_se, kd, kd_se, KD, KD_se, KD_steady (M) and the
// curves; constants are null when the fit failed.
QByteArray analyseJson(const GlobalFitResult& fit);

// The whole command: options, analysis, the JSON file and the texts for standard output and
// standard error (each message box text, then the error, one line each, "korvane9: " first).
// The picture (--plot) needs the windows' chart and is drawn by the caller from `fit`.
struct AnalyseCommandOutput {
    int exitCode = 0; // 1 unusable options or input, 3 failed, 4 unreliable
    QString out;
    QString err;
    GlobalFitResult fit;
    QString plot; // the picture file to draw, empty: none
};
AnalyseCommandOutput analyseCommand(const AnalyseArguments& arguments);

// The points start+1 .. end of a slot as fit input: times in seconds (a slot of slope kinetics
// counts tenths of a second), values unscaled.
FitKinetics fitInterval(const AssSlot& slot, int start, int end, double concentration);

} // namespace analysis
