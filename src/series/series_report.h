#pragma once

#include "series/series_runner.h"

#include <QByteArray>
#include <QString>

// The report of a concentration series: the set-up, the cycles with their recorded injections,
// the fitted constants with their standard errors, the steady-state KD, the status, the picture
// of the sensorgrams with their fits and residuals, and the analysis text as --analyse prints
// it. The JSON beside it is --analyse's.
namespace series {

// The constants as the result window shows them, a line each ("ka = 1.02e5 +- 800 1/(M s)").
QStringList constantLines(const analysis::GlobalFitResult& fit, const QString& unit);

// HTML of the report; `picture` is the picture's file name as the HTML refers to it (empty:
// none).
QString reportHtml(const Setup& s, const Outcome& o, const QString& picture);

} // namespace series
