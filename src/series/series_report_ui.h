#pragma once

#include "series/series_report.h"
#include "series/series_runner.h"

#include <QString>

namespace series {

// Saves the report of a series as HTML (".html") or PDF (".pdf"), with the picture of the fit
// beside it ("<name>_fit.png", also drawn into the PDF) and the JSON of --analyse
// ("<name>.json"). False with a one-line error.
bool saveReport(const QString& fileName, const Setup& settings, const Outcome& outcome,
                QString* error, const ReportHeader& header = {});

} // namespace series
