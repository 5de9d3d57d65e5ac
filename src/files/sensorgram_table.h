#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

// Sensorgrams exported by other SPR and BLI software as text tables: tab-, comma- or
// semicolon-separated, one X/Y column pair per curve (X time, Y response), a header line of any
// text naming the pairs, numbers with a decimal point. Empty cells are skipped, so curves of
// different lengths share one table.
struct SensorgramCurve {
    QString title; // the header of its Y column (or "Curve N" without a header)
    std::vector<double> x, y;
};

struct SensorgramTable {
    std::vector<SensorgramCurve> curves;
    QString error; // empty when the table was read
};

SensorgramTable readSensorgramTable(const QByteArray& bytes);

// True when the text looks like such a table rather than one of the program's data files: its
// first data line holds an even number (two or more) of numeric cells between separators.
bool looksLikeSensorgramTable(const QByteArray& bytes);
