/*
 * Reads, writes and checks pump scripts. A line is split into five text fields by scanning for
 * blanks, and the fields are turned into a number, an action code, minutes and two integers. Whole
 * files are converted between Latin-1 bytes and lists of lines. For the editor, the file converts
 * between speed, time and volume, and it checks grid rows before joining them into lines with the
 * three-blank separator. splitLine serves both parseLine, which the runners use, and rowFromLine,
 * which the editor uses, so both see the same field boundaries, trailing blank included.
 */
#include "fluidics/pump_script.h"

#include <QFile>
#include <QSaveFile>

#include <algorithm>
#include <cmath>
#include <limits>

namespace pumpscript {

namespace {

// Removes leading blanks.
QString skipBlanks(const QString& text) {
    // Only the space character counts as a blank; a tab stays part of the field.
    int i = 0;
    while (i < text.size() && text.at(i) == QLatin1Char(' '))
        ++i;
    return text.mid(i);
}

// The field up to and including the next blank; the rest goes back into text.
QString takeField(QString& text) {
    text = skipBlanks(text);
    // Example: "  Pump   2.0" is skipped to "Pump   2.0", the blank is found at 4, the field
    // becomes "Pump " and text becomes "  2.0".
    const int blank = text.indexOf(QLatin1Char(' '));
    // With no blank left, the whole remainder is the field and text becomes empty, so every later
    // field of the line comes out empty.
    if (blank < 0) {
        QString field = text;
        text.clear();
        return field;
    }
    QString field = text.left(blank + 1);
    text = text.mid(blank + 1);
    return field;
}

} // namespace

const QStringList& actionNames() {
    static const QStringList names{
        QStringLiteral("Fast_Drain"), QStringLiteral("Drain"), QStringLiteral("Fast_Pump"),
        QStringLiteral("Pump"),       QStringLiteral("Stop"),  QStringLiteral("Pause"),
    };
    return names;
}

QString actionName(int code) {
    // Unknown (-1) and any code past Pause give an empty name instead of reading outside the list.
    return code >= 0 && code < actionNames().size() ? actionNames().at(code) : QString();
}

int actionCode(const QString& field) {
    // The order matters: each fast name contains its slow one.
    static const std::pair<const char*, int> order[] = {
        {"Fast_Drain", FastDrain},
        {"Drain", Drain},
        {"Fast_Pump", FastPump},
        {"Pump", Pump},
        {"Stop", Stop},
        {"Pause", Pause},
    };
    // The first substring match in table order wins, so "Pump " with its trailing blank, or any
    // text that contains "Pump", still yields Pump.
    for (const auto& [name, code] : order) {
        if (field.contains(QLatin1String(name)))
            return code;
    }
    return Unknown;
}

Fields splitLine(const QString& line) {
    Fields f;
    // A line without a blank is all number: the other fields stay empty, so parseLine gives action
    // Unknown and no minutes.
    const int blank = line.indexOf(QLatin1Char(' '));
    if (blank < 0) {
        f.number = line;
        return f;
    }
    f.number = line.left(blank);
    // mid(blank) keeps the blank itself; takeField skips it before reading the action.
    QString rest = line.mid(blank);
    f.action = takeField(rest);
    f.time = takeField(rest);
    f.speed = takeField(rest);
    f.volume = skipBlanks(rest);
    return f;
}

int leadingInteger(const QString& text) {
    constexpr qint64 limit = std::numeric_limits<int>::max();
    qint64 value = 0;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            break;
        // The value is clamped at each digit, so "99999999999" stops at INT_MAX; before each
        // multiplication it is at most INT_MAX, so qint64 never overflows. A leading '-' stops the
        // scan and gives 0.
        value = std::min(limit, value * 10 + (c.unicode() - '0'));
    }
    return static_cast<int>(value);
}

std::optional<double> readMinutes(const QString& text) {
    QString t = text.trimmed();
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

QString minutesText(double minutes) {
    return QString::number(minutes, 'f', 1);
}

Line parseLine(const QString& line) {
    const Fields f = splitLine(line);
    Line l;
    l.number = leadingInteger(f.number);
    l.action = actionCode(f.action);
    l.actionField = f.action;
    l.timeField = f.time;
    l.minutes = readMinutes(f.time);
    l.speed = leadingInteger(f.speed);
    l.volume = leadingInteger(f.volume);
    return l;
}

QStringList splitText(const QString& text) {
    QString t = text;
    // CR LF is replaced first so that it does not become two breaks; a lone CR is replaced next.
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList lines = t.split(QLatin1Char('\n'));
    // Only one trailing empty line is dropped, so "a\n\n" gives "a" and an empty line, and empty
    // text gives no lines at all.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QByteArray joinLines(const QStringList& lines) {
    QByteArray text;
    for (const QString& line : lines) {
        // Characters outside Latin-1 cannot be stored and come out as '?'.
        text += line.toLatin1();
        text += "\r\n";
    }
    return text;
}

bool readFile(const QString& path, QStringList* lines, QString* error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    const QByteArray data = file.readAll();
    // A read error is checked after readAll so that partial data is never taken as the script.
    if (file.error() != QFileDevice::NoError) {
        if (error)
            *error = file.errorString();
        return false;
    }
    *lines = splitText(QString::fromLatin1(data));
    return true;
}

bool writeFile(const QString& path, const QStringList& lines, QString* error) {
    QSaveFile file(path);
    // The steps short-circuit: write runs only after open succeeds, and commit runs only after
    // write succeeds. QSaveFile discards its temporary file when the write is not committed.
    if (!file.open(QIODevice::WriteOnly) || file.write(joinLines(lines)) < 0 || !file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

std::optional<int> cellInteger(const QString& cell) {
    bool ok = false;
    const int v = cell.trimmed().toInt(&ok);
    if (!ok)
        return std::nullopt;
    return v;
}

int volumeFor(int speed, double minutes) {
    // Example: speed 100 for 2.5 minutes gives 250. A product that is not finite gives 0, and a
    // value past the int range is clamped to it.
    const double v = std::round(speed * minutes);
    if (!std::isfinite(v))
        return 0;
    return static_cast<int>(std::clamp(v, double(std::numeric_limits<int>::min()),
                                       double(std::numeric_limits<int>::max())));
}

std::optional<double> minutesFor(int volume, int speed) {
    if (speed == 0)
        return std::nullopt;
    // Example: volume 100 at speed 30 gives 3.333…, which is 33.3 tenths, rounded to 33, so 3.3
    // minutes.
    return std::round(static_cast<double>(volume) / speed * 10.0) / 10.0;
}

Check checkRows(const QVector<Row>& rows) {
    Check check;
    for (int i = 0; i < rows.size(); ++i) {
        const Row& r = rows.at(i);
        if (r.action.isEmpty())
            continue;
        // Whole milliseconds are what a runner times; none would still run for an instant.
        const auto minutes = readMinutes(r.time);
        // The time fails when it is not a number or when it truncates below 1 ms. Examples: "0.0"
        // gives 0, 0.00001 minutes gives 0.6 ms, which truncates to 0, and any negative time
        // fails.
        if (!minutes || std::trunc(*minutes * 60000.0) < 1) {
            check = Check{false, i, TimeColumn, {}};
            return check;
        }
        const int action = actionCode(r.action);
        const bool needsSpeed = action == Drain || action == Pump;
        const QString speed = r.speed.trimmed();
        // The only zero rejected is the exact text "0" after trimming; "00" passes.
        if (needsSpeed && (speed.isEmpty() || speed == QLatin1String("0"))) {
            check = Check{false, i, SpeedColumn, {}};
            return check;
        }
    }
    // This second pass runs only when every row has passed. The cells are written as typed, so the
    // number cell and any trailing blanks in the action and time cells go into the file.
    for (const Row& r : rows) {
        if (r.action.isEmpty())
            continue;
        const QString zero = QStringLiteral("0");
        check.lines << QStringList{r.number, r.action, r.time, r.speed.isEmpty() ? zero : r.speed,
                                   r.volume.isEmpty() ? zero : r.volume}
                           .join(Separator);
    }
    return check;
}

Row rowFromLine(const QString& line, int position) {
    const Fields f = splitLine(line);
    // The number cell is the position, not the number field, so a script loaded into the editor is
    // renumbered from 1.
    return Row{QString::number(position), f.action, f.time, f.speed, f.volume};
}

} // namespace pumpscript
