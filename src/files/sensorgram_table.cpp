/*
 * Splits a text into lines, picks one separator for the whole text and reads cells as C-locale
 * numbers. looksLikeSensorgramTable tries only the opening lines of the first 64 KiB, while
 * readSensorgramTable takes a non-numeric first line as the header and pairs columns into curves.
 * Reading stops at the first cell that is not a number, with an error and no curves.
 */
#include "files/sensorgram_table.h"

#include <QList>
#include <QLocale>

#include <cmath>

namespace {

// CR LF, a lone CR and LF all end a line; blank lines at the end are dropped, blank lines inside
// are kept.
QList<QByteArray> lines(const QByteArray& bytes) {
    QByteArray text = bytes;
    text.replace("\r\n", "\n");
    text.replace('\r', '\n');
    QList<QByteArray> out = text.split('\n');
    while (!out.isEmpty() && out.last().trimmed().isEmpty())
        out.removeLast();
    return out;
}

// The first line holding a tab, semicolon or comma decides, in that order within the line; tab
// when no line holds any.
char separatorOf(const QList<QByteArray>& text) {
    for (const QByteArray& line : text) {
        if (line.contains('\t'))
            return '\t';
        if (line.contains(';'))
            return ';';
        if (line.contains(','))
            return ',';
    }
    return '\t';
}

// Always "." as the decimal point; "inf" and "nan" are refused.
bool number(const QByteArray& cell, double& value) {
    bool ok = false;
    value = QLocale::c().toDouble(cell.trimmed(), &ok);
    return ok && std::isfinite(value);
}

// Empty cells count as numbers, so a line of empty cells passes.
bool allNumbers(const QList<QByteArray>& cells) {
    double v;
    for (const QByteArray& c : cells)
        if (!c.trimmed().isEmpty() && !number(c, v))
            return false;
    return true;
}

} // namespace

bool looksLikeSensorgramTable(const QByteArray& bytes) {
    const QList<QByteArray> text = lines(bytes.left(64 * 1024));
    const char separator = separatorOf(text);
    // Only the first five lines are tried, so up to four lines of text may come before the first
    // data line.
    for (int i = 0; i < text.size() && i < 5; ++i) {
        QList<QByteArray> cells = text[i].split(separator);
        if (!cells.isEmpty() && cells.last().trimmed().isEmpty())
            cells.removeLast(); // a trailing separator
        // For example "0\t1.2\t0\t1.5" gives four numeric cells and passes; three cells, or a
        // blank line, do not.
        if (cells.size() >= 2 && cells.size() % 2 == 0 && allNumbers(cells) &&
            !text[i].trimmed().isEmpty())
            return true;
    }
    return false;
}

SensorgramTable readSensorgramTable(const QByteArray& bytes) {
    SensorgramTable table;
    const QList<QByteArray> text = lines(bytes);
    if (text.isEmpty()) {
        table.error = QStringLiteral("the table is empty");
        return table;
    }
    const char separator = separatorOf(text);
    int first = 0;
    QList<QByteArray> header;
    // A first line of numbers or empty cells is data, not a header.
    if (!allNumbers(text[0].split(separator))) {
        header = text[0].split(separator);
        first = 1;
    }
    int columns = static_cast<int>(header.size());
    for (int i = first; i < text.size(); ++i)
        columns = std::max(columns, static_cast<int>(text[i].split(separator).size()));
    // A trailing separator leaves an empty last header cell.
    if (columns % 2 && !header.isEmpty() && header.last().trimmed().isEmpty())
        --columns;
    if (columns < 2) {
        table.error = QStringLiteral("the table needs an X and a Y column per curve");
        return table;
    }
    // An odd count leaves its last column out: five columns give two curves.
    const int pairs = columns / 2;
    table.curves.resize(pairs);
    for (int k = 0; k < pairs; ++k) {
        QString title = 2 * k + 1 < header.size()
                            ? QString::fromLatin1(header[2 * k + 1]).simplified()
                            : QString();
        // "Ab1_Y" gives the title "Ab1".
        if (title.endsWith(QLatin1String("_Y"), Qt::CaseInsensitive))
            title.chop(2);
        table.curves[k].title =
            title.trimmed().isEmpty() ? QStringLiteral("Curve %1").arg(k + 1) : title.trimmed();
    }
    for (int i = first; i < text.size(); ++i) {
        const QList<QByteArray> cells = text[i].split(separator);
        for (int k = 0; k < pairs; ++k) {
            // A line too short for this pair gives no points to it or to any later pair.
            if (2 * k + 1 >= cells.size())
                break;
            const QByteArray& xs = cells[2 * k];
            const QByteArray& ys = cells[2 * k + 1];
            if (xs.trimmed().isEmpty() || ys.trimmed().isEmpty())
                continue;
            double x, y;
            if (!number(xs, x) || !number(ys, y)) {
                // The line number counts from 1 and includes the header; the cell named is X when
                // X fails, else Y.
                table.error = QStringLiteral("line %1, curve %2: \"%3\" is not a number")
                                  .arg(i + 1)
                                  .arg(k + 1)
                                  .arg(QString::fromLatin1(number(xs, x) ? ys : xs).trimmed());
                table.curves.clear();
                return table;
            }
            table.curves[k].x.push_back(x);
            table.curves[k].y.push_back(y);
        }
    }
    return table;
}
