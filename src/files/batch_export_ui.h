#pragma once

#include <QSize>
#include <QString>
#include <QStringList>

// `korvane9 --export DATAFILE --to OUT`: reads a curve or kinetics file with the program's
// readers and writes its chart (".png", ".svg", drawn offscreen at `size` as the curve or
// kinetics window draws the file) or its values (".csv"). Returns the exit status; `message` gets
// a one-line reason on failure. Lines of the file that could not be read are listed in `skipped`
// (one text each); then nothing is written and the status is 1, unless `lenient` is set, which
// writes what could be read with status 0.
int runBatchExport(const QString& dataFile, const QString& outFile, const QSize& size,
                   QString* message, bool lenient = false, QStringList* skipped = nullptr);
