#pragma once

#include <QSize>
#include <QString>

// `korvane9 --export DATAFILE --to OUT`: reads a curve or kinetics file with the program's
// readers and writes its chart (".png", ".svg", drawn offscreen at `size`) or its values
// (".csv"). Returns the exit status; `message` gets a one-line reason on failure.
int runBatchExport(const QString& dataFile, const QString& outFile, const QSize& size,
                   QString* message);
