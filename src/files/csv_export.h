#pragma once

#include <QByteArray>
#include <QList>
#include <QPointF>
#include <QString>

class CurveBuffer;
class KinBuffer;

// "Export CSV": the current curve or kinetics as comma-separated values for spreadsheets and
// analysis scripts, with a header row of column names and units; "." decimals, CR LF lines.

// Samples 1 .. count; x = position / positionDivisor degrees (60 for a measured scan, 360 for
// a "spr1" file, as the curve chart shows them).
QByteArray curveCsv(const CurveBuffer& curve, int count, double positionDivisor);

struct KineticsCsvOptions {
    bool slope = false;         // times in tenths of a second
    bool relativeUnits = false; // values are "r.u.", not 1/360 degree
    bool temperature = false;   // add the temperature column
};
// Points 1 .. count.
QByteArray kineticsCsv(const KinBuffer& kin, int count, const KineticsCsvOptions& options);

// The View window's overlaid files: one row per point, "series,x,y", so that series with
// different x values share one table.
struct CsvSeries {
    QString title;
    QList<QPointF> points;
};
QByteArray seriesCsv(const QByteArray& xColumn, const QByteArray& yColumn,
                     const QList<CsvSeries>& series);
