#pragma once

#include "series/series_runner.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

// The report of a concentration series: the set-up, the cycles with their recorded injections,
// the fitted constants with their standard errors, the steady-state KD, the status, the picture
// of the sensorgrams with their fits and residuals, and the analysis text as --analyse prints
// it. The JSON beside it is --analyse's.
namespace series {

// The constants as the result window shows them, a line each ("ka = 1.02e5 +- 800 1/(M s)").
QStringList constantLines(const analysis::GlobalFitResult& fit, const QString& unit);

// The fit with each curve named by its concentration ("25 nM"), as the window, the picture and
// the report show it.
analysis::GlobalFitResult namedByConcentration(const analysis::GlobalFitResult& fit,
                                               const QString& unit);

// What the report's header says besides the set-up: when, on what, from which set-up file, and
// the operator's notes.
struct ReportHeader {
    QDateTime date;     // invalid: now
    QString instrument; // "Korvane-9 (simulated instrument)"
    QString setupFile;  // the set-up file the series was run from, if any
    QStringList notes;  // the operator's notes of the series
};

// HTML of the report; `picture` is the picture's file name as the HTML refers to it (empty:
// none). Every line wraps within the page, so that the PDF keeps all of it.
QString reportHtml(const Setup& s, const Outcome& o, const QString& picture,
                   const ReportHeader& header = {});

} // namespace series
