/*
 * Builds the CSV text of a curve, a kinetics run or a set of overlaid series as one byte array,
 * ready for the caller to write. Every double goes through appendNumber, so values read back
 * exactly and never take the locale's decimal comma; counts are written as integers. Rows end in
 * CR LF, and each table starts with a header row of column names and units.
 */
#include "files/csv_export.h"

#include "state/measure_state.h"

#include <algorithm>
#include <charconv>

namespace {

// Shortest text that reads back to the same double, whatever the locale.
void appendNumber(QByteArray& out, double value) {
    // std::to_chars without a format writes the shortest text that reads back to the same double;
    // 32 bytes exceed its longest result.
    char buffer[32];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr - buffer);
}

// File-style indices run 1 .. count, so count is limited to BufferPoints - 1, the last index the
// buffer holds.
int clampCount(int count) {
    return std::clamp(count, 0, BufferPoints - 1);
}

} // namespace

QByteArray curveCsv(const CurveBuffer& curve, int count, CurveSource source) {
    QByteArray out = "angle (degree),channel 1 (counts),channel 2 (counts)\r\n";
    // A scan fills indices 0 .. count - 1 and a file 1 .. count; e.g. a count of 187 gives 0 ..
    // 186 for a scan and 1 .. 187 for a file.
    const int first = source == CurveSource::Scan ? 0 : 1;
    const int last =
        source == CurveSource::Scan ? std::clamp(count, 0, BufferPoints) - 1 : clampCount(count);
    for (int i = first; i <= last; ++i) {
        appendNumber(out, curveAngle(curve.at(0, i), source));
        out += ',';
        out += QByteArray::number(curve.at(1, i));
        out += ',';
        out += QByteArray::number(curve.at(2, i));
        out += "\r\n";
    }
    return out;
}

QByteArray kineticsCsv(const KinBuffer& kin, int count, const KineticsCsvOptions& o) {
    const QByteArray unit = o.relativeUnits ? "r.u." : "degree";
    QByteArray out = "time (min),channel 1 (" + unit + "),channel 2 (" + unit + "),subsidiary (V)";
    if (o.temperature)
        out += ",temperature (C)";
    out += "\r\n";
    // Slope kinetics count time in tenths of a second, others in seconds; e.g. 1200 tenths / 600 =
    // 2 minutes.
    const double timeDivisor = o.slope ? 600.0 : 60.0;
    // Slope kinetics hold positions (one arc minute each), "spr2" kinetics 1/360 degree.
    const double valueDivisor = o.relativeUnits ? 1.0
                                : o.slope       ? PositionsPerDegree
                                                : Spr2UnitsPerDegree;
    for (int i = 1; i <= clampCount(count); ++i) {
        appendNumber(out, kin.at(0, i) / timeDivisor);
        for (int row = 1; row <= 2; ++row) {
            out += ',';
            const bool recorded = row == 1 ? o.channel1 : o.channel2;
            // A channel that was not recorded writes 0 in every row, whatever the buffer holds.
            appendNumber(out, recorded ? kin.at(row, i) / valueDivisor : 0.0);
        }
        out += ',';
        appendNumber(out, o.subsidiary ? kin.at(3, i) : 0.0);
        if (o.temperature) {
            out += ',';
            appendNumber(out, kin.at(4, i));
        }
        out += "\r\n";
    }
    return out;
}

namespace {

// File names may hold commas or quotes: such a field is quoted, quotes doubled.
QByteArray csvField(const QString& text) {
    // E.g. a,b becomes "a,b" and he said "x" becomes "he said ""x""".
    QByteArray field = text.toUtf8();
    if (field.contains(',') || field.contains('"') || field.contains('\r') ||
        field.contains('\n')) {
        field.replace("\"", "\"\"");
        field = '"' + field + '"';
    }
    return field;
}

} // namespace

QByteArray seriesCsv(const QByteArray& xColumn, const QByteArray& yColumn,
                     const QList<CsvSeries>& series) {
    // The title is quoted once per series and repeated on each of its rows.
    QByteArray out = "series," + xColumn + ',' + yColumn + "\r\n";
    for (const CsvSeries& s : series) {
        const QByteArray title = csvField(s.title);
        for (const QPointF& p : s.points) {
            out += title;
            out += ',';
            appendNumber(out, p.x());
            out += ',';
            appendNumber(out, p.y());
            out += "\r\n";
        }
    }
    return out;
}
