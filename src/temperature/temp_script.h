#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>

// Temperature scripts (".tsc"): one set point per line, "number   seconds   degrees", fields
// separated by three blanks, CR LF line ends, no header. The editor writes them; the monitor
// reads them leniently, field by field, the way operators' hand-edited files have always been
// read.
namespace tempscript {

inline const QString Separator = QStringLiteral("   ");

// The integer of a field's leading digits; reading stops at the first other character, so an
// empty field or one that starts otherwise reads 0. Saturates instead of overflowing.
int leadingInteger(const QString& text);
// The decimal number at the start of a field ("." as decimal point, an optional sign and
// exponent); reading stops where the number ends and what was read so far counts.
double leadingDecimal(const QString& text);
// The same, but nothing when the field does not start with a number.
std::optional<double> readLeadingDecimal(const QString& text);

// Takes the text up to and including the first blank off the front of line and returns it;
// with no blank in line it returns nothing and leaves line as it is.
QString takeThroughBlank(QString& line);
QString withoutLeadingBlanks(const QString& text);

// One line as the monitor runs it. The temperature is the number the third field starts with
// (or, when it starts with none, the fourth), so "25.0 C" and a trailing blank read as 25.0; a
// field without a number is not read as 0, which would switch the heater off, but marked
// unreadable.
struct Line {
    QString numberField; // the number with its trailing blank, as the status shows it
    int number = 0;
    int duration = 0;         // seconds
    double temperature = 0.0; // degrees C
    bool temperatureRead = false;
};
Line parseLine(QString text);

// A temperature as the monitor's texts show it: one decimal, at most five significant digits.
QString temperatureText(double celsius);
// The runner's status for a line: "Script - line 1  - 25.0C  - 600s".
QString lineStatus(const Line& line);

// One row of the editor's grid.
struct Row {
    QString number;
    QString time;
    QString temperature;
};
// The editor's cells: whole seconds, and degrees with one decimal.
QString timeCell(int seconds);
QString temperatureCell(double celsius);
// A stored line split into the editor's cells; the number cell is the row's position.
Row rowFromLine(int position, QString line);
// The file's lines from the grid: rows without a time are left out.
QStringList buildText(const QVector<Row>& rows);
// The first row (index into rows) that has a time but no temperature to go with it, or -1.
int firstRowWithoutTemperature(const QVector<Row>& rows);

// Whole-file reading and writing. Lines end with CR LF on writing; on reading CR LF and LF both
// end a line and a last line needs no line end. Writing goes to a temporary file beside the
// target that then replaces it, so a failed save keeps the previous file. On failure the error
// is the text to show.
std::optional<QStringList> readLines(const QString& path, QString* error = nullptr);
bool writeLines(const QString& path, const QStringList& lines, QString* error = nullptr);

} // namespace tempscript
