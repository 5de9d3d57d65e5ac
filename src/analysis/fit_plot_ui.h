#pragma once

#include "analysis/global_fit.h"

#include <QString>

namespace platform {
class Chart;
}

namespace analysis {

// Draws every fitted curve (data in its colour, fit in black) on `curves` and its residuals on
// `residuals`, times in seconds.
void drawFit(const GlobalFitResult& fit, platform::Chart& curves, platform::Chart& residuals);

// The global fit as a picture (".png" or ".svg"): the curves with their fits above, the
// residuals below, in the program's chart style. False with a one-line error.
bool saveFitPlot(const GlobalFitResult& fit, const QString& fileName, QString* error);

} // namespace analysis
