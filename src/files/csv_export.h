#pragma once

#include "state/curve_state.h"

#include <QByteArray>
#include <QList>
#include <QPointF>
#include <QString>

class CurveBuffer;
class KinBuffer;

// "Export CSV": the current curve or kinetics as comma-separated values for spreadsheets and
// analysis scripts, with a header row of column names and units; "." decimals, CR LF lines.

// Every sample of the curve: 0 .. count - 1 of a scan, 1 .. count of a "spr1" file; the angle
// as the curve window draws it.
QByteArray curveCsv(const CurveBuffer& curve, int count, CurveSource source);

struct KineticsCsvOptions {
    bool slope = false;         // times in tenths of a second
    bool relativeUnits = false; // values are "r.u.", not angles (positions for slope kinetics,
                                // 1/360 degree for "spr2" ones)
    bool temperature = false;   // add the temperature column
    // Columns of channels or a subsidiary that were not recorded hold 0, as in the kinetics file.
    bool channel1 = true;
    bool channel2 = true;
    bool subsidiary = true;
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
