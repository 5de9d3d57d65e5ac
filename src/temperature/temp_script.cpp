/*
 * Reads and writes temperature script lines. Lenient field readers turn a stored line into a Line
 * for the runner, formatters build the status and editor cell texts, and the Row helpers move
 * lines between the file and the editor grid. parseLine and rowFromLine split fields the same way,
 * with takeThroughBlank and withoutLeadingBlanks. readLines and writeLines handle whole files as
 * Latin-1 text.
 */
#include "temperature/temp_script.h"

#include <QFile>
#include <QLocale>
#include <QSaveFile>

#include <cmath>
#include <limits>

namespace tempscript {

namespace {

bool isDigit(QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// Index of the first character after the digits that start at from.
qsizetype digitsEnd(const QString& text, qsizetype from) {
    while (from < text.size() && isDigit(text[from]))
        ++from;
    return from;
}

} // namespace

int leadingInteger(const QString& text) {
    constexpr int max = std::numeric_limits<int>::max();
    int value = 0;
    for (QChar c : text) {
        if (!isDigit(c))
            break;
        const int digit = c.unicode() - '0';
        // The saturation test runs before the multiply. With value 214748364 and digit 8,
        // (2147483647 - 8) / 10 is 214748363, so the result pins at the maximum. Digit 7 still
        // fits and gives exactly 2147483647, and once at the maximum the value stays there.
        value = value > (max - digit) / 10 ? max : value * 10 + digit;
    }
    return value;
}

double leadingDecimal(const QString& text) {
    return readLeadingDecimal(text).value_or(0.0);
}

// Copies the recognised parts into a normalised string (sign, whole part or 0, a point, fraction
// or 0, then the exponent) and converts it in the C locale. For "-.5e3x" the string is "-0.5e3",
// which gives -500. For "12e" the exponent has no digits, so "12.0" is read.
std::optional<double> readLeadingDecimal(const QString& text) {
    qsizetype i = 0;
    QString number;
    if (i < text.size() && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-')))
        number += text[i++];
    const qsizetype intEnd = digitsEnd(text, i);
    QString whole = text.mid(i, intEnd - i);
    QString fraction;
    i = intEnd;
    if (i < text.size() && text[i] == QLatin1Char('.')) {
        const qsizetype fracEnd = digitsEnd(text, i + 1);
        fraction = text.mid(i + 1, fracEnd - i - 1);
        i = fracEnd;
    }
    if (whole.isEmpty() && fraction.isEmpty())
        return std::nullopt;
    number += (whole.isEmpty() ? QStringLiteral("0") : whole) + QLatin1Char('.') +
              (fraction.isEmpty() ? QStringLiteral("0") : fraction);
    // An exponent counts only when digits follow it.
    if (i < text.size() && (text[i] == QLatin1Char('e') || text[i] == QLatin1Char('E'))) {
        qsizetype j = i + 1;
        QString exponent;
        if (j < text.size() && (text[j] == QLatin1Char('+') || text[j] == QLatin1Char('-')))
            exponent += text[j++];
        const qsizetype expEnd = digitsEnd(text, j);
        if (expEnd > j)
            number += QLatin1Char('e') + exponent + text.mid(j, expEnd - j);
    }
    bool ok = false;
    const double value = QLocale::c().toDouble(number, &ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

QString takeThroughBlank(QString& line) {
    const qsizetype blank = line.indexOf(QLatin1Char(' '));
    if (blank < 0)
        return {};
    QString taken = line.left(blank + 1);
    line.remove(0, blank + 1);
    return taken;
}

QString withoutLeadingBlanks(const QString& text) {
    qsizetype i = 0;
    while (i < text.size() && text[i] == QLatin1Char(' '))
        ++i;
    return text.mid(i);
}

// Fields are peeled off the front. For "1   600   25.0 C" the number field is "1 ", the duration
// field "600 " reads 600, and the rest, "25.0 C", reads 25.0. A field is taken off only when a
// blank follows it.
Line parseLine(QString text) {
    Line line;
    line.numberField = takeThroughBlank(text);
    line.number = leadingInteger(line.numberField);
    text = withoutLeadingBlanks(text);
    line.duration = leadingInteger(takeThroughBlank(text));
    text = withoutLeadingBlanks(text);
    // The number the field starts with ("25.0 C" is 25.0); a field before it, as some older
    // scripts have, is passed over.
    auto temperature = readLeadingDecimal(text);
    // Only a non-numeric third field with a blank after it is dropped so the next field can be
    // tried. Otherwise temperatureRead stays false and the temperature stays 0.
    if (!temperature && !takeThroughBlank(text).isEmpty())
        temperature = readLeadingDecimal(withoutLeadingBlanks(text));
    line.temperatureRead = temperature.has_value();
    line.temperature = temperature.value_or(0.0);
    return line;
}

// Rounds to five significant digits, then prints one decimal. 123.456 has three whole digits, so
// it rounds at two decimals to 123.46 and shows as 123.5. 0.04 counts as one whole digit and shows
// 0.0.
QString temperatureText(double celsius) {
    if (!std::isfinite(celsius))
        return QStringLiteral("0.0");
    // Five significant digits first, then one decimal; beyond five whole digits the fixed form
    // gives way to the exponent form.
    if (std::fabs(celsius) >= 99999.5)
        return QString::number(celsius, 'E', 4);
    const int wholeDigits =
        celsius == 0 ? 1 : std::max(1, int(std::floor(std::log10(std::fabs(celsius)))) + 1);
    const double scale = std::pow(10.0, 5 - wholeDigits);
    const double rounded = std::round(celsius * scale) / scale;
    return QString::number(rounded, 'f', 1);
}

QString lineStatus(const Line& line) {
    return QStringLiteral("Script - line ") + line.numberField + QStringLiteral(" - ") +
           temperatureText(line.temperature) + QStringLiteral("C  - ") +
           QString::number(line.duration) + QLatin1Char('s');
}

QString timeCell(int seconds) {
    return QString::number(seconds);
}

QString temperatureCell(double celsius) {
    return QString::number(celsius, 'f', 1);
}

// The stored number field is dropped and the row's position is used instead. The time cell is the
// second field without blanks, and the temperature cell is everything after it, units included.
Row rowFromLine(int position, QString line) {
    Row row;
    row.number = QString::number(position);
    takeThroughBlank(line);
    line = withoutLeadingBlanks(line);
    // The blank after the time separates the fields; it is no part of the cell.
    row.time = takeThroughBlank(line).trimmed();
    row.temperature = withoutLeadingBlanks(line);
    return row;
}

// Each kept row is joined with the three-blank Separator, and its number cell is written as it
// stands.
QStringList buildText(const QVector<Row>& rows) {
    QStringList lines;
    for (const Row& row : rows)
        if (!row.time.isEmpty())
            lines << row.number + Separator + row.time + Separator + row.temperature;
    return lines;
}

int firstRowWithoutTemperature(const QVector<Row>& rows) {
    for (int i = 0; i < rows.size(); ++i) {
        const Row& row = rows.at(i);
        if (!row.time.isEmpty() && !readLeadingDecimal(withoutLeadingBlanks(row.temperature)))
            return i;
    }
    return -1;
}

std::optional<QStringList> readLines(const QString& path, QString* error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("Cannot open file \"%1\". %2").arg(path, file.errorString());
        return std::nullopt;
    }
    const QString text = QString::fromLatin1(file.readAll());
    QStringList lines = text.split(QLatin1Char('\n'));
    // Splitting leaves an empty last element after a final LF, and a single empty element for an
    // empty file. Dropping it means a final line end adds no blank line and an empty file gives no
    // lines.
    if (text.isEmpty() || text.endsWith(QLatin1Char('\n')))
        lines.removeLast();
    for (QString& line : lines)
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    return lines;
}

bool writeLines(const QString& path, const QStringList& lines, QString* error) {
    QByteArray out;
    for (const QString& line : lines)
        out += line.toLatin1() + "\r\n";
    // QSaveFile replaces the target only on commit. A short write or a failed commit reports the
    // file's error text.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(out) != out.size() || !file.commit()) {
        if (error)
            *error = QStringLiteral("Cannot create file \"%1\". %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

} // namespace tempscript
